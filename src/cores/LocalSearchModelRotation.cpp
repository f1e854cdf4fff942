/*
 * Runs a bounded local search from the current model, with the network seen through lsTools and
 * each move chosen by the metaheuristic. Any interpretation that falsifies exactly one constraint
 * marks that constraint soft, counts it as a core member and assigns it true in the selector
 * store. On moves whose bestDiff is not positive, small falsified sets made only of unmarked
 * constraints are stored as selector sets.
 */
#include "cores/LocalSearchModelRotation.h"

#include <iostream>

using std::cout;
using std::endl;

LocalSearchModelRotation::LocalSearchModelRotation(std::vector<Constraint*>& c,
                                                   std::vector<Variable*>& v, int maxA, int maxDom_,
                                                   std::string method, SelectorsDataBase* db,
                                                   int maxSizeSel)
    : ModelRotation(c, v, maxA),
      maxDom(maxDom_),
      numflip(0),
      initLS(10000),
      bumpLS(10000),
      maxSizeSelector(maxSizeSel),
      metaheuristic(nullptr),
      dbSelector(db) {
  // The metaheuristic's size bound is arity times domain size, each taken as at least 1; for
  // example maxA 3 with maxDom 0 gives 3.
  metaheuristic = Metaheuristic::createOrExit(
      method, lsTools, (maxA > 0 ? maxA : 1) * (maxDom > 0 ? maxDom : 1), "Unknown Metaheuristic");
  lsTools->initScoreRL();
  cout << "c initLs: " << initLS << endl;
  cout << "c bumpLs: " << bumpLS << endl;
  cout << "c The local search model rotation is used with the metaheuristic: " << method << endl;
}

void LocalSearchModelRotation::recupInfoSelector() {
  // The numbers are only handed to the store after the whole loop, so a falsified set holding any
  // soft constraint is not recorded at all.
  scratch.clear();
  for (int i = 0; i < lsTools->numFalse; i++) {
    Constraint* c = lsTools->falseCont[i];
    if (c->soft) return;
    scratch.push_back(c->idCont);
  }
  dbSelector->addSelectors(scratch);
}

int LocalSearchModelRotation::performRL(int64_t maxFlips) {
  // Marked constraints start every run at weight 1; the loop below raises the weight each time
  // such a constraint is the only falsified one.
  for (Constraint* c : vecCont)
    if (c->soft) c->setWeight(1);
  setUpModel();
  metaheuristic->setNbAleaTry(0);
  numflip = 0;
  int found = 0;
  LocalSearchTools* ls = lsTools;
  while (numflip < maxFlips) {
    // A constraint already soft costs its old weight in budget and gains 1, e.g. weight 3 takes 3
    // off maxFlips and becomes 4. A new one gets bumpLS more flips, capped at 200000 past numflip:
    // numflip 50000 and maxFlips 300000 become 250000.
    if (ls->numFalse == 1) {
      Constraint* b = ls->falseCont[0];
      if (b->soft) {
        maxFlips -= b->weight;
        b->updateWeight(b->weight + 1);
      } else {
        b->makeSoft();
        b->updateWeight(1);
        found++;
        maxFlips += bumpLS;
        if (maxFlips - numflip >= 200001) maxFlips = numflip + 200000;
      }
      dbSelector->assignTrue(b->idCont);
    }
    // An unsatisfiable problem always falsifies something; stay safe if not.
    // Nothing to move either when only constraints over no variable are.
    if (!ls->hasMove()) break;
    coupleFlip m = metaheuristic->nextChoice();
    ls->flips(m.v, m.p, numflip);
    ls->update_statistics_end_flip();
    if (metaheuristic->bestDiff <= 0) {
      ls->updateScoreRL();
      // maxSizeSelector 0 turns recording off; otherwise only sets of 1 to maxSizeSelector-1
      // falsified constraints are kept.
      if (maxSizeSelector != 0 && ls->numFalse >= 1 && ls->numFalse < maxSizeSelector)
        recupInfoSelector();
    }
    numflip++;
  }
  return found;
}

/*
 * Restores satisfiability by extracting a core with the embedded ExtractMUC, dropping one randomly
 * chosen core constraint for good, and repeating until the extractor stops reporting a core. Each
 * dropped constraint is kept in toRestore, which showFinal prints as the answer. Between rounds
 * every constraint's marks, weight and score are reset, so the next extraction starts from the
 * reduced network with no leftover marks.
 */
#include "cores/RestoreCoherenceMUC.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "network/Random.h"

using std::cout;
using std::endl;

RestoreCoherenceMUC::RestoreCoherenceMUC(std::vector<Constraint*> c, std::vector<Variable*> v,
                                         int maxA, int maxD)
    : nbRun(0) {
  version = "1.0";
  vecCont = c;
  vecVar = v;
  maxArity = maxA;
  maxDom = maxD;
  infoSys = new InfoSystem();
  mucExtract = new ExtractMUC(c, v, maxA, maxD);
  mucExtract->methodPreproc = 0;
}

int RestoreCoherenceMUC::search(bool verb) {
  for (;;) {
    // Any result other than 2 ends the loop; whatever it was, the method itself returns 1.
    if (mucExtract->search(false) != 2) break;
    // Per the extractor's contract, after a return of 2 this list holds exactly the core
    // constraints.
    std::vector<Constraint*>& core = mucExtract->getLocalConsistancyAC()->vecCont;
    if (core.empty()) break;  // unsatisfiable without any constraint: nothing to remove
    long r = Random::next();
    // The core index is the random draw modulo the core size, e.g. 17 with a core of 5 picks index
    // 2.
    Constraint* c = core[r % (long)core.size()];
    if (verb) cout << "The name of removed constraint: " << c->name << endl;
    toRestore.push_back(c);
    // Soft constraints are the core members; only the chosen one is removed from the extractor and
    // from vecCont, by moving the last entry into its slot. Every non-soft constraint is handed
    // back to the extractor with addConstraint.
    for (size_t i = 0; i < vecCont.size();) {
      Constraint* d = vecCont[i];
      bool removed = false;
      if (d->soft) {
        if (d == c) {
          mucExtract->removeConstraint(c, false);
          vecCont[i] = vecCont.back();
          vecCont.pop_back();
          removed = true;
        }
      } else {
        mucExtract->addConstraint(d);
      }
      d->weight = 1;
      d->score = 1.0;
      d->soonCreateTab = d->soonCreate = d->blocked = d->soft = d->active = false;
      // After a removal the former last entry sits at i, so i stays put to examine it.
      if (!removed) i++;
    }
    if (verb) showInter();
  }
  return 1;
}

void RestoreCoherenceMUC::showHeader() {
  printf("c  -------------------------------------\n");
  printf("c | %7s %7s %7s |  %7s |\n", "run", "time", "#call", "#smuc");
  printf("c  -------------------------------------\n");
}

void RestoreCoherenceMUC::showInter() {
  // The header is printed again before rows 1, 51, 101 and so on.
  if (nbRun % 50 == 0) showHeader();
  nbRun++;
  // The qualified name reads CompleteSolver's counter of every oracle call, not ExtractMUC's own
  // nbCallMAC.
  printf("c | %7d %7.2lf %7d | %8d |\n", nbRun, tpsElapsed(), mucExtract->CompleteSolver::nbCallMAC,
         (int)mucExtract->getLocalConsistancyAC()->vecCont.size());
  fflush(stdout);
}

void RestoreCoherenceMUC::showFinal(int res) {
  FinalReport r;
  r.out("c \nc times = %g\n", tpsElapsed());
  uint64_t mem = infoSys->memUsed();
  if (mem != 0) r.out("c Memory used           : %gMb\n", (double)mem / 1048576);
  // Three outcomes with statuses 10, 30 and 20: satisfiable with nothing removed, interrupted, or
  // restored with the names of the removed constraints on the v line.
  if (res == 1 && toRestore.empty()) {
    // Nothing had to be removed: the network itself is satisfiable.
    r.out("s SATISFIABLE\n");
    r.end(10);
  }
  if (res != 1) {
    // Interrupted: the constraints removed so far do not restore anything
    // yet, so they are no answer.
    r.out("s UNKNOWN\n");
    r.end(30);
  }
  r.out("s UNSATISFIABLE\nv ");
  reportNames(r, toRestore);
  r.out("\n");
  r.end(20);
}

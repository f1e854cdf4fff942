/*
 * Keeps a complete solver and a local search working on one constraint network. The constructor
 * builds the local-search tools and the chosen metaheuristic. Removing or adding a constraint
 * updates the propagation engine (when there is one), the solver list, the scope variables and the
 * local-search tools, in that order. approximationCoMSS runs a bounded local search and keeps its
 * best falsified set, which showCoMSS can then report.
 */
#include "localsearch/SolverWithLS.h"

#include <cstdlib>

#include "network/Random.h"

SolverWithLS::SolverWithLS(std::vector<Constraint*> c, std::vector<Variable*> v, int maxA, int maxD,
                           std::string methodLS) {
  vecCont = c;
  vecVar = v;
  maxArity = maxA;
  maxDom = maxD;
  infoSys = new InfoSystem();
  // Seed 0 restarts the shared stream just as seed 1 does, so every run of this mode draws the
  // same numbers.
  Random::seed(0);
  lsTools = new LocalSearchTools(vecCont, vecVar, maxA);
  metaheuristic =
      Metaheuristic::createOrExit(methodLS, lsTools, maxA * maxD, "Unknown Metaheuristic");
  lsTools->initScoreRL();
}

void SolverWithLS::removeConstraint(Constraint* c, bool) {
  if (cspAC) cspAC->removeConstraint(c);
  for (size_t i = 0; i < vecCont.size(); i++)
    if (vecCont[i] == c) {
      // Swapping with the last entry removes c in O(1), but it changes the order of vecCont.
      vecCont[i] = vecCont.back();
      vecCont.pop_back();
      break;
    }
  for (int i = c->arity - 1; i >= 0; i--) c->scope[i]->delContraint(c);
  lsTools->removeConstraint(c);
}

void SolverWithLS::addConstraint(Constraint* c) {
  if (cspAC) cspAC->addConstraint(c);
  vecCont.push_back(c);
  for (int i = 0; i < c->arity; i++) c->scope[i]->addConstraint(c, i);
  lsTools->addConstraint(c);
}

void SolverWithLS::approximationCoMSS(int maxFlips, std::vector<Constraint*>& aCoMSS) {
  // Each variable goes back to its fixed size (1 when blocked) with an empty trail, so the search
  // starts from the domain heads.
  for (Variable* x : vecVar) x->reinitVariable();
  metaheuristic->setNbAleaTry(0);
  LocalSearchTools* ls = lsTools;
  ls->initCurrent();
  ls->initDiff();
  ls->initChanged();

  // The starting interpretation is the first candidate; with maxFlips below 1 it is the answer.
  int best = ls->numFalse;
  aCoMSS.assign(ls->falseCont, ls->falseCont + ls->numFalse);
  if (maxFlips < 1) return;
  for (int f = 0;;) {
    // Constraints over no variable stay falsified whatever the moves.
    if (ls->numFalse < 2 || !ls->hasMove()) return;
    coupleFlip m = metaheuristic->nextChoice();
    ls->flips(m.v, m.p, f);
    ls->update_statistics_end_flip();
    // The budget is checked before the comparison: with maxFlips 1, one flip is made and aCoMSS
    // keeps the starting set.
    if (++f >= maxFlips) return;
    // Only a strict decrease replaces the set, so on a tie the earliest interpretation is kept.
    if (ls->numFalse < best) {
      best = ls->numFalse;
      aCoMSS.assign(ls->falseCont, ls->falseCont + ls->numFalse);
      if (best == 0) return;
    }
  }
}

void SolverWithLS::showCoMSS(int res, std::vector<Constraint*>& result) {
  FinalReport r;
  r.out("c \nc times = %g\n", tpsElapsed());
  uint64_t mem = infoSys->memUsed();
  if (mem != 0) r.out("c Memory used           : %lluMb\n", (unsigned long long)(mem / 1048576));
  // Each r.end ends the process, so res 1 never reaches the UNKNOWN branch and only res 2 prints
  // the list.
  if (res == 1) {
    r.out("s SATISFIABLE\n");
    r.end(10);
  }
  if (res != 2) {
    // Interrupted: the list is not a finished answer, whatever it holds.
    r.out("s UNKNOWN\n");
    r.end(30);
  }
  r.out("c Number of constraint: %zu\ns UNSATISFIABLE\nv ", result.size());
  reportNames(r, result);
  r.out("\n");
  r.end(20);
}

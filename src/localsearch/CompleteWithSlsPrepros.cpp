/*
 * Runs restarted local search from the engine's preprocessed domains until an absolute
 * processor-time limit, returning 1 as soon as no constraint is falsified. Otherwise it falls
 * through to a complete depth-first search with propagation on the same LocalConsistancyAC. That
 * search restarts from the root each time a run's conflict count passes a limit, and the limit
 * grows by half at every restart.
 */
#include "localsearch/CompleteWithSlsPrepros.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "network/Random.h"
#include "search/Branching.h"

CompleteWithSlsPrepros::CompleteWithSlsPrepros(std::vector<Constraint*> c, std::vector<Variable*> v,
                                               int ma, int md, int sr, int t, std::string meth,
                                               bool uv)
    : SolverRL(c, v, ma, md, sr, meth), useValue(uv), timeLimit(0) {
  // The limit is absolute: the budget t is added to the time already used. A sum beyond INT_MAX is
  // clamped, so t = INT_MAX with 5 seconds used gives INT_MAX.
  long long lim = (long long)t + (long long)tpsElapsed();
  timeLimit = lim > INT_MAX ? INT_MAX : (int)lim;
}

int CompleteWithSlsPrepros::search(bool) {
  Random::seed(seed);
  cspAC = new LocalConsistancyAC(vecCont, vecVar, maxArity, maxDom);
  // An init result of 1 ends the search as unsatisfiable (2) before any try.
  if (cspAC->init(true) == 1) return 2;
  print_statistics_header();

  LocalSearchTools* ls = lsTools;
  Metaheuristic* mh = metaheuristic;
  for (numtry = 1; tpsElapsed() < timeLimit; numtry++) {
    startTry();
    int64_t budget = tryBudget();
    for (numflip = 0; numflip < budget; numflip++) {
      if (ls->numFalse == 0) return 1;
      ls->increaseVariableBoundary();
      coupleFlip m = mh->nextChoice();
      ls->flips(m.v, m.p, numflip);
      ls->update_statistics_end_flip();
      // The clock is read only every 512 flips, so a try can run up to 511 flips past the limit.
      if (numflip % 512 == 0 && tpsElapsed() > timeLimit) break;
    }
    if (ls->numFalse == 0) return 1;
    showInter();
  }
  return completeSearch();
}

Variable* CompleteWithSlsPrepros::pickVariable() { return pickDomWdeg(vecVar); }

int CompleteWithSlsPrepros::completeSearch() {
  std::string dashes(54, '-');
  fprintf(stderr, "c %s\n", dashes.c_str());
  fprintf(stderr, "c | %6s | %7s | %8s | %10s |%8s |\n", "numtry", "numConf", "nbDec", "nbChecks",
          "time");
  fprintf(stderr, "c %s\n", dashes.c_str());

  LocalConsistancyAC* ac = cspAC;
  stack.clear();
  int64_t born = 10, conflicts = 0;
  int run = 1;
  for (;;) {
    if (ac->propagate()) {
      ac->lPropagate->drain();
      // A conflict with no decision left means the root domains are inconsistent.
      if (ac->decisionLevel == 0) return 2;
      conflicts++;
      // A restart needs both the limit passed and a level above 1. With born 10, the 11th conflict
      // restarts and born becomes 15; otherwise the latest decision is refuted.
      if (conflicts > born && ac->decisionLevel > 1) {
        born += born / 2;
        fprintf(stderr, "c | %6d | %7lld | %8lld | %10lld | %7.1lf |\n", run, (long long)conflicts,
                (long long)ac->nbDecision, (long long)Constraint::nbChecks,
                infoSys->elapsed_seconds());
        ac->cancelUntil(0);
        stack.clear();
        run++;
        conflicts = 0;
      } else {
        refuteLastDecision(ac, stack);
      }
    } else {
      Variable* x = pickVariable();
      if (!x) {
        for (Variable* y : vecVar) y->selectValue(0);
        return 1;
      }
      stack.push_back(x);
      ac->pushNewVariable(true, 0, x);
    }
  }
}

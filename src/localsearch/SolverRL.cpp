/*
 * Runs the local search with restarts. After arc-consistency preprocessing, each try starts from a
 * random complete interpretation. It then asks the metaheuristic for moves and applies them
 * through LocalSearchTools until no constraint is falsified or the try's flip budget is spent.
 * Progress goes to standard error, one line per try, and showFinal writes the closing report.
 */
#include "localsearch/SolverRL.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "network/Random.h"

using std::cerr;
using std::cout;
using std::endl;

SolverRL::SolverRL(std::vector<Constraint*> c, std::vector<Variable*> v, int maxA, int maxD, int sr,
                   std::string meth)
    : nbValeurProp(0),
      tabTmp(nullptr),
      nullFlip(0),
      nbAleaFinal(0),
      seed(sr),
      numflip(0),
      numtry(0),
      method(meth) {
  version = "3.01";
  maxArity = maxA;
  maxDom = maxD;
  vecCont = c;
  vecVar = v;
  infoSys = new InfoSystem();
  lsTools = new LocalSearchTools(vecCont, vecVar, maxA);
  // The move list starts at maxA times maxD entries, one constraint's worth of values; an unknown
  // method ends the process.
  metaheuristic =
      Metaheuristic::createOrExit(method, lsTools, maxA * maxD, "Métaheuristique inconnu");
}

void SolverRL::print_statistics_header() {
  long long removed = 0, total = 0;
  // Once cspAC exists, its variables are counted, so the removed figure reflects what
  // preprocessing deleted.
  for (Variable* x : cspAC ? cspAC->vecVar : vecVar) {
    removed += x->initSize - x->sizeDom;
    total += x->initSize;
  }
  cerr << "c Stochastic local search for CSP : version " << version << endl;
  cerr << "c Number values deleted by prepros : " << removed << "/" << total << endl;
  cerr << "c Metaheuristic : " << method << endl;
  cerr << "c \nc seed = " << seed << "\t#vars = " << vecVar.size() << "\t#cont = " << vecCont.size()
       << endl;
  cerr << "c max domain = " << maxDom << "\t"
       << "max arity = " << maxArity << endl;
  cerr << "c " << endl;
  cerr << "c " << std::string(72, '-') << endl;
  fprintf(stderr, "c | %6s | %7s | %8s | %7s | %7s | %7s |%8s |\n", "numtry", "numflip", "nullFlip",
          "alea", "maxSat", "switch/s", "time");
  fprintf(stderr, "c %s\n", std::string(72, '-').c_str());
}

void SolverRL::showInter() {
  double lap = infoSys->elapsed_seconds();
  fprintf(stderr, "c | %6d | %7lld | %8lld | %7lld | %7d | %8.1lf | %7.1lf |\n", numtry,
          (long long)numflip, (long long)nullFlip, (long long)metaheuristic->getNbAleaTry(),
          lsTools->maxSatTmp, lap > 0 ? numflip / lap : 0.0, lap);
}

int64_t SolverRL::tryBudget() { return (int64_t)super(numtry) * 100000; }

// Order matters: initDiff reads the current values just drawn. initChanged puts every stamp back
// to 0 because numflip, passed as the stamp, restarts at 0 in each try; older stamps would
// otherwise look younger.
void SolverRL::startTry() {
  nullFlip = 0;
  metaheuristic->setNbAleaTry(0);
  lsTools->initCompleteInterpretation();
  lsTools->initDiff();
  lsTools->initChanged();
}

int SolverRL::search(bool) {
  // Seeded before any draw, so a given seed replays the same run.
  Random::seed(seed);
  cspAC = new LocalConsistancyAC(vecCont, vecVar, maxArity, maxDom);
  print_statistics_header();
  if (cspAC->init(true) == 1) return 2;

  LocalSearchTools* ls = lsTools;
  Metaheuristic* mh = metaheuristic;
  for (numtry = 1;; numtry++) {
    startTry();
    int64_t budget = tryBudget();
    for (numflip = 0; numflip < budget; numflip++) {
      // Tested before nextChoice, which needs a falsified constraint to draw from.
      if (ls->numFalse == 0) return 1;
      coupleFlip m = mh->nextChoice();
      ls->flips(m.v, m.p, numflip);
      ls->update_statistics_end_flip();
#ifdef VANTOR_CHECK_LS
      std::string why = ls->checkCounters();
      if (!why.empty()) {
        cerr << "c local-search counters wrong after flip " << numflip << " of try " << numtry
             << ": " << why << endl;
        abort();
      }
#endif
    }
    // The last flip of the budget may have reached a solution.
    if (ls->numFalse == 0) return 1;
    showInter();
  }
}

void SolverRL::showFinal(int res) {
  FinalReport r;
  double t = tpsElapsed();
  r.err("c \nc # temps = %g\n", t);
  r.out("c # nombre de switch effectué : %lld\n", (long long)lsTools->nbFlipsPerform);
  r.err("c # nombre de switch par seconde = %g switch/s\n", lsTools->nbFlipsPerform / t);
  uint64_t mem = infoSys->memUsed();
  // Printed only when a nonzero figure is reported, in units of 1048576 bytes.
  if (mem != 0) r.err("c # Memory used           : %lluMb\n", (unsigned long long)(mem / 1048576));
  reportStatus(r, res, cspAC ? cspAC->nbDecision : 0, true);
}

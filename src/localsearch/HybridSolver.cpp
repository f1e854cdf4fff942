/*
 * Alternates local search over a complete interpretation with the arc-consistency engine. search()
 * flips while a stagnation credit, lastNumFlipRestart, stays non-negative: stagnant flips spend it
 * and progress at the root earns it. When it runs out, enginePhase() fixes variables of falsified
 * constraints through fixe(). fixe() backtracks on conflicts and hands back a repaired
 * interpretation, or, past the conflict limit born, restarts the engine through fixeBoundarie(),
 * which sets a new credit. Engine and local search share the variables' current values, so every
 * engine change is followed by a repair of the local-search counters.
 */
#include "localsearch/HybridSolver.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "network/Random.h"
#include "search/Branching.h"

using std::cerr;
using std::cout;
using std::endl;

HybridSolver::HybridSolver(std::vector<Constraint*> c, std::vector<Variable*> v, int maxA, int maxD,
                           int sr, std::string meth)
    : nbValeurProp(0),
      tabTmp(nullptr),
      nullFlip(0),
      nbAleaFinal(0),
      seed(sr),
      numflip(0),
      numtry(0),
      method(meth),
      nbFlipBeforeRestartRL(0),
      conflict(0),
      born(10),
      run(1),
      lastNumFlipRestart(0),
      initNumFlip(0),
      boundLev(0),
      boundariePropagate(false),
      boundary(false),
      maxSatWithLocalSearch(false),
      bumpFindEdgeVariable(0),
      bumpFindMaxSat(0),
      lastRefuted(nullptr) {
  version = "3.01";
  maxArity = maxA;
  maxDom = maxD;
  vecCont = c;
  vecVar = v;
  infoSys = new InfoSystem();
  lsTools = new LocalSearchTools(vecCont, vecVar, maxA);
  metaheuristic =
      Metaheuristic::createOrExit(method, lsTools, maxA * maxD, "Métaheuristique inconnu");
  stack.reserve(vecVar.size() + 1);
}

void HybridSolver::print_statistics_header() {
  long long removed = 0, total = 0;
  // Removed values are counted on the engine's copy of the variables when it exists, otherwise on
  // the given ones.
  for (Variable* x : cspAC ? cspAC->vecVar : vecVar) {
    removed += x->initSize - x->sizeDom;
    total += x->initSize;
  }
  std::string dashes(112, '-');
  cerr << "c Hybrid CSP solver : version " << version << endl;
  cerr << "c Number values deleted by prepros : " << removed << "/" << total << endl;
  cerr << "c Metaheuristic : " << method << endl;
  cerr << "c \nc seed = " << seed << "\t#vars = " << vecVar.size() << "\t#cont = " << vecCont.size()
       << endl;
  cerr << "c max domain = " << maxDom << "\t"
       << "max arity = " << maxArity << endl;
  cerr << "c " << endl;
  fprintf(stderr, "c %s\n", dashes.c_str());
  fprintf(stderr, "c | %6s | %7s | %8s | %7s | %7s | %7s | --- | %7s | %8s | %10s |%8s | \n",
          "numtry", "numflip", "boundary", "alea", "maxSat", "switch/s", "numConf", "nbDec",
          "nbChecks", "time");
  fprintf(stderr, "c %s\n", dashes.c_str());
}

void HybridSolver::printLine() {
  double t = tpsElapsed();
  fprintf(
      stderr,
      "c | %6d | %7lld | %8d | %7lld | %7d | %8.1lf | --- | %7lld | %8lld | %10lld | %7.1lf |\n",
      run, (long long)lsTools->nbFlipsPerform, lsTools->nbVarBoundaries,
      (long long)metaheuristic->getNbAleaTry(), lsTools->maxSatTmp, t > 0 ? numflip / t : 0.0,
      (long long)conflict, (long long)cspAC->nbDecision, (long long)Constraint::nbChecks, t);
}

void HybridSolver::addCredit(long long n) {
  // The credit stays an int: the sum is clamped to [INT_MIN, INT_MAX], so large bumps or repeated
  // decrements cannot wrap.
  long long v = (long long)lastNumFlipRestart + n;
  lastNumFlipRestart = v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : (int)v);
}

void HybridSolver::randomInterpretation() {
  lsTools->initCompleteInterpretation();
  lsTools->initDiff();
  lsTools->initChanged();
}

bool HybridSolver::restartLS() {
  printLine();
  // The line is printed first, and the restart happens only when the current values are not
  // already a solution.
  if (lsTools->numFalse == 0) return true;
  randomInterpretation();
  numtry++;
  // The next restart budget is super(numtry) times 100000 flips.
  nbFlipBeforeRestartRL = (int64_t)super(numtry) * 100000;
  return false;
}

int HybridSolver::search(bool) {
  nullFlip = numflip = nbAleaFinal = conflict = 0;
  run = numtry = 1;
  maxSatWithLocalSearch = false;
  Random::seed(seed);
  cspAC = new LocalConsistancyAC(vecCont, vecVar, maxArity, maxDom);
  // An init result of 1 reports unsatisfiable before any flip.
  if (cspAC->init(true) == 1) return 2;

  print_statistics_header();
  metaheuristic->setNbAleaTry(0);
  lsTools->initScoreRL();
  lsTools->maxSat = (int)vecVar.size();
  born = 10;
  nbFlipBeforeRestartRL = 100000;

  int maxConnexion = 0, maxDomain = 0;
  for (Variable* x : vecVar) {
    if (x->nbLink > maxConnexion) maxConnexion = x->nbLink;
    if (x->sizeDom > maxDomain) maxDomain = x->sizeDom;
  }
  // The +1 keeps the divisor positive when no variable has links. With arity 2, domain 10 and 50
  // links: 2^30 / 1001 + 1 = 1072670 credit, bumps 1072670/16+1 = 67042 and 1072670/8+1 = 134084.
  long long denom = (long long)maxArity * maxDom * maxConnexion + 1;
  initNumFlip = lastNumFlipRestart = (int)((1LL << 30) / denom + 1);
  bumpFindEdgeVariable = initNumFlip / 16 + 1;
  bumpFindMaxSat = initNumFlip / 8 + 1;
  cerr << "c lastNumFlipRestart init = " << initNumFlip << " : " << bumpFindEdgeVariable << " - "
       << bumpFindMaxSat << " ---> " << maxArity << " " << maxConnexion << " " << maxDomain << endl;

  randomInterpretation();
  LocalSearchTools* ls = lsTools;
  while (ls->numFalse > 0) {
    coupleFlip m = metaheuristic->nextChoice();
    // A best move gaining less than 1 counts as stagnation: scores and boundaries are updated and
    // one unit of credit is spent. A new boundary variable found while the engine is at the root
    // earns bumpFindEdgeVariable.
    if (metaheuristic->getBestDiff() < 1) {
      ls->updateScoreRL();
      if (ls->increaseVariableBoundary() && cspAC->decisionLevel == 0)
        addCredit(bumpFindEdgeVariable);
      addCredit(-1);
      // Negative credit hands over to the engine. A result of 0 resumes flipping without playing
      // m, which was chosen before the engine changed values.
      if (lastNumFlipRestart < 0) {
        int r = enginePhase();
        if (r == 1 || r == 2) return r;
        continue;
      }
    }
    ls->flips(m.v, m.p, ls->nbFlipsPerform);
    // The restart budget is decreased here, and again below when the flip did not bring numFalse
    // under maxSat, so non-improving flips count twice.
    if (--nbFlipBeforeRestartRL == 0 && restartLS()) return 1;
    if (ls->numFalse < ls->maxSat) {
      maxSatWithLocalSearch = cspAC->decisionLevel == 0;
      // Progress close to a solution, at the root, earns credit in proportion to the gain, capped
      // at 100: maxSat 120 and numFalse 90 earn 30 × bumpFindMaxSat.
      if (ls->numFalse < 100 && cspAC->decisionLevel == 0) {
        long long gain = ls->maxSat - ls->numFalse;
        addCredit((gain < 100 ? gain : 100) * (long long)bumpFindMaxSat);
      }
    } else if (--nbFlipBeforeRestartRL == 0 && restartLS()) {
      return 1;
    }
    ls->update_statistics_end_flip();
    if (ls->numFalse == 0) return 1;
  }
  return 1;
}

int HybridSolver::enginePhase() {
  // Cleared here; fixe() reads it after a decision that propagates without conflict, to choose
  // between repairing (3) and nothing to repair (4).
  cspAC->setDiffModified(false);
  int r;
  do {
    // A variable whose current value has a nonzero diff is preferred, with pickVariable as the
    // fallback when none is picked.
    Variable* x = pickVariableFalseConstraint();
    if (!x) x = pickVariable();
    if (!x) {
      // Every domain is a singleton after propagation: a solution.
      for (Variable* y : vecVar) y->selectValue(0);
      return 1;
    }
    // Each variable is fixed at its current local-search value. Fixing repeats while fixe()
    // reports a repair (3) and constraints stay falsified.
    r = fixe(x, x->infoCurrent->header.posInVar);
  } while (r == 3 && lsTools->numFalse > 0);
  // Any other result (3 with nothing falsified, or 4) lets the local search resume with return 0.
  if (r == 2 || r == 1) return r;
  lsTools->update_statistics_end_flip();
  return 0;
}

void HybridSolver::repair(bool backtrack) {
  // Values outside the engine's domains are replaced; with backtrack, negative diffs are rebuilt
  // first. At the root, the resulting falsified count becomes the local reference maxSatTmp.
  lsTools->reinitCompleteInterpretation(backtrack);
  if (cspAC->decisionLevel == 0) {
    lsTools->maxSatTmp = lsTools->numFalse;
    lsTools->update_statistics_end_flip();
  }
}

int HybridSolver::engineRestart() {
  printLine();
  run++;
  conflict = 0;
  stack.clear();
  // The engine returns to the root with the diff-aware undo before the boundary-first run starts.
  if (cspAC->decisionLevel != 0) cspAC->cancelUntilDiff(0);
  return fixeBoundarie();
}

int HybridSolver::fixe(Variable* v, int pos) {
  LocalConsistancyAC* ac = cspAC;
  stack.push_back(v);
  ac->pushNewVariable(true, pos, v);
  // propagateDiff returns true on a conflict, as propagate does below. Without one, the decision
  // stands unless the conflict limit is already passed, in which case the engine restarts.
  bool c = ac->propagateDiff();
  if (!c) {
    if (conflict <= born) {
      if (ac->getDiffModified()) {
        repair(false);
        return 3;
      }
      return 4;
    }
    born += born / 2;
    return engineRestart();
  }
  bool unit = false;
  bool c2;
  // Each conflict refutes the latest decision and propagates again until no conflict remains. A
  // refutation made from level 1 that then propagates cleanly leads to an engine restart rather
  // than a repair.
  do {
    ac->lPropagate->drain();
    conflict++;
    // A conflict at level 0 proves unsatisfiability.
    if (ac->decisionLevel == 0) return 2;
    if (ac->decisionLevel == 1) unit = true;
    refuteLastDecision(ac, stack, true);
    c2 = ac->propagateDiff();
    if (unit && !c2) return engineRestart();
  } while (c2);
  if (conflict <= born) {
    repair(true);
    return 3;
  }
  born += born / 2;
  return engineRestart();
}

int HybridSolver::fixeBoundarie() {
  LocalConsistancyAC* ac = cspAC;
  lastRefuted = nullptr;
  while (conflict <= born) {
    // After the first conflict, the last refuted variable is tried again. The boundary pick and
    // lastRefuted are used only at the root; pickVariable replaces them when nothing is picked,
    // when below the root, or when the variable is already fixed.
    Variable* x = conflict == 0 ? pickVariableBoundarie() : lastRefuted;
    if (!x || ac->decisionLevel != 0 || x->sizeDom <= 1) x = pickVariable();
    if (!x) {
      for (Variable* y : vecVar) y->selectValue(0);
      return 1;
    }
    stack.push_back(x);
    ac->pushNewVariable(true, 0, x);
    while (ac->propagate()) {
      ac->lPropagate->drain();
      conflict++;
      if (ac->decisionLevel == 0) return 2;
      lastRefuted = refuteLastDecision(ac, stack, true);
      // A refutation that lands at the root resets the count, so this run goes on.
      if (ac->decisionLevel == 0) conflict = 0;
    }
  }
  born += born / 2;
  printLine();
  run++;
  conflict = 0;
  stack.clear();
  if (ac->decisionLevel != 0) ac->cancelUntilDiff(0);

  // The credit is an int budget: a larger limit gives the largest one.
  int64_t c;
  // The new credit follows the run number. If born is below bumpFindMaxSat (134084 in the example
  // above), the credit is bumpFindMaxSat. Otherwise it is born for runs below 10 and from 17 to
  // 24, twice born for 10 to 16, and half of born after 24.
  if (born < bumpFindMaxSat)
    c = bumpFindMaxSat;
  else if (run < 10)
    c = born;
  else if (run <= 16)
    c = born > INT_MAX / 2 ? INT_MAX : 2 * born;
  else if (run <= 24)
    c = born;
  else
    c = born / 2;
  int credit = c > INT_MAX ? INT_MAX : (int)c;
  lastNumFlipRestart = credit;
  cerr << "c lastNumFlipRestart = " << credit << endl;

  // The interpretation is repaired with diffs rebuilt. The local reference starts at the
  // constraint count and drops to the current cost, which also lowers maxSat when it is a new
  // best.
  lsTools->reinitCompleteInterpretation(true);
  lsTools->maxSatTmp = (int)vecCont.size();
  if (lsTools->currentMaxSat < lsTools->maxSatTmp) {
    lsTools->maxSatTmp = lsTools->currentMaxSat;
    if (lsTools->currentMaxSat < lsTools->maxSat) lsTools->maxSat = lsTools->currentMaxSat;
  }
  return 4;
}

double HybridSolver::weightOf(const Variable* x) {
  return weightedDegree(x,
                        [](const Constraint* c) {
                          // scoreRL is the smallest falsified count seen while the constraint was
                          // falsified, so the score is divided by it; a scoreRL of 0 leaves the
                          // score undivided.
                          return c->scoreRL > 0 ? c->score / c->scoreRL : c->score;
                        }) /
         x->sizeDom;
}

Variable* HybridSolver::pickVariable() { return pickLargest(vecVar, weightOf); }

Variable* HybridSolver::pickVariableBoundarie() {
  // Variables with no boundary score get -1 and lose to every non-negative weight.
  return pickLargest(vecVar, [](const Variable* x) { return x->score == 0 ? -1.0 : weightOf(x); });
}

Variable* HybridSolver::pickVariableFalseConstraint() {
  return pickLargest(
      vecVar, [](const Variable* x) { return x->infoCurrent->diff == 0 ? -1.0 : weightOf(x); });
}

void HybridSolver::showFinal(int res) {
  FinalReport r;
  double t = tpsElapsed();
  r.err("c \nc # temps = %g\n", t);
  r.err("c # nombre de switch effectué : %lld\n", (long long)lsTools->nbFlipsPerform);
  r.err("c # restart RL : %d\n", numtry);
  r.err("c # nombre de switch par seconde = %g switch/s\n", lsTools->nbFlipsPerform / t);
  r.err("c # boundaries augmentation : %lld\n", (long long)lsTools->nbBoundaries);
  uint64_t mem = infoSys->memUsed();
  // A memUsed of 0 is not printed.
  if (mem != 0) r.err("c # Memory used           : %lluMb\n", (unsigned long long)(mem / 1048576));
  reportStatus(r, res, cspAC ? cspAC->nbDecision : 0, true);
}

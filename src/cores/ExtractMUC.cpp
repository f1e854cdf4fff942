/*
 * Extracts a minimal unsatisfiable core from an unsatisfiable network by removing and re-adding
 * constraints around calls to the complete solver, whose restartAndsolve returns 1 for satisfiable
 * and 2 for unsatisfiable. A constraint proven necessary is marked soft with weight 1, and every
 * constraint not yet soft is still undecided. After construction, setOption chooses the search
 * method, the picker, the preprocessing and the model-rotation object. search then runs the
 * preprocessing, the picker's weighting and one of the deletion, constructive, dichotomic or
 * QuickXplain loops. Model rotation, selector propagation and the approximation test add to the
 * soft set or cut a loop short, while showInter and showFinal report the counters.
 */
#include "cores/ExtractMUC.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cores/LocalSearchModelRotation.h"
#include "network/Random.h"

using std::cerr;
using std::cout;
using std::endl;
using std::vector;

namespace {

// Size of the selector base, large enough to index it by idCont: the larger of the constraint
// count and the highest idCont plus one, so three constraints with idCont 0, 5 and 2 give 6.
int selectorBaseSize(const vector<Constraint*>& c) {
  int n = (int)c.size();
  for (Constraint* k : c)
    if (k->idCont >= n) n = k->idCont + 1;
  return n;
}

// Flushes standard output first so the error appears after any report already printed, then ends
// the process with status 1.
[[noreturn]] void optionError(const std::string& msg) {
  cout.flush();
  cerr << msg << endl;
  exit(1);
}

// Non-negative decimal integer making up the whole text.
int readCount(const char* opt, const char* text) {
  // errno is cleared because strtol sets it only on overflow; "12" gives 12, while "", "12a", "-1"
  // or a value above INT_MAX end the program through optionError.
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end || errno || v < 0 || v > INT_MAX)
    optionError(std::string("error: the option ") + opt + " needs a non-negative integer, not \"" +
                text + "\"");
  return (int)v;
}

}  // namespace

ExtractMUC::ExtractMUC(vector<Constraint*> c, vector<Variable*> v, int maxA, int maxD)
    : CompleteSolver(c, v, maxA, maxD),
      dbSelector(new SelectorsDataBase(selectorBaseSize(c))),
      maxSizeSelector(0),
      useLSScore(false),
      preproc(nullptr),
      mr(nullptr),
      pt(nullptr),
      nbMucMR(0),
      nbMucMac(0),
      nbMucPU(0),
      nbRemoved(0),
      nbRun(0),
      removedNotActive(0),
      initNbConstraint((int)c.size()),
      nbCallMAC(0),
      lastNbFind(0),
      wasSAT(false),
      optMR(NO),
      methodSearch(DEL),
      optPickCons(STATIC),
      optDynDich(false),
      optRmInactive(false),
      rmInactiveSearch(0),
      freqCallTryRemove(0),
      staticScore(nullptr),
      methodPreproc(0),
      structurePropagate(2) {
  // tuple needs at least maxArity slots for collectUnsatConstraintCurrentInterpretation, and a
  // single slot is used when maxArity is 0 so the array is never empty.
  preproc = new PreprocMUC(this, vecCont);
  tuple = new int[maxArity > 0 ? maxArity : 1];
  // A fixed seed makes runs with the same options take the same random choices.
  Random::seed(0);
}

// Options are read in order, so a later option overrides an earlier one of the same kind; an
// unknown option ends the program.
void ExtractMUC::setOption(char** opts, int nb) {
  for (int i = 0; i < nb; i++) {
    const char* o = opts[i];
    auto is = [&](const char* n) { return strcmp(o, n) == 0; };
    if (is("-dich")) {
      methodSearch = DICHO;
    } else if (is("-del")) {
      methodSearch = DEL;
    } else if (is("-cons")) {
      methodSearch = CONS;
    } else if (is("-xplain")) {
      methodSearch = XPLAIN;
    } else if (is("-wcore")) {
      methodPreproc = 2;
    } else if (is("-wcore+")) {
      methodPreproc = 3;
    } else if (is("-noPreproc")) {
      methodPreproc = 0;
    } else if (is("-scoreLS")) {
      useLSScore = true;
    } else if (is("-noScoreLS")) {
      useLSScore = false;
    } else if (is("-rmInactive")) {
      optRmInactive = true;
    } else if (is("-normInactive")) {
      optRmInactive = false;
    } else if (is("-noDynDich")) {
      optDynDich = false;
    } else if (is("-dynDich")) {
      optDynDich = true;
    } else if (is("-pickStatic")) {
      optPickCons = STATIC;
    } else if (is("-pickDyn")) {
      optPickCons = DYNAMIC;
    } else if (is("-pickDyn+")) {
      optPickCons = DYNAMIC_PLUS;
    } else if (is("-pickDyn+Dom")) {
      optPickCons = DYNAMIC_PLUS_DOM;
    } else if (is("-pickStaticDom")) {
      optPickCons = STATIC_DOM;
    } else if (is("-pickDynDom")) {
      optPickCons = DYNAMIC_DOM;
    } else if (is("-pstack") || is("-pqueue") || is("-p2queue")) {
      // The values 1, 2 and 3 select the stack, queue and double-queue propagation structures, and
      // the choice is handed to the propagator at once.
      structurePropagate = is("-pstack") ? 1 : is("-pqueue") ? 2 : 3;
      cspAC->setLPropagate(structurePropagate);
    } else if (!strncmp(o, "-tryApprox=", 11)) {
      // Both prefixes are 11 characters long, so o + 11 is the number text.
      freqCallTryRemove = readCount("-tryApprox=", o + 11);
    } else if (!strncmp(o, "-useSelect=", 11)) {
      maxSizeSelector = readCount("-useSelect=", o + 11);
    } else if (is("-rmr")) {
      // The previous rotation object is moved to retired instead of being deleted, and only the
      // new one is kept in mr.
      retire(mr);
      optMR = RECURSIVE;
      mr = new RecursiveModelRotation(vecCont, vecVar, maxArity);
    } else if (is("-lsmr")) {
      // The metaheuristic name is the following argument, which this option consumes.
      if (i + 1 >= nb) optionError("error: the option -lsmr needs a metaheuristic name");
      const char* method = opts[++i];
      ModelRotation* m =
          new LocalSearchModelRotation(vecCont, vecVar, maxArity, maxDom, method, dbSelector, 3);
      retire(mr);
      mr = m;
      optMR = LS;
    } else {
      optionError(std::string("error: the option ") + o + " is not defined (in this context)");
    }
  }
  // Without -rmr or -lsmr a plain ModelRotation is used, so mr is never null after this call.
  if (!mr) {
    mr = new ModelRotation(vecCont, vecVar, maxArity);
    optMR = NO;
  }
}

void ExtractMUC::retire(ModelRotation* m) {
  if (m) retired.push_back(m);
}

void ExtractMUC::showAllOptionUsed() {
  // These tables are indexed directly by optMR, optPickCons and structurePropagate, so their order
  // has to follow those values.
  static const char* const mrName[] = {"NO", "RECURSIVE", "LS"};
  static const char* const pickName[] = {"static",        "dynamic",  "static + dom",
                                         "dynamic + dom", "dynamic+", "dynamic+ + dom"};
  static const char* const structName[] = {"", "stack", "queue", "double queue"};
  cout << "c --------------------------------------------------------------" << endl;
  cout << "c Model rotation technique used: " << mrName[optMR] << endl;
  switch (methodSearch) {
    case DICHO:
      cout << "c Dichotomy approach with optDynDich: " << optDynDich << endl;
      break;
    case DEL:
      cout << "c Deletion approach" << endl;
      break;
    case CONS:
      cout << "c constructive approach" << endl;
      break;
    case XPLAIN:
      cout << "c QuickXPlain approach" << endl;
      break;
  }
  cout << "c Preproc: "
       << (methodPreproc == 2   ? "wcore"
           : methodPreproc == 3 ? "wcore+"
                                : "not used")
       << endl;
  cout << "c Score function: " << pickName[optPickCons] << endl;
  if (structurePropagate >= 1 && structurePropagate <= 3)
    cout << "c Data structure to propagate: " << structName[structurePropagate] << endl;
  cout << "c Size of selectors save: " << maxSizeSelector << endl;
  cout << "c Freq to call TryRemove function: " << freqCallTryRemove << endl;
  cout << "c Option heuristic local search: " << useLSScore << endl;
  cout << "c Remove the inactive constraint after an UNSAT result: " << optRmInactive << endl;
  cout << "c --------------------------------------------------------------" << endl;
}

// Keeps the model rotation's own structures in step with the solver whenever a constraint leaves
// the problem; addConstraint does the same on the way back.
void ExtractMUC::removeConstraint(Constraint* c, bool onlyRemoveDataStructure) {
  Solver::removeConstraint(c, onlyRemoveDataStructure);
  if (mr) mr->removeConstraintDataStructure(c);
}

void ExtractMUC::addConstraint(Constraint* c) {
  Solver::addConstraint(c);
  if (mr) mr->addConstraint(c);
}

// A constraint proven to belong to the core becomes soft with weight 1, and counter is the
// statistic of the method that proved it (MAC, MR or PU).
void ExtractMUC::mark(Constraint* c, int& counter) {
  c->makeSoft();
  c->setWeight(1);
  counter++;
}

// Clears the activity flags so that only the next solve decides which constraints
// removeConstraintNotActive drops.
void ExtractMUC::clearActive() {
  for (Constraint* c : vecCont) c->unmakeActive();
}

// Drops the constraints left inactive by the last solve and counts them both as removed during the
// search and as removed overall.
void ExtractMUC::rmInactiveConstraints() {
  if (!optRmInactive) return;
  int n = removeConstraintNotActive();
  removedNotActive += n;
  rmInactiveSearch += n;
  nbRemoved += n;
}

// With selectors enabled, the selectors of the removed constraints are set false and propagated.
// Any undecided constraint whose selector then reads 1 is forced into the core and counted as
// found by PU.
void ExtractMUC::puSelector(const vector<Constraint*>& removed) {
  if (maxSizeSelector == 0) return;
  vector<int> ids, prop;
  ids.reserve(removed.size());
  for (Constraint* c : removed) ids.push_back(c->idCont);
  dbSelector->assignFalse(ids, prop);
  for (Constraint* c : vecCont)
    if (!c->soft && dbSelector->getAssign(c->idCont) == 1) mark(c, nbMucPU);
}

// After every freqCallTryRemove new core members, tests whether the soft constraints alone are
// already unsatisfiable. For example, freqCallTryRemove 5, lastNbFind 3 and a core size of 8 give
// a gap of 5, which triggers a test and sets lastNbFind to 8. When it returns true, the undecided
// constraints stay removed and the caller stops.
bool ExtractMUC::tryApproximationMUC() {
  if (freqCallTryRemove == 0) return false;
  int found = coreSize();
  if (found - lastNbFind < freqCallTryRemove) return false;
  lastNbFind = found;
  vector<Constraint*> removed;
  for (Constraint* c : vecCont)
    if (!c->soft) removed.push_back(c);
  for (Constraint* c : removed) removeConstraint(c, false);
  if (restartAndsolve() == 2) return true;
  // Back to the committed domains.  Committing the sizes the oracle left
  // instead would be wrong: a solution found without any decision leaves
  // every domain reduced to its solution value.
  for (Variable* x : vecVar) x->reinitVariable();
  // Reached only when the soft set was not found unsatisfiable, so every undecided constraint goes
  // back into the problem.
  for (Constraint* c : removed) addConstraint(c);
  return false;
}

void ExtractMUC::removeAllNotIdentiedMuc() {
  for (size_t i = 0; i < vecCont.size();) {
    if (vecCont[i]->soft) {
      i++;
      continue;
    }
    // Removal moves the last constraint into slot i: look at it again.
    removeConstraint(vecCont[i], false);
  }
}

// values[i] belongs to vecVar[i]. A variable whose saved value is no longer in its domain keeps
// its full reset domain.
void ExtractMUC::assignAs(const vector<int>& values) {
  for (size_t i = 0; i < vecVar.size(); i++) {
    Variable* x = vecVar[i];
    x->reinitVariable();
    if (x->positionDom(values[i]) >= 0) x->assignValue(values[i]);
  }
}

// Takes the first value of each domain as the interpretation and keeps, in their order, the
// constraints of v whose tuple it violates, compacting v in place.
void ExtractMUC::collectUnsatConstraintCurrentInterpretation(vector<Constraint*>& v) {
  for (Variable* x : vecVar)
    if (x->sizeDom > 0) x->selectValue(0);
  size_t k = 0;
  for (size_t i = 0; i < v.size(); i++) {
    Constraint* c = v[i];
    for (int j = 0; j < c->arity; j++) tuple[j] = c->scope[j]->infoCurrent->dom;
    if (!c->tupleExist(tuple)) v[k++] = c;
  }
  // A solution of the rest violates one of v at least; keep v whole if not.
  if (k > 0) v.resize(k);
}

// Linear scan of the current problem.
bool ExtractMUC::inProblem(Constraint* c) const {
  return std::find(vecCont.begin(), vecCont.end(), c) != vecCont.end();
}

// Runs one solve of the whole problem and returns its result. When rmInactive is set and the
// result is not satisfiable, constraints unused by that solve are removed before the search.
int ExtractMUC::firstPreproc(bool rmInactive) {
  if (rmInactive) clearActive();
  int r = restartAndsolve();
  if (rmInactive && r != 1) {
    int n = removeConstraintNotActive();
    removedNotActive += n;
    nbRemoved += n;
    clearActive();
  }
  return r;
}

int ExtractMUC::search(bool verb) {
  if (verb) showAllOptionUsed();
  reinitLocalConsistancy();
  // The counters are reset so that a repeated search reports only its own work.
  nbMucMR = nbMucMac = nbMucPU = nbRemoved = nbRun = removedNotActive = nbCallMAC = lastNbFind = 0;
  rmInactiveSearch = 0;

  if (optMR == NO || !mr) {
    retire(mr);
    mr = new ModelRotation(vecCont, vecVar, maxArity);
    optMR = NO;
  }

  // Any earlier picker is replaced, and every kind without its own case gets PickDynamic.
  delete pt;
  switch (optPickCons) {
    case STATIC:
      pt = new PickStatic();
      break;
    case STATIC_DOM:
      pt = new PickStaticDom();
      break;
    case DYNAMIC_PLUS:
      pt = new PickDynamicPlus();
      break;
    case DYNAMIC_PLUS_DOM:
      pt = new PickDynamicPlusDom();
      break;
    default:
      pt = new PickDynamic();
      break;
  }

  int r;
  if (methodPreproc == 2)
    r = preproc->wcorePreproc(nbCallMAC, removedNotActive);
  else if (methodPreproc == 3)
    r = preproc->wcorePreprocPlus(nbCallMAC, removedNotActive);
  else
    r = firstPreproc(optRmInactive);
  // A satisfiable network has no core, so nothing more is done and 1 is returned.
  if (r == 1) return 1;

  pt->initWeight(vecCont);
  // Takes the constraint list as the propagator holds it after preprocessing, which may have
  // removed constraints.
  vecCont = cspAC->vecCont;
  // The result of this step is counted as the core members found by MR.
  nbMucMR = preprocSearchConstraintMUC();

  switch (methodSearch) {
    case DEL:
      deletionAppraoch(verb);
      break;
    case CONS:
      constructiveAppraoch(verb);
      break;
    case DICHO:
      dichoAppraoch(verb);
      break;
    case XPLAIN:
      xplainApproach(vecCont, verb);
      break;
  }
  // Every path that gets past preprocessing reports 2, unsatisfiable, whichever method ran.
  return 2;
}

// Tests one undecided constraint per round. If the rest becomes satisfiable, the constraint is
// needed: it goes back as a core member and model rotation starts from that model. Otherwise it
// stays out. The loop ends when the problem is empty, the picker returns no constraint or the
// approximation test succeeds.
void ExtractMUC::deletionAppraoch(bool verb) {
  for (;;) {
    if (optRmInactive) clearActive();
    if (vecCont.empty()) break;
    Constraint* c = pt->pickOneConstraint(vecCont);
    if (!c) break;
    removeConstraint(c, false);
    nbCallMAC++;
    if (restartAndsolve() == 1) {
      addConstraint(c);
      mark(c, nbMucMac);
      if (maxSizeSelector != 0) dbSelector->assignTrue(c->idCont);
      runModelRotation();
    } else {
      nbRemoved++;
      rmInactiveConstraints();
      // Selector propagation from this single removal may force other constraints into the core.
      puSelector(vector<Constraint*>(1, c));
      pt->triggerWhenTransitionFound(vecCont);
    }
    if (verb) showInter();
    if (tryApproximationMUC()) break;
  }
}

// Grows the problem from the core by adding undecided constraints one by one until it becomes
// unsatisfiable; the last constraint added is then a core member.
void ExtractMUC::constructiveAppraoch(bool verb) {
  vector<Constraint*> stayUnknow(vecCont);
  vector<int> saveValueLastModel(vecVar.size(), 0);
  removeAllNotIdentiedMuc();
  for (;;) {
    // The core alone is unsatisfiable, so the search is over.
    if (restartAndsolve() == 2) return;
    Constraint* c;
    for (;;) {
      c = pt->pickAndRmOneConstraint(stayUnknow);
      if (!c) return;
      addConstraint(c);
      nbCallMAC++;
      if (restartAndsolve() != 1) break;
      // Remembers the last satisfying values for model rotation; without rotation they stay 0.
      if (optMR != NO)
        for (size_t i = 0; i < vecVar.size(); i++)
          saveValueLastModel[i] = vecVar[i]->getPosZeroValue();
    }
    mark(c, nbMucMac);
    rmInactiveConstraints();
    pt->triggerWhenTransitionFound(vecCont);
    // Restores the last satisfying interpretation so that model rotation starts from it.
    assignAs(saveValueLastModel);
    runModelRotation();
    // The constraints never added in this round are no longer needed and are counted as removed.
    // The next round draws from the current problem again.
    nbRemoved += (int)stayUnknow.size();
    stayUnknow = vecCont;
    removeAllNotIdentiedMuc();
    if (verb) showInter();
  }
}

// Each round removes the first half of the undecided constraints in picker order, rounded up, so 5
// constraints remove 3.
void ExtractMUC::dichoAppraoch(bool verb) {
  vector<Constraint*> stayUnknow(vecCont);
  while (!stayUnknow.empty()) {
    pt->sortConstraint(stayUnknow);
    size_t middle = (stayUnknow.size() + 1) / 2;
    for (size_t i = 0; i < middle; i++) removeConstraint(stayUnknow[i], false);
    stayUnknow.resize(middle);
    if (optRmInactive) clearActive();
    nbCallMAC++;
    // Satisfiable means the removed half holds a needed constraint, so the half goes back. With
    // two or more members it becomes the next range; with one, that constraint is a core member.
    if (restartAndsolve() == 1) {
      for (Constraint* c : stayUnknow) addConstraint(c);
      if (middle >= 2) {
        // Narrows the range to the constraints that the current interpretation violates.
        if (optDynDich) collectUnsatConstraintCurrentInterpretation(stayUnknow);
        continue;
      }
      Constraint* c = stayUnknow[0];
      mark(c, nbMucMac);
      if (maxSizeSelector != 0) dbSelector->assignTrue(c->idCont);
      runModelRotation();
      pt->triggerWhenTransitionFound(vecCont);
      stayUnknow.clear();
    } else {
      // Unsatisfiable means the removed half is not needed, so it stays out.
      nbRemoved += (int)middle;
      rmInactiveConstraints();
      puSelector(stayUnknow);
      stayUnknow.clear();
    }
    if (tryApproximationMUC()) return;
    // The next range is every undecided constraint still in the problem.
    for (Constraint* c : vecCont)
      if (!c->soft) stayUnknow.push_back(c);
    if (verb) showInter();
  }
}

// Drops the whole set if the rest stays unsatisfiable, and makes a single needed constraint a core
// member. Otherwise the sorted set is split in two and each half is treated in turn; the second
// half keeps only the members still present and undecided after the first half's recursion.
void ExtractMUC::xplainApproach(vector<Constraint*> tryToRemove, bool verb) {
  size_t n = tryToRemove.size();
  if (n == 0) return;
  for (Constraint* c : tryToRemove) removeConstraint(c, false);
  if (optRmInactive) clearActive();
  if (restartAndsolve() == 2) {
    nbRemoved += (int)n;
    rmInactiveConstraints();
    pt->triggerWhenTransitionFound(vecCont);
    if (verb) showInter();
    return;
  }
  if (n == 1) {
    Constraint* c = tryToRemove[0];
    addConstraint(c);
    mark(c, nbMucMac);
    runModelRotation();
    if (verb) showInter();
    return;
  }
  for (Constraint* c : tryToRemove) addConstraint(c);
  pt->sortConstraint(tryToRemove);
  // For example, 5 constraints split into a first part of 2 and a second part of 3.
  size_t half = n / 2;
  xplainApproach(vector<Constraint*>(tryToRemove.begin(), tryToRemove.begin() + half), verb);
  vector<Constraint*> rest;
  for (size_t i = half; i < n; i++) {
    Constraint* c = tryToRemove[i];
    // The first half's recursion may have removed or marked members of the second half.
    if (!c->soft && inProblem(c)) rest.push_back(c);
  }
  if (!rest.empty()) xplainApproach(rest, verb);
}

void ExtractMUC::showHeader() {
  printf("c  -------------------------------------------------------------------------------\n");
  printf("c | %7s %7s %7s | %7s %7s %7s %7s | %7s | %7s |\n", "run", "time", "#call", "in muc",
         "MAC", "MR", "PU", "removed", "stay");
  printf("c  -------------------------------------------------------------------------------\n");
}

void ExtractMUC::showInter() {
  // The header is repeated every 50 rows.
  if (nbRun % 50 == 0) showHeader();
  nbRun++;
  int core = coreSize();
  // The call column uses the base class counter CompleteSolver::nbCallMAC, not the one of this
  // class. The last column counts the undecided constraints still in the problem.
  printf("c | %7d %7.2lf %7d | %7d %7d %7d %7d | %7d | %7lu |\n", nbRun, tpsElapsed(),
         CompleteSolver::nbCallMAC, core, nbMucMac, nbMucMR, nbMucPU, nbRemoved,
         (unsigned long)(vecCont.size() - core));
  fflush(stdout);
}

void ExtractMUC::showFinal(int res) {
  FinalReport r;
  r.out("c \nc times: %g\n", tpsElapsed());
  uint64_t mem = infoSys->memUsed();
  // Memory is printed only when the system reports a non-zero value.
  if (mem != 0) r.out("c Memory used           : %gMb\n", (double)mem / 1048576);
  r.out("c\nc Number of constraints: %d\n", initNbConstraint);
  r.out("c Number of variables: %zu\nc\n", vecVar.size());
  r.out("c Info complete appraoch \nc ASSIGNMENTS %lld\nc CHECKS %llu\nc\n",
        (long long)cspAC->getNbDecision(), (unsigned long long)Constraint::nbChecks);
  r.out("c Number of call CSP solver: %d\nc\n", nbCallMAC);
  r.out("c Number of constraints removed because not active during the MAC calls: %d\n",
        removedNotActive);
  r.out("c Number of inactive constraints remove during the search: %d\n", rmInactiveSearch);
  // The preprocessing share is what remains of removedNotActive after the search share is taken
  // out.
  r.out("c Number of inactive constraints remove during the preprocessing step: %d\n",
        removedNotActive - rmInactiveSearch);
  r.out("c Number of constraints in the final MUC: %d\n", coreSize());
  r.out("c Number of constraints in the MUC detected by MAC: %d\n", nbMucMac);
  r.out("c Number of constraints in the MUC detected by MR: %d\n", nbMucMR);
  r.out("c Number of constraints in the MUC detected by selectors propagation: %d\nc\n", nbMucPU);

  // The codes 10, 20 and 30 follow the usual SAT-competition convention for satisfiable,
  // unsatisfiable and unknown. The unsatisfiable report lists the names of the constraints left in
  // the problem, ended by 0.
  switch (res) {
    case 2:
      r.out("s UNSATISFIABLE\nv ");
      reportNames(r, vecCont);
      r.out("0\n");
      r.end(20);
    case 3:
      r.out("s UNKNOWN\n");
      r.end(30);
    case 1:
      r.out("Warning: the problem is satisfiable\ns SATISFIABLE\n");
      r.end(10);
    default:
      r.finish();
  }
}

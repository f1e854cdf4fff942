/*
 * Runs arc consistency over the given constraints and variables. Each arc (constraint, position)
 * popped from the propagation list is revised; a change schedules more arcs through addNearT, and
 * an empty domain ends propagation with true after raising the constraint's weight. Decisions open
 * a level on every variable's trail, cancelUntil returns to an earlier one, and init handles
 * constant and unary constraints before a full propagation.
 */
#include "propagation/LocalConsistancyAC.h"

#include <cassert>
#include <ctime>
#include <iostream>

#include "network/constraints/BinarySupportTable.h"
#include "network/relations/RelationExtN.h"

using std::cerr;
using std::endl;

// Processor seconds used by the process.
static double processorSeconds() { return (double)clock() / 1000000.0; }

LocalConsistancyAC::LocalConsistancyAC(const std::vector<Constraint*>& vecC,
                                       const std::vector<Variable*>& vecV, int maxA, int maxD)
    : vecCont(vecC),
      vecVar(vecV),
      lPropagate(nullptr),
      queue(nullptr),
      methodLPropagate(2),
      tuple(nullptr),
      maxArity(maxA),
      maxDom(maxD),
      preprosOK(false),
      decisionLevel(0),
      nbDecision(0),
      nbChecks(0),
      diffModified(false) {
  // Scratch tuple of at least one int, filled by solutionHolds and passed to tupleExist for
  // constraints over no variable.
  tuple = new int[maxArity > 0 ? maxArity : 1];
  RelationExtN::initBigTable(maxArity);
  // The flag of arc (c, pos) sits at c->indCont + pos, so the list size follows
  // Constraint::numero; keeping queue lets propagate avoid virtual calls.
  lPropagate = queue = new ListPropagateQueue(Constraint::numero + 10);
}

LocalConsistancyAC::~LocalConsistancyAC() {
  delete lPropagate;
  delete[] tuple;
}

void LocalConsistancyAC::setLPropagate(int method) {
  // Arcs and flags of the old list are lost; any method other than 1 or 3 becomes the FIFO queue,
  // the only case where queue is non-null.
  delete lPropagate;
  lPropagate = queue = nullptr;
  int size = Constraint::numero + 10;
  switch (method) {
    case 1:
      lPropagate = new ListPropagateStack(size);
      break;
    case 3:
      lPropagate = new ListPropagateDoubleQueue(size);
      break;
    default:
      method = 2;
      lPropagate = queue = new ListPropagateQueue(size);
      break;
  }
  methodLPropagate = method;
}

void LocalConsistancyAC::ensureListCapacity() {
  // The list is rebuilt only when constraints numbered since then have outgrown it, and it keeps
  // the current discipline.
  if (Constraint::numero + 10 > lPropagate->getSize()) setLPropagate(methodLPropagate);
}

void LocalConsistancyAC::addConstraint(Constraint* c) {
  vecCont.push_back(c);
  if (c->indCont + c->arity > lPropagate->getSize()) setLPropagate(methodLPropagate);
}

void LocalConsistancyAC::removeConstraint(Constraint* c) {
  for (size_t i = 0; i < vecCont.size(); i++)
    if (vecCont[i] == c) {
      // Moves the last constraint into the gap, so the order of vecCont is not kept; only the
      // first occurrence is removed.
      vecCont[i] = vecCont.back();
      vecCont.pop_back();
      return;
    }
}

void LocalConsistancyAC::increase(Constraint* c) {
  // Past 1e20, decreaseScore runs on every constraint and weightUp is scaled by 1e-20, which
  // shrinks later bumps.
  if (c->bumpScore() > 1e20) {
    for (Constraint* o : vecCont) o->decreaseScore();
    Constraint::weightUp *= 1e-20;
  }
}

// Revision of the arc (c, v at pos): binary constraints over support
// tables directly, the others through their own revise.
static inline bool reviseArc(Constraint* c, Variable* v, int pos) {
  // A non-null binary table serves pos 0 or 1, the other variable being scope[1 - pos].
  if (BinarySupportTable* t = c->binary)
    return t->revise(pos, v, c->scope[1 - pos], Constraint::nbChecks);
  return c->revise(v, pos);
}

template <class L>
bool LocalConsistancyAC::propagateT(L* lp) {
  while (!lp->isEmpty()) {
    Couple& e = lp->pop();
    Constraint* c = e.c;
    Variable* v = e.v;
    int pos = e.position;
    bool changed;
    BinarySupportTable* t = c->binary;
    if (t && t->smallArc[pos])
      changed = t->reviseSmall(pos, v, c->scope[1 - pos], Constraint::nbChecks);
    else
      changed = reviseArc(c, v, pos);
    if (!changed) continue;
    c->active = true;
    // On a wipe-out the remaining arcs stay in the list with their flags set; the true result
    // means failure.
    if (v->sizeDom == 0) {
      increase(c);
      return true;
    }
    addNearT(lp, v);
  }
  return false;
}

template <class L>
bool LocalConsistancyAC::propagateDiffT(L* lp) {
  while (!lp->isEmpty()) {
    Couple& e = lp->pop();
    Constraint* c = e.c;
    Variable* v = e.v;
    if (!reviseArc(c, v, e.position)) continue;
    // Set once some revision leaves v's current position at or past sizeDom; nothing here clears
    // it.
    if (!diffModified && (int)v->infoCurrent->header.posInVar >= v->sizeDom) diffModified = true;
    if (v->sizeDom == 0) {
      c->score += Constraint::weightUp;
      return true;
    }
    addNearT(lp, v);
  }
  return false;
}

bool LocalConsistancyAC::propagate() { return queue ? propagateT(queue) : propagateT(lPropagate); }

bool LocalConsistancyAC::propagateDiff() {
  return queue ? propagateDiffT(queue) : propagateDiffT(lPropagate);
}

void LocalConsistancyAC::pushNewVariable(bool sigTrue, int posV, Variable* var) {
  // A decision on a wiped-out or already fixed variable means the caller
  // missed a failure or a solution.
  assert(var->sizeDom > (sigTrue ? 0 : 1));
  nbDecision++;
  decisionLevel++;
  // Every variable saves its size on its trail for the new level before the decision changes a
  // domain.
  for (Variable* x : vecVar) {
    // Every trail holds one entry per open level (see the class comment).
    assert((int)x->saveSize.size() == decisionLevel - 1);
    x->pushSize();
  }
  if (sigTrue)
    var->onlyInfoVal(posV);
  else
    var->removeInfoVal(posV);
  addNear(var);
  VANTOR_DEEP_ASSERT(consistent());
}

void LocalConsistancyAC::cancelUntil(int level) {
  assert(level >= 0 && level <= decisionLevel);
  // Cancelling to the current level does nothing, while cancelUntilDiff still calls backTrackDiff
  // on every variable.
  if (level == decisionLevel) return;
  for (Variable* x : vecVar) {
    assert((int)x->saveSize.size() == decisionLevel);
    x->backTrack(level);
  }
  decisionLevel = level;
  VANTOR_DEEP_ASSERT(consistent());
}

void LocalConsistancyAC::cancelUntilDiff(int level) {
  assert(level >= 0 && level <= decisionLevel);
  for (Variable* x : vecVar) {
    assert((int)x->saveSize.size() == decisionLevel);
    x->backTrackDiff(level);
  }
  decisionLevel = level;
}

bool LocalConsistancyAC::consistent() const {
  for (const Variable* x : vecVar)
    if ((int)x->saveSize.size() != decisionLevel || !x->consistent()) return false;
  return true;
}

bool LocalConsistancyAC::solutionHolds() {
  // The checks of this test are not the search's: the counter stays as it was.
  uint64_t checks = Constraint::nbChecks;
  bool ok = true;
  for (Constraint* c : vecCont) {
    for (int i = 0; i < c->arity; i++) {
      Variable* x = c->scope[i];
      // Each variable's value is taken as infoVal[0]->dom; an empty domain fails the test once the
      // scope has been read.
      if (x->sizeDom < 1) ok = false;
      tuple[i] = x->infoVal[0]->dom;
    }
    if (!ok || !c->tupleExist(tuple)) {
      ok = false;
      break;
    }
  }
  Constraint::nbChecks = checks;
  return ok;
}

bool LocalConsistancyAC::initPrepros(bool verb) {
  double t0 = processorSeconds();
  if (verb) cerr << "c The prepros is performing:";
  bool ok = true;
  for (size_t i = 0; i < vecCont.size(); i++) {
    // Constraints reached after 20 processor seconds get no initTabConflit, and no later
    // constraint gets one once a call returns false.
    if (processorSeconds() - t0 >= 20) break;
    if (ok) ok = vecCont[i]->initTabConflit();
  }
  if (verb)
    cerr << "  : finish = " << processorSeconds() << "s."
         << " : " << (ok ? 1 : 0) << endl;
  // processorSeconds counts from the start of the process, so this limit is on total time.
  return ok && processorSeconds() < 20;
}

int LocalConsistancyAC::init(bool verb) {
  ensureListCapacity();
  lPropagate->reinit();

  if (verb) {
    preprosOK = initPrepros(true);
    cerr << "c Arc consistency on unary constraints : ";
  }

  // A constraint over no variable is a constant: a false one leaves no
  // solution, and fails like a wipe-out (active, its weight raised) before
  // any value is looked at.
  for (Constraint* c : vecCont)
    if (c->arity == 0 && !c->tupleExist(tuple)) {
      c->active = true;
      increase(c);
      return 1;
    }

  bool wiped = false;
  for (Constraint* c : vecCont)
    if (c->arity == 1) {
      // All unary constraints are revised before a wipe-out is reported, returning 1 as for
      // failure.
      c->reviseUnary();
      if (c->scope[0]->sizeDom == 0) wiped = true;
    }
  if (wiped) return 1;

  if (verb) cerr << "finished" << endl << "c Arc consistency is performing : ";

  // Scheduling around every variable gives the first full propagation; 2 is returned only if it
  // wipes out no domain.
  for (Variable* x : vecVar) addNear(x);
  if (propagate()) return 1;

  if (verb) {
    cerr << "propagate = " << (preprosOK ? 1 : 0) << ", tps = " << processorSeconds() << "s."
         << endl;
    cerr << "c SAC is performing : "
         << "initialization finished " << 2 << endl;
  }

  for (Variable* x : vecVar) x->sortInfo();

  if (verb && preprosOK)
    for (Constraint* c : vecCont)
      if (c->arity >= 1) c->initTabVarConflict();

  return 2;
}

long long LocalConsistancyAC::getNbValInit() const {
  long long n = 0;
  for (Variable* x : vecVar) n += x->initSize;
  return n;
}

long long LocalConsistancyAC::getNbValDelete() const {
  long long n = 0;
  for (Variable* x : vecVar) n += x->initSize - x->sizeDom;
  return n;
}

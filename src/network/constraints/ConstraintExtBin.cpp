/*
 * Revises a binary extension constraint using one residual support per value, and asks the
 * relation through isTuple only when no support tables exist. The first call to revise,
 * softRevise, switched or prepareLocalSearch runs buildTables once. That builds sup and hands it
 * lastSupport, the verdicts and, once initTabConflit has run, the conflict counts. From then on,
 * revising two distinct variables goes straight to sup.revise. initTabConflit counts conflicting
 * pairs, which lets revise and softRevise skip values. switched updates the local-search bits from
 * a table row when one exists, and otherwise pair by pair.
 */
#include "network/constraints/ConstraintExtBin.h"

#include <cstdlib>
#include <cstring>

#include "network/Random.h"
#include "network/TableauBit.h"
#include "network/Variable.h"
#include "network/relations/Relation.h"

int ConstraintExtBin::tuple[2] = {0, 0};

ConstraintExtBin::ConstraintExtBin(const std::string& nm, Variable** sc, Relation* relation, int ar,
                                   int id)
    : Constraint(nm, sc, relation, ar, id), tablesTried(false) {
  max_comb_for_revise = 1048576;
  for (int p = 0; p < 2; p++) {
    int n = scope[p]->initSize;
    lastSupport[p] = new unsigned[n > 0 ? n : 1];
    // The other variable's initSize means "no residue": residueLive rejects any index at or above
    // initSize, so with 5 values every entry starts at 5.
    for (int k = 0; k < n; k++) lastSupport[p][k] = (unsigned)scope[1 - p]->initSize;
    verdict[p] = nullptr;
  }
}

bool ConstraintExtBin::tupleExist(int* t) { return rel->isTuple(t); }

void ConstraintExtBin::buildTables() {
  // Set before building, so a failed build is never retried on later revisions.
  tablesTried = true;
  int t[2];
  // When the build fails, lsRows and binary stay null and every check goes to the relation.
  if (!sup.build(scope[0], scope[1], [&](int a, int b) {
        t[0] = a;
        t[1] = b;
        return rel->isTuple(t);
      }))
    return;
  for (int p = 0; p < 2; p++) {
    lsRows[p] = sup.bits[p];
    lsRowWords[p] = sup.rowWords[p];
  }
  for (int p = 0; p < 2; p++) {
    Variable* v = scope[p];
    verdict[p] = new unsigned char[v->initSize > 0 ? v->initSize : 1];
    for (int k = 0; k < v->initSize; k++)
      verdict[p][k] = (unsigned char)rel->state(p, v->records[k].dom);
    // sup gets the same arrays, not copies, so residues stored by either path are seen by both.
    sup.res[p] = lastSupport[p];
    sup.verdict[p] = verdict[p];
  }
  lendConflicts();
  // When both positions hold the same variable, revise never uses sup.revise, so the engine is not
  // offered the direct path either.
  if (scope[0] != scope[1]) binary = &sup;
}

void ConstraintExtBin::lendConflicts() {
  // Before initTabConflit there are no counts to share; initTabConflit calls this again once they
  // exist.
  if (!preprosPerform) return;
  for (int p = 0; p < 2; p++) sup.conflicts[p] = tabConflict[p];
  sup.maxConflicts = tabVarConflict;
}

inline int ConstraintExtBin::stateOf(int pos, InfoValueVar* a) {
  // verdict is indexed by declared index and exists only after a successful build.
  if (verdict[pos]) return verdict[pos][a->header.prop];
  return rel->state(pos, a->dom);
}

inline InfoValueVar* ConstraintExtBin::seekSupport(int pos, InfoValueVar* a, Variable* w, int S) {
  InfoValueVar** wv = w->infoVal;
  if (sup.built()) {
    int tried;
    InfoValueVar* b = sup.seek(pos, a->header.prop, wv, S, &tried);
    nbChecks += (uint64_t)tried;
    return b;
  }
  int other = 1 - pos;
  for (int j = 0; j < S; j++) {
    nbChecks++;
    tupleVal[other] = wv[j]->dom;
    if (tupleExist(tupleVal)) return wv[j];
  }
  return nullptr;
}

bool ConstraintExtBin::revise(Variable* v, int pos) {
  Variable* w = scope[1 - pos];
  int S = w->sizeDom;
  // Conflict counts never drop below the conflicts with w's current values, so a largest count
  // under S leaves each value at least one live support: S=4 and a largest count of 3 means
  // nothing can be removed.
  if (preprosPerform && tabVarConflict[pos] < S) return false;
  int before = v->sizeDom;
  if (before == 0) return false;
  if (!tablesTried) buildTables();
  unsigned* ls = lastSupport[pos];
  const int* tc = preprosPerform ? tabConflict[pos] : nullptr;
  if (sup.built() && v != w) return sup.revise(pos, v, w, nbChecks);
  int i = 0;
  while (i < v->sizeDom) {
    InfoValueVar* a = v->infoVal[i];
    unsigned k = a->header.prop;
    if ((tc && tc[k] < S) || residueLive(w, ls[k], S)) {
      i++;
      continue;
    }
    tupleVal[pos] = a->dom;
    int st = stateOf(pos, a);
    // A verdict of 1 keeps the value and 2 removes it, both without a check; any other verdict
    // needs a search.
    if (st == 1) {
      i++;
      continue;
    }
    if (st == 2) {
      // i is not advanced: after the removal, slot i holds another live value.
      v->removeInfoVal(i);
      continue;
    }
    InfoValueVar* b = seekSupport(pos, a, w, S);
    if (b) {
      ls[k] = b->header.prop;
      i++;
    } else {
      v->removeInfoVal(i);
    }
  }
  return v->sizeDom < before;
}

// Returns true only when no value of v has a support; it stops at the first supported value.
bool ConstraintExtBin::softRevise(Variable* v, int pos) {
  Variable* w = scope[1 - pos];
  int S = w->sizeDom;
  if (preprosPerform && tabVarConflict[pos] < S) return false;
  if (!tablesTried) buildTables();
  unsigned* ls = lastSupport[pos];
  const int* tc = preprosPerform ? tabConflict[pos] : nullptr;
  for (int i = 0; i < v->sizeDom; i++) {
    InfoValueVar* a = v->infoVal[i];
    unsigned k = a->header.prop;
    if ((tc && tc[k] < S) || residueLive(w, ls[k], S)) return false;
    tupleVal[pos] = a->dom;
    int st = stateOf(pos, a);
    if (st == 1) return false;
    if (st == 2) continue;
    InfoValueVar* b = seekSupport(pos, a, w, S);
    if (b) {
      ls[k] = b->header.prop;
      return false;
    }
  }
  return true;
}

bool ConstraintExtBin::initTabConflit() {
  if (!soonCreate) {
    tabVarConflict = new int[2];
    tabConflict = new int*[2];
    for (int p = 0; p < 2; p++) {
      int n = scope[p]->initSize;
      tabConflict[p] = new int[n > 0 ? n : 1];
    }
  }
  for (int p = 0; p < 2; p++) {
    tabVarConflict[p] = 0;
    memset(tabConflict[p], 0, sizeof(int) * (scope[p]->initSize > 0 ? scope[p]->initSize : 1));
  }
  Variable* x = scope[0];
  Variable* y = scope[1];
  int t[2];
  // Counts are taken over the live domains at call time; a value of x with 3 forbidden partners in
  // y ends with tabConflict[0][k] = 3.
  for (int i = 0; i < x->sizeDom; i++) {
    InfoValueVar* a = x->infoVal[i];
    t[0] = a->dom;
    for (int j = 0; j < y->sizeDom; j++) {
      InfoValueVar* b = y->infoVal[j];
      t[1] = b->dom;
      if (!tupleExist(t)) {
        tabConflict[0][a->header.prop]++;
        tabConflict[1][b->header.prop]++;
      }
    }
  }
  initTabVarConflict();
  soonCreate = true;
  // This must be set before lendConflicts, which otherwise returns without doing anything.
  preprosPerform = true;
  lendConflicts();
  return true;
}

// The support table row of the new current value tells every candidate of
// the other variable at once; without tables, the relation answers each.
void ConstraintExtBin::switched(int pos) {
  if (!tablesTried) buildTables();
  // lsRows is non-null only after a successful build.
  if (lsRows[pos]) {
    switchedByRow(pos, scope[pos]->infoCurrent->header.prop);
    return;
  }
  int j = 1 - pos;
  Variable* w = scope[j];
  TableauBit& bits = tabBit[j];
  InfoValueVar** wv = w->infoVal;
  int n = w->sizeDom;
  // tuple is static, so every ConstraintExtBin shares this scratch pair.
  tuple[pos] = scope[pos]->infoCurrent->dom;
  for (int i = 0; i < n; i++) {
    InfoValueVar* a = wv[i];
    tuple[j] = a->dom;
    updateCandidate(bits, a, !tupleExist(tuple));
  }
}

// Picks position 0 or 1 from the low bit of the random number.
int ConstraintExtBin::giveAleatNumber() { return Random::next() & 1; }

Variable* ConstraintExtBin::giveAleaVariable() { return scope[giveAleatNumber()]; }

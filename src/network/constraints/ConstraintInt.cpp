/*
 * Implements an intension constraint whose predicate is compiled to read tupleVal and tupleOK
 * directly, so each check is one evaluation of the current tuple. initExpr or addExpr compile (and
 * conjoin) predicates, then forgetSupports voids every cached support, since supports hold only
 * for the predicate they were found with. Binary revision first tries to read the predicate once
 * into a BinarySupportTable; failing that, it scans the other domain with residual supports.
 * Higher arities enumerate live combinations recursively through existTupleToValueFixe, where
 * tupleOK marks positions already fixed. revise, switched and projection all overwrite the shared
 * tupleVal.
 */
#include "network/constraints/ConstraintInt.h"

#include <cstdlib>
#include <stdexcept>

#include "network/Random.h"
#include "network/TableauBit.h"
#include "network/Variable.h"
#include "network/predicates/Expression.h"
#include "network/predicates/Predicat.h"

ConstraintInt::ConstraintInt(const std::string& nm, Variable** sc, Relation* relation, int ar,
                             int id)
    : Constraint(nm, sc, relation, ar, id),
      expr(nullptr),
      predicat(dynamic_cast<Predicat*>(relation)),
      varCreation(nullptr),
      valCreation(nullptr),
      nbEltCreation(0) {
  max_comb_for_revise = 100000;
  lastSupport[0] = lastSupport[1] = nullptr;
  if (ar == 2) {
    for (int p = 0; p < 2; p++) {
      int n = scope[p]->initSize;
      lastSupport[p] = new unsigned[n > 0 ? n : 1];
      // Each residue starts at the other variable's initSize, meaning "no support": with 5 values
      // on the other side, 5 marks none, so the first revision scans.
      for (int k = 0; k < n; k++) lastSupport[p][k] = (unsigned)scope[1 - p]->initSize;
    }
  }
  // Arity 0 still gets one-element, zero-initialised arrays.
  int n = ar > 0 ? ar : 1;
  tmpTabVal = new int[n]();
  tmpTabOK = new bool[n]();
}

Expression* ConstraintInt::compileFor(Predicat* p, int sz, int* values, Variable** vars) {
  if (!p) throw std::runtime_error("intension constraint " + name + " needs a predicate");
  // At least one slot, so data() is never taken from an empty vector when sz is 0.
  std::vector<int*> adrVal(sz > 0 ? sz : 1);
  std::vector<bool*> adrOK(sz > 0 ? sz : 1);
  // Constant parameters point at this flag, which is always true.
  bool yes = true;
  for (int i = 0; i < sz; i++) {
    if (vars[i]) {
      int j = 0;
      while (j < arity && scope[j] != vars[i]) j++;
      // Only the first scope position holding vars[i] is used; a variable given twice as a
      // parameter shares one tupleVal slot.
      if (j == arity)
        throw std::runtime_error("intension constraint " + name + ": parameter variable " +
                                 vars[i]->name + " is not in the scope");
      tupleOK[j] = false;
      adrVal[i] = &tupleVal[j];
      adrOK[i] = &tupleOK[j];
    } else {
      adrVal[i] = &values[i];
      adrOK[i] = &yes;
    }
  }
  return p->getExpression()->compile(adrVal.data(), adrOK.data());
}

void ConstraintInt::initExpr(int sz, int* values, Variable** vars) {
  // The builder releases its arrays afterwards: keep copies.
  nbEltCreation = sz;
  // A second initExpr frees the copies of the first.
  delete[] varCreation;
  delete[] valCreation;
  varCreation = new Variable*[sz > 0 ? sz : 1];
  valCreation = new int[sz > 0 ? sz : 1];
  for (int i = 0; i < sz; i++) {
    varCreation[i] = vars[i];
    valCreation[i] = values[i];
  }
  for (int i = 0; i < arity; i++) tupleOK[i] = false;
  delete expr;
  expr = compileFor(predicat, sz, values, vars);
  // Runs after compilation, because cached supports describe the previous predicate.
  forgetSupports();
}

void ConstraintInt::addExpr(Relation* r, int sz, int* values, Variable** vars) {
  for (int i = 0; i < arity; i++) tupleOK[i] = false;
  Expression* e = compileFor(dynamic_cast<Predicat*>(r), sz, values, vars);
  // The previous expression is not freed: it becomes the second operand of the conjunction.
  expr = expr ? new And(e, expr) : e;
  forgetSupports();
}

void ConstraintInt::forgetSupports() {
  sup.reset();
  binary = nullptr;
  tablesTried = false;
  lsRows[0] = lsRows[1] = nullptr;
  if (arity == 2)
    for (int p = 0; p < 2; p++)
      for (int k = 0; k < scope[p]->initSize; k++)
        lastSupport[p][k] = (unsigned)scope[1 - p]->initSize;
}

inline bool ConstraintInt::evalTuple() { return expr ? expr->eval() != 0 : true; }

bool ConstraintInt::tupleExist(int* t) {
  // Skips the copy when the caller passes tupleVal itself, as switched's callers may.
  if (t != tupleVal)
    for (int i = 0; i < arity; i++) tupleVal[i] = t[i];
  return evalTuple();
}

bool ConstraintInt::existTupleToValueFixe(int nbLibre) {
  if (nbLibre <= 0) {
    nbChecks++;
    return evalTuple();
  }
  int k = 0;
  while (k < arity && tupleOK[k]) k++;
  if (k == arity) {
    nbChecks++;
    return evalTuple();
  }
  tupleOK[k] = true;
  Variable* x = scope[k];
  bool found = false;
  InfoValueVar** iv = x->infoVal;
  if (nbLibre == 1) {
    for (int i = 0, n = x->sizeDom; i < n; i++) {
      tupleVal[k] = iv[i]->dom;
      nbChecks++;
      if (evalTuple()) {
        found = true;
        break;
      }
    }
  } else {
    for (int i = 0, n = x->sizeDom; i < n; i++) {
      tupleVal[k] = iv[i]->dom;
      if (existTupleToValueFixe(nbLibre - 1)) {
        found = true;
        break;
      }
    }
  }
  // Unfixes k so that the caller's next value enumerates it again.
  tupleOK[k] = false;
  return found;
}

void ConstraintInt::ensureTables() {
  if (tablesTried || !expr) return;
  tablesTried = true;
  // If build fails, tablesTried stays true, so it is not retried until forgetSupports resets it.
  if (!sup.build(scope[0], scope[1], [&](int a, int b) {
        tupleVal[0] = a;
        tupleVal[1] = b;
        return expr->eval() != 0;
      }))
    return;
  for (int p = 0; p < 2; p++) {
    lsRows[p] = sup.bits[p];
    lsRowWords[p] = sup.rowWords[p];
    // The table takes the residual-support arrays, so both revision paths share the same residues.
    sup.res[p] = lastSupport[p];
  }
  // With the same variable twice, binary stays null, but lsRows still serve local search.
  if (scope[0] != scope[1]) binary = &sup;
}

bool ConstraintInt::reviseBin(Variable* v, int pos) {
  if (v->sizeDom == 0) return false;
  if (!tablesTried) ensureTables();
  int other = 1 - pos;
  Variable* w = scope[other];
  unsigned* ls = lastSupport[pos];
  // When both positions are one variable, the generic loop below is used, because a pair of
  // separate domains does not apply.
  if (sup.built() && v != w) return sup.revise(pos, v, w, nbChecks);
  // The predicate itself, value by value.
  int S = w->sizeDom;
  int before = v->sizeDom;
  InfoValueVar** wv = w->infoVal;
  int i = 0;
  while (i < v->sizeDom) {
    InfoValueVar* a = v->infoVal[i];
    unsigned k = a->header.prop;
    unsigned r = ls[k];
    // A residue still holds if its record lies in w's live prefix: with S = 3, a record at
    // posInVar 1 keeps value a without any check.
    if (r < (unsigned)w->initSize && (int)w->records[r].header.posInVar < S) {
      i++;
      continue;
    }
    tupleVal[pos] = a->dom;
    InfoValueVar* found = nullptr;
    for (int j = 0; j < S; j++) {
      nbChecks++;
      tupleVal[other] = wv[j]->dom;
      if (evalTuple()) {
        found = wv[j];
        break;
      }
    }
    if (found) {
      ls[k] = found->header.prop;
      i++;
    } else {
      // i is not advanced: after removal the loop rereads slot i against the reduced size.
      v->removeInfoVal(i);
    }
  }
  return v->sizeDom < before;
}

bool ConstraintInt::revise(Variable* v, int pos) {
  if (arity == 2) return reviseBin(v, pos);
  if (preprosPerform && !isRevisable(pos)) return false;
  if (!candidateForRevise()) return false;
  for (int i = 0; i < arity; i++) tupleOK[i] = false;
  // Only pos is fixed; the other positions are enumerated by existTupleToValueFixe.
  tupleOK[pos] = true;
  int before = v->sizeDom;
  if (before == 0) return false;
  int i = 0;
  while (i < v->sizeDom) {
    tupleVal[pos] = v->infoVal[i]->dom;
    if (existTupleToValueFixe(arity - 1))
      i++;
    else
      v->removeInfoVal(i);
  }
  tupleOK[pos] = false;
  return v->sizeDom < before;
}

bool ConstraintInt::softRevise(Variable* v, int pos) {
  if (preprosPerform && !isRevisable(pos)) return false;
  if (!candidateForRevise()) return false;
  for (int i = 0; i < arity; i++) tupleOK[i] = false;
  tupleOK[pos] = true;
  // Stays true only if no value of v has a support; v's domain is never changed.
  bool none = true;
  for (int i = 0; i < v->sizeDom && none; i++) {
    tupleVal[pos] = v->infoVal[i]->dom;
    if (existTupleToValueFixe(arity - 1)) none = false;
  }
  tupleOK[pos] = false;
  return none;
}

// A binary constraint reads the support table row of the new current value
// (the predicate read once, as for revision); others evaluate the predicate
// on every candidate.  tupleVal ends holding the current values.
void ConstraintInt::switched(int pos) {
  if (arity == 2) ensureTables();
  for (int i = 0; i < arity; i++) tupleVal[i] = scope[i]->infoCurrent->dom;
  // lsRows is set only when the support tables were built.
  if (arity == 2 && lsRows[pos]) {
    switchedByRow(pos, scope[pos]->infoCurrent->header.prop);
    return;
  }
  for (int j = 0; j < arity; j++) {
    if (j == pos) continue;
    Variable* x = scope[j];
    TableauBit& bits = tabBit[j];
    for (int i = 0; i < x->sizeDom; i++) {
      InfoValueVar* a = x->infoVal[i];
      tupleVal[j] = a->dom;
      // A value is flagged in bits when the predicate fails with every other position at its
      // current value.
      updateCandidate(bits, a, !evalTuple());
    }
    // Restores x's current value before the next position is scanned.
    tupleVal[j] = x->infoCurrent->dom;
  }
}

bool ConstraintInt::projection(std::vector<unsigned>& out) {
  if (arity <= 2 || !expr) return false;
  bool singleton = false;
  for (int i = 0; i < arity; i++)
    if (scope[i]->sizeDom == 1) singleton = true;
  if (!singleton) return false;
  for (int i = 0; i < arity; i++) {
    // Singleton positions are marked fixed, and every position holds its first live value, while
    // the predicate is printed.
    tupleOK[i] = scope[i]->sizeDom == 1;
    tupleVal[i] = scope[i]->sizeDom > 0 ? scope[i]->infoVal[0]->dom : 0;
  }
  std::string s;
  expr->putInString(s);
  for (int i = 0; i < arity; i++) tupleOK[i] = false;
  size_t cell = out.size();
  // Record layout: a length cell, idCont, then the text four bytes per word. The cell ends at 1
  // plus the word count; 5 characters take 2 words, so it ends at 3.
  out.push_back(1);
  out.push_back((unsigned)idCont);
  for (size_t c = 0; c < s.size(); c += 4) {
    unsigned w = 0;
    for (size_t b = 0; b < 4 && c + b < s.size(); b++)
      w |= (unsigned)(unsigned char)s[c + b] << (8 * b);
    out.push_back(w);
    out[cell]++;
  }
  return true;
}

// Arity 0 yields position 0.
int ConstraintInt::giveAleatNumber() { return arity > 0 ? Random::next() % arity : 0; }

Variable* ConstraintInt::giveAleaVariable() { return scope[giveAleatNumber()]; }

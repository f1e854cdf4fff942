#include "network/constraints/AllDiff.h"

#include <algorithm>
#include <cstdlib>

#include "network/Random.h"
#include "network/TableauBit.h"
#include "network/Variable.h"

AllDiff::AllDiff(const std::string& nm, Variable** sc, int ar, int id)
    : Constraint(nm, sc, nullptr, ar, id) {
  sortedCur = new int[ar > 0 ? ar : 1];
  // The declared bounds of the scope.  A variable without values keeps the
  // scope on the stamp table: the word revision reads each variable's first
  // record.
  long long lo = 0, hi = 0;
  narrow = ar > 0;
  for (int i = 0; i < ar; i++) {
    const Variable* x = scope[i];
    if (x->initSize == 0) narrow = false;
    if (i == 0 || x->minValDom < lo) lo = x->minValDom;
    if (i == 0 || x->maxValDom > hi) hi = x->maxValDom;
  }
  narrow = narrow && hi - lo < 64;
  valueBase = (int)lo;
  // Variables whose declared values follow each other (v0, v0 + 1, ...):
  // the mark of a record is then its index shifted by v0 - valueBase, with
  // no read of the record itself.
  bool consecutive = narrow;
  for (int i = 0; i < ar && consecutive; i++)
    for (int k = 1; k < scope[i]->initSize; k++)
      if ((long long)scope[i]->records[k].dom != (long long)scope[i]->records[0].dom + k)
        consecutive = false;
  if (consecutive) {
    slotShift = new int[2 * ar];
    for (int e = 0; e < 2 * ar; e++) slotShift[e] = scope[e]->records[0].dom - valueBase;
  }
}

bool AllDiff::tupleExist(int* t) {
  nextStamp();
  for (int i = 0; i < arity; i++)
    if (testAndStamp(t[i])) return false;
  return true;
}

// revise (soft false) and softRevise (soft true) over a word of marks; the
// steps and their order are those of the stamp-table versions below, and
// count is the number of marked values.
template <bool soft, bool consecutive>
bool AllDiff::reviseNarrow(Variable* v, int pos) {
  const int* shift = slotShift;
  // Mark of record a of the variable at scope slot e.
  auto bit = [this, shift](int e, const Variable* w, const InfoValueVar* a) {
    if (consecutive) return (uint64_t)1 << (unsigned)((a - w->records) + shift[e]);
    return bitOf(a->dom);
  };
  uint64_t seen = 0;
  int count = 0;
  const int end = endScopeFrom(pos);
  // Without a branch on which variables are fixed: the mark of an unfixed
  // one is masked to 0.
  for (int e = startScopeFrom(pos); e < end; e++) {
    Variable* w = scope[e];
    uint64_t fixed = w->sizeDom == 1;
    uint64_t b = bit(e, w, w->infoVal[0]) & (0 - fixed);
    if (seen & b) {
      if (!soft) v->setSize(0);
      return true;
    }
    seen |= b;
    count += (int)fixed;
  }
  const int before = v->sizeDom;
  for (int i = 0; i < v->sizeDom;) {
    uint64_t b = bit(pos, v, v->infoVal[i]);
    if (seen & b) {
      if (!soft) {
        v->removeInfoVal(i);
        continue;
      }
    } else {
      seen |= b;
      count++;
    }
    i++;
  }
  // A fixed variable's value is marked already and adds nothing: it needs
  // no test.
  for (int e = startScopeFrom(pos); e < end && count < arity; e++) {
    Variable* w = scope[e];
    int n = w->sizeDom;
    InfoValueVar** wv = w->infoVal;
    for (int i = 0; i < n; i++) {
      uint64_t b = bit(e, w, wv[i]);
      count += (seen & b) == 0;
      seen |= b;
    }
  }
  if (soft) return count < arity;
  if (count < arity) {
    v->setSize(0);
    return true;
  }
  return v->sizeDom != before;
}

bool AllDiff::revise(Variable* v, int pos) {
  nbChecks++;
  if (narrow)
    return slotShift ? reviseNarrow<false, true>(v, pos) : reviseNarrow<false, false>(v, pos);
  nextStamp();
  int count = 0;
  const int end = endScopeFrom(pos);

  // 1. Values of the fixed variables; two equal ones make the scope fail.
  for (int e = startScopeFrom(pos); e < end; e++) {
    Variable* w = scope[e];
    if (w->sizeDom != 1) continue;
    if (testAndStamp(w->infoVal[0]->dom)) {
      v->setSize(0);
      return true;
    }
    count++;
  }

  // 2. v loses the values taken by fixed variables; its other values are
  // marked as available.
  const int before = v->sizeDom;
  for (int i = 0; i < v->sizeDom;) {
    if (testAndStamp(v->infoVal[i]->dom))
      v->removeInfoVal(i);
    else {
      count++;
      i++;
    }
  }

  // 3. Distinct values still available to the unfixed variables; counting
  // stops once it is known that there are enough of them.
  for (int e = startScopeFrom(pos); e < end && count < arity; e++) {
    Variable* w = scope[e];
    if (w->sizeDom <= 1) continue;
    for (int i = 0; i < w->sizeDom; i++)
      if (!testAndStamp(w->infoVal[i]->dom)) count++;
  }

  // 4. Fewer distinct values than variables: no assignment exists.
  if (count < arity) {
    v->setSize(0);
    return true;
  }
  return v->sizeDom != before;
}

bool AllDiff::softRevise(Variable* v, int pos) {
  if (narrow)
    return slotShift ? reviseNarrow<true, true>(v, pos) : reviseNarrow<true, false>(v, pos);
  nextStamp();
  int count = 0;
  const int end = endScopeFrom(pos);
  for (int e = startScopeFrom(pos); e < end; e++) {
    Variable* w = scope[e];
    if (w->sizeDom != 1) continue;
    if (testAndStamp(w->infoVal[0]->dom)) return true;
    count++;
  }
  for (int i = 0; i < v->sizeDom; i++)
    if (!testAndStamp(v->infoVal[i]->dom)) count++;
  for (int e = startScopeFrom(pos); e < end && count < arity; e++) {
    Variable* w = scope[e];
    if (w->sizeDom <= 1) continue;
    for (int i = 0; i < w->sizeDom; i++)
      if (!testAndStamp(w->infoVal[i]->dom)) count++;
  }
  return count < arity;
}

// With c the current values: a candidate a at position j violates the
// constraint when the other positions already hold two equal values, or when
// a equals the current value of another position.  Multiplicities come from
// one sorted copy of the current values, so the update costs
// O((arity + candidates) log arity) instead of one tuple test per candidate.
void AllDiff::switched(int pos) {
  for (int i = 0; i < arity; i++) sortedCur[i] = scope[i]->infoCurrent->dom;
  std::sort(sortedCur, sortedCur + arity);
  int excess = 0;  // arity minus the number of distinct current values
  for (int i = 1; i < arity; i++)
    if (sortedCur[i] == sortedCur[i - 1]) excess++;

  auto multiplicity = [this](int val) {
    auto r = std::equal_range(sortedCur, sortedCur + arity, val);
    return (int)(r.second - r.first);
  };

  for (int j = 0; j < arity; j++) {
    if (j == pos) continue;
    Variable* x = scope[j];
    TableauBit& bits = tabBit[j];
    const int cj = x->infoCurrent->dom;
    const bool othersClash = excess - (multiplicity(cj) >= 2 ? 1 : 0) > 0;
    for (int i = 0; i < x->sizeDom; i++) {
      InfoValueVar* rec = x->infoVal[i];
      const int a = rec->dom;
      updateCandidate(bits, rec, othersClash || multiplicity(a) - (a == cj ? 1 : 0) >= 1);
    }
  }
}

void AllDiff::computeTableRelation(std::vector<std::vector<int>>& table, bool& type) {
  std::vector<std::vector<int>> supports, conflicts;
  for (int i = 0; i < arity; i++) {
    Variable* x = scope[i];
    for (int j = i + 1; j < arity; j++) {
      Variable* y = scope[j];
      for (int a = 0; a < x->sizeDom; a++)
        for (int b = 0; b < y->sizeDom; b++) {
          InfoValueVar* ra = x->infoVal[a];
          InfoValueVar* rb = y->infoVal[b];
          std::vector<int> pair{(int)ra->header.glbProp, (int)rb->header.glbProp};
          if (ra->dom == rb->dom)
            conflicts.push_back(std::move(pair));
          else
            supports.push_back(std::move(pair));
        }
    }
  }
  type = supports.size() < conflicts.size();
  table = type ? std::move(supports) : std::move(conflicts);
}

bool AllDiff::projection(std::vector<unsigned>&) { return false; }

int AllDiff::giveAleatNumber() { return arity > 0 ? Random::next() % arity : 0; }

Variable* AllDiff::giveAleaVariable() { return scope[giveAleatNumber()]; }

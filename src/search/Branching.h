#pragma once

#include <vector>

#include "network/Variable.h"
#include "network/constraints/Constraint.h"
#include "propagation/LocalConsistancyAC.h"

// The two steps every depth-first search over the engine shares: the
// dom/wdeg variable choice (with the weight and the candidates each search
// gives it) and the refutation of the last decision.

// True when at least two variables of c's scope have more than one value:
// only such constraints weigh in a variable's dom/wdeg score.
inline bool hasTwoUnfixed(const Constraint* c) {
  Variable* const* sc = c->scope;
  if (c->arity == 2) return (sc[0]->sizeDom > 1) & (sc[1]->sizeDom > 1);
  int free = 0;
  for (int j = 0, a = c->arity; j < a; j++)
    if (sc[j]->sizeDom > 1 && ++free == 2) return true;
  return false;
}

// Sum of weight(c) over the constraints c of x that have two unfixed
// variables, in x's constraint order (the order fixes the rounding).
template <class Weight>
double weightedDegree(const Variable* x, Weight weight) {
  double sum = 0;
  Constraint* const* lc = x->vecCont;
  for (int i = 0, n = x->nbLink; i < n; i++)
    if (hasTwoUnfixed(lc[i])) sum += weight(lc[i]);
  return sum;
}

// The variable of vars with more than one value and the largest ratio(x);
// the first in list order wins ties.  A ratio of -1 or less never wins:
// that is how ratio leaves a variable out.  Null when no variable is left.
template <class Ratio>
Variable* pickLargest(const std::vector<Variable*>& vars, Ratio ratio) {
  double best = -1;
  Variable* chosen = nullptr;
  for (Variable* x : vars) {
    if (x->sizeDom <= 1) continue;
    double q = ratio(x);
    if (q > best) {
      best = q;
      chosen = x;
    }
  }
  return chosen;
}

// dom/wdeg: the unfixed variable of vars present in the problem with the
// largest (sum of the scores of its constraints with two unfixed
// variables) / domain size.
Variable* pickDomWdeg(const std::vector<Variable*>& vars);

// Takes back the last decision of decisions (a variable the engine fixed to
// its value at position 0): the engine returns to the level before it, the
// value leaves the variable's domain and the variable's neighbours are
// queued for propagation.  keepDiff backtracks with cancelUntilDiff, for the
// searches that keep the local-search marks.  Returns the variable.
Variable* refuteLastDecision(LocalConsistancyAC* ac, std::vector<Variable*>& decisions,
                             bool keepDiff = false);

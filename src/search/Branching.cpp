/*
 * Picks the next variable by dom/wdeg and undoes the newest decision: the engine steps back one
 * level, the decided value is removed and the variable's neighbours are queued.
 */
#include "search/Branching.h"

Variable* pickDomWdeg(const std::vector<Variable*>& vars) {
  return pickLargest(vars, [](const Variable* x) {
    if (!x->presentInProblem) return -1.0;
    return weightedDegree(x, [](const Constraint* c) { return c->score; }) / x->sizeDom;
  });
}

Variable* refuteLastDecision(LocalConsistancyAC* ac, std::vector<Variable*>& decisions,
                             bool keepDiff) {
  if (keepDiff)
    ac->cancelUntilDiff(ac->decisionLevel - 1);
  else
    ac->cancelUntil(ac->decisionLevel - 1);
  Variable* x = decisions.back();
  decisions.pop_back();
  // Position 0 holds the value the decision fixed, so the refutation drops exactly that value.
  x->removeInfoVal(0);
  ac->addNear(x);
  return x;
}

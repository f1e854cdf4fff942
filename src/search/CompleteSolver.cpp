/*
 * Maintains arc consistency over the whole network with binary branching and geometric restarts.
 * Each decision opens an engine level and is pushed on stackDecision, so a wipe-out can refute the
 * newest one. search first resets the trails and runs level-0 propagation. restartAndsolve instead
 * resets the variables and limits branching to variables that appear in a remaining constraint.
 * relaxAndPreserveAddVariable calls search once per tuple to classify it.
 */
#include "search/CompleteSolver.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "search/Branching.h"
#include "search/FinalReport.h"

CompleteSolver::CompleteSolver(const std::vector<Constraint*>& vecC,
                               const std::vector<Variable*>& vecV, int maxA, int maxD)
    : nbCallMAC(0), conflict(0), born(10) {
  vecCont = vecC;
  vecVar = vecV;
  maxArity = maxA;
  maxDom = maxD;
  infoSys = new InfoSystem();
  cspAC = new LocalConsistancyAC(vecCont, vecVar, maxArity, maxDom);
  stackDecision.reserve(vecVar.size() + 1);
}

Variable* CompleteSolver::pickVariable() { return pickDomWdeg(vecVar); }

int CompleteSolver::macLoop(bool verb, bool lapAtRestart) {
  LocalConsistancyAC* ac = cspAC;
  stackDecision.clear();
  int run = 1;
  for (;;) {
    // One decision on the stack per open level: the refutation below undoes
    // the right one.
    assert(stackDecision.size() == (size_t)ac->decisionLevel);
    if (ac->propagate()) {
      // After a wipe-out the list may still hold arcs, and these must not carry over into the next
      // propagation.
      ac->lPropagate->drain();
      conflict++;
      // A wipe-out at level 0 has no decision left to refute, so the network is unsatisfiable.
      if (ac->decisionLevel == 0) return 2;
      // A restart needs more conflicts than born and a depth above 1; at level 1 the refutation
      // alone already brings the search back near the root.
      if (born < conflict && ac->decisionLevel > 1) {
        // Restart from level 0 with a larger conflict limit.
        stackDecision.clear();
        born = born + born / 2;
        if (lapAtRestart) {
          double t = infoSys->elapsed_seconds();
          if (verb)
            fprintf(stderr, "c | %6d | %7lld | %8lld | %10lld | %7.1lf |\n", run,
                    (long long)conflict, (long long)ac->nbDecision, (long long)Constraint::nbChecks,
                    t);
        }
        conflict = 0;
        // Conflicts count again from zero, and the engine returns to the domains that level 0
        // propagated.
        ac->cancelUntil(0);
        run++;
      } else {
        // The refuted value is gone, and the next iteration propagates that removal.
        refuteLastDecision(ac, stackDecision);
      }
    } else {
      Variable* x = pickVariable();
      if (!x) {
        // pickVariable also returns null when every remaining variable is absent from the problem;
        // setting size 1 keeps each one's value at position 0 as its solution value.
        for (Variable* v : vecVar)
          if (v->sizeDom > 1) v->setSize(1);
        VANTOR_DEEP_ASSERT(ac->solutionHolds());
        return 1;
      }
      stackDecision.push_back(x);
      ac->pushNewVariable(true, 0, x);
    }
  }
}

int CompleteSolver::search(bool verb) {
  cspAC->reinitLocalConsistancy();
  // The current domains are the new level 0: a trail left by an earlier
  // run would otherwise be restored by the cancellations of this one.
  for (Variable* v : vecVar) v->saveSize.clear();
  if (cspAC->init(verb) == 1) return 2;
  if (verb)
    fprintf(stderr, "c | %6s | %7s | %8s | %10s |%8s |\n", "numtry", "numConf", "nbDec", "nbChecks",
            "time");
  return macLoop(verb, true);
}

int CompleteSolver::restartAndsolve() {
  nbCallMAC++;
  // Once the trails are empty, the engine is back at level 0.
  for (Variable* v : vecVar) v->reinitVariable();
  // The trails are empty again, so the engine is back at level 0.
  cspAC->decisionLevel = 0;
  if (cspAC->init(false) == 1) return 2;

  // Only variables in some constraint's scope stay candidates: pickDomWdeg gives the others -1,
  // and that score never wins.
  for (Variable* v : vecVar) v->presentInProblem = false;
  for (Constraint* c : cspAC->vecCont)
    for (int i = 0; i < c->arity; i++) c->scope[i]->presentInProblem = true;

  // Silent loop: no output and no lap-time reading at restarts.
  if (macLoop(false, false) == 2) return 2;
  // Going back to level 0 keeps the solution values at position 0 and leaves the domains ready for
  // the next call.
  cspAC->cancelUntil(0);
  return 1;
}

void CompleteSolver::relaxAndPreserveAddVariable(std::vector<Variable*>& vars,
                                                 std::vector<std::vector<int>>& tuples,
                                                 std::vector<std::vector<int>>& res) {
  std::vector<size_t> good, bad;
  for (size_t k = 0; k < tuples.size(); k++) {
    const std::vector<int>& t = tuples[k];
    for (Variable* v : vecVar) v->reinitVariable();
    // A tuple whose length differs from vars, or that holds a value outside a current domain,
    // counts as inconsistent without any search.
    bool ok = t.size() == vars.size();
    for (size_t i = 0; ok && i < vars.size(); i++) {
      Variable* x = vars[i];
      if (x->sizeDom == 0 || x->positionDom(t[i]) < 0)
        ok = false;
      else
        x->assignValue(t[i]);
    }
    if (ok) ok = search(false) != 2;
    (ok ? good : bad).push_back(k);
  }

  for (size_t g : good) {
    std::vector<int> r(tuples[g]);
    // Each row has two halves. With good = {0} and bad = {1}, res gets (t0,t0) and then (t1,t0).
    r.insert(r.end(), tuples[g].begin(), tuples[g].end());
    res.push_back(r);
  }
  for (size_t b : bad)
    for (size_t g : good) {
      std::vector<int> r(tuples[b]);
      r.insert(r.end(), tuples[g].begin(), tuples[g].end());
      res.push_back(r);
    }
}

void CompleteSolver::showFinal(int res) {
  FinalReport r;
  r.err("c \nc # temps = %g\n", tpsElapsed());
  uint64_t mem = infoSys->memUsed();
  // A reading of 0 is taken to mean no measurement, so the line is left out.
  if (mem != 0) r.err("c # Memory used           : %lluMb\n", (unsigned long long)(mem / 1048576));
  reportStatus(r, res, cspAC->nbDecision, false);
}

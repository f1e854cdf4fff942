/*
 * Lists every combination of the current domain values of vars and sorts each into true or false,
 * depending on whether the whole network still has a solution with it. The report then prints a
 * random sample of each list, sized by a percentage. search rebuilds both lists every time it
 * runs, and showFinal reads them afterwards.
 */
#include "tools/GenConfigWrtVars.h"

#include <cstdlib>
#include <utility>

#include "network/Random.h"
#include "search/FinalReport.h"

using namespace std;

GenConfigWrtVars::GenConfigWrtVars(vector<Constraint*> c, vector<Variable*> v, int maxA, int maxD,
                                   vector<Variable*> vc, int rT, int rF)
    : CompleteSolver(c, v, maxA, maxD), ratioTrue(rT), ratioFalse(rF), vars(move(vc)) {}

int GenConfigWrtVars::search(bool) {
  trueTuples.clear();
  falseTuples.clear();
  generateAllConfiguration(vars);
  return 1;
}

void GenConfigWrtVars::generateAllConfiguration(vector<Variable*> v) {
  // The values are copied beforehand, because classify resets domains during the enumeration.
  vector<vector<int>> values(v.size());
  for (size_t i = 0; i < v.size(); i++)
    for (int p = 0; p < v[i]->sizeDom; p++) values[i].push_back(v[i]->getValueIdx(p));
  vector<int> current;
  current.reserve(v.size());
  generateAllConfigurationAcc(v, values, current);
}

void GenConfigWrtVars::generateAllConfigurationAcc(const vector<Variable*>& v,
                                                   const vector<vector<int>>& values,
                                                   vector<int>& current) {
  // The recursion depth equals the number of variables fixed so far; once all are fixed, the
  // combination is complete.
  size_t k = current.size();
  if (k < v.size()) {
    for (int x : values[k]) {
      current.push_back(x);
      generateAllConfigurationAcc(v, values, current);
      current.pop_back();
    }
    return;
  }
  bool extends = classify(v, current);
  // An interrupt writes the lists: never while one of them grows.
  InterruptHold hold;
  (extends ? trueTuples : falseTuples).push_back(current);
}

bool GenConfigWrtVars::classify(const vector<Variable*>& v, const vector<int>& current) {
  for (Variable* x : vecVar) x->reinitVariable();
  for (size_t i = 0; i < v.size(); i++) {
    Variable* x = v[i];
    int p = x->positionDom(current[i]);
    // A value missing from the reset domain makes the combination false without any search.
    if (p < 0) return false;
    // Only that value remains, so the complete search is run under this partial assignment.
    x->onlyInfoVal(p);
  }
  return CompleteSolver::search(false) != 2;
}

void GenConfigWrtVars::showFinal(int) {
  auto shuffle = [](vector<vector<int>>& l) {
    int n = (int)l.size();
    // 10·n random swaps; an empty list runs no swaps, so it never takes a modulo of zero.
    for (int k = 0; k < 10 * n; k++) {
      int a = Random::next() % n;
      int b = Random::next() % n;
      swap(l[a], l[b]);
    }
  };
  shuffle(trueTuples);
  shuffle(falseTuples);

  auto sampleSize = [](int ratio, size_t n) {
    // Example: ratio 30 with 5 tuples gives 1.5, truncated to 1; ratio 10 with 5 tuples gives 0,
    // which the next line raises to 1.
    int r = (int)(ratio / 100.0 * (double)n);
    if (r == 0 && n != 0 && ratio != 0) r = 1;
    if (r < 0) r = 0;
    if ((size_t)r > n) r = (int)n;
    return r;
  };
  int nbT = sampleSize(ratioTrue, trueTuples.size());
  int nbF = sampleSize(ratioFalse, falseTuples.size());

  FinalReport r;
  // The header gives the total count, then the true count, then the false count, and the true rows
  // come first.
  r.out("i %d %d %d\n", nbT + nbF, nbT, nbF);
  r.out("a %zu\nv ", vars.size());
  for (Variable* x : vars) {
    r.outText(x->name);
    r.out(" ");
  }
  r.out("\n");
  for (int k = 0; k < nbT; k++) {
    for (int x : trueTuples[k]) r.out("%d ", x);
    r.out("\n");
  }
  for (int k = 0; k < nbF; k++) {
    for (int x : falseTuples[k]) r.out("%d ", x);
    r.out("\n");
  }
  r.finish();
}

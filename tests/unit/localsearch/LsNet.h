/*
 * Builds small constraint networks for the local-search tests and checks a LocalSearchTools state
 * against a full recomputation. randomNet creates variables through makeVar, which stores them in
 * the Net and widens maxDom. It then registers binary, ternary, all-different and unary
 * constraints through addCons and ends with Constraint::buildStampTable, so a network is complete
 * before any LocalSearchTools is built over it. expectStateExact recomputes the falsified set, the
 * cost and each live value's diff and bit using falsifiedWith, which evaluates a constraint on the
 * current values with at most one variable replaced.
 */
#pragma once

// Random networks over the real constraint classes for the local-search
// tests, and a brute-force reference of the whole local-search state.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "localsearch/LocalSearchTools.h"
#include "network/Domain.h"
#include "network/TableauBit.h"
#include "network/Variable.h"
#include "network/constraints/AllDiff.h"
#include "network/constraints/Constraint.h"
#include "network/constraints/ConstraintExtBin.h"
#include "network/constraints/ConstraintExtN.h"
#include "network/relations/RelationExtBin.h"
#include "network/relations/RelationExtN.h"
#include "support/Nets.h"

namespace lsnet {

using support::Net;

// A variable X<k> of n (k its place in n) numbered across all networks.
inline Variable* makeVar(Net& n, const std::vector<int>& values) {
  // The index is the number of variables already in n, so the first variable of each Net is named
  // X0.
  Variable* x = support::makeVar("X" + std::to_string(n.vars.size()), values);
  n.vars.push_back(x);
  // Tests size metaheuristics with maxArity * maxDom, so maxDom must cover the largest domain
  // added.
  n.maxDom = std::max(n.maxDom, (int)values.size());
  return x;
}

inline void addCons(Net& n, Constraint* c) { n.addConstraint(c); }

// nbVars variables with domains of dom values offset by 10 (values and
// declared indices differ), random binary conflict tables, ternary support
// tables, one all-different and one unary constraint; random weights 1..3.
inline Net randomNet(std::mt19937& rng, int nbVars, int dom, int nbBin, int nbTer, double tight,
                     bool weights = true) {
  Net n;
  for (int i = 0; i < nbVars; i++) {
    std::vector<int> vals;
    for (int v = 0; v < dom; v++) vals.push_back(10 + 3 * v);
    makeVar(n, vals);
  }
  std::uniform_real_distribution<double> u(0, 1);
  std::uniform_int_distribution<int> pick(0, nbVars - 1);
  // Static, so ids and constraint names keep growing across every call in the process; a second
  // network's first constraint follows the last id of the first network.
  static int id = 0;
  for (int k = 0; k < nbBin; k++) {
    int a = pick(rng), b = pick(rng);
    // Moves b to the next variable so the scope has two distinct variables whenever nbVars is at
    // least 2.
    if (a == b) b = (a + 1) % nbVars;
    Variable* sc[2] = {n.vars[a], n.vars[b]};
    // The bounds span the declared values: for dom = 4 these are 10, 13, 16 and 19. Each pair is
    // then added with probability tight.
    RelationExtBin* r = new RelationExtBin("B" + std::to_string(id), 10, 10 + 3 * (dom - 1), 10,
                                           10 + 3 * (dom - 1), true);
    for (int x = 0; x < dom; x++)
      for (int y = 0; y < dom; y++)
        if (u(rng) < tight) {
          int t[2] = {10 + 3 * x, 10 + 3 * y};
          r->addTuple(t);
        }
    addCons(n, new ConstraintExtBin("cb" + std::to_string(id), sc, r, 2, id));
    id++;
  }
  for (int k = 0; k < nbTer; k++) {
    std::set<int> s;
    while ((int)s.size() < 3) s.insert(pick(rng));
    std::vector<int> idx(s.begin(), s.end());
    // A std::set yields its indices in ascending order; the shuffle gives the scope a random order
    // instead.
    std::shuffle(idx.begin(), idx.end(), rng);
    Variable* sc[3] = {n.vars[idx[0]], n.vars[idx[1]], n.vars[idx[2]]};
    RelationExtN* r = new RelationExtN("T" + std::to_string(id), 3, false);
    for (int x = 0; x < dom; x++)
      for (int y = 0; y < dom; y++)
        for (int z = 0; z < dom; z++)
          if (u(rng) >= tight) {
            int t[3] = {10 + 3 * x, 10 + 3 * y, 10 + 3 * z};
            r->addTuple(t);
          }
    r->sortTabTuple();
    addCons(n, new ConstraintExtN("ct" + std::to_string(id), sc, r, 3, id));
    id++;
  }
  {
    // With fewer than three variables the modulo repeats them; nbVars = 2 gives the scope X0, X1,
    // X0.
    Variable* sc[3] = {n.vars[0], n.vars[1 % nbVars], n.vars[2 % nbVars]};
    addCons(n, new AllDiff("ad" + std::to_string(id), sc, 3, id));
    id++;
  }
  {
    // A unary constraint on the last variable whose single tuple is 10, the first declared value.
    Variable* sc[1] = {n.vars[nbVars - 1]};
    RelationExtN* r = new RelationExtN("U" + std::to_string(id), 1, true);
    int t[1] = {10};
    r->addTuple(t);
    r->sortTabTuple();
    addCons(n, new ConstraintExtN("cu" + std::to_string(id), sc, r, 1, id));
    id++;
  }
  if (weights) {
    std::uniform_int_distribution<int> w(1, 3);
    // Runs after every constraint is added, so the all-different and unary constraints get random
    // weights too.
    for (Constraint* c : n.cons) c->weight = w(rng);
  }
  // Called once all constraints exist.
  Constraint::buildStampTable();
  return n;
}

// With x null no scope entry matches, so the constraint is evaluated on the current values alone.
inline bool falsifiedWith(Constraint* c, Variable* x, InfoValueVar* a) {
  std::vector<int> t(c->arity);
  for (int k = 0; k < c->arity; k++)
    t[k] = c->scope[k] == x ? a->dom : c->scope[k]->infoCurrent->dom;
  return !c->tupleExist(t.data());
}

// The state of ls agrees with the current interpretation restricted to the
// live domains: falsified set (with wherefalse), cost, every live value's
// diff and bit.  Constraints outside ls->vecCont do not count.
inline void expectStateExact(LocalSearchTools* ls, const std::string& where) {
  // Constraints linked to a variable but absent from ls are skipped when diffs and bits are
  // checked below.
  std::set<Constraint*> inLs(ls->vecCont.begin(), ls->vecCont.end());
  std::set<Constraint*> expectFalse;
  int cost = 0;
  for (Constraint* c : ls->vecCont)
    if (falsifiedWith(c, nullptr, nullptr)) {
      expectFalse.insert(c);
      cost += c->weight;
    }
  // A set drops duplicates, so the size check that follows detects a constraint listed twice.
  std::set<Constraint*> got(ls->falseCont, ls->falseCont + ls->numFalse);
  ASSERT_EQ((int)got.size(), ls->numFalse) << where << ": duplicate in the falsified set";
  ASSERT_EQ(got, expectFalse) << where;
  ASSERT_EQ(ls->currentMaxSat, cost) << where;
  // wherefalse must be each constraint's index in falseCont.
  for (int i = 0; i < ls->numFalse; i++) ASSERT_EQ(ls->falseCont[i]->wherefalse, i) << where;
  for (Variable* x : ls->vecVar) {
    // Live values occupy positions below sizeDom, so the current value must be among them.
    ASSERT_LT((int)x->infoCurrent->header.posInVar, x->sizeDom)
        << where << ": current value not live";
    for (int i = 0; i < x->sizeDom; i++) {
      InfoValueVar* a = x->infoVal[i];
      int d = 0;
      for (int l = 0; l < x->nbLink; l++) {
        Constraint* c = x->vecCont[l];
        if (!inLs.count(c)) continue;
        bool f = falsifiedWith(c, x, a);
        if (f) d += c->weight;
        // The bit for value a sits at a->header.prop in the bitset at x's position within c.
        ASSERT_EQ(c->tabBit[x->vecPosCont[l]].get(a->header.prop), f ? 1 : 0)
            << where << ": bit of " << x->name << "=" << a->dom << " in " << c->name;
      }
      // diff is the summed weight of ls constraints on x that would be falsified if x took a.
      ASSERT_EQ(a->diff, d) << where << ": diff of " << x->name << "=" << a->dom;
    }
  }
}

}  // namespace lsnet

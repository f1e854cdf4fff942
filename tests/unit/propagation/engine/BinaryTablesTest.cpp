// The engine revises binary constraints over support tables without going
// through the constraint.  A search over such a network must be the search
// over the tuple tests: same answers, same checks, same order of the values
// in every domain, decision after decision, over small and large domains
// alike, also when the conflict counts of the preprocessing (whose
// shortcuts the direct path takes as well) are built before or after the
// support tables.

#include <gtest/gtest.h>

#include <random>

#include "network/constraints/BinarySupportTable.h"
#include "network/constraints/ConstraintExtBin.h"
#include "network/relations/RelationExtBin.h"
#include "propagation/LocalConsistancyAC.h"
#include "support/Nets.h"

using namespace support;

namespace {

constexpr int lo = -2;

// Random network of binary extension constraints; most variables have 7
// values, a few 70 (arcs between them and small ones take the engine's
// other path).
Net extNet(unsigned seed) {
  std::mt19937 rng(seed);
  Net net;
  for (int i = 0; i < 9; i++) net.addVarRange(lo, lo + (i % 4 == 3 ? 69 : 6));
  for (int i = 0; i < 9; i++)
    for (int j = i + 1; j < 9; j++) {
      if (rng() % 10 >= 6) continue;
      Variable* x = net.vars[i];
      Variable* y = net.vars[j];
      auto* r = new RelationExtBin("R", lo, lo + x->initSize - 1, lo, lo + y->initSize - 1, false);
      for (int a = 0; a < x->initSize; a++)
        for (int b = 0; b < y->initSize; b++) {
          int t[2] = {lo + a, lo + b};
          if (rng() % 10 >= 3) r->addTuple(t);
        }
      Variable* sc[2] = {x, y};
      net.addConstraint(new ConstraintExtBin("C", sc, r, 2, (int)net.cons.size()));
    }
  return net;
}

struct Side {
  Net net;
  LocalConsistancyAC* ac;
  bool tables;
  uint64_t checks = 0;

  // Runs f with or without a budget for support tables, adding the checks
  // it counts to this side's.
  template <class F>
  auto run(F f) {
    long long budget = BinarySupportTable::pairsBudget;
    if (!tables) BinarySupportTable::pairsBudget = 0;
    uint64_t before = Constraint::nbChecks;
    auto r = f();
    checks += Constraint::nbChecks - before;
    BinarySupportTable::pairsBudget = budget;
    return r;
  }
};

std::vector<std::vector<int>> orders(const Net& net) {
  std::vector<std::vector<int>> o;
  for (Variable* x : net.vars) {
    o.emplace_back();
    for (int i = 0; i < x->initSize; i++) o.back().push_back(x->infoVal[i]->dom);
    o.back().push_back(x->sizeDom);
  }
  return o;
}

}  // namespace

TEST(EngineBinaryTables, SearchIsTheSearchOverTheTupleTests) {
  // 0: no preprocessing; 1: conflict tables first; 2: support tables first.
  int direct[3] = {0, 0, 0};
  for (int prepros = 0; prepros < 3; prepros++)
    for (unsigned seed = 1; seed <= 25; seed++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prepros " + std::to_string(prepros));
      std::mt19937 rng(seed);
      Side s[2] = {{extNet(seed), nullptr, true}, {extNet(seed), nullptr, false}};
      for (Side& x : s) {
        x.ac = new LocalConsistancyAC(x.net.cons, x.net.vars, 2, 70);
        if (prepros == 1) x.run([&] { return x.ac->initPrepros(false); });
      }
      int r0 = s[0].run([&] { return s[0].ac->init(false); });
      int r1 = s[1].run([&] { return s[1].ac->init(false); });
      ASSERT_EQ(r0, r1);
      if (r0 == 1) continue;
      if (prepros == 2)
        for (Side& x : s) x.run([&] { return x.ac->initPrepros(false); });
      for (int step = 0; step < 40; step++) {
        std::vector<int> open;
        for (int i = 0; i < (int)s[0].net.vars.size(); i++)
          if (s[0].net.vars[i]->sizeDom > 1) open.push_back(i);
        int level = s[0].ac->getDecisionLevel();
        if (open.empty() || (level > 0 && rng() % 4 == 0)) {
          if (level == 0) break;
          int to = rng() % level;
          for (Side& x : s) x.ac->cancelUntil(to);
        } else {
          int v = open[rng() % open.size()];
          int pos = rng() % s[0].net.vars[v]->sizeDom;
          bool positive = rng() % 3 != 0;
          bool wipe[2];
          for (int k = 0; k < 2; k++) {
            Side& x = s[k];
            wipe[k] = x.run([&] {
              x.ac->pushNewVariable(positive, pos, x.net.vars[v]);
              return x.ac->propagate();
            });
            if (wipe[k]) x.ac->getLPropagate()->drain();
          }
          ASSERT_EQ(wipe[0], wipe[1]) << "step " << step;
          if (wipe[0])
            for (Side& x : s) x.ac->cancelUntil(x.ac->getDecisionLevel() - 1);
        }
        ASSERT_EQ(s[0].checks, s[1].checks) << "step " << step;
        ASSERT_EQ(orders(s[0].net), orders(s[1].net)) << "step " << step;
      }
      for (Constraint* c : s[0].net.cons) direct[prepros] += c->binary != nullptr;
    }
  for (int n : direct) EXPECT_GT(n, 0) << "support tables revised directly";
}

// A run of arcs looking into x, interrupted by an arc that removes a value
// of x: the arcs after it see x without that value.
TEST(EngineBinaryTables, AnArcThatShrinksAVariableIsSeenByTheNextArcsIntoIt) {
  Net net;
  Variable* y = net.addVarRange(0, 6);
  Variable* x = net.addVarRange(0, 6);
  Variable* q = net.addVarRange(0, 6);
  Variable* z = net.addVarRange(0, 69);  // large: the arc (x, z) takes the other path
  auto pairs = [](Variable* a, Variable* b, bool (*ok)(int, int)) {
    auto* r = new RelationExtBin("R", 0, a->initSize - 1, 0, b->initSize - 1, false);
    for (int i = 0; i < a->initSize; i++)
      for (int j = 0; j < b->initSize; j++)
        if (ok(i, j)) {
          int t[2] = {i, j};
          r->addTuple(t);
        }
    return r;
  };
  Variable* yx[2] = {y, x};
  Variable* xz[2] = {x, z};
  Variable* qx[2] = {q, x};
  auto* any = new ConstraintExtBin("any", yx, pairs(y, x, [](int, int) { return true; }), 2, 0);
  auto* eqz =
      new ConstraintExtBin("eqz", xz, pairs(x, z, [](int a, int b) { return a == b; }), 2, 1);
  auto* eqx =
      new ConstraintExtBin("eqx", qx, pairs(q, x, [](int a, int b) { return a == b; }), 2, 2);
  for (Constraint* c : {(Constraint*)any, (Constraint*)eqz, (Constraint*)eqx}) net.addConstraint(c);
  LocalConsistancyAC ac(net.cons, net.vars, 2, 70);
  // A first revision builds the tables; q = 0 finds its support x = 0
  // (its residue from now on).
  any->revise(y, 0);
  eqz->revise(x, 0);
  eqx->revise(q, 0);
  ASSERT_EQ(q->sizeDom, 7);
  ASSERT_TRUE(any->binary && eqz->binary && eqx->binary);
  z->removeInfoVal(z->positionDom(0));
  ListPropagate* lp = ac.getLPropagate();
  lp->add(any, y, 0);  // looks into x
  lp->add(eqz, x, 0);  // removes x = 0
  lp->add(eqx, q, 0);  // looks into x again: q = 0 has lost its support
  EXPECT_FALSE(ac.propagate());
  EXPECT_EQ(q->positionDom(0), -1);
  EXPECT_EQ(x->positionDom(0), -1);
}

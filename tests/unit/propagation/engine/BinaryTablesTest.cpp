// The engine revises binary constraints over support tables without going
// through the constraint.  A search over such a network must be the search
// over the tuple tests: same answers, same checks, same order of the values
// in every domain, decision after decision, also when the conflict tables
// of the preprocessing (which the direct path does not read) are built
// before or after the support tables.

#include <gtest/gtest.h>

#include <random>

#include "network/constraints/BinarySupportTable.h"
#include "network/constraints/ConstraintExtBin.h"
#include "network/relations/RelationExtBin.h"
#include "propagation/LocalConsistancyAC.h"
#include "support/Nets.h"

using namespace support;

namespace {

constexpr int lo = -2, d = 7;

// Random network of binary extension constraints over lo .. lo + d - 1.
Net extNet(unsigned seed) {
  MakeConstraint make = [](Net& n, std::vector<Variable*> sc, Pred p) {
    auto* r = new RelationExtBin("R", lo, lo + d - 1, lo, lo + d - 1, false);
    for (int a = lo; a < lo + d; a++)
      for (int b = lo; b < lo + d; b++) {
        int t[2] = {a, b};
        if (p(t)) r->addTuple(t);
      }
    n.addConstraint(new ConstraintExtBin("C", sc.data(), r, 2, (int)n.cons.size()));
  };
  return randomNet(seed, 9, d, lo, 0.6, 0.3, 0, make);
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
  for (int prepros = 0; prepros < 3; prepros++)
    for (unsigned seed = 1; seed <= 25; seed++) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " prepros " + std::to_string(prepros));
      std::mt19937 rng(seed);
      Side s[2] = {{extNet(seed), nullptr, true}, {extNet(seed), nullptr, false}};
      for (Side& x : s) {
        x.ac = new LocalConsistancyAC(x.net.cons, x.net.vars, 2, d);
        if (prepros == 1) x.run([&] { return x.ac->initPrepros(false); });
      }
      int r0 = s[0].run([&] { return s[0].ac->init(false); });
      int r1 = s[1].run([&] { return s[1].ac->init(false); });
      ASSERT_EQ(r0, r1);
      if (r0 == 1) continue;
      if (prepros == 2)
        for (Side& x : s) x.run([&] { return x.ac->initPrepros(false); });
      if (prepros == 0) {
        int direct = 0;
        for (Constraint* c : s[0].net.cons) direct += c->binary != nullptr;
        ASSERT_GT(direct, 0) << "support tables revised directly";
      }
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
    }
}

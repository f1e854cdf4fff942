// A constraint over no variable is a constant: a false one fails the
// initial propagation before any value is looked at, like a wipe-out
// (active, weight raised); a true one changes nothing.
#include <gtest/gtest.h>

#include "propagation/LocalConsistancyAC.h"
#include "support/Nets.h"

using namespace support;

TEST(EngineConstants, FalseFailsAtTheRootTrueChangesNothing) {
  for (bool value : {false, true}) {
    SCOPED_TRACE(value);
    Net net;
    Variable* x = net.addVarRange(0, 2);
    Variable* y = net.addVarRange(0, 2);
    net.add({x, y}, [](const int* t) { return t[0] < t[1]; });
    PredConstraint* k = net.add({}, [value](const int*) { return value; });
    LocalConsistancyAC ac(net.cons, net.vars, 2, 3);
    uint64_t checks = Constraint::nbChecks;
    double weight = k->score;
    int r = ac.init(false);
    if (!value) {
      EXPECT_EQ(r, 1);
      EXPECT_TRUE(k->active);
      EXPECT_GT(k->score, weight);
      // Failed before any revision.
      EXPECT_EQ(Constraint::nbChecks, checks);
      EXPECT_EQ(x->sizeDom, 3);
    } else {
      EXPECT_EQ(r, 2);
      EXPECT_FALSE(k->active);
      EXPECT_EQ(k->score, weight);
      EXPECT_EQ(liveSet(x), (std::set<int>{0, 1}));
      EXPECT_EQ(liveSet(y), (std::set<int>{1, 2}));
    }
  }
}

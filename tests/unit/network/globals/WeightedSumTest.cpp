/*
 * Checks the WeightedSum constraint against a brute-force reading of the same sum. build() turns a
 * SumSpec into a constraint, and meaning() turns it into a predicate over tuples in scope order.
 * Each test then compares tupleExist, revise, softRevise or projection with that predicate, using
 * the shared helpers forEachTuple, supported, live and fix. Snapshot records domains before a
 * revise and restore() puts them back, so every scope position is revised from the same starting
 * state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "network/constraints/WeightedSum.h"
#include "unit/network/globals/GlobalsTestUtil.h"

using namespace gt;

namespace {

// Operator codes, passed unchanged as the op argument of initWeightedSum; they also index opName's
// table, whose entry 0 is "?".
enum Op { LE = 1, LT = 2, GE = 3, GT = 4, EQ = 5, NE = 6 };
const char* opName(int o) {
  static const char* names[] = {"?", "le", "lt", "ge", "gt", "eq", "ne"};
  return names[o];
}

// A weighted sum as the instance states it: terms, operator and a right-hand
// side that is a constant or a variable.
struct SumSpec {
  // coefs[i] is the coefficient of terms[i]; meaning() reads coefs by the index of terms, so coefs
  // must be at least as long as terms.
  std::vector<int> coefs;
  std::vector<Variable*> terms;
  int op;
  int rhs;
  Variable* rhsVar;  // null for a constant right-hand side
};

WeightedSum* build(const std::vector<Variable*>& scope, const SumSpec& s) {
  // The counter is shared by every test in the process, so each constraint gets a distinct name
  // and id.
  static int id = 0;
  // A local copy gives a non-const Variable** for the constructor, since scope is only a const
  // reference.
  std::vector<Variable*> sc(scope);
  WeightedSum* c = new WeightedSum("ws" + std::to_string(id), sc.data(), (int)sc.size(), id);
  id++;
  std::vector<int> co = s.coefs;
  std::vector<Variable*> va = s.terms;
  int l = s.rhs;
  // A variable right-hand side moves left with coefficient -1 against a constant 0, so s.rhs is
  // then ignored: -3x+2y-z op r becomes {-3,2,-1,-1} over {x,y,z,r} op 0.
  if (s.rhsVar) {
    co.push_back(-1);
    va.push_back(s.rhsVar);
    l = 0;
  }
  c->initWeightedSum(co, va, s.op, l);
  return c;
}

// The meaning of the sum, computed on the terms as written.
Pred meaning(const std::vector<Variable*>& scope, const SumSpec& s) {
  // The spec and scope are captured by value so the predicate outlives its arguments; t holds one
  // value per scope position, and valueOf finds a variable's position by linear search.
  return [scope, s](const std::vector<int>& t) {
    auto valueOf = [&](Variable* x) {
      for (size_t i = 0; i < scope.size(); i++)
        if (scope[i] == x) return (long long)t[i];
      // A term missing from the scope records a non-fatal failure and counts as 0.
      ADD_FAILURE() << "term outside the scope";
      return 0LL;
    };
    // 128-bit sums keep the reference exact where the constraint's own arithmetic could overflow:
    // 3·INT_MAX·INT_MAX is about 1.4e19, beyond 64 bits.
    __extension__ __int128 lhs = 0;
    for (size_t i = 0; i < s.terms.size(); i++) lhs += (__int128)s.coefs[i] * valueOf(s.terms[i]);
    __extension__ __int128 rhs = s.rhsVar ? valueOf(s.rhsVar) : s.rhs;
    switch (s.op) {
      case LE:
        return lhs <= rhs;
      case LT:
        return lhs < rhs;
      case GE:
        return lhs >= rhs;
      case GT:
        return lhs > rhs;
      case EQ:
        return lhs == rhs;
      // NE and any other code land here.
      default:
        return lhs != rhs;
    }
  };
}

}  // namespace

// Every operator, negative coefficients, a constant or a variable right-hand
// side, and a scope listed in another order than the sum: the tuple test
// agrees with the sum on every tuple of the domains.
TEST(WeightedSum, TupleExistMatchesTheSumForAllOperators) {
  Variable* x = makeVar("wst_x", range(-3, 3));
  Variable* y = makeVar("wst_y", {-2, 0, 1, 4});
  Variable* z = makeVar("wst_z", range(0, 4));
  Variable* r = makeVar("wst_r", range(-6, 6));
  for (int op = LE; op <= NE; op++) {
    for (bool varRhs : {false, true}) {
      // Constant case: -3x + 2y - z op -2; variable case: -3x + 2y - z op r.
      SumSpec s{{-3, 2, -1}, {x, y, z}, op, varRhs ? 0 : -2, varRhs ? r : nullptr};
      // The scope starts with z, not x, so the constraint must map each term to its scope position
      // rather than assume the same order.
      std::vector<Variable*> scope =
          varRhs ? std::vector<Variable*>{z, r, x, y} : std::vector<Variable*>{z, x, y};
      WeightedSum* c = build(scope, s);
      Pred want = meaning(scope, s);
      int accepted = 0, total = 0;
      forEachTuple(c, [&](const std::vector<int>& t) {
        std::vector<int> tt = t;
        const bool got = c->tupleExist(tt.data());
        total++;
        accepted += got;
        // An ASSERT inside the lambda only returns from this tuple's callback; the message shows
        // only the first three values.
        ASSERT_EQ(got, want(t)) << opName(op) << (varRhs ? " var" : " const") << " at " << t[0]
                                << " " << t[1] << " " << t[2];
      });
      // Each case must accept some tuples and reject others, so a constraint that is always true
      // or always false cannot pass.
      EXPECT_GT(accepted, 0) << opName(op);
      EXPECT_LT(accepted, total) << opName(op);
    }
  }
}

// A variable written twice, or also used as the right-hand side, counts
// with all its coefficients.
TEST(WeightedSum, RepeatedVariablesCountEveryTerm) {
  Variable* x = makeVar("wsd_x", range(0, 3));
  Variable* y = makeVar("wsd_y", range(0, 3));
  struct Case {
    SumSpec s;
  } cases[] = {
      {{{1, 1}, {x, y}, EQ, 0, x}},               // x + y = x, i.e. y = 0
      {{{2, 1, -1}, {x, y, x}, EQ, 3, nullptr}},  // x + y = 3
      {{{1, -1}, {x, x}, NE, 0, nullptr}},        // 0 != 0: never
      {{{3, 1}, {x, y}, GE, 0, y}},               // 3x >= 0: always
  };
  for (const Case& k : cases) {
    std::vector<Variable*> scope{x, y};
    WeightedSum* c = build(scope, k.s);
    Pred want = meaning(scope, k.s);
    forEachTuple(c, [&](const std::vector<int>& t) {
      std::vector<int> tt = t;
      ASSERT_EQ(c->tupleExist(tt.data()), want(t)) << t[0] << " " << t[1];
    });
    Snapshot snap({x, y});
    for (int p = 0; p < 2; p++) {
      Variable* v = scope[p];
      // sup is the set of values at position p that have a supporting tuple; revise may keep
      // unsupported values here but must not drop supported ones.
      std::set<int> sup = supported(c, p, want);
      std::set<int> before = live(v);
      c->revise(v, p);
      EXPECT_TRUE(intersect(minus(before, live(v)), sup).empty());
      snap.restore();
    }
  }
}

TEST(WeightedSum, GreaterOrEqualBecomesNegatedLessOrEqual) {
  Variable* x = makeVar("wsg_x", range(0, 3));
  Variable* y = makeVar("wsg_y", range(0, 3));
  WeightedSum* c = build({x, y}, {{2, 3}, {x, y}, GE, 12, nullptr});
  // 2x + 3y >= 12 is expected to be stored as -2x - 3y <= -12, hence op 1 (LE) and left part -12.
  EXPECT_EQ(c->getOp(), 1u);
  EXPECT_EQ(c->getLeftPart(), -12);
  EXPECT_EQ(c->getNbPlus(), 0u);
  Snapshot snap({x, y});
  EXPECT_TRUE(c->revise(x, 0));
  // With y at most 3, 2x + 9 >= 12 needs x >= 2; likewise 3y + 6 >= 12 needs y >= 2.
  EXPECT_EQ(live(x), (std::set<int>{2, 3}));
  snap.restore();
  EXPECT_TRUE(c->revise(y, 1));
  EXPECT_EQ(live(y), (std::set<int>{2, 3}));
}

TEST(WeightedSum, DisequalityWaitsUntilOthersAreFixed) {
  Variable* x = makeVar("wsn_x", range(0, 3));
  Variable* y = makeVar("wsn_y", range(0, 3));
  Variable* z = makeVar("wsn_z", range(0, 3));
  WeightedSum* c = build({x, y, z}, {{1, 1, 1}, {x, y, z}, NE, 3, nullptr});
  fix(x, 1);
  // With only x fixed, x + y + z != 3 cannot exclude any z, so all four values stay and softRevise
  // reports no wipe-out.
  EXPECT_FALSE(c->revise(z, 2));
  EXPECT_EQ(z->sizeDom, 4);
  EXPECT_FALSE(c->softRevise(z, 2));
  fix(y, 1);
  // Once x = y = 1, only z = 1 makes the sum 3, so it alone is removed.
  EXPECT_TRUE(c->revise(z, 2));
  EXPECT_EQ(live(z), (std::set<int>{0, 2, 3}));
}

// Random sums over small domains: revise never removes a supported value;
// for the inequalities (all normalised to <=) it removes every unsupported
// one; for = and != it is exact once the other variables are fixed; !=
// removes nothing before.  softRevise says exactly whether revise wipes v out.
TEST(WeightedSum, ReviseAgainstBruteForce) {
  // A fixed seed makes the 400 rounds reproducible.
  std::mt19937 rng(11);
  std::vector<int> pool = range(-3, 4);
  for (int round = 0; round < 400; round++) {
    const int nTerms = 1 + rng() % 3;
    const bool varRhs = rng() % 3 == 0;
    std::vector<Variable*> scope;
    SumSpec s;
    for (int i = 0; i < nTerms; i++) {
      Variable* x = makeVar("wsr" + std::to_string(round) + "_" + std::to_string(i), pool);
      keepOnly(x, randomSubset(rng, pool));
      // About one term in four is fixed, so the othersFixed checks below are reached.
      if (rng() % 4 == 0) fix(x, x->infoVal[0]->dom);
      scope.push_back(x);
      s.terms.push_back(x);
      // Coefficients range over -5..5, zero included.
      s.coefs.push_back((int)(rng() % 11) - 5);
    }
    // Any of the six operators; constant right-hand side in -7..7.
    s.op = 1 + rng() % 6;
    s.rhs = (int)(rng() % 15) - 7;
    s.rhsVar = nullptr;
    if (varRhs) {
      s.rhsVar = makeVar("wsr" + std::to_string(round) + "_r", pool);
      keepOnly(s.rhsVar, randomSubset(rng, pool));
      scope.push_back(s.rhsVar);
    }
    // Shuffling puts the right-hand-side variable and the terms at arbitrary scope positions.
    std::shuffle(scope.begin(), scope.end(), rng);
    WeightedSum* c = build(scope, s);
    Pred want = meaning(scope, s);
    Snapshot snap(scope);
    for (size_t p = 0; p < scope.size(); p++) {
      Variable* v = scope[p];
      bool othersFixed = true;
      // othersFixed holds when every position except p has a singleton domain.
      for (size_t q = 0; q < scope.size(); q++)
        if (q != p && scope[q]->sizeDom != 1) othersFixed = false;
      const std::set<int> before = live(v);
      const std::set<int> sup = supported(c, (int)p, want);
      const bool soft = c->softRevise(v, (int)p);
      // softRevise must leave the domain untouched.
      ASSERT_EQ(live(v), before);
      const bool changed = c->revise(v, (int)p);
      const std::set<int> after = live(v);
      SCOPED_TRACE(std::string("op ") + opName(s.op) + " round " + std::to_string(round));
      EXPECT_EQ(changed, after.size() < before.size());
      EXPECT_TRUE(intersect(minus(before, after), sup).empty()) << "a supported value was removed";
      // s.op <= GT covers LE, LT, GE and GT, which must be pruned exactly.
      if (s.op <= GT || othersFixed) {
        EXPECT_EQ(after, sup) << "an unsupported value survived";
      }
      if (s.op == NE && !othersFixed) {
        EXPECT_EQ(after, before);
      }
      // softRevise must predict exactly whether revise leaves v empty.
      EXPECT_EQ(soft, after.empty());
      snap.restore();
    }
  }
}

// Coefficients and values near the int limits: sums beyond 32 (and 64) bits
// and right-hand sides whose normalisation leaves the int range.
TEST(WeightedSum, ExtremeCoefficientsAndValues) {
  // Values are chosen so that products with INT_MAX or INT_MIN coefficients leave the 32-bit and
  // 64-bit ranges.
  Variable* x = makeVar("wse_x", {1, INT_MAX, INT_MIN + 1});
  Variable* y = makeVar("wse_y", {1, INT_MAX, -1});
  Variable* z = makeVar("wse_z", {INT_MAX, INT_MIN});
  SumSpec specs[] = {
      {{INT_MAX, INT_MAX}, {x, y}, LE, INT_MAX, nullptr},
      {{INT_MAX, INT_MAX, INT_MAX}, {x, y, z}, GT, INT_MIN, nullptr},
      {{1, 1}, {x, y}, GE, INT_MIN, nullptr},  // -INT_MIN is not an int
      {{1, 1}, {x, y}, LT, INT_MIN, nullptr},
      {{INT_MIN, INT_MIN}, {x, y}, EQ, 0, z},
      {{INT_MIN, -1}, {x, y}, NE, INT_MAX, nullptr},
  };
  for (const SumSpec& s : specs) {
    std::vector<Variable*> scope;
    for (Variable* t : s.terms) scope.push_back(t);
    if (s.rhsVar) scope.push_back(s.rhsVar);
    WeightedSum* c = build(scope, s);
    Pred want = meaning(scope, s);
    forEachTuple(c, [&](const std::vector<int>& t) {
      std::vector<int> tt = t;
      ASSERT_EQ(c->tupleExist(tt.data()), want(t)) << opName(s.op);
    });
    Snapshot snap(scope);
    for (size_t p = 0; p < scope.size(); p++) {
      std::set<int> sup = supported(c, (int)p, want);
      c->revise(scope[p], (int)p);
      // Exact pruning is required only for the inequalities here; = and != are checked through
      // tupleExist alone.
      if (s.op != EQ && s.op != NE) {
        EXPECT_EQ(live(scope[p]), sup) << opName(s.op);
      }
      snap.restore();
    }
  }
}

TEST(WeightedSum, ProjectionGivesTheRemainingConstant) {
  Variable* x = makeVar("wsp_x", range(0, 3));
  Variable* y = makeVar("wsp_y", range(0, 3));
  Variable* z = makeVar("wsp_z", range(0, 3));
  WeightedSum* c3 = build({x, y, z}, {{1, 2, -1}, {x, y, z}, EQ, 4, nullptr});
  WeightedSum* c2 = build({x, y}, {{1, 2}, {x, y}, EQ, 4, nullptr});
  // The 99 shows that projection appends and leaves the vector as it was when it returns false.
  std::vector<unsigned> out{99};
  EXPECT_FALSE(c3->projection(out));
  EXPECT_EQ(out, (std::vector<unsigned>{99}));
  fix(y, 3);
  fix(z, 1);
  EXPECT_TRUE(c3->projection(out));
  // With y = 3 and z = 1, x must be 4 - 2·3 + 1 = -1, stored as an unsigned after the appended 1.
  EXPECT_EQ(out, (std::vector<unsigned>{99, 1, (unsigned)(4 - 6 + 1)}));
  out.clear();
  // c2 also has x as its only unfixed variable, yet projection is expected to return false and
  // append nothing.
  EXPECT_FALSE(c2->projection(out));
  EXPECT_TRUE(out.empty());
}

TEST(WeightedSum, TermOutsideTheScopeIsRejected) {
  Variable* x = makeVar("wso_x", range(0, 3));
  Variable* y = makeVar("wso_y", range(0, 3));
  // y is a term but not in the scope, so building the constraint must throw.
  EXPECT_THROW(build({x}, {{1, 1}, {x, y}, LE, 3, nullptr}), std::runtime_error);
}

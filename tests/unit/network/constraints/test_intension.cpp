// Intension constraints: compiled predicates with variable and constant
// parameters, revision against brute force, check counts, merging by
// conjunction, projection text and local-search bits.

#include <gtest/gtest.h>

#include <stdexcept>

#include "NetFixture.h"
#include "network/constraints/BinarySupportTable.h"
#include "network/constraints/ConstraintInt.h"
#include "network/predicates/Predicat.h"

using namespace netfix;

namespace {

// Parameter names are generated as "P" followed by the index, so only the count matters; the
// expression text refers to parameters by position.
Predicat* makePred(const std::string& text, int nbParams) {
  std::vector<std::string> params;
  for (int i = 0; i < nbParams; i++) params.push_back("P" + std::to_string(i));
  return new Predicat(text, nbParams, "pred", params);
}

// Parameter i is scope variable args[i] >= 0 or the constant consts[i].
ConstraintInt* makeInt(std::vector<Variable*> sc, Predicat* p, std::vector<Variable*> vars,
                       std::vector<int> consts) {
  // The scope is fixed at construction, while parameters are bound only by the following initExpr
  // call, which must come before any revision or tupleExist.
  ConstraintInt* c = new ConstraintInt("c", sc.data(), p, (int)sc.size(), 0);
  // Only vars.size() is passed, so consts must be at least as long as vars; a null entry in vars
  // takes its value from the same index of consts.
  c->initExpr((int)vars.size(), consts.data(), vars.data());
  return c;
}

}  // namespace

TEST(IntensionRevise, SumOfTwoEqualsThird) {
  Variable* x = makeVar("x", {1, 2});
  Variable* y = makeVar("y", {1, 2});
  Variable* z = makeVar("z", {1, 2, 3, 4});
  ConstraintInt* c =
      makeInt({x, y, z}, makePred("eq(add(X/$0,Y/$1),Z/$2)", 3), {x, y, z}, {0, 0, 0});
  uint64_t start = Constraint::nbChecks;
  // Combinations (x, y) sum to 2..4, so only z = 1 lacks a support; the trace in the next comment
  // gives 4 + 4 + 1 + 2 = 11 evaluations.
  EXPECT_TRUE(c->revise(z, 2));
  EXPECT_EQ(live(z), (std::vector<int>{2, 3, 4}));
  // z=1: four evaluations, removed; then 4 (4 evaluations), 2 (1), 3 (2).
  EXPECT_EQ(Constraint::nbChecks - start, 11u);
  // Every x and y value already reaches a live z (1+1 = 2 up to 2+2 = 4), so nothing is removed
  // and softRevise reports no wipe-out.
  EXPECT_FALSE(c->revise(x, 0));
  EXPECT_FALSE(c->softRevise(y, 1));
}

TEST(IntensionRevise, MatchesBruteForceArcConsistency) {
  // Each case pairs a predicate text with an independent lambda over the scope's values, which
  // gacValues uses as the brute-force reference.
  struct Case {
    const char* text;
    int nbParams;
    std::vector<int> scopeOfParam;  // scope position per parameter, -1: constant
    std::vector<int> consts;
    int arity;
    Pred pred;  // over the scope's values
  } cases[] = {
      {"lt(X/$0,Y/$1)",
       2,
       {0, 1},
       {0, 0},
       2,
       [](const std::vector<int>& t) { return t[0] < t[1]; }},
      // Parameters in another order than the scope.
      {"lt(X/$0,Y/$1)",
       2,
       {1, 0},
       {0, 0},
       2,
       [](const std::vector<int>& t) { return t[1] < t[0]; }},
      // A constant parameter folded away: x + 3 = z over scope (x, z).
      {"eq(add(X/$0,Y/$1),Z/$2)",
       3,
       {0, -1, 1},
       {0, 3, 0},
       2,
       [](const std::vector<int>& t) { return t[0] + 3 == t[1]; }},
      {"ne(abs(sub(X/$0,Y/$1)),Z/$2)",
       3,
       {0, 1, 2},
       {0, 0, 0},
       3,
       [](const std::vector<int>& t) { return std::abs(t[0] - t[1]) != t[2]; }},
      {"eq(add(X/$0,Y/$1),Z/$2)",
       3,
       {0, 1, 2},
       {0, 0, 0},
       3,
       [](const std::vector<int>& t) { return t[0] + t[1] == t[2]; }},
      {"le(add(mul(2,X/$0),Y/$1),add(Z/$2,W/$3))",
       4,
       {0, 1, 2, 3},
       {0, 0, 0, 0},
       4,
       [](const std::vector<int>& t) { return 2 * t[0] + t[1] <= t[2] + t[3]; }},
      {"or(eq(X/$0,Y/$1),gt(Z/$2,W/$3))",
       4,
       {0, 1, 2, 3},
       {0, 0, 0, 0},
       4,
       [](const std::vector<int>& t) { return t[0] == t[1] || t[2] > t[3]; }},
  };
  // A fixed seed keeps the random thinning reproducible, so a failing trial can be rerun.
  std::mt19937 rng(31337);
  // With binary support tables, then without (no budget left for them).
  long long budget = BinarySupportTable::pairsBudget;
  // pairsBudget is a static shared by all constraints; setting it to 0 forces revision through
  // predicate evaluation, and it is put back afterwards so later tests see the original budget.
  for (long long b : {budget, 0LL})
    for (const Case& k : cases) {
      BinarySupportTable::pairsBudget = b;
      for (int trial = 0; trial < 30; trial++) {
        std::vector<Variable*> sc;
        for (int i = 0; i < k.arity; i++) sc.push_back(makeVar("v", range(-3, 4)));
        for (Variable* x : sc) thin(x, rng, 0.6);
        std::vector<Variable*> vars;
        // A negative scope position turns into a null variable, which makeInt treats as a constant
        // parameter.
        for (int p : k.scopeOfParam) vars.push_back(p >= 0 ? sc[p] : nullptr);
        ConstraintInt* c = makeInt(sc, makePred(k.text, k.nbParams), vars, k.consts);
        std::string what = std::string(k.text) + " #" + std::to_string(trial);
        // Level 0 ends with a push and a thin, and so does level 1, so two pushes are outstanding
        // when the loop exits; the two backTrack calls below undo both.
        for (int level = 0; level < 2; level++) {
          // The second sweep runs after values have been removed at other positions, so supports
          // found in the first sweep may have to be replaced or reused as residues.
          for (int sweep = 0; sweep < 2; sweep++)
            for (int pos = 0; pos < k.arity; pos++) {
              std::vector<int> expected = gacValues(sc, pos, k.pred);
              EXPECT_EQ(c->softRevise(sc[pos], pos), expected.empty()) << what;
              int before = sc[pos]->sizeDom;
              EXPECT_EQ(c->revise(sc[pos], pos), (int)expected.size() < before) << what;
              ASSERT_EQ(live(sc[pos]), expected) << what << " pos " << pos;
            }
          // Then at a deeper level, and back.
          for (Variable* x : sc) x->pushSize();
          for (Variable* x : sc) thin(x, rng, 0.7);
        }
        for (Variable* x : sc) x->backTrack();
        for (Variable* x : sc) x->backTrack();
        // After restoring, domains are as they were at the first push, and revision must still
        // match brute force even though residues were recorded at deeper levels.
        for (int pos = 0; pos < k.arity; pos++) {
          std::vector<int> expected = gacValues(sc, pos, k.pred);
          c->revise(sc[pos], pos);
          ASSERT_EQ(live(sc[pos]), expected) << what << " restored pos " << pos;
        }
      }
    }
  BinarySupportTable::pairsBudget = budget;
}

TEST(IntensionRevise, BinaryUsesResidualSupports) {
  Variable* x = makeVar("x", {0, 1, 2});
  Variable* y = makeVar("y", {0, 1, 2});
  ConstraintInt* c = makeInt({x, y}, makePred("lt(X/$0,Y/$1)", 2), {x, y}, {0, 0});
  uint64_t start = Constraint::nbChecks;
  EXPECT_TRUE(c->revise(x, 0));
  // x = 0 finds y = 1 on its second check, x = 1 needs all three y values, and x = 2 fails all
  // three and is removed: 2 + 3 + 3 = 8.
  EXPECT_EQ(Constraint::nbChecks - start, 8u);
  EXPECT_FALSE(c->revise(x, 0));
  EXPECT_EQ(Constraint::nbChecks - start, 8u) << "second revision is free";
}

TEST(IntensionMerge, AddExprIsConjunction) {
  Variable* x = makeVar("x", range(0, 4));
  Variable* y = makeVar("y", range(0, 4));
  ConstraintInt* c = makeInt({x, y}, makePred("lt(X/$0,Y/$1)", 2), {x, y}, {0, 0});
  // Second predicate over the same scope, its parameters in reverse order:
  // ne(add(A,B),K) with A = y, B = x, K = 3.
  std::vector<Variable*> vars = {y, x, nullptr};
  std::vector<int> consts = {0, 0, 3};
  // The third parameter is null in vars, so K takes 3 from consts; addExpr conjoins this predicate
  // with lt.
  c->addExpr(makePred("ne(add(A/$0,B/$1),K/$2)", 3), 3, consts.data(), vars.data());
  for (int a = 0; a <= 4; a++)
    for (int b = 0; b <= 4; b++) {
      int t[2] = {a, b};
      // tupleExist takes values in scope order (x, y), whatever order the parameters were bound
      // in.
      EXPECT_EQ(c->tupleExist(t), a < b && a + b != 3) << a << "," << b;
    }
  c->revise(x, 0);
  c->revise(y, 1);
  EXPECT_EQ(live(x), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(live(y), (std::vector<int>{1, 2, 3, 4}));  // y = 3 by x = 1, not x = 0
}

TEST(IntensionMerge, MergingAfterARevisionIsSeen) {
  Variable* x = makeVar("x", range(0, 3));
  Variable* y = makeVar("y", range(0, 3));
  ConstraintInt* c = makeInt({x, y}, makePred("lt(X/$0,Y/$1)", 2), {x, y}, {0, 0});
  // Only y = 0 is removed, since no x lies below it.
  EXPECT_TRUE(c->revise(y, 1));
  EXPECT_EQ(live(y), (std::vector<int>{1, 2, 3}));
  std::vector<Variable*> vars = {x, nullptr};
  std::vector<int> consts = {0, 0};
  c->addExpr(makePred("ne(A/$0,K/$1)", 2), 2, consts.data(), vars.data());
  // The residue x = 0 of y = 1 is still live, yet the merged x != 0 must make it fail, so revision
  // re-evaluates instead of trusting the stored support.
  EXPECT_TRUE(c->revise(y, 1));  // y = 1 needed x = 0
  EXPECT_EQ(live(y), (std::vector<int>{2, 3}));
}

TEST(IntensionBuild, KeepsOwnCopiesOfCreationParameters) {
  Variable* x = makeVar("x", {0, 1});
  Variable* y = makeVar("y", {0, 1});
  std::vector<Variable*> sc = {x, y};
  ConstraintInt c("c", sc.data(), makePred("eq(add(X/$0,Y/$1),Z/$2)", 3), 2, 0);
  Variable** vars = new Variable* [3] { x, nullptr, y };
  int* vals = new int[3]{0, 1, 0};
  // The arrays are freed right after this call, so the reads and tupleExist calls below pass only
  // if the constraint keeps copies of them.
  c.initExpr(3, vals, vars);
  delete[] vars;  // the builder releases its arrays
  delete[] vals;
  ASSERT_EQ(c.nbEltCreation, 3);
  EXPECT_EQ(c.varCreation[0], x);
  EXPECT_EQ(c.varCreation[1], nullptr);
  EXPECT_EQ(c.valCreation[1], 1);
  int t[2] = {0, 1};
  // (x, constant, y) = (0, 1, 1) satisfies 0 + 1 = 1, while (0, 1, 0) below does not.
  EXPECT_TRUE(c.tupleExist(t));
  t[1] = 0;
  EXPECT_FALSE(c.tupleExist(t));
}

TEST(IntensionBuild, ParameterOutsideScopeIsAnError) {
  Variable* x = makeVar("x", {0, 1});
  Variable* y = makeVar("y", {0, 1});
  Variable* z = makeVar("z", {0, 1});
  std::vector<Variable*> sc = {x, y};
  ConstraintInt c("c", sc.data(), makePred("lt(X/$0,Y/$1)", 2), 2, 0);
  std::vector<Variable*> vars = {x, z};
  std::vector<int> vals = {0, 0};
  // z is bound as a parameter but is not in the scope {x, y}, so binding is rejected.
  EXPECT_THROW(c.initExpr(2, vals.data(), vars.data()), std::runtime_error);
}

TEST(IntensionProjection, PacksTheFoldedTextFourCharactersAWord) {
  Variable* x = makeVar("x", {1, 2});
  Variable* y = makeVar("y", {1, 2});
  Variable* z = makeVar("z", {1, 2, 3});
  ConstraintInt* c =
      makeInt({x, y, z}, makePred("eq(add(X/$0,Y/$1),Z/$2)", 3), {x, y, z}, {0, 0, 0});
  // The vector is seeded with 7 to check that projection appends after existing content and, when
  // it returns false, adds nothing.
  std::vector<unsigned> out = {7};
  EXPECT_FALSE(c->projection(out)) << "no fixed variable";
  EXPECT_EQ(out.size(), 1u);
  x->assignValue(2);
  ASSERT_TRUE(c->projection(out));
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], 7u);
  EXPECT_EQ(out[1], out.size() - 2) << "count: itself, the id and the words";
  EXPECT_EQ(out[2], (unsigned)c->getId());
  std::string text;
  // The text is read back four bytes per word, lowest byte first, and zero bytes are skipped as
  // padding in the last word.
  for (size_t i = 3; i < out.size(); i++)
    for (int b = 0; b < 4; b++) {
      char ch = (char)((out[i] >> (8 * b)) & 0xFF);
      if (ch) text += ch;
    }
  EXPECT_EQ(text, "2+X1=X2");
  // Revision afterwards still sees the constraint as before.
  EXPECT_TRUE(c->revise(z, 2));
  EXPECT_EQ(live(z), (std::vector<int>{3}));
  std::vector<unsigned> bin;
  ConstraintInt* b = makeInt({x, y}, makePred("lt(X/$0,Y/$1)", 2), {x, y}, {0, 0});
  // No variable of this binary constraint is fixed, so it returns false.
  EXPECT_FALSE(b->projection(bin));
}

TEST(IntensionLocalSearch, SwitchedKeepsBitsAndDiffsExact) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 10; trial++) {
    std::vector<Variable*> sc;
    for (int i = 0; i < 3; i++) sc.push_back(makeVar("v", range(-2, 3)));
    ConstraintInt* c = makeInt(sc, makePred("le(add(X/$0,Y/$1),Z/$2)", 3), sc, {0, 0, 0});
    // The lambda mirrors the predicate text, so the fixture can compare the constraint's
    // local-search bits and diffs against direct evaluation.
    expectSwitchedExact(
        c, sc, [](const std::vector<int>& t) { return t[0] + t[1] <= t[2]; }, rng);
  }
}

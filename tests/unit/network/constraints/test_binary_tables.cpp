// Binary constraints over support tables: a revision over the tables must
// be the value-by-value revision of the tuple test, step for step: same
// answer, same checks counted, same order of the values left in the domain
// (which later searches and counts depend on), over any sequence of
// revisions, removals and backtracks; and the universality the tables tell
// is the constraint's.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "NetFixture.h"
#include "network/constraints/BinarySupportTable.h"
#include "network/constraints/ConstraintExtBin.h"
#include "network/constraints/ConstraintInt.h"
#include "network/predicates/Predicat.h"
#include "network/relations/RelationExtBin.h"

using namespace netfix;

namespace {

// Runs f with no budget for support tables (the tuple test answers).
template <class F>
auto withoutTables(F f) {
  long long budget = BinarySupportTable::pairsBudget;
  BinarySupportTable::pairsBudget = 0;
  auto r = f();
  BinarySupportTable::pairsBudget = budget;
  return r;
}

// Values of x in infoVal order, dead ones included (their order is what a
// backtrack brings back).
std::vector<int> order(const Variable* x) {
  std::vector<int> o;
  for (int i = 0; i < x->initSize; i++) o.push_back(x->infoVal[i]->dom);
  return o;
}

struct Twin {
  std::vector<Variable*> sc[2];  // [0]: over tables, [1]: tuple test
  Constraint* c[2];
};

// Allowed pairs of a random relation over 0..n0-1 x 0..n1-1 where value 1
// of x has every support and value 2 of x none.
std::set<std::pair<int, int>> randomPairs(std::mt19937& rng, int n0, int n1, double density) {
  std::uniform_real_distribution<double> u(0, 1);
  std::set<std::pair<int, int>> s;
  for (int a = 0; a < n0; a++)
    for (int b = 0; b < n1; b++)
      if (a == 1 || (a != 2 && u(rng) < density)) s.insert({a, b});
  return s;
}

Twin makeExt(std::mt19937& rng, int n0, int n1, double density, bool conflicts) {
  std::set<std::pair<int, int>> pairs = randomPairs(rng, n0, n1, density);
  Twin t;
  for (int k = 0; k < 2; k++) {
    t.sc[k] = {makeVar("x", range(0, n0 - 1)), makeVar("y", range(0, n1 - 1))};
    // The last two values of each variable lie beyond the relation's
    // matrix: the relation settles the last one without a check.
    auto* r = new RelationExtBin("R", 0, n0 - 3, 0, n1 - 3, conflicts);
    for (int a = 0; a < n0 - 2; a++)
      for (int b = 0; b < n1 - 2; b++)
        if ((pairs.count({a, b}) > 0) != conflicts) {
          int p[2] = {a, b};
          r->addTuple(p);
        }
    t.c[k] = new ConstraintExtBin("c", t.sc[k].data(), r, 2, 0);
  }
  return t;
}

Twin makeInt(const char* text, int n0, int n1) {
  Twin t;
  for (int k = 0; k < 2; k++) {
    t.sc[k] = {makeVar("x", range(0, n0 - 1)), makeVar("y", range(0, n1 - 1))};
    std::vector<std::string> params = {"P0", "P1"};
    auto* c = new ConstraintInt("c", t.sc[k].data(), new Predicat(text, 2, "p", params), 2, 0);
    std::vector<Variable*> vars = t.sc[k];
    int consts[2] = {0, 0};
    c->initExpr(2, consts, vars.data());
    t.c[k] = c;
  }
  return t;
}

// Random revisions, removals, new levels and backtracks applied to both
// twins; after every step both are in the same state.
void expectSameSteps(Twin& t, std::mt19937& rng, const std::string& what) {
  int level = 0;
  for (int step = 0; step < 300; step++) {
    std::string at = what + " step " + std::to_string(step);
    int op = rng() % 10;
    if (op < 6) {
      int pos = rng() % 2;
      uint64_t c0 = Constraint::nbChecks;
      bool r0 = t.c[0]->revise(t.sc[0][pos], pos);
      uint64_t c1 = Constraint::nbChecks;
      bool r1 = withoutTables([&] { return t.c[1]->revise(t.sc[1][pos], pos); });
      uint64_t c2 = Constraint::nbChecks;
      ASSERT_EQ(r0, r1) << at;
      ASSERT_EQ(c1 - c0, c2 - c1) << at << ": checks";
    } else if (op < 8) {
      int k = rng() % 2;
      int n = t.sc[0][k]->sizeDom;
      for (int drop = rng() % 3; drop > 0 && n > 1; drop--, n--) {
        int i = rng() % n;
        for (int m = 0; m < 2; m++) t.sc[m][k]->removeInfoVal(i);
      }
    } else if (op < 9 || level == 0) {
      for (int m = 0; m < 2; m++)
        for (Variable* x : t.sc[m]) x->pushSize();
      level++;
    } else {
      for (int m = 0; m < 2; m++)
        for (Variable* x : t.sc[m]) x->backTrack();
      level--;
    }
    for (int k = 0; k < 2; k++) {
      ASSERT_EQ(t.sc[0][k]->sizeDom, t.sc[1][k]->sizeDom) << at;
      ASSERT_EQ(order(t.sc[0][k]), order(t.sc[1][k])) << at << " position " << k;
      ASSERT_TRUE(t.sc[0][k]->consistent()) << at;
    }
  }
}

struct Sizes {
  int n0, n1;
};

// Domain sizes on both sides of each word boundary of the tables: one word
// for both variables, more than 64 values revised, more than 63 values to
// look into, both large; and domains so small that most revisions look
// into one, two or three live values.
const Sizes sizes[] = {{5, 7}, {64, 9}, {65, 12}, {9, 63}, {12, 64}, {70, 130}, {3, 4}, {6, 3}};

}  // namespace

TEST(BinaryTables, ExtensionRevisionIsTheTupleTestRevisionStepByStep) {
  std::mt19937 rng(2024);
  for (const Sizes& s : sizes)
    for (double density : {0.15, 0.5, 0.9})
      for (bool conflicts : {false, true}) {
        std::string what = std::to_string(s.n0) + "x" + std::to_string(s.n1) +
                           " d=" + std::to_string(density) +
                           (conflicts ? " conflicts" : " supports");
        Twin t = makeExt(rng, s.n0, s.n1, density, conflicts);
        expectSameSteps(t, rng, what);
      }
}

TEST(BinaryTables, IntensionRevisionIsTheTupleTestRevisionStepByStep) {
  const char* preds[] = {"ne(mod(add(mul(X/$0,7),mul(Y/$1,3)),5),0)", "lt(X/$0,Y/$1)",
                         "eq(mod(add(X/$0,Y/$1),11),4)"};
  std::mt19937 rng(77);
  for (const Sizes& s : sizes)
    for (const char* p : preds) {
      Twin t = makeInt(p, s.n0, s.n1);
      expectSameSteps(t, rng,
                      std::string(p) + " " + std::to_string(s.n0) + "x" + std::to_string(s.n1));
    }
}

TEST(BinaryTables, UniversalityFromTheRowsIsTheConstraints) {
  std::mt19937 rng(5);
  int universal = 0, asked = 0;
  for (const Sizes& s : sizes) {
    Twin t = makeInt("ne(mod(add(mul(X/$0,7),mul(Y/$1,3)),5),0)", s.n0, s.n1);
    Variable** sc = t.sc[0].data();
    t.c[0]->revise(sc[0], 0);
    ASSERT_NE(t.c[0]->binary, nullptr) << "tables are built on the first revision";
    // Shrink both domains down to one value, asking at each step.
    while (sc[0]->sizeDom > 1 || sc[1]->sizeDom > 1) {
      Variable* x = sc[rng() % 2];
      if (x->sizeDom > 1) x->removeInfoVal(rng() % x->sizeDom);
      bool expected = t.c[0]->isUniversal();
      ASSERT_EQ(t.c[0]->binary->universal(sc[0], sc[1]), expected)
          << s.n0 << "x" << s.n1 << " sizes " << sc[0]->sizeDom << " " << sc[1]->sizeDom;
      universal += expected;
      asked++;
    }
  }
  EXPECT_GT(universal, 0);
  EXPECT_LT(universal, asked);
}

// Constraints over no variable in the local-search state: a false one is
// counted (it stays falsified whatever the moves) but no metaheuristic ever
// picks it for a move, which would need one of its (absent) variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "localsearch/LocalSearchTools.h"
#include "localsearch/Metaheuristic.h"
#include "network/Random.h"
#include "network/constraints/WeightedSum.h"
#include "unit/localsearch/LsNet.h"

using namespace lsnet;

namespace {

// The empty sum compared with rhs: 0 = rhs.
WeightedSum* constant(int rhs, int id) {
  WeightedSum* c = new WeightedSum("K" + std::to_string(id), nullptr, 0, id);
  c->initWeightedSum({}, {}, 5, rhs);
  return c;
}

const char* const strategies[] = {"-alea",    "-gcsp",     "-wcsp",        "-best",
                                  "-novelty", "-rnovelty", "-wcspSatCont", "-noveltySatCont"};

}  // namespace

TEST(LocalSearchConstants, FalseOnesCountButAreNeverMoved) {
  for (const char* name : strategies) {
    SCOPED_TRACE(name);
    std::mt19937 rng(11);
    Net n = randomNet(rng, 7, 4, 10, 2, 0.35);
    // Two false constants among the others (one in front, one at the end)
    // and a true one.
    n.cons.insert(n.cons.begin(), constant(1, 900));
    n.cons.push_back(constant(0, 901));
    n.cons.push_back(constant(-2, 902));
    n.cons[0]->weight = 3;
    LocalSearchTools ls(n.cons, n.vars, n.maxArity);
    Metaheuristic* m = Metaheuristic::create(name, &ls, n.maxArity * n.maxDom);
    ASSERT_NE(m, nullptr);
    Random::seed(5);
    ls.initCompleteInterpretation();
    ls.initDiff();
    ls.initChanged();
    expectStateExact(&ls, "init");
    ASSERT_EQ(ls.nbConstFalse, 2);
    for (int f = 0; f < 2000 && ls.hasMove(); f++) {
      coupleFlip c = m->nextChoice();
      ASSERT_NE(c.v, nullptr);
      ls.flips(c.v, c.p, f);
      ls.update_statistics_end_flip();
      for (int k = 0; k < 20 && ls.hasMove(); k++) ASSERT_NE(ls.getFalseRand()->arity, 0);
      // The constants stay in the front block, counted in the cost.
      ASSERT_EQ(ls.falseCont[0]->arity + ls.falseCont[1]->arity, 0);
      ASSERT_GE(ls.currentMaxSat, 3 + 1);
      if (f % 100 == 0) expectStateExact(&ls, "flip " + std::to_string(f));
    }
    expectStateExact(&ls, "end");
  }
}

TEST(LocalSearchConstants, OnlyConstantsFalsifiedLeavesNoMove) {
  // X != Y over {0, 1} with X = 0, Y = 1, beside a false constant.
  Net n;
  Variable* x = makeVar(n, {0, 1});
  Variable* y = makeVar(n, {0, 1});
  Variable* sc[2] = {x, y};
  RelationExtN* r = new RelationExtN("NE", 2, true);
  int t0[2] = {0, 0}, t1[2] = {1, 1};
  r->addTuple(t0);
  r->addTuple(t1);
  r->sortTabTuple();
  addCons(n, new ConstraintExtN("ne", sc, r, 2, 0));
  addCons(n, constant(7, 1));
  Constraint::buildStampTable();
  LocalSearchTools ls(n.cons, n.vars, n.maxArity);
  x->selectValue(0);
  y->selectValue(1);
  ls.initDiff();
  EXPECT_EQ(ls.numFalse, 1);
  EXPECT_EQ(ls.nbConstFalse, 1);
  EXPECT_FALSE(ls.hasMove());
  EXPECT_EQ(ls.falseCont[0], n.cons[1]);
  // A move that falsifies X != Y makes it the only candidate.
  ls.flips(y, y->infoVal[0], 1);
  ASSERT_TRUE(ls.hasMove());
  for (int k = 0; k < 10; k++) EXPECT_EQ(ls.getFalseRand(), n.cons[0]);
}

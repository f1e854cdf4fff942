/*
 * Exercises each local-search strategy that Metaheuristic::create builds by name over a
 * LocalSearchTools on an lsnet network. Each test builds the network, then the LocalSearchTools,
 * then the strategy. It sets an interpretation with initCompleteInterpretation or selectValue,
 * runs initDiff and initChanged, seeds Random, and then alternates nextChoice with flips. The
 * tests check that names are refused or accepted and that moves touch falsified constraints with
 * the reported gains. They also check random-walk counts, that novelty ties go to the value with
 * the older stamp whatever the flip numbers, and the rate of null flips in a random walk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "localsearch/LocalSearchTools.h"
#include "localsearch/Metaheuristic.h"
#include "network/Random.h"
#include "unit/localsearch/LsNet.h"

using namespace lsnet;

namespace {

// All eight names create accepts; the tests below loop over every one.
const char* const allNames[] = {"-alea",    "-gcsp",     "-wcsp",        "-best",
                                "-novelty", "-rnovelty", "-wcspSatCont", "-noveltySatCont"};

TEST(Metaheuristic, UnknownNameIsRefused) {
  std::mt19937 rng(1);
  Net n = randomNet(rng, 4, 3, 4, 1, 0.3);
  LocalSearchTools ls(n.cons, n.vars, n.maxArity);
  // Case changes, a missing dash, a trailing space and the empty string are all refused, so only
  // exact names match.
  for (const char* bad : {"", "-Alea", "novelty", "-tabu", "-wcsp "})
    EXPECT_EQ(Metaheuristic::create(bad, &ls, 8), nullptr) << bad;
  // createOrExit prints the caller's message and exits with code 1 on an unknown name.
  EXPECT_EXIT(Metaheuristic::createOrExit("-tabu", &ls, 8, "Métaheuristique inconnu"),
              ::testing::ExitedWithCode(1), "Métaheuristique inconnu");
  EXPECT_EXIT(Metaheuristic::createOrExit("", &ls, 8, "Unknown Metaheuristic"),
              ::testing::ExitedWithCode(1), "Unknown Metaheuristic");
}

// Driving a search with every strategy: each move is a live value of a
// variable of some falsified constraint, the reported gain is the move's
// real gain when the strategy says it improves, and the state stays exact.
TEST(Metaheuristic, MovesAreLiveValuesOfFalsifiedConstraints) {
  for (const char* name : allNames) {
    std::mt19937 rng(2);
    Net n = randomNet(rng, 9, 4, 16, 3, 0.35);
    LocalSearchTools ls(n.cons, n.vars, n.maxArity);
    // The capacity is maxArity * maxDom; with ternary and all-different constraints and dom = 4
    // this is 3 * 4 = 12.
    std::unique_ptr<Metaheuristic> m(Metaheuristic::create(name, &ls, n.maxArity * n.maxDom));
    ASSERT_NE(m, nullptr) << name;
    // Seeded before initCompleteInterpretation so the starting interpretation and every later draw
    // repeat from run to run.
    Random::seed(5);
    ls.initCompleteInterpretation();
    ls.initDiff();
    ls.initChanged();
    int improving = 0;
    for (int f = 0; f < 2000 && ls.numFalse > 0; f++) {
      // The walk count is read before and after nextChoice to tell whether this call was a random
      // walk.
      int walks = m->getNbAleaTry();
      coupleFlip mv = m->nextChoice();
      ASSERT_NE(mv.v, nullptr) << name;
      bool inFalse = false;
      // Scans the scopes of all falsified constraints for the chosen variable.
      for (int i = 0; i < ls.numFalse && !inFalse; i++)
        for (int k = 0; k < ls.falseCont[i]->arity; k++)
          if (ls.falseCont[i]->scope[k] == mv.v) inFalse = true;
      ASSERT_TRUE(inFalse) << name << ": " << mv.v->name << " is in no falsified constraint";
      ASSERT_LT((int)mv.p->header.posInVar, mv.v->sizeDom) << name;
      // The record must be the one at its own position in v, not a record of another variable.
      ASSERT_EQ(mv.v->infoVal[mv.p->header.posInVar], mv.p)
          << name << ": record of another variable";
      bool walked = m->getNbAleaTry() > walks;
      if (walked) {
        // A walk reports a best diff of -1.
        EXPECT_EQ(m->getBestDiff(), -1) << name;
      }
      std::string nm = name;
      // The gain is the current value's diff minus the new value's; for example, current 5 and new
      // 2 give a gain of 3.
      int gain = mv.v->infoCurrent->diff - mv.p->diff;
      // The greedy weighted strategies must report this positive gain as their best diff.
      if (!walked && (nm == "-wcsp" || nm == "-wcspSatCont")) {
        EXPECT_GT(gain, 0) << name;
        EXPECT_EQ(gain, m->getBestDiff()) << name;
      }
      // -gcsp reports the new value's own diff, which must be below the current one.
      if (!walked && nm == "-gcsp") {
        EXPECT_LT(mv.p->diff, mv.v->infoCurrent->diff) << name;
        EXPECT_EQ(mv.p->diff, m->getBestDiff()) << name;
      }
      if (gain > 0) improving++;
      // The loop counter is the flip number, which becomes the age stamp of the values involved.
      ls.flips(mv.v, mv.p, f);
      ls.update_statistics_end_flip();
    }
    expectStateExact(&ls, name);
    // -alea only walks, so it is not required to make any improving move.
    if (std::string(name) != "-alea") {
      EXPECT_GT(improving, 0) << name;
    }
  }
}

// x = 0 and y = 0 violate c0 (weight 1); moving either to 1 violates a
// unary constraint of weight 2: every move is worse than staying.
struct LocalMinimum {
  // Owns the network and keeps x and y for the tests to assign.
  Net n;
  Variable *x, *y;
  LocalMinimum() {
    x = makeVar(n, {0, 1});
    y = makeVar(n, {0, 1});
    Variable* sc[2] = {x, y};
    RelationExtBin* r = new RelationExtBin("r00", 0, 1, 0, 1, true);
    int t[2] = {0, 0};
    r->addTuple(t);
    addCons(n, new ConstraintExtBin("c0", sc, r, 2, 900));
    for (Variable* v : {x, y}) {
      Variable* s1[1] = {v};
      RelationExtN* u = new RelationExtN("u" + v->name, 1, true);
      int one[1] = {1};
      u->addTuple(one);
      u->sortTabTuple();
      Constraint* c = new ConstraintExtN("u" + v->name, s1, u, 1, 901);
      // Weight 2, so that leaving 0 costs more than the weight 1 of c0.
      c->weight = 2;
      addCons(n, c);
    }
    // Rebuilt after these constraints are added.
    Constraint::buildStampTable();
  }
};

TEST(Metaheuristic, GreedyStrategiesWalkAtALocalMinimum) {
  for (const char* name : {"-wcsp", "-wcspSatCont", "-gcsp"}) {
    LocalMinimum lm;
    LocalSearchTools ls(lm.n.cons, lm.n.vars, 2);
    std::unique_ptr<Metaheuristic> m(Metaheuristic::create(name, &ls, 4));
    // With both at 0 the cost is 1 (c0). Moving x to 1 satisfies c0 (-1) but falsifies its unary
    // constraint (+2), so its diff is 2.
    lm.x->selectValue(lm.x->positionDom(0));
    lm.y->selectValue(lm.y->positionDom(0));
    ls.initDiff();
    // Only c0 is falsified, and every move is worse.
    ASSERT_EQ(ls.numFalse, 1);
    Random::seed(3);
    for (int i = 1; i <= 50; i++) {
      m->nextChoice();
      // With no improving move, every call walks, so the count after call i is exactly i.
      EXPECT_EQ(m->getNbAleaTry(), i) << name;
      EXPECT_EQ(m->getBestDiff(), -1) << name;
    }
  }
}

TEST(Metaheuristic, NoveltyFamilyWalksOncePerHundredCalls) {
  for (const char* name : {"-novelty", "-rnovelty", "-noveltySatCont"}) {
    LocalMinimum lm;
    LocalSearchTools ls(lm.n.cons, lm.n.vars, 2);
    std::unique_ptr<Metaheuristic> m(Metaheuristic::create(name, &ls, 4));
    lm.x->selectValue(lm.x->positionDom(0));
    lm.y->selectValue(lm.y->positionDom(0));
    ls.initDiff();
    Random::seed(3);
    // For this family, walks depend on the call count and not the seed: 99 calls give none and the
    // 100th walks.
    for (int i = 0; i < 99; i++) m->nextChoice();
    EXPECT_EQ(m->getNbAleaTry(), 0) << name;
    m->nextChoice();
    EXPECT_EQ(m->getNbAleaTry(), 1) << name;
    // 300 calls in all give exactly three walks.
    for (int i = 0; i < 200; i++) m->nextChoice();
    EXPECT_EQ(m->getNbAleaTry(), 3) << name;
  }
}

// x in {0, 1, 2} must not be 0 (the only falsified constraint); 1 and 2
// have the same gain, so the value changed longer ago wins.
TEST(Metaheuristic, NoveltyTiesGoToTheOlderValue) {
  struct Case {
    const char* name;
    unsigned stamp1, stamp2;
    int expected;
  };
  // The expected value is the one with the smaller stamp: stamps 5 and 3 give value 2, and stamps
  // 3 and 5 give value 1.
  const Case cases[] = {
      {"-novelty", 5, 3, 2},  {"-novelty", 3, 5, 1},        {"-rnovelty", 5, 3, 2},
      {"-rnovelty", 3, 5, 1}, {"-noveltySatCont", 5, 3, 2}, {"-noveltySatCont", 3, 5, 1},
  };
  for (const Case& k : cases) {
    Net n;
    Variable* x = makeVar(n, {0, 1, 2});
    Variable* sc[1] = {x};
    RelationExtN* r = new RelationExtN("not0", 1, true);
    int t[1] = {0};
    r->addTuple(t);
    r->sortTabTuple();
    addCons(n, new ConstraintExtN("not0", sc, r, 1, 950));
    Constraint::buildStampTable();
    LocalSearchTools ls(n.cons, n.vars, 1);
    std::unique_ptr<Metaheuristic> m(Metaheuristic::create(k.name, &ls, 3));
    // At 0 only not0 is falsified. Values 1 and 2 both satisfy it, so their gains are equal and
    // only the stamps differ.
    x->selectValue(x->positionDom(0));
    ls.initDiff();
    // initChanged runs before the stamps are written, so the written stamps are the ones in force.
    ls.initChanged();
    // Overwrites the age stamps of values 1 and 2 directly.
    x->infoVal[x->positionDom(1)]->header.changed = k.stamp1;
    x->infoVal[x->positionDom(2)]->header.changed = k.stamp2;
    Random::seed(1);
    for (int i = 0; i < 20; i++) {
      coupleFlip mv = m->nextChoice();
      EXPECT_EQ(mv.p->dom, k.expected) << k.name << " " << k.stamp1 << "/" << k.stamp2;
      EXPECT_EQ(m->getBestDiff(), 1) << k.name;
    }
  }
}

// The age stamps are flip numbers of any size: ties still go to the value
// flipped longer ago when the flips straddle 2^24 (where a 24-bit stamp
// wraps) or 2^32.  x in {0, 1, 2} must not be 0; 1 and 2 are made current
// at flips t1 and t2, then x goes back to 0.
TEST(Metaheuristic, NoveltyTiesGoToTheOlderValueWhateverTheFlipNumbers) {
  // The thresholds that the cases below straddle, each in both orders.
  const int64_t w24 = 1LL << 24, w32 = 1LL << 32;
  struct Case {
    int64_t t1, t2;
  };
  const Case cases[] = {
      {w24 - 2, w24 + 1},
      {w24 + 1, w24 - 2},
      {w24 - 1, w24},
      {w32 - 3, w32 + 5},
      {w32 + 5, w32 - 3},
      {3 * w24 + 7, 2 * w24 + 9},
      {(1LL << 40) + 1, (1LL << 40) + 2},
  };
  for (const char* name : {"-novelty", "-rnovelty", "-noveltySatCont"}) {
    for (const Case& k : cases) {
      Net n;
      Variable* x = makeVar(n, {0, 1, 2});
      Variable* sc[1] = {x};
      RelationExtN* r = new RelationExtN("not0", 1, true);
      int t[1] = {0};
      r->addTuple(t);
      r->sortTabTuple();
      addCons(n, new ConstraintExtN("not0", sc, r, 1, 951));
      Constraint::buildStampTable();
      LocalSearchTools ls(n.cons, n.vars, 1);
      std::unique_ptr<Metaheuristic> m(Metaheuristic::create(name, &ls, 3));
      x->selectValue(x->positionDom(0));
      ls.initDiff();
      ls.initChanged();
      InfoValueVar* v0 = x->infoVal[x->positionDom(0)];
      InfoValueVar* v1 = x->infoVal[x->positionDom(1)];
      InfoValueVar* v2 = x->infoVal[x->positionDom(2)];
      // Later flip last, so that x ends at 0 whatever the order.
      int64_t last = std::max(k.t1, k.t2);
      // Flips to the value with the smaller number first, then the larger, then back to 0 at last
      // + 1, so each flip number rises.
      ls.flips(x, k.t1 < k.t2 ? v1 : v2, std::min(k.t1, k.t2));
      ls.flips(x, k.t1 < k.t2 ? v2 : v1, last);
      ls.flips(x, v0, last + 1);
      ASSERT_EQ(ls.numFalse, 1);
      // getChanged returns the whole flip number; for example, 2^32 + 5 reads back unchanged.
      EXPECT_EQ(v1->getChanged(), (uint64_t)k.t1);
      EXPECT_EQ(v2->getChanged(), (uint64_t)k.t2);
      // The older value is the one made current at the smaller flip number.
      int older = k.t1 < k.t2 ? 1 : 2;
      Random::seed(1);
      for (int i = 0; i < 20; i++) {
        coupleFlip mv = m->nextChoice();
        EXPECT_EQ(mv.p->dom, older) << name << " " << k.t1 << "/" << k.t2;
      }
    }
  }
}

// Only the order of the stamps matters: a run whose flips are numbered from
// far beyond 2^24 or 2^32 makes exactly the moves of the same run numbered
// from 1, on a network with many equal gains.
TEST(Metaheuristic, NoveltyMovesDoNotDependOnTheFlipNumbering) {
  // Offsets of 700 below a boundary make the 1500 flips cross it; base 2^24 - 700 runs up to 2^24
  // + 800.
  const int64_t bases[] = {1, (1LL << 24) - 700, (1LL << 32) - 700, (1LL << 40)};
  for (const char* name : {"-novelty", "-rnovelty", "-noveltySatCont"}) {
    std::vector<std::vector<std::pair<int, int>>> runs;
    for (int64_t base : bases) {
      std::mt19937 rng(6);
      // With weights off, every constraint keeps its default weight, which gives many equal gains
      // and so many ties decided by age.
      Net n = randomNet(rng, 10, 3, 30, 4, 0.45, false);
      LocalSearchTools ls(n.cons, n.vars, n.maxArity);
      std::unique_ptr<Metaheuristic> m(Metaheuristic::create(name, &ls, n.maxArity * n.maxDom));
      Random::seed(8);
      ls.initCompleteInterpretation();
      ls.initDiff();
      ls.initChanged();
      std::vector<std::pair<int, int>> moves;
      // Each base rebuilds the same network with the same seeds, so only the flip numbers differ
      // between runs.
      for (int64_t f = base; f < base + 1500 && ls.numFalse > 0; f++) {
        coupleFlip mv = m->nextChoice();
        // Each move is recorded as the variable's index in n.vars and the chosen value.
        moves.push_back(
            {(int)(std::find(n.vars.begin(), n.vars.end(), mv.v) - n.vars.begin()), mv.p->dom});
        ls.flips(mv.v, mv.p, f);
      }
      runs.push_back(moves);
    }
    // More than 1000 moves are needed so that the run from 2^24 - 700 actually passes 2^24.
    ASSERT_GT(runs[0].size(), 1000u) << name << ": too short to pass the old wrap";
    for (size_t b = 1; b < runs.size(); b++)
      EXPECT_EQ(runs[b], runs[0]) << name << " base " << bases[b];
  }
}

// The random walk returns the current value with probability 1 / sizeDom.
TEST(Metaheuristic, RandomWalkCanBeANullFlip) {
  LocalMinimum lm;
  LocalSearchTools ls(lm.n.cons, lm.n.vars, 2);
  // At the local minimum -alea only walks. With two values per variable a null flip has
  // probability 1/2, so about 200 of 400 are expected, inside the bounds 120 to 280.
  std::unique_ptr<Metaheuristic> m(Metaheuristic::create("-alea", &ls, 4));
  lm.x->selectValue(lm.x->positionDom(0));
  lm.y->selectValue(lm.y->positionDom(0));
  ls.initDiff();
  Random::seed(9);
  int nulls = 0;
  for (int i = 0; i < 400; i++) {
    coupleFlip mv = m->nextChoice();
    if (mv.p == mv.v->infoCurrent) nulls++;
  }
  EXPECT_GT(nulls, 120);
  EXPECT_LT(nulls, 280);
  // Each -alea call counts as a random walk.
  EXPECT_EQ(m->getNbAleaTry(), 400);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "localsearch/LocalSearchTools.h"
#include "network/Random.h"
#include "propagation/LocalConsistancyAC.h"
#include "unit/localsearch/LsNet.h"

using namespace lsnet;

namespace {

struct Shape {
  const char* name;
  int vars, dom, bin, ter;
  double tight;
};

const Shape shapes[] = {
    {"sparse", 8, 4, 10, 2, 0.25},
    {"dense", 6, 5, 14, 4, 0.45},
    {"two-values", 10, 2, 12, 3, 0.3},
    {"wide", 5, 9, 6, 2, 0.2},
};

TEST(LocalSearchTools, InitDiffMatchesTheInterpretation) {
  std::mt19937 rng(1);
  for (const Shape& s : shapes) {
    Net n = randomNet(rng, s.vars, s.dom, s.bin, s.ter, s.tight);
    LocalSearchTools ls(n.cons, n.vars, n.maxArity);
    Random::seed(7);
    for (int round = 0; round < 5; round++) {
      ls.initCompleteInterpretation();
      ls.initDiff();
      expectStateExact(&ls, s.name);
      EXPECT_EQ(ls.maxSatTmp, ls.currentMaxSat);
      EXPECT_LE(ls.maxSat, ls.currentMaxSat);
    }
  }
}

// Long random flip sequences: after every flip the incremental state equals
// the one recomputed from scratch.
TEST(LocalSearchTools, RandomFlipsKeepTheStateExact) {
  std::mt19937 rng(2);
  for (const Shape& s : shapes) {
    Net n = randomNet(rng, s.vars, s.dom, s.bin, s.ter, s.tight);
    LocalSearchTools ls(n.cons, n.vars, n.maxArity);
    Random::seed(3);
    ls.initCompleteInterpretation();
    ls.initDiff();
    std::uniform_int_distribution<int> pv(0, s.vars - 1);
    for (int f = 0; f < 3000; f++) {
      Variable* x = n.vars[pv(rng)];
      InfoValueVar* a = x->infoVal[rng() % x->sizeDom];
      ls.flips(x, a, f);
      ls.update_statistics_end_flip();
      if (f % 50 == 0 || f > 2950)
        expectStateExact(&ls, std::string(s.name) + " flip " + std::to_string(f));
    }
    expectStateExact(&ls, s.name);
    EXPECT_EQ(ls.nbFlipsPerform, 3000);
  }
}

// checkCounters, the recomputation behind the VANTOR_CHECK_LS switch: silent
// on the state the flips keep, and it names each kind of damage a faulty
// update could leave (the first disagreement found).
TEST(LocalSearchTools, CheckCountersNamesEachKindOfDamage) {
  struct Damage {
    const char* name;
    const char* says;
    std::function<void(LocalSearchTools&, Net&)> apply;
  };
  const Damage damages[] = {
      {"diff", "diff of X", [](LocalSearchTools&, Net& n) { n.vars[0]->infoVal[1]->diff++; }},
      {"bit", "bit of ",
       [](LocalSearchTools&, Net& n) {
         Constraint* c = n.cons[0];
         unsigned k = c->scope[1]->infoVal[0]->header.prop;
         c->tabBit[1].set(k, !c->tabBit[1].get(k));
       }},
      {"cost", "cost ", [](LocalSearchTools& ls, Net&) { ls.currentMaxSat++; }},
      {"dropped", "is falsified but not listed", [](LocalSearchTools& ls, Net&) { ls.numFalse--; }},
      {"stale position", "is listed but holds",
       [](LocalSearchTools& ls, Net& n) {
         for (Constraint* c : n.cons)
           if (c->wherefalse < 0 || c->wherefalse >= ls.numFalse ||
               ls.falseCont[c->wherefalse] != c) {
             // A satisfied constraint pointing at a listed slot.
             ls.falseCont[0] = c;
             c->wherefalse = 0;
             return;
           }
       }},
  };
  for (const Damage& d : damages) {
    std::mt19937 rng(5);
    Net n = randomNet(rng, 8, 4, 12, 2, 0.3);
    LocalSearchTools ls(n.cons, n.vars, n.maxArity);
    Random::seed(11);
    ls.initCompleteInterpretation();
    ls.initDiff();
    for (int f = 0; f < 200; f++) {
      Variable* x = n.vars[rng() % n.vars.size()];
      ls.flips(x, x->infoVal[rng() % x->sizeDom], f);
    }
    uint64_t checks = Constraint::nbChecks;
    ASSERT_EQ(ls.checkCounters(), "") << d.name;
    ASSERT_GT(ls.numFalse, 0) << d.name;
    d.apply(ls, n);
    std::string why = ls.checkCounters();
    EXPECT_NE(why.find(d.says), std::string::npos) << d.name << ": " << why;
    EXPECT_EQ(Constraint::nbChecks, checks) << d.name;
  }
}

TEST(LocalSearchTools, FlipToTheCurrentValueOnlyCountsAndStamps) {
  std::mt19937 rng(4);
  Net n = randomNet(rng, 6, 4, 10, 2, 0.4);
  LocalSearchTools ls(n.cons, n.vars, n.maxArity);
  Random::seed(1);
  ls.initCompleteInterpretation();
  ls.initDiff();
  std::vector<int> diffs;
  for (Variable* x : n.vars)
    for (int i = 0; i < x->sizeDom; i++) diffs.push_back(x->infoVal[i]->diff);
  std::vector<Constraint*> before(ls.falseCont, ls.falseCont + ls.numFalse);
  int cost = ls.currentMaxSat;
  Variable* x = n.vars[2];
  ls.flips(x, x->infoCurrent, 1234);
  EXPECT_EQ(ls.nbFlipsPerform, 1);
  EXPECT_EQ(x->infoCurrent->header.changed, 1234u);
  EXPECT_EQ(ls.currentMaxSat, cost);
  EXPECT_EQ(std::vector<Constraint*>(ls.falseCont, ls.falseCont + ls.numFalse), before);
  size_t k = 0;
  for (Variable* y : n.vars)
    for (int i = 0; i < y->sizeDom; i++) EXPECT_EQ(y->infoVal[i]->diff, diffs[k++]);
}

// The flip counter and the stamps go on past 2^31 and 2^32: a long run
// neither reads a negative number of flips nor reuses old stamps.
TEST(LocalSearchTools, FlipCounterAndStampsPassThirtyTwoBits) {
  std::mt19937 rng(4);
  Net n = randomNet(rng, 6, 4, 10, 2, 0.4);
  LocalSearchTools ls(n.cons, n.vars, n.maxArity);
  Random::seed(1);
  ls.initCompleteInterpretation();
  ls.initDiff();
  ls.nbFlipsPerform = 2147483646;  // INT32_MAX - 1
  const int64_t big = (1LL << 32) + 5;
  for (int f = 0; f < 4; f++) {
    Variable* x = n.vars[f];
    InfoValueVar* a = x->infoVal[(f + 1) % x->sizeDom];
    ls.flips(x, a, big + f);
    EXPECT_EQ(a->getChanged(), (uint64_t)(big + f));
  }
  EXPECT_EQ(ls.getNbFlips(), 2147483650LL);
  // The repair flip stamps with the counter itself.
  Variable* y = n.vars[5];
  InfoValueVar* b = y->infoVal[(y->infoCurrent->header.posInVar + 1) % y->sizeDom];
  ls.nbFlipsPerform = (1LL << 33) + 1;
  ls.flipUpdateDiff(y, b);
  EXPECT_EQ(b->getChanged(), (uint64_t)((1LL << 33) + 1));
  EXPECT_EQ(ls.getNbFlips(), (1LL << 33) + 2);
  expectStateExact(&ls, "after flips numbered past 2^32");
}

// Boundary hits of a variable and of the whole search go on past 2^31: a
// variable found once more is not counted as a new boundary variable.
TEST(LocalSearchTools, BoundaryCountsPassThirtyTwoBits) {
  // x = 0 and y = 0 violate the only constraint; both take part in it.
  Net n;
  Variable* x = makeVar(n, {0, 1});
  Variable* y = makeVar(n, {0, 1});
  Variable* sc[2] = {x, y};
  RelationExtBin* r = new RelationExtBin("r00b", 0, 1, 0, 1, true);
  int t[2] = {0, 0};
  r->addTuple(t);
  addCons(n, new ConstraintExtBin("c00b", sc, r, 2, 960));
  Constraint::buildStampTable();
  LocalSearchTools ls(n.cons, n.vars, 2);
  x->selectValue(x->positionDom(0));
  y->selectValue(y->positionDom(0));
  ls.initDiff();
  ASSERT_EQ(ls.numFalse, 1);
  x->score = 2147483647;  // INT32_MAX
  y->score = 0;
  ls.nbBoundaries = 4294967295LL;
  EXPECT_TRUE(ls.increaseVariableBoundary());  // y is new
  EXPECT_FALSE(ls.increaseVariableBoundary());
  EXPECT_EQ(x->score, 2147483649LL);
  EXPECT_EQ(y->score, 2);
  EXPECT_EQ(ls.getNbVarBoundaries(), 1);
  EXPECT_EQ(ls.getNbBoundaries(), 4294967299LL);
}

// Decisions at the current values, propagation, refutations and
// backtracks as the hybrid solver makes them, with flips in between: after
// every repair the state equals the recomputed one on the live domains.
TEST(LocalSearchTools, RepairAfterPropagationAndBacktrackKeepsTheStateExact) {
  std::mt19937 rng(5);
  for (const Shape& s : shapes) {
    Net n = randomNet(rng, s.vars, s.dom, s.bin, s.ter, s.tight);
    LocalConsistancyAC ac(n.cons, n.vars, n.maxArity, n.maxDom);
    if (ac.init(false) == 1) continue;
    LocalSearchTools ls(n.cons, n.vars, n.maxArity);
    Random::seed(11);
    ls.initCompleteInterpretation();
    ls.initDiff();
    std::vector<Variable*> stack;
    std::uniform_int_distribution<int> pv(0, s.vars - 1);
    int repairs = 0, backtracks = 0;
    for (int step = 0; step < 1500; step++) {
      int op = rng() % 10;
      if (op < 6) {
        // A flip among the live values.
        Variable* x = n.vars[pv(rng)];
        ls.flips(x, x->infoVal[rng() % x->sizeDom], step);
      } else if (op < 9) {
        // Fix a variable at its current value and propagate.
        Variable* x = n.vars[pv(rng)];
        if (x->sizeDom <= 1) continue;
        stack.push_back(x);
        ac.setDiffModified(false);
        ac.pushNewVariable(true, x->infoCurrent->header.posInVar, x);
        bool conflict = ac.propagateDiff();
        while (conflict) {
          ac.lPropagate->drain();
          if (ac.decisionLevel == 0) break;
          ac.cancelUntilDiff(ac.decisionLevel - 1);
          Variable* y = stack.back();
          stack.pop_back();
          y->removeInfoVal(0);
          ac.addNear(y);
          conflict = ac.propagateDiff();
          backtracks++;
        }
        if (conflict) break;  // inconsistent at the root: nothing left to test
        ls.reinitCompleteInterpretation(backtracks > 0);
        repairs++;
      } else if (ac.decisionLevel > 0) {
        // Backtrack some levels.
        int to = rng() % ac.decisionLevel;
        ac.cancelUntilDiff(to);
        stack.resize(to);
        ls.reinitCompleteInterpretation(true);
        backtracks++;
      }
      expectStateExact(&ls, std::string(s.name) + " step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
    EXPECT_GT(repairs, 0) << s.name;
  }
}

// With x in every falsified constraint, x is counted once as a boundary
// variable however often it is found.
TEST(LocalSearchTools, BoundaryVariableCountedOnce) {
  Net n;
  std::vector<int> vals{0, 1};
  Variable* x = makeVar(n, vals);
  Variable* y = makeVar(n, vals);
  Variable* z = makeVar(n, vals);
  for (Variable* w : {y, z}) {
    Variable* sc[2] = {x, w};
    RelationExtBin* r = new RelationExtBin("eq", 0, 1, 0, 1, true);
    int t0[2] = {0, 0}, t1[2] = {1, 1};
    r->addTuple(t0);
    r->addTuple(t1);
    addCons(n, new ConstraintExtBin("ne" + w->name, sc, r, 2, (int)n.cons.size()));
  }
  Constraint::buildStampTable();
  LocalSearchTools ls(n.cons, n.vars, 2);
  for (Variable* v : n.vars) v->selectValue(v->positionDom(0));
  ls.initDiff();
  ASSERT_EQ(ls.numFalse, 2);
  int sx = x->score, sy = y->score;
  EXPECT_TRUE(ls.increaseVariableBoundary());
  EXPECT_FALSE(ls.increaseVariableBoundary());
  EXPECT_FALSE(ls.increaseVariableBoundary());
  EXPECT_EQ(ls.nbVarBoundaries, 1);
  EXPECT_EQ(ls.nbBoundaries, 3);
  EXPECT_EQ(x->score, sx + 3);
  EXPECT_EQ(y->score, sy);
}

// Constraints added after construction get bit tables and room in the
// falsified set; removed ones no longer count.
TEST(LocalSearchTools, AddedAndRemovedConstraints) {
  std::mt19937 rng(6);
  Net n = randomNet(rng, 6, 3, 8, 2, 0.5);
  std::vector<Constraint*> first(n.cons.begin(), n.cons.begin() + 2);
  LocalSearchTools ls(first, n.vars, n.maxArity);
  for (size_t i = 2; i < n.cons.size(); i++) ls.addConstraint(n.cons[i]);
  Random::seed(2);
  ls.initCompleteInterpretation();
  ls.initDiff();
  expectStateExact(&ls, "after adds");
  for (int f = 0; f < 500; f++) {
    Variable* x = n.vars[rng() % n.vars.size()];
    ls.flips(x, x->infoVal[rng() % x->sizeDom], f);
  }
  expectStateExact(&ls, "after flips");
  Constraint* gone = n.cons[3];
  ls.removeConstraint(gone);
  EXPECT_EQ(ls.vecCont.size(), n.cons.size() - 1);
  EXPECT_EQ(std::count(ls.vecCont.begin(), ls.vecCont.end(), gone), 0);
}

// A flip reads copies of what each binary constraint of the variable holds,
// slot by slot of the variable's constraint list.  Taking a constraint out
// of its variables' lists moves another into its slot, and putting it back
// appends it: the flips that follow must use the constraint now in each
// slot.
TEST(LocalSearchTools, ConstraintListsChangedBetweenFlips) {
  std::mt19937 rng(12);
  Net n = randomNet(rng, 6, 4, 14, 0, 0.4);
  LocalSearchTools ls(n.cons, n.vars, n.maxArity);
  Random::seed(5);
  ls.initCompleteInterpretation();
  ls.initDiff();
  auto walk = [&](int from, const std::string& where) {
    for (int f = from; f < from + 300; f++) {
      Variable* x = n.vars[rng() % n.vars.size()];
      ls.flips(x, x->infoVal[rng() % x->sizeDom], f);
    }
    expectStateExact(&ls, where);
  };
  walk(0, "before");
  // A binary constraint that is not the last of its first variable's list.
  Constraint* gone = nullptr;
  for (Constraint* c : n.cons) {
    Variable* x = c->scope[0];
    if (c->arity == 2 && x->vecCont[x->nbLink - 1] != c) {
      gone = c;
      break;
    }
  }
  ASSERT_NE(gone, nullptr);
  for (int k = 0; k < 2; k++) gone->scope[k]->delContraint(gone);
  ls.removeConstraint(gone);
  ls.initDiff();
  expectStateExact(&ls, "after the removal");
  walk(300, "flips after the removal");
  for (int k = 0; k < 2; k++) gone->scope[k]->addConstraint(gone, k);
  ls.addConstraint(gone);
  ls.initDiff();
  walk(600, "flips after the return");
}

// N-ary tables under both semantics, whose tuples also hold values outside
// the domains, over positions of every kind: small domains with gaps (one
// word of candidates), a domain of more than 63 values and a value range
// wider than the per-value tables (candidate by candidate).  Random flips
// and domain changes keep the state equal to the one recomputed.
TEST(LocalSearchTools, NaryTablesOverEveryKindOfPosition) {
  for (bool conflictSemantic : {false, true}) {
    std::mt19937 rng(conflictSemantic ? 21 : 22);
    Net n;
    makeVar(n, {-4, -1, 0, 3, 5});
    makeVar(n, {0, 1, 2, 3});
    std::vector<int> wide;
    for (int v = 0; v < 70; v++) wide.push_back(2 * v);
    makeVar(n, wide);
    makeVar(n, {0, 7, 5000});
    makeVar(n, {-2, -1, 0, 1, 2});
    const int scopes[][3] = {{0, 1, 4}, {0, 2, 1}, {3, 4, 0}, {1, 3, 2}};
    int id = 900;
    for (const auto& sc3 : scopes) {
      Variable* sc[3] = {n.vars[sc3[0]], n.vars[sc3[1]], n.vars[sc3[2]]};
      RelationExtN* r = new RelationExtN("N" + std::to_string(id), 3, conflictSemantic);
      for (int k = 0; k < 60; k++) {
        int t[3];
        for (int p = 0; p < 3; p++) {
          Variable* x = sc[p];
          // One value in eight is outside the domain.
          t[p] = rng() % 8 == 0 ? x->maxValDom + 1 + (int)(rng() % 3)
                                : x->records[rng() % x->initSize].dom;
        }
        r->addTuple(t);
      }
      r->sortTabTuple();
      addCons(n, new ConstraintExtN("cn" + std::to_string(id), sc, r, 3, id));
      id++;
    }
    Constraint::buildStampTable();
    LocalSearchTools ls(n.cons, n.vars, n.maxArity);
    Random::seed(9);
    ls.initCompleteInterpretation();
    ls.initDiff();
    std::string sem = conflictSemantic ? "conflicts" : "supports";
    for (int f = 0; f < 1500; f++) {
      Variable* x = n.vars[rng() % n.vars.size()];
      ls.flips(x, x->infoVal[rng() % x->sizeDom], f);
      if (f % 100 == 0) expectStateExact(&ls, sem + " flip " + std::to_string(f));
    }
    // A domain without its last live values: the candidates left are
    // updated one by one.
    Variable* cut = n.vars[0];
    cut->pushSize();
    cut->removeInfoVal(cut->sizeDom - 1);
    if (cut->infoCurrent->header.posInVar >= (unsigned)cut->sizeDom)
      ls.flips(cut, cut->infoVal[0], 1500);
    ls.initDiff();
    for (int f = 1501; f < 2000; f++) {
      Variable* x = n.vars[rng() % n.vars.size()];
      ls.flips(x, x->infoVal[rng() % x->sizeDom], f);
    }
    expectStateExact(&ls, sem + " after the cut");
  }
}

TEST(LocalSearchTools, ScoreRL) {
  std::mt19937 rng(8);
  Net n = randomNet(rng, 6, 3, 10, 0, 0.6);
  LocalSearchTools ls(n.cons, n.vars, n.maxArity);
  ls.initScoreRL();
  for (Constraint* c : n.cons) EXPECT_EQ(c->scoreRL, (int)n.cons.size());
  Random::seed(4);
  ls.initCompleteInterpretation();
  ls.initDiff();
  ASSERT_GT(ls.numFalse, 0);
  ls.updateScoreRL();
  for (Constraint* c : n.cons) {
    bool f = std::find(ls.falseCont, ls.falseCont + ls.numFalse, c) != ls.falseCont + ls.numFalse;
    EXPECT_EQ(c->scoreRL, f ? std::min(ls.numFalse, (int)n.cons.size()) : (int)n.cons.size());
  }
}

}  // namespace

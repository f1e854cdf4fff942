// The MAC solver over the network's own constraint classes: binary bit
// matrices with residual supports, n-ary tuple tries and all-different.
#include <gtest/gtest.h>

#include <random>

#include "network/constraints/AllDiff.h"
#include "network/constraints/ConstraintExtBin.h"
#include "network/constraints/ConstraintExtN.h"
#include "network/relations/RelationExtBin.h"
#include "network/relations/RelationExtN.h"
#include "search/CompleteSolver.h"
#include "support/Nets.h"

using namespace support;

namespace {

// Builds a binary extension relation sized one past the largest first value by one past the
// largest second value, so values index from 0; pairs {(0,2),(1,0)} give a 2-by-3 matrix. Every
// pair is added as a tuple, with `conflicts` choosing whether the tuples are forbidden or allowed.
// The constraint is appended to net.cons, and maxArity is raised to at least 2.
void addBinary(Net& net, Variable* x, Variable* y, bool conflicts,
               const std::vector<std::pair<int, int>>& pairs) {
  int mx = 0, my = 0;
  for (auto& p : pairs) {
    mx = std::max(mx, p.first);
    my = std::max(my, p.second);
  }
  // The names and the constraint's last argument all come from the count taken before push_back,
  // so successive calls give R0/C0 with index 0, then R1/C1 with index 1, and so on.
  std::string name = "R" + std::to_string(net.cons.size());
  RelationExtBin* r = new RelationExtBin(name, mx + 1, my + 1, conflicts);
  for (auto& p : pairs) {
    int t[2] = {p.first, p.second};
    r->addTuple(t);
  }
  Variable* sc[2] = {x, y};
  net.cons.push_back(
      new ConstraintExtBin("C" + std::to_string(net.cons.size()), sc, r, 2, (int)net.cons.size()));
  net.maxArity = std::max(net.maxArity, 2);
}

// Builds an n-ary extension relation over the variables of `sc` in their given order. The tuples
// are sorted with sortTabTuple once all of them are in, and only then is the constraint built over
// the relation.
void addNary(Net& net, std::vector<Variable*> sc, bool conflicts,
             const std::vector<std::vector<int>>& tuples) {
  int ar = (int)sc.size();
  RelationExtN* r = new RelationExtN("R" + std::to_string(net.cons.size()), ar, conflicts);
  for (auto t : tuples) r->addTuple(t.data());
  r->sortTabTuple();
  net.cons.push_back(new ConstraintExtN("C" + std::to_string(net.cons.size()), sc.data(), r, ar,
                                        (int)net.cons.size()));
  net.maxArity = std::max(net.maxArity, ar);
}

// Random binary conflict matrices plus random ternary and 4-ary tables
// (supports or conflicts) and, every third seed, an all-different.
Net randomMixed(unsigned seed) {
  // Every random choice comes from this generator, so a given seed always yields the same network;
  // TwoRunsGiveIdenticalCounters depends on this.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Net net;
  // The seed sets the sizes: seed 7 gives n = 6 + 1 = 7 variables with d = 3 + 1 = 4 values each,
  // 0..3.
  int n = 6 + seed % 3, d = 3 + seed % 2;
  for (int i = 0; i < n; i++) net.addVarRange(0, d - 1);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      // Each pair of variables gets a binary conflict constraint with probability 0.45.
      if (u(rng) > 0.45) continue;
      std::vector<std::pair<int, int>> pairs;
      for (int a = 0; a < d; a++)
        for (int b = 0; b < d; b++)
          if (u(rng) < 0.3) pairs.push_back({a, b});
      // A matrix with no drawn pair forbids (0,0) instead, so each conflict relation holds at
      // least one tuple.
      if (pairs.empty()) pairs.push_back({0, 0});
      addBinary(net, net.vars[i], net.vars[j], true, pairs);
    }
  // The three n-ary constraints are, in order: arity 3 with supports (k = 0), arity 4 with
  // conflicts (k = 1) and arity 3 with supports (k = 2).
  for (int k = 0; k < 3; k++) {
    int ar = 3 + k % 2;
    std::vector<Variable*> sc;
    // Variables are drawn until ar distinct ones are found; n is at least 6, so four distinct
    // variables always exist.
    while ((int)sc.size() < ar) {
      Variable* x = net.vars[rng() % n];
      if (std::find(sc.begin(), sc.end(), x) == sc.end()) sc.push_back(x);
    }
    bool conflicts = k % 2 == 1;
    std::vector<std::vector<int>> tuples;
    std::vector<int> t(ar, 0);
    // Walks all d^ar tuples in lexicographic order, like an odometer that counts up at the last
    // position and carries to the left. With d = 3, the tuple (0,0,2) becomes (0,1,0). Once the
    // carry runs past position 0, every tuple has been visited.
    for (;;) {
      // Conflict tables keep about one tuple in five, support tables about three in five.
      if (u(rng) < (conflicts ? 0.2 : 0.6)) tuples.push_back(t);
      int p = ar - 1;
      while (p >= 0 && ++t[p] == d) t[p--] = 0;
      if (p < 0) break;
    }
    if (tuples.empty()) tuples.push_back(std::vector<int>(ar, 0));
    addNary(net, sc, conflicts, tuples);
  }
  // Only seeds divisible by 3 add the all-different, and it always covers the first three
  // variables.
  if (seed % 3 == 0) {
    Variable* sc[3] = {net.vars[0], net.vars[1], net.vars[2]};
    net.cons.push_back(new AllDiff("AD", sc, 3, (int)net.cons.size()));
  }
  return net;
}

// Reads each variable's infoVal[0]->dom in net.vars order, which is the order satisfies() expects.
// The tests call it only after search returned 1.
std::vector<int> solutionOf(const Net& net) {
  std::vector<int> a;
  for (Variable* x : net.vars) a.push_back(x->infoVal[0]->dom);
  return a;
}

}  // namespace

// The solver's code is compared with exhaustive search over 90 seeds: 1 means satisfiable, 2 means
// unsatisfiable. SCOPED_TRACE names the seed of any failure.
TEST(MacOverNetworkClasses, DecidesRandomNetworksLikeBruteForce) {
  int sat = 0, unsat = 0;
  for (unsigned seed = 1; seed <= 90; seed++) {
    SCOPED_TRACE(seed);
    Net net = randomMixed(seed);
    bool expect = bruteSat(net.vars, net.cons);
    // The constraints are passed together with the vars and maxArity that the add* helpers kept up
    // to date.
    CompleteSolver s(net.cons, net.vars, net.maxArity, 4);
    // The stderr output of the verbose search is captured and thrown away, so only the result is
    // checked.
    testing::internal::CaptureStderr();
    int r = s.search(true);  // with the preprocessing of the conflict tables
    testing::internal::GetCapturedStderr();
    // ASSERT stops at the first disagreement, because the later checks would mean nothing after
    // it.
    ASSERT_EQ(r, expect ? 1 : 2);
    if (r == 1) {
      sat++;
      EXPECT_TRUE(satisfies(net.cons, net.vars, solutionOf(net)));
    } else {
      unsat++;
    }
  }
  // Both answers must occur for the comparison to mean anything.
  EXPECT_GT(sat, 5);
  EXPECT_GT(unsat, 5);
}

// N-ary tables listing values 0..2 only, over variables whose domains reach
// outside that box on both sides, with both semantics: the counting cuts of
// the revision may keep values, the answers stay those of brute force.
TEST(MacOverNetworkClasses, NaryTablesNarrowerThanTheDomains) {
  // Each variable keeps each value of -1..3 with probability 0.7, and an empty domain becomes {1}.
  // The tables only list values 0..2, so -1 and 3 can never appear in a tuple.
  int sat = 0, unsat = 0;
  for (unsigned seed = 1; seed <= 150; seed++) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    Net net;
    int n = 4 + seed % 3;
    for (int i = 0; i < n; i++) {
      std::vector<int> d;
      for (int v = -1; v <= 3; v++)
        if (u(rng) < 0.7) d.push_back(v);
      if (d.empty()) d.push_back(1);
      net.addVar(d);
    }
    // One to three constraints per seed; as seed + k alternates, the arity switches between 3 and
    // 4 and the semantics between supports and conflicts.
    int nbCons = 1 + seed % 3;
    for (int k = 0; k < nbCons; k++) {
      int ar = 3 + (seed + k) % 2;
      std::vector<Variable*> sc;
      while ((int)sc.size() < ar) {
        Variable* x = net.vars[rng() % n];
        if (std::find(sc.begin(), sc.end(), x) == sc.end()) sc.push_back(x);
      }
      bool conflicts = (seed + k) % 2 == 1;
      double keep = conflicts ? 0.3 : 0.5;
      std::vector<std::vector<int>> tuples;
      std::vector<int> t(ar, 0);
      for (;;) {
        if (u(rng) < keep) tuples.push_back(t);
        int p = ar - 1;
        while (p >= 0 && ++t[p] == 3) t[p--] = 0;
        if (p < 0) break;
      }
      // An empty table is replaced by the single tuple of ones.
      if (tuples.empty()) tuples.push_back(std::vector<int>(ar, 1));
      addNary(net, sc, conflicts, tuples);
    }
    bool expect = bruteSat(net.vars, net.cons);
    CompleteSolver s(net.cons, net.vars, net.maxArity, 5);
    int r = s.search(false);
    ASSERT_EQ(r, expect ? 1 : 2);
    if (r == 1) {
      sat++;
      EXPECT_TRUE(satisfies(net.cons, net.vars, solutionOf(net)));
    } else {
      unsat++;
    }
  }
  EXPECT_GT(sat, 10);
  EXPECT_GT(unsat, 10);
}

// Counters of two runs on two identical networks, with and without the
// preprocessing.
TEST(MacOverNetworkClasses, TwoRunsGiveIdenticalCounters) {
  // For each verbosity, two runs are made on networks built identically. Their decision and check
  // counters and their solutions must match, which shows the search makes no choice outside the
  // seeds.
  for (bool verb : {false, true}) {
    std::vector<std::pair<int, uint64_t>> runs;
    std::vector<std::vector<int>> solutions;
    for (int k = 0; k < 2; k++) {
      Net net = randomMixed(7777);
      // A larger binary part so that the search has work to do.
      std::mt19937 rng(99);
      int n0 = (int)net.vars.size();
      for (int i = 0; i < 14; i++) net.addVarRange(0, 5);
      for (int i = 0; i < 60; i++) {
        // The indices are offset by n0, so the extra constraints link only the new variables. A
        // draw with a == b is skipped, so fewer than 60 are added, and the same pair may be drawn
        // twice.
        int a = n0 + rng() % 14, b = n0 + rng() % 14;
        if (a == b) continue;
        std::vector<std::pair<int, int>> pairs;
        for (int x = 0; x < 6; x++)
          for (int y = 0; y < 6; y++)
            if (rng() % 100 < 30) pairs.push_back({x, y});
        addBinary(net, net.vars[a], net.vars[b], true, pairs);
      }
      CompleteSolver s(net.cons, net.vars, net.maxArity, 6);
      // nbChecks is a static counter that grows across runs, so each run records the difference
      // from its starting value.
      uint64_t c0 = Constraint::nbChecks;
      testing::internal::CaptureStderr();
      int r = s.search(verb);
      testing::internal::GetCapturedStderr();
      runs.push_back({s.getLocalConsistancyAC()->getNbDecision(), Constraint::nbChecks - c0});
      // An empty vector stands for a run that found no solution, so that the two runs' outcomes
      // can still be compared.
      solutions.push_back(r == 1 ? solutionOf(net) : std::vector<int>{});
    }
    EXPECT_EQ(runs[0], runs[1]) << "verb " << verb;
    EXPECT_EQ(solutions[0], solutions[1]);
    // Both counters must be positive, so the equality above cannot be met by two idle runs.
    EXPECT_GT(runs[0].first, 0);
    EXPECT_GT(runs[0].second, 0u);
  }
}

// Centrality choice with storage kept across calls: the compressed graph it
// builds, and its picks over a long sequence of components of changing
// size, some coming back, against a graph built afresh for every call (the
// choice must not move: it fixes the compiler's decision order).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/betweenness_centrality.hpp>

#include "compilation/CentralityWrtSetOfVars.h"
#include "compilation/ComponentGraph.h"
#include "support/Nets.h"

namespace {

using support::Net;

std::vector<std::pair<uint32_t, uint32_t>> edgeList(const ComponentGraph& g) {
  std::vector<std::pair<uint32_t, uint32_t>> r;
  auto es = edges(g);
  for (auto it = es.first; it != es.second; ++it) r.push_back({source(*it, g), target(*it, g)});
  return r;
}

std::vector<uint32_t> row(const ComponentGraph& g, uint32_t u) {
  std::vector<uint32_t> r;
  auto es = out_edges(u, g);
  for (auto it = es.first; it != es.second; ++it) {
    EXPECT_EQ(source(*it, g), u);
    r.push_back(target(*it, g));
  }
  EXPECT_EQ(r.size(), out_degree(u, g));
  return r;
}

TEST(ComponentGraph, RowsSortedEdgesOnceAndRefillsClean) {
  ComponentGraph g;
  // Star around 2 plus 0-4, given by ascending smaller end.
  g.reset(5);
  g.addEdge(0, 2);
  g.addEdge(0, 4);
  g.addEdge(1, 2);
  g.addEdge(2, 3);
  g.addEdge(2, 4);
  g.finish();
  using R = std::vector<uint32_t>;
  EXPECT_EQ(row(g, 0), (R{2, 4}));
  EXPECT_EQ(row(g, 1), (R{2}));
  EXPECT_EQ(row(g, 2), (R{0, 1, 3, 4}));
  EXPECT_EQ(row(g, 3), (R{2}));
  EXPECT_EQ(row(g, 4), (R{0, 2}));
  using E = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(edgeList(g), (E{{0, 2}, {0, 4}, {1, 2}, {2, 3}, {2, 4}}));
  EXPECT_EQ(num_edges(g), 5u);

  // A smaller graph in the same storage: nothing of the first one shows.
  g.reset(3);
  g.addEdge(1, 2);
  g.finish();
  EXPECT_EQ(num_vertices(g), 3u);
  EXPECT_EQ(row(g, 0), R{});
  EXPECT_EQ(row(g, 1), (R{2}));
  EXPECT_EQ(row(g, 2), (R{1}));
  EXPECT_EQ(edgeList(g), (E{{1, 2}}));

  g.reset(4);  // no edge at all
  g.finish();
  EXPECT_TRUE(edgeList(g).empty());
  EXPECT_EQ(row(g, 3), R{});
}

// The choice computed on a graph built afresh: Boost's adjacency list with
// one sorted edge set per vertex, edge {i, j} (i < j) when a non-universal
// constraint of vecVar[i] holds vecVar[j] and vecVar[j] is not fixed.
Variable* freshPick(const std::vector<Variable*>& vs, bool mode) {
  size_t n = vs.size();
  if (n < 3) return vs[0]->sizeDom < vs[1]->sizeDom ? vs[0] : vs[1];
  typedef boost::adjacency_list<boost::setS, boost::vecS, boost::undirectedS> G;
  G g(n);
  std::vector<double> w(n, 0.0);
  for (size_t i = 0; i < n; i++)
    for (int k = 0; k < vs[i]->nbLink; k++) {
      Constraint* c = vs[i]->vecCont[k];
      if (c->isuniversal != -1) continue;
      w[i] += c->score;
      for (int p = 0; p < c->arity; p++) {
        auto at = std::find(vs.begin(), vs.end(), c->scope[p]);
        size_t j = (size_t)(at - vs.begin());
        if (j > i && j < n && c->scope[p]->sizeDom > 1) boost::add_edge(i, j, g);
      }
    }
  std::vector<double> cent(n, 0.0);
  boost::brandes_betweenness_centrality(g, boost::centrality_map(boost::make_iterator_property_map(
                                               cent.begin(), get(boost::vertex_index, g))));
  double best = -1;
  Variable* chosen = vs[0];
  for (size_t i = 0; i < n; i++) {
    double s = mode ? w[i] / vs[i]->sizeDom * cent[i] : cent[i];
    if (s > best) {
      best = s;
      chosen = vs[i];
    }
  }
  return chosen;
}

TEST(CentralityChoice, ReusedStorageChoosesAsAFreshGraph) {
  // 30 variables, binary and ternary constraints with scores; components
  // are random subsets in random order, growing and shrinking, with some
  // variables fixed and some constraints universal meanwhile.
  std::mt19937 rng(11);
  Net net;
  for (int i = 0; i < 30; i++) net.addVarRange(0, 1 + i % 4);
  auto any = [](const int*) { return true; };
  for (int k = 0; k < 45; k++) {
    int a = rng() % 30, b = rng() % 30, c = rng() % 30;
    if (a == b || b == c || a == c) continue;
    Constraint* x = k % 3 ? net.add({net.vars[a], net.vars[b]}, any)
                          : net.add({net.vars[a], net.vars[b], net.vars[c]}, any);
    x->score = 1 + rng() % 4;
  }
  // A state: the component's list, the fixed variables, the universal
  // constraints.  A third of the rounds come back to an earlier state, as
  // is, with its list reordered, or with one more constraint universal:
  // the remembered centralities must serve the first only.
  struct State {
    std::vector<Variable*> vs;
    std::vector<Variable*> fixed;
    std::vector<Constraint*> univ;
  };
  std::vector<State> seen;
  CentralityWrtSetOfVars kept;
  int differentPicks = 0;
  Variable* last = nullptr;
  for (int round = 0; round < 600; round++) {
    State st;
    int kind = seen.empty() ? 0 : rng() % 6;
    if (kind >= 3) {
      st = seen[rng() % seen.size()];
      if (kind == 4) std::shuffle(st.vs.begin(), st.vs.end(), rng);
      if (kind == 5) st.univ.push_back(net.cons[rng() % net.cons.size()]);
    } else {
      st.vs = net.vars;
      std::shuffle(st.vs.begin(), st.vs.end(), rng);
      st.vs.resize(2 + rng() % 29);
      for (Variable* v : net.vars)
        if (rng() % 6 == 0) st.fixed.push_back(v);
      for (Constraint* c : net.cons)
        if (rng() % 8 == 0) st.univ.push_back(c);
      seen.push_back(st);
    }
    for (Variable* v : st.fixed) v->sizeDom = 1;
    for (Constraint* c : st.univ) c->isuniversal = 0;
    for (bool mode : {false, true}) {
      Variable* want = freshPick(st.vs, mode);
      Variable* got = kept.selectVariableCentrality(st.vs, mode);
      ASSERT_EQ(got, want) << "round " << round << " kind " << kind << " mode " << mode << " size "
                           << st.vs.size();
      differentPicks += got != last;
      last = got;
    }
    for (Variable* v : st.fixed) v->sizeDom = v->initSize;
    for (Constraint* c : st.univ) c->isuniversal = -1;
  }
  EXPECT_GT(differentPicks, 100);  // the sequence really moves the choice
}

TEST(CentralityChoice, RememberedGraphServesOnlyTheSameEdges) {
  // Two paths over x0..x4 with the same number of neighbours per vertex:
  // x0-x1-x2-x3-x4 (centre x2) and x0-x3-x1-x2-x4 (centre x1).  Each is
  // switched on by making the other's constraints universal; one chooser
  // sees them in turn and must not take one for the other.
  Net net;
  for (int i = 0; i < 5; i++) net.addVarRange(0, 2);
  auto ne = [](const int* t) { return t[0] != t[1]; };
  auto edge = [&](int a, int b) { return net.add({net.vars[a], net.vars[b]}, ne); };
  std::vector<Constraint*> a = {edge(0, 1), edge(2, 3), edge(3, 4)};
  std::vector<Constraint*> b = {edge(0, 3), edge(3, 1), edge(2, 4)};
  edge(1, 2);  // in both
  auto only = [](std::vector<Constraint*>& on, std::vector<Constraint*>& off) {
    for (Constraint* c : on) c->isuniversal = -1;
    for (Constraint* c : off) c->isuniversal = 0;
  };
  CentralityWrtSetOfVars h;
  for (int round = 0; round < 3; round++) {
    std::vector<Variable*> vs = net.vars;
    only(a, b);
    EXPECT_EQ(h.selectVariableCentrality(vs, false), net.vars[2]);
    only(b, a);
    EXPECT_EQ(h.selectVariableCentrality(vs, false), net.vars[1]);
  }
}

}  // namespace

/*
 * Chooses a decision variable by betweenness centrality. buildGraph numbers the variables of
 * vecVar as vertices through tmpVariable and builds a compressed graph of their non-universal
 * constraints. selectVariableCentrality then optionally weights each vertex and either reuses
 * centralities stored for an identical graph or runs Boost's Brandes algorithm over working arrays
 * kept between calls. describe must run on the freshly built graph, since both the slot and the
 * equality test read described.
 */
#include "compilation/CentralityWrtSetOfVars.h"

#include <algorithm>

#include <boost/graph/betweenness_centrality.hpp>
#include <boost/property_map/property_map.hpp>

#include "compilation/Cache.h"
#include "network/Variable.h"
#include "network/constraints/Constraint.h"

void CentralityWrtSetOfVars::buildGraph(const std::vector<Variable*>& vecVar) {
  uint32_t n = (uint32_t)vecVar.size();
  graph.reset(n);
  // seen is stamped with i + 1, so 0 means not listed yet.
  seen.assign(n, 0);
  for (uint32_t i = 0; i < n; i++) vecVar[i]->tmpVariable = (int)i;

  // Edge {i, j}, i < j, when a non-universal constraint of i's list holds
  // j and j is not fixed.  Each vertex's larger neighbours are given in
  // ascending order, so every row comes out sorted (the order in which the
  // search visits neighbours, and so the order of the sums).
  for (uint32_t i = 0; i < n; i++) {
    Variable* v = vecVar[i];
    upper.clear();
    for (int k = 0; k < v->nbLink; k++) {
      Constraint* c = v->vecCont[k];
      if (c->isuniversal != -1) continue;
      for (int p = 0; p < c->arity; p++) {
        Variable* x = c->scope[p];
        if (x->sizeDom <= 1) continue;
        int j = x->tmpVariable;
        // Only variables of this list carry a valid vertex number.
        if (j <= (int)i || j >= (int)n || vecVar[j] != x || seen[j] == i + 1) continue;
        seen[j] = i + 1;
        upper.push_back((uint32_t)j);
      }
    }
    std::sort(upper.begin(), upper.end());
    for (uint32_t j : upper) graph.addEdge(i, j);
  }
  graph.finish();
}

// The description is n, then rowStart from index 1 (entry 0 is always 0), then heads; equal graphs
// give equal descriptions and so the same slot.
size_t CentralityWrtSetOfVars::describe() {
  described.clear();
  described.push_back(graph.n);

  described.insert(described.end(), graph.rowStart.begin() + 1, graph.rowStart.end());
  described.insert(described.end(), graph.heads.begin(), graph.heads.end());
  return hashword(described.data(), described.size(), 0) % knownSlots;
}

Variable* CentralityWrtSetOfVars::selectVariableCentrality(std::vector<Variable*>& vecVar,
                                                           bool mode) {
  size_t n = vecVar.size();
  // With exactly two variables, the smaller domain wins; on equal sizes vecVar[1] is chosen.
  if (n < 3) return vecVar[0]->sizeDom < vecVar[1]->sizeDom ? vecVar[0] : vecVar[1];

  buildGraph(vecVar);
  weight.assign(mode ? n : 0, 0.0);
  if (mode)
    for (size_t i = 0; i < n; i++) {
      Variable* v = vecVar[i];
      for (int k = 0; k < v->nbLink; k++)
        if (v->vecCont[k]->isuniversal == -1) weight[i] += v->vecCont[k]->score;
    }

  // A bound on the description size; for example n = 1000 with 3000 edges gives 1 + 2000 + 6000 =
  // 8001 ≤ 8192, so the result is kept.
  if (1 + 2 * n + graph.heads.size() > knownMaxWords) {
    computeCentrality(n);
  } else {
    if (known.empty()) known.resize(knownSlots);
    Known& k = known[describe()];
    // The full comparison settles hash collisions; on a mismatch the slot is overwritten with the
    // new graph.
    if (k.graph == described) {
      centrality.assign(k.centrality.begin(), k.centrality.end());
    } else {
      computeCentrality(n);
      k.graph.assign(described.begin(), described.end());
      k.centrality.assign(centrality.begin(), centrality.end());
    }
  }

  double best = -1;
  Variable* chosen = vecVar[0];
  for (size_t i = 0; i < n; i++) {
    // Weighted score: for example weight 6, sizeDom 3 and centrality 2.5 give 5. The strict >
    // keeps the first of equal scores, and best starts at -1 so a score of 0 still replaces the
    // default.
    double s = mode ? weight[i] / vecVar[i]->sizeDom * centrality[i] : centrality[i];
    if (s > best) {
      best = s;
      chosen = vecVar[i];
    }
  }
  return chosen;
}

void CentralityWrtSetOfVars::computeCentrality(size_t n) {
  centrality.assign(n, 0.0);
  // incoming only grows, keeping its inner vectors' capacity across calls; the other arrays are
  // refilled for the n vertices.
  if (incoming.size() < n) incoming.resize(n);
  distance.assign(n, 0.0);
  dependency.assign(n, 0.0);
  pathCount.assign(n, 0);
  boost::typed_identity_property_map<uint32_t> index;
  boost::brandes_betweenness_centrality(
      graph, boost::make_iterator_property_map(centrality.begin(), index),
      boost::dummy_property_map(), boost::make_iterator_property_map(incoming.begin(), index),
      boost::make_iterator_property_map(distance.begin(), index),
      boost::make_iterator_property_map(dependency.begin(), index),
      boost::make_iterator_property_map(pathCount.begin(), index), index);
}

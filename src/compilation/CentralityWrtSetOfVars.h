#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compilation/ComponentGraph.h"

class Variable;

// Decision-variable choice by betweenness centrality in the constraint graph
// of a component, optionally weighted by the dom/wdeg ratio.  The graph and
// the working arrays of the centrality computation live across calls: once
// they have grown to the largest component, a choice allocates nothing but
// the small per-source scratch of Boost's breadth-first search.  A graph
// met again recently gets its centralities without computing them.
class CentralityWrtSetOfVars {
 public:
  // The variable of vecVar lying on the most shortest paths of its
  // component's graph (non-universal constraints only); with mode, the
  // centrality is multiplied by the constraint weight per remaining value.
  // First variable wins ties.  vecVar holds at least two variables.
  Variable* selectVariableCentrality(std::vector<Variable*>& vecVar, bool mode);

 private:
  // Graph of the variables of vecVar (vertex i is vecVar[i]).
  void buildGraph(const std::vector<Variable*>& vecVar);
  // Betweenness centrality of the built graph's n vertices into centrality.
  void computeCentrality(size_t n);

  // Centralities of recently seen graphs.  The centralities, by vertex
  // number, depend on the numbered graph only, and the same component graph
  // comes back at many decision nodes (sibling branches that only reduced
  // domains); a graph is known again by its exact description.  One graph
  // per slot, the last one seen; graphs longer than knownMaxWords to
  // describe are not kept (their own computation dwarfs the rest), which
  // bounds the memory to about knownSlots * knownMaxWords * 8 bytes.
  struct Known {
    std::vector<uint32_t> graph;  // n, row ends, rows
    std::vector<double> centrality;
  };
  static const size_t knownSlots = 1024;
  static const size_t knownMaxWords = 8192;
  // Describes the built graph into described; returns its slot.
  size_t describe();

  ComponentGraph graph;
  std::vector<uint32_t> described;
  std::vector<Known> known;
  std::vector<uint32_t> seen;   // per vertex: 1 + the vertex whose edges listed it last
  std::vector<uint32_t> upper;  // larger neighbours of the vertex being listed
  std::vector<double> weight;
  std::vector<double> centrality;
  // Brandes' per-vertex arrays: predecessors on shortest paths, distance,
  // dependency, number of shortest paths.  The same value types as Boost's
  // own defaults, so the sums are computed exactly as before.
  std::vector<std::vector<ComponentGraph::Edge>> incoming;
  std::vector<double> distance;
  std::vector<double> dependency;
  std::vector<std::size_t> pathCount;
};

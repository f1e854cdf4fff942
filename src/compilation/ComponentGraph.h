#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/graph/graph_traits.hpp>
#include <boost/iterator/counting_iterator.hpp>
#include <boost/iterator/iterator_facade.hpp>

// Undirected simple graph over vertices 0 .. n-1 in compressed rows: the
// neighbours of u are heads[rowStart[u] .. rowStart[u + 1]), each edge seen
// from both ends.  Refilled at every decision node of the compiler; the
// arrays keep their capacity, so once grown a refill allocates nothing.
// Models Boost's incidence, vertex-list and edge-list graph concepts so
// that Boost's graph algorithms run on it directly.
class ComponentGraph {
 public:
  // An edge seen from src.
  struct Edge {
    uint32_t src = 0;
    uint32_t dst = 0;
    bool operator==(const Edge& o) const { return src == o.src && dst == o.dst; }
    bool operator!=(const Edge& o) const { return !(*this == o); }
  };

  // The edges around one vertex, in row order.
  class OutEdgeIterator : public boost::iterator_facade<OutEdgeIterator, Edge,
                                                        boost::random_access_traversal_tag, Edge> {
   public:
    OutEdgeIterator() = default;
    OutEdgeIterator(uint32_t u, const uint32_t* p) : u(u), p(p) {}

   private:
    friend class boost::iterator_core_access;
    Edge dereference() const { return Edge{u, *p}; }
    bool equal(const OutEdgeIterator& o) const { return p == o.p; }
    void increment() { p++; }
    void decrement() { p--; }
    void advance(std::ptrdiff_t k) { p += k; }
    std::ptrdiff_t distance_to(const OutEdgeIterator& o) const { return o.p - p; }

    uint32_t u = 0;
    const uint32_t* p = nullptr;
  };

  // Every edge once, from its smaller end, rows in order.
  class EdgeIterator
      : public boost::iterator_facade<EdgeIterator, Edge, boost::forward_traversal_tag, Edge> {
   public:
    EdgeIterator() = default;
    EdgeIterator(const ComponentGraph* g, uint32_t pos) : g(g), pos(pos) { settle(); }

   private:
    friend class boost::iterator_core_access;
    Edge dereference() const { return Edge{u, g->heads[pos]}; }
    bool equal(const EdgeIterator& o) const { return pos == o.pos; }
    void increment() {
      pos++;
      settle();
    }
    // Moves u to the row holding pos, skipping the edges seen from their
    // larger end.
    void settle() {
      uint32_t end = g->rowStart[g->n];
      for (; pos < end; pos++) {
        while (pos >= g->rowStart[u + 1]) u++;
        if (g->heads[pos] > u) return;
      }
    }

    const ComponentGraph* g = nullptr;
    uint32_t u = 0;
    uint32_t pos = 0;
  };

  // Boost graph traits, read from the class by boost::graph_traits.
  typedef uint32_t vertex_descriptor;
  typedef Edge edge_descriptor;
  typedef boost::undirected_tag directed_category;
  typedef boost::disallow_parallel_edge_tag edge_parallel_category;
  struct traversal_category : public virtual boost::incidence_graph_tag,
                              public virtual boost::vertex_list_graph_tag,
                              public virtual boost::edge_list_graph_tag {};
  typedef boost::counting_iterator<uint32_t> vertex_iterator;
  typedef OutEdgeIterator out_edge_iterator;
  typedef EdgeIterator edge_iterator;
  typedef void in_edge_iterator;
  typedef void adjacency_iterator;
  typedef std::size_t vertices_size_type;
  typedef std::size_t edges_size_type;
  typedef std::size_t degree_size_type;
  static vertex_descriptor null_vertex() { return UINT32_MAX; }

  // Starts a graph of n vertices; edges are then given with addEdge and
  // the rows built by finish().
  void reset(uint32_t nbVertices);
  // Edge {u, v}, u < v.  Within the edges of one u, v ascending, and u
  // ascending from one call to the next: every row then lists its
  // neighbours in ascending order.
  void addEdge(uint32_t u, uint32_t v) { pending.push_back(Edge{u, v}); }
  void finish();

  uint32_t n = 0;
  std::vector<uint32_t> rowStart;  // n + 1 entries
  std::vector<uint32_t> heads;

 private:
  std::vector<Edge> pending;
  std::vector<uint32_t> fill;
};

// Boost graph interface (found by argument-dependent lookup).
inline std::pair<ComponentGraph::vertex_iterator, ComponentGraph::vertex_iterator> vertices(
    const ComponentGraph& g) {
  return {boost::counting_iterator<uint32_t>(0), boost::counting_iterator<uint32_t>(g.n)};
}
inline std::size_t num_vertices(const ComponentGraph& g) { return g.n; }
inline std::pair<ComponentGraph::OutEdgeIterator, ComponentGraph::OutEdgeIterator> out_edges(
    uint32_t u, const ComponentGraph& g) {
  const uint32_t* h = g.heads.data();
  return {ComponentGraph::OutEdgeIterator(u, h + g.rowStart[u]),
          ComponentGraph::OutEdgeIterator(u, h + g.rowStart[u + 1])};
}
inline std::size_t out_degree(uint32_t u, const ComponentGraph& g) {
  return g.rowStart[u + 1] - g.rowStart[u];
}
inline std::pair<ComponentGraph::EdgeIterator, ComponentGraph::EdgeIterator> edges(
    const ComponentGraph& g) {
  return {ComponentGraph::EdgeIterator(&g, 0), ComponentGraph::EdgeIterator(&g, g.rowStart[g.n])};
}
inline std::size_t num_edges(const ComponentGraph& g) { return g.heads.size() / 2; }
inline uint32_t source(const ComponentGraph::Edge& e, const ComponentGraph&) { return e.src; }
inline uint32_t target(const ComponentGraph::Edge& e, const ComponentGraph&) { return e.dst; }

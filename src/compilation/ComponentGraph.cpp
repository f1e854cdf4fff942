#include "compilation/ComponentGraph.h"

void ComponentGraph::reset(uint32_t nbVertices) {
  n = nbVertices;
  pending.clear();
}

void ComponentGraph::finish() {
  rowStart.assign(n + 1, 0);
  for (const Edge& e : pending) {
    rowStart[e.src + 1]++;
    rowStart[e.dst + 1]++;
  }
  for (uint32_t u = 0; u < n; u++) rowStart[u + 1] += rowStart[u];
  heads.resize(pending.size() * 2);
  fill.assign(rowStart.begin(), rowStart.end() - 1);
  // Edges come by ascending smaller end: row v first receives its smaller
  // neighbours (ascending with the calls), then, at v's own turn, its
  // larger ones (ascending as given).
  for (const Edge& e : pending) {
    heads[fill[e.src]++] = e.dst;
    heads[fill[e.dst]++] = e.src;
  }
}

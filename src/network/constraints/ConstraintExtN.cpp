#include "network/constraints/ConstraintExtN.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <stdexcept>

#include "network/Random.h"
#include "network/TableauBit.h"
#include "network/Variable.h"
#include "network/relations/MDD.h"
#include "network/relations/RelationExtN.h"

namespace {
const long long kProductCap = 1LL << 62;

// Product that turns into -1 (unknown) once it would pass kProductCap; an
// unknown product disables every counting shortcut.
inline long long mulSat(long long p, long long f) {
  if (p < 0) return -1;
  if (f != 0 && p > kProductCap / f) return -1;
  return p * f;
}

inline long long divSat(long long p, long long f) {
  if (p < 0) return -1;
  return f > 0 ? p / f : 0;
}
}  // namespace

TableauBit* ConstraintExtN::markTab = nullptr;
int ConstraintExtN::markTabCount = 0;
long long ConstraintExtN::markTabBits = 0;

ConstraintExtN::ConstraintExtN(const std::string& nm, Variable** sc, Relation* relation, int ar,
                               int id)
    : Constraint(nm, sc, relation, ar, id) {
  max_comb_for_revise = 100000;
  myRel = dynamic_cast<RelationExtN*>(relation);
  if (!myRel)
    throw std::runtime_error("n-ary extension constraint " + nm + " needs a relation in extension");
  if (myRel->getArity() != ar)
    throw std::runtime_error("constraint " + nm + " and its relation differ in arity");
  conflicts = myRel->getSemantic();
  nbTuples = myRel->getNbTuples();
  int n = ar > 0 ? ar : 1;
  interval = new int[n]();
  walk = new WalkLevel[n]();
  if (ar <= 16) walks.assign((size_t)ar * ar, WalkLevel());
  markedSz = new int[n]();
  range = new long long[n];
  qFrom = new long long[n];
  for (int k = 0; k < ar; k++) {
    long long r = (long long)myRel->getMaxValPos(k) - myRel->getMinValPos(k) + 1;
    range[k] = r > 0 ? r : 0;
  }
  sparse = new bool[n]();
  sortedVals = new int*[n]();
  sortedProps = new int*[n]();
  propMarks = new TableauBit[n];
  denseBits = 1;
  for (int k = 0; k < ar; k++) {
    Variable* x = scope[k];
    long long width = x->initSize > 0 ? (long long)x->maxValDom - x->minValDom + 1 : 1;
    if (width > 4096 && width > 64LL * x->initSize) {
      sparse[k] = true;
      std::vector<std::pair<int, int>> vp;
      for (int i = 0; i < x->initSize; i++) vp.push_back({x->records[i].dom, i});
      std::sort(vp.begin(), vp.end());
      sortedVals[k] = new int[x->initSize];
      sortedProps[k] = new int[x->initSize];
      for (int i = 0; i < x->initSize; i++) {
        sortedVals[k][i] = vp[i].first;
        sortedProps[k][i] = vp[i].second;
      }
      propMarks[k].initTab(x->initSize);
    } else if (width > denseBits) {
      denseBits = width;
    }
  }
  for (int p = 0; p < ar; p++) {
    long long q = 1;
    for (int k = 0; k < ar; k++)
      if (k != p) q = mulSat(q, range[k]);
    qFrom[p] = q;
  }
}

bool ConstraintExtN::tupleExist(int* t) { return myRel->isTuple(t); }

bool ConstraintExtN::candidateForRevise() {
  if (nbTuples <= 99999) return true;
  long long prod = 1;
  int nbFree = 0;
  bool exceeded = false;
  for (int i = 0; i < arity; i++) {
    int s = scope[i]->sizeDom;
    if (s > 1) nbFree++;
    if (!exceeded) {
      prod *= s;
      if (prod > max_comb_for_revise) exceeded = true;
    }
  }
  return nbFree <= 2 || !exceeded;
}

void ConstraintExtN::ensureMarkTab() {
  if (markTabCount >= arity && markTabBits >= denseBits) return;
  int count = arity > markTabCount ? arity : markTabCount;
  long long bits = denseBits > markTabBits ? denseBits : markTabBits;
  delete[] markTab;
  markTab = new TableauBit[count];
  for (int i = 0; i < count; i++) markTab[i].initTab((int)bits);
  markTabCount = count;
  markTabBits = bits;
}

inline void ConstraintExtN::setMark(int k, const InfoValueVar* r, bool on) {
  if (sparse[k])
    propMarks[k].set(r->header.prop, on);
  else
    markTab[k].set((unsigned)r->dom - (unsigned)scope[k]->minValDom, on);
}

inline bool ConstraintExtN::isMarked(int k, int val) const {
  if (!sparse[k]) return markTab[k].get((unsigned)val - (unsigned)scope[k]->minValDom);
  const int* sv = sortedVals[k];
  int n = scope[k]->initSize;
  const int* it = std::lower_bound(sv, sv + n, val);
  return it != sv + n && *it == val && propMarks[k].get((unsigned)sortedProps[k][it - sv]);
}

void ConstraintExtN::markAll() {
  for (int k = 0; k < arity; k++) {
    Variable* x = scope[k];
    for (int i = 0; i < x->sizeDom; i++) setMark(k, x->infoVal[i], true);
    markedSz[k] = x->sizeDom;
  }
}

void ConstraintExtN::clearAll() {
  for (int k = 0; k < arity; k++) {
    Variable* x = scope[k];
    for (int i = 0; i < markedSz[k]; i++) setMark(k, x->infoVal[i], false);
  }
}

bool ConstraintExtN::markOthers(int pos, long long& P) {
  const int* mn = myRel->minVal;
  const int* mx = myRel->maxVal;
  if (conflicts) {
    // A live value outside the listed range occurs in no conflict tuple.
    for (int k = 0; k < arity; k++) {
      if (k == pos) continue;
      Variable* x = scope[k];
      for (int i = 0; i < x->sizeDom; i++) {
        int b = x->infoVal[i]->dom;
        if (b < mn[k] || b > mx[k]) return false;
      }
    }
  }
  // P is the product of the sizes, also with supports, where the values
  // outside the listed range are left unmarked.
  // A position whose level in the walk has child masks gets a word of live
  // values instead of marks.
  P = 1;
  for (int k = 0; k < arity; k++) {
    if (k == pos) continue;
    Variable* x = scope[k];
    WalkLevel& up = walk[(k - pos + arity) % arity - 1];
    if (up.childMasks) {
      uint64_t live = 0;
      for (int i = 0; i < x->sizeDom; i++) {
        long long b = (long long)x->infoVal[i]->dom - up.childBase;
        if (b >= 0 && b < 64) live |= (uint64_t)1 << b;
      }
      up.childLive = live;
      markedSz[k] = 0;
    } else {
      for (int i = 0; i < x->sizeDom; i++) {
        const InfoValueVar* r = x->infoVal[i];
        if (!conflicts && (r->dom < mn[k] || r->dom > mx[k])) continue;
        setMark(k, r, true);
      }
      markedSz[k] = x->sizeDom;
    }
    interval[k] = x->sizeDom;
    P = mulSat(P, x->sizeDom);
  }
  return true;
}

void ConstraintExtN::clearMarks(int pos) {
  for (int k = 0; k < arity; k++) {
    if (k == pos) continue;
    Variable* x = scope[k];
    // The marked records all lie in the prefix marked, even if some were
    // removed since (removal swaps inside the prefix).
    for (int i = 0; i < markedSz[k]; i++) setMark(k, x->infoVal[i], false);
  }
}

void ConstraintExtN::prepareWalk(int pos) {
  // The levels of small arities are laid out once per position; only the
  // mark words, whose tables may have been reallocated, are read again.
  bool cached = !walks.empty();
  if (cached) {
    walk = walks.data() + (size_t)pos * arity;
    if (walk[0].ready) {
      for (int l = 0; l < arity; l++) {
        int k = walk[l].pos;
        walk[l].marks = sparse[k] ? nullptr : markTab[k].tab;
      }
      return;
    }
  }
  const MDD& d = myRel->treeMDD[pos];
  for (int l = 0; l < arity; l++) {
    WalkLevel& w = walk[l];
    int k = pos + l < arity ? pos + l : pos + l - arity;
    Variable* x = scope[k];
    w.vals = d.levelVals(l);
    w.first = l + 1 < arity ? d.levelFirst(l) : nullptr;
    w.pos = k;
    w.lo = x->minValDom;
    w.hi = x->maxValDom;
    w.marks = sparse[k] ? nullptr : markTab[k].tab;
    w.childMasks = d.childMasks(l);
    w.childBase = w.childMasks ? d.maskBase(l) : 0;
    w.childLive = 0;
    w.ready = cached;
  }
}

inline bool ConstraintExtN::markedAt(const WalkLevel& w, int val) const {
  if (w.marks) {
    unsigned i = (unsigned)val - (unsigned)w.lo;
    return (w.marks[i >> 6] >> (i & 63)) & 1;
  }
  return isMarked(w.pos, val);
}

// Support semantic: some path below node k of level l uses only marked
// values.  The count test says yes when the in-range combinations missing
// below the node (at most Q - its number of children) are fewer than the P
// live ones.  That is exact when every live value lies in the listed range;
// otherwise it may keep a value without support (a weaker filter: a value
// outside the range is removed by the revision of its own variable, so full
// assignments are still exact).
bool ConstraintExtN::reviseSupport(int l, uint32_t k, long long P, long long Q) {
  if (l + 1 == arity) return true;
  const WalkLevel& up = walk[l];
  const WalkLevel& w = walk[l + 1];
  if (up.childMasks) {
    // The children's values as a word, then the first child's index: the
    // number of children is the word's bit count.
    const uint64_t* nd = up.childMasks + 2 * (size_t)k;
    uint64_t all = nd[0], m = all & up.childLive;
    if (P > 0 && Q > 0 && Q - MDD::popcount(all) < P) return true;
    if (l + 2 == arity) return m != 0;
    uint32_t b = (uint32_t)nd[1];
    long long P2 = divSat(P, interval[w.pos]);
    long long Q2 = Q > 0 ? Q / (range[w.pos] > 0 ? range[w.pos] : 1) : -1;
    for (; m; m &= m - 1) {
      uint64_t below = all & ((m & (0 - m)) - 1);
      if (reviseSupport(l + 1, b + (uint32_t)MDD::popcount(below), P2, Q2)) return true;
    }
    return false;
  }
  uint32_t b = up.first[k], e = up.first[k + 1];
  if (b == e) return true;
  if (P > 0 && Q > 0 && Q - (long long)(e - b) < P) return true;
  const int* vals = w.vals;
  if (l + 2 == arity) {
    // Children are leaves: any marked one is a live path.
    for (uint32_t c = b; c < e; c++) {
      int val = vals[c];
      if (val < w.lo) continue;
      if (val > w.hi) break;
      if (markedAt(w, val)) return true;
    }
    return false;
  }
  long long P2 = divSat(P, interval[w.pos]);
  long long Q2 = Q > 0 ? Q / (range[w.pos] > 0 ? range[w.pos] : 1) : -1;
  for (uint32_t c = b; c < e; c++) {
    int val = vals[c];
    if (val < w.lo) continue;
    if (val > w.hi) break;
    if (!markedAt(w, val)) continue;
    if (reviseSupport(l + 1, c, P2, Q2)) return true;
  }
  return false;
}

// Conflict semantic: some combination of marked values below node k of
// level l is not listed.  A value with no child completes such a
// combination at once.  The count test (fewer children than live
// combinations below the node) is a cheap cut that may keep a value all of
// whose combinations are listed, a weaker filter that is exact once the
// other variables are fixed (P = 1).
bool ConstraintExtN::reviseConflit(int l, uint32_t k, long long P) {
  if (l + 1 == arity) return false;
  const WalkLevel& up = walk[l];
  const WalkLevel& w = walk[l + 1];
  int s = interval[w.pos];
  if (up.childMasks) {
    const uint64_t* nd = up.childMasks + 2 * (size_t)k;
    uint64_t all = nd[0], m = all & up.childLive;
    int children = MDD::popcount(all);
    if (P > 0 && children < P) return true;
    if (children < s) return true;
    uint32_t b = (uint32_t)nd[1];
    int visited = MDD::popcount(m);
    if (l + 2 < arity) {
      long long P2 = divSat(P, s);
      for (; m; m &= m - 1) {
        uint64_t below = all & ((m & (0 - m)) - 1);
        if (reviseConflit(l + 1, b + (uint32_t)MDD::popcount(below), P2)) return true;
      }
    }
    return visited < s;
  }
  uint32_t b = up.first[k], e = up.first[k + 1];
  if (b == e) return false;
  if (P > 0 && (long long)(e - b) < P) return true;
  if ((long long)(e - b) < s) return true;
  const int* vals = w.vals;
  int visited = 0;
  if (l + 2 == arity) {
    // Children are leaves (listed combinations): only their number counts.
    for (uint32_t c = b; c < e; c++) {
      int val = vals[c];
      if (val < w.lo) continue;
      if (val > w.hi) break;
      if (markedAt(w, val)) visited++;
    }
    return visited < s;
  }
  long long P2 = divSat(P, s);
  for (uint32_t c = b; c < e; c++) {
    int val = vals[c];
    if (val < w.lo) continue;
    if (val > w.hi) break;
    if (!markedAt(w, val)) continue;
    visited++;
    if (reviseConflit(l + 1, c, P2)) return true;
  }
  return visited < s;
}

bool ConstraintExtN::hasSupport(int pos, int a, long long P) {
  if (a < myRel->minVal[pos] || a > myRel->maxVal[pos]) return conflicts;
  const MDD& d = myRel->treeMDD[pos];
  long long n = d.rootMasked ? MDD::findInMask(d.rootMask, d.rootBase, 0, a)
                             : MDD::findVal(walk[0].vals, 0, (uint32_t)d.szRoot, a);
  if (n < 0) {
    if (conflicts) nbChecks++;
    return conflicts;
  }
  nbChecks++;
  if (conflicts) return reviseConflit(0, (uint32_t)n, P);
  return reviseSupport(0, (uint32_t)n, P, qFrom[pos]);
}

bool ConstraintExtN::revise(Variable* v, int pos) {
  if (!candidateForRevise()) return false;
  ensureMarkTab();
  long long P;
  prepareWalk(pos);
  if (!markOthers(pos, P)) return false;
  int before = v->sizeDom;
  int i = 0;
  while (i < v->sizeDom) {
    if (hasSupport(pos, v->infoVal[i]->dom, P))
      i++;
    else
      v->removeInfoVal(i);
  }
  clearMarks(pos);
  return v->sizeDom < before;
}

bool ConstraintExtN::softRevise(Variable* v, int pos) {
  if (!candidateForRevise()) return false;
  ensureMarkTab();
  long long P;
  prepareWalk(pos);
  if (!markOthers(pos, P)) return false;
  bool none = true;
  for (int i = 0; i < v->sizeDom && none; i++)
    if (hasSupport(pos, v->infoVal[i]->dom, P)) none = false;
  clearMarks(pos);
  return none;
}

void ConstraintExtN::prepareLocalSearch() {
  lsPropAt.assign(arity, -1);
  lsPropOf.clear();
  for (int pos = 0; pos < arity; pos++) {
    Variable* x = scope[pos];
    long long span = (long long)x->maxValDom - x->minValDom + 1;
    if (x->initSize > 63 || span > lsSpanMax) continue;
    lsPropAt[pos] = (int)lsPropOf.size();
    lsPropOf.resize(lsPropOf.size() + span, -1);
    for (int k = 0; k < x->initSize; k++)
      lsPropOf[lsPropAt[pos] + (x->records[k].dom - x->minValDom)] = (signed char)k;
  }
}

void ConstraintExtN::switched(int pos) {
  if ((int)lsPropAt.size() != arity) prepareLocalSearch();
  for (int i = 0; i < arity; i++) {
    if (i == pos) continue;
    // Walk the trie whose first level is position i + 1 along the current
    // values of positions i + 1, ..., i - 1: the nodes reached on its last
    // level are the values of position i completing a listed tuple.
    const MDD& d = myRel->treeMDD[(i + 1) % arity];
    uint32_t lo = 0, hi = (uint32_t)d.szRoot;
    for (int l = 0; l + 1 < arity && lo < hi; l++) {
      int p = (i + 1 + l) % arity;
      long long n = MDD::findVal(d.levelVals(l), lo, hi, scope[p]->infoCurrent->dom);
      if (n < 0) {
        lo = hi = 0;
        break;
      }
      lo = d.childBegin(l, (uint32_t)n);
      hi = d.childEnd(l, (uint32_t)n);
    }
    const int* last = lo < hi ? d.levelVals(arity - 1) : nullptr;
    Variable* x = scope[i];
    TableauBit& bits = tabBit[i];
    if (lsPropAt[i] >= 0) {
      // The listed values as a word of declared indices, then every
      // candidate at once.
      const signed char* propOf = lsPropOf.data() + lsPropAt[i];
      unsigned long long span = (unsigned long long)((long long)x->maxValDom - x->minValDom + 1);
      uint64_t listed = 0;
      for (uint32_t q = lo; q < hi; q++) {
        unsigned long long d = (unsigned long long)((long long)last[q] - x->minValDom);
        if (d < span && propOf[d] >= 0) listed |= (uint64_t)1 << propOf[d];
      }
      uint64_t compatible = conflicts ? ~listed : listed;
      updateFromRow(x, bits.tab, &compatible, weight);
      continue;
    }
    for (int j = 0; j < x->sizeDom; j++) {
      InfoValueVar* a = x->infoVal[j];
      bool listed = last && MDD::findVal(last, lo, hi, a->dom) >= 0;
      updateCandidate(bits, a, listed == conflicts);
    }
  }
}

void ConstraintExtN::walkTable(const MDD& d, uint32_t lo, uint32_t hi, int level,
                               std::vector<int>& props, std::vector<std::vector<int>>& table) {
  Variable* x = scope[level];
  const int* vals = d.levelVals(level);
  for (int i = 0; i < x->sizeDom; i++) {
    InfoValueVar* r = x->infoVal[i];
    long long n = MDD::findVal(vals, lo, hi, r->dom);
    if (n < 0) continue;
    props[level] = (int)r->header.glbProp;
    if (level + 1 == arity)
      table.push_back(props);
    else
      walkTable(d, d.childBegin(level, (uint32_t)n), d.childEnd(level, (uint32_t)n), level + 1,
                props, table);
  }
}

void ConstraintExtN::computeTableRelation(std::vector<std::vector<int>>& table, bool& type) {
  type = !conflicts;
  table.clear();
  if (arity == 0) return;
  const MDD& d = myRel->getMDDToInd(0);
  if (d.szRoot == 0) return;
  std::vector<int> props(arity);
  walkTable(d, 0, (uint32_t)d.szRoot, 0, props, table);
}

void ConstraintExtN::walkProjection(const MDD& d, uint32_t lo, uint32_t hi, int level,
                                    std::vector<int>& vals, std::vector<unsigned>& out,
                                    const std::vector<bool>& keep, unsigned& count) {
  Variable* x = scope[level];
  int vlo = x->minValDom, vhi = x->maxValDom;
  const int* lv = d.levelVals(level);
  for (uint32_t c = lo; c < hi; c++) {
    int val = lv[c];
    if (val < vlo) continue;
    if (val > vhi) break;
    if (!isMarked(level, val)) continue;
    vals[level] = val;
    if (level + 1 == arity) {
      for (int k = 0; k < arity; k++)
        if (keep[k]) {
          out.push_back((unsigned)vals[k]);
          count++;
        }
    } else {
      walkProjection(d, d.childBegin(level, c), d.childEnd(level, c), level + 1, vals, out, keep,
                     count);
    }
  }
}

// Lists the tuples still possible on the current domains, restricted to the
// unfixed positions.  Liveness is read from the per-position marks rather
// than from a table over the whole value range, so memory stays bounded.
bool ConstraintExtN::projection(std::vector<unsigned>& out) {
  if (arity > 20) return Constraint::projection(out);
  if (arity <= 2) return false;
  bool singleton = false;
  std::vector<bool> keep(arity);
  for (int k = 0; k < arity; k++) {
    keep[k] = scope[k]->sizeDom > 1;
    if (scope[k]->sizeDom == 1) singleton = true;
  }
  if (!singleton) return false;
  ensureMarkTab();
  markAll();
  size_t cell = out.size();
  out.push_back(0);
  unsigned count = 0;
  std::vector<int> vals(arity);
  const MDD& d = myRel->getMDDToInd(0);
  if (d.szRoot > 0) walkProjection(d, 0, (uint32_t)d.szRoot, 0, vals, out, keep, count);
  out[cell] = count;
  clearAll();
  return true;
}

int ConstraintExtN::giveAleatNumber() { return Random::next() % arity; }

Variable* ConstraintExtN::giveAleaVariable() { return scope[giveAleatNumber()]; }

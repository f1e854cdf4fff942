#include "network/relations/MDD.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

namespace {
// Lays out the levels of m from n tuples of depth values in lexicographic
// order, the value at level l of the k-th tuple being get(k, l).  A tuple
// opens new nodes from the first level where it differs from the previous
// one; an equal tuple opens none.  Two passes (count, then fill) so that
// every level array is allocated once at its exact size.
template <class Get>
void layOut(std::vector<std::vector<int>>& vals, std::vector<std::vector<uint32_t>>& first,
            size_t n, int depth, Get get) {
  auto firstDiff = [&](size_t k) {
    if (k == 0) return 0;
    int l = 0;
    while (l < depth && get(k, l) == get(k - 1, l)) l++;
    return l;
  };
  std::vector<size_t> opened(depth + 1, 0);
  for (size_t k = 0; k < n; k++) opened[firstDiff(k)]++;
  vals.assign(depth, {});
  first.assign(depth > 0 ? depth - 1 : 0, {});
  size_t count = 0;
  for (int l = 0; l < depth; l++) {
    count += opened[l];
    if (count > 0xffffffffu) throw std::length_error("too many tuples in one relation");
    vals[l].reserve(count);
    if (l + 1 < depth) first[l].reserve(count + 1);
  }
  for (size_t k = 0; k < n; k++) {
    for (int l = firstDiff(k); l < depth; l++) {
      if (l + 1 < depth) first[l].push_back((uint32_t)vals[l + 1].size());
      vals[l].push_back(get(k, l));
    }
  }
  for (int l = 0; l + 1 < depth; l++) first[l].push_back((uint32_t)vals[l + 1].size());
}
}  // namespace

void MDDBuilder::finish(MDD& m, std::vector<std::vector<int>>& byRank, int arity,
                        const std::vector<int>* const* levelValues) {
  m.vals.swap(byRank);
  for (int l = 0; l < arity; l++) {
    const std::vector<int>& v = *levelValues[l];
    for (int& x : m.vals[l]) x = v[(uint32_t)x];
  }
  m.depth = arity;
  m.szRoot = (int)m.vals[0].size();
  m.sumSon = (int)m.vals[arity - 1].size();
  m.finish = true;
  m.makeMasks();
}

void MDDBuilder::build(MDD& m, const uint32_t* rank, int arity, const std::vector<int>* values,
                       const uint32_t* order, size_t n, const int* cols) {
  m.clear();
  if (n == 0 || arity <= 0) return;
  // Equal ranks are equal values, so comparing ranks orders the tuples and
  // finds the shared prefixes; the level arrays receive the values.
  auto r = [&](size_t k, int l) { return rank[(size_t)order[k] * arity + cols[l]]; };
  std::vector<std::vector<int>> byRank;
  layOut(byRank, m.first, n, arity, r);
  std::vector<const std::vector<int>*> levelValues(arity);
  for (int l = 0; l < arity; l++) levelValues[l] = &values[cols[l]];
  finish(m, byRank, arity, levelValues.data());
}

template <class Key>
void MDDBuilder::buildFromKeys(MDD& m, const Key* keys, size_t n, int arity, const int* shift,
                               const Key* mask, const std::vector<int>* const* levelValues) {
  m.clear();
  if (n == 0 || arity <= 0) return;
  std::vector<std::vector<int>> byRank;
  layOut(byRank, m.first, n, arity,
         [&](size_t k, int l) { return (int)((keys[k] >> shift[l]) & mask[l]); });
  finish(m, byRank, arity, levelValues);
}

template void MDDBuilder::buildFromKeys<uint32_t>(MDD&, const uint32_t*, size_t, int, const int*,
                                                  const uint32_t*, const std::vector<int>* const*);
template void MDDBuilder::buildFromKeys<uint64_t>(MDD&, const uint64_t*, size_t, int, const int*,
                                                  const uint64_t*, const std::vector<int>* const*);

namespace {
// Number of aligned groups of 2^s consecutive bits of bm holding a set bit.
size_t nonEmptyGroups(const uint64_t* bm, size_t words, int s) {
  size_t count = 0;
  if (s >= 6) {
    size_t span = (size_t)1 << (s - 6);
    for (size_t g = 0; g < words; g += span) {
      uint64_t any = 0;
      for (size_t w = g; w < g + span && w < words; w++) any |= bm[w];
      count += any != 0;
    }
    return count;
  }
  // Smaller groups: fold each group onto its lowest bit, count those bits.
  static const uint64_t lowest[6] = {~0ULL,
                                     0x5555555555555555ULL,
                                     0x1111111111111111ULL,
                                     0x0101010101010101ULL,
                                     0x0001000100010001ULL,
                                     0x0000000100000001ULL};
  for (size_t w = 0; w < words; w++) {
    uint64_t x = bm[w];
    for (int step = 1; step < (1 << s); step <<= 1) x |= x >> step;
    count += (size_t)MDD::popcount(x & lowest[s]);
  }
  return count;
}
}  // namespace

void MDDBuilder::buildFromBitmap(MDD& m, uint64_t* bm, size_t words, int arity, const int* shift,
                                 const uint64_t* mask, const int* base, uint64_t* rotated) {
  m.clear();
  if (words == 0 || arity <= 0) return;
  // Level l has one node per distinct prefix of l + 1 values, that is per
  // non-empty group of the keys sharing the bits from shift[l] up.
  std::vector<size_t> count(arity);
  for (int l = 0; l < arity; l++) count[l] = nonEmptyGroups(bm, words, shift[l]);
  if (count[arity - 1] == 0) return;
  if (count[arity - 1] > 0xffffffffu) throw std::length_error("too many tuples in one relation");
  // The level a bit of the key belongs to: two consecutive keys first
  // differ at the level of the highest bit where they differ.
  int levelOf[64] = {0};
  for (int l = 0; l < arity; l++)
    for (int b = shift[l]; b < 64 && ((mask[l] >> (b - shift[l])) & 1); b++) levelOf[b] = l;
  m.vals.assign(arity, {});
  m.first.assign(arity - 1, {});
  std::vector<int*> val(arity);
  std::vector<uint32_t*> fst(arity, nullptr);
  std::vector<uint32_t> at(arity + 1, 0);
  for (int l = 0; l < arity; l++) {
    m.vals[l].resize(count[l]);
    val[l] = m.vals[l].data();
    if (l + 1 < arity) {
      m.first[l].resize(count[l] + 1);
      fst[l] = m.first[l].data();
    }
  }
  // The rotation: the fields below level 0 move up by its width.
  uint64_t low = ((uint64_t)1 << shift[0]) - 1;
  int topBits = MDD::popcount(mask[0]);
  // Most keys open a node on the last level only: that level's array,
  // position, base and mask stay in locals.
  const int last = arity - 1;
  int* lastVal = val[last];
  uint32_t lastAt = 0;
  const unsigned lastBase = (unsigned)base[last];
  const uint64_t lastMask = mask[last];
  const int lastShift = shift[last];
  uint64_t prev = 0;
  bool started = false;
  for (size_t w = 0; w < words; w++) {
    uint64_t x = bm[w];
    if (!x) continue;
    bm[w] = 0;
    do {
      uint64_t key = ((uint64_t)w << 6) | (unsigned)__builtin_ctzll(x);
      x &= x - 1;
      // The first key opens a node on every level.
      int from = started ? levelOf[63 - __builtin_clzll(key ^ prev)] : 0;
      started = true;
      prev = key;
      if (rotated) {
        uint64_t r = ((key & low) << topBits) | (key >> shift[0]);
        rotated[r >> 6] |= (uint64_t)1 << (r & 63);
      }
      if (from < last) {
        for (int l = from; l < last; l++) {
          fst[l][at[l]] = l + 1 == last ? lastAt : at[l + 1];
          val[l][at[l]++] = (int)((unsigned)base[l] + (unsigned)((key >> shift[l]) & mask[l]));
        }
      }
      lastVal[lastAt++] = (int)(lastBase + (unsigned)((key >> lastShift) & lastMask));
    } while (x);
  }
  at[last] = lastAt;
  for (int l = 0; l + 1 < arity; l++) fst[l][at[l]] = at[l + 1];
  m.depth = arity;
  m.szRoot = (int)count[0];
  m.sumSon = (int)count[arity - 1];
  m.finish = true;
  m.makeMasks();
}

void MDD::makeMasks() {
  rootMasked = false;
  rootBase = 0;
  rootMask = 0;
  if (depth > 0 && !vals[0].empty() && (long long)vals[0].back() - vals[0].front() < 64) {
    rootMasked = true;
    rootBase = vals[0].front();
    for (int v : vals[0]) rootMask |= (uint64_t)1 << (unsigned)(v - rootBase);
  }
  masks.assign(depth > 0 ? depth - 1 : 0, {});
  bases.assign(masks.size(), 0);
  for (int l = 0; l + 1 < depth; l++) {
    const std::vector<int>& below = vals[l + 1];
    if (below.empty()) continue;
    // Stop at the first value that makes the span too wide.
    int lo = below[0], hi = below[0];
    bool narrow = true;
    for (int v : below) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      if ((long long)hi - lo >= 64) {
        narrow = false;
        break;
      }
    }
    if (!narrow) continue;
    int base = lo;
    bases[l] = base;
    std::vector<uint64_t>& m = masks[l];
    m.assign(2 * vals[l].size(), 0);
    for (size_t k = 0; k < vals[l].size(); k++) {
      for (uint32_t c = first[l][k]; c < first[l][k + 1]; c++)
        m[2 * k] |= (uint64_t)1 << (unsigned)(below[c] - base);
      m[2 * k + 1] = first[l][k];
    }
  }
}

void MDD::clear() {
  vals.clear();
  first.clear();
  masks.clear();
  bases.clear();
  rootMasked = false;
  rootBase = 0;
  rootMask = 0;
  depth = 0;
  szRoot = 0;
  sumSon = 0;
  finish = false;
}

void MDD::collect(std::vector<int>& out, int sz) const {
  if (sz <= 0 || depth != sz || szRoot == 0) return;
  out.reserve(out.size() + (size_t)sumSon * sz);
  // Each node of the last level is one tuple; its ancestors are found by
  // walking the levels forward together with it.
  std::vector<uint32_t> at(sz, 0);
  for (uint32_t leaf = 0; leaf < (uint32_t)sumSon; leaf++) {
    for (int l = sz - 2; l >= 0; l--) {
      // The node of level l whose children range holds at[l + 1].
      uint32_t child = l + 1 == sz - 1 ? leaf : at[l + 1];
      while (first[l][at[l] + 1] <= child) at[l]++;
    }
    for (int l = 0; l < sz; l++) out.push_back(vals[l][l == sz - 1 ? leaf : at[l]]);
  }
}

void MDD::addTuple(const int* t, int sz) {
  if (sz <= 0) return;
  pending.insert(pending.end(), t, t + sz);
  if (depth == 0) depth = sz;
}

void MDD::sortMDD() {
  if (pending.empty()) return;
  int sz = depth;
  std::vector<int> all;
  all.swap(pending);
  if (finish) collect(all, sz);
  buildFrom(all.data(), all.size() / sz, sz);
}

void MDD::buildFrom(const int* flat, size_t n, int sz) {
  if (n == 0 || sz <= 0) {
    clear();
    return;
  }
  std::vector<uint32_t> idx(n);
  for (size_t k = 0; k < n; k++) idx[k] = (uint32_t)k;
  std::sort(idx.begin(), idx.end(), [flat, sz](uint32_t a, uint32_t b) {
    return std::lexicographical_compare(flat + (size_t)a * sz, flat + (size_t)a * sz + sz,
                                        flat + (size_t)b * sz, flat + (size_t)b * sz + sz);
  });
  clear();
  layOut(vals, first, n, sz, [&](size_t k, int l) { return flat[(size_t)idx[k] * sz + l]; });
  depth = sz;
  szRoot = (int)vals[0].size();
  sumSon = (int)vals[sz - 1].size();
  finish = true;
  makeMasks();
}

void MDD::buildFromSorted(const int* flat, size_t n, int sz) {
  clear();
  if (n == 0 || sz <= 0) return;
  layOut(vals, first, n, sz, [&](size_t k, int l) { return flat[k * sz + l]; });
  depth = sz;
  szRoot = (int)vals[0].size();
  sumSon = (int)vals[sz - 1].size();
  finish = true;
  makeMasks();
}

namespace {
// Depth-first enumeration of the tuples below node k of level l; visit(l,
// k) says whether to enter node k, leaf(t) receives each tuple reached.
template <class Enter, class Leaf>
void enumerate(const std::vector<std::vector<int>>& vals,
               const std::vector<std::vector<uint32_t>>& first, int depth, uint32_t lo, uint32_t hi,
               int l, int* t, Enter enter, Leaf leaf) {
  for (uint32_t k = lo; k < hi; k++) {
    if (!enter(l, vals[l][k])) continue;
    t[l] = vals[l][k];
    if (l + 1 == depth)
      leaf(t);
    else
      enumerate(vals, first, depth, first[l][k], first[l][k + 1], l + 1, t, enter, leaf);
  }
}
}  // namespace

void MDD::affichage(int* t, int) const {
  if (depth == 0) return;
  int d = depth;
  enumerate(
      vals, first, d, 0, (uint32_t)szRoot, 0, t, [](int, int) { return true; },
      [d](const int* tt) {
        for (int k = 0; k < d; k++) std::cout << tt[k] << "  ";
        std::cout << "\n";
      });
}

void MDD::projAndPutInVec(int* t, int, bool* printValue, unsigned* proj, std::vector<unsigned>& res,
                          int dec, unsigned szProj) const {
  if (depth == 0) return;
  int d = depth;
  enumerate(
      vals, first, d, 0, (uint32_t)szRoot, 0, t,
      [&](int l, int v) {
        unsigned k = (unsigned)((long long)v - dec);
        return k < szProj && (proj[k] & (1u << l)) != 0;
      },
      [&](const int* tt) {
        for (int p = 0; p < d; p++)
          if (printValue[p]) res.push_back((unsigned)tt[p]);
      });
}

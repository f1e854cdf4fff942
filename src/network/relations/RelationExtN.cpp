#include "network/relations/RelationExtN.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iostream>
#include <stdexcept>

#include "network/Variable.h"

TableauBit* RelationExtN::bigTable = nullptr;
int RelationExtN::sizeBigTable = 0;

RelationExtN::RelationExtN(const std::string& n, int ar, bool semantic)
    : treeMDD(new MDD[ar > 0 ? ar : 1]),
      nbTuple(0),
      name(n),
      arity(ar),
      minVal(new int[ar > 0 ? ar : 1]),
      maxVal(new int[ar > 0 ? ar : 1]) {
  type = 1;
  semanticConflicts = semantic;
  for (int i = 0; i < arity; i++) {
    minVal[i] = 100000000;
    maxVal[i] = -100000000;
  }
}

void RelationExtN::addTuple(int* t) {
  for (int i = 0; i < arity; i++) {
    if (t[i] < minVal[i]) minVal[i] = t[i];
    if (t[i] > maxVal[i]) maxVal[i] = t[i];
  }
  pending.insert(pending.end(), t, t + arity);
}

namespace {
// Bits of a field holding 0 .. count - 1.
int bitsFor(size_t count) {
  int b = 0;
  while (b < 63 && ((size_t)1 << b) < count) b++;
  return b;
}

// LSD radix sort of keys below 2^bits, with as few passes of at most 12
// bits as cover them; tmp as large as keys.  Keys already in order (tuples
// listed sorted) cost one pass of reading.
template <class Key>
void radixSort(std::vector<Key>& keys, std::vector<Key>& tmp, int bits) {
  if (std::is_sorted(keys.begin(), keys.end())) return;
  int passes = (bits + 11) / 12;
  if (passes == 0) return;
  int digit = (bits + passes - 1) / passes;
  Key mask = (Key)(((uint64_t)1 << digit) - 1);
  std::vector<size_t> count((size_t)1 << digit);
  for (int shift = 0; shift < bits; shift += digit) {
    std::fill(count.begin(), count.end(), 0);
    for (Key k : keys) count[(k >> shift) & mask]++;
    size_t sum = 0;
    for (size_t& c : count) {
      size_t x = c;
      c = sum;
      sum += x;
    }
    for (Key k : keys) tmp[count[(k >> shift) & mask]++] = k;
    keys.swap(tmp);
  }
}
}  // namespace

void RelationExtN::addTuples(std::vector<int>&& flat) {
  if (arity <= 0) return;
  size_t n = flat.size() / arity;
  std::vector<int> lo(arity, INT_MAX), hi(arity, INT_MIN);
  for (size_t k = 0; k < n; k++)
    for (int i = 0; i < arity; i++) {
      int v = flat[k * arity + i];
      if (v < lo[i]) lo[i] = v;
      if (v > hi[i]) hi[i] = v;
    }
  addTuples(std::move(flat), lo.data(), hi.data());
}

void RelationExtN::addTuples(std::vector<int>&& flat, const int* lo, const int* hi) {
  if (arity <= 0) return;
  size_t n = flat.size() / arity;
  if (n > 0)
    for (int i = 0; i < arity; i++) {
      if (lo[i] < minVal[i]) minVal[i] = lo[i];
      if (hi[i] > maxVal[i]) maxVal[i] = hi[i];
    }
  flat.resize(n * arity);
  if (pending.empty())
    pending.swap(flat);
  else
    pending.insert(pending.end(), flat.begin(), flat.end());
  flat.clear();
  flat.shrink_to_fit();
}

void RelationExtN::sortTabTuple() {
  if (arity <= 0 || pending.empty()) return;
  // Tuples already in the tries are built again together with the new ones.
  std::vector<int> all;
  all.swap(pending);
  if (treeMDD[0].sumSon > 0) treeMDD[0].collect(all, arity);
  size_t n = all.size() / arity;
  if (n > 2147483647u) throw std::runtime_error("relation " + name + ": too many tuples");

  if (buildDense(all, n)) return;

  // Every value is replaced, in place, by its rank among the distinct
  // values of its column, so that each trie's order comes from arity
  // stable counting sorts (least significant level first) and its levels
  // are laid out straight from the ranks.
  std::vector<std::vector<int>> values(arity);
  uint32_t* rank = reinterpret_cast<uint32_t*>(all.data());
  for (int c = 0; c < arity; c++) {
    // Every tuple went through addTuple or addTuples, so [minVal, maxVal]
    // holds every value of the column (their start values only widen it).
    long long lo = minVal[c], hi = maxVal[c];
    long long width = hi - lo + 1;
    std::vector<int>& vc = values[c];
    if (width <= (long long)(n + 65536)) {
      // Compact range: a table over it gives every rank in one pass.
      std::vector<uint32_t> at((size_t)width, 0);
      for (size_t k = 0; k < n; k++) at[(size_t)(all[k * arity + c] - lo)] = 1;
      uint32_t r = 0;
      for (size_t v = 0; v < (size_t)width; v++)
        if (at[v]) {
          at[v] = r++;
          vc.push_back((int)(lo + (long long)v));
        }
      for (size_t k = 0; k < n; k++) rank[k * arity + c] = at[(size_t)(all[k * arity + c] - lo)];
    } else {
      vc.resize(n);
      for (size_t k = 0; k < n; k++) vc[k] = all[k * arity + c];
      std::sort(vc.begin(), vc.end());
      vc.erase(std::unique(vc.begin(), vc.end()), vc.end());
      vc.shrink_to_fit();
      for (size_t k = 0; k < n; k++)
        rank[k * arity + c] =
            (uint32_t)(std::lower_bound(vc.begin(), vc.end(), all[k * arity + c]) - vc.begin());
    }
  }
  // When the ranks of a tuple, as bit fields, make one 64-bit number, each
  // trie sorts those numbers (contiguous, radix sorted) instead of
  // gathering columns.
  int bits = 0;
  for (int c = 0; c < arity; c++) bits += bitsFor(values[c].size());
  if (bits <= 32) {
    buildFromKeys<uint32_t>(rank, n, values);
    return;
  }
  if (bits <= 64) {
    buildFromKeys<uint64_t>(rank, n, values);
    return;
  }
  std::vector<uint32_t> idx(n), tmp(n), count;
  std::vector<int> cols(arity);
  for (int j = 0; j < arity; j++) {
    // Trie j: level l holds position (l + j) mod arity.
    for (int l = 0; l < arity; l++) cols[l] = (l + j) % arity;
    for (size_t k = 0; k < n; k++) idx[k] = (uint32_t)k;
    for (int l = arity - 1; l >= 0; l--) {
      int c = cols[l];
      size_t nb = values[c].size();
      count.assign(nb + 1, 0);
      for (size_t k = 0; k < n; k++) count[rank[(size_t)idx[k] * arity + c] + 1]++;
      for (size_t d = 0; d < nb; d++) count[d + 1] += count[d];
      for (size_t k = 0; k < n; k++) tmp[count[rank[(size_t)idx[k] * arity + c]]++] = idx[k];
      idx.swap(tmp);
    }
    MDDBuilder::build(treeMDD[j], rank, arity, values.data(), idx.data(), n, cols.data());
  }
}

bool RelationExtN::buildDense(std::vector<int>& all, size_t n) {
  // Each tuple is one key, its offsets from the column minima as bit
  // fields; a bitmap of the keys sorts them and drops the duplicates in one
  // pass over the tuples, when its size is within that of the tuples.
  std::vector<int> width(arity);
  int bits = 0;
  for (int c = 0; c < arity; c++) {
    // Every tuple went through addTuple or addTuples, so [minVal, maxVal]
    // holds every value of the column.
    width[c] = bitsFor((size_t)((long long)maxVal[c] - minVal[c] + 1));
    bits += width[c];
  }
  uint64_t budget = std::max<uint64_t>((uint64_t)n * arity * 32, (uint64_t)1 << 16);
  if (bits > 40 || ((uint64_t)1 << bits) > budget) return false;
  size_t words = (size_t)((((uint64_t)1 << bits) + 63) >> 6);
  std::vector<int> shift(arity), base(arity), colShift(arity);
  std::vector<uint64_t> mask(arity);
  // Trie j: level l holds position (l + j) mod arity, level 0 in the most
  // significant field.
  auto fields = [&](int j) {
    int at = 0;
    for (int l = arity - 1; l >= 0; l--) {
      int c = (l + j) % arity;
      shift[l] = at;
      colShift[c] = at;
      mask[l] = width[c] ? (((uint64_t)1 << width[c]) - 1) : 0;
      base[l] = minVal[c];
      at += width[c];
    }
  };
  fields(0);
  std::vector<uint64_t> bm(words, 0);
  std::vector<unsigned> lo(arity);
  for (int c = 0; c < arity; c++) lo[c] = (unsigned)minVal[c];
  const int* t = all.data();
  for (size_t k = 0; k < n; k++, t += arity) {
    uint64_t key = 0;
    for (int c = 0; c < arity; c++) key |= (uint64_t)((unsigned)t[c] - lo[c]) << colShift[c];
    bm[key >> 6] |= (uint64_t)1 << (key & 63);
  }
  // The bitmap holds them all now; each trie's layout fills the next
  // trie's bitmap (the same keys, rotated).
  std::vector<int>().swap(all);
  std::vector<uint64_t> next(arity > 1 ? words : 0, 0);
  for (int j = 0; j < arity; j++) {
    fields(j);
    MDDBuilder::buildFromBitmap(treeMDD[j], bm.data(), words, arity, shift.data(), mask.data(),
                                base.data(), j + 1 < arity ? next.data() : nullptr);
    bm.swap(next);
  }
  return true;
}

template <class Key>
void RelationExtN::buildFromKeys(const uint32_t* rank, size_t n,
                                 const std::vector<std::vector<int>>& values) {
  std::vector<Key> keys(n), tmp(n);
  std::vector<int> shift(arity), col(arity);
  std::vector<Key> mask(arity);
  std::vector<const std::vector<int>*> levelValues(arity);
  for (int j = 0; j < arity; j++) {
    // Trie j: level l holds position (l + j) mod arity, level 0 in the most
    // significant field.
    int at = 0;
    for (int l = arity - 1; l >= 0; l--) {
      int c = (l + j) % arity;
      int w = bitsFor(values[c].size());
      shift[l] = at;
      mask[l] = w ? (Key)(((uint64_t)1 << w) - 1) : 0;
      levelValues[l] = &values[c];
      at += w;
    }
    for (int l = 0; l < arity; l++) col[l] = (l + j) % arity;
    for (size_t k = 0; k < n; k++) {
      const uint32_t* t = rank + k * arity;
      Key key = 0;
      for (int l = 0; l < arity; l++) key |= (Key)t[col[l]] << shift[l];
      keys[k] = key;
    }
    radixSort(keys, tmp, at);
    MDDBuilder::buildFromKeys(treeMDD[j], keys.data(), n, arity, shift.data(), mask.data(),
                              levelValues.data());
  }
}

bool RelationExtN::isTuple(int* t) {
  if (!pending.empty()) sortTabTuple();
  const MDD& d = treeMDD[0];
  if (arity <= 0) return !semanticConflicts;
  if (d.szRoot == 0) return semanticConflicts;
  uint32_t lo = 0, hi = (uint32_t)d.szRoot;
  for (int i = 0; i < arity; i++) {
    long long k = MDD::findVal(d.levelVals(i), lo, hi, t[i]);
    if (k < 0) return semanticConflicts;
    if (i + 1 < arity) {
      lo = d.childBegin(i, (uint32_t)k);
      hi = d.childEnd(i, (uint32_t)k);
    }
  }
  return !semanticConflicts;
}

void RelationExtN::aff() {
  std::cout << "Relation n-aire "
            << " Semantic = " << (semanticConflicts ? 1 : 0) << "\n";
  affMDD(0);
}

void RelationExtN::affMDD(int i) {
  if (!pending.empty()) sortTabTuple();
  std::cout << "On affiche le MDD " << i << "\n";
  std::vector<int> t(arity > 0 ? arity : 1);
  treeMDD[i].affichage(t.data(), arity);
}

void RelationExtN::initBigTable(int maxArity) {
  for (int i = 0; i < sizeBigTable; i++) bigTable[i].freeTab();
  delete[] bigTable;
  bigTable = new TableauBit[maxArity > 0 ? maxArity : 1];
  sizeBigTable = maxArity;
  // A range wider than the int range takes the full 2^32 bits (bit
  // value - minValDom read as unsigned).
  long long range = Variable::largestInter;
  if (Variable::largestInterFull > range) range = Variable::largestInterFull;
  if (range > 4294967295LL) range = 4294967295LL;
  for (int i = 0; i < maxArity; i++) bigTable[i].initTab((int)(unsigned)range);
}

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A trie of tuples of one length, laid out level by level in flat arrays.
// Level l holds the values at position l of the tuples; node k of level l
// has value val(l, k) and, below the last level, its children are the nodes
// childBegin(l, k) .. childEnd(l, k) - 1 of level l + 1, in ascending order
// of value (the root nodes, level 0, are ascending too).  A path from a root
// node to a node of the last level is one tuple; equal tuples are stored once.
//
// Tuples given by addTuple are buffered and the trie rebuilt by sortMDD;
// the builders replace the content at once.
class MDD {
 public:
  int depth;   // tuple length (number of levels), 0 when empty
  int szRoot;  // nodes on level 0
  bool finish;
  int sumSon;  // tuples stored

  MDD()
      : depth(0),
        szRoot(0),
        finish(false),
        sumSon(0),
        rootMasked(false),
        rootBase(0),
        rootMask(0) {}

  // Buffer the tuple t of length sz (a later sortMDD builds the trie).
  void addTuple(const int* t, int sz);
  // Build the trie from the buffered tuples and those stored already.
  void sortMDD();

  // Build from n tuples of length sz stored one after another in flat,
  // replacing the current content.
  void buildFrom(const int* flat, size_t n, int sz);
  // The same from tuples already in lexicographic order.
  void buildFromSorted(const int* flat, size_t n, int sz);

  // Print every tuple, one per line, each value followed by two blanks.
  void affichage(int* t, int szT) const;

  // Append to res, for every stored tuple whose value at each level l is
  // live for that level (bit 1 << l of proj[value - dec]), its values at
  // the levels whose printValue entry is true.
  // Values outside proj (when szProj is given) count as not live.
  void projAndPutInVec(int* t, int szT, bool* printValue, unsigned* proj,
                       std::vector<unsigned>& res, int dec, unsigned szProj = ~0u) const;

  // Every stored tuple, one after another, in trie order.
  void collect(std::vector<int>& flat, int sz) const;
  // Release every node.
  void clear();

  // Nodes on level l.
  uint32_t nodes(int l) const { return (uint32_t)vals[l].size(); }
  int val(int l, uint32_t k) const { return vals[l][k]; }
  const int* levelVals(int l) const { return l < (int)vals.size() ? vals[l].data() : nullptr; }
  // Children bounds of the nodes of level l (l < depth - 1): the children
  // of node k are childBegin .. childEnd - 1 on level l + 1.
  const uint32_t* levelFirst(int l) const {
    return l < (int)first.size() ? first[l].data() : nullptr;
  }
  uint32_t childBegin(int l, uint32_t k) const { return first[l][k]; }
  uint32_t childEnd(int l, uint32_t k) const { return first[l][k + 1]; }

  // Index in [lo, hi) of the node of value val among the ascending values
  // tab[lo..hi-1] (binary search), or -1 if absent.
  static long long findVal(const int* tab, uint32_t lo, uint32_t hi, int val) {
    if (lo >= hi) return -1;
    uint32_t low = lo, high = hi - 1;
    while (low != high) {
      uint32_t mid = low + ((high - low) >> 1);
      int v = tab[mid];
      if (v == val) return mid;
      if (v < val)
        low = mid + 1;
      else
        high = mid;
    }
    return tab[low] == val ? (long long)low : -1;
  }

  // Below the last level, when the values of level l + 1 span at most 64
  // integers: per node k of level l, at [2k] the set of its children's
  // values as bits (value - maskBase(l)) and at [2k + 1] childBegin(l, k);
  // null otherwise.  Lets a walk test all the children of a node against a
  // word of live values at once, reading one place.
  const uint64_t* childMasks(int l) const {
    return l < (int)masks.size() && !masks[l].empty() ? masks[l].data() : nullptr;
  }
  int maskBase(int l) const { return bases[l]; }
  // The same for the root nodes: rootMasked when their values span at most
  // 64 integers, rootMask their values as bits (value - rootBase).
  bool rootMasked;
  int rootBase;
  uint64_t rootMask;

  // Set bits of x (portable: no instruction set assumed).
  static int popcount(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return (int)((x * 0x0101010101010101ULL) >> 56);
  }
  // Index of the node of value v among the nodes whose values, as bits
  // (value - base), make mask, when their first index is lo; -1 if absent.
  static long long findInMask(uint64_t mask, int base, uint32_t lo, int v) {
    long long b = (long long)v - base;
    if (b < 0 || b >= 64 || !((mask >> b) & 1)) return -1;
    return lo + (uint32_t)popcount(mask & (((uint64_t)1 << b) - 1));
  }

  int getSzRoot() const { return szRoot; }
  int getSumSon() const { return sumSon; }

 private:
  std::vector<std::vector<int>> vals;        // per level, the node values
  std::vector<std::vector<uint32_t>> first;  // per level but the last, nodes(l) + 1 bounds
  std::vector<int> pending;                  // tuples buffered by addTuple
  std::vector<std::vector<uint64_t>> masks;  // see childMasks
  std::vector<int> bases;

  void makeMasks();

  friend class MDDBuilder;
};

// Builds the levels of an MDD from tuples given as ranks: column c of tuple
// k is rank[k * arity + c], an index into the ascending distinct values
// values[c] of that column.  order lists the tuples in lexicographic order
// of the columns cols[0], cols[1], ... (the trie's levels).
class MDDBuilder {
 public:
  static void build(MDD& m, const uint32_t* rank, int arity, const std::vector<int>* values,
                    const uint32_t* order, size_t n, const int* cols);
  // The same from n ascending keys, one per tuple: level l's rank is the
  // bit field (key >> shift[l]) & mask[l], an index into *levelValues[l];
  // level 0 holds the most significant field.
  template <class Key>
  static void buildFromKeys(MDD& m, const Key* keys, size_t n, int arity, const int* shift,
                            const Key* mask, const std::vector<int>* const* levelValues);

  // The same from a bitmap of keys: bit key of bm (words words) is set for
  // each distinct tuple, whose value at level l is base[l] + ((key >>
  // shift[l]) & mask[l]), level 0 in the most significant field.  Reading
  // the set bits in order visits the tuples sorted; bm is left all clear.
  // With rotated (as large as bm, all clear), sets there the bit of every
  // key with its level-0 field moved to the bottom: the bitmap of the next
  // rotation of the tuples.
  static void buildFromBitmap(MDD& m, uint64_t* bm, size_t words, int arity, const int* shift,
                              const uint64_t* mask, const int* base, uint64_t* rotated = nullptr);

 private:
  // Takes the laid-out levels of ranks, turns each rank of level l into its
  // value in *levelValues[l], and completes m.
  static void finish(MDD& m, std::vector<std::vector<int>>& byRank, int arity,
                     const std::vector<int>* const* levelValues);
};

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "network/TableauBit.h"
#include "network/relations/MDD.h"
#include "network/relations/RelationExt.h"

// N-ary relation in extension, stored as arity tries: trie j holds every
// tuple rotated left by j positions, so that position j is its first level.
// Tuples added are buffered and the tries built (sorted) by sortTabTuple;
// queries made before it build them first.
class RelationExtN : public RelationExt {
 public:
  MDD* treeMDD;
  int nbTuple;
  std::string name;
  int arity;
  int* minVal;
  int* maxVal;

  // Tuples added since the tries were last built, one after another.
  std::vector<int> pending;

  // Scratch bit tables of live values, one per position (bit value -
  // minValDom of the variable), for the revision of n-ary constraints.
  static TableauBit* bigTable;
  static int sizeBigTable;

  RelationExtN(const std::string& name, int arity, bool semantic);

  void addTuple(int* t) override;
  // Adds the tuples stored one after another in flat, taking its storage.
  void addTuples(std::vector<int>&& flat);
  // The same when the bounds of each column i of those tuples are known to
  // be lo[i] and hi[i].
  void addTuples(std::vector<int>&& flat, const int* lo, const int* hi);
  void sortTabTuple();
  bool isTuple(int* t) override;
  int state(int, int) override { return 3; }
  std::string getName() override { return name; }
  void aff() override;
  void affMDD(int i);

  // Builds the tries from the column ranks of n tuples (rank, in place of
  // the values) when every tuple's ranks fit one Key.
  template <class Key>
  void buildFromKeys(const uint32_t* rank, size_t n, const std::vector<std::vector<int>>& values);

  // Builds the tries from a bitmap over the offsets of the n tuples of all
  // from the column minima, when that bitmap takes no more memory than the
  // tuples, releasing all on the way; returns false, building nothing and
  // leaving all as it is, otherwise.
  bool buildDense(std::vector<int>& all, size_t n);

  // bigTable: maxArity tables of Variable::largestInter bits, all clear.
  // Tables over a huge range take memory only where bits are written.
  static void initBigTable(int maxArity);

  int getArity() const { return arity; }
  int getMinValPos(int pos) const { return minVal[pos]; }
  int getMaxValPos(int pos) const { return maxVal[pos]; }
  MDD& getMDDToInd(int j) {
    if (!pending.empty()) sortTabTuple();
    return treeMDD[j];
  }
  // Number of distinct tuples.
  int getNbTuples() {
    if (!pending.empty()) sortTabTuple();
    return arity ? treeMDD[0].sumSon : 0;
  }
};

#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "network/Domain.h"
#include "network/InfoValueVar.h"
#include "network/Invariants.h"
#include "network/Random.h"

class Constraint;

// A network variable.  infoVal is a permutation of the value records whose
// prefix of length sizeDom is the live domain; records beyond it lie in
// removal order (most recent first), so restoring an older size re-admits
// exactly the values removed since.  saveSize is the trail of sizes.
// liveBits holds the live prefix as bits of declared indices (those below
// 64), kept by every change of the prefix: a variable of at most 64
// values has its live set in one word.
// The fields a local-search flip or move scan reads come first, together,
// and the object starts on a cache line: updating a neighbour's candidates
// then touches one line of it.
class alignas(64) Variable {
 public:
  // The records themselves, in declared order (records[k].prop == k).
  InfoValueVar* records;
  InfoValueVar** infoVal;
  InfoValueVar* infoCurrent;
  int sizeDom;
  int initSize;
  Constraint** vecCont;
  int* vecPosCont;
  int nbLink;
  int idVar;
  bool diffNotDef;
  bool picked;
  bool blocked;
  bool presentInProblem;
  bool isSelector;
  int decompositionId;
  std::string name;
  int currentSizeDom;
  int maxValDom, minValDom;
  int64_t score;  // local search: times found on the boundary of the falsified constraints
  int minProp;
  Domain* domain;
  std::vector<int> saveSize;
  int tmpVariable;
  int capCont;
  uint64_t liveBits;

  static int smallestValue;
  static int biggestValue;
  static int largestInter;            // clamped to the int range
  static long long largestInterFull;  // the same, unclamped (ranges wider than 2^31)
  static int currSumSelector;

  // Throws std::runtime_error when the values cannot be numbered in 24 bits.
  Variable(const std::string& name, Domain* d, int id);
  Variable();

  // Bit of the record of declared index k in liveBits (none from 64 on).
  static uint64_t bitOf(unsigned k) { return (uint64_t)(k < 64) << (k & 63); }
  uint64_t bitOf(const InfoValueVar* r) const { return bitOf((unsigned)(r - records)); }
  // liveBits as the live prefix makes it.
  uint64_t prefixBits() const {
    uint64_t b = 0;
    for (int i = 0; i < sizeDom; i++) b |= bitOf(infoVal[i]);
    return b;
  }

  // ---- domain changes (O(1)) ----
  void removeInfoVal(int pos) {
    // Only a live value can leave: a dead one would come back into the prefix.
    assert(pos >= 0 && pos < sizeDom);
    int last = --sizeDom;
    InfoValueVar* a = infoVal[pos];
    InfoValueVar* b = infoVal[last];
    infoVal[pos] = b;
    infoVal[last] = a;
    b->header.posInVar = pos;
    a->header.posInVar = last;
    liveBits &= ~bitOf(a);
  }
  void permute(int a, int b, InfoValueVar* tmp) {
    tmp = infoVal[a];
    infoVal[a] = infoVal[b];
    infoVal[b] = tmp;
    infoVal[a]->header.posInVar = a;
    tmp->header.posInVar = b;
    // A swap across the end of the prefix exchanges a live and a dead value.
    if ((a < sizeDom) != (b < sizeDom)) liveBits ^= bitOf(infoVal[a]) | bitOf(tmp);
  }
  void assignValue(int value);
  void onlyInfoVal(int pos) {
    assert(pos >= 0 && pos < sizeDom);
    InfoValueVar* a = infoVal[pos];
    InfoValueVar* b = infoVal[0];
    infoVal[0] = a;
    infoVal[pos] = b;
    a->header.posInVar = 0;
    b->header.posInVar = pos;
    sizeDom = 1;
    liveBits = bitOf(a);
  }
  // Moves the end of the live prefix to n: the values beyond it leave, or
  // the values up to it come back.
  void setSize(int n) {
    assert(n >= 0 && n <= initSize);
    for (int i = n; i < sizeDom; i++) liveBits &= ~bitOf(infoVal[i]);
    for (int i = sizeDom; i < n; i++) liveBits |= bitOf(infoVal[i]);
    sizeDom = n;
  }
  void pushSize() { saveSize.push_back(sizeDom); }
  // Restoring a level re-admits the values removed since: the size on the
  // trail is never below the current one.
  void backTrack() {
    assert(!saveSize.empty() && saveSize.back() >= sizeDom);
    setSize(saveSize.back());
    saveSize.pop_back();
    VANTOR_DEEP_ASSERT(consistent());
  }
  void backTrack(int level) {
    assert(level >= 0 && level < (int)saveSize.size() && saveSize[level] >= sizeDom);
    setSize(saveSize[level]);
    saveSize.resize(level);
    VANTOR_DEEP_ASSERT(consistent());
  }
  void backTrackDiff(int level);
  void fixNewSize() { currentSizeDom = sizeDom; }
  void reinitVariable() {
    setSize(blocked ? 1 : currentSizeDom);
    saveSize.clear();
  }
  int positionDom(int value) const {
    for (int i = 0; i < sizeDom; i++)
      if (infoVal[i]->dom == value) return i;
    return -1;
  }
  void sortInfo();
  // Whole-structure check (O(initSize + trail)): infoVal is a permutation of
  // the records, each record knows its position, the live size is within
  // bounds and the trail of sizes never grows from one level to the next.
  bool consistent() const;

  int getPosZeroValue() const { return infoVal[0]->dom; }
  int getValueIdx(int i) const { return infoVal[i]->dom; }
  int getPropIdx(int i) const { return infoVal[i]->header.prop; }
  int getGlbPropIdx(int i) const { return infoVal[i]->header.glbProp; }
  int getCurrentValue() const { return infoCurrent->dom; }
  int getCurrentPos() const { return infoCurrent->header.posInVar; }
  int getCurrentProp() const { return infoCurrent->header.prop; }
  int getCurrentDiff() const { return infoCurrent->diff; }
  void setCurrentValue(InfoValueVar* r) { infoCurrent = r; }
  void selectValue(int pos) {
    infoCurrent = infoVal[pos];
    diffNotDef = true;
  }
  // Both random choices leave an empty domain alone (no value to pick).
  void selectRandomVal() {
    if (sizeDom > 0) infoCurrent = infoVal[Random::next() % sizeDom];
  }
  InfoValueVar* getRandomInfoValueVarDiffCurrent() const {
    int s = sizeDom;
    if (s <= 0) return infoCurrent;
    int p = infoCurrent->header.posInVar;
    return infoVal[(p + 1 + (Random::next() % s)) % s];
  }
  void zeroDiff() {
    for (int i = 0; i < sizeDom; i++) infoVal[i]->diff = 0;
  }
  void increaseScore() { score++; }

  // Record of the value with declared index k (whatever its position).
  InfoValueVar* getInfoByProp(int k) const { return records + k; }
  // Whether the record of declared index k is live.
  bool isLiveProp(int k) const { return (int)records[k].header.posInVar < sizeDom; }

  // ---- constraint list ----
  void addConstraint(Constraint* c, int pos);
  void delContraint(Constraint* c);

  // ---- accessors ----
  const std::string& getName() const { return name; }
  int getId() const { return idVar; }
  int getInitSize() const { return initSize; }
  int getSizeDom() const { return sizeDom; }
  int getMinValDom() const { return minValDom; }
  int getMaxValDom() const { return maxValDom; }
  int getMinProp() const { return minProp; }
  int getNbLink() const { return nbLink; }
  Constraint** getVecCont() const { return vecCont; }
  int* getVecPosCont() const { return vecPosCont; }
  InfoValueVar** getInfo() const { return infoVal; }
  InfoValueVar* getCurrentInfo() const { return infoCurrent; }
  Domain* getDomain() const { return domain; }
  std::string getNameDomain() const { return domain ? domain->getName() : std::string(); }
  int getScore() const { return score; }
  void setScore(int s) { score = s; }
  bool isPresent() const { return presentInProblem; }
  void isPresent(bool b) { presentInProblem = b; }
  bool getBlocked() const { return blocked; }
  void setBlocked(bool b) { blocked = b; }
  bool getPicked() const { return picked; }
  void setPicked(bool b) { picked = b; }
  bool getSelector() const { return isSelector; }
  void setSelector(bool b) { isSelector = b; }
  int getDecompositionId() const { return decompositionId; }
  void setDecompositionId(int d) { decompositionId = d; }
  bool getDiffNotDef() const { return diffNotDef; }
  void setDiffNotDef(bool b) { diffNotDef = b; }
  int getTmp() const { return tmpVariable; }
  void setTmp(int t) { tmpVariable = t; }

  void aff() const;
};

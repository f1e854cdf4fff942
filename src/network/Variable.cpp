/*
 * Builds a variable from its domain: one record per value, numbered by declared index and by a
 * run-wide global counter, with the permutation, liveBits and the run-wide value bounds set up
 * together. The other methods keep these structures in step: trail restores that mark re-admitted
 * values, sorting the live prefix by declared index, a whole-structure check for the deep asserts,
 * and a constraint list that grows geometrically and shrinks by swapping with its last entry.
 */
#include "network/Variable.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

// These start at the extremes, so the first value of any variable replaces them.
int Variable::smallestValue = 2147483647;
int Variable::biggestValue = -2147483647 - 1;
int Variable::largestInter = 0;
long long Variable::largestInterFull = 0;
int Variable::currSumSelector = 0;

Variable::Variable(const std::string& n, Domain* d, int id)
    : records(nullptr),
      infoVal(nullptr),
      infoCurrent(nullptr),
      sizeDom(d->getSize()),
      initSize(d->getSize()),
      vecCont(nullptr),
      vecPosCont(nullptr),
      nbLink(0),
      idVar(id),
      diffNotDef(false),
      picked(false),
      blocked(false),
      presentInProblem(true),
      isSelector(false),
      decompositionId(0),
      name(n),
      currentSizeDom(initSize),
      maxValDom(0),
      minValDom(0),
      score(0),
      minProp(InfoValueVar::currentProp),
      domain(d),
      tmpVariable(0),
      capCont(0),
      liveBits(0) {
  // Declared indices, positions and global numbers are 24-bit fields.
  long long lastGlb = (long long)InfoValueVar::currentProp + initSize - 1;
  // Worked example: currentProp 16777200 and 20 values give lastGlb 16777219, above 16777215, so
  // the constructor throws before consuming any number.
  if ((unsigned long long)initSize > InfoValueVar::maxField ||
      lastGlb > (long long)InfoValueVar::maxField)
    throw std::runtime_error(
        "too many values: at most 16777215 values over all variables are supported (variable " + n +
        ")");

  const std::vector<int>& vals = d->getVector();
  // An empty domain leaves records, infoVal and infoCurrent null, with both bounds at 0.
  if (initSize > 0) {
    records = new InfoValueVar[initSize];
    infoVal = new InfoValueVar*[initSize];
    minValDom = maxValDom = vals[0];
  }
  for (int i = 0; i < initSize; i++) {
    int x = vals[i];
    if (x > biggestValue) biggestValue = x;
    if (x < smallestValue) smallestValue = x;
    if (x > maxValDom) maxValDom = x;
    if (x < minValDom) minValDom = x;
    InfoValueVar* r = records + i;
    r->diff = 0;
    r->dom = x;
    // The counter advances once per value, so global numbers are consecutive across variables in
    // creation order.
    r->header.glbProp = (unsigned)InfoValueVar::currentProp++;
    r->header.prop = (unsigned)i;
    r->header.posInVar = (unsigned)i;
    r->header.changed = 0;
    infoVal[i] = r;
    // bitOf gives 0 for indices from 64 on, so only the first 64 values are mirrored.
    liveBits |= bitOf((unsigned)i);
  }
  long long inter = (long long)maxValDom - minValDom;
  if (inter > largestInterFull) largestInterFull = inter;
  // Worked example: values -2^31 and 2^31-1 span 2^32-1, which largestInterFull keeps in full and
  // largestInter stores as 2147483647.
  if (inter > largestInter) largestInter = inter > 2147483647LL ? 2147483647 : (int)inter;
  infoCurrent = initSize > 0 ? infoVal[0] : nullptr;
}

// Gives an empty variable with no records, no domain and an empty name; minProp still takes the
// counter's current value.
Variable::Variable()
    : records(nullptr),
      infoVal(nullptr),
      infoCurrent(nullptr),
      sizeDom(0),
      initSize(0),
      vecCont(nullptr),
      vecPosCont(nullptr),
      nbLink(0),
      idVar(0),
      diffNotDef(false),
      picked(false),
      blocked(false),
      presentInProblem(true),
      isSelector(false),
      decompositionId(0),
      currentSizeDom(0),
      maxValDom(0),
      minValDom(0),
      score(0),
      minProp(InfoValueVar::currentProp),
      domain(nullptr),
      tmpVariable(0),
      capCont(0),
      liveBits(0) {}

void Variable::assignValue(int value) {
  int pos = positionDom(value);
  // A value that is not in the live prefix leaves the domain unchanged.
  if (pos >= 0) onlyInfoVal(pos);
}

void Variable::backTrackDiff(int level) {
  assert(level >= 0 && level < (int)saveSize.size() && saveSize[level] >= sizeDom);
  int target = saveSize[level];
  // The re-admitted values get diff -1 before the prefix grows; for example, restoring size 2 to 5
  // marks positions 2, 3 and 4.
  for (int i = sizeDom; i < target; i++) infoVal[i]->diff = -1;
  setSize(target);
  // The trail is cut at level, so the entry at that level and every later one are dropped.
  saveSize.resize(level);
  VANTOR_DEEP_ASSERT(consistent());
}

void Variable::sortInfo() {
  // Only the live prefix is sorted; the dead tail keeps its removal order, and liveBits stays
  // valid because the prefix holds the same records.
  std::sort(infoVal, infoVal + sizeDom, [](const InfoValueVar* a, const InfoValueVar* b) {
    return a->header.prop < b->header.prop;
  });
  // Every position is renumbered, dead ones included, so posInVar stays equal to each record's
  // index in infoVal.
  for (int i = 0; i < initSize; i++) infoVal[i]->header.posInVar = (unsigned)i;
}

bool Variable::consistent() const {
  if (sizeDom < 0 || sizeDom > initSize) return false;
  std::vector<bool> seen(initSize, false);
  for (int i = 0; i < initSize; i++) {
    const InfoValueVar* r = infoVal[i];
    // Each entry must point into records and no record may appear twice, which makes infoVal a
    // permutation.
    if (r < records || r >= records + initSize) return false;
    if ((int)r->header.posInVar != i || seen[r - records]) return false;
    seen[r - records] = true;
  }
  int prev = initSize;
  // Reading the trail from the bottom, sizes may only stay equal or shrink, starting at most at
  // initSize.
  for (int s : saveSize) {
    if (s > prev || s < 0) return false;
    prev = s;
  }
  // The live size may not exceed the last saved size, since a restore only re-admits values.
  return sizeDom <= prev && liveBits == prefixBits();
}

void Variable::addConstraint(Constraint* c, int pos) {
  // Geometric growth: the list only ever grows by appends.
  if (nbLink == capCont) {
    // Capacity goes 4, 8, 16 and so on, so n appends cost O(n) copying in all.
    int nc = capCont ? 2 * capCont : 4;
    Constraint** nv = new Constraint*[nc];
    int* np = new int[nc];
    std::copy(vecCont, vecCont + nbLink, nv);
    std::copy(vecPosCont, vecPosCont + nbLink, np);
    delete[] vecCont;
    delete[] vecPosCont;
    vecCont = nv;
    vecPosCont = np;
    capCont = nc;
  }
  vecCont[nbLink] = c;
  vecPosCont[nbLink] = pos;
  nbLink++;
}

void Variable::delContraint(Constraint* c) {
  // A constraint that is not in the list leaves it unchanged.
  int k = 0;
  while (k < nbLink && vecCont[k] != c) k++;
  if (k == nbLink) return;
  // The last entry fills the gap, which changes the order of the list; a constraint listed twice
  // loses only its first entry.
  vecCont[k] = vecCont[nbLink - 1];
  vecPosCont[k] = vecPosCont[nbLink - 1];
  nbLink--;
}

void Variable::aff() const {
  std::cout << "We give some information about the variable " << name << " sizeDom = " << sizeDom
            << " current = " << (infoCurrent ? infoCurrent->dom : 0)
            << " currentDiff = " << (infoCurrent ? infoCurrent->diff : 0)
            << " posLevel = " << saveSize.size() << " values : ";
  // Live values print first, then the removed ones in parentheses.
  for (int i = 0; i < sizeDom; i++) std::cout << infoVal[i]->dom << " ";
  std::cout << "(";
  for (int i = sizeDom; i < initSize; i++) std::cout << infoVal[i]->dom << " ";
  std::cout << ")\n";
}

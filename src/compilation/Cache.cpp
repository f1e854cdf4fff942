/*
 * Turns a component into a key of 32-bit words written straight into the free tail of one growing
 * buffer, hashes it into a fixed table of chained lists, and either returns the bucket holding an
 * equal key or appends a new one. A key becomes permanent only when szBufferInfo moves past it, so
 * an abandoned lookup leaves nothing behind. Buckets live in pool and are linked by pool index
 * plus one, so 0 means an empty list or the end of a list. searchBucket depends on nbVars and
 * sizeMaxBucket, which callers set after construction. keyDescribes and listHashesTo are deep
 * self-checks that read stored keys back.
 */
#include "compilation/Cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "network/InfoValueVar.h"
#include "network/Invariants.h"
#include "network/Variable.h"
#include "network/constraints/Constraint.h"

using std::cerr;
using std::endl;

// Every call below uses k from 4 to 25.
static inline uint32_t rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// Mixes the key three words at a time into a, b and c, then adds the 1 to 3 remaining words and
// runs a final mix. For example, with 5 words the loop runs once, and the tail adds k[1] to b and
// k[0] to a.
uint32_t hashword(const uint32_t* k, size_t length, uint32_t initval) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeef + (((uint32_t)length) << 2) + initval;
  while (length > 3) {
    a += k[0];
    b += k[1];
    c += k[2];
    // mix
    a -= c;
    a ^= rot(c, 4);
    c += b;
    b -= a;
    b ^= rot(a, 6);
    a += c;
    c -= b;
    c ^= rot(b, 8);
    b += a;
    a -= c;
    a ^= rot(c, 16);
    c += b;
    b -= a;
    b ^= rot(a, 19);
    a += c;
    c -= b;
    c ^= rot(b, 4);
    b += a;
    length -= 3;
    k += 3;
  }
  // Only an empty key reaches this, and it returns the seeded value without mixing.
  if (length == 0) return c;
  switch (length) {
    case 3:
      c += k[2];
      [[fallthrough]];
    case 2:
      b += k[1];
      [[fallthrough]];
    // Covers a single leftover word, and is also where cases 3 and 2 end.
    default:
      a += k[0];
  }
  // final
  c ^= b;
  c -= rot(b, 14);
  a ^= c;
  a -= rot(c, 11);
  b ^= a;
  b -= rot(a, 25);
  c ^= b;
  c -= rot(b, 16);
  a ^= c;
  a -= rot(c, 4);
  b ^= a;
  b -= rot(a, 14);
  c ^= b;
  c -= rot(b, 24);
  return c;
}

// hashHead is zero-filled, so every list starts empty.
Cache::Cache()
    : sizeMaxInfo(0),
      sizeMaxInfoConst(0),
      sizeMaxBucket(0),
      capBufferInfo(0),
      szBufferInfo(0),
      nbVars(0),
      bufferInfo(nullptr),
      hashHead((uint32_t*)calloc(tableSize, sizeof(uint32_t))) {
  if (!hashHead) {
    cerr << "c Memory out hash table" << endl;
    exit(30);
  }
  // Bit positions 0 .. N, N the number of value propositions.
  uint64_t n = (uint64_t)(InfoValueVar::currentProp > 0 ? InfoValueVar::currentProp - 1 : 0);
  // Enough words for bits 0 to n; for example currentProp 100 gives n = 99 and 99 / 32 + 1 = 4
  // words, while currentProp 0 gives 1 word.
  sizeMaxInfo = n / 32 + 1;
  sizeMaxBucket = sizeMaxInfo;
  cerr << "c Number of bytes to represent an unsigned int: " << sizeof(uint32_t) << endl;
  cerr << "c Number of necessary unsigned int to save the information about variables: "
       << sizeMaxInfo << endl;
  cerr << "c Number of 'propositional' variables: " << InfoValueVar::currentProp << endl;
}

Cache::~Cache() {
  free(bufferInfo);
  free(hashHead);
}

// Follows the next links, so it costs the length of the list.
size_t Cache::bucketListSize(uint32_t i) const {
  size_t n = 0;
  for (uint32_t b = hashHead[i]; b; b = pool[b - 1].next) n++;
  return n;
}

uint32_t* Cache::giveMeInfoTable() {
  // Grows by bufferStep words until sizeMaxBucket words fit past szBufferInfo. realloc may move
  // the buffer, so pointers from earlier calls go stale, but stored keys are reached by offset and
  // stay valid.
  while (capBufferInfo < szBufferInfo + sizeMaxBucket) {
    capBufferInfo += bufferStep;
    cerr << "c We try to allocated " << capBufferInfo * sizeof(uint32_t);
    void* p = realloc(bufferInfo, capBufferInfo * sizeof(uint32_t));
    if (!p) {
      cerr << "c Memory out bufferInfo " << capBufferInfo * sizeof(uint32_t) << endl;
      exit(30);
    }
    bufferInfo = (uint32_t*)p;
    cerr << ": memory allocation for the bufferInfo data structure: " << capBufferInfo << endl;
  }
  // This region stays scratch until searchBucket advances szBufferInfo.
  return bufferInfo + szBufferInfo;
}

// Bit b is in word b / 32 at position b % 32; for example b = 37 is word 1, bit 5.
static bool bitAt(const uint32_t* key, uint64_t b) { return (key[b >> 5] >> (b & 31)) & 1u; }

// Recomputes each value's bit position for the form in use and checks that it is set exactly when
// the value is live, that is, its index is below sizeDom. A final popcount then catches any stray
// bit.
bool Cache::keyDescribes(const uint32_t* key, unsigned type, uint64_t varWords,
                         const std::vector<Variable*>& vc) const {
  uint64_t expectedBits = 0;
  uint64_t offset = 0;
  for (Variable* v : vc) {
    if (type == 1) {
      if (!bitAt(key, (uint64_t)v->idVar)) return false;
      expectedBits++;
    }
    // Every value of the initial domain: its bit says whether it is live.
    for (int i = 0; i < v->initSize; i++) {
      uint64_t g = v->infoVal[i]->header.glbProp;
      uint64_t b = type == 0 ? g : nbVars + offset + g - (uint64_t)v->minProp;
      // The bound check keeps the read inside the key's varWords words.
      if (b >= 32 * varWords || bitAt(key, b) != (i < v->sizeDom)) return false;
    }
    expectedBits += (uint64_t)v->sizeDom;
    offset += (uint64_t)v->initSize;
  }
  // No other bit: nothing of a variable outside vc.
  uint64_t bits = 0;
  for (uint64_t w = 0; w < varWords; w++) bits += (uint64_t)__builtin_popcount(key[w]);
  return bits == expectedBits;
}

// Checks that each stored key lies inside the written part of the buffer and hashes back to h.
bool Cache::listHashesTo(uint32_t h) const {
  for (uint32_t b = hashHead[h]; b; b = pool[b - 1].next) {
    const bucket& k = pool[b - 1];
    if (k.posInBufferInfo + k.size > szBufferInfo) return false;
    if (hashword(bufferInfo + k.posInBufferInfo, k.size, 0) % tableSize != h) return false;
  }
  return true;
}

couple Cache::searchBucket(std::vector<Variable*>& vc, std::vector<Constraint*>& vcConst) {
  uint32_t* info = giveMeInfoTable();
  // Sorting makes the key independent of the order in which the component's variables were
  // gathered.
  std::sort(vc.begin(), vc.end(), [](Variable* a, Variable* b) { return a->idVar < b->idVar; });
  // A component holds each variable once.
  assert(std::adjacent_find(vc.begin(), vc.end(), [](Variable* a, Variable* b) {
           return a->idVar >= b->idVar;
         }) == vc.end());

  // Variables part: the shorter of the global bitset and the compact form.
  uint64_t S = nbVars;
  // S is one identity bit per network variable plus one bit per initial value of each component
  // variable. For example nbVars 40 and two variables of 10 values give S = 60 and C = 2 words, so
  // the compact form is used when sizeMaxInfo is 4.
  for (Variable* v : vc) S += (uint64_t)v->initSize;
  uint64_t C = S / 32 + 1;
  unsigned type;
  uint64_t len;
  // The global form wins only when strictly shorter; on a tie the compact form is used.
  if (sizeMaxInfo < C) {
    type = 0;
    len = sizeMaxInfo;
    // The region may hold leftovers from an earlier abandoned key, so it is cleared first.
    memset(info, 0, len * sizeof(uint32_t));
    for (Variable* v : vc)
      for (int i = 0; i < v->sizeDom; i++) {
        // The live values are the first sizeDom records.
        unsigned p = v->infoVal[i]->header.glbProp;
        info[p >> 5] |= 1u << (p & 31);
      }
  } else {
    type = 1;
    len = C;
    memset(info, 0, len * sizeof(uint32_t));
    uint64_t offset = 0;
    for (Variable* v : vc) {
      unsigned id = (unsigned)v->idVar;
      info[id >> 5] |= 1u << (id & 31);
      // A value's bit lands at nbVars + offset + (glbProp - minProp), after the identity bits and
      // the slots of the earlier variables.
      uint64_t base = nbVars + offset - (uint64_t)v->minProp;
      for (int i = 0; i < v->sizeDom; i++) {
        uint64_t b = base + v->infoVal[i]->header.glbProp;
        info[b >> 5] |= 1u << (b & 31);
      }
      offset += (uint64_t)v->initSize;
    }
  }

  VANTOR_DEEP_ASSERT(keyDescribes(info, type, len, vc));

  // Constraints part: what each constraint is reduced to.
  proj.clear();
  for (Constraint* c : vcConst) c->projection(proj);
  // Rejects the key before the copy, because giveMeInfoTable guaranteed room for only
  // sizeMaxBucket words; szBufferInfo is unchanged, so nothing is kept.
  if (len + proj.size() >= sizeMaxBucket) return couple{false, 0, 0, 0};
  if (!proj.empty()) memcpy(info + len, proj.data(), proj.size() * sizeof(uint32_t));
  len += proj.size();

  // The form is not part of the hash; it is compared at the match below.
  uint32_t h = hashword(info, len, 0) % tableSize;
  uint32_t j = 0;
  uint32_t last = 0;  // last bucket of the list, pool index + 1
  // j counts positions along the list, and last tracks its tail so a new bucket is appended and
  // the list keeps insertion order.
  for (uint32_t b = hashHead[h]; b; b = pool[b - 1].next, j++) {
    const bucket& k = pool[b - 1];
    if (k.type == type && k.size == len &&
        memcmp(bufferInfo + k.posInBufferInfo, info, len * sizeof(uint32_t)) == 0) {
      // The stored key still hashes to the list it was found in.
      assert(hashword(bufferInfo + k.posInBufferInfo, len, 0) % tableSize == h);
      return couple{true, h, j, b - 1};
    }
    last = b;
  }
  assert(len < sizeMaxBucket && szBufferInfo + len <= capBufferInfo);
  assert(pool.size() < UINT32_MAX && len < (1u << 30));
  bucket nb;
  nb.type = type;
  nb.size = (unsigned)len;
  nb.next = 0;
  // The key already sits at szBufferInfo; advancing szBufferInfo below is what stores it.
  nb.posInBufferInfo = szBufferInfo;
  // t stays null until the caller stores the node it compiled for this key.
  nb.t = nullptr;
  uint32_t idx = (uint32_t)pool.size();
  pool.push_back(nb);
  // Links the new bucket after the tail, or makes it the head of an empty list.
  if (last)
    pool[last - 1].next = idx + 1;
  else
    hashHead[h] = idx + 1;
  szBufferInfo += len;
  VANTOR_DEEP_ASSERT(listHashesTo(h));
  // j here equals the list length before the insertion, which is the new bucket's position.
  return couple{true, h, j, idx};
}

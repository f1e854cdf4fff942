#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "network/InfoValueVar.h"
#include "network/Variable.h"

// The pairs allowed by a binary constraint, read once from its tuple test
// into two bit tables indexed by declared value indices: row k of position
// p holds one bit per value of the other position.  A revision then tests a
// pair with one bit read instead of a relation or predicate evaluation.
// Tables are built only within a per-constraint and a process-wide budget;
// beyond it callers keep using the tuple test.
class BinarySupportTable {
 public:
  // Largest number of value pairs one table pair may cover.
  static constexpr long long maxPairs = 1LL << 16;
  // Value pairs left for all tables of the process.
  static long long pairsBudget;

  uint64_t* bits[2] = {nullptr, nullptr};
  int rowWords[2] = {0, 0};
  // Scratch of revise: one bit per declared value of the other position,
  // set while the value is live, and one more word for the bit of the
  // residue "none" (index initSize, never set).
  uint64_t* live = nullptr;

  long long pairsHeld = 0;
  // smallArc[pos]: revise(pos, ...) is reviseSmall (both variables small),
  // decided once from the declared sizes.
  bool smallArc[2] = {false, false};

  bool built() const { return bits[0] != nullptr; }

  // Releases the tables (and gives their pairs back to the budget).
  void reset() {
    delete[] bits[0];
    delete[] bits[1];
    delete[] live;
    bits[0] = bits[1] = nullptr;
    live = nullptr;
    smallArc[0] = smallArc[1] = false;
    pairsBudget += pairsHeld;
    pairsHeld = 0;
  }

  // ok(a, b) tells whether value a of x and value b of y are compatible.
  template <class F>
  bool build(Variable* x, Variable* y, F ok) {
    long long pairs = (long long)x->initSize * y->initSize;
    if (pairs > maxPairs || 2 * pairs > pairsBudget) return false;
    pairsBudget -= 2 * pairs;
    pairsHeld = 2 * pairs;
    Variable* v[2] = {x, y};
    for (int p = 0; p < 2; p++) {
      int words = (v[1 - p]->initSize + 63) / 64;
      rowWords[p] = words > 0 ? words : 1;
      bits[p] = new uint64_t[(size_t)rowWords[p] * (v[p]->initSize > 0 ? v[p]->initSize : 1)]();
    }
    live = new uint64_t[(rowWords[0] > rowWords[1] ? rowWords[0] : rowWords[1]) + 1]();
    smallArc[0] = small(x, y);
    smallArc[1] = small(y, x);
    for (int a = 0; a < x->initSize; a++)
      for (int b = 0; b < y->initSize; b++)
        if (ok(x->records[a].dom, y->records[b].dom)) {
          bits[0][(size_t)a * rowWords[0] + (b >> 6)] |= (uint64_t)1 << (b & 63);
          bits[1][(size_t)b * rowWords[1] + (a >> 6)] |= (uint64_t)1 << (a & 63);
        }
    return true;
  }

  // Row of the value of declared index k at position pos: one bit per
  // declared value of the other position, read with test.
  const uint64_t* row(int pos, unsigned k) const { return bits[pos] + (size_t)k * rowWords[pos]; }
  static bool test(const uint64_t* row, unsigned q) { return (row[q >> 6] >> (q & 63)) & 1; }

  // First of the S live values of w compatible with the value of declared
  // index k at position pos, or null; *tried = number of values examined.
  InfoValueVar* seek(int pos, unsigned k, InfoValueVar** wv, int S, int* tried) const {
    const uint64_t* r = row(pos, k);
    for (int j = 0; j < S; j++) {
      if (test(r, wv[j]->header.prop)) {
        *tried = j + 1;
        return wv[j];
      }
    }
    *tried = S;
    return nullptr;
  }

  // Whether every pair of live values is allowed, x and y being the
  // variables at positions 0 and 1.
  bool universal(const Variable* x, const Variable* y) {
    int words = rowWords[0];
    if (y->initSize < 64) {
      uint64_t one = liveWord(y);
      for (int i = 0; i < x->sizeDom; i++)
        if (one & ~*row(0, (unsigned)(x->infoVal[i] - x->records))) return false;
      return true;
    }
    uint64_t* L = live;
    for (int q = 0; q < words; q++) L[q] = 0;
    for (int j = 0; j < y->sizeDom; j++) {
      unsigned q = (unsigned)(y->infoVal[j] - y->records);
      L[q >> 6] |= (uint64_t)1 << (q & 63);
    }
    for (int i = 0; i < x->sizeDom; i++) {
      const uint64_t* r = row(0, (unsigned)(x->infoVal[i] - x->records));
      for (int q = 0; q < words; q++)
        if (L[q] & ~r[q]) return false;
    }
    return true;
  }

  // Revision state lent by the owning constraint: res[pos][k] is the
  // declared index in the other variable of the residual support of value
  // k at pos (the other variable's initSize for none); verdict[pos][k],
  // when given, is 1 for a value every pair supports (kept without check),
  // 2 for a value no pair supports (dropped without check), 3 otherwise.
  unsigned* res[2] = {nullptr, nullptr};
  const unsigned char* verdict[2] = {nullptr, nullptr};
  // Conflict counts of the preprocessing, when built: conflicts[pos][k]
  // pairs of value k at pos are forbidden, maxConflicts[pos] is the
  // largest count of a live value at pos.  A value with fewer conflicts
  // than the other variable has live values keeps a support for sure.
  const int* conflicts[2] = {nullptr, nullptr};
  const int* maxConflicts = nullptr;

  // Arc revision of v (position pos) against the other variable w (w != v)
  // with residual supports.  A value whose residue is live, or whose
  // conflicts are fewer than w's live values, stays for free (and all of
  // them when every value's are); otherwise its verdict may settle it,
  // else the first compatible value
  // in w's live order is searched, counting the values examined as checks
  // (all S when there is none), and becomes the residue.  Values leave as
  // by Variable::removeInfoVal, in the same order, so the domain ends in
  // the same permutation as a value-by-value revision.  The live values of
  // w are first read into a bit set, so that residue and "no support"
  // tests are one bit or a few words of the row, with no record read.
  bool revise(int pos, Variable* v, Variable* w, uint64_t& checks) {
    if (smallArc[pos]) return reviseSmall(pos, v, w, checks);
    if (w->initSize < 64) return reviseWith<true>(pos, v, w, checks);
    return reviseWith<false>(pos, v, w, checks);
  }

  // Whether revise(pos, v, w) may be reviseSmall: both variables small.
  static bool small(const Variable* v, const Variable* w) {
    return w->initSize < 64 && v->initSize <= 64;
  }
  // The live values of w (fewer than 64 values) as one word, bit k for
  // the value of declared index k: the word the variable keeps.
  static uint64_t liveWord(const Variable* w) {
    assert(w->initSize < 64 && w->liveBits == w->prefixBits());
    return w->liveBits;
  }

  // revise when small(v, w).  The live values of v whose residue is dead
  // are found first, from the two variables' live words, without a branch
  // per value.  They are then visited in increasing order of position; a
  // removal brings the last live value to the vacated position, where it
  // is looked at next if it needs a look, exactly as a scan of the
  // positions would do.  When w has at most three live values and no
  // verdicts or conflict counts apply, visitFew gives the same result.
  // Inlined into the propagation loop, its hottest caller.
  __attribute__((always_inline)) bool reviseSmall(int pos, Variable* v, Variable* w,
                                                  uint64_t& checks) {
    int S = w->sizeDom;
    if (maxConflicts && maxConflicts[pos] < S) return false;
    assert(v->liveBits == v->prefixBits());
    uint64_t one = liveWord(w);
    const unsigned* rs = res[pos];
    // Bits of the declared indices of the values that need a look.
    uint64_t needK = 0;
    for (uint64_t m = v->liveBits; m; m &= m - 1) {
      unsigned k = (unsigned)__builtin_ctzll(m);
      needK |= (~(one >> rs[k]) & 1) << k;
    }
    if (!needK) return false;
    InfoValueVar** wv = w->infoVal;
    const InfoValueVar* wrec = w->records;
    if (S >= 1 && S <= 3 && !conflicts[pos] && !verdict[pos]) {
      if (S == 1) return visitFew<1>(pos, v, wv, wrec, needK, checks);
      if (S == 2) return visitFew<2>(pos, v, wv, wrec, needK, checks);
      return visitFew<3>(pos, v, wv, wrec, needK, checks);
    }
    const InfoValueVar* vrec = v->records;
    uint64_t need = 0;
    for (uint64_t m = needK; m; m &= m - 1)
      need |= (uint64_t)1 << vrec[__builtin_ctzll(m)].header.posInVar;
    return visit(pos, v, wv, wrec, S, one, v->sizeDom, need, checks);
  }

 private:
  // Number of values of w examined, in live order, up to and including
  // the first one row rw allows (one is known to be live); its declared
  // index becomes the residue r.
  static int firstAllowed(const uint64_t* rw, InfoValueVar** wv, const InfoValueVar* wrec,
                          unsigned& r) {
    int j = 0;
    unsigned q = (unsigned)(wv[0] - wrec);
    while (!test(rw, q)) q = (unsigned)(wv[++j] - wrec);
    r = q;
    return j + 1;
  }
  // Removes the value at position i of the live prefix vv[0..n), as
  // Variable::removeInfoVal does: the last live value takes its place.
  // Its bit joins gone, which the caller takes out of the live word.
  static void dropAt(InfoValueVar** vv, const InfoValueVar* vrec, int i, int& n, uint64_t& gone) {
    InfoValueVar* a = vv[i];
    InfoValueVar* b = vv[--n];
    vv[i] = b;
    vv[n] = a;
    b->header.posInVar = i;
    a->header.posInVar = n;
    gone |= Variable::bitOf((unsigned)(a - vrec));
  }
  // dropAt for a visit in increasing order of position: pending holds the
  // positions still to look at (those above i), and the bit of the last
  // live value follows it to position i, to be looked at next.
  __attribute__((always_inline)) static void dropCarrying(InfoValueVar** vv,
                                                          const InfoValueVar* vrec, int i, int& n,
                                                          uint64_t& gone, uint64_t& pending) {
    dropAt(vv, vrec, i, n, gone);
    uint64_t moved = (uint64_t)1 << n;
    if (pending & moved) pending ^= moved | ((uint64_t)1 << i);
  }

  __attribute__((always_inline)) bool visit(int pos, Variable* v, InfoValueVar** wv,
                                            const InfoValueVar* wrec, int S, uint64_t one, int n,
                                            uint64_t need, uint64_t& checks) {
    unsigned* rs = res[pos];
    const unsigned char* vd = verdict[pos];
    const int* tc = conflicts[pos];
    InfoValueVar** vv = v->infoVal;
    const InfoValueVar* vrec = v->records;
    int before = n;
    uint64_t count = 0;
    uint64_t gone = 0;
    do {
      int i = __builtin_ctzll(need);
      need &= need - 1;
      InfoValueVar* a = vv[i];
      unsigned k = (unsigned)(a - vrec);
      if (tc && tc[k] < S) continue;
      int st = vd ? vd[k] : 3;
      if (st == 1) continue;
      if (st == 3) {
        const uint64_t* rw = row(pos, k);
        if (rw[0] & one) {
          count += (uint64_t)firstAllowed(rw, wv, wrec, rs[k]);
          continue;
        }
        count += (uint64_t)S;
      }
      dropCarrying(vv, vrec, i, n, gone, need);
    } while (need);
    v->sizeDom = n;
    v->liveBits &= ~gone;
    checks += count;
    return n < before;
  }

  // visit when w has S <= 3 live values and no value of v has a verdict or
  // a conflict count.  A value looked at then costs the number of values
  // of w examined in live order up to the first its row allows (all S when
  // none does), takes that value as its residue, or leaves when there is
  // none.  Those fates do not depend on the order of the looks, so they
  // are read first, with no branch per value; the removals then run in the
  // order of visit, which fixes the final permutation.  A small arc's rows
  // are one word each.  needK: the values to look at, as bits of their
  // declared indices.
  template <int S>
  bool visitFew(int pos, Variable* v, InfoValueVar** wv, const InfoValueVar* wrec, uint64_t needK,
                uint64_t& checks) {
    assert(rowWords[pos] == 1);
    unsigned q[S];
    for (int j = 0; j < S; j++) q[j] = (unsigned)(wv[j] - wrec);
    unsigned* rs = res[pos];
    const uint64_t* rows = bits[pos];
    InfoValueVar** vv = v->infoVal;
    const InfoValueVar* vrec = v->records;
    uint64_t drop = 0;
    uint64_t count = 0;
    for (uint64_t m = needK; m; m &= m - 1) {
      unsigned k = (unsigned)__builtin_ctzll(m);
      uint64_t r = rows[k];
      // first: the first allowed value in live order (q[S-1] when only it
      // or none is); seen: whether one of q[0..j] is allowed.
      unsigned first = q[S - 1];
      for (int j = S - 2; j >= 0; j--) first = ((r >> q[j]) & 1) ? q[j] : first;
      uint64_t seen = 0, cost = S;
      for (int j = 0; j < S - 1; j++) {
        seen |= (r >> q[j]) & 1;
        cost -= seen;
      }
      uint64_t allowed = seen | ((r >> q[S - 1]) & 1);
      rs[k] = allowed ? first : rs[k];
      count += cost;
      drop |= (allowed ^ 1) << vrec[k].header.posInVar;
    }
    checks += count;
    if (!drop) return false;
    int n = v->sizeDom;
    uint64_t gone = 0;
    do {
      int i = __builtin_ctzll(drop);
      drop &= drop - 1;
      dropCarrying(vv, vrec, i, n, gone, drop);
    } while (drop);
    v->sizeDom = n;
    v->liveBits &= ~gone;
    return true;
  }

  // oneWord: w has fewer than 64 values (the residue "none" included), so
  // its live set is a single word held in a register.
  template <bool oneWord>
  bool reviseWith(int pos, Variable* v, Variable* w, uint64_t& checks) {
    int S = w->sizeDom;
    if (maxConflicts && maxConflicts[pos] < S) return false;
    InfoValueVar** wv = w->infoVal;
    const InfoValueVar* wrec = w->records;
    int words = rowWords[pos];
    uint64_t one = 0;
    uint64_t* L = live;
    if (oneWord) {
      one = liveWord(w);
    } else {
      for (int q = 0; q <= words; q++) L[q] = 0;
      for (int j = 0; j < S; j++) {
        unsigned q = (unsigned)(wv[j] - wrec);
        L[q >> 6] |= (uint64_t)1 << (q & 63);
      }
    }
    unsigned* rs = res[pos];
    const unsigned char* vd = verdict[pos];
    const int* tc = conflicts[pos];
    InfoValueVar** vv = v->infoVal;
    const InfoValueVar* vrec = v->records;
    int n = v->sizeDom;
    int before = n;
    uint64_t count = 0;
    uint64_t gone = 0;
    int i = 0;
    while (i < n) {
      InfoValueVar* a = vv[i];
      unsigned k = (unsigned)(a - vrec);
      unsigned r = rs[k];
      bool held = oneWord ? (one >> r) & 1 : (L[r >> 6] >> (r & 63)) & 1;
      if (held || (tc && tc[k] < S)) {
        i++;
        continue;
      }
      int st = vd ? vd[k] : 3;
      if (st == 1) {
        i++;
        continue;
      }
      if (st == 3) {
        const uint64_t* rw = row(pos, k);
        uint64_t any;
        if (oneWord) {
          any = rw[0] & one;
        } else {
          any = 0;
          for (int q = 0; q < words; q++) any |= rw[q] & L[q];
        }
        if (any) {
          count += (uint64_t)firstAllowed(rw, wv, wrec, rs[k]);
          i++;
          continue;
        }
        count += (uint64_t)S;
      }
      dropAt(vv, vrec, i, n, gone);
    }
    v->sizeDom = n;
    v->liveBits &= ~gone;
    checks += count;
    return n < before;
  }
};

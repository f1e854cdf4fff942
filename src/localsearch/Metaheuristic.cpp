/*
 * Chooses the next move of the local search; the caller applies it with LocalSearchTools::flips,
 * and no strategy changes the interpretation itself. Most strategies draw one falsified constraint
 * and score each candidate value. The score is its gain: the diff of the variable's current value
 * minus the candidate's diff, read from the counters LocalSearchTools keeps. Candidates go into
 * tabTmp, which grows on demand; slots 0 and 1 carry Novelty's best and second moves. When nothing
 * qualifies, every strategy falls back on switchAlea, which sets bestDiff to -1.
 */
#include "localsearch/Metaheuristic.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "network/Random.h"
#include "network/TableauBit.h"

Metaheuristic::Metaheuristic(LocalSearchTools* ls, int nbMoves)
    : bestDiff(0),
      lsTools(ls),
      nbAleaTry(0),
      tabTmp(nullptr),
      sizeTabTmp(nbMoves > 2 ? nbMoves : 2) {
  // At least two slots, because the Novelty scan writes slots 0 and 1 whatever nbMoves is.
  tabTmp = new coupleFlip[sizeTabTmp];
  for (int i = 0; i < sizeTabTmp; i++) tabTmp[i] = coupleFlip{nullptr, nullptr};
}

void Metaheuristic::grow() {
  // The upper half is left unset; append writes each slot before anything reads it.
  coupleFlip* n = new coupleFlip[2 * sizeTabTmp];
  std::copy(tabTmp, tabTmp + sizeTabTmp, n);
  delete[] tabTmp;
  tabTmp = n;
  sizeTabTmp *= 2;
}

// Exact, case-sensitive match on the option name; the strategy is allocated with new and belongs
// to the caller.
Metaheuristic* Metaheuristic::create(const std::string& name, LocalSearchTools* ls, int nbMoves) {
  if (name == "-alea") return new SwitchAlea(ls, nbMoves);
  if (name == "-gcsp") return new SwitchGCSP(ls, nbMoves);
  if (name == "-wcsp") return new SwitchWCSP(ls, nbMoves);
  if (name == "-best") return new SwitchBest(ls, nbMoves);
  if (name == "-novelty") return new SwitchNovelty(ls, nbMoves);
  if (name == "-rnovelty") return new SwitchRnovelty(ls, nbMoves);
  if (name == "-wcspSatCont") return new SwitchWcspSatCont(ls, nbMoves);
  if (name == "-noveltySatCont") return new SwitchNoveltySatCont(ls, nbMoves);
  return nullptr;
}

Metaheuristic* Metaheuristic::createOrExit(const std::string& name, LocalSearchTools* ls,
                                           int nbMoves, const char* message) {
  Metaheuristic* m = create(name, ls, nbMoves);
  if (!m) {
    // Standard output is flushed first so the message comes after whatever was already printed.
    std::cout.flush();
    std::cerr << message << std::endl;
    exit(1);
  }
  return m;
}

// Needs a falsified constraint over some variable, which getFalseRand asserts. The move is also
// stored in slot 0, where the Novelty strategies read a walk's result.
coupleFlip Metaheuristic::switchAlea() {
  Constraint* c = lsTools->getFalseRand();
  Variable* x = c->giveAleaVariable();
  InfoValueVar* a = x->getRandomInfoValueVarDiffCurrent();
  nbAleaTry++;
  bestDiff = -1;
  tabTmp[0].v = x;
  tabTmp[0].p = a;
  return tabTmp[0];
}

// A positive gain lowers the weighted count of falsified constraints: with dcur 5 and a->diff 3
// the gain is 2. Equal gains accumulate in tabTmp, and a higher one restarts the list at 0. On
// return the first nb slots therefore hold exactly the moves of gain best.
int Metaheuristic::scanRing(Constraint* c, int s, bool greedy, int& best) {
  int nb = 0;
  best = minGain;
  Variable** sc = c->scope + s;
  for (int k = 0, ar = c->arity; k < ar; k++) {
    Variable* x = sc[k];
    InfoValueVar* cur = x->infoCurrent;
    int dcur = cur->diff;
    InfoValueVar** iv = x->infoVal;
    for (int i = 0, n = x->sizeDom; i < n; i++) {
      InfoValueVar* a = iv[i];
      if (a == cur) continue;
      int g = dcur - a->diff;
      if (g < best) continue;
      if (g > best) {
        best = g;
        nb = 0;
      }
      append(nb, x, a);
    }
    // Earlier variables had best at or below 0, so on a greedy return the list holds moves of this
    // one variable only.
    if (greedy && best > 0) return nb;
  }
  return nb;
}

coupleFlip SwitchAlea::nextChoice() { return switchAlea(); }

// Only a strictly positive best gain is taken. Otherwise, including an empty list with best left
// at minGain, the random walk is used.
coupleFlip SwitchWCSP::nextChoice() {
  Constraint* c = lsTools->getFalseRand();
  int s = Random::next() % c->arity;
  int nb = scanRing(c, s, true, bestDiff);
  if (bestDiff > 0) return pickAmongTies(nb);
  return switchAlea();
}

// Same as SwitchWCSP, except that the ring start comes from the constraint's giveAleatNumber.
coupleFlip SwitchWcspSatCont::nextChoice() {
  Constraint* c = lsTools->getFalseRand();
  int s = c->giveAleatNumber();
  int nb = scanRing(c, s, true, bestDiff);
  if (bestDiff > 0) return pickAmongTies(nb);
  return switchAlea();
}

// The scan fills a local best, so bestDiff changes here only when a walk is taken. An improving
// best is picked among its ties. With best 0 or below, a coin toss chooses between the walk and a
// tied move.
coupleFlip SwitchBest::nextChoice() {
  Constraint* c = lsTools->getFalseRand();
  int s = c->giveAleatNumber();
  int best;
  int nb = scanRing(c, s, false, best);
  if (nb == 0) return switchAlea();
  if (best > 0) return tabTmp[Random::next() % nb];
  if (Random::next() & 1) return switchAlea();
  return tabTmp[Random::next() % nb];
}

coupleFlip SwitchGCSP::nextChoice() {
  // Distinct variables of the falsified constraints, in a fixed order (by
  // id) so that runs are reproducible.
  // One mark per variable id: each variable is listed once, then the list
  // is put in id order, by a sort when it is short against the id range and
  // by a sweep of the marks otherwise.
  vars.clear();
  for (int i = 0, n = lsTools->getNumFalse(); i < n; i++) {
    Constraint* c = lsTools->getFalseInd(i);
    for (int k = 0; k < c->arity; k++) {
      Variable* x = c->scope[k];
      unsigned id = (unsigned)x->idVar;
      // New entries are null and the new mark words are 0, so the all-zero invariant of marks
      // still holds; marks keeps one word per 64 ids, plus one.
      if (id >= byId.size()) {
        byId.resize(2 * (size_t)id + 64, nullptr);
        marks.resize(byId.size() / 64 + 1, 0);
      }
      uint64_t bit = (uint64_t)1 << (id & 63);
      if (marks[id >> 6] & bit) continue;
      marks[id >> 6] |= bit;
      byId[id] = x;
      vars.push_back(x);
    }
  }
  // Sort when the list is under an eighth of the mark words: 10 variables against 200 words sorts,
  // 10 against 50 sweeps. Both branches reset every word they touch, leaving all marks 0 for the
  // next call.
  if (vars.size() * 8 < marks.size()) {
    std::sort(vars.begin(), vars.end(),
              [](const Variable* a, const Variable* b) { return a->idVar < b->idVar; });
    // Only words that hold listed ids can be nonzero, so zeroing those words is enough.
    for (Variable* x : vars) marks[(unsigned)x->idVar >> 6] = 0;
  } else {
    vars.clear();
    for (size_t w = 0; w < marks.size(); w++) {
      // m &= m - 1 clears the lowest set bit and ctz gives its index, so ids come out ascending.
      for (uint64_t m = marks[w]; m; m &= m - 1) vars.push_back(byId[64 * w + __builtin_ctzll(m)]);
      marks[w] = 0;
    }
  }
  int n = (int)vars.size();
  if (n == 0) return switchAlea();
  // Variables are tried from a random position onward, wrapping round; the first one with an
  // improving value wins.
  int k = Random::next() % n;
  for (int r = 0; r < n; r++) {
    Variable* x = vars[(k + r) % n];
    InfoValueVar* cur = x->infoCurrent;
    // Here bestDiff holds a diff, not a gain. Starting one below the current value's diff lists
    // only values that falsify strictly less weight: current diff 4 with candidates 3, 2, 2 ends
    // with bestDiff 2 and two tied moves.
    bestDiff = cur->diff - 1;
    int nb = 0;
    for (int i = 0; i < x->sizeDom; i++) {
      InfoValueVar* a = x->infoVal[i];
      if (a == cur || a->diff > bestDiff) continue;
      if (a->diff < bestDiff) {
        bestDiff = a->diff;
        nb = 0;
      }
      append(nb, x, a);
    }
    if (nb > 0) return pickAmongTies(nb);
  }
  return switchAlea();
}

// Ties on gain go to the smaller changed stamp, the value changed longest ago, and a displaced
// best becomes second. Gains 3 with stamp 10, then 3 with stamp 5, make the stamp-5 move best and
// the stamp-10 one second. youngest is the candidate with the largest stamp, the first met on
// equal stamps.
NoveltyBase::Scan NoveltyBase::scan(bool randomStart) {
  Scan r{false, nullptr, nullptr, nullptr, minGain, 0, 0};
  // Counted on every call, so the walk comes at calls 100, 200 and so on, whatever the state.
  if (++nbCall == 100) {
    nbCall = 0;
    switchAlea();
    r.walk = true;
    return r;
  }
  Constraint* c = lsTools->getFalseRand();
  int ar = c->arity;
  int s = randomStart ? Random::next() % ar : c->giveAleatNumber();
  // The best and second moves live in registers during the scan (with the
  // stamps they are compared by); tabTmp and the flags are written once.
  int best = minGain, second = minGain;
  InfoValueVar *bp = nullptr, *sp = nullptr;
  Variable *bx = nullptr, *sx = nullptr;
  int bpos = 0, spos = 0;
  int64_t bestStamp = 0, secondStamp = 0;
  int64_t youngStamp = -1;  // below every stamp
  for (int k = 0, pos = s; k < ar; k++, pos = pos + 1 == ar ? 0 : pos + 1) {
    Variable* x = c->scope[pos];
    InfoValueVar* cur = x->infoCurrent;
    int dcur = cur->diff;
    InfoValueVar** iv = x->infoVal;
    for (int i = 0, n = x->sizeDom; i < n; i++) {
      InfoValueVar* a = iv[i];
      if (a == cur) continue;
      int g = dcur - a->diff;
      int64_t b = (int64_t)a->header.changed;
      if (b > youngStamp) {
        r.youngest = a;
        youngStamp = b;
      }
      if (g > best || (bp && g == best && b < bestStamp)) {
        if (bp) {
          sp = bp;
          sx = bx;
          spos = bpos;
          secondStamp = bestStamp;
        }
        // While bp is null, best is still minGain, so second stays minGain.
        second = best;
        bp = a;
        bx = x;
        bpos = pos;
        best = g;
        bestStamp = b;
      } else if (g > second || (sp && g == second && b < secondStamp)) {
        sp = a;
        sx = x;
        spos = pos;
        second = g;
        secondStamp = b;
      }
    }
  }
  bestDiff = best;
  r.secondGain = second;
  r.best = bp;
  r.second = sp;
  if (bp) {
    tabTmp[0].v = bx;
    tabTmp[0].p = bp;
    r.bestFlag = c->tabBit[bpos].get(bp->header.prop);
  }
  if (sp) {
    tabTmp[1].v = sx;
    tabTmp[1].p = sp;
    r.secondFlag = c->tabBit[spos].get(sp->header.prop);
  }
  // No candidate at all (every variable of c is fixed): the random walk.
  if (!r.best) {
    switchAlea();
    r.walk = true;
  }
  return r;
}

// When the best move is the most recently changed value, a coin toss picks between it and the
// second.
coupleFlip SwitchNovelty::nextChoice() {
  Scan r = scan(true);
  if (r.walk) return tabTmp[0];
  if (r.second && r.best == r.youngest) return (Random::next() & 1) ? tabTmp[1] : tabTmp[0];
  return tabTmp[0];
}

coupleFlip SwitchRnovelty::nextChoice() {
  Scan r = scan(false);
  if (r.walk) return tabTmp[0];
  // The second replaces a youngest best only when the gain gap is exactly one: gains 4 and 3 take
  // the second, while 4 and 2 keep the best.
  if (r.second && r.best == r.youngest && (long long)bestDiff - r.secondGain == 1) return tabTmp[1];
  return tabTmp[0];
}

coupleFlip SwitchNoveltySatCont::nextChoice() {
  Scan r = scan(false);
  if (r.walk) return tabTmp[0];
  // A second move that is not the youngest and would leave c satisfied (flag 0) is preferred even
  // over the best. Otherwise a best that is not the youngest is taken. A youngest best is kept on
  // draws 50 to 99; on the rest, the second is taken when it exists.
  if (r.second && r.second != r.youngest && r.secondFlag == 0) return tabTmp[1];
  if (r.best != r.youngest) return tabTmp[0];
  if (Random::next() % 100 > 49) return tabTmp[0];
  return r.second ? tabTmp[1] : tabTmp[0];
}

/*
 * Keeps the counters of local search over complete interpretations. falseCont lists the falsified
 * constraints, with constants in a front block of nbConstFalse entries. Each constraint, position
 * and value has a bit telling whether that value, with the other current values, falsifies the
 * constraint. Each value has a diff summing the weights of those falsified constraints. initDiff
 * builds these counters from scratch, flips and flipUpdateDiff keep them in step through
 * updateLinks (using cached per-variable links for binary constraints with row tables), and
 * checkCounters recomputes everything to report the first mismatch.
 */
#include "localsearch/LocalSearchTools.h"

#include <cstdlib>
#include <unordered_set>

#include "network/Random.h"
#include "network/TableauBit.h"

LocalSearchTools::LocalSearchTools(std::vector<Constraint*> c, std::vector<Variable*> v, int maxA)
    : falseCont(nullptr),
      numFalse(0),
      nbConstFalse(0),
      maxSat((int)c.size()),
      maxSatTmp((int)c.size()),
      currentMaxSat(0),
      tuple(nullptr),
      vecCont(c),
      vecVar(v),
      nbFlipsPerform(0),
      nbBoundaries(0),
      nbLastVarBoundarie(0),
      nbVarBoundaries(0),
      capFalse(0),
      capTuple(0),
      idLimit(1024) {
  // The tuple buffer holds one value per scope position of the widest constraint, and at least one
  // slot.
  capTuple = maxA > 0 ? maxA : 1;
  tuple = new int[capTuple];
  ensureCapacity();
  for (Constraint* k : vecCont) prepareConstraint(k);
  int maxD = 1;
  for (Variable* x : vecVar)
    if (x->initSize > maxD) maxD = x->initSize;
  scratchVals.reserve(maxD);
  scratchVars.reserve(vecVar.size());
  // Room for the variables given and for a few added later.
  for (Variable* x : vecVar)
    if (x->idVar >= 0 && (unsigned)x->idVar + 1024 > idLimit) idLimit = (unsigned)x->idVar + 1024;
}

// Bit tables of c, all bits 0, one table per position over the declared
// values of that position (bits are indexed by the value's prop).
void LocalSearchTools::prepareConstraint(Constraint* c) {
  // A constraint seen for the first time gets its tables built. An already prepared one is reset
  // if its tables have initSize/64+1 words (2 words for 100 values), and rebuilt otherwise.
  if (!c->soonCreateTab) {
    c->initTabBit();
  } else {
    for (int k = 0; k < c->arity; k++) {
      TableauBit& t = c->tabBit[k];
      if (t.size == c->scope[k]->initSize / 64 + 1)
        t.reset();
      else
        t.initTab(c->scope[k]->initSize);
    }
  }
  c->soonCreateTab = true;
  c->prepareLocalSearch();
  if (c->arity > capTuple) {
    delete[] tuple;
    capTuple = c->arity;
    tuple = new int[capTuple];
  }
}

// The falsified set holds at most every constraint searched over.
void LocalSearchTools::ensureCapacity() {
  // Needs at least one slot. The array doubles or jumps straight to need, keeping the first
  // numFalse entries: capacity 4 with need 10 gives 10, capacity 6 gives 12.
  int need = (int)vecCont.size() > 0 ? (int)vecCont.size() : 1;
  if (need <= capFalse) return;
  int nc = capFalse * 2 > need ? capFalse * 2 : need;
  Constraint** n = new Constraint*[nc];
  for (int i = 0; i < numFalse; i++) n[i] = falseCont[i];
  delete[] falseCont;
  falseCont = n;
  capFalse = nc;
}

void LocalSearchTools::initCompleteInterpretation() {
  for (Variable* x : vecVar) {
    x->diffNotDef = true;
    // The new current value is drawn as Random::next() modulo sizeDom among the remaining values;
    // an empty domain keeps its current value.
    if (x->sizeDom > 0) x->infoCurrent = x->infoVal[Random::next() % x->sizeDom];
  }
}

void LocalSearchTools::initCurrent() {
  for (Variable* x : vecVar) x->selectValue(0);
}

void LocalSearchTools::initChanged() {
  for (Variable* x : vecVar)
    for (int i = 0; i < x->sizeDom; i++) x->infoVal[i]->header.changed = 0;
}

void LocalSearchTools::initDiff() {
  for (Variable* x : vecVar) x->zeroDiff();
  // currentMaxSat is the total weight of falsified constraints, which is how checkCounters
  // recomputes it.
  currentMaxSat = 0;
  numFalse = 0;
  nbConstFalse = 0;
  ensureCapacity();
  int* t = tuple;
  for (Constraint* c : vecCont) {
    int ar = c->arity;
    if (ar == 0) {
      // A constant: its violation never changes; it joins the block at
      // the front of the falsified list, out of reach of the moves.
      if (!c->tupleExist(t)) {
        makeFalse(c);
        Constraint* first = falseCont[nbConstFalse];
        falseCont[c->wherefalse] = first;
        first->wherefalse = c->wherefalse;
        falseCont[nbConstFalse] = c;
        c->wherefalse = nbConstFalse++;
      }
      continue;
    }
    Variable** sc = c->scope;
    for (int k = 0; k < ar; k++) t[k] = sc[k]->infoCurrent->dom;
    if (!c->tupleExist(t)) makeFalse(c);
    int w = c->weight;
    // Per position, every remaining value is tried with the others at their current values. A
    // falsifying value gets its bit set and the weight added to its diff, so the current value's
    // diff is the weight falsified now.
    for (int k = 0; k < ar; k++) {
      for (int j = 0; j < ar; j++) t[j] = sc[j]->infoCurrent->dom;
      Variable* x = sc[k];
      TableauBit& bits = c->tabBit[k];
      for (int i = 0; i < x->sizeDom; i++) {
        InfoValueVar* a = x->infoVal[i];
        t[k] = a->dom;
        if (c->tupleExist(t)) {
          bits.setFalse(a->header.prop);
        } else {
          bits.setTrue(a->header.prop);
          a->diff += w;
        }
      }
    }
  }
  // The rebuilt cost becomes the local reference, and a new best lowers maxSat.
  maxSatTmp = currentMaxSat;
  if (currentMaxSat < maxSat) maxSat = currentMaxSat;
}

LocalSearchTools::RowLink* LocalSearchTools::rowLinksOf(Variable* v) {
  unsigned id = (unsigned)v->idVar;
  // The table grows to the id. A slot already owned by another variable returns null, which sends
  // that variable down the uncached path.
  if (id >= rowLinks.size()) {
    // Ids are dense in practice; a stray large one goes without entries.
    if (id > idLimit) return nullptr;
    rowLinks.resize((size_t)id + 1);
  }
  RowLinks& t = rowLinks[id];
  if (t.owner != v) {
    if (t.owner) return nullptr;
    t.owner = v;
  }
  if (t.links.size() < (size_t)v->nbLink) t.links.resize(v->nbLink, RowLink{});
  return t.links.data();
}

// v has just taken the value of declared index pNew instead of pOld: every
// constraint of v updates the candidates of its other variables, and joins
// or leaves the falsified set when its status changed.  `realign` also sets
// the bit of every current value of such a constraint to its new status (a
// current value outside its domain is not re-tested by switched).
template <bool realign>
inline void LocalSearchTools::updateLinks(Variable* v, unsigned pNew, unsigned pOld) {
  Constraint** lc = v->vecCont;
  int* lp = v->vecPosCont;
  RowLink* links = rowLinksOf(v);
  for (int i = 0, n = v->nbLink; i < n; i++) {
    Constraint* c = lc[i];
    int pos = lp[i];
    if (links) {
      RowLink& e = links[i];
      // A constraint's scope and the words of its bit tables never change
      // once it is searched over: the constraint in the slot and its rows
      // tell whether the copy still holds.
      bool same = e.c == c && e.rows == c->lsRows[pos];
      // Only binary constraints with row tables fill a slot; all others take the general path
      // below.
      if (!same && c->arity == 2 && c->lsRows[pos]) {
        e.c = c;
        e.rows = c->lsRows[pos];
        e.ownBits = c->tabBit[pos].tab;
        e.otherBits = c->tabBit[1 - pos].tab;
        e.other = c->scope[1 - pos];
        e.rowWords = c->lsRowWords[pos];
        same = true;
      }
      if (same) {
        // Row pNew starts at word pNew × rowWords: pNew 3 with 2 words per row starts at word 6.
        Constraint::updateFromRow(e.other, e.otherBits, e.rows + (size_t)pNew * e.rowWords,
                                  c->weight);
        const uint64_t* own = e.ownBits;
        // The constraint's status changes only when v's bit differs between its old and new value,
        // and a new bit of 1 means it is now falsified.
        int bNew = (int)((own[pNew >> 6] >> (pNew & 63)) & 1);
        if (bNew == (int)((own[pOld >> 6] >> (pOld & 63)) & 1)) continue;
        if (bNew)
          makeFalse(c);
        else
          makeTrue(c);
        if (realign)
          for (int k = 0; k < 2; k++) c->tabBit[k].set(c->scope[k]->infoCurrent->header.prop, bNew);
        continue;
      }
    }
    TableauBit* bits;
    if (c->arity == 1) {
      bits = c->tabBit;
    } else {
      // A unary constraint has a single table; wider ones update their tables for the move at pos
      // before the bit is read.
      if (c->arity == 2 && c->lsRows[pos])
        c->switchedByRow(pos, pNew);
      else
        c->switched(pos);
      bits = c->tabBit + pos;
    }
    int bNew = bits->get(pNew);
    if (bNew == bits->get(pOld)) continue;
    if (bNew)
      makeFalse(c);
    else
      makeTrue(c);
    if (realign)
      for (int k = 0; k < c->arity; k++)
        c->tabBit[k].set(c->scope[k]->infoCurrent->header.prop, bNew);
  }
}

void LocalSearchTools::flips(Variable* v, InfoValueVar* p, int64_t numflip) {
  // p must be one of v's declared records. It is stamped with the caller's flip number, and bits
  // are not realigned.
  assert(p >= v->records && p < v->records + v->initSize);
  unsigned pOld = v->infoCurrent->header.prop;
  nbFlipsPerform++;
  p->header.changed = (uint64_t)numflip;
  v->diffNotDef = true;
  v->infoCurrent = p;
  updateLinks<false>(v, p->header.prop, pOld);
}

void LocalSearchTools::flipUpdateDiff(Variable* v, InfoValueVar* infoTmp) {
  assert(infoTmp >= v->records && infoTmp < v->records + v->initSize);
  unsigned pOld = v->infoCurrent->header.prop;
  // Unlike flips(), the stamp is the count before it advances, and current-value bits are
  // realigned, which repairs after engine changes rely on.
  infoTmp->header.changed = (uint64_t)nbFlipsPerform;
  nbFlipsPerform++;
  v->diffNotDef = true;
  v->infoCurrent = infoTmp;
  updateLinks<true>(v, infoTmp->header.prop, pOld);
}

void LocalSearchTools::initUpdateDiff(Variable* v) {
  v->diffNotDef = true;
  scratchVals.clear();
  for (int i = 0; i < v->sizeDom; i++) {
    InfoValueVar* a = v->infoVal[i];
    // Only values with a negative diff are rebuilt: they are reset to 0 and then re-tested against
    // each constraint of v.
    if (a->diff < 0) {
      a->diff = 0;
      scratchVals.push_back(a);
    }
  }
  if (scratchVals.empty()) return;
  int* t = tuple;
  Constraint** lc = v->vecCont;
  int* lp = v->vecPosCont;
  for (int i = 0, n = v->nbLink; i < n; i++) {
    Constraint* c = lc[i];
    int pos = lp[i];
    Variable** sc = c->scope;
    for (int k = 0; k < c->arity; k++) t[k] = sc[k]->infoCurrent->dom;
    TableauBit& bits = c->tabBit[pos];
    for (InfoValueVar* a : scratchVals) {
      t[pos] = a->dom;
      if (c->tupleExist(t)) {
        bits.setFalse(a->header.prop);
      } else {
        bits.setTrue(a->header.prop);
        a->diff += c->weight;
      }
    }
  }
}

int LocalSearchTools::reinitCompleteInterpretation(bool backtrack) {
  scratchVars.clear();
  for (Variable* x : vecVar) {
    if (backtrack) initUpdateDiff(x);
    // A current value whose position lies past the remaining domain has been removed by the engine
    // and must be replaced.
    if ((int)x->infoCurrent->header.posInVar >= x->sizeDom) scratchVars.push_back(x);
  }
  for (Variable* x : scratchVars) {
    if (x->sizeDom <= 0) continue;
    // The remaining value with the smallest diff wins, with the first one kept on ties (diffs 3,
    // 1, 1 pick the second). Each flip updates the diffs seen by the variables replaced after it.
    InfoValueVar* best = x->infoVal[0];
    for (int i = 1; i < x->sizeDom; i++)
      if (x->infoVal[i]->diff < best->diff) best = x->infoVal[i];
    flipUpdateDiff(x, best);
  }
  return (int)scratchVars.size();
}

bool LocalSearchTools::increaseVariableBoundary() {
  nbLastVarBoundarie = nbVarBoundaries;
  // Only the first non-constant falsified constraint is examined; its variables whose current diff
  // equals numFalse get their score raised. The result is true when some variable got its first
  // score.
  if (!hasMove()) return false;
  Constraint* c = falseCont[nbConstFalse];
  for (int k = 0; k < c->arity; k++) {
    Variable* x = c->scope[k];
    if (x->infoCurrent->diff == numFalse) {
      nbBoundaries++;
      if (x->score == 0) nbVarBoundaries++;
      x->score++;
    }
  }
  return nbVarBoundaries != nbLastVarBoundarie;
}

void LocalSearchTools::addConstraint(Constraint* c) {
  vecCont.push_back(c);
  ensureCapacity();
  // A constraint never searched over has no bit tables yet.
  if (!c->soonCreateTab) prepareConstraint(c);
  // A constraint already prepared skips prepareConstraint, so the buffer is grown here too.
  if (c->arity > capTuple) {
    delete[] tuple;
    capTuple = c->arity;
    tuple = new int[capTuple];
  }
}

void LocalSearchTools::removeConstraint(Constraint* c) {
  for (size_t i = 0; i < vecCont.size(); i++)
    if (vecCont[i] == c) {
      // The last constraint takes the removed slot, so the order of vecCont changes.
      vecCont[i] = vecCont.back();
      vecCont.pop_back();
      return;
    }
}

void LocalSearchTools::initScoreRL() {
  int n = (int)vecCont.size();
  for (Constraint* c : vecCont) c->scoreRL = n;
}

void LocalSearchTools::updateScoreRL() {
  // Each falsified constraint keeps the smallest falsified count seen while it was falsified.
  for (int i = 0; i < numFalse; i++)
    if (numFalse < falseCont[i]->scoreRL) falseCont[i]->scoreRL = numFalse;
}

std::string LocalSearchTools::checkCounters() {
  // nbChecks is restored at the end, so the check leaves the statistics unchanged.
  uint64_t checks = Constraint::nbChecks;
  std::string why;
  std::unordered_set<Constraint*> inLs(vecCont.begin(), vecCont.end());
  std::vector<int> t;
  // Whether c is falsified with the current values, x taking value a.
  auto falsified = [&](Constraint* c, Variable* x, InfoValueVar* a) {
    // At least one slot, so data() has storage even for arity 0.
    t.assign(c->arity > 0 ? c->arity : 1, 0);
    for (int k = 0; k < c->arity; k++)
      t[k] = c->scope[k] == x ? a->dom : c->scope[k]->infoCurrent->dom;
    return !c->tupleExist(t.data());
  };
  int nbFalse = 0, cost = 0;
  for (Constraint* c : vecCont) {
    bool f = falsified(c, nullptr, nullptr);
    // Listed means the constraint's wherefalse lies within the first numFalse slots and that slot
    // holds it.
    bool listed = c->wherefalse >= 0 && c->wherefalse < numFalse && falseCont[c->wherefalse] == c;
    if (f != listed) {
      why = "constraint " + c->name + (f ? " is falsified but not listed" : " is listed but holds");
      break;
    }
    if (f) {
      nbFalse++;
      cost += c->weight;
    }
  }
  if (why.empty() && nbFalse != numFalse)
    why = std::to_string(numFalse) + " constraints listed as falsified, " +
          std::to_string(nbFalse) + " are";
  if (why.empty() && cost != currentMaxSat)
    why = "cost " + std::to_string(currentMaxSat) + ", recomputed " + std::to_string(cost);
  // Bits and diffs of every remaining value are recomputed from the searched constraints only, and
  // the first mismatch ends the check.
  for (size_t v = 0; why.empty() && v < vecVar.size(); v++) {
    Variable* x = vecVar[v];
    for (int i = 0; why.empty() && i < x->sizeDom; i++) {
      InfoValueVar* a = x->infoVal[i];
      int d = 0;
      for (int l = 0; l < x->nbLink; l++) {
        Constraint* c = x->vecCont[l];
        if (!inLs.count(c)) continue;
        bool f = falsified(c, x, a);
        if (f) d += c->weight;
        if (c->tabBit[x->vecPosCont[l]].get(a->header.prop) != (int)f) {
          why = "bit of " + x->name + " = " + std::to_string(a->dom) + " in " + c->name +
                " should be " + (f ? "1" : "0");
          break;
        }
      }
      if (why.empty() && a->diff != d)
        why = "diff of " + x->name + " = " + std::to_string(a->dom) + " is " +
              std::to_string(a->diff) + ", recomputed " + std::to_string(d);
    }
  }
  Constraint::nbChecks = checks;
  return why;
}

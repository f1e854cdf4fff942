#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <vector>

#include "network/InfoValueVar.h"
#include "network/Random.h"
#include "network/Variable.h"
#include "network/constraints/Constraint.h"

// Incremental state of a local search over a complete interpretation (every
// variable has a current value, Variable::infoCurrent): the falsified
// constraints, the weighted cost, and for every candidate value of every
// variable the weighted number of constraints that value would falsify
// (InfoValueVar::diff, kept up to date through Constraint::switched and the
// constraints' bit tables).
class LocalSearchTools {
 public:
  // Falsified constraints: first the nbConstFalse ones over no variable
  // (constants, which no flip changes), then the others, unordered.
  Constraint** falseCont;
  int numFalse;
  int nbConstFalse;
  int maxSat;         // lowest cost since construction
  int maxSatTmp;      // lowest cost since the last initDiff
  int currentMaxSat;  // cost of the current interpretation
  int* tuple;         // scratch tuple
  std::vector<Constraint*> vecCont;
  std::vector<Variable*> vecVar;
  int64_t nbFlipsPerform;
  int64_t nbBoundaries;
  int nbLastVarBoundarie;
  int nbVarBoundaries;

  LocalSearchTools(std::vector<Constraint*> c, std::vector<Variable*> v, int maxA);

  // Random current value for every variable, one draw per variable.
  void initCompleteInterpretation();
  // Every variable takes the value at the head of its domain.
  void initCurrent();
  // Recomputes the falsified set, the cost, every candidate's diff and the
  // bit tables from the current interpretation.
  void initDiff();
  // changed stamp 0 for every candidate value.
  void initChanged();

  // p becomes the current value of v, stamped with numflip; the falsified
  // set and the cost follow.
  void flips(Variable* v, InfoValueVar* p, int64_t numflip);
  // As flips, for an interpretation whose current values may lie outside
  // the live domains: also re-aligns the bit of every current value of the
  // constraints whose status changed.
  void flipUpdateDiff(Variable* v, InfoValueVar* infoTmp);
  // Recomputes the diff and bits of v's candidates marked with a negative
  // diff (values re-admitted by a backtrack).
  void initUpdateDiff(Variable* v);
  // Moves every variable whose current value left its domain to its
  // candidate of smallest diff; after a backtrack, first repairs the marked
  // counters.  Returns the number of variables moved.
  int reinitCompleteInterpretation(bool backtrack);

  // Counts the variables of the first falsified constraint that take part
  // in every falsified constraint; true when a new such variable was found.
  bool increaseVariableBoundary();

  void addConstraint(Constraint* c);
  void removeConstraint(Constraint* c);

  // Recomputes the whole state from the current interpretation and compares:
  // the falsified set and its positions, the cost, and for every live value
  // of every variable its bits and its diff (constraints outside vecCont do
  // not count).  Returns "" when everything agrees, otherwise the first
  // disagreement.  Costs a tuple test per live value and constraint: for
  // tests, and after every flip of "-localSearch" in a build configured
  // with -DVANTOR_CHECK_LS=ON.  The checks counter is left as it was.
  std::string checkCounters();

  void initScoreRL();
  void updateScoreRL();
  void update_statistics_end_flip() {
    if (currentMaxSat < maxSatTmp) {
      maxSatTmp = currentMaxSat;
      if (currentMaxSat < maxSat) maxSat = currentMaxSat;
    }
  }

  // A falsified constraint a flip can repair exists (one over some
  // variable); the metaheuristics choose their moves among those only.
  bool hasMove() const { return numFalse > nbConstFalse; }
  // A random falsified constraint over some variable; needs hasMove().
  Constraint* getFalseRand() const {
    assert(hasMove());
    return falseCont[nbConstFalse + Random::next() % (numFalse - nbConstFalse)];
  }
  int getNumFalse() const { return numFalse; }
  Constraint* getFalseInd(int i) const { return falseCont[i]; }
  int getMaxSat() const { return maxSat; }
  int getMaxSatTmp() const { return maxSatTmp; }
  void setMaxSat(int m) { maxSat = m; }
  void setMaxSatTmp(int m) { maxSatTmp = m; }
  int getCurrentMaxSat() const { return currentMaxSat; }
  int64_t getNbFlips() const { return nbFlipsPerform; }
  int64_t getNbBoundaries() const { return nbBoundaries; }
  int getNbVarBoundaries() const { return nbVarBoundaries; }

 private:
  int capFalse;                            // slots of falseCont
  int capTuple;                            // slots of tuple
  std::vector<InfoValueVar*> scratchVals;  // initUpdateDiff
  std::vector<Variable*> scratchVars;      // reinitCompleteInterpretation

  // What a flip of a variable reads for one of its binary constraints
  // with support rows, copied so that the flip walks one array instead of
  // following pointers from the constraint.  An entry is compared with its
  // constraint's first line at every use (work the processor does beside
  // the update, the comparison being always true) and rebuilt when it
  // differs.
  struct RowLink {
    Constraint* c;         // null: not filled
    const uint64_t* rows;  // c->lsRows[pos]
    uint64_t* ownBits;     // c->tabBit[pos].tab
    uint64_t* otherBits;   // c->tabBit[1 - pos].tab
    Variable* other;       // c->scope[1 - pos]
    int rowWords;          // c->lsRowWords[pos]
  };
  // The entries of one variable, in the order of its constraint list.
  struct RowLinks {
    Variable* owner = nullptr;
    std::vector<RowLink> links;
  };
  std::vector<RowLinks> rowLinks;  // by variable id
  unsigned idLimit;                // largest id given entries

  // v's entries, at least nbLink of them; null when v's id is out of the
  // table's range or taken by another variable.
  RowLink* rowLinksOf(Variable* v);

  void prepareConstraint(Constraint* c);
  template <bool realign>
  inline void updateLinks(Variable* v, unsigned pNew, unsigned pOld);
  void ensureCapacity();
  inline void makeFalse(Constraint* c) {
    assert(numFalse < capFalse);
    currentMaxSat += c->weight;
    c->wherefalse = numFalse;
    falseCont[numFalse++] = c;
  }
  inline void makeTrue(Constraint* c) {
    assert(c->wherefalse >= nbConstFalse && c->wherefalse < numFalse &&
           falseCont[c->wherefalse] == c);
    currentMaxSat -= c->weight;
    Constraint* last = falseCont[--numFalse];
    falseCont[c->wherefalse] = last;
    last->wherefalse = c->wherefalse;
  }
  LocalSearchTools(const LocalSearchTools&) = delete;
  LocalSearchTools& operator=(const LocalSearchTools&) = delete;
};

#pragma once
// Partial Max-CSP solver: depth-first search with arc consistency over the
// hard constraints; at every complete assignment of the hard part, a local
// search over the soft constraints for a quick upper bound, then a
// branch-and-bound over the soft part that counts the soft constraints
// violated under the partial assignment.  The score is the number of
// violated soft constraints; lower is better.

#include <cstdint>
#include <string>
#include <vector>

#include "localsearch/LocalSearchTools.h"
#include "localsearch/Metaheuristic.h"
#include "propagation/ListPropagate.h"
#include "search/Solver.h"

class PartialMaxCSP : public Solver {
 public:
  int nbValeurProp;
  InfoValueVar** tabTmp;
  int64_t nullFlip;
  int nbAleaFinal;
  int seed;
  int64_t numflip;
  int numtry;
  int64_t nbFlipBeforeRestartRL;
  std::string method;
  LocalSearchTools* lsTools;
  Metaheuristic* metaheuristic;
  std::vector<Variable*> stack;  // decided variables, one per open level
  int64_t conflict;              // backtracks of the soft branch-and-bound
  int run;
  int lastNumFlipRestart;
  int64_t cutoff;  // flip budget of each local search
  int boundLev;
  bool boundariePropagate, maxSatWithLocalSearch, boundary;
  int64_t nbDecision;
  int decisionLevel;
  int64_t nbChecks;
  int* tuple;
  ListPropagate* lPropagate;
  std::vector<Constraint*> vecSoftConstraint;
  std::vector<int> bestInterpretation;  // one value per variable of vecVar
  std::vector<int> stackCurrentNbFalse;
  int currentNbFalse;
  int scoreOfBestInterpretation;
  // Soft constraints known violated under the current partial assignment,
  // each with its blocked flag set.
  std::vector<Constraint*> falseUnderPartialInterpretation;
  std::vector<int> saveSizeLevelFalseConstraint;

  // c: the soft constraints; cs: the hard ones.
  PartialMaxCSP(std::vector<Constraint*> c, std::vector<Constraint*> cs, std::vector<Variable*> v,
                int maxA, int maxD, int sr, std::string meth);

  // 1 when a local search or the branch-and-bound satisfied every soft
  // constraint; 2 once every hard leaf is explored (or the hard part has
  // none).
  int search(bool verb) override;
  // The report: "s maxCSP for the soft part 0" and the "v" line for 1,
  // "s the soft part is UNSATISFIABLE" for 2, both with status 0;
  // "s UNKNOWN" and status 30 for an interrupt.  After the status of 2 and
  // 3, the best score so far on a "c" line and its "v" line.
  void showFinal(int res) override;

  Variable* pickVariable(bool soft);
  bool propagate();
  int assignHardPart();
  void assignNewVariableInSoftPart();
  bool recupNewSoftFalseConstraint(Variable* v);
  void print_statistics_header();

  // Number of soft constraints that the values at position 0 (the chosen
  // value when useCurrent is false) or the local-search values violate.
  int countViolated(bool useCurrent);

 private:
  void openLevel(Variable* x);
  // Closes the last level and refutes its decision; returns the variable.
  Variable* closeLevel();
  void pushNeighbours(Variable* x);
  // Records the interpretation as the best one when its exact score is
  // lower than the best so far.
  void recordIfBetter(bool useCurrent);

  // "v " and the values of the best interpretation.
  void writeBest(FinalReport& r);

  bool leafFound = false;      // an interpretation is recorded
  bool leafExhausted = false;  // the soft part below the current hard leaf is explored
  std::vector<int> scratchTuple;
};

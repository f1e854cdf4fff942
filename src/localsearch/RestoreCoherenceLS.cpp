/*
 * Asks a complete solver whether the network is satisfiable and, when it is not, collects
 * constraints to drop through approximationCoMSS.
 */
#include "localsearch/RestoreCoherenceLS.h"

RestoreCoherenceLS::RestoreCoherenceLS(std::vector<Constraint*> c, std::vector<Variable*> v,
                                       int maxA, int maxD, std::string lsMethod)
    : SolverWithLS(c, v, maxA, maxD, lsMethod) {
  s = new CompleteSolver(c, v, maxA, maxD);
  cspAC = s->getLocalConsistancyAC();
}

int RestoreCoherenceLS::search(bool) {
  // Cleared first so a repeated search never keeps an earlier answer.
  acoMSS.clear();
  if (s->restartAndsolve() == 1) return 1;
  approximationCoMSS(10000, acoMSS);
  return 2;
}

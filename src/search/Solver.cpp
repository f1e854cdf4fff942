/*
 * Keeps the constraint lists of the solver, its engine and the scope variables in step when
 * constraints are added or removed. It also computes the Luby term for a restart schedule.
 * Finally, it writes the shared end of a report, which ends the process for a known status.
 */
#include "search/Solver.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

Solver::Solver() : maxArity(0), maxDom(0), infoSys(nullptr), cspAC(nullptr) {}

void Solver::removeConstraint(Constraint* c, bool onlyRemoveDataStructure) {
  removeConstraintDataStructure(c);
  if (onlyRemoveDataStructure) return;
  // Removal swaps in the last constraint, so vecCont loses its order.
  for (size_t i = 0; i < vecCont.size(); i++)
    if (vecCont[i] == c) {
      vecCont[i] = vecCont.back();
      vecCont.pop_back();
      break;
    }
  for (int i = c->arity - 1; i >= 0; i--) c->scope[i]->delContraint(c);
}

void Solver::addConstraint(Constraint* c) {
  if (cspAC) cspAC->addConstraint(c);
  vecCont.push_back(c);
  for (int i = 0; i < c->arity; i++) c->scope[i]->addConstraint(c, i);
}

void Solver::removeConstraintDataStructure(Constraint* c) {
  if (cspAC) cspAC->removeConstraint(c);
}

int Solver::removeConstraintNotActive() {
  int nb = 0;
  // i does not advance after a removal, because the constraint moved into slot i has not been
  // checked yet.
  for (size_t i = 0; i < vecCont.size();) {
    Constraint* c = vecCont[i];
    if (c->active) {
      i++;
      continue;
    }
    vecCont[i] = vecCont.back();
    vecCont.pop_back();
    removeConstraint(c, true);
    for (int j = c->arity - 1; j >= 0; j--) c->scope[j]->delContraint(c);
    nb++;
  }
  return nb;
}

int Solver::super(int i) {
  if (i <= 0) {
    std::cerr << "c bad argument super (" << i << ")" << std::endl;
    exit(1);
  }
  // Iterative form of: p = smallest power of two >= i + 1; the term is p / 2
  // when p == i + 1, else the term of index i - p / 2 + 1.
  for (;;) {
    long long p = 1;
    while (p < (long long)i + 1) p <<= 1;
    if (p == (long long)i + 1) return (int)(p / 2);
    i = (int)(i - p / 2 + 1);
  }
}

void Solver::reportStatus(FinalReport& r, int res, int64_t nbDecision, bool current) {
  r.out("d ASSIGNMENTS %lld\nd CHECKS %llu\n", (long long)nbDecision,
        (unsigned long long)Constraint::nbChecks);
  switch (res) {
    case 1:
      r.out("s SATISFIABLE\nv");
      for (Variable* x : vecVar) r.out(" %d", (current ? x->infoCurrent : x->infoVal[0])->dom);
      r.out("\n");
      // end never returns, so each known status stops here without falling into the next case.
      r.end(10);
    case 2:
      r.out("s UNSATISFIABLE\n");
      r.end(20);
    case 3:
      r.out("s UNKNOWN\n");
      r.end(30);
    default:
      // Any other res gets no status line, and the process is left running.
      r.finish();
  }
}

void Solver::reportNames(FinalReport& r, std::vector<Constraint*>& list) {
  std::sort(list.begin(), list.end(),
            [](const Constraint* a, const Constraint* b) { return a->idCont < b->idCont; });
  for (Constraint* c : list) {
    r.outText(c->name);
    r.out(" ");
  }
}

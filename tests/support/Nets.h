#pragma once

// Small constraint networks built in memory for the unit tests: variables
// over explicit value lists, a predicate constraint of any arity with a
// brute-force revision, random and classic networks, and brute-force
// references (arc consistency closure, satisfiability).

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "network/Variable.h"
#include "network/constraints/Constraint.h"

namespace support {

// A variable over values, in that order, with a domain named "D" + name.
// id < 0 takes the next number of a counter shared by every test.
Variable* makeVar(const std::string& name, const std::vector<int>& values, int id = -1);

// lo, lo + 1, ..., hi.
std::vector<int> range(int lo, int hi);

// Live values of x as a set.
std::set<int> liveSet(const Variable* x);

using Pred = std::function<bool(const int*)>;

// Constraint given by a predicate over the tuple of scope values.  revise
// removes every live value without a support among the live values of the
// other positions, one check per tuple tried.
class PredConstraint : public Constraint {
 public:
  PredConstraint(const std::string& nm, std::vector<Variable*> sc, Pred p, int id)
      : Constraint(nm, sc.data(), nullptr, (int)sc.size(), id), pred(std::move(p)) {}

  bool tupleExist(int* t) override { return pred(t); }
  void switched(int) override {}
  Variable* giveAleaVariable() override { return scope[0]; }
  int giveAleatNumber() override { return 0; }
  bool revise(Variable* v, int pos) override;
  bool softRevise(Variable* v, int pos) override;

  Pred pred;

 private:
  bool supported(int k, int pos);
};

// Variables X0, X1, ... numbered from 0 and constraints C0, C1, ...
struct Net {
  std::vector<Variable*> vars;
  std::vector<Constraint*> cons;
  int maxArity = 0;
  int maxDom = 0;

  Variable* addVar(const std::vector<int>& values);
  Variable* addVarRange(int lo, int hi) { return addVar(range(lo, hi)); }
  PredConstraint* add(std::vector<Variable*> sc, Pred p);
  // Appends a constraint made elsewhere.
  void addConstraint(Constraint* c);
};

// How randomNet makes each constraint; the default is Net::add.
using MakeConstraint = std::function<void(Net&, std::vector<Variable*>, Pred)>;

// Random network: n variables over `d` values starting at `lo`, each pair
// constrained with probability `density` by a random relation allowing each
// pair with probability 1 - tightness; `ternary` random ternary constraints.
Net randomNet(unsigned seed, int n, int d, int lo, double density, double tightness,
              int ternary = 0, const MakeConstraint& make = nullptr);

// n-queens: one variable per row, value = column.
Net queens(int n);
// p pigeons in h holes, pairwise different.
Net pigeons(int p, int h);

std::vector<std::set<int>> snapshot(const std::vector<Variable*>& vars);
int posOf(const std::vector<Variable*>& vars, Variable* x);

// Does constraint c have a tuple in the domains `dom` (indexed like vars)
// with value a at position pos?
bool hasSupport(Constraint* c, const std::vector<Variable*>& vars,
                const std::vector<std::set<int>>& dom, int pos, int a);
// Arc consistency closure of the current domains; a wipe-out leaves some
// set empty.
std::vector<std::set<int>> bruteAC(const std::vector<Variable*>& vars,
                                   const std::vector<Constraint*>& cons);
bool satisfies(const std::vector<Constraint*>& cons, const std::vector<Variable*>& vars,
               const std::vector<int>& assignment);
// Whether some assignment of the initial domains satisfies every constraint.
bool bruteSat(const std::vector<Variable*>& vars, const std::vector<Constraint*>& cons);

}  // namespace support

#pragma once

#include <string>
#include <vector>

#include "network/InfoValueVar.h"
#include "network/constraints/BinarySupportTable.h"
#include "network/constraints/Constraint.h"

class Expression;
class Predicat;

// Intension constraint over a predicate.  The predicate is compiled once
// for the constraint: parameters bound to scope variables read tupleVal,
// constant parameters are folded.  Revision enumerates the live
// combinations of the other variables (residual supports when binary).
class ConstraintInt : public Constraint {
 public:
  Expression* expr;    // compiled predicate, reading tupleVal
  Predicat* predicat;  // the relation
  // Residual supports (arity 2 only): [pos][k] is the declared index in the
  // other variable of the last support of value k, its initSize for none.
  unsigned* lastSupport[2];
  // Actual parameters the constraint was created with (own copies):
  // a variable, or null and the constant value.
  Variable** varCreation;
  int* valCreation;
  int nbEltCreation;
  int* tmpTabVal;
  bool* tmpTabOK;

  ConstraintInt(const std::string& name, Variable** scope, Relation* relation, int arity, int id);

  // Compiles the predicate: parameter i is the scope variable vars[i], or
  // the constant values[i] when vars[i] is null.
  void initExpr(int sz, int* values, Variable** vars);
  // Conjoins predicate r (same parameter convention) with the current one.
  void addExpr(Relation* r, int sz, int* values, Variable** vars) override;

  bool tupleExist(int* t) override;
  bool revise(Variable* v, int pos) override;
  bool softRevise(Variable* v, int pos) override;
  bool initTabConflit() override { return false; }
  void switched(int pos) override;
  void prepareLocalSearch() override {
    if (arity == 2) ensureTables();
  }
  bool projection(std::vector<unsigned>& out) override;
  Variable* giveAleaVariable() override;
  int giveAleatNumber() override;

  bool existTupleToValueFixe(int nbLibre);
  bool reviseBin(Variable* v, int pos);

  Expression* getExpr() const { return expr; }

 private:
  // Binary constraints: the predicate read once into support tables, on
  // the first binary revision (reset when the predicate changes).
  bool tablesTried = false;
  BinarySupportTable sup;

  // Reads the predicate into the support tables, once (binary, compiled).
  void ensureTables();
  // The predicate changed: support tables and residual supports are void.
  void forgetSupports();
  Expression* compileFor(Predicat* p, int sz, int* values, Variable** vars);
  // Evaluates the compiled predicate on tupleVal; an uncompiled constraint
  // (no parameters given yet) accepts everything.
  inline bool evalTuple();
};

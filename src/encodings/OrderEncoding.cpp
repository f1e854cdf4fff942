/*
 * Builds the order encoding. The constructor makes one VariableOrderEncoding per variable, records
 * it by idVar and adds its propositions to nbVars. encode then builds the literal tables from
 * those encodings, writes each variable's chain clauses and then the constraint clauses.
 * supportOrderEncoding replaces the forbidden-tuple clauses with tuple-variable clauses.
 */
#include "encodings/OrderEncoding.h"

OrderEncoding::OrderEncoding(const std::string& name, const std::vector<Constraint*>& cs,
                             const std::vector<Variable*>& vs, int maxA, int maxD)
    : Encoder(name, cs, vs, maxA, maxD) {
  for (Variable* x : vecVar) {
    VariableOrderEncoding* e = new VariableOrderEncoding(x);
    varMap[x->idVar] = e;
    encs.push_back(e);
    nbVars += e->getNbVarProp();
  }
}

uint64_t OrderEncoding::minimumVariableBytes() {
  // "-1 0", "2 0" and n chain clauses "-1 2 0" at the least, line ends
  // included.
  uint64_t total = 0;
  for (VariableEncoding* e : encs) {
    uint64_t n = static_cast<VariableOrderEncoding*>(e)->getVarProps().size() - 1;
    // 9 bytes for "-1 0\n" and "2 0\n", then 7 per chain clause "-1 2 0\n"; for n = 3: 9 + 21 =
    // 30.
    total += 9 + 7 * n;
  }
  return total;
}

void OrderEncoding::domainEncoding() {
  for (VariableEncoding* e : encs) {
    const std::vector<int>& p = static_cast<VariableOrderEncoding*>(e)->getVarProps();
    // p holds n + 1 propositions: p[0] is forced false, p[n] true, and each -p[k-1] p[k] makes the
    // sequence non-decreasing.
    size_t n = p.size() - 1;
    lit(-p[0]);
    endClause();
    lit(p[n]);
    endClause();
    for (size_t k = 1; k <= n; k++) {
      lit(-p[k - 1]);
      lit(p[k]);
      endClause();
    }
  }
}

void OrderEncoding::constraintsEncoding() {
  for (Constraint* c : vecCont) writeForbiddenClauses(c);
}

void OrderEncoding::encode() {
  // The tables must exist before constraintsEncoding, since both constraint clause families read
  // them.
  buildTables(encs);
  domainEncoding();
  constraintsEncoding();
}

supportOrderEncoding::supportOrderEncoding(const std::string& name,
                                           const std::vector<Constraint*>& cs,
                                           const std::vector<Variable*>& vs, int maxA, int maxD)
    : OrderEncoding(name, cs, vs, maxA, maxD) {}

void supportOrderEncoding::constraintsEncoding() {
  for (Constraint* c : vecCont) writeTupleVariableClauses(c);
}

/*
 * Builds one variable encoding per variable, direct or log as chosen, in variable-list order, and
 * adds their propositions to nbVars. encode() then builds the shared tables and writes the
 * per-variable clauses, followed by the forbidden-tuple clauses of every constraint.
 */
#include "encodings/conflictEncoding.h"

#include "encodings/VariableLogEncoding.h"

conflictEncoding::conflictEncoding(const std::string& name, const std::vector<Constraint*>& cs,
                                   const std::vector<Variable*>& vs, int maxA, int maxD,
                                   typeVarEncoding t)
    : Encoder(name, cs, vs, maxA, maxD), type(t) {
  for (Variable* x : vecVar) {
    VariableEncoding* e;
    if (type == DIRECT)
      e = new VariableDirectEncoding(x);
    else
      e = new VariableLogEncoding(x);
    varMap[x->idVar] = e;
    encs.push_back(e);
    nbVars += e->getNbVarProp();
  }
}

// For DIRECT, the per-value space from minimumDirectBytes is added to the bytes that the
// encodings' clauses need; LOG needs only the latter.
uint64_t conflictEncoding::minimumVariableBytes() {
  uint64_t n = minimumClauseBytes(encs);
  return type == DIRECT ? n + minimumDirectBytes() : n;
}

void conflictEncoding::encode() {
  buildTables(encs);
  if (type == DIRECT) {
    for (size_t i = 0; i < vecVar.size(); i++) {
      writeAtLeastAtMostOne(vecVar[i]);
      for (const std::vector<int>& cl : encs[i]->getProhibitedValues()) clause(cl);
    }
  }
  for (VariableEncoding* e : encs)
    for (const std::vector<int>& cl : e->getProhibitedValues()) clause(cl);
  for (Constraint* c : vecCont) writeForbiddenClauses(c);
}

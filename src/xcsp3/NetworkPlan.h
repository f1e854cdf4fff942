#pragma once
// What an XCSP3 instance becomes in XCSP 2.1 terms: domains, variables,
// relations in extension, predicates and constraints (references to a
// relation, a predicate or one of the globals alldifferent, weightedsum,
// element), collected while the document is read and handed to a
// CSPParserCallback in the order of an XCSP 2.1 document once it ends.
//
// Generated names contain a character that XCSP3 identifiers never hold
// ('#' or '/'), so they never clash with the instance's own names.
// Relations with the same tuples and predicates with the same text are
// shared.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xcsp/CSPParserCallback.h"
#include "xcsp3/VariableTable.h"

namespace xcsp3 {

// A variable or an integer, as a global constraint takes it.
struct Item {
  bool isVar;
  int value;  // variable index or integer
};

class NetworkPlan {
 public:
  enum Op { LE = 1, LT = 2, GE = 3, GT = 4, EQ = 5, NE = 6 };

  explicit NetworkPlan(VariableTable& vars) : vars(vars) {}

  // A relation of the given tuples (flat, `arity` values each); returns its
  // index, shared with an equal relation made before.
  int relation(int arity, bool conflicts, std::vector<int>&& tuples);
  // A relation over tuples held elsewhere (a table of the document), shared
  // without copying; not compared with the other relations.
  int relation(int arity, bool conflicts, std::shared_ptr<const std::vector<int>> tuples);
  // A predicate of the given prefix text over `nbParams` parameters.
  int predicate(const std::string& text, int nbParams);

  void extension(const std::string& name, int rel, const std::vector<int>& scope);
  void intension(const std::string& name, int pred, const std::vector<int>& scope);
  void allDifferent(const std::string& name, const std::vector<int>& scope);
  // sum of coefs[i] * vars[i] `op` rhs, over distinct variables.
  void weightedSum(const std::string& name, const std::vector<int>& coefs,
                   const std::vector<int>& sumVars, Op op, int rhs);
  // list[index] = value, the list indexed from 1.
  void element(const std::string& name, Item index, const std::vector<Item>& list, Item value);
  // A constraint no assignment satisfies, stated on `var`.
  void never(const std::string& name, int var);

  // A variable made for the translation (not in the instance).
  int hiddenVariable(const std::string& name, const Intervals& dom);

  // Hands everything to `cb` as an XCSP 2.1 document would.
  void emit(CSPXMLParser::CSPParserCallback& cb);

  size_t nbConstraints() const { return constraints.size(); }

 private:
  enum Kind { Ext, Int, AllDiff, Sum, Elem };
  struct Relation {
    int arity;
    bool conflicts;
    std::shared_ptr<const std::vector<int>> tuples;
  };
  struct Constraint {
    std::string name;
    Kind kind;
    int ref;                 // relation or predicate index
    std::vector<int> scope;  // distinct variables
    // Sum: coefficients and variables; element: entries (index, list...,
    // value), with the sum's operator and right-hand side.
    std::vector<int> coefs;
    std::vector<Item> items;
    int op = 0, rhs = 0;
  };

  static uint64_t hashOf(int arity, bool conflicts, const std::vector<int>& t);
  void scopeList(const Constraint& c, CSPXMLParser::ASTList& out) const;
  CSPXMLParser::AST* itemNode(Item it) const;

  VariableTable& vars;
  std::vector<Relation> relations;
  std::unordered_multimap<uint64_t, int> relationByHash;
  std::vector<std::pair<std::string, int>> predicates;  // text, parameters
  std::unordered_map<std::string, int> predicateByText;
  std::vector<Constraint> constraints;
};

}  // namespace xcsp3

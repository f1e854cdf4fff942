#pragma once
// Turns one XCSP3 constraint element (intension, extension, allDifferent,
// sum, element, instantiation, allEqual, ordered) into constraints of the
// network plan, exactly equivalent:
//   - a scope never repeats a variable: an intension over x and x has one
//     parameter for x; an extension over a list repeating a variable keeps
//     the tuples that agree on the repeated positions and drops the
//     repeated columns; allDifferent with a repeated variable never holds;
//     a sum adds up the coefficients of a repeated variable;
//   - "*" in a tuple is expanded over the current domain of its variable;
//   - element with startIndex s other than 1 goes through a hidden index
//     variable J = I - s + 1; a condition other than equality through a
//     hidden value variable; a constant index through an intension;
//   - instantiation, allEqual and ordered become unary extensions and
//     chains of binary intensions;
//   - a constraint without variables that holds is dropped; one that does
//     not becomes an empty unary support table.
// Group templates are instantiated by replacing %i and %... in the text of
// a copy of the template.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xcsp3/Expression.h"
#include "xcsp3/NetworkPlan.h"
#include "xcsp3/PredicateBuilder.h"
#include "xcsp3/VariableTable.h"
#include "xcsp3/XmlNode.h"

namespace xcsp3 {

class ConstraintTranslator {
 public:
  // Largest number of tuples that expanding the jokers of one table may
  // give.
  static const long long maxExpandedTuples = 10000000;

  ConstraintTranslator(VariableTable& vars, NetworkPlan& plan)
      : vars(vars), plan(plan), parser(vars), builder(vars) {}

  // Translates one constraint element named `name` (the names of its parts
  // derive from it).
  void translate(const XmlNode& c, const std::string& name);
  // Translates the template `t` of a group for one <args> text.
  void instantiate(const XmlNode& t, const std::string& argsText, const std::string& name);

 private:
  void intension(const XmlNode& c, const std::string& name);
  void extension(const XmlNode& c, const std::string& name);
  void allDifferent(const XmlNode& c, const std::string& name);
  void sum(const XmlNode& c, const std::string& name);
  void element(const XmlNode& c, const std::string& name);
  void instantiation(const XmlNode& c, const std::string& name);
  void allEqual(const XmlNode& c, const std::string& name);
  void ordered(const XmlNode& c, const std::string& name);

  // Posts an expression as an intension (or drops it / posts `never` when
  // it has no variable).
  void post(const Expr& e, const std::string& name, int fallbackVar, const char* where);
  std::vector<Item> items(const std::string& text, const char* where, bool ints, bool varsToo);
  std::vector<int> varList(const std::string& text, const char* where);
  Item single(const std::string& text, const char* where);
  // "(op,operand)": the operator and its operand.
  void condition(const std::string& text, NetworkPlan::Op& op, Item& operand, const char* where);
  // The list of a constraint: the text of its <list> child, or its own text
  // when it has no child.
  const std::string& listText(const XmlNode& c);
  void onlyChildren(const XmlNode& c, std::initializer_list<const char*> allowed);
  void never(const std::string& name, int var);
  static Expr var(int v);
  static Expr num(int v);
  static Expr call(const char* op, Expr a, Expr b);

  VariableTable& vars;
  NetworkPlan& plan;
  // Relations made of a table as it is: one per table and semantics (the
  // table is kept alive so that its address is never reused).
  std::map<std::pair<const TupleTable*, bool>, std::pair<int, std::shared_ptr<TupleTable>>>
      tableRelations;
  ExpressionParser parser;
  PredicateBuilder builder;
};

}  // namespace xcsp3

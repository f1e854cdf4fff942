#pragma once
// An XCSP3 functional expression, as written: integers, variables, template
// parameters (%i, %...) and operator calls, e.g. eq(x[0],add(y,%1)).
// Operator names are checked later, by the translation into predicates.

#include <string>
#include <vector>

namespace xcsp3 {

class VariableTable;

struct Expr {
  enum Kind { Int, Var, Param, Rest, Call };
  Kind kind = Int;
  int value = 0;   // Int: the integer; Var: variable index; Param: i of %i
  std::string op;  // Call: the operator name
  std::vector<Expr> args;
};

class ExpressionParser {
 public:
  // Deepest nesting of calls accepted.
  static const int maxDepth = 1000;

  explicit ExpressionParser(const VariableTable& vars) : vars(vars) {}

  // Parses one whole expression; `where` names the element for messages.
  Expr parse(const std::string& text, const char* where);

  // Whether the text holds a call (an opening parenthesis).
  static bool isCall(const std::string& text);

 private:
  Expr parseAt(int depth);
  std::string word();
  void skipBlanks();
  [[noreturn]] void bad(const std::string& what) const;

  const VariableTable& vars;
  const std::string* s = nullptr;
  size_t pos = 0;
  const char* where = "";
};

}  // namespace xcsp3

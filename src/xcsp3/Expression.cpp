/*
 * Parses the text of an XCSP3 functional expression into an Expr tree by recursive descent. parse
 * sets the shared cursor state (the text pointer s, pos and where), then calls parseAt. parseAt
 * reads one word and decides from what follows it and from its first character whether it is a
 * call, a parameter, an integer or a variable. Every error goes through bad, which is declared
 * noreturn.
 */
#include "xcsp3/Expression.h"

#include "xcsp3/Text.h"
#include "xcsp3/VariableTable.h"

namespace xcsp3 {

void ExpressionParser::bad(const std::string& what) const {
  fail("<" + std::string(where) + "> " + what + " in the expression \"" + excerpt(*s) + "\"");
}

bool ExpressionParser::isCall(const std::string& text) {
  return text.find('(') != std::string::npos;
}

void ExpressionParser::skipBlanks() {
  while (pos < s->size() && isBlank((*s)[pos])) ++pos;
}

// Reads the longest run up to a parenthesis, comma or blank, so "x[0]" is one word. It returns
// empty when pos already sits on one of those characters.
std::string ExpressionParser::word() {
  size_t b = pos;
  while (pos < s->size()) {
    char c = (*s)[pos];
    if (c == '(' || c == ')' || c == ',' || isBlank(c)) break;
    ++pos;
  }
  return s->substr(b, pos - b);
}

Expr ExpressionParser::parse(const std::string& text, const char* w) {
  s = &text;
  pos = 0;
  where = w;
  skipBlanks();
  if (pos == text.size()) bad("holds no expression");
  Expr e = parseAt(0);
  skipBlanks();
  if (pos != text.size()) bad("has text after the end");
  return e;
}

Expr ExpressionParser::parseAt(int depth) {
  if (depth > maxDepth) bad("nests calls more than " + std::to_string(maxDepth) + " levels deep");
  skipBlanks();
  std::string w = word();
  // Reached for input such as "f(,x)" or "f(x,)".
  if (w.empty()) bad("misses an operand");
  Expr e;
  skipBlanks();
  if (pos < s->size() && (*s)[pos] == '(') {
    if (!isIdentifier(w)) bad("calls \"" + excerpt(w) + "\", which is not an operator name");
    e.kind = Expr::Call;
    e.op = w;
    ++pos;
    skipBlanks();
    // "f()" gives a call with no arguments.
    if (pos < s->size() && (*s)[pos] == ')') {
      ++pos;
      return e;
    }
    while (true) {
      e.args.push_back(parseAt(depth + 1));
      skipBlanks();
      if (pos >= s->size()) bad("misses a ')'");
      char c = (*s)[pos++];
      if (c == ')') break;
      if (c != ',') bad("has '" + std::string(1, c) + "' where ',' or ')' is expected");
    }
    return e;
  }
  if (w[0] == '%') {
    if (w == "%...") {
      e.kind = Expr::Rest;
      return e;
    }
    int i = 0;
    if (w.size() < 2 || !isDigit(w[1]) || !readInt(w.substr(1), i, where) || i < 0)
      bad("holds the malformed parameter " + excerpt(w));
    e.kind = Expr::Param;
    e.value = i;
    return e;
  }
  if (isDigit(w[0]) || w[0] == '+' || w[0] == '-') {
    if (!readInt(w, e.value, where)) bad("holds \"" + excerpt(w) + "\", which is not an integer");
    e.kind = Expr::Int;
    return e;
  }
  // Any other word is taken as a variable name and turned into its index by the table.
  e.kind = Expr::Var;
  e.value = vars.resolveVar(w, where);
  return e;
}

}  // namespace xcsp3

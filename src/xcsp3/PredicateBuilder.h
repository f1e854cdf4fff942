#pragma once
// Translates an XCSP3 expression into the predicate language of the network
// builder: prefix text over the binary operators neg abs add sub mul div mod
// pow min max if not and or xor iff eq ne ge gt le lt, with each distinct
// variable written as one formal parameter X<k>/$<k> in order of first
// occurrence.
//
// n-ary operators become balanced trees of binary ones; sqr, dist, imp, in
// and notin are rewritten; Boolean operands that are not 0/1 by
// construction are compared with 0, so that and/or/xor/iff give 0 or 1
// whatever their operands.  An assignment under which a division or a
// remainder has divisor 0, or a power has a negative exponent, violates the
// constraint: such operations put a guard in front of the predicate.

#include <map>
#include <string>
#include <vector>

#include "xcsp3/Expression.h"

namespace xcsp3 {

class VariableTable;

class PredicateBuilder {
 public:
  // Deepest translated tree and longest predicate text accepted.
  static const int maxTreeDepth = 4000;
  static const size_t maxTextSize = 10000000;

  struct Result {
    bool constant = false;  // no variable left: `value` decides
    int value = 0;
    std::vector<int> scope;  // distinct variables, in parameter order
    std::string text;        // prefix text of the predicate
  };

  explicit PredicateBuilder(const VariableTable& vars) : vars(vars) {}

  // `args` replaces %i (and %... the arguments in `rest`); both may be null
  // outside templates.  `where` names the element for messages.
  Result build(const Expr& e, const std::vector<Expr>* args, const std::vector<int>* rest,
               const char* where);

 private:
  struct P {
    const char* op = nullptr;  // null: a leaf
    bool isConst = true;
    int val = 0;   // constant leaf
    int var = -1;  // variable leaf
    std::vector<P> kids;
  };

  P tr(const Expr& e, int depth);
  void operands(const Expr& e, std::vector<P>& out, int depth);
  P mk(const char* op, std::vector<P> kids);
  P mk2(const char* op, P a, P b);
  P balanced(const char* op, std::vector<P>& kids, size_t lo, size_t hi);
  P boolOf(P x);
  bool isBool(const P& x) const;
  static P cst(int v);
  static int eval(const char* op, const std::vector<int>& v);
  void print(const P& p, std::string& out, int depth);
  [[noreturn]] void bad(const std::string& what) const;

  const VariableTable& vars;
  const std::vector<Expr>* args = nullptr;
  const std::vector<int>* rest = nullptr;
  const char* where = "";
  std::vector<P> guards;
  std::map<int, int> param;  // variable -> formal position
  std::vector<int> scope;
};

}  // namespace xcsp3

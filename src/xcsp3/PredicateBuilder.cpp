/*
 * Turns an Expr into a predicate text and its scope. build resets the shared state, then tr walks
 * the expression, replacing %i and %... by the template arguments through operands. tr checks
 * operand counts and rewrites each operator into a P tree built by mk, which folds constant
 * subtrees and decided and/or/if. Division, remainder and power push guard trees into guards.
 * build puts the distinct guards before the result under and, and print writes prefix text while
 * numbering variables by first occurrence in param and scope; a tree with no variable left comes
 * back as a constant.
 */
#include "xcsp3/PredicateBuilder.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "xcsp3/Text.h"
#include "xcsp3/VariableTable.h"

namespace xcsp3 {

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Keeps the low 32 bits as a two's-complement int, so adding 2147483647 and 1 gives -2147483648.
int wrap(long long v) { return (int)(uint32_t)(uint64_t)v; }

// Operators whose result is 0 or 1 when their operands are.
const char* const booleanOps[] = {"eq",  "ne",  "lt", "le",  "gt", "ge",
                                  "not", "and", "or", "xor", "iff"};

}  // namespace

void PredicateBuilder::bad(const std::string& what) const {
  fail("<" + std::string(where) + "> " + what);
}

PredicateBuilder::P PredicateBuilder::cst(int v) {
  P p;
  p.val = v;
  return p;
}

// Computes an operator on constant operands with 64-bit intermediates; a and b default to 0 when
// absent.
int PredicateBuilder::eval(const char* op, const std::vector<int>& v) {
  long long a = v.empty() ? 0 : v[0], b = v.size() > 1 ? v[1] : 0;
  if (is(op, "neg")) return wrap(-a);
  if (is(op, "abs")) return wrap(a < 0 ? -a : a);
  if (is(op, "add")) return wrap(a + b);
  if (is(op, "sub")) return wrap(a - b);
  if (is(op, "mul")) return wrap(a * b);
  // A zero divisor is guarded against: its value does not matter.
  if (is(op, "div")) return b == 0 ? 0 : wrap(a / b);
  if (is(op, "mod")) return b == 0 ? 0 : wrap(a % b);
  if (is(op, "pow")) {
    // Exact while it fits, saturated beyond, as the predicate language
    // computes it (a negative exponent is guarded against).
    if (b == 0 || a == 1) return 1;
    if (a == -1) return (b & 1) ? -1 : 1;
    if (b < 0 || a == 0) return 0;
    bool negative = a < 0 && (b & 1);
    long long x = a, r = 1;
    // Square-and-multiply over the exponent's bits: for pow(3,4), x is squared to 9 and then 81,
    // and r is multiplied only on the set bit, returning 81. It stops at the first product or
    // square beyond int.
    for (unsigned long long n = (unsigned long long)b;;) {
      if (n & 1) {
        r *= x;
        if (r > INT_MAX || r < INT_MIN) break;
      }
      n >>= 1;
      if (n == 0) return (int)r;
      x *= x;
      if (x > INT_MAX) break;
    }
    // Reached only on overflow: a negative base with an odd exponent saturates to INT_MIN,
    // anything else to INT_MAX.
    return negative ? INT_MIN : INT_MAX;
  }
  if (is(op, "min")) return (int)(a < b ? a : b);
  if (is(op, "max")) return (int)(a > b ? a : b);
  if (is(op, "eq")) return a == b;
  if (is(op, "ne")) return a != b;
  if (is(op, "lt")) return a < b;
  if (is(op, "le")) return a <= b;
  if (is(op, "gt")) return a > b;
  if (is(op, "ge")) return a >= b;
  if (is(op, "not")) return a == 0;
  // and returns its second operand unchanged, so the result is 0 or 1 only when that operand is;
  // tr passes the operands of and/or/xor through boolOf first.
  if (is(op, "and")) return a == 0 ? 0 : (int)b;
  if (is(op, "or")) return a != 0 ? 1 : (int)b;
  if (is(op, "xor")) return (int)(a ^ b);
  if (is(op, "iff")) return (a & 1) == (b & 1);
  if (is(op, "if")) return a != 0 ? v[1] : v[2];
  fail(std::string("internal error: no evaluation for ") + op);
}

PredicateBuilder::P PredicateBuilder::mk(const char* op, std::vector<P> kids) {
  bool allConst = true;
  for (const P& k : kids) allConst = allConst && k.isConst;
  // For example, add(2,3) becomes the constant 5 instead of a node.
  if (allConst) {
    std::vector<int> v;
    for (const P& k : kids) v.push_back(k.val);
    return cst(eval(op, v));
  }
  // A decided condition, or a decided operand of and/or, leaves the rest.
  if (is(op, "if") && kids[0].isConst) return kids[0].val != 0 ? kids[1] : kids[2];
  if (is(op, "and")) {
    if (kids[0].isConst) return kids[0].val == 0 ? cst(0) : kids[1];
    if (kids[1].isConst && kids[1].val == 0) return cst(0);
  }
  if (is(op, "or")) {
    if (kids[0].isConst) return kids[0].val != 0 ? cst(1) : kids[1];
    if (kids[1].isConst && kids[1].val != 0) return cst(1);
  }
  P p;
  p.op = op;
  p.isConst = false;
  p.kids = std::move(kids);
  return p;
}

PredicateBuilder::P PredicateBuilder::mk2(const char* op, P a, P b) {
  std::vector<P> k;
  k.push_back(std::move(a));
  k.push_back(std::move(b));
  return mk(op, std::move(k));
}

// Splits [lo, hi) at its middle, so depth grows with the log of the count: operands a, b, c, d
// give op(op(a,b),op(c,d)). hi must exceed lo.
PredicateBuilder::P PredicateBuilder::balanced(const char* op, std::vector<P>& kids, size_t lo,
                                               size_t hi) {
  if (hi - lo == 1) return kids[lo];
  size_t mid = lo + (hi - lo) / 2;
  return mk2(op, balanced(op, kids, lo, mid), balanced(op, kids, mid, hi));
}

// A variable counts as Boolean when its domain, from the first interval's start to the last
// interval's end, lies within 0..1. An if counts as Boolean when both branches do.
bool PredicateBuilder::isBool(const P& x) const {
  if (x.isConst) return x.val == 0 || x.val == 1;
  if (!x.op) {
    const Intervals& d = vars.domainOf(x.var);
    return d.front().first >= 0 && d.back().second <= 1;
  }
  for (const char* b : booleanOps)
    if (is(x.op, b)) return true;
  if (is(x.op, "if")) return isBool(x.kids[1]) && isBool(x.kids[2]);
  return false;
}

PredicateBuilder::P PredicateBuilder::boolOf(P x) {
  if (isBool(x)) return x;
  return mk2("ne", std::move(x), cst(0));
}

// %... expands to the arguments whose positions are listed in rest, each translated in turn.
void PredicateBuilder::operands(const Expr& e, std::vector<P>& out, int depth) {
  for (const Expr& a : e.args) {
    if (a.kind == Expr::Rest) {
      if (!args || !rest) bad("uses %... outside a group");
      for (int i : *rest) out.push_back(tr((*args)[i], depth + 1));
    } else {
      out.push_back(tr(a, depth + 1));
    }
  }
}

PredicateBuilder::P PredicateBuilder::tr(const Expr& e, int depth) {
  if (depth > ExpressionParser::maxDepth + 2)
    bad("nests expressions more than " + std::to_string(ExpressionParser::maxDepth) +
        " levels deep");
  switch (e.kind) {
    case Expr::Int:
      return cst(e.value);
    case Expr::Var: {
      P p;
      p.isConst = false;
      p.var = e.value;
      return p;
    }
    case Expr::Param: {
      if (!args) bad("uses %" + std::to_string(e.value) + " outside a group");
      if (e.value >= (int)args->size())
        bad("uses %" + std::to_string(e.value) + " but <args> gives " +
            std::to_string(args->size()) + " argument(s)");
      const std::vector<Expr>* saved = args;
      // Cleared while the argument is translated, so an argument that itself holds %i or %... is
      // rejected instead of resolved against the same list.
      args = nullptr;  // arguments are plain expressions
      P p = tr((*saved)[e.value], depth + 1);
      args = saved;
      return p;
    }
    case Expr::Rest:
      bad("uses %... where one operand is expected");
    case Expr::Call:
      break;
  }
  const std::string& op = e.op;
  std::vector<P> k;
  if (op == "set") bad("uses set() outside in/notin");
  // in(x,set(1,2,3)) becomes or(eq(x,1),or(eq(x,2),eq(x,3))). An empty set gives the constant 0
  // for in and 1 for notin.
  if (op == "in" || op == "notin") {
    if (e.args.size() != 2 || e.args[1].kind != Expr::Call || e.args[1].op != "set")
      bad("operator " + op + " needs an operand and a set(...)");
    P x = tr(e.args[0], depth + 1);
    std::vector<P> items;
    operands(e.args[1], items, depth + 1);
    bool in = op == "in";
    if (items.empty()) return cst(in ? 0 : 1);
    std::vector<P> tests;
    for (P& it : items) tests.push_back(mk2(in ? "eq" : "ne", x, std::move(it)));
    return balanced(in ? "or" : "and", tests, 0, tests.size());
  }
  operands(e, k, depth);
  size_t n = k.size();
  auto need = [&](size_t lo, size_t hi) {
    if (n < lo || n > hi) {
      std::string want = lo == hi
                             ? std::to_string(lo)
                             : (hi == SIZE_MAX ? "at least " + std::to_string(lo)
                                               : std::to_string(lo) + " to " + std::to_string(hi));
      bad("operator " + op + " takes " + want + " operand(s), not " + std::to_string(n));
    }
  };
  static const char* const unary[] = {"neg", "abs"};
  for (const char* u : unary)
    if (op == u) {
      need(1, 1);
      return mk(u, std::move(k));
    }
  if (op == "not") {
    need(1, 1);
    return mk("not", std::move(k));
  }
  if (op == "sqr") {
    need(1, 1);
    // The operand's tree is copied into both sides.
    return mk2("mul", k[0], k[0]);
  }
  static const char* const binary[] = {"sub", "lt", "le", "gt", "ge"};
  for (const char* b : binary)
    if (op == b) {
      need(2, 2);
      return mk(b, std::move(k));
    }
  if (op == "div" || op == "mod") {
    need(2, 2);
    // The guard makes a zero divisor violate the constraint; a nonzero constant divisor needs
    // none.
    if (!(k[1].isConst && k[1].val != 0)) guards.push_back(mk2("ne", k[1], cst(0)));
    return mk(op == "div" ? "div" : "mod", std::move(k));
  }
  if (op == "pow") {
    need(2, 2);
    // Likewise, a guard rejects a negative exponent unless the exponent is a nonnegative constant.
    if (!(k[1].isConst && k[1].val >= 0)) guards.push_back(mk2("ge", k[1], cst(0)));
    return mk("pow", std::move(k));
  }
  if (op == "dist") {
    need(2, 2);
    std::vector<P> one;
    one.push_back(mk2("sub", k[0], k[1]));
    return mk("abs", std::move(one));
  }
  if (op == "imp") {
    need(2, 2);
    std::vector<P> one;
    one.push_back(k[0]);
    // imp(a,b) becomes or(not(a), b), with b compared with 0 unless it is already Boolean; not
    // already gives 0 or 1.
    return mk2("or", mk("not", std::move(one)), boolOf(k[1]));
  }
  if (op == "if") {
    need(3, 3);
    return mk("if", std::move(k));
  }
  static const char* const assoc[] = {"add", "mul", "min", "max"};
  for (const char* a : assoc)
    if (op == a) {
      need(2, SIZE_MAX);
      return balanced(a, k, 0, n);
    }
  static const char* const logic[] = {"and", "or", "xor"};
  for (const char* l : logic)
    if (op == l) {
      need(2, SIZE_MAX);
      for (P& x : k) x = boolOf(std::move(x));
      return balanced(l, k, 0, n);
    }
  if (op == "eq" || op == "ne" || op == "iff") {
    need(2, SIZE_MAX);
    // Binary ne stays as is. With more operands, ne becomes not of the all-equal chain, and
    // eq(a,b,c) becomes and(eq(a,b),eq(b,c)).
    if (op == "ne" && n == 2) return mk("ne", std::move(k));
    bool iff = op == "iff";
    if (iff)
      for (P& x : k) x = boolOf(std::move(x));
    // All operands equal: consecutive pairs.
    std::vector<P> pairs;
    for (size_t i = 0; i + 1 < n; ++i) pairs.push_back(mk2(iff ? "iff" : "eq", k[i], k[i + 1]));
    P all = balanced("and", pairs, 0, pairs.size());
    if (op != "ne") return all;
    std::vector<P> one;
    one.push_back(std::move(all));
    return mk("not", std::move(one));
  }
  bad("uses the operator " + op + ", which is not supported");
}

// A variable gets the next position k the first time it is met and is written X<k>/$<k> each time;
// print fills param and scope as it goes.
void PredicateBuilder::print(const P& p, std::string& out, int depth) {
  if (depth > maxTreeDepth)
    bad("holds an expression nested more than " + std::to_string(maxTreeDepth) +
        " levels deep once translated");
  if (out.size() > maxTextSize)
    bad("holds an expression of more than " + std::to_string(maxTextSize) +
        " characters once translated");
  if (p.isConst) {
    out += std::to_string(p.val);
    return;
  }
  if (!p.op) {
    auto it = param.find(p.var);
    int k;
    if (it == param.end()) {
      k = (int)scope.size();
      param[p.var] = k;
      scope.push_back(p.var);
    } else {
      k = it->second;
    }
    out += "X" + std::to_string(k) + "/$" + std::to_string(k);
    return;
  }
  out += p.op;
  out += '(';
  for (size_t i = 0; i < p.kids.size(); ++i) {
    if (i) out += ',';
    print(p.kids[i], out, depth + 1);
  }
  out += ')';
}

PredicateBuilder::Result PredicateBuilder::build(const Expr& e, const std::vector<Expr>* a,
                                                 const std::vector<int>* r, const char* w) {
  args = a;
  rest = r;
  where = w;
  guards.clear();
  param.clear();
  scope.clear();
  P root = tr(e, 0);
  // Guards first, each once, then the expression.
  std::vector<P> parts;
  std::vector<std::string> seen;
  // Guards are deduplicated by their printed text. Printing fills param and scope, which are
  // cleared afterwards so that the final print numbers variables afresh.
  for (P& g : guards) {
    std::string t;
    print(g, t, 0);
    bool dup = false;
    for (const std::string& s : seen) dup = dup || s == t;
    if (!dup) {
      seen.push_back(t);
      parts.push_back(std::move(g));
    }
  }
  param.clear();
  scope.clear();
  parts.push_back(std::move(root));
  // With guards g1, g2 and result r, this gives and(and(g1,g2), r); mk may fold it to a constant
  // when a part is decided.
  P all = parts.size() == 1 ? parts[0]
                            : mk2("and", balanced("and", parts, 0, parts.size() - 1), parts.back());
  Result res;
  // A constant result carries no text or scope; the caller decides from value.
  if (all.isConst) {
    res.constant = true;
    res.value = all.val;
    return res;
  }
  print(all, res.text, 0);
  res.scope = scope;
  return res;
}

}  // namespace xcsp3

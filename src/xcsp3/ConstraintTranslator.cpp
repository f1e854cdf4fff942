/*
 * Translates parsed XCSP3 constraint elements into constraints of a NetworkPlan, reading variables
 * and domains through a VariableTable and charging the texts and tuples it produces against that
 * table's budget. translate dispatches on the element name to one handler per constraint kind.
 * Each handler checks its children with onlyChildren and reads its parts through items, varList,
 * single and condition. It then either adds relations and extensions to the plan directly or
 * builds an Expr tree that post hands to the PredicateBuilder. instantiate turns a group template
 * and one <args> text into a substituted copy of the template and sends that copy through
 * translate.
 */
#include "xcsp3/ConstraintTranslator.h"

#include <algorithm>
#include <map>
#include <set>

#include "xcsp3/Text.h"

namespace xcsp3 {

namespace {

// The values of a domain, in increasing order.
std::vector<int> valuesOf(const Intervals& d) {
  // Enumerates every value of every interval, so a domain 1..3 5..5 gives 1 2 3 5; the counter is
  // long long so that an interval ending at the largest int still ends the loop.
  std::vector<int> v;
  for (auto& iv : d)
    for (long long x = iv.first; x <= iv.second; ++x) v.push_back((int)x);
  return v;
}

// Replaces %i and %... in `s`: %i by args[i], %... by the arguments in
// `rest` separated by `sep` (a comma inside an expression, else a blank).
std::string substitute(const std::string& s, const std::vector<std::string>& args,
                       const std::vector<int>& rest, char sep = ' ') {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '%') {
      out += s[i++];
      continue;
    }
    // "%..." is tested before the digit case, so it is never read as a malformed %i.
    if (s.compare(i, 4, "%...") == 0) {
      for (size_t k = 0; k < rest.size(); ++k) {
        if (k) out += sep;
        out += args[rest[k]];
      }
      i += 4;
      continue;
    }
    // Reads the decimal index after '%', so "%12" takes args[12]; a '%' with no digit after it is
    // rejected.
    size_t j = i + 1;
    long long k = 0;
    while (j < s.size() && isDigit(s[j]) && k < 100000000) k = k * 10 + (s[j++] - '0');
    if (j == i + 1) fail("the template holds a '%' that is neither %i nor %...");
    out += args[(size_t)k];
    i = j;
  }
  return out;
}

// The parameters a template uses: the largest i of %i (-1 for none), every
// i used, and whether it uses %....
void scanParameters(const std::string& s, int& maxIndex, std::set<int>& used, bool& rest) {
  // Only raises maxIndex, so callers start it at -1; used and rest accumulate across calls.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (s.compare(i, 4, "%...") == 0) {
      rest = true;
      continue;
    }
    size_t j = i + 1;
    long long k = 0;
    while (j < s.size() && isDigit(s[j])) {
      k = k * 10 + (s[j++] - '0');
      if (k > 100000000) fail("the template uses a parameter %i with i too large");
    }
    if (j == i + 1) fail("the template holds a '%' that is neither %i nor %...");
    used.insert((int)k);
    maxIndex = std::max(maxIndex, (int)k);
  }
}

// The parameters a template uses: the largest i of %i (-1 for none), every
// i used, and whether it uses %....
void parametersOf(const XmlNode& n, int& maxIndex, std::set<int>& used, bool& rest) {
  // Walks the node text, every attribute value and, recursively, every child, so a parameter
  // anywhere in the template counts.
  scanParameters(n.text, maxIndex, used, rest);
  for (auto& a : n.attributes) scanParameters(a.second, maxIndex, used, rest);
  for (const XmlNode& c : n.children) parametersOf(c, maxIndex, used, rest);
}

// Copies the template node by node with every %i and %... replaced; the table of a node is carried
// over as it is, and only the text of an intension or function node joins %... with commas, since
// there the arguments become call arguments.
XmlNode substituted(const XmlNode& t, const std::vector<std::string>& args,
                    const std::vector<int>& rest) {
  XmlNode n;
  n.name = t.name;
  n.table = t.table;
  bool expression = t.name == "intension" || t.name == "function";
  n.text = substitute(t.text, args, rest, expression ? ',' : ' ');
  for (auto& a : t.attributes) n.attributes.push_back({a.first, substitute(a.second, args, rest)});
  for (const XmlNode& c : t.children) n.children.push_back(substituted(c, args, rest));
  return n;
}

// The blank-separated items of an <args> text; a call keeps its blanks.
std::vector<std::string> splitArgs(const std::string& s) {
  // Tracks parenthesis depth so that a blank inside a call does not split it: "add(x, y) z" gives
  // "add(x, y)" and "z".
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char c : s) {
    if (isBlank(c) && depth == 0) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) fail("<args> holds an unbalanced ')'");
    cur += c;
  }
  if (depth != 0) fail("<args> holds an unbalanced '('");
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

// Builds a leaf for variable index v; num and call below build the other two Expr kinds.
Expr ConstraintTranslator::var(int v) {
  Expr e;
  e.kind = Expr::Var;
  e.value = v;
  return e;
}

Expr ConstraintTranslator::num(int v) {
  Expr e;
  e.kind = Expr::Int;
  e.value = v;
  return e;
}

// Always a binary call: the two operands are moved into args in order.
Expr ConstraintTranslator::call(const char* op, Expr a, Expr b) {
  Expr e;
  e.kind = Expr::Call;
  e.op = op;
  e.args.push_back(std::move(a));
  e.args.push_back(std::move(b));
  return e;
}

void ConstraintTranslator::instantiate(const XmlNode& t, const std::string& argsText,
                                       const std::string& name) {
  std::vector<std::string> args;
  // A call or a plain token such as an integer is kept verbatim; a variable reference is expanded,
  // so a reference to several variables gives one argument per variable, in expansion order.
  for (const std::string& tok : splitArgs(argsText)) {
    if (tok[0] == '%') fail("<args> holds the template parameter " + excerpt(tok));
    if (ExpressionParser::isCall(tok) || !VariableTable::looksLikeReference(tok)) {
      args.push_back(tok);
      continue;
    }
    std::vector<int> vs;
    vars.expand(tok, vs, "args");
    for (int v : vs) args.push_back(vars.variables()[v].name);
    // Checked after each token, so a huge expansion fails before the next token is read.
    if ((long long)args.size() > VariableTable::maxListItems)
      fail("<args> lists more than " + std::to_string(VariableTable::maxListItems) + " items");
  }
  int maxIndex = -1;
  std::set<int> used;
  bool hasRest = false;
  parametersOf(t, maxIndex, used, hasRest);
  // Without %..., the argument count must equal maxIndex + 1: a template using %0 and %2 needs
  // exactly 3 arguments, even though %1 is unused.
  if (!hasRest && (int)args.size() != maxIndex + 1)
    fail("<args> gives " + std::to_string(args.size()) + " argument(s) to a template of " +
         std::to_string(maxIndex + 1) + " parameter(s)");
  if (maxIndex >= (int)args.size())
    fail("<args> gives " + std::to_string(args.size()) + " argument(s) but the template uses %" +
         std::to_string(maxIndex));
  // With %..., rest holds every argument index not named by some %i: a template "%0 %..." given 4
  // arguments gets rest = 1 2 3.
  std::vector<int> rest;
  if (hasRest)
    for (int i = 0; i < (int)args.size(); ++i)
      if (!used.count(i)) rest.push_back(i);
  XmlNode n = substituted(t, args, rest);
  // The size of the substituted text is charged before translating, so a group that expands into
  // large texts is stopped by the variable table's budget.
  vars.charge((long long)n.text.size(), "args");
  translate(n, name);
}

void ConstraintTranslator::translate(const XmlNode& c, const std::string& name) {
  const std::string& k = c.name;
  if (k == "intension")
    intension(c, name);
  else if (k == "extension")
    extension(c, name);
  else if (k == "allDifferent")
    allDifferent(c, name);
  else if (k == "sum")
    sum(c, name);
  else if (k == "element")
    element(c, name);
  else if (k == "instantiation")
    instantiation(c, name);
  else if (k == "allEqual")
    allEqual(c, name);
  else if (k == "ordered")
    ordered(c, name);
  else
    fail("the constraint <" + k + "> is not supported");
}

void ConstraintTranslator::onlyChildren(const XmlNode& c,
                                        std::initializer_list<const char*> allowed) {
  // Rejects any child not in allowed, with a specific message for some known but unsupported
  // children, and any allowed child that appears more than once.
  for (const XmlNode& ch : c.children) {
    bool ok = false;
    for (const char* a : allowed) ok = ok || ch.name == a;
    if (!ok) {
      if (c.name == "allDifferent" && (ch.name == "except" || ch.name == "matrix"))
        fail("<allDifferent> with <" + ch.name + "> is not supported");
      if (c.name == "element" && ch.name == "matrix")
        fail("<element> with <matrix> is not supported");
      fail("<" + c.name + "> holds the element <" + ch.name + ">, which is not supported there");
    }
    if (c.count(ch.name.c_str()) > 1) {
      if (c.name == "allDifferent" && ch.name == "list")
        fail("<allDifferent> over several lists is not supported");
      fail("<" + c.name + "> holds <" + ch.name + "> twice");
    }
  }
}

const std::string& ConstraintTranslator::listText(const XmlNode& c) {
  // A constraint with no child element holds its list as its own text, as in <allDifferent>x y
  // z</allDifferent>.
  if (c.children.empty()) return c.text;
  const XmlNode* l = c.child("list");
  if (!l) fail("<" + c.name + "> has no <list>");
  if (!trim(c.text).empty()) fail("<" + c.name + "> holds text beside its elements");
  return l->text;
}

std::vector<Item> ConstraintTranslator::items(const std::string& text, const char* where, bool ints,
                                              bool varsToo) {
  std::vector<Item> out;
  std::vector<int> vs;
  // Each token either expands as a variable reference or is parsed as an integer; ints and varsToo
  // choose which of the two kinds are accepted.
  for (const std::string& tok : splitBlanks(text)) {
    if (ExpressionParser::isCall(tok))
      fail("<" + std::string(where) + "> holds the expression " + excerpt(tok) +
           ": expressions in lists are not supported");
    if (tok[0] == '%')
      fail("<" + std::string(where) + "> uses " + excerpt(tok) + " outside a group");
    if (VariableTable::looksLikeReference(tok)) {
      if (!varsToo)
        fail("<" + std::string(where) + "> holds the variable " + excerpt(tok) +
             " where integers are expected");
      vs.clear();
      vars.expand(tok, vs, where);
      for (int v : vs) out.push_back({true, v});
    } else {
      if (!ints)
        fail("<" + std::string(where) + "> holds \"" + excerpt(tok) +
             "\" where variables are expected");
      out.push_back({false, parseInt(tok, where)});
    }
    // The item count is checked after each token, so one reference that expands to many variables
    // is caught at once.
    if ((long long)out.size() > VariableTable::maxListItems)
      fail("<" + std::string(where) + "> lists more than " +
           std::to_string(VariableTable::maxListItems) + " items");
  }
  return out;
}

std::vector<int> ConstraintTranslator::varList(const std::string& text, const char* where) {
  std::vector<int> out;
  for (const Item& it : items(text, where, false, true)) out.push_back(it.value);
  return out;
}

Item ConstraintTranslator::single(const std::string& text, const char* where) {
  // One token is not enough, since a single reference may expand to several variables; the second
  // check on the item count rejects that case.
  std::vector<std::string> t = splitBlanks(text);
  if (t.size() != 1)
    fail("<" + std::string(where) + "> must hold one variable or integer, not \"" + excerpt(text) +
         "\"");
  std::vector<Item> v = items(text, where, true, true);
  if (v.size() != 1)
    fail("<" + std::string(where) + "> must hold one variable or integer, not " + excerpt(text));
  return v[0];
}

void ConstraintTranslator::condition(const std::string& text, NetworkPlan::Op& op, Item& operand,
                                     const char* where) {
  std::string t = trim(text);
  // The text is split at its first comma: "(le, 10)" gives the operator "le" and the operand "10",
  // which single reads as one integer or one variable.
  size_t comma = t.find(',');
  if (t.size() < 2 || t.front() != '(' || t.back() != ')' || comma == std::string::npos)
    fail("<condition> of <" + std::string(where) + "> must read (operator,operand), not \"" +
         excerpt(text) + "\"");
  std::string o = trim(t.substr(1, comma - 1));
  std::string v = trim(t.substr(comma + 1, t.size() - comma - 2));
  static const std::pair<const char*, NetworkPlan::Op> ops[] = {
      {"lt", NetworkPlan::LT}, {"le", NetworkPlan::LE}, {"ge", NetworkPlan::GE},
      {"gt", NetworkPlan::GT}, {"eq", NetworkPlan::EQ}, {"ne", NetworkPlan::NE}};
  bool found = false;
  // The loop compares against all six names, and at most one can match.
  for (auto& p : ops)
    if (o == p.first) {
      op = p.second;
      found = true;
    }
  if (!found) {
    if (o == "in" || o == "notin")
      fail("<condition> of <" + std::string(where) + "> uses the operator " + o +
           ", which is not supported (only lt le ge gt eq ne)");
    fail("<condition> of <" + std::string(where) + "> uses the unknown operator \"" + excerpt(o) +
         "\"");
  }
  operand = single(v, "condition");
}

void ConstraintTranslator::never(const std::string& name, int v) {
  // A negative v means the caller found no variable; the impossible constraint is then stated on
  // variable 0, which requires at least one variable to exist.
  if (v < 0) {
    if (vars.variables().empty())
      fail("constraint " + name + " never holds, and the instance has no variable to state it on");
    v = 0;
  }
  plan.never(name, v);
}

void ConstraintTranslator::post(const Expr& e, const std::string& name, int fallbackVar,
                                const char* where) {
  // A result with no variable is constant: a true one is dropped, a false one becomes never on
  // fallbackVar.
  PredicateBuilder::Result r = builder.build(e, nullptr, nullptr, where);
  vars.charge((long long)r.text.size(), where);
  if (r.constant) {
    if (r.value == 0) never(name, fallbackVar);
    return;
  }
  // The predicate text is registered with its arity, and the intension binds it to the scope the
  // builder found.
  int p = plan.predicate(r.text, (int)r.scope.size());
  plan.intension(name, p, r.scope);
}

void ConstraintTranslator::intension(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"function"});
  const std::string* text = &c.text;
  if (const XmlNode* f = c.child("function")) {
    if (!trim(c.text).empty()) fail("<intension> holds text beside <function>");
    text = &f->text;
  }
  Expr e = parser.parse(*text, "intension");
  // A constant expression is stated on its first variable, if any.
  int first = -1;
  // A depth-first walk; children are pushed in reverse so the leftmost variable is found first,
  // and the walk stops as soon as one is found.
  std::vector<const Expr*> todo{&e};
  while (!todo.empty() && first < 0) {
    const Expr* x = todo.back();
    todo.pop_back();
    if (x->kind == Expr::Var) first = x->value;
    for (auto it = x->args.rbegin(); it != x->args.rend(); ++it) todo.push_back(&*it);
  }
  post(e, name, first, "intension");
}

void ConstraintTranslator::extension(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"list", "supports", "conflicts"});
  if (c.attribute("type"))
    fail("<extension type=\"" + *c.attribute("type") +
         "\"> (smart or hybrid tables) is not supported");
  const XmlNode* l = c.child("list");
  const XmlNode* sup = c.child("supports");
  const XmlNode* con = c.child("conflicts");
  if (!l) fail("<extension> has no <list>");
  if ((sup != nullptr) == (con != nullptr))
    fail("<extension> needs exactly one of <supports> and <conflicts>");
  const XmlNode* tn = sup ? sup : con;
  bool conflicts = con != nullptr;
  const TupleTable& t = *tn->table;
  std::vector<int> scope = varList(l->text, "list");
  size_t n = scope.size();
  if (n == 0) fail("<extension> has an empty <list>");

  // Distinct variables, and for each position its variable's rank.
  std::vector<int> distinct, rank(n);
  // rank[j] is the position in distinct of the variable at position j: a list x y x gives distinct
  // x y and rank 0 1 0.
  for (size_t j = 0; j < n; ++j) {
    auto it = std::find(distinct.begin(), distinct.end(), scope[j]);
    rank[j] = (int)(it - distinct.begin());
    if (it == distinct.end()) distinct.push_back(scope[j]);
  }

  std::vector<int> tuples;
  // A unary table lists plain values or intervals rather than tuples, and only a list of one
  // variable can take it.
  if (t.unaryForm()) {
    if (n != 1)
      fail("<" + tn->name + "> lists plain values for a <list> of " + std::to_string(n) +
           " variables: tuples are expected");
    // The listed values that lie in the domain: the two sorted interval
    // lists intersected.
    Intervals listed = vars.domainOf(scope[0]);
    if (!t.unaryJoker()) {
      Intervals ivs(t.intervals().begin(), t.intervals().end());
      std::sort(ivs.begin(), ivs.end());
      Intervals both;
      size_t i = 0, j = 0;
      // Advances whichever interval ends first: domain 1..5 8..9 against listed 3..8 gives 3..5
      // and 8..8.
      while (i < listed.size() && j < ivs.size()) {
        int lo = std::max(listed[i].first, ivs[j].first);
        int hi = std::min(listed[i].second, ivs[j].second);
        if (lo <= hi) both.push_back({lo, hi});
        if (listed[i].second < ivs[j].second)
          ++i;
        else
          ++j;
      }
      listed.swap(both);
    }
    for (auto& iv : listed)
      for (long long x = iv.first; x <= iv.second; ++x) {
        // Overlapping listed intervals may give a value twice.
        if (tuples.empty() || tuples.back() < x) tuples.push_back((int)x);
      }
    // Charges the values produced plus the intervals read.
    vars.charge((long long)tuples.size() + (long long)t.intervals().size(), tn->name.c_str());
    plan.extension(name, plan.relation(1, conflicts, std::move(tuples)), scope);
    return;
  }
  if (!t.empty() && (size_t)t.arity() != n)
    fail("<" + tn->name + "> holds tuples of " + std::to_string(t.arity()) +
         " values for a <list> of " + std::to_string(n) + " variables");

  const std::vector<int>& flat = t.flat();
  // A table with no joker over distinct variables needs no rewriting, so its relation is cached
  // per table address and semantics and reused by every constraint that names the same table.
  if (distinct.size() == n && t.jokers().empty()) {
    // The table as it is: one relation per table, sharing its values.
    auto key = std::make_pair(&t, conflicts);
    auto it = tableRelations.find(key);
    if (it == tableRelations.end())
      it =
          tableRelations
              .emplace(key, std::make_pair(plan.relation((int)n, conflicts, t.shared()), tn->table))
              .first;
    plan.extension(name, it->second.first, distinct);
    return;
  }
  {
    // Merge the repeated positions, then expand the jokers left.
    size_t d = distinct.size(), nt = t.nbTuples();
    std::vector<std::vector<int>> domValues(d);
    std::vector<int> merged(d);
    std::vector<char> set(d);
    // jk is walked in step with the flat positions through nextJoker, so it must list joker
    // positions in increasing order.
    const std::vector<size_t>& jk = t.jokers();
    size_t nextJoker = 0;
    long long produced = 0;
    for (size_t k = 0; k < nt; ++k) {
      std::fill(set.begin(), set.end(), 0);
      bool agree = true;
      for (size_t j = 0; j < n; ++j) {
        size_t at = k * n + j;
        bool joker = nextJoker < jk.size() && jk[nextJoker] == at;
        if (joker) {
          ++nextJoker;
          continue;
        }
        int r = rank[j];
        // Over x y x, the tuple 1 2 1 merges to 1 2, while 1 2 3 disagrees on x and is dropped.
        if (set[r] && merged[r] != flat[at]) agree = false;
        set[r] = 1;
        merged[r] = flat[at];
      }
      // A position is only unset when every column of its variable was a joker.
      if (!agree) continue;
      // Odometer over the domains of the unset positions.
      std::vector<size_t> free, idx;
      for (size_t r = 0; r < d; ++r)
        if (!set[r]) {
          // Domain values are enumerated once per distinct variable and reused for later tuples.
          if (domValues[r].empty()) domValues[r] = valuesOf(vars.domainOf(distinct[r]));
          free.push_back(r);
        }
      idx.assign(free.size(), 0);
      // Each pass emits the current combination, then increments the last free position first,
      // carrying left: with y free over 0 1, the tuple 1 * 1 over x y x gives 1 0 and 1 1.
      while (true) {
        for (size_t f = 0; f < free.size(); ++f) merged[free[f]] = domValues[free[f]][idx[f]];
        tuples.insert(tuples.end(), merged.begin(), merged.end());
        vars.charge((long long)d, tn->name.c_str());
        // produced counts tuples over the whole table, not per source tuple.
        if (++produced > maxExpandedTuples)
          fail("<" + tn->name + "> gives more than " + std::to_string(maxExpandedTuples) +
               " tuples once its * are expanded");
        bool done = true;
        for (size_t f = free.size(); f > 0 && done; --f) {
          if (++idx[f - 1] < domValues[free[f - 1]].size())
            done = false;
          else
            idx[f - 1] = 0;
        }
        if (done) break;
      }
    }
  }
  // The relation's arity is the number of distinct variables, since repeated columns were merged.
  int rel = plan.relation((int)distinct.size(), conflicts, std::move(tuples));
  plan.extension(name, rel, distinct);
}

void ConstraintTranslator::allDifferent(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"list"});
  std::vector<int> vs = varList(listText(c), "allDifferent");
  std::vector<int> distinct;
  for (int v : vs) {
    // A repeated variable makes the constraint impossible, and it is stated on that variable.
    if (std::find(distinct.begin(), distinct.end(), v) != distinct.end()) {
      // Two positions with the same variable cannot differ.
      never(name, v);
      return;
    }
    distinct.push_back(v);
  }
  // Fewer than two distinct variables cannot clash, so nothing is posted.
  if (distinct.size() < 2) return;
  plan.allDifferent(name, distinct);
}

void ConstraintTranslator::sum(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"list", "coeffs", "condition"});
  const XmlNode* l = c.child("list");
  const XmlNode* co = c.child("coeffs");
  const XmlNode* cond = c.child("condition");
  if (!l || !cond) fail("<sum> needs a <list> and a <condition>");
  std::vector<int> vs = varList(l->text, "list");
  // Every coefficient defaults to 1 when <coeffs> is absent.
  std::vector<long long> coefs(vs.size(), 1);
  if (co) {
    std::vector<std::string> t = splitBlanks(co->text);
    for (const std::string& tok : t)
      if (VariableTable::looksLikeReference(tok))
        fail("<sum> with variable coefficients (" + excerpt(tok) + ") is not supported");
    if (t.size() != vs.size())
      fail("<sum> has " + std::to_string(vs.size()) + " variables but " + std::to_string(t.size()) +
           " coefficients");
    for (size_t i = 0; i < t.size(); ++i) coefs[i] = parseInt(t[i], "coeffs");
  }
  NetworkPlan::Op op;
  Item rhs;
  condition(cond->text, op, rhs, "sum");
  int k = 0;
  // A variable right-hand side y is moved to the left with coefficient -1, so the sum compares
  // against 0.
  if (rhs.isVar) {
    vs.push_back(rhs.value);
    coefs.push_back(-1);
  } else {
    k = rhs.value;
  }
  // One term per variable.
  std::vector<int> sumVars;
  std::vector<long long> merged;
  // Repeated variables are merged by adding their coefficients in long long: x with coefficient 2
  // and x with 3 give one term 5 x.
  for (size_t i = 0; i < vs.size(); ++i) {
    auto it = std::find(sumVars.begin(), sumVars.end(), vs[i]);
    if (it == sumVars.end()) {
      sumVars.push_back(vs[i]);
      merged.push_back(coefs[i]);
    } else {
      merged[it - sumVars.begin()] += coefs[i];
    }
  }
  std::vector<int> ci;
  for (size_t i = 0; i < merged.size(); ++i) {
    if (merged[i] > 2147483647LL || merged[i] < -2147483648LL)
      fail("<sum> gives the variable " + vars.variables()[sumVars[i]].name + " the coefficient " +
           std::to_string(merged[i]) + ", out of the 32-bit range");
    ci.push_back((int)merged[i]);
  }
  if (sumVars.empty()) {
    // With no variable left, the sum is 0, so the condition is decided here: (ge, 1) gives 0 >= 1,
    // false, and the constraint never holds.
    bool holds = op == NetworkPlan::LE   ? 0 <= k
                 : op == NetworkPlan::LT ? 0 < k
                 : op == NetworkPlan::GE ? 0 >= k
                 : op == NetworkPlan::GT ? 0 > k
                 : op == NetworkPlan::EQ ? 0 == k
                                         : 0 != k;
    if (!holds) never(name, -1);
    return;
  }
  plan.weightedSum(name, ci, sumVars, op, k);
}

void ConstraintTranslator::element(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"list", "index", "value", "condition"});
  const XmlNode* l = c.child("list");
  const XmlNode* ix = c.child("index");
  const XmlNode* val = c.child("value");
  const XmlNode* cond = c.child("condition");
  if (!l) fail("<element> has no <list>");
  if (!ix) fail("<element> without <index> is not supported");
  if (ix->attribute("rank")) fail("<element> with <index rank=...> is not supported");
  if ((val != nullptr) == (cond != nullptr))
    fail("<element> needs exactly one of <value> and <condition>");
  // The list is indexed from 0 unless startIndex says otherwise.
  int s = 0;
  if (const std::string* si = l->attribute("startIndex")) s = parseInt(trim(*si), "list");
  std::vector<Item> list = items(l->text, "list", true, true);
  if (list.empty()) fail("<element> has an empty <list>");
  Item index = single(ix->text, "index");
  NetworkPlan::Op op = NetworkPlan::EQ;
  Item value;
  if (val)
    value = single(val->text, "value");
  else
    condition(cond->text, op, value, "element");
  // Maps the operator's value to the predicate name used in call.
  static const char* const opName[] = {"", "le", "lt", "ge", "gt", "eq", "ne"};
  auto expr = [](Item it) { return it.isVar ? var(it.value) : num(it.value); };
  int n = (int)list.size();
  // The variable to state a constant result on: the index first, then the first list variable,
  // then the value.
  int firstVar = index.isVar ? index.value : -1;
  for (const Item& it : list)
    if (firstVar < 0 && it.isVar) firstVar = it.value;
  if (firstVar < 0 && value.isVar) firstVar = value.value;

  if (!index.isVar) {
    // A constant index picks its entry at p = index - s; outside the list the constraint never
    // holds, otherwise the entry is compared with the value by an intension.
    long long p = (long long)index.value - s;
    if (p < 0 || p >= n) {
      never(name, firstVar);
      return;
    }
    post(call(opName[op], expr(list[p]), expr(value)), name, firstVar, "element");
    return;
  }
  // The list is indexed from 1 in the network: J = I - s + 1.
  Item j = index;
  if (s != 1) {
    long long shift = 1 - (long long)s;
    Intervals d;
    for (auto& iv : vars.domainOf(index.value)) {
      long long a = iv.first + shift, b = iv.second + shift;
      if (a < -2147483648LL || b > 2147483647LL)
        fail("<element> with startIndex " + std::to_string(s) +
             " shifts the index beyond the 32-bit range");
      d.push_back({(int)a, (int)b});
    }
    int hiddenJ = vars.addHidden(name + "#index", d);
    if (shift < -2147483648LL || shift > 2147483647LL)
      fail("<element> has a startIndex out of range");
    post(call("eq", var(hiddenJ), call("add", var(index.value), num((int)shift))), name + "/index",
         hiddenJ, "element");
    j = {true, hiddenJ};
  }
  // With equality the value itself is the element's result.
  if (op == NetworkPlan::EQ) {
    plan.element(name, j, list, value);
    return;
  }
  // Another operator: the selected entry is a hidden variable Z.
  Intervals zd;
  // Z's domain is the union of the domains of the variable entries and the constant entries; the
  // pieces are charged as they are gathered.
  vars.charge((long long)list.size(), "element");
  for (const Item& it : list) {
    if (it.isVar) {
      const Intervals& d = vars.domainOf(it.value);
      vars.charge((long long)d.size(), "element");
      zd.insert(zd.end(), d.begin(), d.end());
    } else {
      zd.push_back({it.value, it.value});
    }
  }
  std::string text;
  // The gathered pieces may overlap or be out of order; they are written as "lo..hi" text and read
  // back as a domain.
  for (auto& iv : zd) text += std::to_string(iv.first) + ".." + std::to_string(iv.second) + " ";
  zd = VariableTable::parseDomain(text, "the value of <element> " + name);
  int z = vars.addHidden(name + "#value", zd);
  // The element sets Z to the chosen entry, and the condition is then posted between Z and the
  // value.
  plan.element(name, j, list, {true, z});
  post(call(opName[op], var(z), expr(value)), name + "/value", z, "element");
}

void ConstraintTranslator::instantiation(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"list", "values"});
  const XmlNode* l = c.child("list");
  const XmlNode* v = c.child("values");
  if (!l || !v) fail("<instantiation> needs a <list> and <values>");
  std::vector<int> vs = varList(l->text, "list");
  // Values must be integers, one per listed variable in order.
  std::vector<Item> values = items(v->text, "values", true, false);
  if (values.size() != vs.size())
    fail("<instantiation> has " + std::to_string(vs.size()) + " variables but " +
         std::to_string(values.size()) + " values");
  for (size_t i = 0; i < vs.size(); ++i) {
    // Each variable gets its own unary support table holding its one value; the part name is
    // suffixed /i unless the list has a single variable.
    int rel = plan.relation(1, false, {values[i].value});
    plan.extension(vs.size() == 1 ? name : name + "/" + std::to_string(i), rel, {vs[i]});
  }
}

void ConstraintTranslator::allEqual(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"list"});
  std::vector<int> distinct;
  // Duplicates are dropped while the first-seen order is kept.
  for (int v : varList(listText(c), "allEqual"))
    if (std::find(distinct.begin(), distinct.end(), v) == distinct.end()) distinct.push_back(v);
  // Equality is chained over consecutive variables, giving n - 1 binary intensions; with fewer
  // than two distinct variables nothing is posted.
  for (size_t i = 0; i + 1 < distinct.size(); ++i)
    post(call("eq", var(distinct[i]), var(distinct[i + 1])),
         distinct.size() == 2 ? name : name + "/" + std::to_string(i), distinct[i], "allEqual");
}

void ConstraintTranslator::ordered(const XmlNode& c, const std::string& name) {
  onlyChildren(c, {"list", "operator", "lengths"});
  const XmlNode* l = c.child("list");
  const XmlNode* o = c.child("operator");
  const XmlNode* le = c.child("lengths");
  if (!l || !o) fail("<ordered> needs a <list> and an <operator>");
  std::vector<int> vs = varList(l->text, "list");
  std::string op = trim(o->text);
  if (op != "lt" && op != "le" && op != "gt" && op != "ge")
    fail("<ordered> uses the operator \"" + excerpt(op) + "\" (lt, le, gt or ge expected)");
  std::vector<Item> lengths;
  if (le) {
    lengths = items(le->text, "lengths", true, true);
    // Each pair of neighbours takes one length, so n variables need n - 1 lengths; an empty list
    // with no lengths is also accepted.
    if (lengths.size() + 1 != vs.size() && !(vs.empty() && lengths.empty()))
      fail("<ordered> has " + std::to_string(vs.size()) + " variables but " +
           std::to_string(lengths.size()) + " lengths");
  }
  // Each link states x_i + l_i op x_{i+1}, or x_i op x_{i+1} without lengths, with the operator
  // name used directly as the predicate name.
  for (size_t i = 0; i + 1 < vs.size(); ++i) {
    Expr left = var(vs[i]);
    if (le)
      left = call("add", left, lengths[i].isVar ? var(lengths[i].value) : num(lengths[i].value));
    post(call(op.c_str(), left, var(vs[i + 1])),
         vs.size() == 2 ? name : name + "/" + std::to_string(i), vs[i], "ordered");
  }
}

}  // namespace xcsp3

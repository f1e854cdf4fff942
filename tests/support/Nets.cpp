/*
 * Builds small networks in memory for the tests and gives brute-force references to check solvers
 * against. Net numbers variables and constraints by their position. PredConstraint revises by
 * trying every tuple of live values. bruteAC and bruteSat work on std::set copies of the domains,
 * or on the initial domains, and never change the variables.
 */
#include "support/Nets.h"

#include <memory>
#include <random>

namespace support {

Variable* makeVar(const std::string& name, const std::vector<int>& values, int id) {
  // The counter is shared by every call, and an explicit id does not advance it.
  static int nextId = 0;
  Domain* d = new Domain("D" + name);
  for (int v : values) d->add(v);
  return new Variable(name, d, id >= 0 ? id : nextId++);
}

std::vector<int> range(int lo, int hi) {
  std::vector<int> r;
  for (int v = lo; v <= hi; v++) r.push_back(v);
  return r;
}

std::set<int> liveSet(const Variable* x) {
  std::set<int> s;
  // The live values are the first sizeDom entries of infoVal.
  for (int i = 0; i < x->sizeDom; i++) s.insert(x->infoVal[i]->dom);
  return s;
}

bool PredConstraint::revise(Variable* v, int pos) {
  int before = v->sizeDom;
  // After a removal i does not move: sizeDom has shrunk, and slot i is examined again.
  for (int i = 0; i < v->sizeDom;) {
    tupleVal[pos] = v->infoVal[i]->dom;
    if (supported(0, pos))
      i++;
    else
      v->removeInfoVal(i);
  }
  return v->sizeDom < before;
}

// Returns true when no live value of v has a support, so v would be wiped out. Nothing is removed,
// and it stops at the first supported value.
bool PredConstraint::softRevise(Variable* v, int pos) {
  for (int i = 0; i < v->sizeDom; i++) {
    tupleVal[pos] = v->infoVal[i]->dom;
    if (supported(0, pos)) return false;
  }
  return true;
}

// Depth-first search over positions k to arity - 1, filling tupleVal. Position pos was filled by
// the caller and is skipped. For arity 2 and pos 1: each live value of scope[0] is placed,
// position 1 is passed over, and at k == 2 the predicate is checked once.
bool PredConstraint::supported(int k, int pos) {
  if (k == arity) {
    Constraint::nbChecks++;
    return pred(tupleVal);
  }
  if (k == pos) return supported(k + 1, pos);
  Variable* w = scope[k];
  for (int i = 0; i < w->sizeDom; i++) {
    tupleVal[k] = w->infoVal[i]->dom;
    if (supported(k + 1, pos)) return true;
  }
  return false;
}

Variable* Net::addVar(const std::vector<int>& values) {
  // The domain is "D" + the variable's number, as the name is "X" + it.
  std::string n = std::to_string(vars.size());
  // makeVar names the variable n and its domain "D" + n, and the variable is renamed to "X" + n
  // just after.
  Variable* x = makeVar(n, values, (int)vars.size());
  x->name = "X" + n;
  vars.push_back(x);
  if ((int)values.size() > maxDom) maxDom = (int)values.size();
  return x;
}

PredConstraint* Net::add(std::vector<Variable*> sc, Pred p) {
  PredConstraint* c =
      new PredConstraint("C" + std::to_string(cons.size()), sc, std::move(p), (int)cons.size());
  addConstraint(c);
  return c;
}

void Net::addConstraint(Constraint* c) {
  cons.push_back(c);
  if (c->arity > maxArity) maxArity = c->arity;
}

Net randomNet(unsigned seed, int n, int d, int lo, double density, double tightness, int ternary,
              const MakeConstraint& make) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  MakeConstraint add = make ? make : [](Net& net, std::vector<Variable*> sc, Pred p) {
    net.add(std::move(sc), std::move(p));
  };
  Net net;
  for (int i = 0; i < n; i++) net.addVarRange(lo, lo + d - 1);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      // One draw per pair decides density, then one draw per value pair. The seed therefore fixes
      // the network only as long as the order of draws stays the same.
      if (u(rng) >= density) continue;
      auto allowed = std::make_shared<std::set<std::pair<int, int>>>();
      for (int a = lo; a < lo + d; a++)
        for (int b = lo; b < lo + d; b++)
          if (u(rng) >= tightness) allowed->insert({a, b});
      add(net, {net.vars[i], net.vars[j]}, [allowed](const int* t) {
        return allowed->count({t[0], t[1]}) > 0;
      });
    }
  for (int k = 0; k < ternary && n >= 3; k++) {
    int i = rng() % n, j = rng() % n, l = rng() % n;
    // A draw with a repeated variable is skipped but still counts, so there can be fewer than
    // `ternary` constraints.
    if (i == j || j == l || i == l) continue;
    auto allowed = std::make_shared<std::set<std::vector<int>>>();
    for (int a = lo; a < lo + d; a++)
      for (int b = lo; b < lo + d; b++)
        for (int c = lo; c < lo + d; c++)
          if (u(rng) >= tightness) allowed->insert({a, b, c});
    add(net, {net.vars[i], net.vars[j], net.vars[l]}, [allowed](const int* t) {
      return allowed->count({t[0], t[1], t[2]}) > 0;
    });
  }
  return net;
}

Net queens(int n) {
  Net net;
  for (int i = 0; i < n; i++) net.addVarRange(1, n);
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      // Row distance. Same column and both diagonals are forbidden: rows 0 and 2 with columns (1,
      // 3) fail, because 3 - 1 == 2.
      int dist = j - i;
      net.add({net.vars[i], net.vars[j]}, [dist](const int* t) {
        return t[0] != t[1] && t[0] - t[1] != dist && t[1] - t[0] != dist;
      });
    }
  return net;
}

Net pigeons(int p, int h) {
  Net net;
  for (int i = 0; i < p; i++) net.addVarRange(0, h - 1);
  for (int i = 0; i < p; i++)
    for (int j = i + 1; j < p; j++)
      net.add({net.vars[i], net.vars[j]}, [](const int* t) { return t[0] != t[1]; });
  return net;
}

std::vector<std::set<int>> snapshot(const std::vector<Variable*>& vars) {
  std::vector<std::set<int>> s;
  for (Variable* x : vars) s.push_back(liveSet(x));
  return s;
}

// Returns -1 when x is not in vars.
int posOf(const std::vector<Variable*>& vars, Variable* x) {
  for (size_t i = 0; i < vars.size(); i++)
    if (vars[i] == x) return (int)i;
  return -1;
}

bool hasSupport(Constraint* c, const std::vector<Variable*>& vars,
                const std::vector<std::set<int>>& dom, int pos, int a) {
  int ar = c->arity;
  std::vector<int> t(ar);
  std::vector<std::vector<int>> choices(ar);
  for (int k = 0; k < ar; k++) {
    if (k == pos)
      choices[k] = {a};
    else {
      const std::set<int>& s = dom[posOf(vars, c->scope[k])];
      choices[k].assign(s.begin(), s.end());
    }
    // An empty domain at any position means that no tuple can exist.
    if (choices[k].empty()) return false;
  }
  // Odometer over the choices, with the last position turning fastest.
  std::vector<size_t> idx(ar, 0);
  for (;;) {
    for (int k = 0; k < ar; k++) t[k] = choices[k][idx[k]];
    if (c->tupleExist(t.data())) return true;
    int k = ar - 1;
    while (k >= 0 && ++idx[k] == choices[k].size()) idx[k--] = 0;
    if (k < 0) return false;
  }
}

std::vector<std::set<int>> bruteAC(const std::vector<Variable*>& vars,
                                   const std::vector<Constraint*>& cons) {
  std::vector<std::set<int>> dom = snapshot(vars);
  bool changed = true;
  // Passes repeat until one of them removes nothing.
  while (changed) {
    changed = false;
    for (Constraint* c : cons)
      for (int pos = 0; pos < c->arity; pos++) {
        std::set<int>& d = dom[posOf(vars, c->scope[pos])];
        for (auto it = d.begin(); it != d.end();) {
          if (hasSupport(c, vars, dom, pos, *it))
            ++it;
          else {
            it = d.erase(it);
            changed = true;
          }
        }
        // On a wipe-out the domains are returned at once, and the other sets may not be closed.
        if (d.empty()) return dom;
      }
  }
  return dom;
}

bool satisfies(const std::vector<Constraint*>& cons, const std::vector<Variable*>& vars,
               const std::vector<int>& assignment) {
  for (Constraint* c : cons) {
    std::vector<int> t(c->arity);
    // assignment is indexed like vars, and each scope variable is mapped through posOf.
    for (int k = 0; k < c->arity; k++) t[k] = assignment[posOf(vars, c->scope[k])];
    if (!c->tupleExist(t.data())) return false;
  }
  return true;
}

bool bruteSat(const std::vector<Variable*>& vars, const std::vector<Constraint*>& cons) {
  size_t n = vars.size();
  std::vector<int> idx(n, 0), a(n);
  if (n == 0) return true;
  for (;;) {
    // The initial domain values domain->v are used, ignoring removals made since, over initSize
    // values per variable.
    for (size_t i = 0; i < n; i++) a[i] = vars[i]->domain->v[idx[i]];
    if (satisfies(cons, vars, a)) return true;
    size_t k = n;
    while (k > 0) {
      k--;
      // The last variable turns fastest, and wrapping variable 0 ends the search with no solution.
      if (++idx[k] < vars[k]->initSize) break;
      idx[k] = 0;
      if (k == 0) return false;
    }
  }
}

}  // namespace support

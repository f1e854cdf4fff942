/*
 * Collects the translated network and replays it to a CSPParserCallback. Relations and predicates
 * are interned. relation with owned tuples looks them up through an FNV-1a style hash in
 * relationByHash, and predicate looks up its text; each returns an index that constraints keep in
 * ref. The constraint adders only append Constraint records. emit walks domains, variables,
 * relations, predicates and constraints in that order, naming each by its index, and releases each
 * relation's tuples as it hands them over, so the tuples can be handed over only once.
 */
#include "xcsp3/NetworkPlan.h"

#include <algorithm>

#include "xcsp3/Text.h"

using CSPXMLParser::AST;
using CSPXMLParser::ASTInteger;
using CSPXMLParser::ASTList;
using CSPXMLParser::ASTVar;

namespace xcsp3 {

// Mixes arity and the conflicts flag into the start value, then folds in each tuple value by xor
// and multiply. Equal inputs give equal hashes, but different inputs may collide, which relation
// resolves by full comparison.
uint64_t NetworkPlan::hashOf(int arity, bool conflicts, const std::vector<int>& t) {
  uint64_t h = 1469598103934665603ULL ^ (uint64_t)arity ^ ((uint64_t)conflicts << 40);
  for (int v : t) {
    h ^= (uint32_t)v;
    h *= 1099511628211ULL;
  }
  return h;
}

// Returns the index of an existing relation with the same arity, kind and tuples, or else appends
// a new one holding the moved tuples. For example, two calls with arity 2 and tuples {1,2,3,4}
// give the same index.
int NetworkPlan::relation(int arity, bool conflicts, std::vector<int>&& tuples) {
  uint64_t h = hashOf(arity, conflicts, tuples);
  auto range = relationByHash.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    const Relation& r = relations[it->second];
    if (r.arity == arity && r.conflicts == conflicts && *r.tuples == tuples) return it->second;
  }
  int k = (int)relations.size();
  relations.push_back({arity, conflicts, std::make_shared<std::vector<int>>(std::move(tuples))});
  relationByHash.emplace(h, k);
  return k;
}

// Appends without hashing, so later calls with equal tuples never find this relation.
int NetworkPlan::relation(int arity, bool conflicts,
                          std::shared_ptr<const std::vector<int>> tuples) {
  int k = (int)relations.size();
  relations.push_back({arity, conflicts, std::move(tuples)});
  return k;
}

// The same text gives the same index; for a repeated text, the first call's parameter count stays.
int NetworkPlan::predicate(const std::string& text, int nbParams) {
  auto it = predicateByText.find(text);
  if (it != predicateByText.end()) return it->second;
  int k = (int)predicates.size();
  predicates.push_back({text, nbParams});
  predicateByText.emplace(text, k);
  return k;
}

void NetworkPlan::extension(const std::string& name, int rel, const std::vector<int>& scope) {
  Constraint c;
  c.name = name;
  c.kind = Ext;
  c.ref = rel;
  c.scope = scope;
  constraints.push_back(std::move(c));
}

void NetworkPlan::intension(const std::string& name, int pred, const std::vector<int>& scope) {
  Constraint c;
  c.name = name;
  c.kind = Int;
  c.ref = pred;
  c.scope = scope;
  constraints.push_back(std::move(c));
}

void NetworkPlan::allDifferent(const std::string& name, const std::vector<int>& scope) {
  Constraint c;
  c.name = name;
  c.kind = AllDiff;
  c.ref = 0;
  c.scope = scope;
  constraints.push_back(std::move(c));
}

void NetworkPlan::weightedSum(const std::string& name, const std::vector<int>& coefs,
                              const std::vector<int>& sumVars, Op op, int rhs) {
  Constraint c;
  c.name = name;
  c.kind = Sum;
  c.ref = 5;
  c.scope = sumVars;
  c.coefs = coefs;
  c.op = op;
  c.rhs = rhs;
  constraints.push_back(std::move(c));
}

void NetworkPlan::element(const std::string& name, Item index, const std::vector<Item>& list,
                          Item value) {
  Constraint c;
  c.name = name;
  c.kind = Elem;
  c.ref = 6;
  c.items.push_back(index);
  c.items.insert(c.items.end(), list.begin(), list.end());
  c.items.push_back(value);
  // Builds the scope from the variable items, each once, in order of first appearance: index x,
  // list (y, 3, x) and value z give scope x, y, z.
  for (const Item& it : c.items) {
    if (!it.isVar) continue;
    bool seen = false;
    for (int v : c.scope) seen = seen || v == it.value;
    if (!seen) c.scope.push_back(it.value);
  }
  constraints.push_back(std::move(c));
}

void NetworkPlan::never(const std::string& name, int var) {
  // A unary support relation with no tuples, so no value of var is allowed.
  extension(name, relation(1, false, std::vector<int>()), {var});
}

AST* NetworkPlan::itemNode(Item it) const {
  if (it.isVar) return new ASTVar(vars.variables()[it.value].name, it.value);
  return new ASTInteger(it.value);
}

void NetworkPlan::scopeList(const Constraint& c, ASTList& out) const {
  for (int v : c.scope) out.push_back(new ASTVar(vars.variables()[v].name, v));
}

namespace {

std::string domainName(int k) { return "dom#" + std::to_string(k); }
std::string relationName(int k) { return "rel#" + std::to_string(k); }
std::string predicateName(int k) { return "pred#" + std::to_string(k); }

}  // namespace

void NetworkPlan::emit(CSPXMLParser::CSPParserCallback& cb) {
  using namespace CSPXMLParser;
  cb.beginInstance("?");

  // Domains go out under generated names dom#k, and each variable refers to its domain by that
  // name and index. A single-value interval is passed as one value, any other as a range.
  const std::vector<Intervals>& doms = vars.domains();
  cb.beginDomainsSection((int)doms.size());
  for (size_t k = 0; k < doms.size(); ++k) {
    cb.beginDomain(domainName((int)k), (int)k, (int)VariableTable::size(doms[k]));
    for (auto& iv : doms[k]) {
      if (iv.first == iv.second)
        cb.addDomainValue(iv.first);
      else
        cb.addDomainValue(iv.first, iv.second);
    }
    cb.endDomain();
  }
  cb.endDomainsSection();

  const std::vector<VariableTable::Variable>& vs = vars.variables();
  cb.beginVariablesSection((int)vs.size());
  for (size_t k = 0; k < vs.size(); ++k)
    cb.addVariable(vs[k].name, (int)k, domainName(vs[k].domain), vs[k].domain);
  cb.endVariablesSection();

  if (!relations.empty()) {
    cb.beginRelationsSection((int)relations.size());
    for (size_t k = 0; k < relations.size(); ++k) {
      Relation& r = relations[k];
      const std::vector<int>& tuples = *r.tuples;
      // Tuples are stored flat, so n is the tuple count: arity 3 with 12 values gives 4 tuples.
      int n = (int)(tuples.size() / r.arity);
      // The callback may use the buffer it is given only during the call.
      std::vector<int> buffer(r.arity);
      cb.beginRelation(relationName((int)k), (int)k, r.arity, n,
                       r.conflicts ? REL_CONFLICT : REL_SUPPORT);
      for (int t = 0; t < n; ++t) {
        const int* from = tuples.data() + (size_t)t * r.arity;
        std::copy(from, from + r.arity, buffer.begin());
        cb.addRelationTuple(r.arity, buffer.data());
      }
      cb.endRelation();
      r.tuples.reset();  // the builder holds its own copy now
    }
    cb.endRelationsSection();
  }

  if (!predicates.empty()) {
    cb.beginPredicatesSection((int)predicates.size());
    for (size_t k = 0; k < predicates.size(); ++k) {
      cb.beginPredicate(predicateName((int)k), (int)k);
      // Predicates take formal parameters X0, X1, ... in order, matching the X<k> names in the
      // predicate text.
      for (int p = 0; p < predicates[k].second; ++p)
        cb.addFormalParameter(p, "X" + std::to_string(p), "int");
      cb.predicateExpression(predicates[k].first);
      cb.endPredicate();
    }
    cb.endPredicatesSection();
  }

  cb.beginConstraintsSection((int)constraints.size());
  for (size_t k = 0; k < constraints.size(); ++k) {
    const Constraint& c = constraints[k];
    // Every kind first gets its scope as AST variable nodes; the three plain kinds also pass that
    // list as their parameters.
    ASTList scope;
    scopeList(c, scope);
    int arity = (int)c.scope.size();
    switch (c.kind) {
      case Ext:
        cb.beginConstraint(c.name, (int)k, arity, relationName(c.ref), RelationType, c.ref, scope);
        cb.constraintParameters(scope);
        break;
      case Int:
        cb.beginConstraint(c.name, (int)k, arity, predicateName(c.ref), PredicateType, c.ref,
                           scope);
        cb.constraintParameters(scope);
        break;
      case AllDiff:
        cb.beginConstraint(c.name, (int)k, arity, "global:alldifferent", GlobalConstraintType, 0,
                           scope);
        cb.constraintParameters(scope);
        break;
      case Sum: {
        cb.beginConstraint(c.name, (int)k, arity, "global:weightedsum", GlobalConstraintType, 5,
                           scope);
        ASTList args;
        // Weightedsum parameters are a list of coef/var dictionaries, one per scope variable in
        // order, then the operator symbol, then the right-hand side.
        ASTList* terms = new ASTList();
        args.push_back(terms);
        for (size_t i = 0; i < c.scope.size(); ++i) {
          ASTDict* d = new ASTDict();
          terms->push_back(d);
          d->setArg("coef", new ASTInteger(c.coefs[i]));
          d->setArg("var", new ASTVar(vars.variables()[c.scope[i]].name, c.scope[i]));
        }
        // Indexed by Op, whose values start at 1: GE (3) picks SYMB_GE, and slot 0 is not any Op
        // value.
        static const NodeType symbs[] = {SYMB_NIL, SYMB_LE, SYMB_LT, SYMB_GE,
                                         SYMB_GT,  SYMB_EQ, SYMB_NE};
        args.push_back(new ASTSymb(symbs[c.op]));
        args.push_back(new ASTInteger(c.rhs));
        cb.constraintParameters(args);
        break;
      }
      case Elem: {
        cb.beginConstraint(c.name, (int)k, arity, "global:element", GlobalConstraintType, 6, scope);
        ASTList args;
        // Element parameters are the index item, a list of the middle items and the value item,
        // which restores the order in which element stored them.
        args.push_back(itemNode(c.items.front()));
        ASTList* list = new ASTList();
        for (size_t i = 1; i + 1 < c.items.size(); ++i) list->push_back(itemNode(c.items[i]));
        args.push_back(list);
        args.push_back(itemNode(c.items.back()));
        cb.constraintParameters(args);
        break;
      }
    }
    cb.endConstraint();
  }
  cb.endConstraintsSection();
  cb.endInstance();
}

}  // namespace xcsp3

/*
 * Tests each tuple of the preempted constraint against the network with the complete solver, and
 * when some tuples do not extend to a solution, writes an XCSP 2.1 instance built from those
 * tuples to standard output. search fixes the preempted variables to each tuple in turn and
 * collects the failing tuples in falseTuples. choosePrefixes then picks name prefixes that cannot
 * meet a kept name. The five generation methods must run in the order search calls them:
 * variableGeneration reads the singleton domains that domainGeneration stores in mapAddDom, and
 * constraintGeneration reads the selector names from variableGeneration and the new predicate name
 * from predicateGeneration.
 */
#include "tools/PreemptMin.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "network/Domain.h"
#include "network/XmlText.h"
#include "network/constraints/ConstraintInt.h"
#include "network/predicates/Predicat.h"
#include "network/relations/Relation.h"
#include "network/relations/RelationExtNDec.h"

using namespace std;

namespace {

// Orders names by length before content, so numbered names sort by their number: "D2" comes before
// "D10", which plain string order would put after it.
bool nameLess(const string& a, const string& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

string quoted(const string& s) { return "\"" + xmlEscape(s) + "\""; }

// Number of formal parameters of a predicate referenced by c.
int predicateArity(Constraint* c) {
  // The parameter list gives the arity when it has entries; otherwise the constraint's count of
  // creation arguments is used, the same count constraintGeneration writes as arguments.
  Predicat* p = static_cast<Predicat*>(c->rel);
  if (!p->getParamList().empty()) return (int)p->getParamList().size();
  return static_cast<ConstraintInt*>(c)->nbEltCreation;
}

}  // namespace

PreemptMin::PreemptMin(vector<Constraint*> c, vector<Variable*> v, int maxA, int maxD,
                       vector<Variable*> vP, vector<vector<int>> t, vector<Domain*> vecD)
    : CompleteSolver(c, v, maxA, maxD),
      vars(move(vP)),
      tuples(move(t)),
      vecDom(move(vecD)),
      nbSelector(0),
      startIndexSelector(0),
      domSelector(nullptr) {}

string PreemptMin::intToString(int x) { return to_string(x); }

bool PreemptMin::domainCmp(Domain* a, Domain* b) { return nameLess(a->getName(), b->getName()); }

bool PreemptMin::relationCmp(Relation* a, Relation* b) {
  return nameLess(a->getName(), b->getName());
}

int PreemptMin::search(bool) {
  // Only constraints over a relation or a predicate can be rewritten with a
  // selector; refuse the others before any work.
  for (Constraint* c : vecCont)
    if (!c->rel || dynamic_cast<RelationExtNDec*>(c->rel)) {
      cout.flush();
      cerr << "c the constraint " << c->getName()
           << " has no relation or predicate of its own and cannot be rewritten with a selector"
           << endl;
      exit(1);
    }

  falseTuples.clear();
  // For each tuple, every preempted variable is unblocked, its domain is restored to its full
  // current size and its saved sizes are dropped, then it is reduced to the tuple's value and
  // blocked, so the solve below runs with the tuple fixed. A tuple of the wrong length, or one
  // with a value outside a domain, ends the program with status 30.
  for (const vector<int>& t : tuples) {
    bool ok = t.size() == vars.size();
    for (size_t j = 0; ok && j < vars.size(); j++) {
      Variable* x = vars[j];
      x->blocked = false;
      x->setSize(x->currentSizeDom);
      x->saveSize.clear();
      int p = x->positionDom(t[j]);
      if (p < 0)
        ok = false;
      else
        x->onlyInfoVal(p);
      x->blocked = true;
    }
    if (!ok) {
      cout.flush();
      cerr << "A variable cannot assign a value of the set of tuples" << endl;
      exit(30);
    }
    // A result of 2 from the solver means no solution has the tuple's values, so that tuple gets
    // its own copy of the network in the instance.
    if (restartAndsolve() == 2) falseTuples.push_back(t);
  }
  if (falseTuples.empty()) return 1;

  choosePrefixes();
  cout << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  cout << "<instance>\n";
  // Each constraint gains its selector as one more scope variable, hence the arity one above the
  // network's largest.
  cout << "<presentation maxConstraintArity=\"" << maxArity + 1 << "\" format=\"XCSP 2.1\"/>\n";
  domainGeneration();
  variableGeneration();
  predicateGeneration();
  relationGeneration();
  constraintGeneration();
  cout << "</instance>\n";
  cout.flush();
  return 2;
}

void PreemptMin::showFinal(int res) {
  FinalReport r;
  if (res == 1) {
    r.out("the constraint is already preemted\n");
    r.end(0);
  }
  if (res == 3) {
    // An interrupt: what standard output holds is at best the start of an
    // instance, which must not pass for a finished one.
    r.err("c interrupted: no complete instance was written\n");
    r.end(30);
  }
  r.finish();
}

bool PreemptMin::clashes(const string& prefix, long long lo, long long hi) const {
  for (const string& k : keptNames) {
    if (k.size() <= prefix.size() || k.compare(0, prefix.size(), prefix) != 0) continue;
    string num = k.substr(prefix.size());
    // Only the decimal form intToString writes: digits, no leading zero.
    if (num.size() > 18 || (num.size() > 1 && num[0] == '0')) continue;
    if (num.find_first_not_of("0123456789") != string::npos) continue;
    // The 18-digit cap keeps stoll within long long. Example: with prefix "D", a kept domain "D3"
    // and the range [2, 5) clash, so choosePrefixes tries "D_" and checks again.
    long long n = stoll(num);
    if (n >= lo && n < hi) return true;
  }
  return false;
}

int PreemptMin::nbPredicatesUsed() const {
  set<string> names;
  for (Constraint* c : vecCont)
    if (c->rel->getType() == 3) names.insert(c->rel->getName());
  return (int)names.size();
}

void PreemptMin::choosePrefixes() {
  keptNames.clear();
  for (Domain* d : vecDom) keptNames.insert(d->getName());
  for (Constraint* c : vecCont) keptNames.insert(c->rel->getName());

  // The ranges checked below are the numbers each generator writes. Domains run from nbNet to
  // nbNet plus the count of distinct tuple values (selector first, then one singleton per value).
  // The new predicate takes the count of predicates in use. Variables run from 0 to N*F+C-1 and
  // constraints from 0 to C*(F+1)-1.
  long long N = (long long)vecVar.size(), C = (long long)vecCont.size();
  long long F = (long long)falseTuples.size(), nbNet = (long long)vecDom.size();
  set<int> values;
  for (const vector<int>& t : falseTuples) values.insert(t.begin(), t.end());
  long long p = nbPredicatesUsed();
  while (clashes(prefDom, nbNet, nbNet + 1 + (long long)values.size())) prefDom += "_";
  while (clashes(prefPred, p, p + 1)) prefPred += "_";
  while (clashes(prefVar, 0, N * F + C)) prefVar += "_";
  while (clashes(prefCont, 0, C * (F + 1))) prefCont += "_";
}

void PreemptMin::domainGeneration() {
  int nbNet = (int)vecDom.size();
  // The selector domain takes the first number after the network's domains, and each distinct
  // value met in a failing tuple gets a singleton domain numbered from there. The key is the
  // value's decimal form, so a repeated value reuses its domain. Example: 3 network domains and
  // values 5 and 7 give D3 = {0,1}, D4 = {5}, D5 = {7}, and nbDomains 6.
  domSelector = new Domain(prefDom + intToString(nbNet));
  domSelector->add(0);
  domSelector->add(1);

  int next = nbNet + 1;
  newDomains.clear();
  for (const vector<int>& t : falseTuples)
    for (int x : t) {
      string key = intToString(x);
      if (mapAddDom.count(key)) continue;
      Domain* d = new Domain(prefDom + intToString(next++));
      d->add(x);
      mapAddDom[key] = d;
      newDomains.push_back(d);
    }

  // next holds one past the last number used, which equals the count of network, selector and
  // singleton domains.
  cout << "<domains nbDomains=\"" << next << "\">\n";
  vector<Domain*> sorted(vecDom);
  sort(sorted.begin(), sorted.end(), domainCmp);
  for (Domain* d : sorted) d->showXCSP2();
  domSelector->showXCSP2();
  for (Domain* d : newDomains) d->showXCSP2();
  cout << "</domains>\n";
}

void PreemptMin::variableGeneration() {
  int N = (int)vecVar.size(), F = (int)falseTuples.size();
  cout << "<variables nbVariables=\"" << F * N + (int)vecCont.size() << "\">\n";
  // blocked serves here as a mark of the preempted variables; each copy of such a variable takes
  // the singleton domain of its value in that copy's tuple, found through its position in vars.
  for (Variable* x : vecVar) x->blocked = false;
  for (Variable* x : vars) x->blocked = true;

  for (int t = 0; t < F; t++)
    for (Variable* x : vecVar) {
      string dom = x->getNameDomain();
      if (x->blocked) {
        size_t j = find(vars.begin(), vars.end(), x) - vars.begin();
        dom = mapAddDom[intToString(falseTuples[t][j])]->getName();
      }
      // Copy t of variable x is numbered N*t + idVar. Example: N = 4, F = 2 and C = 3 write V0..V7
      // for the copies and V8..V10 for the selectors.
      cout << "<variable name =" << quoted(prefVar + intToString(N * t + x->idVar))
           << " domain = " << quoted(dom) << "/>\n";
    }

  startIndexSelector = N * F;
  for (size_t k = 0; k < vecCont.size(); k++) {
    nbSelector++;
    string sel = prefVar + intToString(startIndexSelector + (int)k);
    // Each selector is looked up by constraint name when the constraints are written.
    mapContToSel[vecCont[k]->getName()] = sel;
    cout << "<variable name =" << quoted(sel) << " domain = " << quoted(domSelector->getName())
         << "/>\n";
  }
  cout << "</variables>\n";
}

void PreemptMin::predicateGeneration() {
  vector<Constraint*> users;  // first constraint over each distinct predicate
  for (Constraint* c : vecCont) {
    if (c->rel->getType() != 3) continue;
    bool seen = false;
    for (Constraint* u : users)
      if (u->rel->getName() == c->rel->getName()) seen = true;
    if (!seen) users.push_back(c);
  }
  // The new predicate takes the number right after the count of distinct predicates, the number
  // choosePrefixes checked for a clash.
  newPredicate = prefPred + intToString((int)users.size());

  cout << "<predicates nbPredicates=\"" << users.size() + 1 << "\">\n";
  for (Constraint* c : users) {
    Predicat* p = static_cast<Predicat*>(c->rel);
    int k = predicateArity(c);
    // Each predicate gains the selector as its last parameter, and its expression becomes
    // or(original, eq(selector,1)), so a selector of 1 satisfies the constraint whatever its other
    // values.
    string s = "X" + intToString(k);
    cout << "<predicate name=" << quoted(p->getName()) << ">\n";
    // The expression below names the formal parameters X0, X1, ... by
    // position, so the list uses the same names.
    cout << "<parameters>";
    for (int i = 0; i < k; i++) cout << "int X" << i << " ";
    cout << "int " << s << "</parameters>\n";
    cout << "<expression>\n";
    cout << "<functional>or(";
    p->getExpression()->aff();
    cout << ",eq(" << s << ",1))</functional>\n";
    cout << "</expression>\n</predicate>\n";
  }
  cout << "<predicate name=" << quoted(newPredicate) << ">\n";
  cout << "<parameters> int X0 </parameters>\n";
  // The added predicate holds only when its one argument is 0; constraintGeneration applies it to
  // every selector.
  cout << "<expression>\n<functional>eq(X0,0)</functional>\n</expression>\n</predicate>\n";
  cout << "</predicates>\n";
}

void PreemptMin::generateConflictSelectorEndXCSP2(Relation* r, vector<vector<int>>& values, int pos,
                                                  int* t, vector<vector<int>>& out) {
  // Walks the product of the value lists depth first, with t[pos] taking each value of list pos in
  // turn; the number of tuples tried is the product of the list sizes, e.g. lists of 3, 4 and 5
  // values try 60.
  if (pos == (int)values.size()) {
    if (!r->isTuple(t)) out.emplace_back(t, t + values.size());
    return;
  }
  for (int x : values[pos]) {
    t[pos] = x;
    generateConflictSelectorEndXCSP2(r, values, pos + 1, t, out);
  }
}

void PreemptMin::relationGeneration() {
  vector<Relation*> rels;
  vector<vector<vector<int>>> lists;
  // Constraints sharing a relation name are merged: at each position the relation keeps the values
  // of the domain of every scope variable at that position, without repeats. The count of
  // positions comes from the first constraint seen, and the inner loop's guard ignores any
  // position beyond it.
  for (Constraint* c : vecCont) {
    if (c->rel->getType() == 3) continue;
    size_t k = 0;
    while (k < rels.size() && rels[k]->getName() != c->rel->getName()) k++;
    if (k == rels.size()) {
      rels.push_back(c->rel);
      lists.emplace_back(c->arity);
    }
    for (int i = 0; i < c->arity && i < (int)lists[k].size(); i++) {
      vector<int>& l = lists[k][i];
      for (int x : c->scope[i]->getDomain()->getVector())
        if (find(l.begin(), l.end(), x) == l.end()) l.push_back(x);
    }
  }
  if (rels.empty()) return;

  vector<size_t> order(rels.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  // Relations are written in the nameLess order of their names, as the network's domains are.
  stable_sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return relationCmp(rels[a], rels[b]); });

  cout << "<relations nbRelations=\"" << rels.size() << "\">\n";
  vector<vector<int>> kept;
  for (size_t idx : order) {
    Relation* r = rels[idx];
    vector<vector<int>>& values = lists[idx];
    int ar = (int)values.size();
    kept.clear();
    vector<int> t(ar > 0 ? ar : 1, 0);
    generateConflictSelectorEndXCSP2(r, values, 0, t.data(), kept);
    // The relation lists only the rejected tuples, each with 0 appended for the selector, as
    // conflicts; with the selector at 1 no tuple conflicts, so the constraint is switched off.
    cout << "<relation name=" << quoted(r->getName()) << " arity=" << quoted(intToString(ar + 1))
         << " nbTuples=" << quoted(intToString((int)kept.size()))
         << " semantics=" << quoted("conflicts") << ">";
    for (size_t i = 0; i < kept.size(); i++) {
      if (i) cout << "|";
      for (int x : kept[i]) cout << x << " ";
      cout << "0";
    }
    cout << "\n</relation>\n";
  }
  cout << "</relations>\n";
}

void PreemptMin::constraintGeneration() {
  int N = (int)vecVar.size(), C = (int)vecCont.size(), F = (int)falseTuples.size();
  // Copy t of constraint c is numbered C*t + idCont, and its scope is the copies of its variables
  // followed by its selector. A predicate constraint passes copied variables or constants as
  // arguments and its selector last, matching the parameter predicateGeneration adds.
  cout << "<constraints nbConstraints=\"" << C * (F + 1) << "\">\n";
  for (int t = 0; t < F; t++)
    for (Constraint* c : vecCont) {
      const string& sel = mapContToSel[c->getName()];
      string scope;
      for (int i = 0; i < c->arity; i++)
        scope += prefVar + intToString(N * t + c->scope[i]->idVar) + " ";
      scope += sel;
      cout << "<constraint name=" << quoted(prefCont + intToString(C * t + c->idCont))
           << " arity=" << quoted(intToString(c->arity + 1)) << " scope=" << quoted(scope)
           << " reference=" << quoted(c->rel->getName()) << ">\n";
      if (c->rel->getType() == 3) {
        ConstraintInt* ci = static_cast<ConstraintInt*>(c);
        cout << "<parameters>";
        for (int i = 0; i < ci->nbEltCreation; i++) {
          Variable* x = ci->varCreation[i];
          if (x)
            cout << prefVar << N * t + x->idVar << " ";
          else
            cout << ci->valCreation[i] << " ";
        }
        cout << sel << " </parameters>\n";
      }
      cout << "</constraint>\n";
    }
  // The last C constraints, numbered from C*F, apply the added predicate to each selector, forcing
  // every constraint of every copy to stay on.
  for (int k = 0; k < C; k++) {
    const string& sel = mapContToSel[vecCont[k]->getName()];
    cout << "<constraint name=" << quoted(prefCont + intToString(C * F + k))
         << " arity=" << quoted("1") << " scope=" << quoted(sel)
         << " reference=" << quoted(newPredicate) << ">\n";
    cout << "<parameters>" << sel << " </parameters>\n</constraint>\n";
  }
  cout << "</constraints>\n";
}

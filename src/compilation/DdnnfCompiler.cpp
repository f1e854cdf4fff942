/*
 * Compiles the constraint network into a tree of OR nodes (one child per value of a decided
 * variable), decomposable AND nodes (one child per independent component) and true or false
 * leaves, then counts its models. searchRec checks the sub-problem with checkSat, splits the
 * picked variables into components with decompose, and hands each to developpeBranch.
 * developpeBranch consults the cache, picks a variable and calls searchRec once per value.
 * vecPickVar and vecCurrentConst point at the current component and are swapped and restored
 * around each child; per-depth Frames keep component vectors alive during deeper calls. Each
 * searchRec cancels one decision level before returning, undoing the pushNewVariable that led to
 * it.
 */
#include "compilation/DdnnfCompiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "network/Invariants.h"
#include "network/Variable.h"
#include "network/constraints/BinarySupportTable.h"
#include "network/constraints/Constraint.h"
#include "search/Branching.h"

using std::cerr;
using std::cout;
using std::endl;

namespace {

// Sort key by constraint id; the stable sorts keep equal ids in their existing order.
bool byIdCont(const Constraint* a, const Constraint* b) { return a->idCont < b->idCont; }

// Universality is decided by enumerating every combination of live values;
// past this many combinations the constraint is simply kept in its
// component (always sound: it then only links variables it may not need to).
const long long maxUniversalCombinations = 1000000;

#ifndef NDEBUG
// Whether the decision node t, found in the cache for the component pv,
// decides a variable of pv over exactly that variable's live values (what
// it did when it was compiled for the equal component).
bool decidesWithin(const Tree* t, const std::vector<Variable*>& pv) {
  // Compares the node's branch values with the live values as sorted lists, so their order does
  // not matter.
  const TreeOr* o = dynamic_cast<const TreeOr*>(t);
  if (!o) return false;
  for (Variable* v : pv) {
    if (v->name != o->name) continue;
    std::vector<int> live;
    for (int i = 0; i < v->sizeDom; i++) live.push_back(v->infoVal[i]->dom);
    std::vector<int> branched = o->dom;
    std::sort(live.begin(), live.end());
    std::sort(branched.begin(), branched.end());
    return live == branched;
  }
  return false;
}
#endif

// Multiplies the domain sizes with an early exit; for example sizes 100, 100 and 101 reach 10000
// and then 1010000, so the function returns false at the third variable.
bool smallEnoughForUniversality(const Constraint* c) {
  long long p = 1;
  for (int i = 0; i < c->arity; i++) {
    p *= c->scope[i]->sizeDom;
    if (p > maxUniversalCombinations) return false;
  }
  return true;
}

// Whether c allows every tuple of live values; a binary constraint over
// support tables answers from its rows (no tuple test, so no check either
// way).
bool universalNow(Constraint* c) {
  if (c->binary) return c->binary->universal(c->scope[0], c->scope[1]);
  return c->isUniversal();
}

}  // namespace

DdnnfCompiler::DdnnfCompiler(std::vector<Constraint*>& vecC, std::vector<Variable*>& vecV, int maxA,
                             int maxD, bool wCache, bool wDecomp, bool wUniv, int heuristic)
    : vecPickVar(nullptr),
      vecCurrentConst(nullptr),
      nbTotalConflicts(0),
      nbCallMAC(0),
      conflict(0),
      born(10),
      nbAndNodes(0),
      nbCalls(0),
      nbOrNodes(0),
      nbTrueNodes(0),
      nbFalseNodes(0),
      nbPosCacheHit(0),
      nbNegCacheHit(0),
      nbUniversalDetected(0),
      cache(),
      nbEdges(0),
      withCache(wCache),
      withDecomposition(wDecomp),
      useUniv(wUniv),
      kindOfHeuristic(heuristic),
      depth(0),
      compiling(false) {
  vecCont = vecC;
  vecVar = vecV;
  maxArity = maxA;
  maxDom = maxD;
  infoSys = new InfoSystem();
  cspAC = new LocalConsistancyAC(vecCont, vecVar, maxArity, maxDom);
  // The cache is built with nbVars 0 and sizeMaxBucket equal to sizeMaxInfo; both are set here,
  // before any lookup, allowing keys up to four times the global form.
  cache.nbVars = (uint32_t)vecVar.size();
  cache.sizeMaxBucket = 4 * cache.sizeMaxInfo;
  vecPickVar = &vecVar;
  // Sorted by id, like every component's constraint list before it is used.
  std::stable_sort(vecCont.begin(), vecCont.end(), byIdCont);
  vecCurrentConst = &vecCont;
  stackDecision.reserve(vecVar.size() + 1);

  cerr << "c" << endl;
  cerr << "c Using decomposition: " << (withDecomposition ? 1 : 0) << endl;
  cerr << "c Using caching: " << (withCache ? 1 : 0) << endl;
  cerr << "c Using universal detection: " << (useUniv ? 1 : 0) << endl;
  cerr << "c Selected heuristic: ";
  switch (kindOfHeuristic) {
    case 1:
      cerr << "DOM/WDEG";
      break;
    case 2:
      cerr << "CENTRALITY";
      break;
    case 3:
      cerr << "CENTRALITY + DOM/WDEG";
      break;
    default:
      cerr << "Error";
      break;
  }
  cerr << endl;
}

// Each Frame is allocated separately, so a reference returned here stays valid while deeper calls
// add frames.
DdnnfCompiler::Frame& DdnnfCompiler::frame(size_t d) {
  while (frames.size() <= d) frames.emplace_back(new Frame());
  return *frames[d];
}

int DdnnfCompiler::search(bool verb) {
  // Clearing picked makes every variable eligible for true leaves.
  for (Variable* v : vecVar) v->picked = false;
  cspAC->reinitLocalConsistancy();
  // When init returns 1, the function returns 2 without compiling; otherwise it prints the count
  // on the "s" line and returns 3.
  if (cspAC->init(verb) == 1) return 2;

  compiling = true;
  Tree* root = searchRec();

  cout << "c " << endl;
  cerr << "c " << endl;
  cerr << "c # time to compile: " << tpsElapsed() << endl;

  Tree::globalStamp++;
  mpz_class count = root->computeNbModels();
  cout << "s " << count.get_str() << endl;
  compiling = false;
  delete root;
  return 3;
}

void DdnnfCompiler::showFinal(int) {
  FinalReport r;
  r.err("c \nc # temps = %g\n", tpsElapsed());
  r.err("c Information about the compilation process\n");
  r.err("c Number of OR nodes: %lld\n", (long long)nbOrNodes);
  r.err("c Number of decomposable AND nodes: %lld\n", (long long)nbAndNodes);
  r.err("c Number of edges: %llu\n", (unsigned long long)nbEdges);
  r.err("c Number of positive hits: %lld\n", (long long)nbPosCacheHit);
  r.err("c Number of negative hits: %lld\n", (long long)nbNegCacheHit);
  r.err("c Number of true nodes: %lld\n", (long long)nbTrueNodes);
  r.err("c Number of false nodes: %lld\n", (long long)nbFalseNodes);
  uint64_t mem = infoSys->memUsed();
  if (mem != 0) r.err("c # Memory used           : %lluMb\n", (unsigned long long)(mem / 1048576));
  r.out("d ASSIGNMENTS %lld\n", (long long)cspAC->nbDecision);
  r.out("d CHECKS %llu\n", (unsigned long long)Constraint::nbChecks);

  // Called while compiling: an interrupt.  The run ends here without a
  // count, as the run protocol would end it.
  if (compiling) r.end(0);
  r.finish();
}

void DdnnfCompiler::progress(int64_t n) {
  // The header prints every 262144 calls, including call 0, and a data row every 8192 calls except
  // call 0.
  if (n % 262144 == 0)
    fprintf(stderr,
            "c | %7s | %8s | %12s | %10s | %10s | %10s | %10s | %10s | %10s | %10s | %6s |\n",
            "time", "#run", "#conflicts", "#v nodes", "#T nodes", "#F nodes", "#& nodes",
            "universal", "#pos hits", "#neg hits", "mem(MB)");
  if (n != 0 && n % 8192 == 0)
    fprintf(stderr,
            "c | %7.2lf | %8lld | %12llu | %10lld | %10lld | %10lld | %10lld | "
            "%10lld | %10lld | %10lld | %4.0lf Mb |\n",
            tpsElapsed(), (long long)n, (unsigned long long)nbTotalConflicts, (long long)nbOrNodes,
            (long long)nbTrueNodes, (long long)nbFalseNodes, (long long)nbAndNodes,
            (long long)nbUniversalDetected, (long long)nbPosCacheHit, (long long)nbNegCacheHit,
            (double)infoSys->memUsed() / 1048576.0);
}

Variable* DdnnfCompiler::pickVariable() { return pickDomWdeg(*vecPickVar); }

// Mode 1 is dom/wdeg, 2 is centrality and 3 is centrality weighted by dom/wdeg; any other mode
// ends the process with status 1.
Variable* DdnnfCompiler::pickVariableDecisionNode(int mode) {
  if (mode == 1) return pickVariable();
  if (mode == 2 || mode == 3) return centrality.selectVariableCentrality(*vecPickVar, mode == 3);
  cerr << "Error: unknow pickVaraible mode" << endl;
  exit(1);
}

// Decides whether the current sub-problem has a solution. A conflict when propagating at level L
// means none. Otherwise it makes dom/wdeg decisions with restarts until a solution or a conflict
// back at L, and returns at level L either way.
bool DdnnfCompiler::checkSat(int L) {
  LocalConsistancyAC* ac = cspAC;
  if (ac->propagate()) {
    nbTotalConflicts++;
    ac->lPropagate->drain();
    return false;
  }
  // stackDecision holds the decisions taken above L, for refuteLastDecision.
  stackDecision.clear();
  for (;;) {
    if (!ac->propagate()) {
      // A null result means no variable is left to decide.
      Variable* x = pickVariable();
      if (x) {
        stackDecision.push_back(x);
        ac->pushNewVariable(true, 0, x);
        continue;
      }
      // A solution of the component: fix what is left, then come back to L
      // (which restores every domain when decisions were taken).
      for (Variable* v : ac->vecVar)
        if (v->sizeDom > 1) v->setSize(1);
      ac->cancelUntil(L);
      return true;
    }
    ac->lPropagate->drain();
    nbTotalConflicts++;
    conflict++;
    // A conflict at level L itself means the sub-problem has no solution.
    if (ac->decisionLevel == L) {
      ac->cancelUntil(L);
      return false;
    }
    // Restarts after more than born conflicts, and born then grows by half: 10, 15, 22, 33.
    // conflict and born persist across calls.
    if (conflict > born && ac->decisionLevel > L) {
      stackDecision.clear();
      born = born + born / 2;
      conflict = 0;
      ac->cancelUntil(L);
    } else {
      refuteLastDecision(ac, stackDecision);
    }
  }
}

Tree* DdnnfCompiler::searchRec() {
  int64_t n = nbCalls++;
  progress(n);

  Frame& f = frame(depth);
  depth++;
  LocalConsistancyAC* ac = cspAC;
  int L = ac->decisionLevel;
  std::vector<Variable*>& pv = *vecPickVar;
  // Sizes are recorded before checkSat, so the comparison below finds the variables its
  // propagation reduced.
  f.sizes.resize(pv.size());
  for (size_t i = 0; i < pv.size(); i++) f.sizes[i] = pv[i]->sizeDom;

  if (!checkSat(L)) {
    ac->lPropagate->drain();
    // A false leaf also cancels the decision that led here.
    if (ac->decisionLevel != 0) ac->cancelUntil(ac->decisionLevel - 1);
    nbFalseNodes++;
    depth--;
    return new TreeFalse();
  }

  Tree* node;
  std::vector<Variable*>* savedVars = vecPickVar;
  std::vector<Constraint*>* savedConst = vecCurrentConst;
  if (withDecomposition) {
    f.universal.clear();
    if (useUniv) {
      // On the first call every variable is checked; later calls check only the variables whose
      // domains changed.
      if (nbCalls == 1) {
        detectUniversalConstraint(f.universal, vecVar);
      } else {
        f.changed.clear();
        for (size_t i = 0; i < pv.size(); i++)
          if (pv[i]->sizeDom != f.sizes[i]) f.changed.push_back(pv[i]);
        detectUniversalConstraint(f.universal, f.changed);
      }
    }

    size_t k = decompose(f);
    // Edges are counted only for AND nodes with at least two children.
    if (k > 1) nbEdges += k;
    if (k == 0) {
      node = createTreeTrueLastVariables();
      nbTrueNodes++;
    } else if (k == 1) {
      vecPickVar = &f.comps[0];
      // Sorting by id keeps the order of the key's constraint part fixed for equal components.
      std::stable_sort(f.compsConst[0].begin(), f.compsConst[0].end(), byIdCont);
      vecCurrentConst = &f.compsConst[0];
      node = developpeBranch();
    } else {
      nbAndNodes++;
      TreeAnd* a = new TreeAnd();
      for (size_t i = 0; i < k; i++) {
        vecPickVar = &f.comps[i];
        std::stable_sort(f.compsConst[i].begin(), f.compsConst[i].end(), byIdCont);
        vecCurrentConst = &f.compsConst[i];
        a->addSon(developpeBranch());
      }
      node = a;
    }
    // The pointers are restored before the caller continues its loop over sibling components or
    // values.
    vecPickVar = savedVars;
    vecCurrentConst = savedConst;
    if (ac->decisionLevel != 0) ac->cancelUntil(ac->decisionLevel - 1);
    // Clears the universal marks set at this node, so sibling branches test those constraints
    // again.
    for (Constraint* c : f.universal) c->isuniversal = -1;
  } else {
    // Without decomposition, one list of all unfixed variables of the network is used.
    f.collected.clear();
    for (Variable* v : vecVar)
      if (v->sizeDom > 1) f.collected.push_back(v);
    if (f.collected.empty()) {
      node = createTreeTrueLastVariables();
      nbTrueNodes++;
    } else {
      vecPickVar = &f.collected;
      node = developpeBranch();
      vecPickVar = savedVars;
    }
    if (ac->decisionLevel != 0) ac->cancelUntil(ac->decisionLevel - 1);
  }
  depth--;
  return node;
}

Tree* DdnnfCompiler::developpeBranch() {
  std::vector<Variable*>& pv = *vecPickVar;
  // A single variable becomes a true leaf of its values, with no cache lookup.
  if (pv.size() == 1) {
    nbTrueNodes++;
    return createTreeTrueLastVariables();
  }

  couple cp{false, 0, 0, 0};
  if (withCache) {
    cp = cache.searchBucket(pv, *vecCurrentConst);
    // On a hit the stored node is returned as is, so one node can hang under several parents.
    if (cp.isValid && cache.getBucket(cp).t) {
      VANTOR_DEEP_ASSERT(decidesWithin(cache.getBucket(cp).t, pv));
      nbPosCacheHit++;
      return cache.getBucket(cp).t;
    }
    // Also counted when the key was too long to store.
    nbNegCacheHit++;
  }

  Variable* x = pickVariableDecisionNode(kindOfHeuristic);
  if (!x) {
    // Every variable of the list is fixed: nothing left to branch on.
    nbTrueNodes++;
    return createTreeTrueLastVariables();
  }
  // The branches reorder x's value records (each restores x's domain), so
  // the values are copied first and looked up again before each branch.
  std::vector<int> values(x->sizeDom);
  for (int i = 0; i < x->sizeDom; i++) values[i] = x->infoVal[i]->dom;

  nbOrNodes++;
  TreeOr* node = new TreeOr(x->name);
  // While x is marked picked, true leaves below it leave x out.
  x->picked = true;
  nbEdges += values.size();
  for (int a : values) {
    // The position is looked up again before each push, since earlier branches reorder the value
    // records.
    int pos = x->positionDom(a);
    cspAC->pushNewVariable(true, pos, x);
    Tree* r = searchRec();
    // searchRec cancels the decision level pushed above before returning.
    node->addSon(r, a);
  }
  x->picked = false;
  if (withCache && cp.isValid) {
    // Nothing below this node can have stored a node under the same key:
    // every sub-problem below has x decided, so a smaller key.
    assert(!cache.getBucket(cp).t);
    cache.getBucket(cp).t = node;
  }
  return node;
}

// Builds a true leaf listing each unpicked variable of the current list with its live values.
Tree* DdnnfCompiler::createTreeTrueLastVariables() {
  std::vector<LittleVariable*> vars;
  for (Variable* v : *vecPickVar) {
    if (v->picked) continue;
    std::vector<int> dom(v->sizeDom);
    for (int i = 0; i < v->sizeDom; i++) dom[i] = v->infoVal[i]->dom;
    vars.push_back(new LittleVariable(v->name, v->idVar, dom));
  }
  return new TreeTrue(vars);
}

void DdnnfCompiler::decomposition(std::vector<std::vector<Variable*>>& composantes,
                                  std::vector<std::vector<Constraint*>>& composantesConst) {
  // Works on a local Frame and copies the component vectors out.
  Frame f;
  size_t k = decompose(f);
  for (size_t i = 0; i < k; i++) {
    composantes.push_back(f.comps[i]);
    composantesConst.push_back(f.compsConst[i]);
  }
}

size_t DdnnfCompiler::decompose(Frame& f) {
  // Marks are cleared on the current lists only; fixed variables never start or join a component.
  for (Variable* v : *vecPickVar) v->decompositionId = -1;
  for (Constraint* c : *vecCurrentConst) c->decompositionId = -1;

  size_t k = 0;
  for (Variable* v : *vecPickVar) {
    if (v->decompositionId != -1 || v->sizeDom <= 1) continue;
    if (f.comps.size() <= k) {
      f.comps.emplace_back();
      f.compsConst.emplace_back();
    }
    std::vector<Variable*>& tmp = f.comps[k];
    std::vector<Constraint*>& tmpConst = f.compsConst[k];
    tmp.clear();
    tmpConst.clear();
    if (v->nbLink > 0) {
      decomposeRec(v, tmp, tmpConst, (int)k);
      // The start variable is added by the walk when one of its constraints leads back to it;
      // otherwise, with no open constraint, it is added here alone.
      if (v->decompositionId == -1) tmp.push_back(v);
    } else {
      tmp.push_back(v);
    }
    // tmp is never empty here and holds one variable whenever tmpConst is
    // empty, so both lists always grow together.
    k++;
  }
  f.nbComps = k;
  return k;
}

// Each stack item holds a variable, the index of its next constraint, and the position in that
// constraint's scope, where a negative position means no constraint is open.
void DdnnfCompiler::decomposeRec(Variable* v, std::vector<Variable*>& tmp,
                                 std::vector<Constraint*>& tmpConst, int id) {
  // Depth-first walk with an explicit stack (components may be long chains):
  // constraints in list order, their scope variables in scope order.
  decompStack.clear();
  decompStack.push_back(DecompItem{v, 0, -1});
  while (!decompStack.empty()) {
    size_t top = decompStack.size() - 1;
    // it is not used after the push below, which may move the stack.
    DecompItem& it = decompStack[top];
    Variable* u = it.v;
    if (it.sj < 0) {
      // Open the next unmarked, non-universal constraint of u.
      while (it.ci < u->nbLink) {
        Constraint* c = u->vecCont[it.ci];
        // A constraint joins the component once, marked with the component id.
        if (c->isuniversal == -1 && c->decompositionId == -1) break;
        it.ci++;
      }
      if (it.ci >= u->nbLink) {
        decompStack.pop_back();
        continue;
      }
      Constraint* c = u->vecCont[it.ci];
      c->decompositionId = id;
      tmpConst.push_back(c);
      it.sj = 0;
    }
    Constraint* c = u->vecCont[it.ci];
    Variable* next = nullptr;
    while (it.sj < c->arity) {
      Variable* w = c->scope[it.sj++];
      // Fixed variables never link constraints together.
      if (w->decompositionId == -1 && w->sizeDom > 1) {
        next = w;
        break;
      }
    }
    if (next) {
      next->decompositionId = id;
      tmp.push_back(next);
      decompStack.push_back(DecompItem{next, 0, -1});
    } else {
      it.sj = -1;
      it.ci++;
    }
  }
}

void DdnnfCompiler::detectUniversalConstraint(std::vector<Constraint*>& universalConstraints,
                                              std::vector<Variable*>& touchVariable) {
  // active deduplicates candidates reached from several touched variables.
  for (Constraint* c : vecCont) c->active = false;
  int level = cspAC->decisionLevel;
  candidates.clear();
  for (Variable* v : touchVariable)
    for (int k = 0; k < v->nbLink; k++) {
      Constraint* c = v->vecCont[k];
      if (c->active || c->isuniversal != -1) continue;
      // A binary constraint whose touched variable is fixed is marked universal without a test.
      if (v->sizeDom == 1 && c->arity == 2) {
        // isuniversal records the decision level at which the mark was made.
        c->isuniversal = level;
        universalConstraints.push_back(c);
      } else {
        c->active = true;
        candidates.push_back(c);
      }
    }
  for (Constraint* c : candidates)
    if (c->isuniversal == -1 && smallEnoughForUniversality(c) && universalNow(c)) {
      nbUniversalDetected++;
      c->isuniversal = level;
      universalConstraints.push_back(c);
    }
}

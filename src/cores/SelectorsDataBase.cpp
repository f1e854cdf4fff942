/*
 * Keeps selector sets as a realloc-grown array of pointers, each set a malloc'd array of
 * constraint numbers with a 32-bit abstraction. addSelectors keeps the store free of supersets,
 * using tabTmp as a scratch membership mark cleared before it returns or throws. assignFalse
 * writes discards into tabRemove and rewrites touched sets through removeElts. A removal moves the
 * last slot into the freed one, so each loop examines the same index again after removing.
 */
#include "cores/SelectorsDataBase.h"

#include <cstdlib>
#include <cstring>
#include <new>

SelectorsDataBase::SelectorsDataBase(int nbConstraints)
    : data(nullptr), nbElt(0), size(nbConstraints + 1) {
  tabRemove = new unsigned char[size];
  tabTmp = new unsigned char[size];
  memset(tabRemove, 0, size);
  memset(tabTmp, 0, size);
}

SelectorsDataBase::~SelectorsDataBase() {
  for (int j = 0; j < nbElt; j++) {
    free(data[j]->setSelector);
    delete data[j];
  }
  free(data);
  delete[] tabRemove;
  delete[] tabTmp;
}

void SelectorsDataBase::removeAt(int j) {
  free(data[j]->setSelector);
  delete data[j];
  data[j] = data[nbElt - 1];
  nbElt--;
}

void SelectorsDataBase::addSelectors(const std::vector<int>& v) {
  int n = (int)v.size();
  uint32_t a = 0;
  for (int x : v) {
    tabTmp[x] = 1;
    // Numbers that are equal modulo 32 share a bit, e.g. 3 and 35 both set bit 3.
    a |= bit(x);
  }
  bool add = true;
  for (int j = 0; j < nbElt && add;) {
    Selectors* t = data[j];
    // If the union differs from both abstractions, neither set can contain the other; e.g. a 0101
    // and t 0011 give 0111, so t is skipped.
    uint32_t u = a | t->abstraction;
    if (u != t->abstraction && u != a) {
      j++;
      continue;
    }
    // A smaller recorded set can only be a subset of v; each of its elements is checked against
    // the tabTmp marks.
    if (t->nbSelector < n) {
      int k = 0;
      while (k < t->nbSelector && tabTmp[t->setSelector[k]]) k++;
      if (k == t->nbSelector) add = false;  // t is a subset of v
      j++;
      continue;
    }
    // t has at least n elements; count equal to n means every member of v is in t, so t equals v
    // or is a proper superset.
    int count = 0;
    for (int k = 0; k < t->nbSelector; k++)
      if (tabTmp[t->setSelector[k]]) count++;
    if (count == n) {
      if (t->nbSelector == n) {
        add = false;  // the same set
        continue;
      }
      removeAt(j);  // v is a proper subset of t: examine slot j again
      continue;
    }
    j++;
  }
  if (add && !append(v, a)) {
    // Out of memory: the store stays valid, the marks are cleared.
    for (int x : v) tabTmp[x] = 0;
    throw std::bad_alloc();
  }
  for (int x : v) tabTmp[x] = 0;
}

bool SelectorsDataBase::append(const std::vector<int>& v, uint32_t a) {
  int n = (int)v.size();
  // One more slot first: a store whose array has room to spare is still
  // valid if a later allocation fails.
  Selectors** grown = (Selectors**)realloc(data, sizeof(Selectors*) * (nbElt + 1));
  if (!grown) return false;
  data = grown;
  // An empty v still gets a one-int allocation.
  int* elts = (int*)malloc(sizeof(int) * (n > 0 ? n : 1));
  if (!elts) return false;
  Selectors* s = new (std::nothrow) Selectors;
  if (!s) {
    free(elts);
    return false;
  }
  for (int k = 0; k < n; k++) elts[k] = v[k];
  s->setSelector = elts;
  s->nbSelector = n;
  s->abstraction = a;
  data[nbElt++] = s;
  return true;
}

bool SelectorsDataBase::removeElts(int j) {
  Selectors* s = data[j];
  // The abstraction is rebuilt from the elements that survive.
  s->abstraction = 0;
  for (int k = 0; k < s->nbSelector;) {
    int e = s->setSelector[k];
    // An element marked 1 satisfies the set, which is dropped; an element marked 2 is replaced by
    // the last element, and the same k is checked again.
    if (tabRemove[e] == 1) {
      removeAt(j);
      return false;
    }
    if (tabRemove[e] == 2) {
      s->setSelector[k] = s->setSelector[--s->nbSelector];
      continue;
    }
    s->abstraction |= bit(e);
    k++;
  }
  return true;
}

void SelectorsDataBase::assignFalse(const std::vector<int>& rmV, std::vector<int>& propagate) {
  uint32_t m = 0;
  for (int i : rmV) {
    // m is the abstraction of the discarded numbers; a set sharing no bit with it holds none of
    // them and is not rewritten.
    tabRemove[i] = 2;
    m |= bit(i);
  }
  for (int j = 0; j < nbElt;) {
    Selectors* s = data[j];
    if ((s->abstraction & m) && !removeElts(j)) continue;  // slot j holds another set now
    // A set reduced to one unmarked element forces it: marked 1 and reported once, since a marked
    // element fails this test later.
    if (s->nbSelector == 1 && tabRemove[s->setSelector[0]] == 0) {
      tabRemove[s->setSelector[0]] = 1;
      propagate.push_back(s->setSelector[0]);
    }
    j++;
  }
}

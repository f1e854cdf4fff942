// The selector store when memory runs out.  This program is linked with
// --wrap=malloc and --wrap=realloc (tests/CMakeLists.txt): every call the
// library makes goes through the wrappers below, which can fail the k-th
// call from the moment they are armed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "cores/SelectorsDataBase.h"

extern "C" {
void* __real_malloc(size_t n);
void* __real_realloc(void* p, size_t n);

static int failAt = -1;  // calls to let through before the failing one; -1 never

void* __wrap_malloc(size_t n) {
  if (failAt >= 0 && failAt-- == 0) return nullptr;
  return __real_malloc(n);
}

void* __wrap_realloc(void* p, size_t n) {
  if (failAt >= 0 && failAt-- == 0) return nullptr;
  return __real_realloc(p, n);
}
}

namespace {

std::vector<std::vector<int>> sets(const SelectorsDataBase& db) {
  std::vector<std::vector<int>> r;
  for (int j = 0; j < db.getNbElt(); j++) {
    const Selectors* s = db.getSelectors(j);
    std::vector<int> v(s->setSelector, s->setSelector + s->nbSelector);
    std::sort(v.begin(), v.end());
    r.push_back(v);
  }
  std::sort(r.begin(), r.end());
  return r;
}

// Each allocation of an addition fails in turn, for a new set and for one
// that replaces a superset: the call throws bad_alloc, the store keeps only
// sets it held, its marks are clear, and it works on once memory is back.
TEST(SelectorsDataBase, FailedAllocationLeavesAWorkingStore) {
  struct Case {
    const char* name;
    std::vector<int> add;
    int failingCall;  // 0: the slot array, 1: the set's elements
    std::vector<std::vector<int>> after;
  };
  const std::vector<std::vector<int>> start = {{1, 2}, {3, 4}, {5, 6, 7}};
  const Case cases[] = {
      {"new set, slot", {8, 9}, 0, {{1, 2}, {3, 4}, {5, 6, 7}, {8, 9}}},
      {"new set, elements", {8, 9}, 1, {{1, 2}, {3, 4}, {5, 6, 7}, {8, 9}}},
      {"subset of a set, slot", {5, 6}, 0, {{1, 2}, {3, 4}, {5, 6}}},
      {"subset of a set, elements", {6, 7}, 1, {{1, 2}, {3, 4}, {6, 7}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SelectorsDataBase db(20);
    for (const auto& v : start) db.addSelectors(v);
    failAt = k.failingCall;
    EXPECT_THROW(db.addSelectors(k.add), std::bad_alloc);
    bool fired = failAt == -1;
    failAt = -1;
    ASSERT_TRUE(fired) << "fewer allocations than expected";
    for (const auto& s : sets(db))
      EXPECT_NE(std::find(start.begin(), start.end(), s), start.end()) << "a set it never held";
    for (int i = 0; i <= 20; i++) ASSERT_EQ(db.tabTmp[i], 0) << i;
    db.addSelectors(k.add);
    EXPECT_EQ(sets(db), k.after);
    // A superset of the new set is refused, a disjoint set is kept.
    std::vector<int> super(k.add);
    super.push_back(11);
    db.addSelectors(super);
    db.addSelectors({12, 13});
    std::vector<std::vector<int>> expect(k.after);
    expect.push_back({12, 13});
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(sets(db), expect);
  }
}

}  // namespace

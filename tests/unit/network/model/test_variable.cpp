// Variables: record permutation, trail of sizes, numbering, printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "network/Domain.h"
#include "network/InfoValueVar.h"
#include "network/Variable.h"

namespace {
Domain* makeDomain(const std::vector<int>& vals) {
  Domain* d = new Domain("D");
  for (int x : vals) d->add(x);
  return d;
}

// Collects the values of the live prefix (the first sizeDom records) into a multiset, so the order
// inside the prefix does not matter and a repeated value counts once per record.
std::multiset<int> liveValues(const Variable& v) {
  std::multiset<int> s;
  for (int i = 0; i < v.sizeDom; i++) s.insert(v.infoVal[i]->dom);
  return s;
}

// Every record sits at its posInVar, and infoVal is a permutation of them.
void expectConsistent(const Variable& v) {
  std::vector<bool> seen(v.initSize, false);
  for (int i = 0; i < v.initSize; i++) {
    InfoValueVar* r = v.infoVal[i];
    ASSERT_EQ((int)r->header.posInVar, i);
    ASSERT_GE(r, v.records);
    ASSERT_LT(r, v.records + v.initSize);
    // The seen flags catch two slots that point to the same record, which would also mean some
    // other record is missing from infoVal.
    ASSERT_FALSE(seen[r - v.records]);
    seen[r - v.records] = true;
    // A record's prop is its offset in records, fixed at construction, so permuting infoVal never
    // changes it.
    ASSERT_EQ((int)r->header.prop, (int)(r - v.records));
  }
}
}  // namespace

TEST(Variable, ConstructionNumbersValuesAcrossVariables) {
  // The global counter keeps rising across variables and tests, so numbers are checked relative to
  // the value read here: X takes start..start+2, Y takes start+3 and start+4, and the counter ends
  // at start+5.
  int start = InfoValueVar::getCurrentProp();
  Domain* d1 = makeDomain({5, -3, 9});
  Domain* d2 = makeDomain({7, 8});
  Variable x("X", d1, 0), y("Y", d2, 1);
  EXPECT_EQ(x.minProp, start);
  EXPECT_EQ(y.minProp, start + 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(x.getGlbPropIdx(i), start + i);
    EXPECT_EQ(x.getPropIdx(i), i);
    EXPECT_EQ(x.getValueIdx(i), d1->v[i]);
    EXPECT_EQ(x.infoVal[i]->diff, 0);
    EXPECT_EQ(x.infoVal[i]->getChanged(), 0u);
  }
  EXPECT_EQ(y.getGlbPropIdx(0), start + 3);
  EXPECT_EQ(y.getGlbPropIdx(1), start + 4);
  EXPECT_EQ(InfoValueVar::getCurrentProp(), start + 5);
  EXPECT_EQ(x.getMinValDom(), -3);
  EXPECT_EQ(x.getMaxValDom(), 9);
  EXPECT_EQ(x.sizeDom, 3);
  EXPECT_EQ(x.currentSizeDom, 3);
  // The current value starts as the first value added (5), not as the smallest one.
  EXPECT_EQ(x.getCurrentValue(), 5);
  EXPECT_TRUE(x.isPresent());
  EXPECT_FALSE(x.getBlocked());
  EXPECT_EQ(x.getNbLink(), 0);
  EXPECT_LE(Variable::smallestValue, -3);
  EXPECT_GE(Variable::biggestValue, 9);
  // The widest gap seen so far is at least 9 - (-3) = 12.
  EXPECT_GE(Variable::largestInter, 12);
  EXPECT_EQ(x.getNameDomain(), "D");
}

TEST(Variable, RecordFieldsAreIndependent24BitWords) {
  // 16777215 is 2^24-1, the largest 24-bit value; filling neighbouring fields with all ones makes
  // any bleed between them show up.
  InfoValueVar r(-7, 16777215u, 3u, 16777214u);
  r.setChanged(16777215u);
  EXPECT_EQ(r.getValProp(), 16777215u);
  EXPECT_EQ(r.getPosInVar(), 3u);
  EXPECT_EQ(r.getGlbProp(), 16777214u);
  EXPECT_EQ(r.getChanged(), 16777215u);
  EXPECT_EQ(r.getDom(), -7);
  // Setting posInVar to all ones must leave the fields packed next to it unchanged.
  r.setPosInVar(16777215u);
  EXPECT_EQ(r.getValProp(), 16777215u);
  EXPECT_EQ(r.getGlbProp(), 16777214u);
}

TEST(Variable, TooManyValuesForTwentyFourBitsIsAnError) {
  int saved = InfoValueVar::getCurrentProp();
  Domain* d = makeDomain({1, 2, 3});
  // Global numbers 16777213..16777215 still fit.
  InfoValueVar::setCurrentProp(16777213);
  EXPECT_NO_THROW(Variable("A", d, 0));
  // Three values numbered 16777213, 16777214 and 16777215 leave the counter at 16777216.
  EXPECT_EQ(InfoValueVar::getCurrentProp(), 16777216);
  // One more value would need 16777216.
  InfoValueVar::setCurrentProp(16777214);
  // Starting at 16777214, the third value would need 16777216, which does not fit in 24 bits.
  EXPECT_THROW(Variable("B", d, 1), std::runtime_error);
  // A failed construction does not advance the counter.
  EXPECT_EQ(InfoValueVar::getCurrentProp(), 16777214);
  // Puts the counter back so later tests number from where they expect.
  InfoValueVar::setCurrentProp(saved);
}

// Random removals, assignments, level openings and backtracks, checked
// against a naive model (a stack of value sets).
TEST(Variable, TrailAgainstNaiveModel) {
  std::vector<int> vals = {-5, 0, 3, 4, 10, 11, 12, 40, 41, 99, -100, 7};
  Domain* d = makeDomain(vals);
  // A fixed seed makes every failing round and step reproducible.
  srand(12345);
  for (int round = 0; round < 200; round++) {
    Variable v("V", d, 0);
    std::multiset<int> live(vals.begin(), vals.end());
    std::vector<std::multiset<int>> saved;
    for (int step = 0; step < 60; step++) {
      // When an operation's guard fails, the step does nothing, but all the checks below still
      // run.
      int op = rand() % 6;
      if (op == 0) {
        v.pushSize();
        saved.push_back(live);
      } else if (op == 1 && v.sizeDom > 0) {
        int pos = rand() % v.sizeDom;
        // The model is updated before the call because removeInfoVal moves other records into
        // position pos.
        live.erase(live.find(v.infoVal[pos]->dom));
        v.removeInfoVal(pos);
      } else if (op == 2 && v.sizeDom > 0) {
        int val = vals[rand() % vals.size()];
        // Assigning a value that is not live changes nothing, so the model keeps its set.
        if (live.count(val)) live = {val};
        v.assignValue(val);
      } else if (op == 3 && !saved.empty()) {
        int level = rand() % (int)saved.size();
        // backTrack(level) restores the size saved at that level and drops it and every later
        // level; with three levels, level 1 leaves one entry, as saved.resize(level) does.
        v.backTrack(level);
        live = saved[level];
        saved.resize(level);
      } else if (op == 4 && !saved.empty()) {
        v.backTrack();
        live = saved.back();
        saved.pop_back();
      } else if (op == 5 && v.sizeDom > 0) {
        int pos = rand() % v.sizeDom;
        live = {v.infoVal[pos]->dom};
        v.onlyInfoVal(pos);
      }
      ASSERT_EQ(liveValues(v), live) << "round " << round << " step " << step;
      ASSERT_EQ(v.saveSize.size(), saved.size());
      expectConsistent(v);
      ASSERT_TRUE(v.consistent());
      // An ASSERT inside the helper only returns from the helper, so a fatal failure is checked
      // here to stop the test.
      if (HasFatalFailure()) return;
      // positionDom is negative exactly for values outside the live prefix.
      for (int x : vals) ASSERT_EQ(v.positionDom(x) >= 0, live.count(x) > 0);
    }
  }
}

// The live word follows every change of the live prefix, including the
// ones no search makes in order (sizes set directly, swaps across the end
// of the prefix, resets), on a variable whose last values have no bit.
TEST(Variable, LiveWordFollowsEveryChangeOfThePrefix) {
  std::vector<int> vals;
  // Seventy values from -50 to 157 in steps of 3; records 64 to 69 have no bit in the 64-bit live
  // word.
  for (int x = 0; x < 70; x++) vals.push_back(3 * x - 50);
  Domain* d = makeDomain(vals);
  srand(777);
  for (int round = 0; round < 100; round++) {
    Variable v("V", d, 0);
    for (int step = 0; step < 80; step++) {
      int n = v.sizeDom;
      switch (rand() % 9) {
        case 0:
          v.pushSize();
          break;
        case 1:
          if (n > 0) v.removeInfoVal(rand() % n);
          break;
        case 2:
          if (n > 0) v.onlyInfoVal(rand() % n);
          break;
        case 3:
          // The size can be anything from 0 to initSize, including sizes no sequence of removals
          // would give.
          v.setSize(rand() % (v.initSize + 1));
          break;
        case 4:
          // Either position may lie beyond the end of the prefix, so a swap can move a record into
          // or out of the live part.
          v.permute(rand() % v.initSize, rand() % v.initSize, nullptr);
          break;
        case 5:
          // Restores only when the saved size is not below the current one, since restoring a
          // smaller size is an assertion failure.
          if (!v.saveSize.empty() && v.saveSize.back() >= n) v.backTrack();
          break;
        case 6:
          if (!v.saveSize.empty() && v.saveSize[0] >= n) v.backTrackDiff(0);
          break;
        case 7:
          v.sortInfo();
          break;
        default:
          // Reached for 8, the only value of rand() % 9 without a case.
          v.fixNewSize();
          v.setBlocked(rand() % 4 == 0);
          v.reinitVariable();
          break;
      }
      // The expected word sets bit k for each live record at offset k in records, skipping offsets
      // 64 and above.
      uint64_t expected = 0;
      for (int i = 0; i < v.sizeDom; i++) {
        int k = (int)(v.infoVal[i] - v.records);
        if (k < 64) expected |= (uint64_t)1 << k;
      }
      ASSERT_EQ(v.liveBits, expected) << "round " << round << " step " << step;
    }
  }
}

// The whole-structure check (run at every backtrack when deep checks are
// on) sees each kind of damage a faulty caller can leave.
TEST(Variable, ConsistentSeesADamagedPrefixOrTrail) {
  struct Case {
    const char* what;
    bool intact;
    std::function<void(Variable&)> damage;
  };
  const std::vector<Case> cases = {
      {"untouched", true, [](Variable&) {}},
      {"record not at its position", false, [](Variable& v) { v.infoVal[1]->header.posInVar = 2; }},
      {"record twice, one lost", false, [](Variable& v) { v.infoVal[3] = v.infoVal[1]; }},
      {"size beyond the records", false, [](Variable& v) { v.sizeDom = v.initSize + 1; }},
      {"negative size", false, [](Variable& v) { v.sizeDom = -1; }},
      {"live word not the live prefix", false, [](Variable& v) { v.liveBits ^= 1; }},
      {"size set without the live word", false, [](Variable& v) { v.sizeDom = 4; }},
      {"trail growing from one level to the next", false,
       [](Variable& v) {
         // Each later trail entry must be no larger than the one before it, so {2, 3} is damage.
         v.saveSize = {2, 3};
       }},
      {"size above the newest trail entry", false,
       [](Variable& v) {
         // The live size 3 exceeds the newest entry 1.
         v.saveSize = {4, 1};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh variable for each case keeps one case's damage out of the next.
    Variable v("V", makeDomain({1, 2, 3, 4, 5}), 0);
    v.pushSize();
    v.removeInfoVal(0);
    v.pushSize();
    v.removeInfoVal(2);  // sizes: trail {5, 4}, live 3
    ASSERT_TRUE(v.consistent());
    // The consistent() call on the next line must return false for every case except the untouched
    // one.
    c.damage(v);
    EXPECT_EQ(v.consistent(), c.intact);
  }
}

#ifndef NDEBUG
// With assertions on (the sanitizer build), a call that would corrupt the
// live prefix or the trail stops the program instead.
TEST(VariableDeathTest, CorruptingCallsStop) {
  struct Case {
    const char* what;
    std::function<void(Variable&)> call;
  };
  const std::vector<Case> cases = {
      {"removing a removed value", [](Variable& v) { v.removeInfoVal(v.sizeDom); }},
      {"fixing a removed value", [](Variable& v) { v.onlyInfoVal(v.sizeDom + 1); }},
      {"popping an empty trail",
       [](Variable& v) {
         // The setup opened one level, so this empties the trail and the next call pops nothing.
         v.backTrack(0);
         v.backTrack();
       }},
      {"restoring a level never opened", [](Variable& v) { v.backTrack(1); }},
      {"restoring a smaller size",
       [](Variable& v) {
         // The setup leaves live size 3, so restoring 1 would shrink the prefix.
         v.saveSize[0] = 1;
         v.backTrack(0);
       }},
      {"a size beyond the records", [](Variable& v) { v.setSize(v.initSize + 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The block runs in a child process, and its error output must contain "Assertion".
    EXPECT_DEATH(
        {
          Variable v("V", makeDomain({1, 2, 3, 4}), 0);
          v.pushSize();
          v.removeInfoVal(0);
          c.call(v);
        },
        "Assertion");
  }
}
#endif

TEST(Variable, RestoringASizeReadmitsExactlyTheLaterRemovals) {
  Variable v("V", makeDomain({1, 2, 3, 4, 5}), 0);
  v.removeInfoVal(v.positionDom(2));
  v.pushSize();
  // Trace: removing 2 leaves size 4 with 2 at position 4, the level saves 4, then removing 4 and 1
  // leaves size 2 with them at positions 3 and 2.
  v.removeInfoVal(v.positionDom(4));
  v.removeInfoVal(v.positionDom(1));
  // Removed records lie beyond the prefix, most recent nearest to it.
  EXPECT_EQ(v.infoVal[2]->dom, 1);
  EXPECT_EQ(v.infoVal[3]->dom, 4);
  EXPECT_EQ(v.infoVal[4]->dom, 2);
  // Restoring size 4 readmits 1 and 4, while 2, removed before the level opened, stays out.
  v.backTrack();
  EXPECT_EQ(liveValues(v), (std::multiset<int>{1, 3, 4, 5}));
  v.removeInfoVal(0);
  v.removeInfoVal(0);
  v.removeInfoVal(0);
  v.removeInfoVal(0);
  // Four removals at position 0 empty the prefix, and the records stay a permutation.
  EXPECT_EQ(v.sizeDom, 0);  // wipe-out
  expectConsistent(v);
}

TEST(Variable, AssignValueOfAValueNotLiveChangesNothing) {
  Variable v("V", makeDomain({1, 2, 3}), 0);
  v.removeInfoVal(v.positionDom(2));
  std::vector<InfoValueVar*> before(v.infoVal, v.infoVal + 3);
  // 2 has been removed and 17 is not in the domain, so neither call moves a record.
  v.assignValue(2);
  v.assignValue(17);
  EXPECT_EQ(v.sizeDom, 2);
  EXPECT_EQ(std::vector<InfoValueVar*>(v.infoVal, v.infoVal + 3), before);
  // A live value shrinks the prefix to one record and brings it to position 0.
  v.assignValue(3);
  EXPECT_EQ(v.sizeDom, 1);
  EXPECT_EQ(v.getPosZeroValue(), 3);
  expectConsistent(v);
}

TEST(Variable, SortInfoOrdersOnlyTheLivePrefix) {
  Variable v("V", makeDomain({10, 20, 30, 40, 50, 60}), 0);
  v.removeInfoVal(v.positionDom(10));  // 60 moves to the front
  v.removeInfoVal(v.positionDom(30));
  // Saved to show that sortInfo leaves the removed records where they are.
  std::vector<int> tail = {v.infoVal[4]->dom, v.infoVal[5]->dom};
  v.sortInfo();
  std::vector<int> prefix;
  for (int i = 0; i < v.sizeDom; i++) prefix.push_back(v.infoVal[i]->dom);
  EXPECT_EQ(prefix, (std::vector<int>{20, 40, 50, 60}));
  EXPECT_EQ((std::vector<int>{v.infoVal[4]->dom, v.infoVal[5]->dom}), tail);
  expectConsistent(v);
}

TEST(Variable, BackTrackDiffMarksReadmittedRecords) {
  Variable v("V", makeDomain({1, 2, 3, 4}), 0);
  // 5 is a marker that only readmitted records should lose.
  for (int i = 0; i < 4; i++) v.infoVal[i]->diff = 5;
  v.pushSize();  // level 0: size 4
  v.removeInfoVal(v.positionDom(1));
  v.pushSize();  // level 1: size 3
  v.removeInfoVal(v.positionDom(3));
  // Restoring level 0 gives back size 4, empties the trail and sets diff to -1 on the records it
  // readmits, here those of 1 and 3.
  v.backTrackDiff(0);
  EXPECT_EQ(v.sizeDom, 4);
  EXPECT_TRUE(v.saveSize.empty());
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(v.infoVal[i]->diff, (v.infoVal[i]->dom == 1 || v.infoVal[i]->dom == 3) ? -1 : 5);
}

TEST(Variable, ReinitRestoresCommittedSizeOrOneWhenBlocked) {
  Variable v("V", makeDomain({1, 2, 3, 4}), 0);
  v.removeInfoVal(0);
  // Commits size 3 as the size reinitVariable returns to.
  v.fixNewSize();
  v.pushSize();
  v.removeInfoVal(0);
  v.reinitVariable();
  EXPECT_EQ(v.sizeDom, 3);
  EXPECT_TRUE(v.saveSize.empty());
  v.setBlocked(true);
  // A blocked variable is reset to a single value instead of the committed size.
  v.reinitVariable();
  EXPECT_EQ(v.sizeDom, 1);
}

TEST(Variable, ConstraintListAddAndDelete) {
  Variable v("V", makeDomain({1}), 0);
  Constraint* c[5];
  for (int i = 0; i < 5; i++) {
    // Distinct pointers that are only compared, never dereferenced.
    c[i] = reinterpret_cast<Constraint*>(0x1000 + 16 * i);
    // i % 2 is stored as the constraint's position, so c[4] carries 0.
    v.addConstraint(c[i], i % 2);
  }
  ASSERT_EQ(v.getNbLink(), 5);
  // Removal fills the gap with the last entry, so the order of the list is not kept.
  v.delContraint(c[1]);  // the last entry takes its place
  ASSERT_EQ(v.getNbLink(), 4);
  EXPECT_EQ(v.vecCont[1], c[4]);
  EXPECT_EQ(v.vecPosCont[1], 0);
  // A constraint that is not in the list leaves it unchanged.
  v.delContraint(reinterpret_cast<Constraint*>(0x9999));
  ASSERT_EQ(v.getNbLink(), 4);
  EXPECT_EQ(v.vecCont[0], c[0]);
  for (Constraint* x : {c[0], c[2], c[3], c[4]}) v.delContraint(x);
  EXPECT_EQ(v.getNbLink(), 0);
  // Deleting from an empty list leaves it empty.
  v.delContraint(c[0]);
  EXPECT_EQ(v.getNbLink(), 0);
}

TEST(Variable, RandomChoicesStayInTheLiveDomain) {
  Variable v("V", makeDomain({1, 2, 3, 4, 5}), 0);
  // Removing positions 4 and then 0 leaves three live values.
  v.removeInfoVal(4);
  v.removeInfoVal(0);
  srand(7);
  for (int k = 0; k < 100; k++) {
    v.selectRandomVal();
    // Random choices must fall inside the live prefix, never among the removed records.
    ASSERT_LT((int)v.infoCurrent->getPosInVar(), v.sizeDom);
    InfoValueVar* r = v.getRandomInfoValueVarDiffCurrent();
    ASSERT_LT((int)r->getPosInVar(), v.sizeDom);
  }
  // selectValue takes a position in infoVal, and the current position reported afterwards is that
  // position.
  v.selectValue(2);
  EXPECT_TRUE(v.getDiffNotDef());
  EXPECT_EQ(v.getCurrentPos(), 2);
}

TEST(Variable, AffListsLiveThenRemovedValues) {
  Variable v("Q", makeDomain({1, 2, 3}), 0);
  v.removeInfoVal(0);  // the current value stays the record of 1
  v.pushSize();
  testing::internal::CaptureStdout();
  v.aff();
  // Removing position 0 moves 3 to the front, so the live values print as 3 2 and the removed 1
  // prints in parentheses; posLevel counts the one opened level.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "We give some information about the variable Q sizeDom = 2 current = 1 currentDiff = 0 "
            "posLevel = 1 values : 3 2 (1 )\n");
}

// Only ascending runs that step by exactly one collapse into a..b. Descending values, repeated
// values and the jump from INT_MAX to INT_MIN stay separate items.
TEST(Domain, ShowXCSP2WritesRunsOfConsecutiveValues) {
  struct Case {
    std::vector<int> vals;
    const char* items;
  } cases[] = {
      {{1, 2, 3, 5, 7, 8}, "1..3 5 7..8"},
      {{3, 4}, "3..4"},
      {{5}, "5"},
      {{}, ""},
      {{3, 2, 1}, "3 2 1"},
      {{-2, -1, 0, 2}, "-2..0 2"},
      {{INT_MAX - 1, INT_MAX, INT_MIN}, "2147483646..2147483647 -2147483648"},
      {{1, 1, 2}, "1 1..2"},
  };
  // nbValues counts every value added, duplicates included.
  for (const Case& c : cases) {
    Domain d("dom");
    for (int x : c.vals) d.add(x);
    testing::internal::CaptureStdout();
    d.showXCSP2();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<domain name=\"dom\" nbValues=\"" +
                                                          std::to_string(c.vals.size()) + "\">" +
                                                          c.items + "</domain>\n");
  }
  Domain u;
  // A domain built without a name reports "unknow".
  EXPECT_EQ(u.getName(), "unknow");
  u.add(4);
  u.add(-1);
  testing::internal::CaptureStdout();
  // aff prints each value after a space, in insertion order.
  u.aff();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " 4 -1\n");
  // A name with markup characters and a tab stays one attribute value.
  Domain m("a&\"<b>'\tc");
  m.add(1);
  testing::internal::CaptureStdout();
  m.showXCSP2();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "<domain name=\"a&amp;&quot;&lt;b&gt;&apos;&#9;c\" nbValues=\"1\">1</domain>\n");
}

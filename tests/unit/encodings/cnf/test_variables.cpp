// Per-variable encodings: log codes and excluded codes, order propositions.

#include <gtest/gtest.h>

#include "EncodingTestUtil.h"
#include "encodings/VariableLogEncoding.h"
#include "encodings/VariableOrderEncoding.h"

namespace {

using Lits = std::vector<int>;
using Clauses = std::vector<Lits>;

// The encoding numbers from base 5 so that a stale counter shows.
struct LogCase {
  // Values in domain order, which is also code order: the first value gets code 0, the next code
  // 1, and so on.
  std::vector<int> values;
  // In every case here this is the smallest bit count whose codes outnumber the values: 3 values
  // take 2 bits, 4 values take 3.
  int bits;
  std::vector<Lits> codes;  // literal list of each value, domain order
  // One clause per unused code, in increasing code order, each false on that code only; literal 5
  // is the low bit, so for {3, 8} code 2 is ruled out by 5 -6.
  Clauses prohibited;
};

const LogCase logCases[] = {
    {{42}, 1, {{-5}}, {{-5}}},
    {{3, 8}, 2, {{-5, -6}, {5, -6}}, {{5, -6}, {-5, -6}}},
    {{1, 2, 3}, 2, {{-5, -6}, {5, -6}, {-5, 6}}, {{-5, -6}}},
    {{0, 1, 2, 3},
     3,
     {{-5, -6, -7}, {5, -6, -7}, {-5, 6, -7}, {5, 6, -7}},
     {{5, 6, -7}, {-5, 6, -7}, {5, -6, -7}, {-5, -6, -7}}},
    {{9, 7, 5, 3, 1},
     3,
     {{-5, -6, -7}, {5, -6, -7}, {-5, 6, -7}, {5, 6, -7}, {-5, -6, 7}},
     {{-5, 6, -7}, {5, -6, -7}, {-5, -6, -7}}},
};

TEST(VariableLogEncoding, CodesAndProhibitedValues) {
  for (const LogCase& lc : logCases) {
    SCOPED_TRACE(lc.values.size());
    Net net;
    Variable* x = net.var("x", lc.values);
    VariableEncoding::setCurrentProp(5);
    VariableLogEncoding e(x);
    EXPECT_EQ(e.getNbVarProp(), lc.bits);
    // The bits come from the shared counter, which moves by exactly their count.
    EXPECT_EQ(VariableEncoding::getCurrentProp(), 5 + lc.bits);
    for (size_t j = 0; j < lc.values.size(); j++)
      EXPECT_EQ(e.getVarProp(lc.values[j]), lc.codes[j]);
    EXPECT_EQ(e.getProhibitedValues(), lc.prohibited);
    // A value outside the domain has no literal.
    EXPECT_TRUE(e.getVarProp(1000).empty());
  }
}

TEST(VariableOrderEncoding, PropositionsAndLiterals) {
  struct Case {
    std::vector<int> values;
    std::vector<Lits> lits;
  } cases[] = {
      {{4}, {{6}}},
      {{4, 2, 9}, {{6}, {-6, 7}, {-7, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.size());
    Net net;
    Variable* x = net.var("x", c.values);
    VariableEncoding::setCurrentProp(5);
    // n values take n+1 propositions p0..pn (here 5..5+n); the value at position i reads not p_i
    // and p_(i+1), the first just p1: for {4, 2, 9}, value 2 gives -6 7.
    VariableOrderEncoding e(x);
    int n = (int)c.values.size();
    EXPECT_EQ(e.getNbVarProp(), n + 1);
    Lits props;
    for (int k = 0; k <= n; k++) props.push_back(5 + k);
    EXPECT_EQ(e.getVarProps(), props);
    EXPECT_TRUE(e.getProhibitedValues().empty());
    for (int i = 0; i < n; i++) EXPECT_EQ(e.getVarProp(c.values[i]), c.lits[i]);
  }
}

TEST(VariableDirectEncoding, ConsecutiveNumbersAcrossVariables) {
  Net net;
  Variable* x = net.var("x", {7, 3});
  Variable* y = net.var("y", {1, 2, 3});
  // No counter is set here, so numbers run from the 1 that Net set: y continues after x's two
  // values, its 3 is number 5, and the counter ends at 6.
  VariableDirectEncoding ex(x), ey(y);
  EXPECT_EQ(ex.getVarProp(7), Lits{1});
  EXPECT_EQ(ex.getVarProp(3), Lits{2});
  EXPECT_EQ(ey.getVarProp(1), Lits{3});
  EXPECT_EQ(ey.getVarProp(3), Lits{5});
  EXPECT_EQ(ey.getNbVarProp(), 3);
  EXPECT_EQ(VariableEncoding::getCurrentProp(), 6);
}

}  // namespace

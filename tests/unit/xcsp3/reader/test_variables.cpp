// Variables: domains merged and shared, arrays with per-cell domains,
// cells without a domain, "as", and the compact list forms, against the
// domain and variable calls they give.

#include <gtest/gtest.h>

#include "unit/xcsp3/Xcsp3Harness.h"

using namespace vantor_test;

namespace {

// The values 5, -3..-1, 0, 4, 6..9 and 7 for w merge into -3..0 and 4..9, which is 4 + 6 = 10
// values. In u, the cells u[0][] and u[1..2][1] get 0..1 and the other cells 1..20. Only v[1] has
// a domain in v. w2 and u2 copy w and u through as.
const char* const document = R"(<instance format="XCSP3" type="CSP">
<variables>
  <var id="w"> 5 -3..-1 0 4 6..9 7 </var>
  <var id="w2" as="w"/>
  <array id="u" size="[3][2]">
    <domain for="u[0][] u[1..2][1]"> 0 1 </domain>
    <domain for="others"> 1..20 </domain>
  </array>
  <array id="v" size=" [2] "> <domain for="v[1]"> 3 </domain> </array>
  <array id="u2" as="u"/>
</variables>
<constraints>
  <allDifferent> u[][1] v[] </allDifferent>
  <allDifferent> u2[1..2][] </allDifferent>
</constraints>
</instance>
)";

// The full call log is compared, so domain numbering, variable ids and section counts are all
// checked.
TEST(Xcsp3Variables, DomainsArraysAndCompactLists) {
  // The document is read directly, without withVariables, because it declares its own variables.
  ReadResult r = readXcsp3(document);
  ASSERT_FALSE(r.failed) << r.error;
  // Sharing leaves four distinct domains, and there are 15 variables: w and w2, six cells each for
  // u and u2, and v[1]. The list u[][1] v[] skips the missing v[0], and u2[1..2][] covers rows 1
  // and 2.
  EXPECT_EQ(r.calls,
            "beginInstance ?\n"
            "beginDomainsSection 4\n"
            // Values merged and sorted; equal domains shared.
            "beginDomain dom#0 0 10\naddDomainValue -3..0\naddDomainValue 4..9\nendDomain\n"
            "beginDomain dom#1 1 2\naddDomainValue 0..1\nendDomain\n"
            "beginDomain dom#2 2 20\naddDomainValue 1..20\nendDomain\n"
            "beginDomain dom#3 3 1\naddDomainValue 3\nendDomain\n"
            "endDomainsSection\n"
            "beginVariablesSection 15\n"
            "addVariable w 0 dom#0 0\naddVariable w2 1 dom#0 0\n"
            "addVariable u[0][0] 2 dom#1 1\naddVariable u[0][1] 3 dom#1 1\n"
            "addVariable u[1][0] 4 dom#2 2\naddVariable u[1][1] 5 dom#1 1\n"
            "addVariable u[2][0] 6 dom#2 2\naddVariable u[2][1] 7 dom#1 1\n"
            // v[0] has no domain: it does not exist.
            "addVariable v[1] 8 dom#3 3\n"
            "addVariable u2[0][0] 9 dom#1 1\naddVariable u2[0][1] 10 dom#1 1\n"
            "addVariable u2[1][0] 11 dom#2 2\naddVariable u2[1][1] 12 dom#1 1\n"
            "addVariable u2[2][0] 13 dom#2 2\naddVariable u2[2][1] 14 dom#1 1\n"
            "endVariablesSection\n"
            "beginConstraintsSection 2\n"
            "beginConstraint c#0 0 4 global:alldifferent global 0 "
            "[ u[0][1]/$3 u[1][1]/$5 u[2][1]/$7 v[1]/$8 ]\n"
            "constraintParameters [ u[0][1]/$3 u[1][1]/$5 u[2][1]/$7 v[1]/$8 ]\n"
            "endConstraint\n"
            "beginConstraint c#1 1 4 global:alldifferent global 0 "
            "[ u2[1][0]/$11 u2[1][1]/$12 u2[2][0]/$13 u2[2][1]/$14 ]\n"
            "constraintParameters [ u2[1][0]/$11 u2[1][1]/$12 u2[2][0]/$13 u2[2][1]/$14 ]\n"
            "endConstraint\n"
            "endConstraintsSection\n"
            "endInstance\n");
}

}  // namespace

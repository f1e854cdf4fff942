// Refused input: each construct outside what the network represents, and
// each malformed piece, stops the reader with a message naming it; the
// driver's "Exception at line N" names the line where it was found.

#include <gtest/gtest.h>

#include "unit/xcsp3/Xcsp3Harness.h"

using namespace vantor_test;

namespace {

// A refused fragment placed inside the standard x, y, z, b, t instance, with the exact message
// expected for it.
struct Case {
  const char* constraints;  // inside <constraints> of withVariables
  const char* message;
};

// The cases run through unsupported constraint kinds, faults in intension expressions, badly
// shaped extension tables, and the limits of sum, element, ordered, instantiation and group. In
// the first sum overflow case, x appears twice with coefficients 2147483647 and 1, which merge
// into 2147483648, just past the 32-bit range.
const Case constraintCases[] = {
    {"<regular><list> x y </list></regular>", "the constraint <regular> is not supported"},
    {"<slide><intension> eq(%0,%1) </intension></slide>",
     "the constraint <slide> is not supported"},
    {"<intension> eq(x, card(y)) </intension>",
     "<intension> uses the operator card, which is not supported"},
    {"<intension> eq(x) </intension>",
     "<intension> operator eq takes at least 2 operand(s), not 1"},
    {"<intension> neg(x, y) </intension>", "<intension> operator neg takes 1 operand(s), not 2"},
    {"<intension> eq(x, w) </intension>", "<intension> refers to w, which is undefined"},
    {"<intension> eq(x, t[2][0]) </intension>",
     "<intension> refers to t[2][0], an index out of the bounds of array t"},
    {"<intension> eq(x, t[]) </intension>",
     "<intension> refers to t[], but array t has 2 dimension(s)"},
    {"<intension> eq(x, 4294967296) </intension>",
     "the integer 4294967296 in <intension> is out of the 32-bit range"},
    {"<intension> eq(x, y)) </intension>",
     "<intension> has text after the end in the expression \"eq(x, y))\""},
    {"<intension> eq(x, %0) </intension>", "<intension> uses %0 outside a group"},
    {"<intension> in(x, y) </intension>",
     "<intension> operator in needs an operand and a set(...)"},
    {"<extension><list> x y </list><supports>(0,1)(1,2,0)</supports></extension>",
     "<supports> holds a tuple of 3 values after tuples of 2"},
    {"<extension><list> x y </list><supports>(0,1)(1..2,0)</supports></extension>",
     "<supports> holds the compressed tuple value 1..2: not supported"},
    {"<extension><list> x y </list><supports>(0,1)(1,</supports></extension>",
     "<supports> ends inside a tuple"},
    {"<extension><list> x y </list><supports> 0 1 </supports></extension>",
     "<supports> lists plain values for a <list> of 2 variables: tuples are expected"},
    {"<extension><list> x y z </list><conflicts>(0,1)</conflicts></extension>",
     "<conflicts> holds tuples of 2 values for a <list> of 3 variables"},
    {"<extension type=\"smart\"><list> x y </list><supports>(0,1)</supports></extension>",
     "<extension type=\"smart\"> (smart or hybrid tables) is not supported"},
    {"<extension><list> x </list><supports as=\"T\"/></extension>",
     "<supports as=\"T\"> names no <supports> or <conflicts> read before"},
    {"<extension><list> x </list><supports>1</supports><conflicts>2</conflicts></extension>",
     "<extension> needs exactly one of <supports> and <conflicts>"},
    {"<allDifferent><list> x y </list><except> 0 </except></allDifferent>",
     "<allDifferent> with <except> is not supported"},
    {"<allDifferent><list> x y </list><list> y z </list></allDifferent>",
     "<allDifferent> over several lists is not supported"},
    {"<allDifferent> x add(y,1) </allDifferent>",
     "<allDifferent> holds the expression add(y,1): expressions in lists are not supported"},
    {"<sum><list> x y </list><coeffs> 1 z </coeffs><condition>(le,2)</condition></sum>",
     "<sum> with variable coefficients (z) is not supported"},
    {"<sum><list> x y </list><coeffs> 1 </coeffs><condition>(le,2)</condition></sum>",
     "<sum> has 2 variables but 1 coefficients"},
    {"<sum><list> x y </list><condition>(in,1..2)</condition></sum>",
     "<condition> of <sum> uses the operator in, which is not supported (only lt le ge gt eq ne)"},
    {"<sum><list> x y </list><condition> le, 2 </condition></sum>",
     "<condition> of <sum> must read (operator,operand), not \"le, 2\""},
    {"<sum><list> x x </list><coeffs> 2147483647 1 </coeffs><condition>(le,2)</condition></sum>",
     "<sum> gives the variable x the coefficient 2147483648, out of the 32-bit range"},
    {"<element><list> x y </list><value> z </value></element>",
     "<element> without <index> is not supported"},
    {"<element><list> x y </list><index rank=\"first\"> z </index><value> 1 </value></element>",
     "<element> with <index rank=...> is not supported"},
    {"<element><list> x y </list><index> z </index></element>",
     "<element> needs exactly one of <value> and <condition>"},
    {"<ordered><list> x y </list><operator> ne </operator></ordered>",
     "<ordered> uses the operator \"ne\" (lt, le, gt or ge expected)"},
    {"<instantiation><list> x y </list><values> 1 </values></instantiation>",
     "<instantiation> has 2 variables but 1 values"},
    {"<group><intension> eq(%0,%1) </intension><args> x </args></group>",
     "<args> gives 1 argument(s) to a template of 2 parameter(s)"},
    {"<group><intension> eq(%0,%1) </intension></group>", "<group> has no <args>"},
    {"<group><args> x y </args></group>", "<group> has <args> before its constraint"},
    {"<group><group/></group>", "<group> inside <group> is not allowed"},
    {"<group><allEqual> %... </allEqual><args> x <list/> </args></group>",
     "<args> holds the element <list>"},
    {"<intension id=\"x\"> eq(y,z) </intension>", "the id x is defined twice"},
    {"text", "<constraints> holds the text \"text\""},
};

TEST(Xcsp3Errors, ConstraintsOutsideTheNetworkOrMalformedAreNamed) {
  for (const Case& c : constraintCases) {
    // SCOPED_TRACE tags every failure with the fragment, since all cases share one assertion site.
    SCOPED_TRACE(c.constraints);
    // readXcsp3 runs with ignoreObjective left false.
    ReadResult r = readXcsp3(withVariables(c.constraints));
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.error, c.message);
    // The recorded calls must be empty, so a refused constraint leaves the callback untouched,
    // even for the variables and constraints read before the fault.
    EXPECT_EQ(r.calls, "") << "nothing reaches the callback before the document ends";
  }
}

// A whole document, for faults that lie outside <constraints>.
struct DocCase {
  const char* document;
  const char* message;
};

// The two optimisation cases point the user to -ignoreObjective. The size [100000][1000] is 10^8
// cells, over the stated 10000000 cap. The ranges a[0..1] and a[1..2] both cover a[1]. A cell left
// without a domain is refused only when a constraint refers to it.
const DocCase documentCases[] = {
    {"<instance format=\"XCSP3\" type=\"COP\"><variables><var id=\"x\">0 1</var></variables>"
     "</instance>",
     "this is an optimisation instance (type=\"COP\"): give -ignoreObjective before the mode to "
     "read its constraints only"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\">0 1</var></variables>"
     "<objectives><minimize> x </minimize></objectives></instance>",
     "the instance has <objectives>: give -ignoreObjective before the mode to read its "
     "constraints only"},
    {"<instance format=\"XCSP3\" type=\"WCSP\"></instance>",
     "instances of type \"WCSP\" are not supported (CSP or COP expected)"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\" type=\"symbolic\">a b</var>"
     "</variables></instance>",
     "symbolic variables are not supported (x)"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\">0 1.5</var>"
     "</variables></instance>",
     "the domain of var x holds the real value 1.5: real domains are not supported"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\">0..+infinity</var>"
     "</variables></instance>",
     "the domain of var x is infinite (0..+infinity): not supported"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\">0 4294967296</var>"
     "</variables></instance>",
     "the integer 4294967296 in <var> is out of the 32-bit range"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\"> </var>"
     "</variables></instance>",
     "variable x has an empty domain"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\">0 1</var>"
     "<var id=\"x\">0 1</var></variables></instance>",
     "the id x is defined twice"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><array id=\"a\" size=\"[2][0]\">0 1"
     "</array></variables></instance>",
     "array a has the size [2][0]: each [n] needs n >= 1"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><array id=\"a\" size=\"[100000][1000]\">"
     "0 1</array></variables></instance>",
     "array a has more than 10000000 cells"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><array id=\"a\" size=\"[3]\">"
     "<domain for=\"a[0..1]\">0</domain><domain for=\"a[1..2]\">1</domain></array></variables>"
     "</instance>",
     "a cell of array a gets two domains (a[1..2])"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><array id=\"a\" size=\"[3]\">"
     "<domain for=\"a[0]\">0 1</domain></array></variables><constraints>"
     "<intension> eq(a[0], a[1]) </intension></constraints></instance>",
     "<intension> refers to a[1], a cell of array a without a domain"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><variables><var id=\"x\">0 1</var></variables>"
     "<annotations><decision> x </decision><weights/></annotations></instance>",
     "<annotations> holds <weights>, which may change the meaning of the instance: not "
     "supported"},
    {"<instance format=\"XCSP3\" type=\"CSP\"><functions/></instance>",
     "<instance> holds <functions>, which is not supported"},
};

TEST(Xcsp3Errors, InstancesOutsideTheNetworkAreNamed) {
  for (const DocCase& c : documentCases) {
    SCOPED_TRACE(c.document);
    // Only the failure and its message are checked here; the calls are not.
    ReadResult r = readXcsp3(c.document);
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.error, c.message);
  }
}

TEST(Xcsp3Errors, ReportNamesTheLineOfTheFault) {
  ReadResult r =
      readXcsp3(withVariables("<intension> eq(x,y) </intension>\n"
                              "<intension>\n eq(x,\n nope) </intension>"));
  ASSERT_TRUE(r.failed);
  EXPECT_EQ(r.error, "<intension> refers to nope, which is undefined");
  // Found when the element ends, on the 10th line of the document.
  EXPECT_EQ(r.out, "Exception at line 10\n");
}

TEST(Xcsp3Errors, ObjectivesAreSkippedWhenAskedFor) {
  const char* cop =
      "<instance format=\"XCSP3\" type=\"COP\"><variables><var id=\"x\">0 1</var></variables>"
      "<constraints><intension> ne(x, 0) </intension></constraints>"
      "<objectives><minimize type=\"sum\"><list> x </list></minimize></objectives></instance>";
  // With ignoreObjective true, a COP with <objectives> is read instead of refused.
  ReadResult r = readXcsp3(cop, true);
  ASSERT_FALSE(r.failed) << r.error;
  // networkCalls keeps lines from endVariablesSection on and drops every begin...Section line,
  // every line starting with "end" and the formal parameters. What is left is the ne constraint as
  // pred#0 and c#0; the minimize objective adds nothing.
  EXPECT_EQ(networkCalls(r.calls),
            "beginPredicate pred#0 0\npredicateExpression ne(X0/$0,0)\n"
            "beginConstraint c#0 0 1 pred#0 predicate 0 [ x/$0 ]\n"
            "constraintParameters [ x/$0 ]\n");
}

TEST(Xcsp3Errors, LibxmlVerdictStops) {
  // The document stops with <instance> and <variables> still open, so libxml2 rejects it.
  ReadResult r = readXcsp3("<instance format=\"XCSP3\" type=\"CSP\"><variables>");
  ASSERT_TRUE(r.failed);
  // rfind at position 0 checks only the fixed prefix, since the rest of the message comes from
  // libxml2.
  EXPECT_EQ(r.error.rfind("the document is not well-formed XML (libxml2: ", 0), 0u) << r.error;
  EXPECT_EQ(r.calls, "");
}

}  // namespace

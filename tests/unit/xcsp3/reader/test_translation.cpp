// Each construct against the exact calls an equivalent XCSP 2.1 document
// makes: the relations (tuples), predicates (prefix text over X<k>/$<k>) and
// constraints (name, reference, scope, parameters).  Variables: x, y, z in
// 0..2 (ids 0-2), b in 0..1 (3), t[2][2] in 0..1 (4-7).

#include <gtest/gtest.h>

#include "unit/xcsp3/Xcsp3Harness.h"

using namespace vantor_test;

namespace {

// One table-driven case: a description, the XCSP3 constraint markup to read with the shared
// variables, and the exact network calls it must give.
struct Case {
  // Passed to SCOPED_TRACE, so a failing comparison names the construct it came from.
  const char* what;
  // Holds only constraint elements; withVariables supplies the instance and the variable
  // declarations around them at the call site.
  const char* constraints;
  // The expected result of networkCalls, with each call ending in a newline. Relation and
  // predicate definitions come before all constraints, and each constraint is followed by its
  // parameters.
  const char* calls;
};

// Ids count up from 0 for each kind (pred#, rel#, c#), and a constraint without an id is named
// c#<n>. Over x y x, the tuple (0,1,0) is kept as (0,1). The tuple (1,1,0) is dropped because x
// disagrees. The tuple (2,*,2) expands over y's 0..2 into three tuples, so four remain. The sum
// over x y x with coefficients 1 2 3 and right-hand side y gives x the coefficient 1+3=4 and y the
// coefficient 2-1=1, compared with 0. The unary supports 1 5..9 -3..0 keep only 0 and 1 of x's
// 0..2. Constraints that always hold, such as eq(1,1), emit nothing.
const Case cases[] = {
    {"intension over a repeated variable has one parameter for it",
     "<intension> lt(x, add(x, y)) </intension>",
     "beginPredicate pred#0 0\npredicateExpression lt(X0/$0,add(X0/$0,X1/$1))\n"
     "beginConstraint c#0 0 2 pred#0 predicate 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"},
    {"n-ary add and eq become balanced binary trees",
     "<intension><function> eq(add(x,y,z,1), x, y) </function></intension>",
     "beginPredicate pred#0 0\n"
     "predicateExpression and(eq(add(add(X0/$0,X1/$1),add(X2/$2,1)),X0/$0),eq(X0/$0,X1/$1))\n"
     "beginConstraint c#0 0 3 pred#0 predicate 0 [ x/$0 y/$1 z/$2 ]\n"
     "constraintParameters [ x/$0 y/$1 z/$2 ]\n"},
    {"ne over three operands is not all equal", "<intension> ne(x,y,z) </intension>",
     "beginPredicate pred#0 0\npredicateExpression not(and(eq(X0/$0,X1/$1),eq(X1/$1,X2/$2)))\n"
     "beginConstraint c#0 0 3 pred#0 predicate 0 [ x/$0 y/$1 z/$2 ]\n"
     "constraintParameters [ x/$0 y/$1 z/$2 ]\n"},
    {"in and notin over a set; an empty notin holds and is dropped",
     "<intension> in(x, set(0, y)) </intension> <intension> notin(z, set()) </intension>",
     "beginPredicate pred#0 0\npredicateExpression or(eq(X0/$0,0),eq(X0/$0,X1/$1))\n"
     "beginConstraint c#0 0 2 pred#0 predicate 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"},
    {"Boolean operands that may exceed 1 are compared with 0; 0/1 ones are not",
     "<intension> and(x, b) </intension> <intension> imp(b, y) </intension>",
     "beginPredicate pred#0 0\npredicateExpression and(ne(X0/$0,0),X1/$1)\n"
     "beginPredicate pred#1 1\npredicateExpression or(not(X0/$0),ne(X1/$1,0))\n"
     "beginConstraint c#0 0 2 pred#0 predicate 0 [ x/$0 b/$3 ]\n"
     "constraintParameters [ x/$0 b/$3 ]\n"
     "beginConstraint c#1 1 2 pred#1 predicate 1 [ b/$3 y/$1 ]\n"
     "constraintParameters [ b/$3 y/$1 ]\n"},
    {"sqr, dist, iff and xor",
     "<intension> le(sqr(x), dist(y, z)) </intension> <intension> iff(b, xor(x, y)) </intension>",
     "beginPredicate pred#0 0\npredicateExpression le(mul(X0/$0,X0/$0),abs(sub(X1/$1,X2/$2)))\n"
     "beginPredicate pred#1 1\npredicateExpression iff(X0/$0,xor(ne(X1/$1,0),ne(X2/$2,0)))\n"
     "beginConstraint c#0 0 3 pred#0 predicate 0 [ x/$0 y/$1 z/$2 ]\n"
     "constraintParameters [ x/$0 y/$1 z/$2 ]\n"
     "beginConstraint c#1 1 3 pred#1 predicate 1 [ b/$3 x/$0 y/$1 ]\n"
     "constraintParameters [ b/$3 x/$0 y/$1 ]\n"},
    {"a variable divisor guards the predicate; a constant non-zero one does not",
     "<intension> eq(div(x, y), mod(z, 2)) </intension>",
     "beginPredicate pred#0 0\n"
     "predicateExpression and(ne(X0/$0,0),eq(div(X1/$1,X0/$0),mod(X2/$2,2)))\n"
     "beginConstraint c#0 0 3 pred#0 predicate 0 [ y/$1 x/$0 z/$2 ]\n"
     "constraintParameters [ y/$1 x/$0 z/$2 ]\n"},
    {"a constant zero divisor never holds: an empty unary table on the first variable",
     "<intension id=\"k\"> eq(div(x, 0), 0) </intension> <intension> eq(1, 1) </intension>",
     "beginRelation rel#0 0 1 0 supports\n"
     "beginConstraint k 0 1 rel#0 relation 0 [ x/$0 ]\nconstraintParameters [ x/$0 ]\n"},
    {"identical predicate texts are shared",
     "<intension> ne(x, y) </intension> <intension> ne(z, x) </intension>",
     "beginPredicate pred#0 0\npredicateExpression ne(X0/$0,X1/$1)\n"
     "beginConstraint c#0 0 2 pred#0 predicate 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"
     "beginConstraint c#1 1 2 pred#0 predicate 0 [ z/$2 x/$0 ]\n"
     "constraintParameters [ z/$2 x/$0 ]\n"},
    {"extension over a repeated variable keeps the agreeing tuples, one column each",
     "<extension><list> x y x </list><supports>(0,1,0)(1,1,0)(2,*,2)</supports></extension>",
     "beginRelation rel#0 0 2 4 supports\ntuple 0 1\ntuple 2 0\ntuple 2 1\ntuple 2 2\n"
     "beginConstraint c#0 0 2 rel#0 relation 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"},
    {"signs and blanks inside tuples",
     "<extension><list> x y </list><supports>( +1 , -0 )(2,1) ( 0 ,2)(-2147483648,1)"
     "</supports></extension>",
     "beginRelation rel#0 0 2 4 supports\ntuple 1 0\ntuple 2 1\ntuple 0 2\ntuple -2147483648 1\n"
     "beginConstraint c#0 0 2 rel#0 relation 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"},
    {"a joker is expanded over the current domain, in conflicts too",
     "<extension><list> b y </list><conflicts> (*,1) (0, 2) </conflicts></extension>",
     "beginRelation rel#0 0 2 3 conflicts\ntuple 0 1\ntuple 1 1\ntuple 0 2\n"
     "beginConstraint c#0 0 2 rel#0 relation 0 [ b/$3 y/$1 ]\n"
     "constraintParameters [ b/$3 y/$1 ]\n"},
    {"unary form: values and intervals within the domain",
     "<extension><list> x </list><supports> 1 5..9 -3..0 </supports></extension>"
     "<extension><list> t[1][1] </list><conflicts> * </conflicts></extension>",
     "beginRelation rel#0 0 1 2 supports\ntuple 0\ntuple 1\n"
     "beginRelation rel#1 1 1 2 conflicts\ntuple 0\ntuple 1\n"
     "beginConstraint c#0 0 1 rel#0 relation 0 [ x/$0 ]\nconstraintParameters [ x/$0 ]\n"
     "beginConstraint c#1 1 1 rel#1 relation 1 [ t[1][1]/$7 ]\n"
     "constraintParameters [ t[1][1]/$7 ]\n"},
    {"a group over one table shares one relation; args name the constraints",
     "<group id=\"g\"><extension><list> %0 %1 </list><supports>(0,0)(1,1)</supports></extension>"
     "<args> x y </args><args> t[0][] </args></group>",
     "beginRelation rel#0 0 2 2 supports\ntuple 0 0\ntuple 1 1\n"
     "beginConstraint g[0] 0 2 rel#0 relation 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"
     "beginConstraint g[1] 1 2 rel#0 relation 0 [ t[0][0]/$4 t[0][1]/$5 ]\n"
     "constraintParameters [ t[0][0]/$4 t[0][1]/$5 ]\n"},
    {"tables shared through as",
     "<extension><list> x y </list><supports id=\"T\">(0,1)(1,2)</supports></extension>"
     "<extension><list> y z </list><conflicts as=\"T\"/></extension>",
     "beginRelation rel#0 0 2 2 supports\ntuple 0 1\ntuple 1 2\n"
     "beginRelation rel#1 1 2 2 conflicts\ntuple 0 1\ntuple 1 2\n"
     "beginConstraint c#0 0 2 rel#0 relation 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"
     "beginConstraint c#1 1 2 rel#1 relation 1 [ y/$1 z/$2 ]\n"
     "constraintParameters [ y/$1 z/$2 ]\n"},
    {"allDifferent; with a repeated variable it never holds",
     "<allDifferent> t[][0] x </allDifferent> <allDifferent><list> y z y </list></allDifferent>",
     "beginRelation rel#0 0 1 0 supports\n"
     "beginConstraint c#0 0 3 global:alldifferent global 0 [ t[0][0]/$4 t[1][0]/$6 x/$0 ]\n"
     "constraintParameters [ t[0][0]/$4 t[1][0]/$6 x/$0 ]\n"
     "beginConstraint c#1 1 1 rel#0 relation 0 [ y/$1 ]\nconstraintParameters [ y/$1 ]\n"},
    {"sum: repeated variables and a variable right-hand side add up",
     "<sum><list> x y x </list><coeffs> 1 2 3 </coeffs><condition> ( le , y ) </condition></sum>"
     "<sum><list> z b </list><condition>(ne,2)</condition></sum>",
     "beginConstraint c#0 0 2 global:weightedsum global 5 [ x/$0 y/$1 ]\n"
     "constraintParameters [ [ { /coef 4 /var x/$0 } { /coef 1 /var y/$1 } ] <= 0 ]\n"
     "beginConstraint c#1 1 2 global:weightedsum global 5 [ z/$2 b/$3 ]\n"
     "constraintParameters [ [ { /coef 1 /var z/$2 } { /coef 1 /var b/$3 } ] != 2 ]\n"},
    {"element with startIndex 1 maps directly; the value may repeat a list variable",
     "<element><list startIndex=\"1\"> x 2 y </list><index> z </index><value> x </value></element>",
     "beginConstraint c#0 0 3 global:element global 6 [ z/$2 x/$0 y/$1 ]\n"
     "constraintParameters [ z/$2 [ x/$0 2 y/$1 ] x/$0 ]\n"},
    {"element with a constant index is an intension; out of range it never holds",
     "<element><list> x y z </list><index> 1 </index><value> 2 </value></element>"
     "<element><list> x y </list><index> 2 </index><value> z </value></element>",
     "beginRelation rel#0 0 1 0 supports\n"
     "beginPredicate pred#0 0\npredicateExpression eq(X0/$0,2)\n"
     "beginConstraint c#0 0 1 pred#0 predicate 0 [ y/$1 ]\nconstraintParameters [ y/$1 ]\n"
     "beginConstraint c#1 1 1 rel#0 relation 0 [ x/$0 ]\nconstraintParameters [ x/$0 ]\n"},
    {"instantiation: one unary table per variable",
     "<instantiation id=\"i\"><list> x t[1][] </list><values> 2 0 1 </values></instantiation>",
     "beginRelation rel#0 0 1 1 supports\ntuple 2\n"
     "beginRelation rel#1 1 1 1 supports\ntuple 0\n"
     "beginRelation rel#2 2 1 1 supports\ntuple 1\n"
     "beginConstraint i/0 0 1 rel#0 relation 0 [ x/$0 ]\nconstraintParameters [ x/$0 ]\n"
     "beginConstraint i/1 1 1 rel#1 relation 1 [ t[1][0]/$6 ]\n"
     "constraintParameters [ t[1][0]/$6 ]\n"
     "beginConstraint i/2 2 1 rel#2 relation 2 [ t[1][1]/$7 ]\n"
     "constraintParameters [ t[1][1]/$7 ]\n"},
    {"allEqual: a chain over the distinct variables",
     "<allEqual> x y x z </allEqual> <allEqual> b b </allEqual>",
     "beginPredicate pred#0 0\npredicateExpression eq(X0/$0,X1/$1)\n"
     "beginConstraint c#0/0 0 2 pred#0 predicate 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"
     "beginConstraint c#0/1 1 2 pred#0 predicate 0 [ y/$1 z/$2 ]\n"
     "constraintParameters [ y/$1 z/$2 ]\n"},
    {"ordered with lengths, constant and variable; a repeated pair has one parameter",
     "<ordered><list> x y y </list><operator> lt </operator><lengths> 1 b </lengths></ordered>",
     "beginPredicate pred#0 0\npredicateExpression lt(add(X0/$0,1),X1/$1)\n"
     "beginPredicate pred#1 1\npredicateExpression lt(add(X0/$0,X1/$1),X0/$0)\n"
     "beginConstraint c#0/0 0 2 pred#0 predicate 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"
     "beginConstraint c#0/1 1 2 pred#1 predicate 1 [ y/$1 b/$3 ]\n"
     "constraintParameters [ y/$1 b/$3 ]\n"},
    {"an intension group: %i replaced, %... the arguments not named",
     "<group><intension> eq(add(%...), %0) </intension><args> z x y </args>"
     "<args> t[0][0] t[1][] </args></group>",
     "beginPredicate pred#0 0\npredicateExpression eq(add(X0/$0,X1/$1),X2/$2)\n"
     "beginConstraint c#0 0 3 pred#0 predicate 0 [ x/$0 y/$1 z/$2 ]\n"
     "constraintParameters [ x/$0 y/$1 z/$2 ]\n"
     "beginConstraint c#1 1 3 pred#0 predicate 0 [ t[1][0]/$6 t[1][1]/$7 t[0][0]/$4 ]\n"
     "constraintParameters [ t[1][0]/$6 t[1][1]/$7 t[0][0]/$4 ]\n"},
    {"blocks are read as if inline; classes and notes are ignored",
     "<block class=\"clues\" note=\"n\"><block><allDifferent> x y </allDifferent></block></block>",
     "beginConstraint c#0 0 2 global:alldifferent global 0 [ x/$0 y/$1 ]\n"
     "constraintParameters [ x/$0 y/$1 ]\n"},
};

// All cases run in one test. Each case's whole network log is compared as one string, so any
// extra, missing or reordered call fails that case.
TEST(Xcsp3Translation, EachConstructGivesTheCallsOfItsXcsp21Equivalent) {
  for (const Case& c : cases) {
    // All cases share one test name, so this attaches the case's description to any failure
    // reported in this iteration.
    SCOPED_TRACE(c.what);
    // withVariables places the markup in a document that declares x, y, z, b and t. The result
    // carries a failure flag, the reader's error message and the recorded call log.
    ReadResult r = readXcsp3(withVariables(c.constraints));
    // An ASSERT failure returns from the whole test, so a read failure stops the remaining cases
    // and prints the reader's error.
    ASSERT_FALSE(r.failed) << r.error;
    // networkCalls keeps only the relation, predicate and constraint calls. The raw log also holds
    // domain, variable, section and endConstraint calls, as the searches below and the variables
    // test show, and none of those appear in the expected strings here.
    EXPECT_EQ(networkCalls(r.calls), c.calls);
  }
}

// An element with the default start index 0 and a condition instead of a value does not map
// directly. The test therefore checks the variables it adds as well as its network calls.
TEST(Xcsp3Translation, ElementFromZeroWithAConditionUsesHiddenIndexAndValue) {
  // z over 0..2 indexes the three entries x, 1 and y, and the condition compares the element's
  // value with b.
  ReadResult r = readXcsp3(withVariables(
      "<element><list> x 1 y </list><index> z </index><condition> (lt,b) </condition></element>"));
  // A read failure stops the test here with the reader's error, before any search of the log.
  ASSERT_FALSE(r.failed) << r.error;
  // J = z + 1 over 1..3, a new domain; the value Z over the entries' values
  // 0..2, the domain of x.  Both after the instance's variables.
  EXPECT_NE(r.calls.find("beginDomain dom#2 2 3\naddDomainValue 1..3\n"), std::string::npos);
  // The two hidden variables take the next ids after t[1][1] (7): the index is 8 and the value is
  // 9. Both are added just before the variables section closes. The index uses the new dom#2 and
  // the value reuses dom#0. The whole log is printed on failure to show where they landed.
  EXPECT_NE(r.calls.find("addVariable t[1][1] 7 dom#1 1\naddVariable c#0#index 8 dom#2 2\n"
                         "addVariable c#0#value 9 dom#0 0\nendVariablesSection\n"),
            std::string::npos)
      << r.calls;
  // pred#0 ties the hidden index to z as c#0#index = z + 1, so z = 0 selects index 1, the first
  // entry x. The element constraint has the scope index, x, y, value, giving arity 4, because the
  // constant 1 is a list entry but not a variable. pred#1 applies lt between the value and b. The
  // three constraints are numbered 0 to 2 in that order, and the two helpers are named from c#0
  // with the suffixes /index and /value.
  EXPECT_EQ(networkCalls(r.calls),
            "beginPredicate pred#0 0\npredicateExpression eq(X0/$0,add(X1/$1,1))\n"
            "beginPredicate pred#1 1\npredicateExpression lt(X0/$0,X1/$1)\n"
            "beginConstraint c#0/index 0 2 pred#0 predicate 0 [ c#0#index/$8 z/$2 ]\n"
            "constraintParameters [ c#0#index/$8 z/$2 ]\n"
            "beginConstraint c#0 1 4 global:element global 6 "
            "[ c#0#index/$8 x/$0 y/$1 c#0#value/$9 ]\n"
            "constraintParameters [ c#0#index/$8 [ x/$0 1 y/$1 ] c#0#value/$9 ]\n"
            "beginConstraint c#0/value 2 2 pred#1 predicate 1 [ c#0#value/$9 b/$3 ]\n"
            "constraintParameters [ c#0#value/$9 b/$3 ]\n");
}

}  // namespace

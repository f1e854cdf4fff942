// The network builder fed by the reader from in-memory documents.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "driver/MyCallback.h"
#include "driver/RunProtocol.h"
#include "network/Domain.h"
#include "network/Variable.h"
#include "network/constraints/Constraint.h"
#include "network/constraints/ConstraintExtBin.h"
#include "network/constraints/ConstraintExtN.h"
#include "network/constraints/ConstraintInt.h"
#include "network/relations/RelationExtBin.h"
#include "network/relations/RelationExtN.h"
#include "xcsp/XMLParser_libxml2.h"

namespace {

// Keeps the callback alive next to the constraints and variables it handed over.
struct Built {
  MyCallback cb;
  std::vector<Constraint*> cons;
  std::vector<Variable*> vars;
};

// Reads doc into a fresh builder and hands the network over.
void build(Built& b, const std::string& doc, bool decBin = false, bool mergeInt = true) {
  // These are static flags, shared by every build and by the prescan test. Both are set on each
  // call so that no earlier test's values leak in.
  MyCallback::decBin = decBin;
  MyCallback::mergeInt = mergeInt;
  CSPXMLParser::XMLParser_libxml2<CSPXMLParser::CSPParserCallback, CSPXMLParser::DefaultASTFactory>
      reader(b.cb);
  reader.setPreferredExpressionRepresentation(CSPXMLParser::PREFIX);
  reader.parse(doc.data(), doc.size());
  // The network is handed over before the constraint and variable lists are fetched from the
  // callback.
  b.cb.handOver();
  b.cons = b.cb.getConstraints();
  b.vars = b.cb.getVariables();
}

// Any part may be empty; for example HandOverOrder passes no constraints and
// DomainIsTheSetOfItsValues passes no variables.
std::string instance(const std::string& domains, const std::string& vars, const std::string& rest) {
  return "<instance><presentation name=\"t\"/>" + domains + vars + rest + "</instance>";
}

// BIG (10..16, 7 values) is used by no variable. It still sets the largest domain to 7, as
// DecompositionWithHiddenVariables checks.
const std::string D3 =
    "<domains nbDomains=\"2\"><domain name=\"D\" nbValues=\"3\">0..2</domain>"
    "<domain name=\"BIG\" nbValues=\"7\">10..16</domain></domains>";
const std::string XYZ =
    "<variables nbVariables=\"3\"><variable name=\"X\" domain=\"D\"/>"
    "<variable name=\"Y\" domain=\"D\"/><variable name=\"Z\" domain=\"D\"/></variables>";

// The tuple's values follow the constraint's scope order, for example (X, Y) for a constraint
// whose scope is "X Y".
bool accepts(Constraint* c, std::vector<int> t) { return c->tupleExist(t.data()); }

}  // namespace

TEST(Prescan, SwitchesAndModePosition) {
  struct Case {
    std::vector<const char*> args;
    bool proceed, decBin, mergeInt;
    // mode is the expected av[1] after the scan. seed is the expected value, which stays 0 when
    // "-seed" is not taken.
    const char* mode;  // argv[1] after the scan, or null
    int seed = 0;
    bool seedTaken = false;  // "-seed N" dropped from the line
  } cases[] = {
      {{"vantor"}, false, false, true, nullptr},
      {{"vantor", "-h", "-complete"}, false, false, true, nullptr},
      {{"vantor", "-complete", "-h"}, true, false, true, "-complete"},
      {{"vantor", "-decExtN", "-complete"}, true, true, true, "-complete"},
      {{"vantor", "-complete", "-decExtN"}, true, false, true, "-complete"},
      {{"vantor", "-decExtN", "-muc"}, true, true, false, "-muc"},
      {{"vantor", "-vHyper", "x", "-interpretationToFalsifiedConstraints"},
       true,
       false,
       false,
       "-vHyper"},
      {{"vantor", "-vHyper", "-mucs"}, true, false, true, "-vHyper"},
      {{"vantor", "-coMSSApp"}, true, false, false, "-coMSSApp"},
      // The two coMSS modes name constraints in their answer.
      {{"vantor", "-coMSSConstructive"}, true, false, false, "-coMSSConstructive"},
      {{"vantor", "-decExtN", "-coMSSDestructive"}, true, true, false, "-coMSSDestructive"},
      {{"vantor", "-coMSSDestructiveX"}, true, false, true, "-coMSSDestructiveX"},
      {{"vantor", "-seed", "7", "-localSearch", "-rnovelty"},
       true,
       false,
       true,
       "-localSearch",
       7,
       true},
      {{"vantor", "-decExtN", "-seed", "2147483647", "-hybridSolver", "-alea"},
       true,
       true,
       true,
       "-hybridSolver",
       2147483647,
       true},
      {{"vantor", "-seed", "0", "-muc", "-del"}, true, false, false, "-muc", 0, true},
      // Only right after "-decExtN" (or first): later it is a mode option.
      {{"vantor", "-complete", "-seed", "3"}, true, false, true, "-complete"},
      {{"vantor", "-seed", "3", "-decExtN", "-complete"}, true, false, true, "-decExtN", 3, true},
      {{"vantor", "-h", "-seed", "x"}, false, false, true, nullptr},
  };
  for (auto& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    int argc = (int)c.args.size();
    char** av = argv.data();
    // Both flags are preset to the opposite of the expected result, so each check proves that the
    // scan set the flag rather than leaving it as it was.
    MyCallback::decBin = !c.decBin;
    MyCallback::mergeInt = !c.mergeInt;
    // A sentinel; a case that takes no "-seed" expects 0, so the scan must write the seed even
    // when none is given.
    int seed = -1;
    bool proceed = prescanArguments(argc, av, seed);
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
    EXPECT_EQ(proceed, c.proceed);
    // When the scan says not to proceed, the other outputs are left unchecked.
    if (!proceed) continue;
    EXPECT_EQ(MyCallback::decBin, c.decBin);
    EXPECT_EQ(MyCallback::mergeInt, c.mergeInt);
    EXPECT_STREQ(av[1], c.mode);
    EXPECT_EQ(seed, c.seed);
    // A "-decExtN" that is taken removes one entry and leaves "-decExtN" in av[0]; a taken "-seed
    // N" removes two. For example, "vantor -decExtN -seed 2147483647 -hybridSolver -alea" has 6
    // entries and ends with argc 3, av[0] "-decExtN" and av[1] "-hybridSolver".
    EXPECT_EQ(argc, (int)c.args.size() - (c.decBin ? 1 : 0) - (c.seedTaken ? 2 : 0));
    EXPECT_STREQ(av[0], c.decBin ? "-decExtN" : "vantor");
  }
}

TEST(Prescan, BadSeedEndsWithStatusOne) {
  // Each text is refused: it is negative, not a number, empty, above 2147483647, in another
  // notation, has a leading space or sign, or has trailing characters.
  const char* const bad[] = {"-1",  "abc", "",   "2147483648", "99999999999999999999",
                             "1e3", " 5",  "+5", "7x"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::vector<char*> argv = {const_cast<char*>("vantor"), const_cast<char*>("-seed"),
                               const_cast<char*>(text), const_cast<char*>("-localSearch"), nullptr};
    int argc = 4;
    char** av = argv.data();
    int seed;
    EXPECT_EXIT(prescanArguments(argc, av, seed), testing::ExitedWithCode(1),
                "-seed needs a whole number from 0 to 2147483647");
  }
  // "-seed" as the last argument, with no number after it, also exits with status 1.
  std::vector<char*> argv = {const_cast<char*>("vantor"), const_cast<char*>("-seed"), nullptr};
  int argc = 2;
  char** av = argv.data();
  int seed;
  EXPECT_EXIT(prescanArguments(argc, av, seed), testing::ExitedWithCode(1), "-seed needs");
}

TEST(Interrupt, BeforeTheSolverExistsEndsQuietly) {
  // With the global solver pointer null, an alarm signal must end the process with status 0 and a
  // message rather than touch the solver.
  s = nullptr;
  EXPECT_EXIT(handle_interrupt(SIGALRM), testing::ExitedWithCode(0),
              "interrupted before the solver");
}

TEST(Builder, BinaryRelationPaths) {
  // Non-negative values: a bit matrix; a negative value: the n-ary form with
  // arity 2; large values: no matrix indexed from 0 up to them.
  std::string rels =
      "<relations nbRelations=\"4\">"
      "<relation name=\"POS\" arity=\"2\" nbTuples=\"2\" semantics=\"conflicts\">0 1|2 2</relation>"
      "<relation name=\"NEG\" arity=\"2\" nbTuples=\"1\" semantics=\"supports\">-1 0</relation>"
      "<relation name=\"HUGE\" arity=\"2\" nbTuples=\"2\" semantics=\"conflicts\">1000000000 "
      "999999999|999999999 999999999</relation>"
      "<relation name=\"SPREAD\" arity=\"2\" nbTuples=\"2\" semantics=\"supports\">0 "
      "2000000000|2000000000 0</relation>"
      "</relations><constraints nbConstraints=\"4\">"
      "<constraint name=\"C0\" arity=\"2\" scope=\"X Y\" reference=\"POS\"/>"
      "<constraint name=\"C1\" arity=\"2\" scope=\"X Y\" reference=\"NEG\"/>"
      "<constraint name=\"C2\" arity=\"2\" scope=\"X Y\" reference=\"HUGE\"/>"
      "<constraint name=\"C3\" arity=\"2\" scope=\"X Y\" reference=\"SPREAD\"/>"
      "</constraints>";
  Built b;
  // X, Y and Z range over 0..2, so the POS matrix has 3 rows and 3 columns.
  build(b, instance(D3, XYZ, rels));
  ASSERT_EQ(b.cons.size(), 4u);

  ASSERT_NE(dynamic_cast<ConstraintExtBin*>(b.cons[0]), nullptr);
  auto* pos = dynamic_cast<RelationExtBin*>(b.cons[0]->getRelation());
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->nbLigne, 3);
  EXPECT_EQ(pos->nbColonne, 3);
  // POS lists conflicts, so (0, 1) is refused and the unlisted (1, 0) is accepted.
  EXPECT_FALSE(accepts(b.cons[0], {0, 1}));
  EXPECT_TRUE(accepts(b.cons[0], {1, 0}));

  ASSERT_NE(dynamic_cast<ConstraintExtN*>(b.cons[1]), nullptr);
  EXPECT_EQ(b.cons[1]->getArity(), 2);
  EXPECT_TRUE(accepts(b.cons[1], {-1, 0}));
  EXPECT_FALSE(accepts(b.cons[1], {0, 0}));

  // Whatever the representation, the answers are the relation's and the
  // storage is not a 10^18-bit matrix.
  const long long maxBits = RelationExtBin::maxMatrixBits;
  // The size bound is checked only when HUGE is stored as a bit matrix; any other form just has to
  // give the same answers.
  if (auto* huge = dynamic_cast<RelationExtBin*>(b.cons[2]->getRelation())) {
    EXPECT_LE((long long)huge->getMatrice()->nbLigne * huge->getMatrice()->nbColonne, maxBits);
  }
  EXPECT_FALSE(accepts(b.cons[2], {1000000000, 999999999}));
  EXPECT_FALSE(accepts(b.cons[2], {999999999, 999999999}));
  EXPECT_TRUE(accepts(b.cons[2], {999999999, 1000000000}));
  // (0, 0) is not among HUGE's conflicts, so it is accepted.
  EXPECT_TRUE(accepts(b.cons[2], {0, 0}));

  // SPREAD's values are up to 2000000000 apart, so it is not stored as a bit matrix.
  EXPECT_EQ(dynamic_cast<RelationExtBin*>(b.cons[3]->getRelation()), nullptr);
  EXPECT_TRUE(accepts(b.cons[3], {0, 2000000000}));
  EXPECT_FALSE(accepts(b.cons[3], {0, 0}));
}

TEST(Builder, DecompositionWithHiddenVariables) {
  std::string rels =
      "<relations nbRelations=\"2\">"
      "<relation name=\"S\" arity=\"3\" nbTuples=\"2\" semantics=\"supports\">0 1 2|2 2 "
      "0</relation>"
      "<relation name=\"K\" arity=\"3\" nbTuples=\"1\" semantics=\"conflicts\">0 0 0</relation>"
      "</relations><constraints nbConstraints=\"2\">"
      "<constraint name=\"C\" arity=\"3\" scope=\"X Y Z\" reference=\"S\"/>"
      "<constraint name=\"F\" arity=\"3\" scope=\"X Y Z\" reference=\"K\"/>"
      "</constraints>";
  Built b;
  // decBin decomposes the supports relation S; the conflicts relation K is left whole.
  build(b, instance(D3, XYZ, rels), /*decBin=*/true);
  // C: a hidden variable C over the tuple indices 0..1, and three binary
  // constraints named C over (X, C), (Y, C), (Z, C).  F (conflicts) stays whole.
  ASSERT_EQ(b.vars.size(), 4u);
  Variable* h = b.vars[3];
  EXPECT_EQ(h->getName(), "C");
  // The hidden variable comes after X, Y and Z, so its id is 3.
  EXPECT_EQ(h->getId(), 3);
  EXPECT_EQ(h->getDomain()->getVector(), (std::vector<int>{0, 1}));
  ASSERT_EQ(b.cons.size(), 4u);
  for (int j = 0; j < 3; j++) {
    SCOPED_TRACE(j);
    EXPECT_EQ(b.cons[j]->getName(), "C");
    EXPECT_EQ(b.cons[j]->getArity(), 2);
    // Constraint j joins original variable j with the hidden variable, and the ids run 0, 1, 2 in
    // that order.
    EXPECT_EQ(b.cons[j]->getScope()[0], b.vars[j]);
    EXPECT_EQ(b.cons[j]->getScope()[1], h);
    EXPECT_EQ(b.cons[j]->getId(), j);
  }
  // Tuple 1 is (2, 2, 0): position 2 must be 0 when the index is 1.
  EXPECT_TRUE(accepts(b.cons[2], {0, 1}));
  // cons[2] is over (Z, C). Tuple index 1 is (2, 2, 0), so Z must be 0 there: (0, 1) is accepted
  // and (2, 1) is refused.
  EXPECT_FALSE(accepts(b.cons[2], {2, 1}));
  EXPECT_EQ(b.cons[3]->getName(), "F");
  EXPECT_EQ(b.cons[3]->getArity(), 3);
  // The largest domain is 7, from BIG, even though the hidden variable's domain has 2 values.
  EXPECT_EQ(b.cb.getMaxDomain(), 7);
}

TEST(Builder, IntensionMergeAndGlobals) {
  std::string body =
      "<predicates nbPredicates=\"2\">"
      "<predicate name=\"NE\"><parameters>int A int B</parameters>"
      "<expression><functional>ne(A,B)</functional></expression></predicate>"
      "<predicate name=\"LE\"><parameters>int A int B int K</parameters>"
      "<expression><functional>le(add(A,K),B)</functional></expression></predicate>"
      "</predicates><constraints nbConstraints=\"6\">"
      "<constraint name=\"I1\" arity=\"2\" scope=\"X Y\" reference=\"NE\"/>"
      "<constraint name=\"I2\" arity=\"2\" scope=\"X Y\" reference=\"LE\"><parameters>X Y "
      "1</parameters></constraint>"
      "<constraint name=\"I3\" arity=\"2\" scope=\"Y X\" reference=\"NE\"/>"
      "<constraint name=\"W\" arity=\"3\" scope=\"X Y Z\" reference=\"global:weightedSum\">"
      "<parameters>[ { 1 X } { 2 Y } ] <eq/> Z</parameters></constraint>"
      "<constraint name=\"E\" arity=\"2\" scope=\"X Z\" reference=\"global:element\">"
      "<parameters>X [ 2 Z 0 ] 2</parameters></constraint>"
      "<constraint name=\"U\" arity=\"2\" scope=\"X Y\" reference=\"global:cumulative\">"
      "<parameters>[ { 1 2 3 4 } ] 5</parameters></constraint>"
      "</constraints>";
  // With mergeInt, I2 (same scope X Y as I1) is folded into I1. I3, whose scope is Y X, stays
  // separate. Merged, the list is I1, I3, W, E; apart, it is I1, I2, I3, W, E.
  for (bool merge : {true, false}) {
    SCOPED_TRACE(merge);
    Built b;
    build(b, instance(D3, XYZ, body), false, merge);
    // cumulative is not part of the network.
    ASSERT_EQ(b.cons.size(), merge ? 4u : 5u);
    Constraint* c = b.cons[0];
    EXPECT_EQ(c->getName(), "I1");
    // Merged: X != Y and X + 1 <= Y; apart: only X != Y.
    EXPECT_TRUE(accepts(c, {0, 1}));
    // For (2, 1): 2 != 1 holds, but 2 + 1 <= 1 does not, so the tuple is accepted only when I2 is
    // not merged in.
    EXPECT_EQ(accepts(c, {2, 1}), !merge);
    EXPECT_EQ(b.cons[merge ? 1 : 2]->getName(), "I3");
    Constraint* w = b.cons[merge ? 2 : 3];
    // The weighted sum is 1*X + 2*Y = Z. For (0, 1, 2), 0 + 2 = 2 holds; for (1, 1, 2), 3 != 2.
    EXPECT_TRUE(accepts(w, {0, 1, 2}));
    EXPECT_FALSE(accepts(w, {1, 1, 2}));
    Constraint* e = b.cons[merge ? 3 : 4];
    EXPECT_TRUE(accepts(e, {1, 0}));  // entry 1 is the constant 2
    EXPECT_TRUE(accepts(e, {2, 2}));  // entry 2 is Z
    EXPECT_FALSE(accepts(e, {2, 1}));
    EXPECT_FALSE(accepts(e, {0, 0}));  // no entry 0
    // After merging and dropping constraints, the ids are renumbered to match positions.
    for (size_t i = 0; i < b.cons.size(); i++) EXPECT_EQ(b.cons[i]->getId(), (int)i);
  }
}

TEST(Builder, HandOverOrder) {
  // Variables by id, domains by name; the largest domain counts even unused.
  std::string doms =
      "<domains nbDomains=\"3\"><domain name=\"Z\" nbValues=\"1\">0</domain>"
      "<domain name=\"A\" nbValues=\"2\">0 1</domain>"
      "<domain name=\"M\" nbValues=\"9\">1..9</domain></domains>";
  std::string vars =
      "<variables nbVariables=\"3\"><variable name=\"Q\" domain=\"Z\"/>"
      "<variable name=\"B\" domain=\"A\"/><variable name=\"K\" domain=\"A\"/></variables>";
  Built b;
  // Neither Z nor M is used by every variable, and M is used by none; all three domains are still
  // handed over.
  build(b, instance(doms, vars, ""));
  ASSERT_EQ(b.vars.size(), 3u);
  EXPECT_EQ(b.vars[0]->getName(), "Q");
  EXPECT_EQ(b.vars[1]->getName(), "B");
  EXPECT_EQ(b.vars[2]->getName(), "K");
  ASSERT_EQ(b.cb.getDomains().size(), 3u);
  // Domains come back sorted by name (A, M, Z), while variables keep their declaration order.
  EXPECT_EQ(b.cb.getDomains()[0]->getName(), "A");
  EXPECT_EQ(b.cb.getDomains()[2]->getName(), "Z");
  EXPECT_EQ(b.cb.getMaxDomain(), 9);
}

namespace {

// The message of the error that stops reading doc, or "" when none does.
std::string buildError(const std::string& doc, bool decBin = false) {
  // Only std::runtime_error is turned into a message; any other exception propagates out of the
  // test.
  Built b;
  try {
    build(b, doc, decBin);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Builder, DomainIsTheSetOfItsValues) {
  // Repeats, alone or inside intervals, are one value; the first
  // occurrences keep their order.
  struct Case {
    const char* text;
    std::vector<int> values;
  } cases[] = {
      {"1 1 1 2", {1, 2}},
      {"0..5 3..8", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"3 1 3 2 1", {3, 1, 2}},
      {"5..7 1 6 5..5", {5, 6, 7, 1}},
      {"-1 -1..1 -2", {-1, 0, 1, -2}},
      {"4 3 2", {4, 3, 2}},
      // Values too far apart for a table over their range.
      {"2000000000 -2000000000 2000000000 5 -2000000000", {2000000000, -2000000000, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string doms = std::string("<domains nbDomains=\"1\"><domain name=\"D\" nbValues=\"9\">") +
                       c.text + "</domain></domains>";
    Built b;
    build(b, instance(doms,
                      "<variables nbVariables=\"1\"><variable name=\"X\" domain=\"D\"/>"
                      "</variables>",
                      ""));
    EXPECT_EQ(b.vars[0]->getDomain()->getVector(), c.values);
    EXPECT_EQ(b.vars[0]->getInitSize(), (int)c.values.size());
    // The document has a single domain, so the largest domain equals its count of distinct values.
    EXPECT_EQ(b.cb.getMaxDomain(), (int)c.values.size());
  }
  // A domain far larger than any may be once written, but of few distinct
  // values, is read; one of too many distinct values is refused.
  std::string many;
  // This writes 40 copies of 0..999999, which is 40,000,000 values but only 1,000,000 distinct
  // ones.
  for (int k = 0; k < 40; k++) many += "0..999999 ";
  Built b;
  build(b, instance("<domains nbDomains=\"1\"><domain name=\"D\" nbValues=\"1\">" + many +
                        "</domain></domains>",
                    "", ""));
  EXPECT_EQ(b.cb.getMaxDomain(), 1000000);
  // These two intervals hold 20,000,000 distinct values, which is more than the 16,777,215 limit
  // named in the message.
  EXPECT_EQ(buildError(instance("<domains nbDomains=\"1\"><domain name=\"D\" nbValues=\"1\">"
                                "0..9999999 10000000..19999999</domain></domains>",
                                "", "")),
            "domain D has more than 16777215 values");
}

TEST(Builder, RefusesConstraintsNoModeCanMean) {
  std::string rels =
      "<relations nbRelations=\"3\">"
      "<relation name=\"H\" arity=\"2\" nbTuples=\"1\" semantics=\"conflicts\">0 0</relation>"
      "<relation name=\"S\" arity=\"2\" nbTuples=\"2\" semantics=\"soft\" "
      "defaultCost=\"1\">0 1|3:1 0</relation>"
      "<relation name=\"E\" arity=\"2000000000\" nbTuples=\"0\" semantics=\"supports\"/>"
      "</relations><predicates nbPredicates=\"1\"><predicate name=\"P\"><parameters>int A int B"
      "</parameters><expression><functional>ne(A,B)</functional></expression></predicate>"
      "</predicates>";
  // Wraps a single constraint in the shared relations and predicates. An empty string gives a
  // constraints element with nothing inside it.
  auto with = [&](const std::string& constraint) {
    return instance(D3, XYZ,
                    rels + "<constraints nbConstraints=\"1\">" + constraint + "</constraints>");
  };
  struct Case {
    std::string constraint;
    bool decBin;
    std::string message;
  } cases[] = {
      {"<constraint name=\"C\" arity=\"2\" scope=\"X Y\" reference=\"S\"/>", false,
       "constraint C is over the soft relation S: weighted constraints are not supported"},
      {"<constraint name=\"C\" arity=\"2\" scope=\"X Y\" reference=\"S\"/>", true,
       "constraint C is over the soft relation S: weighted constraints are not supported"},
      {"<constraint name=\"C\" arity=\"2\" scope=\"X X\" reference=\"H\"/>", false,
       "variable X appears twice in the scope of constraint C"},
      {"<constraint name=\"C\" arity=\"3\" scope=\"Y X Y\" reference=\"global:allDifferent\"/>",
       false, "variable Y appears twice in the scope of constraint C"},
      {"<constraint name=\"C\" arity=\"2\" scope=\"Z Z\" reference=\"P\"><parameters>Z Z"
       "</parameters></constraint>",
       false, "variable Z appears twice in the scope of constraint C"},
      {"<constraint name=\"C\" arity=\"3\" scope=\"X Y X\" reference=\"global:weightedSum\">"
       "<parameters>[ { 1 X } { 1 Y } ] <eq/> 2</parameters></constraint>",
       false, "variable X appears twice in the scope of constraint C"},
      {"<constraint name=\"C\" arity=\"2\" scope=\"X Y\" reference=\"E\"/>", false,
       "constraint C does not match the arity of relation E"},
      // The relations alone are accepted: S is never used, E costs nothing.
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    // An accepted document yields "", so the last case checks that the unused S and the
    // 2000000000-arity E, with no tuples, raise nothing on their own.
    EXPECT_EQ(buildError(with(c.constraint), c.decBin), c.message);
  }
}

TEST(Builder, RelationWithoutTuplesIsBuiltForItsConstraint) {
  std::string body =
      "<relations nbRelations=\"2\">"
      "<relation name=\"ALL\" arity=\"3\" nbTuples=\"0\" semantics=\"conflicts\"/>"
      "<relation name=\"NONE\" arity=\"3\" nbTuples=\"0\" semantics=\"supports\"/>"
      "</relations><constraints nbConstraints=\"3\">"
      "<constraint name=\"A\" arity=\"3\" scope=\"X Y Z\" reference=\"ALL\"/>"
      "<constraint name=\"N\" arity=\"3\" scope=\"X Y Z\" reference=\"NONE\"/>"
      "<constraint name=\"A2\" arity=\"3\" scope=\"Z Y X\" reference=\"ALL\"/>"
      "</constraints>";
  // Both building modes give three constraints, so this arity-3 supports relation with no tuples
  // is not split into hidden variables.
  for (bool decBin : {false, true}) {
    SCOPED_TRACE(decBin);
    Built b;
    build(b, instance(D3, XYZ, body), decBin);
    ASSERT_EQ(b.cons.size(), 3u);
    // A and A2 share one relation object even though A2's scope is permuted.
    EXPECT_EQ(b.cons[0]->getRelation(), b.cons[2]->getRelation());
    for (std::vector<int> t : {std::vector<int>{0, 0, 0}, std::vector<int>{2, 1, 0}}) {
      // A conflicts relation with no tuples accepts every tuple, and a supports relation with none
      // accepts no tuple.
      EXPECT_TRUE(accepts(b.cons[0], t));
      EXPECT_FALSE(accepts(b.cons[1], t));
    }
  }
}

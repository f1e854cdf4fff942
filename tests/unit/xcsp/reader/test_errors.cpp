// Inputs the reader must reject, each with its message: the checks of the
// tag machine beyond the fixtures of fixtures/bad/, and the inputs whose
// handling is the reader's own choice (over-long tuples, unmatched brackets,
// misplaced roots, intervals with an empty bound).

#include <gtest/gtest.h>

#include "unit/xcsp/ReaderHarness.h"

using namespace vantor_test;

namespace {

// Three variables X, Y, Z over D = 0..2; the test text follows.
const std::string prelude =
    "<instance><domains nbDomains='1'><domain name='D' nbValues='3'>0..2</domain></domains>"
    "<variables nbVariables='3'><variable name='X' domain='D'/><variable name='Y' domain='D'/>"
    "<variable name='Z' domain='D'/></variables>";

// Builds a complete document from the prelude plus one relation R in a relations section that
// announces one relation. The caller supplies the relation's attributes and its tuple text, so
// each case changes only the part it tests.
std::string relation(const std::string& attributes, const std::string& tuples) {
  return prelude + "<relations nbRelations='1'><relation name='R' " + attributes + ">" + tuples +
         "</relation></relations></instance>";
}

// Builds a complete document from the prelude plus one constraint C of arity 3 over X Y Z that
// refers to the given name. The content goes straight inside <constraint>, so the caller writes
// the <parameters> element itself, or puts something else there, as integer_as_parameters does
// with a bare <i>.
std::string params(const std::string& reference, const std::string& content) {
  return prelude +
         "<constraints nbConstraints='1'><constraint name='C' arity='3' scope='X Y Z' "
         "reference='" +
         reference + "'>" + content + "</constraint></constraints></instance>";
}

// One row of the table. The name is used twice, as the test's name and by PrintTo. The document is
// passed to readDocument, and the message is compared character by character with the reader's
// error.
struct ErrorCase {
  // Test names allow only letters, digits and underscores, so every name in the table is written
  // that way.
  const char* name;
  // A whole document. The error cases never add text around it.
  std::string xml;
  // The exact text of the exception the reader must raise. A message that differs in any character
  // fails the test.
  const char* message;
};

// Googletest finds this overload by argument-dependent lookup when it prints a parameter value.
// Failure reports then show the case name and not the whole XML document.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Hard relation of two 2-value tuples. Conflicts semantics admits no costs, so any ':' in its text
// is an error, as cost_in_hard_relation shows.
const std::string hard2 = "arity='2' nbTuples='2' semantics='conflicts'";
// Soft relation of two 2-value tuples. A cost may stand only before a tuple's values, as in
// "4294967296:1 1". In "1 2:3 4" the colon comes after two values and is rejected.
const std::string soft2 = "arity='2' nbTuples='2' semantics='soft' defaultCost='1'";

// Each case expects one exact message, the first fault the reader meets. In domain_interval_bound
// the lower bound 4294967295 is reported, not 4294967296. In huge_arity_one_value the lone value
// gives the incomplete-tuple message rather than a count mismatch. In relation_no_name the arity
// and nbTuples are present, so the missing name is reached. A non-integer count gets the same
// message as a missing one ('two', '1 2'). Negative arity gets "arity must be >0", unlike the
// "negative count" of other counts.
std::vector<ErrorCase> errorCases() {
  // In integer_then_name "12abc" reads as the integer 12 followed by the name abc, so the fault is
  // the undefined symbol. nesting_too_deep opens 1001 brackets, so the depth limit is at most
  // 1000. In bracket_closing_outside_its_element a '[' opened inside <list> must close inside that
  // element. In conventional_dict_without_order the abridged {1 X} is refused under allDifferent,
  // while weightedSum reads {c V} as /coef c /var V.
  return {
      // Relation tuples.
      {"incomplete_last_tuple", relation(hard2, "1 2|3"), "last tuple is incomplete !"},
      {"empty_tuple", relation(hard2, "1 2||3 4"), "unexpected pipe ('|') in relation"},
      {"leading_pipe", relation(hard2, "|1 2|3 4"), "unexpected pipe ('|') in relation"},
      {"cost_in_hard_relation", relation(hard2, "10:1 2|0 0"),
       "unexpected colon (':') in relation"},
      {"cost_after_two_values", relation(soft2, "1 2:3 4|0 0"),
       "unexpected colon (':') in relation"},
      {"tuple_longer_than_arity", relation(hard2, "1 2 3|4 5"),
       "tuple has more values than the relation's arity"},
      {"huge_arity_one_value",
       relation("arity='2000000000' nbTuples='0' semantics='supports'", "5"),
       "last tuple is incomplete !"},
      {"bad_tuple_value", relation(hard2, "1 2|3 0x4"), "failed to read integer"},
      {"too_few_tuples", relation(hard2, "1 2"),
       "effective number of tuples doesn't match the announced number"},
      {"text_in_relations", prelude + "<relations nbRelations='0'>x</relations></instance>",
       "<relations> tag should not have meaningful text"},
      {"element_in_relation", relation(hard2, "1 2<i>3</i>"),
       "this element must not contain any element"},
      // Relation attributes, checked in order.
      {"relation_no_arity", relation("nbTuples='0' semantics='supports'", ""),
       "expected attribute arity for tag <relation>"},
      {"relation_arity_not_integer", relation("arity='two' nbTuples='0' semantics='supports'", ""),
       "expected attribute arity for tag <relation>"},
      {"relation_negative_arity", relation("arity='-1' nbTuples='0' semantics='supports'", ""),
       "arity must be >0"},
      {"relation_no_name",
       prelude +
           "<relations nbRelations='1'><relation arity='1' nbTuples='0' semantics='supports'/>"
           "</relations></instance>",
       "expected attribute name for tag <relation>"},
      {"relation_no_semantics", relation("arity='1' nbTuples='0'", ""),
       "expected attribute semantics for tag <relation>"},
      {"relation_semantics_case", relation("arity='1' nbTuples='0' semantics='Supports'", ""),
       "unknown semantics for tag <relation>"},
      // Integers beyond 32 bits, wherever they are written, and impossible
      // counts: each named with its element.
      {"domain_value_2_pow_32",
       "<instance><domains nbDomains='1'><domain name='D' nbValues='2'>0 "
       "4294967296</domain></domains></instance>",
       "integer 4294967296 out of range in <domain>"},
      {"domain_value_below_int_min",
       "<instance><domains nbDomains='1'><domain name='D' "
       "nbValues='1'>-2147483649</domain></domains></instance>",
       "integer -2147483649 out of range in <domain>"},
      {"domain_interval_bound",
       "<instance><domains nbDomains='1'><domain name='D' "
       "nbValues='2'>4294967295..4294967296</domain></domains></instance>",
       "integer 4294967295 out of range in <domain>"},
      {"domain_value_many_digits",
       "<instance><domains nbDomains='1'><domain name='D' "
       "nbValues='1'>000000000000000000000018446744073709551617</domain></domains></instance>",
       "integer 000000000000000000000018446744073709551617 out of range in <domain>"},
      {"tuple_value_2_pow_32_plus_1", relation(hard2, "4294967297 2|0 0"),
       "integer 4294967297 out of range in <relation>"},
      {"tuple_value_below_int_min", relation(hard2, "0 0|1 -2147483649"),
       "integer -2147483649 out of range in <relation>"},
      {"tuple_value_many_digits", relation(hard2, "0 0|1 123456789012345678901234"),
       "integer 123456789012345678901234 out of range in <relation>"},
      {"tuple_value_twenty_digits", relation(hard2, "0 0|1 18446744073709551617"),
       "integer 18446744073709551617 out of range in <relation>"},
      {"cost_out_of_range", relation(soft2, "4294967296:1 1|2 2"),
       "integer 4294967296 out of range in <relation>"},
      {"i_element_out_of_range",
       params("global:weightedSum", "<parameters>[{1 X}] <eq/> <i>4294967297</i></parameters>"),
       "integer 4294967297 out of range in <i>"},
      {"abridged_coefficient_out_of_range",
       params("global:weightedSum", "<parameters>[{4294967297 X}] <eq/> 4</parameters>"),
       "integer 4294967297 out of range in <dict>"},
      {"abridged_parameter_out_of_range",
       params("global:allDifferent", "<parameters>X 4294967296 Z</parameters>"),
       "integer 4294967296 out of range in <parameters>"},
      {"arity_out_of_range", relation("arity='4294967298' nbTuples='0' semantics='supports'", ""),
       "integer 4294967298 out of range in attribute arity of <relation>"},
      {"constraint_arity_out_of_range",
       prelude + "<constraints nbConstraints='1'><constraint name='C' arity=' 4294967297 ' "
                 "scope='X' reference='global:allDifferent'/></constraints></instance>",
       "integer 4294967297 out of range in attribute arity of <constraint>"},
      {"nbtuples_out_of_range",
       relation("arity='2' nbTuples='4294967296' semantics='supports'", ""),
       "integer 4294967296 out of range in attribute nbTuples of <relation>"},
      {"negative_nbtuples", relation("arity='2' nbTuples='-1' semantics='supports'", ""),
       "negative count -1 in attribute nbTuples of <relation>"},
      {"negative_nbvalues",
       "<instance><domains nbDomains='1'><domain name='D' nbValues='-3'>0</domain></domains>"
       "</instance>",
       "negative count -3 in attribute nbValues of <domain>"},
      {"negative_nbvariables", "<instance><variables nbVariables='-1'/></instance>",
       "negative count -1 in attribute nbVariables of <variables>"},
      {"negative_nbconstraints", "<instance><constraints nbConstraints='-2'/></instance>",
       "negative count -2 in attribute nbConstraints of <constraints>"},
      // Domains.
      {"interval_without_lower_bound",
       "<instance><domains nbDomains='1'><domain name='D' "
       "nbValues='3'>..5</domain></domains></instance>",
       "missing bound in domain interval ..5"},
      {"interval_without_upper_bound",
       "<instance><domains nbDomains='1'><domain name='D' nbValues='3'>1 "
       "5..</domain></domains></instance>",
       "missing bound in domain interval 5.."},
      {"domains_without_count", "<instance><domains/></instance>",
       "expected attribute nbDomains for tag <domains>"},
      {"domain_without_name",
       "<instance><domains nbDomains='1'><domain nbValues='1'>0</domain></domains></instance>",
       "expected attribute name for tag <domain>"},
      {"variable_without_name",
       "<instance><variables nbVariables='1'><variable domain='D'/></variables></instance>",
       "expected attribute name for tag <variable>"},
      {"variable_without_domain",
       "<instance><variables nbVariables='1'><variable name='X'/></variables></instance>",
       "expected attribute domain for tag <variable>"},
      {"relations_without_count", "<instance><relations/></instance>",
       "expected attribute nbRelation for tag <relations>"},
      {"predicates_bad_count", "<instance><predicates nbPredicates='1 2'/></instance>",
       "expected attribute nbPredicate for tag <predicates>"},
      {"predicate_without_name",
       "<instance><predicates nbPredicates='1'><predicate/></predicates></instance>",
       "expected attribute name for tag <predicate>"},
      {"constraints_without_count", "<instance><constraints/></instance>",
       "expected attribute nbConstraints for tag <constraints>"},
      {"constraint_without_arity",
       prelude + "<constraints nbConstraints='1'><constraint name='C' scope='X' "
                 "reference='global:allDifferent'/></constraints></instance>",
       "expected attribute arity for tag <constraint>"},
      {"constraint_without_name",
       prelude + "<constraints nbConstraints='1'><constraint arity='1' scope='X' "
                 "reference='global:allDifferent'/></constraints></instance>",
       "expected attribute name for tag <constraint>"},
      {"constraint_without_reference",
       prelude + "<constraints nbConstraints='1'><constraint name='C' arity='1' scope='X'/>"
                 "</constraints></instance>",
       "expected attribute reference for tag <constraint>"},
      {"global_prefix_alone",
       prelude + "<constraints nbConstraints='1'><constraint name='C' arity='1' scope='X' "
                 "reference='GLOBAL:'/></constraints></instance>",
       "symbol GLOBAL: is undefined"},
      // Texts and elements where none may stand.
      {"text_in_instance", "<instance>hello</instance>",
       "<instance> tag should not have meaningful text"},
      {"text_in_variables", "<instance><variables nbVariables='0'>x</variables></instance>",
       "<variables> tag should not have meaningful text"},
      {"text_in_predicates", "<instance><predicates nbPredicates='0'>x</predicates></instance>",
       "<predicates> tag should not have meaningful text"},
      {"text_in_constraints", "<instance><constraints nbConstraints='0'>x</constraints></instance>",
       "<constraints> tag should not have meaningful text"},
      {"element_in_presentation", "<instance><presentation><domains/></presentation></instance>",
       "this element must not contain any element"},
      {"element_in_formal_parameters",
       "<instance><predicates nbPredicates='1'><predicate name='P'><parameters>int X<i>1</i>"
       "</parameters></predicate></predicates></instance>",
       "this element must not contain any element"},
      {"text_in_expression",
       "<instance><predicates nbPredicates='1'><predicate name='P'><parameters>int X</parameters>"
       "<expression>X<functional>X</functional></expression></predicate></predicates></instance>",
       "<expression> tag should not have meaningful text"},
      // Roots that need a parent.
      {"expression_root", "<expression><functional>eq(X,1)</functional></expression>",
       "unexpected <expression> tag"},
      {"parameters_root", "<parameters>int X</parameters>", "unexpected <parameters> tag"},
      {"functional_root", "<functional>eq(1,1)</functional>",
       "tag has no parent but it should have one"},
      {"presentation_root", "<presentation name='x'/>", "tag has no parent but it should have one"},
      {"variable_in_domains",
       "<instance><domains nbDomains='1'><variable name='X' domain='D'/></domains></instance>",
       "wrong parent for tag"},
      // Constraint parameters at the end of the constraint.
      {"two_parameter_lists",
       params("global:allDifferent", "<parameters>X</parameters><parameters>Y</parameters>"),
       "internal error while handling constraint parameters"},
      {"integer_as_parameters", params("global:allDifferent", "<i>5</i>"),
       "constraint parameters doesn't appear to be a list"},
      // Brackets of the abridged notation.
      {"closing_bracket_alone", params("global:allDifferent", "<parameters>X ] Y</parameters>"),
       "unmatched ']' or '}' in parameters"},
      {"closing_brace_alone", params("global:allDifferent", "<parameters>}</parameters>"),
       "unmatched ']' or '}' in parameters"},
      {"closing_bracket_ends_list_element",
       params("global:allDifferent", "<parameters><list>X ]</list></parameters>"),
       "unmatched ']' or '}' in parameters"},
      {"bracket_closing_outside_its_element",
       params("global:allDifferent", "<parameters><list>[X</list>]</parameters>"),
       "missing ']' or '}' in parameters"},
      {"unclosed_bracket", params("global:allDifferent", "<parameters>[X [Y]</parameters>"),
       "missing ']' or '}' in parameters"},
      {"nesting_too_deep",
       params("global:allDifferent",
              "<parameters>" + std::string(1001, '[') + std::string(1001, ']') + "</parameters>"),
       "lists and dictionaries nested too deeply in parameters"},
      // Dictionary keys.
      {"key_outside_dictionary", params("global:allDifferent", "<parameters>/coef 3</parameters>"),
       "dictionary key outside a dictionary"},
      {"key_in_list", params("global:allDifferent", "<parameters>[ /a X ]</parameters>"),
       "dictionary key outside a dictionary"},
      {"key_as_value", params("global:weightedSum", "<parameters>[{/a /coef /var X}]</parameters>"),
       "missing key in dictionary"},
      {"first_key_without_value",
       params("global:weightedSum", "<parameters>[{/coef /var X}] <eq/> 1</parameters>"),
       "missing key in dictionary"},
      {"last_key_without_value",
       params("global:weightedSum", "<parameters>[{/coef 1 /var}] <eq/> 1</parameters>"),
       "missing key in dictionary"},
      {"element_key_without_value",
       params("global:weightedSum",
              "<parameters><dict><entry key='coef'/><entry key='var'><var name='X'/></entry>"
              "</dict></parameters>"),
       "missing key in dictionary"},
      {"entry_without_key",
       params("global:weightedSum", "<parameters><dict><entry>1</entry></dict></parameters>"),
       "expected attribute key for tag <entry>"},
      // Values.
      {"var_without_name", params("global:allDifferent", "<parameters><var/></parameters>"),
       "expected attribute name for tag <var>"},
      {"var_undefined", params("global:allDifferent", "<parameters><var name='W'/></parameters>"),
       "symbol W is undefined"},
      {"text_in_var",
       params("global:allDifferent", "<parameters><var name='X'>Y</var></parameters>"),
       "<var> tag should not have meaningful text"},
      {"blank_i", params("global:allDifferent", "<parameters><i> </i></parameters>"),
       "invalid integer in <i> element"},
      {"text_in_list", params("global:allDifferent", "<parameters><list>X @</list></parameters>"),
       "<list> tag should not have meaningful text"},
      {"text_in_dict", params("global:weightedSum", "<parameters><dict>1 X #</dict></parameters>"),
       "<dict> tag should not have meaningful text"},
      {"text_in_entry",
       params("global:weightedSum",
              "<parameters><dict><entry key='a'>?</entry></dict></parameters>"),
       "<entry> tag should not have meaningful text"},
      {"text_in_nil", params("global:cumulative", "<parameters><nil>x</nil></parameters>"),
       "<nil/> tag must not have any text"},
      {"variable_cut_at_dot", params("global:allDifferent", "<parameters>X.5</parameters>"),
       "<parameters> tag should not have meaningful text"},
      {"integer_then_name", params("global:allDifferent", "<parameters>12abc</parameters>"),
       "symbol abc is undefined"},
      {"conventional_dict_without_order",
       params("global:allDifferent", "<parameters>{1 X}</parameters>"),
       "no conventional key order defined for this dictionary"},
  };
}

// Fixture for a value-parameterized test over the ErrorCase table. It has no state of its own.
class ReaderError : public testing::TestWithParam<ErrorCase> {};

// Runs each document from the table through readDocument and checks how the run stops.
TEST_P(ReaderError, StopsWithMessage) {
  // readDocument returns the error text, the recorded calls and the captured standard output
  // together.
  ReadResult r = readDocument(GetParam().xml);
  // ASSERT ends the test here, so the message checks below never run on a document that was read
  // through. The failure report shows the whole transcript, to find where reading went on.
  ASSERT_TRUE(r.failed) << r.transcript();
  // Compares the whole message, not a prefix. Any change in the wording breaks the matching row.
  EXPECT_EQ(GetParam().message, r.error);
  // find returning 0 means standard output starts with the line report. Every error therefore also
  // prints "Exception at line " before the exception leaves the reader.
  EXPECT_EQ(0u, r.out.find("Exception at line ")) << r.out;
}

// Builds the suite from the table when the program starts, one test per row.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderError, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                           // Uses the row's name as the test's name. This needs names that are
                           // unique within the table and made only of letters, digits and
                           // underscores.
                           return std::string(info.param.name);
                         });

}  // namespace

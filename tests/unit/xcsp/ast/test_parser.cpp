// The prefix expression parser: accepted texts, errors and resolution of
// identifiers against the name table.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "ast_test_util.h"

using namespace asttest;

namespace {

// The result column holds either a printed tree or an error text, because outcome turns both into
// one string.
struct ParseCase {
  const char* text;
  const char* result;  // prefix form of the tree, or the error message
};

// Parsed with the table X:0 Y:1 Z:2.
const ParseCase parseCases[] = {
    {"eq(X,add(Y,1))", "eq(X/$0,add(Y/$1,1))"},
    {"eq( X , add( Y ,1))", "eq(X/$0,add(Y/$1,1))"},
    {" \t\n eq (X,\r\n  1)\f\v ", "eq(X/$0,1)"},
    {"-3", "-3"},
    {"+3", "3"},
    {"3abc", "3"},
    {"-", "0"},
    {"", "0"},
    {"_X", "0"},
    {"-2147483648", "-2147483648"},
    {"2147483647", "2147483647"},
    {"000000000000000000012", "12"},
    {"true", "true"},
    {"false", "false"},
    // Missing and empty arguments.
    {"add(X)", "add(X/$0,)"},
    {"add(,X)", "add(0,X/$0)"},
    {"neg()", "neg(0)"},
    {"if(X,,)", "if(X/$0,0,0)"},
    // Text after a call is ignored unless it opens another call.
    {"add(X,Y)junk", "add(X/$0,Y/$1)"},
    {"add(X,neg(Y)junk)", "add(X/$0,neg(Y/$1))"},
    {"add(X,Y),", "add(X/$0,Y/$1)"},
    // Errors.
    {"neg(X,Y)", "incorrect argument number"},
    {"abs(X,)", "incorrect argument number"},
    {"add(X,Y", "unbalanced parentheses"},
    {"add(X,Y))", "unbalanced parentheses"},
    {"add(X,neg(Y)", "unbalanced parentheses"},
    {"plus(X,Y)", "unknown function symbol"},
    {"ADD(X,Y)", "unknown function symbol"},
    {"(X)", "unknown function symbol"},
    {"add(X,(Y))", "unknown function symbol"},
    {"add(X,Y)(", "unknown function symbol"},
    {"add(X,Y)mul(X,Y)", "unknown function symbol"},
    {"add(X,neg(Y)(Z))", "unknown function symbol"},
    {"Q", "undefined variable found in expression"},
    {"eq(X,add(Q,1))", "undefined variable found in expression"},
    {"x", "undefined variable found in expression"},
    // Each argument is read when its comma or parenthesis is reached, and
    // the nesting is checked at the end.
    {"add(Q,Y", "undefined variable found in expression"},
    {"add(X,sub(Q,Y", "unbalanced parentheses"},
    {"neg(X,Q)", "undefined variable found in expression"},
    {"add(plus(X),Y", "unknown function symbol"},
    {"add(X,sub(plus(X),Y", "unbalanced parentheses"},
    // Integers that do not fit.
    {"2147483648", "integer constant out of range in expression"},
    {"-2147483649", "integer constant out of range in expression"},
    {"add(X,99999999999999999999999)", "integer constant out of range in expression"},
};

// Only runtime_error is caught; any other exception escapes and fails the test instead of being
// compared.
std::string outcome(const std::string& text, const VariableInfo* table) {
  try {
    return form(*parse(text, table), PREFIX);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

TEST(PrefixParser, TableOfTexts) {
  VariableInfo t = xyzTable();
  for (const ParseCase& c : parseCases) {
    SCOPED_TRACE(c.text);
    // SCOPED_TRACE names the failing input, since every row runs on the same line.
    EXPECT_EQ(outcome(c.text, &t), c.result);
  }
}

TEST(PrefixParser, TreeStructureAndIds) {
  VariableInfo t = xyzTable();
  std::unique_ptr<AST> a = parse("eq(X,add(Y,1))", &t);
  ASSERT_EQ(a->getType(), F_EQ);
  ASSERT_EQ(a->nbArg(), 2);
  EXPECT_TRUE(a->isOperator());
  EXPECT_EQ((*a)[0].getVarName(), "X");
  EXPECT_EQ((*a)[0].getVarId(), 0);
  const AST& add = (*a)[1];
  EXPECT_EQ(add.getType(), F_ADD);
  EXPECT_EQ(add[0].getVarName(), "Y");
  EXPECT_EQ(add[0].getVarId(), 1);
  EXPECT_TRUE(add[1].isInteger());
  EXPECT_EQ(add[1].getInteger(), 1);
  // The dynamic_cast checks the concrete class that was built, not just its type tag.
  EXPECT_EQ(dynamic_cast<const FunctionAdd*>(&add) != nullptr, true);
}

// With no table every identifier, lowercase ones included, becomes a variable of id -1. With a
// table, "true" still parses as a Boolean even though the table lists it, and names missing from
// the table are errors until unsetVarInfo clears the pointer.
TEST(PrefixParser, NameTable) {
  ExpressionParser<DefaultASTFactory> p;
  // Without a table every identifier is a variable of id -1.
  std::unique_ptr<AST> a(p.prefixParser("ne(Anything,x1)"));
  EXPECT_EQ(form(*a, PREFIX), "ne(Anything/$-1,x1/$-1)");

  VariableInfo t;
  t["B"].id = 7;
  t["true"].id = 3;
  p.setVarInfo(&t);
  a.reset(p.prefixParser("and(B,true)"));
  EXPECT_EQ(form(*a, PREFIX), "and(B/$7,true)");
  EXPECT_TRUE((*a)[1].isBoolean());
  // The node is deleted inside the lambda so that nothing leaks if parsing returns instead of
  // throwing.
  EXPECT_EQ(errorOf([&] { delete p.prefixParser("A"); }), "undefined variable found in expression");

  p.unsetVarInfo();
  a.reset(p.prefixParser("A"));
  EXPECT_EQ(a->getVarId(), -1);
  EXPECT_EQ(p.varInfo, nullptr);
}

// Prototype i must have type F_NEG + i, so the names below follow the NodeType order. makeNode
// must produce a new node of the same dynamic class with every argument slot null.
TEST(PrefixParser, PrototypesInOrder) {
  ExpressionParser<DefaultASTFactory> p;
  const char* names[] = {"neg", "abs", "add", "sub", "mul", "div", "mod", "pow",
                         "if",  "min", "max", "eq",  "ne",  "ge",  "gt",  "le",
                         "lt",  "not", "and", "or",  "xor", "iff"};
  // neg, abs and not take one argument, if takes three, and every other function takes two.
  const int arity[] = {1, 1, 2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2};
  ASSERT_EQ(p.functionList.size(), 22u);
  for (int i = 0; i < 22; ++i) {
    SCOPED_TRACE(names[i]);
    ASTAbstractFunction* proto = p.functionList[i];
    EXPECT_STREQ(proto->prefixSymbol, names[i]);
    EXPECT_EQ(proto->getType(), NodeType(F_NEG + i));
    EXPECT_EQ(proto->nbArg(), arity[i]);
    EXPECT_EQ(p.findPrefixFunction(names[i]), proto);
    std::unique_ptr<ASTAbstractFunction> n(proto->makeNode());
    const AST& made = *n;
    const AST& prototype = *proto;
    EXPECT_EQ(typeid(made), typeid(prototype));
    for (int k = 0; k < n->nbarg; ++k) EXPECT_EQ(n->args[k], nullptr);
  }
  EXPECT_EQ(p.findPrefixFunction("plus"), nullptr);
  EXPECT_EQ(p.findPrefixFunction("Add"), nullptr);
  // Lookup needs the whole name with the same case, so a prefix such as "ad" or an empty name
  // finds nothing.
  EXPECT_EQ(p.findPrefixFunction("ad"), nullptr);
  EXPECT_EQ(p.findPrefixFunction(""), nullptr);
}

TEST(PrefixParser, RecursiveParserKeepsBlanksAtTopLevel) {
  ExpressionParser<DefaultASTFactory> p;
  // Blanks around the arguments are accepted, but a blank between the name and "(" makes "add " an
  // unknown symbol.
  std::unique_ptr<AST> a(p.recursivePrefixParser("add( X , 1 )"));
  EXPECT_EQ(form(*a, PREFIX), "add(X/$-1,1)");
  EXPECT_EQ(errorOf([&] { delete p.recursivePrefixParser("add (X,1)"); }),
            "unknown function symbol");
}

// Builds depth copies of open, then the leaf, then depth closing parentheses; for example,
// ("neg(", 2, "7") gives "neg(neg(7))".
std::string nested(const char* open, int depth, const char* leaf) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += leaf;
  s += std::string(depth, ')');
  return s;
}

TEST(PrefixParser, DeepNesting) {
  const int limit = ExpressionParser<DefaultASTFactory>::maxNesting;
  // The deepest accepted tree can be printed, evaluated, copied and freed.
  std::unique_ptr<AST> a = parse(nested("neg(", limit, "7"));
  MapValuation v;
  // Each neg flips the sign, so an odd depth yields -7.
  EXPECT_EQ(a->value(v), limit % 2 ? -7 : 7);
  // Each level adds "neg(" and ")", which is five characters, plus the one-character leaf; for
  // example, depth 3 gives "neg(neg(neg(7)))", which is 16 characters.
  EXPECT_EQ(form(*a, PREFIX).size(), 5u * limit + 1);
  EXPECT_FALSE(form(*a, MATHML).empty());
  deleteCTree(a->makeCTree());

  // One level past maxNesting is rejected, and so is a deep chain of two-argument calls.
  EXPECT_EQ(outcome(nested("neg(", limit + 1, "7"), nullptr),
            "expression nested too deeply (more than 1000 levels)");
  EXPECT_EQ(outcome(nested("add(1,", 200000, "7"), nullptr),
            "expression nested too deeply (more than 1000 levels)");
  // Unclosed calls are reported without descending into them.
  EXPECT_EQ(outcome(std::string(500000, '('), nullptr), "unknown function symbol");
  EXPECT_EQ(outcome("neg(" + std::string(500000, '('), nullptr), "unbalanced parentheses");
}

std::string balanced(int depth) {
  // Builds a complete tree of "and" calls with 2^depth leaves of eq(X,0).
  return depth == 0 ? "eq(X,0)" : "and(" + balanced(depth - 1) + "," + balanced(depth - 1) + ")";
}

TEST(PrefixParser, LargeBalancedExpression) {
  VariableInfo t = xyzTable();
  std::string text = balanced(15);  // 32768 leaves
  std::unique_ptr<AST> a = parse(text, &t);
  // X is 0, so every eq(X,0) holds and the conjunction evaluates to 1.
  MapValuation v({{0u, 0}});
  EXPECT_EQ(a->value(v), 1);
  std::string expected;
  // The text has no blanks, so the printed form equals the input with "/$0" added after each X.
  for (char c : text) {
    expected += c;
    if (c == 'X') expected += "/$0";
  }
  EXPECT_EQ(form(*a, PREFIX), expected);
}

// A literal reading of the parsing rules, one substring per argument, to
// compare the parser with on arbitrary texts.
class ReferenceParser {
 public:
  // Used only to look up prototypes by name and to make fresh nodes from them.
  ExpressionParser<DefaultASTFactory> protos;
  // Must point to a table before parse is called; it is dereferenced for each identifier.
  const VariableInfo* table;

  // Scans once while counting depth. At depth 0, a "(" takes all the text before it as the
  // function name. At depth 1, each "," or ")" ends an argument, which is parsed recursively from
  // its own substring. For example, in "add(X,Y)junk" the text "junk" is skipped, while in
  // "add(X,Y)(" the lookup of "add(X,Y)" fails.
  AST* parse(const std::string& f) {
    int depth = 0, counter = 0;
    std::unique_ptr<ASTAbstractFunction> node;
    size_t start = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      char c = f[i];
      if (c == '(') {
        if (depth == 0) {
          ASTAbstractFunction* proto = protos.findPrefixFunction(f.substr(0, i));
          if (!proto) throw std::runtime_error("unknown function symbol");
          node.reset(proto->makeNode());
          start = i + 1;
          depth = 1;
        } else {
          ++depth;
        }
      } else if ((c == ',' || c == ')') && depth == 1) {
        std::unique_ptr<AST> arg(parse(f.substr(start, i - start)));
        // Released only after setArg succeeds, so an argument past the arity, as in "neg(X,Y)", is
        // still freed by arg when the call throws.
        node->setArg(counter++, arg.get());
        arg.release();
        start = i + 1;
        if (c == ')') depth = 0;
      } else if (c == ')') {
        --depth;
      }
    }
    // Balance is checked after the scan, so an error inside an argument already read wins; for
    // example, "add(Q,Y" reports the undefined Q.
    if (depth != 0) throw std::runtime_error("unbalanced parentheses");
    if (node) return node.release();
    if (f.empty() || !isalpha(static_cast<unsigned char>(f[0])))
      return new ASTInteger(atoi(f.c_str()));
    // The literals true and false are checked before the table lookup.
    if (f == "true" || f == "false") return new ASTBoolean(f == "true");
    auto it = table->find(f);
    if (it == table->end()) throw std::runtime_error("undefined variable found in expression");
    return new ASTVar(f, it->second.id);
  }
};

// Random texts of 1 to 14 pieces from a fixed seed must give the same printed tree or message as
// the literal reading. The repeated "," and ")" pieces are drawn more often, and requiring over
// 1000 accepted texts ensures that not all comparisons are errors.
TEST(PrefixParser, AgreesWithLiteralReadingOnRandomTexts) {
  const char* pieces[] = {"add(", "neg(", "if(", "eq(", "X", "Y", "Q",    "1",   "-",
                          ",",    ",",    ")",   ")",   ")", "(", "true", "neg", "2"};
  VariableInfo t = xyzTable();
  ReferenceParser ref;
  ref.table = &t;
  std::mt19937 rng(12345);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    int n = 1 + rng() % 14;
    for (int i = 0; i < n; ++i) s += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    std::string expected;
    try {
      expected = form(*std::unique_ptr<AST>(ref.parse(s)), PREFIX);
      ++accepted;
    } catch (const std::runtime_error& e) {
      expected = e.what();
    }
    ASSERT_EQ(outcome(s, &t), expected) << "text: " << s;
  }
  EXPECT_GT(accepted, 1000);
}

}  // namespace

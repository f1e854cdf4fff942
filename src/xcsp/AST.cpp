/*
 * Implements the syntax-tree node classes: typed accessors on the base, four text renderings,
 * evaluation under a VariableValuation, and conversion to flat C nodes built with malloc/calloc.
 * The base accessors downcast with dynamic_cast and turn a mismatch into a std::runtime_error, so
 * a caller asking the wrong node kind gets an exception, not a null. Lists and dicts render and
 * convert by recursing into each child, so one call on the root covers the whole tree, and they
 * own their children and delete them in their destructors. Each makeCTree frees its half-built C
 * node through deleteCTree before rethrowing on failure. Symbols, lists, dicts and dict keys throw
 * when evaluated.
 */
#include "xcsp/AST.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace CSPXMLParser {

namespace {

// Every error in this file goes through here as std::runtime_error; [[noreturn]] lets functions
// that end in fail compile without a return statement.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The copy includes the terminating NUL and comes from malloc, so a C tree can release it with
// free; allocation failure becomes std::bad_alloc rather than a null.
char* copyString(const std::string& s) {
  char* c = static_cast<char*>(std::malloc(s.size() + 1));
  if (!c) throw std::bad_alloc();
  std::memcpy(c, s.c_str(), s.size() + 1);
  return c;
}

template <class T>
T* allocNode(NodeType type) {
  // calloc zeroes the whole node, so counters such as size and pointers such as items start at 0
  // and null; the cleanup paths of makeCTree rely on this when freeing a half-built node.
  T* n = static_cast<T*>(std::calloc(1, sizeof(T)));
  if (!n) throw std::bad_alloc();
  n->type = type;
  return n;
}

// Only the seven symbolic constants have a text; any other node type throws "unimplemented".
const char* symbolText(NodeType t) {
  switch (t) {
    case SYMB_NIL:
      return "nil";
    case SYMB_EQ:
      return "==";
    case SYMB_NE:
      return "!=";
    case SYMB_GE:
      return ">=";
    case SYMB_GT:
      return ">";
    case SYMB_LE:
      return "<=";
    case SYMB_LT:
      return "<";
    default:
      fail("unimplemented");
  }
}

}  // namespace

// Reads an optional sign and then decimal digits, stopping at the first non-digit; an empty or
// sign-only range gives 0.
int readIntegerConstant(const char* beg, const char* end) {
  const char* p = beg;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  long long v = 0;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // The loop allows a magnitude of 2147483648 so that "-2147483648" (INT_MIN) parses, and
    // stopping there also keeps the long long from growing with long inputs.
    if (v > 2147483648LL) fail("integer constant out of range in expression");
  }
  if (negative) v = -v;
  // Only the unsigned case can exceed INT_MAX here: "+2147483648" passes the loop check, is not
  // negated, and is rejected here.
  if (v > INT_MAX) fail("integer constant out of range in expression");
  return static_cast<int>(v);
}

// ---------------------------------------------------------------- AST

const AST& AST::getArg(int) const { fail("request for an non existing child of an AST node"); }

void AST::expression(std::ostream& s, Syntax syntax) const {
  switch (syntax) {
    // TREE has no text form of its own, so a text request for it gets the prefix notation.
    case TREE:
    case PREFIX:
      prefixExpression(s);
      break;
    case INFIX_C:
      infixExpression(s);
      break;
    case POSTFIX:
      postfixExpression(s);
      break;
    case MATHML:
      mathmlExpression(s);
      break;
    default:
      fail("undefined syntax for an expressioin");
  }
}

void AST::mathmlExpression(std::ostream& s) const {
  s << "<math>\n";
  mathmlExpressionRec(s);
  s << "</math>\n";
}

// A node that is not a dictionary answers false instead of throwing.
bool AST::hasKey(const std::string& key) const { return isDict() && dict().hasKey(key); }

const std::string& AST::getVarName() const {
  const ASTVar* v = dynamic_cast<const ASTVar*>(this);
  if (!v) fail("node is not a variable");
  return v->name;
}

int AST::getVarId() const {
  const ASTVar* v = dynamic_cast<const ASTVar*>(this);
  if (!v) fail("node is not a variable");
  return v->id;
}

int AST::getInteger() const {
  const ASTInteger* v = dynamic_cast<const ASTInteger*>(this);
  if (!v) fail("node is not an integer");
  return v->val;
}

bool AST::getBoolean() const {
  const ASTBoolean* v = dynamic_cast<const ASTBoolean*>(this);
  if (!v) fail("node is not a Boolean");
  return v->val;
}

const ASTList& AST::list() const {
  const ASTList* l = dynamic_cast<const ASTList*>(this);
  if (!l) fail("node is not a list");
  return *l;
}

// Reuses the const check and only strips constness; this is fine because the object itself is
// non-const here.
ASTList& AST::list() { return const_cast<ASTList&>(static_cast<const AST*>(this)->list()); }

const ASTDict& AST::dict() const {
  const ASTDict* d = dynamic_cast<const ASTDict*>(this);
  if (!d) fail("node is not a dictionary");
  return *d;
}

ASTDict& AST::dict() { return const_cast<ASTDict&>(static_cast<const AST*>(this)->dict()); }

const AST& AST::operator[](const std::string& key) const { return dict().getArg(key); }

// ---------------------------------------------------------------- ASTVar

FunctionValue ASTVar::value(const VariableValuation& valuation) const {
  // The id is cast to unsigned because the valuation is indexed that way; the id is not checked
  // here.
  return valuation.getVarValue(static_cast<unsigned>(id));
}

// Prefix form is name/$id; the postfix form reuses it.
void ASTVar::prefixExpression(std::ostream& s) const { s << name << "/$" << id; }
// Infix form names the variable only by its id, as an index into parm.
void ASTVar::infixExpression(std::ostream& s) const { s << "parm[" << id << ']'; }
void ASTVar::postfixExpression(std::ostream& s) const { prefixExpression(s); }
void ASTVar::mathmlExpressionRec(std::ostream& s) const { s << "  <ci>" << name << "</ci>\n"; }
void ASTVar::setArg(int, AST*) { fail("a variable cannot have any argument"); }

C_AST* ASTVar::makeCTree() const {
  C_AST_VarNode* n = allocNode<C_AST_VarNode>(VAR);
  n->idVar = id;
  try {
    // If copying the name fails, the node is freed before the exception goes on, so nothing leaks.
    n->varName = copyString(name);
  } catch (...) {
    std::free(n);
    throw;
  }
  return reinterpret_cast<C_AST*>(n);
}

// ---------------------------------------------------------------- constants

FunctionValue ASTInteger::value(const VariableValuation&) const { return val; }
void ASTInteger::prefixExpression(std::ostream& s) const { s << val; }
void ASTInteger::infixExpression(std::ostream& s) const { s << val; }
void ASTInteger::postfixExpression(std::ostream& s) const { s << val; }
void ASTInteger::mathmlExpressionRec(std::ostream& s) const { s << "  <cn>" << val << "</cn>\n"; }
void ASTInteger::setArg(int, AST*) { fail("a constant cannot have any argument"); }

C_AST* ASTInteger::makeCTree() const {
  C_AST_CstNode* n = allocNode<C_AST_CstNode>(CST_INT);
  n->val = val;
  return reinterpret_cast<C_AST*>(n);
}

// Booleans evaluate as 1 for true and 0 for false.
FunctionValue ASTBoolean::value(const VariableValuation&) const { return val ? 1 : 0; }
void ASTBoolean::prefixExpression(std::ostream& s) const { s << (val ? "true" : "false"); }
void ASTBoolean::infixExpression(std::ostream& s) const { prefixExpression(s); }
void ASTBoolean::postfixExpression(std::ostream& s) const { prefixExpression(s); }
void ASTBoolean::mathmlExpressionRec(std::ostream& s) const {
  s << (val ? "  <true/>\n" : "  <false/>\n");
}
void ASTBoolean::setArg(int, AST*) { fail("a constant cannot have any argument"); }

C_AST* ASTBoolean::makeCTree() const {
  C_AST_CstNode* n = allocNode<C_AST_CstNode>(CST_BOOL);
  n->val = val ? 1 : 0;
  return reinterpret_cast<C_AST*>(n);
}

// ---------------------------------------------------------------- ASTSymb

FunctionValue ASTSymb::value(const VariableValuation&) const {
  fail("no valuation defined for a symbolic constant");
}
const AST& ASTSymb::getArg(int) const { fail("abstract method called"); }
void ASTSymb::prefixExpression(std::ostream& s) const { s << symbolText(cst); }
void ASTSymb::infixExpression(std::ostream& s) const { s << symbolText(cst); }
void ASTSymb::postfixExpression(std::ostream& s) const { s << symbolText(cst); }
void ASTSymb::mathmlExpressionRec(std::ostream&) const { fail("unimplemented"); }
void ASTSymb::setArg(int, AST*) { fail("abstract method called"); }
// A bare C node whose type is the symbol kind itself carries the whole information.
C_AST* ASTSymb::makeCTree() const { return allocNode<C_AST>(cst); }

// ---------------------------------------------------------------- ASTList

ASTList::~ASTList() {
  // The list owns its children; null entries are harmless to delete.
  for (AST* a : list) delete a;
}

void ASTList::clear() {
  for (AST* a : list) delete a;
  // The pointers are dropped after deletion, so the destructor later deletes nothing twice.
  list.clear();
}

FunctionValue ASTList::value(const VariableValuation&) const {
  fail("no valuation defined for a list");
}

const AST& ASTList::getArg(int i) const {
  // A null slot counts as a missing child, just like an out-of-range index.
  if (i < 0 || static_cast<size_t>(i) >= list.size() || !list[i])
    fail("request for an non existing child of an AST node");
  return *list[i];
}

void ASTList::prefixExpression(std::ostream& s) const {
  // For children 1 and variable x with id 3 this writes "[ 1 x/$3 ]"; a null child leaves only its
  // blank.
  s << '[';
  for (const AST* a : list) {
    s << ' ';
    if (a) a->prefixExpression(s);
  }
  s << " ]";
}

void ASTList::infixExpression(std::ostream& s) const {
  s << '[';
  for (const AST* a : list) {
    s << ' ';
    if (a) a->infixExpression(s);
  }
  s << " ]";
}

void ASTList::postfixExpression(std::ostream& s) const {
  s << '[';
  for (const AST* a : list) {
    s << ' ';
    if (a) a->postfixExpression(s);
  }
  s << " ]";
}

void ASTList::mathmlExpressionRec(std::ostream&) const { fail("unimplemented"); }
void ASTList::setArg(int, AST*) { fail("abstract method called"); }

C_AST* ASTList::makeCTree() const {
  C_AST_ListNode* n = allocNode<C_AST_ListNode>(LIST);
  try {
    // At least one slot is allocated, so an empty list still yields a non-null items array, and a
    // null result means only allocation failure.
    n->items = static_cast<C_AST**>(std::calloc(list.size() ? list.size() : 1, sizeof(C_AST*)));
    if (!n->items) throw std::bad_alloc();
    for (const AST* a : list) {
      n->items[n->size] = a ? a->makeCTree() : nullptr;
      // size grows only after a child is stored, so if a child's conversion throws, deleteCTree
      // sees only completed entries.
      ++n->size;
    }
  } catch (...) {
    deleteCTree(reinterpret_cast<C_AST*>(n));
    throw;
  }
  return reinterpret_cast<C_AST*>(n);
}

// ---------------------------------------------------------------- ASTDict

ASTDict::~ASTDict() {
  // The dictionary owns its values and deletes them.
  for (auto& e : dict) delete e.second;
}

FunctionValue ASTDict::value(const VariableValuation&) const {
  fail("no valuation defined for a dict");
}

const AST& ASTDict::getArg(int) const { fail("dictionaries can't be accessed by index"); }
void ASTDict::setArg(int, AST*) { fail("dictionaries can't be accessed by index"); }

const AST& ASTDict::getArg(const std::string& key) const {
  auto it = dict.find(key);
  // A key mapped to null is reported like an absent key.
  if (it == dict.end() || !it->second) fail("couldn't find key in dictionary");
  return *it->second;
}

void ASTDict::setArg(const std::string& key, AST* value) {
  // A key can be set only once; a second assignment throws rather than replacing the value.
  if (dict.count(key)) fail("multiple assignments to the same key in dictionary");
  dict.emplace(key, value);
}

void ASTDict::prefixExpression(std::ostream& s) const {
  s << '{';
  for (const auto& e : dict) {
    // Each entry is written as " /key " followed by its value, e.g. "{ /a 1 }".
    s << " /" << e.first << ' ';
    if (e.second) e.second->prefixExpression(s);
  }
  s << " }";
}

void ASTDict::infixExpression(std::ostream& s) const {
  s << '{';
  for (const auto& e : dict) {
    s << " /" << e.first << ' ';
    if (e.second) e.second->infixExpression(s);
  }
  s << " }";
}

void ASTDict::postfixExpression(std::ostream& s) const {
  s << '{';
  for (const auto& e : dict) {
    s << " /" << e.first << ' ';
    if (e.second) e.second->postfixExpression(s);
  }
  s << " }";
}

void ASTDict::mathmlExpressionRec(std::ostream&) const { fail("unimplemented"); }

C_AST* ASTDict::makeCTree() const {
  C_AST_DictNode* n = allocNode<C_AST_DictNode>(DICT);
  try {
    n->items = static_cast<C_AST_DictEntry*>(
        std::calloc(dict.size() ? dict.size() : 1, sizeof(C_AST_DictEntry)));
    if (!n->items) throw std::bad_alloc();
    for (const auto& e : dict) {
      C_AST_DictEntry& item = n->items[n->size];
      ++n->size;  // counted first so that a failure below frees the key
      item.key = copyString(e.first);
      item.value = e.second ? e.second->makeCTree() : nullptr;
    }
  } catch (...) {
    deleteCTree(reinterpret_cast<C_AST*>(n));
    throw;
  }
  return reinterpret_cast<C_AST*>(n);
}

// ---------------------------------------------------------------- ASTDictKey

FunctionValue ASTDictKey::value(const VariableValuation&) const { fail("abstract method called"); }
void ASTDictKey::prefixExpression(std::ostream&) const { fail("abstract method called"); }
void ASTDictKey::infixExpression(std::ostream&) const { fail("abstract method called"); }
void ASTDictKey::postfixExpression(std::ostream&) const { fail("abstract method called"); }
void ASTDictKey::mathmlExpressionRec(std::ostream&) const { fail("abstract method called"); }
void ASTDictKey::setArg(int, AST*) { fail("abstract method called"); }
C_AST* ASTDictKey::makeCTree() const { fail("abstract method called"); }

}  // namespace CSPXMLParser

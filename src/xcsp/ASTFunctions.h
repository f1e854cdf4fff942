/*
 * Declares the base class of function nodes and one subclass per function. The base class stores
 * the fixed-size child array and the notation symbols, and implements child access, all four
 * renderings and the C conversion once for every function. Each subclass adds only value(), which
 * evaluates its children through arg(i, v) and so recurses down the tree, and makeNode(), which
 * returns a fresh heap node of its own class. A node is complete only when every child slot has
 * been filled through setArg.
 */
#pragma once
// Function nodes of the syntax trees: the 22 arithmetic, relational and
// logical functions of predicate expressions.  A function node is made
// argument-less (by its constructor or by makeNode() on a prototype) and
// filled with setArg.  Evaluation is 32-bit int arithmetic where sums,
// differences and products wrap.

#include "xcsp/AST.h"

namespace CSPXMLParser {

// Function nodes differ only in their symbols, arity, node type and evaluation; everything else is
// shared here.
class ASTAbstractFunction : public AST {
 public:
  // The fixed arity; it gives the size of args and the valid range 0..nbarg-1 for getArg and
  // setArg.
  int nbarg;
  AST** args;                // nbarg children, null until set
  const char* prefixSymbol;  // also the name in the prefix notation
  const char* infixSymbol;   // null: written as prefixSymbol(args)
  const char* mathMLSymbol;  // null: the prefix symbol is used
  // The F_ node kind given at construction and returned by getType.
  NodeType type;

  ASTAbstractFunction(const char* prefixSymbol, const char* infixSymbol, const char* mathMLSymbol,
                      int nbarg, NodeType type);
  ~ASTAbstractFunction() override;
  // Copying is disabled because copies would share the raw args array.
  ASTAbstractFunction(const ASTAbstractFunction&) = delete;
  ASTAbstractFunction& operator=(const ASTAbstractFunction&) = delete;

  // Reports the fixed arity even when some children are still unset.
  int nbArg() const override { return nbarg; }
  // Throws "missing argument for a function" when child i was never set.
  const AST& getArg(int i) const override;
  NodeType getType() const override { return type; }
  void prefixExpression(std::ostream& s) const override;
  void infixExpression(std::ostream& s) const override;
  void postfixExpression(std::ostream& s) const override;
  void mathmlExpressionRec(std::ostream& s) const override;
  // Fills child slot i with a node the function takes in; the range 0..nbarg-1 is the one nbarg
  // fixes.
  void setArg(int i, AST* child) override;
  // Produces the flat C form of the node and, through its children, of the subtree.
  C_AST* makeCTree() const override;

  // A new, argument-less node of the same class.
  virtual ASTAbstractFunction* makeNode() const = 0;

 protected:
  // Throws "missing argument for a function" when any child is null.
  void checkArgs() const;
  // No bounds or null check here: a value() override may run only after every child has been set.
  FunctionValue arg(int i, const VariableValuation& v) const { return args[i]->value(v); }
};

class FunctionNeg : public ASTAbstractFunction {
 public:
  FunctionNeg();
  FunctionValue value(const VariableValuation& v) const override;
  // The new node is heap-allocated with no children; whoever calls makeNode owns it and must fill
  // its slots.
  ASTAbstractFunction* makeNode() const override { return new FunctionNeg(); }
  // Written -(a) in infix form.
  void infixExpression(std::ostream& s) const override;
};

class FunctionAbs : public ASTAbstractFunction {
 public:
  FunctionAbs();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionAbs(); }
};

class FunctionAdd : public ASTAbstractFunction {
 public:
  FunctionAdd();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionAdd(); }
};

class FunctionSub : public ASTAbstractFunction {
 public:
  FunctionSub();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionSub(); }
};

class FunctionMul : public ASTAbstractFunction {
 public:
  FunctionMul();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionMul(); }
};

// Evaluation is done in FunctionValue, which is int, so the result follows C++ int division rules.
class FunctionDiv : public ASTAbstractFunction {
 public:
  FunctionDiv();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionDiv(); }
};

class FunctionMod : public ASTAbstractFunction {
 public:
  FunctionMod();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionMod(); }
};

// Evaluated through powerValue on the two evaluated children.
class FunctionPow : public ASTAbstractFunction {
 public:
  FunctionPow();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionPow(); }
};

// Like every function node, its results are plain FunctionValue integers.
class FunctionIf : public ASTAbstractFunction {
 public:
  FunctionIf();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionIf(); }
};

class FunctionMin : public ASTAbstractFunction {
 public:
  FunctionMin();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionMin(); }
};

class FunctionMax : public ASTAbstractFunction {
 public:
  FunctionMax();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionMax(); }
};

// The relational functions yield their truth value as a FunctionValue rather than a separate
// Boolean type.
class FunctionEQ : public ASTAbstractFunction {
 public:
  FunctionEQ();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionEQ(); }
};

class FunctionNE : public ASTAbstractFunction {
 public:
  FunctionNE();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionNE(); }
};

class FunctionGE : public ASTAbstractFunction {
 public:
  FunctionGE();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionGE(); }
};

class FunctionGT : public ASTAbstractFunction {
 public:
  FunctionGT();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionGT(); }
};

class FunctionLE : public ASTAbstractFunction {
 public:
  FunctionLE();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionLE(); }
};

class FunctionLT : public ASTAbstractFunction {
 public:
  FunctionLT();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionLT(); }
};

// The logical functions take and return FunctionValue integers, matching how Boolean constants
// evaluate to 1 and 0.
class FunctionNot : public ASTAbstractFunction {
 public:
  FunctionNot();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionNot(); }
};

class FunctionAnd : public ASTAbstractFunction {
 public:
  FunctionAnd();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionAnd(); }
};

class FunctionOr : public ASTAbstractFunction {
 public:
  FunctionOr();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionOr(); }
};

class FunctionXor : public ASTAbstractFunction {
 public:
  FunctionXor();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionXor(); }
};

class FunctionIff : public ASTAbstractFunction {
 public:
  FunctionIff();
  FunctionValue value(const VariableValuation& v) const override;
  ASTAbstractFunction* makeNode() const override { return new FunctionIff(); }
};

// Integer power by repeated squaring, as FunctionPow evaluates it.
FunctionValue powerValue(FunctionValue x, FunctionValue n);

}  // namespace CSPXMLParser

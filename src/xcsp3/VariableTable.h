#pragma once
// The integer variables of an XCSP3 instance: stand-alone variables and the
// cells of arrays, numbered in declaration order (array cells row-major),
// their domains (sorted sets of intervals, shared when equal), and the
// resolution of references: "x", "t[1][2]" and the compact list forms
// "t[]", "t[1..3][]", "t[][0]".

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace xcsp3 {

// A domain: disjoint intervals in increasing order, none adjacent.
typedef std::vector<std::pair<int, int>> Intervals;

class VariableTable {
 public:
  // Largest number of variables (the fuzz target lowers it, and the work
  // budget below, to keep every input quick) and of values in one domain.
  static long long maxVariables;
  static const long long maxDomainSize = 16777215;
  // Largest number of variables one list may expand to.
  static const long long maxListItems = 10000000;

  struct Variable {
    std::string name;
    int domain;  // index in domains()
  };

  // Domain text: values and intervals a..b, in any order (merged).
  // `where` names the element for messages.
  static Intervals parseDomain(const std::string& text, const std::string& where);

  // Declares a stand-alone variable.
  void addVar(const std::string& id, const Intervals& dom);
  // Declares a variable with the domain of the variable `as`.
  void addVarAs(const std::string& id, const std::string& as);

  // Declares an array from its size attribute ("[2][3]"); its cells get
  // their domains from setCellDomains and exist once endArray is called.
  void beginArray(const std::string& id, const std::string& size);
  // Declares an array with the size and cell domains of the array `as`.
  void addArrayAs(const std::string& id, const std::string& as, const std::string& size);
  // Gives `dom` to the cells named by `refs` ("others": every cell that has
  // none yet).  A cell given two domains is an error.
  void setCellDomains(const std::string& refs, const Intervals& dom);
  // Gives `dom` to every cell.
  void setAllCellDomains(const Intervals& dom);
  // Creates the variables of the open array; cells without a domain do not
  // exist.
  void endArray();

  // A variable made by the translation, named without an id of its own.
  int addHidden(const std::string& name, const Intervals& dom);

  bool isDeclared(const std::string& id) const { return symbols.count(id) != 0; }

  // The variable named by a single reference; fails for anything else.
  int resolveVar(const std::string& token, const char* where) const;
  // Appends the variables of one reference or compact list; cells that do
  // not exist are passed over in compact lists.
  void expand(const std::string& token, std::vector<int>& out, const char* where) const;
  // Whether the token has the shape of a variable reference (identifier
  // with optional brackets), without resolving it.
  static bool looksLikeReference(const std::string& token);

  // Work budget of the translation: what the document may expand to (list
  // items, tuples, predicate text) grows with its size, so that a small
  // document cannot make the reader run for hours.  `credit` is called for
  // every byte of text read; `charge` fails once the budget is spent.
  static long long baseBudget;
  static const long long budgetPerByte = 1000;
  void credit(size_t bytes) { budget += (long long)bytes * budgetPerByte; }
  void charge(long long units, const char* where) const;

  const std::vector<Variable>& variables() const { return vars; }
  const std::vector<Intervals>& domains() const { return doms; }
  const Intervals& domainOf(int var) const { return doms[vars[var].domain]; }
  static long long size(const Intervals& d);

 private:
  struct Array {
    std::vector<int> dims;
    std::vector<int> cellDomain;  // per cell: domain index or -1
    std::vector<int> cellVar;     // per cell: variable index or -1
  };
  struct Symbol {
    bool isArray;
    int index;  // variable or array index
  };
  // One bracket of a reference: [i], [a..b] or [].
  struct Range {
    int lo, hi;
  };

  int internDomain(const Intervals& d);
  void define(const std::string& id, bool isArray, int index);
  const Array& arrayOf(const std::string& name, const std::string& token, const char* where) const;
  // Splits "t[1..2][]" into name and ranges (clipped to the array's sizes);
  // `single` asks for exactly one cell.
  std::string parseReference(const std::string& token, std::vector<Range>& ranges,
                             bool& hasBrackets, const char* where) const;
  void cellsOf(const Array& a, const std::vector<Range>& ranges, std::vector<int>& cells) const;

  std::vector<Variable> vars;
  std::vector<Intervals> doms;
  std::map<Intervals, int> domIndex;
  std::vector<Array> arrays;
  std::vector<std::string> arrayNames;
  std::map<std::string, Symbol> symbols;
  int openArray = -1;
  mutable long long budget = baseBudget;
  long long declaredCells = 0;
};

}  // namespace xcsp3

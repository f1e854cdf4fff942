/*
 * Holds the variables of an instance. Declarations add named symbols and variables, and domains
 * are parsed into merged interval lists and interned, so equal domains share one index. An array
 * goes through beginArray, then setCellDomains or setAllCellDomains on openArray, then endArray,
 * which turns each cell with a domain into a variable in row-major order. parseReference turns
 * references into per-dimension ranges and cellsOf turns those into flat cell indexes, which
 * resolveVar and expand map to variables. A budget credited per byte read and charged by
 * expansions bounds the work a document can cause.
 */
#include "xcsp3/VariableTable.h"

#include <algorithm>

#include "xcsp3/Text.h"

namespace xcsp3 {

// Non-const statics, so limits can be set before tables are made. A new table's budget starts from
// baseBudget as it is at construction.
long long VariableTable::maxVariables = 10000000;
long long VariableTable::baseBudget = 10000000;

namespace {

// "a..b" split at its "..": false when there is none.
bool splitInterval(const std::string& token, std::string& a, std::string& b) {
  size_t p = token.find("..");
  if (p == std::string::npos) return false;
  a = token.substr(0, p);
  b = token.substr(p + 2);
  return true;
}

}  // namespace

// Usable from const methods because budget is mutable. It fails only once the budget is negative,
// so spending exactly the rest is allowed.
void VariableTable::charge(long long units, const char* where) const {
  budget -= units;
  if (budget < 0)
    fail("<" + std::string(where) + "> expands beyond the reader's limit (" +
         std::to_string(baseBudget) + " items plus " + std::to_string(budgetPerByte) +
         " per byte of the document's text)");
}

// Counts values in long long: [-2147483648, 2147483647] gives 4294967296, which int would
// overflow.
long long VariableTable::size(const Intervals& d) {
  long long n = 0;
  for (auto& iv : d) n += (long long)iv.second - iv.first + 1;
  return n;
}

// Each token is a value or one interval a..b. A second "..", "infinity", reals and symbols are
// rejected. The result is sorted and merged: "5 1..3 4 2" gives [1,3][2,2][4,4][5,5], then merges
// to [1,5].
Intervals VariableTable::parseDomain(const std::string& text, const std::string& where) {
  Intervals d;
  for (const std::string& tok : splitBlanks(text)) {
    std::string a, b;
    int lo, hi;
    if (splitInterval(tok, a, b)) {
      if (b.find("..") != std::string::npos)
        fail("interval " + tok + " in the domain of " + where + " has a step: not supported");
      if (a.find("infinity") != std::string::npos || b.find("infinity") != std::string::npos)
        fail("the domain of " + where + " is infinite (" + tok + "): not supported");
      if (!readInt(a, lo, "var") || !readInt(b, hi, "var"))
        fail("the domain of " + where + " holds \"" + excerpt(tok) +
             "\", which is not an integer interval");
      if (lo > hi) fail("the domain of " + where + " holds the empty interval " + tok);
    } else {
      if (!readInt(tok, lo, "var")) {
        if (tok.find('.') != std::string::npos)
          fail("the domain of " + where + " holds the real value " + excerpt(tok) +
               ": real domains are not supported");
        fail("the domain of " + where + " holds \"" + excerpt(tok) +
             "\", which is not an integer: symbolic values are not supported");
      }
      hi = lo;
    }
    d.push_back({lo, hi});
  }
  std::sort(d.begin(), d.end());
  Intervals m;
  for (auto& iv : d) {
    // Merges overlapping and adjacent intervals. The cast keeps m.back().second + 1 from
    // overflowing when it is INT_MAX.
    if (!m.empty() && (long long)iv.first <= (long long)m.back().second + 1)
      m.back().second = std::max(m.back().second, iv.second);
    else
      m.push_back(iv);
  }
  // Checked after merging, so values listed twice count once.
  if (size(m) > maxDomainSize)
    fail("the domain of " + where + " has more than " + std::to_string(maxDomainSize) + " values");
  return m;
}

// Equal interval lists get the same index through domIndex, so variables refer to shared domains.
int VariableTable::internDomain(const Intervals& d) {
  auto it = domIndex.find(d);
  if (it != domIndex.end()) return it->second;
  int k = (int)doms.size();
  doms.push_back(d);
  domIndex[d] = k;
  return k;
}

// Variables and arrays share one symbol namespace, and emplace rejects an id already present.
void VariableTable::define(const std::string& id, bool isArray, int index) {
  if (!isIdentifier(id)) fail("\"" + excerpt(id) + "\" is not a valid identifier");
  if (!symbols.emplace(id, Symbol{isArray, index}).second)
    fail("the id " + id + " is defined twice");
}

void VariableTable::addVar(const std::string& id, const Intervals& dom) {
  if (dom.empty()) fail("variable " + id + " has an empty domain");
  // Checked before define, so a failed limit adds no symbol.
  if ((long long)vars.size() + 1 > maxVariables)
    fail("more than " + std::to_string(maxVariables) + " variables");
  // The index is vars.size() before the push, which is the new variable's position.
  define(id, false, (int)vars.size());
  vars.push_back({id, internDomain(dom)});
}

// Adds no symbol: references cannot name it, and its name is checked neither as an identifier nor
// for duplicates.
int VariableTable::addHidden(const std::string& name, const Intervals& dom) {
  if ((long long)vars.size() + 1 > maxVariables)
    fail("more than " + std::to_string(maxVariables) + " variables");
  vars.push_back({name, internDomain(dom)});
  return (int)vars.size() - 1;
}

// `as` is looked up as a whole symbol, so only a stand-alone variable works; a cell such as "t[0]"
// is not found and fails.
void VariableTable::addVarAs(const std::string& id, const std::string& as) {
  auto it = symbols.find(as);
  if (it == symbols.end() || it->second.isArray)
    fail("var " + id + " takes its domain from " + as +
         ", which is not a variable declared before");
  addVar(id, doms[vars[it->second.index].domain]);
}

// Parses "[2][3]" into dims {2,3}, with blanks allowed around and inside brackets and each size at
// least 1. All cells start without a domain (-1).
void VariableTable::beginArray(const std::string& id, const std::string& size) {
  Array a;
  long long cells = 1;
  size_t i = 0, n = size.size();
  while (i < n && isBlank(size[i])) ++i;
  while (i < n) {
    if (size[i] != '[') break;
    size_t j = size.find(']', i);
    if (j == std::string::npos) break;
    int k = 0;
    if (!readInt(trim(size.substr(i + 1, j - i - 1)), k, "array") || k < 1)
      fail("array " + id + " has the size " + excerpt(size) + ": each [n] needs n >= 1");
    a.dims.push_back(k);
    cells *= k;
    // The limit counts the cells of every array declared so far, and it is checked after each
    // dimension.
    if (cells + declaredCells > maxVariables)
      fail("array " + id + " has more than " + std::to_string(maxVariables) + " cells");
    i = j + 1;
    while (i < n && isBlank(size[i])) ++i;
  }
  // Trailing text such as "[2]x", or a size with no bracket, fails.
  if (i < n || a.dims.empty())
    fail("array " + id + " has the size \"" + excerpt(size) + "\": expected [n] per dimension");
  declaredCells += cells;
  a.cellDomain.assign((size_t)cells, -1);
  define(id, true, (int)arrays.size());
  arrays.push_back(std::move(a));
  arrayNames.push_back(id);
  // Marks the array that the cell-domain setters and endArray act on.
  openArray = (int)arrays.size() - 1;
}

// The size is rebuilt from the source's dims. A given size is compared with blanks removed, so "
// [2] [3]" matches "[2][3]". The declaration then runs begin, copy, end in one go.
void VariableTable::addArrayAs(const std::string& id, const std::string& as,
                               const std::string& size) {
  auto it = symbols.find(as);
  if (it == symbols.end() || !it->second.isArray)
    fail("array " + id + " is declared as " + as + ", which is not an array declared before");
  const Array& src = arrays[it->second.index];
  std::string sz;
  for (int d : src.dims) sz += "[" + std::to_string(d) + "]";
  if (!size.empty()) {
    std::string given;
    for (char c : size)
      if (!isBlank(c)) given += c;
    if (given != sz) fail("array " + id + " has the size " + size + " but " + as + " has " + sz);
  }
  std::vector<int> domsOfCells = src.cellDomain;  // copy: beginArray may move `arrays`
  beginArray(id, sz);
  arrays[openArray].cellDomain = domsOfCells;
  endArray();
}

// Tokens are applied in order. "others" fills only cells still without a domain at that point, so
// a later explicit reference to one of those cells fails as a second domain.
void VariableTable::setCellDomains(const std::string& refs, const Intervals& dom) {
  Array& a = arrays[openArray];
  const std::string& name = arrayNames[openArray];
  int d = internDomain(dom);
  for (const std::string& tok : splitBlanks(refs)) {
    if (tok == "others") {
      // Charged for every cell scanned, with a domain or not.
      charge((long long)a.cellDomain.size(), "domain");
      for (int& c : a.cellDomain)
        if (c < 0) c = d;
      continue;
    }
    std::vector<Range> ranges;
    bool brackets = false;
    std::string n = parseReference(tok, ranges, brackets, "domain");
    // Only bracketed references to the open array itself are accepted; a bare name or another
    // array fails.
    if (n != name || !brackets)
      fail("<domain for=\"" + excerpt(refs) + "\"> names " + tok +
           ", which is not a cell of array " + name);
    std::vector<int> cells;
    cellsOf(a, ranges, cells);
    charge((long long)cells.size(), "domain");
    for (int c : cells) {
      if (a.cellDomain[c] >= 0)
        fail("a cell of array " + name + " gets two domains (" + excerpt(tok) + ")");
      a.cellDomain[c] = d;
    }
  }
}

// Overwrites every cell's domain and charges nothing.
void VariableTable::setAllCellDomains(const Intervals& dom) {
  int d = internDomain(dom);
  for (int& c : arrays[openArray].cellDomain) c = d;
}

// Cells without a domain get no variable, and their cellVar stays -1. Cells that have one become
// consecutive variables in row-major order.
void VariableTable::endArray() {
  Array& a = arrays[openArray];
  const std::string& name = arrayNames[openArray];
  a.cellVar.assign(a.cellDomain.size(), -1);
  std::vector<int> idx(a.dims.size(), 0);
  // The name of the current cell, "t[1][2]", kept up to date digit by digit
  // rather than rebuilt for each of the (possibly millions of) cells.
  std::string cell = name;
  std::vector<size_t> at(a.dims.size());
  for (size_t k = 0; k < idx.size(); ++k) {
    cell += '[';
    at[k] = cell.size();
    cell += "0]";
  }
  // For array t with dims [2][3], the names run t[0][0], t[0][1], t[0][2], t[1][0] and so on.
  for (size_t c = 0; c < a.cellDomain.size(); ++c) {
    if (a.cellDomain[c] >= 0) {
      if (doms[a.cellDomain[c]].empty()) fail("a cell of array " + name + " has an empty domain");
      a.cellVar[c] = (int)vars.size();
      vars.push_back({cell, a.cellDomain[c]});
    }
    // Odometer step: the last dimension moves fastest, and a carry moves to the one before it.
    for (int k = (int)idx.size() - 1; k >= 0; --k) {
      bool carry = ++idx[k] >= a.dims[k];
      if (carry) idx[k] = 0;
      // Rewrite the index of dimension k in place.
      size_t end = cell.find(']', at[k]);
      cell.replace(at[k], end - at[k], std::to_string(idx[k]));
      // Later index positions are found again because the new index may be longer, as when
      // "t[9][0]" becomes "t[10][0]".
      for (size_t j = k + 1; j < idx.size(); ++j) at[j] = cell.find('[', at[j - 1]) + 1;
      if (!carry) break;
    }
  }
  openArray = -1;
}

// Only the first character is checked; the rest is left to parseReference.
bool VariableTable::looksLikeReference(const std::string& token) {
  return !token.empty() && isLetter(token[0]);
}

// Without brackets the name is returned unchecked. With brackets, the name must be an array, and
// each bracket gives a range: empty is the whole dimension, "i" gives [i,i] and "a..b" gives
// [a,b], within bounds. For t of [2][3], "t[1][]" gives {[1,1],[0,2]}.
std::string VariableTable::parseReference(const std::string& token, std::vector<Range>& ranges,
                                          bool& hasBrackets, const char* where) const {
  size_t b = token.find('[');
  std::string name = token.substr(0, b);
  hasBrackets = b != std::string::npos;
  ranges.clear();
  if (!hasBrackets) return name;
  auto it = symbols.find(name);
  if (it == symbols.end())
    fail("<" + std::string(where) + "> refers to " + excerpt(token) + ", but " + name +
         " is undefined");
  if (!it->second.isArray)
    fail("<" + std::string(where) + "> refers to " + excerpt(token) + ", but " + name +
         " is not an array");
  const Array& a = arrays[it->second.index];
  size_t i = b;
  // Brackets must follow each other directly, so "t[1]x[2]" fails.
  while (i < token.size()) {
    if (token[i] != '[')
      fail("<" + std::string(where) + "> holds the malformed reference " + excerpt(token));
    size_t j = token.find(']', i);
    if (j == std::string::npos)
      fail("<" + std::string(where) + "> holds the malformed reference " + excerpt(token));
    std::string in = token.substr(i + 1, j - i - 1);
    size_t dim = ranges.size();
    if (dim >= a.dims.size())
      fail("<" + std::string(where) + "> refers to " + excerpt(token) + ", but array " + name +
           " has " + std::to_string(a.dims.size()) + " dimension(s)");
    Range r{0, a.dims[dim] - 1};
    if (!in.empty()) {
      std::string lo, hi;
      if (in.find("..") != std::string::npos) {
        size_t p = in.find("..");
        lo = in.substr(0, p);
        hi = in.substr(p + 2);
      } else {
        lo = hi = in;
      }
      if (!readInt(lo, r.lo, where) || !readInt(hi, r.hi, where) || r.lo > r.hi)
        fail("<" + std::string(where) + "> holds the malformed reference " + excerpt(token));
      if (r.lo < 0 || r.hi >= a.dims[dim])
        fail("<" + std::string(where) + "> refers to " + excerpt(token) +
             ", an index out of the bounds of array " + name);
    }
    ranges.push_back(r);
    i = j + 1;
  }
  // Too few brackets fail here; too many fail inside the loop.
  if (ranges.size() != a.dims.size())
    fail("<" + std::string(where) + "> refers to " + excerpt(token) + ", but array " + name +
         " has " + std::to_string(a.dims.size()) + " dimension(s)");
  return name;
}

// Walks every index combination within the ranges as an odometer and appends the row-major index.
// With dims [2][3], ranges {[1,1],[0,2]} give 3, 4, 5. It relies on parseReference having checked
// lo <= hi and the bounds.
void VariableTable::cellsOf(const Array& a, const std::vector<Range>& ranges,
                            std::vector<int>& cells) const {
  std::vector<int> idx(ranges.size());
  for (size_t k = 0; k < ranges.size(); ++k) idx[k] = ranges[k].lo;
  while (true) {
    long long c = 0;
    for (size_t k = 0; k < idx.size(); ++k) c = c * a.dims[k] + idx[k];
    cells.push_back((int)c);
    int k = (int)idx.size() - 1;
    for (; k >= 0; --k) {
      if (++idx[k] <= ranges[k].hi) break;
      idx[k] = ranges[k].lo;
    }
    if (k < 0) break;
  }
}

// Does not check isArray; its callers pass only names that parseReference has accepted as arrays.
const VariableTable::Array& VariableTable::arrayOf(const std::string& name,
                                                   const std::string& token,
                                                   const char* where) const {
  auto it = symbols.find(name);
  if (it == symbols.end())
    fail("<" + std::string(where) + "> refers to " + excerpt(token) + ", but " + name +
         " is undefined");
  return arrays[it->second.index];
}

// A bare name must be a stand-alone variable. A bracketed reference must pick exactly one cell,
// and that cell must have a domain.
int VariableTable::resolveVar(const std::string& token, const char* where) const {
  std::vector<Range> ranges;
  bool brackets = false;
  std::string name = parseReference(token, ranges, brackets, where);
  auto it = symbols.find(name);
  if (it == symbols.end())
    fail("<" + std::string(where) + "> refers to " + excerpt(token) + ", which is undefined");
  if (!brackets) {
    if (it->second.isArray)
      fail("<" + std::string(where) + "> refers to the array " + name +
           " where a variable is expected");
    return it->second.index;
  }
  for (const Range& r : ranges)
    if (r.lo != r.hi)
      fail("<" + std::string(where) + "> holds the list " + excerpt(token) +
           " where one variable is expected");
  const Array& a = arrayOf(name, token, where);
  std::vector<int> cells;
  cellsOf(a, ranges, cells);
  // Every range is a single index, so cells holds exactly one cell.
  int v = a.cellVar[cells[0]];
  if (v < 0)
    fail("<" + std::string(where) + "> refers to " + excerpt(token) + ", a cell of array " + name +
         " without a domain");
  return v;
}

// A bare name and a single cell go through resolveVar, so they fail where a list would pass over a
// missing cell. A list is charged for every cell scanned.
void VariableTable::expand(const std::string& token, std::vector<int>& out,
                           const char* where) const {
  std::vector<Range> ranges;
  bool brackets = false;
  std::string name = parseReference(token, ranges, brackets, where);
  if (!brackets) {
    out.push_back(resolveVar(token, where));
    return;
  }
  const Array& a = arrayOf(name, token, where);
  std::vector<int> cells;
  cellsOf(a, ranges, cells);
  bool single = true;
  for (const Range& r : ranges) single = single && r.lo == r.hi;
  if (single) {
    out.push_back(resolveVar(token, where));
    return;
  }
  charge((long long)cells.size(), where);
  for (int c : cells)
    if (a.cellVar[c] >= 0) out.push_back(a.cellVar[c]);
  // The limit applies to out's total size, including what it held before the call.
  if ((long long)out.size() > maxListItems)
    fail("<" + std::string(where) + "> lists more than " + std::to_string(maxListItems) +
         " variables");
}

}  // namespace xcsp3

#pragma once
// The content of <supports> or <conflicts>, read piece by piece as libxml2
// delivers it: tuples "(1,2,*)(0,3,4)" or, for one variable, values and
// intervals "1 3..5".  Values are kept flat; the positions of the "*"
// jokers are kept apart.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xcsp3 {

class TupleTable {
 public:
  explicit TupleTable(const char* element) : element(element) {}
  TupleTable(const TupleTable&) = delete;
  TupleTable& operator=(const TupleTable&) = delete;

  // One piece of the element's text; a token may be cut between pieces.
  void text(const char* s, size_t n);
  // The end of the element.
  void finish();

  // Tuple form: arity of the tuples (0 when there is none), flat values.
  bool unaryForm() const { return unary; }
  int arity() const { return tupleArity; }
  size_t nbTuples() const { return tupleArity ? values.size() / tupleArity : 0; }
  const std::vector<int>& flat() const { return values; }
  // The values, shared (relations made of the table as it is refer to them).
  std::shared_ptr<const std::vector<int>> shared() const { return store; }
  // Sorted positions in flat() that hold a joker (their value is 0).
  const std::vector<size_t>& jokers() const { return jokerAt; }
  // Unary form: the intervals listed (a value v is [v, v]); a joker stands
  // for the whole domain.
  const std::vector<std::pair<int, int>>& intervals() const { return ivs; }
  bool unaryJoker() const { return unaryAll; }
  bool empty() const { return !unary && values.empty(); }

 private:
  void step(char c);
  size_t wholeTuples(const char* s, size_t i, size_t n);
  void endValue();
  void slowValue(const std::string& t);
  void endUnaryToken();
  [[noreturn]] void bad(const std::string& what) const;

  const char* element;
  enum { Start, Between, InTuple, Unary } mode = Start;
  bool unary = false;
  // The value being read in a tuple: its characters (for messages), and
  // its value when it is a plain integer read so far.
  static const int maxToken = 64;
  char tok[maxToken + 1];
  int tokLen = 0;
  long long num = 0;
  int digits = 0;
  bool negative = false;
  bool plain = true;       // sign then digits only, so far
  bool tokClosed = false;  // blanks followed the token inside the tuple
  int inTuple = 0;         // values read in the current tuple
  int tupleArity = 0;
  std::shared_ptr<std::vector<int>> store = std::make_shared<std::vector<int>>();
  std::vector<int>& values = *store;
  std::vector<size_t> jokerAt;
  std::vector<std::pair<int, int>> ivs;
  bool unaryAll = false;
};

}  // namespace xcsp3

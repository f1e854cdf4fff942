#include "xcsp3/TupleTable.h"

#include "xcsp3/Text.h"

namespace xcsp3 {

void TupleTable::bad(const std::string& what) const {
  fail("<" + std::string(element) + "> " + what);
}

void TupleTable::endValue() {
  if (tok.empty()) bad("holds an empty value in a tuple");
  if (tok == "*") {
    jokerAt.push_back(values.size());
    values.push_back(0);
  } else {
    int v;
    if (!readInt(tok, v, element)) {
      if (tok.find("..") != std::string::npos || tok.find('{') != std::string::npos)
        bad("holds the compressed tuple value " + excerpt(tok) + ": not supported");
      bad("holds \"" + excerpt(tok) + "\", which is not an integer or *");
    }
    values.push_back(v);
  }
  ++inTuple;
  tok.clear();
  tokClosed = false;
}

void TupleTable::endUnaryToken() {
  if (tok.empty()) return;
  if (tok == "*") {
    unaryAll = true;
  } else {
    size_t p = tok.find("..");
    int lo, hi;
    if (p == std::string::npos) {
      if (!readInt(tok, lo, element))
        bad("holds \"" + excerpt(tok) + "\", which is not an integer");
      hi = lo;
    } else {
      if (!readInt(tok.substr(0, p), lo, element) || !readInt(tok.substr(p + 2), hi, element))
        bad("holds \"" + excerpt(tok) + "\", which is not an integer interval");
    }
    if (lo <= hi) ivs.push_back({lo, hi});
  }
  tok.clear();
}

void TupleTable::text(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    switch (mode) {
      case Start:
        if (isBlank(c)) break;
        if (c == '(') {
          mode = InTuple;
          inTuple = 0;
        } else {
          mode = Unary;
          unary = true;
          tok += c;
        }
        break;
      case Between:
        if (isBlank(c)) break;
        if (c != '(') bad("holds '" + std::string(1, c) + "' between tuples");
        mode = InTuple;
        inTuple = 0;
        break;
      case InTuple:
        if (c == ',' || c == ')') {
          endValue();
          if (c == ')') {
            if (tupleArity == 0) tupleArity = inTuple;
            if (inTuple != tupleArity)
              bad("holds a tuple of " + std::to_string(inTuple) + " values after tuples of " +
                  std::to_string(tupleArity));
            mode = Between;
          }
        } else if (isBlank(c)) {
          if (!tok.empty()) tokClosed = true;
        } else if (c == '(') {
          bad("holds a '(' inside a tuple");
        } else {
          if (tokClosed) bad("holds a tuple value with a blank inside");
          if (tok.size() > 64) bad("holds a value of more than 64 characters");
          tok += c;
        }
        break;
      case Unary:
        if (isBlank(c)) {
          endUnaryToken();
        } else {
          if (c == '(' || c == ')' || c == ',') bad("mixes tuples and plain values");
          if (tok.size() > 64) bad("holds a value of more than 64 characters");
          tok += c;
        }
        break;
    }
  }
}

void TupleTable::finish() {
  if (mode == InTuple) bad("ends inside a tuple");
  if (mode == Unary) endUnaryToken();
}

}  // namespace xcsp3

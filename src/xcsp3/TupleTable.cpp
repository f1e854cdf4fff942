/*
 * Reads the text of <supports> or <conflicts> as it arrives in pieces, with a state machine that
 * survives a token cut between pieces. text() alternates between wholeTuples, a fast scan of
 * complete tuples of plain integers within one piece, and step(), a per-character machine for
 * jokers, '+' signs, cut tuples and errors. Both paths append to the same flat values and keep the
 * arity set by the first tuple. A first non-blank character other than '(' switches to the unary
 * form of values and intervals. finish() must close the element, to reject an open tuple and flush
 * the last unary token.
 */
#include "xcsp3/TupleTable.h"

#include <cstring>

#include "xcsp3/Text.h"

namespace xcsp3 {

void TupleTable::bad(const std::string& what) const {
  fail("<" + std::string(element) + "> " + what);
}

// Called on ',' or ')' inside a tuple. A value with at most a sign and 1 to 10 digits that fits 32
// bits is taken from num directly. Anything else ("*", "+", an 11-digit number, "1..3") goes to
// slowValue for a full reading or a message.
void TupleTable::endValue() {
  if (tokLen == 0) bad("holds an empty value in a tuple");
  // digits counts every digit even after num stops growing in step(), so a long number cannot pass
  // here with a truncated value.
  long long v = negative ? -num : num;
  if (plain && digits >= 1 && digits <= 10 && v >= -2147483648LL && v <= 2147483647LL)
    values.push_back((int)v);
  else
    slowValue(std::string(tok, tokLen));
  ++inTuple;
  tokLen = 0;
  num = 0;
  digits = 0;
  negative = false;
  plain = true;
  tokClosed = false;
}

// A joker stores 0 and records its position, so jokerAt stays sorted in reading order.
void TupleTable::slowValue(const std::string& t) {
  if (t == "*") {
    jokerAt.push_back(values.size());
    values.push_back(0);
    return;
  }
  int v;
  if (!readInt(t, v, element)) {
    if (t.find("..") != std::string::npos || t.find('{') != std::string::npos)
      bad("holds the compressed tuple value " + excerpt(t) + ": not supported");
    bad("holds \"" + excerpt(t) + "\", which is not an integer or *");
  }
  values.push_back(v);
}

// "*" sets the whole-domain flag, "v" gives [v, v] and "a..b" gives [a, b]. An interval such as
// "5..3" is dropped without error.
void TupleTable::endUnaryToken() {
  if (tokLen == 0) return;
  std::string tok(this->tok, tokLen);
  tokLen = 0;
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
}

// After step() closes a tuple (mode Between), the next turn of the loop tries the fast path again
// for the rest of the piece.
void TupleTable::text(const char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (mode == Between || (mode == Start && s[i] == '(')) {
      // Returns the index of the first character it did not consume, at a '(' when it gives a
      // tuple back.
      i = wholeTuples(s, i, n);
      if (i >= n) break;
    }
    step(s[i++]);
  }
}

size_t TupleTable::wholeTuples(const char* s, size_t i, size_t n) {
  // The hot path: tuples of plain integers that lie whole in this piece,
  // read directly.  Anything else (a joker, a tuple cut by the end of the
  // piece, a fault) is left to step(), from the tuple's '('.
  const char* end = s + n;
  while (i < n) {
    const char* p = s + i;
    while (p < end && isBlank(*p)) ++p;
    if (p == end) return n;
    if (*p != '(') return (size_t)(p - s);
    // The closing ')' must lie in this piece; a tuple cut by the piece's end is left to step().
    const char* close = static_cast<const char*>(std::memchr(p, ')', (size_t)(end - p)));
    if (!close) return (size_t)(p - s);
    const char* q = p + 1;
    size_t before = values.size();
    int count = 0;
    bool ok = true;
    while (true) {
      while (q < close && isBlank(*q)) ++q;
      bool neg = q < close && *q == '-';
      if (neg) ++q;
      const char* d = q;
      // At most 10 digits are read, so v stays in range. An 11th digit is then neither ',' nor the
      // close, and the tuple falls back.
      const char* lim = close - d > 10 ? d + 10 : close;
      long long v = 0;
      while (q < lim) {
        unsigned e = (unsigned)(unsigned char)*q - '0';
        if (e > 9) break;
        v = v * 10 + e;
        ++q;
      }
      // No digit, as for "*", "+7" or an empty value, sends the tuple to step().
      if (q == d) {
        ok = false;
        break;
      }
      while (q < close && isBlank(*q)) ++q;
      if (neg) v = -v;
      if (v < -2147483648LL || v > 2147483647LL) {
        ok = false;
        break;
      }
      values.push_back((int)v);
      ++count;
      if (q == close) break;
      if (*q != ',') {
        ok = false;
        break;
      }
      ++q;
    }
    // Values pushed for the rejected tuple are removed, and step() rereads it from its '(' to
    // handle the joker or report the fault.
    if (!ok || (tupleArity && count != tupleArity)) {
      values.resize(before);
      return (size_t)(p - s);
    }
    if (tupleArity == 0) tupleArity = count;
    mode = Between;
    i = (size_t)(close - s) + 1;
  }
  return n;
}

void TupleTable::step(char c) {
  switch (mode) {
    case Start:
      if (isBlank(c)) break;
      // The first non-blank character decides between tuple and unary form for the whole element.
      if (c == '(') {
        mode = InTuple;
        inTuple = 0;
      } else {
        mode = Unary;
        unary = true;
        tok[tokLen++] = c;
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
        // A blank after value characters closes the value, so "1 2" inside a tuple fails while
        // blanks around a value are allowed.
        if (tokLen) tokClosed = true;
      } else if (c == '(') {
        bad("holds a '(' inside a tuple");
      } else {
        if (tokClosed) bad("holds a tuple value with a blank inside");
        if (tokLen >= maxToken) bad("holds a value of more than 64 characters");
        if (c >= '0' && c <= '9') {
          ++digits;
          // num stops growing once it reaches 12 digits, which keeps it in long long range;
          // endValue rejects such values from its fast path by their digit count.
          if (num < 100000000000LL) num = num * 10 + (c - '0');
        } else if ((c == '-' || c == '+') && tokLen == 0) {
          negative = c == '-';
        } else {
          plain = false;
        }
        tok[tokLen++] = c;
      }
      break;
    case Unary:
      if (isBlank(c)) {
        endUnaryToken();
      } else {
        if (c == '(' || c == ')' || c == ',') bad("mixes tuples and plain values");
        if (tokLen >= maxToken) bad("holds a value of more than 64 characters");
        tok[tokLen++] = c;
      }
      break;
  }
}

// Must be called once at the element's end. A unary token has no closing character, so the last
// one is flushed here.
void TupleTable::finish() {
  if (mode == InTuple) bad("ends inside a tuple");
  if (mode == Unary) endUnaryToken();
}

}  // namespace xcsp3

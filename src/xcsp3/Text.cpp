/*
 * Small text helpers for the XCSP3 reader: trimming, splitting on blanks, reading integers with a
 * 32-bit range check, checking identifiers, and making short excerpts for error messages.
 */
#include "xcsp3/Text.h"

namespace xcsp3 {

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Empty or all-blank text gives an empty vector.
std::vector<std::string> splitBlanks(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    while (i < n && isBlank(s[i])) ++i;
    size_t b = i;
    while (i < n && !isBlank(s[i])) ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

// Returns false for a malformed token (empty, a lone sign or a non-digit). A well-formed token
// outside int is reported through fail.
bool readInt(const std::string& token, int& out, const char* where) {
  size_t i = 0, n = token.size();
  bool neg = false;
  if (i < n && (token[i] == '+' || token[i] == '-')) neg = token[i++] == '-';
  if (i == n) return false;
  long long v = 0;
  bool big = false;
  for (; i < n; ++i) {
    if (!isDigit(token[i])) return false;
    if (!big) {
      v = v * 10 + (token[i] - '0');
      // Accumulation stops once v passes 2147483648, so long tokens cannot overflow v. That value
      // itself is kept, so -2147483648 is accepted.
      if (v > 2147483648LL) big = true;
    }
  }
  if (neg) v = -v;
  if (big || v > 2147483647LL || v < -2147483648LL)
    fail("the integer " + token + " in <" + where + "> is out of the 32-bit range");
  out = (int)v;
  return true;
}

int parseInt(const std::string& token, const char* where) {
  int v = 0;
  if (!readInt(token, v, where))
    fail("expected an integer in <" + std::string(where) + ">, found \"" + excerpt(token) + "\"");
  return v;
}

bool isIdentifier(const std::string& s) {
  if (s.empty() || !isLetter(s[0])) return false;
  for (char c : s)
    if (!isLetter(c) && !isDigit(c) && c != '_') return false;
  return true;
}

std::string excerpt(const std::string& s) {
  std::string t = trim(s);
  // Results have at most 40 characters: 37 kept plus "...".
  if (t.size() > 40) t = t.substr(0, 37) + "...";
  return t;
}

}  // namespace xcsp3

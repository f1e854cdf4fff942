#pragma once
// Lexical helpers of the XCSP3 reader: white space, integers, identifiers.
// Every failure throws std::runtime_error with a message naming the text and
// the element it was found in.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace xcsp3 {

[[noreturn]] inline void fail(const std::string& message) { throw std::runtime_error(message); }

inline bool isBlank(char c) {
  return (unsigned char)c <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string trim(const std::string& s);

// The blank-separated tokens of s.
std::vector<std::string> splitBlanks(const std::string& s);

// Reads an integer token ("-4", "+7", "12"): false when the token is not an
// integer.  A value beyond 32 bits fails with a message naming the number
// and `where` (an element name).
bool readInt(const std::string& token, int& out, const char* where);

// As readInt, but a token that is not an integer fails too.
int parseInt(const std::string& token, const char* where);

// A letter, then letters, digits and '_'.
bool isIdentifier(const std::string& s);

// The text of an element for messages: at most 40 characters.
std::string excerpt(const std::string& s);

}  // namespace xcsp3

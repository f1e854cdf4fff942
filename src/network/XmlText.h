#pragma once

#include <string>

// Text for an XML attribute value or character data that a reader gets back
// as it stands: the characters with a meaning in markup become entities,
// and tab, line feed and carriage return, which attribute values would
// fold into blanks, become character references.
inline std::string xmlEscape(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char ch : s) {
    switch (ch) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      case '\'':
        r += "&apos;";
        break;
      case '\t':
        r += "&#9;";
        break;
      case '\n':
        r += "&#10;";
        break;
      case '\r':
        r += "&#13;";
        break;
      default:
        r += ch;
    }
  }
  return r;
}

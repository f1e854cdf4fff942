#pragma once
// One element of a constraint as read: name, attributes, text and children.
// The tuples of <supports> and <conflicts> are read into a TupleTable
// instead of text.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xcsp3/TupleTable.h"

namespace xcsp3 {

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<XmlNode> children;
  std::shared_ptr<TupleTable> table;

  // The attribute's value, or null.
  const std::string* attribute(const char* key) const {
    for (auto& a : attributes)
      if (a.first == key) return &a.second;
    return nullptr;
  }
  // The first child of that name, or null.
  const XmlNode* child(const char* key) const {
    for (auto& c : children)
      if (c.name == key) return &c;
    return nullptr;
  }
  int count(const char* key) const {
    int n = 0;
    for (auto& c : children) n += c.name == key;
    return n;
  }
};

}  // namespace xcsp3

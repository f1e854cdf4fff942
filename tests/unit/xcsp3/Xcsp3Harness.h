#pragma once
// Runs the XCSP3 reader (libxml2 push loop, tag machine, translation) over a
// document with a RecordingCallback and collects the calls, the error and
// the standard output.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "unit/xcsp/ReaderHarness.h"
#include "unit/xcsp/RecordingCallback.h"
#include "xcsp3/Xcsp3Reader.h"

namespace vantor_test {

inline ReadResult readXcsp3(const std::string& xml, bool ignoreObjective = false) {
  RecordingCallback cb;
  xcsp3::Xcsp3Reader reader(cb, ignoreObjective);
  return readWith(reader, cb, xml);
}

// An instance over x, y, z in 0..2, b in 0..1 and t[2][2] in 0..1 (ids 0
// to 7) with the given constraints.
inline std::string withVariables(const std::string& constraints) {
  return "<instance format=\"XCSP3\" type=\"CSP\">\n<variables>\n"
         "<var id=\"x\"> 0..2 </var> <var id=\"y\"> 0..2 </var> <var id=\"z\"> 0..2 </var>\n"
         "<var id=\"b\"> 0 1 </var> <array id=\"t\" size=\"[2][2]\"> 0 1 </array>\n"
         "</variables>\n<constraints>\n" +
         constraints + "\n</constraints>\n</instance>\n";
}

// The calls that describe relations, predicates and constraints, without
// the section and end calls.
inline std::string networkCalls(const std::string& calls) {
  std::istringstream in(calls);
  std::string line, out;
  bool on = false;
  while (std::getline(in, line)) {
    if (line.rfind("endVariablesSection", 0) == 0) on = true;
    if (!on) continue;
    if (line.rfind("begin", 0) == 0 && line.find("Section") != std::string::npos) continue;
    if (line.rfind("end", 0) == 0) continue;
    if (line.rfind("addFormalParameter", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

}  // namespace vantor_test

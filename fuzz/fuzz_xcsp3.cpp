// libFuzzer target: one document from memory through the XCSP3 reader
// (libxml2 push loop, tag machine, references, tables, expressions and
// their translation), with a callback that uses everything it is given.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <streambuf>

#include <libxml/xmlerror.h>

#include "xcsp3/VariableTable.h"
#include "xcsp3/Xcsp3Reader.h"

using namespace CSPXMLParser;

namespace {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void silent(void*, const char*, ...) {}

class WalkingCallback : public CSPParserCallback {
 public:
  std::ostringstream sink;
  long sum = 0;
  void addDomainValue(int v) override { sum += v; }
  void addDomainValue(int a, int b) override { sum += (long)b - a; }
  void addRelationTuple(int arity, int* tuple) override {
    for (int k = 0; k < arity; ++k) sum += tuple[k];
  }
  void predicateExpression(const std::string& expr) override { sink << expr; }
  void beginConstraint(const std::string&, int, int, const std::string&, CSPDefinitionType, int,
                       const ASTList& scope) override {
    scope.prefixExpression(sink);
  }
  void constraintParameters(const ASTList& args) override {
    args.prefixExpression(sink);
    sink.str("");
  }
};

NullBuffer nullBuffer;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Smaller limits than the program's: the same checks, reached by inputs
  // that run in milliseconds rather than seconds.
  xcsp3::VariableTable::maxVariables = 100000;
  xcsp3::VariableTable::baseBudget = 1000000;
  xmlSetGenericErrorFunc(nullptr, silent);
  std::cout.rdbuf(&nullBuffer);
  std::cerr.rdbuf(&nullBuffer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WalkingCallback cb;
  xcsp3::Xcsp3Reader reader(cb, size % 2 == 0);
  try {
    reader.parse(reinterpret_cast<const char*>(data), size);
  } catch (const std::runtime_error&) {
    // Rejected input: fine, as long as it is rejected cleanly.
  }
  return 0;
}

// Times the reader alone: the whole document from a file (or standard
// input) through libxml2 and the tag machine into callbacks that do nothing.
//   bench_reader [--xcsp3] [FILE]
// --xcsp3 reads an XCSP3 document with the XCSP3 reader (translation into
// the callbacks included).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>

#include <cstring>

#include "xcsp/XMLParser_libxml2.h"
#include "xcsp3/Xcsp3Reader.h"

using namespace CSPXMLParser;

int main(int argc, char** argv) {
  bool xcsp3 = argc > 1 && std::strcmp(argv[1], "--xcsp3") == 0;
  if (xcsp3) {
    argv++;
    argc--;
  }
  CSPParserCallback nothing;
  XMLParser_libxml2<CSPParserCallback, DefaultASTFactory> reader(nothing);
  reader.setPreferredExpressionRepresentation(PREFIX);
  xcsp3::Xcsp3Reader reader3(nothing, false);
  std::ifstream in(argc > 1 ? argv[1] : "/dev/stdin", std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argc > 1 ? argv[1] : "/dev/stdin");
    return 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  try {
    if (xcsp3)
      reader3.parse(in);
    else
      reader.parse(in);
  } catch (const std::exception& e) {
    return reportUnexpectedException(e);
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%.3f\n", s);
  return 0;
}

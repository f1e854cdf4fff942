#pragma once
// Reads an XCSP3 document through libxml2's push parser (4096-byte chunks,
// the same loop and error reports as the XCSP 2.1 reader: "Exception at
// line N" on standard output, then a runtime_error) into the tag machine.

#include <libxml/parser.h>

#include <cstddef>
#include <istream>

#include "xcsp/CSPParserCallback.h"
#include "xcsp/XMLParser_libxml2.h"
#include "xcsp3/Xcsp3Parser.h"

namespace xcsp3 {

class Xcsp3Reader : public CSPXMLParser::SaxAdapter<Xcsp3Reader> {
 public:
  Xcsp3Reader(CSPXMLParser::CSPParserCallback& cb, bool ignoreObjective)
      : parser(cb, ignoreObjective) {}

  Xcsp3Parser& getParser() { return parser; }

 private:
  friend class CSPXMLParser::SaxAdapter<Xcsp3Reader>;

  static void startDocument(void* ctx);
  static void endDocument(void* ctx);
  static void characters(void* ctx, const xmlChar* ch, int len);
  static void startElement(void* ctx, const xmlChar* name, const xmlChar** atts);
  static void endElement(void* ctx, const xmlChar* name);

  Xcsp3Parser parser;
};

}  // namespace xcsp3

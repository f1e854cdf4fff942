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

class Xcsp3Reader {
 public:
  Xcsp3Reader(CSPXMLParser::CSPParserCallback& cb, bool ignoreObjective)
      : parser(cb, ignoreObjective) {}

  void parse(std::istream& in);
  void parse(const char* data, size_t size);

  // A version-1 SAX handler whose events go to the Xcsp3Reader carried in
  // the parser context's _private field.
  static void fillSAXHandler(xmlSAXHandler& handler);

  Xcsp3Parser& getParser() { return parser; }

 private:
  template <class F>
  static void forward(void* ctx, F&& event);
  static void startDocument(void* ctx);
  static void endDocument(void* ctx);
  static void characters(void* ctx, const xmlChar* ch, int len);
  static void startElement(void* ctx, const xmlChar* name, const xmlChar** atts);
  static void endElement(void* ctx, const xmlChar* name);
  static void comment(void*, const xmlChar*) {}
  static void entityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                         const xmlChar* systemId, xmlChar* content);

  Xcsp3Parser parser;
  CSPXMLParser::XMLPushReader* pushReader = nullptr;
};

}  // namespace xcsp3

#pragma once
// Reads the instance on standard input (or from memory) in either format:
// a document whose root is <instance format="XCSP3"> goes to the XCSP3
// reader, any other to the XCSP 2.1 reader, whose events and reports stay
// exactly those of a run without this choice.  Both feed the same callback.

#include <libxml/parser.h>

#include <cstddef>
#include <istream>

#include "xcsp/CSPParserCallback.h"
#include "xcsp/XMLParser_libxml2.h"
#include "xcsp3/Xcsp3Parser.h"

class InstanceReader : public CSPXMLParser::SaxAdapter<InstanceReader> {
 public:
  // `ignoreObjective`: read an XCSP3 optimisation instance as its
  // constraints only.
  InstanceReader(CSPXMLParser::CSPParserCallback& cb, bool ignoreObjective)
      : xml21(cb), xml3(cb, ignoreObjective) {}

  void setPreferredExpressionRepresentation(CSPXMLParser::Syntax syntax) {
    xml21.setPreferredExpressionRepresentation(syntax);
  }

  void parse(std::istream& in);
  void parse(const char* data, size_t size);

  // Whether the document read was an XCSP3 one.
  bool readXcsp3() const { return format == Xcsp3; }

 private:
  enum Format { Undecided, Xcsp21, Xcsp3 };
  typedef CSPXMLParser::XMLParser_libxml2<CSPXMLParser::CSPParserCallback,
                                          CSPXMLParser::DefaultASTFactory>
      Reader21;

  friend class CSPXMLParser::SaxAdapter<InstanceReader>;

  // The first event after the start of the document decides the format.
  void decide(bool xcsp3);
  static void startDocument(void* ctx);
  static void endDocument(void* ctx);
  static void characters(void* ctx, const xmlChar* ch, int len);
  static void startElement(void* ctx, const xmlChar* name, const xmlChar** atts);
  static void endElement(void* ctx, const xmlChar* name);

  Reader21 xml21;
  xcsp3::Xcsp3Parser xml3;
  Format format = Undecided;
};

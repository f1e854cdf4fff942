/*
 * Receives libxml2 SAX events through SaxAdapter's static callbacks, which reach the reader
 * through forward, and routes each event to the XCSP3 or XCSP 2.1 parser. The format stays
 * undecided until the first event after the start of the document: a start element decides by
 * asking isXcsp3Root, any other event decides for 2.1. The chosen parser gets its own
 * startDocument at that moment, since libxml's start event came before the choice.
 */
#include "driver/InstanceReader.h"

#include <libxml/SAX2.h>

#include <stdexcept>

using CSPXMLParser::AttributeList;
using CSPXMLParser::UTF8String;

void InstanceReader::decide(bool xcsp3) {
  // Only the first call decides; later calls return at once.
  if (format != Undecided) return;
  format = xcsp3 ? Xcsp3 : Xcsp21;
  if (xcsp3)
    xml3.startDocument();
  else
    xml21.getParser().startDocument();
}

void InstanceReader::startDocument(void* ctx) {
  // libxml's own SAX2 start handler runs first, then the format is reset for this document.
  xmlSAX2StartDocument(ctx);
  forward(ctx, [](InstanceReader* self) { self->format = Undecided; });
}

void InstanceReader::endDocument(void* ctx) {
  forward(ctx, [](InstanceReader* self) {
    // A document with no element decides for 2.1 here, so that parser still sees a start before
    // its end.
    self->decide(false);
    if (self->format == Xcsp3)
      self->xml3.endDocument();
    else
      self->xml21.getParser().endDocument();
  });
}

void InstanceReader::characters(void* ctx, const xmlChar* ch, int len) {
  forward(ctx, [ch, len](InstanceReader* self) {
    self->decide(false);
    if (self->format == Xcsp3)
      self->xml3.characters(reinterpret_cast<const char*>(ch), (size_t)len);
    else
      self->xml21.getParser().characters(UTF8String(ch, ch + len));
  });
}

void InstanceReader::startElement(void* ctx, const xmlChar* name, const xmlChar** atts) {
  forward(ctx, [name, atts](InstanceReader* self) {
    AttributeList attributes(atts);
    const char* n = reinterpret_cast<const char*>(name);
    // Only the first element, the root, can decide; on later elements decide returns at once.
    self->decide(xcsp3::Xcsp3Parser::isXcsp3Root(n, attributes));
    if (self->format == Xcsp3)
      self->xml3.startElement(n, attributes);
    else
      self->xml21.getParser().startElement(UTF8String(name), attributes);
  });
}

void InstanceReader::endElement(void* ctx, const xmlChar* name) {
  forward(ctx, [name](InstanceReader* self) {
    self->decide(false);
    if (self->format == Xcsp3)
      self->xml3.endElement(reinterpret_cast<const char*>(name));
    else
      self->xml21.getParser().endElement(UTF8String(name));
  });
}

void InstanceReader::parse(std::istream& in) {
  // Reset before each parse, so a reader used twice decides again.
  format = Undecided;
  SaxAdapter::parse(in);
}

void InstanceReader::parse(const char* data, size_t size) {
  format = Undecided;
  SaxAdapter::parse(data, size);
}

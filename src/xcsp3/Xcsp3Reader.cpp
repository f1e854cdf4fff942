/*
 * Static libxml2 SAX callbacks of the reader. Each one hands its event, through forward with the
 * parser context, to the Xcsp3Parser member, turning libxml2's xmlChar strings and attribute array
 * into the char strings and AttributeList that the parser takes.
 */
#include "xcsp3/Xcsp3Reader.h"

#include <libxml/SAX2.h>

#include <stdexcept>

namespace xcsp3 {

void Xcsp3Reader::startDocument(void* ctx) {
  // libxml2's own start-document handler runs first, and only then does the tag machine see the
  // event.
  xmlSAX2StartDocument(ctx);
  forward(ctx, [](Xcsp3Reader* self) { self->parser.startDocument(); });
}

void Xcsp3Reader::endDocument(void* ctx) {
  forward(ctx, [](Xcsp3Reader* self) { self->parser.endDocument(); });
}

void Xcsp3Reader::characters(void* ctx, const xmlChar* ch, int len) {
  forward(ctx, [ch, len](Xcsp3Reader* self) {
    // len counts bytes, and one run of text may arrive over several calls.
    self->parser.characters(reinterpret_cast<const char*>(ch), (size_t)len);
  });
}

void Xcsp3Reader::startElement(void* ctx, const xmlChar* name, const xmlChar** atts) {
  forward(ctx, [name, atts](Xcsp3Reader* self) {
    // The attribute list is built afresh for each element from libxml2's array of name/value
    // pairs.
    CSPXMLParser::AttributeList attributes(atts);
    self->parser.startElement(reinterpret_cast<const char*>(name), attributes);
  });
}

void Xcsp3Reader::endElement(void* ctx, const xmlChar* name) {
  forward(ctx, [name](Xcsp3Reader* self) {
    self->parser.endElement(reinterpret_cast<const char*>(name));
  });
}

}  // namespace xcsp3

#include "driver/InstanceReader.h"

#include <libxml/SAX2.h>

#include <stdexcept>

using CSPXMLParser::AttributeList;
using CSPXMLParser::UTF8String;

template <class F>
void InstanceReader::forward(void* ctx, F&& event) {
  InstanceReader* self = static_cast<InstanceReader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  if (self == nullptr) return;
  if (self->pushReader)
    self->pushReader->guard([self, &event] { event(self); });
  else
    event(self);
}

void InstanceReader::decide(bool xcsp3) {
  if (format != Undecided) return;
  format = xcsp3 ? Xcsp3 : Xcsp21;
  if (xcsp3)
    xml3.startDocument();
  else
    xml21.getParser().startDocument();
}

void InstanceReader::startDocument(void* ctx) {
  xmlSAX2StartDocument(ctx);
  forward(ctx, [](InstanceReader* self) { self->format = Undecided; });
}

void InstanceReader::endDocument(void* ctx) {
  forward(ctx, [](InstanceReader* self) {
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

void InstanceReader::entityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                                const xmlChar* systemId, xmlChar* content) {
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
    return;
  }
  forward(ctx,
          [](InstanceReader*) { throw std::runtime_error("external entities are not supported"); });
}

void InstanceReader::fillSAXHandler(xmlSAXHandler& handler) {
  xmlSAXVersion(&handler, 1);
  handler.startDocument = startDocument;
  handler.endDocument = endDocument;
  handler.characters = characters;
  handler.startElement = startElement;
  handler.endElement = endElement;
  handler.comment = comment;
  handler.cdataBlock = characters;
  handler.ignorableWhitespace = characters;
  handler.entityDecl = entityDecl;
}

void InstanceReader::parse(std::istream& in) {
  xmlSAXHandler handler;
  fillSAXHandler(handler);
  CSPXMLParser::XMLPushReader reader;
  pushReader = &reader;
  format = Undecided;
  try {
    reader.read(in, &handler, this);
  } catch (...) {
    pushReader = nullptr;
    throw;
  }
  pushReader = nullptr;
}

void InstanceReader::parse(const char* data, size_t size) {
  xmlSAXHandler handler;
  fillSAXHandler(handler);
  CSPXMLParser::XMLPushReader reader;
  pushReader = &reader;
  format = Undecided;
  try {
    reader.read(data, size, &handler, this);
  } catch (...) {
    pushReader = nullptr;
    throw;
  }
  pushReader = nullptr;
}

#include "xcsp3/Xcsp3Reader.h"

#include <libxml/SAX2.h>

#include <stdexcept>

namespace xcsp3 {

template <class F>
void Xcsp3Reader::forward(void* ctx, F&& event) {
  Xcsp3Reader* self = static_cast<Xcsp3Reader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
  if (self == nullptr) return;
  if (self->pushReader)
    self->pushReader->guard([self, &event] { event(self); });
  else
    event(self);
}

void Xcsp3Reader::startDocument(void* ctx) {
  xmlSAX2StartDocument(ctx);
  forward(ctx, [](Xcsp3Reader* self) { self->parser.startDocument(); });
}

void Xcsp3Reader::endDocument(void* ctx) {
  forward(ctx, [](Xcsp3Reader* self) { self->parser.endDocument(); });
}

void Xcsp3Reader::characters(void* ctx, const xmlChar* ch, int len) {
  forward(ctx, [ch, len](Xcsp3Reader* self) {
    self->parser.characters(reinterpret_cast<const char*>(ch), (size_t)len);
  });
}

void Xcsp3Reader::startElement(void* ctx, const xmlChar* name, const xmlChar** atts) {
  forward(ctx, [name, atts](Xcsp3Reader* self) {
    CSPXMLParser::AttributeList attributes(atts);
    self->parser.startElement(reinterpret_cast<const char*>(name), attributes);
  });
}

void Xcsp3Reader::endElement(void* ctx, const xmlChar* name) {
  forward(ctx, [name](Xcsp3Reader* self) {
    self->parser.endElement(reinterpret_cast<const char*>(name));
  });
}

void Xcsp3Reader::entityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                             const xmlChar* systemId, xmlChar* content) {
  if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
    xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
    return;
  }
  forward(ctx,
          [](Xcsp3Reader*) { throw std::runtime_error("external entities are not supported"); });
}

void Xcsp3Reader::fillSAXHandler(xmlSAXHandler& handler) {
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

void Xcsp3Reader::parse(std::istream& in) {
  xmlSAXHandler handler;
  fillSAXHandler(handler);
  CSPXMLParser::XMLPushReader reader;
  pushReader = &reader;
  try {
    reader.read(in, &handler, this);
  } catch (...) {
    pushReader = nullptr;
    throw;
  }
  pushReader = nullptr;
}

void Xcsp3Reader::parse(const char* data, size_t size) {
  xmlSAXHandler handler;
  fillSAXHandler(handler);
  CSPXMLParser::XMLPushReader reader;
  pushReader = &reader;
  try {
    reader.read(data, size, &handler, this);
  } catch (...) {
    pushReader = nullptr;
    throw;
  }
  pushReader = nullptr;
}

}  // namespace xcsp3

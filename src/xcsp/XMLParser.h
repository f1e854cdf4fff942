/*
 * Drives a stack machine over SAX events. startElement looks up the handler filed under the
 * element name, or the unknown-tag handler, pushes it with a fresh State on the front of
 * actionStack and stateStack, and then calls beginTag; endElement calls endTag and pops both.
 * characters cuts text into pieces that end at white space and hands them to
 * handleAbridgedNotation, which turns brackets, keys, names and integers into operands when the
 * current State allows them. A null entry on operandStack marks an open list or dictionary, which
 * popListToMark or DictTagAction::endTag folds into one tree. startDocument must run before the
 * first element, since it resets every stack and seeds symbolDict.
 */
#pragma once
// The XCSP 2.1 tag machine: turns SAX events (start and end of elements,
// character data) into calls of the reader callback interface.  One handler
// object (TagAction) per element name; the handlers share three stacks held
// by the parser: open handlers, per-element states and operands (the values
// of a constraint's parameters under construction).
//
// Every error throws std::runtime_error with a fixed message; nothing is
// caught here.

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <iostream>

#include "xcsp/AST.h"
#include "xcsp/CSPParserCallback.h"
#include "xcsp/ExpressionParser.h"

namespace CSPXMLParser {

// UTF8String must supply Byte, iterator, Tokenizer and the to<std::string> conversion.
// AttributeList is indexed by attribute name and yields a UTF8String; the code treats a null
// result as an absent attribute. It must also be default-constructible, because handlers opened
// from text get an empty AttributeList().
template <class CSPParserCallback, class DefaultASTFactory, class UTF8String, class AttributeList>
class XMLParser {
 public:
  // Text pieces passed to handlers are views of this type, usually borrowed from the SAX buffers
  // for the time of one call.
  typedef UTF8String XMLString;
  typedef typename UTF8String::Byte Byte;

  // Deepest nesting of lists and dictionaries accepted in parameters; bounds
  // the recursion of every operation on the trees built from them.
  static const int maxValueNesting = 1000;

  // What an open element may contain.
  struct State {
    // Each abridged flag lets handleAbridgedNotation turn one kind of token in this element's text
    // into an operand: '[' and ']' for lists, '/' keys and '{' '}' for dictionaries, identifiers
    // for variables, and a sign or digit for integers.
    bool abridgedListAllowed;
    bool abridgedDictAllowed;
    bool abridgedVariableAllowed;
    bool abridgedIntegerAllowed;
    // Read by startElement on the parent's state: false makes any child element an error.
    bool subtagAllowed;
    // The element is a list or dictionary opened by "[" or "{" in text; only
    // the matching closing bracket may end it.
    bool openedByBracket;

    // Defaults allow children and no abridged notation; each handler's beginTag adjusts the State
    // that startElement pushed for it just before.
    State()
        : abridgedListAllowed(false),
          abridgedDictAllowed(false),
          abridgedVariableAllowed(false),
          abridgedIntegerAllowed(false),
          subtagAllowed(true),
          openedByBracket(false) {}

    // Used by leaf elements (presentation, variable, relation, var, i and the symbols): their text
    // goes whole to text() and no child element is accepted.
    void allFalse() {
      abridgedListAllowed = abridgedDictAllowed = false;
      abridgedVariableAllowed = abridgedIntegerAllowed = false;
      subtagAllowed = false;
    }
    // Leaves subtagAllowed as it is, so constraint parameters, lists, dictionaries and entries
    // accept both child elements and abridged text.
    void allAbridged() {
      abridgedListAllowed = abridgedDictAllowed = true;
      abridgedVariableAllowed = abridgedIntegerAllowed = true;
    }
    // False sends handleAbridgedNotation down its fast path, which only checks the bytes and
    // passes the piece whole to the handler.
    bool anyAbridged() const {
      return abridgedListAllowed || abridgedDictAllowed || abridgedVariableAllowed ||
             abridgedIntegerAllowed;
    }
  };

  // UndefinedType marks a name entered by a lookup through operator[] but never defined;
  // defineSymbol still accepts such a name later.
  struct SymbolInfo {
    CSPDefinitionType type;
    int id;
    // Non-null only for the global constraints seeded by startDocument; it points at a vector
    // member of the parser, so it stays valid as long as the parser does.
    const std::vector<std::string>* convOrder;

    SymbolInfo() : type(UndefinedType), id(-1), convOrder(nullptr) {}
    SymbolInfo(CSPDefinitionType t, int i, const std::vector<std::string>* o)
        : type(t), id(i), convOrder(o) {}
  };

  // One dictionary for all definition types, so a name defined once as any type cannot be defined
  // again as another.
  typedef std::map<std::string, SymbolInfo> SymbolDictionnary;

  // Handler of one element name.
  class TagAction {
   public:
    // One object per element name, created by the constructor and reused for every element of that
    // name, so member fields carry over from one element to the next unless beginTag resets them.
    explicit TagAction(XMLParser* p) : parser(p) {}
    virtual ~TagAction() {}

    // Also the key under which registerTagAction files the handler, and the name checkParentTag
    // compares against.
    virtual const char* getTagName() = 0;
    virtual void beginTag(const AttributeList& attributes) = 0;
    // A piece of the element's text; a token is never cut between two calls.
    virtual void text(XMLString txt, bool last) = 0;
    // Called by endElement only for names found in tagList, and by handleAbridgedNotation when a
    // ']' or '}' closes a list or dictionary opened by a bracket.
    virtual void endTag() = 0;

    // The parent (n = 1) must be parentTag, or there must be none when
    // parentTag is null.
    void checkParentTag(const char* parentTag, int n) {
      // n counts back from the element being handled: during beginTag, actionStack[0] is the
      // element itself, since startElement pushes before calling, so n = 1 is its parent and n = 2
      // its grandparent.
      TagAction* parent = parser->getParentTagAction(n);
      if (parent) {
        if (parentTag == nullptr) throw std::runtime_error("tag should have no parent");
        if (std::strcmp(parent->getTagName(), parentTag) != 0)
          throw std::runtime_error("wrong parent for tag");
      } else if (parentTag) {
        throw std::runtime_error("tag has no parent but it should have one");
      }
    }

   protected:
    XMLParser* parser;

    // The callback is held by pointer in the parser; every handler sends its results there.
    CSPParserCallback& cb() { return *parser->cb; }
    // The front of stateStack belongs to the element whose handler is running, because
    // startElement and the bracket code push the State before calling beginTag.
    State& state() { return parser->stateStack.front(); }

    // Null and empty pieces count as white space, so a handler using this accepts a missing text.
    static void noMeaningfulText(const XMLString& txt, const char* message) {
      if (!txt.isWhiteSpace()) throw std::runtime_error(message);
    }

    // Throws message when the attribute is absent, since converting a null string fails; a present
    // but empty attribute yields an empty string.
    static std::string stringAttribute(const AttributeList& attributes, const char* name,
                                       const char* message) {
      std::string s;
      // The template keyword is required because the call is to a member template of a dependent
      // type.
      if (!attributes[name].template to<std::string>(s)) throw std::runtime_error(message);
      return s;
    }

    // An integer attribute; message when it is absent or not an integer.
    int intAttribute(const AttributeList& attributes, const char* name, const char* message) {
      // An absent attribute gives a null range, which readInteger reports as NotInteger, so
      // absence and text such as "12x" both throw message, while "3000000000" gets the
      // out-of-range message with the attribute and tag names.
      int v;
      UTF8String text = attributes[name];
      switch (readInteger(text.beginPtr(), text.isNull() ? nullptr : text.endPtr(), v)) {
        case IntRead::Ok:
          return v;
        case IntRead::OutOfRange:
          // The message repeats the attribute's text without its surrounding blanks, e.g. "integer
          // 3000000000 out of range in attribute arity of <relation>".
          throw std::runtime_error("integer " + trimmed(text) + " out of range in attribute " +
                                   name + " of <" + getTagName() + ">");
        default:
          throw std::runtime_error(message);
      }
    }

    // A count announced by the document (a number of domains, values,
    // tuples, ...): an integer attribute that cannot be negative.
    int countAttribute(const AttributeList& attributes, const char* name, const char* message) {
      // Zero passes, so an empty section or a relation with no tuples is accepted; -1 is rejected
      // with its value in the message.
      int v = intAttribute(attributes, name, message);
      if (v < 0)
        throw std::runtime_error("negative count " + std::to_string(v) + " in attribute " + name +
                                 " of <" + getTagName() + ">");
      return v;
    }

    // Value of one integer token of the element's text, which must lie in
    // the 32-bit range; for text that is not an integer, the value of the
    // digits read before the first other character.
    static int integerToken(const XMLString& token, const char* tag) {
      // Ok and NotInteger both return v: "12x" gives 12 and "abc" gives 0, so the check of the
      // token's form is left to the caller.
      int v;
      if (readInteger(token.beginPtr(), token.endPtr(), v) == IntRead::OutOfRange)
        throw std::runtime_error("integer " + trimmed(token) + " out of range in <" + tag + ">");
      return v;
    }

    // The text without the blanks around it.
    static std::string trimmed(const XMLString& s) {
      // Converts first, so the blanks are found with std::string searches over the whole text.
      std::string t = toString(s);
      size_t b = t.find_first_not_of(" \t\n\v\f\r");
      if (b == std::string::npos) return "";
      // For "  42 " b is 2 and the last non-blank is at 3, so the length is 3 - 2 + 1 = 2 and the
      // result is "42".
      return t.substr(b, t.find_last_not_of(" \t\n\v\f\r") - b + 1);
    }

    // The conversion's result is ignored, so a string that does not convert gives whatever out
    // holds after the call.
    static std::string toString(const XMLString& s) {
      std::string out;
      s.template to<std::string>(out);
      return out;
    }
  };

  // Ordered by UTF8String::operator<, so an element name from the SAX layer is found by comparing
  // bytes with the handler names.
  typedef std::map<UTF8String, TagAction*> TagActionList;

  // ---------------------------------------------------------------- handlers

  class InstanceTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    // beginInstance is sent by the presentation handler, not here.
    const char* getTagName() override { return "instance"; }
    void beginTag(const AttributeList&) override {}
    void text(XMLString txt, bool) override {
      this->noMeaningfulText(txt, "<instance> tag should not have meaningful text");
    }
    // Sent when the instance element closes, after all section callbacks.
    void endTag() override { this->cb().endInstance(); }
  };

  class PresentationTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    const char* getTagName() override { return "presentation"; }
    void beginTag(const AttributeList& attributes) override {
      // Must sit directly under instance; its State forbids child elements and abridged values.
      this->checkParentTag("instance", 1);
      this->state().allFalse();
      std::string name;
      // A missing name is reported to the callback as "?".
      if (!attributes["name"].template to<std::string>(name)) name = "?";
      this->cb().beginInstance(name);
    }
    // Text is accepted and dropped.
    void text(XMLString, bool) override {}
    void endTag() override {}
  };

  // domains, variables, relations, predicates, constraints: a section with
  // a count attribute, directly inside instance, holding no text.
  class SectionTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    // Every section checks its parent and its count in the same way; the subclass only names the
    // attribute, the messages and the callback to call.
    void beginTag(const AttributeList& attributes) override {
      this->checkParentTag("instance", 1);
      // A negative count throws before begin is reached.
      begin(this->countAttribute(attributes, countAttributeName(), missingCountMessage()));
    }
    void text(XMLString txt, bool) override { this->noMeaningfulText(txt, textMessage()); }

   protected:
    // The subclasses return string literals, which outlive every use.
    virtual const char* countAttributeName() = 0;
    virtual const char* missingCountMessage() = 0;
    virtual const char* textMessage() = 0;
    // Receives the count already checked to be non-negative.
    virtual void begin(int count) = 0;
  };

  class DomainsTagAction : public SectionTagAction {
   public:
    using SectionTagAction::SectionTagAction;
    const char* getTagName() override { return "domains"; }
    void endTag() override { this->cb().endDomainsSection(); }

   protected:
    const char* countAttributeName() override { return "nbDomains"; }
    const char* missingCountMessage() override {
      return "expected attribute nbDomains for tag <domains>";
    }
    const char* textMessage() override { return "<domains> tag should not have meaningful text"; }
    void begin(int count) override { this->cb().beginDomainsSection(count); }
  };

  class DomainTagAction : public TagAction {
   public:
    // Borrowed view on a string literal; find compares it against each token.
    XMLString dotdot;

    // Built once per parser, so find does not need a new string for every token.
    explicit DomainTagAction(XMLParser* p) : TagAction(p), dotdot("..") {}
    const char* getTagName() override { return "domain"; }
    void beginTag(const AttributeList& attributes) override {
      this->checkParentTag("domains", 1);
      std::string name =
          this->stringAttribute(attributes, "name", "expected attribute name for tag <domain>");
      int nbValues = this->countAttribute(attributes, "nbValues",
                                          "expected attribute nbValue for tag <domain>");
      // Throws when the name is already used by any symbol, whatever its type.
      int id = this->parser->defineSymbol(name, DomainType);
      this->cb().beginDomain(name, id, nbValues);
    }
    // Values and intervals first..last; a bad integer passes what the
    // conversion read, but an interval needs both bounds.
    void text(XMLString txt, bool) override {
      // No separators are added, so tokens are split at white space only and "1..5" stays one
      // token.
      typename UTF8String::Tokenizer tok(txt);
      while (tok.hasMoreTokens()) {
        XMLString token = tok.nextToken();
        // Positions are in characters; for ASCII text they equal byte offsets.
        int pos = token.find(dotdot);
        if (pos == UTF8String::npos) {
          // A token without ".." is one value; integerToken only rejects values outside the 32-bit
          // range.
          this->cb().addDomainValue(this->integerToken(token, "domain"));
        } else {
          // For "1..5" pos is 1, so firstText is "1" and lastText starts at 1 + 2 = 3, giving "5";
          // for "-3..-1" pos is 2, giving "-3" and "-1".
          XMLString firstText = token.substr(0, pos);
          XMLString lastText = token.substr(pos + 2);
          // Catches "..5" and "1..", where one side of the ".." is empty.
          if (firstText.empty() || lastText.empty())
            throw std::runtime_error("missing bound in domain interval " + this->toString(token));
          int first = this->integerToken(firstText, "domain");
          int last = this->integerToken(lastText, "domain");
          // Bounds are passed in document order; the code does not compare first with last.
          this->cb().addDomainValue(first, last);
        }
      }
    }
    // The domain callback sequence is beginDomain, one addDomainValue per value or interval, then
    // endDomain.
    void endTag() override { this->cb().endDomain(); }
  };

  class VariablesTagAction : public SectionTagAction {
   public:
    using SectionTagAction::SectionTagAction;
    const char* getTagName() override { return "variables"; }
    void endTag() override { this->cb().endVariablesSection(); }

   protected:
    const char* countAttributeName() override { return "nbVariables"; }
    const char* missingCountMessage() override {
      return "expected attribute nbVariables for tag <variables>";
    }
    const char* textMessage() override { return "<variables> tag should not have meaningful text"; }
    void begin(int count) override { this->cb().beginVariablesSection(count); }
  };

  class VariableTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    const char* getTagName() override { return "variable"; }
    // The State is made leaf-like before the parent check, so a failing check leaves no difference
    // in later behaviour.
    void beginTag(const AttributeList& attributes) override {
      this->state().allFalse();
      this->checkParentTag("variables", 1);
      std::string name =
          this->stringAttribute(attributes, "name", "expected attribute name for tag <variable>");
      std::string domain = this->stringAttribute(attributes, "domain",
                                                 "expected attribute domain for tag <variable>");
      int id = this->parser->defineSymbol(name, VariableType);
      // The domain must already be defined, as a domain, so domains have to come before the
      // variables that use them.
      int idDomain = this->parser->getSymbolId(domain, DomainType);
      // Both the names and the ids are passed on.
      this->cb().addVariable(name, id, domain, idDomain);
    }
    void text(XMLString txt, bool) override {
      this->noMeaningfulText(txt, "<variable> tag should not have meaningful text");
    }
    void endTag() override {}
  };

  class RelationsTagAction : public SectionTagAction {
   public:
    using SectionTagAction::SectionTagAction;
    const char* getTagName() override { return "relations"; }
    void endTag() override { this->cb().endRelationsSection(); }

   protected:
    const char* countAttributeName() override { return "nbRelations"; }
    const char* missingCountMessage() override {
      return "expected attribute nbRelation for tag <relations>";
    }
    const char* textMessage() override { return "<relations> tag should not have meaningful text"; }
    void begin(int count) override { this->cb().beginRelationsSection(count); }
  };

  class RelationTagAction : public TagAction {
   public:
    // Set from the attributes in beginTag and checked against the tuples read in text and endTag.
    int arity = 0, nbTuples = 0;
    // The current tuple; grown on demand up to arity values, so that a huge
    // announced arity costs nothing until values arrive.
    int* tuple = nullptr;
    // Number of ints allocated for tuple; never above arity.
    int capacity = 0;
    // Number of values of the current tuple read so far.
    int i = 0;
    // Number of tuples delivered so far, compared with nbTuples at the end.
    int nb = 0;
    bool isSoft = false;
    // currentCost applies to the tuples that follow until a new "cost:" appears; it starts at
    // defaultCost for each relation.
    int currentCost = 0, defaultCost = 0;

    using TagAction::TagAction;
    // The buffer belongs to this handler and lives across relations; beginTag replaces it.
    ~RelationTagAction() override { delete[] tuple; }
    const char* getTagName() override { return "relation"; }

    void beginTag(const AttributeList& attributes) override {
      this->state().allFalse();
      this->checkParentTag("relations", 1);
      // Read as a plain integer, so a negative value reaches the arity < 1 check below rather than
      // the count message.
      arity =
          this->intAttribute(attributes, "arity", "expected attribute arity for tag <relation>");
      if (arity < 1) throw std::runtime_error("arity must be >0");
      nbTuples = this->countAttribute(attributes, "nbTuples",
                                      "expected attribute nbTuples for tag <relation>");
      std::string name =
          this->stringAttribute(attributes, "name", "expected attribute name for tag <relation>");
      std::string semantics = this->stringAttribute(
          attributes, "semantics", "expected attribute semantics for tag <relation>");
      // Left uninitialised only on the path that throws.
      RelType relType;
      isSoft = false;
      if (semantics == "supports") {
        relType = REL_SUPPORT;
      } else if (semantics == "conflicts") {
        relType = REL_CONFLICT;
      } else if (semantics == "soft") {
        relType = REL_SOFT;
        isSoft = true;
      } else {
        throw std::runtime_error("unknown semantics for tag <relation>");
      }
      // Hard relations keep a cost of 1, which deliver never sends.
      defaultCost = 1;
      if (isSoft)
        defaultCost = this->intAttribute(attributes, "defaultCost",
                                         "expected attribute defaultCost for tag <relation>");
      int id = this->parser->defineSymbol(name, RelationType);
      // Sent before the buffer is set up; the tuples follow through addRelationTuple.
      this->cb().beginRelation(name, id, arity, nbTuples, relType);
      // Freed and reallocated for each relation, so one relation's values never leak into the
      // next.
      delete[] tuple;
      // For arity 3 the buffer holds 3 ints; for arity 1000 it starts at 64 and grow enlarges it
      // as values arrive.
      capacity = arity < 64 ? arity : 64;
      tuple = new int[capacity];
      i = 0;
      nb = 0;
      // Resets the per-relation counters, which would otherwise carry over from the previous
      // relation.
      currentCost = defaultCost;
    }

    // Tuples separated by "|"; in a soft relation "cost:" before a tuple sets
    // the cost of the tuples that follow.  The text is split as the
    // Tokenizer with the separators "|" and ":" splits it, in one pass that
    // reads the integers as it goes: this is the reader's hottest loop.
    void text(XMLString txt, bool) override {
      // Works on raw bytes; txt is a view ending at white space unless it closes the element.
      const Byte* p = txt.beginPtr();
      const Byte* e = txt.endPtr();
      for (;;) {
        while (p < e && UTF8String::isSpaceByte(*p)) ++p;
        // A NUL byte ends the piece like its end.
        if (p == e || *p == 0) return;
        const Byte c = *p;
        if (c == '|') {
          // A pipe is accepted only after a full tuple; since arity is at least 1, an empty tuple
          // such as "||" is rejected.
          if (i != arity) throw std::runtime_error("unexpected pipe ('|') in relation");
          // deliver also resets i, so the next value starts a new tuple.
          deliver();
          ++p;
          continue;
        }
        if (c == ':') {
          // Needs exactly one value read. With arity 2, "5: 1 2|" reads 5 into tuple[0], the colon
          // makes 5 the cost, then 1 and 2 form the tuple. The buffer always has room for
          // tuple[0], since arity is at least 1.
          if (!isSoft || i != 1) throw std::runtime_error("unexpected colon (':') in relation");
          currentCost = tuple[0];
          i = 0;
          ++p;
          continue;
        }
        // A token: optional sign, digits, up to a blank, a separator, a NUL
        // or the end.
        const Byte* token = p;
        bool neg = false;
        if (c == '+' || c == '-') {
          neg = (c == '-');
          ++p;
        }
        // Up to 19 digits are exact in 64 bits; a longer run is out of
        // range unless it starts with zeros.
        const Byte* digits = p;
        // The accumulation wraps silently beyond 19 digits; the block below recomputes the value
        // in that case.
        unsigned long long v = 0;
        while (p < e && static_cast<unsigned>(*p - '0') < 10u) {
          v = v * 10u + static_cast<unsigned>(*p - '0');
          ++p;
        }
        // For "00000000000000000000042" (23 digits) the zeros are skipped down to "42", which is 2
        // digits long, so v restarts at 0 and becomes 42. At least one digit is kept, so a run of
        // zeros gives 0. A run still longer than 19 digits gives ~0ULL, which fails the range
        // check.
        if (p - digits > 19) {
          while (digits < p - 1 && *digits == '0') ++digits;
          v = p - digits > 19 ? ~0ULL : 0;
          for (const Byte* q = digits; q < p && v != ~0ULL; ++q) v = v * 10u + (*q - '0');
        }
        // A token must end at white space, a NUL, '|', ':' or the end of the piece; "12x" ends at
        // 'x' and is rejected.
        if (p < e && !UTF8String::isSpaceByte(*p) && *p != 0 && *p != '|' && *p != ':') {
          // Not an integer; the tokenizer checks the token's characters first.
          typename UTF8String::Tokenizer tok(XMLString(token, e));
          // Same separators as the tuple grammar, so the token scanned is the one this loop
          // stopped in.
          tok.addSeparator('|');
          tok.addSeparator(':');
          tok.nextToken();
          throw std::runtime_error("failed to read integer");
        }
        // neg adds one to the bound: "-2147483648" gives v = 2147483648, which passes, while
        // "2147483648" fails.
        if (v > 2147483647ULL + neg)
          throw std::runtime_error("integer " + std::string(token, p) +
                                   " out of range in <relation>");
        // Checked before storing, so an extra value never writes past the tuple.
        if (i == arity) throw std::runtime_error("tuple has more values than the relation's arity");
        // The buffer grows only when a value needs the next slot, so a large announced arity
        // allocates memory only as values come.
        if (i == capacity) grow();
        // The negation is done in unsigned arithmetic, so -2147483648 is stored without a signed
        // overflow.
        tuple[i++] = neg ? static_cast<int>(0u - static_cast<unsigned>(v)) : static_cast<int>(v);
      }
    }

    void endTag() override {
      // The last tuple may end without a pipe; a partly filled one is an error.
      if (i == arity)
        deliver();
      else if (i != 0)
        throw std::runtime_error("last tuple is incomplete !");
      // Any mismatch with the announced count throws, including more tuples than announced.
      if (nb != nbTuples)
        throw std::runtime_error("effective number of tuples doesn't match the announced number");
      // endRelation is reached only after the count check passes.
      this->cb().endRelation();
    }

   private:
    // The callback gets the handler's own buffer, which the next tuple overwrites, so it must copy
    // the values it keeps.
    void deliver() {
      if (isSoft)
        this->cb().addRelationTuple(arity, tuple, currentCost);
      else
        this->cb().addRelationTuple(arity, tuple);
      ++nb;
      i = 0;
    }
    void grow() {
      // Doubles until more than half the arity is reached, then jumps to the full arity: for arity
      // 200 the sizes go 64, 128, 200.
      int size = capacity > arity / 2 ? arity : 2 * capacity;
      int* t = new int[size];
      // Copies every slot of the old buffer; all of them are in use, since grow is called only
      // when i equals capacity.
      std::memcpy(t, tuple, sizeof(int) * capacity);
      delete[] tuple;
      tuple = t;
      capacity = size;
    }
  };

  class PredicatesTagAction : public SectionTagAction {
   public:
    using SectionTagAction::SectionTagAction;
    // A predicate section counts predicates, not relations.
    const char* getTagName() override { return "predicates"; }
    void endTag() override { this->cb().endPredicatesSection(); }

   protected:
    const char* countAttributeName() override { return "nbPredicates"; }
    const char* missingCountMessage() override {
      return "expected attribute nbPredicate for tag <predicates>";
    }
    const char* textMessage() override {
      return "<predicates> tag should not have meaningful text";
    }
    void begin(int count) override { this->cb().beginPredicatesSection(count); }
  };

  // Lives as long as the parser; ParametersTagAction and FunctionalTagAction reach it through
  // predicateTagAction.
  class PredicateTagAction : public TagAction {
   public:
    // Formal parameter name -> position; kept from one predicate to the next.
    VariableInfo parametersInfo;

    using TagAction::TagAction;
    const char* getTagName() override { return "predicate"; }
    void beginTag(const AttributeList& attributes) override {
      // Must sit directly under predicates.
      this->checkParentTag("predicates", 1);
      std::string name =
          this->stringAttribute(attributes, "name", "expected attribute name for tag <predicate>");
      // Predicate names share the one symbol dictionary, so they cannot reuse a domain, variable
      // or relation name.
      int id = this->parser->defineSymbol(name, PredicateType);
      this->cb().beginPredicate(name, id);
    }
    // Text between the parameters and expression children is dropped.
    void text(XMLString, bool) override {}
    // endPredicate follows the parameters and expression children, which report through their own
    // callbacks.
    void endTag() override { this->cb().endPredicate(); }
  };

  class ParametersTagAction : public TagAction {
   public:
    // Chosen in beginTag from the parent: true under a predicate, false under a constraint.
    bool formalParameters = false;
    // Position given to the next formal parameter; it restarts at 0 for each predicate parameters
    // element.
    int pos = 0;
    // Owns its buffer once appended to; clear keeps the buffer for the next predicate.
    UTF8String formalparms;

    using TagAction::TagAction;
    const char* getTagName() override { return "parameters"; }
    void beginTag(const AttributeList&) override {
      // Identified by handler pointer, since each element name has exactly one handler object.
      TagAction* parent = this->parser->getParentTagAction(1);
      if (parent == this->parser->predicateTagAction) {
        formalParameters = true;
        pos = 0;
        formalparms.clear();
        // Forbids children; the State has no abridged flag, so each text piece arrives whole.
        this->state().subtagAllowed = false;
      } else if (parent != nullptr && parent == this->parser->constraintTagAction) {
        formalParameters = false;
        // The mark starts the operand list that endTag folds with popListToMark;
        // ConstraintTagAction::endTag then expects exactly one operand more than it found.
        this->parser->operandStack.push_back(nullptr);
        // Lets the parameter text use brackets, keys, variable names and integers.
        this->state().allAbridged();
      } else {
        throw std::runtime_error("unexpected <parameters> tag");
      }
    }
    void text(XMLString txt, bool) override {
      // Pieces end at white space or at the element end, so appending them in order rebuilds the
      // whole text without joining two tokens.
      if (formalParameters)
        formalparms.append(txt);
      else
        this->noMeaningfulText(txt, "<parameters> tag should not have meaningful text");
    }
    void endTag() override {
      if (formalParameters)
        readFormalParameters();
      else
        this->parser->popListToMark();
    }

   private:
    // Pairs "type name" separated by white space.
    void readFormalParameters() {
      TagAction* parent = this->parser->getParentTagAction(1);
      // Re-checked through the parent pointer; a non-predicate parent throws the internal error
      // below.
      PredicateTagAction* pred =
          parent == this->parser->predicateTagAction ? this->parser->predicateTagAction : nullptr;
      if (!pred)
        throw std::runtime_error("internal error: couldn't get my parent or wasn't a <predicate>");
      // For "int X int Y" X gets position 0 and Y position 1; an odd number of tokens throws after
      // the last type.
      typename UTF8String::Tokenizer tok(formalparms);
      while (tok.hasMoreTokens()) {
        std::string type = this->toString(tok.nextToken());
        if (!tok.hasMoreTokens())
          throw std::runtime_error("missing formal parameter name after type");
        std::string name = this->toString(tok.nextToken());
        // Records the position under the name, replacing any position the name had in an earlier
        // predicate.
        pred->parametersInfo[name].id = pos;
        this->cb().addFormalParameter(pos, name, type);
        ++pos;
      }
    }
  };

  class ExpressionTagAction : public TagAction {
   public:
    // Set in beginTag and read by FunctionalTagAction::endTag on the child.
    bool inPredicateDefinition = false;

    using TagAction::TagAction;
    const char* getTagName() override { return "expression"; }
    void beginTag(const AttributeList&) override {
      TagAction* parent = this->parser->getParentTagAction(1);
      // Parent must be a predicate or a constraint; anything else, or no parent, throws.
      if (parent != nullptr && parent == this->parser->predicateTagAction)
        inPredicateDefinition = true;
      else if (parent != nullptr && parent == this->parser->constraintTagAction)
        inPredicateDefinition = false;
      else
        throw std::runtime_error("unexpected <expression> tag");
    }
    void text(XMLString txt, bool) override {
      // Only white space may stand between the expression's child elements.
      this->noMeaningfulText(txt, "<expression> tag should not have meaningful text");
    }
    // Nothing to send; the child's endTag does the work.
    void endTag() override {}
  };

  // functional, infix, postfix: collect the expression text byte for byte.
  class ExpressionTextTagAction : public TagAction {
   public:
    // Raw text of the current expression element; cleared in beginTag so each element starts
    // empty.
    std::string expr;

    using TagAction::TagAction;
    void beginTag(const AttributeList&) override {
      // Must sit directly under expression.
      this->checkParentTag("expression", 1);
      expr.clear();
    }
    void text(XMLString txt, bool) override {
      // Appends the bytes of the piece as they stand; the default State makes the scanner pass the
      // whole text, so the pieces together give the full expression.
      expr.append(reinterpret_cast<const char*>(txt.beginPtr()), txt.byteLength());
    }
  };

  class FunctionalTagAction : public ExpressionTextTagAction {
   public:
    using ExpressionTextTagAction::ExpressionTextTagAction;
    const char* getTagName() override { return "functional"; }
    void endTag() override {
      XMLParser* p = this->parser;
      // Parent, then the role chosen by the expression handler, then the grandparent: only an
      // expression inside a predicate definition is parsed.
      if (p->getParentTagAction(1) != p->expressionTagAction)
        throw std::runtime_error(
            "internal error: couldn't get my parent or wasn't an <expression>");
      // Under a constraint this throws instead of parsing.
      if (!p->expressionTagAction->inPredicateDefinition)
        throw std::runtime_error("expressions not yet suported as effective parameters");
      if (p->getParentTagAction(2) != p->predicateTagAction)
        throw std::runtime_error("internal error: couldn't get my parent or wasn't a <predicate>");
      // Set only when prefixParser returns; the catch rethrows.
      AST* tree;
      // The parameter positions let the expression parser resolve the formal names; they are unset
      // on both paths so no pointer is kept past this call.
      p->exprParser.setVarInfo(&p->predicateTagAction->parametersInfo);
      try {
        tree = p->exprParser.prefixParser(this->expr);
      } catch (...) {
        p->exprParser.unsetVarInfo();
        throw;
      }
      p->exprParser.unsetVarInfo();
      // The tree goes on to xmitExpressionToSolver, which hands it to the callback or deletes it
      // once printed.
      p->xmitExpressionToSolver(tree);
    }
  };

  class InfixTagAction : public ExpressionTextTagAction {
   public:
    using ExpressionTextTagAction::ExpressionTextTagAction;
    const char* getTagName() override { return "infix"; }
    void endTag() override {
      // Only a warning on standard output; nothing reaches the callback.
      std::cout << "WARNING: ignoring infix expression: " << this->expr << std::endl;
    }
  };

  class PostfixTagAction : public ExpressionTextTagAction {
   public:
    using ExpressionTextTagAction::ExpressionTextTagAction;
    const char* getTagName() override { return "postfix"; }
    void endTag() override {
      // Same treatment as infix: the text is printed and dropped.
      std::cout << "WARNING: ignoring postfix expression: " << this->expr << std::endl;
    }
  };

  class ConstraintsTagAction : public SectionTagAction {
   public:
    using SectionTagAction::SectionTagAction;
    // Its section count is read by SectionTagAction like the other sections.
    const char* getTagName() override { return "constraints"; }
    void endTag() override { this->cb().endConstraintsSection(); }

   protected:
    const char* countAttributeName() override { return "nbConstraints"; }
    const char* missingCountMessage() override {
      return "expected attribute nbConstraints for tag <constraints>";
    }
    const char* textMessage() override {
      return "<constraints> tag should not have meaningful text";
    }
    void begin(int count) override { this->cb().beginConstraintsSection(count); }
  };

  class ConstraintTagAction : public TagAction {
   public:
    // Rebuilt for each constraint; passed to beginConstraint and, when there are no parameters, as
    // the parameters too.
    ASTList scopeList;
    // Operand count before this constraint, used by endTag to see whether a parameters element
    // left its list.
    int initialOperandStackSize = 0;

    using TagAction::TagAction;
    const char* getTagName() override { return "constraint"; }
    void beginTag(const AttributeList& attributes) override {
      XMLParser* p = this->parser;
      // Recorded first, before any check can throw.
      initialOperandStackSize = static_cast<int>(p->operandStack.size());
      this->checkParentTag("constraints", 1);
      int arity =
          this->intAttribute(attributes, "arity", "expected attribute arity for tag <constraint>");
      std::string name =
          this->stringAttribute(attributes, "name", "expected attribute name for tag <constraint>");
      std::string reference = this->stringAttribute(
          attributes, "reference", "expected attribute reference for tag <constraint>");
      // Lowercases the whole name after a "global:" prefix, so "global:allDifferent" becomes
      // "global:alldifferent" and matches the entry seeded by startDocument.
      if (reference.size() > 7 && reference.compare(0, 7, "global:") == 0)
        for (char& c : reference)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      // The reference must be a defined relation or predicate, or a seeded global; getSymbolInfo
      // throws otherwise.
      SymbolInfo info = p->getSymbolInfo(reference);
      // Gives dictionaries inside this constraint's parameters the global's key order; endTag
      // clears it.
      if (info.convOrder) p->dictTagAction->conventionalKeyOrder = info.convOrder;
      // Checked for null directly, since an empty scope is accepted.
      UTF8String scope = attributes["scope"];
      if (scope.isNull()) throw std::runtime_error("expected attribute scope for tag <constraint>");
      scopeList.clear();
      // Each white-space separated name must be a defined variable; its id goes into the tree
      // node.
      typename UTF8String::Tokenizer tok(scope);
      while (tok.hasMoreTokens()) {
        std::string var = this->toString(tok.nextToken());
        int id = p->getSymbolId(var, VariableType);
        scopeList.push_back(DefaultASTFactory::mkVar(var, id));
      }
      // Defined after the scope is resolved, so a failing scope leaves the name undefined.
      int id = p->defineSymbol(name, ConstraintType);
      // info.type and info.id come from the referenced symbol, not from this constraint.
      this->cb().beginConstraint(name, id, arity, reference, info.type, info.id, scopeList);
    }
    void text(XMLString txt, bool) override {
      this->noMeaningfulText(txt, "<constraint> tag should not have meaningful text");
    }
    void endTag() override {
      XMLParser* p = this->parser;
      int size = static_cast<int>(p->operandStack.size());
      // One extra operand is the list built by parameters; none means no parameters element, and
      // the scope serves as parameters.
      if (size == initialOperandStackSize + 1) {
        // Held by unique_ptr so the list is deleted after the callback, and also when the type
        // check throws.
        std::unique_ptr<AST> args(p->operandStack.back());
        p->operandStack.pop_back();
        if (!args || args->getType() != LIST)
          throw std::runtime_error("constraint parameters doesn't appear to be a list");
        // The cast is sound because the type was checked just above.
        this->cb().constraintParameters(static_cast<const ASTList&>(*args));
      } else if (size == initialOperandStackSize) {
        this->cb().constraintParameters(scopeList);
      } else {
        throw std::runtime_error("internal error while handling constraint parameters");
      }
      this->cb().endConstraint();
      // Cleared so a dictionary outside this constraint finds no key order.
      p->dictTagAction->conventionalKeyOrder = nullptr;
    }
  };

  // extension: no action of its own; its text is ignored.
  class ExtensionTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    // The default State allows child elements and passes text, which is dropped.
    const char* getTagName() override { return "extension"; }
    void beginTag(const AttributeList&) override {}
    void text(XMLString, bool) override {}
    void endTag() override {}
  };

  class UnknownTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    // Empty name: a registered child under an unknown element fails any parent check that names
    // its parent.
    const char* getTagName() override { return ""; }
    void beginTag(const AttributeList&) override {}
    void text(XMLString, bool) override {}
    // Not in tagList, so endElement never calls this.
    void endTag() override {}
  };

  class ListTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    const char* getTagName() override { return "list"; }
    void beginTag(const AttributeList&) override {
      // Opened from text by '[' too, in which case the State pushed for it is marked
      // openedByBracket.
      this->state().allAbridged();
      // Pushes the mark that popListToMark folds; throws beyond maxValueNesting.
      this->parser->openValue();
    }
    void text(XMLString txt, bool) override {
      this->noMeaningfulText(txt, "<list> tag should not have meaningful text");
    }
    void endTag() override {
      // Depth is decreased before the fold, which throws only on a lost mark or a stray key.
      this->parser->closeValue();
      this->parser->popListToMark();
    }
  };

  class DictTagAction : public TagAction {
   public:
    // Set by ConstraintTagAction for globals that have one; null otherwise.
    const std::vector<std::string>* conventionalKeyOrder = nullptr;

    using TagAction::TagAction;
    const char* getTagName() override { return "dict"; }
    void beginTag(const AttributeList&) override {
      // Same State as a list: children and all abridged forms.
      this->state().allAbridged();
      this->parser->openValue();
    }
    void text(XMLString txt, bool) override {
      this->noMeaningfulText(txt, "<dict> tag should not have meaningful text");
    }
    // The dictionary replaces its mark with one ASTDict, built in one of two forms chosen by
    // whether any key stands above the mark.
    void endTag() override {
      this->parser->closeValue();
      std::deque<AST*>& stack = this->parser->operandStack;
      // Entries above the topmost mark, and how many of them are keys.
      int nbKeys = 0;
      // Walks down from the top to the first null, which is this dictionary's mark.
      typename std::deque<AST*>::reverse_iterator it = stack.rbegin();
      for (; it != stack.rend() && *it != nullptr; ++it)
        if ((*it)->getType() == _DICTKEY) ++nbKeys;
      // A mark is always pushed by openValue, so reaching the bottom means the stack was
      // disturbed.
      if (it == stack.rend()) throw std::runtime_error("internal error: lost dict mark");

      std::unique_ptr<ASTDict> dict(DefaultASTFactory::mkDict());
      if (nbKeys > 0) {
        // Keyed form: every value is preceded by its key.
        for (;;) {
          // Pops from the top, so pairs are taken last first: [mark, /coef, 3, /var, X] gives var
          // = X, then coef = 3, then the mark ends the loop.
          std::unique_ptr<AST> value(stack.back());
          stack.pop_back();
          // The null is the mark; it has been popped, so the loop leaves the stack as it was
          // before the dictionary opened.
          if (!value) break;
          // A key where a value should stand: the keys and values do not
          // pair up (a key without its value, as in {/coef /var X}).
          if (value->getType() == _DICTKEY) throw std::runtime_error("missing key in dictionary");
          // A value right above the bottom has no key and no mark below it.
          if (stack.empty()) throw std::runtime_error("internal error");
          std::unique_ptr<AST> key(stack.back());
          if (!key || key->getType() != _DICTKEY) {
            // The non-key entry stays on the stack, which still owns it, so the unique_ptr must
            // not delete it.
            key.release();
            throw std::runtime_error("missing key in dictionary");
          }
          stack.pop_back();
          // After setArg the unique_ptr lets go of the value, so it is no longer deleted here.
          dict->setArg(static_cast<ASTDictKey*>(key.get())->getKey(), value.get());
          value.release();
        }
      } else {
        // Conventional form: the values go to the keys of the conventional
        // order in turn; nil leaves its key out.
        if (!conventionalKeyOrder)
          throw std::runtime_error("no conventional key order defined for this dictionary");
        // it points at the mark, so rend() - it is one past the mark's index: for [a, null, v1,
        // v2] it is 2, the index of v1.
        size_t first = static_cast<size_t>(stack.rend() - it);  // just above the mark
        // More values than keys is accepted; the extra ones are deleted below.
        size_t nbValues = stack.size() - first;
        const std::vector<std::string>& keys = *conventionalKeyOrder;
        // With the order {coef, var}, "{3 X}" sets coef = 3 and var = X, while "{3}" throws.
        if (nbValues < keys.size())
          throw std::runtime_error(
              "not enough values in dictionary defined with conventional order");
        for (size_t k = 0; k < keys.size(); ++k) {
          AST*& value = stack[first + k];
          // nil stays on the stack and is deleted with the remaining entries, so its key is left
          // out of the dictionary.
          if (value->getType() == SYMB_NIL) continue;
          dict->setArg(keys[k], value);
          // Nulled so the deletion loop below skips the moved entry; deleting a null pointer does
          // nothing.
          value = nullptr;
        }
        // Deletes every entry above the mark that was not moved: skipped nil values and values
        // beyond the key order.
        while (stack.size() > first) {
          delete stack.back();
          stack.pop_back();
        }
        // Only the mark remains above the entries that stood before the dictionary.
        stack.pop_back();  // the mark
      }
      // Pushed in place of the mark, as one operand of the enclosing list or dictionary.
      stack.push_back(dict.release());
    }
  };

  class DictEntryTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    const char* getTagName() override { return "entry"; }
    void beginTag(const AttributeList& attributes) override {
      // The entry's value follows as a child element or as abridged text.
      this->state().allAbridged();
      std::string key =
          this->stringAttribute(attributes, "key", "expected attribute key for tag <entry>");
      // The key goes on the stack first, so the value pushed afterwards stands above it, as the
      // keyed form of DictTagAction::endTag expects.
      this->parser->operandStack.push_back(new ASTDictKey(key));
    }
    void text(XMLString txt, bool) override {
      this->noMeaningfulText(txt, "<entry> tag should not have meaningful text");
    }
    // Nothing to fold; the dictionary pairs each key with the operand above it.
    void endTag() override {}
  };

  class VarTagAction : public TagAction {
   public:
    using TagAction::TagAction;
    const char* getTagName() override { return "var"; }
    void beginTag(const AttributeList& attributes) override {
      // A leaf: no children and no abridged text.
      this->state().allFalse();
      std::string name =
          this->stringAttribute(attributes, "name", "expected attribute name for tag <var>");
      // The name must be a defined variable.
      int id = this->parser->getSymbolId(name, VariableType);
      this->parser->operandStack.push_back(DefaultASTFactory::mkVar(name, id));
    }
    void text(XMLString txt, bool) override {
      this->noMeaningfulText(txt, "<var> tag should not have meaningful text");
    }
    void endTag() override {}
  };

  class IntegerConstantTagAction : public TagAction {
   public:
    // Element whose text holds the integer: "i", or the element around an
    // abridged integer (set by the scanner for the time of the call).
    const char* context = "i";

    using TagAction::TagAction;
    const char* getTagName() override { return "i"; }
    // With no abridged flag the text arrives whole; handleAbridgedNotation opens this handler with
    // a State of its own.
    void beginTag(const AttributeList&) override { this->state().allFalse(); }
    void text(XMLString txt, bool) override {
      int v;
      // Blanks around the integer are accepted; anything else, an empty text included, throws.
      switch (readInteger(txt.beginPtr(), txt.endPtr(), v)) {
        case IntRead::Ok:
          break;
        case IntRead::OutOfRange:
          throw std::runtime_error("integer " + this->trimmed(txt) + " out of range in <" +
                                   context + ">");
        default:
          // This message names <i> even when the integer came from abridged text.
          throw std::runtime_error("invalid integer in <i> element");
      }
      // Each accepted text pushes one integer operand.
      this->parser->operandStack.push_back(DefaultASTFactory::mkInteger(v));
    }
    void endTag() override {}
  };

  class SymbTagAction : public TagAction {
   public:
    // Points at a string literal given by the constructor; it is also the key in tagList.
    const char* tag;
    NodeType symb;

    SymbTagAction(XMLParser* p, const char* tag, NodeType symb)
        : TagAction(p), tag(tag), symb(symb) {}
    const char* getTagName() override { return tag; }
    void beginTag(const AttributeList&) override {
      this->state().allFalse();
      // The symbol node is pushed as soon as the element opens; the element has nothing else to
      // contribute.
      this->parser->operandStack.push_back(DefaultASTFactory::mkSymb(symb));
    }
    void text(XMLString, bool) override {
      // Any text, white space included, throws.
      throw std::runtime_error(std::string("<") + tag + "/> tag must not have any text");
    }
    void endTag() override {}
  };

  // ------------------------------------------------------------------ parser

  explicit XMLParser(CSPParserCallback& callback) : cb(&callback), preferredSyntax(TREE) {
    // One id counter per definition type; startDocument resets them again.
    for (int k = 0; k < 6; ++k) nextId[k] = 0;
    // Each handler is filed under its own name; tagList owns them and the destructor deletes them.
    registerTagAction(new InstanceTagAction(this));
    registerTagAction(new PresentationTagAction(this));
    registerTagAction(new DomainsTagAction(this));
    registerTagAction(new DomainTagAction(this));
    registerTagAction(new VariablesTagAction(this));
    registerTagAction(new VariableTagAction(this));
    registerTagAction(new RelationsTagAction(this));
    registerTagAction(new RelationTagAction(this));
    registerTagAction(new PredicatesTagAction(this));
    // Handlers that others look up directly are also kept in typed pointers.
    registerTagAction(predicateTagAction = new PredicateTagAction(this));
    registerTagAction(new ParametersTagAction(this));
    registerTagAction(expressionTagAction = new ExpressionTagAction(this));
    registerTagAction(new FunctionalTagAction(this));
    registerTagAction(new InfixTagAction(this));
    registerTagAction(new PostfixTagAction(this));
    registerTagAction(new ConstraintsTagAction(this));
    registerTagAction(constraintTagAction = new ConstraintTagAction(this));
    registerTagAction(new ExtensionTagAction(this));
    registerTagAction(listTagAction = new ListTagAction(this));
    registerTagAction(dictTagAction = new DictTagAction(this));
    registerTagAction(new DictEntryTagAction(this));
    registerTagAction(varTagAction = new VarTagAction(this));
    registerTagAction(integerTagAction = new IntegerConstantTagAction(this));
    registerTagAction(new SymbTagAction(this, "nil", SYMB_NIL));
    registerTagAction(new SymbTagAction(this, "eq", SYMB_EQ));
    registerTagAction(new SymbTagAction(this, "ne", SYMB_NE));
    registerTagAction(new SymbTagAction(this, "ge", SYMB_GE));
    registerTagAction(new SymbTagAction(this, "gt", SYMB_GT));
    registerTagAction(new SymbTagAction(this, "le", SYMB_LE));
    registerTagAction(new SymbTagAction(this, "lt", SYMB_LT));
    // Kept outside tagList, so endElement never calls its endTag and the destructor deletes it
    // separately.
    unknownTagHandler = new UnknownTagAction(this);

    // SymbolInfo entries point at these vectors, so they must live as long as symbolDict.
    cumulative_dictOrder = {"origin", "duration", "end", "height"};
    weightedSum_dictOrder = {"coef", "var"};
  }

  ~XMLParser() {
    // Deletes any operands left by a document that stopped on an error.
    clearOperands();
    for (typename TagActionList::iterator it = tagList.begin(); it != tagList.end(); ++it)
      delete it->second;
    delete unknownTagHandler;
  }

  // Copying is disabled: handlers hold pointers back to their parser and tagList holds owning raw
  // pointers.
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // Read by xmitExpressionToSolver for each predicate expression.
  void setPreferredExpressionRepresentation(Syntax syntax) { preferredSyntax = syntax; }
  CSPParserCallback* getCallback() { return cb; }

  // ------------------------------------------------------------ SAX events

  void startDocument() {
    // Resets every stack and counter, so one parser can read several documents in turn.
    clearOperands();
    stateStack.clear();
    actionStack.clear();
    textLeft.clear();
    valueDepth = 0;
    // A key order left over from a constraint that failed is dropped.
    dictTagAction->conventionalKeyOrder = nullptr;
    symbolDict.clear();
    // The seeded globals get fixed ids that beginConstraint receives as info.id; the cumulative
    // and weightedsum entries also carry their conventional key orders.
    symbolDict["global:alldifferent"] = SymbolInfo(GlobalConstraintType, 0, nullptr);
    symbolDict["global:cumulative"] = SymbolInfo(GlobalConstraintType, 4, &cumulative_dictOrder);
    symbolDict["global:weightedsum"] = SymbolInfo(GlobalConstraintType, 5, &weightedSum_dictOrder);
    symbolDict["global:element"] = SymbolInfo(GlobalConstraintType, 6, nullptr);
    // Ids restart from 0 for each type in each document.
    for (int k = 0; k < 6; ++k) nextId[k] = 0;
  }

  void endDocument() {}

  void startElement(XMLString name, const AttributeList& attributes) {
    // Held-back text belongs to the parent, so it is processed, with last true, before the child
    // opens.
    flushTextLeft();
    // Checks the parent's State, which is still at the front here.
    if (!stateStack.empty() && !stateStack.front().subtagAllowed)
      throw std::runtime_error("this element must not contain any element");
    TagAction* action;
    typename TagActionList::iterator it = tagList.find(name);
    if (it == tagList.end()) {
      action = unknownTagHandler;
      // Unknown names get the shared unknown handler and a warning on standard error.
      std::cerr << "WARNING: unknown tag <" << name << "> will be ignored" << std::endl;
    } else {
      action = it->second;
    }
    // Pushed before beginTag, so state() and checkParentTag inside beginTag see the new element.
    stateStack.push_front(State());
    actionStack.push_front(action);
    // A throw here leaves the element pushed; startDocument clears the stacks.
    action->beginTag(attributes);
  }

  void endElement(XMLString name) {
    // Text held back belongs to the element being closed, so it goes to its handler first.
    flushTextLeft();
    if (actionStack.empty())
      throw std::runtime_error("internal error: end of an element never opened");
    // The front State is a list or dictionary opened by '[' or '{' in this element's text and not
    // closed before the element's end.
    if (stateStack.front().openedByBracket)
      throw std::runtime_error("missing ']' or '}' in parameters");
    typename TagActionList::iterator it = tagList.find(name);
    // Looked up by the name from the SAX event; unknown names skip endTag.
    if (it != tagList.end()) it->second->endTag();
    actionStack.pop_front();
    stateStack.pop_front();
  }

  // Text arrives in pieces that may cut a token anywhere; it is handed on
  // only in pieces that end at white space, the unfinished last token being
  // held back in textLeft until the next piece or element boundary.
  void characters(XMLString text) {
    const Byte* p = text.beginPtr();
    const Byte* e = text.endPtr();
    // Null and empty pieces change nothing.
    if (p == nullptr || p == e) return;
    if (actionStack.empty()) {
      // Only white space may stand before the first element or after the last.
      if (!text.isWhiteSpace()) throw std::runtime_error("Text found outside any tag");
      return;
    }
    // Finishes the held-back token first: with textLeft "12" and a new piece "34 5", "34" and the
    // space are appended, "1234 " is processed and scanning resumes at "5". A piece without white
    // space is appended and the wait goes on.
    if (!textLeft.empty()) {
      const Byte* q = p;
      while (q < e && !UTF8String::isSpaceByte(*q)) ++q;
      bool foundSpace = q < e;
      while (q < e && UTF8String::isSpaceByte(*q)) ++q;
      textLeft.append(XMLString(p, q));
      if (!foundSpace) return;
      handleAbridgedNotation(textLeft, false);
      textLeft.clear();
      p = q;
      if (p == e) return;
    }
    // Last white space of the rest, stepping back over whole characters.
    const Byte* q = e;
    while (q > p) {
      Byte c = q[-1];
      if (c < 0x80) {
        if (UTF8String::isSpaceByte(c)) break;
        --q;
        continue;
      }
      // Steps back over at most three continuation bytes to the lead byte.
      const Byte* r = q - 1;
      while (r > p && *r >= 0x80 && *r <= 0xBF && q - r < 4) --r;
      // The lead byte must start a sequence of exactly the bytes stepped over; otherwise the piece
      // throws.
      if (*r < 0xC2 || *r > 0xF4 || UTF8String::iterator::codeLength(*r) != q - r)
        throw std::runtime_error("invalid UTF8 sequence");
      q = r;
    }
    // Appending copies the bytes into textLeft's own buffer, since the SAX buffer may not outlive
    // this call.
    if (q < e) textLeft.append(XMLString(q, e));
    // Passed with last false, since more text of the element may follow.
    if (q > p) handleAbridgedNotation(XMLString(p, q), false);
  }

  // ------------------------------------------------------------ symbols

  int defineSymbol(const std::string& name, CSPDefinitionType type) {
    // operator[] creates a default UndefinedType entry for a new name.
    SymbolInfo& info = symbolDict[name];
    if (info.type != UndefinedType)
      throw std::runtime_error("symbol " + name + " is defined twice");
    // Ids count up per definition type from 0: the first domain and the first variable both get 0.
    info = SymbolInfo(type, nextId[type]++, nullptr);
    return info.id;
  }

  int getSymbolId(const std::string& name, CSPDefinitionType type) {
    // An unknown name is first entered as UndefinedType by operator[], so it can still be defined
    // later.
    SymbolInfo& info = symbolDict[name];
    if (info.type == UndefinedType) throw std::runtime_error("symbol " + name + " is undefined");
    if (info.type != type)
      throw std::runtime_error("symbol " + name + " doesn't have the expected type");
    return info.id;
  }

  SymbolInfo getSymbolInfo(const std::string& name) {
    // Uses find, so an unknown reference adds no entry.
    typename SymbolDictionnary::iterator it = symbolDict.find(name);
    if (it == symbolDict.end() || it->second.type == UndefinedType)
      throw std::runtime_error("symbol " + name + " is undefined");
    return it->second;
  }

  TagAction* getParentTagAction(int n) {
    // Out-of-range depths, including a negative n, give null, which checkParentTag reads as no
    // parent.
    if (n < 0 || static_cast<size_t>(n) >= actionStack.size()) return nullptr;
    // actionStack grows at the front, so index 0 is the innermost element.
    return actionStack[n];
  }

  // Hands a predicate expression over in the preferred representation.
  void xmitExpressionToSolver(AST* tree) {
    // In tree form the callback receives the tree itself and it is not deleted here.
    if (preferredSyntax == TREE) {
      cb->predicateExpression(tree);
      return;
    }
    // Owned from here, so the tree is deleted after printing, and also when printing throws.
    std::unique_ptr<AST> owned(tree);
    std::ostringstream s;
    switch (preferredSyntax) {
      case PREFIX:
        tree->prefixExpression(s);
        break;
      case INFIX_C:
        tree->infixExpression(s);
        break;
      case POSTFIX:
        tree->postfixExpression(s);
        break;
      case MATHML:
        s << "<math>" << std::endl;
        tree->mathmlExpressionRec(s);
        s << "</math>" << std::endl;
        break;
      default:
        // Reached for a Syntax value not listed above; the tree is still deleted.
        throw std::runtime_error("undefined syntax for an expressioin");
    }
    // Only the text reaches the callback.
    cb->predicateExpression(s.str());
  }

  // ------------------------------------------------------------ abridged notation

  // Reads one piece of element text: abridged values allowed by the current
  // element's state become operands, the rest goes to the handler's text.
  void handleAbridgedNotation(XMLString text, bool last) {
    const Byte* p = text.beginPtr();
    const Byte* e = text.endPtr();
    // Any abridged flag makes the token scan below necessary.
    if (!stateStack.front().anyAbridged()) {
      // Plain text only: check the first bytes and hand it all over.
      // ASCII without NUL goes eight bytes at a time.
      for (const Byte* q = p; q < e;) {
        // An 8-byte block is skipped only when it is all ASCII and holds no NUL; other blocks go
        // byte by byte.
        if (e - q >= 8) {
          uint64_t w;
          std::memcpy(&w, q, 8);
          // Adding 0x7F to each byte's low seven bits sets its high bit unless the byte is 0 or
          // 0x80; OR-ing w sets it for 0x80 as well, so every high bit set means no zero byte. No
          // carry crosses bytes, since 0x7F + 0x7F is 0xFE.
          if (((w | ((w & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL)) &
               0x8080808080808080ULL) == 0x8080808080808080ULL &&
              (w & 0x8080808080808080ULL) == 0) {
            q += 8;
            continue;
          }
        }
        // A NUL stops the check; the piece is still passed whole below.
        if (*q == 0) break;
        if (*q < 0x80) {
          ++q;
        } else {
          // Only lead bytes are checked here; codeLength throws on a byte that cannot start a
          // character.
          int len = UTF8String::iterator::codeLength(*q);
          q = (e - q < len) ? e : q + len;
        }
      }
      // The whole piece, not just the checked part, goes to the handler.
      if (p < e) actionStack.front()->text(text, last);
      return;
    }
    // Start of the plain text not yet handed to the handler; each abridged token flushes it first,
    // keeping text and operands in document order.
    const Byte* pending = p;
    for (;;) {
      while (p < e && UTF8String::isSpaceByte(*p)) ++p;
      if (p >= e || *p == 0) break;
      // Taken again on each round, since a bracket changes the front State.
      const State& st = stateStack.front();
      Byte c = *p;
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      // A key is '/' and the letters after it: "/coef 3" pushes key "coef"; '/' followed by a
      // non-letter gives an empty key.
      if (c == '/' && st.abridgedDictAllowed) {
        flushPending(pending, p);
        const Byte* k = ++p;
        while (p < e && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) ++p;
        operandStack.push_back(
            new ASTDictKey(std::string(reinterpret_cast<const char*>(k), p - k)));
        pending = p;
      } else if ((c == '[' && st.abridgedListAllowed) || (c == '{' && st.abridgedDictAllowed)) {
        flushPending(pending, p);
        TagAction* action = (c == '[') ? static_cast<TagAction*>(listTagAction)
                                       : static_cast<TagAction*>(dictTagAction);
        stateStack.push_front(State());
        stateStack.front().openedByBracket = true;
        actionStack.push_front(action);
        // beginTag of list or dict gives the new State all abridged flags, so the brackets nest.
        action->beginTag(AttributeList());
        pending = ++p;
      } else if ((c == ']' && st.abridgedListAllowed) || (c == '}' && st.abridgedDictAllowed)) {
        flushPending(pending, p);
        // A bracket may close only what a bracket opened; a ']' in the text of a <list> element
        // throws.
        if (!st.openedByBracket) throw std::runtime_error("unmatched ']' or '}' in parameters");
        // Runs the same fold as the end of a list or dict element.
        actionStack.front()->endTag();
        actionStack.pop_front();
        stateStack.pop_front();
        pending = ++p;
      } else if ((letter || c == '_') && st.abridgedVariableAllowed) {
        flushPending(pending, p);
        const Byte* b = p;
        while (p < e && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
                         (*p >= '0' && *p <= '9') || *p == '_'))
          ++p;
        std::string name(reinterpret_cast<const char*>(b), p - b);
        int id = getSymbolId(name, VariableType);
        operandStack.push_back(DefaultASTFactory::mkVar(name, id));
        pending = p;
      } else if ((c == '+' || c == '-' || (c >= '0' && c <= '9')) && st.abridgedIntegerAllowed) {
        flushPending(pending, p);
        const Byte* b = p++;
        while (p < e && *p >= '0' && *p <= '9') ++p;
        // Tag name of the element around the integer, used in the out-of-range message.
        const char* around = actionStack.front()->getTagName();
        // A State and a handler are pushed for the integer, as for a real <i> element, and popped
        // once it is read.
        stateStack.push_front(State());
        actionStack.push_front(integerTagAction);
        integerTagAction->beginTag(AttributeList());
        integerTagAction->context = around;
        try {
          // With "[X 3 -2]" in parameters, '[' opens a list, X is a variable, 3 and -2 come
          // through here, and ']' folds the three into one list.
          integerTagAction->text(XMLString(b, p), true);
        } catch (...) {
          integerTagAction->context = "i";
          throw;
        }
        // Put back on the success path too, so a real <i> element names itself.
        integerTagAction->context = "i";
        integerTagAction->endTag();
        actionStack.pop_front();
        stateStack.pop_front();
        pending = p;
      } else {
        // Plain text: up to the next white space.
        while (p < e && *p != 0 && !UTF8String::isSpaceByte(*p)) {
          if (*p < 0x80) {
            ++p;
          } else {
            int len = UTF8String::iterator::codeLength(*p);
            p = (e - p < len) ? e : p + len;
          }
        }
      }
    }
    // Text after the last abridged token, or the whole piece when there is none, reaches the
    // handler with the caller's last flag.
    if (pending < e) actionStack.front()->text(XMLString(pending, e), last);
  }

 private:
  friend class TagAction;

  // The key is a view on the handler's name literal.
  void registerTagAction(TagAction* action) { tagList[UTF8String(action->getTagName())] = action; }

  // Held-back text is the last piece before an element boundary, hence last = true.
  void flushTextLeft() {
    if (!textLeft.empty()) {
      handleAbridgedNotation(textLeft, true);
      textLeft.clear();
    }
  }

  // Text ahead of an abridged token is passed with last true, since the token ends it.
  void flushPending(const Byte* pending, const Byte* p) {
    if (pending < p) actionStack.front()->text(XMLString(pending, p), true);
  }

  // A list or dictionary opens: push its mark.
  void openValue() {
    // Bounds the nesting of lists and dictionaries, whether opened by element or by bracket.
    if (valueDepth >= maxValueNesting)
      throw std::runtime_error("lists and dictionaries nested too deeply in parameters");
    ++valueDepth;
    // The null entry is the mark that the fold looks for.
    operandStack.push_back(nullptr);
  }
  // Matches openValue; list and dict endTag call it before folding.
  void closeValue() { --valueDepth; }

  // Everything above the topmost mark, in document order, becomes one list
  // replacing the mark.
  void popListToMark() {
    // Searches down for the first null, which is the innermost open mark.
    typename std::deque<AST*>::reverse_iterator it = operandStack.rbegin();
    while (it != operandStack.rend() && *it != nullptr) ++it;
    if (it == operandStack.rend()) throw std::runtime_error("internal error: lost list mark");
    // One past the mark's index: for [A, null, x, y] first is 2.
    size_t first = static_cast<size_t>(operandStack.rend() - it);
    std::unique_ptr<ASTList> list(DefaultASTFactory::mkList());
    // Entries are taken in stack order, which is document order.
    for (size_t k = first; k < operandStack.size(); ++k) {
      // A key stands only inside a dictionary.
      if (operandStack[k]->getType() == _DICTKEY)
        throw std::runtime_error("dictionary key outside a dictionary");
      list->push_back(operandStack[k]);
      // Nulled after the move, so resizing the deque cannot leave the list's nodes also owned by
      // the stack.
      operandStack[k] = nullptr;
    }
    // Drops the moved entries and the mark: for [A, null, x, y] the stack becomes [A, list].
    operandStack.resize(first - 1);
    operandStack.push_back(list.release());
  }

  void clearOperands() {
    // Marks are null, and deleting them does nothing.
    for (AST* a : operandStack) delete a;
    operandStack.clear();
  }

 public:
  // Not owned by the parser; the caller's callback must outlive it.
  CSPParserCallback* cb;
  Syntax preferredSyntax;
  ExpressionParser<DefaultASTFactory> exprParser;
  SymbolDictionnary symbolDict;
  // Next id to give out, indexed by definition type.
  int nextId[6];
  TagActionList tagList;
  std::deque<TagAction*> actionStack;
  std::deque<State> stateStack;
  // Unfinished last token of the previous text piece; owns its bytes because append copies them.
  UTF8String textLeft;
  VarTagAction* varTagAction = nullptr;
  DictTagAction* dictTagAction = nullptr;
  TagAction* unknownTagHandler = nullptr;
  // The parser owns the nodes on this stack until they are moved into a tree or handed to the
  // callback.
  std::deque<AST*> operandStack;
  std::vector<std::string> cumulative_dictOrder;
  std::vector<std::string> weightedSum_dictOrder;

  // Handlers the others refer to directly.
  PredicateTagAction* predicateTagAction = nullptr;
  ExpressionTagAction* expressionTagAction = nullptr;
  ConstraintTagAction* constraintTagAction = nullptr;
  ListTagAction* listTagAction = nullptr;
  IntegerConstantTagAction* integerTagAction = nullptr;
  // Lists and dictionaries currently open.
  int valueDepth = 0;
};

}  // namespace CSPXMLParser

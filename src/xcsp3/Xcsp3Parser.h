#pragma once
// The XCSP3 tag machine: turns the SAX events of an XCSP3-core document
// (root <instance format="XCSP3">) into calls of the XCSP 2.1 reader's
// callback interface, in the order an equivalent XCSP 2.1 document would
// produce them.  Constraints are translated as their elements end (errors
// carry that line); the callbacks are made once the root element ends.
//
// Read: <variables> with <var> and <array> (integer domains), <constraints>
// with groups, blocks and the constraints ConstraintTranslator handles.
// Refused with a message naming the construct: any other constraint,
// <objectives> (unless asked to ignore them), annotations other than search
// hints, non-integer variables.  Every error throws std::runtime_error.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "xcsp/AttributeList.h"
#include "xcsp/CSPParserCallback.h"
#include "xcsp3/ConstraintTranslator.h"
#include "xcsp3/NetworkPlan.h"
#include "xcsp3/VariableTable.h"
#include "xcsp3/XmlNode.h"

namespace xcsp3 {

class Xcsp3Parser {
 public:
  // Deepest nesting of elements inside one constraint, and of blocks.
  static const int maxNesting = 64;

  // `ignoreObjective`: read an optimisation instance as its constraints.
  Xcsp3Parser(CSPXMLParser::CSPParserCallback& cb, bool ignoreObjective);
  ~Xcsp3Parser();

  void startDocument();
  void startElement(const char* name, const CSPXMLParser::AttributeList& attributes);
  void characters(const char* s, size_t n);
  void endElement(const char* name);
  void endDocument() {}

  // Whether the attributes of a root element <instance> announce XCSP3.
  static bool isXcsp3Root(const char* name, const CSPXMLParser::AttributeList& attributes);

 private:
  enum Kind {
    Instance,
    Variables,
    Var,
    Array,
    ArrayDomain,
    Constraints,
    Block,
    Group,
    Node,  // an element inside a constraint
    Skip   // ignored with everything inside it
  };
  struct Frame {
    Kind kind;
    std::string name;
  };

  void startTop(const std::string& name, const CSPXMLParser::AttributeList& atts);
  void startInVariables(const std::string& name, const CSPXMLParser::AttributeList& atts);
  void startConstraintItem(const std::string& name, const CSPXMLParser::AttributeList& atts,
                           bool inGroup);
  void endNode();
  void endGroupOrBlock(Kind kind);
  std::string nextName(const std::string* id);
  void useId(const std::string& id);
  bool nonBlank(const char* s, size_t n) const;

  CSPXMLParser::CSPParserCallback& cb;
  bool ignoreObjective;
  std::unique_ptr<VariableTable> vars;
  std::unique_ptr<NetworkPlan> plan;
  std::unique_ptr<ConstraintTranslator> translator;

  std::vector<Frame> frames;
  std::string text;  // text of the open var, array or domain
  // The open var or array: id, "as", whether an array got <domain> children.
  std::string declId, declAs, declSize, domainFor;
  bool arrayHasDomains = false;
  bool variablesSeen = false, constraintsSeen = false;

  // The constraint element under construction, outermost first.
  std::vector<XmlNode> nodes;
  // The open group: its template, id and number of <args> read.
  bool inGroup = false;
  std::unique_ptr<XmlNode> groupTemplate;
  std::string groupId;
  bool groupHasId = false;
  long long groupArgs = 0;

  long long nbConstraints = 0;  // XCSP3 constraints read, group members included
  std::set<std::string> ids;    // ids of constraints, groups and blocks
  // Tables with an id, for as="...": the table and whether it was conflicts.
  std::map<std::string, std::shared_ptr<TupleTable>> tables;
};

}  // namespace xcsp3

/*
 * Turns the parse events of an XCSP3 document into a constraint network. A stack of frames, one
 * per open element, decides what each start tag, text and end tag may be. Variable declarations
 * feed the VariableTable, and each constraint is built as a tree of XmlNode, with the text of
 * <supports> and <conflicts> streamed into a TupleTable. A whole item of <constraints> or <block>
 * is translated when it closes, and each <args> of a <group> instantiates the group's first
 * element. At the end of <instance> the plan is emitted to the callback and the reader's tables
 * are released.
 */
#include "xcsp3/Xcsp3Parser.h"

#include <cstring>

#include "xcsp3/Text.h"

using CSPXMLParser::AttributeList;

namespace xcsp3 {

namespace {

// Only these elements are accepted as constraints; any other fails as soon as it starts.
const char* const constraintNames[] = {"intension", "extension",     "allDifferent", "sum",
                                       "element",   "instantiation", "allEqual",     "ordered"};

bool isConstraintName(const std::string& n) {
  for (const char* c : constraintNames)
    if (n == c) return true;
  return false;
}

// Annotations that only advise a solver: they do not change the solutions.
const char* const hintNames[] = {"decision",  "output", "varHeuristic", "valHeuristic",
                                 "filtering", "prepro", "search",       "restarts"};

// present tells an absent attribute from an empty one.
std::string attr(const AttributeList& atts, const char* key, bool& present) {
  CSPXMLParser::UTF8String v = atts[key];
  present = !v.isNull();
  std::string s;
  if (present) v.to(s);
  return s;
}

std::string attr(const AttributeList& atts, const char* key) {
  bool p;
  return attr(atts, key, p);
}

// An element of a constraint as a node: its name and attributes.
XmlNode nodeOf(const std::string& name, const AttributeList& atts) {
  XmlNode n;
  n.name = name;
  for (int i = 0; i < atts.size(); ++i) {
    std::string k, v;
    atts.getName(i).to(k);
    atts.getValue(i).to(v);
    n.attributes.push_back({k, v});
  }
  return n;
}

}  // namespace

// Builds the tables at once, so events can be received right after construction.
Xcsp3Parser::Xcsp3Parser(CSPXMLParser::CSPParserCallback& cb, bool ignoreObjective)
    : cb(cb), ignoreObjective(ignoreObjective) {
  startDocument();
}

Xcsp3Parser::~Xcsp3Parser() {}

bool Xcsp3Parser::isXcsp3Root(const char* name, const AttributeList& attributes) {
  return std::strcmp(name, "instance") == 0 && trim(attr(attributes, "format")) == "XCSP3";
}

// plan and translator are built on *vars (and translator on *plan too), so they are released
// before vars is replaced and rebuilt after it.
void Xcsp3Parser::startDocument() {
  translator.reset();
  plan.reset();
  vars.reset(new VariableTable());
  plan.reset(new NetworkPlan(*vars));
  translator.reset(new ConstraintTranslator(*vars, *plan));
  frames.clear();
  nodes.clear();
  ids.clear();
  tables.clear();
  inGroup = false;
  groupTemplate.reset();
  nbConstraints = 0;
  variablesSeen = constraintsSeen = false;
}

bool Xcsp3Parser::nonBlank(const char* s, size_t n) const {
  for (size_t i = 0; i < n; ++i)
    if (!isBlank(s[i])) return true;
  return false;
}

// Ids of groups, blocks, tables and constraints share one set and must not clash with any variable
// or array id.
void Xcsp3Parser::useId(const std::string& id) {
  if (!isIdentifier(id)) fail("\"" + excerpt(id) + "\" is not a valid identifier");
  if (vars->isDeclared(id) || !ids.insert(id).second) fail("the id " + id + " is defined twice");
}

// The counter advances for named constraints too, so the first unnamed constraint after two named
// ones is "c#2".
std::string Xcsp3Parser::nextName(const std::string* id) {
  long long k = nbConstraints++;
  if (id) return *id;
  return "c#" + std::to_string(k);
}

void Xcsp3Parser::startElement(const char* cname, const AttributeList& atts) {
  std::string name(cname);
  if (frames.empty()) {
    if (name != "instance" || !isXcsp3Root(cname, atts))
      fail("the root element must be <instance format=\"XCSP3\">");
    bool present;
    std::string type = trim(attr(atts, "type", present));
    // "COP" is accepted only with ignoreObjective, and a type other than CSP or COP fails.
    if (present && type == "COP" && !ignoreObjective)
      fail(
          "this is an optimisation instance (type=\"COP\"): give -ignoreObjective before the "
          "mode to read its constraints only");
    if (present && type != "CSP" && type != "COP")
      fail("instances of type \"" + excerpt(type) + "\" are not supported (CSP or COP expected)");
    frames.push_back({Instance, name});
    return;
  }
  Frame& top = frames.back();
  switch (top.kind) {
    case Skip:
      frames.push_back({Skip, name});
      return;
    case Instance:
      startTop(name, atts);
      return;
    case Variables:
      startInVariables(name, atts);
      return;
    case Array:
      if (name != "domain") fail("<array> holds <" + name + ">: only <domain> is expected there");
      // text holds what the <array> has read since it opened; a plain domain cannot mix with
      // <domain> children.
      if (nonBlank(text.data(), text.size()))
        fail("<array> holds both a domain and <domain> elements");
      {
        bool present;
        domainFor = attr(atts, "for", present);
        if (!present) fail("<domain> of array " + declId + " has no for attribute");
      }
      // Cleared so each <domain> parses only its own text.
      text.clear();
      arrayHasDomains = true;
      frames.push_back({ArrayDomain, name});
      return;
    case Var:
    case ArrayDomain:
      fail("<" + top.name + "> holds the element <" + name + ">");
    case Constraints:
    case Block:
      if (name == "group") {
        bool present;
        std::string id = attr(atts, "id", present);
        if (present) useId(id);
        inGroup = true;
        groupTemplate.reset();
        groupId = id;
        groupHasId = present;
        groupArgs = 0;
        frames.push_back({Group, name});
        return;
      }
      if (name == "block") {
        bool present;
        std::string id = attr(atts, "id", present);
        if (present) useId(id);
        // The depth counts every open frame, not only blocks.
        if (frames.size() > (size_t)maxNesting) fail("blocks nest more than 64 levels deep");
        frames.push_back({Block, name});
        return;
      }
      startConstraintItem(name, atts, false);
      return;
    case Group:
      if (name == "group") fail("<group> inside <group> is not allowed");
      if (name == "block") fail("<block> inside <group> is not allowed");
      // A group's first child is its constraint template, and every later child must be <args>.
      if (!groupTemplate && name == "args") fail("<group> has <args> before its constraint");
      if (groupTemplate && name != "args")
        fail("<group> holds <" + name + "> after its constraint: only <args> is expected");
      startConstraintItem(name, atts, true);
      return;
    case Node: {
      if (nodes.size() > (size_t)maxNesting)
        fail("a constraint nests elements more than 64 levels deep");
      // A table element may hold only text.
      if (nodes.back().table) fail("<" + nodes.back().name + "> holds the element <" + name + ">");
      XmlNode n = nodeOf(name, atts);
      if (name == "supports" || name == "conflicts") {
        const std::string* as = n.attribute("as");
        // With as=, the node shares the TupleTable read earlier under that id instead of reading a
        // new one.
        if (as) {
          auto it = tables.find(trim(*as));
          if (it == tables.end())
            fail("<" + name + " as=\"" + excerpt(*as) +
                 "\"> names no <supports> or <conflicts> read before");
          n.table = it->second;
        } else {
          n.table = std::make_shared<TupleTable>(name == "supports" ? "supports" : "conflicts");
        }
      }
      nodes.push_back(std::move(n));
      frames.push_back({Node, name});
      return;
    }
  }
}

void Xcsp3Parser::startTop(const std::string& name, const AttributeList& atts) {
  if (name == "variables") {
    if (variablesSeen) fail("the instance has two <variables> elements");
    if (constraintsSeen) fail("<variables> must come before <constraints>");
    variablesSeen = true;
    frames.push_back({Variables, name});
  } else if (name == "constraints") {
    if (constraintsSeen) fail("the instance has two <constraints> elements");
    constraintsSeen = true;
    frames.push_back({Constraints, name});
  } else if (name == "objectives") {
    if (!ignoreObjective)
      fail(
          "the instance has <objectives>: give -ignoreObjective before the mode to read its "
          "constraints only");
    // Objectives are skipped whole. Annotations are skipped too, but their direct children are
    // checked when they close.
    frames.push_back({Skip, name});
  } else if (name == "annotations") {
    frames.push_back({Skip, "annotations"});
  } else {
    fail("<instance> holds <" + name + ">, which is not supported");
  }
  (void)atts;
}

// Here the id is checked only against constraint-side ids; VariableTable rejects a duplicate
// variable or array id later, when it defines the symbol.
void Xcsp3Parser::startInVariables(const std::string& name, const AttributeList& atts) {
  if (name != "var" && name != "array")
    fail("<variables> holds <" + name + ">: only <var> and <array> are expected there");
  bool present;
  declId = attr(atts, "id", present);
  if (!present) fail("<" + name + "> has no id");
  if (ids.count(declId)) fail("the id " + declId + " is defined twice");
  std::string type = trim(attr(atts, "type", present));
  if (present && type != "integer") {
    if (type == "symbolic") fail("symbolic variables are not supported (" + declId + ")");
    fail("variables of type \"" + excerpt(type) + "\" are not supported (" + declId + ")");
  }
  declAs = attr(atts, "as", present);
  if (!present) declAs.clear();
  text.clear();
  if (name == "var") {
    frames.push_back({Var, name});
    return;
  }
  declSize = attr(atts, "size", present);
  if (!declAs.empty()) {
    // An array with as= is declared at once, and its content is skipped.
    vars->addArrayAs(declId, trim(declAs), present ? declSize : "");
    frames.push_back({Skip, name});  // the content is the other array's
    return;
  }
  if (!present) fail("array " + declId + " has no size attribute");
  vars->beginArray(declId, declSize);
  arrayHasDomains = false;
  frames.push_back({Array, name});
}

void Xcsp3Parser::startConstraintItem(const std::string& name, const AttributeList& atts,
                                      bool group) {
  if (!(group && name == "args") && !isConstraintName(name))
    fail("the constraint <" + name + "> is not supported");
  XmlNode n = nodeOf(name, atts);
  // nodes is cleared so each item starts a new tree.
  nodes.clear();
  nodes.push_back(std::move(n));
  frames.push_back({Node, name});
}

void Xcsp3Parser::characters(const char* s, size_t n) {
  if (frames.empty()) return;
  // Every byte inside the root is credited, skipped text included, before the frame kind decides
  // what to do with it.
  vars->credit(n);
  Frame& top = frames.back();
  switch (top.kind) {
    case Skip:
      return;
    case Var:
    case Array:
    case ArrayDomain:
      text.append(s, n);
      return;
    case Node: {
      XmlNode& node = nodes.back();
      if (node.table) {
        if (node.attribute("as")) {
          if (nonBlank(s, n)) fail("<" + node.name + " as=...> must be empty");
          return;
        }
        // Table text is streamed piece by piece rather than stored.
        node.table->text(s, n);
      } else {
        node.text.append(s, n);
      }
      return;
    }
    default:
      // Any other frame may hold only blank text.
      if (nonBlank(s, n))
        fail("<" + top.name + "> holds the text \"" + excerpt(std::string(s, n)) + "\"");
  }
}

void Xcsp3Parser::endNode() {
  XmlNode done = std::move(nodes.back());
  nodes.pop_back();
  // A table is finished when its element closes and stored by its trimmed id, for later as=
  // references. A node that only shares a table is not finished again.
  if (done.table && !done.attribute("as")) {
    done.table->finish();
    if (const std::string* id = done.attribute("id")) {
      useId(trim(*id));
      tables[trim(*id)] = done.table;
    }
  }
  // A nested element becomes a child of the node that encloses it.
  if (!nodes.empty()) {
    nodes.back().children.push_back(std::move(done));
    return;
  }
  // A whole item of <constraints>, <block> or <group>.
  if (inGroup) {
    // The group's first item is kept as a template and is not translated itself.
    if (!groupTemplate) {
      if (done.attribute("id")) useId(trim(*done.attribute("id")));
      groupTemplate.reset(new XmlNode(std::move(done)));
      return;
    }
    if (!done.children.empty()) fail("<args> holds the element <" + done.children[0].name + ">");
    // With a group id, instances are named "g[0]", "g[1]" and so on, and the counter still
    // advances so that later unnamed constraints keep their positions.
    std::string name =
        groupHasId ? groupId + "[" + std::to_string(groupArgs) + "]" : nextName(nullptr);
    if (groupHasId) ++nbConstraints;
    ++groupArgs;
    translator->instantiate(*groupTemplate, done.text, name);
    return;
  }
  const std::string* id = done.attribute("id");
  std::string tid;
  if (id) {
    tid = trim(*id);
    useId(tid);
  }
  translator->translate(done, nextName(id ? &tid : nullptr));
}

void Xcsp3Parser::endElement(const char*) {
  Frame f = frames.back();
  frames.pop_back();
  switch (f.kind) {
    case Skip:
      if (f.name == "annotations" && !frames.empty() && frames.back().kind == Instance) return;
      // Size 2 after the pop means a direct child of <annotations> under <instance>; deeper
      // elements are not checked.
      if (!frames.empty() && frames.back().kind == Skip && frames.back().name == "annotations" &&
          frames.size() == 2) {
        bool hint = false;
        for (const char* h : hintNames) hint = hint || f.name == h;
        if (!hint)
          fail("<annotations> holds <" + f.name +
               ">, which may change the meaning of the instance: not supported");
      }
      return;
    case Var:
      // A var with as= must be empty; otherwise its collected text is its domain.
      if (!declAs.empty()) {
        if (nonBlank(text.data(), text.size()))
          fail("var " + declId + " has both as= and a domain");
        vars->addVarAs(declId, trim(declAs));
      } else {
        vars->addVar(declId, VariableTable::parseDomain(text, "var " + declId));
      }
      return;
    case ArrayDomain:
      vars->setCellDomains(domainFor, VariableTable::parseDomain(text, "array " + declId));
      // Cleared so the next <domain> check in startElement sees only text read after this one.
      text.clear();
      return;
    case Array:
      // Without <domain> children, the array's own text is the domain of every cell.
      if (!arrayHasDomains)
        vars->setAllCellDomains(VariableTable::parseDomain(text, "array " + declId));
      vars->endArray();
      return;
    case Node:
      endNode();
      return;
    case Group:
      // A group needs its constraint and at least one <args>.
      if (!groupTemplate) fail("<group> has no constraint");
      if (groupArgs == 0) fail("<group> has no <args>");
      inGroup = false;
      groupTemplate.reset();
      return;
    case Instance:
      // After emitting, vars is replaced by a fresh table rather than left empty, while translator
      // and plan are left null.
      plan->emit(cb);
      // The network is the callback's now: free the reader's copy.
      translator.reset();
      plan.reset();
      vars.reset(new VariableTable());
      tables.clear();
      groupTemplate.reset();
      return;
    default:
      return;
  }
}

}  // namespace xcsp3

// XMLNode: a tree built with QXmlStreamReader and shared by its handles; the value readers and
// the escaping tool.
#include "host/XMLNode.h"

#include <QXmlStreamReader>
#include <cstdlib>
#include <cstring>
#include <vector>

// The parsed tree. Every name and value lies NUL-terminated in `text`, which is not changed once
// the tree is built, so the pointers handed out stay valid for the life of the tree.
struct XMLDocument {
  struct Attribute {
    size_t name;
    size_t value;
  };
  struct Element {
    size_t name;
    std::vector<Attribute> attributes;
    std::vector<int> children;
  };
  std::vector<XMLCHAR> text;
  std::vector<Element> elements;

  size_t store(const QStringRef& s) {
    const size_t at = text.size();
    const ushort* units = reinterpret_cast<const ushort*>(s.unicode());
    text.insert(text.end(), units, units + s.size());
    text.push_back(0);
    return at;
  }
  const XMLCHAR* at(size_t offset) const { return text.data() + offset; }
};

namespace {
const XMLCHAR emptyText[1] = {0};

bool sameText(const XMLCHAR* a, const XMLCHAR* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}
}  // namespace

XMLNode::XMLNode() : element(-1) {}
XMLNode::XMLNode(const XMLNode& other) = default;
XMLNode& XMLNode::operator=(const XMLNode& other) {
  // Copy first: other may be a child handle of this node's tree, kept alive only by this handle.
  std::shared_ptr<XMLDocument> keep = other.doc;
  const int e = other.element;
  doc = std::move(keep);
  element = e;
  return *this;
}
XMLNode::~XMLNode() = default;

XMLNode::XMLNode(std::shared_ptr<XMLDocument> document, int e) : doc(std::move(document)), element(e) {}

XMLNode XMLNode::emptyNode() { return XMLNode(); }

XMLNode XMLNode::parseString(const XMLCHAR* text, const XMLCHAR*, XMLResults* results) {
  if (results) *results = XMLResults{0, 0, 0};
  if (!text) {
    if (results) results->error = 1;
    return XMLNode();
  }
  QXmlStreamReader reader(xmlToQString(text));
  // Names are taken as written, prefixes included; an undeclared prefix is no error.
  reader.setNamespaceProcessing(false);
  std::shared_ptr<XMLDocument> document = std::make_shared<XMLDocument>();
  std::vector<int> open;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const int index = static_cast<int>(document->elements.size());
      document->elements.emplace_back();
      XMLDocument::Element element;
      element.name = document->store(reader.qualifiedName());
      const QXmlStreamAttributes attributes = reader.attributes();
      for (const QXmlStreamAttribute& attribute : attributes) {
        XMLDocument::Attribute a;
        a.name = document->store(attribute.qualifiedName());
        a.value = document->store(attribute.value());
        element.attributes.push_back(a);
      }
      document->elements[index] = std::move(element);
      if (!open.empty()) document->elements[open.back()].children.push_back(index);
      open.push_back(index);
    } else if (token == QXmlStreamReader::EndElement) {
      if (!open.empty()) open.pop_back();
    }
  }
  if (reader.hasError() || document->elements.empty()) {
    if (results) {
      results->error = reader.hasError() ? static_cast<int>(reader.error()) : 1;
      results->nLine = static_cast<int>(reader.lineNumber());
      results->nColumn = static_cast<int>(reader.columnNumber());
    }
    return XMLNode();
  }
  return XMLNode(std::move(document), 0);
}

const XMLCHAR* XMLNode::getName() const {
  if (!doc) return emptyText;
  return doc->at(doc->elements[element].name);
}

XMLNode XMLNode::getChildNode(const XMLCHAR* name, int* index) const {
  if (!doc || !name) return XMLNode();
  const std::vector<int>& children = doc->elements[element].children;
  int i = index && *index > 0 ? *index : 0;
  for (; i < static_cast<int>(children.size()); ++i) {
    if (sameText(doc->at(doc->elements[children[i]].name), name)) {
      if (index) *index = i + 1;
      return XMLNode(doc, children[i]);
    }
  }
  return XMLNode();
}

XMLNode XMLNode::getChildNode(int i) const {
  if (!doc) return XMLNode();
  const std::vector<int>& children = doc->elements[element].children;
  if (i < 0 || i >= static_cast<int>(children.size())) return XMLNode();
  return XMLNode(doc, children[i]);
}

int XMLNode::nChildNode() const {
  if (!doc) return 0;
  return static_cast<int>(doc->elements[element].children.size());
}

int XMLNode::isEmpty() const { return doc ? 0 : 1; }

const XMLCHAR* XMLNode::getAttribute(const XMLCHAR* name, int*) const {
  if (!doc || !name) return nullptr;
  for (const XMLDocument::Attribute& a : doc->elements[element].attributes) {
    if (sameText(doc->at(a.name), name)) return doc->at(a.value);
  }
  return nullptr;
}

const XMLCHAR* xmltoa(const XMLCHAR* value, const XMLCHAR* def) { return value ? value : def; }

namespace {
bool isWord(const XMLCHAR* value, const char* word) {
  for (; *word; ++value, ++word) {
    XMLCHAR c = *value;
    if (c >= 'A' && c <= 'Z') c = static_cast<XMLCHAR>(c + ('a' - 'A'));
    if (c != static_cast<unsigned char>(*word)) return false;
  }
  return *value == 0;
}
}  // namespace

// Texts that are neither a digit-led number nor one of the four words give the default.
char xmltob(const XMLCHAR* value, char def) {
  if (!value) return def;
  if (value[0] >= '1' && value[0] <= '9') return 1;
  if (value[0] == '0') return 0;
  if (isWord(value, "true") || isWord(value, "yes")) return 1;
  if (isWord(value, "false") || isWord(value, "no")) return 0;
  return def;
}

// Leading blanks are skipped and the value is held to the range of int.
int xmltoi(const XMLCHAR* value, int def) {
  if (!value) return def;
  while (*value == ' ' || *value == '\t' || *value == '\n' || *value == '\r') ++value;
  bool negative = false;
  if (*value == '-' || *value == '+') {
    negative = *value == '-';
    ++value;
  }
  if (*value < '0' || *value > '9') return def;
  long long n = 0;
  for (; *value >= '0' && *value <= '9'; ++value) {
    n = n * 10 + (*value - '0');
    if (n > 2147483648LL) n = 2147483648LL;
  }
  if (negative) n = -n;
  if (n > 2147483647LL) n = 2147483647LL;
  return static_cast<int>(n);
}

int xmlLength(const XMLCHAR* text) {
  if (!text) return 0;
  int n = 0;
  while (text[n]) ++n;
  return n;
}

QString xmlToQString(const XMLCHAR* text) {
  if (!text) return QString(QLatin1String(""));
  // Taken unit for unit: fromUtf16 would read a leading U+FEFF or U+FFFE as a byte-order mark.
  return QString(reinterpret_cast<const QChar*>(text), xmlLength(text));
}

namespace {
// The entity of a unit that must be escaped, else null.
const char* entityOf(XMLCHAR c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    case '\t': return "&#9;";
    default: return nullptr;
  }
}
}  // namespace

ToXMLStringTool::~ToXMLStringTool() { freeBuffer(); }

void ToXMLStringTool::freeBuffer() {
  std::free(buf);
  buf = nullptr;
  buflen = 0;
}

const XMLCHAR* ToXMLStringTool::toXML(const XMLCHAR* text) {
  // Text that lies in the tool's own buffer (its last result) is copied before the buffer moves.
  if (text && buf && text >= buf && text < buf + buflen) {
    const int n = xmlLength(text);
    XMLCHAR* copy = static_cast<XMLCHAR*>(std::malloc(sizeof(XMLCHAR) * (n + 1)));
    if (!copy) {
      static const XMLCHAR nothing[1] = {0};
      return nothing;
    }
    std::memcpy(copy, text, sizeof(XMLCHAR) * (n + 1));
    const XMLCHAR* result = toXML(copy);
    std::free(copy);
    return result;
  }
  int needed = 1;
  if (text) {
    for (const XMLCHAR* p = text; *p; ++p) {
      const char* entity = entityOf(*p);
      needed += entity ? static_cast<int>(std::strlen(entity)) : 1;
    }
  }
  if (needed > buflen || !buf) {
    XMLCHAR* grown = static_cast<XMLCHAR*>(std::realloc(buf, sizeof(XMLCHAR) * needed));
    if (!grown) {
      static const XMLCHAR nothing[1] = {0};
      return nothing;
    }
    buf = grown;
    buflen = needed;
  }
  XMLCHAR* out = buf;
  if (text) {
    for (const XMLCHAR* p = text; *p; ++p) {
      const char* entity = entityOf(*p);
      if (entity) {
        while (*entity) *out++ = static_cast<XMLCHAR>(*entity++);
      } else {
        *out++ = *p;
      }
    }
  }
  *out = 0;
  return buf;
}

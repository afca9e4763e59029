// The host's XML reader and escaping tool.
//
// XMLNode is a handle on one element of a parsed tree: copies and child handles share the tree,
// which lives until its last handle goes, and the tree keeps its own copy of the parsed text.
// Text at this interface is NUL-terminated UTF-16 (XMLCHAR). Text that does not parse gives an
// empty node. Usage:
//
//   XMLNode root = XMLNode::parseString(text, nullptr, nullptr);
//   XMLNode info = root.getChildNode(XMLSTR("RecordInfo"), nullptr);
//   for (int i = 0; i < info.nChildNode(); ++i)
//     const XMLCHAR* name = info.getChildNode(i).getAttribute(XMLSTR("name"), nullptr);
#pragma once

#include <QString>
#include <memory>

#include "host/HostExport.h"

typedef unsigned short XMLCHAR;

// A UTF-16 literal as XMLCHAR text: XMLSTR("fileName").
#define XMLSTR(s) (reinterpret_cast<const XMLCHAR*>(u"" s))

// Parse results; callers of this module pass none.
struct XMLResults {
  int error;
  int nLine;
  int nColumn;
};

struct XMLDocument;

class BRIXOLAN_CORE_EXPORT XMLNode {
 public:
  XMLNode();
  XMLNode(const XMLNode& other);
  XMLNode& operator=(const XMLNode& other);
  ~XMLNode();

  // The document's top element, or an empty node when the text does not parse. tag is not used.
  static XMLNode parseString(const XMLCHAR* text, const XMLCHAR* tag = nullptr,
                             XMLResults* results = nullptr);
  static XMLNode emptyNode();

  // The element's name; an empty text for an empty node.
  const XMLCHAR* getName() const;
  // The first child element of that name (compared exactly), else an empty node. When index is
  // given, the search starts at child *index and *index is left one past the match.
  XMLNode getChildNode(const XMLCHAR* name, int* index = nullptr) const;
  // Child element i, counted from 0; an empty node when out of range.
  XMLNode getChildNode(int i) const;
  int nChildNode() const;
  int isEmpty() const;
  // The attribute's value, or null when absent. index is not used.
  const XMLCHAR* getAttribute(const XMLCHAR* name, int* index = nullptr) const;

 private:
  XMLNode(std::shared_ptr<XMLDocument> document, int element);

  std::shared_ptr<XMLDocument> doc;
  int element;
};

// value, or def when value is null.
BRIXOLAN_CORE_EXPORT const XMLCHAR* xmltoa(const XMLCHAR* value, const XMLCHAR* def);
// "1" and other texts that start with a non-zero digit give 1, "0" gives 0, null gives def;
// "true"/"yes" give 1 and "false"/"no" give 0, as a user would expect.
BRIXOLAN_CORE_EXPORT char xmltob(const XMLCHAR* value, char def);
// The decimal value (optional sign), or def when value is null or holds no digit.
BRIXOLAN_CORE_EXPORT int xmltoi(const XMLCHAR* value, int def);

// Length of a NUL-terminated XMLCHAR text.
BRIXOLAN_CORE_EXPORT int xmlLength(const XMLCHAR* text);
// QString of a NUL-terminated XMLCHAR text (null gives an empty text).
BRIXOLAN_CORE_EXPORT QString xmlToQString(const XMLCHAR* text);

// Escapes text so that it can stand between single or double quotes of an attribute: & < > ' "
// and line feed, carriage return and tab become entities, so every value survives a round trip.
// The tool owns its result buffer, valid until its next call. It has no constructor: an object of
// static storage starts all zero and is ready.
struct BRIXOLAN_CORE_EXPORT ToXMLStringTool {
  XMLCHAR* buf;
  int buflen;

  ~ToXMLStringTool();
  const XMLCHAR* toXML(const XMLCHAR* text);
  void freeBuffer();
};

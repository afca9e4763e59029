// The XML reader (tree, attributes, children, handles, text that does not parse), the value
// readers and the escaping tool's round trip through an attribute.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <climits>
#include <memory>

#include "host/XMLNode.h"

namespace {

// The pointer leads into the string's own buffer, so it is good only while text lives and stays
// unchanged. A temporary argument lasts until the end of the full expression, which is enough for
// a parse.
const XMLCHAR* units(const QString& text) { return reinterpret_cast<const XMLCHAR*>(text.utf16()); }
XMLNode parse(const QString& text) { return XMLNode::parseString(units(text)); }
// Gives a null pointer its own visible text, so that a missing attribute cannot pass for one with
// an empty value.
QString str(const XMLCHAR* text) { return text ? xmlToQString(text) : QStringLiteral("<null>"); }

// The metadata of a .yxdb file as it is stored: a declaration, a MetaInfo root, RecordInfo below.
const char* metadata =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MetaInfo connection=\"Output\">\n"
    "  <RecordInfo>\n"
    "    <Field name=\"Id\" size=\"4\" type=\"Int32\"/>\n"
    "    <Field name=\"Name\" size=\"254\" type=\"V_WString\" description=\"a &amp; b\"/>\n"
    "    <Field name=\"When\" type=\"DateTime\"/>\n"
    "  </RecordInfo>\n"
    "  <!-- a comment -->\n"
    "  <Other/>\n"
    "</MetaInfo>\n";

TEST(XmlReader, ReadsElementsAttributesAndChildren) {
  XMLNode root = parse(QString::fromUtf8(metadata));
  ASSERT_FALSE(root.isEmpty());
  EXPECT_EQ(str(root.getName()), "MetaInfo");
  EXPECT_EQ(str(root.getAttribute(XMLSTR("connection"))), "Output");
  // Only RecordInfo and Other count; the comment and the white space between elements are not
  // children.
  EXPECT_EQ(root.nChildNode(), 2);

  XMLNode info = root.getChildNode(XMLSTR("RecordInfo"));
  ASSERT_FALSE(info.isEmpty());
  ASSERT_EQ(info.nChildNode(), 3);
  EXPECT_EQ(str(info.getChildNode(1).getAttribute(XMLSTR("name"))), "Name");
  // Attribute values come back with their entities already resolved.
  EXPECT_EQ(str(info.getChildNode(1).getAttribute(XMLSTR("description"))), "a & b");
  EXPECT_EQ(str(info.getChildNode(2).getAttribute(XMLSTR("type"))), "DateTime");
  EXPECT_EQ(info.getChildNode(2).getAttribute(XMLSTR("size")), nullptr);
  EXPECT_EQ(info.getChildNode(0).getAttribute(XMLSTR("Size")), nullptr);  // names are exact

  // Out of range and unknown names give empty nodes.
  EXPECT_TRUE(info.getChildNode(3).isEmpty());
  // A negative index is as harmless as one past the end, so callers can test the returned node
  // instead of the range.
  EXPECT_TRUE(info.getChildNode(-1).isEmpty());
  EXPECT_TRUE(root.getChildNode(XMLSTR("recordinfo")).isEmpty());
  EXPECT_FALSE(root.getChildNode(XMLSTR("Other")).isEmpty());

  // Prefixed names are taken as written, declared or not.
  XMLNode prefixed = parse(QStringLiteral("<x:a y:z='1'><x:b/></x:a>"));
  // The prefixes x and y have no declaration here. A reader that resolved namespaces would reject
  // this text or split the names.
  EXPECT_EQ(str(prefixed.getName()), "x:a");
  EXPECT_EQ(str(prefixed.getAttribute(XMLSTR("y:z"))), "1");
  EXPECT_FALSE(prefixed.getChildNode(XMLSTR("x:b")).isEmpty());
}

// The index is both input and output: it says where the search goes on and is moved past each
// match. The children sit at 0 to 3 with X at 1, so the final 4 shows that it counts children of
// every name, not the three matches.
TEST(XmlReader, IteratesChildrenOfOneNameWithAnIndex) {
  XMLNode info = parse(QStringLiteral("<R><F n='a'/><X/><F n='b'/><F n='c'/></R>"));
  QStringList seen;
  int index = 0;
  for (;;) {
    XMLNode field = info.getChildNode(XMLSTR("F"), &index);
    // The empty node is the only sign that no further match exists.
    if (field.isEmpty()) break;
    seen << str(field.getAttribute(XMLSTR("n")));
  }
  EXPECT_EQ(seen, QStringList({"a", "b", "c"}));
  EXPECT_EQ(index, 4);
}

// The parse returns the top element itself, not a document node around it. A lone RecordInfo is
// therefore found through the root's own name, while a nested one has to be reached level by
// level.
TEST(XmlReader, RecordInfoAsTheRootOrNested) {
  XMLNode alone = parse(QStringLiteral("<RecordInfo><Field name='x'/></RecordInfo>"));
  EXPECT_EQ(str(alone.getName()), "RecordInfo");
  EXPECT_EQ(str(alone.getChildNode(0).getAttribute(XMLSTR("name"))), "x");

  XMLNode deep = parse(QStringLiteral("<A><B><C><RecordInfo><Field name='y'/></RecordInfo></C></B></A>"));
  XMLNode info = deep.getChildNode(0).getChildNode(0).getChildNode(XMLSTR("RecordInfo"));
  EXPECT_EQ(str(info.getChildNode(0).getAttribute(XMLSTR("name"))), "y");
}

// A text is taken whole or not at all: nothing of a well-formed start, such as the first element
// of two, is kept. Callers see one result for every failure and get no reason with it.
TEST(XmlReader, TextThatDoesNotParseGivesAnEmptyNode) {
  const char* cases[] = {
      "",                       // nothing
      "   ",                    // no element
      "plain text",             // not XML
      "<a>",                    // unclosed
      "<a></b>",                // mismatched
      "<a/><b/>",               // two top elements
      "<a x='1' x='2'/>",       // duplicate attribute
      "<a x=1/>",               // unquoted value
      "<a>&unknown;</a>",       // undeclared entity
      "<?xml version='1.0'?>",  // declaration only
      "<a><b></a>",             // crossed
  };
  for (const char* text : cases) {
    XMLNode node = parse(QString::fromUtf8(text));
    EXPECT_TRUE(node.isEmpty()) << text;
    EXPECT_EQ(node.nChildNode(), 0) << text;
    EXPECT_EQ(node.getAttribute(XMLSTR("x")), nullptr) << text;
    // An empty node's name is an empty string rather than null, unlike a missing attribute. The
    // assertion stops the test before the next line would read through a null pointer.
    ASSERT_NE(node.getName(), nullptr) << text;
    EXPECT_EQ(node.getName()[0], 0) << text;
  }
  EXPECT_TRUE(XMLNode::parseString(nullptr).isEmpty());
  XMLNode empty = XMLNode::emptyNode();
  EXPECT_TRUE(empty.isEmpty());
  // Every query works on an empty node and again gives null or an empty node, so a chain of
  // lookups needs just one check at its end.
  EXPECT_EQ(empty.getAttribute(XMLSTR("fileName")), nullptr);
  EXPECT_TRUE(empty.getChildNode(0).isEmpty());
  EXPECT_TRUE(empty.getChildNode(XMLSTR("RecordInfo")).isEmpty());
}

// A handle to any node keeps the whole tree alive, not just the part below it. Here the text goes
// first, then the root handle at the end of the block, and child alone still holds the tree.
TEST(XmlReader, HandlesShareTheTreeAndOutliveTheTextAndTheRoot) {
  XMLNode child;
  const XMLCHAR* value = nullptr;
  {
    auto text = std::make_unique<QString>(QStringLiteral("<a><b v='kept'><c/></b></a>"));
    XMLNode root = XMLNode::parseString(units(*text));
    text.reset();  // the tree has its own copy
    child = root.getChildNode(0);
    value = child.getAttribute(XMLSTR("v"));
  }
  EXPECT_EQ(str(child.getName()), "b");
  EXPECT_EQ(str(value), "kept");  // pointers stay valid while a handle lives
  XMLNode copy(child);
  // Leaves copy as the only handle, so the next line fails if copying did not take a share of the
  // tree.
  child = XMLNode::emptyNode();
  EXPECT_EQ(str(copy.getChildNode(0).getName()), "c");

  // A node assigned its own child (the only handle on the tree), and itself.
  XMLNode x = parse(QStringLiteral("<a><b><c k='1'/></b></a>"));
  x = x.getChildNode(0);
  x = x.getChildNode(XMLSTR("c"));
  // The reference leads to a true self-assignment. An assignment that gave up the old tree before
  // taking the new one would free the very tree it is meant to keep, since x is its only handle.
  XMLNode& same = x;
  x = same;
  EXPECT_EQ(str(x.getName()), "c");
  EXPECT_EQ(str(x.getAttribute(XMLSTR("k"))), "1");
}

TEST(XmlValues, DefaultsAndReadings) {
  XMLNode node = parse(QStringLiteral("<a s='text' one='1' zero='0' n='-17'/>"));
  EXPECT_EQ(str(xmltoa(node.getAttribute(XMLSTR("s")), XMLSTR("d"))), "text");
  EXPECT_EQ(str(xmltoa(node.getAttribute(XMLSTR("absent")), XMLSTR("d"))), "d");
  // The default is passed through as it is, even when it is null.
  EXPECT_EQ(xmltoa(nullptr, nullptr), nullptr);

  struct BoolCase { const char* text; char def; char expected; };
  // Numbers count as true unless zero, and the words are matched in either case. Empty or unknown
  // text, such as maybe, falls back to the default rather than to false.
  const BoolCase bools[] = {
      {nullptr, 0, 0}, {nullptr, 1, 1}, {"1", 0, 1}, {"0", 1, 0}, {"7", 0, 1},
      {"true", 0, 1},  {"TRUE", 0, 1},  {"yes", 0, 1}, {"false", 1, 0}, {"No", 1, 0},
      {"maybe", 1, 1}, {"", 1, 1},
  };
  for (const BoolCase& c : bools) {
    const QString text = QString::fromUtf8(c.text);
    // A null case has to be passed as nullptr itself: utf16() on a null QString gives a valid
    // pointer to an empty text, which would test another case.
    EXPECT_EQ(xmltob(c.text ? units(text) : nullptr, c.def), c.expected) << (c.text ? c.text : "null");
  }

  struct IntCase { const char* text; int def; int expected; };
  // Reading skips leading space, takes a sign and stops at the first character that is no digit,
  // so 12abc gives 12. Without a digit the default is returned, and a value too large is held at
  // INT_MAX instead of wrapping.
  const IntCase ints[] = {
      {nullptr, 5, 5},      {"42", 0, 42},   {"-17", 0, -17}, {"+8", 0, 8},
      {" 12", 0, 12},       {"12abc", 0, 12}, {"abc", 9, 9},  {"", 9, 9},
      {"-", 9, 9},          {"2147483647", 0, INT_MAX},        {"-2147483648", 0, INT_MIN},
      {"99999999999", 0, INT_MAX},
  };
  for (const IntCase& c : ints) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(xmltoi(c.text ? units(text) : nullptr, c.def), c.expected) << (c.text ? c.text : "null");
  }
  EXPECT_EQ(xmltoi(node.getAttribute(XMLSTR("n")), 0), -17);
  EXPECT_EQ(xmltob(node.getAttribute(XMLSTR("absent")), 1), 1);
  EXPECT_EQ(xmltoi(node.getAttribute(XMLSTR("absent")), 3), 3);
}

// Zero-initialised like the module's process-wide tool.
ToXMLStringTool staticTool;

// Line ends and tabs need character references, because an XML parser turns raw ones in an
// attribute value into spaces. One tool serves all values, so leftovers of an earlier result would
// show as well.
TEST(XmlEscaping, EveryValueSurvivesAnAttributeRoundTrip) {
  const QString values[] = {
      QStringLiteral("it's"),
      QStringLiteral("a&b&amp;"),
      QStringLiteral("<tag>"),
      QStringLiteral("say \"hi\""),
      QStringLiteral("line\nend"),
      QStringLiteral("cr\r\nlf"),
      QStringLiteral("tab\there"),
      QString::fromUtf8("smile \xF0\x9F\x98\x80 and \xC3\xA9"),
      QStringLiteral("  spaced  "),
      QStringLiteral("C:\\data\\x.yxdb"),
  };
  for (const QString& value : values) {
    const QString escaped = xmlToQString(staticTool.toXML(units(value)));
    // The same escaped text has to fit between either kind of quote, so both quote characters must
    // be escaped.
    for (const char* quote : {"'", "\""}) {
      // Passing both arguments in one call fills the places together, so a percent sign inside the
      // escaped text would not be taken for a place to fill.
      const QString element = QStringLiteral("<a v=%1%2%1/>").arg(QLatin1String(quote), escaped);
      XMLNode node = parse(element);
      ASSERT_FALSE(node.isEmpty()) << element.toStdString();
      EXPECT_EQ(str(node.getAttribute(XMLSTR("v"))), value) << element.toStdString();
    }
  }
}

TEST(XmlEscaping, EntitiesEmptyTextAndBufferReuse) {
  ToXMLStringTool tool = {nullptr, 0};
  EXPECT_EQ(str(tool.toXML(XMLSTR("a'b&c<d>e\"f\ng\rh\ti"))),
            "a&apos;b&amp;c&lt;d&gt;e&quot;f&#10;g&#13;h&#9;i");
  EXPECT_EQ(str(tool.toXML(XMLSTR(""))), "");
  // Null gives an empty text and not null, or str would return its marker.
  EXPECT_EQ(str(tool.toXML(nullptr)), "");
  const QString longText(5000, QLatin1Char('&'));
  // Each ampersand becomes five units, so 5000 of them give 25000 and the buffer has to grow. The
  // short text that follows must not show any of the long one's tail.
  EXPECT_EQ(xmlLength(tool.toXML(units(longText))), 25000);
  EXPECT_EQ(str(tool.toXML(XMLSTR("short"))), "short");
  // Freeing has to leave the tool as it was at the start, so that the next call can allocate
  // again.
  tool.freeBuffer();
  EXPECT_EQ(str(tool.toXML(XMLSTR("again"))), "again");
  // Escaping the tool's own last result escapes it once more.
  EXPECT_EQ(str(tool.toXML(tool.toXML(XMLSTR("a&b")))), "a&amp;amp;b");
}

}  // namespace

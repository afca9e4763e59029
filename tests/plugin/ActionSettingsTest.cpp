// Both actions' settings: read from their XML element, written back with their version and
// attributes in a fixed order, escaped so that every value survives load, save, load.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <sstream>

#include "certificate/SignatureCrypto.h"
#include "host/XMLNode.h"
#include "yxdb/ReadAlteryx.h"

namespace {

// The parser gets only a pointer into text's own buffer, with no length, so the end of the string
// is its terminating null and the pointer is good only while text lives.
XMLNode parse(const QString& text) { return XMLNode::parseString(text.utf16(), nullptr, nullptr); }

// The name is not a setting of the action: saveToXML takes it as an argument, and the default "n"
// is why the expected heads below hold name='n'. The action writes wide characters, which
// fromStdWString turns back into UTF-16, so a character outside the BMP becomes a surrogate pair
// again.
QString save(ActionItem* action, const QString& name = QStringLiteral("n")) {
  std::wostringstream out;
  action->saveToXML(out, name);
  return QString::fromStdWString(out.str());
}

// The attributes after the element head, which saveAI writes.
QString attributesOf(const QString& element, const QString& head) {
  // The head includes the version, so each caller checks that too. EXPECT is used because ASSERT
  // cannot appear in a function that returns a value; on a mismatch the text is still cut at the
  // head's length and the caller's comparison fails as well. For a default ReadAlteryx, what
  // remains is " fileName=''/>" and a line end.
  EXPECT_TRUE(element.startsWith(head)) << element.toStdString();
  return element.mid(head.size());
}

TEST(ReadAlteryxSettings, DefaultsWriteOnlyTheFileName) {
  ReadAlteryx a(XMLNode::emptyNode(), nullptr);
  EXPECT_TRUE(a.fileName.isEmpty());
  EXPECT_FALSE(a.int16ToKey || a.int32ToKey || a.int64ToKey || a.doBlob);
  EXPECT_EQ(a.encoding, 0);
  EXPECT_EQ(a.numberOfInputPins, 0);
  EXPECT_EQ(a.numberOfOutputPins, 1);
  EXPECT_EQ(attributesOf(save(&a), "<ReadAlteryx name='n' version='2.29'"), " fileName=''/>\n");

  // An element without settings must load like no element at all. Its name 'x' leaves no trace,
  // since save passes its own.
  ReadAlteryx b(parse("<ReadAlteryx name='x'/>"), nullptr);
  EXPECT_EQ(save(&b), save(&a));
}

// The version depends on the settings: here it is 2.4 instead of 2.29. The elements in these tests
// that reach 2.4 have both encoding and int16ToKey on, while doBlob, int32ToKey or int64ToKey
// without those two stays at 2.29.
TEST(ReadAlteryxSettings, EveryAttributeInFixedOrder) {
  // Source order differs from the written order on purpose.
  ReadAlteryx a(parse("<ReadAlteryx encoding='7' doBlob='1' int64ToKey='1' int32ToKey='1' "
                      "int16ToKey='1' fileName='/data/a.yxdb'/>"),
                nullptr);
  EXPECT_TRUE(a.int16ToKey && a.int32ToKey && a.int64ToKey && a.doBlob);
  EXPECT_EQ(a.encoding, 7);
  // Encoding is held as the number read, 7, but written as '1', so a save keeps only that it was
  // on, not its value.
  EXPECT_EQ(attributesOf(save(&a), "<ReadAlteryx name='n' version='2.4'"),
            " fileName='/data/a.yxdb' int16ToKey='1' int32ToKey='1' int64ToKey='1' doBlob='1'"
            " encoding='1'/>\n");

  struct Case {
    const char* element;
    const char* attributes;
  } cases[] = {
      {"<R int32ToKey='1'/>", " fileName='' int32ToKey='1'/>\n"},
      {"<R int32ToKey='0' doBlob='0' encoding='0'/>", " fileName=''/>\n"},
      {"<R doBlob='1'/>", " fileName='' doBlob='1'/>\n"},
      // The field list and exact-value settings come after the others, in this order, and
      // leave the version as it is.
      {"<R exactDecimal='1' exactInt64='1' fieldInfo='1' int64ToKey='1'/>",
       " fileName='' int64ToKey='1' fieldInfo='1' exactInt64='1' exactDecimal='1'/>\n"},
      {"<R exactDecimal='1' doBlob='1'/>", " fileName='' doBlob='1' exactDecimal='1'/>\n"},
      {"<R exactInt64='true'/>", " fileName='' exactInt64='1'/>\n"},
      {"<R fieldInfo='0' exactInt64='0' exactDecimal='0'/>", " fileName=''/>\n"},
  };
  for (const Case& c : cases) {
    // The elements are called R, yet their attributes are read: the constructor does not depend on
    // the element's name, and the saved head carries the action's own.
    ReadAlteryx r(parse(c.element), nullptr);
    const QString saved = save(&r);
    EXPECT_EQ(attributesOf(saved, "<ReadAlteryx name='n' version='2.29'"), c.attributes)
        << c.element;
    // What was saved loads into the same settings.
    ReadAlteryx again(parse(saved), nullptr);
    // One save brings the text to its final form: exactInt64='true' is written as '1', and loading
    // that gives '1' again. A flag given as '0' is left out, just like one that was absent.
    EXPECT_EQ(save(&again), saved);
  }
}

// geoJSON and then readAhead are written last, only when on, and leave the version alone; what
// is saved loads back to the same element.
TEST(ReadAlteryxSettings, GeoJsonRoundTrip) {
  struct Case {
    const char* element;
    const char* saved;
  } cases[] = {
      {"<R geoJSON='1'/>", "<ReadAlteryx name='n' version='2.29' fileName='' geoJSON='1'/>\n"},
      {"<R geoJSON='0'/>", "<ReadAlteryx name='n' version='2.29' fileName=''/>\n"},
      {"<R geoJSON='1' exactDecimal='1' exactInt64='1' fieldInfo='1' encoding='1' doBlob='1' "
       "int16ToKey='1' fileName='a.yxdb'/>",
       "<ReadAlteryx name='n' version='2.4' fileName='a.yxdb' int16ToKey='1' doBlob='1' encoding='1'"
       " fieldInfo='1' exactInt64='1' exactDecimal='1' geoJSON='1'/>\n"},
      // readAhead likewise, after geoJSON.
      {"<R readAhead='1' geoJSON='1'/>", "<ReadAlteryx name='n' version='2.29' fileName='' geoJSON='1' readAhead='1'/>\n"},
      {"<R readAhead='0'/>", "<ReadAlteryx name='n' version='2.29' fileName=''/>\n"},
  };
  // Whole elements are compared here, so a change of version shows up together with a change of
  // attributes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    ReadAlteryx a(parse(c.element), nullptr);
    const QString saved = save(&a);
    EXPECT_EQ(saved, c.saved);
    ReadAlteryx b(parse(saved), nullptr);
    // The members are compared besides the text, so a flag that is lost on loading is named
    // directly in the failure.
    EXPECT_EQ(b.geoJSON, a.geoJSON);
    EXPECT_EQ(b.readAhead, a.readAhead);
    EXPECT_EQ(save(&b), saved);
  }
  EXPECT_FALSE(ReadAlteryx(XMLNode::emptyNode(), nullptr).geoJSON);
}

// Neither method may depend on a run having started: cleanUp gives the same answer when called
// twice and leaves the settings alone, and prepareRun is called after it.
TEST(ReadAlteryxSettings, CleanUpOfAnActionThatNeverRan) {
  ReadAlteryx a(parse("<R fileName='x.yxdb'/>"), nullptr);
  EXPECT_EQ(a.computeCompletion(), 0.0f);
  EXPECT_FALSE(a.cleanUp());
  EXPECT_FALSE(a.cleanUp());
  EXPECT_EQ(a.fileName, "x.yxdb");
  EXPECT_FALSE(a.prepareRun());
  // The new action takes its settings from the node it is given, not from the action it is called
  // on, hence "y" and not "x.yxdb". The caller owns it, and deletes it here through the ActionItem
  // base.
  std::unique_ptr<ActionItem> copy(a.newInstance(parse("<R fileName='y'/>"), nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->getTypeName(), "ReadAlteryx");
  // The static_cast is unchecked and relies on newInstance returning its own class, which the type
  // name above confirms.
  EXPECT_EQ(static_cast<ReadAlteryx*>(copy.get())->fileName, "y");
}

TEST(SignatureCryptoSettings, DefaultsWriteOnlyTheColumn) {
  SignatureCrypto s(XMLNode::emptyNode(), nullptr);
  EXPECT_TRUE(s.col.isEmpty());
  EXPECT_TRUE(s.prefix.isEmpty());
  EXPECT_EQ(s.job, 0);
  EXPECT_EQ(s.nCertif, 1);
  EXPECT_TRUE(s.addBE);
  EXPECT_TRUE(s.extractExtension);
  EXPECT_FALSE(s.extraFields);
  EXPECT_EQ(s.numberOfOutputPins, 1);
  EXPECT_EQ(attributesOf(save(&s), "<SignatureCrypto name='n' version='2.56'"), " col=''/>\n");
}

// Each attribute is left out when it equals its default, so the form written depends on that
// default. addBE and extractExtension start on and appear only as '0', while extraFields starts
// off and appears only as '1'. nCertif starts at 1, so 0, 12 and -3 are written as they are, but
// job='5' is reduced to '1'.
TEST(SignatureCryptoSettings, AttributesWrittenBackAsTheyDifferFromDefaults) {
  struct Case {
    const char* element;
    const char* attributes;
  } cases[] = {
      {"<S job='5'/>", " col='' job='1'/>\n"},
      {"<S job='0'/>", " col=''/>\n"},
      {"<S nCertif='1'/>", " col=''/>\n"},
      {"<S nCertif='0'/>", " col='' nCertif='0'/>\n"},
      {"<S nCertif='12'/>", " col='' nCertif='12'/>\n"},
      {"<S nCertif='-3'/>", " col='' nCertif='-3'/>\n"},
      {"<S addBE='0' extractExtension='0'/>", " col='' addBE='0' extractExtension='0'/>\n"},
      {"<S addBE='1' extractExtension='1'/>", " col=''/>\n"},
      {"<S prefix=''/>", " col=''/>\n"},
      {"<S extraFields='0'/>", " col=''/>\n"},
      {"<S extraFields='1'/>", " col='' extraFields='1'/>\n"},
      {"<S extraFields='1' prefix='p_' extractExtension='0'/>",
       " col='' extractExtension='0' prefix='p_' extraFields='1'/>\n"},
      // Source order differs from the written order.
      {"<S prefix='p_' extractExtension='0' addBE='0' nCertif='3' job='1' col='PEM'/>",
       " col='PEM' job='1' nCertif='3' addBE='0' extractExtension='0' prefix='p_'/>\n"},
  };
  for (const Case& c : cases) {
    SignatureCrypto s(parse(c.element), nullptr);
    EXPECT_EQ(attributesOf(save(&s), "<SignatureCrypto name='n' version='2.56'"), c.attributes)
        << c.element;
  }
  SignatureCrypto negative(parse("<S nCertif='-3'/>"), nullptr);
  EXPECT_EQ(negative.nCertif, -3) << "kept as read; the run refuses it";
  EXPECT_FALSE(negative.cleanUp());
}

// Values with XML's special characters, a line end, a tab and a character outside the BMP come
// back unchanged after save and load, in both actions.
TEST(Escaping, ValuesSurviveLoadSaveLoad) {
  // Each value breaks a different shortcut. The one holding "&amp;" needs its ampersand escaped
  // again, to "&amp;amp;", or loading would return a bare "&". The emoji takes two UTF-16 units
  // and must come back as the same pair.
  const QString values[] = {
      QStringLiteral("O'Brien & <Sons> \"quoted\""),
      QStringLiteral("line one\nline two\r\ttabbed"),
      QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80 ~/data/x.yxdb"),
      QStringLiteral("&amp; &lt; already-escaped-looking text"),
      // A leading unit that a UTF-16 reader could take for a byte-order mark.
      QString(QChar(0xFEFF)) + QStringLiteral("x.yxdb"),
  };
  for (const QString& v : values) {
    ReadAlteryx a(XMLNode::emptyNode(), nullptr);
    a.fileName = v;
    // The value also serves as the element's name, so the name attribute's escaping is tested
    // along with fileName's.
    QString saved = save(&a, v);
    XMLNode node = parse(saved);
    ASSERT_FALSE(node.isEmpty()) << saved.toStdString();
    EXPECT_EQ(xmlToQString(node.getAttribute(XMLSTR("name"))), v);
    ReadAlteryx back(node, nullptr);
    EXPECT_EQ(back.fileName, v);
    // The same name must be passed again, as the default "n" would make the two texts differ.
    EXPECT_EQ(save(&back, v), saved);

    SignatureCrypto s(XMLNode::emptyNode(), nullptr);
    s.col = v;
    // A non-empty prefix differs from its default and so gets written, which puts two escaped
    // values into one element.
    s.prefix = v;
    QString savedS = save(&s);
    SignatureCrypto backS(parse(savedS), nullptr);
    EXPECT_EQ(backS.col, v);
    EXPECT_EQ(backS.prefix, v);
    EXPECT_EQ(save(&backS), savedS);
  }
}

TEST(Escaping, ApostropheAndAmpersandAreEscapedInTheElement) {
  ReadAlteryx a(XMLNode::emptyNode(), nullptr);
  a.fileName = QStringLiteral("a'b&c<d>e");
  QString saved = save(&a);
  // The search is for "a'b" and not for a lone apostrophe, because the element uses apostrophes as
  // its attribute quotes. Unescaped, the one in the value would end the attribute after "a".
  EXPECT_FALSE(saved.contains("a'b")) << saved.toStdString();
  // Both the named and the numeric form are accepted, since they load as the same character.
  EXPECT_TRUE(saved.contains("&apos;") || saved.contains("&#39;")) << saved.toStdString();
  EXPECT_TRUE(saved.contains("&amp;"));
  EXPECT_TRUE(saved.contains("&lt;"));
  EXPECT_TRUE(saved.contains("&gt;"));
}

}  // namespace

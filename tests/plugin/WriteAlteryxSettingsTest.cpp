// WriteAlteryx's settings: read from its XML element, written back with its version and only the
// attributes that differ from their defaults, escaped so that a RecordInfo text survives load,
// save, load; newInstance and cleanUp of an action that never ran.
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <sstream>

#include "host/XMLNode.h"
#include "yxdb/WriteAlteryx.h"

namespace {

XMLNode parse(const QString& text) { return XMLNode::parseString(text.utf16(), nullptr, nullptr); }

QString save(ActionItem* action) {
  std::wostringstream out;
  action->saveToXML(out, QStringLiteral("n"));
  return QString::fromStdWString(out.str());
}

const char head[] = "<WriteAlteryx name='n' version='1'";

TEST(WriteAlteryxSettings, AttributesWrittenBackAsTheyDifferFromDefaults) {
  WriteAlteryx a(XMLNode::emptyNode(), nullptr);
  EXPECT_TRUE(a.fileName.isEmpty());
  EXPECT_TRUE(a.recordInfo.isEmpty());
  EXPECT_TRUE(a.compress);
  EXPECT_EQ(a.numberOfInputPins, 1);
  EXPECT_EQ(a.numberOfOutputPins, 1);
  struct Case {
    const char* element;
    const char* saved;
  } cases[] = {
      {"<W/>", " fileName=''/>\n"},
      {"<W compress='1' recordInfo=''/>", " fileName=''/>\n"},
      // Source order differs from the written order.
      {"<W compress='0' fileName='/d/o.yxdb'/>", " fileName='/d/o.yxdb' compress='0'/>\n"},
      {"<W compress='0' recordInfo='&lt;RecordInfo/&gt;' fileName='x'/>",
       " fileName='x' recordInfo='&lt;RecordInfo/&gt;' compress='0'/>\n"},
  };
  for (const Case& c : cases) {
    WriteAlteryx w(parse(c.element), nullptr);
    EXPECT_EQ(save(&w), QLatin1String(head) + QLatin1String(c.saved)) << c.element;
  }
}

TEST(WriteAlteryxSettings, RecordInfoSurvivesSaveAndLoad) {
  WriteAlteryx a(XMLNode::emptyNode(), nullptr);
  a.fileName = QStringLiteral("O'Brien & <Sons>.yxdb");
  a.recordInfo = QStringLiteral(
      "<RecordInfo>\n\t<Field name=\"a'b\" source=\"Formula: &quot;x&quot; &amp; 'y'\" type=\"Int32\"/>\n"
      "</RecordInfo>\n");
  a.compress = false;
  const QString saved = save(&a);
  std::unique_ptr<ActionItem> back(a.newInstance(parse(saved), nullptr));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->getTypeName(), "WriteAlteryx");
  WriteAlteryx* w = static_cast<WriteAlteryx*>(back.get());
  EXPECT_EQ(w->fileName, a.fileName);
  EXPECT_EQ(w->recordInfo, a.recordInfo);
  EXPECT_FALSE(w->compress);
  EXPECT_EQ(save(w), saved);
}

TEST(WriteAlteryxSettings, CleanUpOfAnActionThatNeverRan) {
  WriteAlteryx a(parse("<W fileName='x.yxdb'/>"), nullptr);
  EXPECT_FALSE(a.prepareRun());
  EXPECT_FALSE(a.cleanUp());
  EXPECT_FALSE(a.cleanUp());
  EXPECT_EQ(a.fileName, "x.yxdb");
}

}  // namespace

// learnFieldKinds on a real field list run: every type name comes back as its FieldType, sizes,
// scales, sources and descriptions as the file has them, the record count, and find().
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <climits>
#include <memory>

#include "cli/module/FieldKinds.h"
#include "host/XMLNode.h"
#include "tests/support/YxdbWriter.h"
#include "yxdb/ReadAlteryx.h"

namespace {

using extraio::FieldKinds;
using extraio::FieldType;

// Checks what learnFieldKinds reports about a yxdb file whose metadata XML the test composes
// itself. Each test turns a table of cases into RecordInfo XML, lets YxdbWriter store it in a
// temporary directory, and opens the file through fieldInfoReader, which builds a ReadAlteryx from
// an XML element with fieldInfo='1'. learnFieldKinds runs that action and fills a FieldKinds whose
// fields keep the XML's order, so a case's index is also its field's index. It returns true on
// failure, hence the ASSERT_FALSE before results are read.
std::unique_ptr<ReadAlteryx> fieldInfoReader(const QString& path) {
  const QString element = QStringLiteral("<ReadAlteryx name='k' fileName='%1' fieldInfo='1'/>").arg(path);
  return std::unique_ptr<ReadAlteryx>(
      new ReadAlteryx(XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16())), nullptr));
}

TEST(FieldKinds, EveryTypeOfAFieldListRun) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* type;
    FieldType kind;
  } types[] = {
      {"Bool", FieldType::Bool},         {"Byte", FieldType::Byte},
      {"Int16", FieldType::Int16},       {"Int32", FieldType::Int32},
      {"Int64", FieldType::Int64},       {"FixedDecimal", FieldType::FixedDecimal},
      {"Float", FieldType::Float},       {"Double", FieldType::Double},
      {"String", FieldType::String},     {"WString", FieldType::WString},
      {"V_String", FieldType::V_String}, {"V_WString", FieldType::V_WString},
      {"Date", FieldType::Date},         {"Time", FieldType::Time},
      {"DateTime", FieldType::DateTime}, {"Blob", FieldType::Blob},
      {"SpatialObj", FieldType::SpatialObj}, {"Zebra", FieldType::Unrecognized},
  };
  QString xml = "<RecordInfo>";
  // arg() replaces both %1 markers, so each field is named after its type and the name check below
  // also proves the order.
  for (const auto& t : types) xml += QString("<Field name='%1' type='%1'/>").arg(t.type);
  xml += "<Field name='money' type='FixedDecimal' size='19' scale='2' source='s' description='d'/></RecordInfo>";
  YxdbWriter writer;
  writer.setMetadataXml(xml);
  // No record is added, so the 42 expected below can only come from the count the file declares,
  // not from counting rows.
  writer.setRecordCountOverride(42);
  const QString path = dir.filePath("kinds.yxdb");
  ASSERT_TRUE(writer.writeFile(path));

  std::unique_ptr<ReadAlteryx> action = fieldInfoReader(path);
  FieldKinds kinds;
  ASSERT_FALSE(extraio::learnFieldKinds(action.get(), &kinds));
  const size_t count = sizeof types / sizeof types[0];
  ASSERT_EQ(kinds.fields.size(), count + 1);
  EXPECT_EQ(kinds.records, 42);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(types[i].type);
    EXPECT_EQ(kinds.fields[i].name, QString(types[i].type));
    EXPECT_EQ(kinds.fields[i].type, types[i].kind);
    // The way back from FieldType to text: a known type gives its own name again, while Zebra has
    // lost its name and gives "Unrecognized".
    EXPECT_EQ(QString(extraio::fieldTypeName(types[i].kind)),
              types[i].kind == FieldType::Unrecognized ? QString("Unrecognized") : QString(types[i].type));
    EXPECT_FALSE(kinds.fields[i].hasSize || kinds.fields[i].hasScale || kinds.fields[i].hasSource ||
                 kinds.fields[i].hasDescription);
  }
  const extraio::FieldKind& money = kinds.fields[count];
  EXPECT_TRUE(money.hasSize && money.hasScale && money.hasSource && money.hasDescription);
  EXPECT_EQ(money.size, 19);
  EXPECT_EQ(money.scale, 2);
  EXPECT_EQ(money.source, "s");
  EXPECT_EQ(money.description, "d");

  // find() gives an index into fields, that is, the row of the types table: SpatialObj is row 16.
  EXPECT_EQ(kinds.find(FieldType::SpatialObj), 16);
  EXPECT_EQ(kinds.find(FieldType::FixedDecimal), 5);
  // The second argument is the index to start from. From 6 the search passes the plain
  // FixedDecimal at 5 and finds money, at index 18.
  EXPECT_EQ(kinds.find(FieldType::FixedDecimal, 6), int(count));
  // Float sits at 6, so a search from 7 finds nothing and gives -1.
  EXPECT_EQ(kinds.find(FieldType::Float, 7), -1);

  // A run that fails gives no kinds and says so.
  std::unique_ptr<ReadAlteryx> missing = fieldInfoReader(dir.filePath("absent.yxdb"));
  // kinds still holds the fields of the run above, so this also checks that a failure clears them.
  EXPECT_TRUE(extraio::learnFieldKinds(missing.get(), &kinds));
  EXPECT_TRUE(kinds.fields.empty());
}

// Sizes come through a number cell: one beyond what a long long holds is no size, not a wrapped one.
TEST(FieldKinds, SizesAtTheEdgesOfALongLong) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct {
    const char* size;
    bool hasSize;
    long long value;
  } cases[] = {
      {"2147483647", true, 2147483647LL},
      {"-9223372036854775808", true, LLONG_MIN},
      {"9223372036854775807", false, 0},  // the cell holds 2^63
  };
  QString xml = "<RecordInfo>";
  for (const auto& c : cases) xml += QString("<Field name='v' type='V_String' size='%1'/>").arg(c.size);
  xml += "</RecordInfo>";
  YxdbWriter writer;
  writer.setMetadataXml(xml);
  const QString path = dir.filePath("sizes.yxdb");
  ASSERT_TRUE(writer.writeFile(path));
  std::unique_ptr<ReadAlteryx> action = fieldInfoReader(path);
  FieldKinds kinds;
  ASSERT_FALSE(extraio::learnFieldKinds(action.get(), &kinds));
  ASSERT_EQ(kinds.fields.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < kinds.fields.size(); ++i) {
    SCOPED_TRACE(cases[i].size);
    EXPECT_EQ(kinds.fields[i].hasSize, cases[i].hasSize);
    // Without hasSize the size has no meaning, so it is compared only where one is expected.
    if (cases[i].hasSize) {
      EXPECT_EQ(kinds.fields[i].size, cases[i].value);
    }
  }
}

}  // namespace

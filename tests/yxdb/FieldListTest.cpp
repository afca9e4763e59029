// The field list run (fieldInfo): one row per field with its position, name, kind, size, scale,
// source, description and the file's record count, read from the header and field list alone.
// Fields that a records run refuses are listed all the same.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "tests/support/YxdbWriter.h"
#include "tests/yxdb/ReaderRun.h"

namespace {

class FieldListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QString write(const YxdbWriter& writer) {
    const QString path = dir.filePath("fields.yxdb");
    EXPECT_TRUE(writer.writeFile(path));
    return path;
  }

  QTemporaryDir dir;
};

const QVector<QString> fieldColumns = {"Position", "Name",   "Type",        "Size",
                                       "Scale",    "Source", "Description", "Records"};

// A missing Size or Scale in the expected rows.
const double none = std::numeric_limits<double>::quiet_NaN();

// The expected row of field `position` (1-based); null source and description stand for absent.
std::vector<ReadCell> fieldRow(quint32 position, const QString& name, const QString& type, double size,
                               double scale, const char* source, const char* description, double records) {
  auto number = [](double v) { return std::isnan(v) ? missingValue() : numberValue(v); };
  auto text = [](const char* t) { return t ? textValue(QString::fromUtf8(t)) : missingValue(); };
  return {keyValue(position), textValue(name), textValue(type), number(size), number(scale),
          text(source), text(description), number(records)};
}

TEST_F(FieldListTest, EveryKindWithAndWithoutItsAttributes) {
  // Records of this layout are never read: the header claims five of them and no block follows.
  YxdbWriter writer;
  writer.setMetadataXml(
      "<RecordInfo>"
      "<Field name='b' type='Bool' source='TextInput:' description='a flag'/>"
      "<Field name='y' type='Byte'/>"
      "<Field name='i16' type='Int16'/><Field name='i32' type='Int32'/><Field name='i64' type='Int64'/>"
      "<Field name='d' type='FixedDecimal' size='19' scale='2' source='Formula: 1.5'/>"
      "<Field name='f' type='Float'/><Field name='g' type='Double'/>"
      "<Field name='s' type='String' size='64' source='' description=''/>"
      "<Field name='w' type='WString' size='64'/>"
      "<Field name='vs' type='V_String' size='2147483647'/><Field name='vw' type='V_WString' size='10'/>"
      "<Field name='da' type='Date'/><Field name='ti' type='Time'/><Field name='dt' type='DateTime'/>"
      "<Field name='bl' type='Blob' size='100'/><Field name='sp' type='SpatialObj' size='2147483647'/>"
      // As a records run takes them: by their letters, or refused.
      "<Field name='odd' type='Bogus'/>"
      "<Field name='unknown' type='Zebra' size='4'/>"
      "<Field name='bad size' type='String' size='12a' scale='x'/>"
      "<Field type='Int32' description='no name'/>"
      "<Field name='&lt;&amp;&gt; \xc3\xa9' type='int64' scale='-3'/>"
      "</RecordInfo>");
  writer.setRecordCountOverride(5);
  ReaderOutput out = readFile(write(writer), "fieldInfo='1'");
  ASSERT_FALSE(out.report.failed) << out.log.join('\n').toStdString();
  EXPECT_TRUE(out.log.isEmpty());
  EXPECT_EQ(out.names, fieldColumns);
  EXPECT_EQ(out.metas, (QVector<MetaInfo>{MetaInfo(MetaKey, -1), MetaInfo(), MetaInfo(), MetaInfo(MetaNumber, -1),
                                          MetaInfo(MetaNumber, -1), MetaInfo(), MetaInfo(), MetaInfo(MetaNumber, -1)}));
  const std::vector<std::vector<ReadCell>> expected = {
      fieldRow(1, "b", "Bool", none, none, "TextInput:", "a flag", 5),
      fieldRow(2, "y", "Byte", none, none, nullptr, nullptr, 5),
      fieldRow(3, "i16", "Int16", none, none, nullptr, nullptr, 5),
      fieldRow(4, "i32", "Int32", none, none, nullptr, nullptr, 5),
      fieldRow(5, "i64", "Int64", none, none, nullptr, nullptr, 5),
      fieldRow(6, "d", "FixedDecimal", 19, 2, "Formula: 1.5", nullptr, 5),
      fieldRow(7, "f", "Float", none, none, nullptr, nullptr, 5),
      fieldRow(8, "g", "Double", none, none, nullptr, nullptr, 5),
      fieldRow(9, "s", "String", 64, none, "", "", 5),
      fieldRow(10, "w", "WString", 64, none, nullptr, nullptr, 5),
      fieldRow(11, "vs", "V_String", 2147483647, none, nullptr, nullptr, 5),
      fieldRow(12, "vw", "V_WString", 10, none, nullptr, nullptr, 5),
      fieldRow(13, "da", "Date", none, none, nullptr, nullptr, 5),
      fieldRow(14, "ti", "Time", none, none, nullptr, nullptr, 5),
      fieldRow(15, "dt", "DateTime", none, none, nullptr, nullptr, 5),
      fieldRow(16, "bl", "Blob", 100, none, nullptr, nullptr, 5),
      fieldRow(17, "sp", "SpatialObj", 2147483647, none, nullptr, nullptr, 5),
      fieldRow(18, "odd", "Bool", none, none, nullptr, nullptr, 5),
      fieldRow(19, "unknown", "Unrecognized", 4, none, nullptr, nullptr, 5),
      fieldRow(20, "bad size", "String", none, none, nullptr, nullptr, 5),
      fieldRow(21, "", "Int32", none, none, nullptr, "no name", 5),
      fieldRow(22, QString::fromUtf8("<&> \xc3\xa9"), "Int64", none, -3, nullptr, nullptr, 5),
  };
  ASSERT_EQ(out.rows.size(), expected.size());
  for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(out.rows[r], expected[r]) << "field " << r + 1;
  EXPECT_EQ(out.report.calls, qint64(expected.size()) + 1);

  // The records run of the same file stops at the field it cannot read.
  ReaderOutput records = readFile(dir.filePath("fields.yxdb"));
  EXPECT_TRUE(records.report.failed);
  EXPECT_EQ(records.log, QStringList{"Unrecognized type 'Zebra'for column 'unknown'"});
}

TEST_F(FieldListTest, RecordsIsTheHeadersCountWithOrWithoutRecords) {
  for (int records : {0, 3}) {
    SCOPED_TRACE(records);
    YxdbWriter writer;
    writer.setFields({{"id", "Int32"}, {"name", "V_String", 100}});
    for (int r = 0; r < records; ++r) writer.addRecord({YxdbValue::integer(r), YxdbValue::text("x")});
    ReaderOutput out = readFile(write(writer), "fieldInfo='1'");
    ASSERT_FALSE(out.report.failed) << out.log.join('\n').toStdString();
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_EQ(out.rows[0], fieldRow(1, "id", "Int32", none, none, nullptr, nullptr, records));
    EXPECT_EQ(out.rows[1], fieldRow(2, "name", "V_String", 100, none, nullptr, nullptr, records));
  }
}

TEST_F(FieldListTest, WhatFailsAndWhatGivesNoRows) {
  // A field list without fields: the eight columns and no row.
  YxdbWriter none;
  none.setMetadataXml("<MetaInfo><RecordInfo/></MetaInfo>");
  none.setRecordCountOverride(2);
  ReaderOutput empty = readFile(write(none), "fieldInfo='1'");
  EXPECT_FALSE(empty.report.failed);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.names, fieldColumns);
  EXPECT_EQ(empty.report.calls, 1);

  // A field list that does not parse fails as a records run does.
  YxdbWriter broken;
  broken.setMetadataXml("<Record");
  const QString path = write(broken);
  ReaderOutput out = readFile(path, "fieldInfo='1'");
  EXPECT_TRUE(out.report.failed);
  EXPECT_EQ(out.log, readFile(path).log);
  EXPECT_EQ(out.log, QStringList{QString("Could not parse metaInfos of file '%1'").arg(path)});
}

TEST_F(FieldListTest, FilesWhoseRecordsCannotBeReadStillListTheirFields) {
  // The field rows come from the header and the field list alone: whatever is wrong with the
  // records behind them, the fields are listed; the records run of each file fails as it did.
  YxdbWriter writer;
  writer.setFields({{"id", "Int32"}, {"name", "V_String", 100}});
  writer.addRecord({YxdbValue::integer(1), YxdbValue::text("a")});
  writer.addRecord({YxdbValue::integer(2), YxdbValue::text("b")});
  const QByteArray front = writer.headerBytes() + writer.metadataBytes();
  auto withCount = [](QByteArray bytes, qint64 count) {
    for (int i = 0; i < 8; ++i) bytes[104 + i] = char(quint64(count) >> (8 * i));
    return bytes;
  };
  const QByteArray blocks = writer.blockBytes();
  struct Case {
    const char* what;
    QByteArray file;
    double records;  // NaN: missing
    const char* message;
  } cases[] = {
      {"negative record count", withCount(front + blocks, -1), none, "Error: invalid record count (-1) in file '%1'"},
      {"most negative record count", withCount(front + blocks, INT64_MIN), none,
       "Error: invalid record count (-9223372036854775808) in file '%1'"},
      {"no block after the field list", front, 2, "File '%1' is truncated(1)"},
      {"a block cut short", front + blocks.left(blocks.size() - 3), 2, "File '%1' is truncated(3)"},
      {"a damaged block", front + YxdbWriter::word32(4) + QByteArray(4, '\xff'), 2,
       ".yxdb Error (error in compressed stream)"},
      {"more records counted than stored", withCount(front + blocks, 5), 5, "File '%1' is truncated(1)"},
  };
  const QString path = dir.filePath("records.yxdb");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(c.file), c.file.size());
    file.close();
    std::unique_ptr<ReadAlteryx> action = makeReader(path, "fieldInfo='1'");
    EXPECT_EQ(action->computeCompletion(), 0.0f);
    ReaderOutput out;
    KeepingSink sink(&out);
    LogCapture capture;
    out.report = runAction(action.get(), &sink);
    ASSERT_FALSE(out.report.failed) << capture.lines().join('\n').toStdString();
    EXPECT_TRUE(capture.lines().isEmpty());
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_EQ(out.rows[0], fieldRow(1, "id", "Int32", none, none, nullptr, nullptr, c.records));
    EXPECT_EQ(out.rows[1], fieldRow(2, "name", "V_String", 100, none, nullptr, nullptr, c.records));
    EXPECT_EQ(action->computeCompletion(), 1.0f);

    ReaderOutput records = readFile(path);
    EXPECT_TRUE(records.report.failed);
    EXPECT_EQ(records.log, QStringList{QString(c.message).replace("%1", path)});
  }
}

TEST_F(FieldListTest, RunsTwiceOnOneAction) {
  YxdbWriter writer;
  writer.setFields({{"n", "Int64"}});
  writer.addRecord({YxdbValue::integer(7)});
  const QString path = write(writer);
  std::unique_ptr<ReadAlteryx> action = makeReader(path, "fieldInfo='1'");
  for (int pass = 0; pass < 2; ++pass) {
    ReaderOutput out;
    KeepingSink sink(&out);
    out.report = runAction(action.get(), &sink);
    EXPECT_FALSE(out.report.failed);
    ASSERT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.rows[0], fieldRow(1, "n", "Int64", none, none, nullptr, nullptr, 1));
    EXPECT_EQ(action->computeCompletion(), 1.0f);
  }
}

TEST_F(FieldListTest, EveryRefusedCellRequestFailsTheRunAtItsRow) {
  // Each text cell of the field rows is a request of the row arena; each is refused in turn.
  YxdbWriter writer;
  writer.setMetadataXml("<RecordInfo><Field name='a' type='Int32' source='s'/>"
                        "<Field name='b' type='String' size='4' description='d'/></RecordInfo>");
  const QString path = write(writer);
  EXPECT_EQ(readFile(path, "fieldInfo='1'").rows.size(), 2u);
  // per row: name, type, and its source or its description
  EXPECT_EQ(expectEachRefusedRequestFailsAtItsRecord(path, "fieldInfo='1'"), 6);
}

}  // namespace

// WriteAlteryx end to end: input rows written into a file and read back with ReadAlteryx, every
// field type at its edges; the fields made from the input's columns; values refused with their
// messages, the target left as it was; records larger than a block; the record-block index of
// more than 65536 records; the header; the temporary file; rows handed on unchanged.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <sys/stat.h>

#include "tests/support/SpatialValues.h"
#include "tests/yxdb/WriterRun.h"
#include "yxdb/Lzf.h"

namespace {

QString hexOf(const QByteArray& bytes) { return "0x" + QString::fromLatin1(bytes.toHex().toUpper()); }

const QString exact = QStringLiteral("doBlob='1' exactInt64='1' exactDecimal='1'");

// The fields of every type, each from a column of its name.
const QStringList allTypes = {
    "name=\"b\" type=\"Bool\"",         "name=\"y\" type=\"Byte\"",
    "name=\"i16\" type=\"Int16\"",      "name=\"i32\" type=\"Int32\"",
    "name=\"i64\" type=\"Int64\"",      "name=\"f\" type=\"Float\"",
    "name=\"d\" type=\"Double\"",       "name=\"fd\" scale=\"3\" size=\"10\" type=\"FixedDecimal\"",
    "name=\"s\" size=\"5\" type=\"String\"", "name=\"ws\" size=\"4\" type=\"WString\"",
    "name=\"vs\" size=\"9\" type=\"V_String\"", "name=\"vws\" size=\"300\" type=\"V_WString\"",
    "name=\"date\" type=\"Date\"",      "name=\"time\" type=\"Time\"",
    "name=\"dt\" type=\"DateTime\"",    "name=\"blob\" type=\"Blob\"",
    "name=\"sp\" size=\"2147483647\" type=\"SpatialObj\"",
};
const QVector<QString> allNames = {"b", "y", "i16", "i32", "i64", "f", "d", "fd", "s",
                                   "ws", "vs", "vws", "date", "time", "dt", "blob", "sp"};
// Number columns; the others are text.
const int numberColumns[] = {0, 1, 2, 3, 5, 6};

std::unique_ptr<TableSource> allTypesTable() {
  std::unique_ptr<TableSource> t(new TableSource(allNames));
  for (int c : numberColumns) t->setMetaType(c, MetaInfo(MetaNumber, -1));
  return t;
}

struct Dir {
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

TEST(WriteAlteryx, EveryTypeAtItsEdgesReadsBackAsWritten) {
  Dir d;
  const QString path = d.path("all.yxdb");
  const QString longest300 = QString(QChar(0x00E9)) + QString(297, QChar('w')) + QString::fromUtf8("\xF0\x9F\x98\x80");
  QByteArray blob;
  for (int i = 0; i < 1000; ++i) blob.append(char(i * 7));
  const QString point = hexOf(spatialPoint(1.5, -2.25));
  const QString shape = hexOf(spatialShape(5, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}}));
  const QString nul;  // missing

  std::unique_ptr<TableSource> t = allTypesTable();
  t->addRow({"0", "0", "-32768", "-2147483648", "-9223372036854775808", "-3.4028234663852886e38",
             "-1.7976931348623157e308", "-99999.999", "abcde", "wxyz", "123456789", longest300, "0001-01-01",
             "00:00:00", "0001-01-01 00:00:00", "0x00", point});
  t->addRow({"1", "255", "32767", "2147483647", "9223372036854775807", "3.4028234663852886e38",
             "1.7976931348623157e308", "99999.999", QString::fromUtf8("\xC3\xA9\xE2\x82\xAC"),
             QString::fromUtf8("\xF0\x9F\x98\x80" "ab"), QString::fromUtf8("\xC3\xBC\xF0\x9F\x98\x80"), "x",
             "9999-12-31", "23:59:59", "9999-12-31 23:59:59", hexOf(blob), shape});
  // Special numbers, the smallest ones, short values held in the slot.
  t->addRow({"1", "7", "-1", "0", "0", "inf", "nan", "0", "a", "b", "ab", QString(QChar(0xD800)), "2024-02-29",
             "12:00:00", "2000-02-29 12:34:56", "0x0102", "0x010203"});
  t->addRow({"0", "1", "1", "1", "1", "1.401298464324817e-45", "4.9406564584124654e-324", "0.001", "z",
             "z", "z", "z", "1970-01-01", "01:02:03", "1970-01-01 00:00:00", "0x", nul});
  t->addRow({"1", "2", "2", "2", "-1", "-inf", "-inf", "-0.5", "z", "z", "z", "z", nul, nul, nul, nul, nul});
  // Missing everywhere, then empty texts.
  t->addRow(QVector<QString>(17));
  t->addRow({nul, nul, nul, nul, nul, nul, nul, nul, "", "", "", "", nul, nul, nul, "", ""});

  const WriterOutput w = writeTable(path, t.get(), recordInfoOf(allTypes));
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  EXPECT_TRUE(w.log.isEmpty()) << w.log.join('\n').toStdString();
  EXPECT_EQ(w.report.rows, 7);

  const ReaderOutput r = readFile(path, exact);
  ASSERT_FALSE(r.report.failed) << r.log.join('\n').toStdString();
  ASSERT_EQ(r.rows.size(), 7u);
  const double inf = std::numeric_limits<double>::infinity();
  const ReadCell m = missingValue();
  auto n = numberValue;
  auto k = keyValue;
  auto s = [](const QString& text) { return textValue(text); };
  const std::vector<std::vector<ReadCell>> expected = {
      {k(0), k(0), n(-32768), n(-2147483648.0), s("-9223372036854775808"), n(-3.4028234663852886e38),
       n(-1.7976931348623157e308), s("-99999.999"), s("abcde"), s("wxyz"), s("123456789"), s(longest300),
       s("0001-01-01"), s("00:00:00"), s("0001-01-01 00:00:00"), s("0x00"), s(point)},
      {k(1), k(255), n(32767), n(2147483647), s("9223372036854775807"), n(3.4028234663852886e38),
       n(1.7976931348623157e308), s("99999.999"), s(QString::fromUtf8("\xC3\xA9\xE2\x82\xAC")),
       s(QString::fromUtf8("\xF0\x9F\x98\x80" "ab")), s(QString::fromUtf8("\xC3\xBC\xF0\x9F\x98\x80")), s("x"),
       s("9999-12-31"), s("23:59:59"), s("9999-12-31 23:59:59"), s(hexOf(blob)), s(shape)},
      {k(1), k(7), n(-1), n(0), s("0"), n(inf), n(std::nan("")), s("0"), s("a"), s("b"), s("ab"),
       s(QString(QChar(0xD800))), s("2024-02-29"), s("12:00:00"), s("2000-02-29 12:34:56"), s("0x0102"),
       s("0x010203")},
      {k(0), k(1), n(1), n(1), s("1"), n(1.401298464324817e-45), n(4.9406564584124654e-324), s("0.001"), s("z"),
       s("z"), s("z"), s("z"), s("1970-01-01"), s("01:02:03"), s("1970-01-01 00:00:00"), s("0x"), m},
      {k(1), k(2), n(2), n(2), s("-1"), n(-inf), n(-inf), s("-0.5"), s("z"), s("z"), s("z"), s("z"), m, m, m, m, m},
      std::vector<ReadCell>(17, m),
      {m, m, m, m, m, m, m, m, s(""), s(""), s(""), s(""), m, m, m, s(""), s("")},
  };
  // Bool's missing value is the missing key.
  for (size_t row = 0; row < expected.size(); ++row)
    for (size_t c = 0; c < expected[row].size(); ++c)
      EXPECT_EQ(r.rows[row][c], expected[row][c]) << "row " << row << " column " << allNames[int(c)].toStdString();
}

// One refused value per kind of refusal: the run fails after the good row before it, with the
// message naming the value, the line and the column; the target keeps its old bytes and no
// temporary file is left.
TEST(WriteAlteryx, RefusedValuesFailTheRunAndLeaveTheTargetAsItWas) {
  struct Case {
    const char* field;  // attributes of the one field "v"
    MetaTypeColumn meta;
    const char* good;
    const char* bad;
    const char* message;
  } cases[] = {
      {"type=\"Byte\"", MetaNumber, "255", "256", "value out of range for Byte (256)"},
      {"type=\"Byte\"", MetaKey, "0", "256", "value out of range for Byte (256)"},
      {"type=\"Bool\"", MetaNumber, "1", "2", "value out of range for Bool (2)"},
      {"type=\"Bool\"", MetaText, "true", "yes", "not a truth value for Bool (yes)"},
      {"type=\"Int16\"", MetaNumber, "-32768", "32768", "value out of range for Int16 (32768)"},
      {"type=\"Int32\"", MetaNumber, "3", "1.5", "not a whole number for Int32 (1.5)"},
      {"type=\"Int32\"", MetaNumber, "3", "nan", "not a whole number for Int32 (nan)"},
      {"type=\"Int32\"", MetaText, "-3", "3 ", "not a number for Int32 (3 )"},
      {"type=\"Int64\"", MetaNumber, "-9223372036854775808", "9223372036854775807",
       "value out of range for Int64 (9223372036854775808)"},
      {"type=\"Int64\"", MetaText, "-9223372036854775808", "9223372036854775808",
       "value out of range for Int64 (9223372036854775808)"},
      {"type=\"Int64\"", MetaText, "12", "12.0", "not a whole number for Int64 (12.0)"},
      {"type=\"Double\"", MetaText, "1e308", "abc", "not a number for Double (abc)"},
      {"type=\"Double\"", MetaText, "1e308", "1e400", "value out of range for Double (1e400)"},
      {"type=\"Float\"", MetaNumber, "3e38", "1e39", "value out of range for Float (1e+39)"},
      {"type=\"Float\"", MetaNumber, "0.1", "0.1000000000000001", "value not held by a Float for Float (0.1000000000000001)"},
      {"type=\"FixedDecimal\" size=\"6\" scale=\"2\"", MetaText, "-1.23", "1.234",
       "not a decimal number of the field's scale for FixedDecimal (1.234)"},
      {"type=\"FixedDecimal\" size=\"4\" scale=\"2\"", MetaText, "1.23", "12.34",
       "value longer than the field's size for FixedDecimal (12.34)"},
      {"type=\"FixedDecimal\" size=\"8\" scale=\"2\"", MetaNumber, "0.5", "0.125",
       "not a decimal number of the field's scale for FixedDecimal (0.125)"},
      {"type=\"String\" size=\"3\"", MetaText, "abc", "abcd", "text longer than the field's size for String (abcd)"},
      {"type=\"String\" size=\"3\"", MetaText, "\xC3\xA9", "a\xC3\xA9\xC3\xA9",
       "text longer than the field's size for String (a\xC3\xA9\xC3\xA9)"},
      {"type=\"V_WString\" size=\"2\"", MetaText, "ab", "abc", "text longer than the field's size for V_WString (abc)"},
      {"type=\"Date\"", MetaText, "2024-02-29", "2023-02-29", "not a date YYYY-MM-DD for Date (2023-02-29)"},
      {"type=\"Date\"", MetaNumber, "", "5", "not a date YYYY-MM-DD for Date (5)"},
      {"type=\"Time\"", MetaText, "23:59:59", "24:00:00", "not a time HH:MM:SS for Time (24:00:00)"},
      {"type=\"DateTime\"", MetaText, "2000-01-01 00:00:00", "2000-01-01T00:00:00",
       "not a date and time YYYY-MM-DD HH:MM:SS for DateTime (2000-01-01T00:00:00)"},
      {"type=\"Blob\"", MetaText, "0xAB", "0xABC", "not hexadecimal bytes 0x... for Blob (0xABC)"},
      {"type=\"Blob\" size=\"1\"", MetaText, "0xAB", "0xABCD", "value longer than the field's size for Blob (0xABCD)"},
      {"type=\"SpatialObj\"", MetaText, "{\"type\":\"Point\",\"coordinates\":[1,2]}",
       "{\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[0,1]]]}",
       "not hexadecimal bytes or a GeoJSON geometry for SpatialObj "
       "({\"type\":\"Polygon\",\"coordinates\":[[[0,0],[1,0],[0,1]]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    Dir d;
    const QString path = d.path("out.yxdb");
    {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old bytes");
    }
    TableSource t({"v"});
    if (c.meta != MetaText) t.setMetaType(0, MetaInfo(c.meta, -1));
    t.addRow({QString::fromUtf8(c.good)});
    t.addRow({QString::fromUtf8(c.bad)});
    t.addRow({QString::fromUtf8(c.good)});
    const WriterOutput w = writeTable(path, &t, recordInfoOf({QStringLiteral("name=\"v\" ") + c.field}));
    EXPECT_TRUE(w.report.failed);
    EXPECT_EQ(w.report.rows, 1);
    EXPECT_EQ(w.log, QStringList{QStringLiteral("Error: %1 at line 1, column 'v'").arg(QString::fromUtf8(c.message))});
    EXPECT_EQ(fileBytes(path), QByteArray("old bytes"));
    EXPECT_EQ(otherEntries(d.dir.path(), {"out.yxdb"}), QStringList());
  }
}

// Failures before the first record: each logs one line and writes nothing.
TEST(WriteAlteryx, SetupFailuresWriteNothing) {
  Dir d;
  const QString path = d.path("out.yxdb");
  TableSource t({"a", "b"});
  t.addRow({"1", "2"});
  TableSource none({"a"});
  struct Case {
    QString file;
    QString recordInfo;  // null: none
    TableSource* input;
    QString message;
  } cases[] = {
      {"", QString(), &t, "No YXDB File to write?"},
      {path, recordInfoOf({"name=\"a\" type=\"Int32\"", "name=\"zz\" type=\"Int32\""}), &t,
       "Field 'zz' of recordInfo is not a column of the input"},
      {path, recordInfoOf({"name=\"a\" type=\"int32\""}), &t, "Unknown type 'int32' for field 'a' of recordInfo"},
      {path, recordInfoOf({"name=\"a\" type=\"String\""}), &t, "Field 'a' of type String needs a size"},
      {path, recordInfoOf({"name=\"a\" type=\"String\" size=\"x\""}), &t,
       "Could not read size 'x' for field 'a' of recordInfo"},
      {path, recordInfoOf({"name=\"a\" type=\"FixedDecimal\" size=\"4\" scale=\"4\""}), &t,
       "Could not read scale '4' for field 'a' of recordInfo"},
      {path, recordInfoOf({"type=\"Int32\""}), &t, "Field 1 of recordInfo has no name"},
      {path, "<RecordInfo>", &t, "Could not parse recordInfo: Premature end of document."},
      {path, "<Fields/>", &t, "recordInfo holds no RecordInfo element"},
      {path, "<RecordInfo/>", &t, "recordInfo holds no field"},
      {path, QString(), &none, QStringLiteral("No input row for file '%1': without recordInfo its fields are unknown").arg(path)},
      {d.path("no/such/dir/out.yxdb"), QString(), &t,
       QStringLiteral("Could not create a temporary file beside '%1': No such file or directory").arg(d.path("no/such/dir/out.yxdb"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    const WriterOutput w = writeTable(c.file, c.input, c.recordInfo);
    EXPECT_TRUE(w.report.failed);
    EXPECT_EQ(w.report.rows, 0);
    EXPECT_EQ(w.log, QStringList{c.message});
    EXPECT_EQ(otherEntries(d.dir.path(), {}), QStringList());
  }
}

// Without recordInfo: number columns Double, key columns Int64, text columns V_WString of the
// largest size, in the input's order; the values come back (keys as Int64 numbers).
TEST(WriteAlteryx, FieldsFromTheInputColumns) {
  Dir d;
  const QString path = d.path("cols.yxdb");
  TableSource t({"text", "number", "key"});
  t.setMetaType(1, MetaInfo(MetaNumber, -1));
  t.setMetaType(2, MetaInfo(MetaKey, -1));
  t.addRow({"h\xC3\xA9llo", "2.5", "4294967293"});
  t.addRow({QString(), QString(), QString()});
  const WriterOutput w = writeTable(path, &t);
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  EXPECT_EQ(metadataOf(path), "<RecordInfo>\n"
                              "\t<Field name=\"text\" size=\"1073741823\" type=\"V_WString\"/>\n"
                              "\t<Field name=\"number\" type=\"Double\"/>\n"
                              "\t<Field name=\"key\" type=\"Int64\"/>\n"
                              "</RecordInfo>\n");
  const ReaderOutput r = readFile(path, "int64ToKey='1'");
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0], (std::vector<ReadCell>{textValue(QString::fromUtf8("h\xC3\xA9llo")), numberValue(2.5),
                                              keyValue(4294967293u)}));
  EXPECT_EQ(r.rows[1], std::vector<ReadCell>(3, missingValue()));
}

// Every attribute of a recordInfo field is written as given, in its order, escaped; a MetaInfo
// wrapper is looked into; the reader's field list shows them.
TEST(WriteAlteryx, RecordInfoAttributesWrittenAsGiven) {
  Dir d;
  const QString path = d.path("attrs.yxdb");
  TableSource t({"a", "b"});
  t.setMetaType(0, MetaInfo(MetaNumber, -1));
  t.addRow({"1.25", "x"});
  const QString info = "<MetaInfo connection=\"Output\"><RecordInfo>"
                       "<Field name=\"b\" size=\"7\" source=\"Formula: &quot;x&quot; &amp; 'y' &lt;z&gt;\" "
                       "description=\"line&#10;two\" custom=\"kept\" type=\"V_String\"/>"
                       "<Field name=\"a\" scale=\"2\" size=\"12\" type=\"FixedDecimal\"/></RecordInfo></MetaInfo>";
  const WriterOutput w = writeTable(path, &t, info);
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  EXPECT_EQ(metadataOf(path),
            "<RecordInfo>\n"
            "\t<Field name=\"b\" size=\"7\" source=\"Formula: &quot;x&quot; &amp; 'y' &lt;z&gt;\" "
            "description=\"line&#10;two\" custom=\"kept\" type=\"V_String\"/>\n"
            "\t<Field name=\"a\" scale=\"2\" size=\"12\" type=\"FixedDecimal\"/>\n"
            "</RecordInfo>\n");
  const ReaderOutput r = readFile(path, exact);
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.names, (QVector<QString>{"b", "a"}));
  EXPECT_EQ(r.rows[0], (std::vector<ReadCell>{textValue("x"), textValue("1.25")}));
  const ReaderOutput fields = readFile(path, "fieldInfo='1'");
  ASSERT_EQ(fields.rows.size(), 2u);
  EXPECT_EQ(fields.rows[0][5], textValue("Formula: \"x\" & 'y' <z>"));
  EXPECT_EQ(fields.rows[0][6], textValue("line\ntwo"));
}
}  // namespace

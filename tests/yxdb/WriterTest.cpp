// WriteAlteryx end to end: input rows written into a file and read back with ReadAlteryx, every
// field type at its edges; the fields made from the input's columns; values refused with their
// messages, the target left as it was; records larger than a block; the record-block index of
// more than 65536 records; the header; the temporary file; rows handed on unchanged.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cmath>
#include <ctime>
#include <limits>
#include <sys/stat.h>

#include "tests/support/SpatialValues.h"
#include "tests/yxdb/WriterRun.h"
#include "yxdb/Lzf.h"

namespace {

// Gives the text form in which the reader returns blobs under doBlob='1': 0x, then two uppercase
// digits a byte. Empty bytes give just "0x", which is not the same cell as an empty text.
QString hexOf(const QByteArray& bytes) { return "0x" + QString::fromLatin1(bytes.toHex().toUpper()); }

// Reader options for exact comparison: Int64 and FixedDecimal cells come back as text, so
// 9223372036854775807, which no double holds, can be checked digit for digit.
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
// The order must stay that of allTypes: the tests address cells by position, and numberColumns,
// the rows and the expected cells all count along this list.
const QVector<QString> allNames = {"b", "y", "i16", "i32", "i64", "f", "d", "fd", "s",
                                   "ws", "vs", "vws", "date", "time", "dt", "blob", "sp"};
// Number columns; the others are text.
const int numberColumns[] = {0, 1, 2, 3, 5, 6};

// Int64 (column 4) and FixedDecimal (column 7) stay text on purpose, since as number columns their
// edge values would pass through a double and lose digits before the writer saw them.
std::unique_ptr<TableSource> allTypesTable() {
  std::unique_ptr<TableSource> t(new TableSource(allNames));
  for (int c : numberColumns) t->setMetaType(c, MetaInfo(MetaNumber, -1));
  return t;
}

// A fresh directory for each use, deleted with its contents when the object goes out of scope, so
// a test's files never meet those of another.
struct Dir {
  QTemporaryDir dir;
  QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

// Each row below fills all 17 columns in the order of allNames, and the expected cells further
// down repeat the rows in the same order; a row added here needs its counterpart there and new row
// counts.
TEST(WriteAlteryx, EveryTypeAtItsEdgesReadsBackAsWritten) {
  Dir d;
  const QString path = d.path("all.yxdb");
  // Exactly the 300 units the field vws allows, counted in UTF-16: one for the accented letter,
  // 297 for the w's and two for the last character, which is a surrogate pair.
  const QString longest300 = QString(QChar(0x00E9)) + QString(297, QChar('w')) + QString::fromUtf8("\xF0\x9F\x98\x80");
  QByteArray blob;
  // The cast keeps the low byte of i * 7, so the bytes run through all 256 values before
  // repeating: i = 37 gives 259, stored as 3. Zero bytes and bytes above 127 are thus both
  // covered.
  for (int i = 0; i < 1000; ++i) blob.append(char(i * 7));
  const QString point = hexOf(spatialPoint(1.5, -2.25));
  const QString shape = hexOf(spatialShape(5, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}}));
  const QString nul;  // missing

  std::unique_ptr<TableSource> t = allTypesTable();
  // The lower edges, with texts that fill their fields: "-99999.999" takes all 10 characters of
  // size 10, so sign and point count towards a FixedDecimal's size, and "abcde", "wxyz" and
  // "123456789" take sizes 5, 4 and 9.
  t->addRow({"0", "0", "-32768", "-2147483648", "-9223372036854775808", "-3.4028234663852886e38",
             "-1.7976931348623157e308", "-99999.999", "abcde", "wxyz", "123456789", longest300, "0001-01-01",
             "00:00:00", "0001-01-01 00:00:00", "0x00", point});
  // The upper edges. String counts UTF-8 bytes (2 + 3 fill size 5), WString counts UTF-16 units (2
  // + 1 + 1 fill size 4). The literal before "ab" is split because a and b are hexadecimal digits
  // and would otherwise be read as part of the escape \x80.
  t->addRow({"1", "255", "32767", "2147483647", "9223372036854775807", "3.4028234663852886e38",
             "1.7976931348623157e308", "99999.999", QString::fromUtf8("\xC3\xA9\xE2\x82\xAC"),
             QString::fromUtf8("\xF0\x9F\x98\x80" "ab"), QString::fromUtf8("\xC3\xBC\xF0\x9F\x98\x80"), "x",
             "9999-12-31", "23:59:59", "9999-12-31 23:59:59", hexOf(blob), shape});
  // Special numbers, the smallest ones, short values held in the slot.
  t->addRow({"1", "7", "-1", "0", "0", "inf", "nan", "0", "a", "b", "ab", QString(QChar(0xD800)), "2024-02-29",
             "12:00:00", "2000-02-29 12:34:56", "0x0102", "0x010203"});
  // The smallest positive Float and Double, both subnormal: they come back as zero if any step
  // flushes or rounds them. The blob "0x" is a value of no bytes, while the null beside it is a
  // missing one.
  t->addRow({"0", "1", "1", "1", "1", "1.401298464324817e-45", "4.9406564584124654e-324", "0.001", "z",
             "z", "z", "z", "1970-01-01", "01:02:03", "1970-01-01 00:00:00", "0x", nul});
  // Both floating types take minus infinity here, and every date, blob and spatial column is null
  // while the other columns hold values, so missing cells are also checked next to filled ones.
  t->addRow({"1", "2", "2", "2", "-1", "-inf", "-inf", "-0.5", "z", "z", "z", "z", nul, nul, nul, nul, nul});
  // Missing everywhere, then empty texts.
  t->addRow(QVector<QString>(17));
  // Empty is kept apart from missing: the four text fields and the two binary ones must return an
  // empty text here, where the row before returns the missing value.
  t->addRow({nul, nul, nul, nul, nul, nul, nul, nul, "", "", "", "", nul, nul, nul, "", ""});

  // A successful run must also be silent, so a warning about any of these edge values fails the
  // test just as an error does.
  const WriterOutput w = writeTable(path, t.get(), recordInfoOf(allTypes));
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  EXPECT_TRUE(w.log.isEmpty()) << w.log.join('\n').toStdString();
  EXPECT_EQ(w.report.rows, 7);

  const ReaderOutput r = readFile(path, exact);
  ASSERT_FALSE(r.report.failed) << r.log.join('\n').toStdString();
  ASSERT_EQ(r.rows.size(), 7u);
  const double inf = std::numeric_limits<double>::infinity();
  // One missing value serves every column, whatever its type, Bool and Byte included.
  const ReadCell m = missingValue();
  // Bool and Byte are read back as keys, the smaller integers and the floating types as numbers;
  // Int64 and FixedDecimal are text because of the options in exact.
  auto n = numberValue;
  auto k = keyValue;
  auto s = [](const QString& text) { return textValue(text); };
  // The nan cell can only match if the comparison of ReadCell takes two nans as equal, which plain
  // == on doubles does not.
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
  // One run per entry, with a single field and a single column, both named v; the column kind
  // matters as much as the value, since the same digits can be accepted as text and refused as a
  // number.
  struct Case {
    const char* field;  // attributes of the one field "v"
    // Decides how the cell reaches the writer. In a number column 9223372036854775807 becomes the
    // nearest double, 9223372036854775808, one past the Int64 range, which is why the message
    // shows that number; a text column keeps its digits.
    MetaTypeColumn meta;
    // Sits close to the limit where there is one, so that the pair pins the boundary: 255 against
    // 256 for Byte, two hexadecimal digits against four for a Blob of size 1.
    const char* good;
    // Broken in one respect each: "3 " has a trailing space, "12.34" has five characters for size
    // 4, "1.234" has three decimals for scale 2, "0xABC" has an odd number of digits, and the
    // polygon's ring does not return to its first vertex.
    const char* bad;
    // Only the part that differs; the check below adds the "Error: " in front and the line and
    // column behind.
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
      // The block closes the file before the writer runs, so the old bytes are on disk and no
      // handle is open on the target.
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old bytes");
    }
    TableSource t({"v"});
    // Text is what a TableSource column is without a call, so only the other kinds are set.
    if (c.meta != MetaText) t.setMetaType(0, MetaInfo(c.meta, -1));
    t.addRow({QString::fromUtf8(c.good)});
    t.addRow({QString::fromUtf8(c.bad)});
    // A good row after the bad one: if the writer skipped the bad value and went on, the count of
    // rows below would be 2 instead of 1.
    t.addRow({QString::fromUtf8(c.good)});
    const WriterOutput w = writeTable(path, &t, recordInfoOf({QStringLiteral("name=\"v\" ") + c.field}));
    EXPECT_TRUE(w.report.failed);
    EXPECT_EQ(w.report.rows, 1);
    EXPECT_EQ(w.log, QStringList{QStringLiteral("Error: %1 at line 1, column 'v'").arg(QString::fromUtf8(c.message))});
    EXPECT_EQ(fileBytes(path), QByteArray("old bytes"));
    // The target is excluded from the listing, so whatever is left in it would be a temporary file
    // that the failed run did not remove.
    EXPECT_EQ(otherEntries(d.dir.path(), {"out.yxdb"}), QStringList());
  }
}

// Failures before the first record: each logs one line and writes nothing.
TEST(WriteAlteryx, SetupFailuresWriteNothing) {
  Dir d;
  const QString path = d.path("out.yxdb");
  TableSource t({"a", "b"});
  t.addRow({"1", "2"});
  // Has a column but no row. Without recordInfo the writer then has nothing to derive the fields
  // from, which is an error; with recordInfo the same input is valid and gives an empty file.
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
    // Nothing is excluded here: no target exists beforehand, so neither it nor a temporary file
    // may appear. All cases share the directory, and a leftover of one would show in the next as
    // well.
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
  // The key is above the range of Int32 and reads back unchanged, which shows that a key column
  // needs the 64-bit field it is given.
  t.addRow({"h\xC3\xA9llo", "2.5", "4294967293"});
  t.addRow({QString(), QString(), QString()});
  const WriterOutput w = writeTable(path, &t);
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  // The size is 2^30 - 1 units of two bytes, 2147483646 bytes in all, just under 2^31. Number and
  // key fields carry no size attribute.
  EXPECT_EQ(metadataOf(path), "<RecordInfo>\n"
                              "\t<Field name=\"text\" size=\"1073741823\" type=\"V_WString\"/>\n"
                              "\t<Field name=\"number\" type=\"Double\"/>\n"
                              "\t<Field name=\"key\" type=\"Int64\"/>\n"
                              "</RecordInfo>\n");
  // int64ToKey makes the reader return the Int64 field as a key again, so the cell can be compared
  // with the one that went in.
  const ReaderOutput r = readFile(path, "int64ToKey='1'");
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0], (std::vector<ReadCell>{textValue(QString::fromUtf8("h\xC3\xA9llo")), numberValue(2.5),
                                              keyValue(4294967293u)}));
  EXPECT_EQ(r.rows[1], std::vector<ReadCell>(3, missingValue()));

  // Two columns of one name are two fields, each from its own column.
  TableSource twice({"a", "a"});
  // Written to the same path, so this also replaces the file above. A lookup by name alone would
  // find the first column twice and give "first" in both cells.
  twice.addRow({"first", "second"});
  ASSERT_FALSE(writeTable(path, &twice).report.failed);
  EXPECT_EQ(readFile(path).rows[0], (std::vector<ReadCell>{textValue("first"), textValue("second")}));
}

// Every attribute of a recordInfo field is written as given, in its order, escaped; a MetaInfo
// wrapper is looked into; the reader's field list shows them.
TEST(WriteAlteryx, RecordInfoAttributesWrittenAsGiven) {
  Dir d;
  const QString path = d.path("attrs.yxdb");
  TableSource t({"a", "b"});
  t.setMetaType(0, MetaInfo(MetaNumber, -1));
  t.addRow({"1.25", "x"});
  // The fields stand in the opposite order to the columns, so they must be matched by name. The
  // line break is given as a character reference because an XML parser turns a raw one in an
  // attribute into a space.
  const QString info = "<MetaInfo connection=\"Output\"><RecordInfo>"
                       "<Field name=\"b\" size=\"7\" source=\"Formula: &quot;x&quot; &amp; 'y' &lt;z&gt;\" "
                       "description=\"line&#10;two\" custom=\"kept\" type=\"V_String\"/>"
                       "<Field name=\"a\" scale=\"2\" size=\"12\" type=\"FixedDecimal\"/></RecordInfo></MetaInfo>";
  const WriterOutput w = writeTable(path, &t, info);
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  // The MetaInfo wrapper is dropped and the unknown attribute custom is kept. The apostrophes stay
  // as they are, as the attributes are in double quotes, while the line break must go out as a
  // reference again to survive the next parse.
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
  // Row 0 is field b, the first in the file; cells 5 and 6 are its source and description, with
  // the escapes resolved.
  EXPECT_EQ(fields.rows[0][5], textValue("Formula: \"x\" & 'y' <z>"));
  EXPECT_EQ(fields.rows[0][6], textValue("line\ntwo"));
}
// The blocks of a file: where each starts, its record data (decompressed), whether it was stored.
struct Block {
  // Offset from the start of the file to the block's length word, not to its data; this is the
  // value the record-block index holds.
  qint64 position;
  QByteArray data;
  // True for every block of an uncompressed file, so it tells something only when the file is
  // compressed.
  bool stored;
};

// Walks the blocks from first, the end of the metadata, up to end, the start of the index. Each
// block is a 4-byte length word and its payload; in a compressed file the word's top bit marks a
// payload stored as it is, and the low 31 bits are the length.
std::vector<Block> blocksOf(const QByteArray& file, qint64 first, qint64 end, bool compressed) {
  std::vector<Block> blocks;
  for (qint64 at = first; at < end;) {
    quint32 word;
    // Copied out rather than read through a pointer, because blocks follow each other without
    // padding and the word can lie at any offset.
    std::memcpy(&word, file.constData() + at, 4);
    const bool stored = !compressed || (word & 0x80000000u);
    const quint32 n = compressed ? (word & 0x7FFFFFFFu) : word;
    // 262144 bytes is the most record data a block holds, so it is enough for any decompressed
    // block; the result is cut to the real length afterwards.
    QByteArray data(stored ? int(n) : 262144, '\0');
    if (!stored) {
      const int got = lzfDecompress(reinterpret_cast<const unsigned char*>(file.constData() + at + 4), n,
                                    reinterpret_cast<unsigned char*>(data.data()), 262144);
      // Does not end the walk: a block that fails to decompress is reported and kept with empty
      // data, and the length word still leads to the next one.
      EXPECT_GT(got, 0) << "block at " << at;
      data.resize(got > 0 ? got : 0);
    } else {
      data = file.mid(int(at + 4), int(n));
    }
    blocks.push_back({at, data, stored});
    at += 4 + n;
  }
  return blocks;
}

// Reads a value from any byte offset, aligned or not, in the byte order of the host. There is no
// bounds check: the caller must know that offset + sizeof(T) lies within the bytes, which is why
// the tests assert the file size first.
template <typename T>
T at(const QByteArray& bytes, int offset) {
  T v;
  std::memcpy(&v, bytes.constData() + offset, sizeof(T));
  return v;
}

// 140,000 records: the header as the format's software writes it, blocks of 262144 bytes of
// record data except the last of each group of 65536 records, and an index of the three groups'
// first blocks; compressed and uncompressed.
TEST(WriteAlteryx, HeaderBlocksAndRecordBlockIndex) {
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    Dir d;
    const QString path = d.path("many.yxdb");
    const int rows = 140000;
    TableSource t({"n", "t"});
    t.setMetaType(0, MetaInfo(MetaNumber, -1));
    // Values repeat enough to compress but differ from row to row. The largest product, 139999 *
    // 7919 = 1108652081, still fits an int, and i % 97 has at most two digits, as the String field
    // of size 2 requires.
    for (int i = 0; i < rows; ++i) t.addRow({QString::number(i * 7919 % 100003), QString::number(i % 97)});
    // The header holds the time of writing in whole seconds, so it is checked to lie between a
    // time taken before the run and one taken after it.
    const qint64 before = qint64(std::time(nullptr));
    const WriterOutput w = writeTable(path, &t, recordInfoOf({"name=\"n\" type=\"Int32\"", "name=\"t\" size=\"2\" type=\"String\""}),
                                      compress ? QString() : QStringLiteral("compress='0'"));
    ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
    const QByteArray file = fileBytes(path);
    ASSERT_GT(file.size(), 512);
    // The title takes 21 bytes and is padded with zeros to 64.
    EXPECT_EQ(file.left(64), QByteArray("Alteryx Database File") + QByteArray(43, '\0'));
    EXPECT_EQ(at<quint32>(file, 64), 0x00440204u);
    EXPECT_GE(qint64(at<quint32>(file, 68)), before);
    EXPECT_LE(qint64(at<quint32>(file, 68)), qint64(std::time(nullptr)));
    EXPECT_EQ(at<quint64>(file, 72), 0u);
    // Length of the metadata in 16-bit units, including the closing zero unit, hence the + 1
    // below. The blocks start right behind it, at 512 + 2 * units.
    const quint32 units = at<quint32>(file, 80);
    EXPECT_EQ(units, quint32(metadataOf(path).size() + 1));
    EXPECT_EQ(at<quint32>(file, 84), 0u);
    EXPECT_EQ(at<quint64>(file, 88), 0u);
    const qint64 index = at<qint64>(file, 96);
    EXPECT_EQ(at<qint64>(file, 104), rows);
    EXPECT_EQ(at<quint32>(file, 112), compress ? 1u : 0u);
    EXPECT_EQ(file.mid(116, 396), QByteArray(396, '\0'));
    EXPECT_EQ(at<quint16>(file, 512 + 2 * int(units) - 2), 0u);

    // The index is the last thing in the file: a 4-byte count and one 8-byte position per group.
    // 140000 records make three groups, 65536 + 65536 + 8928.
    ASSERT_EQ(index + 4 + 3 * 8, file.size());
    ASSERT_EQ(at<quint32>(file, int(index)), 3u);
    const qint64 first = 512 + 2 * qint64(units);
    const std::vector<Block> blocks = blocksOf(file, first, index, compress);
    // Each record is 5 + 3 bytes; a group of 65536 is 524288 bytes: two full blocks.
    std::vector<qint64> starts;
    QByteArray data;
    for (const Block& b : blocks) {
      EXPECT_LE(b.data.size(), 262144);
      // In the uncompressed run blocksOf calls every block stored, so the check would fail there
      // for no reason.
      if (compress) {
        EXPECT_FALSE(b.stored) << "this data compresses";
      }
      data += b.data;
      starts.push_back(b.position);
    }
    EXPECT_EQ(data.size(), rows * 8);
    // Two full blocks for each of the first two groups, and one for the 8928 records left, 71424
    // bytes.
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[4].data.size(), (rows - 2 * 65536) * 8);
    // With two blocks in each full group, group g starts at block 2 * g, so the index must name
    // blocks 0, 2 and 4.
    for (int g = 0; g < 3; ++g) EXPECT_EQ(at<qint64>(file, int(index) + 4 + 8 * g), starts[size_t(2 * g)]) << g;

    const ReaderOutput r = readFile(path);
    ASSERT_EQ(r.rows.size(), size_t(rows));
    // The records on both sides of the first group boundary, the first of the third group, and the
    // two ends of the file, where a wrong block or group split would show.
    for (int i : {0, 65535, 65536, 131072, rows - 1}) {
      EXPECT_EQ(r.rows[size_t(i)][0], numberValue(i * 7919 % 100003)) << i;
      EXPECT_EQ(r.rows[size_t(i)][1], textValue(QString::number(i % 97))) << i;
    }
  }
}

// A group that ends short ends its block: 65536 records of 5 bytes fill one block and a part of
// another, which ends there; data that LZF cannot shrink is stored.
TEST(WriteAlteryx, GroupEndsItsBlockAndIncompressibleDataIsStored) {
  Dir d;
  const QString path = d.path("group.yxdb");
  TableSource t({"n"});
  t.setMetaType(0, MetaInfo(MetaNumber, -1));
  // A fixed start makes the same data in every run. The arithmetic wraps modulo 2^32, which is
  // well defined for unsigned values, and the cast spreads the numbers over the whole Int32 range,
  // so there is little for LZF to shorten.
  quint32 x = 12345;
  // One record more than a group holds, so that a second group exists and the first must close its
  // partly filled block.
  for (int i = 0; i < 65537; ++i) {
    x = x * 1103515245u + 12345u;
    t.addRow({QString::number(qint32(x))});
  }
  const WriterOutput w = writeTable(path, &t, recordInfoOf({"name=\"n\" type=\"Int32\""}));
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  const QByteArray file = fileBytes(path);
  const qint64 index = at<qint64>(file, 96);
  const std::vector<Block> blocks = blocksOf(file, 512 + 2 * qint64(at<quint32>(file, 80)), index, true);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].data.size(), 262144);
  // 327680 bytes of the group less the first full block leave 65536. Had the block not ended with
  // the group, the last record would be in it too and there would be two blocks, not three.
  EXPECT_EQ(blocks[1].data.size(), 65536 * 5 - 262144);
  EXPECT_EQ(blocks[2].data.size(), 5);
  EXPECT_TRUE(blocks[2].stored);
  EXPECT_EQ(at<quint32>(file, int(index)), 2u);
  // The second entry of the index: 4 bytes of count and 8 bytes of the first position precede it.
  EXPECT_EQ(at<qint64>(file, int(index) + 12), blocks[2].position);
  EXPECT_EQ(readFile(path).rows.size(), 65537u);
}

// A record of 700 KB spans blocks; it is read back whole, with the records around it.
TEST(WriteAlteryx, RecordLargerThanABlock) {
  Dir d;
  const QString path = d.path("large.yxdb");
  QString big;
  // Characters from U+4E00 to U+6187, each one UTF-16 unit and none a surrogate, so 350000 of them
  // take 700000 bytes, more than two full blocks.
  for (int i = 0; i < 350000; ++i) big += QChar(ushort(0x4E00 + (i * 31) % 5000));
  TableSource t({"id", "text"});
  t.addRow({"a", "short"});
  t.addRow({"b", big});
  // A small record behind the large one: it reads back correctly only if the reader finds where
  // the large one ends.
  t.addRow({"c", ""});
  const WriterOutput w = writeTable(path, &t);
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  const ReaderOutput r = readFile(path);
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0][1], textValue("short"));
  EXPECT_EQ(r.rows[1][1], textValue(big));
  EXPECT_EQ(r.rows[2][1], textValue(""));
  EXPECT_EQ(r.rows[2][0], textValue("c"));
}

// No input row with recordInfo: a file of its fields and no record.
TEST(WriteAlteryx, EmptyInputWithRecordInfoWritesAnEmptyFile) {
  Dir d;
  const QString path = d.path("empty.yxdb");
  TableSource t({"a"});
  const WriterOutput w = writeTable(path, &t, recordInfoOf({"name=\"a\" type=\"Int32\""}));
  ASSERT_FALSE(w.report.failed) << w.log.join('\n').toStdString();
  const QByteArray file = fileBytes(path);
  EXPECT_EQ(at<qint64>(file, 104), 0);
  // The index is then only its 4-byte count, with no position behind it.
  EXPECT_EQ(at<qint64>(file, 96), file.size() - 4);
  const ReaderOutput r = readFile(path);
  EXPECT_FALSE(r.report.failed);
  EXPECT_EQ(r.rows.size(), 0u);
  EXPECT_EQ(r.names, QVector<QString>{"a"});
}

// Watches the directory while rows pass: the temporary file beside the target, mode 0600.
class WatchingSink : public RowSink {
 public:
  WatchingSink(const QString& dir, ReaderOutput* out) : dir(dir), keep(out) {}
  // Rows arrive while the writer still runs, so this is the moment when the temporary file can be
  // seen. It looks until an entry is found, then only passes the rows on to keep.
  bool takeRow(ActionItem* action, const OneRow& row) override {
    if (seen.isEmpty()) {
      seen = otherEntries(dir, {"out.yxdb"});
      if (seen.size() == 1) {
        struct stat st;
        // The mask keeps the permission bits and drops the file type. If stat fails or there is
        // more than one other entry, mode stays 0 and the test's comparison fails.
        if (::stat(QFile::encodeName(dir + "/" + seen[0]).constData(), &st) == 0) mode = st.st_mode & 07777;
      }
    }
    return keep.takeRow(action, row);
  }
  QString dir;
  KeepingSink keep;
  QStringList seen;
  unsigned mode = 0;
};

// While the run goes on, the file is a temporary one beside the target (0600); once the input
// has ended the target is replaced and keeps its mode; every row is handed on unchanged.
TEST(WriteAlteryx, TemporaryFileRenamedIntoPlaceAndRowsHandedOn) {
  Dir d;
  const QString path = d.path("out.yxdb");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  // A mode unlike the temporary file's 0600: a plain rename would leave the target at 0600, so
  // 0640 afterwards shows that the old mode was carried over.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  TableSource t({"x", "n"});
  t.setMetaType(1, MetaInfo(MetaKey, -1));
  t.addRow({"one", "1"});
  t.addRow({QString(), "2"});
  // Set up by hand instead of with writeTable, because the run needs a sink that looks at the
  // directory.
  std::unique_ptr<WriteAlteryx> writer = makeWriter(path);
  writer->connectInputPin(0, &t);
  ReaderOutput passed;
  WatchingSink sink(d.dir.path(), &passed);
  LogCapture capture;
  const RunReport report = runAction(writer.get(), &sink);
  ASSERT_FALSE(report.failed) << capture.lines().join('\n').toStdString();
  ASSERT_EQ(sink.seen.size(), 1);
  EXPECT_TRUE(sink.seen[0].startsWith(".out.yxdb.")) << sink.seen[0].toStdString();
  EXPECT_EQ(sink.mode, 0600u);
  EXPECT_EQ(otherEntries(d.dir.path(), {"out.yxdb"}), QStringList());
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  EXPECT_EQ(passed.names, (QVector<QString>{"x", "n"}));
  EXPECT_EQ(passed.metas[1], MetaInfo(MetaKey, -1));
  ASSERT_EQ(passed.rows.size(), 2u);
  EXPECT_EQ(passed.rows[0], (std::vector<ReadCell>{textValue("one"), keyValue(1)}));
  EXPECT_EQ(passed.rows[1], (std::vector<ReadCell>{missingValue(), keyValue(2)}));
  // What was handed on and what was written must agree, missing cell included.
  EXPECT_EQ(readFile(path, "int64ToKey='1'").rows, passed.rows);
}

// cleanUp before the input has ended (the host stopped the run): the target stays as it was and
// the temporary file goes; a later run of the same action writes the file.
TEST(WriteAlteryx, InterruptedRunLeavesTheTargetAsItWas) {
  Dir d;
  const QString path = d.path("out.yxdb");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  TableSource t({"x"});
  for (int i = 0; i < 10; ++i) t.addRow({QString::number(i)});
  std::unique_ptr<WriteAlteryx> writer = makeWriter(path);
  writer->connectInputPin(0, &t);
  // The test plays the host here: prepare the run, then one runFunction per row, each row released
  // with clearRowReady before the next call. These calls return true on failure, hence
  // ASSERT_FALSE.
  writer->setRunFunction();
  ASSERT_FALSE(writer->prepareRun());
  // Three rows of ten, so the input has not ended and the target must not have been replaced yet.
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(writer->runFunction(writer.get()));
    writer->clearRowReady(0);
  }
  EXPECT_EQ(otherEntries(d.dir.path(), {"out.yxdb"}).size(), 1);
  EXPECT_FALSE(writer->cleanUp());
  EXPECT_EQ(fileBytes(path), QByteArray("old"));
  EXPECT_EQ(otherEntries(d.dir.path(), {"out.yxdb"}), QStringList());

  // Three rows are already consumed; without the rewind the second run would write only the other
  // seven.
  t.rewind();
  const WriterOutput w = runWriter(writer.get(), &t);
  ASSERT_FALSE(w.report.failed);
  EXPECT_EQ(readFile(path).rows.size(), 10u);
  // Deleting an action in the middle of a run removes its temporary file too.
  t.rewind();
  std::unique_ptr<WriteAlteryx> dropped = makeWriter(d.path("other.yxdb"));
  dropped->connectInputPin(0, &t);
  dropped->setRunFunction();
  ASSERT_FALSE(dropped->runFunction(dropped.get()));
  // No cleanUp call precedes this, so the destructor alone has to remove the file. The check below
  // would also find other.yxdb itself, which must not exist after an unfinished run.
  dropped.reset();
  EXPECT_EQ(otherEntries(d.dir.path(), {"out.yxdb"}), QStringList());
}
// A target that cannot be replaced (a directory): the run fails when the file is complete, and
// the temporary file goes.
TEST(WriteAlteryx, RenameFailureRemovesTheTemporaryFile) {
  Dir d;
  const QString path = d.path("target");
  // A file cannot be renamed over a directory, so everything up to the last step succeeds and only
  // the rename fails.
  ASSERT_TRUE(QDir(d.dir.path()).mkdir("target"));
  TableSource t({"x"});
  t.addRow({"1"});
  const WriterOutput w = writeTable(path, &t);
  EXPECT_TRUE(w.report.failed);
  ASSERT_EQ(w.log.size(), 1);
  // The temporary name has a part that varies between runs, so the message is checked only before
  // and after it.
  EXPECT_TRUE(w.log[0].startsWith("Could not rename '" + d.dir.path() + "/.target.")) << w.log[0].toStdString();
  EXPECT_TRUE(w.log[0].endsWith(QStringLiteral("' to '%1': Is a directory").arg(path))) << w.log[0].toStdString();
  // Hidden is needed because the temporary file's name starts with a dot; a plain listing would
  // miss a leftover.
  EXPECT_EQ(QDir(d.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"target"});
}
}  // namespace

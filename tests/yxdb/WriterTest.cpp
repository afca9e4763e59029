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

}  // namespace

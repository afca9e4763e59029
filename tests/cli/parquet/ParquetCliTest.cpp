// extraio --format parquet as a user runs it: the built program writes Parquet files that DuckDB
// reads back. The declared types, every field kind's values at their edges against the JSONL
// output, geometries against the GeoJSON output, every real fixture, values that become null with
// one warning, the outputs of several files, cert and run, and the usage errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "tests/cli/ProgramRun.h"
#include "tests/cli/TestFiles.h"
#include "tests/cli/parquet/JsonlCompare.h"
#include "tests/support/SpatialValues.h"
#include "tests/support/YxdbWriter.h"

namespace {

using namespace parquet_test;

const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");
const QString fixtureDir = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb");

Result extraio(const QStringList& args) { return runProgram(extraioPath, args); }

std::vector<std::string> lines(const QByteArray& text) {
  std::vector<std::string> out;
  // Output ends with a line break, which split turns into an empty last piece; dropping it keeps
  // the count of lines equal to the count of records, which compareWithJsonl checks.
  for (const QByteArray& line : text.split('\n'))
    if (!line.isEmpty()) out.push_back(line.toStdString());
  return out;
}

// Every field kind, with the values at its edges, a row of the other edge, 2^53 + 1 and NaN and
// the infinities, and a row of missing values.
QByteArray edgeFile() {
  YxdbWriter w;
  // A FixedDecimal's size counts the decimal point, so size 39 is declared as DECIMAL(38,10) and
  // 19 as DECIMAL(18,4). Wide allows 44 digits, more than the 38 a DECIMAL holds, and becomes
  // text. The second "Flag" is there for the renaming of repeated names, to Flag_2. The values of
  // each record below follow this order.
  w.setFields({{"Flag", "Bool"}, {"Small", "Byte"}, {"I16", "Int16"}, {"I32", "Int32"}, {"I64", "Int64"},
               {"Dec38", "FixedDecimal", 39, 10}, {"Dec18", "FixedDecimal", 19, 4}, {"Wide", "FixedDecimal", 45, 2},
               {"F", "Float"}, {"D", "Double"}, {"S", "String", 16}, {"WS", "WString", 16}, {"VS", "V_String"},
               {"VWS", "V_WString"}, {"Day", "Date"}, {"Clock", "Time"}, {"Stamp", "DateTime"}, {"Bytes", "Blob"},
               {"Shape", "SpatialObj"}, {"Flag", "Bool"}});
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // 301 characters but 302 bytes in UTF-8, as é takes two, so a length counted in characters would
  // cut the text short.
  const QString longText = QString(300, QChar('x')) + QString::fromUtf8("é");
  // The lower edges. Empty texts and an empty blob must come back as empty, not as null. The Int32
  // minimum is written as a subtraction because 2147483648 does not fit an int. A minus sign uses
  // up one place of a decimal's size: "-1234567890123.4567" has 17 digits and fills the 19
  // characters of Dec18.
  w.addRecord({YxdbValue::boolean(false), YxdbValue::integer(0), YxdbValue::integer(-32768),
               YxdbValue::integer(-2147483647 - 1), YxdbValue::integer(std::numeric_limits<qint64>::min()),
               YxdbValue::latin1("-999999999999999999999999999.9999999999"), YxdbValue::latin1("-1234567890123.4567"),
               YxdbValue::latin1("-1234567890123456789012345678901234567890.12"), YxdbValue::number(-3.4028234663852886e38),
               YxdbValue::number(-1.7976931348623157e308), YxdbValue::text(""), YxdbValue::text(""), YxdbValue::text(""),
               YxdbValue::text(""), YxdbValue::latin1("0001-01-01"), YxdbValue::latin1("00:00:00"),
               YxdbValue::latin1("0001-01-01 00:00:00"), YxdbValue::bytes(QByteArray()),
               YxdbValue::bytes(spatialPoint(-180, -90)), YxdbValue::boolean(true)});
  // The upper edges, with the smallest positive float and double in F and D, which would turn to 0
  // if subnormal values were lost. The blob gives its length, 3, because its first byte is zero
  // and would otherwise end it at once.
  w.addRecord({YxdbValue::boolean(true), YxdbValue::integer(255), YxdbValue::integer(32767),
               YxdbValue::integer(2147483647), YxdbValue::integer(std::numeric_limits<qint64>::max()),
               YxdbValue::latin1("9999999999999999999999999999.9999999999"), YxdbValue::latin1("99999999999999.9999"),
               YxdbValue::latin1("0.01"), YxdbValue::number(1.401298464324817e-45), YxdbValue::number(5e-324),
               YxdbValue::text(QString::fromUtf8("Zürich")), YxdbValue::text(QString::fromUtf8("日本")),
               YxdbValue::text(longText), YxdbValue::text(QString::fromUtf8("emoji 😀")),
               YxdbValue::latin1("9999-12-31"), YxdbValue::latin1("23:59:59"), YxdbValue::latin1("9999-12-31 23:59:59"),
               YxdbValue::bytes(QByteArray("\x00\xff\x10", 3)),
               YxdbValue::bytes(spatialShape(5, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}})), YxdbValue::boolean(false)});
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through one would show
  // as a changed last digit. The texts hold characters that JSON or CSV must quote or escape; the
  // line break does not split DuckDB's output into two rows, as compareWithJsonl selects texts as
  // hexadecimal.
  w.addRecord({YxdbValue::boolean(true), YxdbValue::integer(1), YxdbValue::integer(-1), YxdbValue::integer(0),
               YxdbValue::integer(9007199254740993LL), YxdbValue::latin1("0.0000000001"), YxdbValue::latin1("0.0000"),
               YxdbValue::latin1("1"), YxdbValue::number(nan), YxdbValue::number(inf), YxdbValue::text("a,b"),
               YxdbValue::text("\""), YxdbValue::text("line\nbreak"), YxdbValue::text("tab\t"),
               YxdbValue::latin1("2000-02-29"), YxdbValue::latin1("12:00:01"), YxdbValue::latin1("1970-01-01 00:00:00"),
               YxdbValue::bytes(QByteArray(1000, 'b')), YxdbValue::bytes(spatialPoints({{1, 2}, {3, 4}})),
               YxdbValue::missing()});
  // Nulls beside values: I64, F and D still hold something here, so a null that shifted the later
  // values of its column would be seen.
  w.addRecord({YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::integer(-9007199254740993LL), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::number(inf), YxdbValue::number(-inf), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing()});
  // With the two records above, both F and D have now held NaN, Infinity and -Infinity.
  w.addRecord({YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::number(-inf), YxdbValue::number(nan), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(),
               YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing(), YxdbValue::missing()});
  return w.build();
}

// Runs the built program on files in a directory that is new for each test, since GoogleTest makes
// a new fixture object for every test; the same file names can thus be used again in several
// tests.
class ParquetCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a program that is not built is
    // reported once here and not as a failure of each command.
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
  }
  QString path(const QString& name) const { return dir.filePath(name); }

  // The file as Parquet (extra: more options, both: for the JSONL run too) and as JSONL with exact
  // values, compared.
  void expectSameAsJsonl(const QString& input, const QString& out, const QStringList& extra = {},
                         const QStringList& both = {}) {
    // The ASSERTs in this helper end only the helper, not the test that calls it: a loop over
    // codecs or fixtures goes on with its next one after a failure.
    Result p = extraio(QStringList{"yxdb", input, "-o", out, "--format", "parquet", "--quiet"} + extra + both);
    ASSERT_EQ(p.status, 0) << p.err.constData();
    // sameValue relies on these options: it compares integers and decimals digit by digit, takes
    // blobs as text beginning with "0x", and builds WKT from geometries given as GeoJSON objects.
    Result j = extraio(QStringList{"yxdb", input, "--format", "jsonl", "--exact", "--blob", "--geojson"} + both);
    ASSERT_EQ(j.status, 0) << j.err.constData();
    // Each difference is a failure of its own that does not stop the loop, so one run shows all
    // that compareWithJsonl returns.
    for (const std::string& fault : compareWithJsonl(out.toStdString(), lines(j.out)))
      ADD_FAILURE() << qPrintable(input) << ": " << fault;
  }

  QTemporaryDir dir;
};

TEST_F(ParquetCli, DeclaresTheTypesOfTheFieldKinds) {
  SKIP_WITHOUT_DUCKDB();
  ASSERT_TRUE(writeFile(path("edge.yxdb"), edgeFile()));
  // No --format here: the ending .parquet of the output name chooses it.
  ASSERT_EQ(extraio({"yxdb", path("edge.yxdb"), "-o", path("edge.parquet")}).status, 0);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Flag", "BOOLEAN"}, {"Small", "UTINYINT"}, {"I16", "SMALLINT"}, {"I32", "INTEGER"}, {"I64", "BIGINT"},
      {"Dec38", "DECIMAL(38,10)"}, {"Dec18", "DECIMAL(18,4)"}, {"Wide", "VARCHAR"}, {"F", "FLOAT"},
      {"D", "DOUBLE"}, {"S", "VARCHAR"}, {"WS", "VARCHAR"}, {"VS", "VARCHAR"}, {"VWS", "VARCHAR"},
      {"Day", "DATE"}, {"Clock", "TIME"}, {"Stamp", "TIMESTAMP"}, {"Bytes", "BLOB"},
      {"Shape", "GEOMETRY('OGC:CRS84')"}, {"Flag_2", "BOOLEAN"}};
  EXPECT_EQ(describe(path("edge.parquet").toStdString()), expected);
  // Key columns are unsigned 32-bit; with --geojson a SpatialObj column is GeoJSON text.
  YxdbWriter w;
  // The same kinds of field as in the edge file, but with options that change the declared type:
  // INTEGER becomes UINTEGER and the geometry becomes VARCHAR.
  w.setFields({{"id", "Int32"}, {"Shape", "SpatialObj"}});
  w.addRecord({YxdbValue::integer(2147483647), YxdbValue::missing()});
  ASSERT_TRUE(writeFile(path("keys.yxdb"), w.build()));
  ASSERT_EQ(extraio({"yxdb", path("keys.yxdb"), "-o", path("keys.parquet"), "--int32-to-key", "--geojson"}).status, 0);
  EXPECT_EQ(describe(path("keys.parquet").toStdString()),
            (std::vector<std::pair<std::string, std::string>>{{"id", "UINTEGER"}, {"Shape", "VARCHAR"}}));
}

TEST_F(ParquetCli, EveryValueAtItsEdgesIsTheJsonlValue) {
  SKIP_WITHOUT_DUCKDB();
  ASSERT_TRUE(writeFile(path("edge.yxdb"), edgeFile()));
  // One output per codec, all held to the same JSONL values, as compression must not change any.
  // The name made from "zstd" is read again by the query below.
  for (const char* codec : {"zstd", "snappy", "none"})
    expectSameAsJsonl(path("edge.yxdb"), path(QString("edge-%1.parquet").arg(codec)), {"--compression", codec});
  // Exact, not through a double: the JSONL comparison of Int64 is by digits, checked here too.
  EXPECT_EQ(duckRows("SELECT I64 FROM '" + path("edge-zstd.parquet").toStdString() + "' WHERE I16 = -1"),
            std::vector<std::string>{"9007199254740993"});
  // With --geojson the Parquet column is VARCHAR, so sameValue takes another path than above: the
  // GeoJSON text must equal the JSONL's raw object byte for byte, where a geometry column is
  // compared as WKT.
  expectSameAsJsonl(path("edge.yxdb"), path("edge-geojson.parquet"), {}, {"--geojson"});
}

TEST_F(ParquetCli, GeometriesOfEveryShapeAreTheGeoJsonOnes) {
  SKIP_WITHOUT_DUCKDB();
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"Site", "SpatialObj"}, {"Shape", "SpatialObj"}});
  // A point, several points, a line of one part and one of two, a polygon with a hole, and two
  // polygons apart. The hole runs the opposite way round to its outer ring, while the two separate
  // rings run the same way. The last shape is the one behind the "MultiPolygon" looked for in the
  // metadata below.
  const std::vector<QByteArray> shapes = {
      spatialPoint(0.5, 0.25), spatialPoints({{1, 2}, {3, 4}}),
      spatialShape(3, {{{0, 0}, {1, 1}, {2, 0}}}), spatialShape(3, {{{0, 0}, {1, 1}}, {{5, 5}, {6, 7}}}),
      spatialShape(5, {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}, {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}}),
      spatialShape(5, {{{0, 0}, {0, 1}, {1, 1}, {0, 0}}, {{5, 5}, {5, 6}, {6, 6}, {5, 5}}})};
  for (size_t i = 0; i < shapes.size(); ++i)
    w.addRecord({YxdbValue::integer(static_cast<qint64>(i)), YxdbValue::bytes(spatialPoint(static_cast<double>(i), 1)),
                 YxdbValue::bytes(shapes[i])});
  ASSERT_TRUE(writeFile(path("shapes.yxdb"), w.build()));
  expectSameAsJsonl(path("shapes.yxdb"), path("shapes.parquet"));
  // GeoParquet: the first SpatialObj field is the primary column unless --geometry names another.
  const std::string file = path("shapes.parquet").toStdString();
  // DuckDB gives the keys and values of the file's metadata as blobs, so both are decoded to text
  // before they are compared or returned.
  const auto geo = duckRows("SELECT decode(value) FROM parquet_kv_metadata('" + file + "') WHERE decode(key) = 'geo'");
  // Fatal, because the checks below index geo[0], which does not exist when the key is absent.
  ASSERT_EQ(geo.size(), 1u);
  // The checks look for single members and not for the whole text, so other members may change
  // without breaking this test; GeoMetadata's own test holds the full JSON.
  EXPECT_NE(geo[0].find("\"primary_column\":\"Site\""), std::string::npos) << geo[0];
  EXPECT_NE(geo[0].find("\"MultiPolygon\""), std::string::npos) << geo[0];
  EXPECT_NE(geo[0].find("\"encoding\":\"WKB\""), std::string::npos) << geo[0];
  // The same input again: only the choice of primary column differs, now the second SpatialObj
  // field instead of the first.
  ASSERT_EQ(extraio({"yxdb", path("shapes.yxdb"), "-o", path("second.parquet"), "--geometry", "Shape"}).status, 0);
  const auto second = duckRows("SELECT decode(value) FROM parquet_kv_metadata('" + path("second.parquet").toStdString() +
                               "') WHERE decode(key) = 'geo'");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0].find("\"primary_column\":\"Shape\""), std::string::npos) << second[0];
}

TEST_F(ParquetCli, EveryRealFixtureIsItsJsonlOutput) {
  SKIP_WITHOUT_DUCKDB();
  QStringList files;
  // entryList does not go into subdirectories, so each is named; the empty name stands for the
  // fixture directory itself.
  for (const QString& sub : {QString(), QStringLiteral("e2"), QStringLiteral("spatial")})
    for (const QString& name : QDir(fixtureDir + "/" + sub).entryList({"*.yxdb"}, QDir::Files))
      files << QDir(fixtureDir + "/" + sub).filePath(name);
  // Without this a missing directory would let the loop below run zero times, and the test would
  // go on to read an output that was not written.
  if (files.isEmpty()) GTEST_SKIP() << "no .yxdb fixtures in " << qPrintable(fixtureDir);
  for (const QString& file : files)
    expectSameAsJsonl(file, path(QFileInfo(file).completeBaseName() + ".parquet"));
  // The source's field list is kept under a key of our own.
  const auto info = duckRows("SELECT decode(value) FROM parquet_kv_metadata('" + path("AllNormalFields.parquet").toStdString() +
                             "') WHERE decode(key) = 'extraio:RecordInfo'");
  // The query reads the output that the loop wrote for the fixture AllNormalFields, so this check
  // needs that fixture to be present.
  ASSERT_EQ(info.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of the
  // field list is left open.
  EXPECT_EQ(info[0].rfind("<RecordInfo><Field name=\"ByteField\" type=\"Byte\"", 0), 0u) << info[0];
}

// Texts that the reader hands on but that are no date, time or decimal of their field: null, and one
// warning per column naming the column and the first record.
TEST_F(ParquetCli, ValuesThatDoNotParseAreNullWithOneWarningPerColumn) {
  SKIP_WITHOUT_DUCKDB();
  YxdbWriter w;
  w.setFields({{"Day", "Date"}, {"Clock", "Time"}, {"Amount", "FixedDecimal", 8, 2}});
  // A record without faults first, so the warnings must say record 2: records are counted from 1.
  w.addRecord({YxdbValue::latin1("2020-01-02"), YxdbValue::latin1("10:00:00"), YxdbValue::latin1("1.50")});
  // One fault per column: 2021 is no leap year, the hours end at 23, and 1.505 has three digits
  // after the point where the scale is 2. The decimal must become null and not be rounded.
  w.addRecord({YxdbValue::latin1("2021-02-29"), YxdbValue::latin1("24:00:00"), YxdbValue::latin1("1.505")});
  // Day is wrong a second time, which must add no second warning, while the good values beside it
  // must still be written.
  w.addRecord({YxdbValue::latin1("2021-13-01"), YxdbValue::latin1("10:00:00"), YxdbValue::latin1("2.00")});
  ASSERT_TRUE(writeFile(path("bad.yxdb"), w.build()));
  Result r = extraio({"yxdb", path("bad.yxdb"), "-o", path("bad.parquet")});
  EXPECT_EQ(r.status, 0);
  // The whole error output is compared, so an extra warning for record 3 would fail here. The
  // three columns fail in the same record and are reported in field order.
  EXPECT_EQ(QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts),
            QStringList({"extraio: column 'Day', record 2: '2021-02-29' is not a valid date; written as null (and so "
                         "is any later such value of this column)",
                         "extraio: column 'Clock', record 2: '24:00:00' is not a valid time; written as null (and so "
                         "is any later such value of this column)",
                         "extraio: column 'Amount', record 2: '1.505' has more digits after the point than the scale; "
                         "written as null (and so is any later such value of this column)"}));
  // Only the value at fault becomes null, not its record: the third row loses its Day and keeps
  // 10:00:00 and 2.00.
  EXPECT_EQ(duckRows("SELECT Day, Clock, Amount FROM '" + path("bad.parquet").toStdString() + "'"),
            (std::vector<std::string>{"2020-01-02|10:00:00|1.50", "NULL|NULL|NULL", "NULL|10:00:00|2.00"}));
}

TEST_F(ParquetCli, FilesIntoADirectoryAndCertAndRunToo) {
  SKIP_WITHOUT_DUCKDB();
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"name", "V_String"}});
  w.addRecord({YxdbValue::integer(7), YxdbValue::text("seven")});
  ASSERT_TRUE(writeFile(path("a.yxdb"), w.build()));
  ASSERT_TRUE(writeFile(path("b.yxdb"), w.build()));
  // Nothing in the test creates the directory "out", so the program has to. Each input gives one
  // file there, named after it: a.yxdb becomes a.parquet.
  Result r = extraio({"yxdb", path("a.yxdb"), path("b.yxdb"), "--format", "parquet", "-o", path("out") + "/"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  for (const char* name : {"a", "b"})
    EXPECT_EQ(duckRows("SELECT * FROM '" + path("out").toStdString() + "/" + name + ".parquet'"),
              std::vector<std::string>{"7|seven"});
  // -o ending in .parquet chooses the format for every command; run's number column is a DOUBLE.
  const QString element = QString("<ReadAlteryx name='r' fileName='%1'/>").arg(path("a.yxdb"));
  r = extraio({"run", element, "-o", path("run.parquet")});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // The id is Int32 in the file, where the yxdb command would declare INTEGER; through run it
  // arrives as a number and is declared DOUBLE.
  EXPECT_EQ(describe(path("run.parquet").toStdString()),
            (std::vector<std::pair<std::string, std::string>>{{"id", "DOUBLE"}, {"name", "VARCHAR"}}));
  EXPECT_EQ(duckRows("SELECT * FROM '" + path("run.parquet").toStdString() + "'"), std::vector<std::string>{"7|seven"});
  r = extraio({"cert", path("none.pem"), "-o", path("cert.parquet")});
  EXPECT_EQ(r.status, 1);  // no such input: no file is left
  EXPECT_FALSE(QFile::exists(path("cert.parquet")));
}

// Row groups of 122,880 rows, encoded on the cores that --jobs gives: the same bytes as one core.
TEST_F(ParquetCli, RowGroupsOnSeveralCoresAreTheBytesOfOne) {
  YxdbWriter w;
  // Bad values in later row groups: the warnings come in record order, the same on any cores.
  w.setFields({{"id", "Int32"}, {"name", "V_String"}, {"value", "Double"}, {"day", "Date"}, {"clock", "Time"}});
  // 245,767 rows: two full row groups and a last one of 7, so the end of the data does not fall on
  // a group's boundary.
  const int rows = 2 * 122880 + 7;
  // Record numbers in warnings are i + 1, so the bad date at i = 125000 is reported as record
  // 125001. It lies in the second row group, which starts at i = 122880, as does the bad time at
  // 130000. The names repeat after 5,000 values, n0 to n4999.
  for (int i = 0; i < rows; ++i)
    w.addRecord({YxdbValue::integer(i), YxdbValue::text(QString("n%1").arg(i % 5000)), YxdbValue::number(i * 0.5),
                 YxdbValue::latin1(i == 125000 ? "2021-02-29" : "2020-01-02"),
                 YxdbValue::latin1(i == 130000 || i == 250000 ? "24:00:00" : "10:00:00")});
  ASSERT_TRUE(writeFile(path("many.yxdb"), w.build()));
  const Result one = extraio({"yxdb", path("many.yxdb"), "-o", path("one.parquet"), "--jobs", "1"});
  const Result four = extraio({"yxdb", path("many.yxdb"), "-o", path("four.parquet"), "--jobs", "4"});
  ASSERT_EQ(one.status, 0);
  ASSERT_EQ(four.status, 0);
  // Compared inside EXPECT_TRUE so that a failure does not print the contents of both files.
  EXPECT_TRUE(readFile(path("one.parquet")) == readFile(path("four.parquet")));
  // The order is that of the records, 125001 before 130001, whichever core finishes first; the
  // next check holds the run on one core to the same text.
  EXPECT_EQ(QString::fromUtf8(four.err).split('\n', Qt::SkipEmptyParts),
            QStringList({"extraio: column 'day', record 125001: '2021-02-29' is not a valid date; written as null (and "
                         "so is any later such value of this column)",
                         "extraio: column 'clock', record 130001: '24:00:00' is not a valid time; written as null (and "
                         "so is any later such value of this column)"}));
  EXPECT_EQ(one.err, four.err);
  // Only from here on is DuckDB needed. Skipping this late lets the comparison of bytes and
  // warnings run on machines without Node.
  SKIP_WITHOUT_DUCKDB();
  const std::string file = path("four.parquet").toStdString();
  // Three groups, the largest full: 122,880 + 122,880 + 7.
  EXPECT_EQ(duckRows("SELECT count(DISTINCT row_group_id), max(row_group_num_rows) FROM parquet_metadata('" + file + "')"),
            std::vector<std::string>{"3|122880"});
  // The ids 0 to 245,766 sum to rows * (rows - 1) / 2 = 30,200,586,261. The values are half of
  // that, 15,100,293,130.5: the integer division by 4 drops the half, and ".5" puts it back. The
  // product needs long long, as it is far above the range of an int. max(name) is "n999" and not
  // "n4999" because texts compare character by character.
  EXPECT_EQ(duckRows("SELECT count(*), sum(id), max(name), sum(value) FROM '" + file + "'"),
            std::vector<std::string>{std::to_string(rows) + "|" + std::to_string(static_cast<long long>(rows) * (rows - 1) / 2) +
                                     "|n999|" + std::to_string(static_cast<long long>(rows) * (rows - 1) / 4) + ".5"});
}

TEST_F(ParquetCli, UsageErrors) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}});
  // A file with a field but no records is enough, since each case must fail before it leaves an
  // output. No DuckDB is needed either, so this test has no skip.
  ASSERT_TRUE(writeFile(path("a.yxdb"), w.build()));
  const QString in = path("a.yxdb");
  // The placeholder takes the command's name, as the hint at the end of the message differs
  // between yxdb, cert and run.
  const QString stdoutError = "extraio: --format parquet writes a file, not standard output (its footer points back into "
                              "the file): give it with -o FILE. Try 'extraio %1 --help'.\n";
  // Mistakes that show from the options alone exit with 2. The last case exits with 1: whether
  // 'id' is a SpatialObj field is known only from the input's field list.
  const struct {
    QStringList args;
    int status;
    QString err;
  } cases[] = {
      {{"yxdb", in, "--format", "parquet"}, 2, stdoutError.arg("yxdb")},
      {{"yxdb", in, "--format", "parquet", "-o", "-"}, 2, stdoutError.arg("yxdb")},
      {{"cert", in, "--format", "parquet"}, 2, stdoutError.arg("cert")},
      {{"run", "<x/>", "--format", "parquet"}, 2, stdoutError.arg("run")},
      {{"yxdb", in, "-o", path("x.parquet"), "--compression", "lz4"}, 2,
       "extraio: --compression must be zstd, snappy or none. Try 'extraio yxdb --help'.\n"},
      {{"yxdb", in, "-o", path("x.csv"), "--compression", "zstd"}, 2,
       "extraio: --compression is for --format parquet. Try 'extraio yxdb --help'.\n"},
      {{"yxdb", in, "-o", path("x.parquet"), "--columns", "id"}, 2,
       "extraio: --columns is for the text formats, not for --format parquet. Try 'extraio yxdb --help'.\n"},
      {{"yxdb", in, "-o", path("x.parquet"), "--table", "t"}, 2,
       "extraio: --table, --replace and --append are for --format sqlite. Try 'extraio yxdb --help'.\n"},
      {{"yxdb", in, "-o", path("x.parquet"), "--spatial", "hex"}, 2,
       "extraio: --spatial is not for --format parquet, whose columns hold every value exactly (Blob as bytes, "
       "SpatialObj as WKB or, with --geojson, GeoJSON text). Try 'extraio yxdb --help'.\n"},
      {{"yxdb", in, "-o", path("x.parquet"), "--geometry", "id"}, 1,
       "extraio: --geometry names 'id', but no SpatialObj field is written as WKB here\n"},
  };
  for (const auto& c : cases) {
    Result r = extraio(c.args);
    EXPECT_EQ(r.status, c.status) << qPrintable(c.args.join(' '));
    EXPECT_EQ(QString::fromUtf8(r.err), c.err) << qPrintable(c.args.join(' '));
    // Checked after every case, so a refused command that still created its output file is tied to
    // the case that did it.
    EXPECT_FALSE(QFile::exists(path("x.parquet")));
  }
}

}  // namespace

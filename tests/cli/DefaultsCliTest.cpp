// extraio's defaults as a user meets them, through the built program: a file of every field kind
// at its edges written in every format with the values it holds (exact Int64 and FixedDecimal
// digits, Blob bytes as hex, SpatialObj as GeoJSON), each flag that gives the old output, the
// outputs that are refused, --format json, --schema of several files, SQLite's --append and
// column types, and the lines that say what went wrong.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "tests/cli/ProgramRun.h"
#include "tests/cli/TestFiles.h"
#include "tests/support/SpatialValues.h"
#include "tests/support/YxdbWriter.h"

namespace {

const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");

// The point of the SpatialObj field, as GeoJSON and as the bytes' hex text.
const char pointJson[] = R"({"type":"Point","coordinates":[1.5,-2.25]})";

class DefaultsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
    ASSERT_TRUE(edges().writeFile(path("edges.yxdb")));
  }

  QString path(const QString& name) const { return dir.filePath(name); }
  Result run(const QStringList& args) { return runProgram(extraioPath, args, dir.path()); }

  // Every field kind; the first record at the edges of each, the second the other edge (or
  // missing), leading zeros in a decimal.
  static YxdbWriter edges() {
    YxdbWriter w;
    w.setFields({{"b", "Bool"}, {"y", "Byte"}, {"i16", "Int16"}, {"i32", "Int32"}, {"i64", "Int64"},
                 {"fd", "FixedDecimal", 19, 4}, {"f", "Float"}, {"d", "Double"}, {"s", "String", 16},
                 {"ws", "WString", 16}, {"vs", "V_String"}, {"vws", "V_WString"}, {"dt", "Date"}, {"tm", "Time"},
                 {"dtt", "DateTime"}, {"bl", "Blob"}, {"sp", "SpatialObj"}});
    w.addRecord({YxdbValue::boolean(true), YxdbValue::integer(255), YxdbValue::integer(-32768),
                 YxdbValue::integer(2147483647), YxdbValue::integer(9223372036854775807LL),
                 YxdbValue::latin1("12345678901234.1234"), YxdbValue::number(678.9f), YxdbValue::number(0.1 + 0.2),
                 YxdbValue::text("a,\"b\""), YxdbValue::text(QString::fromUtf8("Z\xc3\xbcrich")), YxdbValue::text(""),
                 YxdbValue::text(QString::fromUtf8("\xc5\x81\xc3\xb3" "d\xc5\xba")), YxdbValue::latin1("2024-02-29"),
                 YxdbValue::latin1("23:59:59"), YxdbValue::latin1("1900-01-01 00:00:00"),
                 YxdbValue::bytes(QByteArray("\x00\x01\xff", 3)), YxdbValue::bytes(spatialPoint(1.5, -2.25))});
    YxdbRecord second(17, YxdbValue::missing());
    second[0] = YxdbValue::boolean(false);
    second[4] = YxdbValue::integer(-9007199254740993LL);
    second[5] = YxdbValue::latin1("-0012.5000");
    second[6] = YxdbValue::number(1.401298464324817e-45);
    second[7] = YxdbValue::number(-1.7976931348623157e308);
    w.addRecord(second);
    return w;
  }

  static QByteArray pointHex() { return "0x" + spatialPoint(1.5, -2.25).toHex().toUpper(); }

  QTemporaryDir dir;
};

// The defaults keep every value: in each text format the digits and bytes the file holds.
TEST_F(DefaultsCliTest, EveryFormatKeepsTheValuesTheFileHolds) {
  const QByteArray csvPoint = QByteArray(pointJson).replace("\"", "\"\"");
  const QByteArray jsonRows[] = {
      QByteArray(R"({"b":1,"y":255,"i16":-32768,"i32":2147483647,"i64":9223372036854775807,)"
                 R"("fd":12345678901234.1234,"f":678.9,"d":0.30000000000000004,"s":"a,\"b\"","ws":"Zürich",)"
                 R"("vs":"","vws":"Łódź","dt":"2024-02-29","tm":"23:59:59","dtt":"1900-01-01 00:00:00",)"
                 R"("bl":"0x0001FF","sp":)") + pointJson + "}",
      QByteArray(R"({"b":0,"y":null,"i16":null,"i32":null,"i64":-9007199254740993,"fd":-12.5000,"f":1e-45,)"
                 R"("d":-1.7976931348623157e+308,"s":null,"ws":null,"vs":null,"vws":null,"dt":null,"tm":null,)"
                 R"("dtt":null,"bl":null,"sp":null})")};
  struct Case {
    QStringList flags;
    QByteArray out;
  } cases[] = {
      {{},
       "b,y,i16,i32,i64,fd,f,d,s,ws,vs,vws,dt,tm,dtt,bl,sp\n"
       "1,255,-32768,2147483647,9223372036854775807,12345678901234.1234,678.9,0.30000000000000004,\"a,\"\"b\"\"\","
       "Zürich,\"\",Łódź,2024-02-29,23:59:59,1900-01-01 00:00:00,0x0001FF,\"" + csvPoint + "\"\n"
       "0,,,,-9007199254740993,-0012.5000,1e-45,-1.7976931348623157e+308,,,,,,,,,\n"},
      {{"--format", "tsv", "--columns", "i64,fd,s,bl,sp"},
       "i64\tfd\ts\tbl\tsp\n9223372036854775807\t12345678901234.1234\ta,\"b\"\t0x0001FF\t" + QByteArray(pointJson) +
           "\n-9007199254740993\t-0012.5000\t\t\t\n"},
      {{"--format", "jsonl"}, jsonRows[0] + "\n" + jsonRows[1] + "\n"},
      {{"--format", "json"}, "[" + jsonRows[0] + ",\n" + jsonRows[1] + "]\n"},
      // GeoJSON properties: the same numbers.
      {{"--format", "geojson", "--columns", "i64,fd"},
       QByteArray(R"({"type":"FeatureCollection","features":[)") + "\n" + R"({"type":"Feature","geometry":)" +
           pointJson + R"(,"properties":{"i64":9223372036854775807,"fd":12345678901234.1234}},)" + "\n" +
           R"({"type":"Feature","geometry":null,"properties":{"i64":-9007199254740993,"fd":-12.5000}})" + "\n]}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.join(' ').toStdString());
    Result r = run(QStringList{"yxdb", "edges.yxdb"} + c.flags);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out, c.out) << r.out.constData();
    EXPECT_EQ(r.err, QByteArray());
  }
  // The JSON array is one document that a JSON reader takes whole.
  QJsonParseError error;
  QJsonDocument::fromJson(run({"yxdb", "edges.yxdb", "--format", "json"}).out, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError);
}

// Each old output stays one flag away.
TEST_F(DefaultsCliTest, FlagsGiveTheOldOutputs) {
  const QByteArray geo = "\"" + QByteArray(pointJson).replace("\"", "\"\"") + "\"";
  struct Case {
    QStringList flags;
    QByteArray rows;  // i64,fd,bl,sp of both records
  } cases[] = {
      {{"--exact"}, "9223372036854775807,12345678901234.1234,0x0001FF," + geo + "\n-9007199254740993,-0012.5000,,\n"},
      {{"--geojson"}, "9223372036854775807,12345678901234.1234,0x0001FF," + geo + "\n-9007199254740993,-0012.5000,,\n"},
      // Through a double, as before exact was the default.
      {{"--no-exact"}, "9223372036854775808,12345678901234.125,0x0001FF," + geo + "\n-9007199254740992,-12.5,,\n"},
      // Today's missing cells.
      {{"--spatial", "none", "--blobs", "none"}, "9223372036854775807,12345678901234.1234,,\n-9007199254740993,-0012.5000,,\n"},
      {{"--blob"}, "9223372036854775807,12345678901234.1234,0x0001FF," + pointHex() + "\n-9007199254740993,-0012.5000,,\n"},
      {{"--blob", "--geojson"}, "9223372036854775807,12345678901234.1234,0x0001FF," + geo + "\n-9007199254740993,-0012.5000,,\n"},
      {{"--spatial", "hex", "--blobs", "none"}, "9223372036854775807,12345678901234.1234,," + pointHex() + "\n-9007199254740993,-0012.5000,,\n"},
      {{"--spatial", "none"}, "9223372036854775807,12345678901234.1234,0x0001FF,\n-9007199254740993,-0012.5000,,\n"},
      {{"--blobs", "none"}, "9223372036854775807,12345678901234.1234,," + geo + "\n-9007199254740993,-0012.5000,,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.join(' ').toStdString());
    Result r = run(QStringList{"yxdb", "edges.yxdb", "--columns", "i64,fd,bl,sp"} + c.flags);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out, "i64,fd,bl,sp\n" + c.rows) << r.out.constData();
  }
  // In JSON a dropped kind is null.
  Result r = run({"yxdb", "edges.yxdb", "--columns", "bl,sp", "--spatial", "hex", "--blobs", "none", "--format", "jsonl"});
  EXPECT_EQ(r.out, R"({"bl":null,"sp":")" + pointHex() + "\"}\n" + R"({"bl":null,"sp":null})" + "\n");
  // Flags that contradict one another, or name no choice.
  for (const QStringList& flags : {QStringList{"--exact", "--no-exact"}, QStringList{"--spatial", "wkt"},
                                   QStringList{"--blobs", "geojson"}, QStringList{"--geojson", "--spatial", "hex"},
                                   QStringList{"--format", "geojson", "--spatial", "none"},
                                   QStringList{"--format", "csv", "--pretty"}}) {
    Result bad = run(QStringList{"yxdb", "edges.yxdb"} + flags);
    EXPECT_EQ(bad.status, 2) << flags.join(' ').toStdString();
    EXPECT_EQ(bad.err.count('\n'), 1) << bad.err.constData();
  }
}

TEST_F(DefaultsCliTest, JsonArrayAndItsIndentedForm) {
  Result r = run({"yxdb", "edges.yxdb", "--columns", "i64,sp", "--pretty", "-o", "x.json"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  EXPECT_EQ(readFile(path("x.json")), QByteArray("[\n  {\n    \"i64\": 9223372036854775807,\n    \"sp\": ") + pointJson +
                                          "\n  },\n  {\n    \"i64\": -9007199254740993,\n    \"sp\": null\n  }\n]\n");
  // No rows: an empty array.
  EXPECT_EQ(run({"yxdb", "edges.yxdb", "--limit", "0", "--format", "json"}).out, QByteArray("[]\n"));
}

// An -o that extraio does not write, and several inputs into one file, are usage errors before
// anything is written.
TEST_F(DefaultsCliTest, RefusedOutputs) {
  ASSERT_TRUE(edges().writeFile(path("other.yxdb")));
  const QString yxdbFormats = "give --format csv, tsv, jsonl, json, geojson, sqlite, yxdb or parquet, or an -o "
                              "ending in .csv, .tsv, .jsonl, .json, .geojson, .db, .sqlite, .sqlite3, .yxdb or "
                              ".parquet.";
  struct Case {
    QStringList args;
    QString message;
  } cases[] = {
      {{"yxdb", "edges.yxdb", "-o", "out.orc"}, "-o 'out.orc' names no format that extraio yxdb writes: " + yxdbFormats},
      {{"yxdb", "edges.yxdb", "-o", "out.ndjson"}, "-o 'out.ndjson' names no format that extraio yxdb writes: " + yxdbFormats},
      {{"cert", "a.pem", "-o", "c.db"},
       "-o 'c.db' names no format that extraio cert writes: give --format csv, tsv, jsonl, json or parquet, or an -o "
       "ending in .csv, .tsv, .jsonl, .json or .parquet."},
      {{"run", "<x/>", "-o", "c.xlsx"},
       "-o 'c.xlsx' names no format that extraio run writes: give --format csv, tsv, jsonl, json or parquet, or an -o "
       "ending in .csv, .tsv, .jsonl, .json or .parquet."},
      {{"yxdb", "edges.yxdb", "other.yxdb", "-o", "schema.csv"},
       "With several FILEs, -o names a directory (one that exists, or a name ending in '/') or an output that holds "
       "them all (sqlite or yxdb), not 'schema.csv'."},
      {{"yxdb", "edges.yxdb", "other.yxdb", "-o", "outdir"},
       "With several FILEs, -o names a directory (one that exists, or a name ending in '/') or an output that holds "
       "them all (sqlite or yxdb), not 'outdir'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    const QString command = c.args[0];
    EXPECT_EQ(QString::fromUtf8(r.err), "extraio: " + c.message + " Try 'extraio " + command + " --help'.\n");
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            (QStringList{"edges.yxdb", "other.yxdb"}));
  // --format names the format of any name; a directory ending in '/' is made.
  EXPECT_EQ(run({"yxdb", "edges.yxdb", "-o", "out.txt", "--format", "csv"}).status, 0);
  Result into = run({"yxdb", "edges.yxdb", "other.yxdb", "-o", "outdir/"});
  EXPECT_EQ(into.status, 0) << into.err.constData();
  EXPECT_EQ(QDir(path("outdir")).entryList(QDir::Files), (QStringList{"edges.csv", "other.csv"}));
}

// Outputs whose names were made unique are named on stderr, each with its input.
TEST_F(DefaultsCliTest, RenamedOutputsAreMappedToTheirInputs) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("a") && QDir(dir.path()).mkpath("b"));
  ASSERT_TRUE(QFile::copy(path("edges.yxdb"), path("a/edges.yxdb")));
  ASSERT_TRUE(QFile::copy(path("edges.yxdb"), path("b/edges.yxdb")));
  Result r = run({"yxdb", "edges.yxdb", "a/edges.yxdb", "b/edges.yxdb", "-o", "out/", "--format", "jsonl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, QByteArray("extraio: out/edges_2.jsonl holds the rows of a/edges.yxdb (its name was taken)\n"
                              "extraio: out/edges_3.jsonl holds the rows of b/edges.yxdb (its name was taken)\n"));
  EXPECT_EQ(readFile(path("out/edges_3.jsonl")), readFile(path("out/edges.jsonl")));
  // The tables of a database likewise.
  Result db = run({"yxdb", "edges.yxdb", "a/edges.yxdb", "-o", "e.db"});
  EXPECT_EQ(db.status, 0);
  EXPECT_EQ(db.err, QByteArray("extraio: table 'edges_2' holds the rows of a/edges.yxdb (its name was taken)\n"));
}

// --schema of several files is one table, File first, into any output.
TEST_F(DefaultsCliTest, SchemaOfSeveralFilesIsOneTable) {
  YxdbWriter small;
  small.setFields({{"id", "Int32"}});
  small.addRecord({YxdbValue::integer(1)});
  ASSERT_TRUE(small.writeFile(path("small.yxdb")));
  Result r = run({"yxdb", "small.yxdb", "edges.yxdb", "--schema", "--columns", "File,Name,Type,Records", "-o", "s.csv"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  QByteArray expected = "File,Name,Type,Records\nsmall.yxdb,id,Int32,1\n";
  for (const char* field : {"b,Bool", "y,Byte", "i16,Int16", "i32,Int32", "i64,Int64", "fd,FixedDecimal", "f,Float",
                            "d,Double", "s,String", "ws,WString", "vs,V_String", "vws,V_WString", "dt,Date", "tm,Time",
                            "dtt,DateTime", "bl,Blob", "sp,SpatialObj"})
    expected += QByteArray("edges.yxdb,") + field + ",2\n";
  EXPECT_EQ(readFile(path("s.csv")), expected);
  // --limit is per file, as for records.
  Result limited = run({"yxdb", "small.yxdb", "edges.yxdb", "--schema", "--limit", "1", "--columns", "File,Name"});
  EXPECT_EQ(limited.out, QByteArray("File,Name\nsmall.yxdb,id\nedges.yxdb,b\n")) << limited.err.constData();
  // A file that cannot be read fails the run; the others are listed.
  ASSERT_TRUE(writeFile(path("text.yxdb"), QByteArray(600, 'x')));
  Result partly = run({"yxdb", "small.yxdb", "text.yxdb", "--schema", "--format", "jsonl", "--columns", "File,Name"});
  EXPECT_EQ(partly.status, 1);
  EXPECT_EQ(partly.out, QByteArray("{\"File\":\"small.yxdb\",\"Name\":\"id\"}\n"));
  EXPECT_TRUE(partly.err.contains("extraio: text.yxdb: the file does not start with the .yxdb title: it is not a "
                                  ".yxdb file\n"))
      << partly.err.constData();
}

// The reader's messages about a file's structure get a line that says what they mean.
TEST_F(DefaultsCliTest, StructureMessagesAreExplained) {
  ASSERT_TRUE(writeFile(path("notes.yxdb"), QByteArray("id,name\n1,a\n").repeated(60)));
  YxdbWriter cut;
  cut.setFields({{"id", "Int32"}});
  for (int i = 0; i < 10; ++i) cut.addRecord({YxdbValue::integer(i)});
  cut.setRecordCountOverride(12);  // the data ends before the count
  ASSERT_TRUE(cut.writeFile(path("cut.yxdb")));
  struct Case {
    QStringList args;
    QByteArray lastLine;
  } cases[] = {
      {{"yxdb", "notes.yxdb"}, "extraio: the file does not start with the .yxdb title: it is not a .yxdb file\n"},
      {{"yxdb", "cut.yxdb"}, "extraio: the file ends before its records do: 10 rows were written\n"},
      {{"yxdb", "cut.yxdb", "--limit", "5"}, ""},  // the limit ends the run first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.lastLine.isEmpty() ? 0 : 1);
    EXPECT_TRUE(r.err.endsWith(c.lastLine)) << r.err.constData();
    if (!c.lastLine.isEmpty()) {
      EXPECT_EQ(r.err.count('\n'), 2) << r.err.constData();
    }
  }
  // With several inputs the line names its input, as the reader's message does.
  Result both = run({"yxdb", "cut.yxdb", "notes.yxdb", "-o", "o/"});
  EXPECT_EQ(both.status, 1);
  // The files run at once, so the lines of one may come between the lines of the other.
  EXPECT_TRUE(both.err.contains("extraio: notes.yxdb: Cannot read metadata of file '" + path("notes.yxdb").toUtf8() +
                                "'\n"))
      << both.err.constData();
  EXPECT_TRUE(both.err.contains(
      "extraio: notes.yxdb: the file does not start with the .yxdb title: it is not a .yxdb file\n"))
      << both.err.constData();
  EXPECT_TRUE(both.err.contains("extraio: cut.yxdb: the file ends before its records do: 10 rows were written\n"))
      << both.err.constData();
  EXPECT_EQ(both.err.count('\n'), 4) << both.err.constData();
  // A table whose run fails is rolled back: none of its rows stay.
  Result table = run({"yxdb", "cut.yxdb", "-o", "cut.db"});
  EXPECT_TRUE(table.err.endsWith("extraio: the file ends before its records do: 0 rows were written\n"))
      << table.err.constData();
}

TEST_F(DefaultsCliTest, UnknownOptionGetsTheCloseOne) {
  struct Case {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"yxdb", "edges.yxdb", "--fromat", "csv"},
       "extraio: Unknown option '--fromat': did you mean --format? Try 'extraio yxdb --help'.\n"},
      {{"yxdb", "edges.yxdb", "--spacial", "none"},
       "extraio: Unknown option '--spacial': did you mean --spatial? Try 'extraio yxdb --help'.\n"},
      {{"cert", "a.pem", "--no-extension"},
       "extraio: Unknown option '--no-extension': did you mean --no-extensions? Try 'extraio cert --help'.\n"},
      // Nothing close: no guess.
      {{"yxdb", "edges.yxdb", "--colour"}, "extraio: Unknown option '--colour'. Try 'extraio yxdb --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, QByteArray(c.message));
  }
}

class DefaultsSqliteTest : public DefaultsCliTest {
 protected:
  void SetUp() override {
    DefaultsCliTest::SetUp();
    sqlite3 = QStandardPaths::findExecutable("sqlite3");
    if (sqlite3.isEmpty()) GTEST_SKIP() << "the sqlite3 program is not installed (Debian package sqlite3)";
  }
  QString query(const QString& db, const QString& sql) {
    Result r = runProgram(sqlite3, {"-batch", "-readonly", path(db), sql});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    return QString::fromUtf8(r.out).trimmed();
  }
  QString sqlite3;
};

// A Float is the number CSV shows; dates and times are declared so; the exact digits are kept.
TEST_F(DefaultsSqliteTest, ValuesAndDeclaredTypes) {
  Result r = run({"yxdb", "edges.yxdb", "-o", "e.db"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  EXPECT_EQ(query("e.db", "SELECT count(*) FROM edges WHERE f = 678.9"), "1");
  EXPECT_EQ(query("e.db", "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('edges') "
                          "WHERE name IN ('fd', 'dt', 'tm', 'dtt', 'bl', 'sp')"),
            "fd TEXT, dt DATE, tm TIME, dtt DATETIME, bl BLOB, sp TEXT");
  EXPECT_EQ(query("e.db", "SELECT i64, typeof(i64), fd, dt, typeof(dt), tm, dtt, hex(bl), sp FROM edges WHERE b = 1"),
            QString("9223372036854775807|integer|12345678901234.1234|2024-02-29|text|23:59:59|1900-01-01 00:00:00|"
                    "0001FF|") + pointJson);
  EXPECT_EQ(query("e.db", "SELECT i64, fd, f FROM edges WHERE b = 0"), "-9007199254740993|-0012.5000|1.0e-45");
}

TEST_F(DefaultsSqliteTest, AppendAddsRowsToATableOfTheSameColumns) {
  ASSERT_EQ(run({"yxdb", "edges.yxdb", "-o", "e.db"}).status, 0);
  Result again = run({"yxdb", "edges.yxdb", "-o", "e.db", "--append"});
  EXPECT_EQ(again.status, 0) << again.err.constData();
  EXPECT_EQ(query("e.db", "SELECT count(*), count(DISTINCT i64) FROM edges"), "4|2");
  // Other columns: nothing is added, and the first difference is named.
  struct Case {
    QStringList flags;
    const char* message;
  } cases[] = {
      {{"--no-exact"}, "its column 6 is \"fd\" TEXT, the file's is \"fd\" REAL"},
      {{"--columns", "i64"}, ""},  // --columns is for the text formats: a usage error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.join(' ').toStdString());
    Result r = run(QStringList{"yxdb", "edges.yxdb", "-o", "e.db", "--append"} + c.flags);
    if (QByteArray(c.message).isEmpty()) {
      EXPECT_EQ(r.status, 2);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QByteArray("extraio: Could not write table 'edges' in 'e.db': ") + c.message + "\n");
  }
  YxdbWriter narrow;
  narrow.setFields({{"b", "Bool"}});
  narrow.addRecord({YxdbValue::boolean(true)});
  ASSERT_TRUE(narrow.writeFile(path("narrow.yxdb")));
  Result fewer = run({"yxdb", "narrow.yxdb", "-o", "e.db", "--append", "--table", "edges"});
  EXPECT_EQ(fewer.status, 1);
  EXPECT_EQ(fewer.err, QByteArray("extraio: Could not write table 'edges' in 'e.db': the table has more columns than "
                                  "the file: its column 2 is \"y\" INTEGER\n"));
  EXPECT_EQ(query("e.db", "SELECT count(*) FROM edges"), "4");
  // A table that is not there yet is made.
  EXPECT_EQ(run({"yxdb", "narrow.yxdb", "-o", "e.db", "--append"}).status, 0);
  EXPECT_EQ(query("e.db", "SELECT count(*) FROM narrow"), "1");
}

}  // namespace

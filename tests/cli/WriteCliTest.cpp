// extraio writing .yxdb files as a user runs it: `extraio yxdb --format yxdb` copies of every real
// fixture read back identical, files cut down and appended, `extraio write` from CSV and JSONL
// with each way of giving the fields, refused values and inputs leaving the target as it was, and
// an interrupted write.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QFileInfo>
#include <csignal>

#include "tests/cli/ProgramRun.h"
#include "tests/cli/TestFiles.h"
#include "tests/support/YxdbWriter.h"

namespace {

// Both paths start with directories from macros set at build time. The macros must expand to plain
// string literals, because QStringLiteral joins them with the text that follows while compiling.
const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");
const QString fixtures = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb");

Result run(const QStringList& args) { return runProgram(extraioPath, args); }

// Every value exactly (Int64 and FixedDecimal digits, blobs and geometries as hexadecimal bytes).
QByteArray exactRows(const QString& path) {
  // Only standard output is returned, so the tests assert the status of the write first and then
  // compare rows. JSONL has no header line, which lets the output for two files be joined byte by
  // byte.
  return run({"yxdb", path, "--exact", "--blob", "--format", "jsonl", "--quiet"}).out;
}
QByteArray schema(const QString& path) {
  // A failed run becomes the text "failed: " plus its error output, so a comparison with an
  // expected schema fails and shows the reason.
  Result r = run({"yxdb", path, "--schema", "--quiet"});
  return r.status == 0 ? r.out : "failed: " + r.err;
}

// Entries of the directory other than the ones named: a temporary file left behind shows here.
QStringList otherEntries(const QString& dir, const QStringList& expected) {
  // Hidden is needed so that a temporary file whose name starts with a dot is listed too.
  // Subdirectories are not listed, and an expected name that is absent goes unnoticed, so tests
  // check the target itself separately.
  QStringList found = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& e : expected) found.removeAll(e);
  return found;
}

// Builds count records numbered from to from + count - 1. Record 2 is id 2000000014, name "n2",
// price 2.25, and from record 3 on the id no longer fits in 32 bits. Calls with adjoining ranges
// give files that continue one another.
YxdbWriter threeFields(qint64 from, int count) {
  YxdbWriter w;
  w.setFields({{"id", "Int64"}, {"name", "V_WString"}, {"price", "FixedDecimal", 12, 2}});
  for (qint64 i = from; i < from + count; ++i)
    w.addRecord({YxdbValue::integer(i * 1000000007LL), YxdbValue::text(QString("n%1").arg(i)),
                 YxdbValue::text(QString("%1.25").arg(i))});
  return w;
}

// Compares schema and rows separately, since the rows in JSONL do not show field types or sizes. A
// copy that fails ends the test at that fixture, while a difference is reported and the loop goes
// on.
TEST(YxdbCopy, EveryFixtureReadsBackIdentical) {
  QStringList files;
  for (QDirIterator it(fixtures, {"*.yxdb"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
  if (files.isEmpty()) GTEST_SKIP() << "no fixtures in " EXTRAIO_SHARED_DIR;
  QTemporaryDir dir;
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    // The same target serves every fixture, so from the second one on the copy also replaces an
    // existing file.
    const QString copy = dir.filePath("copy.yxdb");
    Result r = run({"yxdb", file, "--format", "yxdb", "-o", copy});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(schema(copy), schema(file));
    EXPECT_EQ(exactRows(copy), exactRows(file));
  }
}

TEST(YxdbCopy, ColumnsAndLimitCutAFileDownAndSameFieldsAppend) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.yxdb"), b = dir.filePath("b.yxdb"), out = dir.filePath("out.yxdb");
  // The second file starts at record 70000, where the first ends, so the appended result is one
  // unbroken sequence.
  ASSERT_TRUE(threeFields(0, 70000).writeFile(a));
  ASSERT_TRUE(threeFields(70000, 5).writeFile(b));
  // An -o ending in .yxdb chooses the format.
  Result r = run({"yxdb", a, "--columns", "price,id", "--limit", "3", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // Columns come in the order given to --columns, not in the file's order (id, name, price). The
  // ids are 0, 1 and 2 times 1000000007.
  EXPECT_EQ(run({"yxdb", out, "--exact", "--format", "jsonl"}).out,
            "{\"price\":0.25,\"id\":0}\n{\"price\":1.25,\"id\":1000000007}\n"
            "{\"price\":2.25,\"id\":2000000014}\n");
  // Positions are numbered anew from 1 in the cut-down file, and the last column is its record
  // count, 3. FixedDecimal keeps its size 12 and scale 2.
  EXPECT_TRUE(schema(out).contains("1,price,FixedDecimal,12,2,,,3\n2,id,Int64,,,,,3\n")) << schema(out).toStdString();

  // The target still holds the two-column file from the step above, and this run replaces it with
  // three columns.
  r = run({"yxdb", a, b, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(exactRows(out), exactRows(a) + exactRows(b));
}

TEST(YxdbCopy, OtherFieldsAreAUsageErrorAndTheTargetStays) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.yxdb"), b = dir.filePath("b.yxdb"), out = dir.filePath("out.yxdb");
  ASSERT_TRUE(threeFields(0, 2).writeFile(a));
  YxdbWriter other;
  // Differs from threeFields only in the type of name, V_String instead of V_WString, so equal
  // names alone must not be enough to append.
  other.setFields({{"id", "Int64"}, {"name", "V_String"}, {"price", "FixedDecimal", 12, 2}});
  other.addRecord({YxdbValue::integer(1), YxdbValue::text("x"), YxdbValue::text("1.00")});
  ASSERT_TRUE(other.writeFile(b));
  // The old content is not a .yxdb file at all, so even a partly written target would show in the
  // comparison below.
  ASSERT_TRUE(writeFile(out, "earlier"));
  Result r = run({"yxdb", a, b, "--format", "yxdb", "-o", out});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("field 2 is 'name' (V_WString) here, 'name' (V_String) there")) << r.err.toStdString();
  EXPECT_EQ(readFile(out), "earlier");
  EXPECT_EQ(otherEntries(dir.path(), {"a.yxdb", "b.yxdb", "out.yxdb"}), QStringList());

  // The binary format without -o is a usage error.
  r = run({"yxdb", a, "--format", "yxdb"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("-o OUT.yxdb")) << r.err.toStdString();
}

TEST(Write, CsvWithAFieldsFileFromSchema) {
  QTemporaryDir dir;
  const QString src = dir.filePath("src.yxdb"), fields = dir.filePath("fields.csv"), csv = dir.filePath("in.csv");
  const QString out = dir.filePath("out.yxdb");
  ASSERT_TRUE(threeFields(0, 1).writeFile(src));
  ASSERT_TRUE(writeFile(fields, schema(src)));
  // The CSV has its columns in the reverse order of the fields file, so they must be matched by
  // name. The ids are the largest and smallest Int64. The empty price becomes null, whereas the
  // quoted empty name stays an empty string.
  ASSERT_TRUE(writeFile(csv, "price,name,id\n12.50,\"a,b\",9223372036854775807\n,\"\",-9223372036854775808\n"));
  Result r = run({"write", csv, "--fields", fields, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // The record count ends each schema line, so replacing ",1\n" with ",2\n" turns the schema of
  // the one-record source into that of the two-record output. The count in the fields file has no
  // effect on the result.
  EXPECT_EQ(schema(out), schema(src).replace(",1\n", ",2\n"));
  EXPECT_EQ(exactRows(out), "{\"id\":9223372036854775807,\"name\":\"a,b\",\"price\":12.50}\n"
                            "{\"id\":-9223372036854775808,\"name\":\"\",\"price\":null}\n");
}

TEST(Write, JsonlWithFieldsKeepsBigIntegersAndGeometries) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.jsonl"), out = dir.filePath("out.yxdb");
  // The id is above 2^53, so it would change if it passed through a double. The blank line yields
  // no record, the key 'extra' has no field and is dropped, and keys absent from the second object
  // become null.
  ASSERT_TRUE(writeFile(in, "{\"id\":12345678901234567,\"ok\":true,\"at\":\"2024-02-29 23:59:59\","
                            "\"shape\":{\"type\":\"Point\",\"coordinates\":[1.5,-2]},\"x\":0.1,\"s\":\"\\u00e9\\\"\"}\n"
                            "\n{\"id\":null,\"ok\":false,\"extra\":[1,{\"a\":2}]}\n"));
  // The size 3 is enough for s, whose value is two characters: é and a quotation mark.
  Result r = run({"write", in, "--field", "id:Int64", "--field", "ok:Bool", "--field", "at:DateTime", "--field",
                  "shape:SpatialObj", "--field", "x:Float", "--field", "s:String:3", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(run({"yxdb", out, "--exact", "--geojson", "--format", "jsonl"}).out,
            "{\"id\":12345678901234567,\"ok\":1,\"at\":\"2024-02-29 23:59:59\","
            "\"shape\":{\"type\":\"Point\",\"coordinates\":[1.5,-2]},\"x\":0.1,\"s\":\"é\\\"\"}\n"
            "{\"id\":null,\"ok\":0,\"at\":null,\"shape\":null,\"x\":null,\"s\":null}\n");
}

TEST(Write, JsonlWithoutFieldsTakesTheKindsOfTheFirstObject) {
  QTemporaryDir dir;
  const QString in = dir.filePath("in.jsonl"), out = dir.filePath("out.yxdb");
  ASSERT_TRUE(writeFile(in, "{\"n\":1.5,\"b\":true,\"s\":\"x\",\"big\":12345678901234567890}\n"
                            "{\"n\":null,\"b\":false,\"big\":1}\n{\"s\":{\"k\":[1]}}\n"));
  Result r = run({"write", in, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // The types follow the first object: 1.5 gives Double, true gives Int64, and
  // 12345678901234567890 gives V_WString because it is beyond the Int64 maximum of
  // 9223372036854775807.
  EXPECT_EQ(schema(out), "Position,Name,Type,Size,Scale,Source,Description,Records\n"
                         "1,n,Double,,,,,3\n2,b,Int64,,,,,3\n3,s,V_WString,1073741823,,,,3\n"
                         "4,big,V_WString,1073741823,,,,3\n");
  // A text column takes other JSON values as their text: the number 1 is stored as "1" and the
  // object as {"k":[1]}. Keys missing from a later object are null.
  EXPECT_EQ(run({"yxdb", out, "--format", "jsonl"}).out,
            "{\"n\":1.5,\"b\":1,\"s\":\"x\",\"big\":\"12345678901234567890\"}\n"
            "{\"n\":null,\"b\":0,\"s\":null,\"big\":\"1\"}\n"
            "{\"n\":null,\"b\":null,\"s\":\"{\\\"k\\\":[1]}\",\"big\":null}\n");
}

TEST(Write, InferChoosesTheNarrowestTypes) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("in.csv"), out = dir.filePath("out.yxdb");
  // Each column probes one choice. In l, 4294967296 is too big for Int32; in zip, the leading
  // zeros of 007 keep it text; in big, twenty digits exceed Int64; mixed holds a number and a
  // date, so it is text too. Empty cells in the last record do not affect the choice.
  ASSERT_TRUE(writeFile(csv, "b,i,l,d,day,stamp,zip,big,mixed,none\n"
                             "true,1,1,1,2020-01-31,2020-01-31 00:00:00,007,99999999999999999999,1,\n"
                             "FALSE,-2147483648,4294967296,0.5,2000-02-29,1999-12-31 23:59:59,1,1,2020-01-01,\n"
                             ",,,1e3,,,,,,\n"));
  Result r = run({"write", csv, "--infer", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // Text sizes are those of the longest value: 3 for 007, 20 for the long number, 10 for
  // 2020-01-01. A column with no values at all becomes Bool.
  EXPECT_EQ(schema(out), "Position,Name,Type,Size,Scale,Source,Description,Records\n"
                         "1,b,Bool,,,,,3\n2,i,Int32,,,,,3\n3,l,Int64,,,,,3\n4,d,Double,,,,,3\n"
                         "5,day,Date,,,,,3\n6,stamp,DateTime,,,,,3\n7,zip,V_WString,3,,,,3\n"
                         "8,big,V_WString,20,,,,3\n9,mixed,V_WString,10,,,,3\n10,none,Bool,,,,,3\n");
  EXPECT_TRUE(run({"yxdb", out, "--format", "jsonl"}).out.startsWith(
      "{\"b\":1,\"i\":1,\"l\":1,\"d\":1,\"day\":\"2020-01-31\",\"stamp\":\"2020-01-31 00:00:00\",\"zip\":\"007\","
      "\"big\":\"99999999999999999999\""));
  // Standard input is read twice (kept in a temporary file); JSONL keys from every line.
  QProcess p;
  p.start(extraioPath, {"write", "-", "--input-format", "jsonl", "--infer", "-o", out});
  ASSERT_TRUE(p.waitForStarted());
  p.write("{\"a\":1}\n{\"b\":\"x\",\"a\":2.5}\n");
  // Marks the end of the input; while the channel is open the program keeps waiting for more rows.
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished());
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // Column a is Double because of 2.5 on the second line, and b is found although the first object
  // lacks it.
  EXPECT_EQ(schema(out), "Position,Name,Type,Size,Scale,Source,Description,Records\n"
                         "1,a,Double,,,,,2\n2,b,V_WString,1,,,,2\n");
}

// Each refusal: its message, and the earlier target as it was with no temporary file beside it.
TEST(Write, RefusedValuesAndInputsLeaveTheTarget) {
  struct Case {
    const char* name;
    QByteArray input;  // in.csv, or in.jsonl when it starts with '{'
    QStringList options;
    const char* message;
  };
  const Case cases[] = {
      {"out of range", "n\n1\n300\n", {"--field", "n:Byte"}, "value out of range for Byte (300) at line 1, column 'n'"},
      {"not a number", "n\nabc\n", {"--field", "n:Int32"}, "for Int32 (abc) at line 0, column 'n'"},
      {"too long", "s\nabc\n", {"--field", "s:V_String:2"}, "for V_String (abc) at line 0, column 's'"},
      {"bad date", "d\n2023-02-29\n", {"--field", "d:Date"}, "for Date (2023-02-29) at line 0, column 'd'"},
      {"bad geometry", "{\"g\":{\"type\":\"Point\"}}\n", {"--field", "g:SpatialObj"}, "column 'g'"},
      {"missing column", "a\n1\n", {"--field", "b:Int32"}, "'b'"},
      {"csv error", "n\n1\n2,3\n", {"--field", "n:Int32"}, "record 3: 2 fields where the header has 1"},
      {"jsonl error", "{\"n\":1}\n{\"n\":2\n", {"--field", "n:Int32"}, "line 2: "},
      {"new jsonl key", "{\"n\":1}\n{\"m\":2}\n", {}, "the key 'm' is not among the first object's keys"},
      {"jsonl kind", "{\"n\":1}\n{\"n\":\"x\"}\n", {}, "line 2: the column 'n' holds numbers (as in the first object), not x"},
      {"jsonl big integer", "{\"n\":1}\n{\"n\":9007199254740993}\n", {}, "is an integer beyond 2^53"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case keeps one case's leftovers from showing up in the next.
    QTemporaryDir dir;
    const bool jsonl = c.input.startsWith('{');
    const QString in = dir.filePath(jsonl ? "in.jsonl" : "in.csv"), out = dir.filePath("out.yxdb");
    ASSERT_TRUE(writeFile(in, c.input));
    ASSERT_TRUE(writeFile(out, "earlier"));
    Result r = run(QStringList{"write", in, "-o", out} + c.options);
    // Bad data exits with 1, whereas wrong usage exits with 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("columns changed")) << r.err.toStdString();
    EXPECT_EQ(readFile(out), "earlier");
    EXPECT_EQ(otherEntries(dir.path(), {QFileInfo(in).fileName(), "out.yxdb"}), QStringList());
  }
}

TEST(Write, UsageErrors) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("in.csv");
  ASSERT_TRUE(writeFile(csv, "a\n1\n"));
  // Each command line must be refused with a message containing the given text. The last one names
  // the input as its own target.
  const struct {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"write", csv}, "-o OUT.yxdb"},
      {{"write", csv, "--infer", "--field", "a:Int32", "-o", "x.yxdb"}, "one way"},
      {{"write", csv, "--field", "a:int", "-o", "x.yxdb"}, "NAME:TYPE[:SIZE[:SCALE]]"},
      {{"write", csv, "--field", "a:Int32:x", "-o", "x.yxdb"}, "whole numbers"},
      {{"write", csv, "--format", "csv", "-o", "x.yxdb"}, "writes .yxdb files only"},
      {{"write", csv, "-o", csv}, "is the input"},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
  }
  // Several CSV files: appended with the same header, else a usage error before anything is written.
  const QString other = dir.filePath("other.csv"), same = dir.filePath("same.csv"), out = dir.filePath("out.yxdb");
  ASSERT_TRUE(writeFile(other, "b\n2\n"));
  ASSERT_TRUE(writeFile(same, "a\n3\n"));
  Result r = run({"write", csv, other, "-o", out});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("(column 1 is 'a' here, 'b' there)")) << r.err.toStdString();
  // The target did not exist before, so its absence shows that headers are compared before any
  // output file is created.
  EXPECT_FALSE(QFile::exists(out));
  r = run({"write", csv, same, "--field", "a:Int32", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(run({"yxdb", out, "--format", "jsonl"}).out, "{\"a\":1}\n{\"a\":3}\n");

  Result help = run({"write", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.contains("--infer"));
}

TEST(Write, AnInterruptLeavesTheTargetAsItWas) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out.yxdb");
  ASSERT_TRUE(writeFile(out, "earlier"));
  QProcess p;
  p.start(extraioPath, {"write", "-", "-o", out, "--field", "a:Int32"});
  ASSERT_TRUE(p.waitForStarted());
  QByteArray rows = "a\n";
  for (int i = 0; i < 5000; ++i) rows += QByteArray::number(i) + "\n";
  p.write(rows);  // standard input stays open: the run waits for more (woken when interrupted)
  // Hands the rows to the pipe, and the pause after it gives the program time to read them, so
  // that the signal arrives during the write and not before it.
  p.waitForBytesWritten();
  QThread::msleep(300);
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished());
  // QProcess reports CrashExit on Unix when a signal ended the process, so the program must die
  // from SIGTERM and not turn it into an ordinary exit code.
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(readFile(out), "earlier");
  // Any temporary file must be gone by the time the process ends, even though a signal ends it.
  EXPECT_EQ(otherEntries(dir.path(), {"out.yxdb"}), QStringList());
}

}  // namespace

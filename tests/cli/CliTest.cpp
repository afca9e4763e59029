// extraio as a subprocess: each subcommand and format on small .yxdb files and certificates, CSV
// quoting, missing against empty values, exit statuses, partial output of a failing run, several
// files with --jobs, --xml round trips, --help and --version.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <unistd.h>

#include "tests/cli/ProgramRun.h"
#include "tests/cli/TestFiles.h"
#include "tests/support/YxdbWriter.h"

namespace {

const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");
const QString certData = QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data");

Result run(const QStringList& args, const QString& dir = QString()) { return runProgram(extraioPath, args, dir); }

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Values that every format must keep apart or escape.
YxdbWriter trickyTable() {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"name", "V_WString"}, {"score", "Double"}, {"flag", "Bool"}});
  auto row = [&](qint64 id, YxdbValue name, YxdbValue score, YxdbValue flag) {
    w.addRecord({YxdbValue::integer(id), name, score, flag});
  };
  row(1, YxdbValue::text("plain"), YxdbValue::number(1.5), YxdbValue::boolean(true));
  row(2, YxdbValue::text("a,b"), YxdbValue::number(nan), YxdbValue::boolean(false));
  row(3, YxdbValue::text("say \"hi\""), YxdbValue::number(inf), YxdbValue::missing());
  row(4, YxdbValue::text("line\nbreak\r"), YxdbValue::number(-inf), YxdbValue::boolean(true));
  row(5, YxdbValue::text(" lead"), YxdbValue::number(0.1), YxdbValue::boolean(false));
  row(6, YxdbValue::text(""), YxdbValue::missing(), YxdbValue::boolean(true));
  row(7, YxdbValue::missing(), YxdbValue::number(1e300), YxdbValue::boolean(true));
  row(8, YxdbValue::text("tab\there \\"), YxdbValue::number(-0.0), YxdbValue::boolean(true));
  row(9, YxdbValue::text(QString::fromUtf8("\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80")),
      YxdbValue::number(123456789.125), YxdbValue::boolean(false));
  return w;
}

const char trickyCsv[] =
    "id,name,score,flag\n"
    "1,plain,1.5,1\n"
    "2,\"a,b\",NaN,0\n"
    "3,\"say \"\"hi\"\"\",Infinity,\n"
    "4,\"line\nbreak\r\",-Infinity,1\n"
    "5,\" lead\",0.1,0\n"
    "6,\"\",,1\n"
    "7,,1e+300,1\n"
    "8,tab\there \\,-0,1\n"
    "9,\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80,123456789.125,0\n";

const char trickyTsv[] =
    "id\tname\tscore\tflag\n"
    "1\tplain\t1.5\t1\n"
    "2\ta,b\tNaN\t0\n"
    "3\tsay \"hi\"\tInfinity\t\n"
    "4\tline\\nbreak\\r\t-Infinity\t1\n"
    "5\t lead\t0.1\t0\n"
    "6\t\"\"\t\t1\n"
    "7\t\t1e+300\t1\n"
    "8\ttab\\there \\\\\t-0\t1\n"
    "9\t\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\t123456789.125\t0\n";

const char trickyJsonl[] =
    "{\"id\":1,\"name\":\"plain\",\"score\":1.5,\"flag\":1}\n"
    "{\"id\":2,\"name\":\"a,b\",\"score\":\"NaN\",\"flag\":0}\n"
    "{\"id\":3,\"name\":\"say \\\"hi\\\"\",\"score\":\"Infinity\",\"flag\":null}\n"
    "{\"id\":4,\"name\":\"line\\nbreak\\r\",\"score\":\"-Infinity\",\"flag\":1}\n"
    "{\"id\":5,\"name\":\" lead\",\"score\":0.1,\"flag\":0}\n"
    "{\"id\":6,\"name\":\"\",\"score\":null,\"flag\":1}\n"
    "{\"id\":7,\"name\":null,\"score\":1e+300,\"flag\":1}\n"
    "{\"id\":8,\"name\":\"tab\\there \\\\\",\"score\":-0,\"flag\":1}\n"
    "{\"id\":9,\"name\":\"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\",\"score\":123456789.125,\"flag\":0}\n";

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
    tricky = path("tricky.yxdb");
    ASSERT_TRUE(trickyTable().writeFile(tricky));
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  // A small table of n rows: id Int32, word V_String.
  QString smallFile(const QString& name, int n, int offset = 0) {
    YxdbWriter w;
    w.setFields({{"id", "Int32"}, {"word", "V_String"}});
    for (int i = 0; i < n; ++i)
      w.addRecord({YxdbValue::integer(offset + i), YxdbValue::text(QString("w%1").arg(offset + i))});
    QString p = path(name);
    EXPECT_TRUE(w.writeFile(p));
    return p;
  }

  QTemporaryDir dir;
  QString tricky;
};

TEST_F(CliTest, YxdbWritesEachFormat) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {{"csv", trickyCsv}, {"tsv", trickyTsv}, {"jsonl", trickyJsonl}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Result r = run({"yxdb", tricky, "--format", c.format});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.err, QByteArray());
    EXPECT_EQ(r.out, QByteArray(c.expected));
  }
  // CSV is the default format.
  EXPECT_EQ(run({"yxdb", tricky}).out, QByteArray(trickyCsv));
}

TEST_F(CliTest, OutputFileAndRelativeInput) {
  Result r = run({"yxdb", "tricky.yxdb", "-o", "out.jsonl", "--format", "jsonl"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err.constData();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(readFile(path("out.jsonl")), QByteArray(trickyJsonl));
}

TEST_F(CliTest, RepeatedColumnNamesGetNumberedKeys) {
  YxdbWriter w;
  w.setFields({{"x", "Int32"}, {"x", "Int32"}, {"x_2", "Int32"}, {"x", "Int32"}});
  w.addRecord({YxdbValue::integer(1), YxdbValue::integer(2), YxdbValue::integer(3), YxdbValue::integer(4)});
  ASSERT_TRUE(w.writeFile(path("dup.yxdb")));
  Result r = run({"yxdb", path("dup.yxdb"), "--format", "jsonl"});
  EXPECT_EQ(r.status, 0) << r.err.constData();
  EXPECT_EQ(r.out, QByteArray("{\"x\":1,\"x_3\":2,\"x_2\":3,\"x_4\":4}\n"));
  // CSV keeps the names as they are.
  EXPECT_EQ(run({"yxdb", path("dup.yxdb")}).out, QByteArray("x,x,x_2,x\n1,2,3,4\n"));
}

TEST_F(CliTest, ValueLargerThanTheOutputBuffer) {
  // 700,000 units of three UTF-8 bytes each: 2.1 MB in one cell, twice the output buffer.
  QString big(700000, QChar(0x20AC));
  big[0] = QLatin1Char('"');
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"text", "V_WString"}});
  w.addRecord({YxdbValue::integer(1), YxdbValue::text(big)});
  w.addRecord({YxdbValue::integer(2), YxdbValue::text("after")});
  ASSERT_TRUE(w.writeFile(path("big.yxdb")));
  QByteArray utf8 = big.mid(1).toUtf8();
  Result csv = run({"yxdb", path("big.yxdb")});
  EXPECT_EQ(csv.status, 0) << csv.err.constData();
  EXPECT_EQ(csv.out, "id,text\n1,\"\"\"" + utf8 + "\"\n2,after\n");
  Result jsonl = run({"yxdb", path("big.yxdb"), "--format", "jsonl"});
  EXPECT_EQ(jsonl.out, "{\"id\":1,\"text\":\"\\\"" + utf8 + "\"}\n{\"id\":2,\"text\":\"after\"}\n");
}

// CSV records end in LF unless --crlf asks for RFC 4180's CRLF; a line end inside a value stays
// as it is.
TEST_F(CliTest, CsvLineEnds) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"text", "V_String"}});
  w.addRecord({YxdbValue::integer(1), YxdbValue::text("a\nb")});
  w.addRecord({YxdbValue::integer(2), YxdbValue::missing()});
  ASSERT_TRUE(w.writeFile(path("ends.yxdb")));
  EXPECT_EQ(run({"yxdb", path("ends.yxdb")}).out, QByteArray("id,text\n1,\"a\nb\"\n2,\n"));
  Result crlf = run({"yxdb", path("ends.yxdb"), "--crlf"});
  EXPECT_EQ(crlf.status, 0) << crlf.err.constData();
  EXPECT_EQ(crlf.out, QByteArray("id,text\r\n1,\"a\nb\"\r\n2,\r\n"));
  EXPECT_EQ(run({"yxdb", path("ends.yxdb"), "--crlf", "--columns", "text"}).out,
            QByteArray("text\r\n\"a\nb\"\r\n\"\"\r\n"));
}

// In a CSV table of one column a missing value is written "" like an empty text, so that no
// record is an empty line, which CSV readers skip.
TEST_F(CliTest, OneColumnCsvWritesMissingAsQuotes) {
  struct Case {
    const char* type;
    YxdbValue value;
    const char* expected;
  } cases[] = {
      {"V_String", YxdbValue::text("x"), "v\nx\n\"\"\n"},
      {"V_String", YxdbValue::text(""), "v\n\"\"\n\"\"\n"},
      {"Int32", YxdbValue::integer(7), "v\n7\n\"\"\n"},
      {"Double", YxdbValue::number(0.5), "v\n0.5\n\"\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    YxdbWriter w;
    w.setFields({{"v", c.type}});
    w.addRecord({c.value});
    w.addRecord({YxdbValue::missing()});
    ASSERT_TRUE(w.writeFile(path("one.yxdb")));
    Result r = run({"yxdb", path("one.yxdb")});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray(c.expected));
  }
  // The same for one column chosen from several; with two columns a missing value stays empty.
  EXPECT_EQ(run({"yxdb", tricky, "--columns", "flag"}).out, QByteArray("flag\n1\n0\n\"\"\n1\n0\n1\n1\n1\n0\n"));
  EXPECT_EQ(run({"yxdb", tricky, "--columns", "flag,id"}).out.split('\n')[3], QByteArray(",3"));
}

// --columns writes the named columns in its order, in every format; a name the rows do not have
// is a usage error that lists the columns there are, and nothing is written.
TEST_F(CliTest, ColumnsSelectAndOrder) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"csv", "score,id\n1.5,1\nNaN,2\n"},
      {"tsv", "score\tid\n1.5\t1\nNaN\t2\n"},
      {"jsonl", "{\"score\":1.5,\"id\":1}\n{\"score\":\"NaN\",\"id\":2}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Result r = run({"yxdb", tricky, "--columns", "score,id", "--format", c.format});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith(c.expected)) << r.out.constData();
  }
  // A column named twice is written twice (JSON keys stay apart).
  EXPECT_TRUE(run({"yxdb", tricky, "--columns", "id,id", "--format", "jsonl"}).out.startsWith("{\"id\":1,\"id_2\":1}\n"));

  const QByteArray unknown =
      "extraio: --columns names 'nope', which is not a column (the columns are: id, word). "
      "Try 'extraio yxdb --help'.\n";
  QString a = smallFile("a.yxdb", 3), b = smallFile("b.yxdb", 2), empty = smallFile("empty.yxdb", 0);
  for (const QStringList& files : {QStringList{a}, QStringList{empty}, QStringList{a, b}}) {
    SCOPED_TRACE(files.join(' ').toStdString());
    Result r = run(QStringList{"yxdb"} + files + QStringList{"--columns", "id,nope", "--jobs", "2"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(r.err, unknown);
  }
  // Nor is a target touched: an earlier file stays as it was, a directory gets no file. A file
  // that lacks the name stops the files after it too, though they have it.
  ASSERT_TRUE(writeFile(path("out.csv"), "earlier"));
  EXPECT_EQ(run({"yxdb", a, "--columns", "nope", "-o", path("out.csv")}).status, 2);
  EXPECT_EQ(readFile(path("out.csv")), QByteArray("earlier"));
  EXPECT_EQ(run({"yxdb", a, b, "--columns", "nope", "-o", path("dir") + "/"}).status, 2);
  EXPECT_EQ(QDir(path("dir")).entryList(QDir::Files | QDir::Hidden), QStringList());
  for (const QStringList& out : {QStringList{"-o", path("dir") + "/"}, QStringList()}) {
    Result r = run(QStringList{"yxdb", tricky, a, b, "--columns", "word", "--jobs", "1"} + out);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
  }
  EXPECT_EQ(QDir(path("dir")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(CliTest, EmptyTableGivesHeaderOnly) {
  QString empty = smallFile("empty.yxdb", 0);
  EXPECT_EQ(run({"yxdb", empty}).out, QByteArray("id,word\n"));
  EXPECT_EQ(run({"yxdb", empty, "--format", "jsonl"}).out, QByteArray());
}

// A missing input is one line, the system's reason; the action does not run.
TEST_F(CliTest, MissingFileIsOneLine) {
  Result r = run({"yxdb", "nope.yxdb"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.isEmpty());
  QString name = path("nope.yxdb");
  EXPECT_EQ(r.err, ("extraio: '" + name + "': No such file or directory\n").toUtf8());
}

// An input that cannot be read: extraio says why in one line and does not run the action; a
// directory is refused the same way.
// The tests run as root, who reads every file, so the unreadable path lies below a regular file.
TEST_F(CliTest, UnreadableInputsSayWhy) {
  ASSERT_TRUE(writeFile(path("plain.txt"), "x"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  const QString below = path("plain.txt/f.yxdb"), folder = path("folder");
  ASSERT_TRUE(writeFile(path("element.xml"), ("<ReadAlteryx name='yxdb' fileName='" + below + "'/>").toUtf8()));
  struct Case {
    QStringList args;
    QString expected;
  } cases[] = {
      {{"yxdb", below}, "extraio: '" + below + "': Not a directory\n"},
      {{"yxdb", "folder"}, "extraio: '" + folder + "' is a directory\n"},
      {{"cert", below}, "extraio: '" + below + "': Not a directory\n"},
      {{"cert", "folder"}, "extraio: '" + folder + "' is a directory\n"},
      {{"run", "folder"}, "extraio: '" + folder + "' is a directory\n"},
      {{"run", "element.xml"}, "extraio: '" + below + "': Not a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(QString::fromUtf8(r.err), c.expected);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
  }
}

TEST_F(CliTest, FileWithoutReadPermission) {
  if (geteuid() == 0) GTEST_SKIP() << "run as root, who may read a file of mode 000";
  QString locked = smallFile("locked.yxdb", 1);
  ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::Permissions()));
  Result r = run({"yxdb", locked});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.startsWith(("extraio: '" + locked + "': Permission denied\n").toUtf8())) << r.err.constData();
}

TEST_F(CliTest, FailingRunWritesTheRowsBeforeTheFailure) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"word", "V_String"}});
  for (int i = 0; i < 3; ++i) w.addRecord({YxdbValue::integer(i), YxdbValue::text("w")});
  w.setRecordCountOverride(5);  // the data ends after three records
  ASSERT_TRUE(w.writeFile(path("short.yxdb")));
  Result r = run({"yxdb", path("short.yxdb")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, QByteArray("id,word\n0,w\n1,w\n2,w\n"));
  ASSERT_FALSE(r.err.isEmpty());
  EXPECT_TRUE(r.err.startsWith("extraio: ")) << r.err.constData();
  EXPECT_TRUE(r.err.endsWith("\n"));
}

TEST_F(CliTest, LimitStopsEachFileAfterItsRows) {
  // Three good records, then the data ends although the header promises five: a run that read on
  // would fail there.
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"word", "V_String"}});
  for (int i = 0; i < 3; ++i) w.addRecord({YxdbValue::integer(i), YxdbValue::text("w")});
  w.setRecordCountOverride(5);
  ASSERT_TRUE(w.writeFile(path("short.yxdb")));
  const QString good = smallFile("good.yxdb", 3);
  struct Case {
    QString file;
    const char* limit;
    int status;
    const char* out;
  } cases[] = {
      {path("short.yxdb"), "0", 0, "id,word\n"},
      {path("short.yxdb"), "1", 0, "id,word\n0,w\n"},
      {path("short.yxdb"), "3", 0, "id,word\n0,w\n1,w\n2,w\n"},
      {path("short.yxdb"), "4", 1, "id,word\n0,w\n1,w\n2,w\n"},
      {good, "3", 0, "id,word\n0,w0\n1,w1\n2,w2\n"},
      {good, "1000", 0, "id,word\n0,w0\n1,w1\n2,w2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 --limit %2").arg(QFileInfo(c.file).fileName(), c.limit).toStdString());
    Result r = run({"yxdb", c.file, "--limit", c.limit});
    EXPECT_EQ(r.status, c.status) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray(c.out));
    EXPECT_EQ(r.err.isEmpty(), c.status == 0) << r.err.constData();
  }
  // Per file, also with field rows; JSON Lines of a limit of 0 is empty.
  Result two = run({"yxdb", good, smallFile("more.yxdb", 5, 10), "--limit", "2", "--jobs", "2"});
  EXPECT_EQ(two.out, QByteArray("id,word\n0,w0\n1,w1\nid,word\n10,w10\n11,w11\n"));
  EXPECT_EQ(run({"yxdb", good, "--schema", "--limit", "1", "--format", "tsv"}).out,
            QByteArray("Position\tName\tType\tSize\tScale\tSource\tDescription\tRecords\n"
                       "1\tid\tInt32\t\t\t\t\t3\n"));
  EXPECT_EQ(run({"yxdb", good, "--limit", "0", "--format", "jsonl"}).out, QByteArray());
  for (const char* bad : {"-1", "x", ""}) EXPECT_EQ(run({"yxdb", good, "--limit", bad}).status, 2) << bad;
}

TEST_F(CliTest, ExactKeepsInt64AndDecimalDigits) {
  YxdbWriter w;
  w.setFields({{"id", "Int64"}, {"amount", "FixedDecimal", 19, 2}, {"ratio", "Float"}, {"share", "Double"}});
  w.addRecord({YxdbValue::integer(9223372036854775807LL), YxdbValue::latin1("1234567890123456.89"),
               YxdbValue::number(0.1), YxdbValue::number(0.1)});
  w.addRecord({YxdbValue::integer(-9007199254740993LL), YxdbValue::latin1("-00.50"), YxdbValue::missing(),
               YxdbValue::missing()});
  w.addRecord({YxdbValue::missing(), YxdbValue::missing(), YxdbValue::number(1e-45), YxdbValue::number(2.5)});
  ASSERT_TRUE(w.writeFile(path("exact.yxdb")));
  struct Case {
    QStringList flags;
    const char* out;
  } cases[] = {
      // A FixedDecimal is a JSON number of its digits: leading zeros dropped, trailing kept.
      {{"--exact", "--format", "jsonl"},
       "{\"id\":9223372036854775807,\"amount\":1234567890123456.89,\"ratio\":0.1,\"share\":0.1}\n"
       "{\"id\":-9007199254740993,\"amount\":-0.50,\"ratio\":null,\"share\":null}\n"
       "{\"id\":null,\"amount\":null,\"ratio\":1e-45,\"share\":2.5}\n"},
      // Exact is the default.
      {{"--format", "jsonl"},
       "{\"id\":9223372036854775807,\"amount\":1234567890123456.89,\"ratio\":0.1,\"share\":0.1}\n"
       "{\"id\":-9007199254740993,\"amount\":-0.50,\"ratio\":null,\"share\":null}\n"
       "{\"id\":null,\"amount\":null,\"ratio\":1e-45,\"share\":2.5}\n"},
      {{},
       "id,amount,ratio,share\n9223372036854775807,1234567890123456.89,0.1,0.1\n"
       "-9007199254740993,-00.50,,\n,,1e-45,2.5\n"},
      {{"--exact"},
       "id,amount,ratio,share\n9223372036854775807,1234567890123456.89,0.1,0.1\n"
       "-9007199254740993,-00.50,,\n,,1e-45,2.5\n"},
      // The kinds follow the columns that --columns picks.
      {{"--exact", "--columns", "ratio,id", "--format", "jsonl"},
       "{\"ratio\":0.1,\"id\":9223372036854775807}\n{\"ratio\":null,\"id\":-9007199254740993}\n"
       "{\"ratio\":1e-45,\"id\":null}\n"},
      // With --no-exact the values go through a double, as they did before exact was the default.
      {{"--no-exact", "--format", "jsonl"},
       "{\"id\":9223372036854775808,\"amount\":1234567890123457,\"ratio\":0.1,\"share\":0.1}\n"
       "{\"id\":-9007199254740992,\"amount\":-0.5,\"ratio\":null,\"share\":null}\n"
       "{\"id\":null,\"amount\":null,\"ratio\":1e-45,\"share\":2.5}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.join(' ').toStdString());
    Result r = run(QStringList{"yxdb", path("exact.yxdb")} + c.flags);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out, QByteArray(c.out)) << r.out.constData();
  }
  // extraio run knows no field kinds: the exact digits are a text like any other.
  Result element = run({"run", "<ReadAlteryx name='r' fileName='" + path("exact.yxdb") +
                                   "' exactInt64='1'/>", "--format", "jsonl", "--columns", "id"});
  EXPECT_EQ(element.out, QByteArray("{\"id\":\"9223372036854775807\"}\n{\"id\":\"-9007199254740993\"}\n"
                                    "{\"id\":null}\n"));
}

// A negative record count is no count a file can have: its records cannot be read, its fields
// are listed all the same.
TEST_F(CliTest, NegativeRecordCountListsFieldsAndFailsRecords) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"word", "V_String", 10}});
  w.addRecord({YxdbValue::integer(1), YxdbValue::text("w")});
  w.setRecordCountOverride(-2);
  ASSERT_TRUE(w.writeFile(path("negative.yxdb")));
  Result fields = run({"yxdb", path("negative.yxdb"), "--schema"});
  EXPECT_EQ(fields.status, 0) << fields.err.constData();
  EXPECT_EQ(fields.out, QByteArray("Position,Name,Type,Size,Scale,Source,Description,Records\n"
                                   "1,id,Int32,,,,,\n2,word,V_String,10,,,,\n"));
  EXPECT_TRUE(fields.err.isEmpty()) << fields.err.constData();
  for (const char* limit : {"1", "0"}) {
    Result records = run({"yxdb", path("negative.yxdb"), "--limit", limit});
    EXPECT_EQ(records.status, 1);
    EXPECT_TRUE(records.out.isEmpty());
    EXPECT_EQ(records.err, ("extraio: Error: invalid record count (-2) in file '" + path("negative.yxdb") + "'\n").toUtf8());
  }
}

TEST_F(CliTest, E2FileIsNamed) {
  QByteArray bytes = "Alteryx e2 Database file";
  bytes += QByteArray(600, '\0');
  ASSERT_TRUE(writeFile(path("new.yxdb"), bytes));
  for (const QStringList& flags : {QStringList(), QStringList{"--schema"}}) {
    Result r = run(QStringList{"yxdb", path("new.yxdb")} + flags);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, ("extraio: File '" + path("new.yxdb") +
                      "' is in a version of the e2 .yxdb layout that this reader does not read\n").toUtf8());
  }
}

TEST_F(CliTest, UsageErrorsExitTwoWithOneLineHint) {
  const QStringList cases[] = {
      {},
      {"frobnicate"},
      {"--frobnicate"},
      {"yxdb"},
      {"yxdb", "f.yxdb", "--bogus"},
      {"yxdb", "f.yxdb", "--format"},
      {"yxdb", "f.yxdb", "--format", "xml"},
      {"yxdb", "f.yxdb", "--jobs", "0"},
      {"yxdb", "f.yxdb", "--jobs", "many"},
      {"cert"},
      {"cert", "a.csv", "b.pem"},
      {"cert", "a.pem", "--certificates", "-1"},
      {"yxdb", ""},
      {"cert", ""},
      {"run", ""},
      {"yxdb", "f.yxdb", "-o", ""},
      {"cert", "a.pem", "--certificates", "99999999999"},
      {"yxdb", "f.yxdb", "-quiett"},
      {"yxdb", "f.yxdb", "--crlf", "--format", "tsv"},
      {"yxdb", "f.yxdb", "--crlf", "-o", "f.db"},
      {"yxdb", "f.yxdb", "--columns", "a,,b"},
      {"yxdb", "-f.yxdb"},
      {"run"},
      {"run", "<ReadAlteryx fileName='x'/>", "--input", "in.csv"},
      {"yxdb", "f.yxdb", "--geometry", "Shape"},
      {"yxdb", "f.yxdb", "--schema", "--format", "geojson"},
      {"yxdb", "f.yxdb", "-o", "x.tsv", "--crlf"},
      {"cert", "a.pem", "--format", "geojson"},
      {"cert", "a.pem", "-o", "a.geojson"},
      {"run", "<ReadAlteryx fileName='x'/>", "--format", "geojson"},
      {"cert", "a.pem", "--expand"},                     // --expand needs --pkcs7
      {"cert", "a.pem", "--pkcs7", "--expand", "--xml"},  // two actions, no one element
      {"cert", "a.pem", "--pkcs7", "--extra-fields"},     // the facts are columns of --expand only
      {"cert", "a.pem", "--pkcs7", "--extra-fields", "--xml"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    Result r = run(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith("extraio: ")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Try 'extraio")) << r.err.constData();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
  }
}

// A single dash starts a long option ("-output" is "--output"), never a cluster of one-letter
// options; an input whose name starts with a dash comes after "--".
TEST_F(CliTest, SingleDashWordsAreLongOptions) {
  Result spelled = run({"yxdb", "tricky.yxdb", "-output", "x.tsv", "-format", "tsv", "-quiet"}, dir.path());
  EXPECT_EQ(spelled.status, 0) << spelled.err.constData();
  EXPECT_EQ(readFile(path("x.tsv")), QByteArray(trickyTsv));
  EXPECT_FALSE(QFileInfo::exists(path("utput")));
  EXPECT_FALSE(QFileInfo::exists(path("x.tsv/tricky.csv")));

  ASSERT_TRUE(QFile::copy(tricky, path("-dash.yxdb")));
  Result dashed = run({"yxdb", "--format", "tsv", "--", "-dash.yxdb"}, dir.path());
  EXPECT_EQ(dashed.status, 0) << dashed.err.constData();
  EXPECT_EQ(dashed.out, QByteArray(trickyTsv));

  struct Case {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"yxdb", "tricky.yxdb", "-quiett"},
       "extraio: Unknown option '-quiett': did you mean --quiet? Try 'extraio yxdb --help'.\n"},
      {{"yxdb", "-dash.yxdb"}, "extraio: Unknown option '-dash.yxdb'. Try 'extraio yxdb --help'.\n"},
      {{"cert", "a.pem", "--certificates", "99999999999"},
       "extraio: --certificates needs a whole number from 0 to 2147483647, not '99999999999'. "
       "Try 'extraio cert --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, QByteArray(c.message));
  }
}

TEST_F(CliTest, HelpAndVersion) {
  Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"yxdb FILE...", "cert INPUT...", "run ELEMENT", "--version"})
    EXPECT_TRUE(help.out.contains(word)) << word;
  struct Case {
    const char* command;
    const char* option;
  } cases[] = {{"yxdb", "--int64-to-key"}, {"yxdb", "--jobs N"},       {"cert", "--certificates N"},
               {"cert", "--full-pem"},     {"run", "--input INPUT.csv"}, {"run", "--format csv|tsv|jsonl"}};
  for (const Case& c : cases) {
    Result r = run({c.command, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains(c.option)) << c.command << " " << c.option;
  }
  // --version also after a subcommand, with or without other arguments.
  for (const QStringList& args : {QStringList{"--version"}, QStringList{"-version"}, QStringList{"yxdb", "--version"},
                                  QStringList{"cert", "a.pem", "--version"}, QStringList{"run", "-version"}}) {
    Result version = run(args);
    EXPECT_EQ(version.status, 0) << args.join(' ').toStdString();
    EXPECT_EQ(version.out, QByteArray("extraio 3.03\n")) << args.join(' ').toStdString();
  }
}

TEST_F(CliTest, SeveralFilesWithJobs) {
  QStringList files;
  QList<QByteArray> alone;
  for (int i = 0; i < 4; ++i) {
    files << smallFile(QString("part%1.yxdb").arg(i), 200 + i * 50, i * 1000);
    alone << run({"yxdb", files.last()}).out;
  }
  Result r = run(QStringList{"yxdb"} + files + QStringList{"--jobs", "2", "-o", path("out") + "/"});
  EXPECT_EQ(r.status, 0) << r.err.constData();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(readFile(path(QString("out/part%1.csv").arg(i))), alone[i]) << i;

  // To standard output the files come one after the other, in the order given.
  Result stdoutRun = run(QStringList{"yxdb"} + files + QStringList{"--jobs", "3"});
  EXPECT_EQ(stdoutRun.status, 0) << stdoutRun.err.constData();
  EXPECT_EQ(stdoutRun.out, alone[0] + alone[1] + alone[2] + alone[3]);

  // One missing file fails the whole command; the others are still written.
  Result partly = run({"yxdb", files[0], path("gone.yxdb"), files[1], "--jobs", "2", "-o", path("out2") + "/",
                       "--format", "tsv"});
  EXPECT_EQ(partly.status, 1);
  EXPECT_TRUE(partly.err.contains("'" + path("gone.yxdb").toUtf8() + "': No such file or directory"));
  EXPECT_TRUE(QFile::exists(path("out2/part0.tsv")));
  EXPECT_TRUE(QFile::exists(path("out2/part1.tsv")));
}

// The progress line is drawn on stderr when it is a terminal and the rows do not go to that same
// terminal. Each run is held up for 1.5 s, longer than the progress line waits: by a FIFO that
// is read late, or by a reader of the terminal that starts late (the rows fill its buffers).
TEST_F(CliTest, ProgressOnlyWhenRowsGoElsewhere) {
  if (QStandardPaths::findExecutable("script").isEmpty() || QStandardPaths::findExecutable("mkfifo").isEmpty())
    GTEST_SKIP() << "script (util-linux) or mkfifo not found: no pseudo-terminal to run under";
  QString file = smallFile("many.yxdb", 50000);
  QByteArray rows = run({"yxdb", file}).out;
  // Opens the FIFO at once but reads it only after 1.5 s: the writer blocks once it is full.
  const QString late = "(exec 3< \"$FIFO\"; sleep 1.5; cat <&3 > \"$ROWS\") & ";
  struct Case {
    QString shell;
    bool progress;
  } cases[] = {
      {late + "script -qec '\"$EXTRAIO\" yxdb \"$FILE\" -o \"$FIFO\"' /dev/null < /dev/null; wait", true},
      {late + "script -qec '\"$EXTRAIO\" yxdb \"$FILE\" > \"$FIFO\"' /dev/null < /dev/null; wait", true},
      {late + "script -qec '\"$EXTRAIO\" yxdb \"$FILE\" --quiet -o \"$FIFO\"' /dev/null < /dev/null; wait", false},
      {"script -qec '\"$EXTRAIO\" yxdb \"$FILE\"' /dev/null < /dev/null | (sleep 1.5; cat)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shell.toStdString());
    QFile::remove(path("fifo"));
    QFile::remove(path("rows.csv"));
    ASSERT_EQ(QProcess::execute("mkfifo", {path("fifo")}), 0);
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("EXTRAIO", extraioPath);
    env.insert("FILE", file);
    env.insert("FIFO", path("fifo"));
    env.insert("ROWS", path("rows.csv"));
    sh.setProcessEnvironment(env);
    sh.start("sh", {"-c", c.shell});
    ASSERT_TRUE(sh.waitForFinished(60000));
    QByteArray terminal = sh.readAllStandardOutput();
    EXPECT_EQ(terminal.contains("rows/s"), c.progress) << terminal.right(300).constData();
    // The rows are whole wherever they go.
    QByteArray written = c.shell.startsWith("script") ? terminal : readFile(path("rows.csv"));
    EXPECT_EQ(written.replace("\r\n", "\n"), rows);
  }
}

TEST_F(CliTest, XmlShowsTheSettings) {
  struct Case {
    QStringList args;
    const char* attribute;
  } cases[] = {
      {{"yxdb", "f.yxdb", "--int16-to-key"}, "int16ToKey='1'"},
      {{"yxdb", "f.yxdb", "--int32-to-key"}, "int32ToKey='1'"},
      {{"yxdb", "f.yxdb", "--int64-to-key"}, "int64ToKey='1'"},
      {{"yxdb", "f.yxdb", "--blob"}, "doBlob='1'"},
      {{"yxdb", "f.yxdb", "--latin1"}, "encoding='1'"},
      {{"yxdb", "f.yxdb", "--exact", "--latin1", "--spatial", "none", "--blobs", "none"},
       "encoding='1' exactInt64='1' exactDecimal='1'/>"},
      {{"yxdb", "f.yxdb", "--schema", "--no-exact", "--spatial", "none", "--blobs", "none"}, "f.yxdb' fieldInfo='1'/>"},
      // The defaults: Blob and SpatialObj decoded (SpatialObj as GeoJSON), Int64 and decimals exact.
      {{"yxdb", "f.yxdb"}, "f.yxdb' doBlob='1' exactInt64='1' exactDecimal='1' geoJSON='1'/>"},
      {{"yxdb", "it's&<x>.yxdb"}, "it&apos;s&amp;&lt;x&gt;.yxdb'"},
      {{"cert", "--column", "Cert"}, "col='Cert'"},
      {{"cert", "--pkcs7"}, "job='1'"},
      {{"cert", "--certificates", "3"}, "nCertif='3'"},
      {{"cert", "--no-extensions"}, "extractExtension='0'"},
      {{"cert", "--full-pem"}, "addBE='0'"},
      {{"cert", "--prefix", "C_"}, "prefix='C_'"},
      {{"cert", "--extra-fields", "--prefix", "C_"}, "prefix='C_' extraFields='1'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args + QStringList{"--xml"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains(c.attribute)) << r.out.constData();
  }
  Result plain = run({"yxdb", "f.yxdb", "--xml"}, dir.path());
  EXPECT_TRUE(plain.out.startsWith("<ReadAlteryx")) << plain.out.constData();
  EXPECT_TRUE(plain.out.contains(("fileName='" + path("f.yxdb") + "'").toUtf8())) << plain.out.constData();
  EXPECT_FALSE(plain.out.contains("ToKey")) << plain.out.constData();
}

TEST_F(CliTest, RunOfThePrintedElementDoesTheSameJob) {
  Result xml = run({"yxdb", tricky, "--int32-to-key", "--xml"});
  ASSERT_EQ(xml.status, 0) << xml.err.constData();
  QString element = QString::fromUtf8(xml.out);
  for (const char* format : {"csv", "jsonl"}) {
    QByteArray direct = run({"yxdb", tricky, "--int32-to-key", "--format", format}).out;
    EXPECT_EQ(run({"run", element, "--format", format}).out, direct) << format;
  }
  // -o puts the element into a file.
  Result saved = run({"yxdb", tricky, "--int32-to-key", "--xml", "-o", "element.xml"}, dir.path());
  EXPECT_EQ(saved.status, 0) << saved.err.constData();
  EXPECT_EQ(readFile(path("element.xml")), xml.out);
  Result fromFile = run({"run", "element.xml"}, dir.path());
  EXPECT_EQ(fromFile.status, 0) << fromFile.err.constData();
  EXPECT_EQ(fromFile.out, QByteArray(trickyCsv));
  // The element of a run prints back the same.
  EXPECT_EQ(run({"run", "element.xml", "--xml"}, dir.path()).out, xml.out);
}

TEST_F(CliTest, RunRejectsWhatIsNoElementOrNoModule) {
  Result unknown = run({"run", "<Frobnicate fileName='x'/>"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_TRUE(unknown.err.contains("Unknown action 'Frobnicate'")) << unknown.err.constData();
  Result noModule = run({"yxdb", tricky, "--plugin", path("none.so")});
  EXPECT_EQ(noModule.status, 1);
  EXPECT_TRUE(noModule.err.startsWith(("extraio: Could not load the module '" + path("none.so") + "'").toUtf8()))
      << noModule.err.constData();
  Result missing = run({"run", "nothing.xml"}, dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, ("extraio: '" + path("nothing.xml") + "': No such file or directory\n").toUtf8());
}

// A copy of extraio with its host library in a directory of its own: where it finds the module,
// what it says when it finds none, and what it adds when the libcrypto.so.3 beside it does not load.
TEST_F(CliTest, CopiedProgram) {
  const QString bin = QStringLiteral(EXTRAIO_BIN_DIR);
  const QString app = path("app");
  ASSERT_TRUE(QDir().mkpath(app));
  ASSERT_TRUE(QDir().mkpath(path("lib/extraio")));
  ASSERT_TRUE(QFile::copy(bin + "/extraio", app + "/extraio"));
  ASSERT_TRUE(QFile::copy(bin + "/libBrixolanConsoleCore.so", app + "/libBrixolanConsoleCore.so"));
  auto runCopy = [&](const QStringList& args) {
    QProcess p;
    p.start(app + "/extraio", args);
    bool finished = p.waitForFinished(60000);
    return Result{finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                  p.readAllStandardError()};
  };
  const QString module = "/libBrixolanCPluginExtraIO.so";
  Result none = runCopy({"yxdb", tricky});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, ("extraio: Could not find the module: looked for '" + app + module + "' and '" + path("lib/extraio") +
                       module + "'; give its path with --plugin PATH\n")
                          .toUtf8());

  // Found in ../lib/extraio, and beside the program.
  ASSERT_TRUE(QFile::copy(bin + module, path("lib/extraio") + module));
  Result below = runCopy({"yxdb", tricky});
  EXPECT_EQ(below.status, 0) << below.err.constData();
  EXPECT_EQ(below.out, QByteArray(trickyCsv));
  ASSERT_TRUE(QFile::rename(path("lib/extraio") + module, app + module));
  EXPECT_EQ(runCopy({"yxdb", tricky}).out, QByteArray(trickyCsv));

  // No libcrypto.so.3 beside the copy: the action's message alone. One that is no library: the
  // action's message, then the loader's reason.
  const QString pem = certData + "/ca.pem";
  Result missing = runCopy({"cert", pem});
  EXPECT_EQ(missing.status, 1);
  // The action's text opens and ends with a line feed; no line is a bare "extraio: ".
  EXPECT_EQ(missing.err, ("extraio: ERROR: Cannot load/find libcrypto.so.3's:\nI am searching for '" + app +
                          "/libcrypto.so.3'.\nPlease install (or update) Additional Components to access LibCrypto first.\n")
                             .toUtf8());
  EXPECT_FALSE(missing.err.contains("the loader's reason")) << missing.err.constData();
  ASSERT_TRUE(writeFile(app + "/libcrypto.so.3", "not a library\n"));
  Result broken = runCopy({"cert", pem});
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.startsWith(missing.err)) << broken.err.constData();
  EXPECT_TRUE(broken.err.mid(missing.err.size()).startsWith(("extraio: the loader's reason: " + app + "/libcrypto.so.3").toUtf8()))
      << broken.err.constData();
  EXPECT_EQ(broken.err.mid(missing.err.size()).count('\n'), 1) << broken.err.constData();
}

// ---- the real .yxdb files of ../shared

QString fixture(const char* name) { return QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb/") + name; }

// JSON Lines parsed into objects; numbers are compared by value, whatever their text.
QList<QJsonObject> jsonRows(const QByteArray& text) {
  QList<QJsonObject> rows;
  for (const QByteArray& line : text.split('\n'))
    if (!line.isEmpty()) rows.append(QJsonDocument::fromJson(line).object());
  return rows;
}

// The expected files give a Float field's value widened exactly to double (678.9000244140625);
// extraio writes the float's own shortest text (678.9). Both name the same float.
QList<QJsonObject> floatsNarrowed(QList<QJsonObject> rows) {
  for (QJsonObject& row : rows)
    if (row.contains("FloatField")) row["FloatField"] = double(float(row.value("FloatField").toDouble()));
  return rows;
}

TEST(CliFixtures, OutputMatchesTheExpectedFiles) {
  if (!QFile::exists(fixture("EXPECTED.md"))) GTEST_SKIP() << "no fixtures in " EXTRAIO_SHARED_DIR;
  struct Case {
    const char* file;
    QStringList flags;
    const char* expected;
  } cases[] = {
      {"AllNormalFields.yxdb", {}, "AllNormalFields.expected.jsonl"},
      {"AllNormalFields.yxdb", {"--blob", "--latin1"}, "AllNormalFields.expected.jsonl"},
      {"AllNormalFields.yxdb", {"--int16-to-key", "--int32-to-key", "--int64-to-key"},
       "AllNormalFields.int-keys.expected.jsonl"},
      {"TestNewYxdb.yxdb", {"--int32-to-key"}, "TestNewYxdb.expected.jsonl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.flags.join(' ').toStdString());
    Result r = run(QStringList{"yxdb", fixture(c.file), "--format", "jsonl"} + c.flags);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(floatsNarrowed(jsonRows(r.out)), floatsNarrowed(jsonRows(readFile(fixture(c.expected)))));
  }
  // The Float field is written as the 32-bit float it holds, not as its exact widening to double.
  Result r = run({"yxdb", fixture("AllNormalFields.yxdb"), "--format", "jsonl"});
  EXPECT_TRUE(r.out.contains("\"FloatField\":678.9,")) << r.out.constData();
}

TEST(CliFixtures, SchemaListsTheFieldsOfEveryFile) {
  if (!QFile::exists(fixture("EXPECTED.md"))) GTEST_SKIP() << "no fixtures in " EXTRAIO_SHARED_DIR;
  struct Field {
    const char* name;
    const char* type;
    double size;  // 0: none
  };
  struct File {
    const char* name;
    double records;
    std::vector<Field> fields;
  } files[] = {
      {"AllNormalFields.yxdb", 1,
       {{"ByteField", "Byte", 0}, {"BoolField", "Bool", 0}, {"Int16Field", "Int16", 0},
        {"Int32Field", "Int32", 0}, {"Int64Field", "Int64", 0}, {"FixedDecimalField", "FixedDecimal", 19},
        {"FloatField", "Float", 0}, {"DoubleField", "Double", 0}, {"StringField", "String", 64},
        {"WStringField", "WString", 64}, {"V_StringShortField", "V_String", 1000},
        {"V_StringLongField", "V_String", 2147483647}, {"V_WStringShortField", "V_WString", 10},
        {"V_WStringLongField", "V_WString", 1073741823}, {"DateField", "Date", 0},
        {"DateTimeField", "DateTime", 0}}},
      {"TestNewYxdb.yxdb", 3, {{"Field1", "String", 1}, {"Field2", "Byte", 0}}},
      {"TutorialData.yxdb", 8716,
       {{"UserID", "Int32", 0}, {"First", "V_WString", 12}, {"Last", "V_WString", 19},
        {"Prefix", "V_String", 12}, {"Gender", "String", 16}, {"Birth Date", "DateTime", 0},
        {"Registration Date/Time", "DateTime", 0}, {"Email", "V_WString", 35}, {"Country", "String", 2}}},
      {"LotsOfRecords.yxdb", 100000, {{"RowCount", "Int32", 0}}},
      {"VeryLongField.yxdb", 3, {{"Field1", "Byte", 0}, {"Blob", "Blob", 2147483647}}},
  };
  QStringList args{"yxdb"};
  for (const File& f : files) args << fixture(f.name);
  Result r = run(args + QStringList{"--schema", "--format", "jsonl"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // One table per file, in the order of the files.
  QList<QJsonObject> rows = jsonRows(r.out);
  int at = 0;
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    for (size_t i = 0; i < f.fields.size(); ++i, ++at) {
      ASSERT_LT(at, rows.size());
      const QJsonObject& row = rows[at];
      const Field& field = f.fields[i];
      EXPECT_EQ(row.value("Position").toDouble(), double(i + 1));
      EXPECT_EQ(row.value("Name").toString(), QString(field.name));
      EXPECT_EQ(row.value("Type").toString(), QString(field.type)) << field.name;
      if (field.size > 0)
        EXPECT_EQ(row.value("Size").toDouble(), field.size) << field.name;
      else
        EXPECT_TRUE(row.value("Size").isNull()) << field.name;
      EXPECT_EQ(row.value("Records").toDouble(), f.records);
    }
  }
  EXPECT_EQ(at, rows.size());
}

TEST(CliFixtures, ExactKeepsTheStoredDigits) {
  if (!QFile::exists(fixture("EXPECTED.md"))) GTEST_SKIP() << "no fixtures in " EXTRAIO_SHARED_DIR;
  Result r = run({"yxdb", fixture("AllNormalFields.yxdb"), "--exact", "--format", "jsonl"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // The decimal is a JSON number of the stored digits, trailing zeros kept.
  EXPECT_TRUE(r.out.contains("\"Int64Field\":64,\"FixedDecimalField\":123.450000,")) << r.out.constData();
  // Every value is the one expected.
  QList<QJsonObject> rows = floatsNarrowed(jsonRows(r.out));
  QList<QJsonObject> expected = floatsNarrowed(jsonRows(readFile(fixture("AllNormalFields.expected.jsonl"))));
  ASSERT_EQ(rows.size(), 1);
  ASSERT_EQ(expected.size(), 1);
  EXPECT_EQ(rows[0], expected[0]);
}

TEST(CliFixtures, TutorialDataInEveryFormat) {
  if (!QFile::exists(fixture("TutorialData.yxdb"))) GTEST_SKIP() << "no fixtures in " EXTRAIO_SHARED_DIR;
  Result jsonl = run({"yxdb", fixture("TutorialData.yxdb"), "--format", "jsonl"});
  ASSERT_EQ(jsonl.status, 0) << jsonl.err.constData();
  QList<QJsonObject> rows = jsonRows(jsonl.out);
  ASSERT_EQ(rows.size(), 8716);
  double sum = 0;
  for (const QJsonObject& row : rows) sum += row.value("UserID").toDouble();
  EXPECT_EQ(sum, 38851570);
  EXPECT_EQ(rows[31].value("Last").toString(), QString::fromUtf8("Karab\xc3\xb6" "cek"));
  // CSV and TSV: a header and one line per record (no value holds a line end).
  for (const char* format : {"csv", "tsv"}) {
    Result r = run({"yxdb", fixture("TutorialData.yxdb"), "--format", format});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out.count('\n'), 8717) << format;
  }
}

// ---- cert

bool haveOpenssl() { return !QStandardPaths::findExecutable("openssl").isEmpty(); }

QList<QByteArray> csvLines(const QByteArray& out) { return out.split('\n'); }

TEST_F(CliTest, CertOnPemFiles) {
  QString full = certData + "/full.pem", ca = certData + "/ca.pem";
  ASSERT_TRUE(QFile::exists(full)) << qPrintable(full);
  // A PEM file holding two certificates gives two rows, with the File column as given.
  ASSERT_TRUE(writeFile(path("two.pem"), readFile(full) + "\n" + readFile(ca)));
  Result r = run({"cert", "two.pem", ca, "--format", "jsonl"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err.constData();
  QList<QByteArray> lines = r.out.split('\n');
  ASSERT_EQ(lines.size(), 4) << r.out.constData();  // three rows and the final empty piece
  EXPECT_TRUE(lines[0].startsWith("{\"File\":\"two.pem\",\"PEM\":\"MII")) << lines[0].constData();
  EXPECT_TRUE(lines[2].startsWith(("{\"File\":\"" + ca + "\"").toUtf8())) << lines[2].constData();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(lines[i].contains("\"Status\":\"Ok\"")) << lines[i].constData();
    EXPECT_TRUE(lines[i].contains("\"Subject_Alternative_Name\":")) << lines[i].constData();
  }
  EXPECT_TRUE(lines[1].contains("Certtests Root CA")) << lines[1].constData();

  // Without extensions, with a prefix: the header shows the added columns.
  Result header = run({"cert", ca, "--no-extensions", "--prefix", "c_"});
  EXPECT_EQ(csvLines(header.out)[0],
            QByteArray("File,PEM,c_Status,c_Certificate_Serial_Number,c_Subject,c_Issuer,c_NotBefore,"
                       "c_NotAfter,c_Public_Key,c_EMail,c_Purpose"));

  // --extra-fields: the certificate facts after the usual columns; numbers and keys as JSON
  // numbers.
  Result facts = run({"cert", ca, "--no-extensions", "--extra-fields"});
  EXPECT_EQ(csvLines(facts.out)[0],
            QByteArray("File,PEM,Status,Certificate_Serial_Number,Subject,Issuer,NotBefore,NotAfter,"
                       "Public_Key,EMail,Purpose,Version,Signature_Algorithm,Public_Key_Algorithm,"
                       "Public_Key_Bits,Key_Usage,Extended_Key_Usage,Is_CA,Self_Signed,SHA1_Fingerprint,"
                       "SHA256_Fingerprint,Not_Before_UTC,Not_After_UTC,Subject_RFC2253,Issuer_RFC2253"));
  Result factsJson = run({"cert", ca, "--extra-fields", "--format", "jsonl"});
  EXPECT_TRUE(factsJson.out.contains("\"Version\":3,\"Signature_Algorithm\":\"ecdsa-with-SHA256\","
                                     "\"Public_Key_Algorithm\":\"id-ecPublicKey\",\"Public_Key_Bits\":256,"
                                     "\"Key_Usage\":\"critical, Certificate Sign, CRL Sign\","
                                     "\"Extended_Key_Usage\":null,\"Is_CA\":1,\"Self_Signed\":1,"))
      << factsJson.out.constData();
  EXPECT_TRUE(factsJson.out.contains("\"Not_Before_UTC\":\"1999-01-01T00:00:00Z\","
                                     "\"Not_After_UTC\":\"2050-01-01T00:00:00Z\","
                                     "\"Subject_RFC2253\":\"CN=Certtests Root CA,O=Certtests,C=DE\""))
      << factsJson.out.constData();

  // --full-pem hands whole blocks to the action, which then needs no framing of its own.
  Result fullPem = run({"cert", ca, "--full-pem", "--format", "jsonl"});
  EXPECT_EQ(fullPem.status, 0) << fullPem.err.constData();
  EXPECT_TRUE(fullPem.out.contains("\"PEM\":\"-----BEGIN CERTIFICATE-----\\nMII")) << fullPem.out.constData();
  EXPECT_TRUE(fullPem.out.contains("\"Status\":\"Ok\"")) << fullPem.out.constData();
}

TEST_F(CliTest, CertDerFileMatchesItsPem) {
  if (!haveOpenssl()) GTEST_SKIP() << "openssl command not found";
  QString pem = certData + "/full.pem";
  QProcess openssl;
  openssl.start("openssl", {"x509", "-in", pem, "-outform", "DER", "-out", path("full.der")});
  ASSERT_TRUE(openssl.waitForFinished(30000));
  ASSERT_EQ(openssl.exitCode(), 0);
  ASSERT_TRUE(QFile::copy(pem, path("full.pem")));
  Result fromDer = run({"cert", "full.der", "--format", "tsv"}, dir.path());
  Result fromPem = run({"cert", "full.pem", "--format", "tsv"}, dir.path());
  EXPECT_EQ(fromDer.status, 0) << fromDer.err.constData();
  EXPECT_EQ(fromDer.out, QByteArray(fromPem.out).replace("full.pem", "full.der"));
  EXPECT_TRUE(fromDer.out.contains("\tOk\t")) << fromDer.out.constData();
}

TEST_F(CliTest, CertPkcs7Bundles) {
  QString three = certData + "/p7-three.pem";
  Result r = run({"cert", three, "--pkcs7", "--certificates", "2", "--format", "jsonl"});
  EXPECT_EQ(r.status, 0) << r.err.constData();
  EXPECT_TRUE(r.out.contains("\"NCertificate\":3,\"Signature_Certificate_1\":\"MII")) << r.out.constData();
  EXPECT_TRUE(r.out.contains("\"Signature_Certificate_2\":\"MII")) << r.out.constData();
  EXPECT_FALSE(r.out.contains("Signature_Certificate_3"));
  // Certificate mode finds no CERTIFICATE block in a PKCS#7 file.
  Result none = run({"cert", three});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.err.contains("No CERTIFICATE block")) << none.err.constData();
}

// --expand: one row per certificate of every bundle, the PEM column holding the certificate's
// body, Bundle and Index after the input's columns (no prefix), the certificate columns after
// them; rows without a bundle of certificates give no row and one warning counts them.
TEST_F(CliTest, CertPkcs7Expand) {
  auto body = [](const char* file) {
    QList<QByteArray> lines = readFile(certData + "/" + file).trimmed().split('\n');
    return lines.mid(1, lines.size() - 2).join('\n');
  };
  QByteArray input = "id,PEM\r\n"
                     "three,\"" + body("p7-three.pem") + "\"\r\n"
                     "none,\"" + body("p7-nocerts.pem") + "\"\r\n"
                     "certificate,\"" + body("ca.pem") + "\"\r\n"
                     "missing,\r\n"
                     "one,\"" + body("p7-one.pem") + "\"\r\n";
  ASSERT_TRUE(writeFile(path("bundles.csv"), input));
  Result r = run({"cert", "bundles.csv", "--pkcs7", "--expand", "--certificates", "1", "--prefix", "C_",
                  "--extra-fields", "--format", "jsonl"},
                 dir.path());
  EXPECT_EQ(r.status, 0) << r.err.constData();
  EXPECT_EQ(r.err, QByteArray("extraio: Warning: 3 of 5 input rows hold no PKCS#7 bundle with "
                              "certificates; they give no row\n"));
  QList<QJsonObject> rows;
  for (const QByteArray& line : r.out.split('\n'))
    if (!line.isEmpty()) rows << QJsonDocument::fromJson(line).object();
  struct Expected {
    const char* id;
    int bundle, index;
    const char* certificate;  // its body is in PEM
    const char* serial;
  } expected[] = {
      {"three", 1, 1, "full.pem", "80"},
      {"three", 1, 2, "critical.pem", "05"},
      {"three", 1, 3, "ca.pem", "01"},
      {"one", 5, 1, "full.pem", "80"},
  };
  ASSERT_EQ(rows.size(), 4) << r.out.constData();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject& row = rows[i];
    EXPECT_EQ(row.keys().size(), 2 + 2 + 16 + 14);
    EXPECT_EQ(row.value("id").toString(), expected[i].id);
    EXPECT_EQ(row.value("PEM").toString(), QString::fromLatin1(body(expected[i].certificate)));
    EXPECT_EQ(row.value("Bundle").toInt(), expected[i].bundle);
    EXPECT_EQ(row.value("Index").toInt(), expected[i].index);
    EXPECT_EQ(row.value("C_Status").toString(), "Ok");
    EXPECT_EQ(row.value("C_Certificate_Serial_Number").toString(), expected[i].serial);
    EXPECT_TRUE(row.value("C_SHA256_Fingerprint").isString());
  }
  // The columns in order: the input's, Bundle, Index, then the certificate's.
  Result header = run({"cert", "bundles.csv", "--pkcs7", "--expand", "--no-extensions"}, dir.path());
  EXPECT_TRUE(header.out.startsWith("id,PEM,Bundle,Index,Status,Certificate_Serial_Number,")) << header.out.constData();

  // Whole PEM blocks: the bundles are read as such, the certificates as the bodies they give.
  Result whole = run({"cert", certData + "/p7-three.pem", "--pkcs7", "--full-pem", "--expand", "--format", "jsonl"});
  EXPECT_EQ(whole.status, 0) << whole.err.constData();
  EXPECT_EQ(whole.out.count("\"Status\":\"Ok\""), 3) << whole.out.constData();
  EXPECT_TRUE(whole.out.startsWith("{\"File\":\"" + certData.toUtf8() + "/p7-three.pem\",\"PEM\":\"MII"))
      << whole.out.constData();

  // A column that the input lacks is a usage error that names the input's columns.
  Result wrongColumn = run({"cert", "bundles.csv", "--pkcs7", "--expand", "--column", "Bundle"}, dir.path());
  EXPECT_EQ(wrongColumn.status, 2);
  EXPECT_TRUE(wrongColumn.out.isEmpty()) << wrongColumn.out.constData();
  EXPECT_EQ(wrongColumn.err, QByteArray("extraio: --column Bundle: the input has no such column; its columns are: "
                                        "id, PEM. Try 'extraio cert --help'.\n"));

  // PEM files: the bundle number counts within each file.
  Result files = run({"cert", certData + "/p7-one.pem", certData + "/p7-three.pem", "--pkcs7", "--expand",
                      "--no-extensions", "--format", "tsv"});
  EXPECT_EQ(files.status, 0) << files.err.constData();
  EXPECT_TRUE(files.err.isEmpty()) << files.err.constData();
  QList<QByteArray> lines = files.out.split('\n');
  ASSERT_EQ(lines.size(), 6) << files.out.constData();  // header, four rows, the final empty piece
  for (int i = 1; i <= 4; ++i) {
    QList<QByteArray> f = lines[i].split('\t');
    ASSERT_GE(f.size(), 5);
    EXPECT_EQ(f[2], "1") << lines[i].constData();
    EXPECT_EQ(f[3], QByteArray::number(i == 1 ? 1 : i - 1)) << lines[i].constData();
  }
}

TEST_F(CliTest, CertMissingInputFile) {
  Result r = run({"cert", "absent.pem"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ("extraio: '" + path("absent.pem") + "': No such file or directory\n").toUtf8());
}

// A CSV input: the input columns pass through unchanged, so its quoting and its missing and empty
// values come out as they went in; a row without PEM text gets missing added cells.
TEST_F(CliTest, CertCsvInputKeepsValues) {
  QByteArray body = readFile(certData + "/ca.pem");
  QList<QByteArray> pemLines = body.trimmed().split('\n');
  QByteArray base64 = pemLines.mid(1, pemLines.size() - 2).join('\n');
  QByteArray input = "id,note,Cert\r\n"
                     "1,\"a,b\",\"" + base64 + "\"\r\n"
                     "2,\"\",\r\n"
                     "3,,\"\"\r\n"
                     "4,\" spaced \",garbage\r\n"
                     "5,\"q\"\"q\",\"" + base64 + "\"\r\n";
  ASSERT_TRUE(writeFile(path("in.csv"), input));
  Result r = run({"cert", "in.csv", "--column", "Cert", "--no-extensions", "--format", "jsonl"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err.constData();
  QList<QByteArray> lines = r.out.split('\n');
  ASSERT_EQ(lines.size(), 6) << r.out.constData();
  EXPECT_TRUE(lines[0].startsWith("{\"id\":\"1\",\"note\":\"a,b\",\"Cert\":\"MII")) << lines[0].constData();
  EXPECT_TRUE(lines[0].contains("\"Status\":\"Ok\"")) << lines[0].constData();
  EXPECT_EQ(lines[1], QByteArray("{\"id\":\"2\",\"note\":\"\",\"Cert\":null,\"Status\":null,"
                                 "\"Certificate_Serial_Number\":null,\"Subject\":null,\"Issuer\":null,"
                                 "\"NotBefore\":null,\"NotAfter\":null,\"Public_Key\":null,\"EMail\":null,"
                                 "\"Purpose\":null}"));
  EXPECT_TRUE(lines[2].startsWith("{\"id\":\"3\",\"note\":null,\"Cert\":\"\",\"Status\":null,"))
      << lines[2].constData();
  EXPECT_TRUE(lines[3].startsWith("{\"id\":\"4\",\"note\":\" spaced \",\"Cert\":\"garbage\",\"Status\":\"Error\""))
      << lines[3].constData();
  EXPECT_TRUE(lines[4].startsWith("{\"id\":\"5\",\"note\":\"q\\\"q\"")) << lines[4].constData();

  // In CSV the input columns come out quoted as they went in.
  Result csv = run({"cert", "in.csv", "--column", "Cert", "--no-extensions"}, dir.path());
  QList<QByteArray> rows = csv.out.split('\n');
  EXPECT_TRUE(rows[0].startsWith("id,note,Cert,Status,")) << rows[0].constData();
  // id, note, Cert, then nine added columns, all missing.
  QByteArray rowsTwoAndThree = "\n2,\"\"," + QByteArray(9, ',') + "\n3,,\"\"" + QByteArray(9, ',') + "\n";
  EXPECT_TRUE(csv.out.contains(rowsTwoAndThree)) << csv.out.constData();
  EXPECT_TRUE(csv.out.contains("\n4,\" spaced \",garbage,Error,")) << csv.out.constData();
}

TEST_F(CliTest, CertCsvInputErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"id,PEM\r\n1,\"open\r\n", "Could not read CSV file"},
      {"id,PEM\r\n1,x,extra\r\n", "record 2: 3 fields where the header has 2"},
      {"", "has no header row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(writeFile(path("bad.csv"), c.text));
    Result r = run({"cert", "bad.csv"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.startsWith("extraio: ")) << r.err.constData();
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
  }
  // A column that the input does not have is a usage error that lists the columns there are.
  ASSERT_TRUE(writeFile(path("nopem.csv"), "id,other\r\n1,x\r\n"));
  Result r = run({"cert", "nopem.csv"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, QByteArray("extraio: --column PEM: the input has no such column; its columns are: id, other. "
                              "Try 'extraio cert --help'.\n"));
}

// A file without a BEGIN line that does not start like DER (an ASN.1 SEQUENCE whose length fits
// in the file) is refused, not taken as a certificate that fails to decode.
TEST_F(CliTest, CertFileNeitherPemNorDer) {
  const QByteArray cases[] = {
      "myhost\n",
      "",
      "0123456\n",                          // '0' is 0x30, but a length of 49 bytes does not fit
      QByteArray::fromHex("3080020100"),   // indefinite length: BER, not DER
      QByteArray::fromHex("3085ffffffffff"),  // a length of five bytes
  };
  for (const QByteArray& bytes : cases) {
    SCOPED_TRACE(bytes.toHex().toStdString());
    ASSERT_TRUE(writeFile(path("plain.txt"), bytes));
    Result r = run({"cert", "plain.txt"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QByteArray("extraio: 'plain.txt' holds no PEM block and is not DER\n"));
  }
}

// Hints after a run that went wrong in a common way: PEM blocks of the other mode, whole PEM
// blocks in a CSV column with --no-full-pem, a --column the input does not have. Whole blocks in
// every cell are read as --full-pem reads them, said once.
TEST_F(CliTest, CertHints) {
  QByteArray ca = readFile(certData + "/ca.pem");
  QList<QByteArray> pemLines = ca.trimmed().split('\n');
  QByteArray body = pemLines.mid(1, pemLines.size() - 2).join('\n');
  ASSERT_TRUE(writeFile(path("framed.csv"), "name,PEM\na,\"" + ca + "\"\nb,\"" + ca + "\"\n"));
  ASSERT_TRUE(writeFile(path("mixed.csv"), "name,PEM\na,\"" + ca + "\"\nb,\"" + body + "\"\n"));
  const QByteArray fullPem =
      "extraio: every row is an Error and its text starts with \"-----BEGIN\": the column holds whole "
      "PEM blocks, try --full-pem\n";
  const QByteArray found =
      "extraio: column 'PEM' holds whole PEM blocks (BEGIN lines): reading them as --full-pem does "
      "(--no-full-pem: not)\n";
  struct Case {
    QStringList args;
    int status;
    QByteArray err;
  } cases[] = {
      {{"cert", certData + "/p7-three.pem"}, 1,
       "extraio: No CERTIFICATE block in file '" + certData.toUtf8() + "/p7-three.pem': it holds a PKCS7 "
       "block, not a certificate\n"
       "extraio: the file holds PKCS7 blocks: try --pkcs7\n"},
      {{"cert", certData + "/ca.pem", "--pkcs7"}, 1,
       "extraio: No PKCS7 block in file '" + certData.toUtf8() + "/ca.pem': it holds a CERTIFICATE block, "
       "not a PKCS#7 bundle\n"
       "extraio: the file holds CERTIFICATE blocks: leave out --pkcs7\n"},
      {{"cert", "framed.csv"}, 0, found},
      {{"cert", "framed.csv", "--no-full-pem"}, 0, fullPem},
      {{"cert", "framed.csv", "--no-full-pem", "--prefix", "c_"}, 0, fullPem},
      {{"cert", "framed.csv", "--full-pem"}, 0, ""},
      {{"cert", "mixed.csv"}, 0, ""},
      {{"cert", certData + "/ca.pem", "--column", "Cert"}, 2,
       "extraio: --column Cert: the input has no such column; its columns are: File, PEM. "
       "Try 'extraio cert --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliTest, CertElementRunsWithCsvInput) {
  QByteArray body = readFile(certData + "/full.pem");
  QList<QByteArray> pemLines = body.trimmed().split('\n');
  QByteArray base64 = pemLines.mid(1, pemLines.size() - 2).join('\n');
  ASSERT_TRUE(writeFile(path("in.csv"), "name,PEM\r\nfull,\"" + base64 + "\"\r\n"));
  Result xml = run({"cert", "--prefix", "x_", "--xml"});
  ASSERT_EQ(xml.status, 0) << xml.err.constData();
  Result direct = run({"cert", "in.csv", "--prefix", "x_"}, dir.path());
  Result viaRun = run({"run", QString::fromUtf8(xml.out), "--input", "in.csv"}, dir.path());
  EXPECT_EQ(direct.status, 0) << direct.err.constData();
  EXPECT_EQ(viaRun.status, 0) << viaRun.err.constData();
  EXPECT_EQ(viaRun.out, direct.out);
  EXPECT_TRUE(direct.out.contains("x_Status")) << direct.out.constData();
  // The certificate action reads rows: run without --input is a usage error.
  EXPECT_EQ(run({"run", QString::fromUtf8(xml.out)}).status, 2);
}

}  // namespace

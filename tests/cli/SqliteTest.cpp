// extraio yxdb --format sqlite as a user runs it: the built program writes databases that the
// sqlite3 command-line program reads back. Names and quoting, existing tables, a failing file
// rolled back among files that stay, targets that cannot be written, and the values against the
// JSONL output of the same files.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cmath>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <limits>
#include <unistd.h>

#include "tests/cli/ProgramRun.h"
#include "tests/cli/TestFiles.h"
#include "tests/support/SampleYxdb.h"
#include "tests/support/YxdbWriter.h"

// gtest's view of a QString: its text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The build supplies the directory as a string literal, which the compiler joins with the
// program's name.
const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");

Result extraio(const QStringList& args, const QString& dir = QString()) { return runProgram(extraioPath, args, dir); }

// A value read back by the sqlite3 program: its storage class and a text of it (reals with 17
// digits, blobs in hex, integers in their digits).
struct Stored {
  // As SQLite's typeof() names it: null, integer, real, text or blob.
  QString type;
  // Empty for a null as well as for an empty text or blob, so only the type tells these apart.
  QString text;
  bool operator==(const Stored& o) const { return type == o.type && text == o.text; }
};

// Lets gtest show a failed comparison as, for example, integer:255.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
  return os << qPrintable(s.type) << ":" << qPrintable(s.text);
}

class SqliteTest : public ::testing::Test {
 protected:
  // After a fatal failure or a skip here gtest does not run the test body, so the tests use dir
  // and sqlite3 without checking them again.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
    sqlite3 = QStandardPaths::findExecutable("sqlite3");
    if (sqlite3.isEmpty()) GTEST_SKIP() << "the sqlite3 program is not installed (Debian package sqlite3)";
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  // Rows of a query as JSON objects, through the sqlite3 program.
  QJsonArray query(const QString& db, const QString& sql) {
    // With -readonly a wrong path is an error instead of a new empty database, and a check cannot
    // change what it looks at.
    Result r = runProgram(sqlite3, {"-json", "-readonly", db, sql});
    // EXPECT and not ASSERT: gtest's fatal checks return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(r.status, 0) << r.err.constData() << " in " << qPrintable(sql);
    // For a result without rows sqlite3 -json prints nothing, which is not a JSON document, so
    // that case is answered here.
    if (r.out.trimmed().isEmpty()) return QJsonArray();
    return QJsonDocument::fromJson(r.out).array();
  }

  // The one value of a query, as text ("" for none).
  QString scalar(const QString& db, const QString& sql) {
    Result r = runProgram(sqlite3, {"-batch", "-noheader", "-readonly", db, sql});
    EXPECT_EQ(r.status, 0) << r.err.constData() << " in " << qPrintable(sql);
    // Trimming removes the line end, but also blanks around the value; a test of such blanks needs
    // values() instead.
    return QString::fromUtf8(r.out).trimmed();
  }

  QStringList tables(const QString& db) {
    QStringList names;
    // The order is by bytes, so capitals come before small letters: "Odd" stands before
    // "odd.more".
    for (const QJsonValue& v : query(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
      names.append(v.toObject().value("name").toString());
    return names;
  }

  // Column names and declared types of a table, in column order.
  QStringList columns(const QString& db, const QString& table) {
    QStringList list;
    QString escaped = table;
    // The table name is passed as an SQL string here, so single quotes are doubled; as an
    // identifier it would need its double quotes doubled.
    escaped.replace("'", "''");
    for (const QJsonValue& v : query(db, "SELECT name, type FROM pragma_table_info('" + escaped + "')")) {
      QJsonObject o = v.toObject();
      // A name may hold blanks or be empty, but the declared types are single words, so callers
      // split the entry at its last blank.
      list.append(o.value("name").toString() + " " + o.value("type").toString());
    }
    return list;
  }

  // Every value of the table, row by row in insertion order, column by column.
  std::vector<std::vector<Stored>> values(const QString& db, const QString& table) {
    QStringList names;
    for (const QString& c : columns(db, table)) names.append(c.left(c.lastIndexOf(' ')));
    QStringList select;
    for (int i = 0; i < names.size(); ++i) {
      QString q = names[i];
      q.replace("\"", "\"\"");
      q = "\"" + q + "\"";
      // The results get the made-up names t0, v0, t1, v1 and so on, so odd column names never
      // become JSON keys. Numbers travel as text: 17 digits identify any double, the ! lifts
      // SQLite's limit of 16 digits, and the cast keeps integers such as 9007199254740993 from
      // being rounded by a JSON reader that uses doubles.
      select << QString("typeof(%1) AS t%2").arg(q).arg(i)
             << QString("CASE typeof(%1) WHEN 'real' THEN printf('%!.17g', %1) WHEN 'blob' THEN hex(%1) "
                        "ELSE CAST(%1 AS TEXT) END AS v%2")
                    .arg(q)
                    .arg(i);
    }
    QString t = table;
    t.replace("\"", "\"\"");
    std::vector<std::vector<Stored>> rows;
    // Rowids rise as rows are inserted, so this order is the order of writing, which the
    // comparison with JSONL lines relies on.
    for (const QJsonValue& v : query(db, "SELECT " + select.join(", ") + " FROM \"" + t + "\" ORDER BY rowid")) {
      QJsonObject o = v.toObject();
      std::vector<Stored> row;
      for (int i = 0; i < names.size(); ++i)
        row.push_back({o.value(QString("t%1").arg(i)).toString(), o.value(QString("v%1").arg(i)).toString()});
      rows.push_back(row);
    }
    return rows;
  }

  // The field types of a file, as `extraio yxdb --schema` lists them.
  QStringList fieldTypes(const QString& file) {
    Result r = extraio({"yxdb", file, "--schema", "--format", "jsonl"});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    QStringList types;
    // Splitting an empty output still gives one empty piece, which must not count as a field.
    for (const QByteArray& line : r.out.trimmed().split('\n'))
      if (!line.isEmpty()) types.append(QJsonDocument::fromJson(line).object().value("Type").toString());
    return types;
  }

  // The table holds what `extraio yxdb FILE --format jsonl FLAGS` writes, value for value: null
  // for null, the same number (an integer or a real; Float columns compared as the 32-bit float
  // that JSONL writes in its shortest form), the same text, the bytes of a hexadecimal blob text; a
  // REAL column holds NULL for "NaN" and the infinities for "Infinity" and "-Infinity". Each
  // column is declared with its field type's SQLite type.
  void expectSameAsJsonl(const QString& db, const QString& table, const QString& file, const QStringList& flags) {
    const QStringList kinds = fieldTypes(file);
    Result jsonl = extraio(QStringList{"yxdb", file, "--format", "jsonl"} + flags);
    ASSERT_EQ(jsonl.status, 0) << jsonl.err.constData();
    const QStringList declared = columns(db, table);
    ASSERT_EQ(declared.size(), kinds.size()) << qPrintable(table);
    // Exact and GeoJSON by default; --blob (without --geojson) makes SpatialObj hex.
    const bool exact = !flags.contains("--no-exact");
    const bool geoJson = flags.contains("--geojson") || !(flags.contains("--blob") || flags.contains("--spatial"));
    for (int c = 0; c < kinds.size(); ++c) {
      const QString& k = kinds[c];
      const char* type = k == "Float" || k == "Double" || (k == "FixedDecimal" && !exact) ? "REAL"
                         : k == "Blob" || (k == "SpatialObj" && !geoJson)                      ? "BLOB"
                         : k.startsWith("Int") || k == "Bool" || k == "Byte"                   ? "INTEGER"
                         : k == "Date"                                                         ? "DATE"
                         : k == "Time"                                                         ? "TIME"
                         : k == "DateTime"                                                     ? "DATETIME"
                                                                                               : "TEXT";
      EXPECT_TRUE(declared[c].endsWith(QLatin1String(" ") + type)) << qPrintable(declared[c] + " for " + k);
    }
    const std::vector<std::vector<Stored>> rows = values(db, table);
    const QByteArray text = jsonl.out.trimmed();
    const QList<QByteArray> lines = text.isEmpty() ? QList<QByteArray>() : text.split('\n');
    ASSERT_EQ(rows.size(), static_cast<size_t>(lines.size())) << qPrintable(table);
    for (size_t r = 0; r < rows.size(); ++r) {
      const QJsonObject object = QJsonDocument::fromJson(lines[static_cast<int>(r)]).object();
      ASSERT_EQ(object.size(), declared.size());
      for (int c = 0; c < declared.size(); ++c) {
        const QString name = declared[c].left(declared[c].lastIndexOf(' '));
        const QString type = declared[c].mid(declared[c].lastIndexOf(' ') + 1);
        const QJsonValue j = object.value(name);
        const Stored& s = rows[r][static_cast<size_t>(c)];
        SCOPED_TRACE(QString("%1 row %2 column %3").arg(table).arg(r).arg(name).toStdString());
        if (j.isNull()) {
          EXPECT_EQ(s.type, "null");
        } else if (j.isDouble() && type != "TEXT") {
          ASSERT_TRUE(s.type == "integer" || s.type == "real") << s;
          const double stored = s.text == "Inf" ? HUGE_VAL : s.text == "-Inf" ? -HUGE_VAL : s.text.toDouble();
          // A Float is stored as the double of the shortest text that JSONL writes too.
          EXPECT_EQ(stored, j.toDouble()) << s;
        } else if (j.isDouble() && type == "TEXT") {
          // An exact FixedDecimal: its stored text, which JSONL writes as a number.
          EXPECT_EQ(s.type, "text");
          EXPECT_EQ(s.text.toDouble(), j.toDouble()) << s;
        } else if (j.isObject()) {  // a GeoJSON geometry
          EXPECT_EQ(s.type, "text");
          EXPECT_EQ(QJsonDocument::fromJson(s.text.toUtf8()).object(), j.toObject()) << s;
        } else if (type == "BLOB") {
          EXPECT_EQ(s, (Stored{"blob", j.toString().mid(2)}));
        } else if (type == "REAL" && j.toString() == "NaN") {
          EXPECT_EQ(s.type, "null");
        } else if (type == "REAL" && j.toString().endsWith("Infinity")) {
          EXPECT_EQ(s, (Stored{"real", j.toString().startsWith('-') ? "-Inf" : "Inf"}));
        } else {
          EXPECT_EQ(s, (Stored{"text", j.toString()}));
        }
      }
    }
  }

  // gtest makes a new fixture for each test, so every test starts in an empty directory, which is
  // removed with the fixture.
  QTemporaryDir dir;
  // Full path of the sqlite3 program, found by SetUp.
  QString sqlite3;
};

// A small file: id Int32, word V_String.
YxdbWriter wordsTable(int n, int offset = 0) {
  // The offset moves ids and words together, so contents tell which file filled a table:
  // wordsTable(2, 10) holds 10, w10 and 11, w11.
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"word", "V_String"}});
  for (int i = 0; i < n; ++i)
    w.addRecord({YxdbValue::integer(offset + i), YxdbValue::text(QString("w%1").arg(offset + i))});
  return w;
}

// Three rows whose third holds a negative Int16: with --int16-to-key the run fails there.
YxdbWriter failingTable() {
  YxdbWriter w;
  w.setFields({{"n", "Int16"}});
  // Two good values come before the bad one, so the run fails in the middle of the file and not at
  // its start.
  for (int v : {1, 2, -3, 4}) w.addRecord({YxdbValue::integer(v)});
  return w;
}

TEST_F(SqliteTest, TableNamesAndColumnNamesAreQuotedAndMadeUnique) {
  YxdbWriter w;
  // X clashes with x when case is ignored, and its first substitute x_2 is the name of a later
  // column, so X_3 is expected. The other names are a keyword, one with a quote, an empty one and
  // one that would end a statement if it were not quoted.
  w.setFields({{"select", "Int32"}, {"a\"b", "Int32"}, {"x", "Int32"}, {"X", "Int32"}, {"x_2", "Int32"},
               {"", "Int32"}, {"drop table t; --", "Int32"}});
  w.addRecord({YxdbValue::integer(1), YxdbValue::integer(2), YxdbValue::integer(3), YxdbValue::integer(4),
               YxdbValue::integer(5), YxdbValue::integer(6), YxdbValue::integer(7)});
  // Two directories, because Odd.yxdb and odd.yxdb would be the same file on a file system that
  // ignores case.
  QDir(dir.path()).mkpath("one");
  QDir(dir.path()).mkpath("two");
  ASSERT_TRUE(w.writeFile(path("one/Odd.yxdb")));
  ASSERT_TRUE(w.writeFile(path("two/odd.yxdb")));
  // Only the last suffix is dropped for the table name, which leaves odd.more.
  ASSERT_TRUE(w.writeFile(path("odd.more.yxdb")));
  QString db = path("names.db");
  Result r = extraio({"yxdb", path("one/Odd.yxdb"), path("two/odd.yxdb"), path("odd.more.yxdb"), "-o", db});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  // Names compare as SQLite compares them: without regard to the case of ASCII letters.
  EXPECT_EQ(tables(db), (QStringList{"Odd", "odd.more", "odd_2"}));
  QStringList names;
  for (const QString& c : columns(db, "odd_2")) names.append(c.left(c.lastIndexOf(' ')));
  EXPECT_EQ(names, (QStringList{"select", "a\"b", "x", "X_3", "x_2", "", "drop table t; --"}));
  // The row holds 1 under select and 2 under a"b; their sum shows that the values stand under the
  // right names.
  EXPECT_EQ(scalar(db, "SELECT printf('%d', \"a\"\"b\" + \"select\") FROM odd_2"), "3");

  // --table names the one table, whatever it holds.
  Result t = extraio({"yxdb", path("odd.more.yxdb"), "-o", db, "--table", "it's \"mine\""});
  // The database already holds three tables from the first run; a new name is simply added to it.
  ASSERT_EQ(t.status, 0) << t.err.constData();
  // Inside a quoted identifier only the double quotes are doubled; the apostrophe stays as it is.
  // The fourth column, X in the file, holds 4.
  EXPECT_EQ(scalar(db, "SELECT printf('%d', \"X_3\") FROM \"it's \"\"mine\"\"\""), "4");

  // Standard input is a table named stdin.
  QProcess p;
  // runProgram has no parameter for standard input, so this process is set up by hand.
  p.setProgram(extraioPath);
  p.setArguments({"yxdb", "-", "-o", db});
  p.setStandardInputFile(path("odd.more.yxdb"));
  p.start();
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM stdin"), "1");
}

TEST_F(SqliteTest, ExistingTablesAreCheckedFirstAndReplacedOnlyWhenAsked) {
  ASSERT_TRUE(wordsTable(3).writeFile(path("first.yxdb")));
  // Ids from 10 on keep these rows apart from those of first.yxdb, which begin at 0.
  ASSERT_TRUE(wordsTable(2, 10).writeFile(path("second.yxdb")));
  QString db = path("out.sqlite");
  ASSERT_EQ(extraio({"yxdb", path("second.yxdb"), "-o", db}).status, 0);

  // first is new, second exists: nothing at all is written.
  Result r = extraio({"yxdb", path("first.yxdb"), path("second.yxdb"), "-o", db});
  // The new name comes first on the command line, so finding no table first below shows that all
  // names are checked before any is written.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ("extraio: table 'second' already exists in '" + db + "'\n").toUtf8());
  EXPECT_EQ(tables(db), QStringList{"second"});

  // Compared without regard to case, and named as given.
  Result upper = extraio({"yxdb", path("first.yxdb"), "-o", "out.sqlite", "--table", "SECOND"}, dir.path());
  // The relative name and the working directory let the message be checked for the path as typed,
  // not as resolved.
  EXPECT_EQ(upper.status, 1);
  EXPECT_EQ(upper.err, QByteArray("extraio: table 'SECOND' already exists in 'out.sqlite'\n"));

  Result replaced = extraio({"yxdb", path("first.yxdb"), "-o", db, "--table", "second", "--replace"});
  EXPECT_EQ(replaced.status, 0) << replaced.err.constData();
  EXPECT_EQ(tables(db), QStringList{"second"});
  // These are the words of first.yxdb; the table held w10 and w11 until now.
  EXPECT_EQ(scalar(db, "SELECT group_concat(word) FROM second"), "w0,w1,w2");
}

TEST_F(SqliteTest, FailingFileIsRolledBackWhileTheOthersStay) {
  ASSERT_TRUE(wordsTable(3).writeFile(path("a.yxdb")));
  ASSERT_TRUE(failingTable().writeFile(path("bad.yxdb")));
  ASSERT_TRUE(wordsTable(5000, 100).writeFile(path("c.yxdb")));
  ASSERT_TRUE(wordsTable(1).writeFile(path("d.yxdb")));
  QString db = path("out.db");
  // An older table of the failing file's name stays as it was.
  ASSERT_EQ(extraio({"yxdb", path("d.yxdb"), "-o", db, "--table", "bad"}).status, 0);

  // The outcome must not depend on the number of jobs. The second round starts from the database
  // the first one left, so --replace also has to renew a and c there.
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    Result r = extraio({"yxdb", path("a.yxdb"), path("bad.yxdb"), path("c.yxdb"), "-o", db, "--replace",
                        "--int16-to-key", "--jobs", jobs});
    // One failed file is enough for status 1, although the other two are written.
    EXPECT_EQ(r.status, 1);
    // The message counts rows and columns from 0: -3 is the third row of the only column.
    EXPECT_EQ(r.err, ("extraio: " + path("bad.yxdb") + ": Error: negative value for a Key (-3) at line 2, column 0\n").toUtf8());
    EXPECT_EQ(tables(db), (QStringList{"a", "bad", "c"}));
    EXPECT_EQ(scalar(db, "SELECT printf('%d %d', count(*), sum(id)) FROM a"), "3 3");
    // The single row of d.yxdb, stored under this name beforehand: --replace must not lose the old
    // table when the new one fails.
    EXPECT_EQ(scalar(db, "SELECT count(*) || ' ' || group_concat(word) FROM bad"), "1 w0");
    // Ids 100 to 5099: 5000 times 100 plus 12497500, the sum of 0 to 4999.
    EXPECT_EQ(scalar(db, "SELECT printf('%d %d', count(*), sum(id)) FROM c"), "5000 12997500");
  }
  // SQLite keeps its rollback journal under this name while a transaction is open, so a leftover
  // would mean one that was not finished.
  EXPECT_FALSE(QFile::exists(db + "-journal"));
}

TEST_F(SqliteTest, NewDatabaseWithoutTablesIsRemoved) {
  ASSERT_TRUE(failingTable().writeFile(path("bad.yxdb")));
  QString db = path("new.db");
  // One input fails while its rows are converted and the other does not exist, so neither leaves a
  // table.
  Result r = extraio({"yxdb", path("bad.yxdb"), path("missing.yxdb"), "-o", db, "--int16-to-key"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(QFile::exists(db));
  EXPECT_FALSE(QFile::exists(db + "-journal"));

  // An empty file that was there before stays: it was the user's.
  ASSERT_TRUE(writeFile(db, QByteArray()));
  // The same failure as above, but now the run did not create the file and has to leave it in
  // place.
  EXPECT_EQ(extraio({"yxdb", path("bad.yxdb"), "-o", db, "--int16-to-key"}).status, 1);
  EXPECT_TRUE(QFile::exists(db));

  // A file of no records is a table of no rows, with its columns.
  ASSERT_TRUE(wordsTable(0).writeFile(path("empty.yxdb")));
  ASSERT_EQ(extraio({"yxdb", path("empty.yxdb"), "-o", path("empty.db")}).status, 0);
  // No row is there to take them from, so the columns must come from the file's field list.
  EXPECT_EQ(columns(path("empty.db"), "empty"), (QStringList{"id INTEGER", "word TEXT"}));
  EXPECT_EQ(scalar(path("empty.db"), "SELECT count(*) FROM empty"), "0");
}

TEST_F(SqliteTest, TargetsThatCannotBeWritten) {
  ASSERT_TRUE(wordsTable(2).writeFile(path("a.yxdb")));
  ASSERT_TRUE(writeFile(path("plain.txt"), "not a database, just some text that is long enough to be read\n"));
  // %1 in the message stands for the target. The first target lies below a plain file, where no
  // file can be created; the second can be opened but holds no database.
  struct Case {
    QString target;
    QString message;
  } cases[] = {
      {path("plain.txt/below.db"), "Could not open database '%1': unable to open database file"},
      {path("plain.txt"), "Could not open database '%1': file is not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.target));
    // The format is named because a .txt suffix does not choose sqlite.
    Result r = extraio({"yxdb", path("a.yxdb"), "-o", c.target, "--format", "sqlite"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(QString::fromUtf8(r.err), "extraio: " + c.message.arg(c.target) + "\n");
  }
  // The refused file must keep its content byte for byte.
  EXPECT_EQ(readFile(path("plain.txt")), QByteArray("not a database, just some text that is long enough to be read\n"));

}

// A database that may not be written: read-only for a user; root writes any file, so for root the
// file is made immutable (chattr +i, where the file system has that attribute).
TEST_F(SqliteTest, ReadOnlyDatabase) {
  ASSERT_TRUE(wordsTable(2).writeFile(path("a.yxdb")));
  ASSERT_TRUE(wordsTable(1).writeFile(path("b.yxdb")));
  QString db = path("locked.db");
  ASSERT_EQ(extraio({"yxdb", path("a.yxdb"), "-o", db}).status, 0);
  const bool root = geteuid() == 0;
  if (root) {
    // chattr may be absent, or the file system may refuse the attribute. Without it root could
    // write the file and the test would prove nothing, so it is skipped.
    if (QStandardPaths::findExecutable("chattr").isEmpty() || runProgram("chattr", {"+i", db}).status != 0)
      GTEST_SKIP() << "running as root without chattr +i: no read-only database to try";
  } else {
    ASSERT_TRUE(QFile::setPermissions(db, QFileDevice::ReadOwner));
  }
  Result r = extraio({"yxdb", path("b.yxdb"), "-o", db});
  // The attribute comes off before any check, because the temporary directory could not be removed
  // while the file in it is immutable.
  if (root) runProgram("chattr", {"-i", db});  // nothing in between may end the test
  EXPECT_EQ(r.status, 1);
  // The database opens and only the writing fails, hence another message than for targets that
  // cannot be opened.
  EXPECT_EQ(QString::fromUtf8(r.err), "extraio: Could not write database '" + db + "': attempt to write a readonly database\n");
  EXPECT_EQ(tables(db), QStringList{"a"});
}

TEST_F(SqliteTest, UsageErrors) {
  ASSERT_TRUE(wordsTable(1).writeFile(path("a.yxdb")));
  ASSERT_TRUE(wordsTable(1).writeFile(path("b.yxdb")));
  struct Case {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"--format", "sqlite"}, "--format sqlite writes a database file, not standard output: give it with -o DB."},
      {{"--format", "sqlite", "-o", "-"}, "--format sqlite writes a database file, not standard output: give it with -o DB."},
      {{"b.yxdb", "-o", "x.db", "--table", "t"}, "--table names the table of one FILE only."},
      {{"-o", "x.db", "--table", ""}, "--table needs a name."},
      {{"--table", "t"}, "--table, --replace and --append are for --format sqlite."},
      {{"-o", "x.csv", "--replace"}, "--table, --replace and --append are for --format sqlite."},
      {{"-o", "x.csv", "--append"}, "--table, --replace and --append are for --format sqlite."},
      {{"-o", "x.db", "--append", "--replace"},
       "--replace and --append contradict each other: replace the tables or add rows to them."},
      {{"--format", "sql"}, "--format must be csv, tsv, jsonl, json, geojson, sqlite, yxdb or parquet, not 'sql'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.args.join(' ')));
    Result r = extraio(QStringList{"yxdb", "a.yxdb"} + c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, QByteArray("extraio: ") + c.message + " Try 'extraio yxdb --help'.\n");
    EXPECT_FALSE(QFile::exists(path("x.db")));
  }
  // cert writes no databases.
  Result cert = extraio({"cert", "x.pem", "--format", "sqlite"}, dir.path());
  EXPECT_EQ(cert.status, 2);
  EXPECT_EQ(cert.err, QByteArray("extraio: --format must be csv, tsv, jsonl, json or parquet, not 'sqlite'. Try 'extraio cert --help'.\n"));
}

TEST_F(SqliteTest, OutputNameChoosesTheFormat) {
  ASSERT_TRUE(wordsTable(2).writeFile(path("a.yxdb")));
  // The last name shows that the suffix is matched without regard to case.
  for (const char* name : {"x.db", "x.sqlite", "x.SQLite3"}) {
    SCOPED_TRACE(name);
    Result r = extraio({"yxdb", "a.yxdb", "-o", name}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(scalar(path(name), "SELECT group_concat(word) FROM a"), "w0,w1");
  }
  // --format decides over the name.
  ASSERT_EQ(extraio({"yxdb", "a.yxdb", "-o", "text.db", "--format", "csv"}, dir.path()).status, 0);
  // CSV text in spite of the .db suffix.
  EXPECT_EQ(readFile(path("text.db")), QByteArray("id,word\n0,w0\n1,w1\n"));
}

TEST_F(SqliteTest, ValuesMatchTheJsonlOutput) {
  ASSERT_TRUE(sampleAllTypes(300).writeFile(path("all.yxdb")));
  for (const QStringList& flags : {QStringList(), QStringList{"--blob", "--exact"},
                                   QStringList{"--no-exact", "--spatial", "none", "--blobs", "none"}}) {
    SCOPED_TRACE(qPrintable(flags.join(' ')));
    QString db = path("all.db");
    QFile::remove(db);
    Result r = extraio(QStringList{"yxdb", path("all.yxdb"), "-o", db} + flags);
    ASSERT_EQ(r.status, 0) << r.err.constData();
    expectSameAsJsonl(db, "all", path("all.yxdb"), flags);
  }
}

TEST_F(SqliteTest, RealFixturesIntoOneDatabase) {
  const QString fixtures = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb");
  QStringList files;
  for (const QString& name : QDir(fixtures).entryList({"*.yxdb"}, QDir::Files, QDir::Name))
    files.append(fixtures + "/" + name);
  for (const QString& name : QDir(fixtures + "/spatial").entryList({"*.yxdb"}, QDir::Files, QDir::Name))
    files.append(fixtures + "/spatial/" + name);
  if (files.isEmpty()) GTEST_SKIP() << "no fixtures in " EXTRAIO_SHARED_DIR;
  QString db = path("fixtures.db");
  Result r = extraio(QStringList{"yxdb"} + files + QStringList{"-o", db, "--blob", "--exact", "--jobs", "4"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  ASSERT_EQ(tables(db).size(), files.size());
  for (const QString& file : files) expectSameAsJsonl(db, QFileInfo(file).completeBaseName(), file, {"--blob", "--exact"});

  // The defaults keep every value too.
  QString defaults = path("defaults.db");
  r = extraio(QStringList{"yxdb"} + files + QStringList{"-o", defaults, "--jobs", "4"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  for (const QString& file : files) expectSameAsJsonl(defaults, QFileInfo(file).completeBaseName(), file, {});

  // The maps with their geometries as GeoJSON texts.
  QString maps = path("maps.db");
  QStringList spatial = files.filter("/spatial/");
  r = extraio(QStringList{"yxdb"} + spatial + QStringList{"-o", maps, "--geojson"});
  ASSERT_EQ(r.status, 0) << r.err.constData();
  for (const QString& file : spatial) expectSameAsJsonl(maps, QFileInfo(file).completeBaseName(), file, {"--geojson"});
}

// Every field kind, with the values at the edges of what SQLite holds.
TEST_F(SqliteTest, EveryKindGetsItsTypeAndItsValuesTheirStorageClass) {
  YxdbWriter w;
  w.setFields({{"b", "Bool"}, {"y", "Byte"}, {"i16", "Int16"}, {"i32", "Int32"}, {"i64", "Int64"},
               {"fd", "FixedDecimal", 19, 2}, {"f", "Float"}, {"d", "Double"}, {"s", "String", 16},
               {"ws", "WString", 16}, {"vs", "V_String"}, {"vws", "V_WString"}, {"dt", "Date"}, {"tm", "Time"},
               {"dtt", "DateTime"}, {"bl", "Blob"}, {"sp", "SpatialObj"}});
  const double inf = HUGE_VAL, nan = std::nan("");
  QByteArray point = QByteArray::fromHex("01000000") + QByteArray(8, 0) + QByteArray::fromHex("000000000000F03F");
  const YxdbValue m = YxdbValue::missing();
  w.addRecord({YxdbValue::boolean(true), YxdbValue::integer(255), YxdbValue::integer(-32768),
               YxdbValue::integer(2147483647), YxdbValue::integer(9007199254740993LL), YxdbValue::latin1("-0.10"),
               YxdbValue::number(1.25), YxdbValue::number(inf), YxdbValue::text("abc"), YxdbValue::text("wide"),
               YxdbValue::text(""), YxdbValue::text(QString::fromUtf8("\xc3\xa9")), YxdbValue::latin1("2024-02-29"),
               YxdbValue::latin1("23:59:59"), YxdbValue::latin1("2024-02-29 23:59:59"), YxdbValue::bytes(QByteArray()),
               YxdbValue::bytes(point)});
  w.addRecord(YxdbRecord(17, m));
  w.addRecord({YxdbValue::boolean(false), YxdbValue::integer(0), YxdbValue::integer(0), YxdbValue::integer(-1),
               YxdbValue::integer(std::numeric_limits<qint64>::min()), YxdbValue::latin1("12.50"),
               YxdbValue::number(-inf), YxdbValue::number(nan), YxdbValue::text(""), YxdbValue::text(""),
               YxdbValue::text("v"), YxdbValue::text(""), m, m, m, YxdbValue::bytes(QByteArray("\x00\x01\xff", 3)), m});
  YxdbRecord last(17, m);
  last[4] = YxdbValue::integer(std::numeric_limits<qint64>::max());
  last[6] = YxdbValue::number(nan);
  last[7] = YxdbValue::number(-0.0);
  w.addRecord(last);
  ASSERT_TRUE(w.writeFile(path("kinds.yxdb")));

  const Stored null{"null", ""};
  auto integer = [](const char* v) { return Stored{"integer", v}; };
  auto real = [](const char* v) { return Stored{"real", v}; };
  auto text = [](const QString& v) { return Stored{"text", v}; };
  auto blob = [](const QByteArray& v) { return Stored{"blob", QString::fromLatin1(v.toHex().toUpper())}; };
  const QStringList fixedTypes = {"b INTEGER", "y INTEGER", "i16 INTEGER", "i32 INTEGER", "i64 INTEGER"};
  const QStringList textTypes = {"f REAL", "d REAL", "s TEXT", "ws TEXT", "vs TEXT", "vws TEXT", "dt DATE",
                                 "tm TIME", "dtt DATETIME", "bl BLOB"};
  struct Case {
    QStringList flags;
    const char* decimalType;
    std::vector<Stored> decimals;  // rows 0 and 2
    std::vector<Stored> blobs;     // bl rows 0 and 2, sp row 0
    const char* spatialType;
  } cases[] = {
      // The defaults: exact decimals, Blob bytes, SpatialObj GeoJSON.
      {{}, "fd TEXT", {text("-0.10"), text("12.50")},
       {blob(QByteArray()), blob(QByteArray("\x00\x01\xff", 3)), text("{\"type\":\"Point\",\"coordinates\":[0,1]}")},
       "sp TEXT"},
      // The defaults before: decimals through a double, Blob and SpatialObj left out.
      {{"--no-exact", "--spatial", "none", "--blobs", "none"}, "fd REAL", {real("-0.10000000000000001"), real("12.5")},
       {null, null, null}, "sp BLOB"},
      {{"--blob", "--exact"}, "fd TEXT", {text("-0.10"), text("12.50")},
       {blob(QByteArray()), blob(QByteArray("\x00\x01\xff", 3)), blob(point)}, "sp BLOB"},
      {{"--geojson", "--no-exact", "--blobs", "none"}, "fd REAL", {real("-0.10000000000000001"), real("12.5")},
       {null, null, text("{\"type\":\"Point\",\"coordinates\":[0,1]}")}, "sp TEXT"},
      // Only one of the two kinds kept.
      {{"--spatial", "hex", "--blobs", "none"}, "fd TEXT", {text("-0.10"), text("12.50")}, {null, null, blob(point)},
       "sp BLOB"},
      {{"--spatial", "none"}, "fd TEXT", {text("-0.10"), text("12.50")},
       {blob(QByteArray()), blob(QByteArray("\x00\x01\xff", 3)), null}, "sp BLOB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.flags.join(' ')));
    const QString db = path("kinds.db");
    QFile::remove(db);
    Result r = extraio(QStringList{"yxdb", path("kinds.yxdb"), "-o", db} + c.flags);
    ASSERT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(columns(db, "kinds"), fixedTypes + QStringList{c.decimalType} + textTypes + QStringList{c.spatialType});
    const std::vector<std::vector<Stored>> rows = values(db, "kinds");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<Stored>{integer("1"), integer("255"), integer("-32768"), integer("2147483647"),
                                            integer("9007199254740993"), c.decimals[0], real("1.25"), real("Inf"),
                                            text("abc"), text("wide"), text(""), text(QString::fromUtf8("\xc3\xa9")),
                                            text("2024-02-29"), text("23:59:59"), text("2024-02-29 23:59:59"),
                                            c.blobs[0], c.blobs[2]}));
    EXPECT_EQ(rows[1], std::vector<Stored>(17, null));
    EXPECT_EQ(rows[2], (std::vector<Stored>{integer("0"), integer("0"), integer("0"), integer("-1"),
                                            integer("-9223372036854775808"), c.decimals[1], real("-Inf"), null,
                                            text(""), text(""), text("v"), text(""), null, null, null, c.blobs[1],
                                            null}));
    // NaN has no place in SQLite; a negative zero may come back without its sign.
    EXPECT_EQ(rows[3][4], integer("9223372036854775807"));
    EXPECT_EQ(rows[3][6], null);
    EXPECT_EQ(rows[3][7].type, "real");
    EXPECT_EQ(rows[3][7].text.toDouble(), 0.0);
  }
}

// --limit keeps the first rows of each file; --schema writes the field rows as the table.
TEST_F(SqliteTest, LimitAndSchemaRowsAreTablesToo) {
  ASSERT_TRUE(wordsTable(5).writeFile(path("a.yxdb")));
  ASSERT_TRUE(wordsTable(1).writeFile(path("b.yxdb")));
  const QString db = path("out.db");
  Result limited = extraio({"yxdb", path("a.yxdb"), path("b.yxdb"), "-o", db, "--limit", "2"});
  ASSERT_EQ(limited.status, 0) << limited.err.constData();
  EXPECT_EQ(scalar(db, "SELECT group_concat(word) FROM a"), "w0,w1");
  // The limit counts for each file, and one with fewer rows gives all it has.
  EXPECT_EQ(scalar(db, "SELECT group_concat(word) FROM b"), "w0");
  Result schema = extraio({"yxdb", path("a.yxdb"), "-o", db, "--schema", "--table", "fields"});
  ASSERT_EQ(schema.status, 0) << schema.err.constData();
  // One row per field; each repeats the file's record count, 5, which the --limit of the run
  // before does not touch.
  EXPECT_EQ(scalar(db, "SELECT group_concat(printf('%s:%s:%d', Name, Type, Records)) FROM fields"),
            "id:Int32:5,word:V_String:5");
}

// An interrupt while a new database waits for its first table removes it with its journal; a
// database that holds a committed table keeps it.
TEST_F(SqliteTest, InterruptRemovesOnlyADatabaseWithoutTables) {
  ASSERT_TRUE(wordsTable(3).writeFile(path("a.yxdb")));
  struct Case {
    QStringList inputs;    // "-" waits for standard input, which stays open
    QStringList kept;      // tables the database holds after the interrupt; none: no file
  } cases[] = {{{"-"}, {}}, {{"a.yxdb", "-"}, {"a"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(c.inputs.join(' ')));
    const QString db = path("new.db");
    // The second round has to start without a database again, to show that its table came from its
    // own run.
    QFile::remove(db);
    QProcess p;
    p.setProgram(extraioPath);
    // With one job the files are taken in turn, so the table of a.yxdb is written before the
    // program waits at standard input.
    p.setArguments(QStringList{"yxdb"} + c.inputs + QStringList{"-o", "new.db", "--jobs", "1"});
    p.setWorkingDirectory(dir.path());
    // QProcess keeps the write end of standard input open until told otherwise, so the program
    // waits for data that never comes.
    p.start();
    ASSERT_TRUE(p.waitForStarted(10000));
    // Waiting: the database is there, and so are the tables of the files before the pipe.
    QElapsedTimer clock;
    clock.start();
    // The file is looked for first, because sqlite3, run here without -readonly, could create it
    // itself. A failing query, as while the database is locked, just means not yet.
    auto waiting = [&] {
      if (!QFile::exists(db)) return false;
      Result r = runProgram(sqlite3, {"-batch", "-noheader", db, "SELECT count(*) FROM sqlite_master"});
      return r.status == 0 && r.out.trimmed().toInt() == c.kept.size();
    };
    while (!waiting() && clock.elapsed() < 20000) QThread::msleep(10);
    // Asked once more, so that running out of the 20 seconds fails here and the signal is sent
    // only in the state the test is about.
    ASSERT_TRUE(waiting());
    kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000));
    // Qt reports a process ended by a signal as a crash. The program has to clean up and still end
    // by SIGINT, so that its caller sees an interrupt and not a normal exit.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "not ended by the signal";
    EXPECT_FALSE(QFile::exists(db + "-journal"));
    // No table committed means no file at all; otherwise the finished table must still be
    // readable.
    if (c.kept.isEmpty())
      EXPECT_FALSE(QFile::exists(db));
    else
      EXPECT_EQ(tables(db), c.kept);
  }
}

}  // namespace

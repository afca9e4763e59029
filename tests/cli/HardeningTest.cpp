// extraio as a subprocess where its outputs could destroy a user's data or its process could
// abort: names of open descriptors as -o, links and devices as targets, existing tables, the
// mode and owner of what it makes, closed standard streams, late usage errors, and limits on
// threads and memory (a child process under ulimit).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/cli/TestFiles.h"
#include "tests/support/YxdbWriter.h"

namespace {

const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");

struct Result {
  int status;  // exit code; -1 when killed by a signal
  QByteArray out;
  QByteArray err;
};

QStringList entries(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

Result finish(QProcess& p) {
  const bool finished = p.waitForFinished(120000);
  Result r{-1, p.readAllStandardOutput(), p.readAllStandardError()};
  if (finished && p.exitStatus() == QProcess::NormalExit) r.status = p.exitCode();
  return r;
}

// Whether this build runs under a sanitizer, whose runtime reserves far more address space than
// a memory limit leaves, and makes threads of its own.
#if defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define EXTRAIO_SANITIZED 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define EXTRAIO_SANITIZED 1
#endif
#ifdef EXTRAIO_SANITIZED
const bool sanitized = true;
#else
const bool sanitized = false;
#endif

struct stat statOf(const QString& path) {
  struct stat st;
  if (lstat(QFile::encodeName(path).constData(), &st) != 0) memset(&st, 0, sizeof st);
  return st;
}

class HardeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(temp.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  // Starts a shell command line in the test's directory with extraio as $X and $TMPDIR a
  // directory of the test's own; standard input stays open until closed.
  void start(QProcess& p, const QString& script) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temp.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start("/bin/bash", {"-c", "X=\"$1\"; " + script, "sh", extraioPath});
    ASSERT_TRUE(p.waitForStarted(10000));
  }

  Result shell(const QString& script, const QByteArray& input = QByteArray()) {
    QProcess p;
    start(p, script);
    p.write(input);
    p.closeWriteChannel();
    return finish(p);
  }

  // A table of n rows: id Int32, word V_String (or other field names).
  QString smallFile(const QString& name, int n, const QString& first = "id", const QString& second = "word") {
    YxdbWriter w;
    w.setFields({{first, "Int32"}, {second, "V_String"}});
    for (int i = 0; i < n; ++i) w.addRecord({YxdbValue::integer(i), YxdbValue::text(QString("w%1").arg(i))});
    QString p = path(name);
    EXPECT_TRUE(w.writeFile(p));
    return p;
  }

  // Waits until the test's directories hold files whose names contain each of the parts.
  bool waitForFiles(const QStringList& parts) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      const QStringList all = entries(dir.path()) + entries(temp.path());
      bool found = true;
      for (const QString& part : parts) found = found && !all.filter(part).isEmpty();
      if (found) return true;
      if (clock.elapsed() > 20000) return false;
      QThread::msleep(5);
    }
  }

  QStringList temporaries() {
    QStringList found;
    for (const QString& d : {dir.path(), temp.path()})
      for (const QString& name : entries(d))
        if (name.contains("extraio-")) found << name;
    return found;
  }

  QTemporaryDir dir;
  QTemporaryDir temp;
};

// /dev/stdout, /dev/stderr and /dev/fd/N are the descriptors themselves: an appended log keeps
// its lines, and a deleted file behind a descriptor gets no "NAME (deleted)" beside it.
TEST_F(HardeningTest, DescriptorNamesAreWrittenDirectly) {
  smallFile("small.yxdb", 2);
  const QByteArray csv = "id,word\n0,w0\n1,w1\n";
  struct Case {
    const char* script;
    const char* file;
  } cases[] = {
      {"echo old > log.txt; \"$X\" yxdb small.yxdb -o /dev/stdout >> log.txt", "log.txt"},
      {"echo old > log.txt; \"$X\" yxdb small.yxdb -o /dev/stderr 2>> log.txt", "log.txt"},
      {"echo old > log.txt; exec 3>>log.txt; \"$X\" yxdb small.yxdb -o /dev/fd/3", "log.txt"},
      {"echo old > log.txt; exec 3>>log.txt; \"$X\" yxdb small.yxdb -o /proc/self/fd/3", "log.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = shell(c.script);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(readFile(path(c.file)), "old\n" + csv);
    EXPECT_EQ(temporaries(), QStringList());
  }
  Result deleted = shell("rm log.txt; exec 3>gone.txt; rm gone.txt; \"$X\" yxdb small.yxdb -o /dev/fd/3 && ls -A");
  EXPECT_EQ(deleted.status, 0) << deleted.err.constData();
  EXPECT_EQ(deleted.out, QByteArray("small.yxdb\n"));
}

// A symbolic link loop fails with the system's reason and stays; a file of two names is written
// in place, so both names keep it; a file that root replaces keeps its owner and group, and loses
// a set-user-ID bit.
TEST_F(HardeningTest, LinksAndOwnersOfOutputs) {
  smallFile("small.yxdb", 1);
  ASSERT_EQ(symlink("loop.csv", QFile::encodeName(path("loop.csv")).constData()), 0);
  Result loop = shell("\"$X\" yxdb small.yxdb -o loop.csv");
  EXPECT_EQ(loop.status, 1);
  EXPECT_EQ(QString::fromUtf8(loop.err),
            QString("extraio: Could not write file '%1': %2\n").arg(path("loop.csv"), strerror(ELOOP)));
  EXPECT_TRUE(S_ISLNK(statOf(path("loop.csv")).st_mode));

  ASSERT_TRUE(writeFile(path("a.csv"), "earlier"));
  ASSERT_EQ(link(QFile::encodeName(path("a.csv")).constData(), QFile::encodeName(path("b.csv")).constData()), 0);
  EXPECT_EQ(shell("\"$X\" yxdb small.yxdb -o a.csv").status, 0);
  EXPECT_EQ(readFile(path("b.csv")), QByteArray("id,word\n0,w0\n"));
  EXPECT_EQ(statOf(path("a.csv")).st_ino, statOf(path("b.csv")).st_ino);
  EXPECT_EQ(temporaries(), QStringList());

  if (geteuid() != 0) GTEST_SKIP() << "not root: no file of another user to replace";
  ASSERT_TRUE(writeFile(path("theirs.csv"), "earlier"));
  ASSERT_EQ(chown(QFile::encodeName(path("theirs.csv")).constData(), 65534, 65534), 0);
  ASSERT_EQ(chmod(QFile::encodeName(path("theirs.csv")).constData(), 06754), 0);
  EXPECT_EQ(shell("\"$X\" yxdb small.yxdb -o theirs.csv").status, 0);
  const struct stat st = statOf(path("theirs.csv"));
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0754u);
  EXPECT_EQ(readFile(path("theirs.csv")), QByteArray("id,word\n0,w0\n"));
}

// Temporary files (the copy of standard input, an output's file beside its target) are 0600
// while the run lasts; the output then gets 0666 less the umask.
TEST_F(HardeningTest, TemporaryFilesArePrivate) {
  QString small = smallFile("small.yxdb", 2);
  QProcess p;
  start(p, "umask 022; exec \"$X\" yxdb - -o out.csv");
  ASSERT_TRUE(waitForFiles({".out.csv.extraio-", "extraio-"}));
  for (const QString& d : {dir.path(), temp.path()}) {
    for (const QString& name : entries(d)) {
      if (name.contains("extraio-")) {
        EXPECT_EQ(statOf(QDir(d).filePath(name)).st_mode & 07777, 0600u) << qPrintable(name);
      }
    }
  }
  p.write(readFile(small));
  p.closeWriteChannel();
  Result r = finish(p);
  EXPECT_EQ(r.status, 0) << r.err.constData();
  EXPECT_EQ(statOf(path("out.csv")).st_mode & 07777, 0644u);
  EXPECT_EQ(temporaries(), QStringList());
}

// With standard input or output closed, the messages say so (not the reason of whatever file
// took the descriptor's number); a broken file from standard input is named "standard input".
TEST_F(HardeningTest, StandardStreamsInMessages) {
  smallFile("small.yxdb", 1);
  ASSERT_TRUE(writeFile(path("c.csv"), "PEM\nx\n"));
  struct Case {
    const char* script;
    const char* err;
  } cases[] = {
      {"\"$X\" yxdb - <&-", "extraio: standard input is closed\n"},
      {"\"$X\" cert - <&-", "extraio: standard input is closed\n"},
      {"\"$X\" cert c.csv - <&-", nullptr},  // a usage error, whatever standard input is
      {"\"$X\" yxdb small.yxdb >&-", "extraio: standard output is closed\n"},
      {"\"$X\" yxdb small.yxdb --xml >&-", "extraio: standard output is closed\n"},
      {"\"$X\" --version >&-", "extraio: standard output is closed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = shell(c.script);
    if (!c.err) {
      EXPECT_EQ(r.status, 2);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, QByteArray(c.err));
  }
  Result broken = shell("\"$X\" yxdb -", "not a yxdb file at all, only some text");
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.contains("standard input")) << broken.err.constData();
  EXPECT_FALSE(broken.err.contains(QFile::encodeName(temp.path()))) << broken.err.constData();
  EXPECT_FALSE(broken.err.contains("extraio-")) << broken.err.constData();
}

// An unknown --columns name that only a later file lacks is found before any output starts:
// standard output gets nothing, whatever the jobs had time to do.
TEST_F(HardeningTest, ColumnsCheckedBeforeAnyOutput) {
  smallFile("big.yxdb", 20000);
  smallFile("other.yxdb", 1, "key", "text");
  for (int attempt = 0; attempt < 5; ++attempt) {
    Result r = shell("\"$X\" yxdb big.yxdb other.yxdb --columns id,word --jobs 4");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.size(), 0);
    EXPECT_TRUE(r.err.contains("--columns names 'id'")) << r.err.constData();
  }
  Result dir = shell("\"$X\" yxdb big.yxdb other.yxdb --columns id,word --jobs 4 -o out/");
  EXPECT_EQ(dir.status, 2);
  EXPECT_EQ(entries(path("out")), QStringList());
}

// A database target: a suffixed table name never takes an existing table's (the user's a_2
// stays, the second a.yxdb goes to a_3 and stderr says so); a dangling link stays when a run that
// made the file it points to fails or is interrupted, and that file goes; a device is refused
// before it is opened (no journal beside /dev/null).
TEST_F(HardeningTest, DatabaseTargets) {
  const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
  if (sqlite3.isEmpty()) GTEST_SKIP() << "the sqlite3 program is not installed (Debian package sqlite3)";
  smallFile("a.yxdb", 2);
  smallFile("a_2.yxdb", 1, "mine", "text");
  ASSERT_TRUE(QDir(dir.path()).mkdir("x"));
  smallFile("x/a.yxdb", 3);
  ASSERT_EQ(shell("\"$X\" yxdb a_2.yxdb -o t.db").status, 0);
  for (const char* replace : {"", " --replace"}) {
    SCOPED_TRACE(replace);
    Result r = shell(QString("\"$X\" yxdb a.yxdb x/a.yxdb -o t.db%1").arg(replace));
    if (*replace == 0) {
      EXPECT_EQ(r.status, 0) << r.err.constData();
      EXPECT_EQ(r.err, QByteArray("extraio: table 'a_3' holds the rows of x/a.yxdb (its name was taken)\n"));
    } else {
      EXPECT_EQ(r.status, 0) << r.err.constData();  // a and a_3 replaced, a_2 left alone
      EXPECT_EQ(r.err, QByteArray("extraio: table 'a_4' holds the rows of x/a.yxdb (its name was taken)\n"));
    }
    QProcess q;
    q.start(sqlite3, {"-readonly", path("t.db"), "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                                                  "WHERE type = 'table' ORDER BY name); SELECT count(*) FROM a_2"});
    ASSERT_TRUE(q.waitForFinished(20000));
    EXPECT_EQ(q.readAllStandardOutput(), QByteArray(*replace ? "a,a_2,a_3,a_4\n1\n" : "a,a_2,a_3\n1\n"));
  }

  ASSERT_TRUE(QDir(dir.path()).mkdir("far"));
  ASSERT_TRUE(QFile::link(path("far/made.db"), path("link.db")));
  Result failed = shell("\"$X\" yxdb missing.yxdb -o link.db");
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(S_ISLNK(statOf(path("link.db")).st_mode));
  EXPECT_EQ(entries(path("far")), QStringList());
  QProcess p;
  start(p, "exec \"$X\" yxdb - -o link.db");
  ASSERT_TRUE(waitForFiles({"extraio-"}));
  QElapsedTimer clock;
  clock.start();
  while (entries(path("far")).isEmpty() && clock.elapsed() < 20000) QThread::msleep(5);
  ASSERT_EQ(entries(path("far")), QStringList{"made.db"});
  kill(static_cast<pid_t>(p.processId()), SIGTERM);
  EXPECT_EQ(finish(p).status, -1);
  EXPECT_TRUE(S_ISLNK(statOf(path("link.db")).st_mode));
  EXPECT_EQ(entries(path("far")), QStringList());

  ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.db")).constData(), 0600), 0);
  for (const QString& target : {QStringLiteral("/dev/null"), path("pipe.db")}) {
    SCOPED_TRACE(qPrintable(target));
    const bool journalBefore = QFileInfo::exists(target + "-journal");
    Result r = shell(QString("\"$X\" yxdb a.yxdb --format sqlite -o '%1'").arg(target));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(QString::fromUtf8(r.err),
              QString("extraio: Could not open database '%1': it is not a regular file\n").arg(target));
    if (!journalBefore) {
      EXPECT_FALSE(QFileInfo::exists(target + "-journal"));
    }
  }
  EXPECT_TRUE(S_ISFIFO(statOf(path("pipe.db")).st_mode));
}

// Under a limit of one process for its user (as the user nobody: root has no such limit) no thread
// can be made: the jobs run in the main thread, the rows are formatted there, the output is the
// same, and an interrupt still removes the temporary files (a handler instead of a thread).
TEST_F(HardeningTest, NoThreadToBeHad) {
  if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
    GTEST_SKIP() << "needs root and setpriv to run extraio as another user under ulimit -u";
  if (sanitized) GTEST_SKIP() << "a sanitizer's runtime needs threads of its own";
  for (const QString& d : {dir.path(), temp.path()}) ASSERT_EQ(chmod(QFile::encodeName(d).constData(), 0777), 0);
  smallFile("a.yxdb", 3000);
  smallFile("b.yxdb", 5);
  const QString limited = "setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'ulimit -u 1; exec \"$0\" \"$@\"' \"$X\" ";
  const QByteArray expected = shell("\"$X\" yxdb a.yxdb b.yxdb").out;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    Result r = shell(limited + "yxdb a.yxdb b.yxdb --jobs " + jobs);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out, expected);
    Result files = shell(limited + "yxdb a.yxdb b.yxdb -o out" + jobs + "/ --jobs " + jobs);
    EXPECT_EQ(files.status, 0) << files.err.constData();
    EXPECT_EQ(entries(path(QString("out") + jobs)), (QStringList{"a.csv", "b.csv"}));
  }
  QProcess p;
  start(p, "exec " + limited + "yxdb - -o out.csv");
  ASSERT_TRUE(waitForFiles({".out.csv.extraio-", "extraio-"}));
  kill(static_cast<pid_t>(p.processId()), SIGTERM);
  EXPECT_EQ(finish(p).status, -1);
  EXPECT_EQ(temporaries(), QStringList());
}

// Under ulimit -v at sizes around what a run needs, extraio either ends its run or says it ran
// out of memory with status 1: never an abort, and no temporary file is left. (127: the loader
// itself found no room for a library.)
TEST_F(HardeningTest, OutOfMemoryNeverAborts) {
  if (sanitized) GTEST_SKIP() << "a sanitizer's runtime reserves more address space than the limits leave";
  smallFile("big.yxdb", 60000);
  int outOfMemory = 0;
  for (int limit = 40000; limit <= 140000; limit += 4000) {
    SCOPED_TRACE(limit);
    Result r = shell(QString("ulimit -v %1; cat big.yxdb | \"$X\" yxdb - big.yxdb --jobs 4 -o out/").arg(limit));
    EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 127) << r.status << " " << r.err.constData();
    EXPECT_FALSE(r.err.contains("terminate called")) << r.err.constData();
    if (r.err.contains("extraio: out of memory")) ++outOfMemory;
    EXPECT_EQ(temporaries(), QStringList());
    QDir(path("out")).removeRecursively();
  }
  RecordProperty("outOfMemoryRuns", outOfMemory);
}

}  // namespace

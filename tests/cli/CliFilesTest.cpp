// extraio's files as a subprocess sees them: outputs written beside their target and renamed into
// place, what an interrupt, a failed run or a write error leaves, outputs that are inputs,
// standard input and output as "-", stream inputs, open files with many inputs, and the message
// lines (input names, control characters).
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
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/cli/TestFiles.h"
#include "tests/support/YxdbWriter.h"

namespace {

const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");
const QString certData = QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data");

struct Result {
  int status;  // exit code; -1 when killed by a signal (see signal)
  int signal;  // the signal that ended it, 0 when it exited
  QByteArray out;
  QByteArray err;
};

// The entries of a directory, hidden ones included.
QStringList entries(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

Result finish(QProcess& p, int signal = 0) {
  bool finished = p.waitForFinished(120000);
  Result r{-1, signal, p.readAllStandardOutput(), p.readAllStandardError()};
  if (finished && p.exitStatus() == QProcess::NormalExit) {
    r.status = p.exitCode();
    r.signal = 0;
  }
  return r;
}

class CliFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(temp.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
  }

  QString path(const QString& name) const { return dir.filePath(name); }

  // Starts extraio in the test's directory, with $TMPDIR a directory of the test's own.
  void start(QProcess& p, const QStringList& args, const QString& program = extraioPath) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temp.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(program, args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }

  Result run(const QStringList& args, const QByteArray* input = nullptr) {
    QProcess p;
    start(p, args);
    if (input) p.write(*input);
    p.closeWriteChannel();
    return finish(p);
  }

  // A shell command line with extraio as $X, for redirections and pipes.
  Result shell(const QString& script) {
    QProcess p;
    start(p, {"-c", "X=\"$1\"; " + script, "sh", extraioPath}, QStringLiteral("/bin/bash"));
    p.closeWriteChannel();
    return finish(p);
  }

  // A table of n rows: id Int32, word V_String.
  QString smallFile(const QString& name, int n) {
    YxdbWriter w;
    w.setFields({{"id", "Int32"}, {"word", "V_String"}});
    for (int i = 0; i < n; ++i) w.addRecord({YxdbValue::integer(i), YxdbValue::text(QString("w%1").arg(i))});
    QString p = path(name);
    EXPECT_TRUE(w.writeFile(p));
    return p;
  }

  QString csvOf(const QString& file) { return QString::fromUtf8(run({"yxdb", file}).out); }

  QTemporaryDir dir;
  QTemporaryDir temp;  // $TMPDIR of the runs: spooled inputs go here
};

TEST_F(CliFilesTest, OutputThatIsAnInputIsRefused) {
  QString data = smallFile("data.yxdb", 3);
  smallFile("x.yxdb", 2);
  ASSERT_TRUE(QDir(dir.path()).mkdir("d"));
  ASSERT_TRUE(QFile::copy(data, path("d/x.yxdb")));
  ASSERT_TRUE(writeFile(path("d/x.csv"), "not a yxdb file"));
  ASSERT_TRUE(writeFile(path("c.csv"), "id,PEM\r\n1,x\r\n"));
  ASSERT_EQ(link(QFile::encodeName(data).constData(), QFile::encodeName(path("hard.yxdb")).constData()), 0);
  ASSERT_TRUE(QFile::link(data, path("soft.csv")));
  struct Case {
    QStringList args;
    const char* output;
    const char* input;
  } cases[] = {
      // A .yxdb name is no output format: --format names one.
      {{"yxdb", "data.yxdb", "-o", "data.yxdb", "--format", "csv"}, "data.yxdb", "data.yxdb"},
      {{"yxdb", "data.yxdb", "-o", "hard.yxdb", "--format", "csv"}, "hard.yxdb", "data.yxdb"},
      {{"yxdb", "data.yxdb", "-o", "soft.csv"}, "soft.csv", "data.yxdb"},
      // DIR/x.csv is the output of d/x.yxdb and also the second input.
      {{"yxdb", "x.yxdb", "d/x.csv", "-o", "d/"}, "d/x.csv", "d/x.csv"},
      {{"yxdb", "data.yxdb", "--xml", "-o", "data.yxdb"}, "data.yxdb", "data.yxdb"},
      {{"cert", "c.csv", "-o", "c.csv"}, "c.csv", "c.csv"},
      {{"run", "<ReadAlteryx name='yxdb' fileName='data.yxdb'/>", "-o", "hard.yxdb", "--format", "csv"},
       "hard.yxdb", "data.yxdb"},
  };
  const QByteArray before = readFile(data), csvBefore = readFile(path("c.csv"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.startsWith(QByteArray("extraio: The output '") + c.output + "' is the input '" + c.input + "'."))
        << r.err.constData();
    EXPECT_EQ(readFile(data), before);
  }
  EXPECT_EQ(readFile(path("c.csv")), csvBefore);
  EXPECT_EQ(readFile(path("d/x.csv")), QByteArray("not a yxdb file"));
  // Standard output appended to the input.
  Result appended = shell("\"$X\" yxdb data.yxdb >> data.yxdb");
  EXPECT_EQ(appended.status, 2);
  EXPECT_TRUE(appended.err.startsWith("extraio: Standard output is the input 'data.yxdb'.")) << appended.err.constData();
  EXPECT_EQ(readFile(data), before);
}

// A run's output replaces its target only when the run ends; a failed run keeps its rows, and an
// output of a run that failed before its first row is not made at all.
TEST_F(CliFilesTest, OutputsReplaceTheirTargetWhenTheRunEnds) {
  QString good = smallFile("good.yxdb", 3);
  YxdbWriter w;
  w.setFields({{"id", "Int16"}});
  for (int v : {1, 2, -3, 4}) w.addRecord({YxdbValue::integer(v)});
  ASSERT_TRUE(w.writeFile(path("negative.yxdb")));

  // Success: the earlier file is replaced, its mode kept; no temporary file stays.
  ASSERT_TRUE(writeFile(path("out.csv"), "earlier"));
  ASSERT_EQ(chmod(QFile::encodeName(path("out.csv")).constData(), 0640), 0);
  Result ok = run({"yxdb", "good.yxdb", "-o", "out.csv"});
  EXPECT_EQ(ok.status, 0) << ok.err.constData();
  EXPECT_EQ(QString::fromUtf8(readFile(path("out.csv"))), csvOf(good));
  struct stat st;
  ASSERT_EQ(stat(QFile::encodeName(path("out.csv")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Through a link: the link stays and the file it leads to gets the rows.
  ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
  ASSERT_TRUE(writeFile(path("real/target.csv"), "earlier"));
  ASSERT_TRUE(QFile::link(path("real/target.csv"), path("link.csv")));
  EXPECT_EQ(run({"yxdb", "good.yxdb", "-o", "link.csv"}).status, 0);
  EXPECT_TRUE(QFileInfo(path("link.csv")).isSymLink());
  EXPECT_EQ(QString::fromUtf8(readFile(path("real/target.csv"))), csvOf(good));

  // A run that fails part-way keeps the rows before the failure.
  Result partly = run({"yxdb", "negative.yxdb", "--int16-to-key", "-o", "partly.csv"});
  EXPECT_EQ(partly.status, 1);
  EXPECT_EQ(readFile(path("partly.csv")), QByteArray("id\n1\n2\n"));

  // A run that fails before its first row leaves no output, and an earlier one as it was.
  ASSERT_TRUE(QDir(dir.path()).mkdir("dir"));
  ASSERT_TRUE(writeFile(path("dir/broken.csv"), "earlier"));
  ASSERT_TRUE(writeFile(path("broken.yxdb"), QByteArray(600, 'x')));
  Result failed = run({"yxdb", "good.yxdb", "gone.yxdb", "broken.yxdb", "-o", "dir", "--format", "csv"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(entries(path("dir")), (QStringList{"broken.csv", "good.csv"}));
  EXPECT_EQ(readFile(path("dir/broken.csv")), QByteArray("earlier"));

  // No temporary file is left anywhere.
  for (const QString& d : {dir.path(), path("real"), path("dir"), temp.path()})
    for (const QString& name : entries(d)) EXPECT_FALSE(name.contains("extraio-")) << qPrintable(d + "/" + name);

  // A missing output directory is named with the system's reason.
  Result noDir = run({"yxdb", "good.yxdb", "-o", "missing/out.csv"});
  EXPECT_EQ(noDir.status, 1);
  EXPECT_EQ(noDir.err, ("extraio: Could not write file '" + path("missing/out.csv") +
                        "': No such file or directory\n").toUtf8());
}

// The rename would replace a file that the user may not write; it stays as it is.
TEST_F(CliFilesTest, ReadOnlyTargetStaysProtected) {
  if (geteuid() == 0) GTEST_SKIP() << "run as root, who may write a file of mode 0444";
  smallFile("good.yxdb", 3);
  ASSERT_TRUE(writeFile(path("kept.csv"), "earlier"));
  ASSERT_EQ(chmod(QFile::encodeName(path("kept.csv")).constData(), 0444), 0);
  Result r = run({"yxdb", "good.yxdb", "-o", "kept.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, ("extraio: Could not write file '" + path("kept.csv") + "': Permission denied\n").toUtf8());
  EXPECT_EQ(readFile(path("kept.csv")), QByteArray("earlier"));
}

// A directory where no file may be made around a file that may be written: the file is written in
// place (same inode), keeping a failed run's rows; a run that keeps nothing empties it. Root may
// make files in any directory of mode 0555, so for root the directory is made immutable instead.
TEST_F(CliFilesTest, TargetInReadOnlyDirectoryIsWrittenInPlace) {
  QString good = smallFile("good.yxdb", 3);
  YxdbWriter w;
  w.setFields({{"id", "Int16"}});
  for (int v : {1, 2, -3, 4}) w.addRecord({YxdbValue::integer(v)});
  ASSERT_TRUE(w.writeFile(path("negative.yxdb")));
  ASSERT_TRUE(writeFile(path("broken.yxdb"), QByteArray(600, 'x')));
  ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
  const QString target = path("ro/out.csv");
  ASSERT_TRUE(writeFile(target, "earlier"));
  const QByteArray roDir = QFile::encodeName(path("ro"));
  const bool root = geteuid() == 0;
  auto setReadOnly = [&](bool on) {
    if (!root) return chmod(roDir.constData(), on ? 0555 : 0755) == 0;
    return QProcess::execute("chattr", {on ? "+i" : "-i", path("ro")}) == 0;
  };
  if (!setReadOnly(true)) GTEST_SKIP() << "chattr +i failed: root needs an immutable directory (ext4 and CAP_LINUX_IMMUTABLE)";
  struct Restore {
    std::function<bool(bool)> set;
    ~Restore() { set(false); }
  } restore{setReadOnly};
  ASSERT_LT(open(QFile::encodeName(path("ro/probe")).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600), 0)
      << "a file could be made in the read-only directory";

  struct stat before;
  ASSERT_EQ(stat(QFile::encodeName(target).constData(), &before), 0);
  struct Case {
    const char* name;
    QStringList args;
    int status;
    QByteArray content;
  } cases[] = {
      {"success", {"yxdb", "good.yxdb", "-o", target}, 0, csvOf(good).toUtf8()},
      {"fails part-way", {"yxdb", "negative.yxdb", "--int16-to-key", "-o", target}, 1, "id\n1\n2\n"},
      {"fails before its first row", {"yxdb", "broken.yxdb", "-o", target}, 1, ""},
      {"xml", {"yxdb", "good.yxdb", "--xml", "-o", target}, 0, run({"yxdb", "good.yxdb", "--xml"}).out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err.constData();
    EXPECT_EQ(readFile(target), c.content);
    struct stat after;
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  EXPECT_EQ(entries(path("ro")), QStringList{"out.csv"});

  // A new file cannot be made there: the system's reason.
  Result fresh = run({"yxdb", "good.yxdb", "-o", path("ro/new.csv")});
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.err, ("extraio: Could not write file '" + path("ro/new.csv") + "': " +
                        (root ? "Operation not permitted" : "Permission denied") + "\n").toUtf8());
}

// Targets that are no regular files are written directly, and every write error is an exit 1
// with a message.
TEST_F(CliFilesTest, DevicesAndPipesAreWrittenDirectly) {
  QString good = smallFile("good.yxdb", 3);
  EXPECT_EQ(run({"yxdb", "good.yxdb", "-o", "/dev/null"}).status, 0);
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
  Result fifo = shell("cat fifo > got & \"$X\" yxdb good.yxdb -o fifo; s=$?; wait; exit $s");
  EXPECT_EQ(fifo.status, 0) << fifo.err.constData();
  EXPECT_EQ(QString::fromUtf8(readFile(path("got"))), csvOf(good));
  EXPECT_TRUE(QFileInfo(path("fifo")).exists() && !QFileInfo(path("fifo")).isFile());

  struct Case {
    QStringList args;
    const char* message;
  } cases[] = {
      {{"yxdb", "good.yxdb", "-o", "/dev/full"}, "extraio: Could not write to file '/dev/full': No space left on device\n"},
      {{"yxdb", "good.yxdb", "-o", "-"}, "extraio: Could not write to standard output: No space left on device\n"},
      {{"yxdb", "good.yxdb", "good.yxdb", "good.yxdb", "--jobs", "2"},
       "extraio: Could not write to standard output: No space left on device\n"},
      {{"yxdb", "good.yxdb", "--xml"}, "extraio: Could not write to standard output: No space left on device\n"},
      {{"yxdb", "good.yxdb", "--xml", "-o", "/dev/full"}, "extraio: Could not write to file '/dev/full'"},
      {{"--help"}, "extraio: Could not write to standard output: No space left on device\n"},
      {{"--version"}, "extraio: Could not write to standard output: No space left on device\n"},
      {{"cert", "--help"}, "extraio: Could not write to standard output: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess p;
    p.setStandardOutputFile("/dev/full");
    start(p, c.args);
    Result r = finish(p);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.startsWith(c.message)) << r.err.constData();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();  // said once
  }
}

// A closed pipe on standard output ends extraio as SIGPIPE does; with SIGPIPE ignored the first
// failed write stops every job and is reported once.
TEST_F(CliFilesTest, ClosedPipeOnStandardOutput) {
  QStringList files;
  for (int i = 0; i < 4; ++i) files << smallFile(QString("f%1.yxdb").arg(i), 20000);
  const QString list = files.join(' ');
  Result killed = shell("\"$X\" yxdb " + list + " --jobs 2 | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}");
  EXPECT_EQ(killed.out, QByteArray("141\n"));  // 128 + SIGPIPE
  EXPECT_EQ(killed.err, QByteArray());
  Result ignored = shell("trap '' PIPE; \"$X\" yxdb " + list + " --jobs 2 | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}");
  EXPECT_EQ(ignored.out, QByteArray("1\n"));
  EXPECT_EQ(ignored.err, QByteArray("extraio: Could not write to standard output: Broken pipe\n"));
  for (const QString& name : entries(temp.path())) ADD_FAILURE() << "left in TMPDIR: " << qPrintable(name);
}

TEST_F(CliFilesTest, DashIsStandardInputAndOutput) {
  QString good = smallFile("good.yxdb", 5);
  const QByteArray bytes = readFile(good), csv = csvOf(good).toUtf8();
  Result in = run({"yxdb", "-"}, &bytes);
  EXPECT_EQ(in.status, 0) << in.err.constData();
  EXPECT_EQ(in.out, csv);
  Result both = run({"yxdb", "-", "good.yxdb", "-o", "-", "--format", "tsv"}, &bytes);
  EXPECT_EQ(both.status, 0) << both.err.constData();
  EXPECT_EQ(both.out, run({"yxdb", "good.yxdb", "good.yxdb", "--format", "tsv"}).out);
  EXPECT_FALSE(QFile::exists(path("-")));
  // To a directory, standard input's output is stdin.csv.
  EXPECT_EQ(run({"yxdb", "-", "good.yxdb", "-o", "out/"}, &bytes).status, 0);
  EXPECT_EQ(entries(path("out")), (QStringList{"good.csv", "stdin.csv"}));
  // A pipe and a FIFO as FILE are read through a temporary copy, so the reader keeps its checks.
  Result piped = shell("cat good.yxdb | \"$X\" yxdb /dev/stdin");
  EXPECT_EQ(piped.status, 0) << piped.err.constData();
  EXPECT_EQ(piped.out, csv);
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.yxdb")).constData(), 0600), 0);
  Result fifo = shell("cat good.yxdb > fifo.yxdb & \"$X\" yxdb fifo.yxdb");
  EXPECT_EQ(fifo.status, 0) << fifo.err.constData();
  EXPECT_EQ(fifo.out, csv);
  // A cut file from standard input gets the reader's own checks, named as standard input.
  QByteArray cut = bytes.left(bytes.size() - 4);
  Result truncated = run({"yxdb", "-"}, &cut);
  EXPECT_EQ(truncated.status, 1);
  EXPECT_TRUE(truncated.err.startsWith("extraio: standard input: ")) << truncated.err.constData();
  for (const QString& name : entries(temp.path())) ADD_FAILURE() << "left in TMPDIR: " << qPrintable(name);

  // Standard input can be read once only, also when its pipe is named.
  for (const QStringList& args : {QStringList{"yxdb", "-", "-"}, QStringList{"yxdb", "-", "/dev/stdin"},
                                  QStringList{"run", "-"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const QByteArray input = args[0] == "run" ? QByteArray("<ReadAlteryx fileName='/dev/stdin'/>") : bytes;
    Result twice = run(args, &input);
    EXPECT_EQ(twice.status, 2);
    EXPECT_TRUE(twice.err.contains("once")) << twice.err.constData();
  }

  // cert reads a PEM file, or a DER file, from standard input.
  QByteArray pem = readFile(certData + "/ca.pem");
  Result pemIn = run({"cert", "-", "--no-extensions", "--format", "tsv"}, &pem);
  EXPECT_EQ(pemIn.status, 0) << pemIn.err.constData();
  EXPECT_EQ(pemIn.out, run({"cert", certData + "/ca.pem", "--no-extensions", "--format", "tsv"})
                           .out.replace((certData + "/ca.pem").toUtf8(), "-"));
  QByteArray text("hello\n");
  Result neither = run({"cert", "-"}, &text);
  EXPECT_EQ(neither.status, 1);
  EXPECT_EQ(neither.err, QByteArray("extraio: standard input holds no PEM block and is not DER\n"));
  if (QStandardPaths::findExecutable("openssl").isEmpty()) GTEST_SKIP() << "openssl command not found";
  Result der = shell("openssl x509 -in '" + certData + "/ca.pem' -outform DER | \"$X\" cert - --no-extensions --format tsv");
  EXPECT_EQ(der.status, 0) << der.err.constData();
  EXPECT_EQ(der.out, pemIn.out);
}

// run: an element whose file is a FIFO or a pipe reads it through a temporary copy (the element
// itself stays as it is), and --input - reads the CSV rows from standard input.
TEST_F(CliFilesTest, RunReadsStreams) {
  QString good = smallFile("good.yxdb", 5);
  const QByteArray csv = csvOf(good).toUtf8();
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.yxdb")).constData(), 0600), 0);
  const QByteArray element = "<ReadAlteryx name='yxdb' fileName='fifo.yxdb'/>";
  ASSERT_TRUE(writeFile(path("element.xml"), element));
  struct Case {
    const char* script;
    int status;
    QByteArray out;
    QByteArray errStart;
  } cases[] = {
      {"cat good.yxdb > fifo.yxdb & \"$X\" run element.xml", 0, csv, ""},
      {"cat good.yxdb | \"$X\" run \"<ReadAlteryx fileName='/dev/stdin'/>\"", 0, csv, ""},
      // The reader's own checks on the copy, its messages named after the element's file.
      {"head -c 300 good.yxdb | \"$X\" run \"<ReadAlteryx fileName='/dev/stdin'/>\"", 1, "", "extraio: /dev/stdin: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result r = shell(c.script);
    EXPECT_EQ(r.status, c.status) << r.err.constData();
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.startsWith(c.errStart)) << r.err.constData();
    if (c.errStart.isEmpty()) {
      EXPECT_EQ(r.err, QByteArray());
    }
    for (const QString& name : entries(temp.path())) ADD_FAILURE() << "left in TMPDIR: " << qPrintable(name);
  }
  EXPECT_EQ(readFile(path("element.xml")), element);
  // --xml prints the element as given, without waiting for the FIFO.
  Result xml = run({"run", "element.xml", "--xml"});
  EXPECT_EQ(xml.status, 0) << xml.err.constData();
  EXPECT_TRUE(xml.out.contains(" fileName='fifo.yxdb'")) << xml.out.constData();

  // The CSV rows of a certificate run from standard input, as from the same file.
  QByteArray rows = "id,PEM\n1,\"" + readFile(certData + "/ca.pem") + "\"\n2,\n";
  ASSERT_TRUE(writeFile(path("rows.csv"), rows));
  const QString cert = "<SignatureCrypto name='cert' col='PEM' addBE='0' extractExtension='0'/>";
  Result fromFile = run({"run", cert, "--input", "rows.csv", "--format", "tsv"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err.constData();
  EXPECT_EQ(fromFile.out.count('\n'), 3);
  Result fromStdin = run({"run", cert, "--input", "-", "--format", "tsv"}, &rows);
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.err.constData();
  EXPECT_EQ(fromStdin.out, fromFile.out);
  QByteArray ragged = "id,PEM\n1,2,3\n";
  Result bad = run({"run", cert, "--input", "-"}, &ragged);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, QByteArray("extraio: the CSV on standard input, record 2: 3 fields where the header has 2\n"));
  EXPECT_FALSE(QFile::exists(path("-")));
  // The element and the rows cannot both come from standard input.
  Result twice = run({"run", "-", "--input", "-"}, &rows);
  EXPECT_EQ(twice.status, 2);
  EXPECT_TRUE(twice.err.contains("once")) << twice.err.constData();
}

// An interrupt removes the temporary files (output and spooled input) and leaves the earlier
// target as it was; outputs of runs that ended before stay.
TEST_F(CliFilesTest, InterruptRemovesTemporaryFiles) {
  smallFile("small.yxdb", 3);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    ASSERT_TRUE(writeFile(path("out.csv"), "earlier"));
    QDir(path("d")).removeRecursively();
    struct Run {
      QStringList args;
      QString waiting;  // the output whose temporary file shows that standard input is awaited
    } runs[] = {{{"yxdb", "-", "-o", "out.csv"}, ".out.csv.extraio-"},
                {{"yxdb", "small.yxdb", "-", "-o", "d/", "--jobs", "1"}, ".stdin.csv.extraio-"}};
    for (const Run& run : runs) {
      SCOPED_TRACE(run.args.join(' ').toStdString());
      QProcess p;
      start(p, run.args);  // standard input stays open: extraio waits in its spool
      QElapsedTimer clock;
      clock.start();
      auto temporaries = [&] {
        QStringList found;
        for (const QString& d : {dir.path(), path("d"), temp.path()})
          for (const QString& name : entries(d))
            if (name.contains("extraio-")) found << name;
        return found;
      };
      auto waiting = [&] {
        return temporaries().filter(run.waiting).size() == 1 && !entries(temp.path()).isEmpty();
      };
      while (!waiting() && clock.elapsed() < 20000) QThread::msleep(5);
      ASSERT_TRUE(waiting()) << qPrintable(temporaries().join(' '));
      kill(static_cast<pid_t>(p.processId()), signal);
      Result r = finish(p, signal);
      EXPECT_EQ(r.status, -1) << "not ended by the signal";
      EXPECT_EQ(temporaries(), QStringList());
      EXPECT_EQ(readFile(path("out.csv")), QByteArray("earlier"));
    }
    EXPECT_EQ(entries(path("d")), QStringList{"small.csv"});
  }
}

// A shell's background job ignores SIGINT: extraio keeps it ignored and finishes its run.
TEST_F(CliFilesTest, InterruptIgnoredAtTheStartStaysIgnored) {
  QString small = smallFile("small.yxdb", 3);
  QProcess p;
  start(p, {"-c", "trap '' INT; exec \"$0\" yxdb - -o out.csv", extraioPath}, QStringLiteral("/bin/sh"));
  QElapsedTimer clock;
  clock.start();
  auto waiting = [&] { return !entries(temp.path()).isEmpty() && !entries(dir.path()).filter(".out.csv.").isEmpty(); };
  while (!waiting() && clock.elapsed() < 20000) QThread::msleep(5);
  ASSERT_TRUE(waiting());
  kill(static_cast<pid_t>(p.processId()), SIGINT);
  QThread::msleep(100);
  p.write(readFile(small));
  p.closeWriteChannel();
  Result r = finish(p);
  EXPECT_EQ(r.status, 0) << r.err.constData();
  EXPECT_EQ(QString::fromUtf8(readFile(path("out.csv"))), csvOf(small));
}

// The same while a large output is being written: either the run ended first and the output is
// whole, or the interrupt came first and the earlier file is as it was; nothing else is left.
TEST_F(CliFilesTest, InterruptWhileWriting) {
  YxdbWriter w;
  w.setFields({{"id", "Int64"}, {"a", "Double"}, {"b", "Double"}, {"c", "Double"}});
  for (int i = 0; i < 400000; ++i)
    w.addRecord({YxdbValue::integer(i * 7919LL), YxdbValue::number(i / 3.0), YxdbValue::number(i * 1.1),
                 YxdbValue::number(-i / 7.0)});
  ASSERT_TRUE(w.writeFile(path("big.yxdb")));
  ASSERT_TRUE(writeFile(path("out.jsonl"), "earlier"));
  QProcess p;
  start(p, {"yxdb", "big.yxdb", "-o", "out.jsonl", "--format", "jsonl"});
  QString tempName;
  while (p.state() == QProcess::Running && tempName.isEmpty()) {
    for (const QString& name : entries(dir.path()))
      if (name.contains("extraio-") && QFileInfo(path(name)).size() > 0) tempName = name;
  }
  kill(static_cast<pid_t>(p.processId()), SIGTERM);
  Result r = finish(p, SIGTERM);
  if (r.signal) {
    EXPECT_EQ(readFile(path("out.jsonl")), QByteArray("earlier"));
  } else {
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(readFile(path("out.jsonl")).count('\n'), 400000);
  }
  EXPECT_EQ(entries(dir.path()), (QStringList{"big.yxdb", "out.jsonl"}));
}

// Files finished ahead of standard output wait there without holding open files: one slow input
// and many small ones stay within a low limit of open files.
TEST_F(CliFilesTest, ManyInputsToStandardOutputStayWithinFewOpenFiles) {
  QString small = smallFile("small.yxdb", 2);
  QStringList args{"-"};
  QByteArray expected;
  for (int i = 0; i < 60; ++i) {
    QString name = QString("s%1.yxdb").arg(i);
    ASSERT_TRUE(QFile::copy(small, path(name)));
    args << name;
  }
  QByteArray csv = csvOf(small).toUtf8();
  for (int i = 0; i < 61; ++i) expected += csv;
  QProcess p;
  // 32 open files: the 60 waiting outputs would need twice that.
  start(p, QStringList{"-c", "ulimit -n 32 && exec \"$0\" yxdb \"$@\" --jobs 3", extraioPath} + args,
        QStringLiteral("/bin/sh"));
  QThread::msleep(500);  // the small files are done long before standard input ends
  p.write(readFile(small));
  p.closeWriteChannel();
  Result r = finish(p);
  EXPECT_EQ(r.status, 0) << r.err.constData();
  EXPECT_EQ(r.out, expected);
}

TEST_F(CliFilesTest, MessageLinesNameTheirInputAndEscapeControls) {
  smallFile("good.yxdb", 2);
  YxdbWriter w;
  w.setFields({{"amount", "FixedDecimal", 19, 2}});
  w.addRecord({YxdbValue::text(QString::fromLatin1("\x1b]0;title\x07\x1b[2J"))});
  ASSERT_TRUE(w.writeFile(path("bad.yxdb")));
  Result one = run({"yxdb", "bad.yxdb"});
  EXPECT_EQ(one.status, 1);
  EXPECT_FALSE(one.err.contains('\x1b')) << one.err.constData();
  EXPECT_TRUE(one.err.contains("\\x1b]0;title\\x07\\x1b[2J")) << one.err.constData();
  EXPECT_TRUE(one.err.startsWith("extraio: Error: ")) << one.err.constData();

  // With several inputs each of the actions' lines names its input.
  Result several = run({"yxdb", "good.yxdb", "bad.yxdb", "gone.yxdb", "-o", "out/"});
  EXPECT_EQ(several.status, 1);
  EXPECT_TRUE(several.err.contains("\nextraio: bad.yxdb: Error: ") || several.err.startsWith("extraio: bad.yxdb: Error: "))
      << several.err.constData();
  EXPECT_TRUE(several.err.contains(("extraio: '" + path("gone.yxdb") + "': No such file or directory\n").toUtf8()))
      << several.err.constData();
  EXPECT_FALSE(several.err.contains("good.yxdb")) << several.err.constData();

  // Names with control characters: C0 but tab, DEL and C1 are escaped.
  const QString name = QString::fromUtf8("a\x1b[2J\tb\x7f\xc2\x9b\xc3\xa9.yxdb");
  Result odd = run({"yxdb", name});
  EXPECT_TRUE(odd.err.contains(QByteArray("a\\x1b[2J\tb\\x7f\\x9b\xc3\xa9.yxdb': No such file or directory\n")))
      << odd.err.constData();

  // A file of such a name is read (an element cannot hold the name, so the action is given a
  // link's); --xml cannot print it.
  ASSERT_TRUE(QFile::copy(path("good.yxdb"), path(name)));
  Result read = run({"yxdb", name});
  EXPECT_EQ(read.status, 0) << read.err.constData();
  EXPECT_EQ(read.out, csvOf(path("good.yxdb")).toUtf8());
  for (const QString& left : entries(temp.path())) ADD_FAILURE() << "left in TMPDIR: " << qPrintable(left);
  Result xml = run({"yxdb", name, "--xml"});
  EXPECT_EQ(xml.status, 2);
  EXPECT_EQ(xml.out, QByteArray());
}

}  // namespace

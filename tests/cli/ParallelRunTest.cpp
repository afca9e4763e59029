// extraio as a subprocess on one file with more --jobs than files: the threads left over format
// the rows. The output, messages and exit status are those of --jobs 1, and the memory that the
// run holds does not grow with the file.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <sys/resource.h>

#include "tests/cli/ProgramRun.h"
#include "tests/cli/TestFiles.h"
#include "tests/support/SampleYxdb.h"
#include "tests/support/YxdbWriter.h"

namespace {

const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");

Result run(const QStringList& args) { return runProgram(extraioPath, args); }

class ParallelRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
  }
  QString path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(ParallelRunTest, OneFileOnSeveralThreadsAsOnOne) {
  // About 2 MB of cells: several batches.
  ASSERT_TRUE(sampleAllTypes(3000).writeFile(path("all.yxdb")));
  YxdbWriter shortFile;
  shortFile.setFields({{"id", "Int32"}, {"word", "V_String"}});
  for (int i = 0; i < 5000; ++i)
    shortFile.addRecord({YxdbValue::integer(i), YxdbValue::text(QString("word %1").arg(i))});
  shortFile.setRecordCountOverride(6000);  // the data ends before the count: the run fails
  ASSERT_TRUE(shortFile.writeFile(path("short.yxdb")));

  const QStringList cases[] = {
      {"all.yxdb"},
      {"all.yxdb", "--format", "tsv", "--blob"},
      {"all.yxdb", "--format", "jsonl", "--exact"},
      {"all.yxdb", "--crlf", "--columns", "Comment,Count64"},
      {"all.yxdb", "--limit", "2500", "--format", "jsonl"},
      {"short.yxdb"},
  };
  for (const QStringList& c : cases) {
    SCOPED_TRACE(c.join(' ').toStdString());
    QStringList args = QStringList{"yxdb", path(c[0])} + c.mid(1);
    Result one = run(args + QStringList{"--jobs", "1"});
    ASSERT_FALSE(one.out.isEmpty());
    for (const char* jobs : {"2", "5"}) {
      Result many = run(args + QStringList{"--jobs", jobs});
      EXPECT_EQ(many.status, one.status) << jobs;
      EXPECT_EQ(many.err, one.err) << jobs;
      EXPECT_TRUE(many.out == one.out) << jobs << ": " << many.out.size() << " bytes, not " << one.out.size();
    }
    // To a file as to standard output.
    Result toFile = run(args + QStringList{"--jobs", "3", "-o", path("out")});
    EXPECT_EQ(toFile.status, one.status);
    EXPECT_TRUE(readFile(path("out")) == one.out);
  }
  EXPECT_EQ(run({"yxdb", path("short.yxdb"), "--jobs", "4"}).status, 1);
}

// The peak resident memory of the children so far, in kB.
long childrenPeakKb() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// One formatting thread behind an action that decodes far faster than it formats (control
// characters, each written as \u00XX): without a bound, the batches waiting would hold most of
// the file. Eight times the rows may not add more than a few batches' worth of memory.
TEST_F(ParallelRunTest, MemoryStaysBoundedWhateverTheFileSize) {
  const QString text(2000, QChar(1));  // 4 kB of cell per row; compresses to little
  auto table = [&](int rows) {
    YxdbWriter w;
    w.setFields({{"id", "Int32"}, {"text", "V_WString"}, {"value", "Double"}});
    for (int i = 0; i < rows; ++i)
      w.addRecord({YxdbValue::integer(i), YxdbValue::text(text), YxdbValue::number(i * 0.25)});
    return w;
  };
  ASSERT_TRUE(table(4000).writeFile(path("small.yxdb")));
  ASSERT_TRUE(table(32000).writeFile(path("large.yxdb")));  // 128 MB of cells, 384 MB of JSON
  Result small = run({"yxdb", path("small.yxdb"), "--jobs", "2", "--format", "jsonl", "-o", "/dev/null"});
  ASSERT_EQ(small.status, 0) << small.err.constData();
  const long smallPeak = childrenPeakKb();
  Result large = run({"yxdb", path("large.yxdb"), "--jobs", "2", "--format", "jsonl", "-o", "/dev/null"});
  ASSERT_EQ(large.status, 0) << large.err.constData();
  const long largePeak = childrenPeakKb();
  EXPECT_LT(largePeak - smallPeak, 24 * 1024) << smallPeak << " kB, then " << largePeak << " kB";
}

}  // namespace

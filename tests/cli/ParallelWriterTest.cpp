// One file formatted by several threads: the bytes, the failure and the row count of runJob with
// formatting threads against runJob in one thread, for every text format, with batches of a few rows
// or a few bytes (texts longer than a batch, a failure in the middle of a batch and at its edge,
// an empty file, one row, a cell larger than the output buffer), on written files and the real
// ones of ../shared.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/parallel/JobRunner.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/OutputBuffer.h"
#include "cli/parallel/ParallelRowWriter.h"
#include "cli/outputs/RowWriter.h"
#include "host/ActionItem.h"
#include "host/OneRow.h"
#include "tests/support/SampleYxdb.h"
#include "tests/support/YxdbWriter.h"

namespace {

using extraio::OutputFormat;
using extraio::ParallelSettings;
using extraio::WriterOptions;
using extraio::YxdbSettings;

struct Output {
  bool failed;
  long long rows;
  QByteArray bytes;
};

bool operator==(const Output& a, const Output& b) {
  return a.failed == b.failed && a.rows == b.rows && a.bytes == b.bytes;
}

void PrintTo(const Output& o, std::ostream* os) {
  *os << (o.failed ? "failed, " : "ok, ") << o.rows << " rows, " << o.bytes.size() << " bytes";
}

// A job as extraio makes it for one .yxdb file: the records action, the fieldInfo action that
// tells the column kinds, the row limit.
struct JobCase {
  YxdbSettings settings;
  OutputFormat format = OutputFormat::Csv;
  WriterOptions writer;
  long long limit = -1;
};

// The module, loaded once for every test.
extraio::ModuleHost* module() {
  static extraio::ModuleHost* host = [] {
    auto* h = new extraio::ModuleHost;
    if (h->load(QStringLiteral(EXTRAIO_BIN_DIR "/libBrixolanCPluginExtraIO.so"))) {
      ADD_FAILURE() << qPrintable(h->error());
      delete h;
      return static_cast<extraio::ModuleHost*>(nullptr);
    }
    return h;
  }();
  return host;
}

// runJob into a temporary file, read back.
Output runOnce(const QString& file, const JobCase& run, const ParallelSettings& parallel) {
  Output o{true, -1, QByteArray()};
  if (!module()) return o;
  extraio::Job job;
  YxdbSettings settings = run.settings;
  settings.fileName = file;
  job.action = module()->createAction(extraio::readAlteryxElement("yxdb", settings));
  settings.fieldInfo = true;
  job.kindsAction = module()->createAction(extraio::readAlteryxElement("yxdb", settings));
  job.rowLimit = run.limit;
  FILE* out = tmpfile();
  if (!job.action || !job.kindsAction || !out) return o;
  o.failed = extraio::runJob(&job, run.format, out, run.writer, parallel);
  o.rows = job.rows.load();
  QFile f;
  if (f.open(out, QIODevice::ReadOnly)) {
    f.seek(0);
    o.bytes = f.readAll();
  }
  fclose(out);
  return o;
}

ParallelSettings batches(int workers, int rows, size_t bytes, int inFlight = 0) {
  ParallelSettings p;
  p.workers = workers;
  p.batchRows = rows;
  p.batchBytes = bytes;
  p.batchesInFlight = inFlight;
  return p;
}

// The file through one thread, then through each of the batchings given: the same every time.
void expectSameBytes(const QString& file, const JobCase& run, const std::vector<ParallelSettings>& batchings) {
  const Output alone = runOnce(file, run, ParallelSettings());
  for (const ParallelSettings& p : batchings) {
    SCOPED_TRACE(testing::Message() << p.workers << " workers, batches of " << p.batchRows << " rows / "
                                    << p.batchBytes << " bytes, " << p.batchesInFlight << " in flight");
    EXPECT_EQ(runOnce(file, run, p), alone);
  }
}

// Single rows, a few rows, batches cut by bytes (every text longer than a batch), the fewest
// batches in flight, and the defaults.
std::vector<ParallelSettings> everyBatching() {
  return {batches(1, 1, 1 << 20), batches(3, 7, 1 << 20), batches(2, 1 << 20, 64), batches(4, 2, 1 << 20, 3),
          batches(3, ParallelSettings().batchRows, ParallelSettings().batchBytes)};
}

class ParallelWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(module());
    ASSERT_TRUE(dir.isValid());
  }

  QString write(const QString& name, const YxdbWriter& w) {
    QString p = dir.filePath(name);
    EXPECT_TRUE(w.writeFile(p));
    return p;
  }

  QTemporaryDir dir;
};

const OutputFormat textFormats[] = {OutputFormat::Csv, OutputFormat::Tsv, OutputFormat::Jsonl};

TEST_F(ParallelWriterTest, EveryFieldTypeInEveryFormat) {
  const QString file = write("all.yxdb", sampleAllTypes(150));
  struct Options {
    const char* name;
    JobCase run;
  };
  JobCase keys, blob, exact, crlf, columns, limit;
  keys.settings.int16ToKey = keys.settings.int32ToKey = keys.settings.int64ToKey = true;
  blob.settings.doBlob = blob.settings.latin1 = true;
  exact.settings.exactInt64 = exact.settings.exactDecimal = true;
  crlf.writer.crlf = true;
  columns.writer.columns = QStringList{"Comment", "Flag", "Ratio"};
  limit.limit = 40;
  const Options options[] = {{"plain", JobCase()}, {"keys", keys},       {"blob, latin1", blob}, {"exact", exact},
                             {"crlf", crlf},   {"columns", columns}, {"limit 40", limit}};
  for (const Options& o : options) {
    for (OutputFormat format : textFormats) {
      SCOPED_TRACE(std::string(o.name) + " " + extraio::formatName(format));
      JobCase run = o.run;
      run.format = format;
      expectSameBytes(file, run, everyBatching());
    }
  }
}

// GeoJSON: one collection per file, whose features are separated by commas wherever the batches
// end; a failed run's collection is closed after its rows; a file without a SpatialObj field gets
// nothing (its message is the writer's).
TEST_F(ParallelWriterTest, GeoJsonCollections) {
  const QString all = write("all.yxdb", sampleAllTypes(150));
  YxdbWriter flat;
  flat.setFields({{"id", "Int32"}});
  flat.addRecord({YxdbValue::integer(1)});
  const QString noShape = write("flat.yxdb", flat);
  YxdbWriter cut;
  cut.setFields({{"id", "Int32"}, {"Shape", "SpatialObj"}});
  for (int i = 0; i < 10; ++i) cut.addRecord({YxdbValue::integer(i), YxdbValue::missing()});
  cut.setRecordCountOverride(12);
  const QString shortFile = write("cut.yxdb", cut);
  JobCase geo;
  geo.format = OutputFormat::Geojson;
  geo.settings.geoJSON = geo.writer.geoJson = true;
  JobCase limited = geo, selected = geo;
  limited.limit = 40;
  selected.writer.columns = QStringList{"Label", "Flag"};
  const Output alone = runOnce(all, geo, ParallelSettings());
  ASSERT_FALSE(alone.failed);
  EXPECT_TRUE(alone.bytes.startsWith("{\"type\":\"FeatureCollection\"")) << alone.bytes.left(80).constData();
  expectSameBytes(all, geo, everyBatching());
  expectSameBytes(all, limited, everyBatching());
  expectSameBytes(all, selected, everyBatching());
  expectSameBytes(shortFile, geo, {batches(2, 4, 1 << 20), batches(2, 5, 1 << 20)});
  const Output unfit = runOnce(noShape, geo, batches(2, 4, 1 << 20));
  EXPECT_TRUE(unfit.failed);
  EXPECT_TRUE(unfit.bytes.isEmpty());
  expectSameBytes(noShape, geo, {batches(2, 4, 1 << 20)});
}

// A file whose data ends before its record count: the run fails after the tenth row. Batches of
// 4 rows end it in the middle of the third batch, batches of 5 at the edge of the second.
TEST_F(ParallelWriterTest, FailureInTheMiddleAndAtTheEdgeOfABatch) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"word", "V_WString"}, {"value", "Double"}});
  for (int i = 0; i < 10; ++i)
    w.addRecord({YxdbValue::integer(i), YxdbValue::text(QString("w%1").arg(i)), YxdbValue::number(i / 4.0)});
  w.setRecordCountOverride(13);
  const QString file = write("short.yxdb", w);
  for (OutputFormat format : textFormats) {
    SCOPED_TRACE(extraio::formatName(format));
    JobCase run;
    run.format = format;
    const Output alone = runOnce(file, run, ParallelSettings());
    ASSERT_TRUE(alone.failed);
    ASSERT_EQ(alone.rows, 10);
    expectSameBytes(file, run, {batches(2, 4, 1 << 20), batches(2, 5, 1 << 20), batches(1, 1, 1 << 20)});
  }
}

TEST_F(ParallelWriterTest, EmptyFileAndOneRow) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"name", "V_String"}});
  const QString empty = write("empty.yxdb", w);
  w.addRecord({YxdbValue::integer(7), YxdbValue::text("seven")});
  const QString one = write("one.yxdb", w);
  for (OutputFormat format : textFormats) {
    SCOPED_TRACE(extraio::formatName(format));
    JobCase run;
    run.format = format;
    expectSameBytes(empty, run, {batches(2, 4, 1 << 20)});
    expectSameBytes(one, run, {batches(2, 4, 1 << 20), batches(1, 1, 1)});
  }
  // The empty CSV file is its header alone.
  JobCase csv;
  EXPECT_EQ(runOnce(empty, csv, batches(2, 4, 1 << 20)).bytes, QByteArray("id,name\n"));
}

// A cell of 2.1 MB of UTF-8 between small ones: larger than a batch, a chunk's first buffer and
// the output buffer, so that each grows or is bypassed.
TEST_F(ParallelWriterTest, CellLargerThanEveryBuffer) {
  YxdbWriter w;
  w.setFields({{"id", "Int32"}, {"text", "V_WString"}});
  w.addRecord({YxdbValue::integer(1), YxdbValue::text("before")});
  w.addRecord({YxdbValue::integer(2), YxdbValue::text(QString(700000, QChar(0x20AC)))});
  w.addRecord({YxdbValue::integer(3), YxdbValue::text("after")});
  const QString file = write("big.yxdb", w);
  for (OutputFormat format : textFormats) {
    SCOPED_TRACE(extraio::formatName(format));
    JobCase run;
    run.format = format;
    expectSameBytes(file, run, {batches(2, 1, 1 << 20), batches(2, 1 << 20, 1 << 20)});
  }
}

// A column that --columns names and the rows do not have: nothing is written, in both paths.
TEST_F(ParallelWriterTest, UnknownColumnWritesNothing) {
  const QString file = write("all.yxdb", sampleAllTypes(20));
  JobCase run;
  run.writer.columns = QStringList{"Flag", "Nope"};
  const Output alone = runOnce(file, run, ParallelSettings());
  EXPECT_TRUE(alone.failed);
  EXPECT_TRUE(alone.bytes.isEmpty());
  expectSameBytes(file, run, {batches(2, 3, 1 << 20)});
}

// Rows handed to ParallelRowWriter directly, as an action may hand them: the width changes (the
// columns are read again, the header stays the first), null cells, a number column read as text
// after a change of type without a change of width (as RowWriter keeps the columns it read).
TEST(ParallelRowWriterRows, WidthChangesAndNullCells) {
  const unsigned char number[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};  // 1.5
  const unsigned char key[4] = {9, 0, 0, 0};
  const unsigned char text[7] = {0x84, 'a', 0, ',', 0, 'b', 0};  // "a,b"
  const unsigned char missing[1] = {0x80};
  auto cell = [](const unsigned char* bytes) { return const_cast<unsigned char*>(bytes); };
  std::vector<std::unique_ptr<OneRow>> rows;
  auto addRow = [&](std::vector<MetaTypeColumn> types, std::vector<unsigned char*> cells) {
    std::unique_ptr<OneRow> row(new OneRow);
    row->setNumberOfColumns(static_cast<int>(types.size()));
    QVector<QString> names;
    for (size_t i = 0; i < types.size(); ++i) {
      names.append(QString("c%1").arg(i + types.size()));
      row->setMetaType(static_cast<int>(i), MetaInfo(types[i], -1));
      row->getAllColForWrite()[i] = cells[i];
    }
    row->setColName(names);
    rows.push_back(std::move(row));
  };
  for (int i = 0; i < 5; ++i) addRow({MetaNumber, MetaText}, {cell(number), i == 2 ? nullptr : cell(text)});
  for (int i = 0; i < 4; ++i) addRow({MetaKey, MetaText, MetaNumber}, {cell(key), cell(missing), nullptr});
  addRow({MetaText, MetaText}, {cell(text), cell(missing)});
  for (int i = 0; i < 3; ++i) addRow({MetaNumber, MetaNumber}, {cell(number), cell(number)});

  for (OutputFormat format : textFormats) {
    SCOPED_TRACE(extraio::formatName(format));
    extraio::OutputBuffer alone(extraio::OutputBuffer::InMemory(), 64);
    extraio::RowWriter writer(&alone, format);
    for (const auto& row : rows) writer.writeRow(*row);
    ASSERT_GT(alone.size(), 0u);
    for (int batchRows : {1, 2, 3, 100}) {
      SCOPED_TRACE(batchRows);
      extraio::OutputBuffer out(extraio::OutputBuffer::InMemory(), 64);
      extraio::RowWriter prototype(&out, format);
      extraio::ParallelRowWriter parallel(prototype, &out, batches(2, batchRows, 1 << 20));
      ASSERT_FALSE(parallel.start());
      for (const auto& row : rows) parallel.take(*row);
      parallel.finish();
      EXPECT_EQ(parallel.rows(), static_cast<long long>(rows.size()));
      EXPECT_EQ(QByteArray(out.data(), static_cast<int>(out.size())),
                QByteArray(alone.data(), static_cast<int>(alone.size())));
    }
  }
}

// The formatting threads come from the run's budget: with none left the writer does not start
// (its caller writes in the action's thread), and the threads taken go back when the rows are
// written, which are the same with one thread or two. A file holds batches for the threads it
// got, not for the four it was given.
TEST(ParallelRowWriterRows, ThreadsComeFromTheRunsBudget) {
  const unsigned char number[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};  // 1.5
  OneRow row;
  row.setNumberOfColumns(1);
  row.setMetaType(0, MetaInfo(MetaNumber, -1));
  row.setColName(QVector<QString>{QStringLiteral("n")});
  row.getAllColForWrite()[0] = const_cast<unsigned char*>(number);
  const int rows = 2000;
  extraio::OutputBuffer alone(extraio::OutputBuffer::InMemory(), 64);
  extraio::RowWriter writer(&alone, OutputFormat::Csv);
  for (int i = 0; i < rows; ++i) writer.writeRow(row);

  for (int given : {0, 1, 2}) {
    SCOPED_TRACE(given);
    std::atomic<int> budget{given};
    ParallelSettings settings = batches(4, 1, 1 << 20);
    settings.threadBudget = &budget;
    extraio::OutputBuffer out(extraio::OutputBuffer::InMemory(), 64);
    extraio::RowWriter prototype(&out, OutputFormat::Csv);
    extraio::ParallelRowWriter parallel(prototype, &out, settings);
    if (given == 0) {
      EXPECT_TRUE(parallel.start());
      EXPECT_EQ(parallel.workersStarted(), 0);
      continue;
    }
    ASSERT_FALSE(parallel.start());
    for (int i = 0; i < rows; ++i) parallel.take(row);
    parallel.finish();
    EXPECT_GE(parallel.workersStarted(), 1);
    EXPECT_LE(parallel.workersStarted(), given);
    EXPECT_LE(parallel.batchesMade(), parallel.workersStarted() + 3);
    EXPECT_EQ(budget.load(), given);
    EXPECT_EQ(QByteArray(out.data(), static_cast<int>(out.size())),
              QByteArray(alone.data(), static_cast<int>(alone.size())));
  }
}

TEST(ParallelWriterFixtures, RealFilesInEveryFormat) {
  const QString dir = QStringLiteral(EXTRAIO_SHARED_DIR "/fixtures/yxdb");
  if (!QFile::exists(dir + "/EXPECTED.md")) GTEST_SKIP() << "no fixtures in " EXTRAIO_SHARED_DIR;
  ASSERT_TRUE(module());
  QStringList files;
  for (const QString& sub : {QString(), QStringLiteral("/spatial")})
    for (const QString& name : QDir(dir + sub).entryList({"*.yxdb"}, QDir::Files, QDir::Name))
      files << dir + sub + "/" + name;
  ASSERT_FALSE(files.isEmpty());
  for (const QString& file : files) {
    for (OutputFormat format : textFormats) {
      SCOPED_TRACE(qPrintable(file + " " + extraio::formatName(format)));
      JobCase run;
      run.format = format;
      run.settings.doBlob = true;
      expectSameBytes(file, run, {batches(3, 100, 1 << 20)});
    }
  }
}

}  // namespace

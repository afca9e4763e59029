// What extraio yxdb's defaults cost against --no-exact: one file written as extraio's job writes
// it on every core (the fieldInfo pass, the row sink, the formatting threads that the file leaves,
// RowWriter and output buffer) into a FILE stream whose bytes are counted and dropped, once with
// the reader's settings of the defaults (Int64 and FixedDecimal as exact texts, Blob and
// SpatialObj decoded, SpatialObj as GeoJSON) and once with those of --no-exact (the same, Int64
// and FixedDecimal through doubles). The files: 2,000,000 rows of numbers only (Int32, Int64,
// Double, Bool, Byte) and 1,000,000 rows of mixed types (an Int64 and a FixedDecimal among ten
// fields). Each repetition runs both, one after the other; the median of nine is shown.
// Counters: both wall times per row and defaults/no_exact, their ratio (the aim: at most 1.1).
#include <benchmark/benchmark.h>

#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench/cli/BenchSetup.h"
#include "bench/cli/BenchSinks.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/RowWriter.h"
#include "cli/parallel/JobRunner.h"
#include "tests/support/SampleYxdb.h"

namespace {

using extraio::OutputFormat;

struct Setup : BenchSetup {
  QString mixed;
  QString numbers;

  Setup() {
    mixed = dir.filePath("mixed.yxdb");
    numbers = dir.filePath("numbers.yxdb");
    ready = write(mixed, sampleMixed(1000000)) && write(numbers, sampleNumbers(2000000)) && loadModule();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The reader as extraio yxdb makes it: the defaults, or --no-exact.
ActionItem* newReader(const QString& file, bool exact, bool fieldInfo = false) {
  extraio::YxdbSettings settings;
  settings.fileName = file;
  settings.exactInt64 = settings.exactDecimal = exact;
  settings.doBlob = settings.geoJSON = true;
  settings.fieldInfo = fieldInfo;
  // One file on every core: its blocks read ahead, as extraio reads them.
  settings.readAhead = !fieldInfo && extraio::readAheadFits(QThread::idealThreadCount(), 1);
  return setup().host.createAction(extraio::readAlteryxElement("bench", settings));
}

// One job of the file on every core, up to the final flush; seconds, and the rows written.
double timedJob(const QString& file, bool exact, OutputFormat format, long long* rows) {
  extraio::Job job;
  job.action = newReader(file, exact);
  job.kindsAction = newReader(file, exact, true);
  CountingFile out;
  if (!job.action || !job.kindsAction || !out.file) return 0;
  extraio::ParallelSettings parallel;
  parallel.workers = std::max(0, QThread::idealThreadCount() - 1);
  extraio::WriterOptions options;
  options.geoJson = true;
  auto start = std::chrono::steady_clock::now();
  bool failed = extraio::runJob(&job, format, out.file, options, parallel);
  auto end = std::chrono::steady_clock::now();
  *rows = failed ? 0 : job.rows.load();
  return std::chrono::duration<double>(end - start).count();
}

void defaultsAgainstNoExact(benchmark::State& state, bool numbers, OutputFormat format) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no benchmark files or no module");
    return;
  }
  const QString& file = numbers ? s.numbers : s.mixed;
  double exactSeconds = 0, doubleSeconds = 0;
  long long rows = 0;
  for (auto _ : state) {
    long long exactRows = 0, doubleRows = 0;
    const double exact = timedJob(file, true, format, &exactRows);
    const double doubles = timedJob(file, false, format, &doubleRows);
    if (exactRows == 0 || exactRows != doubleRows) {
      state.SkipWithError("the run failed");
      return;
    }
    exactSeconds += exact;
    doubleSeconds += doubles;
    rows += exactRows;
    state.SetIterationTime(exact);
  }
  state.counters["defaults_ns/row"] = 1e9 * exactSeconds / static_cast<double>(rows);
  state.counters["no_exact_ns/row"] = 1e9 * doubleSeconds / static_cast<double>(rows);
  state.counters["defaults/no_exact"] = exactSeconds / doubleSeconds;
}

void BM_NumbersCsv(benchmark::State& state) { defaultsAgainstNoExact(state, true, OutputFormat::Csv); }
void BM_NumbersJsonl(benchmark::State& state) { defaultsAgainstNoExact(state, true, OutputFormat::Jsonl); }
void BM_MixedCsv(benchmark::State& state) { defaultsAgainstNoExact(state, false, OutputFormat::Csv); }
void BM_MixedJsonl(benchmark::State& state) { defaultsAgainstNoExact(state, false, OutputFormat::Jsonl); }

void registerAll() {
  struct Entry {
    const char* name;
    void (*run)(benchmark::State&);
  } entries[] = {{"NumbersCsv", BM_NumbersCsv},
                 {"NumbersJsonl", BM_NumbersJsonl},
                 {"MixedCsv", BM_MixedCsv},
                 {"MixedJsonl", BM_MixedJsonl}};
  for (const Entry& e : entries) {
    auto* b = benchmark::RegisterBenchmark(e.name, e.run);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
    b->DisplayAggregatesOnly(true);
  }
}

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv, registerAll); }

// extraio writing a SQLite database against writing CSV: the 1,000,000-row mixed file of the
// benchmarks read by ReadAlteryx and written through extraio's jobs, once as a CSV file and once
// as a table of a new database, both into the same temporary directory, with as many threads as
// extraio takes by default (the cores). Wall time of the whole
// job, database opening and the commit's syncs included. Counters: rows per second and the ratio
// of the database's time to the CSV time (the target: at most 3).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>

#include "bench/cli/BenchSetup.h"
#include "bench/cli/YxdbJob.h"
#include "cli/parallel/JobRunner.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/sqlite/SqliteOutput.h"
#include "tests/support/SampleYxdb.h"

namespace {

struct Setup : BenchSetup {
  QString mixed;
  double csvSeconds = 0;  // the last CSV figure, for the ratio

  Setup() {
    mixed = dir.filePath("mixed.yxdb");
    ready = write(mixed, sampleMixed(1000000)) && loadModule();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The job that `extraio yxdb` makes: the records run, and the fieldInfo run that tells the column
// kinds first. A database takes Int64 values from their exact digits.
std::vector<std::unique_ptr<extraio::Job>> readerJob(const QString& output, bool database) {
  extraio::YxdbSettings settings;
  settings.fileName = setup().mixed;
  settings.exactInt64 = database;
  return yxdbJob(setup().host, settings, output, QThread::idealThreadCount());
}

// One run as `extraio yxdb mixed.yxdb -o OUT` makes it; seconds, or a negative number on failure.
double timedRun(bool database) {
  const QString out = setup().dir.filePath(database ? "mixed.db" : "mixed.csv");
  QFile::remove(out);
  extraio::RunOptions options;
  options.format = database ? extraio::OutputFormat::Sqlite : extraio::OutputFormat::Csv;
  options.quiet = true;
  options.threads = QThread::idealThreadCount();  // as extraio's --jobs default: CSV rows formatted in parallel
  auto jobs = readerJob(database ? QString() : out, database);
  if (!jobs.back()->action || !jobs.back()->kindsAction) return -1;
  auto start = std::chrono::steady_clock::now();
  bool failed;
  if (database) {
    extraio::SqliteSettings settings;
    settings.database = out;
    extraio::SqliteOutput output(settings);
    failed = output.attach(jobs, QStringList{setup().mixed}) || extraio::runJobs(jobs, options);
    failed = output.close() || failed;
  } else {
    failed = extraio::runJobs(jobs, options);
  }
  auto end = std::chrono::steady_clock::now();
  return failed ? -1 : std::chrono::duration<double>(end - start).count();
}

void writeMixed(benchmark::State& state, bool database) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no benchmark file or no module");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    double t = timedRun(database);
    if (t < 0) {
      state.SkipWithError("the run failed");
      return;
    }
    seconds += t;
    state.SetIterationTime(t);
  }
  const double perRun = seconds / static_cast<double>(state.iterations());
  state.counters["rows/s"] = 1e6 / perRun;
  if (!database) s.csvSeconds = perRun;
  if (database && s.csvSeconds > 0) state.counters["x_csv"] = perRun / s.csvSeconds;
}

void BM_MixedToCsvFile(benchmark::State& state) { writeMixed(state, false); }
void BM_MixedToSqlite(benchmark::State& state) { writeMixed(state, true); }

BENCHMARK(BM_MixedToCsvFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MixedToSqlite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }

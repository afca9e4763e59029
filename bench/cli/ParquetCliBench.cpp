// extraio writing Parquet against writing CSV: the 1,000,000-row mixed file and the 2,000,000-row
// numbers-only file of the benchmarks, each read by ReadAlteryx and written through extraio's
// jobs as `extraio yxdb FILE -o OUT` does, into the same temporary directory, on 1, 4 and all
// cores (--jobs: CSV rows formatted by the threads the file leaves, Parquet row groups encoded
// by them). Wall time of the whole job. Counters: rows per second, the file's size in MB, and for
// Parquet its time and size against the CSV of the same file and cores (the aims: x_csv at most 1
// on 4 or more cores, size_csv at most 0.4 for the mixed file).
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <map>

#include "bench/cli/BenchSetup.h"
#include "bench/cli/YxdbJob.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/ParquetOutput.h"
#include "cli/parallel/JobRunner.h"
#include "tests/support/SampleYxdb.h"

namespace {

enum class Table { Mixed, Numbers };

struct Setup : BenchSetup {
  QString mixed, numbers;
  std::map<std::pair<int, int>, std::pair<double, double>> csv;  // (table, threads): seconds, bytes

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

// The job that `extraio yxdb` makes: the records run, with the exact values that both formats read
// by default (Int64 and decimal digits, blobs as hex, geometries as GeoJSON), and the fieldInfo
// run that tells the column kinds first.
std::vector<std::unique_ptr<extraio::Job>> readerJob(const QString& input, const QString& output, int threads) {
  extraio::YxdbSettings settings;
  settings.fileName = input;
  settings.exactInt64 = settings.exactDecimal = settings.doBlob = settings.geoJSON = true;
  return yxdbJob(setup().host, settings, output, threads);
}

// One run; seconds, or a negative number on failure.
double timedRun(const QString& input, const QString& out, bool parquet, int threads) {
  QFile::remove(out);
  extraio::RunOptions options;
  options.format = parquet ? extraio::OutputFormat::Parquet : extraio::OutputFormat::Csv;
  options.quiet = true;
  options.threads = threads;
  auto jobs = readerJob(input, out, threads);
  if (!jobs.back()->action || !jobs.back()->kindsAction) return -1;
  auto start = std::chrono::steady_clock::now();
  bool failed;
  if (parquet) {
    extraio::TableOutputSettings settings;
    settings.files = QStringList{out};
    settings.threads = threads;
    extraio::ParquetOutput output(settings);
    failed = output.attach(jobs, QStringList{input}) || extraio::runJobs(jobs, options);
    failed = output.close() || failed;
  } else {
    failed = extraio::runJobs(jobs, options);
  }
  auto end = std::chrono::steady_clock::now();
  return failed ? -1 : std::chrono::duration<double>(end - start).count();
}

void writeTable(benchmark::State& state, Table table, bool parquet) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no benchmark file or no module");
    return;
  }
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : QThread::idealThreadCount();
  const QString input = table == Table::Mixed ? s.mixed : s.numbers;
  const QString out = s.dir.filePath(parquet ? "out.parquet" : "out.csv");
  double seconds = 0;
  for (auto _ : state) {
    double t = timedRun(input, out, parquet, threads);
    if (t < 0) {
      state.SkipWithError("the run failed");
      return;
    }
    seconds += t;
    state.SetIterationTime(t);
  }
  const double perRun = seconds / static_cast<double>(state.iterations());
  const double bytes = static_cast<double>(QFileInfo(out).size());
  const long long rows = table == Table::Mixed ? 1000000 : 2000000;
  state.counters["rows/s"] = static_cast<double>(rows) / perRun;
  state.counters["MB"] = bytes / 1e6;
  state.counters["threads"] = threads;
  auto& csv = s.csv[{static_cast<int>(table), threads}];
  if (!parquet) {
    csv = {perRun, bytes};
  } else if (csv.first > 0) {
    state.counters["x_csv"] = perRun / csv.first;
    state.counters["size_csv"] = bytes / csv.second;
  }
}

void BM_MixedToCsv(benchmark::State& state) { writeTable(state, Table::Mixed, false); }
void BM_MixedToParquet(benchmark::State& state) { writeTable(state, Table::Mixed, true); }
void BM_NumbersToCsv(benchmark::State& state) { writeTable(state, Table::Numbers, false); }
void BM_NumbersToParquet(benchmark::State& state) { writeTable(state, Table::Numbers, true); }

// Each CSV figure before the Parquet one of the same cores (0: all of them).
#define PARQUET_BENCH(csv, parquet)                                                                      \
  BENCHMARK(csv)->Arg(1)->Arg(4)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3); \
  BENCHMARK(parquet)->Arg(1)->Arg(4)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)

PARQUET_BENCH(BM_MixedToCsv, BM_MixedToParquet);
PARQUET_BENCH(BM_NumbersToCsv, BM_NumbersToParquet);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }

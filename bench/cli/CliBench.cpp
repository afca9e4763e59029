// What extraio's output costs next to decoding the rows. The module is loaded from beside the
// program, as extraio loads it, and ReadAlteryx reads two files written into a temporary
// directory: 500,000 rows of mixed types and 1,000,000 rows of numbers only. Each iteration runs
// the file twice: once with a sink that reads every cell's first byte (decoding alone), once as
// extraio runs a job (runJob: its row sink, RowWriter and output buffer) into a FILE stream whose
// bytes are counted and dropped (decoding and writing). Both are wall times of the whole run.
// Counters: decode and format nanoseconds per row, and format/decode, the cost of writing
// relative to decoding (the target: at most 1).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sys/types.h>

#include "cli/JobRunner.h"
#include "cli/ModuleHost.h"
#include "cli/RowWriter.h"
#include "host/ActionItem.h"
#include "host/ActionRunner.h"
#include "tests/support/SampleYxdb.h"

namespace {

using extraio::OutputFormat;

struct Setup {
  QTemporaryDir dir;
  QString mixed;
  QString numbers;
  extraio::ModuleHost host;
  bool ready = false;

  Setup() {
    mixed = dir.filePath("mixed.yxdb");
    numbers = dir.filePath("numbers.yxdb");
    if (!sampleMixed(500000).writeFile(mixed) || !sampleNumbers(1000000).writeFile(numbers)) {
      std::fprintf(stderr, "cannot write the benchmark files in %s\n", qPrintable(dir.path()));
      return;
    }
    if (host.load(extraio::defaultModulePath())) {
      std::fprintf(stderr, "%s\n", qPrintable(host.error()));
      return;
    }
    ready = true;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// Decoding alone: the first byte of every cell is read, so that every cell pointer is used.
class TouchingSink : public RowSink {
 public:
  bool takeRow(ActionItem*, const OneRow& row) override {
    for (int c = 0; c < row.numberOfColumns; ++c) {
      const unsigned char* cell = row.allCol[c];
      if (cell) sum += cell[0];
    }
    return false;
  }
  unsigned long long sum = 0;
};

// A FILE stream that counts what is written to it and keeps nothing: the C library's fwrite path
// without a device behind it.
struct CountingFile {
  long long bytes = 0;
  FILE* file = nullptr;

  CountingFile() {
    cookie_io_functions_t io = {};
    io.write = [](void* self, const char*, size_t n) -> ssize_t {
      static_cast<CountingFile*>(self)->bytes += static_cast<long long>(n);
      return static_cast<ssize_t>(n);
    };
    file = fopencookie(this, "w", io);
  }
  ~CountingFile() {
    if (file) fclose(file);
  }
};

ActionItem* newReader(const QString& file) {
  extraio::YxdbSettings settings;
  settings.fileName = file;
  return setup().host.createAction(extraio::readAlteryxElement("bench", settings));
}

// Decoding alone, through the sink; seconds, and the rows seen.
double timedDecode(const QString& file, RowSink* sink, long long* rows) {
  ActionItem* action = newReader(file);
  if (!action) return 0;
  auto start = std::chrono::steady_clock::now();
  RunReport report = runAction(action, sink);
  auto end = std::chrono::steady_clock::now();
  delete action;
  *rows = report.failed ? 0 : report.rows;
  return std::chrono::duration<double>(end - start).count();
}

// Decoding and writing as extraio's job does, up to the final flush; seconds, and the rows
// written.
double timedWrite(const QString& file, OutputFormat format, FILE* out, long long* rows) {
  extraio::Job job;
  job.action = newReader(file);
  if (!job.action) return 0;
  auto start = std::chrono::steady_clock::now();
  bool failed = extraio::runJob(&job, format, out);
  auto end = std::chrono::steady_clock::now();
  *rows = failed ? 0 : job.rows.load();
  return std::chrono::duration<double>(end - start).count();
}

void writeFormat(benchmark::State& state, bool numbersFile, OutputFormat format) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no benchmark files or no module");
    return;
  }
  const QString& file = numbersFile ? s.numbers : s.mixed;
  double decodeSeconds = 0, writeSeconds = 0;
  long long rows = 0, bytes = 0;
  for (auto _ : state) {
    TouchingSink touching;
    long long decoded = 0, written = 0;
    double d = timedDecode(file, &touching, &decoded);
    benchmark::DoNotOptimize(touching.sum);
    CountingFile out;
    double w = out.file ? timedWrite(file, format, out.file, &written) : 0;
    if (decoded == 0 || written != decoded) {
      state.SkipWithError("the run failed");
      return;
    }
    decodeSeconds += d;
    writeSeconds += w;
    rows += written;
    bytes += out.bytes;
    state.SetIterationTime(w);
  }
  double formatSeconds = writeSeconds - decodeSeconds;
  state.counters["decode_ns/row"] = 1e9 * decodeSeconds / static_cast<double>(rows);
  state.counters["format_ns/row"] = 1e9 * formatSeconds / static_cast<double>(rows);
  state.counters["format/decode"] = formatSeconds / decodeSeconds;
  state.counters["out_MB/s"] = static_cast<double>(bytes) / writeSeconds / 1e6;
  state.counters["rows/s"] = static_cast<double>(rows) / writeSeconds;
}

void BM_MixedCsv(benchmark::State& state) { writeFormat(state, false, OutputFormat::Csv); }
void BM_MixedTsv(benchmark::State& state) { writeFormat(state, false, OutputFormat::Tsv); }
void BM_MixedJsonl(benchmark::State& state) { writeFormat(state, false, OutputFormat::Jsonl); }
void BM_NumbersCsv(benchmark::State& state) { writeFormat(state, true, OutputFormat::Csv); }
void BM_NumbersJsonl(benchmark::State& state) { writeFormat(state, true, OutputFormat::Jsonl); }

BENCHMARK(BM_MixedCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MixedTsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MixedJsonl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NumbersCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NumbersJsonl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the module path is taken from the program's directory
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

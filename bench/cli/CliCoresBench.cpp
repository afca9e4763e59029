// extraio's output of one file on 1, 2, 4 and all cores, against decoding the file alone. The
// module is loaded from beside the program, as extraio loads it, and ReadAlteryx reads four
// files written into a temporary directory: 1,000,000 rows of mixed types, 2,000,000 rows of
// numbers only, 1,000,000 rows of texts only and 1,000,000 rows of full-width measurements
// (Int32, Float, Double, Int64: formatting costs some four times the decoding there). Each
// repetition runs the file twice with the process bound to the last N cores (the benchmark's
// argument): once with a sink that reads every cell's first byte (decoding alone, one thread),
// once as extraio runs a job of one file with --jobs N (runJob: the fieldInfo pass, the row sink,
// RowWriter and output buffer; with N > 1 the reader's blocks are read ahead by a thread of their
// own and the N - 1 threads that the file leaves format its rows) into a FILE stream whose bytes
// are counted and dropped. Both are wall times of the whole run; the median of nine repetitions
// is shown. Counters: decode and write nanoseconds per row, x_decode (the write run's time over
// decoding alone: at most 1.1 is the aim on 4 cores or more, 2 on one), x_ahead (on more than
// one core, the write run over decoding alone with the blocks read ahead as well, what the
// formatting costs the action's thread) and out_MB/s.
//
// The Exact entries read Int64 and FixedDecimal values exact (text cells of their digits, as
// extraio does by default) and run the file a third time without (numbers): x_double is the exact
// write over that one (at most 1.1 is the aim). CSV on one core also runs the plain std::to_chars
// loop of ToCharsCsvSink over the same cells: x_floor is the write over it (at most 1 is the aim).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sched.h>
#include <vector>

#include "bench/cli/BenchSetup.h"
#include "bench/cli/BenchSinks.h"
#include "cli/parallel/JobRunner.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/RowWriter.h"
#include "host/ActionItem.h"
#include "host/ActionRunner.h"
#include "tests/support/SampleYxdb.h"

namespace {

using extraio::OutputFormat;

enum class Table { Mixed, Numbers, Texts, Measures };

struct Setup : BenchSetup {
  QString mixed;
  QString numbers;
  QString texts;
  QString measures;

  Setup() {
    mixed = dir.filePath("mixed.yxdb");
    numbers = dir.filePath("numbers.yxdb");
    texts = dir.filePath("texts.yxdb");
    measures = dir.filePath("measures.yxdb");
    ready = write(mixed, sampleMixed(1000000)) && write(numbers, sampleNumbers(2000000)) &&
            write(texts, sampleTexts(1000000)) && write(measures, sampleMeasures(1000000)) && loadModule();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The cores that the process may run on when the benchmark starts, in order.
const std::vector<int>& allowedCores() {
  static std::vector<int> cores = [] {
    std::vector<int> list;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) list.push_back(c);
    return list;
  }();
  return cores;
}

// Binds the calling thread, and the threads it starts from now on, to the last n allowed cores
// (the first ones take more of the system's interrupts: measured 1.5x slower on core 0 here).
bool bindToCores(size_t n) {
  const std::vector<int>& cores = allowedCores();
  if (n > cores.size()) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (size_t i = cores.size() - n; i < cores.size(); ++i) CPU_SET(cores[i], &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

ActionItem* newReader(const QString& file, bool fieldInfo, bool exact, bool readAhead = false) {
  extraio::YxdbSettings settings;
  settings.fileName = file;
  settings.fieldInfo = fieldInfo;
  settings.exactInt64 = exact;
  settings.exactDecimal = exact;
  settings.readAhead = readAhead;
  return setup().host.createAction(extraio::readAlteryxElement("bench", settings));
}

// Decoding alone, through the sink; seconds, and the rows seen.
double timedDecode(const QString& file, bool exact, RowSink* sink, long long* rows, bool readAhead = false) {
  ActionItem* action = newReader(file, false, exact, readAhead);
  if (!action) return 0;
  auto start = std::chrono::steady_clock::now();
  RunReport report = runAction(action, sink);
  auto end = std::chrono::steady_clock::now();
  delete action;
  *rows = report.failed ? 0 : report.rows;
  return std::chrono::duration<double>(end - start).count();
}

// Decoding and writing as extraio's job of one file on that many cores does, up to the final
// flush; seconds, and the rows written.
double timedWrite(const QString& file, bool exact, OutputFormat format, FILE* out, int cores, long long* rows) {
  extraio::Job job;
  // As extraio runs one file on several cores: its blocks read ahead.
  job.action = newReader(file, false, exact, extraio::readAheadFits(cores, 1));
  job.kindsAction = newReader(file, true, exact);
  if (!job.action || !job.kindsAction) return 0;
  extraio::ParallelSettings parallel;
  parallel.workers = cores - 1;
  auto start = std::chrono::steady_clock::now();
  bool failed = extraio::runJob(&job, format, out, extraio::WriterOptions(), parallel);
  auto end = std::chrono::steady_clock::now();
  *rows = failed ? 0 : job.rows.load();
  return std::chrono::duration<double>(end - start).count();
}

const QString& tableFile(Table table) {
  Setup& s = setup();
  return table == Table::Mixed ? s.mixed : table == Table::Numbers ? s.numbers : table == Table::Texts ? s.texts : s.measures;
}

// The write run into a counting stream; seconds (0 when the run failed or wrote other rows).
double countedWrite(const QString& file, bool exact, OutputFormat format, int cores, long long rows, long long* bytes) {
  CountingFile out;
  long long written = 0;
  double w = out.file ? timedWrite(file, exact, format, out.file, cores, &written) : 0;
  if (written != rows) return 0;
  fflush(out.file);
  if (bytes) *bytes += out.bytes;
  return w;
}

// The to_chars loop over the same cells, one thread; seconds.
double timedFloor(const QString& file, bool exact, long long rows) {
  CountingFile out;
  long long seen = 0;
  double f;
  {
    ToCharsCsvSink sink(out.file);
    f = timedDecode(file, exact, &sink, &seen);
  }
  return seen == rows ? f : 0;
}

void writeFormat(benchmark::State& state, Table table, OutputFormat format, bool exact = false) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no benchmark files or no module");
    return;
  }
  const int cores = static_cast<int>(state.range(0));
  if (static_cast<size_t>(cores) > allowedCores().size()) {
    state.SkipWithError("fewer cores than that on this machine");
    return;
  }
  const QString& file = tableFile(table);
  const bool floor = cores == 1 && format == OutputFormat::Csv;
  double decodeSeconds = 0, aheadSeconds = 0, writeSeconds = 0, doubleSeconds = 0, floorSeconds = 0;
  long long rows = 0, bytes = 0;
  for (auto _ : state) {
    bindToCores(static_cast<size_t>(cores));
    TouchingSink touching;
    long long decoded = 0;
    double d = timedDecode(file, exact, &touching, &decoded);
    long long aheadRows = decoded;
    double a = cores > 1 ? timedDecode(file, exact, &touching, &aheadRows, true) : d;
    benchmark::DoNotOptimize(touching.sum);
    double w = decoded > 0 ? countedWrite(file, exact, format, cores, decoded, &bytes) : 0;
    double p = exact && w > 0 ? countedWrite(file, false, format, cores, decoded, nullptr) : 1;
    double f = floor && w > 0 ? timedFloor(file, exact, decoded) : 1;
    bindToCores(allowedCores().size());
    if (w == 0 || p == 0 || f == 0 || aheadRows != decoded) {
      state.SkipWithError("the run failed");
      return;
    }
    decodeSeconds += d;
    aheadSeconds += a;
    writeSeconds += w;
    doubleSeconds += p;
    floorSeconds += f;
    rows += decoded;
    state.SetIterationTime(w);
  }
  state.counters["decode_ns/row"] = 1e9 * decodeSeconds / static_cast<double>(rows);
  state.counters["write_ns/row"] = 1e9 * writeSeconds / static_cast<double>(rows);
  state.counters["x_decode"] = writeSeconds / decodeSeconds;
  if (cores > 1) state.counters["x_ahead"] = writeSeconds / aheadSeconds;
  if (exact) state.counters["x_double"] = writeSeconds / doubleSeconds;
  if (floor) state.counters["x_floor"] = writeSeconds / floorSeconds;
  state.counters["out_MB/s"] = static_cast<double>(bytes) / writeSeconds / 1e6;
}

void BM_MixedCsv(benchmark::State& state) { writeFormat(state, Table::Mixed, OutputFormat::Csv); }
void BM_MixedTsv(benchmark::State& state) { writeFormat(state, Table::Mixed, OutputFormat::Tsv); }
void BM_MixedJsonl(benchmark::State& state) { writeFormat(state, Table::Mixed, OutputFormat::Jsonl); }
void BM_NumbersCsv(benchmark::State& state) { writeFormat(state, Table::Numbers, OutputFormat::Csv); }
void BM_NumbersJsonl(benchmark::State& state) { writeFormat(state, Table::Numbers, OutputFormat::Jsonl); }
void BM_NumbersExactCsv(benchmark::State& state) { writeFormat(state, Table::Numbers, OutputFormat::Csv, true); }
void BM_NumbersExactJsonl(benchmark::State& state) { writeFormat(state, Table::Numbers, OutputFormat::Jsonl, true); }
void BM_TextsCsv(benchmark::State& state) { writeFormat(state, Table::Texts, OutputFormat::Csv); }
void BM_TextsJsonl(benchmark::State& state) { writeFormat(state, Table::Texts, OutputFormat::Jsonl); }
void BM_MeasuresCsv(benchmark::State& state) { writeFormat(state, Table::Measures, OutputFormat::Csv); }
void BM_MeasuresJsonl(benchmark::State& state) { writeFormat(state, Table::Measures, OutputFormat::Jsonl); }
void BM_MeasuresExactCsv(benchmark::State& state) { writeFormat(state, Table::Measures, OutputFormat::Csv, true); }

// 1, 2, 4 and all cores (the allowed ones when the program starts).
void registerAll() {
  const long long all = static_cast<long long>(allowedCores().size());
  std::vector<long long> counts = {1, 2, 4};
  if (all > 4) counts.push_back(all);
  struct Entry {
    const char* name;
    void (*run)(benchmark::State&);
  } entries[] = {{"MixedCsv", BM_MixedCsv},     {"MixedTsv", BM_MixedTsv},   {"MixedJsonl", BM_MixedJsonl},
                 {"NumbersCsv", BM_NumbersCsv}, {"NumbersJsonl", BM_NumbersJsonl},
                 {"NumbersExactCsv", BM_NumbersExactCsv}, {"NumbersExactJsonl", BM_NumbersExactJsonl},
                 {"TextsCsv", BM_TextsCsv},     {"TextsJsonl", BM_TextsJsonl},
                 {"MeasuresCsv", BM_MeasuresCsv}, {"MeasuresJsonl", BM_MeasuresJsonl},
                 {"MeasuresExactCsv", BM_MeasuresExactCsv}};
  for (const Entry& e : entries) {
    auto* b = benchmark::RegisterBenchmark(e.name, e.run);
    // One run per repetition; the median of nine is shown (the machine's other load moves single
    // runs by a third and more).
    b->ArgName("cores")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->DisplayAggregatesOnly(true);
    for (long long n : counts) b->Arg(n);
  }
}

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv, registerAll); }

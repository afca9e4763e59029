// What extraio's output costs next to decoding the rows. The module is loaded from beside the
// program, as extraio loads it, and ReadAlteryx reads three files written into a temporary
// directory: 500,000 rows of mixed types, 1,000,000 rows of numbers only, and 1,000,000 rows of
// measurements (Int32, Float, Double, Int64). Each iteration runs the file twice: once with a
// sink that reads every cell's first byte (decoding alone), once as extraio runs a job (runJob:
// the fieldInfo pass that learns the column kinds, its row sink, RowWriter and output buffer) into
// a FILE stream whose bytes are counted and dropped (decoding and writing). Both are wall times of
// the whole run. Counters: decode and format nanoseconds per row, and format/decode, the cost of
// writing relative to decoding (the target: at most 1). The Measures runs write the Float column
// as 32-bit floats; the Exact ones read Int64 as exact digits (decoded into text cells, written as
// JSON numbers); MeasuresJsonlNoKinds runs the job without its fieldInfo pass, so that the Float
// column is written as doubles, as it was before. kinds_pass_us is the time of one fieldInfo pass
// of the same file on its own, and kinds/run its share of the job's time: the pass reads the
// header and field list only. A fourth file holds 100,000 polygons (SpatialObj), read with
// geoJSON and written as a GeoJSON FeatureCollection and as JSON Lines (geometries as objects).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "bench/cli/BenchSetup.h"
#include "bench/cli/BenchSinks.h"
#include "cli/module/FieldKinds.h"
#include "cli/parallel/JobRunner.h"
#include "cli/module/ModuleHost.h"
#include "cli/outputs/RowWriter.h"
#include "host/ActionItem.h"
#include "host/ActionRunner.h"
#include "tests/support/SampleYxdb.h"

namespace {

using extraio::OutputFormat;

struct Setup : BenchSetup {
  QString mixed;
  QString numbers;
  QString measures;
  QString polygons;

  Setup() {
    mixed = dir.filePath("mixed.yxdb");
    numbers = dir.filePath("numbers.yxdb");
    measures = dir.filePath("measures.yxdb");
    polygons = dir.filePath("polygons.yxdb");
    ready = write(mixed, sampleMixed(500000)) && write(numbers, sampleNumbers(1000000)) &&
            write(measures, sampleMeasures(1000000)) && write(polygons, samplePolygons(100000, 6)) && loadModule();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

ActionItem* newReader(const QString& file, bool exact, bool fieldInfo = false) {
  extraio::YxdbSettings settings;
  settings.fileName = file;
  settings.exactInt64 = settings.exactDecimal = exact;
  settings.fieldInfo = fieldInfo;
  settings.geoJSON = file == setup().polygons;
  return setup().host.createAction(extraio::readAlteryxElement("bench", settings));
}

// Decoding alone, through the sink; seconds, and the rows seen.
double timedDecode(const QString& file, bool exact, RowSink* sink, long long* rows) {
  ActionItem* action = newReader(file, exact);
  if (!action) return 0;
  auto start = std::chrono::steady_clock::now();
  RunReport report = runAction(action, sink);
  auto end = std::chrono::steady_clock::now();
  delete action;
  *rows = report.failed ? 0 : report.rows;
  return std::chrono::duration<double>(end - start).count();
}

// One fieldInfo pass of the file, as a job makes it before its records run; seconds, or -1.
double timedKinds(const QString& file) {
  ActionItem* action = newReader(file, false, true);
  if (!action) return -1;
  extraio::FieldKinds kinds;
  auto start = std::chrono::steady_clock::now();
  bool failed = extraio::learnFieldKinds(action, &kinds);
  auto end = std::chrono::steady_clock::now();
  delete action;
  return failed || kinds.fields.empty() ? -1 : std::chrono::duration<double>(end - start).count();
}

// Decoding and writing as extraio's job does (the fieldInfo pass first), up to the final flush;
// seconds, and the rows written.
double timedWrite(const QString& file, bool exact, bool kinds, OutputFormat format, FILE* out,
                  long long* rows) {
  extraio::Job job;
  job.action = newReader(file, exact);
  if (kinds) job.kindsAction = newReader(file, exact, true);
  if (!job.action || (kinds && !job.kindsAction)) return 0;
  auto start = std::chrono::steady_clock::now();
  extraio::WriterOptions options;
  options.geoJson = file == setup().polygons;
  bool failed = extraio::runJob(&job, format, out, options);
  auto end = std::chrono::steady_clock::now();
  *rows = failed ? 0 : job.rows.load();
  return std::chrono::duration<double>(end - start).count();
}

enum class Table { Mixed, Numbers, Measures, Polygons };

// kinds false: the job without its fieldInfo pass, as extraio wrote before it had one (Float
// columns as doubles).
void writeFormat(benchmark::State& state, Table table, OutputFormat format, bool exact = false,
                 bool kinds = true) {
  Setup& s = setup();
  if (!s.ready) {
    state.SkipWithError("no benchmark files or no module");
    return;
  }
  const QString& file = table == Table::Mixed      ? s.mixed
                        : table == Table::Numbers  ? s.numbers
                        : table == Table::Measures ? s.measures
                                                   : s.polygons;
  double decodeSeconds = 0, writeSeconds = 0, kindsSeconds = 0;
  long long rows = 0, bytes = 0, iterations = 0;
  for (auto _ : state) {
    TouchingSink touching;
    long long decoded = 0, written = 0;
    double d = timedDecode(file, exact, &touching, &decoded);
    benchmark::DoNotOptimize(touching.sum);
    CountingFile out;
    double w = out.file ? timedWrite(file, exact, kinds, format, out.file, &written) : 0;
    double k = timedKinds(file);
    if (decoded == 0 || written != decoded || k < 0) {
      state.SkipWithError("the run failed");
      return;
    }
    decodeSeconds += d;
    writeSeconds += w;
    kindsSeconds += k;
    rows += written;
    bytes += out.bytes;
    ++iterations;
    state.SetIterationTime(w);
  }
  double formatSeconds = writeSeconds - decodeSeconds;
  state.counters["decode_ns/row"] = 1e9 * decodeSeconds / static_cast<double>(rows);
  state.counters["format_ns/row"] = 1e9 * formatSeconds / static_cast<double>(rows);
  state.counters["format/decode"] = formatSeconds / decodeSeconds;
  state.counters["out_MB/s"] = static_cast<double>(bytes) / writeSeconds / 1e6;
  state.counters["rows/s"] = static_cast<double>(rows) / writeSeconds;
  state.counters["kinds_pass_us"] = 1e6 * kindsSeconds / static_cast<double>(iterations);
  state.counters["kinds/run"] = kindsSeconds / writeSeconds;
}

void BM_MixedCsv(benchmark::State& state) { writeFormat(state, Table::Mixed, OutputFormat::Csv); }
void BM_MixedTsv(benchmark::State& state) { writeFormat(state, Table::Mixed, OutputFormat::Tsv); }
void BM_MixedJsonl(benchmark::State& state) { writeFormat(state, Table::Mixed, OutputFormat::Jsonl); }
void BM_NumbersCsv(benchmark::State& state) { writeFormat(state, Table::Numbers, OutputFormat::Csv); }
void BM_NumbersJsonl(benchmark::State& state) { writeFormat(state, Table::Numbers, OutputFormat::Jsonl); }
void BM_PolygonsGeojson(benchmark::State& state) { writeFormat(state, Table::Polygons, OutputFormat::Geojson); }
void BM_PolygonsJsonl(benchmark::State& state) { writeFormat(state, Table::Polygons, OutputFormat::Jsonl); }
void BM_MeasuresCsv(benchmark::State& state) { writeFormat(state, Table::Measures, OutputFormat::Csv); }
void BM_MeasuresJsonl(benchmark::State& state) { writeFormat(state, Table::Measures, OutputFormat::Jsonl); }
void BM_MeasuresJsonlNoKinds(benchmark::State& state) {
  writeFormat(state, Table::Measures, OutputFormat::Jsonl, false, false);
}
void BM_MeasuresCsvExact(benchmark::State& state) {
  writeFormat(state, Table::Measures, OutputFormat::Csv, true);
}
void BM_MeasuresJsonlExact(benchmark::State& state) {
  writeFormat(state, Table::Measures, OutputFormat::Jsonl, true);
}

BENCHMARK(BM_MixedCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MixedTsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MixedJsonl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NumbersCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NumbersJsonl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PolygonsGeojson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PolygonsJsonl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeasuresCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeasuresJsonl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeasuresJsonlNoKinds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeasuresCsvExact)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MeasuresJsonlExact)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }

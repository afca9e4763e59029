// Reading whole .yxdb files through the host layer, against the floor: reading the same file's
// blocks and decompressing them with liblzf alone.
//
// Two files are written into a temporary directory first: 1,000,000 rows of mixed types (Int32,
// Int64, Double, FixedDecimal, String, V_String, V_WString, Date, DateTime, Bool) and 2,000,000
// rows of numbers (Int32, Int64, Double, Bool, Byte). Each Ratio benchmark reads its file with
// ReadAlteryx (runAction, a sink that reads every cell) and with the floor in turn and reports
// reader / floor time (targets: 1.5 mixed, 2.0 numbers), the peak resident memory and its growth
// during a read (flat: the same for 100,000 rows as for 1,000,000). reader_over_own_lzf compares
// with the same floor decompressed by the reader's own lzfDecompress: the cost of the decoding.
// RatioReadAhead/* are the same with readAhead on (the blocks read and decompressed by a thread
// of their own, as extraio reads a file when it has a core to spare).
//
// LongReferences reads a third file of 990 KB: one record of one Int32 field in a single LZF
// block of 330,000 back references of 264 bytes, 87 MB of output that the data buffer must grow
// to. It reports the reader's time against liblzf decompressing the same block once into a buffer
// of the right size (a reader that grows its buffer by fixed steps takes seconds here).
//
// Spatial/*: 100,000 polygons (SpatialObj, 8 to 64 vertices, some holes and second polygons) read
// as GeoJSON geometries, as hexadecimal text and as missing values (doBlob off: the cost of the
// file, the blocks and the other column) in turn; geojson_over_hex is the time of the first over
// the second (target: at most 1), with coordinates of six decimals, of seven (as GPS data), and
// of full double precision.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <liblzf/lzf.h>  // Debian liblzf-dev
#include <memory>
#include <unistd.h>
#include <vector>

#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/OneRow.h"
#include "host/XMLNode.h"
#include "tests/support/SampleYxdb.h"
#include "tests/support/YxdbWriter.h"
#include "yxdb/Lzf.h"
#include "yxdb/ReadAlteryx.h"

namespace {

const qint64 mixedRows = 1000000;
const qint64 numberRows = 2000000;
const qint64 polygonRows = 100000;

const int longReferences = 330000;
const long long longReferenceOutput = 5 + 264LL * longReferences;

// The LZF payload of the long-reference file: a literal of five bytes (Int32 1 and its null
// flag), then back references of 264 bytes at distance 2.
QByteArray longReferencePayload() {
  QByteArray payload("\x04\x01\x00\x00\x00\x00", 6);
  payload.reserve(6 + 3 * longReferences);
  for (int i = 0; i < longReferences; ++i) payload.append("\xE0\xFF\x01", 3);
  return payload;
}

bool writeLongReferenceFile(const QString& path) {
  YxdbWriter writer;
  writer.setFields({{"Id", "Int32"}});
  writer.setRecordCountOverride(1);
  const QByteArray payload = longReferencePayload();
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(writer.headerBytes() + writer.metadataBytes() + YxdbWriter::word32(quint32(payload.size())) +
                 payload) > 0;
}

struct Files {
  QTemporaryDir dir;
  QString mixed;
  QString numbers;
  QString small;
  QString longReferences;
  QString polygons;
  QString polygons7;
  QString polygonsFull;
  Files() {
    polygons = dir.filePath("polygons.yxdb");
    polygons7 = dir.filePath("polygons-7.yxdb");
    polygonsFull = dir.filePath("polygons-full.yxdb");
    if (!samplePolygons(polygonRows, 6).writeFile(polygons) || !samplePolygons(polygonRows, 7).writeFile(polygons7) ||
        !samplePolygons(polygonRows, -1).writeFile(polygonsFull))
      std::fprintf(stderr, "cannot write the benchmark files in %s\n", qPrintable(dir.path()));
    mixed = dir.filePath("mixed.yxdb");
    numbers = dir.filePath("numbers.yxdb");
    small = dir.filePath("mixed-small.yxdb");
    longReferences = dir.filePath("long-references.yxdb");
    if (!sampleMixed(mixedRows).writeFile(mixed) || !sampleNumbers(numberRows).writeFile(numbers) ||
        !sampleMixed(mixedRows / 10).writeFile(small) || !writeLongReferenceFile(longReferences))
      std::fprintf(stderr, "cannot write the benchmark files in %s\n", qPrintable(dir.path()));
  }
};

const Files& files() {
  static Files f;
  return f;
}

// Resident memory now, in bytes.
long long residentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long pages = 0, resident = 0;
  if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

// Reads every cell by its column's meta type, as a consumer of the rows would, and keeps the
// highest resident memory seen.
class TouchingSink : public RowSink {
 public:
  bool takeRow(ActionItem*, const OneRow& row) override {
    if (metas.size() != size_t(row.numberOfColumns)) {
      metas.clear();
      for (int c = 0; c < row.numberOfColumns; ++c) metas.push_back(row.getMetaType(c));
    }
    for (int c = 0; c < row.numberOfColumns; ++c) {
      const unsigned char* cell = row.allCol[c];
      if (metas[size_t(c)].metaType == 70) {
        double d;
        std::memcpy(&d, cell, 8);
        sum += d == d ? d : 0;
      } else if (metas[size_t(c)].metaType == 75) {
        quint32 k;
        std::memcpy(&k, cell, 4);
        keys += k;
      } else {
        int prefix = 0;
        const int count = readTextCount(cell, &prefix);
        units += count;
        if (count > 1) units += cell[prefix + 2 * (count - 2)];  // the last code unit
      }
    }
    if ((++rows & 0xFFFF) == 0) peak = std::max(peak, residentBytes());
    return false;
  }
  std::vector<MetaInfo> metas;
  double sum = 0;
  unsigned long long keys = 0, units = 0;
  long long rows = 0;
  long long peak = 0;
};

std::unique_ptr<ReadAlteryx> makeReader(const QString& path, const QString& attributes) {
  QString escaped = path;
  escaped.replace("&", "&amp;").replace("'", "&apos;").replace("<", "&lt;");
  const QString element =
      QStringLiteral("<ReadAlteryx name='bench' fileName='%1' %2/>").arg(escaped, attributes);
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  return std::unique_ptr<ReadAlteryx>(new ReadAlteryx(node, nullptr));
}

// Resident memory seen during the reads: the highest, and the most it grew during one read.
struct Resident {
  long long peak = 0;
  long long growth = 0;
};

// One read through the host layer; returns the rows (-1 on failure). unitsOut gets the sink's
// count of text units.
long long readWithReader(const QString& path, Resident* resident, const QString& attributes = QString(),
                         unsigned long long* unitsOut = nullptr) {
  const long long before = residentBytes();
  std::unique_ptr<ReadAlteryx> action = makeReader(path, attributes);
  TouchingSink sink;
  sink.peak = before;
  RunReport report = runAction(action.get(), &sink);
  benchmark::DoNotOptimize(sink.sum);
  benchmark::DoNotOptimize(sink.units);
  const long long peak = std::max(sink.peak, residentBytes());
  resident->peak = std::max(resident->peak, peak);
  resident->growth = std::max(resident->growth, peak - before);
  if (unitsOut) *unitsOut = sink.units;
  return report.failed ? -1 : report.rows;
}

// The floor: the file read front to back in the reader's way (header, metadata, then one read
// per length word and per payload), every LZF block decompressed with liblzf, stored blocks taken
// as they are. Returns the record data bytes. With ownLzf, the blocks go through the reader's
// lzfDecompress instead, which shows what the reader adds to its own decompression.
long long readFloor(const QString& path, bool ownLzf = false) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  QByteArray header = f.read(512);
  if (header.size() != 512) return -1;
  qint32 units;
  std::memcpy(&units, header.constData() + 80, 4);
  f.read(qint64(units) * 2);
  static std::vector<unsigned char> comp(262144), data(327680);
  long long total = 0;
  for (;;) {
    quint32 word;
    if (f.read(reinterpret_cast<char*>(&word), 4) != 4) break;
    const quint32 n = word & 0x7FFFFFFFu;
    if (comp.size() < n) comp.resize(n);
    if (f.read(reinterpret_cast<char*>(comp.data()), n) != qint64(n)) return -1;
    if (word & 0x80000000u) {
      total += n;
      continue;
    }
    const int r = ownLzf ? lzfDecompress(comp.data(), n, data.data(), unsigned(data.size()))
                         : int(lzf_decompress(comp.data(), n, data.data(), unsigned(data.size())));
    if (r <= 0) return -1;
    benchmark::DoNotOptimize(data.data());
    total += r;
  }
  return total;
}

void BM_Reader(benchmark::State& state, const QString* path, qint64 rows) {
  Resident resident;
  for (auto _ : state) {
    if (readWithReader(*path, &resident) != rows) {
      state.SkipWithError("the reader failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["rss_peak_MB"] = double(resident.peak) / 1e6;
  state.counters["rss_growth_MB"] = double(resident.growth) / 1e6;
}

void BM_Floor(benchmark::State& state, const QString* path) {
  long long bytes = 0;
  for (auto _ : state) bytes = readFloor(*path);
  if (bytes < 0) state.SkipWithError("cannot read the file");
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Reader and floor in turn on the same file; reports reader time / floor time.
void BM_Ratio(benchmark::State& state, const QString* path, qint64 rows, double target, const char* attributes) {
  typedef std::chrono::steady_clock Clock;
  Clock::duration reader{}, floor{}, ownFloor{};
  Resident resident;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const long long r = readWithReader(*path, &resident, QString::fromLatin1(attributes));
    const auto t1 = Clock::now();
    const long long b = readFloor(*path);
    const auto t2 = Clock::now();
    const long long o = readFloor(*path, true);
    const auto t3 = Clock::now();
    if (r != rows || b < 0 || o != b) {
      state.SkipWithError("the reader or the floor failed");
      return;
    }
    reader += t1 - t0;
    floor += t2 - t1;
    ownFloor += t3 - t2;
  }
  const double readerSeconds = std::chrono::duration<double>(reader).count();
  const double floorSeconds = std::chrono::duration<double>(floor).count();
  const double n = double(state.iterations());
  state.counters["reader_ms"] = readerSeconds / n * 1e3;
  state.counters["floor_ms"] = floorSeconds / n * 1e3;
  state.counters["reader_over_floor"] = readerSeconds / floorSeconds;
  state.counters["reader_over_own_lzf"] =
      readerSeconds / std::chrono::duration<double>(ownFloor).count();
  state.counters["target"] = target;
  state.counters["rows_per_s"] = double(rows) * n / readerSeconds;
  state.counters["rss_peak_MB"] = double(resident.peak) / 1e6;
  state.counters["rss_growth_MB"] = double(resident.growth) / 1e6;
}

// The long-reference file through the reader, against liblzf decompressing its block once.
void BM_LongReferences(benchmark::State& state, const QString* path) {
  typedef std::chrono::steady_clock Clock;
  const QByteArray payload = longReferencePayload();
  std::vector<unsigned char> out(static_cast<size_t>(longReferenceOutput));
  Clock::duration reader{}, liblzf{};
  Resident resident;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const long long rows = readWithReader(*path, &resident);
    const auto t1 = Clock::now();
    const unsigned n = lzf_decompress(payload.constData(), unsigned(payload.size()), out.data(), unsigned(out.size()));
    const auto t2 = Clock::now();
    if (rows != 1 || n != longReferenceOutput) {
      state.SkipWithError("the reader or liblzf failed");
      return;
    }
    benchmark::DoNotOptimize(out.data());
    reader += t1 - t0;
    liblzf += t2 - t1;
  }
  const double n = double(state.iterations());
  const double readerSeconds = std::chrono::duration<double>(reader).count();
  const double liblzfSeconds = std::chrono::duration<double>(liblzf).count();
  state.counters["reader_ms"] = readerSeconds / n * 1e3;
  state.counters["liblzf_ms"] = liblzfSeconds / n * 1e3;
  state.counters["reader_over_liblzf"] = readerSeconds / liblzfSeconds;
  state.counters["output_MB"] = double(longReferenceOutput) / 1e6;
  state.counters["rss_peak_MB"] = double(resident.peak) / 1e6;
}

// The same file read with geoJSON and with doBlob (hexadecimal text) in turn.
void BM_Spatial(benchmark::State& state, const QString* path) {
  typedef std::chrono::steady_clock Clock;
  Clock::duration geoJson{}, hex{}, none{};
  Resident resident;
  unsigned long long geoUnits = 0, hexUnits = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const long long g = readWithReader(*path, &resident, "geoJSON='1'", &geoUnits);
    const auto t1 = Clock::now();
    const long long h = readWithReader(*path, &resident, "doBlob='1'", &hexUnits);
    const auto t2 = Clock::now();
    const long long m = readWithReader(*path, &resident);
    const auto t3 = Clock::now();
    if (g != polygonRows || h != polygonRows || m != polygonRows) {
      state.SkipWithError("the reader failed");
      return;
    }
    geoJson += t1 - t0;
    hex += t2 - t1;
    none += t3 - t2;
  }
  const double n = double(state.iterations());
  const double geoSeconds = std::chrono::duration<double>(geoJson).count();
  const double hexSeconds = std::chrono::duration<double>(hex).count();
  state.counters["geojson_ms"] = geoSeconds / n * 1e3;
  state.counters["hex_ms"] = hexSeconds / n * 1e3;
  state.counters["missing_ms"] = std::chrono::duration<double>(none).count() / n * 1e3;
  state.counters["geojson_over_hex"] = geoSeconds / hexSeconds;
  state.counters["target"] = 1.0;
  state.counters["geojson_units_per_row"] = double(geoUnits) / double(polygonRows);
  state.counters["hex_units_per_row"] = double(hexUnits) / double(polygonRows);
  state.counters["rss_peak_MB"] = double(resident.peak) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Files& f = files();
  benchmark::RegisterBenchmark("Reader/mixed_1M", BM_Reader, &f.mixed, mixedRows)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Floor/mixed_1M", BM_Floor, &f.mixed)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Reader/mixed_100k", BM_Reader, &f.small, mixedRows / 10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Reader/numbers_2M", BM_Reader, &f.numbers, numberRows)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Floor/numbers_2M", BM_Floor, &f.numbers)->Unit(benchmark::kMillisecond);
  for (const char* attributes : {"", "readAhead='1'"}) {
    const std::string kind = *attributes ? "RatioReadAhead/" : "Ratio/";
    benchmark::RegisterBenchmark((kind + "mixed_1M").c_str(), BM_Ratio, &f.mixed, mixedRows, 1.5, attributes)
        ->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark((kind + "numbers_2M").c_str(), BM_Ratio, &f.numbers, numberRows, 2.0, attributes)
        ->Unit(benchmark::kMillisecond)->Iterations(5);
  }
  benchmark::RegisterBenchmark("LongReferences/87MB", BM_LongReferences, &f.longReferences)
      ->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("Spatial/polygons_100k_6_decimals", BM_Spatial, &f.polygons)
      ->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("Spatial/polygons_100k_7_decimals", BM_Spatial, &f.polygons7)
      ->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RegisterBenchmark("Spatial/polygons_100k_full_precision", BM_Spatial, &f.polygonsFull)
      ->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The Parquet writer on a mixed table of 1,000,000 rows (whole numbers, Int64, doubles, decimals,
// dates, date-times, a repeating and a unique text column, booleans; some nulls), held in memory
// before the run, written to a temporary file under each codec and with 1 and 4 encoding threads.
// Counters: rows per second and the file's size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/outputs/parquet/ParquetWriter.h"

using namespace extraio::parquet;

namespace {

// One vector per column, and index r in each of them is row r. The nulls are not stored here: the
// write loop picks them by row number.
struct Table {
  std::vector<int32_t> ints;
  std::vector<int64_t> longs, stamps;
  std::vector<double> reals;
  std::vector<std::string> decimals, names, notes;
  std::vector<int32_t> days;
  std::vector<bool> flags;
};

// Built on the first call and then shared by every benchmark, so the codecs and thread counts are
// compared on the same data.
const Table& table() {
  static const Table t = [] {
    Table t;
    const int rows = 1000000;
    // A fixed start makes the table the same on each run. It must not be zero, since shifts and
    // xors would then yield zero forever.
    uint64_t seed = 88172645463325252ull;
    auto next = [&] {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      return seed;
    };
    const char* cities[] = {"Amsterdam", "Berlin", "Cairo", "Denver", "Edinburgh", "Florence", "Geneva", "Hanoi"};
    for (int r = 0; r < rows; ++r) {
      uint64_t x = next();
      t.ints.push_back(static_cast<int32_t>(x % 100000));
      // The shift keeps the value within 63 bits, so the subtraction cannot overflow; about a
      // quarter of the results are negative.
      t.longs.push_back(static_cast<int64_t>(x >> 1) - (int64_t(1) << 61));
      t.reals.push_back(static_cast<double>(x % 1000000) / 7.0);
      // The fraction has two digits, 10 to 99, matching the column's scale of 2: x = 12345678
      // gives 2345678.28.
      t.decimals.push_back(std::to_string(x % 10000000) + "." + std::to_string(10 + x % 90));
      t.days.push_back(static_cast<int32_t>(x % 20000));
      t.stamps.push_back(static_cast<int64_t>(x % 1600000000) * 1000000);
      t.names.push_back(cities[x % 8]);
      t.notes.push_back("note " + std::to_string(x % 1000003) + " of row " + std::to_string(r));
      t.flags.push_back(x & 1);
    }
    return t;
  }();
  return t;
}

// The order sets the column numbers 0 to 8 that the append calls use.
std::vector<ColumnDef> columns() {
  using def = ColumnDef;
  return {def("id", ColumnKind::Int32),     def("big", ColumnKind::Int64),    def("amount", ColumnKind::Double),
          def("price", ColumnKind::Decimal, 19, 2), def("day", ColumnKind::Date), def("at", ColumnKind::Timestamp),
          def("city", ColumnKind::String),  def("note", ColumnKind::String),  def("flag", ColumnKind::Bool)};
}

void BM_ParquetWrite(benchmark::State& state, Codec codec) {
  const Table& t = table();
  char path[] = "/tmp/parquet-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  off_t size = 0;
  size_t rows = t.ints.size();
  for (auto _ : state) {
    // Truncating does not move the file offset, so without the seek a later iteration would start
    // writing past a hole as long as the previous file.
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) break;
    WriterOptions options;
    options.codec = codec;
    options.threads = static_cast<int>(state.range(0));
    // 1,000,000 rows make three groups of 262,144 and a last one of 213,568.
    options.rowGroupRows = 256 * 1024;  // four row groups, so that threads have work
    ParquetWriter w(options);
    bool ok = w.begin(fd, columns());
    // The first append that fails ends the row and the loop. Row 3 has a null in column 1, row 7
    // in column 7, and row 63 in both.
    for (size_t r = 0; ok && r < rows; ++r) {
      ok = w.appendInteger(0, t.ints[r]) && (r % 10 == 3 ? w.appendNull(1) : w.appendInteger(1, t.longs[r])) &&
           w.appendDouble(2, t.reals[r]) && w.appendDecimal(3, t.decimals[r].data(), t.decimals[r].size()) &&
           w.appendInteger(4, t.days[r]) && w.appendInteger(5, t.stamps[r]) &&
           w.appendBytes(6, t.names[r].data(), t.names[r].size()) &&
           (r % 7 == 0 ? w.appendNull(7) : w.appendBytes(7, t.notes[r].data(), t.notes[r].size())) &&
           w.appendBool(8, t.flags[r]) && w.endRow();
    }
    if (!ok || !w.finish()) {
      state.SkipWithError(w.error().c_str());
      break;
    }
    size = lseek(fd, 0, SEEK_END);
  }
  ::close(fd);
  std::remove(path);
  // The row count is scaled by the iterations and divided by the elapsed time.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = static_cast<double>(size) / 1e6;
}

// Arg is the thread count read by range(0). Wall time is used because CPU time of the main thread
// would miss work done on other threads.
BENCHMARK_CAPTURE(BM_ParquetWrite, zstd, Codec::Zstd)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParquetWrite, snappy, Codec::Snappy)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParquetWrite, none, Codec::None)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Writing .yxdb files with WriteAlteryx through the host layer, against the floor: compressing
// the same record bytes with liblzf's lzf_compress into blocks of 262144 bytes.
//
// The input is the benchmarks' mixed table (Int32, Int64, Double, FixedDecimal, String, V_String,
// V_WString, Date, DateTime, Bool): 65,536 rows of it are read once with ReadAlteryx (exact Int64
// and FixedDecimal values, as a copy reads them) and kept as cells; a row source hands them out
// again and again, 1,000,000 rows in all, so that feeding the writer costs next to nothing. The
// writer gets the table's own RecordInfo. The floor copies the same records, in the same order,
// into one 262144-byte buffer and compresses each full buffer (floor_ms); floor_with_writes_ms
// also writes each block to a file, as the writer does. writer_over_floor is the writer's time
// over the floor's (aim: at most 1.3); rss_growth_MB is how much resident memory grew during a
// write of 1,000,000 rows, and rss_growth_100k_MB during one of 100,000 (flat: the same).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <liblzf/lzf.h>  // Debian liblzf-dev
#include <memory>
#include <unistd.h>
#include <vector>

#include "bench/YxdbRecordData.h"
#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/OneRow.h"
#include "host/XMLNode.h"
#include "tests/support/SampleYxdb.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/WriteAlteryx.h"

namespace {

const qint64 rows = 1000000;
const int poolRows = 65536;

long long residentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long pages = 0, resident = 0;
  if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

QString escaped(QString text) {
  return text.replace("&", "&amp;").replace("'", "&apos;").replace("<", "&lt;").replace(">", "&gt;")
      .replace("\n", "&#10;").replace("\t", "&#9;");
}

template <typename Action>
std::unique_ptr<Action> makeAction(const char* type, const QString& attributes) {
  const QString element = QStringLiteral("<%1 name='bench' %2/>").arg(QLatin1String(type), attributes);
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  return std::unique_ptr<Action>(new Action(node, nullptr));
}

// The cells of the pool's rows, copied into one arena; nextRow points a row's cells into it.
class PoolSource : public RowSource, public RowSink {
 public:
  bool takeRow(ActionItem*, const OneRow& row) override {
    if (metas.empty()) {
      names = row.getColNamesDeep();
      for (int c = 0; c < row.numberOfColumns; ++c) metas.push_back(row.getMetaType(c));
    }
    for (int c = 0; c < row.numberOfColumns; ++c) {
      const unsigned char* cell = row.allCol[c];
      size_t n = 8;
      if (metas[size_t(c)].metaType == MetaKey) n = 4;
      if (metas[size_t(c)].metaType == MetaText) {
        int prefix = 0;
        const int count = readTextCount(cell, &prefix);
        n = size_t(prefix) + 2 * size_t(count > 0 ? count - 1 : 0);
      }
      offsets.push_back(bytes.size());
      bytes.insert(bytes.end(), cell, cell + n);
    }
    return false;
  }
  void start(qint64 count) {
    total = count;
    next = 0;
    if (row.numberOfColumns == 0) {
      row.setNumberOfColumns(int(metas.size()));
      row.setColName(names);
      for (size_t c = 0; c < metas.size(); ++c) row.setMetaType(int(c), metas[c]);
    }
  }
  const OneRow* nextRow() override {
    if (next == total) return nullptr;
    const size_t columns = metas.size();
    const size_t first = size_t(next % poolRows) * columns;
    for (size_t c = 0; c < columns; ++c) row.allCol[c] = bytes.data() + offsets[first + c];
    ++next;
    return &row;
  }

  QVector<QString> names;
  std::vector<MetaInfo> metas;
  std::vector<unsigned char> bytes;
  std::vector<size_t> offsets;
  OneRow row;
  qint64 total = 0, next = 0;
};

struct Setup {
  QTemporaryDir dir;
  QString recordInfo;
  PoolSource pool;
  std::vector<unsigned char> poolRecords;  // the records of the pool's rows, as the writer wrote them
  std::vector<size_t> recordStarts;        // poolRows + 1 offsets into poolRecords
  QString output;
  bool ok = false;

  Setup() {
    const QString mixed = dir.filePath("mixed-pool.yxdb");
    output = dir.filePath("written.yxdb");
    YxdbWriter sample = sampleMixed(poolRows);
    if (!sample.writeFile(mixed)) return;
    recordInfo = sample.metadataXml();
    std::unique_ptr<ReadAlteryx> reader = makeAction<ReadAlteryx>(
        "ReadAlteryx", QStringLiteral("fileName='%1' exactInt64='1' exactDecimal='1'").arg(escaped(mixed)));
    if (runAction(reader.get(), &pool).failed) return;
    // The pool's own records as the writer writes them, and where each starts.
    if (write(poolRows) < 0) return;
    poolRecords = yxdbRecordData(output);
    const int fixed = sample.fixedSize();
    for (size_t at = 0; recordStarts.size() < size_t(poolRows) && at + fixed + 4 <= poolRecords.size();) {
      recordStarts.push_back(at);
      qint32 v;
      std::memcpy(&v, poolRecords.data() + at + fixed, 4);
      at += size_t(fixed) + 4 + size_t(v);
    }
    recordStarts.push_back(poolRecords.size());
    ok = recordStarts.size() == size_t(poolRows) + 1;
  }

  // One write of count rows; returns the resident memory's growth during it (-1 on failure).
  long long write(qint64 count) {
    std::unique_ptr<WriteAlteryx> writer = makeAction<WriteAlteryx>(
        "WriteAlteryx", QStringLiteral("fileName='%1' recordInfo='%2'").arg(escaped(output), escaped(recordInfo)));
    pool.start(count);
    writer->connectInputPin(0, &pool);
    struct Watch : RowSink {
      long long peak = 0;
      long long seen = 0;
      bool takeRow(ActionItem*, const OneRow&) override {
        if ((++seen & 0xFFFF) == 0) peak = std::max(peak, residentBytes());
        return false;
      }
    } watch;
    const long long before = residentBytes();
    watch.peak = before;
    const RunReport report = runAction(writer.get(), &watch);
    if (report.failed || report.rows != count) return -1;
    return std::max(watch.peak, residentBytes()) - before;
  }

  // The floor: the same records in the same order through one 262144-byte buffer, each full
  // buffer compressed with lzf_compress (and written to a file when fd >= 0).
  long long floor(qint64 count, int fd) {
    static std::vector<unsigned char> block(262144), packed(262144);
    size_t used = 0;
    long long out = 0;
    auto flush = [&]() {
      const unsigned n = lzf_compress(block.data(), unsigned(used), packed.data(), unsigned(used - 1));
      out += n ? n : used;
      if (fd >= 0) {
        const quint32 word = n ? n : quint32(used) | 0x80000000u;
        if (::write(fd, &word, 4) != 4 || ::write(fd, n ? packed.data() : block.data(), n ? n : used) < 0) out = -1;
      }
      used = 0;
    };
    for (qint64 r = 0; r < count; ++r) {
      const size_t i = size_t(r % poolRows);
      const unsigned char* p = poolRecords.data() + recordStarts[i];
      size_t n = recordStarts[i + 1] - recordStarts[i];
      while (n > 0) {
        const size_t part = std::min(n, block.size() - used);
        std::memcpy(block.data() + used, p, part);
        used += part;
        p += part;
        n -= part;
        if (used == block.size()) flush();
      }
    }
    if (used) flush();
    benchmark::DoNotOptimize(packed.data());
    return out;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_WriterRatio(benchmark::State& state) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("cannot prepare the pool of rows");
    return;
  }
  typedef std::chrono::steady_clock Clock;
  Clock::duration writer{}, floor{}, floorWrites{};
  long long growth = 0;
  const QString floorFile = s.dir.filePath("floor.bin");
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const long long g = s.write(rows);
    const auto t1 = Clock::now();
    const long long f = s.floor(rows, -1);
    const auto t2 = Clock::now();
    const int fd = ::open(QFile::encodeName(floorFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const long long fw = s.floor(rows, fd);
    ::close(fd);
    const auto t3 = Clock::now();
    if (g < 0 || f <= 0 || fw != f) {
      state.SkipWithError("the writer or the floor failed");
      return;
    }
    growth = std::max(growth, g);
    writer += t1 - t0;
    floor += t2 - t1;
    floorWrites += t3 - t2;
  }
  const double n = double(state.iterations());
  const double writerSeconds = std::chrono::duration<double>(writer).count();
  const double floorSeconds = std::chrono::duration<double>(floor).count();
  state.counters["writer_ms"] = writerSeconds / n * 1e3;
  state.counters["floor_ms"] = floorSeconds / n * 1e3;
  state.counters["floor_with_writes_ms"] = std::chrono::duration<double>(floorWrites).count() / n * 1e3;
  state.counters["writer_over_floor"] = writerSeconds / floorSeconds;
  state.counters["target"] = 1.3;
  state.counters["rows_per_s"] = double(rows) * n / writerSeconds;
  state.counters["output_MB"] = double(QFile(s.output).size()) / 1e6;
  state.counters["rss_growth_MB"] = double(growth) / 1e6;
  state.counters["rss_growth_100k_MB"] = double(s.write(rows / 10)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("WriterRatio/mixed_1M", BM_WriterRatio)->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

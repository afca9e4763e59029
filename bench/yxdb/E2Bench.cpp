// Reading a large e2 file through the host layer, against the floor: reading the same file's
// blocks and decompressing its record blocks with libsnappy alone.
//
// The file (written by the e2 test writer into a temporary directory) holds 1,000,000 rows of
// mixed types in blocks of 65,536 records: Int32, Int64, Double, FixedDecimal, String, V_String,
// V_WString, Date, DateTime, Bool, about one value in fifty missing. Ratio/e2_mixed_1M reads it
// with ReadAlteryx (runAction, a sink that reads every cell) and with the floor in turn and
// reports reader / floor time (target: 1.5).
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <snappy.h>  // Debian libsnappy-dev
#include <vector>

#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/OneRow.h"
#include "host/XMLNode.h"
#include "tests/support/E2Writer.h"
#include "yxdb/ReadAlteryx.h"

namespace {

const qint64 rows = 1000000;

const char* const words[] = {"red", "chair", "Zürich", "large", "oak", "table", "blue", "lamp",
                             "Köln", "set", "of", "two", "café", "steel", "frame", "grey"};
const char* const cities[] = {"Zürich", "Köln", "Malmö", "São Paulo", "Kraków", "Århus", "Łódź", "Besançon"};

E2Writer mixedFile() {
  E2Writer w;
  w.setFields({{"OrderId", "Int32"},     {"CustomerKey", "Int64"},   {"Price", "Double"},
               {"Total", "FixedDecimal", 19, 2}, {"Sku", "String", 16}, {"Description", "V_String", 200},
               {"City", "V_WString", 40}, {"OrderDate", "Date"},     {"Shipped", "DateTime"},
               {"Paid", "Bool"}});
  w.setRecordsPerBlock(65536);
  quint64 seed = 7;
  auto next = [&seed]() {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return quint32(seed >> 33);
  };
  for (qint64 r = 0; r < rows; ++r) {
    QByteArray description;
    for (quint32 n = 1 + next() % 8; n > 0; --n) description += QByteArray(words[next() % 16]) + (n > 1 ? " " : "");
    E2Record v;
    v.reserve(10);
    v.push_back(E2Value::integer(quint64(r)));
    v.push_back(E2Value::integer(1000000000ull + next() % 5000000));
    v.push_back(E2Value::number((next() % 1000000) / 100.0));
    v.push_back(E2Value::decimal(QByteArray::number(next() % 100000000), 2, next() % 10 == 0));
    v.push_back(E2Value::text("SKU-" + QByteArray::number(next() % 100000)));
    v.push_back(next() % 50 == 0 ? E2Value::missing() : E2Value::text(description));
    v.push_back(E2Value::text(cities[next() % 8]));
    v.push_back(E2Value::date(40000 + next() % 9000));
    v.push_back(E2Value::dateTime(40000 + next() % 9000, (next() % 86400) * 100));
    v.push_back(E2Value::boolean(next() % 2 == 0));
    w.addRecord(v);
  }
  return w;
}

struct File {
  QTemporaryDir dir;
  QString path;
  File() {
    path = dir.filePath("e2-mixed.yxdb");
    if (!mixedFile().writeFile(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  }
};

const File& file() {
  static File f;
  return f;
}

// Reads every cell by its column's meta type, as a consumer of the rows would: numbers and keys
// whole, of a text its length and last unit.
class TouchingSink : public RowSink {
 public:
  bool takeRow(ActionItem*, const OneRow& row) override {
    for (int c = 0; c < row.numberOfColumns; ++c) {
      const unsigned char* cell = row.allCol[c];
      const int type = row.getMetaType(c).metaType;
      if (type == 70) {
        double d;
        std::memcpy(&d, cell, 8);
        sum += d == d ? d : 0;
      } else if (type == 75) {
        quint32 k;
        std::memcpy(&k, cell, 4);
        keys += k;
      } else {
        int prefix = 0;
        const int count = readTextCount(cell, &prefix);
        units += count;
        if (count > 1) units += cell[prefix + 2 * (count - 2)];
      }
    }
    return false;
  }
  double sum = 0;
  unsigned long long keys = 0, units = 0;
};

long long readWithReader(const QString& path) {
  const QString element = QStringLiteral("<ReadAlteryx name='bench' fileName='%1'/>").arg(path);
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  std::unique_ptr<ReadAlteryx> action(new ReadAlteryx(node, nullptr));
  TouchingSink sink;
  const RunReport report = runAction(action.get(), &sink);
  benchmark::DoNotOptimize(sink.sum);
  benchmark::DoNotOptimize(sink.units);
  return report.failed ? -1 : report.rows;
}

// The floor: header and field list, then each block's kind and size read and its payload with
// them; record blocks decompressed with libsnappy. Returns the decompressed bytes.
long long readFloor(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray header = f.read(100);
  if (header.size() != 100) return -1;
  quint32 length;
  std::memcpy(&length, header.constData() + 96, 4);
  f.read(length);
  static std::vector<char> comp, data;
  long long total = 0;
  for (;;) {
    char kind;
    if (!f.getChar(&kind) || kind == 0) break;
    const int head = kind == 1 ? 24 : 4;
    char sizes[24];
    if (f.read(sizes, head) != head) return -1;
    quint32 size;
    std::memcpy(&size, sizes, 4);
    if (comp.size() < size) comp.resize(size);
    if (f.read(comp.data(), size) != qint64(size)) return -1;
    if (kind != 2) continue;
    size_t n = 0;
    if (!snappy::GetUncompressedLength(comp.data() + 1, size - 1, &n)) return -1;
    if (data.size() < n) data.resize(n);
    if (!snappy::RawUncompress(comp.data() + 1, size - 1, data.data())) return -1;
    benchmark::DoNotOptimize(data.data());
    total += qint64(n);
  }
  return total;
}

void BM_E2Ratio(benchmark::State& state) {
  typedef std::chrono::steady_clock Clock;
  Clock::duration reader{}, floor{};
  const QString& path = file().path;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const long long r = readWithReader(path);
    const auto t1 = Clock::now();
    const long long b = readFloor(path);
    const auto t2 = Clock::now();
    if (r != rows || b <= 0) {
      state.SkipWithError("the reader or the floor failed");
      return;
    }
    reader += t1 - t0;
    floor += t2 - t1;
  }
  const double readerSeconds = std::chrono::duration<double>(reader).count();
  const double floorSeconds = std::chrono::duration<double>(floor).count();
  const double n = double(state.iterations());
  state.counters["reader_ms"] = readerSeconds / n * 1e3;
  state.counters["floor_ms"] = floorSeconds / n * 1e3;
  state.counters["reader_over_floor"] = readerSeconds / floorSeconds;
  state.counters["target"] = 1.5;
  state.counters["rows_per_s"] = double(rows) * n / readerSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  file();
  benchmark::RegisterBenchmark("Ratio/e2_mixed_1M", BM_E2Ratio)->Unit(benchmark::kMillisecond)->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

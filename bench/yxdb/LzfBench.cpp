// lzfDecompress against liblzf's lzf_decompress on the same 256 KiB blocks, made by liblzf's
// compressor from three kinds of data: text, the record data of a mixed-type table, and the record
// data of a numbers-only table. Each reports bytes/s of output; the Ratio benchmarks run both
// decompressors on every block in turn and report ours / liblzf's time (target: <= 1.1).
#include <benchmark/benchmark.h>

#include <liblzf/lzf.h>  // Debian liblzf-dev

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/SampleYxdb.h"
#include "yxdb/Lzf.h"

namespace {

// Plain bytes per block. The benchmarks size their output buffers by it, so no block may hold
// more.
const int blockSize = 262144;

// packed is trimmed to the compressed bytes; size is the plain length that BM_LzfRatio expects
// back.
struct Block {
  std::vector<unsigned char> packed;
  unsigned int size;
};

struct Corpus {
  std::vector<Block> blocks;
  size_t bytes = 0;
  size_t packedBytes = 0;
};

// Cuts data into blocks compressed independently of each other; the last one may be shorter than
// blockSize.
Corpus makeCorpus(const QByteArray& data) {
  Corpus c;
  for (int pos = 0; pos < data.size(); pos += blockSize) {
    const int n = qMin(blockSize, data.size() - pos);
    Block b;
    // Room for data that does not compress: LZF adds one control byte per 32 literals, 8192 for a
    // full block, and the slack here is 16384 + 64. With too little room lzf_compress returns 0.
    b.packed.resize(size_t(n) + n / 16 + 64);
    b.size = unsigned(n);
    const unsigned m = lzf_compress(data.constData() + pos, unsigned(n), b.packed.data(),
                                    unsigned(b.packed.size()));
    // The decompressors take packed.size() as their input length, so the unused tail must go.
    b.packed.resize(m);
    c.bytes += size_t(n);
    c.packedBytes += m;
    c.blocks.push_back(std::move(b));
  }
  return c;
}

QByteArray textData(int n) {
  static const char* const words[] = {"the ", "record ", "of ", "customer ", "Zürich ", "amount ",
                                      "2024-01-", "\t", "\n", "0.25 ", "total ", "shipped ",
                                      "order ", "London ", "pending ", "invoice "};
  // The fixed seed gives the same text on every run, which keeps results comparable.
  std::mt19937 rng(5);
  QByteArray b;
  // A pass starts below n and adds at most 14 bytes (a word of 9, a number of 5 digits), so 32
  // spare bytes avoid a reallocation.
  b.reserve(n + 32);
  while (b.size() < n) {
    b += words[rng() % (sizeof words / sizeof words[0])];
    if (rng() % 3 == 0) b += QByteArray::number(int(rng() % 100000));
  }
  b.resize(n);
  return b;
}

// The first call builds all three corpora, whichever kind it asks for. The benchmarks call it
// ahead of their timing loops, so that cost stays out of the figures.
const Corpus& corpus(int kind) {
  static const Corpus text = makeCorpus(textData(32 << 20));
  static const Corpus mixed = makeCorpus(sampleMixed(200000).recordData());
  static const Corpus numbers = makeCorpus(sampleNumbers(1000000).recordData());
  return kind == 0 ? text : kind == 1 ? mixed : numbers;
}

const char* kindName(int kind) { return kind == 0 ? "text" : kind == 1 ? "mixed-records" : "number-records"; }

void setCounters(benchmark::State& state, const Corpus& c) {
  // One iteration decompresses the whole corpus, hence iterations times its plain bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes));
  state.counters["ratio_packed"] = double(c.packedBytes) / double(c.bytes);
  state.SetLabel(kindName(int(state.range(0))));
}

void BM_LzfOurs(benchmark::State& state) {
  const Corpus& c = corpus(int(state.range(0)));
  std::vector<unsigned char> out(blockSize);
  for (auto _ : state) {
    for (const Block& b : c.blocks) {
      int r = lzfDecompress(b.packed.data(), unsigned(b.packed.size()), out.data(), unsigned(out.size()));
      // Nothing reads r or out afterwards; these two calls keep the compiler from dropping the
      // work.
      benchmark::DoNotOptimize(r);
      benchmark::ClobberMemory();
    }
  }
  setCounters(state, c);
}

void BM_LzfLiblzf(benchmark::State& state) {
  const Corpus& c = corpus(int(state.range(0)));
  std::vector<unsigned char> out(blockSize);
  for (auto _ : state) {
    for (const Block& b : c.blocks) {
      unsigned r = lzf_decompress(b.packed.data(), unsigned(b.packed.size()), out.data(), unsigned(out.size()));
      benchmark::DoNotOptimize(r);
      benchmark::ClobberMemory();
    }
  }
  setCounters(state, c);
}

// Both decompressors on each block in turn, so that both see the same cache and clock state.
void BM_LzfRatio(benchmark::State& state) {
  const Corpus& c = corpus(int(state.range(0)));
  std::vector<unsigned char> out(blockSize);
  typedef std::chrono::steady_clock Clock;
  Clock::duration ours{}, theirs{};
  bool same = true;
  for (auto _ : state) {
    for (const Block& b : c.blocks) {
      const auto t0 = Clock::now();
      int r = lzfDecompress(b.packed.data(), unsigned(b.packed.size()), out.data(), unsigned(out.size()));
      benchmark::DoNotOptimize(r);
      benchmark::ClobberMemory();
      const auto t1 = Clock::now();
      unsigned s = lzf_decompress(b.packed.data(), unsigned(b.packed.size()), out.data(), unsigned(out.size()));
      benchmark::DoNotOptimize(s);
      benchmark::ClobberMemory();
      const auto t2 = Clock::now();
      // Added up after t2, so the bookkeeping falls in neither interval; t1 ends one and starts
      // the other.
      ours += t1 - t0;
      theirs += t2 - t1;
      // Compares lengths, not contents. The test against b.size also catches both returning the
      // same wrong length.
      same = same && r == int(s) && s == b.size;
    }
  }
  if (!same) state.SkipWithError("the decompressors disagree");
  const double oursSeconds = std::chrono::duration<double>(ours).count();
  const double theirsSeconds = std::chrono::duration<double>(theirs).count();
  const double total = double(state.iterations()) * double(c.bytes);
  state.counters["ours_MBps"] = total / oursSeconds / 1e6;
  state.counters["liblzf_MBps"] = total / theirsSeconds / 1e6;
  // Below 1 means lzfDecompress is faster: 2.2 s against 2.0 s gives 1.1, just on target. The
  // target is only reported; missing it fails nothing.
  state.counters["ours_over_liblzf"] = oursSeconds / theirsSeconds;
  state.counters["target"] = 1.1;
  state.SetLabel(kindName(int(state.range(0))));
}

}  // namespace

// The range 0 to 2 is the kind passed to corpus() and kindName().
BENCHMARK(BM_LzfOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzfLiblzf)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzfRatio)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();

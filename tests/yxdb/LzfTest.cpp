// lzfDecompress: hand-made items and their results, round trips of liblzf's compressor output,
// every truncation and every too-small output of real blocks, and a comparison with liblzf's own
// decompressor on random input. Buffers end at an inaccessible page, so a read or write past
// either end crashes the test instead of passing unseen.
#include <gtest/gtest.h>

#include <liblzf/lzf.h>  // Debian liblzf-dev
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "yxdb/Lzf.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// A buffer whose last byte sits right before a page that can be neither read nor written;
// tail(n) gives the n bytes before that page.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t capacity) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    span_ = (capacity + page - 1) / page * page + page;
    void* p = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    if (base_) mprotect(base_ + span_ - page, page, PROT_NONE);
    guard_ = base_ + span_ - page;
  }
  ~GuardedBuffer() {
    if (base_) munmap(base_, span_);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  unsigned char* tail(size_t n) { return guard_ - n; }

 private:
  unsigned char* base_ = nullptr;
  unsigned char* guard_ = nullptr;
  size_t span_ = 0;
};

const size_t largestBuffer = 4 << 20;

// Decompresses with the input ending and the output ending right before a guard page; produced
// receives the bytes written on success.
int decompress(const Bytes& in, size_t outLength, Bytes* produced = nullptr) {
  static GuardedBuffer input(largestBuffer);
  static GuardedBuffer output(largestBuffer);
  if (in.size() > largestBuffer || outLength > largestBuffer) {
    ADD_FAILURE() << "test buffer too small";
    return 0;
  }
  unsigned char* ip = input.tail(in.size());
  if (!in.empty()) std::memcpy(ip, in.data(), in.size());
  unsigned char* op = output.tail(outLength);
  const int r = lzfDecompress(ip, unsigned(in.size()), op, unsigned(outLength));
  if (produced && r > 0) produced->assign(op, op + r);
  return r;
}

Bytes hex(const char* text) {
  Bytes b;
  unsigned v = 0;
  int digits = 0;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) continue;
    v = v * 16 + unsigned(d);
    if (++digits == 2) {
      b.push_back(static_cast<unsigned char>(v));
      v = 0;
      digits = 0;
    }
  }
  return b;
}

Bytes compress(const Bytes& data) {
  Bytes out(data.size() + data.size() / 16 + 64);
  const unsigned n = lzf_compress(data.data(), unsigned(data.size()), out.data(), unsigned(out.size()));
  out.resize(n);
  return out;
}

// Test data of three kinds: random bytes, text-like (words and numbers), long runs and repeats.
Bytes randomData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng());
  return b;
}

Bytes textData(size_t n, unsigned seed) {
  static const char* const words[] = {"the ", "record ", "of ", "customer ", "Zürich ", "amount ",
                                      "2024-01-", "\t", "\n", "0.25 ", "total "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const char* w = words[rng() % (sizeof words / sizeof words[0])];
    b.insert(b.end(), w, w + std::strlen(w));
    if (rng() % 4 == 0) {
      const std::string num = std::to_string(rng() % 100000);
      b.insert(b.end(), num.begin(), num.end());
    }
  }
  b.resize(n);
  return b;
}

Bytes repetitiveData(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const unsigned kind = rng() % 4;
    const size_t run = 1 + rng() % 600;
    if (kind == 0) {
      b.insert(b.end(), run, static_cast<unsigned char>(rng()));  // one byte repeated
    } else if (kind == 1 && !b.empty()) {
      const size_t period = 1 + rng() % 15;  // a short pattern, overlapping references
      for (size_t i = 0; i < run; ++i) b.push_back(b[b.size() >= period ? b.size() - period : 0]);
    } else if (kind == 2 && b.size() > 300) {
      const size_t from = b.size() - 1 - rng() % 300;  // an earlier stretch again
      for (size_t i = 0; i < run; ++i) b.push_back(b[from + i]);
    } else {
      for (size_t i = 0; i < run % 40; ++i) b.push_back(static_cast<unsigned char>(rng()));
    }
  }
  b.resize(n);
  return b;
}

struct ItemCase {
  const char* name;
  const char* input;
  size_t outLength;
  int result;
  const char* output;  // expected bytes on success
};

}  // namespace

TEST(Lzf, HandMadeItems) {
  const ItemCase cases[] = {
      {"one literal", "00 41", 1, 1, "41"},
      {"literal in a larger buffer", "00 41", 100, 1, "41"},
      {"literal then reference at distance 1", "00 41 20 00", 4, 4, "41414141"},
      {"overlapping long reference", "02 61 62 63 E0 00 02", 12, 12, "616263616263616263616263"},
      {"long reference, large buffer", "02 61 62 63 E0 00 02", 4096, 12, "616263616263616263616263"},
      {"32-byte literal", "1F 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", 32,
       32, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"},
      {"literal one byte short of output", "00 41", 0, -1, nullptr},
      {"reference one byte short of output", "00 41 20 00", 3, -1, nullptr},
      {"long reference one byte short", "02 61 62 63 E0 00 02", 11, -1, nullptr},
      {"reference before the start", "20 00", 3, -2, nullptr},
      {"reference one byte too far", "01 41 42 20 02", 5, -2, nullptr},
      {"too far and too long: output first", "20 00", 2, -1, nullptr},
      {"ends after a short reference's control byte", "00 41 20", 10, -2, nullptr},
      {"ends after a long reference's control byte", "00 41 E0", 10, -2, nullptr},
      {"ends after a long reference's length byte", "00 41 E0 00", 10, -2, nullptr},
      {"literal longer than the input", "03 41 42", 10, -2, nullptr},
      {"literal longer than input and output", "03 41 42", 2, -1, nullptr},
      {"empty input", "", 10, -2, nullptr},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes produced;
    EXPECT_EQ(decompress(hex(c.input), c.outLength, &produced), c.result);
    if (c.output) {
      EXPECT_EQ(produced, hex(c.output));
    }
  }
}

TEST(Lzf, LongestReferenceRepeatsItsByte) {
  Bytes produced;
  ASSERT_EQ(decompress(hex("00 5A E0 FF 00"), 265, &produced), 265);
  EXPECT_EQ(produced, Bytes(265, 0x5A));
}

// A literal of 8 distinct bytes, then a back reference of every overlapping distance and of the
// lengths around the copy strategies' edges, with the output ending at the result or 1 to 15
// bytes after it: the bytes are liblzf's, and the bytes before the reference stay as they were.
TEST(Lzf, OverlappingReferencesOfEveryDistanceAndLength) {
  for (unsigned dist = 1; dist <= 8; ++dist) {
    for (unsigned len : {3u, 8u, 9u, 15u, 16u, 17u, 18u, 24u, 31u, 32u, 33u, 100u, 263u, 264u}) {
      Bytes in = {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
      const unsigned offset = dist - 1;
      if (len - 2 < 7) {
        in.push_back(static_cast<unsigned char>(((len - 2) << 5) | (offset >> 8)));
      } else {
        in.push_back(static_cast<unsigned char>((7 << 5) | (offset >> 8)));
        in.push_back(static_cast<unsigned char>(len - 2 - 7));
      }
      in.push_back(static_cast<unsigned char>(offset & 0xFF));
      in.push_back(0);  // a literal byte after the reference
      in.push_back('z');
      const size_t result = 8 + len + 1;
      Bytes theirs(result);
      ASSERT_EQ(lzf_decompress(in.data(), unsigned(in.size()), theirs.data(), unsigned(result)), result);
      for (size_t room = 0; room <= 15; ++room) {
        SCOPED_TRACE("distance " + std::to_string(dist) + ", length " + std::to_string(len) +
                     ", room " + std::to_string(room));
        Bytes produced;
        ASSERT_EQ(decompress(in, result + room, &produced), int(result));
        EXPECT_EQ(produced, theirs);
      }
    }
  }
}

TEST(Lzf, RoundTripsLiblzfOutput) {
  const size_t sizes[] = {1, 2, 3, 4, 7, 15, 16, 17, 31, 32, 33, 63, 100, 255, 256, 1000, 4095,
                          8192, 8193, 20000, 65536, 262144, 1000003};
  for (size_t n : sizes) {
    for (int kind = 0; kind < 3; ++kind) {
      const Bytes data = kind == 0 ? randomData(n, unsigned(n)) : kind == 1 ? textData(n, unsigned(n))
                                                                             : repetitiveData(n, unsigned(n));
      const Bytes packed = compress(data);
      ASSERT_FALSE(packed.empty()) << n;
      SCOPED_TRACE("size " + std::to_string(n) + " kind " + std::to_string(kind));
      Bytes produced;
      EXPECT_EQ(decompress(packed, n, &produced), int(n));  // exact buffer
      EXPECT_EQ(produced, data);
      produced.clear();
      EXPECT_EQ(decompress(packed, n + 1000, &produced), int(n));  // room to spare
      EXPECT_EQ(produced, data);
    }
  }
}

// Every output size below the result returns -1, and retrying larger reaches the result, as the
// block reader does when its buffer is too small.
TEST(Lzf, EveryShortOutputAsksForMore) {
  for (int kind = 0; kind < 3; ++kind) {
    const size_t n = 700;
    const Bytes data = kind == 0 ? randomData(n, 7) : kind == 1 ? textData(n, 7) : repetitiveData(n, 7);
    const Bytes packed = compress(data);
    for (size_t out = 0; out < n; ++out) ASSERT_EQ(decompress(packed, out), -1) << kind << " " << out;
  }
}

// A block cut at any length is either corrupt or, when the cut falls between items, a shorter
// valid stream whose bytes begin the original.
TEST(Lzf, EveryTruncationIsCorruptOrAPrefix) {
  for (int kind = 0; kind < 3; ++kind) {
    const size_t n = 3000;
    const Bytes data = kind == 0 ? randomData(n, 11) : kind == 1 ? textData(n, 11) : repetitiveData(n, 11);
    const Bytes packed = compress(data);
    for (size_t cut = 0; cut < packed.size(); ++cut) {
      const Bytes part(packed.begin(), packed.begin() + cut);
      for (size_t out : {n, n + 64}) {
        Bytes produced;
        const int r = decompress(part, out, &produced);
        if (r == -2) continue;
        ASSERT_GT(r, 0) << "kind " << kind << " cut " << cut;
        ASSERT_LT(size_t(r), n);
        ASSERT_TRUE(std::equal(produced.begin(), produced.end(), data.begin())) << "cut " << cut;
      }
    }
  }
}

// Random input, where items of every kind fail in every way: the result and the bytes produced
// are those of liblzf's decompressor (E2BIG is -1, EINVAL is -2).
TEST(Lzf, AgreesWithLiblzfOnRandomInput) {
  std::mt19937 rng(2024);
  Bytes mine(600), theirs(600);
  for (int round = 0; round < 200000; ++round) {
    Bytes in(1 + rng() % 24);
    for (auto& x : in) x = static_cast<unsigned char>(rng() % 3 == 0 ? rng() % 32 : rng());
    const size_t outLength = rng() % 600;
    errno = 0;
    const unsigned n = lzf_decompress(in.data(), unsigned(in.size()), theirs.data(), unsigned(outLength));
    const int expected = n > 0 ? int(n) : errno == E2BIG ? -1 : -2;
    Bytes produced;
    const int r = decompress(in, outLength, &produced);
    ASSERT_EQ(r, expected) << "round " << round;
    if (r > 0) {
      ASSERT_TRUE(std::equal(produced.begin(), produced.end(), theirs.begin())) << round;
    }
  }
}

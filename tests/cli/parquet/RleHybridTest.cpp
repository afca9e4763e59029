// The RLE / bit-packing hybrid encoder: exact bytes for small cases, and sequences of every shape
// decoded again by a reader written here from the encoding's description.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HexText.h"
#include "cli/outputs/parquet/RleHybrid.h"

using namespace extraio::parquet;

namespace {

std::string hex(const std::string& bytes) { return parquet_test::hex(bytes, " "); }

// Decodes n values of the given width; fails the test on a malformed run.
std::vector<uint32_t> decode(const std::string& in, size_t n, int width) {
  std::vector<uint32_t> values;
  size_t at = 0;
  while (values.size() < n && at < in.size()) {
    uint64_t header = 0;
    int shift = 0;
    while (at < in.size()) {
      uint8_t byte = static_cast<uint8_t>(in[at++]);
      header |= static_cast<uint64_t>(byte & 0x7F) << shift;
      shift += 7;
      if (!(byte & 0x80)) break;
    }
    if (header & 1) {
      size_t count = (header >> 1) * 8;
      uint64_t acc = 0;
      int bits = 0;
      for (size_t i = 0; i < count; ++i) {
        while (bits < width) {
          acc |= static_cast<uint64_t>(static_cast<uint8_t>(in.at(at++))) << bits;
          bits += 8;
        }
        uint32_t v = static_cast<uint32_t>(acc & ((uint64_t(1) << width) - 1));
        acc >>= width;
        bits -= width;
        if (values.size() < n) values.push_back(v);
      }
    } else {
      uint32_t v = 0;
      for (int b = 0; b < (width + 7) / 8; ++b) v |= static_cast<uint32_t>(static_cast<uint8_t>(in.at(at++))) << (8 * b);
      for (uint64_t i = 0; i < (header >> 1); ++i) values.push_back(v);
    }
  }
  EXPECT_EQ(at, in.size()) << "bytes left over";
  return values;
}

TEST(RleHybrid, SmallCasesGiveTheseBytes) {
  struct Case {
    std::vector<uint32_t> values;
    int width;
    const char* bytes;
  };
  std::vector<Case> cases = {
      {{1, 1, 1, 1, 1, 1, 1, 1}, 1, "10 01"},                 // one RLE run
      {{1, 0, 1}, 1, "03 05"},                               // one bit-packed group, padded
      {{0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 1, "05 AA 02"},       // two groups
      {std::vector<uint32_t>(300, 0xAB), 8, "D8 04 AB"},     // a varint header
      {std::vector<uint32_t>(9, 513), 10, "12 01 02"},       // a value of two bytes
      {std::vector<uint32_t>(5, 0), 0, "0A"},                // width 0: a run of no bytes
      {{}, 1, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    rleHybridEncode(c.values.data(), c.values.size(), c.width, out);
    EXPECT_EQ(hex(out), c.bytes) << c.values.size() << " values of width " << c.width;
  }
}

TEST(RleHybrid, EverySequenceDecodesBackToItself) {
  std::vector<std::vector<uint32_t>> sequences;
  sequences.push_back({1, 2, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5});  // literals that a run completes
  std::vector<uint32_t> mixed;
  for (int block = 0; block < 40; ++block) {  // runs of 1 to 19 between literals of each length
    for (int i = 0; i < block % 9; ++i) mixed.push_back(static_cast<uint32_t>((block * 7 + i) % 6));
    mixed.insert(mixed.end(), static_cast<size_t>(block % 20 + 1), static_cast<uint32_t>(block % 5));
  }
  sequences.push_back(mixed);
  std::vector<uint32_t> ramp;
  for (uint32_t i = 0; i < 1000; ++i) ramp.push_back(i % 37);
  sequences.push_back(ramp);
  for (int width : {3, 6, 17, 32}) {
    for (const std::vector<uint32_t>& sequence : sequences) {
      std::vector<uint32_t> values = sequence;
      uint64_t limit = (uint64_t(1) << width) - 1;
      for (uint32_t& v : values) v = static_cast<uint32_t>((v * 2654435761u) & limit);
      std::string out;
      rleHybridEncode(values.data(), values.size(), width, out);
      EXPECT_EQ(decode(out, values.size(), width), values) << "width " << width;
    }
  }
  std::vector<uint8_t> levels;
  for (int i = 0; i < 500; ++i) levels.push_back((i / 9) % 2 || i % 13 == 0);
  std::string out;
  rleHybridEncodeBytes(levels.data(), levels.size(), 1, out);
  EXPECT_EQ(decode(out, levels.size(), 1), std::vector<uint32_t>(levels.begin(), levels.end()));
}

TEST(RleHybrid, BitWidthOfTheLargestValue) {
  EXPECT_EQ(bitWidthOf(0), 0);
  EXPECT_EQ(bitWidthOf(1), 1);
  EXPECT_EQ(bitWidthOf(12), 4);
  EXPECT_EQ(bitWidthOf(255), 8);
  EXPECT_EQ(bitWidthOf(256), 9);
  EXPECT_EQ(bitWidthOf(UINT32_MAX), 32);
}

}  // namespace

// Cell images: length prefixes at every range boundary, UTF-8 decoding (including cut and
// malformed sequences), ISO-8859-1 widening, and the static cells.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "host/RowBuffer.h"

namespace {

// Checks the cell writers by reading their bytes back with a small decoder of its own, readText,
// so a writer's mistake is not repeated in the check. The UTF-8 tests give the writer a block with
// four bytes kept free before the first unit; the prefix is placed backwards against that unit, so
// a cell may start anywhere in those four bytes. Expected values are literal bytes and units, and
// each test builds its own buffers.
typedef std::vector<unsigned char> Bytes;

// The units of a text cell and its count, read back by the prefix rule.
struct Decoded {
  // Code units plus one, so 0 and 1 both come with no units.
  int count;
  int prefixBytes;
  std::vector<unsigned> units;
};

// Reads the prefix, and the units too when withUnits is set.
Decoded readText(const unsigned char* cell, bool withUnits = true) {
  Decoded d{0, 0, {}};
  int shift = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char b = cell[i];
    // Groups come least significant first: 2D 82 gives 0x2D + (2 << 7) = 45 + 256 = 301.
    d.count += (b & 0x7F) << shift;
    shift += 7;
    d.prefixBytes = i + 1;
    if (b & 0x80) break;
  }
  // Prefix-only callers pass a cell with no units behind it; going on with a count of 268435455
  // would read far outside it.
  if (!withUnits) return d;
  const unsigned char* u = cell + d.prefixBytes;
  for (int i = 0; i + 1 < d.count; ++i) d.units.push_back(u[2 * i] | (u[2 * i + 1] << 8));
  return d;
}

// Decodes one input through textCellFromUtf8 and returns its units. No expected result has more
// units than input bytes, so two bytes per input byte are enough, after four for the longest
// prefix. The 0xEE fill makes a unit that was never written show up as 0xEEEE instead of passing
// for a zero.
std::vector<unsigned> utf8Units(const Bytes& in) {
  std::vector<unsigned char> block(4 + 2 * in.size() + 8, 0xEE);
  unsigned char* cell = textCellFromUtf8(in.data(), static_cast<int>(in.size()), block.data() + 4);
  Decoded d = readText(cell);
  EXPECT_EQ(cell + d.prefixBytes, block.data() + 4) << "the prefix must touch the first unit";
  return d.units;
}

// The cases sit on both sides of each change of size. 126 fits one byte, 126 + 128 = FE, while 127
// leaves 7F and a rest of 0, written as 80. 16256 is 127 * 128, the first count to need three
// bytes.
TEST(LengthPrefix, BytesAtEveryRangeBoundary) {
  struct Case {
    int count;
    Bytes bytes;
  } cases[] = {
      {0, {0x80}},
      {1, {0x81}},
      {126, {0xFE}},
      {127, {0x7F, 0x80}},
      {128, {0x00, 0x81}},
      {300, {0x2C, 0x82}},
      {16255, {0x7F, 0xFE}},
      {16256, {0x00, 0x7F, 0x80}},
      {2080767, {0x7F, 0x7F, 0xFE}},
      {2080768, {0x00, 0x00, 0x7F, 0x80}},
      {268435455, {0x7F, 0x7F, 0x7F, 0xFF}},
  };
  for (const Case& c : cases) {
    unsigned char out[4] = {0, 0, 0, 0};
    int n = writeLengthPrefix(out, c.count);
    ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.count;
    EXPECT_EQ(n, lengthPrefixSize(c.count)) << c.count;
    EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.count;
    // readText looks at up to four bytes, so the prefix is copied into a larger zeroed cell.
    unsigned char cell[4 + 4] = {};
    std::memcpy(cell, out, n);
    EXPECT_EQ(readText(cell, false).count, c.count);
  }
}

// In a malformed or cut sequence each byte becomes the unit of its own value, so no input is lost.
// For the valid F0 9F 98 80, U+1F600 less 0x10000 is 0xF600, whose upper and lower ten bits give
// D83D and DE00.
TEST(Utf8, DecodesAndMendsMalformedInput) {
  struct Case {
    const char* what;
    Bytes in;
    std::vector<unsigned> units;
  } cases[] = {
      {"ascii", {'a', 'b', 'c'}, {'a', 'b', 'c'}},
      {"empty input", {}, {}},
      {"two-byte", {0xC3, 0xA9}, {0xE9}},
      {"three-byte", {0xE2, 0x82, 0xAC}, {0x20AC}},
      {"four-byte gives a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
      {"trailing zeros dropped", {0x61, 0x00, 0x00}, {0x61}},
      {"zeros only keep the first", {0x00, 0x00}, {0x00}},
      {"inner zero kept", {0x61, 0x00, 0x62}, {0x61, 0x00, 0x62}},
      {"stray continuation byte", {0x80}, {0x80}},
      {"byte FF", {0xFF}, {0xFF}},
      {"F8 stands for itself", {0xF8, 0x41}, {0xF8, 0x41}},
      // ISO-8859-1 text fed to the UTF-8 routine: no byte is swallowed.
      {"latin-1 e-acute t e-acute", {0xE9, 0x74, 0xE9}, {0xE9, 0x74, 0xE9}},
      {"lead byte without continuation", {0xC3, 0x41}, {0xC3, 0x41}},
      {"cut three-byte sequence at the end", {0x41, 0xE2, 0x82}, {0x41, 0xE2, 0x82}},
      {"cut four-byte sequence", {0xF0, 0x9F, 0x98}, {0xF0, 0x9F, 0x98}},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {0xF4, 0x90, 0x80, 0x80}},
      {"U+10FFFF itself", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
      {"long ascii run then a pair",
       {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0xC3, 0xA9, 'x'},
       {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0xE9, 'x'}},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8Units(c.in), c.units) << c.what;
}

TEST(Utf8, NeverReadsPastItsInput) {
  // The input is the last bytes of an allocation: a lead byte at the very end must not look
  // beyond it (run under valgrind or ASan to see a read past the end).
  for (unsigned lead : {0xC3u, 0xE2u, 0xF0u}) {
    // A vector of exactly one byte puts the end of the allocation right after the lead byte.
    std::vector<unsigned char> in(1, static_cast<unsigned char>(lead));
    EXPECT_EQ(utf8Units(in), std::vector<unsigned>{lead});
  }
}

TEST(Utf8, CursorFormLeavesCursorAfterTheLastUnit) {
  Bytes in = {'h', 0xC3, 0xA9, 'y'};
  std::vector<unsigned char> block(4 + 2 * in.size());
  unsigned char* cursor = block.data();
  unsigned char* cell = textCellFromUtf8Cursor(in.data(), static_cast<int>(in.size()), &cursor);
  Decoded d = readText(cell);
  EXPECT_EQ(d.units, (std::vector<unsigned>{'h', 0xE9, 'y'}));
  EXPECT_EQ(cell + d.prefixBytes, block.data() + 4);
  // Four input bytes give three units, so the cursor stops 6 bytes after the first unit and not at
  // the end of the block.
  EXPECT_EQ(cursor, block.data() + 4 + 6);
}

TEST(Utf8, LongTextTakesAMultiBytePrefix) {
  Bytes in(300, 'z');
  std::vector<unsigned char> block(4 + 2 * in.size());
  unsigned char* cell = textCellFromUtf8(in.data(), 300, block.data() + 4);
  // Count 301 takes a two-byte prefix, so the cell starts at 4 - 2 = 2.
  EXPECT_EQ(cell, block.data() + 2);
  EXPECT_EQ(cell[0], 0x2D);  // count 301
  EXPECT_EQ(cell[1], 0x82);
  EXPECT_EQ(readText(cell).units.size(), 300u);
}

// Bytes 80 to FF must come through as single units here, even where neighbours would form a valid
// UTF-8 sequence.
TEST(Latin1, EveryByteBecomesTheUnitOfItsValue) {
  RowBuffer buffer(64);
  Bytes in;
  for (int b = 0; b < 256; ++b) in.push_back(static_cast<unsigned char>(b));
  unsigned char* cell = textCellFromLatin1(&buffer, in.data(), 256);
  Decoded d = readText(cell);
  ASSERT_EQ(d.count, 257);
  ASSERT_EQ(d.prefixBytes, 2);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(d.units[b], static_cast<unsigned>(b));

  unsigned char* three = textCellFromLatin1(&buffer, reinterpret_cast<const unsigned char*>("abc"), 3);
  // Three units make count 4, and 4 + 128 = 0x84. The one-byte prefix leaves the units at an odd
  // offset from the cell's start.
  EXPECT_EQ(three[0], 0x84);
  EXPECT_EQ(Bytes(three, three + 7), (Bytes{0x84, 'a', 0, 'b', 0, 'c', 0}));
}

TEST(StaticCells, HoldTheirImages) {
  EXPECT_EQ(missingCell[0], 0x80);
  EXPECT_EQ(emptyTextCell[0], 0x81);
  EXPECT_EQ(readText(okCell).units, (std::vector<unsigned>{'O', 'k'}));
  EXPECT_EQ(readText(errorCell).units, (std::vector<unsigned>{'E', 'r', 'r', 'o', 'r'}));
  uint32_t k;
  // Keys are copied out with memcpy because a cell is reached as bytes, with no promise of
  // alignment for a 32-bit read.
  std::memcpy(&k, keyTrue, 4);
  EXPECT_EQ(k, 1u);
  std::memcpy(&k, keyFalse, 4);
  EXPECT_EQ(k, 0u);
  std::memcpy(&k, missingKeyCell, 4);
  EXPECT_EQ(k, missingKey);
}

}  // namespace

// ChunkEncoder: cutting a column buffer into pages, their page headers, and the chunk's min and max.
#include "cli/outputs/parquet/ChunkEncoder.h"

#include <cstring>

#include "cli/outputs/parquet/DecimalText.h"
#include "cli/outputs/parquet/RleHybrid.h"
#include "cli/outputs/parquet/ThriftCompact.h"

namespace extraio::parquet {

namespace {

// Encodes one column buffer into the bytes and footer figures of a chunk. encodeChunk writes the
// dictionary page, if there is one, then dataPages walks the definition levels and cuts the rows
// into pages; pageBody builds each body and putPage compresses it and appends it behind its
// header. The chunk must come in fresh, since pages are appended to its bytes and sizes are added
// up. After a failure it keeps the pages written so far.
enum PageType { DataPage = 0, DictionaryPage = 2 };
enum Encoding { Plain = 0, Rle = 3, RleDictionary = 8 };

// Writes one page: its header, then the body compressed.
bool putPage(PageType pageType, int32_t values, int encoding, const std::string& body, const EncodeSettings& settings,
             EncodedChunk* chunk, std::string* error) {
  std::string compressed;
  if (!compressPage(settings.codec, settings.zstdLevel, body.data(), body.size(), compressed, error)) return false;
  std::string header;
  // The numbers are the field ids of Parquet's PageHeader struct: 5 holds the data page header, 7
  // the dictionary page header. Both sizes are of the body alone, without this header.
  ThriftCompact t(header);
  t.fieldI32(1, pageType);
  t.fieldI32(2, static_cast<int32_t>(body.size()));
  t.fieldI32(3, static_cast<int32_t>(compressed.size()));
  if (pageType == DataPage) {
    t.beginStruct(5);
    t.fieldI32(1, values);
    t.fieldI32(2, encoding);
    t.fieldI32(3, Rle);  // definition levels
    t.fieldI32(4, Rle);  // repetition levels (none: the columns are flat)
    t.endStruct();
  } else {
    t.beginStruct(7);
    t.fieldI32(1, values);
    t.fieldI32(2, Plain);
    t.endStruct();
  }
  t.end();
  chunk->bytes += header;
  chunk->bytes += compressed;
  chunk->uncompressedSize += static_cast<int64_t>(header.size() + body.size());
  return true;
}

// A dictionary of no values (a chunk of nulls) is not written: its pages are PLAIN, of no values.
bool dictionaryUsed(const ColumnBuffer& buffer) { return buffer.usesDictionary() && buffer.dictionarySize() > 0; }

// The largest index is one less than the size: 5 entries have indices 0 to 4, which take 3 bits.
int indexBitWidth(size_t dictionarySize) {
  int width = bitWidthOf(dictionarySize > 1 ? static_cast<uint32_t>(dictionarySize - 1) : 0);
  return width ? width : 1;
}

// The first value goes into the lowest bit: 1, 0, 1 gives the byte 5. Unused high bits of the last
// byte stay 0, so 10 values take 2 bytes.
void packBooleans(const char* bytes, size_t n, std::string& out) {
  for (size_t i = 0; i < n; i += 8) {
    unsigned char packed = 0;
    for (size_t b = 0; b < 8 && i + b < n; ++b) packed |= static_cast<unsigned char>(bytes[i + b] & 1) << b;
    out.push_back(static_cast<char>(packed));
  }
}

// The body of the data page of rows [row, row + rows) whose values are [value, value + count) and
// take the PLAIN bytes [from, to).
void pageBody(const ColumnBuffer& buffer, size_t row, size_t rows, size_t value, size_t count, size_t from, size_t to,
              std::string& body) {
  // Clears the previous page's body and holds four bytes for the length of the levels, which is
  // known only once they are encoded; it is then filled in, lowest byte first.
  body.assign(4, '\0');
  rleHybridEncodeBytes(buffer.definitionLevels().data() + row, rows, 1, body);
  uint32_t levelBytes = static_cast<uint32_t>(body.size() - 4);
  for (int b = 0; b < 4; ++b) body[b] = static_cast<char>(levelBytes >> (8 * b));
  if (dictionaryUsed(buffer)) {
    // At least one bit: some readers refuse a bit width of 0 for a dictionary of one value.
    int width = indexBitWidth(buffer.dictionarySize());
    body.push_back(static_cast<char>(width));
    rleHybridEncode(buffer.dictionaryIndices().data() + value, count, width, body);
  } else if (buffer.physical() == Physical::Boolean) {
    // The buffer keeps one byte per boolean, so the byte range is also the range of values.
    packBooleans(buffer.plainValues().data() + from, to - from, body);
  } else {
    body.append(buffer.plainValues(), from, to - from);
  }
}

bool dataPages(const ColumnBuffer& buffer, const EncodeSettings& settings, EncodedChunk* chunk, std::string* error) {
  const std::vector<uint8_t>& defs = buffer.definitionLevels();
  const std::string& plain = buffer.plainValues();
  int width = valueWidth(buffer.def());
  bool dictionary = dictionaryUsed(buffer);
  size_t indexBits = dictionary ? static_cast<size_t>(indexBitWidth(buffer.dictionarySize())) : 0;
  std::string body;
  size_t row0 = 0, value0 = 0, byte0 = 0, value = 0, byte = 0;
  for (size_t row = 0; row < defs.size(); ++row) {
    // A null moves only the row forward: it has a definition level but no stored value, so value
    // and byte stay where they are.
    if (defs[row]) {
      ++value;
      if (dictionary) {
      } else if (width) {
        byte += width;
      } else {
        // Without a fixed width each value stands behind its 4-byte length, which has to be read
        // to find the next one.
        uint32_t length;
        std::memcpy(&length, plain.data() + byte, 4);
        byte += 4 + length;
      }
    }
    // An estimate of the values alone, without the levels: 1000 indices of 3 bits count as 375
    // bytes, and booleans as eight to the byte.
    size_t size = dictionary ? (value - value0) * indexBits / 8 : width == 1 ? (byte - byte0) / 8 : byte - byte0;
    // Tested after the row is taken in, so a page has at least one row and may pass pageBytes by
    // its last value. The last row closes the page that is open; a buffer of no rows gets no page.
    if (row + 1 == defs.size() || size >= settings.pageBytes || row + 1 - row0 >= settings.pageRows) {
      pageBody(buffer, row0, row + 1 - row0, value0, value - value0, byte0, byte, body);
      if (!putPage(DataPage, static_cast<int32_t>(row + 1 - row0), dictionary ? RleDictionary : Plain, body, settings,
                   chunk, error))
        return false;
      ++chunk->dataPages;
      row0 = row + 1;
      value0 = value;
      byte0 = byte;
    }
  }
  return true;
}

// Shifts make the byte order independent of the host: 0x0102 in 2 bytes gives 02 01.
std::string littleEndian(uint64_t bits, int bytes) {
  std::string out;
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<char>(bits >> (8 * b)));
  return out;
}

// The physical type decides which argument counts: real for Float and Double, integer for the
// others.
std::string statValue(const ColumnBuffer& buffer, __int128 integer, double real) {
  int width = valueWidth(buffer.def());
  switch (buffer.physical()) {
    case Physical::Float: {
      float narrow = static_cast<float>(real);
      uint32_t bits;
      std::memcpy(&bits, &narrow, 4);
      return littleEndian(bits, 4);
    }
    case Physical::Double: {
      uint64_t bits;
      std::memcpy(&bits, &real, 8);
      return littleEndian(bits, 8);
    }
    // Decimals are stored highest byte first, unlike the other numbers here.
    case Physical::FixedLenByteArray: {
      std::string big(width, '\0');
      decimalBigEndian(integer, width, &big[0]);
      return big;
    }
    default:
      // Keeps the low bytes of the two's complement form, so -1 in 4 bytes is FF FF FF FF.
      return littleEndian(static_cast<uint64_t>(static_cast<int64_t>(integer)), width);
  }
}

void chunkStatistics(const ColumnBuffer& buffer, EncodedChunk* chunk) {
  const ColumnStats& stats = buffer.statistics();
  chunk->nulls = stats.nulls;
  Physical type = buffer.physical();
  bool real = type == Physical::Float || type == Physical::Double;
  if (real) chunk->nans = stats.nans;
  // Byte arrays get no range, nor does a chunk for which the buffer found none; min and max then
  // stay empty and only the counts are set.
  if (!stats.hasRange || type == Physical::ByteArray) return;
  chunk->hasRange = true;
  double low = stats.lowReal, high = stats.highReal;
  // Both zeros compare equal to 0, so the buffer may have kept either one. With -0.0 as the low
  // end and 0.0 as the high end, the range covers both signs.
  if (low == 0) low = -0.0;
  if (high == 0) high = 0.0;
  chunk->min = statValue(buffer, stats.low, low);
  chunk->max = statValue(buffer, stats.high, high);
}

}  // namespace

bool encodeChunk(const ColumnBuffer& buffer, const EncodeSettings& settings, EncodedChunk* chunk, std::string* error) {
  chunk->values = static_cast<int64_t>(buffer.rows());
  if (dictionaryUsed(buffer)) {
    chunk->dictionary = true;
    chunk->dictionaryOffset = 0;
    if (!putPage(DictionaryPage, static_cast<int32_t>(buffer.dictionarySize()), Plain, buffer.dictionaryValues(),
                 settings, chunk, error))
      return false;
  }
  // The data pages start where the dictionary page ends, or at 0 when there is none.
  chunk->dataOffset = static_cast<int64_t>(chunk->bytes.size());
  if (!dataPages(buffer, settings, chunk, error)) return false;
  chunkStatistics(buffer, chunk);
  chunk->compressedSize = static_cast<int64_t>(chunk->bytes.size());
  return true;
}

}  // namespace extraio::parquet

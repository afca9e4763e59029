// ChunkEncoder: one row group's ColumnBuffer as a Parquet column chunk: a dictionary page (PLAIN)
// when the buffer kept its dictionary, then DataPage v1 pages, each with its definition levels
// (RLE / bit-packing hybrid behind a 4-byte length) and its values (PLAIN, or RLE_DICTIONARY: a
// bit width byte and the indices in the hybrid encoding), compressed with the chunk's codec.
// A page ends once its values take pageBytes (before compression) or it holds pageRows rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/outputs/parquet/ColumnBuffer.h"
#include "cli/outputs/parquet/Compression.h"

namespace extraio::parquet {

struct EncodeSettings {
  Codec codec = Codec::Zstd;
  int zstdLevel = 3;
  size_t pageBytes = 1 << 20;
  size_t pageRows = 1 << 20;
};

// A column chunk's bytes and what the footer says of it; offsets count from the chunk's start.
struct EncodedChunk {
  std::string bytes;
  int64_t compressedSize = 0;    // the size of bytes, kept when they are dropped
  int64_t uncompressedSize = 0;  // page headers and page bodies before compression
  int64_t dictionaryOffset = -1;
  int64_t dataOffset = 0;
  int64_t values = 0;            // rows, nulls included
  int32_t dataPages = 0;
  bool dictionary = false;
  int64_t nulls = 0;
  int64_t nans = -1;             // FLOAT and DOUBLE only
  bool hasRange = false;
  std::string min, max;          // PLAIN bytes of the smallest and largest value
};

// False with *error set when compression fails.
bool encodeChunk(const ColumnBuffer& buffer, const EncodeSettings& settings, EncodedChunk* chunk, std::string* error);

}  // namespace extraio::parquet

// RowGroupEncoder: a finished row group's column buffers as the bytes of its column chunks, one
// after the other, and what the footer needs of each. It touches nothing but its arguments, so
// row groups may be encoded on worker threads and written in order: the bytes are the same on
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/outputs/parquet/ChunkEncoder.h"
#include "cli/outputs/parquet/ColumnBuffer.h"

namespace extraio::parquet {

struct EncodedRowGroup {
  std::string bytes;                 // the column chunks in column order
  std::vector<EncodedChunk> chunks;  // their metadata (their own bytes moved into bytes)
  int64_t rows = 0;
  std::string error;                 // not empty when encoding failed
};

// Encodes and frees the buffers, one column at a time (a buffer is released once its chunk is
// made). Never throws: running out of memory is an error of the result.
EncodedRowGroup encodeRowGroup(std::vector<ColumnBuffer> columns, const EncodeSettings& settings);

}  // namespace extraio::parquet

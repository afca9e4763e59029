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
  std::vector<EncodedChunk> chunks;  // in column order, each with its bytes
  int64_t rows = 0;
  std::string error;                 // not empty when encoding failed
};

// Encodes the buffers and empties them for the next row group (each once its chunk is made,
// keeping its memory: see ColumnBuffer::clear). Never throws: running out of memory is an error
// of the result.
EncodedRowGroup encodeRowGroup(std::vector<ColumnBuffer>& columns, const EncodeSettings& settings);
// The same on buffers of its own, for a worker thread; they are freed with it.
EncodedRowGroup encodeOwnRowGroup(std::vector<ColumnBuffer> columns, EncodeSettings settings);

}  // namespace extraio::parquet

// FileFooter: the FileMetaData of a Parquet file in Thrift's compact protocol: the schema (a root
// group and one OPTIONAL leaf per column), every row group's column chunks with their offsets,
// sizes, encodings and statistics, the key-value metadata, the writer's name and the column
// orders (TYPE_ORDER for every column, so readers may use the statistics).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/outputs/parquet/ChunkEncoder.h"
#include "cli/outputs/parquet/ColumnDef.h"

namespace extraio::parquet {

// A written row group: its chunks (bytes dropped) with offsets from the start of the file.
struct PlacedRowGroup {
  std::vector<EncodedChunk> chunks;
  int64_t offset = 0;
  int64_t rows = 0;
  int64_t compressedSize = 0;
};

struct FooterContent {
  const std::vector<ColumnDef>* columns = nullptr;
  const std::vector<PlacedRowGroup>* rowGroups = nullptr;
  const std::vector<std::pair<std::string, std::string>>* keyValues = nullptr;
  Codec codec = Codec::Zstd;
  std::string createdBy;
};

// The FileMetaData bytes (without the length and magic that follow them in the file).
std::string fileFooter(const FooterContent& content);

}  // namespace extraio::parquet

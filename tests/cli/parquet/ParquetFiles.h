// ParquetFiles: writing a small Parquet file for a test in one call: the columns, the writer's
// options and a function that appends the rows.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/outputs/parquet/ParquetWriter.h"

namespace parquet_test {

using extraio::parquet::ColumnKind;
using extraio::parquet::ColumnDef;
using extraio::parquet::ParquetWriter;
using extraio::parquet::WriterOptions;

// Writes path; the writer's first error, or empty. *groups gets what the writer says of its row groups.
inline std::string writeParquet(const std::string& path, const std::vector<ColumnDef>& columns,
                                const WriterOptions& options, const std::function<bool(ParquetWriter&)>& rows,
                                std::vector<extraio::parquet::PlacedRowGroup>* groups = nullptr) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot open " + path;
  ParquetWriter writer(options);
  bool ok = writer.begin(file, columns) && rows(writer) && writer.finish();
  if (groups) *groups = writer.rowGroups();
  std::fclose(file);
  return ok ? std::string() : writer.error().empty() ? std::string("failed without an error") : writer.error();
}

inline std::string readFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

}  // namespace parquet_test

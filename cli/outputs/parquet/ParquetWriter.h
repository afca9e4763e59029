// ParquetWriter: writes one Parquet file row by row through a typed, columnar API, to a file
// descriptor or FILE* that the caller opened (and later closes, renames or removes).
//
//   ParquetWriter writer(options);                 // codec, limits, threads: WriterOptions
//   if (!writer.begin(fd, columns)) fail(writer.error());
//   for each row: writer.appendInt64(0, v); writer.appendNull(1); ...; writer.endRow();
//   writer.addKeyValue("geo", json);               // any time before finish()
//   if (!writer.finish()) fail(writer.error());
//
// Each row takes exactly one append per column, in any order. Every call returns true when it
// succeeded. A value outside its column's range (appendInteger of 300 to a UInt8 column, a decimal
// with too many digits) is refused with error() set and nothing appended: the caller may append
// null instead. Any other failure (a wrong column or kind, a row without every column, a write
// error, no memory) is final: every later call fails with the same error(). Nothing is thrown.
//
// Rows gather in one row group's column buffers until it holds rowGroupRows rows or about
// rowGroupBytes bytes; it is then encoded (ChunkEncoder) and written, so memory is bounded by a
// row group (with threads > 1, by threads + 1 of them: full row groups are encoded on worker
// threads and written in order, to the same bytes as one thread writes). The Parquet file starts
// where the output stands at begin(); its offsets count the bytes written from there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "cli/outputs/parquet/ChunkEncoder.h"
#include "cli/outputs/parquet/ColumnBuffer.h"
#include "cli/outputs/parquet/ColumnDef.h"
#include "cli/outputs/parquet/FileFooter.h"
#include "cli/outputs/parquet/RowGroupEncoder.h"

namespace extraio::parquet {

struct WriterOptions {
  Codec codec = Codec::Zstd;
  int zstdLevel = 3;
  int64_t rowGroupRows = 1 << 20;         // 1,048,576
  int64_t rowGroupBytes = 128 << 20;      // values as held before encoding
  size_t pageBytes = 1 << 20;             // values of a data page before compression
  size_t pageRows = 1 << 20;
  size_t dictionaryLimit = 1 << 20;       // bytes of a text column's distinct values (0: no dictionary)
  int threads = 1;                        // row groups encoded at once (1: on the caller's thread)
  std::string createdBy = "extraio";
};

class ParquetWriter {
 public:
  explicit ParquetWriter(WriterOptions options = WriterOptions());
  ~ParquetWriter();  // waits for row groups still encoding; writes nothing more
  ParquetWriter(const ParquetWriter&) = delete;
  ParquetWriter& operator=(const ParquetWriter&) = delete;

  // Declares the columns and writes the file's magic. False for a bad declaration (no columns, a
  // name twice, a decimal's precision or scale out of range) or a write error.
  bool begin(int fd, const std::vector<ColumnDef>& columns);
  bool begin(FILE* file, const std::vector<ColumnDef>& columns);

  bool appendNull(int column);
  bool appendBool(int column, bool value);
  // UInt8, Int16, Int32, UInt32, Int64, Date (days), Time (milliseconds, 0 to 86,399,999) and
  // Timestamp (microseconds) columns.
  bool appendInteger(int column, int64_t value);
  bool appendInt32(int column, int32_t value) { return appendInteger(column, value); }
  bool appendInt64(int column, int64_t value) { return appendInteger(column, value); }
  bool appendDouble(int column, double value);  // Float (rounded to float) and Double columns
  bool appendFloat(int column, float value) { return appendDouble(column, value); }
  // A decimal as exact digit text ("-12.340"): see DecimalText.h for what is taken; more digits
  // after the point than the scale, or more in all than the precision, is refused.
  bool appendDecimal(int column, const char* text, size_t n);
  bool appendUnscaled(int column, __int128 unscaled);  // the value times 10^scale
  // String (UTF-8, unchecked) and Bytes columns; a value over 1 GiB is refused.
  bool appendBytes(int column, const void* data, size_t n);
  bool endRow();

  // Row groups filled and encoded elsewhere (on worker threads, say), each written as it comes:
  // buffers of a new row group for these columns, the settings to encode it with
  // (encodeOwnRowGroup), and the encoded group placed after the rows so far. The caller checks
  // what the append calls check (holdsInteger, fitsPrecision, at most 1 GiB a value).
  std::vector<ColumnBuffer> rowGroupBuffers() const { return freshBuffers(); }
  const EncodeSettings& encodeSettings() const { return settings; }
  bool placeRowGroup(EncodedRowGroup group);

  void addKeyValue(const std::string& key, const std::string& value) { keyValues.emplace_back(key, value); }

  // Writes the last row group and the footer. False on any failure so far, and for a row that
  // has some of its values but no endRow().
  bool finish();

  const std::string& error() const { return errorText; }
  int64_t rowsWritten() const { return rows; }
  // The row groups written so far and their column chunks (pages, encodings, statistics).
  const std::vector<PlacedRowGroup>& rowGroups() const { return placed; }

 private:
  bool start(const std::vector<ColumnDef>& columns);
  ColumnBuffer* target(int column, const char* call);
  bool refuse(const std::string& text);
  bool fail(const std::string& text);
  bool write(const char* data, size_t n);
  bool flushRowGroup();
  bool flushRows(const char* call);
  bool place(EncodedRowGroup group);
  bool drain(size_t keep);
  std::vector<ColumnBuffer> freshBuffers() const;

  WriterOptions options;
  EncodeSettings settings;
  int fd = -1;
  FILE* file = nullptr;
  bool started = false, broken = false, finished = false;
  std::string errorText;

  std::vector<ColumnDef> defs;
  std::vector<ColumnBuffer> buffers;
  int64_t rows = 0, groupRows = 0;
  int64_t offset = 0;
  std::vector<PlacedRowGroup> placed;
  std::vector<std::pair<std::string, std::string>> keyValues;
  std::deque<std::future<EncodedRowGroup>> encoding;
};

}  // namespace extraio::parquet

// ParquetWriter: the row-by-row API over the column buffers, row groups handed to encoding, and
// the file's magic and footer.
#include "cli/outputs/parquet/ParquetWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <set>

#include "cli/outputs/parquet/DecimalText.h"

namespace extraio::parquet {

namespace {

// Takes rows value by value into column buffers, encodes full buffers as row groups and writes
// these between the opening magic and the footer. Append calls find their buffer through target(),
// and endRow() starts flushRowGroup() once a limit is reached. Encoded groups pass through
// place(), by way of the encoding queue and drain() when there are several threads, and finish()
// builds the footer from what place() recorded. File output, offset and placed belong to the
// calling thread; workers only encode buffers of their own. refuse() leaves the writer usable,
// while fail() sets broken, which stops all later writing.
const char magic[4] = {'P', 'A', 'R', '1'};
// The largest byte value taken: its page, with headers and compression's worst case, stays within
// the 32-bit sizes of a page header.
const size_t maxValueBytes = size_t(1) << 30;

// Runs body, turning std::bad_alloc (and a worker thread that could not start) into a final error.
template <typename Body>
bool guarded(bool* broken, std::string* error, Body body) {
  // An allocation can fail in the middle of a change to the buffers, so the writer counts as
  // broken afterwards rather than going on with columns of unequal length. Exceptions rethrown by
  // a worker's future arrive here too.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    *error = "out of memory";
  } catch (const std::system_error& e) {
    *error = std::string("could not start an encoding thread: ") + e.what();
  }
  *broken = true;
  return false;
}

}  // namespace

ParquetWriter::ParquetWriter(WriterOptions options) : options(std::move(options)) {
  // The parameter hides the member of the same name and has been moved from, so the member must be
  // reached through this->.
  settings.codec = this->options.codec;
  settings.zstdLevel = this->options.zstdLevel;
  // A page limit of 0 is raised to 1, so that a page can always take something.
  settings.pageBytes = this->options.pageBytes ? this->options.pageBytes : 1;
  settings.pageRows = this->options.pageRows ? this->options.pageRows : 1;
  // Row and value counts of pages and row groups are 32-bit in the footer.
  this->options.rowGroupRows = std::clamp<int64_t>(this->options.rowGroupRows, 1, INT32_MAX);
  settings.pageRows = std::min<size_t>(settings.pageRows, INT32_MAX);
  this->options.dictionaryLimit = std::min<size_t>(this->options.dictionaryLimit, size_t(1) << 30);
}

ParquetWriter::~ParquetWriter() {
  // wait() does not rethrow what a worker threw, as get() would, so nothing escapes the
  // destructor.
  for (auto& pending : encoding) pending.wait();
}

bool ParquetWriter::begin(int descriptor, const std::vector<ColumnDef>& columns) {
  fd = descriptor;
  return start(columns);
}

bool ParquetWriter::begin(FILE* stream, const std::vector<ColumnDef>& columns) {
  file = stream;
  return start(columns);
}

bool ParquetWriter::start(const std::vector<ColumnDef>& columns) {
  return guarded(&broken, &errorText, [&] {
    if (started) return fail("the writer was begun already");
    // Set before the columns are checked: a begin() that fails cannot be repeated on the same
    // writer.
    started = true;
    if (columns.empty()) return fail("a Parquet file needs at least one column");
    std::set<std::string> names;
    for (const ColumnDef& column : columns) {
      std::string fault = columnFault(column);
      if (!fault.empty()) return fail(fault);
      if (!names.insert(column.name).second) return fail("column '" + column.name + "' is declared twice");
    }
    defs = columns;
    buffers = freshBuffers();
    return write(magic, 4);
  });
}

std::vector<ColumnBuffer> ParquetWriter::freshBuffers() const {
  std::vector<ColumnBuffer> fresh;
  fresh.reserve(defs.size());
  for (const ColumnDef& column : defs) fresh.emplace_back(column, options.dictionaryLimit);
  return fresh;
}

// Leaves broken alone. Callers refuse before they touch the buffer, so the column still lacks its
// value for this row and another append to it is accepted.
bool ParquetWriter::refuse(const std::string& text) {
  errorText = text;
  return false;
}

bool ParquetWriter::fail(const std::string& text) {
  // The first final error is kept; faults that follow from it do not replace its text.
  if (!broken) errorText = text;
  broken = true;
  return false;
}

ColumnBuffer* ParquetWriter::target(int column, const char* call) {
  // Returns without setting an error, so that error() goes on giving the original cause.
  if (broken) return nullptr;
  if (!started || finished) {
    fail(std::string(call) + " outside begin() and finish()");
    return nullptr;
  }
  if (column < 0 || static_cast<size_t>(column) >= buffers.size()) {
    fail(std::string(call) + ": no column " + std::to_string(column));
    return nullptr;
  }
  ColumnBuffer* buffer = &buffers[column];
  // A column that still waits for its value holds exactly groupRows rows, and one that has it
  // holds one more. With 4 complete rows in the group, a buffer of 5 rows means a second append
  // for the fifth row.
  if (static_cast<int64_t>(buffer->rows()) != groupRows) {
    fail(std::string(call) + ": column '" + defs[column].name + "' has its value for this row already");
    return nullptr;
  }
  return buffer;
}

bool ParquetWriter::appendNull(int column) {
  return guarded(&broken, &errorText, [&] {
    ColumnBuffer* buffer = target(column, "appendNull");
    if (!buffer) return false;
    buffer->appendNull();
    return true;
  });
}

bool ParquetWriter::appendBool(int column, bool value) {
  return guarded(&broken, &errorText, [&] {
    ColumnBuffer* buffer = target(column, "appendBool");
    if (!buffer) return false;
    if (defs[column].kind != ColumnKind::Bool) return fail("appendBool: column '" + defs[column].name + "' is not Bool");
    buffer->appendBool(value);
    return true;
  });
}

bool ParquetWriter::appendInteger(int column, int64_t value) {
  return guarded(&broken, &errorText, [&] {
    ColumnBuffer* buffer = target(column, "appendInteger");
    if (!buffer) return false;
    ColumnKind kind = defs[column].kind;
    Physical type = buffer->physical();
    // The physical type alone is not enough: a Decimal column can be stored as Int32 or Int64 too,
    // and must go through the decimal calls, which check its precision.
    if ((type != Physical::Int32 && type != Physical::Int64) || kind == ColumnKind::Decimal)
      return fail("appendInteger: column '" + defs[column].name + "' is not a whole number, date or time column");
    if (!holdsInteger(kind, value))
      return refuse("value " + std::to_string(value) + " out of the range of column '" + defs[column].name + "'");
    buffer->appendInteger(value);
    return true;
  });
}

bool ParquetWriter::appendDouble(int column, double value) {
  return guarded(&broken, &errorText, [&] {
    ColumnBuffer* buffer = target(column, "appendDouble");
    if (!buffer) return false;
    Physical type = buffer->physical();
    if (type != Physical::Float && type != Physical::Double)
      return fail("appendDouble: column '" + defs[column].name + "' is not Float or Double");
    buffer->appendReal(value);
    return true;
  });
}

bool ParquetWriter::appendDecimal(int column, const char* text, size_t n) {
  return guarded(&broken, &errorText, [&] {
    ColumnBuffer* buffer = target(column, "appendDecimal");
    if (!buffer) return false;
    const ColumnDef& def = defs[column];
    if (def.kind != ColumnKind::Decimal) return fail("appendDecimal: column '" + def.name + "' is not Decimal");
    __int128 unscaled;
    DecimalResult result = parseDecimal(text, n, def.precision, def.scale, &unscaled);
    // Parsing finishes before anything is appended, so a refused text leaves the row as it was.
    if (result != DecimalResult::Ok)
      return refuse("'" + std::string(text, n) + "' " + decimalFault(result) + " of column '" + def.name + "'");
    buffer->appendDecimal(unscaled);
    return true;
  });
}

bool ParquetWriter::appendUnscaled(int column, __int128 unscaled) {
  return guarded(&broken, &errorText, [&] {
    ColumnBuffer* buffer = target(column, "appendUnscaled");
    if (!buffer) return false;
    const ColumnDef& def = defs[column];
    if (def.kind != ColumnKind::Decimal) return fail("appendUnscaled: column '" + def.name + "' is not Decimal");
    if (!fitsPrecision(unscaled, def.precision))
      return refuse("a value of more than " + std::to_string(def.precision) + " digits for column '" + def.name + "'");
    buffer->appendDecimal(unscaled);
    return true;
  });
}

bool ParquetWriter::appendBytes(int column, const void* data, size_t n) {
  return guarded(&broken, &errorText, [&] {
    ColumnBuffer* buffer = target(column, "appendBytes");
    if (!buffer) return false;
    if (buffer->physical() != Physical::ByteArray)
      return fail("appendBytes: column '" + defs[column].name + "' is not String or Bytes");
    if (n > maxValueBytes) return refuse("a value of more than 1 GiB for column '" + defs[column].name + "'");
    buffer->appendBytes(data, n);
    return true;
  });
}

bool ParquetWriter::endRow() {
  return guarded(&broken, &errorText, [&] {
    if (broken) return false;
    if (!started || finished) return fail("endRow outside begin() and finish()");
    size_t held = 0;
    for (size_t c = 0; c < buffers.size(); ++c) {
      // Each buffer must have grown by exactly one row since the last endRow(). The message counts
      // rows of the whole file from 1, not rows of the group.
      if (static_cast<int64_t>(buffers[c].rows()) != groupRows + 1)
        return fail("endRow: column '" + defs[c].name + "' has no value in row " + std::to_string(rows + 1));
      held += buffers[c].heldBytes();
    }
    ++rows;
    ++groupRows;
    // The limits are tested after the row is counted, so a group can exceed rowGroupBytes by as
    // much as its last row, and one huge row still forms a group.
    if (groupRows >= options.rowGroupRows || static_cast<int64_t>(held) >= options.rowGroupBytes) return flushRowGroup();
    return true;
  });
}

bool ParquetWriter::flushRowGroup() {
  if (groupRows == 0) return true;
  // Reset together with the buffers, which are emptied by encodeRowGroup or swapped for fresh ones
  // below; target() and endRow() rely on the two agreeing.
  groupRows = 0;
  if (options.threads <= 1) return place(encodeRowGroup(buffers, settings));  // buffers emptied for reuse
  std::vector<ColumnBuffer> full = freshBuffers();
  full.swap(buffers);
  // The worker gets the buffers by move and the settings by copy, so it shares nothing with the
  // writer, and the caller can fill the next group meanwhile.
  encoding.push_back(std::async(std::launch::async, encodeOwnRowGroup, std::move(full), settings));
  return drain(static_cast<size_t>(options.threads));
}

// Writes the encoded row groups, oldest first, until at most keep are still pending.
bool ParquetWriter::drain(size_t keep) {
  // Above keep, the loop blocks on the oldest group. At or below it, with keep over 0, it takes
  // only groups that are already done. With 4 threads, a fifth pending group forces a wait for the
  // first. Taking only from the front keeps the groups in row order.
  while (encoding.size() > keep || (!encoding.empty() && keep > 0 && !broken &&
                                    encoding.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
    EncodedRowGroup group = encoding.front().get();
    encoding.pop_front();
    if (!place(std::move(group))) return false;
  }
  return !broken;
}

bool ParquetWriter::place(EncodedRowGroup group) {
  if (broken) return false;
  if (!group.error.empty()) return fail(group.error);
  PlacedRowGroup row;
  // Taken before the chunks are written, so it is where the group starts: 4 for the first one,
  // just after the magic.
  row.offset = offset;
  row.rows = group.rows;
  for (EncodedChunk& chunk : group.chunks) {
    if (!write(chunk.bytes.data(), chunk.bytes.size())) return false;
    row.compressedSize += chunk.compressedSize;
    // The chunk records stay in placed until the footer is made, so their bytes are released here;
    // otherwise the whole encoded file would pile up in memory. Swapping with an empty string
    // gives up the capacity, which clear() need not do.
    std::string().swap(chunk.bytes);
  }
  row.chunks = std::move(group.chunks);
  placed.push_back(std::move(row));
  return true;
}

// Writes the rows appended so far and every row group still encoding; a row begun is a fault.
bool ParquetWriter::flushRows(const char* call) {
  for (size_t c = 0; c < buffers.size(); ++c)
    if (static_cast<int64_t>(buffers[c].rows()) != groupRows)
      return fail(std::string(call) + ": row " + std::to_string(rows + 1) + " was begun and not ended");
  return flushRowGroup() && drain(0);
}

bool ParquetWriter::placeRowGroup(EncodedRowGroup group) {
  return guarded(&broken, &errorText, [&] {
    if (broken) return false;
    if (!started || finished) return fail("placeRowGroup outside begin() and finish()");
    // Rows appended earlier must reach the file first, including groups still on workers, or the
    // placed group would come before them.
    if (!flushRows("placeRowGroup")) return false;
    rows += group.rows;
    return place(std::move(group));
  });
}

bool ParquetWriter::write(const char* data, size_t n) {
  if (file) {
    if (n && std::fwrite(data, 1, n, file) != n) return fail(std::string("could not write: ") + std::strerror(errno));
  } else {
    size_t done = 0;
    while (done < n) {
      // A descriptor may take fewer bytes than asked, so the loop goes on from done. An
      // interrupted call is repeated, and a result of 0, which sets no errno, is reported as EIO.
      ssize_t wrote = ::write(fd, data + done, n - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return fail(std::string("could not write: ") + std::strerror(wrote < 0 ? errno : EIO));
      done += static_cast<size_t>(wrote);
    }
  }
  // Advances only after all n bytes were accepted; row group offsets are taken from it.
  offset += static_cast<int64_t>(n);
  return true;
}

bool ParquetWriter::finish() {
  return guarded(&broken, &errorText, [&] {
    if (broken) return false;
    if (!started || finished) return fail("finish() without begin(), or twice");
    // Must come before the footer, which lists the groups in placed. With no rows at all nothing
    // is flushed, and the file is just magic and footer.
    if (!flushRows("finish")) return false;
    finished = true;
    FooterContent content;
    content.columns = &defs;
    content.rowGroups = &placed;
    content.keyValues = &keyValues;
    content.codec = options.codec;
    content.createdBy = options.createdBy;
    std::string footer = fileFooter(content);
    char length[4];
    // The footer's length goes out least significant byte first: 300 bytes give 2C 01 00 00.
    // Readers find the footer from the end of the file through this length and the closing magic.
    for (int b = 0; b < 4; ++b) length[b] = static_cast<char>(footer.size() >> (8 * b));
    if (!write(footer.data(), footer.size()) || !write(length, 4) || !write(magic, 4)) return false;
    // A FILE* may still hold bytes in its buffer, so a full disk might only show up at this flush.
    if (file && std::fflush(file) != 0) return fail(std::string("could not write: ") + std::strerror(errno));
    return true;
  });
}

}  // namespace extraio::parquet

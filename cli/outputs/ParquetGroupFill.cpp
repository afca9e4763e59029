// ParquetGroupFill: a batch's cells as typed values in the column buffers, the warnings of values
// written as null, and the encoding of the full buffers.
#include "cli/outputs/ParquetGroupFill.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "cli/outputs/CellText.h"
#include "cli/outputs/Utf8Writer.h"
#include "cli/outputs/parquet/DecimalText.h"
#include "cli/outputs/parquet/GeoJsonWkb.h"
#include "cli/outputs/parquet/ValueText.h"
#include "cli/outputs/RowBatch.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// The largest byte value a column takes (as ParquetWriter::appendBytes).
const size_t maxValueBytes = size_t(1) << 30;

// The subtraction is unsigned, so a character below the range wraps to a huge number and one
// comparison checks both ends. 'B' fails the first test, then gives 1 + 10 = 11.
inline int hexValue(unsigned c) {
  if (c - '0' <= 9) return static_cast<int>(c - '0');
  if (c - 'A' <= 5) return static_cast<int>(c - 'A' + 10);
  if (c - 'a' <= 5) return static_cast<int>(c - 'a' + 10);
  return -1;
}

// "0x" and pairs of hex digits (the reader's text of a Blob) as the bytes; false for other text.
bool hexBytes(std::string_view text, std::string& bytes) {
  const size_t n = text.size();
  // "0x" alone passes and gives no bytes, an empty Blob. An odd length or a capital X is refused.
  if (n < 2 || n % 2 != 0 || text[0] != '0' || text[1] != 'x') return false;
  bytes.resize((n - 2) / 2);
  for (size_t i = 2, k = 0; i < n; i += 2, ++k) {
    const int high = hexValue(static_cast<unsigned char>(text[i])), low = hexValue(static_cast<unsigned char>(text[i + 1]));
    // The bytes are half filled at this point; the caller must not use them after false.
    if (high < 0 || low < 0) return false;
    bytes[k] = static_cast<char>(high * 16 + low);
  }
  return true;
}

// A number cell's double as an integer of the column, when it is a whole number in int64's range.
inline bool wholeNumber(double d, int64_t* value) {
  // Written as a negated condition so that NaN, which fails every comparison, is refused. The
  // upper bound is strict because 2^63 is a valid double but one more than int64 holds, and
  // casting it would be undefined.
  if (!(d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  *value = static_cast<int64_t>(d);
  return true;
}

}  // namespace

// Gives each column to the slice with the least work so far, the first one on a tie. Text, number,
// number, text in two slices: column 0 makes slice 0 weigh 4, columns 1 and 2 make slice 1 weigh
// 2, so column 3 joins slice 1 as well. Columns stay in ascending order within a slice.
std::vector<std::vector<int>> columnSlices(const std::vector<ParquetColumn>& columns, int count) {
  // There is at least one slice and never more slices than columns, so start can divide by the
  // count.
  const size_t n = std::max<size_t>(1, std::min<size_t>(columns.size(), static_cast<size_t>(std::max(count, 1))));
  std::vector<std::vector<int>> slices(n);
  std::vector<int> work(n, 0);
  for (size_t c = 0; c < columns.size(); ++c) {
    const ParquetForm form = columns[c].form;
    const bool number = form == ParquetForm::Key || form == ParquetForm::KeyBool || form == ParquetForm::Bool ||
                        form == ParquetForm::Integer || form == ParquetForm::Float || form == ParquetForm::Double;
    const size_t least = static_cast<size_t>(std::min_element(work.begin(), work.end()) - work.begin());
    slices[least].push_back(static_cast<int>(c));
    // Text weighs four times a number, as it has to be converted to UTF-8 and often parsed.
    work[least] += number ? 1 : 4;
  }
  return slices;
}

// The buffers must come in the order of the slice's columns: buffers[k] belongs to column
// slice[k].
ParquetGroupFill::ParquetGroupFill(const GroupFillPlan& plan, size_t slice, std::vector<parquet::ColumnBuffer> buffers)
    : plan(plan), slice(plan.slices[slice]), buffers(std::move(buffers)), warned(plan.columns.size(), 0) {
  // Sized for all geometry columns, not just this slice's, so that place can use the same index
  // for every slice.
  result.geoTypes.resize(plan.geoColumns);
}

// Here k is the position in the slice and c the column in the file. Each bad value becomes a null,
// but only the column's first one in this batch is kept as a warning.
void ParquetGroupFill::putNull(size_t k, int c, std::string_view text, const std::string& fault) {
  buffers[k].appendNull();
  if (warned[static_cast<size_t>(c)]) return;
  warned[static_cast<size_t>(c)] = 1;
  result.warnings.push_back(ParquetWarning{c, record, std::string(text), fault});
}

void ParquetGroupFill::putBytes(size_t k, int c, const char* data, size_t n, std::string_view text) {
  if (n > maxValueBytes)
    return putNull(k, c, text, "a value of more than 1 GiB for column '" + plan.columns[static_cast<size_t>(c)].def.name + "'");
  buffers[k].appendBytes(data, n);
}

void ParquetGroupFill::putText(size_t k, int c, const unsigned char* units, int count) {
  parquet::ColumnBuffer& b = buffers[k];
  // The room only grows: a resize would fill it first.
  if (utf8Room.size() < maxUtf8Bytes(count)) utf8Room.resize(maxUtf8Bytes(count));
  // Taken after the resize, which may move the memory.
  const char* text = utf8Room.data();
  const size_t n = static_cast<size_t>(writeUtf8Plain(utf8Room.data(), units, count) - text);
  // This view ends with the next text written to utf8Room; putNull copies it for the warning.
  const std::string_view utf8(text, n);
  const ParquetColumn& column = plan.columns[static_cast<size_t>(c)];
  switch (column.form) {
    case ParquetForm::Int64Text: {
      int64_t v;
      if (parquet::parseInt64(text, n, &v)) return b.appendInteger(v);
      return putNull(k, c, utf8, "is not a 64-bit whole number");
    }
    case ParquetForm::DecimalText: {
      __int128 unscaled;
      const parquet::DecimalResult result = parquet::parseDecimal(text, n, column.def.precision, column.def.scale, &unscaled);
      if (result == parquet::DecimalResult::Ok) return b.appendDecimal(unscaled);
      return putNull(k, c, utf8, parquet::decimalFault(result));
    }
    case ParquetForm::Date: {
      int32_t days;
      if (parquet::parseDate(text, n, &days)) return b.appendInteger(days);
      return putNull(k, c, utf8, "is not a valid date");
    }
    case ParquetForm::Time: {
      int32_t millis;
      if (parquet::parseTime(text, n, &millis) && parquet::holdsInteger(parquet::ColumnKind::Time, millis))
        return b.appendInteger(millis);
      return putNull(k, c, utf8, "is not a valid time");
    }
    case ParquetForm::DateTime: {
      int64_t micros;
      if (parquet::parseDateTime(text, n, &micros)) return b.appendInteger(micros);
      return putNull(k, c, utf8, "is not a valid date and time");
    }
    case ParquetForm::Hex:
      // Empty text is an empty Blob and not a null; hexBytes would refuse it for lacking "0x".
      if (n == 0) return b.appendBytes(text, 0);
      if (!hexBytes(utf8, bytes)) return putNull(k, c, utf8, "is not the hexadecimal text of bytes");
      return putBytes(k, c, bytes.data(), bytes.size(), utf8);
    case ParquetForm::Wkb: {
      // The Hex form uses the same buffer, so an earlier value's bytes have to go first.
      bytes.clear();
      std::string typeName, error;
      if (!parquet::geoJsonToWkb(text, n, bytes, &typeName, &error)) return putNull(k, c, utf8, "is no geometry: " + error);
      // Too large a geometry becomes a null in putBytes, and returning here keeps its type out of
      // the metadata, which then names only types that were written.
      if (bytes.size() > maxValueBytes) return putBytes(k, c, bytes.data(), bytes.size(), utf8);
      b.appendBytes(bytes.data(), bytes.size());
      result.geoTypes[static_cast<size_t>(plan.geoIndex[static_cast<size_t>(c)])].insert(typeName);
      return;
    }
    default:
      // The text is quoted only when it is too large, and a warning would then copy more than 1
      // GiB, so an empty view is passed.
      return putBytes(k, c, text, n, std::string_view());
  }
}

// A missing cell, a key or number that cannot be read and a text count of 0 become nulls without a
// warning; only a value that is present but does not fit its column is reported.
void ParquetGroupFill::putCell(size_t k, int c, const unsigned char* cell) {
  parquet::ColumnBuffer& b = buffers[k];
  if (!cell) return b.appendNull();
  const ParquetColumn& column = plan.columns[static_cast<size_t>(c)];
  const ParquetForm form = column.form;
  if (form == ParquetForm::Key || form == ParquetForm::KeyBool) {
    uint32_t key;
    if (!cellText::readKey(cell, &key)) return b.appendNull();
    if (form == ParquetForm::KeyBool) return b.appendBool(key != 0);
    if (parquet::holdsInteger(column.def.kind, key)) return b.appendInteger(key);
    return putNull(k, c, std::to_string(key), "does not fit the column's type");
  }
  if (form == ParquetForm::Bool || form == ParquetForm::Integer || form == ParquetForm::Float ||
      form == ParquetForm::Double) {
    double d;
    if (!cellText::readNumber(cell, &d)) return b.appendNull();
    if (form == ParquetForm::Bool) return b.appendBool(d != 0);
    if (form != ParquetForm::Integer) return b.appendReal(d);
    int64_t v;
    // wholeNumber has to come first, as it sets v. In an Int32 column 2.5 fails there and becomes
    // a null, quoted as 2.5.
    if (wholeNumber(d, &v) && parquet::holdsInteger(column.def.kind, v)) return b.appendInteger(v);
    // 17 significant digits are enough to tell any two doubles apart, so the warning shows the
    // exact value.
    return putNull(k, c, QString::number(d, 'g', 17).toStdString(), "does not fit the column's type");
  }
  int prefix = 0;
  // The count is one more than the text's length: 0 is null, 1 is empty text and 4 is a text of
  // three, which putText gets as 3.
  const int count = cellText::textCount(cell, &prefix);
  if (count == 0) return b.appendNull();
  putText(k, c, cell + prefix, count - 1);
}

FilledColumns ParquetGroupFill::run(const RowBatch& batch) {
  OneRow view;
  view.copyFrom(&batch.layout()->columns);
  const int n = batch.rows();
  const size_t width = slice.size();
  RowBatch::Cursor cursor;
  record = batch.firstRow();
  for (int i = 0; i < n; ++i) {
    batch.next(&cursor, &view);
    ++record;
    for (size_t k = 0; k < width; ++k) {
      const int c = slice[k];
      // After a change of layout a row may have fewer columns than the file; the missing ones are
      // written as null.
      putCell(k, c, c < view.numberOfColumns ? view.allCol[c] : nullptr);
    }
  }
  result.chunks = parquet::encodeRowGroup(buffers, plan.encode);  // buffers emptied, memory kept
  result.buffers = std::move(buffers);
  // run can be called once per object, since the buffers and the result are moved out here.
  // Without the move the member would be copied.
  return std::move(result);
}

}  // namespace extraio

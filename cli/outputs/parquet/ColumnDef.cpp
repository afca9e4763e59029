// ColumnDef: physical types and widths of the column kinds.
#include "cli/outputs/parquet/ColumnDef.h"

namespace extraio::parquet {

// Derives the storage of a column from its kind and checks declarations and whole numbers against
// it. physicalOf makes the choice and valueWidth builds on it, so the two agree and decimalBytes
// is asked only for decimals of more than 18 digits. columnFault and holdsInteger stand apart: the
// mapping functions do not call them or check their input.
Physical physicalOf(const ColumnDef& column) {
  switch (column.kind) {
    case ColumnKind::Bool: return Physical::Boolean;
    case ColumnKind::Int64:
    case ColumnKind::Timestamp: return Physical::Int64;
    case ColumnKind::Float: return Physical::Float;
    case ColumnKind::Double: return Physical::Double;
    case ColumnKind::Decimal:
      if (column.precision <= 9) return Physical::Int32;
      if (column.precision <= 18) return Physical::Int64;
      return Physical::FixedLenByteArray;
    case ColumnKind::String:
    case ColumnKind::Bytes: return Physical::ByteArray;
    // UInt8, Int16, Int32, UInt32, Date and Time all share INT32.
    default: return Physical::Int32;
  }
}

int valueWidth(const ColumnDef& column) {
  switch (physicalOf(column)) {
    case Physical::Boolean: return 1;
    case Physical::Int32:
    case Physical::Float: return 4;
    case Physical::Int64:
    case Physical::Double: return 8;
    case Physical::FixedLenByteArray: return decimalBytes(column.precision);
    default: return 0;
  }
}

// Precision 38 gives 16 bytes: 15 bytes reach only 119 * 0.30103 = 35.8 digits, 16 reach 127 *
// 0.30103 = 38.2.
int decimalBytes(int precision) {
  // n bytes hold 2^(8n - 1) - 1 >= 10^precision - 1: log10(2) * (8n - 1) >= precision.
  int n = 1;
  while ((8.0 * n - 1) * 0.30102999566398120 < precision) ++n;
  return n;
}

std::string columnFault(const ColumnDef& column) {
  if (column.name.empty()) return "a column without a name";
  if (column.kind == ColumnKind::Decimal) {
    // Precision is checked first, so the scale is compared with a precision already known to be
    // valid.
    if (column.precision < 1 || column.precision > 38)
      return "column '" + column.name + "': decimal precision must be 1 to 38";
    if (column.scale < 0 || column.scale > column.precision)
      return "column '" + column.name + "': decimal scale must be 0 to the precision";
  }
  return std::string();
}

bool holdsInteger(ColumnKind kind, int64_t v) {
  switch (kind) {
    case ColumnKind::UInt8: return v >= 0 && v <= 255;
    case ColumnKind::Int16: return v >= -32768 && v <= 32767;
    case ColumnKind::Int32:
    case ColumnKind::Date: return v >= INT32_MIN && v <= INT32_MAX;
    case ColumnKind::UInt32: return v >= 0 && v <= UINT32_MAX;
    case ColumnKind::Time: return v >= 0 && v < 86400000;
    // Int64 and Timestamp take the whole range of v, so there is nothing to test.
    default: return true;
  }
}

}  // namespace extraio::parquet

// ColumnDef: one column of a Parquet file as the writer declares it (every column OPTIONAL), and
// the physical type, width and annotations that follow from its kind.
//
//   kind       physical type            annotation (logical type / converted type)
//   Bool       BOOLEAN                  -
//   UInt8      INT32                    INTEGER(8, unsigned) / UINT_8
//   Int16      INT32                    INTEGER(16, signed) / INT_16
//   Int32      INT32                    INTEGER(32, signed) / INT_32
//   UInt32     INT32                    INTEGER(32, unsigned) / UINT_32 (values 0 to 2^32 - 1)
//   Int64      INT64                    INTEGER(64, signed) / INT_64
//   Float      FLOAT                    -
//   Double     DOUBLE                   -
//   Decimal    INT32 (precision <= 9), INT64 (<= 18), else FIXED_LEN_BYTE_ARRAY of the fewest
//              bytes that hold 10^precision - 1 (16 for 38)   DECIMAL(precision, scale)
//   Date       INT32 days from 1970-01-01              DATE
//   Time       INT32 milliseconds from midnight        TIME(local, MILLIS) / TIME_MILLIS
//   Timestamp  INT64 microseconds from 1970-01-01 00:00:00   TIMESTAMP(local, MICROS) / TIMESTAMP_MICROS
//   String     BYTE_ARRAY (UTF-8)       STRING / UTF8
//   Bytes      BYTE_ARRAY               - (blobs, WKB geometries)
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace extraio::parquet {

enum class ColumnKind { Bool, UInt8, Int16, Int32, UInt32, Int64, Float, Double, Decimal, Date, Time, Timestamp,
                        String, Bytes };

// Parquet's physical types (the values of its Type enum).
enum class Physical { Boolean = 0, Int32 = 1, Int64 = 2, Float = 4, Double = 5, ByteArray = 6, FixedLenByteArray = 7 };

struct ColumnDef {
  ColumnDef() = default;
  ColumnDef(std::string name, ColumnKind kind, int precision = 0, int scale = 0)
      : name(std::move(name)), kind(kind), precision(precision), scale(scale) {}

  std::string name;
  ColumnKind kind = ColumnKind::String;
  int precision = 0;        // Decimal: 1 to 38 digits
  int scale = 0;            // Decimal: 0 to precision digits after the point
  bool dictionary = true;   // String: try dictionary encoding (other kinds never use it)
};

Physical physicalOf(const ColumnDef& column);
// The bytes of one value: 1 (Bool, one byte per value until a page packs them), 4, 8 or the
// FIXED_LEN_BYTE_ARRAY length; 0 for BYTE_ARRAY.
int valueWidth(const ColumnDef& column);
// The fewest bytes of a two's-complement number that hold every value of precision digits.
int decimalBytes(int precision);
// Whether a whole number fits a whole number, date or time column of the kind (UInt8 300 and a
// Time of 24 h do not).
bool holdsInteger(ColumnKind kind, int64_t value);
// The column's declaration fault ("column 'x': decimal precision must be 1 to 38"), or empty.
std::string columnFault(const ColumnDef& column);

}  // namespace extraio::parquet

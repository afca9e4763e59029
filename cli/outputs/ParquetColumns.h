// ParquetColumns: the columns of a Parquet file that extraio writes, from a row's cells and the
// file's field kinds: each column's Parquet declaration and the form that tells how a cell of it
// becomes a value. The names are the JSONL keys (repeats get _2, _3, ...).
//
//   cells                     field kind          Parquet column (form)
//   key                       Bool                BOOLEAN (KeyBool)
//   key                       Byte                UInt8 (Key)
//   key                       any other           UInt32 (Key: the --*-to-key columns)
//   number                    Bool                BOOLEAN (Bool)
//   number                    Byte, Int16, Int32  UInt8, Int16, Int32 (Integer)
//   number                    Int64               Int64 (Integer)
//   number                    Float               FLOAT (Float)
//   number                    anything else       DOUBLE (Double)
//   text of exact digits      Int64               Int64 (Int64Text)
//   text of stored digits     FixedDecimal        DECIMAL(size less the point, scale) (DecimalText);
//                                                 STRING when that is over 38 digits
//   text                      Date, Time, DateTime  DATE, TIME(ms), TIMESTAMP(us) (Date, Time, DateTime)
//   hexadecimal text          Blob                BYTE_ARRAY (Hex)
//   GeoJSON text              SpatialObj          BYTE_ARRAY of WKB (Wkb); STRING with geoJson
//   text                      anything else       STRING (Text)
#pragma once

#include <string>
#include <vector>

#include "cli/module/FieldKinds.h"
#include "cli/outputs/parquet/ColumnDef.h"

class OneRow;

namespace extraio {

enum class ParquetForm : char { Key, KeyBool, Bool, Integer, Float, Double, Int64Text, DecimalText, Date, Time, DateTime, Hex, Wkb,
                                Text };

struct ParquetColumn {
  parquet::ColumnDef def;
  ParquetForm form;
};

// The columns of the row; kinds (may be null) give each column's field kind. geoJson: SpatialObj
// columns are written as their GeoJSON text.
std::vector<ParquetColumn> parquetColumns(const OneRow& row, const FieldKinds* kinds, bool geoJson);

// The file's field list as a .yxdb file's RecordInfo XML: one Field element per field with its
// name, type and the size, scale, source and description attributes it has.
std::string recordInfoXml(const FieldKinds& kinds);

}  // namespace extraio

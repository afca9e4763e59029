// ParquetFileTarget: the row target of one input written as a Parquet file. On the first row (or,
// for a run of no rows, at its end) it takes the columns from the cells and the field kinds
// (ParquetColumns), opens the output file (OutputFile: a temporary file renamed into place) and
// starts a ParquetWriter; each row's cells then become typed values in the job's thread, and the
// writer encodes full row groups on its own threads. A value that its column cannot hold (a date
// that does not exist, a decimal with too many digits, GeoJSON that is no geometry) is written as
// null, with one warning per column that names the column and the record.
//
// The file's key-value metadata holds GeoParquet's "geo" key when there are WKB columns and the
// source's field list as RecordInfo XML under "extraio:RecordInfo" when the field kinds are known.
// The file is kept when the run succeeded or wrote rows before it failed, as the text outputs are.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/outputs/OutputFile.h"
#include "cli/outputs/ParquetColumns.h"
#include "cli/outputs/RowTarget.h"
#include "cli/outputs/parquet/GeoMetadata.h"
#include "cli/outputs/parquet/ParquetWriter.h"

namespace extraio {

struct ParquetTargetSettings {
  QString path;             // the output file
  QString messageName;      // put in front of the warnings when not empty
  parquet::WriterOptions writer;
  bool geoJson = false;     // SpatialObj columns as GeoJSON strings
  QString geometry;         // the primary geometry column; empty: the first
};

class ParquetFileTarget : public RowTarget {
 public:
  explicit ParquetFileTarget(ParquetTargetSettings settings);

  void begin(const FieldKinds* fieldKinds) override { kinds = fieldKinds; }
  bool takeRow(const OneRow& row) override;
  bool finish(bool runFailed, const OneRow& outputRow) override;

 private:
  bool start(const OneRow& row);  // true when the file cannot be written
  bool planGeometry();
  void putCell(int column, const unsigned char* cell);
  void putText(int column, const unsigned char* units, int count);
  void putNullWarning(int column, std::string_view text, const std::string& fault);
  bool report(const QString& text);  // prints the message; true

  ParquetTargetSettings settings;
  const FieldKinds* kinds = nullptr;
  std::vector<ParquetColumn> columns;
  std::vector<int> geoIndex;  // each column's index in geo, or -1
  std::vector<char> warned;
  parquet::GeoMetadata geo;
  OutputFile out;
  std::unique_ptr<parquet::ParquetWriter> writer;
  std::vector<char> utf8Room;  // a text cell as UTF-8
  std::string bytes;           // a blob's bytes, a geometry's WKB
  long long record = 0;
  bool started = false, broken = false;
};

}  // namespace extraio

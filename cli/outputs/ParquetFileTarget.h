// ParquetFileTarget: the row target of one input written as a Parquet file. On the first row (or,
// for a run of no rows, at its end) it takes the columns from the cells and the field kinds
// (ParquetColumns), opens the output file (OutputFile: a temporary file renamed into place) and
// starts a ParquetWriter. The job's thread only copies each row's cells into a batch (RowBatch) of
// a row group's rows; worker threads turn whole batches into encoded row groups (ParquetGroupFill)
// and the job's thread places them in the file in order, so the bytes and the messages are the
// same on any number of threads. A value that its column cannot hold (a date that does not exist,
// a decimal with too many digits, GeoJSON that is no geometry) is written as null, with one
// warning per column that names the column and the record.
//
// The file's key-value metadata holds GeoParquet's "geo" key when there are WKB columns and the
// source's field list as RecordInfo XML under "extraio:RecordInfo" when the field kinds are known.
// The file is kept when the run succeeded or wrote rows before it failed, as the text outputs are.
#pragma once

#include <QString>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/outputs/OutputFile.h"
#include "cli/outputs/ParquetColumns.h"
#include "cli/outputs/ParquetGroupFill.h"
#include "cli/outputs/RowTarget.h"
#include "cli/outputs/parquet/GeoMetadata.h"
#include "cli/outputs/parquet/ParquetWriter.h"
#include "cli/outputs/RowBatch.h"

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
  bool send();                        // hands the current batch on; true when the file failed
  bool placeReady(size_t keep);       // places filled batches, oldest first, until keep are left
  bool place(int rows, std::vector<FilledColumns> filled);
  bool flushBatches();                // sends the last batch, places all; true when the file failed
  template <typename Body>
  bool guarded(Body body);            // body(), or a report of no memory or no thread; true: failed
  bool writeFailed();                 // reports the writer's error; true
  bool report(const QString& text);  // prints the message; true

  struct Pending {
    std::unique_ptr<RowBatch> batch;
    std::vector<std::future<FilledColumns>> slices;  // after the batch: waited for before it is freed
  };

  ParquetTargetSettings settings;
  const FieldKinds* kinds = nullptr;
  std::vector<ParquetColumn> columns;
  std::vector<int> geoIndex;  // each column's index in geo, or -1
  std::vector<char> warned;
  parquet::GeoMetadata geo;
  OutputFile out;
  std::unique_ptr<parquet::ParquetWriter> writer;
  GroupFillPlan plan;
  std::shared_ptr<const ColumnLayout> layout;
  std::unique_ptr<RowBatch> current;
  std::vector<std::unique_ptr<RowBatch>> spare;
  using SliceBuffers = std::vector<std::vector<parquet::ColumnBuffer>>;  // a row group's, by slice
  std::vector<SliceBuffers> spareBuffers;
  std::deque<Pending> pending;  // after plan: the workers read it
  size_t pendingLimit = 1;      // row groups being filled at once
  bool wordTexts = true;        // the next batch keeps short texts in words (RowBatch::reset)
  long long record = 0;
  bool started = false, broken = false;
};

}  // namespace extraio

// TableOutput: an output format that is no text but tables: one file holding a table per input (a
// SQLite database), or a file of its own per input (Parquet). Before the run it is opened and hands out one RowTarget per input, which the
// jobs feed; after the run it is closed.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "cli/outputs/RowTarget.h"

namespace extraio {

struct TableOutputSettings {
  QString database;  // the file's path as given
  QString table;     // the table of the one input; empty: named after the file
  bool replace = false;
  bool append = false;        // rows added to existing tables whose columns match
  bool geoJson = false;       // SpatialObj cells hold GeoJSON
  bool blankBlobs = false;    // Blob columns hold NULL
  bool blankSpatial = false;  // SpatialObj columns hold NULL
  // Outputs of one file per input (Parquet):
  QStringList files;   // each input's output file, in input order
  QString codec;       // page compression: "zstd", "snappy" or "none"
  QString geometry;    // the primary geometry column; empty: the first SpatialObj field
  int threads = 1;     // row groups of one file encoded at once
};

class TableOutput {
 public:
  virtual ~TableOutput() = default;

  // Opens the file, checks the tables and makes each input's table: targets gets one RowTarget
  // per input, in input order (owned by this output). True on failure, with the message printed.
  virtual bool attach(const QStringList& inputs, std::vector<RowTarget*>* targets) = 0;
  // After the run: closes the file. True on failure, with the message printed.
  virtual bool close() = 0;

  // The same as attach, each target given to the job of its input: jobs[i]->target (jobs holds
  // pointers to anything with a RowTarget* target, one per input).
  template <class Jobs>
  bool attach(const Jobs& jobs, const QStringList& inputs) {
    std::vector<RowTarget*> targets;
    if (attach(inputs, &targets)) return true;
    for (size_t i = 0; i < targets.size() && i < jobs.size(); ++i) jobs[i]->target = targets[i];
    return false;
  }
};

}  // namespace extraio

// SqliteOutput: `extraio yxdb --format sqlite`, the jobs' rows written into one SQLite database,
// each input file a table. Before anything is written, the database is opened (made when
// missing) and every input's table name is checked against the tables it holds already: one that
// exists stops the command unless the tables are to be replaced.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "cli/outputs/RowTarget.h"
#include "cli/outputs/sqlite/SqliteDatabase.h"
#include "cli/outputs/sqlite/SqliteTableSink.h"

namespace extraio {

struct SqliteSettings {
  QString database;  // the path as given
  QString table;     // the table of the one input; empty: named after the file
  bool replace = false;
  bool geoJson = false;
};

class SqliteOutput {
 public:
  explicit SqliteOutput(const SqliteSettings& settings);

  // Opens the database, checks the tables and makes each input's table: targets gets one
  // RowTarget per input, in input order (owned by this output). True on failure, with the
  // message printed.
  bool attach(const QStringList& inputs, std::vector<RowTarget*>* targets);
  // The same, each target given to the job of its input: jobs[i]->target (jobs holds pointers to
  // anything with a RowTarget* target, one per input).
  template <class Jobs>
  bool attach(const Jobs& jobs, const QStringList& inputs) {
    std::vector<RowTarget*> targets;
    if (attach(inputs, &targets)) return true;
    for (size_t i = 0; i < targets.size() && i < jobs.size(); ++i) jobs[i]->target = targets[i];
    return false;
  }
  // After the run: closes the database. True on failure, with the message printed.
  bool close();

 private:
  SqliteSettings settings;
  SqliteDatabase database;
  std::vector<std::unique_ptr<SqliteTableSink>> sinks;
};

}  // namespace extraio

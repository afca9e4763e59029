// SqliteOutput: `extraio yxdb --format sqlite`, the jobs' rows written into one SQLite database,
// each input file a table. Before anything is written, the database is opened (made when
// missing) and every input's table name is checked against the tables it holds already: one that
// exists stops the command unless the tables are to be replaced.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "cli/JobRunner.h"
#include "cli/SqliteDatabase.h"
#include "cli/SqliteTableSink.h"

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

  // Opens the database, checks the tables and gives each job (one per input, in input order)
  // its table. True on failure, with the message printed.
  bool attach(const std::vector<std::unique_ptr<Job>>& jobs, const QStringList& inputs);
  // After the run: closes the database. True on failure, with the message printed.
  bool close();

 private:
  SqliteSettings settings;
  SqliteDatabase database;
  std::vector<std::unique_ptr<SqliteTableSink>> sinks;
};

}  // namespace extraio

// SqliteOutput: `extraio yxdb --format sqlite`, the jobs' rows written into one SQLite database,
// each input file a table. Before anything is written, the database is opened (made when
// missing) and every input's table name is checked against the tables it holds already: one that
// exists stops the command unless the tables are to be replaced.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "cli/outputs/TableOutput.h"
#include "cli/outputs/sqlite/SqliteDatabase.h"
#include "cli/outputs/sqlite/SqliteTableSink.h"

namespace extraio {

using SqliteSettings = TableOutputSettings;

class SqliteOutput : public TableOutput {
 public:
  explicit SqliteOutput(const SqliteSettings& settings);

  bool attach(const QStringList& inputs, std::vector<RowTarget*>* targets) override;
  using TableOutput::attach;
  bool close() override;

 private:
  SqliteSettings settings;
  SqliteDatabase database;
  std::vector<std::unique_ptr<SqliteTableSink>> sinks;
};

}  // namespace extraio

// SqliteOutput: opening, the check for existing tables, one table sink per job.
#include "cli/outputs/sqlite/SqliteOutput.h"

#include "cli/process/Messages.h"

namespace extraio {

SqliteOutput::SqliteOutput(const SqliteSettings& settings) : settings(settings), database(settings.database) {}

bool SqliteOutput::attach(const QStringList& inputs, std::vector<RowTarget*>* targets) {
  if (database.open()) {
    printMessage(database.error());
    database.close();
    return true;
  }
  const QStringList names = sqliteTableNames(inputs, settings.table);
  QStringList existing;
  if (database.existingTables(names, &existing)) {
    printMessage(database.error());
    database.close();
    return true;
  }
  if (!existing.isEmpty() && !settings.replace) {
    for (const QString& name : existing)
      printMessage(QString("table '%1' already exists in '%2'").arg(name, settings.database));
    database.close();
    return true;
  }
  for (const QString& name : names) {
    SqliteTable* table = database.addTable(name, settings.replace);
    sinks.emplace_back(new SqliteTableSink(table, settings.geoJson));
    targets->push_back(sinks.back().get());
  }
  database.startWriting();
  return false;
}

bool SqliteOutput::close() {
  if (!database.close()) return false;
  printMessage(database.error());
  return true;
}

}  // namespace extraio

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
  QStringList tables;
  if (database.tableNames(&tables)) {
    printMessage(database.error());
    database.close();
    return true;
  }
  const QStringList names = sqliteTableNames(inputs, settings.table, tables);
  const QStringList plain = sqliteTableNames(inputs, settings.table);
  for (int i = 0; i < names.size(); ++i)
    if (names[i] != plain[i])
      printMessage(QString("%1 goes to table '%2' ('%3' is taken in '%4')")
                       .arg(inputs[i] == QLatin1String("-") ? QStringLiteral("standard input") : "'" + inputs[i] + "'",
                            names[i], plain[i], settings.database));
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
  const size_t before = targets->size();
  for (const QString& name : names) {
    SqliteTable* table = database.addTable(name, settings.replace);
    sinks.emplace_back(new SqliteTableSink(table, settings.geoJson));
    targets->push_back(sinks.back().get());
  }
  if (database.startWriting()) {
    printMessage(database.error());
    targets->resize(before);
    sinks.clear();
    database.close();
    return true;
  }
  return false;
}

bool SqliteOutput::close() {
  if (!database.close()) return false;
  printMessage(database.error());
  return true;
}

}  // namespace extraio

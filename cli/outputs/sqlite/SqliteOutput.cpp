// SqliteOutput: opening, the check for existing tables, one table sink per job.
#include "cli/outputs/sqlite/SqliteOutput.h"

#include "cli/process/Messages.h"

namespace extraio {

SqliteOutput::SqliteOutput(const SqliteSettings& settings) : settings(settings), database(settings.database) {}

// True means failure, with the message already printed and the database closed. The names are
// settled and checked before any table is added, and the writer starts last, because it needs the
// complete list of tables.
bool SqliteOutput::attach(const QStringList& inputs, std::vector<RowTarget*>* targets) {
  if (database.open()) {
    printMessage(database.error());
    database.close();
    return true;
  }
  // A suffixed name skips the database's tables: it never takes (nor drops) a user's table.
  QStringList tables;
  if (database.tableNames(&tables)) {
    printMessage(database.error());
    database.close();
    return true;
  }
  const QStringList names = sqliteTableNames(inputs, settings.table, tables);
  for (int i = 0; i < names.size() && i < inputs.size(); ++i) {
    // Compares with the name the input would get on its own; a notice is printed only where the
    // two differ.
    if (names[i] == sqliteTableNames({inputs[i]}, settings.table)[0]) continue;
    const QString input = inputs[i] == QLatin1String("-") ? QStringLiteral("standard input") : inputs[i];
    printMessage(QString("table '%1' holds the rows of %2 (its name was taken)").arg(names[i], input));
  }
  QStringList existing;
  if (database.existingTables(names, &existing)) {
    printMessage(database.error());
    database.close();
    return true;
  }
  if (!existing.isEmpty() && !settings.replace && !settings.append) {
    // Names all the tables in the way, not just the first, before giving up.
    for (const QString& name : existing)
      printMessage(QString("table '%1' already exists in '%2'").arg(name, settings.database));
    database.close();
    return true;
  }
  SqliteCells cells;
  cells.geoJson = settings.geoJson;
  cells.blankBlobs = settings.blankBlobs;
  cells.blankSpatial = settings.blankSpatial;
  // The caller's list may already hold other targets. If the writer cannot start, the list is cut
  // back to this size, so no pointer to a destroyed sink remains in it.
  const size_t before = targets->size();
  for (const QString& name : names) {
    // Under append, a table that does not exist yet is created like any other.
    SqliteTable* table = database.addTable(name, settings.replace, settings.append && existing.contains(name));
    sinks.emplace_back(new SqliteTableSink(table, cells));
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

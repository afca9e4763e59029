// SqliteTableSink: the row target of one input written as a table of a SQLite database. In the
// job's thread it turns each row's cells into the values to bind, in their native types (64-bit
// integers, doubles, UTF-8 texts, blob bytes; no number goes through a text, no exact integer
// through a double), packs them into batches and hands the batches to the database's writer.
// A missing value, and NaN, which SQLite cannot hold, become NULL; an empty text stays ''.
#pragma once

#include <vector>

#include "cli/outputs/RowTarget.h"
#include "cli/outputs/sqlite/SqliteSchema.h"

namespace extraio {

class SqliteBatch;
class SqliteTable;

class SqliteTableSink : public RowTarget {
 public:
  SqliteTableSink(SqliteTable* table, const SqliteCells& cells);

  void begin(const FieldKinds* fieldKinds) override { kinds = fieldKinds; }
  bool takeRow(const OneRow& row) override;
  bool finish(bool runFailed, const OneRow& outputRow) override;

 private:
  bool start(const OneRow& row);  // true when the table can no longer be written

  SqliteTable* table;
  const FieldKinds* kinds = nullptr;
  SqliteCells cells;
  std::vector<SqliteForm> forms;
  SqliteBatch* batch = nullptr;
  bool started = false;
};

}  // namespace extraio

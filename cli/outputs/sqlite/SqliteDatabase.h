// SqliteDatabase: the SQLite database that extraio writes its tables into, and the one thread
// that writes it. Each input file is one SqliteTable: its job's thread fills batches of rows,
// the writer takes them in turn and inserts them through one prepared statement, inside one
// transaction per table (dropping an existing table of that name first when asked to replace
// it). A table whose run fails, or whose rows SQLite refuses, is rolled back: the database is
// then as it was before that table. Tables are written one after another in the order they were
// added; several jobs may fill theirs at once, each holding only a few batches in flight.
//
// SQLite's own rollback journal keeps every transaction whole; nothing here turns it off. A
// database file that this run made and that holds no table at the end is removed; until its
// first table is committed, an interrupt removes it too (with its journal).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/outputs/sqlite/SqliteBatch.h"
#include "cli/outputs/sqlite/SqliteSchema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace extraio {

class SqliteTable {
 public:
  SqliteTable(const QString& name, bool replace, bool append) : name(name), replace(replace), append(append) {}

  // The job's side, all from one thread. The table's columns come first (also for a table of no
  // rows), which gives the first batch to fill.
  SqliteBatch* setColumns(const std::vector<SqliteColumn>& columns);
  // Hands a full batch over and returns an empty one; waits while the writer has enough at hand.
  // Null when the table can no longer be written: the run should stop.
  SqliteBatch* exchange(SqliteBatch* full);
  // Hands the last batch over (null when none was started) and tells how the run ended; waits
  // until the writer has committed or rolled back the table. True when SQLite refused the table
  // (error() says why).
  bool finish(SqliteBatch* last, bool runFailed);
  QString error() const;

  const QString name;
  const bool replace;
  const bool append;  // the table exists: its rows are added to it when its columns match

 private:
  friend class SqliteDatabase;
  static const int maxBatches = 4;  // per table, the one being filled included

  mutable std::mutex mutex;
  std::condition_variable toWriter;  // columns, a batch, or the end
  std::condition_variable toJob;     // a batch back, a failure, or the table done
  std::vector<SqliteColumn> columns;
  bool hasColumns = false;
  std::vector<std::unique_ptr<SqliteBatch>> batches;
  std::deque<SqliteBatch*> queue;  // full, in row order
  std::vector<SqliteBatch*> spare;
  bool ended = false;
  bool runFailed = false;
  bool writeFailed = false;
  bool done = false;
  QString errorText;
};

class SqliteDatabase {
 public:
  explicit SqliteDatabase(const QString& path);  // the path as the user gave it
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Opens the database, making the file when it is missing. True when it cannot be opened, is no
  // database or cannot be written; error() then names it and gives SQLite's reason.
  bool open();
  // Of the names given, those that tables of the database have already (compared as SQLite
  // compares names). True on failure (error()).
  bool existingTables(const QStringList& names, QStringList* existing);
  // The names of every table the database holds. True on failure (error()).
  bool tableNames(QStringList* names);

  // A table to write, owned by the database; tables are written in the order they are added.
  // append: the table exists and the rows are added to it.
  SqliteTable* addTable(const QString& name, bool replace, bool append = false);
  // Starts the writer thread, after the last addTable; true when no thread can be made (error()).
  bool startWriting();
  // Waits for the writer (a table whose job never finished is rolled back), closes the database
  // and removes a file that this run made and that holds no table. True when closing failed.
  bool close();

  const QString& error() const { return errorText; }

 private:
  void writeTables();
  void writeTable(SqliteTable* table);
  bool execute(const QString& sql);  // true on failure
  // The existing table's columns against the rows': true when they differ (*why names the first
  // difference) or cannot be read.
  bool differentColumns(const QString& table, const std::vector<SqliteColumn>& columns, QString* why);
  QString reason() const;            // SQLite's message for the last failure
  // Binds and inserts the batch's rows; true when SQLite refused one (*why says why).
  bool insertBatch(sqlite3_stmt* insert, const SqliteBatch& batch, int columnCount, QString* why);

  // A file this run makes is registered for removal on an interrupt until its first commit.
  void keepMadeFile();

  QString path;
  sqlite3* db = nullptr;
  bool madeFile = false;
  QByteArray madePath;  // the file made (where a dangling link points), when madeFile
  int madeTokens[2] = {0, 0};  // the database and its journal, while registered
  QString errorText;
  std::vector<std::unique_ptr<SqliteTable>> tables;
  std::thread writer;
};

}  // namespace extraio

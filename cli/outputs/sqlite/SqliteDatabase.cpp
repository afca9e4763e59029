// SqliteDatabase: opening and checking the database, the hand-over of batches between a job and
// the writer, and the writer's transaction per table.
#include "cli/outputs/sqlite/SqliteDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/outputs/OutputFile.h"
#include "cli/process/Interrupts.h"

namespace extraio {

// Wakes writeTable(), which waits for the columns before it opens the table's transaction. The
// batch returned counts toward maxBatches and stays owned by batches; queue and spare hold plain
// pointers to it.
SqliteBatch* SqliteTable::setColumns(const std::vector<SqliteColumn>& list) {
  std::lock_guard<std::mutex> lock(mutex);
  columns = list;
  hasColumns = true;
  batches.emplace_back(new SqliteBatch);
  toWriter.notify_one();
  return batches.back().get();
}

// Batches go round in a circle: the job fills one, queue carries it to the writer, and spare
// brings it back cleared. Whoever holds the pointer has the batch to itself, so rows are written
// and read without the lock.
SqliteBatch* SqliteTable::exchange(SqliteBatch* full) {
  std::unique_lock<std::mutex> lock(mutex);
  if (writeFailed) return nullptr;
  queue.push_back(full);
  toWriter.notify_one();
  // Up to four batches are made before the job has to wait. With a writer still busy on an earlier
  // table, the fourth exchange() is the first to block.
  if (batches.size() < static_cast<size_t>(maxBatches)) {
    batches.emplace_back(new SqliteBatch);
    return batches.back().get();
  }
  // A failure must end this wait too, or the job would sit here for a table that takes no more
  // rows.
  toJob.wait(lock, [this] { return !spare.empty() || writeFailed; });
  if (writeFailed) return nullptr;
  SqliteBatch* batch = spare.back();
  spare.pop_back();
  return batch;
}

// Call this last, from the job's thread. A batch without rows is not queued, and after a refusal
// the rows are dropped, as the transaction is to be rolled back. The result is read after done is
// set, so it includes a failed COMMIT.
bool SqliteTable::finish(SqliteBatch* last, bool failed) {
  std::unique_lock<std::mutex> lock(mutex);
  if (last && last->rows > 0 && !writeFailed) queue.push_back(last);
  ended = true;
  runFailed = failed;
  toWriter.notify_one();
  toJob.wait(lock, [this] { return done; });
  return writeFailed;
}

// Returns a copy made under the lock, because the writer thread sets the text.
QString SqliteTable::error() const {
  std::lock_guard<std::mutex> lock(mutex);
  return errorText;
}

SqliteDatabase::SqliteDatabase(const QString& path) : path(path) {}

// Calling close() before this does no harm: the writer is then no longer joinable and db is null,
// so the second call returns at once.
SqliteDatabase::~SqliteDatabase() { close(); }

QString SqliteDatabase::reason() const { return QString::fromUtf8(sqlite3_errmsg(db)); }

bool SqliteDatabase::execute(const QString& sql) {
  return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK;
}

bool SqliteDatabase::open() {
  // SQLite counts its memory under a global mutex by default; nothing here reads the counts.
  // (Refused, harmlessly, once SQLite is initialised.)
  static const int memstatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)memstatus;
  const QByteArray file = QFile::encodeName(path);
  // A database is a regular file or a new name: a device or a pipe would get a journal beside it.
  struct stat st;
  // A failing stat() passes this test, which lets a missing file go on to be created.
  if (stat(file.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errorText = QString("Could not open database '%1': it is not a regular file").arg(path);
    return true;
  }
  // Must be asked before SQLite opens the path, which creates the file. A dangling link counts as
  // missing, since exists() follows links.
  madeFile = !QFileInfo::exists(path);
  if (madeFile) {
    // A dangling link stays: the file made where it points is what a failed run removes (SQLite
    // follows the link, and its journal is beside that file).
    madePath = followLinks(file);
    // Registered before the open, so that no moment is left in which the new file exists but an
    // interrupt would not know of it.
    madeTokens[0] = registerTempFile(madePath);
    madeTokens[1] = registerTempFile(madePath + "-journal");
  }
  // One thread at a time uses the connection (this one, then the writer, then this one after
  // joining it), so it needs no mutex of its own.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  // SQLite usually hands out a connection even when opening fails. reason() reads its message from
  // there, and close() still has to release it.
  if (sqlite3_open_v2(file.constData(), &db, flags, nullptr) != SQLITE_OK) {
    errorText = QString("Could not open database '%1': %2").arg(path, reason());
    return true;
  }
  // When another process holds a lock, SQLite retries for up to 5 seconds before a statement fails
  // as busy.
  sqlite3_busy_timeout(db, 5000);
  // Opening reads nothing yet: reading the schema tells a database from any other file.
  if (execute(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
    errorText = QString("Could not open database '%1': %2").arg(path, reason());
    return true;
  }
  // Without write permission SQLite falls back to a read-only connection and reports no error, so
  // this has to be asked separately.
  if (sqlite3_db_readonly(db, "main") == 1) {
    errorText = QString("Could not write database '%1': %2")
                    .arg(path, QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
    return true;
  }
  return false;
}

// One prepared statement serves all the names. It is reset after each step, because SQLite refuses
// to bind to a statement that is still running. Matches are added in the order of names and in the
// spelling given there, not the database's.
bool SqliteDatabase::existingTables(const QStringList& names, QStringList* existing) {
  sqlite3_stmt* query = nullptr;
  // NOCASE folds the ASCII letters only, as SQLite does when it compares names.
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                         -1, &query, nullptr) != SQLITE_OK) {
    errorText = QString("Could not read database '%1': %2").arg(path, reason());
    return true;
  }
  bool failed = false;
  for (const QString& name : names) {
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(query, 1, utf8.constData(), utf8.size(), SQLITE_STATIC);
    const int rc = sqlite3_step(query);
    if (rc == SQLITE_ROW) {
      existing->append(name);
    } else if (rc != SQLITE_DONE) {
      errorText = QString("Could not read database '%1': %2").arg(path, reason());
      failed = true;
    }
    sqlite3_reset(query);
    if (failed) break;
  }
  sqlite3_finalize(query);
  return failed;
}

bool SqliteDatabase::tableNames(QStringList* names) {
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &query, nullptr) !=
      SQLITE_OK) {
    errorText = QString("Could not read database '%1': %2").arg(path, reason());
    return true;
  }
  int rc;
  while ((rc = sqlite3_step(query)) == SQLITE_ROW)
    names->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0))));
  // A loop that ended with anything but SQLITE_DONE was cut short: names then holds a partial list
  // and the result is true.
  if (rc != SQLITE_DONE) errorText = QString("Could not read database '%1': %2").arg(path, reason());
  sqlite3_finalize(query);
  return rc != SQLITE_DONE;
}

// Tables are held by pointer, so the address returned stays valid as the vector grows. The writer
// walks this vector without a lock, which is why no table may be added after startWriting().
SqliteTable* SqliteDatabase::addTable(const QString& name, bool replace, bool append) {
  tables.emplace_back(new SqliteTable(name, replace, append));
  return tables.back().get();
}

bool SqliteDatabase::startWriting() {
  try {
    writer = std::thread([this] {
      // An exception that leaves a thread's function terminates the process, so running out of
      // memory is caught inside the thread. The outer handler sees only a failure to create the
      // thread.
      try {
        writeTables();
      } catch (const std::bad_alloc&) {
        endForOutOfMemory();
      }
    });
  } catch (const std::system_error& e) {
    errorText = QString("Could not write database '%1': %2").arg(path, QString::fromLocal8Bit(strerror(e.code().value())));
    return true;
  }
  return false;
}

void SqliteDatabase::writeTables() {
  // One connection has one transaction at a time, so tables take turns. Jobs of later tables can
  // fill their batches meanwhile, then wait in exchange() or finish() until their turn comes.
  for (auto& table : tables) writeTable(table.get());
}

namespace {

QString declared(const QString& name, const QString& type) {
  return type.isEmpty() ? quotedIdentifier(name) : quotedIdentifier(name) + QLatin1Char(' ') + type;
}

}  // namespace

// An empty *why means that no difference has been found so far; it steers the loop and decides the
// result. Columns are compared by position, with name and declared type both ignoring case, so the
// same columns in another order count as different.
bool SqliteDatabase::differentColumns(const QString& table, const std::vector<SqliteColumn>& columns,
                                      QString* why) {
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &query, nullptr) != SQLITE_OK) {
    *why = reason();
    return true;
  }
  const QByteArray utf8 = table.toUtf8();
  sqlite3_bind_text(query, 1, utf8.constData(), utf8.size(), SQLITE_STATIC);
  size_t i = 0;
  int rc = SQLITE_DONE;
  why->clear();
  while (why->isEmpty() && (rc = sqlite3_step(query)) == SQLITE_ROW) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
    const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)));
    // With 2 columns in the file and 3 in the table, the third row arrives with i = 2 and is
    // reported as column 3.
    if (i >= columns.size()) {
      *why = QString("the table has more columns than the file: its column %1 is %2").arg(i + 1).arg(declared(name, type));
    } else if (name.compare(columns[i].name, Qt::CaseInsensitive) != 0 ||
               type.compare(QLatin1String(columns[i].type), Qt::CaseInsensitive) != 0) {
      *why = QString("its column %1 is %2, the file's is %3")
                 .arg(i + 1)
                 .arg(declared(name, type), declared(columns[i].name, QLatin1String(columns[i].type)));
    }
    ++i;
  }
  // Checked only when no difference was found, as a loop stopped by a difference leaves rc at
  // SQLITE_ROW, which is no error.
  if (why->isEmpty() && rc != SQLITE_DONE) *why = reason();
  sqlite3_finalize(query);
  // The table ran out first: i is the number of its columns and so the index of the first one it
  // lacks.
  if (why->isEmpty() && i < columns.size())
    *why = QString("the file has more columns than the table: its column %1 is %2")
               .arg(i + 1)
               .arg(declared(columns[i].name, QLatin1String(columns[i].type)));
  return !why->isEmpty();
}

// The batch carries no column count, so it must hold exactly rows * columnCount values in row
// order; any other count would make the reader take data bytes for tags.
bool SqliteDatabase::insertBatch(sqlite3_stmt* insert, const SqliteBatch& batch, int columnCount, QString* why) {
  const unsigned char* p = batch.begin();
  for (int r = 0; r < batch.rows; ++r) {
    int bound = SQLITE_OK;
    for (int c = 1; c <= columnCount; ++c) {
      const unsigned char tag = *p++;
      int rc;
      if (tag == SqliteBatch::Null) {
        rc = sqlite3_bind_null(insert, c);
      } else if (tag == SqliteBatch::Integer) {
        sqlite3_int64 v;
        // Values follow one another without padding, so p may be unaligned for an 8-byte type;
        // memcpy reads it regardless.
        memcpy(&v, p, 8);
        p += 8;
        rc = sqlite3_bind_int64(insert, c, v);
      } else if (tag == SqliteBatch::Real) {
        double v;
        memcpy(&v, p, 8);
        p += 8;
        rc = sqlite3_bind_double(insert, c, v);
      } else {
        uint32_t n;
        memcpy(&n, p, 4);
        p += 4;
        if (tag == SqliteBatch::Text)
          rc = sqlite3_bind_text64(insert, c, reinterpret_cast<const char*>(p), n, SQLITE_STATIC, SQLITE_UTF8);
        else if (n == 0)
          rc = sqlite3_bind_zeroblob(insert, c, 0);  // a blob of no bytes, not NULL
        else
          rc = sqlite3_bind_blob64(insert, c, p, n, SQLITE_STATIC);
        // SQLITE_STATIC makes SQLite use these bytes in place. They must stay unchanged until the
        // row is stepped, which holds because the batch is cleared only after insertBatch()
        // returns.
        p += n;
      }
      if (rc != SQLITE_OK) bound = rc;
    }
    // A row with a failed bind is never stepped, since it would insert a wrong or stale value. The
    // message is fetched before the reset.
    if (bound != SQLITE_OK || sqlite3_step(insert) != SQLITE_DONE) {
      *why = reason();
      sqlite3_reset(insert);
      return true;
    }
    // Needed before the next row can be bound. Old bindings remain, but every parameter is bound
    // anew for each row.
    sqlite3_reset(insert);
  }
  return false;
}

// Runs on the writer thread in three phases: set up the transaction and the insert statement,
// insert batches until the job ends, then commit or roll back. The mutex is released around SQLite
// calls, so the job can go on handing over batches during slow writes.
void SqliteDatabase::writeTable(SqliteTable* table) {
  std::unique_lock<std::mutex> lock(table->mutex);
  table->toWriter.wait(lock, [table] { return table->hasColumns || table->ended; });
  const bool hasColumns = table->hasColumns;
  const std::vector<SqliteColumn> columns = table->columns;
  lock.unlock();

  // A run that failed before it had columns leaves nothing to write or to undo.
  bool failed = false;
  bool inTransaction = false;
  QString why;
  sqlite3_stmt* insert = nullptr;
  if (hasColumns) {
    if (columns.empty()) {
      why = QStringLiteral("the file has no fields");
      // IMMEDIATE takes the write lock now, so no other process can change the table between the
      // column check and the inserts.
      failed = true;
    } else if (execute(QStringLiteral("BEGIN IMMEDIATE"))) {
      why = reason();
      failed = true;
    } else {
      inTransaction = true;
      const QString name = quotedIdentifier(table->name);
      // The column check sets why itself and therefore has its own branch. In the next one the
      // order matters: drop, create, then prepare, which needs the table to exist. The chain stops
      // at the first failure, so reason() still describes it.
      if (table->append && differentColumns(table->name, columns, &why)) {
        failed = true;
      } else if ((table->replace && execute("DROP TABLE IF EXISTS " + name)) ||
          (!table->append && execute(createTableSql(table->name, columns))) ||
          sqlite3_prepare_v2(db, insertSql(table->name, static_cast<int>(columns.size())).toUtf8().constData(),
                             -1, &insert, nullptr) != SQLITE_OK) {
        why = reason();
        failed = true;
      }
    }
  }

  const QString message = QString("Could not write table '%1' in '%2': ").arg(table->name, path);
  lock.lock();
  if (failed) {
    table->writeFailed = true;
    table->errorText = message + why;
    table->toJob.notify_all();
  }
  // The loop goes on after a failure, discarding rows but still returning batches, until the job
  // has ended. The queue is drained before the end is acted on, so rows queued together with the
  // end are not lost.
  for (;;) {
    table->toWriter.wait(lock, [table] { return !table->queue.empty() || table->ended; });
    if (table->queue.empty()) break;
    SqliteBatch* batch = table->queue.front();
    table->queue.pop_front();
    lock.unlock();
    // insert is null when the setup failed; the test of failed keeps it from being used.
    const bool refused = !failed && insertBatch(insert, *batch, static_cast<int>(columns.size()), &why);
    batch->clear();
    lock.lock();
    if (refused) {
      failed = true;
      table->writeFailed = true;
      table->errorText = message + why;
    }
    table->spare.push_back(batch);
    table->toJob.notify_all();
  }
  const bool runFailed = table->runFailed;
  lock.unlock();

  // The statement is finalized before the transaction ends; for a null statement this does
  // nothing.
  sqlite3_finalize(insert);
  if (inTransaction) {
    // The file made for this run is the user's from its first commit on: forgotten just before,
    // so that an interrupt can never remove a committed table.
    if (!failed && !runFailed) keepMadeFile();
    if (!failed && !runFailed && execute(QStringLiteral("COMMIT"))) {
      why = reason();
      failed = true;
    }
    // Also reached when COMMIT failed, for example on a busy database, which can leave the
    // transaction open; the next table's BEGIN would then fail.
    if (failed || runFailed) execute(QStringLiteral("ROLLBACK"));
  }

  lock.lock();
  // Covers a failed COMMIT, the one failure not yet recorded for the job.
  if (failed && !table->writeFailed) {
    table->writeFailed = true;
    table->errorText = message + why;
  }
  // Set after the transaction has ended, because finish() returns on it and its caller takes the
  // outcome as final.
  table->done = true;
  table->toJob.notify_all();
}

bool SqliteDatabase::close() {
  if (writer.joinable()) {
    // Every job has ended by now; a table whose job never told its end is rolled back.
    for (auto& table : tables) {
      std::lock_guard<std::mutex> lock(table->mutex);
      // Without this the writer would wait for the table's end forever, and the join below would
      // never return.
      if (!table->ended) {
        table->ended = true;
        table->runFailed = true;
        table->toWriter.notify_one();
      }
    }
    // From here on this thread uses the connection again, which is opened without a mutex and so
    // must not be shared with a running writer.
    writer.join();
  }
  if (!db) return false;
  // Stays false when the count cannot be read, so a file whose contents are unknown is kept. The
  // query has to run before the connection closes, the removal after it.
  bool empty = false;
  if (madeFile) {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &query, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
      empty = sqlite3_column_int64(query, 0) == 0;
    sqlite3_finalize(query);
  }
  bool failed = false;
  if (sqlite3_close(db) != SQLITE_OK) {
    errorText = QString("Could not close database '%1': %2").arg(path, reason());
    failed = true;
  }
  db = nullptr;
  if (empty) {
    unlink(madePath.constData());
    unlink((madePath + "-journal").constData());
  }
  // Comes after the removal, so an interrupt up to this point still finds the files registered.
  keepMadeFile();
  return failed;
}

void SqliteDatabase::keepMadeFile() {
  for (int& token : madeTokens) {
    if (token) keepTempFile(token);
    // Zero marks a token as given up. This runs before each commit and again in close(), and later
    // calls then do nothing.
    token = 0;
  }
}

}  // namespace extraio

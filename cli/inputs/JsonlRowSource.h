// JsonlRowSource: feeds the objects of JSON Lines files (UTF-8, one object a line; empty lines
// skipped) to an action's input pin, one row per object, a column per key. Every cell is text, so
// that nothing is rounded on the way: a number is its literal digits as written (an integer
// beyond 2^53 keeps every digit), true and false the texts "true" and "false", a string its text,
// an object or array (a GeoJSON geometry) its JSON text, null and an absent key the missing value.
// The field a column goes into decides what the text becomes.
//
// The columns are the names given; without them, the keys of the first object, and a later key
// that is not among them ends the rows with an error; with growColumns, every new key adds a
// column (for a pass that only looks at the values). Several files are read one after the other;
// "-" is standard input. A read or parse error ends the rows early and is kept in error().
#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "host/ActionItem.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"

namespace extraio {

class JsonlRowSource : public RowSource {
 public:
  JsonlRowSource(const QStringList& files, const QVector<QString>& columns, bool growColumns = false);

  // Opens the first file; without columns given, reads up to its first object for them. True on
  // failure (error() says why).
  bool start();
  const OneRow* nextRow() override;

  bool failed() const { return !errorText.isEmpty(); }
  const QString& error() const { return errorText; }
  const QVector<QString>& header() const { return names; }

 private:
  bool openFile(int index);
  // The next object's values into `values` (null: missing); false at the end of the files or on error.
  bool readObject();
  bool parseLine(const QByteArray& line);
  int columnOf(const QString& key);
  void fail(const QString& message);
  const OneRow* buildRow();

  QStringList files;
  int fileIndex = -1;
  QFile file;
  QString fileName;
  long long lineNumber = 0;
  bool growColumns;
  bool fixedColumns;
  bool columnsClosed = false;  // a new key is an error (the first object's keys are the columns)
  bool pending = false;  // values hold an object read by start() and not handed out yet

  QVector<QString> names;
  QHash<QString, int> index;
  QVector<QString> values;
  OneRow row;
  RowBuffer buffer;
  QString errorText;
};

}  // namespace extraio

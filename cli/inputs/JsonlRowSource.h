// JsonlRowSource: feeds the objects of JSON Lines files (UTF-8, one object a line; empty lines
// skipped) to an action's input pin, one row per object, a column per key; null and an absent
// key are the missing value.
//
// With the column names given (the fields to write are known), every cell is text, so that
// nothing is rounded on the way and the field decides what the text becomes: a number is its
// literal digits as written, true and false the texts "true" and "false", a string its text, an
// object or array (a GeoJSON geometry) its JSON text. Without them the columns are the keys of the
// first object (a later new key ends the rows with an error), and its values give the columns
// their kinds: a number a number column (an integer beyond 2^53 a text column of its digits),
// true or false a key column (1, 0), anything else a text column; a later value of another kind
// in a number or key column is an error. With growColumns every new key adds a text column (a
// pass that only looks at the values). Several files are read one after the other;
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
  enum class Kind { Text, Number, Bool, Null };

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
  // The cell of a number or key column; null after a failure (a value of another kind).
  unsigned char* numberCell(int column);
  // An integer literal that a double would not hold exactly (beyond 2^53).
  static bool beyondDoubles(const QString& number);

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
  QVector<Kind> kinds;
  QVector<MetaTypeColumn> metas;  // per column: text, or number or key in the first-object mode
  OneRow row;
  RowBuffer buffer;
  QString errorText;
};

}  // namespace extraio

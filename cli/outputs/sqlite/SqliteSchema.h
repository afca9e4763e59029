// SqliteSchema: the shape of the tables that extraio writes into a SQLite database. A table is
// named after its input file (or as the user names it), a column after its field; both are always
// written as quoted identifiers, so that no name from a file is ever read as SQL. Names are made
// unique as SQLite compares them: without regard to the case of ASCII letters.
//
// A column's declared type follows its field kind: Bool, Byte, Int16, Int32, Int64 and key
// columns INTEGER; Float, Double REAL (a Float as the double of the float's shortest text, so that
// it equals the number CSV shows); FixedDecimal REAL, or TEXT when its cells hold the exact text;
// the text kinds (String, WString, V_String, V_WString) TEXT; Date, Time and DateTime DATE, TIME
// and DATETIME (their texts, which clients that type columns by their declared type read as
// dates and times); Blob BLOB; SpatialObj TEXT when its cells hold GeoJSON, else BLOB. The form
// tells how a cell of the column becomes a value to bind.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

#include "cli/module/FieldKinds.h"

class OneRow;

namespace extraio {

enum class SqliteForm : char {
  Key,      // key cell: a 32-bit unsigned integer
  Integer,  // number cell of an integer kind: the double's whole value as a 64-bit integer
  Real,     // number cell: the double (NaN gives NULL)
  Float,    // number cell of a Float field: the double of the float's shortest text (678.9)
  Digits,   // text cell of an exact Int64: its decimal digits parsed as a 64-bit integer
  Hex,      // text cell of a decoded Blob or SpatialObj, "0x" and hex digits: the bytes
  Text,     // text cell: the text
  Null,     // a column whose values are left out (Blob or SpatialObj): NULL
};

// What the cells of a table's columns hold beyond their field kinds.
struct SqliteCells {
  bool geoJson = false;       // SpatialObj cells hold GeoJSON text rather than hexadecimal bytes
  bool blankBlobs = false;    // Blob columns are left out: NULL
  bool blankSpatial = false;  // SpatialObj columns are left out: NULL
};

struct SqliteColumn {
  QString name;      // unique among the table's columns
  const char* type;  // "INTEGER", "REAL", "TEXT", "BLOB", "DATE", "TIME" or "DATETIME"
  SqliteForm form;
};

// The columns of a row; kinds (may be null) give the field kind of each column, and a column
// without one is typed by its cells alone (key INTEGER, number REAL, text TEXT).
std::vector<SqliteColumn> sqliteColumns(const OneRow& row, const FieldKinds* kinds, const SqliteCells& cells);

// The table of each input: `given` when not empty (one input), else the file's name without its
// last extension ("stdin" for "-"); names repeated among the inputs get _2, _3, ... in input
// order, skipping the names of taken (the database's tables: a suffixed name never replaces one).
QStringList sqliteTableNames(const QStringList& inputs, const QString& given,
                             const QStringList& taken = QStringList());

// "name" with any double quote inside doubled.
QString quotedIdentifier(const QString& name);

// CREATE TABLE "table"("column" TYPE, ...) and INSERT INTO "table" VALUES(?, ...).
QString createTableSql(const QString& table, const std::vector<SqliteColumn>& columns);
QString insertSql(const QString& table, int columnCount);

}  // namespace extraio

// SqliteSchema: column types and forms from the field kinds, table names, quoting, the two
// statements of a table.
#include "cli/outputs/sqlite/SqliteSchema.h"

#include <QFileInfo>

#include "cli/outputs/UniqueKeys.h"
#include "host/MetaInfo.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// SQLite folds only the ASCII letters when it compares names.
QString foldAscii(const QString& name) {
  QString folded = name;
  // Letters outside A to Z stay as they are, so "É" and "é" remain two names, while "ID" and "id"
  // fold to one.
  for (QChar& c : folded)
    if (c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + ('a' - 'A'));
  return folded;
}

// The cells tell how a value is held (key, number, text); the kind refines it.
SqliteColumn typedColumn(FieldType kind, MetaTypeColumn meta, const SqliteCells& cells) {
  // Tested before the field kind, because a key cell holds a 32-bit integer and the number forms
  // would read eight bytes of it. The name stays blank here; sqliteColumns fills it in.
  if (meta == MetaKey) return {QString(), "INTEGER", SqliteForm::Key};
  const bool integerKind = kind == FieldType::Bool || kind == FieldType::Byte || kind == FieldType::Int16 ||
                           kind == FieldType::Int32 || kind == FieldType::Int64;
  if (meta == MetaNumber) {
    if (integerKind) return {QString(), "INTEGER", SqliteForm::Integer};
    if (kind == FieldType::Float) return {QString(), "REAL", SqliteForm::Float};
    return {QString(), "REAL", SqliteForm::Real};
  }
  // This must come before the Hex and GeoJSON cases: a left-out SpatialObj stays a BLOB column of
  // NULLs even when geoJson is set.
  if ((kind == FieldType::Blob && cells.blankBlobs) || (kind == FieldType::SpatialObj && cells.blankSpatial))
    return {QString(), "BLOB", SqliteForm::Null};
  // The cell is text here, so parsing its digits keeps values that a double would round, such as
  // 9007199254740993.
  if (kind == FieldType::Int64) return {QString(), "INTEGER", SqliteForm::Digits};
  if (kind == FieldType::Blob || (kind == FieldType::SpatialObj && !cells.geoJson))
    return {QString(), "BLOB", SqliteForm::Hex};
  if (kind == FieldType::Date) return {QString(), "DATE", SqliteForm::Text};
  if (kind == FieldType::Time) return {QString(), "TIME", SqliteForm::Text};
  if (kind == FieldType::DateTime) return {QString(), "DATETIME", SqliteForm::Text};
  // Also reached by a SpatialObj holding GeoJSON, a FixedDecimal held as text and a text cell of
  // unknown kind.
  return {QString(), "TEXT", SqliteForm::Text};
}

}  // namespace

std::vector<SqliteColumn> sqliteColumns(const OneRow& row, const FieldKinds* kinds, const SqliteCells& cells) {
  const int n = row.numberOfColumns;
  // "Id" and "ID" would clash in one CREATE TABLE, so names are compared folded.
  const QVector<QString> names = uniqueKeys(row.getColNamesDeep().mid(0, n), foldAscii);
  std::vector<SqliteColumn> columns;
  columns.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Kinds may be absent or shorter than the row; the remaining columns go by their cells alone.
    const bool known = kinds && static_cast<size_t>(i) < kinds->fields.size();
    SqliteColumn c = typedColumn(known ? kinds->fields[static_cast<size_t>(i)].type : FieldType::Unrecognized,
                                 row.getMetaType(i).metaType, cells);
    c.name = names[i];
    columns.push_back(c);
  }
  return columns;
}

QStringList sqliteTableNames(const QStringList& inputs, const QString& given, const QStringList& taken) {
  QVector<QString> bases;
  for (const QString& input : inputs) {
    // Only the last extension goes: "data/sales.north.csv" gives "sales.north".
    QString base = !given.isEmpty()                   ? given
                   : input == QLatin1String("-") ? QStringLiteral("stdin")
                                                 : QFileInfo(input).completeBaseName();
    // A file called ".csv" has an empty base name and becomes "table".
    bases.append(base.isEmpty() ? QStringLiteral("table") : base);
  }
  QSet<QString> reserved;
  // Folded like the candidate names, so that an existing "Sales" also blocks "sales".
  for (const QString& name : taken) reserved.insert(foldAscii(name));
  return QStringList(uniqueKeys(bases, foldAscii, &reserved).toList());
}

QString quotedIdentifier(const QString& name) {
  QString quoted = name;
  // The name a"b comes out as "a""b"; a lone quote would end the identifier early.
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString createTableSql(const QString& table, const std::vector<SqliteColumn>& columns) {
  QString sql = QStringLiteral("CREATE TABLE ") + quotedIdentifier(table) + QLatin1Char('(');
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += QLatin1String(", ");
    sql += quotedIdentifier(columns[i].name) + QLatin1Char(' ') + QLatin1String(columns[i].type);
  }
  return sql + QLatin1Char(')');
}

QString insertSql(const QString& table, int columnCount) {
  QString sql = QStringLiteral("INSERT INTO ") + quotedIdentifier(table) + QLatin1String(" VALUES(");
  // No columns are named, so values bind by position and must follow the column order of
  // createTableSql; a count of 3 gives VALUES(?, ?, ?).
  for (int i = 0; i < columnCount; ++i) sql += i > 0 ? QLatin1String(", ?") : QLatin1String("?");
  return sql + QLatin1Char(')');
}

}  // namespace extraio

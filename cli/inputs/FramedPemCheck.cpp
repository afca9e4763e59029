// FramedPemCheck: the columns found by name in the first row, then two text comparisons a row
// until one row does not fit.
#include "cli/inputs/FramedPemCheck.h"

#include <cstring>

#include "host/CellReader.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// Whether a text cell's units start with the Latin-1 text (all of it when whole is set).
bool textIs(const OneRow& row, int column, const char* text, bool whole) {
  CellValue value = readCell(row.allCol[column], row.getMetaType(column));
  const int n = static_cast<int>(strlen(text));
  if (value.kind != CellKind::Text || value.length < n || (whole && value.length != n)) return false;
  for (int i = 0; i < n; ++i)
    if (value.units[2 * i] != static_cast<unsigned char>(text[i]) || value.units[2 * i + 1] != 0) return false;
  return true;
}

}  // namespace

FramedPemCheck::FramedPemCheck(const QString& statusColumn, const QString& pemColumn)
    : statusName(statusColumn), pemName(pemColumn) {}

void FramedPemCheck::see(const OneRow& row) {
  if (other) return;
  if (rows == 0) {
    QVector<QString> names = row.getColNamesDeep();
    names.resize(row.numberOfColumns);
    statusIndex = names.indexOf(statusName);
    pemIndex = names.indexOf(pemName);
  }
  ++rows;
  if (statusIndex < 0 || pemIndex < 0 || statusIndex >= row.numberOfColumns || pemIndex >= row.numberOfColumns ||
      !textIs(row, statusIndex, "Error", true) || !textIs(row, pemIndex, "-----BEGIN", false))
    other = true;
}

}  // namespace extraio

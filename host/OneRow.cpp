// OneRow: the cell array and the columns' names and types.
#include "host/OneRow.h"

#include <cstring>

// The row starts with no array and zero capacity. Every later width change, copyFrom's included,
// goes through setNumberOfColumns, which keeps names and metas as long as numberOfColumns, while
// allCol may have spare room.
OneRow::OneRow() : allCol(nullptr), numberOfColumns(0), capacity(0) {}

OneRow::~OneRow() { delete[] allCol; }

void OneRow::setNumberOfColumns(int n) {
  if (n < 0) n = 0;
  if (n > capacity) {
    unsigned char** cells = new unsigned char*[n];
    if (numberOfColumns > 0) std::memcpy(cells, allCol, sizeof(unsigned char*) * numberOfColumns);
    delete[] allCol;
    allCol = cells;
    capacity = n;
  }
  // Shrinking keeps the array, so going from 5 columns to 3 and back to 5 allocates nothing, but
  // cells 3 and 4 must be cleared of their old pointers.
  for (int c = numberOfColumns; c < n; ++c) allCol[c] = nullptr;
  names.resize(n);
  metas.resize(n);
  for (int c = numberOfColumns; c < n; ++c) {
    names[c] = QString();
    metas[c] = MetaInfo();
  }
  numberOfColumns = n;
}

void OneRow::setColName(const QVector<QString>& newNames) {
  const int n = newNames.size() < numberOfColumns ? newNames.size() : numberOfColumns;
  for (int c = 0; c < n; ++c) names[c] = newNames[c];
}

void OneRow::setMetaType(int column, MetaInfo meta) {
  if (column >= 0 && column < numberOfColumns) metas[column] = meta;
}

void OneRow::copyFrom(const OneRow* other) {
  if (!other || other == this) return;
  setNumberOfColumns(other->numberOfColumns);
  for (int c = 0; c < numberOfColumns; ++c) {
    names[c] = other->names[c];
    metas[c] = other->metas[c];
    // Both rows now share the cell bytes, so this pointer is valid only while the source's bytes
    // are.
    allCol[c] = other->allCol[c];
  }
}

int OneRow::getIndexOfColumn(const QString& name) const {
  for (int c = 0; c < numberOfColumns; ++c) {
    if (names[c] == name) return c;
  }
  return -1;
}

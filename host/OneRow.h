// A host row: one cell pointer per column, with the columns' names and meta types.
//
// What a cell pointer points at is fixed by the cell images (number, key, text). The row never
// owns cell bytes: they live in the writing action's arena, its value slots, static constants, or
// the cells of an input row. The cell pointers stay unchanged from one row to the next unless the
// action replaces them, so an action may point a column at a value slot once and rewrite the slot.
#pragma once

#include <QString>
#include <QVector>

#include "host/HostExport.h"
#include "host/MetaInfo.h"

class BRIXOLAN_CORE_EXPORT OneRow {
 public:
  OneRow();
  ~OneRow();
  OneRow(const OneRow&) = delete;
  OneRow& operator=(const OneRow&) = delete;

  // The cell array, numberOfColumns entries; readers use these two members directly.
  unsigned char** allCol;
  int numberOfColumns;

  unsigned char** getAllColForWrite() { return allCol; }

  // Sizes the row to n columns. Existing columns keep their name, type and cell; new columns are
  // unnamed text columns ('U') whose cell is null until the action sets it.
  void setNumberOfColumns(int n);
  // Names all columns; entries beyond the row's width are ignored, missing ones are left as they are.
  void setColName(const QVector<QString>& names);
  void setMetaType(int column, MetaInfo meta);
  // Takes the other row's columns: names, types and cell pointers.
  void copyFrom(const OneRow* other);

  QVector<QString> getColNamesDeep() const { return names; }
  const QString& getColName(int column) const { return names[column]; }
  // The index of the first column of that name, or -1.
  int getIndexOfColumn(const QString& name) const;
  MetaInfo getMetaType(int column) const { return metas[column]; }

 private:
  QVector<QString> names;
  QVector<MetaInfo> metas;
  int capacity;
};

// TableSource: an in-memory table that feeds an action's input pin, one OneRow per row.
// Values are texts; a null QString is the missing value, an empty one the empty text. A column
// set to 'F' or 'K' takes its values as numbers or keys (an empty or unreadable text is missing).
// When its arena cannot give a text cell, the rows end there and error() says so.
#pragma once

#include <QString>
#include <QVector>
#include <memory>

#include "host/ActionItem.h"
#include "host/HostExport.h"
#include "host/RowBuffer.h"

class BRIXOLAN_CORE_EXPORT TableSource : public RowSource {
 public:
  explicit TableSource(const QVector<QString>& columnNames);
  ~TableSource() override;

  void setMetaType(int column, MetaInfo meta);
  void addRow(const QVector<QString>& values);
  int rowCount() const { return rows.size(); }

  const OneRow* nextRow() override;
  void rewind() {
    next = 0;
    errorText.clear();
  }
  // Drops every row (the columns stay): a table refilled as a stream, with the same OneRow.
  void clearRows() {
    rows.clear();
    next = 0;
  }

  // Set when the rows ended early: "Error: out of memory at line %1" (the row's index).
  bool failed() const { return !errorText.isEmpty(); }
  const QString& error() const { return errorText; }
  // For tests: the arena of the text cells (RowBuffer::failRequest).
  RowBuffer& arena() { return buffer; }

 private:
  QVector<QString> names;
  QVector<MetaInfo> metas;
  QVector<QVector<QString>> rows;
  int next;
  OneRow row;
  RowBuffer buffer;
  std::vector<double> numbers;
  std::vector<quint32> keys;
  QString errorText;
};

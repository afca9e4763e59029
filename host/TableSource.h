// TableSource: an in-memory table that feeds an action's input pin, one OneRow per row.
// Values are texts; a null QString is the missing value, an empty one the empty text. A column
// set to 'F' or 'K' takes its values as numbers or keys (an empty or unreadable text is missing).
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
  void rewind() { next = 0; }

 private:
  QVector<QString> names;
  QVector<MetaInfo> metas;
  QVector<QVector<QString>> rows;
  int next;
  OneRow row;
  RowBuffer buffer;
  std::vector<double> numbers;
  std::vector<quint32> keys;
};

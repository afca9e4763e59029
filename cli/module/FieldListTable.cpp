// FieldListTable: the rows of the fieldInfo runs kept as texts, and the action that hands them on.
#include "cli/module/FieldListTable.h"

#include <QVector>
#include <sstream>

#include "host/ActionRunner.h"
#include "host/CellReader.h"

namespace extraio {

namespace {

// The cells' texts after the file's name; number and key cells as texts that read back the same.
QVector<QString> rowTexts(const OneRow& row, const QString& file) {
  QVector<QString> values{file};
  for (int c = 0; c < row.numberOfColumns; ++c) {
    const CellValue v = readCell(row.allCol[c], row.getMetaType(c));
    if (v.kind == CellKind::Number)
      values.append(QString::number(v.number, 'g', 17));
    else if (v.kind == CellKind::Key)
      values.append(QString::number(v.key));
    else
      values.append(cellText(v));
  }
  return values;
}

}  // namespace

class FieldListTable::KeepRows : public RowSink {
 public:
  KeepRows(FieldListTable* list, const QString& file, long long limit) : list(list), file(file), limit(limit) {}

  // Stops the run after `limit` rows (a limit below 0: none).
  bool takeRow(ActionItem* action, const OneRow& row) override {
    if (limit >= 0 && kept >= limit) {
      limitReached = true;
      return true;
    }
    if (!list->table) start(row);
    list->table->addRow(rowTexts(row, file));
    ++kept;
    return false;
  }
  bool limitReached = false;

  // The table's columns: the first run's, after File.
  void start(const OneRow& row) {
    list->names = {QStringLiteral("File")};
    list->metas = {MetaInfo()};
    for (int c = 0; c < row.numberOfColumns; ++c) {
      list->names.append(row.getColName(c));
      list->metas.append(row.getMetaType(c));
    }
    list->table.reset(new TableSource(list->names));
    for (int c = 1; c < list->names.size(); ++c) list->table->setMetaType(c, list->metas[c]);
  }

 private:
  FieldListTable* list;
  QString file;
  long long limit;
  long long kept = 0;
};

namespace {

// Hands the table's rows to its output pin, one per call.
class TableAction : public ActionItem {
 public:
  TableAction(std::unique_ptr<TableSource> rows, const QVector<QString>& names, const QVector<MetaInfo>& metas)
      : ActionItem(XMLNode(), nullptr), rows(std::move(rows)), names(names), metas(metas) {}

  const char* getTypeName() override { return "FieldLists"; }
  void saveToXML(std::wostream& stream, QString name) override {}
  void setRunFunction() override { runFunction = &next; }
  ActionItem* newInstance(XMLNode node, GlobalParameters* parameters) override { return nullptr; }

  // The columns, also for a table of no rows.
  bool prepareRun() override {
    rows->rewind();
    OneRow* row = getOutputRowForOutputPin(0);
    row->setNumberOfColumns(names.size());
    row->setColName(names);
    for (int c = 0; c < names.size(); ++c) row->setMetaType(c, metas[c]);
    return false;
  }

 private:
  static bool next(ActionItem* action) {
    TableAction* self = static_cast<TableAction*>(action);
    const OneRow* row = self->rows->nextRow();
    if (!row) return true;
    self->getOutputRowForOutputPin(0)->copyFrom(row);
    self->setRowReadyForOutput(0);
    return false;
  }

  std::unique_ptr<TableSource> rows;
  QVector<QString> names;
  QVector<MetaInfo> metas;
};

}  // namespace

bool FieldListTable::add(ActionItem* fieldInfoAction, const QString& file, long long limit) {
  KeepRows sink(this, file, limit);
  const bool failed = runAction(fieldInfoAction, &sink).failed && !sink.limitReached;
  // A file of no fields still gives the table its columns.
  if (!table && !failed) sink.start(*fieldInfoAction->getOutputRowForOutputPin(0));
  return failed;
}

ActionItem* FieldListTable::makeAction() {
  if (!table) {
    names = {QStringLiteral("File")};
    metas = {MetaInfo()};
    table.reset(new TableSource(names));
  }
  return new TableAction(std::move(table), names, metas);
}

}  // namespace extraio

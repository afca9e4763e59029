// FieldListTable: the field lists of several .yxdb files as one table (`extraio yxdb --schema`
// of several files): a "File" column with the input's name, then the columns of a ReadAlteryx
// fieldInfo run (Position, Name, Type, Size, Scale, Source, Description, Records). Each file's
// fieldInfo action is run to its end in the calling thread and its rows are kept (a field list
// is small); the table is then the rows of one action, which a job runs like any other.
#pragma once

#include <QString>
#include <QVector>
#include <memory>

#include "host/ActionItem.h"
#include "host/TableSource.h"

namespace extraio {

class FieldListTable {
 public:
  // Runs the fieldInfo action (not owned) and adds its rows after the name `file`, at most `limit`
  // of them (below 0: all); true when the run failed (the action has logged why, and its rows so
  // far are kept).
  bool add(ActionItem* fieldInfoAction, const QString& file, long long limit = -1);

  // An action whose rows are the table's, in the order the files were added (the caller owns it).
  // Its columns are File alone when no run gave columns.
  ActionItem* makeAction();

 private:
  class KeepRows;
  std::unique_ptr<TableSource> table;
  QVector<QString> names;  // the table's columns, once a run gave them
  QVector<MetaInfo> metas;
};

}  // namespace extraio

// ParquetOutput: `--format parquet`, each input's rows written into a Parquet file of its own
// (ParquetFileTarget). The files are opened as their runs start and completed as they end.
#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "cli/outputs/ParquetFileTarget.h"
#include "cli/outputs/TableOutput.h"

namespace extraio {

class ParquetOutput : public TableOutput {
 public:
  explicit ParquetOutput(const TableOutputSettings& settings) : settings(settings) {}

  bool attach(const QStringList& inputs, std::vector<RowTarget*>* targets) override;
  using TableOutput::attach;
  bool close() override { return false; }  // each file is closed by its target

 private:
  TableOutputSettings settings;
  std::vector<std::unique_ptr<ParquetFileTarget>> files;
};

}  // namespace extraio

// ParquetOutput: one file target per input, with the writer's options from the settings.
#include "cli/outputs/ParquetOutput.h"

#include "cli/outputs/parquet/Compression.h"

#include "cli/process/Messages.h"

namespace extraio {

namespace {
const int64_t rowGroupRows = 122880;
}  // namespace

bool ParquetOutput::attach(const QStringList& inputs, std::vector<RowTarget*>* targets) {
  ParquetTargetSettings target;
  if (!parquet::codecFromName(settings.codec.isEmpty() ? "zstd" : settings.codec.toStdString(), &target.writer.codec)) {
    printMessage(QString("unknown compression '%1'").arg(settings.codec));
    return true;
  }
  target.writer.threads = settings.threads < 1 ? 1 : settings.threads;
  // Row groups of DuckDB's own size: full ones are encoded on the other threads while the next one
  // fills, readers split their work by them, and memory stays some 20 MB a row group. The size
  // never depends on the threads, so neither do the bytes.
  target.writer.rowGroupRows = rowGroupRows;
  target.geoJson = settings.geoJson;
  target.geometry = settings.geometry;
  for (int i = 0; i < inputs.size() && i < settings.files.size(); ++i) {
    target.path = settings.files[i];
    if (inputs.size() > 1) target.messageName = inputs[i] == QLatin1String("-") ? QStringLiteral("stdin") : inputs[i];
    files.emplace_back(new ParquetFileTarget(target));
    targets->push_back(files.back().get());
  }
  return false;
}

}  // namespace extraio

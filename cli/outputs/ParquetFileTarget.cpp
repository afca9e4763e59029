// ParquetFileTarget: the file's start (columns, geometry columns, writer), rows copied into
// batches, filled batches placed in order with their warnings, the metadata and the file's end.
#include "cli/outputs/ParquetFileTarget.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <new>
#include <system_error>

#include "cli/process/Messages.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// Writes one input's rows as one Parquet file, row group by row group. takeRow starts the file on
// the first row and copies cells into the current batch; send has a full batch filled slice by
// slice, here or on worker threads. placeReady collects the results oldest first and place hands
// them to the writer, so the workers never touch the writer, the warned flags or the geometry
// data. finish drains the rest, adds the metadata and keeps or drops the file. Once broken is set,
// takeRow takes no more rows and finish discards the output.
const char recordInfoKey[] = "extraio:RecordInfo";
const size_t warningTextLimit = 60;  // bytes of a value quoted in a warning

}  // namespace

ParquetFileTarget::ParquetFileTarget(ParquetTargetSettings settings) : settings(std::move(settings)) {}

// The constant true lets a failing caller report and return in one statement; place ignores it,
// since a warning does not fail the file.
bool ParquetFileTarget::report(const QString& text) {
  printMessage(settings.messageName.isEmpty() ? text : settings.messageName + ": " + text);
  return true;
}

// The WKB columns in GeoParquet's metadata, the primary one (--geometry, else the first) first.
bool ParquetFileTarget::planGeometry() {
  geoIndex.assign(columns.size(), -1);
  QStringList wkbNames;
  int primary = -1;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].form != ParquetForm::Wkb) continue;
    const QString name = QString::fromStdString(columns[c].def.name);
    wkbNames.append(name);
    if (primary < 0 && (settings.geometry.isEmpty() || name == settings.geometry)) primary = static_cast<int>(c);
  }
  if (!settings.geometry.isEmpty() && primary < 0) {
    if (wkbNames.isEmpty())
      return report(QString("--geometry names '%1', but no SpatialObj field is written as WKB here%2")
                        .arg(settings.geometry, settings.geoJson ? " (--geojson writes them as text)" : ""));
    return report(QString("--geometry names '%1', which is not a SpatialObj field (the SpatialObj fields are: %2)")
                      .arg(settings.geometry, wkbNames.join(QStringLiteral(", "))));
  }
  // Having no WKB column is no error: geo stays empty and finish then writes no "geo" key.
  if (primary < 0) return false;
  int next = 0;
  // The indices must follow the order of the addColumn calls, because place passes them to
  // geo.noteType. With WKB columns 1, 4 and 6 and 4 as the primary one, they get 1, 0 and 2.
  geo.addColumn(columns[static_cast<size_t>(primary)].def.name);
  geoIndex[static_cast<size_t>(primary)] = next++;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].form != ParquetForm::Wkb || static_cast<int>(c) == primary) continue;
    geo.addColumn(columns[c].def.name);
    geoIndex[c] = next++;
  }
  return false;
}

// started is set before anything can fail, so a failed start is not tried again. The columns and
// --geometry are checked before the file is opened, so a wrong name creates no output.
bool ParquetFileTarget::start(const OneRow& row) {
  started = true;
  columns = parquetColumns(row, kinds, settings.geoJson);
  if (columns.empty()) return report(QString("no columns to write to '%1' (a Parquet file needs one)").arg(settings.path));
  if (planGeometry()) return true;
  warned.assign(columns.size(), 0);
  // The plan is completed in this method and only read afterwards, which lets the workers share it
  // without a lock.
  plan.columns = columns;
  plan.geoIndex = geoIndex;
  plan.geoColumns = static_cast<size_t>(std::count_if(geoIndex.begin(), geoIndex.end(), [](int i) { return i >= 0; }));
  // A row group's columns are filled by up to 4 threads (each walks the whole batch), and as
  // many row groups at once as keep the threads busy.
  const int threads = std::max(1, settings.writer.threads);
  plan.slices = columnSlices(columns, threads <= 1 ? 1 : std::min(threads, 4));
  // 16 threads with 4 slices allow 4 pending row groups; 4 threads with 4 slices would give 1, so
  // the minimum of 2 applies.
  pendingLimit = std::max<size_t>(2, static_cast<size_t>(threads) / plan.slices.size());
  if (out.open(settings.path)) return report(out.error());
  std::vector<parquet::ColumnDef> defs;
  for (const ParquetColumn& c : columns) defs.push_back(c.def);
  writer.reset(new parquet::ParquetWriter(settings.writer));
  if (!writer->begin(out.file(), defs)) {
    report(QString("Could not write %1: %2").arg(out.name(), QString::fromStdString(writer->error())));
    // The writer goes before the file it writes to is closed, and a null writer also sends finish
    // down its failure path.
    writer.reset();
    out.close(false);
    return true;
  }
  plan.encode = writer->encodeSettings();
  return false;
}

// Also catches what a worker threw, since the future's get throws it again on this thread. A body
// that returns true has already reported its fault and set broken through writeFailed.
template <typename Body>
bool ParquetFileTarget::guarded(Body body) {
  QString fault;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    fault = QStringLiteral("out of memory");
  } catch (const std::system_error& e) {
    fault = QString("could not start a thread: %1").arg(e.what());
  }
  broken = true;
  return report(QString("Could not write %1: %2").arg(out.name(), fault));
}

bool ParquetFileTarget::writeFailed() {
  broken = true;
  return report(QString("Could not write %1: %2").arg(out.name(), QString::fromStdString(writer->error())));
}

// One row group from its slices: the chunks in column order, then the warnings in record order
// (a record's in column order), the geometry types, and the group placed in the file.
bool ParquetFileTarget::place(int rows, std::vector<FilledColumns> filled) {
  parquet::EncodedRowGroup group;
  group.rows = rows;
  SliceBuffers emptied;
  for (FilledColumns& part : filled) emptied.push_back(std::move(part.buffers));
  // The emptied buffers go back for a later send, still grouped by slice.
  spareBuffers.push_back(std::move(emptied));
  group.chunks.resize(columns.size());
  std::vector<ParquetWarning> warnings;
  for (size_t s = 0; s < filled.size(); ++s) {
    parquet::EncodedRowGroup& part = filled[s].chunks;
    if (group.error.empty()) group.error = part.error;
    // Turns a position in the slice back into a column of the file: for a slice of columns 1 and
    // 4, its second chunk goes to column 4.
    for (size_t k = 0; k < part.chunks.size() && k < plan.slices[s].size(); ++k)
      group.chunks[static_cast<size_t>(plan.slices[s][k])] = std::move(part.chunks[k]);
    warnings.insert(warnings.end(), filled[s].warnings.begin(), filled[s].warnings.end());
    for (size_t g = 0; g < filled[s].geoTypes.size(); ++g)
      for (const std::string& type : filled[s].geoTypes[g]) geo.noteType(g, type);
  }
  // The slices deliver their warnings one after another; unsorted, the order of the messages would
  // depend on the number of threads.
  std::sort(warnings.begin(), warnings.end(), [](const ParquetWarning& a, const ParquetWarning& b) {
    return a.record != b.record ? a.record < b.record : a.column < b.column;
  });
  for (const ParquetWarning& w : warnings) {
    // ParquetGroupFill keeps its own flags for one batch only, so a column can come up again with
    // each row group; these flags last for the whole file.
    if (warned[static_cast<size_t>(w.column)]) continue;
    warned[static_cast<size_t>(w.column)] = 1;
    QString shown = QString::fromUtf8(w.value.data(), static_cast<int>(std::min(w.value.size(), warningTextLimit)));
    if (w.value.size() > warningTextLimit) shown += QStringLiteral("...");
    report(QString("column '%1', record %2: '%3' %4; written as null (and so is any later such value of this column)")
               .arg(QString::fromStdString(columns[static_cast<size_t>(w.column)].def.name))
               .arg(w.record)
               .arg(shown, QString::fromStdString(w.fault)));
  }
  if (!writer->placeRowGroup(std::move(group))) return writeFailed();
  return false;
}

// Only the front batch is ever taken, so one that is done early waits for those before it. Beyond
// keep this blocks; below it, only finished batches are placed. With keep 0 it waits for all of
// them.
bool ParquetFileTarget::placeReady(size_t keep) {
  const auto ready = [](Pending& p) {
    for (std::future<FilledColumns>& f : p.slices)
      if (f.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    return true;
  };
  while (pending.size() > keep || (!pending.empty() && ready(pending.front()))) {
    Pending done = std::move(pending.front());
    pending.pop_front();
    std::vector<FilledColumns> filled;
    for (std::future<FilledColumns>& f : done.slices) filled.push_back(f.get());
    const int rows = done.batch->rows();
    // The batch can be reused only now, as the workers read its cells until their futures are
    // done.
    spare.push_back(std::move(done.batch));
    if (place(rows, std::move(filled))) return true;
  }
  return false;
}

// Hands the full batch to one thread per slice of the columns (or fills it here, with one thread).
bool ParquetFileTarget::send() {
  std::unique_ptr<RowBatch> batch = std::move(current);
  batch->seal();
  // The next batch keeps its texts in words when this one's were short on the whole.
  wordTexts = batch->meanTextBytes() <= shortTextBytes;
  SliceBuffers buffers;
  if (!spareBuffers.empty()) {
    buffers = std::move(spareBuffers.back());
    spareBuffers.pop_back();
  } else {
    std::vector<parquet::ColumnBuffer> all = writer->rowGroupBuffers();
    buffers.resize(plan.slices.size());
    for (size_t s = 0; s < plan.slices.size(); ++s)
      for (int c : plan.slices[s]) buffers[s].push_back(std::move(all[static_cast<size_t>(c)]));
  }
  if (settings.writer.threads <= 1) {
    std::vector<FilledColumns> filled;
    for (size_t s = 0; s < plan.slices.size(); ++s) filled.push_back(ParquetGroupFill(plan, s, std::move(buffers[s])).run(*batch));
    const int rows = batch->rows();
    spare.push_back(std::move(batch));
    return place(rows, std::move(filled));
  }
  Pending job;
  job.batch = std::move(batch);
  // The batch itself stays where it is when job is moved into pending, so this pointer remains
  // valid for the workers.
  const RowBatch* rows = job.batch.get();
  // The async policy is needed: a deferred task would never show as ready in placeReady and would
  // only run inside get. If a thread cannot be started, destroying job waits for the slices
  // already running before it frees their batch.
  for (size_t s = 0; s < plan.slices.size(); ++s)
    job.slices.push_back(std::async(std::launch::async, [this, rows, s, b = std::move(buffers[s])]() mutable {
      return ParquetGroupFill(plan, s, std::move(b)).run(*rows);
    }));
  pending.push_back(std::move(job));
  return placeReady(pendingLimit);
}

bool ParquetFileTarget::takeRow(const OneRow& row) {
  if (!started && start(row)) broken = true;
  if (broken) return true;
  return guarded([&] {
    // A batch has a single layout, so rows with another column count end the current row group
    // early, and the old rows are sent first.
    if (!layout || row.numberOfColumns != layout->columns.numberOfColumns) {
      if (current && current->rows() > 0 && send()) return true;
      layout = std::make_shared<const ColumnLayout>(row);
      wordTexts = true;
      // Only an empty batch can still be here, because send moves current away.
      if (current) current->reset(layout, record, wordTexts);
    }
    if (!current) {
      if (spare.empty()) spare.emplace_back(new RowBatch);
      current = std::move(spare.back());
      spare.pop_back();
      current->reset(layout, record, wordTexts);
    }
    // Raised after reset got the count of earlier rows; ParquetGroupFill likewise counts up before
    // each row, so records in warnings start at 1.
    ++record;
    // A row group ends at rowGroupRows rows, or once its cells' copies take rowGroupBytes.
    const int fullRows = static_cast<int>(std::min<int64_t>(settings.writer.rowGroupRows, INT_MAX));
    if (current->add(row, static_cast<size_t>(settings.writer.rowGroupBytes), fullRows)) return send();
    return false;
  });
}

// Sends the last batch and places every pending one; true when the file failed.
bool ParquetFileTarget::flushBatches() {
  return guarded([&] {
    // An empty batch is skipped, so no row group of zero rows is written.
    if (current && current->rows() > 0 && send()) return true;
    return placeReady(0);
  });
}

bool ParquetFileTarget::finish(bool runFailed, const OneRow& outputRow) {
  if (!started) {
    if (runFailed) return false;  // nothing was written, nothing is left
    // A successful run of no rows still gets a file with its columns, taken from the output row.
    if (start(outputRow)) broken = true;
  }
  if (!broken && writer && flushBatches()) broken = true;
  if (broken || !writer) {
    // Clearing waits for running workers, as a future from std::async blocks in its destructor;
    // the writer and the file go only after that.
    pending.clear();
    writer.reset();
    out.close(false);
    return true;
  }
  // A failed run that wrote rows is still finished in full, since a Parquet file cannot be read
  // without its footer.
  const bool keep = !runFailed || record > 0;
  if (keep) {
    // The geometry types are complete only after the last batch is placed, and the key-values
    // belong to the footer, so both come between flushBatches and the writer's finish.
    if (!geo.empty()) writer->addKeyValue("geo", geo.json());
    if (kinds) writer->addKeyValue(recordInfoKey, recordInfoXml(*kinds));
    if (!writer->finish()) {
      report(QString("Could not write %1: %2").arg(out.name(), QString::fromStdString(writer->error())));
      writer.reset();
      out.close(false);
      return true;
    }
  }
  writer.reset();
  if (out.close(keep)) return report(out.error());
  return false;
}

}  // namespace extraio

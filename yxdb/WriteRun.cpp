// The run of WriteAlteryx: the first call plans the fields from recordInfo or from the first
// input row's columns and opens the temporary file; then each input row becomes one record and is
// handed on unchanged; the end of the input completes the file and ends the run.
#include "yxdb/WriteRun.h"

#include <cstdint>
#include <cstring>

#include "cells/OutOfMemory.h"
#include "host/HostUtil.h"
#include "host/MainUI.h"
#include "host/OneRow.h"
#include "yxdb/FieldEncoders.h"
#include "yxdb/WriteAlteryx.h"

namespace {

// The failure of the run: nothing of the file is kept, the target stays as it was.
bool failWrite(WriteAlteryx* action) {
  action->output.abandon();
  action->runStatus->statusCode = 5;
  action->errorFlag = true;
  return true;
}

bool failWrite(WriteAlteryx* action, const QString& message) {
  MainUI::addLog(1, message);
  return failWrite(action);
}

bool finishFile(WriteAlteryx* action) {
  QString error;
  if (!action->output.finish(&error)) return failWrite(action, error);
  return true;
}

// The cell as a value, read as the host's readCell reads it; inline, as it runs for every cell.
inline CellValue cellValue(const unsigned char* cell, MetaTypeColumn meta) {
  CellValue value{CellKind::Missing, 0.0, 0, nullptr, 0};
  if (!cell) return value;
  if (meta == MetaNumber) {
    uint64_t bits;
    std::memcpy(&bits, cell, 8);
    if (bits == ~uint64_t(0)) return value;
    value.kind = CellKind::Number;
    std::memcpy(&value.number, cell, 8);
  } else if (meta == MetaKey) {
    std::memcpy(&value.key, cell, 4);
    if (value.key != 0xFFFFFFFFu) value.kind = CellKind::Key;
  } else {
    int count = cell[0] & 0x7F;
    int prefix = 1;
    if (!(cell[0] & 0x80)) {
      while (prefix < 4) {
        const unsigned char b = cell[prefix];
        count |= (b & 0x7F) << (7 * prefix);
        ++prefix;
        if (b & 0x80) break;
      }
    }
    if (count == 0) return value;
    value.kind = CellKind::Text;
    value.units = cell + prefix;
    value.length = count - 1;
  }
  return value;
}

// Encodes the row into the record, appends it to the file and hands the row on.
bool writeRow(WriteAlteryx* action, const OneRow* row) {
  OneRow* out = action->getOutputRowForOutputPin(0);
  if (row->numberOfColumns != out->numberOfColumns)
    return failWrite(action, QStringLiteral("Error: the input's columns changed at line %1").arg(action->rowsWritten));
  const WritePlan& plan = action->plan;
  RecordBytes& record = action->record;
  record.size = size_t(plan.fixedSize) + (plan.hasVarData ? 4 : 0);
  for (const WriteField& field : plan.fields) {
    const CellValue value = cellValue(row->allCol[field.column], field.meta.metaType);
    if (field.encode(action, field, value, &record)) return failWrite(action);
  }
  if (plan.hasVarData) {
    const int32_t v = int32_t(record.size - size_t(plan.fixedSize) - 4);
    std::memcpy(record.data + plan.fixedSize, &v, 4);
  }
  QString error;
  if (!action->output.addRecord(record.data, record.size, &error)) return failWrite(action, error);
  std::memcpy(out->getAllColForWrite(), row->allCol, sizeof(unsigned char*) * size_t(row->numberOfColumns));
  action->setRowReadyForOutput(0);
  ++action->rowsWritten;
  return false;
}

}  // namespace

bool runWriteSetup(ActionItem* item) {
  WriteAlteryx* action = static_cast<WriteAlteryx*>(item);
  action->rowsWritten = 0;
  if (action->fileName.isEmpty()) return failWrite(action, QStringLiteral("No YXDB File to write?"));
  const QString path = expandFile(action->fileName);
  const OneRow* row = action->getNextRowFromInPin(0);

  QString error;
  WritePlan& plan = action->plan;
  if (!action->recordInfo.isEmpty()) {
    if (!planFromRecordInfo(action->recordInfo, &plan, &error)) return failWrite(action, error);
    if (row && !bindColumns(*row, &plan, &error)) return failWrite(action, error);
  } else {
    if (!row)
      return failWrite(action, QStringLiteral("No input row for file '%1': without recordInfo its fields are unknown").arg(path));
    if (!planFromColumns(*row, &plan, &error)) return failWrite(action, error);
  }
  action->record.size = 0;
  if (!action->record.reserve(size_t(plan.fixedSize) + 4)) {
    logOutOfMemory(0);
    return failWrite(action);
  }
  if (!action->output.open(path, action->compress, metadataText(plan), &error)) return failWrite(action, error);
  if (!row) return finishFile(action);
  action->getOutputRowForOutputPin(0)->copyFrom(row);
  action->runFunction = runWriteRow;
  return writeRow(action, row);
}

bool runWriteRow(ActionItem* item) {
  WriteAlteryx* action = static_cast<WriteAlteryx*>(item);
  const OneRow* row = action->getNextRowFromInPin(0);
  if (!row) return finishFile(action);
  return writeRow(action, row);
}

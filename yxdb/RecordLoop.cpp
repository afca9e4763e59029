// The run of ReadAlteryx: runSetup opens the file and prepares everything once (or hands a
// fieldInfo run to its field rows, FieldList.h), runRecord emits one record per call. The record
// step makes one record's bytes available, decodes its columns from the last to the first and
// hands the row over.
#include "yxdb/RecordLoop.h"

#include <QString>
#include <QVector>
#include <climits>
#include <cstdint>
#include <cstring>

#include "host/HostUtil.h"
#include "host/MainUI.h"
#include "yxdb/BlockReadAhead.h"
#include "yxdb/BlockStream.h"
#include "yxdb/FieldList.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/Schema.h"

bool failRun(ReadAlteryx* action, const QString& message) {
  MainUI::addLog(1, message);
  action->runStatus->statusCode = 5;
  action->errorFlag = true;
  return true;
}

namespace {

// One record: false when its row has been handed over, true when the run failed.
bool recordStep(ReadAlteryx* action) {
  const int fixed = action->fixedSize;
  int64_t length = fixed;
  if (!action->hasVarData) {
    if (action->dataEnd - action->recordStart < fixed && fillBuffer(action, fixed)) return true;
  } else {
    // The fixed part and the 4-byte length V of the variable part, then the V bytes.
    if (action->dataEnd - action->recordStart < int64_t(fixed) + 4 && fillBuffer(action, fixed + 4))
      return true;
    int32_t variable;
    std::memcpy(&variable, action->recordStart + fixed, 4);
    length = int64_t(fixed) + 4 + variable;
    if (variable < 0 || length > INT_MAX) {
      return failRun(action,
                     QStringLiteral("Error: invalid variable-length data size (%1) at line %2")
                         .arg(variable)
                         .arg(action->recordsRead));
    }
    if (action->dataEnd - action->recordStart < length &&
        fillBuffer(action, static_cast<int>(length)))
      return true;
  }
  action->recordEnd = action->recordStart + length;

  action->rowBuffer.reset();
  unsigned char** cells = action->getOutputRowForOutputPin(0)->getAllColForWrite();
  const FieldDecoder* decoders = action->decoders.constData();
  const int* offsets = action->fieldOffsets;
  const unsigned char* record = action->recordStart;
  for (int i = action->fieldCount - 1; i >= 0; --i) {
    if (decoders[i](action, cells, record + offsets[i], i)) {
      // The decoder has logged why.
      action->runStatus->statusCode = 5;
      action->errorFlag = true;
      return true;
    }
  }
  ++action->recordsRead;
  action->recordStart = action->recordEnd;
  action->setRowReadyForOutput(0);
  return false;
}

}  // namespace

bool runSetup(ActionItem* item) {
  ReadAlteryx* action = static_cast<ReadAlteryx*>(item);
  OneRow* row = action->getOutputRowForOutputPin(0);
  if (action->fileName.isEmpty()) return failRun(action, QStringLiteral("No YXDB File to read?"));

  const QString path = expandFile(action->fileName);
  delete action->blockReadAhead;  // of a run that was not cleaned up
  action->blockReadAhead = nullptr;
  action->yxdbFile.close();
  action->yxdbFile.setFileName(path);
  if (!action->yxdbFile.open(QIODevice::ReadOnly))
    return failRun(action, QStringLiteral("Could not open file '%1'").arg(path));

  {
    QVector<unsigned short> metadata;
    if (readHeaderAndMetadata(action, &metadata)) return true;
    if (action->fieldInfo) {
      // The field rows need no block: no buffers are set up.
      if (buildFieldList(action, metadata.constData(), row)) return true;
      action->runFunction = runFieldRow;
      return runFieldRow(action);
    }
    if (buildSchema(action, metadata.constData(), row)) return true;
  }

  action->recordsRead = 0;
  if (setUpBuffers(action)) return true;
  action->runFunction = runRecord;
  if (action->recordsRead == action->recordCount) {
    action->cleanUp();
    return true;
  }
  return recordStep(action);
}

bool runRecord(ActionItem* item) {
  ReadAlteryx* action = static_cast<ReadAlteryx*>(item);
  if (action->recordsRead == action->recordCount) {
    action->cleanUp();
    return true;
  }
  return recordStep(action);
}

// The run over either layout: runOpen chooses by the file's title; the e2 run reads the header,
// the field list and the footer, builds the classic schema of the field list and the e2 columns,
// and then emits one record per call from the block stream.
#include "yxdb/E2Run.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <new>

#include "host/HostUtil.h"
#include "yxdb/BlockStream.h"
#include "yxdb/E2Reader.h"
#include "yxdb/E2Values.h"
#include "yxdb/FieldList.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/RecordLoop.h"
#include "yxdb/Schema.h"

namespace {

bool failWithPath(ReadAlteryx* action, const char* format) {
  return failRun(action, QString::fromLatin1(format).arg(action->yxdbFile.fileName()));
}

bool readExactly(QFile& file, unsigned char* to, int64_t n) {
  return file.read(reinterpret_cast<char*>(to), n) == n;
}

// The footer, when the file's last bytes have its form; an invalid one otherwise.
E2Footer readFooter(QFile& file, int64_t fileSize, int64_t streamStart) {
  unsigned char last[28];
  if (fileSize - streamStart < 1 + 28 || !file.seek(fileSize - 28) || !readExactly(file, last, 28)) return E2Footer();
  const int64_t blocks = e2FooterBlockCount(last, fileSize, streamStart);
  if (blocks < 0) return E2Footer();
  const int64_t size = e2FooterSize(blocks);
  QByteArray bytes(int(size), Qt::Uninitialized);
  unsigned char* at = reinterpret_cast<unsigned char*>(bytes.data());
  if (!file.seek(fileSize - size) || !readExactly(file, at, size)) return E2Footer();
  return e2ParseFooter(at, blocks, fileSize - size);
}

// Header, field list and footer. Sets recordCount (-1 without a sound footer) and fills
// metadata with the field list's UTF-16 text and a terminating zero. True after failing the run.
bool readE2Start(ReadAlteryx* action, E2Reader* r, QVector<unsigned short>* metadata) {
  QFile& file = action->yxdbFile;
  r->fileSize = file.size();
  unsigned char header[e2HeaderSize];
  const qint64 got = file.read(reinterpret_cast<char*>(header), e2HeaderSize);
  // The version is named whenever its words are there, before the rest of the header is missed.
  if (got >= 72 && (e2Load32(header + 64) != e2VersionWord1 || e2Load32(header + 68) != e2VersionWord2))
    return failWithPath(action, "File '%1' is in a version of the e2 .yxdb layout that this reader does not read");
  if (got != e2HeaderSize) return failWithPath(action, "Cannot read header of file '%1'");
  const uint32_t length = e2Load32(header + 96);
  if (int64_t(length) > r->fileSize - e2HeaderSize || int64_t(length) > maxMetadataBytes)
    return failWithPath(action, "Cannot read metadata of file '%1'");
  QByteArray text(int(length), Qt::Uninitialized);
  if (!readExactly(file, reinterpret_cast<unsigned char*>(text.data()), length))
    return failWithPath(action, "Cannot read metadata of file '%1'");
  const QString xml = QString::fromUtf8(text);
  metadata->resize(xml.size() + 1);
  std::copy(xml.utf16(), xml.utf16() + xml.size(), metadata->begin());
  (*metadata)[xml.size()] = 0;

  r->streamPos = e2HeaderSize + int64_t(length);
  r->footer = readFooter(file, r->fileSize, r->streamPos);
  action->recordCount = r->footer.valid ? r->footer.records : -1;
  return false;
}

bool runE2Setup(ReadAlteryx* action, const QString& path) {
  OneRow* row = action->getOutputRowForOutputPin(0);
  action->yxdbFile.close();
  action->yxdbFile.setFileName(path);
  if (!action->yxdbFile.open(QIODevice::ReadOnly))
    return failRun(action, QStringLiteral("Could not open file '%1'").arg(path));
  deleteE2Reader(action);
  E2Reader* r = new (std::nothrow) E2Reader;
  if (!r) return failRun(action, QStringLiteral(".yxdb File Structure Error (block too large)"));
  action->e2Reader = r;

  QVector<unsigned short> metadata;
  if (readE2Start(action, r, &metadata)) return true;
  if (action->fieldInfo) {
    deleteE2Reader(action);
    if (buildFieldList(action, metadata.constData(), row)) return true;
    action->runFunction = runFieldRow;
    return runFieldRow(action);
  }
  if (buildSchema(action, metadata.constData(), row) || e2BuildColumns(action, r, metadata.constData())) return true;
  action->recordsRead = 0;
  action->runFunction = runE2Record;
  return runE2Record(action);
}

bool recordFault(ReadAlteryx* action, const char* what) {
  return failRun(action, QStringLiteral("Cannot read record %1 of e2 file '%2': %3")
                             .arg(static_cast<qlonglong>(action->recordsRead))
                             .arg(action->yxdbFile.fileName(), QLatin1String(what)));
}

}  // namespace

bool runOpen(ActionItem* item) {
  ReadAlteryx* action = static_cast<ReadAlteryx*>(item);
  if (!action->fileName.isEmpty()) {
    const QString path = expandFile(action->fileName);
    QFile probe(path);
    if (probe.open(QIODevice::ReadOnly) && probe.read(e2FileTitleLength) == QByteArray(e2FileTitle)) {
      probe.close();
      return runE2Setup(action, path);
    }
  }
  return runSetup(item);
}

bool runE2Record(ActionItem* item) {
  ReadAlteryx* action = static_cast<ReadAlteryx*>(item);
  E2Reader* r = action->e2Reader;
  if (!r) return true;
  switch (e2NextBlock(action, r)) {
    case E2Next::End:
      action->cleanUp();
      return true;
    case E2Next::Failed:
      return true;
    case E2Next::Records:
      break;
  }
  const uint64_t room = uint64_t(r->end - r->next);
  if (room < 4) return recordFault(action, "its size passes the end of its block");
  const uint32_t size = e2Load32(r->next) & 0x7FFFFFFFu;
  if (size > room - 4) return recordFault(action, "its size passes the end of its block");
  const unsigned char* record = r->next + 4;
  r->next = record + size;
  --r->recordsLeft;

  action->rowBuffer.reset();
  unsigned char** cells = action->getOutputRowForOutputPin(0)->getAllColForWrite();
  if (e2DecodeRecord(action, r, cells, record, record + size)) {
    action->runStatus->statusCode = 5;
    action->errorFlag = true;
    return true;
  }
  ++action->recordsRead;
  action->setRowReadyForOutput(0);
  return false;
}

float e2Completion(const ReadAlteryx* action) {
  const E2Reader* r = action->e2Reader;
  if (action->recordCount == 0) return 1.0f;
  if (action->recordCount > 0)
    return static_cast<float>(static_cast<double>(action->recordsRead) / static_cast<double>(action->recordCount));
  if (r->fileSize <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(r->streamPos) / static_cast<double>(r->fileSize));
}

void deleteE2Reader(ReadAlteryx* action) {
  delete action->e2Reader;
  action->e2Reader = nullptr;
}

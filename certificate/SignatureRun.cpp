// The run of SignatureCrypto: the first call finds the PEM column and builds the output columns of
// the mode, then one input row per call becomes one output row, the input cells passed on by
// pointer and the added cells filled from the PEM text through libcrypto.
#include "certificate/SignatureRun.h"

#include <cstring>
#include <ctime>
#include <memory>

#include "cells/CellImages.h"
#include "cells/OutOfMemory.h"
#include "certificate/AuditFields.h"
#include "certificate/CertificateFacts.h"
#include "certificate/CertificateFields.h"
#include "certificate/LibCrypto.h"
#include "certificate/SignatureCrypto.h"
#include "certificate/TrustStore.h"
#include "host/MainUI.h"
#include "host/MetaInfo.h"
#include "host/OneRow.h"

namespace {

const int fieldColumns = 9;
const int allFieldColumns = 16;

int certificateColumns(const SignatureCrypto* action) {
  return action->extractExtension ? allFieldColumns : fieldColumns;
}

bool failRun(SignatureCrypto* action, const QString& message) {
  MainUI::addLog(1, message);
  action->runStatus->statusCode = 5;
  action->errorFlag = true;
  return true;
}

// The count of a text cell's length prefix (code units + 1; 0 for missing) and the prefix's size.
int readCount(const unsigned char* cell, int& prefixBytes) {
  int count = 0;
  int shift = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char b = cell[i];
    count |= (b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) || i == 3) {
      prefixBytes = i + 1;
      break;
    }
  }
  return count;
}

void setMissing(unsigned char** cells, int count) {
  for (int i = 0; i < count; ++i) cells[i] = staticCell(missingCell);
}

BIO* newPemBio(SignatureCrypto* action, const char* beginLine) {
  BIO* bio = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  if (bio && action->addBE) libCrypto.BIO_puts(bio, beginLine);
  return bio;
}

unsigned char** addedCells(SignatureCrypto* action, const OneRow* row) {
  return action->getOutputRowForOutputPin(0)->getAllColForWrite() + row->numberOfColumns;
}

// The row steps: true when the row's cells could not be had (out of memory).
bool certificateRowStep(SignatureCrypto* action, const OneRow* row) {
  BIO* bio = newPemBio(action, "-----BEGIN CERTIFICATE-----\n");
  unsigned char** cells;
  if (beginSignatureRow(action, row, bio, &cells)) return true;
  if (cells) return fillCertificateCells(action, bio, cells);
  cells = addedCells(action, row);
  setMissing(cells, certificateColumns(action));
  const int facts = action->extraFields ? extraFieldCount : 0;
  if (action->extraFields) setExtraFieldsMissing(cells + certificateColumns(action));
  if (action->audit) setAuditFieldsMissing(*action->audit, cells + certificateColumns(action) + facts);
  return false;
}

bool pkcs7RowStep(SignatureCrypto* action, const OneRow* row) {
  BIO* bio = newPemBio(action, "-----BEGIN PKCS7-----\n");
  unsigned char** cells;
  if (beginSignatureRow(action, row, bio, &cells)) return true;
  if (!cells) {
    action->certificateCount = 0;
    setMissing(addedCells(action, row) + 1, action->nCertif);
    return false;
  }
  return fillPkcs7Cells(action, bio, cells);
}

// One input row through a mode's step: false when its row is out, true when the run failed (the
// row handed over is withdrawn by the host, since the call returns true).
bool signatureRow(SignatureCrypto* action, const OneRow* row,
                  bool (*step)(SignatureCrypto*, const OneRow*)) {
  if (step(action, row)) {
    logOutOfMemory(action->rowsRead);
    action->runStatus->statusCode = 5;
    action->errorFlag = true;
    return true;
  }
  ++action->rowsRead;
  return false;
}

}  // namespace

bool beginSignatureRow(SignatureCrypto* action, const OneRow* row, BIO* bio, unsigned char*** cells) {
  unsigned char** out = action->getOutputRowForOutputPin(0)->getAllColForWrite();
  const int n = row->numberOfColumns;
  std::memcpy(out, row->allCol, sizeof(unsigned char*) * n);
  action->setRowReadyForOutput(0);
  action->rowBuffer.reset();

  const unsigned char* cell = row->allCol[action->pemColumn];
  int prefixBytes = 1;
  int count = cell ? readCount(cell, prefixBytes) : 0;
  *cells = nullptr;
  if (count < 2) {
    if (bio) libCrypto.BIO_free(bio);
    return false;
  }
  *cells = out + n;
  // Without a BIO the text cannot be read: the mode's step marks the row as unreadable.
  if (!bio) return false;

  const int length = count - 1;
  unsigned char* text = action->rowBuffer.alloc(count);
  if (!text) {
    libCrypto.BIO_free(bio);
    return true;
  }
  const unsigned char* units = cell + prefixBytes;
  for (int i = 0; i < length; ++i) text[i] = units[2 * i];
  text[length] = 0;
  libCrypto.BIO_write(bio, text, length);
  return false;
}

namespace {
const int maxCertificateColumns = 1000000;

// Makes the audit run of a certificate-mode run with auditFields: its reference time and trust
// store. False, after the run has been failed with the reason, when either cannot be had.
bool startAudit(SignatureCrypto* action) {
  delete action->audit;
  action->audit = nullptr;
  if (action->job != 0 || !action->auditFields) return true;
  std::unique_ptr<AuditRun> audit(new AuditRun);
  if (action->referenceTime.isEmpty()) {
    audit->referenceTime = static_cast<int64_t>(std::time(nullptr));
  } else if (!parseReferenceTime(action->referenceTime, &audit->referenceTime)) {
    failRun(action, QStringLiteral("Reference time (referenceTime) must be UTC as "
                                   "YYYY-MM-DD HH:MM:SS, not '%1'")
                        .arg(action->referenceTime));
    return false;
  }
  if (!action->trustStore.isEmpty()) {
    QString error;
    audit->trust = TrustStore::open(action->trustStore, &error);
    if (!audit->trust) {
      failRun(action, error);
      return false;
    }
  }
  action->audit = audit.release();
  return true;
}
}  // namespace

bool runSignatureSetup(ActionItem* item) {
  SignatureCrypto* action = static_cast<SignatureCrypto*>(item);
  // PKCS#7 mode needs a count of 0 or more for its columns; certificate mode does not use it.
  if (action->job != 0 && action->nCertif < 0)
    return failRun(action, QStringLiteral("Number of certificates (nCertif) must be 0 or more, not %1")
                               .arg(action->nCertif));
  // One column per certificate: a count beyond any real bundle would only exhaust memory or
  // overflow the column count.
  if (action->job != 0 && action->nCertif > maxCertificateColumns)
    return failRun(action, QStringLiteral("Number of certificates (nCertif) must be at most %1, not %2")
                               .arg(maxCertificateColumns)
                               .arg(action->nCertif));

  if (!startAudit(action)) return true;

  const OneRow* row = action->getNextRowFromInPin(0);
  if (!row) return true;
  action->rowsRead = 0;
  action->pemColumn = row->getIndexOfColumn(action->col);
  if (action->pemColumn < 0) return failRun(action, QStringLiteral("No Column with PEM data?"));
  if (row->getMetaType(action->pemColumn).metaType != MetaText)
    return failRun(action, QStringLiteral("Column with PEM data must be of String type."));

  OneRow* out = action->getOutputRowForOutputPin(0);
  out->copyFrom(row);
  QVector<QString> names = out->getColNamesDeep();
  const int n = names.size();

  if (action->job == 0) {
    const int k = certificateColumns(action);
    const int extra = action->extraFields ? extraFieldCount : 0;
    const int audit = action->audit ? action->audit->columnCount() : 0;
    out->setNumberOfColumns(n + k + extra + audit);
    names.resize(n + k + extra + audit);
    for (int i = 0; i < k; ++i)
      names[n + i] = action->prefix + QLatin1String(certificateFieldNames[i]);
    for (int i = 0; i < extra; ++i) {
      names[n + k + i] = action->prefix + QLatin1String(extraFieldNames[i]);
      if (extraFieldTypes[i] != MetaText) out->setMetaType(n + k + i, MetaInfo(extraFieldTypes[i], -1));
    }
    for (int i = 0; i < audit; ++i) {
      const int field = action->audit->field(i);
      const int column = n + k + extra + i;
      names[column] = action->prefix + QLatin1String(auditFieldNames[field]);
      if (auditFieldTypes[field] != MetaText) out->setMetaType(column, MetaInfo(auditFieldTypes[field], -1));
    }
    out->setColName(names);
    action->runFunction = runCertificateRow;
    return signatureRow(action, row, certificateRowStep);
  }

  const int columns = action->nCertif;
  out->setNumberOfColumns(n + columns + 1);
  names.resize(n + columns + 1);
  names[n] = action->prefix + QLatin1String("NCertificate");
  out->getAllColForWrite()[n] = reinterpret_cast<unsigned char*>(&action->certificateCount);
  out->setMetaType(n, MetaInfo(MetaKey, -1));
  for (int c = 1; c <= columns; ++c)
    names[n + c] = action->prefix + QStringLiteral("Signature_Certificate_%1").arg(c);
  out->setColName(names);
  action->runFunction = runPkcs7Row;
  return signatureRow(action, row, pkcs7RowStep);
}

bool runCertificateRow(ActionItem* item) {
  SignatureCrypto* action = static_cast<SignatureCrypto*>(item);
  const OneRow* row = action->getNextRowFromInPin(0);
  if (!row) return true;
  return signatureRow(action, row, certificateRowStep);
}

bool runPkcs7Row(ActionItem* item) {
  SignatureCrypto* action = static_cast<SignatureCrypto*>(item);
  const OneRow* row = action->getNextRowFromInPin(0);
  if (!row) return true;
  return signatureRow(action, row, pkcs7RowStep);
}

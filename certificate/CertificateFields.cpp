// Certificate mode's step: one PEM certificate read with libcrypto into the Status cell and the
// field cells of a row, the seven extension columns included.
#include "certificate/CertificateFields.h"

#include <openssl/buffer.h>

#include <QtGlobal>
#include <climits>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "certificate/AuditFields.h"
#include "certificate/CertificateFacts.h"
#include "certificate/CertificateText.h"
#include "certificate/LibCrypto.h"
#include "certificate/SignatureCrypto.h"
#include "host/RowBuffer.h"

const char* const certificateFieldNames[16] = {
    "Status",
    "Certificate_Serial_Number",
    "Subject",
    "Issuer",
    "NotBefore",
    "NotAfter",
    "Public_Key",
    "EMail",
    "Purpose",
    "Ext_Basic_Constraints",
    "Ext_Authority_Key_Identifier",
    "Ext_Authority_Information_Access",
    "Ext_Certificate_Policies",
    "Ext_CRL_Distribution_Points",
    "Ext_Subject_Key_Identifier",
    "Subject_Alternative_Name",
};

namespace {

const int fieldCells = 9;      // Status to Purpose
const int extensionCells = 7;  // Ext_Basic_Constraints to Subject_Alternative_Name
const int policyCell = 12;

// An extension's heading in the printed extensions, as X509V3_extensions_print writes it with an
// indent of 0 under its title: a line feed, four blanks, the name, a colon and a blank. "critical"
// follows on the same line for a critical extension; otherwise the line ends there, and the value
// lines below are indented further.
//
// The value starts right after the heading, so a critical one reads "critical, ..." once
// normalised, and a non-critical one at the heading's line end. skipLineEnd starts a non-critical
// value on the line after the heading instead, as Authority Information Access has long done: its
// values come out as they always have, and so an empty one runs on into the next extension.
struct ExtensionHeading {
  int cell;
  const char* text;
  bool skipLineEnd;
};

const ExtensionHeading headings[] = {
    {9, "\n    X509v3 Basic Constraints: ", false},
    {10, "\n    X509v3 Authority Key Identifier: ", false},
    {11, "\n    Authority Information Access: ", true},
    {13, "\n    X509v3 CRL Distribution Points: ", false},
    {14, "\n    X509v3 Subject Key Identifier: ", false},
    {15, "\n    X509v3 Subject Alternative Name: ", false},
};

const char policiesHeading[] = "\n    X509v3 Certificate Policies: ";
const char policyLabel[] = "Policy:";

void setMissing(unsigned char** cells, int from, int to) {
  for (int i = from; i < to; ++i) cells[i] = staticCell(missingCell);
}

// The texts that follow the "Policy:" labels inside the Certificate Policies block, trimmed and
// joined by ","; a critical extension's list is preceded by "critical, ".
unsigned char* policiesCell(RowBuffer* buffer, const QString& text) {
  int i = text.indexOf(QLatin1String(policiesHeading), 0, Qt::CaseSensitive);
  if (i < 0) return staticCell(missingCell);
  const int headingLength = sizeof(policiesHeading) - 1;
  const int valueStart = i + headingLength;
  const bool critical = extensionIsCritical(text, valueStart);
  const int blockEnd = findExtensionEnd(text, valueStart);

  // The joined texts are no longer than the block they come from: each is followed by its line end
  // and preceded by its label, which leaves room for the commas.
  NormalizedCellWriter list(buffer, blockEnd - valueStart, critical ? "critical" : nullptr);
  bool first = true;
  int p = valueStart - 1;
  for (;;) {
    int q = text.indexOf(QLatin1String(policyLabel), p, Qt::CaseSensitive);
    if (q < 0 || q >= blockEnd) break;
    q += sizeof(policyLabel) - 1;
    int r = text.indexOf(QLatin1Char('\n'), q);
    if (r < 0) r = text.length();
    if (!first) list.append(QLatin1Char(','));
    first = false;
    const QStringRef policy = text.midRef(q, r - q).trimmed();
    list.append(policy.constData(), policy.length());
    p = r;
  }
  return list.finish();
}

// The units are written as UTF-16LE bytes straight into the QString's storage.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "QChar storage is taken as UTF-16LE");

// Prints the certificate's extensions into the action's extensionText; false when no memory BIO
// can be had (the text is then empty).
bool printExtensions(SignatureCrypto* action, X509* certificate) {
  QString& text = action->extensionText;
  BIO* bio = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  if (!bio) {
    text.resize(0);
    return false;
  }
  libCrypto.X509V3_extensions_print(bio, "X509v3 extensions",
                                    libCrypto.X509_get0_extensions(certificate), 0, 0);
  BUF_MEM* memory = nullptr;
  libCrypto.BIO_ctrl(bio, BIO_C_GET_BUF_MEM_PTR, 0, &memory);
  // The text is decoded into the action's own buffer: resize keeps the capacity it once had.
  const int length = memory && memory->data && memory->length > 0 && memory->length <= INT_MAX / 2
                         ? static_cast<int>(memory->length)
                         : 0;
  text.resize(length);
  const int units = decodeUtf8Units(reinterpret_cast<const unsigned char*>(memory ? memory->data : nullptr),
                                    length, reinterpret_cast<unsigned char*>(text.data()));
  text.resize(units);
  libCrypto.BIO_free(bio);
  return true;
}

}  // namespace

void extensionCellsFromText(RowBuffer* buffer, const QString& text, unsigned char** cells) {
  for (const ExtensionHeading& heading : headings) {
    // Cells are written in column order; the policy scan has its own rule.
    if (heading.cell == policyCell + 1) cells[policyCell] = policiesCell(buffer, text);
    cells[heading.cell] = extensionValueCell(buffer, text, heading.text, heading.skipLineEnd);
  }
}

bool fillCertificateCells(SignatureCrypto* action, BIO* bio, unsigned char** cells) {
  const int cellCount = fieldCells + (action->extractExtension ? extensionCells : 0);
  X509* certificate = nullptr;
  if (bio) {
    if (action->addBE) libCrypto.BIO_puts(bio, "\n-----END CERTIFICATE-----\n");
    certificate = libCrypto.PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  }
  // The 8-bit copy of the PEM text is no longer needed.
  action->rowBuffer.reset();
  const int factCount = action->extraFields ? extraFieldCount : 0;
  if (!certificate) {
    cells[0] = staticCell(errorCell);
    setMissing(cells, 1, cellCount);
    if (action->extraFields) setExtraFieldsMissing(cells + cellCount);
    if (action->audit) setAuditFieldsMissing(*action->audit, cells + cellCount + factCount);
    if (bio) libCrypto.BIO_free(bio);
    return false;
  }

  RowBuffer* buffer = &action->rowBuffer;
  cells[0] = staticCell(okCell);
  cells[1] = serialHexCell(buffer, certificate);

  BIO* names = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  if (names) libCrypto.X509_NAME_print(names, libCrypto.X509_get_subject_name(certificate), 0);
  cells[2] = textCellFromMemBio(buffer, names);
  names = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  if (names) libCrypto.X509_NAME_print(names, libCrypto.X509_get_issuer_name(certificate), 0);
  cells[3] = textCellFromMemBio(buffer, names);

  cells[4] = dateCellFromAsn1Time(buffer, libCrypto.X509_getm_notBefore(certificate));
  cells[5] = dateCellFromAsn1Time(buffer, libCrypto.X509_getm_notAfter(certificate));
  cells[6] = publicKeyPemCell(buffer, certificate);
  cells[7] = emailListCell(buffer, certificate);
  cells[8] = purposesCell(buffer, certificate);

  const bool extensions = action->extractExtension;
  if (extensions || action->extraFields) {
    if (!printExtensions(action, certificate) && extensions)
      setMissing(cells, fieldCells, fieldCells + extensionCells);
    else if (extensions)
      extensionCellsFromText(buffer, action->extensionText, cells);
  }
  if (action->extraFields)
    fillExtraFieldCells(buffer, certificate, action->extensionText, cells + cellCount);

  if (action->audit) fillAuditCells(*action->audit, buffer, certificate, bio, cells + cellCount + factCount);

  libCrypto.X509_free(certificate);
  libCrypto.BIO_free(bio);
  // A cell routine that the buffer could not serve left a null cell.
  const int allCells =
      cellCount + factCount + (action->audit ? action->audit->columnCount() : 0);
  for (int i = 1; i < allCells; ++i)
    if (!cells[i]) return true;
  return false;
}

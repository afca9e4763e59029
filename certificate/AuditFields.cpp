// The audit fields of a row: the parts (AuditParts.cpp), the validity at the reference time and
// the warnings (AuditChecks.cpp), and the chain's verification (TrustStore.cpp) put together in
// column order.
#include "certificate/AuditFields.h"

#include <cstring>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "certificate/AuditChecks.h"
#include "certificate/AuditParts.h"
#include "certificate/FactCells.h"
#include "certificate/LibCrypto.h"
#include "certificate/TrustStore.h"
#include "host/RowBuffer.h"

// Computes the audit cells of one certificate row. fillAuditCells writes into an array indexed by
// audit column and then copies the columns the run has, so the two verification columns drop out
// when there is no trust store. The alternative names and name attributes are taken before the
// warnings, because they leave run.dnsNames and run.commonNames for those checks. The run's
// reference time serves the validity cells, the verification and the warnings alike.
const char* const auditFieldNames[auditFieldCount] = {
    "SAN_DNS",       "SAN_IP",         "SAN_Email",      "SAN_URI",         "SAN_Count",
    "Subject_CN",    "Subject_O",      "Subject_OU",     "Subject_C",       "Issuer_CN",
    "Issuer_O",      "EC_Curve",       "OCSP_URLs",      "CA_Issuers_URLs", "CRL_URLs",
    "Policy_OIDs",   "SCT_Count",      "Days_To_Expiry", "Expired",         "Not_Yet_Valid",
    "Verify_Status", "Verify_Depth",   "Warnings",
};

// Entry i is the cell type of auditFieldNames[i]. setAuditFieldsMissing picks the missing value
// from it, so a type changed here must match what fillAuditCells writes.
const MetaTypeColumn auditFieldTypes[auditFieldCount] = {
    MetaText, MetaText, MetaText, MetaText,   MetaNumber, MetaText, MetaText, MetaText,
    MetaText, MetaText, MetaText, MetaText,   MetaText,   MetaText, MetaText, MetaText,
    MetaNumber, MetaNumber, MetaKey, MetaKey, MetaText,   MetaNumber, MetaText,
};

namespace {

// Indices into the full array. SanDns, SubjectCn and OcspUrls each start a block that one routine
// fills: 0..4, 5..10 and 12..16. A column inserted inside a block shifts everything after it.
enum Field {
  SanDns = 0,
  SubjectCn = 5,
  EcCurve = 11,
  OcspUrls = 12,
  DaysToExpiry = 17,
  Expired = 18,
  NotYetValid = 19,
  Warnings = 22,
};

// Two digits at text[at], at[at + 1]; -1 when either is no digit.
int twoDigits(const QString& text, int at) {
  // The caller must have checked that at + 1 lies within the text. Only the ASCII digits pass.
  const ushort a = text[at].unicode(), b = text[at + 1].unicode();
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The certificates after the first in the BIO, for the verification; null when there are none
// or the stack cannot be had.
STACK_OF(X509)* followingCertificates(BIO* rest) {
  const LibCryptoAuditTable& a = libCryptoAudit;
  if (!rest || !a.OPENSSL_sk_new_null || !a.OPENSSL_sk_push || !a.OPENSSL_sk_free) return nullptr;
  OPENSSL_STACK* stack = nullptr;
  // Reads on from where the row's own certificate ended and stops at the first read that yields
  // none. The stack is made with the first certificate, so null means nothing was found.
  while (X509* next = libCrypto.PEM_read_bio_X509(rest, nullptr, nullptr, nullptr)) {
    if (!stack) stack = a.OPENSSL_sk_new_null();
    // A certificate that was not pushed has no other owner and is freed here; those already pushed
    // are still returned.
    if (!stack || a.OPENSSL_sk_push(stack, next) <= 0) {
      libCrypto.X509_free(next);
      break;
    }
  }
  return reinterpret_cast<STACK_OF(X509)*>(stack);
}

void freeCertificates(STACK_OF(X509)* list) {
  if (!list) return;
  const OPENSSL_STACK* stack = reinterpret_cast<const OPENSSL_STACK*>(list);
  const int n = libCrypto.OPENSSL_sk_num(stack);
  for (int i = 0; i < n; ++i) libCrypto.X509_free(static_cast<X509*>(libCrypto.OPENSSL_sk_value(stack, i)));
  // OPENSSL_sk_free releases the stack but not its elements, hence the loop before it.
  // followingCertificates makes no stack unless this function is loaded.
  libCryptoAudit.OPENSSL_sk_free(reinterpret_cast<OPENSSL_STACK*>(list));
}

void verifyCells(AuditRun& run, RowBuffer* buffer, X509* certificate, BIO* rest,
                 unsigned char** all) {
  // Set first, so both cells stay missing when verify gives no result.
  all[verifyStatusField] = staticCell(missingCell);
  all[verifyDepthField] = staticCell(missingNumberCell);
  STACK_OF(X509)* untrusted = followingCertificates(rest);
  const char* status = nullptr;
  int depth = 0;
  if (run.trust->verify(certificate, untrusted, run.referenceTime, &status, &depth)) {
    all[verifyStatusField] = textCellFromLatin1(
        buffer, reinterpret_cast<const unsigned char*>(status), int(std::strlen(status)));
    all[verifyDepthField] = numberCell(buffer, depth);
  }
  freeCertificates(untrusted);
}

}  // namespace

// Defined here because the header only declares TrustStore, and delete needs the complete type.
AuditRun::~AuditRun() { delete trust; }

bool parseReferenceTime(const QString& text, int64_t* seconds) {
  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return false;
  const int century = twoDigits(text, 0), years = twoDigits(text, 2);
  const int month = twoDigits(text, 5), day = twoDigits(text, 8);
  const int hour = twoDigits(text, 11), minute = twoDigits(text, 14), second = twoDigits(text, 17);
  // The -1 of twoDigits fails these tests too, and month must be within 1..12 before it indexes
  // monthDays.
  if (century < 0 || years < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  const int year = century * 100 + years;
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024-02-29 passes with 28 + 1 days; 2023-02-29 and 1900-02-29 are refused.
  const int days = monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
  if (day > days) return false;
  *seconds = secondsSinceEpoch(year, month, day, hour, minute, second);
  return true;
}

void setAuditFieldsMissing(const AuditRun& run, unsigned char** cells) {
  const int n = run.columnCount();
  for (int i = 0; i < n; ++i) cells[i] = missingOfType(auditFieldTypes[run.field(i)]);
}

void fillAuditCells(AuditRun& run, RowBuffer* buffer, X509* certificate, BIO* rest,
                    unsigned char** cells) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  // The key is borrowed from the certificate and must not be freed here.
  EVP_PKEY* key = x.X509_get0_pubkey ? x.X509_get0_pubkey(certificate) : nullptr;
  // Without a trust store the two verification entries stay unset; field() skips them in the copy
  // below.
  unsigned char* all[auditFieldCount];

  const int hasSan = alternativeNameCells(run, buffer, certificate, all + SanDns);
  const bool namesKnown = nameCells(run, buffer, certificate, all + SubjectCn);
  all[EcCurve] = curveCell(buffer, key);
  accessAndPolicyCells(run, buffer, certificate, all + OcspUrls);

  const Validity validity = Validity::of(certificate);
  // Days keep their fraction and turn negative after expiry: 43200 seconds left give 0.5.
  all[DaysToExpiry] =
      validity.notAfterKnown
          ? numberCell(buffer, double(validity.notAfter - run.referenceTime) / 86400.0)
          : staticCell(missingNumberCell);
  all[Expired] = validity.notAfterKnown ? keyCell(validity.expiredAt(run.referenceTime))
                                        : staticCell(missingKeyCell);
  all[NotYetValid] = validity.notBeforeKnown ? keyCell(validity.notYetValidAt(run.referenceTime))
                                             : staticCell(missingKeyCell);
  if (run.trust) verifyCells(run, buffer, certificate, rest, all);
  all[Warnings] = warningsCell(run, buffer, certificate, key, hasSan, namesKnown, validity);

  const int n = run.columnCount();
  // Without a trust store, i = 20 takes all[22], the warnings.
  for (int i = 0; i < n; ++i) cells[i] = all[run.field(i)];
}

// The audit fields of certificate mode's auditFields setting: the subject alternative names and
// the subject's and issuer's attributes as parts, the curve, the access, distribution and policy
// identifiers, the embedded timestamps, the validity against a reference time, the chain's
// verification against a trust store (only when one is set) and the warnings of a fixed set of
// checks.
//
// They follow every other column. Counts, days and the chain's length are number cells, Expired
// and Not_Yet_Valid key cells, the rest text cells. A value the certificate does not have, or
// that needs a function the loaded library lacks, is the missing value of its cell type.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include "host/MetaInfo.h"

class RowBuffer;
class TrustStore;

// Every audit column, in column order; the two of the chain's verification exist only with a
// trust store.
const int auditFieldCount = 23;
const int verifyStatusField = 20;
const int verifyDepthField = 21;

extern const char* const auditFieldNames[auditFieldCount];
extern const MetaTypeColumn auditFieldTypes[auditFieldCount];

// What the audit cells of a run share: the reference time, the trust store, and room kept from row
// to row for the texts being joined.
class AuditRun {
 public:
  AuditRun();
  ~AuditRun();
  AuditRun(const AuditRun&) = delete;
  AuditRun& operator=(const AuditRun&) = delete;

  // The columns of the run: 23 with a trust store, else 21.
  int columnCount() const;
  // The table index of the run's column i.
  int field(int i) const;

  int64_t referenceTime = 0;  // seconds since 1970-01-01 00:00:00 UTC
  TrustStore* trust = nullptr;  // null: no verification columns
  // Scratch of the row step, reused.
  std::string joined;
  std::string dnsNames;     // the SAN DNS names, each followed by a zero byte
  std::string commonNames;  // the subject's CNs, likewise
};

// "YYYY-MM-DD HH:MM:SS" (UTC) into seconds since 1970; false for any other text or a date that
// does not exist.
bool parseReferenceTime(const QString& text, int64_t* seconds);

// Sets the run's columns from cells on to the missing value of each one's type.
void setAuditFieldsMissing(const AuditRun& run, unsigned char** cells);

// Writes the run's columns from cells on for a certificate read by libcrypto. rest is the BIO the
// certificate was read from: the certificates that follow it there serve as intermediates of
// the verification. A cell whose bytes the buffer could not give is left null.
void fillAuditCells(AuditRun& run, RowBuffer* buffer, X509* certificate, BIO* rest,
                    unsigned char** cells);

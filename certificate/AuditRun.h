// What the audit cells of one run share: the reference time, the trust store, and room kept from
// row to row for the texts being joined; and which of the audit columns the run has.
#pragma once

#include <cstdint>
#include <string>

class TrustStore;

// Every audit column, in column order; the two of the chain's verification exist only with a
// trust store.
const int auditFieldCount = 23;
const int verifyStatusField = 20;
const int verifyDepthField = 21;

class AuditRun {
 public:
  AuditRun() = default;
  ~AuditRun();  // frees the trust store
  AuditRun(const AuditRun&) = delete;
  AuditRun& operator=(const AuditRun&) = delete;

  // The columns of the run: 23 with a trust store, else 21.
  int columnCount() const { return trust ? auditFieldCount : auditFieldCount - 2; }
  // The column index (in auditFieldNames) of the run's column i.
  int field(int i) const { return trust || i < verifyStatusField ? i : i + 2; }

  int64_t referenceTime = 0;    // seconds since 1970-01-01 00:00:00 UTC
  TrustStore* trust = nullptr;  // null: no verification columns
  // Scratch of the row step, reused.
  std::string joined;
  std::string dnsNames;     // the SAN DNS names, each followed by a zero byte
  std::string commonNames;  // the subject's CNs, likewise
};

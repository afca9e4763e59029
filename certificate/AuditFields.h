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
#include <openssl/bio.h>
#include <openssl/x509.h>

#include "certificate/AuditRun.h"
#include "host/MetaInfo.h"

class RowBuffer;

extern const char* const auditFieldNames[auditFieldCount];
extern const MetaTypeColumn auditFieldTypes[auditFieldCount];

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

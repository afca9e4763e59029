// The audit fields' view of time (validity against the reference time) and the checks of the
// Warnings column.
#pragma once

#include <cstdint>
#include <openssl/x509.h>

class AuditRun;
class RowBuffer;

// Seconds since 1970-01-01 00:00:00 UTC of a proleptic Gregorian date and time of day.
int64_t secondsSinceEpoch(int year, int month, int day, int hour, int minute, int second);

// The validity of a certificate in seconds since 1970; a time that libcrypto cannot read, or
// cannot read with the loaded library, is not known.
struct Validity {
  bool notBeforeKnown = false;
  bool notAfterKnown = false;
  int64_t notBefore = 0;
  int64_t notAfter = 0;

  static Validity of(X509* certificate);
  // As openssl verify takes them: valid from notBefore on, expired from notAfter on.
  bool expiredAt(int64_t time) const { return notAfterKnown && time >= notAfter; }
  bool notYetValidAt(int64_t time) const { return notBeforeKnown && time < notBefore; }
};

// The Warnings cell: the findings joined by "; " in a fixed order, the empty text when none;
// missing when the library lacks what the checks need. hasSan is alternativeNameCells' answer,
// namesKnown nameCells'; run holds the SAN DNS names and the subject's CNs.
unsigned char* warningsCell(const AuditRun& run, RowBuffer* buffer, X509* certificate, EVP_PKEY* key,
                            int hasSan, bool namesKnown, const Validity& validity);

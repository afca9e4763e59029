// The checks of the Warnings column, in the order of their findings: key kind and size, the
// signature's digest, the validity of a leaf issued since 2020-09-01, the leaf's alternative names
// and its CNs among them, a CA's key usage, and the validity at the reference time.
#include "certificate/AuditChecks.h"

#include <cstring>
#include <ctime>
#include <string>

#include "cells/CellImages.h"
#include "certificate/AuditRun.h"
#include "certificate/AuditParts.h"
#include "certificate/CertificateFacts.h"
#include "certificate/LibCrypto.h"
#include "host/RowBuffer.h"

namespace {

// 2020-09-01 00:00:00 UTC: leaves issued from then on may be valid for 398 days at most.
const int64_t shortLeavesFrom = 1598918400;
const int64_t longestLeaf = 398 * int64_t(86400);

bool timeSeconds(const ASN1_TIME* time, int64_t* seconds) {
  // ASN1_TIME_to_tm reads the current time for a null one: never asked for that.
  if (!time || !libCryptoExtra.ASN1_TIME_to_tm) return false;
  struct tm t;
  std::memset(&t, 0, sizeof(t));
  if (libCryptoExtra.ASN1_TIME_to_tm(time, &t) != 1) return false;
  *seconds = secondsSinceEpoch(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                               t.tm_sec);
  return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameIgnoringAsciiCase(const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// Is every zero-terminated name of names among those of among (ASCII case ignored)?
bool allAmong(const std::string& names, const std::string& among) {
  for (size_t i = 0; i < names.size();) {
    const size_t end = names.find('\0', i);
    bool found = false;
    for (size_t j = 0; j < among.size() && !found;) {
      const size_t e = among.find('\0', j);
      found = sameIgnoringAsciiCase(names.data() + i, end - i, among.data() + j, e - j);
      j = e + 1;
    }
    if (!found) return false;
    i = end + 1;
  }
  return true;
}

void add(std::string& list, const char* finding) {
  if (!list.empty()) list.append("; ");
  list.append(finding);
}

}  // namespace

int64_t secondsSinceEpoch(int year, int month, int day, int hour, int minute, int second) {
  // Days from 1970-01-01 of the civil date (H. Hinnant's days_from_civil).
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t days = int64_t(era) * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

Validity Validity::of(X509* certificate) {
  Validity v;
  v.notBeforeKnown = timeSeconds(libCrypto.X509_getm_notBefore(certificate), &v.notBefore);
  v.notAfterKnown = timeSeconds(libCrypto.X509_getm_notAfter(certificate), &v.notAfter);
  return v;
}

unsigned char* warningsCell(const AuditRun& run, RowBuffer* buffer, X509* certificate, EVP_PKEY* key,
                            int hasSan, bool namesKnown, const Validity& validity) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  const LibCryptoAuditTable& a = libCryptoAudit;
  const int ca = certificateIsCa(certificate);
  const int selfSigned = certificateSelfSigned(certificate, key);
  if (!a.EVP_PKEY_get_base_id || !x.EVP_PKEY_get_bits || !a.X509_get_signature_nid ||
      !a.OBJ_find_sigid_algs || !a.X509_get_key_usage || ca < 0 || selfSigned < 0 || hasSan < 0 ||
      !namesKnown)
    return staticCell(missingCell);

  std::string findings;
  const int type = key ? a.EVP_PKEY_get_base_id(key) : EVP_PKEY_NONE;
  const int bits = key ? x.EVP_PKEY_get_bits(key) : 0;
  if ((type == EVP_PKEY_RSA || type == EVP_PKEY_RSA_PSS) && bits < 2048)
    add(findings, "RSA key under 2048 bits");
  if (type == EVP_PKEY_DSA) add(findings, "DSA key");
  if (type == EVP_PKEY_EC && bits < 256) add(findings, "EC key under 256 bits");

  int digest = NID_undef;
  if (a.OBJ_find_sigid_algs(a.X509_get_signature_nid(certificate), &digest, nullptr) != 1)
    digest = NID_undef;
  if (!selfSigned && digest == NID_md5) add(findings, "signature with MD5");
  if (!selfSigned && digest == NID_sha1) add(findings, "signature with SHA-1");

  const bool leaf = !ca;
  if (leaf && validity.notBeforeKnown && validity.notAfterKnown &&
      validity.notBefore >= shortLeavesFrom && validity.notAfter - validity.notBefore > longestLeaf)
    add(findings, "validity over 398 days");
  if (leaf && !hasSan) add(findings, "no subjectAltName");
  if (leaf && hasSan && !allAmong(run.commonNames, run.dnsNames))
    add(findings, "subject CN not among the SAN DNS names");
  if (ca && !(a.X509_get_key_usage(certificate) & KU_KEY_CERT_SIGN))
    add(findings, "CA without keyCertSign");
  if (validity.expiredAt(run.referenceTime)) add(findings, "expired");
  if (validity.notYetValidAt(run.referenceTime)) add(findings, "not yet valid");

  if (findings.empty()) return staticCell(emptyTextCell);
  return utf8ListCell(buffer, findings);
}

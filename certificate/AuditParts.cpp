// The audit cells that take a certificate apart, each from the extension or name that libcrypto
// decodes: the values of one kind joined by ", " in the certificate's order, as UTF-8.
#include "certificate/AuditParts.h"

#include <openssl/objects.h>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "certificate/AuditRun.h"
#include "certificate/FactCells.h"
#include "certificate/LibCrypto.h"
#include "host/RowBuffer.h"

namespace {

// Turns a certificate's extensions and names into audit cells. For the list cells, libcrypto
// decodes a structure, the values of one kind are gathered in run.joined, and utf8ListCell makes
// the cell, a missing one when nothing was gathered. run.joined is reused from cell to cell, so
// each list must become its cell before the next is begun. Library functions that may be absent
// are tested first, the freeing ones included, so that no structure is decoded that could not be
// released.
const OPENSSL_STACK* asStack(const void* list) { return static_cast<const OPENSSL_STACK*>(list); }

int stackCount(const void* list) {
  // A null list counts as empty, so callers can loop over an absent extension without a test of
  // their own.
  if (!list) return 0;
  int n = libCrypto.OPENSSL_sk_num(asStack(list));
  return n < 0 ? 0 : n;
}

// The cast is unchecked: T must be the element type the list really holds. The item still belongs
// to the list.
template <typename T>
T* stackItem(const void* list, int i) {
  return static_cast<T*>(libCrypto.OPENSSL_sk_value(asStack(list), i));
}

void appendString(std::string& list, const ASN1_STRING* s) {
  if (s && s->data && s->length >= 0) appendListItem(list, s->data, s->length);
}

// The URIs among the general names, appended to list.
void appendUris(std::string& list, const GENERAL_NAMES* names) {
  const int n = stackCount(names);
  for (int i = 0; i < n; ++i) {
    const GENERAL_NAME* name = stackItem<GENERAL_NAME>(names, i);
    if (name && name->type == GEN_URI) appendString(list, name->d.uniformResourceIdentifier);
  }
}

// Writes the hex digits of a 16-bit group without leading zeros; returns the new end.
char* hexGroup(char* out, unsigned group) {
  static const char digits[] = "0123456789abcdef";
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    unsigned d = (group >> shift) & 15;
    // Zeros are skipped until a digit has been written, but the last digit always appears: 0x0db8
    // gives "db8" and 0 gives "0".
    if (d || started || shift == 0) {
      *out++ = digits[d];
      started = true;
    }
  }
  return out;
}

// The attribute of the name whose nid is given, its values joined into list; appends the values
// zero-terminated to also when also is not null.
void attributeValues(const X509_NAME* name, int nid, std::string& list, std::string* also) {
  // The name functions are used untested here; nameCells checks them before calling.
  const LibCryptoAuditTable& a = libCryptoAudit;
  list.clear();
  const int n = name ? a.X509_NAME_entry_count(name) : 0;
  for (int i = 0; i < n; ++i) {
    X509_NAME_ENTRY* entry = a.X509_NAME_get_entry(name, i);
    // All entries are visited, so an attribute that occurs several times keeps each value, in the
    // name's order.
    if (!entry || libCrypto.OBJ_obj2nid(a.X509_NAME_ENTRY_get_object(entry)) != nid) continue;
    unsigned char* utf8 = nullptr;
    const int length = a.ASN1_STRING_to_UTF8(&utf8, a.X509_NAME_ENTRY_get_data(entry));
    if (length >= 0 && utf8) {
      appendListItem(list, utf8, length);
      // The zero byte keeps the values separable for the warnings, where ", " would not do, as a
      // value may itself contain it.
      if (also) also->append(reinterpret_cast<const char*>(utf8), size_t(length)).push_back('\0');
    }
    // The conversion allocated this buffer. OPENSSL_free is a macro over CRYPTO_free, so the
    // function is called directly with the file and line it takes.
    if (utf8) a.CRYPTO_free(utf8, __FILE__, __LINE__);
  }
}

}  // namespace

void appendListItem(std::string& list, const unsigned char* bytes, int length) {
  // The separator depends on the text so far, not on the number of items: an empty first item
  // leaves no trace, while an empty later one still adds ", ".
  if (!list.empty()) list.append(", ", 2);
  list.append(reinterpret_cast<const char*>(bytes), size_t(length));
}

unsigned char* utf8ListCell(RowBuffer* buffer, const std::string& list) {
  if (list.empty()) return staticCell(missingCell);
  // One byte gives at most one unit, so limiting the bytes also limits the units. Longer lists are
  // cut at this byte, even within a UTF-8 sequence.
  int length = list.size() < size_t(maxTextCount - 1) ? int(list.size()) : maxTextCount - 1;
  // Four bytes for the longest prefix and two per input byte: 10 bytes take 24. With a shorter
  // prefix the returned cell starts after the allocation's first byte.
  unsigned char* cursor = buffer->alloc(2 * length + 4);
  if (!cursor) return nullptr;
  return textCellFromUtf8Cursor(reinterpret_cast<const unsigned char*>(list.data()), length, &cursor);
}

int ipAddressText(const unsigned char* bytes, int length, char* out) {
  // The text is not zero-terminated; callers must use the returned length.
  char* p = out;
  if (length == 4) {
    for (int i = 0; i < 4; ++i) {
      if (i) *p++ = '.';
      unsigned v = bytes[i];
      if (v >= 100) *p++ = char('0' + v / 100);
      // The test is on v, not on the digit, so an inner zero is kept: 205 gives 2, then 20 % 10 =
      // 0, then 5.
      if (v >= 10) *p++ = char('0' + v / 10 % 10);
      *p++ = char('0' + v % 10);
    }
    return int(p - out);
  }
  if (length != 16) {
    static const char invalid[] = "<invalid>";
    for (const char* c = invalid; *c; ++c) *p++ = *c;
    return int(p - out);
  }
  unsigned groups[8];
  // Groups are big-endian: the bytes 20 01 (hex) become 0x2001.
  for (int i = 0; i < 8; ++i) groups[i] = unsigned(bytes[2 * i]) << 8 | bytes[2 * i + 1];
  // The first longest run of zero groups, if two or more long.
  int runStart = -1, runLength = 0;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // Strictly greater, so the first of two equally long runs wins.
    if (j - i > runLength) {
      runStart = i;
      runLength = j - i;
    }
    // At a nonzero group j equals i, and the step of one keeps the loop moving.
    i = j > i ? j : i + 1;
  }
  // A lone zero group is written as "0", not shortened.
  if (runLength < 2) runStart = -1;
  for (int i = 0; i < 8; ++i) {
    if (i == runStart) {
      *p++ = ':';
      *p++ = ':';
      i += runLength - 1;
      continue;
    }
    // No colon follows the "::". For 2001:db8:0:0:0:0:0:1 the run starts at 2 with length 5, so
    // group 7 is written directly after it: "2001:db8::1". With runStart -1 the sum is at most 0,
    // and each later group gets its colon.
    if (i > 0 && i != runStart + runLength) *p++ = ':';
    p = hexGroup(p, groups[i]);
  }
  return int(p - out);
}

int alternativeNameCells(AuditRun& run, RowBuffer* buffer, X509* certificate, unsigned char** cells) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  const LibCryptoAuditTable& a = libCryptoAudit;
  // Cleared before any return, so that the previous row's names cannot reach this row's warnings.
  run.dnsNames.clear();
  if (!x.X509_get_ext_d2i || !a.GENERAL_NAMES_free) {
    for (int i = 0; i < 4; ++i) cells[i] = staticCell(missingCell);
    cells[4] = staticCell(missingNumberCell);
    return -1;
  }
  // Null when the extension is absent, and also when it cannot be decoded; both give a count of 0
  // and missing lists.
  GENERAL_NAMES* names = static_cast<GENERAL_NAMES*>(
      x.X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  const int n = stackCount(names);
  // One kind at a time, so that each list is joined in the certificate's order.
  static const int kinds[4] = {GEN_DNS, GEN_IPADD, GEN_EMAIL, GEN_URI};
  for (int k = 0; k < 4; ++k) {
    std::string& list = run.joined;
    list.clear();
    for (int i = 0; i < n; ++i) {
      const GENERAL_NAME* name = stackItem<GENERAL_NAME>(names, i);
      if (!name || name->type != kinds[k]) continue;
      if (kinds[k] == GEN_IPADD) {
        char text[48];
        const ASN1_OCTET_STRING* ip = name->d.iPAddress;
        const int length = ip && ip->data ? ipAddressText(ip->data, ip->length, text)
                                          : ipAddressText(nullptr, 0, text);
        appendListItem(list, reinterpret_cast<const unsigned char*>(text), length);
        continue;
      }
      // dNSName, rfc822Name and uniformResourceIdentifier are all IA5 strings.
      const ASN1_STRING* value = name->d.ia5;
      appendString(list, value);
      if (kinds[k] == GEN_DNS && value && value->data && value->length >= 0)
        run.dnsNames.append(reinterpret_cast<const char*>(value->data), size_t(value->length)).push_back('\0');
    }
    cells[k] = utf8ListCell(buffer, list);
  }
  // Counts general names of every kind, including those without a column, such as directory names.
  cells[4] = numberCell(buffer, n);
  if (names) a.GENERAL_NAMES_free(names);
  return names ? 1 : 0;
}

bool nameCells(AuditRun& run, RowBuffer* buffer, X509* certificate, unsigned char** cells) {
  const LibCryptoAuditTable& a = libCryptoAudit;
  run.commonNames.clear();
  if (!a.X509_NAME_entry_count || !a.X509_NAME_get_entry || !a.X509_NAME_ENTRY_get_object ||
      !a.X509_NAME_ENTRY_get_data || !a.ASN1_STRING_to_UTF8 || !a.CRYPTO_free) {
    for (int i = 0; i < 6; ++i) cells[i] = staticCell(missingCell);
    return false;
  }
  // Both names belong to the certificate and are not freed.
  const X509_NAME* subject = libCrypto.X509_get_subject_name(certificate);
  const X509_NAME* issuer = libCrypto.X509_get_issuer_name(certificate);
  struct Part {
    const X509_NAME* name;
    int nid;
  } const parts[6] = {
      {subject, NID_commonName},       {subject, NID_organizationName},
      {subject, NID_organizationalUnitName}, {subject, NID_countryName},
      {issuer, NID_commonName},        {issuer, NID_organizationName},
  };
  // The order of parts is the order of the cells; only the first, the subject's CN, is also kept
  // for the warnings.
  for (int i = 0; i < 6; ++i) {
    attributeValues(parts[i].name, parts[i].nid, run.joined, i == 0 ? &run.commonNames : nullptr);
    cells[i] = utf8ListCell(buffer, run.joined);
  }
  return true;
}

unsigned char* curveCell(RowBuffer* buffer, EVP_PKEY* key) {
  const LibCryptoAuditTable& a = libCryptoAudit;
  if (!key || !a.EVP_PKEY_get_base_id || !a.EVP_PKEY_get_group_name) return staticCell(missingCell);
  // Other key types can have a group name too, such as DH, but get no curve.
  if (a.EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return staticCell(missingCell);
  char name[80];
  size_t length = 0;
  if (a.EVP_PKEY_get_group_name(key, name, sizeof(name), &length) != 1 || length == 0 ||
      length >= sizeof(name))
    return staticCell(missingCell);
  return textCellFromLatin1(buffer, reinterpret_cast<const unsigned char*>(name), int(length));
}

void accessAndPolicyCells(AuditRun& run, RowBuffer* buffer, X509* certificate, unsigned char** cells) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  const LibCryptoAuditTable& a = libCryptoAudit;
  std::string& list = run.joined;
  // Each structure returned here is owned by the caller and needs the free function of its own
  // type.
  auto extension = [&](int nid) { return x.X509_get_ext_d2i(certificate, nid, nullptr, nullptr); };
  // Preset, so that a block skipped below for lack of a function leaves its cells missing.
  for (int i = 0; i < 4; ++i) cells[i] = staticCell(missingCell);
  cells[4] = staticCell(missingNumberCell);
  if (!x.X509_get_ext_d2i) return;

  if (a.AUTHORITY_INFO_ACCESS_free) {
    AUTHORITY_INFO_ACCESS* access = static_cast<AUTHORITY_INFO_ACCESS*>(extension(NID_info_access));
    const int n = stackCount(access);
    // One pass per access method over the same decoded list, because both cells are built in the
    // one scratch string.
    for (int k = 0; k < 2; ++k) {
      const int method = k == 0 ? NID_ad_OCSP : NID_ad_ca_issuers;
      list.clear();
      for (int i = 0; i < n; ++i) {
        const ACCESS_DESCRIPTION* d = stackItem<ACCESS_DESCRIPTION>(access, i);
        if (d && d->location && d->location->type == GEN_URI &&
            libCrypto.OBJ_obj2nid(d->method) == method)
          appendString(list, d->location->d.uniformResourceIdentifier);
      }
      cells[k] = utf8ListCell(buffer, list);
    }
    if (access) a.AUTHORITY_INFO_ACCESS_free(access);
  }

  if (a.CRL_DIST_POINTS_free) {
    CRL_DIST_POINTS* points = static_cast<CRL_DIST_POINTS*>(extension(NID_crl_distribution_points));
    list.clear();
    const int n = stackCount(points);
    for (int i = 0; i < n; ++i) {
      const DIST_POINT* point = stackItem<DIST_POINT>(points, i);
      // Type 0 means the union holds fullname; otherwise it holds a name relative to the issuer,
      // which has no URIs.
      if (point && point->distpoint && point->distpoint->type == 0)
        appendUris(list, point->distpoint->name.fullname);
    }
    cells[2] = utf8ListCell(buffer, list);
    if (points) a.CRL_DIST_POINTS_free(points);
  }

  if (a.CERTIFICATEPOLICIES_free && x.OBJ_obj2txt) {
    CERTIFICATEPOLICIES* policies =
        static_cast<CERTIFICATEPOLICIES*>(extension(NID_certificate_policies));
    list.clear();
    const int n = stackCount(policies);
    for (int i = 0; i < n; ++i) {
      const POLICYINFO* policy = stackItem<POLICYINFO>(policies, i);
      char text[256];
      // The final 1 asks for the dotted numbers even where libcrypto knows a name. The result is
      // the length the whole text needs, so 256 or more means it was cut, and the policy is left
      // out.
      const int length = policy ? x.OBJ_obj2txt(text, sizeof(text), policy->policyid, 1) : 0;
      if (length > 0 && length < int(sizeof(text)))
        appendListItem(list, reinterpret_cast<const unsigned char*>(text), length);
    }
    cells[3] = utf8ListCell(buffer, list);
    if (policies) a.CERTIFICATEPOLICIES_free(policies);
  }

  if (a.SCT_LIST_free) {
    STACK_OF(SCT)* scts = static_cast<STACK_OF(SCT)*>(extension(NID_ct_precert_scts));
    // Without the extension this is the number 0, not a missing value, unlike the lists above.
    cells[4] = numberCell(buffer, stackCount(scts));
    if (scts) a.SCT_LIST_free(scts);
  }
}

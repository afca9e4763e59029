// The 14 cells of extraFields: what `openssl x509 -text`, `-fingerprint` and `-nameopt RFC2253`
// print for a certificate, taken from the same libcrypto calls. Every call goes through the
// extra table; a function the library lacks leaves its cell missing. A cell that the RowBuffer
// cannot serve is null (the row step fails the run).
#include "certificate/CertificateFacts.h"

#include <openssl/buffer.h>

#include <cstring>
#include <ctime>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "certificate/CertificateText.h"
#include "certificate/FactCells.h"
#include "certificate/LibCrypto.h"
#include "host/RowBuffer.h"

// Builds the extra cells that follow a certificate row's usual columns. fillExtraFieldCells
// borrows the certificate's public key once, then has one helper per cell read the certificate, or
// the already printed extension text, and return a cell image. A helper hands back a shared static
// image for a missing value, a block from the RowBuffer for a real one, and null only when the
// buffer gives no room. The name table, the type table and the Cell enum are tied together by
// position alone, so a column added or moved in one must change in all three.
const char* const extraFieldNames[extraFieldCount] = {
    "Version",
    "Signature_Algorithm",
    "Public_Key_Algorithm",
    "Public_Key_Bits",
    "Key_Usage",
    "Extended_Key_Usage",
    "Is_CA",
    "Self_Signed",
    "SHA1_Fingerprint",
    "SHA256_Fingerprint",
    "Not_Before_UTC",
    "Not_After_UTC",
    "Subject_RFC2253",
    "Issuer_RFC2253",
};

// Picks the missing image in setExtraFieldsMissing, so each type must agree with the kind of cell
// that fillExtraFieldCells writes at the same position.
const MetaTypeColumn extraFieldTypes[extraFieldCount] = {
    MetaNumber, MetaText, MetaText, MetaNumber, MetaText, MetaText, MetaKey,
    MetaKey,    MetaText, MetaText, MetaText,   MetaText, MetaText, MetaText,
};

const unsigned char missingNumberCell[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

// Offsets from the first extra cell, not from the start of the row; the caller passes a pointer
// already moved past the usual columns.
enum Cell {
  Version,
  SignatureAlgorithm,
  PublicKeyAlgorithm,
  PublicKeyBits,
  KeyUsage,
  ExtendedKeyUsage,
  IsCa,
  SelfSigned,
  Sha1Fingerprint,
  Sha256Fingerprint,
  NotBeforeUtc,
  NotAfterUtc,
  SubjectRfc2253,
  IssuerRfc2253,
};

// -nameopt RFC2253,-esc_msb: RFC 2253 with UTF-8 kept as it is.
const unsigned long rfc2253Flags = XN_FLAG_RFC2253 & ~static_cast<unsigned long>(ASN1_STRFLGS_ESC_MSB);

// An ASN.1 object's text as i2a_ASN1_OBJECT prints it: its long name when libcrypto knows one,
// else its short name, else the dotted numbers.
unsigned char* objectCell(RowBuffer* buffer, const ASN1_OBJECT* object) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  if (!object || !x.OBJ_obj2txt) return staticCell(missingCell);
  char text[128];
  // The return value is the full text length without the terminator, even when the text was cut to
  // fit, so it tells both whether the stack buffer was enough and how much room a second call
  // needs.
  int length = x.OBJ_obj2txt(text, sizeof(text), object, 0);
  if (length <= 0) return staticCell(missingCell);
  // A length of 127 plus its terminator just fills the 128 bytes; 128 or more means the text was
  // cut.
  if (length < static_cast<int>(sizeof(text)))
    return textCellFromLatin1(buffer, reinterpret_cast<const unsigned char*>(text), length);
  // A long dotted form: once more into room of its own.
  if (length >= maxTextCount - 1) return staticCell(missingCell);
  // One byte more than the length, for the terminator that OBJ_obj2txt writes.
  char* longer = reinterpret_cast<char*>(buffer->alloc(length + 1));
  if (!longer) return nullptr;
  int again = x.OBJ_obj2txt(longer, length + 1, object, 0);
  if (again <= 0 || again > length) return staticCell(missingCell);
  return textCellFromLatin1(buffer, reinterpret_cast<const unsigned char*>(longer), again);
}

unsigned char* signatureAlgorithmCell(RowBuffer* buffer, X509* certificate) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  if (!x.X509_get0_signature || !x.X509_ALGOR_get0) return staticCell(missingCell);
  const X509_ALGOR* algorithm = nullptr;
  // The get0 calls lend pointers into the certificate, so nothing here is freed.
  x.X509_get0_signature(nullptr, &algorithm, certificate);
  if (!algorithm) return staticCell(missingCell);
  const ASN1_OBJECT* object = nullptr;
  x.X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
  return objectCell(buffer, object);
}

unsigned char* publicKeyAlgorithmCell(RowBuffer* buffer, X509* certificate) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  if (!x.X509_get_X509_PUBKEY || !x.X509_PUBKEY_get0_param) return staticCell(missingCell);
  X509_PUBKEY* key = x.X509_get_X509_PUBKEY(certificate);
  ASN1_OBJECT* object = nullptr;
  if (!key || x.X509_PUBKEY_get0_param(&object, nullptr, nullptr, nullptr, key) != 1)
    return staticCell(missingCell);
  return objectCell(buffer, object);
}

unsigned char* publicKeyBitsCell(RowBuffer* buffer, EVP_PKEY* key) {
  if (!key || !libCryptoExtra.EVP_PKEY_get_bits) return staticCell(missingNumberCell);
  int bits = libCryptoExtra.EVP_PKEY_get_bits(key);
  // Zero or less is no usable key size and becomes missing rather than a number.
  if (bits <= 0) return staticCell(missingNumberCell);
  return numberCell(buffer, bits);
}

unsigned char* answerCell(int answer) {
  // Turns the three-way answers of certificateIsCa and certificateSelfSigned into a cell: -1 is
  // missing, 1 is true and 0 is false.
  return answer < 0 ? staticCell(missingKeyCell) : keyCell(answer == 1);
}

// The digest's bytes as upper-case hex pairs joined by ":".
unsigned char* fingerprintCell(RowBuffer* buffer, X509* certificate, const EVP_MD* (*digest)()) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  // digest is a table entry that may itself be null, so it is tested before it is called.
  if (!digest || !x.X509_digest) return staticCell(missingCell);
  const EVP_MD* type = digest();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!type || x.X509_digest(certificate, type, md, &n) != 1 || n == 0 || n > sizeof(md))
    return staticCell(missingCell);
  // Two digits per byte and a colon between neighbours: a 20-byte SHA-1 gives 3 * 20 - 1 = 59
  // units, with a prefix that counts 60.
  const int units = 3 * static_cast<int>(n) - 1;
  unsigned char* cell = buffer->alloc(lengthPrefixSize(units + 1) + 2 * units);
  if (!cell) return nullptr;
  unsigned char* out = cell + writeLengthPrefix(cell, units + 1);
  for (unsigned int i = 0; i < n; ++i) {
    if (i > 0) {
      out[0] = ':';
      out[1] = 0;
      out += 2;
    }
    out = writeHexByteUnits(out, md[i]);
  }
  return cell;
}

unsigned char* rfc2253NameCell(RowBuffer* buffer, const X509_NAME* name) {
  if (!name || !libCryptoExtra.X509_NAME_print_ex) return staticCell(missingCell);
  BIO* bio = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  if (!bio) return staticCell(missingCell);
  // With these flags the result is a length or -1, so 0 is no failure.
  if (libCryptoExtra.X509_NAME_print_ex(bio, name, 0, rfc2253Flags) < 0) {
    libCrypto.BIO_free(bio);
    return staticCell(missingCell);
  }
  // textCellFromMemBio frees the BIO, also when it returns null, so it must not be freed again
  // here.
  return textCellFromMemBio(buffer, bio);
}

// Two digits of value (0 to 99) as units.
unsigned char* twoDigits(unsigned char* out, int value) {
  // Pads with a zero, so 7 becomes "07"; a value outside 0 to 99 would give characters that are
  // not digits, which is why utcTimeCell checks its ranges first.
  out[0] = static_cast<unsigned char>('0' + value / 10);
  out[1] = 0;
  out[2] = static_cast<unsigned char>('0' + value % 10);
  out[3] = 0;
  return out + 4;
}

unsigned char* separator(unsigned char* out, char c) {
  out[0] = static_cast<unsigned char>(c);
  out[1] = 0;
  return out + 2;
}

}  // namespace

int certificateIsCa(X509* certificate) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  if (!x.X509_get_ext_d2i || !x.BASIC_CONSTRAINTS_free) return -1;
  // Returns a newly decoded structure that belongs to this function, so the flag is copied out
  // before it is freed.
  BASIC_CONSTRAINTS* constraints = static_cast<BASIC_CONSTRAINTS*>(
      x.X509_get_ext_d2i(certificate, NID_basic_constraints, nullptr, nullptr));
  bool ca = constraints && constraints->ca;
  if (constraints) x.BASIC_CONSTRAINTS_free(constraints);
  return ca ? 1 : 0;
}

int certificateSelfSigned(X509* certificate, EVP_PKEY* key) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  // A missing X509_get0_pubkey counts as unknown, because the caller's key is then null for want
  // of the function and not for want of a key.
  if (!x.X509_NAME_cmp || !x.X509_verify || !x.X509_get0_pubkey) return -1;
  const X509_NAME* issuer = libCrypto.X509_get_issuer_name(certificate);
  const X509_NAME* subject = libCrypto.X509_get_subject_name(certificate);
  // The names are compared first, so the costly signature check runs only when they match.
  if (!issuer || !subject || x.X509_NAME_cmp(issuer, subject) != 0) return 0;
  // X509_verify can also return a negative error, so only 1 counts as verified.
  return key && x.X509_verify(certificate, key) == 1 ? 1 : 0;
}

unsigned char* utcTimeCell(RowBuffer* buffer, const ASN1_TIME* time) {
  // ASN1_TIME_to_tm reads the current time for a null one: never asked for that.
  if (!time || !libCryptoExtra.ASN1_TIME_to_tm) return staticCell(missingCell);
  struct tm t;
  std::memset(&t, 0, sizeof(t));
  if (libCryptoExtra.ASN1_TIME_to_tm(time, &t) != 1) return staticCell(missingCell);
  // tm_year counts from 1900: 125 stands for 2025, written below as 20 and 25.
  const int year = t.tm_year + 1900;
  // Keeps every part within two digits and the text at its fixed length; second 60 allows for a
  // leap second.
  if (year < 0 || year > 9999 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 ||
      t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 ||
      t.tm_sec > 60)
    return staticCell(missingCell);
  // 20 units: YYYY-MM-DDTHH:MM:SSZ.
  unsigned char* cell = buffer->alloc(1 + 40);
  if (!cell) return nullptr;
  // A one-byte prefix: the high bit plus a count of 21, one more than the 20 units, which take the
  // other 40 bytes.
  cell[0] = 0x80 + 21;
  unsigned char* out = cell + 1;
  out = twoDigits(out, year / 100);
  out = twoDigits(out, year % 100);
  out = separator(out, '-');
  // tm_mon runs from 0 to 11, so January is written as 01.
  out = twoDigits(out, t.tm_mon + 1);
  out = separator(out, '-');
  out = twoDigits(out, t.tm_mday);
  out = separator(out, 'T');
  out = twoDigits(out, t.tm_hour);
  out = separator(out, ':');
  out = twoDigits(out, t.tm_min);
  out = separator(out, ':');
  out = twoDigits(out, t.tm_sec);
  separator(out, 'Z');
  return cell;
}

void setExtraFieldsMissing(unsigned char** cells) {
  // Needs no buffer, so a row whose certificate could not be read still gets its cells.
  for (int i = 0; i < extraFieldCount; ++i) cells[i] = missingOfType(extraFieldTypes[i]);
}

// The caller must print extensionText before this call and keep the certificate alive until it
// returns. Null cells are not reported here; fillCertificateCells looks for them afterwards.
void fillExtraFieldCells(RowBuffer* buffer, X509* certificate, const QString& extensionText,
                         unsigned char** cells) {
  const LibCryptoExtraTable& x = libCryptoExtra;
  // The key as the certificate holds it; no reference is taken.
  EVP_PKEY* key = x.X509_get0_pubkey ? x.X509_get0_pubkey(certificate) : nullptr;

  // The encoded version starts at 0, so a v3 certificate holds 2 and shows 3.
  cells[Version] = x.X509_get_version
                       ? numberCell(buffer, static_cast<double>(x.X509_get_version(certificate)) + 1)
                       : staticCell(missingNumberCell);
  cells[SignatureAlgorithm] = signatureAlgorithmCell(buffer, certificate);
  cells[PublicKeyAlgorithm] = publicKeyAlgorithmCell(buffer, certificate);
  cells[PublicKeyBits] = publicKeyBitsCell(buffer, key);
  // The leading line feed and blanks tie the match to a heading line. A critical extension reads
  // "critical, Digital Signature" once its line feed has become a comma; an empty extensionText
  // finds no heading and gives a missing cell.
  cells[KeyUsage] = extensionValueCell(buffer, extensionText, "\n    X509v3 Key Usage: ");
  cells[ExtendedKeyUsage] =
      extensionValueCell(buffer, extensionText, "\n    X509v3 Extended Key Usage: ");
  cells[IsCa] = answerCell(certificateIsCa(certificate));
  cells[SelfSigned] = answerCell(certificateSelfSigned(certificate, key));
  // The digest function is passed uncalled, so fingerprintCell can deal with a library that lacks
  // it.
  cells[Sha1Fingerprint] = fingerprintCell(buffer, certificate, x.EVP_sha1);
  cells[Sha256Fingerprint] = fingerprintCell(buffer, certificate, x.EVP_sha256);
  cells[NotBeforeUtc] = utcTimeCell(buffer, libCrypto.X509_getm_notBefore(certificate));
  cells[NotAfterUtc] = utcTimeCell(buffer, libCrypto.X509_getm_notAfter(certificate));
  cells[SubjectRfc2253] = rfc2253NameCell(buffer, libCrypto.X509_get_subject_name(certificate));
  cells[IssuerRfc2253] = rfc2253NameCell(buffer, libCrypto.X509_get_issuer_name(certificate));
}

// PKCS#7 mode's step: one PEM bundle read with libcrypto into the certificate count and the PEM
// bodies of its first nCertif certificates (only those decoded; the rest counted from the DER).
#include <openssl/buffer.h>
#include <openssl/obj_mac.h>
#include <vector>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "certificate/CertificateFields.h"
#include "certificate/LibCrypto.h"
#include "certificate/Pkcs7Der.h"
#include "certificate/SignatureCrypto.h"
#include "host/RowBuffer.h"

namespace {

// PEM_write_bio_X509 writes "-----BEGIN CERTIFICATE-----\n" (28 bytes), the base64 lines each
// closed by a line feed, and "-----END CERTIFICATE-----\n" (26 bytes). The body is what lies
// between, without the line feed that closes the last base64 line.
const int beginLineLength = 28;
const int framingLength = 55;
const int shortestWrittenCertificate = 60;

void setMissing(unsigned char** cells, int from, int to) {
  for (int i = from; i < to; ++i) cells[i] = staticCell(missingCell);
}

// The base64 body of one certificate of the bundle, or missing when it cannot be written; null
// when the buffer cannot give the cell.
unsigned char* certificateBodyCell(RowBuffer* buffer, X509* certificate) {
  BIO* bio = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  if (!bio) return staticCell(missingCell);
  unsigned char* cell = staticCell(missingCell);
  if (certificate && libCrypto.PEM_write_bio_X509(bio, certificate) == 1) {
    BUF_MEM* memory = nullptr;
    libCrypto.BIO_ctrl(bio, BIO_C_GET_BUF_MEM_PTR, 0, &memory);
    if (memory && memory->data && memory->length >= size_t(shortestWrittenCertificate) &&
        memory->length < size_t(maxTextCount)) {
      int k = static_cast<int>(memory->length) - framingLength;
      cell = buffer->alloc(lengthPrefixSize(k + 1) + 2 * k);
      if (cell) {
        unsigned char* units = cell + writeLengthPrefix(cell, k + 1);
        widenLatin1(units, reinterpret_cast<const unsigned char*>(memory->data) + beginLineLength, k);
      }
    }
  }
  libCrypto.BIO_free(bio);
  return cell;
}

// The bundle of the PEM text. With the bundle functions only the certificates that the row shows
// are decoded, the others counted (*counted); without them, or for a bundle of another shape, the
// whole bundle is, as PEM_read_bio_PKCS7 does it (*counted -1).
PKCS7* readBundle(BIO* bio, int shown, long long* counted) {
  *counted = -1;
  const LibCryptoBundleTable& b = libCryptoBundle;
  if (!b.PEM_bytes_read_bio || !b.d2i_PKCS7 || !b.CRYPTO_free)
    return libCrypto.PEM_read_bio_PKCS7(bio, nullptr, nullptr, nullptr);
  unsigned char* data = nullptr;
  long length = 0;
  char* name = nullptr;
  if (b.PEM_bytes_read_bio(&data, &length, &name, PEM_STRING_PKCS7, bio, nullptr, nullptr) != 1) return nullptr;
  std::vector<unsigned char> cut;
  const unsigned char* der = data;
  long size = length;
  // One certificate at least is decoded, so that the certificates' stack is there as before.
  if (length > 0 && cutPkcs7Certificates(data, static_cast<size_t>(length), shown < 1 ? 1 : shown, counted, &cut) &&
      !cut.empty()) {
    der = cut.data();
    size = static_cast<long>(cut.size());
  }
  PKCS7* p7 = b.d2i_PKCS7(nullptr, &der, size);
  b.CRYPTO_free(data, OPENSSL_FILE, OPENSSL_LINE);
  b.CRYPTO_free(name, OPENSSL_FILE, OPENSSL_LINE);
  return p7;
}

}  // namespace

bool fillPkcs7Cells(SignatureCrypto* action, BIO* bio, unsigned char** cells) {
  const int columns = action->nCertif;
  PKCS7* p7 = nullptr;
  long long counted = -1;
  if (bio) {
    if (action->addBE) libCrypto.BIO_puts(bio, "\n-----END PKCS7-----\n");
    // The 8-bit copy of the PEM text is no longer needed.
    action->rowBuffer.reset();
    p7 = readBundle(bio, columns, &counted);
    libCrypto.BIO_free(bio);
  } else {
    action->rowBuffer.reset();
  }
  if (!p7) {
    action->certificateCount = 0;
    setMissing(cells, 1, columns + 1);
    return false;
  }

  STACK_OF(X509)* list = nullptr;
  int type = libCrypto.OBJ_obj2nid(p7->type);
  if (type == NID_pkcs7_signed && p7->d.sign)
    list = p7->d.sign->cert;
  else if (type == NID_pkcs7_signedAndEnveloped && p7->d.signed_and_enveloped)
    list = p7->d.signed_and_enveloped->cert;
  if (!list) {
    libCrypto.PKCS7_free(p7);
    action->certificateCount = 0;
    setMissing(cells, 1, columns + 1);
    return false;
  }

  const OPENSSL_STACK* stack = reinterpret_cast<const OPENSSL_STACK*>(list);
  int n = libCrypto.OPENSSL_sk_num(stack);
  if (n < 0) n = 0;
  // The certificates beyond the columns were counted, not decoded.
  action->certificateCount = counted > n && counted <= 0x7FFFFFFF ? static_cast<int32_t>(counted) : n;
  int written = n < columns ? n : columns;
  bool outOfMemory = false;
  for (int i = 0; i < written && !outOfMemory; ++i) {
    X509* certificate = static_cast<X509*>(libCrypto.OPENSSL_sk_value(stack, i));
    cells[i + 1] = certificateBodyCell(&action->rowBuffer, certificate);
    outOfMemory = !cells[i + 1];
  }
  setMissing(cells, written + 1, columns + 1);
  // The certificates belong to the bundle.
  libCrypto.PKCS7_free(p7);
  return outOfMemory;
}

// The trust store of the audit fields' chain verification: libcrypto's X509_STORE loaded from a
// PEM file, from every file of a directory, or from the system's default places, and one
// verification context reused from row to row.
#pragma once

#include <QString>
#include <cstdint>
#include <openssl/x509_vfy.h>

class TrustStore {
 public:
  // Loads the store that text names: "system", a directory or a file. Null, with *error saying
  // why, when the file or directory cannot be loaded or gives no certificate. A library without
  // the verification functions gives a store that verifies nothing (every answer unknown).
  static TrustStore* open(const QString& text, QString* error);
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Builds and verifies the chain of certificate at time (seconds since 1970, UTC), taking the
  // certificates of untrusted (null for none) as intermediates. *status is "ok" or libcrypto's
  // text for the first error, *depth the length of the chain built. False when no answer can be
  // had.
  bool verify(X509* certificate, STACK_OF(X509)* untrusted, int64_t time, const char** status,
              int* depth);

 private:
  TrustStore() = default;
  X509_STORE* store = nullptr;
  X509_STORE_CTX* context = nullptr;
};

// The libcrypto function table, its loader, and SignatureCrypto::prepareRun, which triggers the load
// and reports where the library was looked for when it cannot be had.
//
// The library is opened by its full path in the application's directory, never through the
// system's search path, and never linked. Every function is looked up into a local table first;
// only when all 33 and OPENSSL_init_crypto are present is the process-wide table filled, BIO_new
// last, so that a table whose BIO_new is set is always complete. The extra functions (certificate
// facts, time check) are optional: each absent one stays null, and a run of the facts names the
// absent ones in one warning.
#include "certificate/LibCrypto.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <atomic>
#include <cstring>

#include "certificate/SignatureCrypto.h"
#include "host/MainUI.h"
#include "cells/ProcessObjects.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

LibCryptoTable libCrypto = {};
LibCryptoExtraTable libCryptoExtra = {};

const char* const libCryptoExtraNames[] = {
    "ASN1_TIME_check",      "ASN1_TIME_to_tm",        "X509_get_version",
    "X509_get0_signature",  "X509_ALGOR_get0",        "OBJ_obj2txt",
    "X509_get_X509_PUBKEY", "X509_PUBKEY_get0_param", "X509_get0_pubkey",
    "EVP_PKEY_get_bits",    "X509_get_ext_d2i",       "BASIC_CONSTRAINTS_free",
    "X509_NAME_cmp",        "X509_verify",            "X509_digest",
    "EVP_sha1",             "EVP_sha256",             "X509_NAME_print_ex",
};
static_assert(sizeof(LibCryptoExtraTable) == libCryptoExtraCount * sizeof(void*),
              "one pointer per extra function");
static_assert(sizeof(libCryptoExtraNames) / sizeof(libCryptoExtraNames[0]) == libCryptoExtraCount,
              "one name per extra function");

QStringList absentExtraFunctions(const LibCryptoExtraTable& extra) {
  // The table is a row of function pointers in the order of the names.
  void* pointers[libCryptoExtraCount];
  std::memcpy(pointers, &extra, sizeof(pointers));
  QStringList absent;
  for (int i = 0; i < libCryptoExtraCount; ++i)
    if (!pointers[i]) absent << QLatin1String(libCryptoExtraNames[i]);
  return absent;
}

#ifdef _WIN32
const char* const libCryptoFileName = "libcrypto-3-x64.dll";
#else
const char* const libCryptoFileName = "libcrypto.so.3";
#endif

QString libCryptoPath() {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
         QLatin1String(libCryptoFileName);
}

namespace {

#ifdef _WIN32
typedef HMODULE LibraryHandle;

LibraryHandle openLibrary(const QString& path) {
  return LoadLibraryW(reinterpret_cast<const wchar_t*>(path.utf16()));
}
void* findSymbol(LibraryHandle library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(library, name));
}
void closeLibrary(LibraryHandle library) { FreeLibrary(library); }
#else
typedef void* LibraryHandle;

// Opened by the file's canonical path (links resolved). The dynamic loader remembers every name
// under which it has handed out a library that was loaded already: had a link of this name once
// pointed at such a library, opening the same name again would give that library back instead of
// the file now there.
LibraryHandle openLibrary(const QString& path) {
  QString file = QFileInfo(path).canonicalFilePath();
  if (file.isEmpty()) file = path;
  return dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
}
void* findSymbol(LibraryHandle library, const char* name) { return dlsym(library, name); }
void closeLibrary(LibraryHandle library) { dlclose(library); }
#endif

// Looks name up into slot; a missing symbol clears complete.
template <typename Function>
void bindSymbol(LibraryHandle library, const char* name, Function& slot, bool& complete) {
  void* address = findSymbol(library, name);
  slot = reinterpret_cast<Function>(address);
  if (!address) complete = false;
}

typedef int (*InitCryptoFunction)(uint64_t options, const void* settings);

}  // namespace

bool bindLibCryptoFrom(LibCryptoTable& table, const QString& path, LibCryptoExtraTable* extra) {
  if (!QFileInfo::exists(path)) return false;
  LibraryHandle library = openLibrary(path);
  if (!library) return false;

  LibCryptoTable bound = {};
  bool complete = true;
#define EXTRAIO_BIND(name) bindSymbol(library, #name, bound.name, complete)
  EXTRAIO_BIND(BIO_new);
  EXTRAIO_BIND(PKCS7_free);
  EXTRAIO_BIND(BIO_puts);
  EXTRAIO_BIND(BIO_free);
  EXTRAIO_BIND(BIO_s_mem);
  EXTRAIO_BIND(X509_free);
  EXTRAIO_BIND(BIO_write);
  EXTRAIO_BIND(BIO_printf);
  EXTRAIO_BIND(OBJ_obj2nid);
  EXTRAIO_BIND(EVP_PKEY_free);
  EXTRAIO_BIND(OPENSSL_sk_num);
  EXTRAIO_BIND(X509_NAME_print);
  EXTRAIO_BIND(X509_get_pubkey);
  EXTRAIO_BIND(X509_email_free);
  EXTRAIO_BIND(X509_get1_email);
  EXTRAIO_BIND(OPENSSL_sk_value);
  EXTRAIO_BIND(PEM_read_bio_X509);
  EXTRAIO_BIND(X509_PURPOSE_get0);
  EXTRAIO_BIND(X509_check_purpose);
  EXTRAIO_BIND(X509_getm_notAfter);
  EXTRAIO_BIND(PEM_write_bio_X509);
  EXTRAIO_BIND(PEM_read_bio_PKCS7);
  EXTRAIO_BIND(X509_get0_extensions);
  EXTRAIO_BIND(X509_get_issuer_name);
  EXTRAIO_BIND(PEM_write_bio_PUBKEY);
  EXTRAIO_BIND(X509_get_subject_name);
  EXTRAIO_BIND(X509_get_serialNumber);
  EXTRAIO_BIND(X509_PURPOSE_get0_name);
  EXTRAIO_BIND(X509_PURPOSE_get_count);
  EXTRAIO_BIND(X509V3_extensions_print);
  EXTRAIO_BIND(BIO_ctrl);
  EXTRAIO_BIND(X509_PURPOSE_get_id);
  EXTRAIO_BIND(X509_getm_notBefore);
#undef EXTRAIO_BIND
  InitCryptoFunction initCrypto = nullptr;
  bindSymbol(library, "OPENSSL_init_crypto", initCrypto, complete);

  if (!complete) {
    closeLibrary(library);
    return false;
  }

  // The extra functions: each one that the library has.
  LibCryptoExtraTable extraBound = {};
  bool extraComplete = true;
#define EXTRAIO_BIND_EXTRA(name) bindSymbol(library, #name, extraBound.name, extraComplete)
  EXTRAIO_BIND_EXTRA(ASN1_TIME_check);
  EXTRAIO_BIND_EXTRA(ASN1_TIME_to_tm);
  EXTRAIO_BIND_EXTRA(X509_get_version);
  EXTRAIO_BIND_EXTRA(X509_get0_signature);
  EXTRAIO_BIND_EXTRA(X509_ALGOR_get0);
  EXTRAIO_BIND_EXTRA(OBJ_obj2txt);
  EXTRAIO_BIND_EXTRA(X509_get_X509_PUBKEY);
  EXTRAIO_BIND_EXTRA(X509_PUBKEY_get0_param);
  EXTRAIO_BIND_EXTRA(X509_get0_pubkey);
  EXTRAIO_BIND_EXTRA(EVP_PKEY_get_bits);
  EXTRAIO_BIND_EXTRA(X509_get_ext_d2i);
  EXTRAIO_BIND_EXTRA(BASIC_CONSTRAINTS_free);
  EXTRAIO_BIND_EXTRA(X509_NAME_cmp);
  EXTRAIO_BIND_EXTRA(X509_verify);
  EXTRAIO_BIND_EXTRA(X509_digest);
  EXTRAIO_BIND_EXTRA(EVP_sha1);
  EXTRAIO_BIND_EXTRA(EVP_sha256);
  EXTRAIO_BIND_EXTRA(X509_NAME_print_ex);
#undef EXTRAIO_BIND_EXTRA
  (void)extraComplete;  // absent ones stay null

  // OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS; the result is of no use here.
  initCrypto(12, nullptr);

  // Everything but BIO_new first: a table whose BIO_new is set is complete.
  if (extra) *extra = extraBound;
  auto newBio = bound.BIO_new;
  bound.BIO_new = table.BIO_new;
  table = bound;
  std::atomic_thread_fence(std::memory_order_release);
  table.BIO_new = newBio;
  return true;
}

void loadLibCrypto(LibCryptoTable& table, LibCryptoExtraTable& extra) {
  QMutexLocker lock(&libCryptoMutex);
  if (table.BIO_new) return;
  bindLibCryptoFrom(table, libCryptoPath(), &extra);
}

bool SignatureCrypto::prepareRun() {
  loadLibCrypto(libCrypto);
  // Read under the lock: another action's load may be filling the table at this moment.
  bool loaded;
  {
    QMutexLocker lock(&libCryptoMutex);
    loaded = libCrypto.BIO_new != nullptr;
  }
  if (loaded) {
    // A run of the extra fields says once which functions the library lacks; what needs them
    // stays missing. Runs without them are not told: their columns need none of these.
    if (extraFields) {
      QStringList absent = absentExtraFunctions(libCryptoExtra);
      if (!absent.isEmpty())
        MainUI::addLog(1, QStringLiteral("Warning: %1 lacks %2; the extra fields that need %3 are "
                                         "missing.")
                              .arg(libCryptoPath(), absent.join(QLatin1String(", ")),
                                   absent.size() == 1 ? QStringLiteral("it")
                                                      : QStringLiteral("them")));
    }
    return false;
  }
  MainUI::addLog(1, QLatin1String("\nERROR: Cannot load/find ") +
                        QLatin1String(libCryptoFileName) +
                        QLatin1String("'s:\nI am searching for '") + libCryptoPath() +
                        QLatin1String("'.\nPlease install (or update) Additional Components to "
                                      "access LibCrypto first.\n"));
  runStatus->statusCode = 5;
  errorFlag = true;
  return true;
}

// The libcrypto function table, its loader, and SignatureCrypto::prepareRun, which triggers the load
// and reports where the library was looked for when it cannot be had.
//
// The library is opened by its full path in the application's directory, never through the
// system's search path, and never linked. Every function is looked up into a local table first;
// only when all 33 and OPENSSL_init_crypto are present is the process-wide table filled, BIO_new
// last, so that a table whose BIO_new is set is always complete. The extra functions (certificate
// facts, time check) and the audit functions are optional: each absent one stays null, and a run
// of the facts or the audit fields names the absent ones that it needs in one warning.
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
LibCryptoAuditTable libCryptoAudit = {};
LibCryptoBundleTable libCryptoBundle = {};

const char* const libCryptoExtraNames[] = {
    "ASN1_TIME_check",      "ASN1_TIME_to_tm",        "X509_get_version",
    "X509_get0_signature",  "X509_ALGOR_get0",        "OBJ_obj2txt",
    "X509_get_X509_PUBKEY", "X509_PUBKEY_get0_param", "X509_get0_pubkey",
    "EVP_PKEY_get_bits",    "X509_get_ext_d2i",       "BASIC_CONSTRAINTS_free",
    "X509_NAME_cmp",        "X509_verify",            "X509_digest",
    "EVP_sha1",             "EVP_sha256",             "X509_NAME_print_ex",
};
const char* const libCryptoAuditNames[] = {
    "X509_NAME_entry_count",      "X509_NAME_get_entry",          "X509_NAME_ENTRY_get_object",
    "X509_NAME_ENTRY_get_data",   "ASN1_STRING_to_UTF8",          "CRYPTO_free",
    "GENERAL_NAMES_free",         "AUTHORITY_INFO_ACCESS_free",   "CRL_DIST_POINTS_free",
    "CERTIFICATEPOLICIES_free",   "SCT_LIST_free",                "EVP_PKEY_get_base_id",
    "EVP_PKEY_get_group_name",    "X509_get_signature_nid",       "OBJ_find_sigid_algs",
    "X509_get_key_usage",         "X509_STORE_new",               "X509_STORE_free",
    "X509_STORE_load_file",       "X509_STORE_set_default_paths", "X509_STORE_CTX_new",
    "X509_STORE_CTX_free",        "X509_STORE_CTX_init",          "X509_STORE_CTX_cleanup",
    "X509_STORE_CTX_set_time",    "X509_verify_cert",             "X509_STORE_CTX_get_error",
    "X509_verify_cert_error_string", "X509_STORE_CTX_get0_chain", "OPENSSL_sk_new_null",
    "OPENSSL_sk_push",            "OPENSSL_sk_free",
};
static_assert(sizeof(LibCryptoAuditTable) == libCryptoAuditCount * sizeof(void*),
              "one pointer per audit function");
static_assert(sizeof(libCryptoAuditNames) / sizeof(libCryptoAuditNames[0]) == libCryptoAuditCount,
              "one name per audit function");
static_assert(sizeof(LibCryptoExtraTable) == libCryptoExtraCount * sizeof(void*),
              "one pointer per extra function");
static_assert(sizeof(libCryptoExtraNames) / sizeof(libCryptoExtraNames[0]) == libCryptoExtraCount,
              "one name per extra function");

namespace {

// Each table is a row of function pointers in the order of its names: the names of the first
// count whose pointer is null, and that are wanted (all when wanted is null).
template <typename Table>
void addAbsent(const Table& table, const char* const* names, int count, QStringList& absent,
               bool (*wanted)(const char*) = nullptr) {
  void* pointers[sizeof(Table) / sizeof(void*)];
  std::memcpy(pointers, &table, sizeof(pointers));
  for (int i = 0; i < count; ++i)
    if (!pointers[i] && (!wanted || wanted(names[i]))) absent << QLatin1String(names[i]);
}

// The extra functions that the audit fields call too.
bool auditUsesExtra(const char* name) {
  static const char* const used[] = {
      "ASN1_TIME_to_tm", "OBJ_obj2txt",   "X509_get0_pubkey", "EVP_PKEY_get_bits",
      "X509_get_ext_d2i", "BASIC_CONSTRAINTS_free", "X509_NAME_cmp", "X509_verify",
  };
  for (const char* u : used)
    if (std::strcmp(u, name) == 0) return true;
  return false;
}

}  // namespace

QStringList absentExtraFunctions(const LibCryptoExtraTable& extra) {
  QStringList absent;
  addAbsent(extra, libCryptoExtraNames, libCryptoExtraCount, absent);
  return absent;
}

QStringList absentAuditFunctions(const LibCryptoExtraTable& extra, const LibCryptoAuditTable& audit,
                                 bool verify) {
  QStringList absent;
  addAbsent(extra, libCryptoExtraNames, libCryptoExtraCount, absent, auditUsesExtra);
  addAbsent(audit, libCryptoAuditNames,
            verify ? libCryptoAuditCount : libCryptoAuditCount - libCryptoVerifyCount, absent);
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

// The functions every run needs: false when one of them is missing.
bool bindRequired(LibraryHandle library, LibCryptoTable& bound) {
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
  return complete;
}

// The functions of the certificate facts and the audit fields: each one that the library has;
// the absent ones stay null.
void bindOptional(LibraryHandle library, LibCryptoExtraTable& extraBound,
                  LibCryptoAuditTable& auditBound) {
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
#define EXTRAIO_BIND_AUDIT(name) bindSymbol(library, #name, auditBound.name, extraComplete)
  EXTRAIO_BIND_AUDIT(X509_NAME_entry_count);
  EXTRAIO_BIND_AUDIT(X509_NAME_get_entry);
  EXTRAIO_BIND_AUDIT(X509_NAME_ENTRY_get_object);
  EXTRAIO_BIND_AUDIT(X509_NAME_ENTRY_get_data);
  EXTRAIO_BIND_AUDIT(ASN1_STRING_to_UTF8);
  EXTRAIO_BIND_AUDIT(CRYPTO_free);
  EXTRAIO_BIND_AUDIT(GENERAL_NAMES_free);
  EXTRAIO_BIND_AUDIT(AUTHORITY_INFO_ACCESS_free);
  EXTRAIO_BIND_AUDIT(CRL_DIST_POINTS_free);
  EXTRAIO_BIND_AUDIT(CERTIFICATEPOLICIES_free);
  EXTRAIO_BIND_AUDIT(SCT_LIST_free);
  EXTRAIO_BIND_AUDIT(EVP_PKEY_get_base_id);
  EXTRAIO_BIND_AUDIT(EVP_PKEY_get_group_name);
  EXTRAIO_BIND_AUDIT(X509_get_signature_nid);
  EXTRAIO_BIND_AUDIT(OBJ_find_sigid_algs);
  EXTRAIO_BIND_AUDIT(X509_get_key_usage);
  EXTRAIO_BIND_AUDIT(X509_STORE_new);
  EXTRAIO_BIND_AUDIT(X509_STORE_free);
  EXTRAIO_BIND_AUDIT(X509_STORE_load_file);
  EXTRAIO_BIND_AUDIT(X509_STORE_set_default_paths);
  EXTRAIO_BIND_AUDIT(X509_STORE_CTX_new);
  EXTRAIO_BIND_AUDIT(X509_STORE_CTX_free);
  EXTRAIO_BIND_AUDIT(X509_STORE_CTX_init);
  EXTRAIO_BIND_AUDIT(X509_STORE_CTX_cleanup);
  EXTRAIO_BIND_AUDIT(X509_STORE_CTX_set_time);
  EXTRAIO_BIND_AUDIT(X509_verify_cert);
  EXTRAIO_BIND_AUDIT(X509_STORE_CTX_get_error);
  EXTRAIO_BIND_AUDIT(X509_verify_cert_error_string);
  EXTRAIO_BIND_AUDIT(X509_STORE_CTX_get0_chain);
  EXTRAIO_BIND_AUDIT(OPENSSL_sk_new_null);
  EXTRAIO_BIND_AUDIT(OPENSSL_sk_push);
  EXTRAIO_BIND_AUDIT(OPENSSL_sk_free);
#undef EXTRAIO_BIND_AUDIT
#undef EXTRAIO_BIND_EXTRA
  (void)extraComplete;
}

}  // namespace

bool bindLibCryptoFrom(LibCryptoTable& table, const QString& path, LibCryptoExtraTable* extra,
                       LibCryptoAuditTable* audit, LibCryptoBundleTable* bundle) {
  if (!QFileInfo::exists(path)) return false;
  LibraryHandle library = openLibrary(path);
  if (!library) return false;

  LibCryptoTable bound = {};
  bool complete = bindRequired(library, bound);
  InitCryptoFunction initCrypto = nullptr;
  bindSymbol(library, "OPENSSL_init_crypto", initCrypto, complete);

  if (!complete) {
    closeLibrary(library);
    return false;
  }

  LibCryptoExtraTable extraBound = {};
  LibCryptoAuditTable auditBound = {};
  bindOptional(library, extraBound, auditBound);
  LibCryptoBundleTable bundleBound = {};
  bool bundleComplete = true;  // absent ones stay null: the bundles are then decoded whole
  bindSymbol(library, "PEM_bytes_read_bio", bundleBound.PEM_bytes_read_bio, bundleComplete);
  bindSymbol(library, "d2i_PKCS7", bundleBound.d2i_PKCS7, bundleComplete);
  bindSymbol(library, "CRYPTO_free", bundleBound.CRYPTO_free, bundleComplete);

  // OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS; the result is of no use here.
  initCrypto(12, nullptr);

  // Everything but BIO_new first: a table whose BIO_new is set is complete.
  if (extra) *extra = extraBound;
  if (bundle) *bundle = bundleBound;
  if (audit) *audit = auditBound;
  auto newBio = bound.BIO_new;
  bound.BIO_new = table.BIO_new;
  table = bound;
  std::atomic_thread_fence(std::memory_order_release);
  table.BIO_new = newBio;
  return true;
}

void loadLibCrypto(LibCryptoTable& table, LibCryptoExtraTable& extra, LibCryptoAuditTable& audit) {
  QMutexLocker lock(&libCryptoMutex);
  if (table.BIO_new) return;
  bindLibCryptoFrom(table, libCryptoPath(), &extra, &audit, &table == &libCrypto ? &libCryptoBundle : nullptr);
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
    // A run of the extra or the audit fields says once which functions the library lacks; what
    // needs them stays missing. Runs without them are not told: their columns need none of these.
    const bool audit = auditFields && job == 0;
    QStringList absent;
    if (extraFields) absent = absentExtraFunctions(libCryptoExtra);
    if (audit)
      for (const QString& name : absentAuditFunctions(libCryptoExtra, libCryptoAudit, !trustStore.isEmpty()))
        if (!absent.contains(name)) absent << name;
    if (!absent.isEmpty()) {
      const QString fields = !audit ? QStringLiteral("extra fields")
                             : extraFields ? QStringLiteral("extra and audit fields")
                                           : QStringLiteral("audit fields");
      MainUI::addLog(1, QStringLiteral("Warning: %1 lacks %2; the %3 that need %4 are missing.")
                            .arg(libCryptoPath(), absent.join(QLatin1String(", ")), fields,
                                 absent.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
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

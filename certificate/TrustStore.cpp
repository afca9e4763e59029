// The trust store of the chain verification. A directory is read file by file in name order, so
// that no hashed names (c_rehash) are needed; a file that holds no certificate is passed over.
#include "certificate/TrustStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "certificate/LibCrypto.h"

namespace {

// All or nothing: with one function absent, open leaves store and context null, and verify then
// returns false for every certificate.
bool haveVerification(const LibCryptoAuditTable& a) {
  return a.X509_STORE_new && a.X509_STORE_free && a.X509_STORE_load_file &&
         a.X509_STORE_set_default_paths && a.X509_STORE_CTX_new && a.X509_STORE_CTX_free &&
         a.X509_STORE_CTX_init && a.X509_STORE_CTX_cleanup && a.X509_STORE_CTX_set_time &&
         a.X509_verify_cert && a.X509_STORE_CTX_get_error && a.X509_verify_cert_error_string &&
         a.X509_STORE_CTX_get0_chain;
}

bool loadFile(X509_STORE* store, const QString& path) {
  return libCryptoAudit.X509_STORE_load_file(store, QFile::encodeName(path).constData()) == 1;
}

// Loads what text names into store; the reason when nothing could be loaded.
QString load(X509_STORE* store, const QString& text) {
  const LibCryptoAuditTable& a = libCryptoAudit;
  // Compared before the file system is looked at, so a directory called system has to be given as
  // ./system.
  if (text == QLatin1String("system"))
    return a.X509_STORE_set_default_paths(store) == 1
               ? QString()
               : QStringLiteral("the system's default CA certificates cannot be loaded");
  const QFileInfo info(text);
  if (info.isDir()) {
    const QFileInfoList files =
        QDir(text).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    // Files that fail to load are only left uncounted: of three files with one that loads, loaded
    // is 1 and the reason stays empty.
    int loaded = 0;
    for (const QFileInfo& file : files)
      if (loadFile(store, file.filePath())) ++loaded;
    return loaded > 0 ? QString() : QStringLiteral("the directory holds no PEM certificate");
  }
  if (!info.exists()) return QStringLiteral("no such file or directory");
  return loadFile(store, text) ? QString() : QStringLiteral("the file holds no PEM certificate");
}

}  // namespace

// An empty reason from load means success. The caller owns the returned store; *error is written
// only when null is returned.
TrustStore* TrustStore::open(const QString& text, QString* error) {
  TrustStore* trust = new TrustStore;
  const LibCryptoAuditTable& a = libCryptoAudit;
  if (!haveVerification(a)) return trust;
  trust->store = a.X509_STORE_new();
  trust->context = a.X509_STORE_CTX_new();
  QString why = trust->store && trust->context ? load(trust->store, text)
                                               : QStringLiteral("out of memory");
  if (why.isEmpty()) return trust;
  *error = QStringLiteral("Cannot load the trust store '%1': %2.").arg(text, why);
  // The destructor tests each pointer, so this also serves when only one of the two could be made.
  delete trust;
  return nullptr;
}

TrustStore::~TrustStore() {
  if (context) libCryptoAudit.X509_STORE_CTX_free(context);
  if (store) libCryptoAudit.X509_STORE_free(store);
}

// The one context is reused, so each init is paired with a cleanup before returning, and two
// threads must not call this at once on the same store.
bool TrustStore::verify(X509* certificate, STACK_OF(X509)* untrusted, int64_t time,
                        const char** status, int* depth) {
  const LibCryptoAuditTable& a = libCryptoAudit;
  if (!store || !context) return false;
  if (a.X509_STORE_CTX_init(context, store, certificate, untrusted) != 1) {
    a.X509_STORE_CTX_cleanup(context);
    return false;
  }
  // Must follow the init, which sets the context's parameters anew and would drop a time set
  // earlier.
  a.X509_STORE_CTX_set_time(context, 0, static_cast<time_t>(time));
  const int verified = a.X509_verify_cert(context);
  const int error = a.X509_STORE_CTX_get_error(context);
  bool answered = true;
  if (verified == 1 && error == X509_V_OK) {
    *status = "ok";
  } else if (error != X509_V_OK) {
    *status = a.X509_verify_cert_error_string(error);
  } else {
    answered = false;  // failed without saying why (out of memory)
  }
  // The chain still belongs to the context, so it is counted before the cleanup frees it. A leaf,
  // one intermediate and a root give 3; no chain gives 0.
  STACK_OF(X509)* chain = a.X509_STORE_CTX_get0_chain(context);
  const int n = chain ? libCrypto.OPENSSL_sk_num(reinterpret_cast<const OPENSSL_STACK*>(chain)) : 0;
  *depth = n < 0 ? 0 : n;
  a.X509_STORE_CTX_cleanup(context);
  // When answered is false, *status was not written here, and the short circuit keeps it from
  // being read.
  return answered && *status;
}

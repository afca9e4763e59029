/* Stand-ins for libcrypto.so.3 that the loader tests open: every function of the binding table
 * as an empty export, so that dlsym finds it. Built three ways: complete (it counts the
 * OPENSSL_init_crypto calls and keeps their options), without X509_free, and without
 * OPENSSL_init_crypto. Nothing here is ever called but OPENSSL_init_crypto. */
#define FAKE_EXPORT __attribute__((visibility("default")))
#define FAKE(name) \
  FAKE_EXPORT int name(void) { return 0; }

FAKE(BIO_new)
FAKE(PKCS7_free)
FAKE(BIO_puts)
FAKE(BIO_free)
FAKE(BIO_s_mem)
#ifndef FAKE_WITHOUT_X509_FREE
FAKE(X509_free)
#endif
FAKE(BIO_write)
FAKE(BIO_printf)
FAKE(OBJ_obj2nid)
FAKE(EVP_PKEY_free)
FAKE(OPENSSL_sk_num)
FAKE(X509_NAME_print)
FAKE(X509_get_pubkey)
FAKE(X509_email_free)
FAKE(X509_get1_email)
FAKE(OPENSSL_sk_value)
FAKE(PEM_read_bio_X509)
FAKE(X509_PURPOSE_get0)
FAKE(X509_check_purpose)
FAKE(X509_getm_notAfter)
FAKE(PEM_write_bio_X509)
FAKE(PEM_read_bio_PKCS7)
FAKE(X509_get0_extensions)
FAKE(X509_get_issuer_name)
FAKE(PEM_write_bio_PUBKEY)
FAKE(X509_get_subject_name)
FAKE(X509_get_serialNumber)
FAKE(X509_PURPOSE_get0_name)
FAKE(X509_PURPOSE_get_count)
FAKE(X509V3_extensions_print)
FAKE(BIO_ctrl)
FAKE(X509_PURPOSE_get_id)
FAKE(X509_getm_notBefore)

#ifndef FAKE_WITHOUT_INIT
FAKE_EXPORT int fakeInitCalls = 0;
FAKE_EXPORT unsigned long long fakeInitOptions = 0;
FAKE_EXPORT const void* fakeInitSettings = (const void*)1;

FAKE_EXPORT int OPENSSL_init_crypto(unsigned long long options, const void* settings) {
  ++fakeInitCalls;
  fakeInitOptions = options;
  fakeInitSettings = settings;
  return 1;
}
#endif

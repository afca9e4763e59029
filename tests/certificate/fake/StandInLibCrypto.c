/* A libcrypto of an older make, standing in for libcrypto.so.3: it exports the 33 functions of the
 * binding table, OPENSSL_init_crypto and X509_get_version, each passing its call on to the real
 * library (opened by the path REAL_LIBCRYPTO, privately, so that a lookup through this library
 * finds none of the real one's other functions). Every other function that the certificate facts
 * use is absent. */
#include <dlfcn.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdarg.h>

/* Each exported function keeps a static pointer to its counterpart in the real library, filled on
   the first call through realFunction and reused on later ones. The PASS and PASS_VOID macros
   generate these wrappers from a signature and an argument list, while BIO_printf is written out
   by hand because its arguments have no fixed list. The wrappers share nothing but the library
   handle held in realFunction, so they can be called in any order. */
#define EXPORT __attribute__((visibility("default")))

static void* realFunction(const char* name) {
  static void* real;
  /* The handle is kept for the life of the process and not closed, so the pointers cached by the
     wrappers stay valid. A failed open leaves it null, and the next lookup tries again. */
  if (!real) real = dlopen(REAL_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
  /* Searching by this handle finds the real function rather than the export of the same name here.
     The null test matters because glibc takes a null handle as RTLD_DEFAULT, which searches the
     global scope instead. */
  return real ? dlsym(real, name) : NULL;
}

/* ret name(params) { return real name(args); } */
#define PASS(ret, name, params, args)                              \
  EXPORT ret name params {                                         \
    static ret(*real) params;                                      \
    if (!real) real = (ret(*) params)realFunction(#name);          \
    return real args;                                              \
  }
/* Separate from PASS because ISO C does not let a void function return an expression. */
#define PASS_VOID(name, params, args)                              \
  EXPORT void name params {                                        \
    static void(*real) params;                                     \
    if (!real) real = (void(*) params)realFunction(#name);         \
    real args;                                                     \
  }

/* The parentheses keep a list with commas as one macro argument. This line becomes BIO_new(const
   BIO_METHOD* type), which looks up "BIO_new" once and returns real(type). The signatures must
   agree with the included OpenSSL headers, or the definitions conflict with their declarations. */
PASS(BIO*, BIO_new, (const BIO_METHOD* type), (type))
PASS_VOID(PKCS7_free, (PKCS7* a), (a))
PASS(int, BIO_puts, (BIO* bp, const char* buf), (bp, buf))
PASS(int, BIO_free, (BIO* a), (a))
PASS(const BIO_METHOD*, BIO_s_mem, (void), ())
PASS_VOID(X509_free, (X509* a), (a))
PASS(int, BIO_write, (BIO* b, const void* data, int dlen), (b, data, dlen))
PASS(int, OBJ_obj2nid, (const ASN1_OBJECT* o), (o))
PASS_VOID(EVP_PKEY_free, (EVP_PKEY* key), (key))
PASS(int, OPENSSL_sk_num, (const OPENSSL_STACK* st), (st))
PASS(int, X509_NAME_print, (BIO* bp, const X509_NAME* name, int obase), (bp, name, obase))
PASS(EVP_PKEY*, X509_get_pubkey, (X509* x), (x))
PASS_VOID(X509_email_free, (STACK_OF(OPENSSL_STRING)* sk), (sk))
PASS(STACK_OF(OPENSSL_STRING)*, X509_get1_email, (X509* x), (x))
PASS(void*, OPENSSL_sk_value, (const OPENSSL_STACK* st, int i), (st, i))
PASS(X509*, PEM_read_bio_X509, (BIO* out, X509** x, pem_password_cb* cb, void* u), (out, x, cb, u))
PASS(X509_PURPOSE*, X509_PURPOSE_get0, (int idx), (idx))
PASS(int, X509_check_purpose, (X509* x, int id, int ca), (x, id, ca))
PASS(ASN1_TIME*, X509_getm_notAfter, (const X509* x), (x))
PASS(int, PEM_write_bio_X509, (BIO* out, const X509* x), (out, x))
PASS(PKCS7*, PEM_read_bio_PKCS7, (BIO* out, PKCS7** x, pem_password_cb* cb, void* u), (out, x, cb, u))
PASS(const STACK_OF(X509_EXTENSION)*, X509_get0_extensions, (const X509* x), (x))
PASS(X509_NAME*, X509_get_issuer_name, (const X509* a), (a))
PASS(int, PEM_write_bio_PUBKEY, (BIO* out, const EVP_PKEY* x), (out, x))
PASS(X509_NAME*, X509_get_subject_name, (const X509* a), (a))
PASS(ASN1_INTEGER*, X509_get_serialNumber, (X509* x), (x))
PASS(char*, X509_PURPOSE_get0_name, (const X509_PURPOSE* xp), (xp))
PASS(int, X509_PURPOSE_get_count, (void), ())
PASS(int, X509V3_extensions_print,
     (BIO* out, const char* title, const STACK_OF(X509_EXTENSION)* exts, unsigned long flag, int indent),
     (out, title, exts, flag, indent))
PASS(long, BIO_ctrl, (BIO* bp, int cmd, long larg, void* parg), (bp, cmd, larg, parg))
PASS(int, X509_PURPOSE_get_id, (const X509_PURPOSE* xp), (xp))
PASS(ASN1_TIME*, X509_getm_notBefore, (const X509* x), (x))
PASS(int, OPENSSL_init_crypto, (uint64_t opts, const OPENSSL_INIT_SETTINGS* settings), (opts, settings))
PASS(long, X509_get_version, (const X509* x), (x))

/* Variadic: passed on as BIO_vprintf. */
EXPORT int BIO_printf(BIO* bio, const char* format, ...) {
  static int (*real)(BIO*, const char*, va_list);
  /* C cannot hand "..." on to another variadic function, so the target is the variant that takes a
     va_list. */
  if (!real) real = (int (*)(BIO*, const char*, va_list))realFunction("BIO_vprintf");
  va_list arguments;
  va_start(arguments, format);
  /* The result is stored so that va_end can run before the return. */
  int written = real(bio, format, arguments);
  va_end(arguments);
  return written;
}

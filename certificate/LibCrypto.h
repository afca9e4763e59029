// The libcrypto functions that the certificate decoder calls, bound at run time and never linked.
//
// loadLibCrypto looks for the library in the application's directory only ("libcrypto.so.3" on
// Linux, "libcrypto-3-x64.dll" on Windows), binds the 33 functions of the table in this order and
// those of the 18 extra functions that the library has, and calls OPENSSL_init_crypto once. The
// table is loaded when its BIO_new pointer is set; both tables are written once, under
// libCryptoMutex, and read without a lock afterwards. OpenSSL's headers give only the types here.
#pragma once

#include <QString>
#include <QStringList>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

struct LibCryptoTable {
  decltype(&::BIO_new) BIO_new;                                  // 0
  decltype(&::PKCS7_free) PKCS7_free;                            // 1
  decltype(&::BIO_puts) BIO_puts;                                // 2
  decltype(&::BIO_free) BIO_free;                                // 3
  decltype(&::BIO_s_mem) BIO_s_mem;                              // 4
  decltype(&::X509_free) X509_free;                              // 5
  decltype(&::BIO_write) BIO_write;                              // 6
  decltype(&::BIO_printf) BIO_printf;                            // 7
  decltype(&::OBJ_obj2nid) OBJ_obj2nid;                          // 8
  decltype(&::EVP_PKEY_free) EVP_PKEY_free;                      // 9
  decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;                    // 10
  decltype(&::X509_NAME_print) X509_NAME_print;                  // 11
  decltype(&::X509_get_pubkey) X509_get_pubkey;                  // 12
  decltype(&::X509_email_free) X509_email_free;                  // 13
  decltype(&::X509_get1_email) X509_get1_email;                  // 14
  decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;                // 15
  decltype(&::PEM_read_bio_X509) PEM_read_bio_X509;              // 16
  decltype(&::X509_PURPOSE_get0) X509_PURPOSE_get0;              // 17
  decltype(&::X509_check_purpose) X509_check_purpose;            // 18
  decltype(&::X509_getm_notAfter) X509_getm_notAfter;            // 19
  decltype(&::PEM_write_bio_X509) PEM_write_bio_X509;            // 20
  decltype(&::PEM_read_bio_PKCS7) PEM_read_bio_PKCS7;            // 21
  decltype(&::X509_get0_extensions) X509_get0_extensions;        // 22
  decltype(&::X509_get_issuer_name) X509_get_issuer_name;        // 23
  decltype(&::PEM_write_bio_PUBKEY) PEM_write_bio_PUBKEY;        // 24
  decltype(&::X509_get_subject_name) X509_get_subject_name;      // 25
  decltype(&::X509_get_serialNumber) X509_get_serialNumber;      // 26
  decltype(&::X509_PURPOSE_get0_name) X509_PURPOSE_get0_name;    // 27
  decltype(&::X509_PURPOSE_get_count) X509_PURPOSE_get_count;    // 28
  decltype(&::X509V3_extensions_print) X509V3_extensions_print;  // 29
  decltype(&::BIO_ctrl) BIO_ctrl;                                // 30
  decltype(&::X509_PURPOSE_get_id) X509_PURPOSE_get_id;          // 31
  decltype(&::X509_getm_notBefore) X509_getm_notBefore;          // 32
};

// Functions that only the certificate facts of extraFields and the validity time check need.
// They are bound with the table, each one when the library has it: a library without some of them
// still loads, and what needs an absent one is left missing. Written with the table, before its
// BIO_new; null until then.
struct LibCryptoExtraTable {
  decltype(&::ASN1_TIME_check) ASN1_TIME_check;
  decltype(&::ASN1_TIME_to_tm) ASN1_TIME_to_tm;
  decltype(&::X509_get_version) X509_get_version;
  decltype(&::X509_get0_signature) X509_get0_signature;
  decltype(&::X509_ALGOR_get0) X509_ALGOR_get0;
  decltype(&::OBJ_obj2txt) OBJ_obj2txt;
  decltype(&::X509_get_X509_PUBKEY) X509_get_X509_PUBKEY;
  decltype(&::X509_PUBKEY_get0_param) X509_PUBKEY_get0_param;
  decltype(&::X509_get0_pubkey) X509_get0_pubkey;
  decltype(&::EVP_PKEY_get_bits) EVP_PKEY_get_bits;
  decltype(&::X509_get_ext_d2i) X509_get_ext_d2i;
  decltype(&::BASIC_CONSTRAINTS_free) BASIC_CONSTRAINTS_free;
  decltype(&::X509_NAME_cmp) X509_NAME_cmp;
  decltype(&::X509_verify) X509_verify;
  decltype(&::X509_digest) X509_digest;
  decltype(&::EVP_sha1) EVP_sha1;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::X509_NAME_print_ex) X509_NAME_print_ex;
};

// The names of the extra functions, in the order of LibCryptoExtraTable.
extern const char* const libCryptoExtraNames[];
const int libCryptoExtraCount = 18;

// The process-wide tables; all null until a load succeeds.
extern LibCryptoTable libCrypto;
extern LibCryptoExtraTable libCryptoExtra;

// The names of the extra functions that the loaded library lacks, in table order.
QStringList absentExtraFunctions(const LibCryptoExtraTable& extra);

// The library's file name on this platform.
extern const char* const libCryptoFileName;

// The full path where the library is looked for: the application's directory, a forward slash,
// the file name.
QString libCryptoPath();

// Makes the table loaded if it can; safe to call any number of times. A library that lacks any of
// the 33 functions or OPENSSL_init_crypto is released and the table stays unloaded. The extra
// functions go into extra, those that the library has.
void loadLibCrypto(LibCryptoTable& table, LibCryptoExtraTable& extra = libCryptoExtra);

// The work of loadLibCrypto without the lock and the loaded test: opens the library at path, binds
// the table (extra first, BIO_new last) and calls OPENSSL_init_crypto. False, with both tables
// untouched and the library released, when the file is absent, cannot be loaded or lacks one of
// the 33 functions. The caller holds libCryptoMutex when table is the process-wide one; tests bind
// tables of their own.
bool bindLibCryptoFrom(LibCryptoTable& table, const QString& path,
                       LibCryptoExtraTable* extra = nullptr);

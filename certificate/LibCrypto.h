// The libcrypto functions that the certificate decoder calls, bound at run time and never linked.
//
// loadLibCrypto looks for the library in the application's directory only ("libcrypto.so.3" on
// Linux, "libcrypto-3-x64.dll" on Windows), binds the 33 functions of the table in this order and
// those of the 18 extra and the audit functions that the library has, and calls
// OPENSSL_init_crypto once. The table is loaded when its BIO_new pointer is set; all tables are
// written once, under libCryptoMutex, and read without a lock afterwards. OpenSSL's headers give
// only the types here.
#pragma once

#include <QString>
#include <QStringList>
#include <openssl/bio.h>
#include <openssl/ct.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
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

// Functions that only the audit fields need (names and alternative names as parts, access and
// distribution URLs, policies, timestamps, the checks and chain verification), bound like the
// extra ones: each when the library has it. Those of the chain verification come last.
struct LibCryptoAuditTable {
  decltype(&::X509_NAME_entry_count) X509_NAME_entry_count;
  decltype(&::X509_NAME_get_entry) X509_NAME_get_entry;
  decltype(&::X509_NAME_ENTRY_get_object) X509_NAME_ENTRY_get_object;
  decltype(&::X509_NAME_ENTRY_get_data) X509_NAME_ENTRY_get_data;
  decltype(&::ASN1_STRING_to_UTF8) ASN1_STRING_to_UTF8;
  decltype(&::CRYPTO_free) CRYPTO_free;
  decltype(&::GENERAL_NAMES_free) GENERAL_NAMES_free;
  decltype(&::AUTHORITY_INFO_ACCESS_free) AUTHORITY_INFO_ACCESS_free;
  decltype(&::CRL_DIST_POINTS_free) CRL_DIST_POINTS_free;
  decltype(&::CERTIFICATEPOLICIES_free) CERTIFICATEPOLICIES_free;
  decltype(&::SCT_LIST_free) SCT_LIST_free;
  decltype(&::EVP_PKEY_get_base_id) EVP_PKEY_get_base_id;
  decltype(&::EVP_PKEY_get_group_name) EVP_PKEY_get_group_name;
  decltype(&::X509_get_signature_nid) X509_get_signature_nid;
  decltype(&::OBJ_find_sigid_algs) OBJ_find_sigid_algs;
  decltype(&::X509_get_key_usage) X509_get_key_usage;
  // Chain verification.
  decltype(&::X509_STORE_new) X509_STORE_new;
  decltype(&::X509_STORE_free) X509_STORE_free;
  decltype(&::X509_STORE_load_file) X509_STORE_load_file;
  decltype(&::X509_STORE_set_default_paths) X509_STORE_set_default_paths;
  decltype(&::X509_STORE_CTX_new) X509_STORE_CTX_new;
  decltype(&::X509_STORE_CTX_free) X509_STORE_CTX_free;
  decltype(&::X509_STORE_CTX_init) X509_STORE_CTX_init;
  decltype(&::X509_STORE_CTX_cleanup) X509_STORE_CTX_cleanup;
  decltype(&::X509_STORE_CTX_set_time) X509_STORE_CTX_set_time;
  decltype(&::X509_verify_cert) X509_verify_cert;
  decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error;
  decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string;
  decltype(&::X509_STORE_CTX_get0_chain) X509_STORE_CTX_get0_chain;
  decltype(&::OPENSSL_sk_new_null) OPENSSL_sk_new_null;
  decltype(&::OPENSSL_sk_push) OPENSSL_sk_push;
  decltype(&::OPENSSL_sk_free) OPENSSL_sk_free;
};

// Functions with which a PKCS#7 bundle is decoded as far as its output needs (the certificates
// beyond the columns counted, not decoded), bound like the extra ones but never reported: without
// them a bundle is decoded whole, as PEM_read_bio_PKCS7 does.
struct LibCryptoBundleTable {
  decltype(&::PEM_bytes_read_bio) PEM_bytes_read_bio;
  decltype(&::d2i_PKCS7) d2i_PKCS7;
  decltype(&::CRYPTO_free) CRYPTO_free;
};

// The names of the extra functions, in the order of LibCryptoExtraTable.
extern const char* const libCryptoExtraNames[];
const int libCryptoExtraCount = 18;

// The names of the audit functions, in the order of LibCryptoAuditTable; the last
// libCryptoVerifyCount of them are those of the chain verification.
extern const char* const libCryptoAuditNames[];
const int libCryptoAuditCount = 32;
const int libCryptoVerifyCount = 16;

// The process-wide tables; all null until a load succeeds.
extern LibCryptoTable libCrypto;
extern LibCryptoExtraTable libCryptoExtra;
extern LibCryptoAuditTable libCryptoAudit;
extern LibCryptoBundleTable libCryptoBundle;

// The names of the extra functions that the loaded library lacks, in table order.
QStringList absentExtraFunctions(const LibCryptoExtraTable& extra);

// The names of the functions that the audit fields need and the loaded library lacks: the extra
// ones they share with the facts, then the audit ones (those of the chain verification only
// when verify).
QStringList absentAuditFunctions(const LibCryptoExtraTable& extra, const LibCryptoAuditTable& audit,
                                 bool verify);

// The library's file name on this platform.
extern const char* const libCryptoFileName;

// The full path where the library is looked for: the application's directory, a forward slash,
// the file name.
QString libCryptoPath();

// Makes the table loaded if it can; safe to call any number of times. A library that lacks any of
// the 33 functions or OPENSSL_init_crypto is released and the table stays unloaded. The extra
// and audit functions go into extra and audit, those that the library has.
void loadLibCrypto(LibCryptoTable& table, LibCryptoExtraTable& extra = libCryptoExtra,
                   LibCryptoAuditTable& audit = libCryptoAudit);

// The work of loadLibCrypto without the lock and the loaded test: opens the library at path, binds
// the table (extra first, BIO_new last) and calls OPENSSL_init_crypto. False, with both tables
// untouched and the library released, when the file is absent, cannot be loaded or lacks one of
// the 33 functions. The caller holds libCryptoMutex when table is the process-wide one; tests bind
// tables of their own.
bool bindLibCryptoFrom(LibCryptoTable& table, const QString& path,
                       LibCryptoExtraTable* extra = nullptr, LibCryptoAuditTable* audit = nullptr,
                       LibCryptoBundleTable* bundle = nullptr);

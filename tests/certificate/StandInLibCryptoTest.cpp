// A libcrypto that lacks the functions of the certificate facts (the stand-in of
// fake/StandInLibCrypto.c, which passes the 33 of the binding table and X509_get_version on to the
// real library): it still loads, the usual columns come out as with the real one, the facts that
// need an absent function are missing, and a run with extraFields says once which functions are
// absent. This executable is built into a directory of its own, where the test puts the stand-in
// under libcrypto's name; the process binds it once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "SignatureRunSupport.h"
#include "certificate/LibCrypto.h"

namespace {

using namespace signature_run;

const char* const absentFunctions[] = {
    "ASN1_TIME_check",     "ASN1_TIME_to_tm",   "X509_get0_signature",    "X509_ALGOR_get0",
    "OBJ_obj2txt",         "X509_get_X509_PUBKEY", "X509_PUBKEY_get0_param", "X509_get0_pubkey",
    "EVP_PKEY_get_bits",   "X509_get_ext_d2i",  "BASIC_CONSTRAINTS_free", "X509_NAME_cmp",
    "X509_verify",         "X509_digest",       "EVP_sha1",               "EVP_sha256",
    "X509_NAME_print_ex",
};

struct RemoveAtEnd {
  QString path;
  ~RemoveAtEnd() { QFile::remove(path); }
};

TEST(StandInLibCrypto, UsualColumnsWorkAndTheFactsAreMissing) {
#if !defined(STAND_IN_CRYPTO) || !defined(SYSTEM_LIBCRYPTO)
  GTEST_SKIP() << "no system libcrypto.so.3 known to the build: no stand-in to pass calls on";
#else
  const QString path = libCryptoPath();
  QFile::remove(path);
  RemoveAtEnd cleanup{path};
  ASSERT_TRUE(QFile::link(QStringLiteral(STAND_IN_CRYPTO), path));

  // bad-utc.pem: a v1 certificate whose notAfter is a UTCTime of 15 characters.
  const QVector<QString> pems = {body("bad-utc.pem"), body("full.pem")};
  RunResult usual = run(certificateMode, pems);
  expectClean(usual, 2);  // no warning without the facts
  ASSERT_EQ(usual.sink->names.size(), 3 + 16);
  EXPECT_EQ(added(usual, 0)[Status], "Ok");
  EXPECT_EQ(added(usual, 0)[Serial], "07");
  // Without libcrypto's time check every time keeps its date, as before the check was made.
  EXPECT_EQ(added(usual, 0)[NotAfter], "20190207");
  EXPECT_EQ(added(usual, 1)[Subject], "C=DE, O=Certtests, CN=Full Leaf/emailAddress=alice@example.com");
  EXPECT_EQ(added(usual, 1)[SubjectAltName],
            "email:bob@example.org, DNS:www.example.com, email:carol@example.net");

  RunResult facts = run(certificateMode + " extraFields='1'", pems);
  EXPECT_FALSE(facts.report.failed);
  ASSERT_EQ(facts.rowCount(), 2);
  ASSERT_EQ(facts.log.size(), 1) << facts.log.join('|').toStdString();
  const QString warning = facts.log[0];
  EXPECT_TRUE(warning.startsWith("Warning: " + path + " lacks ")) << warning.toStdString();
  for (const char* name : absentFunctions) EXPECT_TRUE(warning.contains(QLatin1String(name))) << name;
  EXPECT_FALSE(warning.contains("X509_get_version"));
  ASSERT_EQ(facts.sink->names.size(), 3 + 16 + 14);
  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    // The usual columns as without the facts.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(added(facts, r)[k].text, added(usual, r)[k].text) << k;
    const QVector<Cell> extra = facts.row(r).mid(3 + 16);
    // Version needs only X509_get_version, which the stand-in has; the usages come from the
    // printed extensions, as the extension columns do.
    EXPECT_TRUE(extra[0].isNumber);
    EXPECT_EQ(extra[0].number, r == 0 ? 1.0 : 3.0);
    const int keyUsage = 4, extendedKeyUsage = 5;
    EXPECT_TRUE(extra[keyUsage].missing);
    if (r == 0) {
      EXPECT_TRUE(extra[extendedKeyUsage].missing);
    } else {
      EXPECT_EQ(extra[extendedKeyUsage], "TLS Web Client Authentication, E-mail Protection");
    }
    for (int k = 1; k < 14; ++k) {
      if (k == keyUsage || k == extendedKeyUsage) continue;
      EXPECT_TRUE(extra[k].missing) << facts.sink->names[3 + 16 + k].toStdString();
    }
  }

  // The audit fields: one warning names what they lack (the facts' functions they share and
  // their own, those of the verification with a trust store), and every audit cell is missing.
  RunResult audit = run(certificateMode + " auditFields='1' trustStore='system'", pems);
  EXPECT_FALSE(audit.report.failed);
  ASSERT_EQ(audit.rowCount(), 2);
  ASSERT_EQ(audit.log.size(), 1) << audit.log.join('|').toStdString();
  const QString auditWarning = audit.log[0];
  EXPECT_TRUE(auditWarning.endsWith("the audit fields that need them are missing.")) << auditWarning.toStdString();
  for (const char* name : {"X509_get_ext_d2i", "ASN1_TIME_to_tm", "GENERAL_NAMES_free",
                           "X509_NAME_entry_count", "X509_get_key_usage", "X509_STORE_new",
                           "X509_verify_cert", "OPENSSL_sk_free"})
    EXPECT_TRUE(auditWarning.contains(QLatin1String(name))) << name;
  EXPECT_FALSE(auditWarning.contains("X509_digest")) << "not needed by the audit fields";
  ASSERT_EQ(audit.sink->names.size(), 3 + 16 + 23);
  for (int r = 0; r < 2; ++r)
    for (int k = 3 + 16; k < 3 + 16 + 23; ++k)
      EXPECT_TRUE(audit.row(r)[k].missing) << r << " " << audit.sink->names[k].toStdString();
  // Both at once: one warning for the two.
  RunResult both = run(certificateMode + " extraFields='1' auditFields='1'", pems);
  ASSERT_EQ(both.log.size(), 1);
  EXPECT_TRUE(both.log[0].endsWith("the extra and audit fields that need them are missing."));
  EXPECT_TRUE(both.log[0].contains("X509_digest"));
  EXPECT_FALSE(both.log[0].contains("X509_STORE_new")) << "no trust store, no verification";
#endif
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The libcrypto binding and the certificate text and cell routines, called directly with the
// library bound from the test's own directory: the loader on the real library and on stand-ins,
// serial numbers, validity dates, public keys, e-mail lists, purposes, the extension text routines
// and the search of the seven extension columns in printed extensions. Certificates are made with
// the openssl command line in a temporary directory.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <dlfcn.h>
#include <openssl/buffer.h>
#include <vector>

#include "cells/CellImages.h"
#include "certificate/CertificateFields.h"
#include "certificate/CertificateText.h"
#include "certificate/LibCrypto.h"
#include "certificate/SignatureCrypto.h"
#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/RowBuffer.h"
#include "host/TableSource.h"

namespace {

// A cell's text; a null QString for the missing value.
QString text(const unsigned char* cell) { return cellText(readCell(cell, MetaInfo())); }

// Asks for the cell's kind and not its text, so a cell holding an empty text does not count as
// missing.
bool isMissing(const unsigned char* cell) { return readCell(cell, MetaInfo()).kind == CellKind::Missing; }

// ---------------------------------------------------------------------------------------------
// The loader.

const char* const tableNames[33] = {
    "BIO_new",           "PKCS7_free",           "BIO_puts",
    "BIO_free",          "BIO_s_mem",            "X509_free",
    "BIO_write",         "BIO_printf",           "OBJ_obj2nid",
    "EVP_PKEY_free",     "OPENSSL_sk_num",       "X509_NAME_print",
    "X509_get_pubkey",   "X509_email_free",      "X509_get1_email",
    "OPENSSL_sk_value",  "PEM_read_bio_X509",    "X509_PURPOSE_get0",
    "X509_check_purpose", "X509_getm_notAfter",  "PEM_write_bio_X509",
    "PEM_read_bio_PKCS7", "X509_get0_extensions", "X509_get_issuer_name",
    "PEM_write_bio_PUBKEY", "X509_get_subject_name", "X509_get_serialNumber",
    "X509_PURPOSE_get0_name", "X509_PURPOSE_get_count", "X509V3_extensions_print",
    "BIO_ctrl",          "X509_PURPOSE_get_id",  "X509_getm_notBefore",
};

// entries() copies the whole table into 33 addresses, so a pointer added to or removed from the
// table has to stop the build here. The names above must follow the order of the table's members,
// because the tests compare the two by index.
static_assert(sizeof(LibCryptoTable) == 33 * sizeof(void*), "the table holds 33 pointers");

// The table's entries in order, as plain addresses.
std::vector<void*> entries(const LibCryptoTable& table) {
  std::vector<void*> result(33);
  // Copying the bytes reads function pointers of different types as plain addresses without a cast
  // for each. The assertion above guarantees that the sizes agree.
  std::memcpy(result.data(), &table, sizeof table);
  return result;
}

// One bound pointer is enough for false: a table that was filled only in part is not empty, which
// is what the tests of failed binding look for.
bool isEmpty(const LibCryptoTable& table) {
  for (void* entry : entries(table))
    if (entry) return false;
  return true;
}

// Is the library at path loaded in the process?
bool isLoaded(const char* path) {
  // RTLD_NOLOAD makes dlopen give a handle only if the library is already in the process, so
  // asking does not load it. A successful call still adds a reference, which dlclose gives back;
  // otherwise the question itself would keep the library loaded.
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(LibCryptoBinding, LooksInTheApplicationDirectoryOnly) {
  EXPECT_EQ(libCryptoPath(), QCoreApplication::applicationDirPath() + "/libcrypto.so.3");
  EXPECT_STREQ(libCryptoFileName, "libcrypto.so.3");
}

// Binds the library beside the test and looks up each name again with dlsym. Since pointer i is
// compared with name i, two members that were swapped in the table show up as two mismatches, even
// though both are valid exports.
TEST(LibCryptoBinding, EveryEntryIsTheExportOfItsName) {
  const QString path = libCryptoPath();
  LibCryptoTable table = {};
  if (!bindLibCryptoFrom(table, path)) GTEST_SKIP() << "no loadable library at " << qPrintable(path);
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << "a bound library stays loaded";
  std::vector<void*> bound = entries(table);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(bound[i], dlsym(handle, tableNames[i])) << tableNames[i];
  dlclose(handle);
}

// A bind that fails must leave three things true: the result is false, the table holds no pointer,
// and the file is no longer loaded. X509_free is the sixth name of the table, so a loader that
// stored pointers as it found them would leave the five before it behind. OPENSSL_init_crypto is
// not among the 33 names, so a library can supply the entire table and still be refused.
TEST(LibCryptoBinding, IncompleteLibraryIsReleasedAndBindsNothing) {
  struct Case {
    const char* path;
    const char* lacks;
  } cases[] = {{FAKE_CRYPTO_PARTIAL, "X509_free"}, {FAKE_CRYPTO_NOINIT, "OPENSSL_init_crypto"}};
  for (const Case& c : cases) {
    LibCryptoTable table = {};
    EXPECT_FALSE(bindLibCryptoFrom(table, QString::fromUtf8(c.path))) << "lacking " << c.lacks;
    EXPECT_TRUE(isEmpty(table)) << "lacking " << c.lacks;
    EXPECT_FALSE(isLoaded(c.path)) << "lacking " << c.lacks << ": the library is released";
  }
}

TEST(LibCryptoBinding, CompleteLibraryIsInitialisedWithCiphersAndDigests) {
  LibCryptoTable table = {};
  ASSERT_TRUE(bindLibCryptoFrom(table, QString::fromUtf8(FAKE_CRYPTO_FULL)));
  void* handle = dlopen(FAKE_CRYPTO_FULL, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(*static_cast<int*>(dlsym(handle, "fakeInitCalls")), 1);
  // 12 is 4 + 8, the libcrypto option bits for adding all ciphers and all digests.
  EXPECT_EQ(*static_cast<unsigned long long*>(dlsym(handle, "fakeInitOptions")), 12u);
  EXPECT_EQ(*static_cast<const void**>(dlsym(handle, "fakeInitSettings")), nullptr);
  std::vector<void*> bound = entries(table);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(bound[i], dlsym(handle, tableNames[i])) << tableNames[i];
  dlclose(handle);
}

TEST(LibCryptoBinding, AbsentOrUnloadableFileBindsNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString notALibrary = dir.filePath("libcrypto.so.3");
  QFile file(notALibrary);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is not a shared library\n");
  // Closing writes the text to disk before the loader tries the file. The two paths then fail for
  // different reasons: one does not exist, the other exists but is no shared library.
  file.close();
  for (const QString& path : {dir.filePath("absent/libcrypto.so.3"), notALibrary}) {
    LibCryptoTable table = {};
    EXPECT_FALSE(bindLibCryptoFrom(table, path)) << qPrintable(path);
    EXPECT_TRUE(isEmpty(table)) << qPrintable(path);
  }
}

// Works on the process-wide table that the fixtures below also use. A second load must leave all
// 33 addresses as they were, so each test suite may call the loader without asking whether another
// did so first.
TEST(LibCryptoBinding, ProcessTableIsBoundOnce) {
  loadLibCrypto(libCrypto);
  // BIO_new stands for the whole table here, because binding either fills every entry or none.
  if (!libCrypto.BIO_new) GTEST_SKIP() << "no loadable library at " << qPrintable(libCryptoPath());
  std::vector<void*> first = entries(libCrypto);
  loadLibCrypto(libCrypto);
  EXPECT_EQ(entries(libCrypto), first);
}

// ---------------------------------------------------------------------------------------------
// Routines that need the library.

class Crypto : public ::testing::Test {
 protected:
  // Runs once before the first test of a suite. CertificateTest inherits it and so calls it again
  // as a suite of its own, which leaves a bound table unchanged.
  static void SetUpTestSuite() { loadLibCrypto(libCrypto); }

  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests may call through the table
    // without checking its pointers.
    if (!libCrypto.BIO_new) GTEST_SKIP() << "libcrypto not loadable from " << qPrintable(libCryptoPath());
  }

  // Also runs after a skipped SetUp. The list is empty then, so X509_free is not called through a
  // table that was never bound.
  void TearDown() override {
    for (X509* certificate : certificates) libCrypto.X509_free(certificate);
  }

  // The certificate of a PEM text; owned by the test.
  X509* read(const QByteArray& pem) {
    // Puts the PEM text into a memory BIO and parses it from there. The parsed certificate does
    // not depend on the BIO, which is freed at once. A text without a certificate, such as the
    // empty output of a failed openssl run, gives null and adds nothing to the list, so TearDown
    // frees only real certificates. Tests must not free the result themselves.
    BIO* bio = libCrypto.BIO_new(libCrypto.BIO_s_mem());
    libCrypto.BIO_write(bio, pem.constData(), pem.size());
    X509* certificate = libCrypto.PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    libCrypto.BIO_free(bio);
    if (certificate) certificates.push_back(certificate);
    return certificate;
  }

  // The certificate's extensions as the certificate step prints them.
  static QString printedExtensions(X509* certificate) {
    BIO* bio = libCrypto.BIO_new(libCrypto.BIO_s_mem());
    libCrypto.X509V3_extensions_print(bio, "X509v3 extensions",
                                      libCrypto.X509_get0_extensions(certificate), 0, 0);
    BUF_MEM* memory = nullptr;
    // This is the call behind the BIO_get_mem_ptr macro, written out so that it goes through the
    // bound table. The macro would call BIO_ctrl directly and need the test to be linked with
    // libcrypto.
    libCrypto.BIO_ctrl(bio, BIO_C_GET_BUF_MEM_PTR, 0, &memory);
    // The memory belongs to the BIO and is not zero-terminated, so the text is copied with its
    // explicit length before the BIO is freed.
    QString result = QString::fromUtf8(memory->data, static_cast<int>(memory->length));
    libCrypto.BIO_free(bio);
    return result;
  }

  RowBuffer buffer{5000};
  std::vector<X509*> certificates;
};

TEST_F(Crypto, TextFromMemoryBioDropsTrailingZerosAndKeepsTheLastLineFeed) {
  BIO* bio = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  // Ten bytes are written: seven for the name, whose second letter takes two bytes in UTF-8, one
  // line feed and two zeros. The length is given because a string length would stop at the first
  // zero. The cell must hold the first eight bytes.
  libCrypto.BIO_write(bio, "J\xC3\xBCrgen\n\0\0", 10);
  EXPECT_EQ(text(textCellFromMemBio(&buffer, bio)), QString::fromUtf8("J\xC3\xBCrgen\n"));
  BIO* empty = libCrypto.BIO_new(libCrypto.BIO_s_mem());
  const unsigned char* cell = textCellFromMemBio(&buffer, empty);
  // The first byte of these short text cells is 0x80 plus a count, and the count is the length of
  // the text plus one. The empty text therefore starts with 0x81, and a date of eight digits with
  // 0x89.
  EXPECT_EQ(cell[0], 0x81) << "an empty BIO gives the empty text";
}

// A validity time as libcrypto holds it: exactly length bytes of text, nothing after them.
// checked: the cell when ASN1_TIME_check is bound; unchecked: with a library that lacks it.
struct TimeCase {
  // The ASN.1 type decides how the text is read: a UTCTime has a two-digit year that needs a
  // century in front, a GeneralizedTime has all four digits. Any other type gives a missing cell,
  // even when its text looks like a date.
  int type;
  const char* text;
  const char* checked;  // null: missing
  const char* unchecked;
};

// Without the library's check only the length counts: a UTCTime needs six characters and a
// GeneralizedTime eight, and the rest is ignored. So 500101 becomes 19500101 while 50010 is
// missing, and month 13 passes through as 19991331. With the check, a text that is not a valid
// time is missing even if its first characters form a date.
TEST_F(Crypto, DateCellsFromUtcAndGeneralizedTimes) {
  const TimeCase cases[] = {
      {V_ASN1_UTCTIME, "991231235959Z", "19991231", "19991231"},
      {V_ASN1_UTCTIME, "491231235959Z", "20491231", "20491231"},  // 00-49: 20YY
      {V_ASN1_UTCTIME, "500101000000Z", "19500101", "19500101"},  // 50-99: 19YY
      {V_ASN1_UTCTIME, "550101000000Z", "19550101", "19550101"},
      {V_ASN1_UTCTIME, "690720201800Z", "19690720", "19690720"},
      {V_ASN1_UTCTIME, "700101000000Z", "19700101", "19700101"},
      {V_ASN1_UTCTIME, "000229000000Z", "20000229", "20000229"},
      {V_ASN1_UTCTIME, "2001011200-0500", "20200101", "20200101"},  // the date as written
      {V_ASN1_UTCTIME, "\xC1" "61222000000Z", nullptr, "20\xC1" "61222"},  // no digit: not above the pivot
      {V_ASN1_UTCTIME, "500101", nullptr, "19500101"},  // the shortest text that holds a date
      {V_ASN1_UTCTIME, "190207123456.7Z", nullptr, "20190207"},  // 15 characters
      {V_ASN1_UTCTIME, "991331235959Z", nullptr, "19991331"},  // month 13
      {V_ASN1_UTCTIME, "50010", nullptr, nullptr},
      {V_ASN1_UTCTIME, "", nullptr, nullptr},
      {V_ASN1_GENERALIZEDTIME, "20500101000000Z", "20500101", "20500101"},
      {V_ASN1_GENERALIZEDTIME, "19491231235959Z", "19491231", "19491231"},
      {V_ASN1_GENERALIZEDTIME, "20301231235959.123+0130", "20301231", "20301231"},
      {V_ASN1_GENERALIZEDTIME, "20500101", nullptr, "20500101"},
      {V_ASN1_GENERALIZEDTIME, "2050010", nullptr, nullptr},
      {V_ASN1_GENERALIZEDTIME, "2050", nullptr, nullptr},
      {V_ASN1_OCTET_STRING, "20500101000000Z", nullptr, nullptr},
  };
  // The check is held outside the table of 33 and may be absent, in which case the first pass
  // below would test the same path as the second.
  ASSERT_NE(libCryptoExtra.ASN1_TIME_check, nullptr);
  const auto check = libCryptoExtra.ASN1_TIME_check;
  for (bool checked : {true, false}) {
    // Setting the pointer to null imitates a library without the function. The pointer is shared
    // by the whole process, so the loop uses only EXPECT: an ASSERT would return early and leave
    // it null for later tests.
    libCryptoExtra.ASN1_TIME_check = checked ? check : nullptr;
    for (const TimeCase& c : cases) {
      const int length = static_cast<int>(std::strlen(c.text));
      // The vector holds the characters without the terminating zero of the literal. A routine
      // that relied on a terminator or read a fixed number of characters would run past the end of
      // the bytes. For the empty text the data pointer is null as well.
      std::vector<unsigned char> bytes(c.text, c.text + length);
      ASN1_STRING time;
      time.length = length;
      time.type = c.type;
      time.data = length ? bytes.data() : nullptr;
      time.flags = 0;
      const unsigned char* cell = dateCellFromAsn1Time(&buffer, &time);
      const char* expected = checked ? c.checked : c.unchecked;
      if (expected) {
        EXPECT_EQ(text(cell), QString::fromLatin1(expected)) << c.text << (checked ? "" : " unchecked");
        EXPECT_EQ(cell[0], 0x89) << c.text;
      } else {
        EXPECT_TRUE(isMissing(cell)) << c.text << " of type " << c.type << (checked ? "" : " unchecked");
      }
    }
  }
  // Puts the function back for the tests that follow in the same process.
  libCryptoExtra.ASN1_TIME_check = check;
}

// The openssl command line, making certificates in a temporary directory.
class OpenSsl {
 public:
  // findExecutable gives an empty path when there is no such program, which available() reports,
  // so that the tests are skipped and do not fail.
  OpenSsl() : program(QStandardPaths::findExecutable("openssl")) {}

  bool available() const { return !program.isEmpty() && dir.isValid(); }

  // stdout of openssl with the arguments, run in the directory; empty on failure.
  QByteArray run(const QStringList& arguments, const QByteArray& input = QByteArray()) {
    QProcess process;
    // The relative file names in the arguments, such as key.pem and req.cnf, refer to the
    // temporary directory because of this.
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    if (!process.waitForStarted()) return QByteArray();
    process.write(input);
    // Closing the channel signals the end of input. A command that reads the certificate from
    // stdin would otherwise go on waiting for more.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    // A failing command marks the test as failed but does not end it. The empty result then
    // reaches read(), which returns null, and the caller decides whether to stop.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      ADD_FAILURE() << "openssl " << qPrintable(arguments.join(' ')) << ": "
                    << process.readAllStandardError().constData();
      return QByteArray();
    }
    return process.readAllStandardOutput();
  }

  // A self-signed certificate with the extensions (lines of an openssl config section; none
  // makes a version 1 certificate), the serial number (as -set_serial takes it) and the subject.
  QByteArray certificate(const QString& extensions, const QString& serial,
                         const QString& subject = "/CN=Test") {
    // The key is made on first use and shared by all certificates of one object. Each test has its
    // own object, so keys and files do not pass from one test to another.
    if (!haveKey) {
      run({"ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", "key.pem"});
      haveKey = true;
    }
    QFile config(dir.filePath("req.cnf"));
    config.open(QIODevice::WriteOnly);
    // The ext section comes last, so the caller's lines fall into it. That also lets the caller
    // open further sections after them, such as [policy], which an extension can refer to with
    // @policy.
    config.write(("[req]\ndistinguished_name = dn\n[dn]\n[ext]\n" + extensions + "\n").toUtf8());
    config.close();
    // Without extensions the certificate is made in two steps: a request is written first, then
    // signed with its own key. No extension section is named on the way, so none is added.
    if (extensions.isEmpty()) {
      run({"req", "-new", "-key", "key.pem", "-subj", subject, "-config", "req.cnf", "-out", "req.csr"});
      return run({"x509", "-req", "-in", "req.csr", "-signkey", "key.pem", "-days", "1",
                  "-set_serial", serial});
    }
    // With extensions one command makes the self-signed certificate directly, taking them from the
    // ext section of the configuration just written.
    return run({"req", "-x509", "-key", "key.pem", "-subj", subject, "-days", "1", "-config",
                "req.cnf", "-extensions", "ext", "-set_serial", serial});
  }

  // What openssl x509 prints for the certificate with the option (-serial, -email, -purpose...).
  QByteArray print(const QByteArray& pem, const QString& option) {
    // The certificate goes in through stdin, and -noout suppresses the PEM text, so that the
    // output holds only what the option prints.
    return run({"x509", "-noout", option}, pem);
  }

 private:
  QString program;
  QTemporaryDir dir;
  bool haveKey = false;
};

class CertificateTest : public Crypto {
 protected:
  void SetUp() override {
    Crypto::SetUp();
    // The skip in Crypto::SetUp returns only from that function, so the derived one has to ask for
    // it before it goes on.
    if (IsSkipped()) return;
    if (!openssl.available()) GTEST_SKIP() << "the openssl command line is not installed";
  }

  // Makes a certificate with openssl and parses it through the bound library, so a routine's
  // result can be compared with what the command line prints for the same PEM text. A failure is
  // recorded but null is still returned; callers must check before using the pointer. The fixture
  // owns the certificate and frees it in TearDown.
  X509* make(const QString& extensions, const QString& serial, QByteArray* pem = nullptr,
             const QString& subject = "/CN=Test") {
    QByteArray text = openssl.certificate(extensions, serial, subject);
    if (pem) *pem = text;
    X509* certificate = read(text);
    EXPECT_NE(certificate, nullptr) << "serial " << qPrintable(serial);
    return certificate;
  }

  OpenSsl openssl;
};

TEST_F(CertificateTest, SerialNumbersInUpperCaseHexadecimal) {
  struct Case {
    const char* serial;
    const char* expected;
  } cases[] = {
      {"0x01AF", "01AF"},   // two bytes, the first below 0x10
      {"5", "05"},          // one byte
      {"0x80", "80"},       // DER 00 80: the sign byte is not part of the number
      {"0x0100", "0100"},
      {"0x0102030405060708090A0B0C0D0E0F1011121314", "0102030405060708090A0B0C0D0E0F1011121314"},
      // Negative numbers keep their sign in front of the magnitude's digits.
      {"-0x04316693ED", "-04316693ED"},
      {"-1", "-01"},
      {"-0x80", "-80"},
  };
  for (const Case& c : cases) {
    QByteArray pem;
    X509* certificate = make("basicConstraints = CA:FALSE", c.serial, &pem);
    if (!certificate) continue;
    const unsigned char* cell = serialHexCell(&buffer, certificate);
    EXPECT_EQ(text(cell), QString::fromLatin1(c.expected)) << c.serial;
    // The count is one more than the number of characters: 5 for the four digits of 01AF. A minus
    // sign counts as a character too.
    EXPECT_EQ(readTextCount(cell), int(std::strlen(c.expected)) + 1) << c.serial;
    // The command line serves as a second opinion: the expected text must also be what openssl
    // prints after its own prefix, so the table above cannot drift away from the usual notation.
    EXPECT_EQ(openssl.print(pem, "-serial").trimmed(), QByteArray("serial=") + c.expected);
  }
  X509* certificate = make("basicConstraints = CA:FALSE", "0x01AF");
  ASSERT_NE(certificate, nullptr);
  EXPECT_EQ(serialHexCell(&buffer, certificate)[0], 0x85) << "count 5 for 01AF";
}

TEST_F(CertificateTest, PublicKeyAsTheLibraryWritesIt) {
  QByteArray pem;
  X509* certificate = make("basicConstraints = CA:FALSE", "1", &pem);
  ASSERT_NE(certificate, nullptr);
  // The output is compared untrimmed, so the cell must keep the PEM header and footer lines and
  // the final line feed.
  EXPECT_EQ(text(publicKeyPemCell(&buffer, certificate)),
            QString::fromLatin1(openssl.print(pem, "-pubkey")));
}

TEST_F(CertificateTest, EmailAddressesJoinedByCommas) {
  QByteArray pem;
  X509* several = make("subjectAltName = email:a@example.com, DNS:x.example, email:b@example.com",
                       "1", &pem, "/CN=Test/emailAddress=c@example.com");
  ASSERT_NE(several, nullptr);
  // Trimming removes the final line feed, which would otherwise give an empty fourth element. The
  // three addresses are one from the subject and two from the alternative names, and the DNS name
  // must not appear. Their order is taken from openssl; the next certificate fixes the separator
  // with a literal text.
  QList<QByteArray> printed = openssl.print(pem, "-email").trimmed().split('\n');
  ASSERT_EQ(printed.size(), 3);
  EXPECT_EQ(text(emailListCell(&buffer, several)), QString::fromLatin1(printed.join(',')));

  X509* two = make("subjectAltName = email:a, email:b", "2");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(text(emailListCell(&buffer, two)), "a,b");

  X509* none = make("subjectAltName = DNS:x.example", "3");
  ASSERT_NE(none, nullptr);
  // A certificate without addresses gives a missing cell, not an empty text.
  EXPECT_TRUE(isMissing(emailListCell(&buffer, none)));
}

// What openssl x509 -purpose prints, in the lines of the purposes cell: without its title line,
// and the CA form written right after the name ("SSL clientCA : Yes").
QString expectedPurposes(QByteArray printed) {
  QString lines = QString::fromLatin1(printed);
  // Removes everything up to and including the first line feed. If there is none, indexOf gives -1
  // and the count is 0, so nothing is removed.
  lines.remove(0, lines.indexOf('\n') + 1);
  // Only the lines for the CA form contain " CA : ", so "SSL client CA : Yes" loses its blank
  // while "SSL client : Yes" stays as it is.
  return lines.replace(" CA : ", "CA : ");
}

TEST_F(CertificateTest, PurposeLinesWithAnswersAndWarningCodes) {
  struct Case {
    const char* extensions;
    const char* aLine;  // one line the cell must hold
  } cases[] = {
      // A version 1 self-signed certificate is a CA with a warning (code 3) for some purposes.
      {"", "S/MIME signingCA : Yes (WARNING code=3)\n"},
      {"basicConstraints = critical, CA:TRUE\nkeyUsage = keyCertSign, cRLSign",
       "SSL clientCA : Yes\n"},
      {"basicConstraints = CA:FALSE\nextendedKeyUsage = clientAuth", "SSL server : No\n"},
  };
  for (const Case& c : cases) {
    QByteArray pem;
    X509* certificate = make(c.extensions, "1", &pem);
    if (!certificate) continue;
    QString purposes = text(purposesCell(&buffer, certificate));
    EXPECT_EQ(purposes, expectedPurposes(openssl.print(pem, "-purpose"))) << c.extensions;
    // The fixed line pins the wording of an answer independently of openssl's output, so the
    // comparison above cannot succeed merely because both sides are empty.
    EXPECT_TRUE(purposes.contains(QLatin1String(c.aLine))) << c.aLine << " in\n" << qPrintable(purposes);
    EXPECT_TRUE(purposes.endsWith('\n'));
  }
}

// Replaces one entry of the process table for the life of the object.
template <typename Function>
class Stub {
 public:
  // The parameter hides the member of the same name, but both refer to the same table entry, so
  // the assignment in the body changes the table. The old pointer has been saved by then, as
  // members are initialised before the body runs.
  Stub(Function& entry, Function replacement) : entry(entry), saved(entry) { entry = replacement; }
  // Restoring in the destructor also covers a test that leaves early through an ASSERT, which
  // would otherwise leave the shared table with the replacement for the tests after it.
  ~Stub() { entry = saved; }

 private:
  Function& entry;
  Function saved;
};

// These two imitate a library call that fails. Their signatures must match the table entries,
// since Stub takes the entry and its replacement as one type.
BIO* noBio(const BIO_METHOD*) { return nullptr; }
EVP_PKEY* noKey(X509*) { return nullptr; }

// Keeps the added cells of every row as texts (null for missing) and keys as numbers.
class AddedCells : public RowSink {
 public:
  explicit AddedCells(int inputColumns) : inputColumns(inputColumns) {}
  // Skips the input columns, which come first in the row, and keeps the rest. Key cells are turned
  // into digits, so a null text still means a missing value. Returning false lets the run go on:
  // the test below relies on receiving both rows.
  bool takeRow(ActionItem*, const OneRow& row) override {
    QStringList cells;
    for (int i = inputColumns; i < row.numberOfColumns; ++i) {
      CellValue value = readCell(row.allCol[i], row.getMetaType(i));
      cells << (value.kind == CellKind::Key ? QString::number(value.key) : cellText(value));
    }
    rows << cells;
    return false;
  }
  int inputColumns;
  QList<QStringList> rows;
};

TEST_F(CertificateTest, FailingLibraryCallsGiveMissingCellsWithoutReadingThroughNull) {
  QByteArray pem;
  X509* certificate = make("subjectAltName = email:a@example.com", "1", &pem);
  ASSERT_NE(certificate, nullptr);
  {
    // This stub ends with its block, so the failing key is tested while memory BIOs still work,
    // and the cases after it meet only the failing BIO_new.
    Stub<decltype(libCrypto.X509_get_pubkey)> stub(libCrypto.X509_get_pubkey, noKey);
    EXPECT_TRUE(isMissing(publicKeyPemCell(&buffer, certificate))) << "no key";
  }
  // Stays in force to the end of the test, including the runs of the action below. The certificate
  // has to be made before this line, because read() needs a working BIO_new itself.
  Stub<decltype(libCrypto.BIO_new)> stub(libCrypto.BIO_new, noBio);
  EXPECT_TRUE(isMissing(textCellFromMemBio(&buffer, nullptr)));
  EXPECT_TRUE(isMissing(publicKeyPemCell(&buffer, certificate)));
  EXPECT_TRUE(isMissing(emailListCell(&buffer, certificate)));
  EXPECT_TRUE(isMissing(purposesCell(&buffer, certificate)));

  // Without a memory BIO a row's text cannot be read: it shows as an unreadable one.
  QString body = QString::fromLatin1(pem);
  // The column holds the bare base64 text, so both marker lines are taken off. The line feed in
  // front of the second marker goes with it.
  body.remove("-----BEGIN CERTIFICATE-----\n").remove("\n-----END CERTIFICATE-----\n");
  // The first mode adds sixteen cells to a row, the second a key and two more cells. In each mode
  // one row holds a good certificate that cannot be read without a BIO, and the other holds a
  // missing value.
  for (const char* mode : {"", " job='1' nCertif='2'"}) {
    TableSource table({"pem"});
    table.addRow({body});
    table.addRow({QString()});
    const QString element = QString("<SignatureCrypto name='t' col='pem'%1/>").arg(mode);
    SignatureCrypto action(XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16())),
                           nullptr);
    action.connectInputPin(0, &table);
    AddedCells sink(1);
    RunReport report = runAction(&action, &sink);
    EXPECT_FALSE(report.failed) << mode;
    // Stops here if a row is absent, because the lines below index both rows.
    ASSERT_EQ(sink.rows.size(), 2) << mode;
    const QStringList& unreadable = sink.rows[0];
    const QStringList& missing = sink.rows[1];
    if (*mode) {
      // In this mode the two rows look alike: key 0 and two missing cells. Only the other mode
      // tells an unreadable certificate, with "Error" in its first cell, from a missing one.
      EXPECT_EQ(unreadable, QStringList({"0", QString(), QString()}));
      EXPECT_EQ(missing, unreadable);
    } else {
      ASSERT_EQ(unreadable.size(), 16);
      EXPECT_EQ(unreadable[0], "Error");
      EXPECT_EQ(missing[0], QString()) << "a missing cell leaves Status missing";
      for (int i = 1; i < 16; ++i) {
        EXPECT_TRUE(unreadable[i].isNull()) << i;
        EXPECT_TRUE(missing[i].isNull()) << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Extension texts.

TEST(ExtensionText, EndOfAnExtensionIsTheNextLineIndentedByExactlyFour) {
  const QString printed =
      "X509v3 extensions:\n"
      "    X509v3 Basic Constraints: critical\n"
      "        CA:TRUE\n"
      "    X509v3 Certificate Policies: \n"
      "        Policy: 1.2.3\n"
      "          CPS: http://cps\n"
      "     five blanks\n"
      "    X509v3 Key Usage: \n"
      "        Digital Signature\n";
  // Each position is that of the line feed in front of the heading, which is also what
  // findExtensionEnd returns for the extension before it.
  const int basic = printed.indexOf("\n    X509v3 Basic");
  const int policies = printed.indexOf("\n    X509v3 Certificate");
  const int keyUsage = printed.indexOf("\n    X509v3 Key Usage");
  struct Case {
    int from;
    int end;
  } cases[] = {
      {basic, policies},      // a heading's own line feed is passed over (the search starts at from + 1)
      {basic + 31, policies},
      {policies, keyUsage},   // lines indented by five or more are skipped
      {policies + 34, keyUsage},
      {keyUsage, printed.length()},  // no further heading
      {printed.length() - 1, printed.length()},
  };
  // For example, basic + 31 is where "critical" begins: one line feed, four blanks and 26
  // characters of heading come before it. The line feed after "critical" is followed by eight
  // blanks and so is no heading, and the end is found at policies.
  for (const Case& c : cases) EXPECT_EQ(findExtensionEnd(printed, c.from), c.end) << c.from;
  // The text has seven characters, and the line feed at 2 is followed by four blanks and nothing
  // else, so the result is the length of the text. With an x after the blanks, the same line feed
  // becomes a heading at 2.
  EXPECT_EQ(findExtensionEnd("ab\n    ", 0), 7) << "a heading start at the very end is no heading";
  EXPECT_EQ(findExtensionEnd("ab\n    x", 0), 2);
  EXPECT_EQ(findExtensionEnd("\n    x", 0), 6) << "the search starts after from";
}

// The normalisation composed of the QString operations it is defined by.
QString composedNormalization(const QString& in) {
  // The order matters. Trimming first keeps outer line feeds from becoming commas, and the blanks
  // are collapsed only after the line feeds have turned into commas. "x \n y" becomes "x , y" and
  // then "x,y", while "A\n        B" becomes "A, B", because no blank stands before its comma.
  QString t = in.trimmed();
  t.replace("\n", ",");
  t = t.simplified();
  t.replace(" , ", ",");
  return t;
}

TEST(ExtensionText, NormalisationPutsAValueOnOneLine) {
  struct Case {
    const char* in;
    const char* expected;
  } cases[] = {
      {"\n        A\n        B\n", "A, B"},
      {"x \n y", "x,y"},
      {"\n        CA:TRUE, pathlen:2\n", "CA:TRUE, pathlen:2"},
      {"critical\n        keyid:0A:0B\n", "critical, keyid:0A:0B"},
      {"\n        Full Name:\n          URI:http://crl\n", "Full Name:, URI:http://crl"},
      {"a , , b", "a,, b"},  // " , " is replaced left to right without overlap
      {"a \t\r\n\t b", "a,b"},
      {"\n", ""},
      {"", ""},
  };
  RowBuffer buffer(100);
  for (const Case& c : cases) {
    const QString in = QString::fromUtf8(c.in);
    // The same case goes through both routines, the one that returns a QString and the one that
    // writes a cell, because they must agree.
    EXPECT_EQ(normalizeExtensionText(in), QString::fromUtf8(c.expected)) << c.in;
    EXPECT_EQ(text(normalizedTextCell(&buffer, in.constData(), in.length())),
              QString::fromUtf8(c.expected))
        << c.in;
  }
}

TEST(ExtensionText, NormalisationMatchesTheStringOperationsOnAnyText) {
  // Apart from ordinary blanks the set holds a no-break space and an em space. Qt counts both as
  // white space, so a routine that tested only ASCII blanks would differ from the composed one.
  const QChar alphabet[] = {' ', '\n', ',', 'a', '\t', QChar(0x00A0), QChar(0x2003), '\r', 'b'};
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  QRandomGenerator random(4);
  RowBuffer buffer(1000);
  for (int round = 0; round < 5000; ++round) {
    QString in;
    // Lengths run from 0 to 13, so the empty text is included.
    const int length = random.bounded(14);
    for (int i = 0; i < length; ++i) in += alphabet[random.bounded(int(sizeof alphabet / sizeof alphabet[0]))];
    const QString expected = composedNormalization(in);
    // Percent encoding makes the blanks, tabs and line feeds of a failing text visible in the
    // message.
    ASSERT_EQ(normalizeExtensionText(in), expected) << qPrintable(in.toUtf8().toPercentEncoding());
    // Starts the buffer afresh in each round, so the cells of 5000 rounds do not add up in it.
    buffer.reset();
    ASSERT_EQ(text(normalizedTextCell(&buffer, in.constData(), in.length())), expected);
  }
}

TEST(ExtensionText, LeadGoesBeforeTheNormalisedText) {
  RowBuffer buffer(100);
  const QString list = " 1.2.3,4.5 ";
  EXPECT_EQ(text(normalizedTextCell(&buffer, list.constData(), list.length(), "critical")),
            "critical, 1.2.3,4.5");
  // With no text to follow, the lead stands alone, without a comma after it.
  EXPECT_EQ(text(normalizedTextCell(&buffer, nullptr, 0, "critical")), "critical");
}

// The seven extension columns as they were found before critical extensions were handled: the
// six headings ending with their line feed (so that a critical extension is not found) and a
// policy scan that runs to the end of the text. Non-critical extensions must come out the same.
struct OldHeading {
  // Index into the array that extensionCellsFromText fills. Cell 12 is absent from the list below
  // because oldPolicies computes it.
  int cell;
  const char* text;
  // Where the value begins, counted from the line feed that opens the heading. For Basic
  // Constraints, 31 is the length of the whole heading text.
  int offset;
};
const OldHeading oldHeadings[] = {
    {9, "\n    X509v3 Basic Constraints: ", 31},
    {10, "\n    X509v3 Authority Key Identifier: \n", 38},
    {11, "\n    Authority Information Access: \n", 36},
    {13, "\n    X509v3 CRL Distribution Points: \n", 37},
    {14, "\n    X509v3 Subject Key Identifier: \n", 36},
    {15, "\n    X509v3 Subject Alternative Name: \n", 38},
};

// Returns a null text when the heading is not found, so that an absent extension can be told from
// one that is present but prints as nothing.
QString oldExtension(const QString& printed, const OldHeading& heading) {
  int i = printed.indexOf(heading.text);
  if (i < 0) return QString();
  int s = i + heading.offset;
  int e = findExtensionEnd(printed, s);
  return normalizeExtensionText(printed.mid(s, e - s));
}

QString oldPolicies(const QString& printed) {
  int i = printed.indexOf("\n    X509v3 Certificate Policies: \n");
  if (i < 0) return QString();
  QString list;
  // Moves past the heading to the blank after its colon. From there each "Policy:" gives the rest
  // of its line, with a comma in front; the first comma is cut off at the end. Two lines "Policy:
  // 1.2.3" and "Policy: 4.5" give ",1.2.3,4.5" and so "1.2.3,4.5".
  int p = i + 33;
  for (;;) {
    int q = printed.indexOf("Policy:", p);
    if (q < 0) break;
    q += 7;
    int r = printed.indexOf("\n", q);
    // The last line may lack a line feed; the rest of the text is then the value.
    if (r < 0) {
      list += "," + printed.mid(q).trimmed();
      break;
    }
    list += "," + printed.mid(q, r - q).trimmed();
    p = r;
  }
  return normalizeExtensionText(list.mid(1));
}

// The seven extension cells of a printed text, as texts (null for missing), cells 9 to 15.
std::vector<QString> extensionTexts(RowBuffer* buffer, const QString& printed) {
  // All pointers start as null, so a cell that the routine did not set is seen as such. That
  // differs from a missing value, for which the pointer must be set to a cell saying so. Cell i
  // ends up at index i - 9 of the result.
  unsigned char* cells[16] = {};
  extensionCellsFromText(buffer, printed, cells);
  std::vector<QString> result;
  for (int i = 9; i < 16; ++i) {
    EXPECT_NE(cells[i], nullptr) << "cell " << i;
    result.push_back(cells[i] ? text(cells[i]) : QString("(null)"));
  }
  return result;
}

// Compares each cell with the old search on a text whose extensions are not critical.
void expectAsBefore(RowBuffer* buffer, const QString& printed, bool comparePolicies = true) {
  std::vector<QString> cells = extensionTexts(buffer, printed);
  for (const OldHeading& heading : oldHeadings) {
    const QString old = oldExtension(printed, heading);
    EXPECT_EQ(cells[heading.cell - 9], old) << "cell " << heading.cell << " of\n" << qPrintable(printed);
    // Compared separately because QString treats a null and an empty text as equal, and a column
    // must keep the two apart.
    EXPECT_EQ(cells[heading.cell - 9].isNull(), old.isNull()) << "cell " << heading.cell;
  }
  if (comparePolicies) {
    EXPECT_EQ(cells[3], oldPolicies(printed)) << qPrintable(printed);
  }
}

TEST(ExtensionSearch, NoExtensionsGiveSevenMissingCells) {
  RowBuffer buffer(100);
  for (const QString& value : extensionTexts(&buffer, QString())) EXPECT_TRUE(value.isNull());
  // Key Usage is an extension without a column of its own, so it must leave all seven cells
  // missing.
  for (const QString& value : extensionTexts(&buffer, "X509v3 extensions:\n    X509v3 Key Usage: \n        CRL Sign\n"))
    EXPECT_TRUE(value.isNull());
}

TEST(ExtensionSearch, EmptyValuesBeforeAnotherExtension) {
  RowBuffer buffer(1000);
  // Each of the six extensions with a value that prints as nothing, followed by another one.
  const char* names[] = {"X509v3 Basic Constraints", "X509v3 Authority Key Identifier",
                         "X509v3 CRL Distribution Points", "X509v3 Subject Key Identifier",
                         "X509v3 Subject Alternative Name", "Authority Information Access",
                         "X509v3 Certificate Policies"};
  for (const char* name : names) {
    const QString plain = QString("X509v3 extensions:\n    %1: \n\n    X509v3 Key Usage: \n        CRL Sign\n").arg(name);
    expectAsBefore(&buffer, plain);
    const QString critical = QString("X509v3 extensions:\n    %1: critical\n\n    X509v3 Key Usage: \n        CRL Sign\n").arg(name);
    std::vector<QString> cells = extensionTexts(&buffer, critical);
    // Exactly one of the seven columns may have a value, and it must be the bare word. A search
    // that ran on into the Key Usage heading would add its text after the word.
    int found = 0;
    for (const QString& value : cells)
      if (!value.isNull()) {
        EXPECT_EQ(value, "critical") << name;
        ++found;
      }
    EXPECT_EQ(found, 1) << name;
  }
  // As the last extension of the text.
  expectAsBefore(&buffer, "X509v3 extensions:\n    X509v3 Subject Key Identifier: \n\n");
  EXPECT_EQ(extensionTexts(&buffer, "X509v3 extensions:\n    X509v3 Subject Key Identifier: \n\n")[5], "");
}

TEST_F(CertificateTest, CriticalExtensionsBeginWithCritical) {
  X509* certificate = make(
      "basicConstraints = critical, CA:TRUE, pathlen:2\n"
      "authorityKeyIdentifier = critical, keyid:always\n"
      "authorityInfoAccess = critical, OCSP;URI:http://ocsp.example/\n"
      "certificatePolicies = critical, 1.2.3.4, @policy\n"
      "crlDistributionPoints = critical, URI:http://crl.example/ca.crl\n"
      "subjectKeyIdentifier = critical, 41:42:43:44\n"
      "subjectAltName = critical, email:a@example.com, DNS:x.example\n"
      "[policy]\n"
      "policyIdentifier = 1.3.6.1.4.1.99.1\n"
      "CPS.1 = http://cps.example/\n",
      "1");
  ASSERT_NE(certificate, nullptr);
  const QString printed = printedExtensions(certificate);
  std::vector<QString> cells = extensionTexts(&buffer, printed);
  EXPECT_EQ(cells[0], "critical, CA:TRUE, pathlen:2");
  // The key identifier depends on the key, which is new in each run, so only the start is fixed
  // here. The comparison further down checks the rest.
  EXPECT_TRUE(cells[1].startsWith("critical, ")) << qPrintable(cells[1]);
  EXPECT_EQ(cells[2], "critical, OCSP - URI:http://ocsp.example/");
  // The policies are joined by bare commas, whereas the lead is followed by a comma and a blank.
  // The CPS line of the second policy is left out.
  EXPECT_EQ(cells[3], "critical, 1.2.3.4,1.3.6.1.4.1.99.1");
  EXPECT_EQ(cells[4], "critical, Full Name:, URI:http://crl.example/ca.crl");
  EXPECT_EQ(cells[5], "critical, 41:42:43:44");
  EXPECT_EQ(cells[6], "critical, email:a@example.com, DNS:x.example");

  // Each is what the same extension gives when not critical, after "critical, ".
  QString plain = printed;
  // Emptying the heading lines gives the text as it would be printed if no extension were
  // critical. The old search can then supply the expected value for each cell, and only the lead
  // is added.
  plain.replace(": critical\n", ": \n");
  for (const OldHeading& heading : oldHeadings)
    EXPECT_EQ(cells[heading.cell - 9], "critical, " + oldExtension(plain, heading)) << heading.text;
  EXPECT_EQ(cells[3], "critical, " + oldPolicies(plain));
}

TEST_F(CertificateTest, NonCriticalExtensionsComeOutAsBefore) {
  // These lines must come last in the configuration, since they open sections of their own; an
  // extension written after them would fall into [text].
  const QString withPolicies =
      "certificatePolicies = 1.2.3.4, @policy, @notice\n"
      "[policy]\n"
      "policyIdentifier = 1.3.6.1.4.1.99.1\n"
      "CPS.1 = http://cps.example/\n"
      "[notice]\n"
      "policyIdentifier = 1.3.6.1.4.1.99.2\n"
      "userNotice.1 = @text\n"
      "[text]\n"
      "explicitText = Notice\n";
  X509* certificate = make(
      "basicConstraints = CA:FALSE\n"
      "authorityKeyIdentifier = keyid:always\n"
      "authorityInfoAccess = OCSP;URI:http://ocsp.example/, caIssuers;URI:http://ca.example/ca.pem\n"
      "crlDistributionPoints = URI:http://crl.example/ca.crl\n"
      "subjectKeyIdentifier = 41:42:43:44\n"
      "subjectAltName = email:a@example.com, DNS:x.example\n"
      "extendedKeyUsage = clientAuth\n" + withPolicies,
      "1");
  ASSERT_NE(certificate, nullptr);
  const QString printed = printedExtensions(certificate);
  expectAsBefore(&buffer, printed);
  std::vector<QString> cells = extensionTexts(&buffer, printed);
  EXPECT_EQ(cells[0], "CA:FALSE");
  EXPECT_EQ(cells[2], "OCSP - URI:http://ocsp.example/, CA Issuers - URI:http://ca.example/ca.pem");
  EXPECT_EQ(cells[3], "1.2.3.4,1.3.6.1.4.1.99.1,1.3.6.1.4.1.99.2") << "qualifier lines are left out";
  EXPECT_EQ(cells[4], "Full Name:, URI:http://crl.example/ca.crl");
  EXPECT_EQ(cells[5], "41:42:43:44");
  EXPECT_EQ(cells[6], "email:a@example.com, DNS:x.example");

  // An extension with an empty DER value prints as an empty line: an empty text, not missing.
  X509* empty = make("crlDistributionPoints = DER:30:00\nsubjectAltName = DNS:x.example", "2");
  ASSERT_NE(empty, nullptr);
  const QString emptyPrinted = printedExtensions(empty);
  expectAsBefore(&buffer, emptyPrinted);
  EXPECT_EQ(extensionTexts(&buffer, emptyPrinted)[4], "");
  // Needed besides the line above, which a null text would pass as well.
  EXPECT_FALSE(extensionTexts(&buffer, emptyPrinted)[4].isNull());
}

// Require Explicit Policy:1 is printed under Policy Constraints and contains the same "Policy:"
// that marks a policy line. A scan that did not stop at the end of Certificate Policies would take
// its 1 for a third policy.
TEST_F(CertificateTest, PolicyScanStaysInsideCertificatePolicies) {
  for (const char* critical : {"", "critical, "}) {
    X509* certificate = make(QString("certificatePolicies = ") + critical +
                                 "1.2.3.4, 1.3.6.1.4.1.99.1\n"
                                 "policyConstraints = requireExplicitPolicy:1\n"
                                 "subjectAltName = DNS:x.example\n",
                             "1");
    ASSERT_NE(certificate, nullptr);
    const QString printed = printedExtensions(certificate);
    // Makes sure the trap is really in the text. If openssl printed this line differently, the
    // checks after it would prove nothing.
    ASSERT_TRUE(printed.contains("Require Explicit Policy:1")) << qPrintable(printed);
    EXPECT_EQ(extensionTexts(&buffer, printed)[3], critical + QString("1.2.3.4,1.3.6.1.4.1.99.1"));
    if (!*critical) {
      EXPECT_EQ(oldPolicies(printed), "1.2.3.4,1.3.6.1.4.1.99.1,1") << "the old scan ran on";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The application object has to exist before the tests run, because libCryptoPath() depends on
  // applicationDirPath(), which Qt can answer only once there is one.
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

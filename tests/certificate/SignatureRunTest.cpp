// SignatureCrypto end to end through the host layer: an action made from its XML element, fed
// from a TableSource, run with runAction, its output rows read back with readCell. The
// certificates come from tests/certificate/data (made by make-certs.sh; FIXTURES.md says what
// openssl prints for them); the system's CA bundle, where installed, is checked against the
// openssl command line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <memory>
#include <thread>
#include <vector>

#include "SignatureRunSupport.h"

namespace {

using namespace signature_run;

TEST(SignatureRunSchema, ColumnsOfBothModes) {
  QVector<QString> full;
  for (const char* name : fieldNames) full << QLatin1String(name);

  struct Case {
    QString attributes;
    QVector<QString> addedNames;
  } cases[] = {
      {certificateMode, full},
      {certificateMode + " extractExtension='0'", full.mid(0, 9)},
      {pkcs7Mode + " nCertif='2'",
       {"NCertificate", "Signature_Certificate_1", "Signature_Certificate_2"}},
      {pkcs7Mode + " nCertif='0'", {"NCertificate"}},
      {pkcs7Mode, {"NCertificate", "Signature_Certificate_1"}},
      {"col='pem' job='7' nCertif='12'",
       {"NCertificate", "Signature_Certificate_1", "Signature_Certificate_2",
        "Signature_Certificate_3", "Signature_Certificate_4", "Signature_Certificate_5",
        "Signature_Certificate_6", "Signature_Certificate_7", "Signature_Certificate_8",
        "Signature_Certificate_9", "Signature_Certificate_10", "Signature_Certificate_11",
        "Signature_Certificate_12"}},
  };
  for (const Case& c : cases) {
    for (const QString& prefix : {QString(), QStringLiteral("X_")}) {
      QString attributes = c.attributes;
      if (!prefix.isEmpty()) attributes += " prefix='" + prefix + "'";
      SCOPED_TRACE(attributes.toStdString());
      RunResult r = run(attributes, {body("full.pem")});
      expectClean(r, 1);
      QVector<QString> expected = {"id", "pem", "note"};
      for (const QString& name : c.addedNames) expected << prefix + name;
      EXPECT_EQ(r.sink->names, expected);
      ASSERT_EQ(r.sink->metas.size(), expected.size());
      for (int i = 0; i < expected.size(); ++i) {
        bool countColumn = c.addedNames[0] == "NCertificate" && i == 3;
        EXPECT_EQ(r.sink->metas[i].metaType, countColumn ? MetaKey : MetaText) << i;
      }
      // The input cells are passed on.
      EXPECT_EQ(r.row(0)[0], "0");
      EXPECT_EQ(r.row(0)[1], body("full.pem"));
      EXPECT_EQ(r.row(0)[2], "note 0");
    }
  }
}

TEST(SignatureRunSchema, EmptyInputEndsAtOnceWithoutColumns) {
  for (const QString& attributes : {certificateMode, pkcs7Mode + " nCertif='3'"}) {
    RunResult r = run(attributes, {});
    expectClean(r, 0);
    EXPECT_EQ(r.report.calls, 1);
    EXPECT_EQ(r.outputColumns, 0);
  }
}

TEST(SignatureRunSchema, ColumnErrorsFailTheRun) {
  struct Case {
    QString attributes;
    MetaInfo pemType;
    const char* message;
  } cases[] = {
      {"col='nothing'", MetaInfo(), "No Column with PEM data?"},
      {"col='PEM'", MetaInfo(), "No Column with PEM data?"},  // names are compared exactly
      {"col='nothing' job='1'", MetaInfo(), "No Column with PEM data?"},
      {certificateMode, MetaInfo(MetaNumber, -1), "Column with PEM data must be of String type."},
      {pkcs7Mode, MetaInfo(MetaKey, -1), "Column with PEM data must be of String type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes.toStdString());
    std::unique_ptr<SignatureCrypto> action = makeAction(c.attributes);
    std::unique_ptr<TableSource> table = pemTable({"1", "2"});
    table->setMetaType(1, c.pemType);
    RunResult r = runOn(action.get(), table.get());
    EXPECT_TRUE(r.report.failed);
    EXPECT_FALSE(r.report.prepareFailed);
    EXPECT_EQ(r.rowCount(), 0);
    EXPECT_EQ(r.statusCode, 5);
    EXPECT_TRUE(r.errorFlag);
    EXPECT_EQ(r.log, QStringList{QLatin1String(c.message)});
  }
}

TEST(SignatureRunSchema, NegativeCertificateCountFailsAtTheStart) {
  for (const QVector<QString>& pems : {QVector<QString>{body("p7-one.pem")}, QVector<QString>{}}) {
    RunResult r = run(pkcs7Mode + " nCertif='-1'", pems);
    EXPECT_TRUE(r.report.failed);
    EXPECT_EQ(r.rowCount(), 0);
    EXPECT_EQ(r.statusCode, 5);
    EXPECT_TRUE(r.errorFlag);
    ASSERT_EQ(r.log.size(), 1);
    EXPECT_TRUE(r.log[0].contains("nCertif") && r.log[0].contains("-1")) << r.log[0].toStdString();
  }
}

// Certificate mode does not use the count: a negative one does not stop its run.
TEST(SignatureRunSchema, CertificateCountBeyondAnyBundleFailsAtTheStart) {
  RunResult r = run(pkcs7Mode + " nCertif='2147483647'", {body("p7-one.pem")});
  EXPECT_TRUE(r.report.failed);
  EXPECT_EQ(r.rowCount(), 0);
  EXPECT_EQ(r.log, QStringList{QStringLiteral(
                       "Number of certificates (nCertif) must be at most 1000000, not 2147483647")});
}

TEST(SignatureRunSchema, NegativeCertificateCountIsIgnoredInCertificateMode) {
  RunResult r = run(certificateMode + " nCertif='-1'", {body("full.pem")});
  EXPECT_FALSE(r.report.failed);
  EXPECT_TRUE(r.log.isEmpty());
  ASSERT_EQ(r.rowCount(), 1);
}

// The fields of each fixture (extensions below); expected values from FIXTURES.md.
TEST(CertificateFields, EachFixture) {
  const QString root = QStringLiteral("C=DE, O=Certtests, CN=Certtests Root CA");
  struct Case {
    const char* file;
    const char* serial;
    QString subject;
    QString issuer;
    const char* notBefore;  // null: missing
    const char* notAfter;
    const char* email;      // null: missing
    const char* publicKey;  // what `openssl x509 -pubkey` prints; null: missing
  } cases[] = {
      {"ca.pem", "01", root, root, "19990101", "20500101", nullptr, "ca.pub.pem"},
      // Serial 0x80 is DER 02 02 00 80: the sign byte is not part of the number.
      {"full.pem", "80", "C=DE, O=Certtests, CN=Full Leaf/emailAddress=alice@example.com", root,
       "19550101", "20491231", "alice@example.com,bob@example.org,carol@example.net",
       "full.pub.pem"},
      // 1969 in UTCTime stays in the 1900s.
      {"critical.pem", "05", "C=DE, O=Certtests, CN=Critical Leaf", root, "19690720", "20500630",
       nullptr, "critical.pub.pem"},
      {"empty-ext.pem", "0100", "O=Certtests, CN=Empty Extensions", root, "20000229", "20380119",
       nullptr, "empty-ext.pub.pem"},
      // GeneralizedTime before 1950.
      {"v1.pem", "7F0102030405060708090A0B0C0D0E0F10111213", "CN=Version One", root, "19700101",
       "19491231", nullptr, "v1.pub.pem"},
      // Times that libcrypto's check rejects ("Bad time value"): a UTCTime of 5 characters, a
      // GeneralizedTime of 8 (no time of day), a UTCTime of 15.
      {"short-time.pem", "03", "CN=short-time", "CN=short-time", nullptr, nullptr, nullptr,
       "v1.pub.pem"},
      {"bad-utc.pem", "07", "CN=bad-utc", "CN=bad-utc", "20190101", nullptr, nullptr, "v1.pub.pem"},
      // Offsets and fractions: the date as written, not moved by the offset.
      {"time-offsets.pem", "05", "CN=time-offsets", "CN=time-offsets", "20200101", "20301231",
       nullptr, "v1.pub.pem"},
      // A key that libcrypto cannot extract.
      {"odd-key.pem", "04", "CN=odd-key", "CN=odd-key", "20120101", "20220101", nullptr, nullptr},
  };
  QVector<QString> pems;
  for (const Case& c : cases) pems << body(c.file);
  RunResult r = run(certificateMode, pems);
  expectClean(r, pems.size());
  for (int i = 0; i < r.rowCount() && i < int(sizeof(cases) / sizeof(cases[0])); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    QVector<Cell> cells = added(r, i);
    ASSERT_EQ(cells.size(), 16);
    EXPECT_EQ(cells[Status], "Ok");
    EXPECT_EQ(cells[Serial], c.serial);
    EXPECT_EQ(cells[Subject], c.subject);
    EXPECT_EQ(cells[Issuer], c.issuer);
    expectText(cells[NotBefore], QString::fromLatin1(c.notBefore));
    expectText(cells[NotAfter], QString::fromLatin1(c.notAfter));
    expectText(cells[PublicKey], c.publicKey ? fixture(QLatin1String(c.publicKey)) : QString());
    expectText(cells[EMail], QString::fromLatin1(c.email));
  }
}

TEST(CertificateFields, PurposeLines) {
  RunResult r = run(certificateMode, {body("full.pem"), body("short-time.pem")});
  expectClean(r, 2);
  EXPECT_EQ(added(r, 0)[Purpose],
            "SSL client : Yes\nSSL clientCA : No\n"
            "SSL server : No\nSSL serverCA : No\n"
            "Netscape SSL server : No\nNetscape SSL serverCA : No\n"
            "S/MIME signing : Yes\nS/MIME signingCA : No\n"
            "S/MIME encryption : Yes\nS/MIME encryptionCA : No\n"
            "CRL signing : Yes\nCRL signingCA : No\n"
            "Any Purpose : Yes\nAny PurposeCA : Yes\n"
            "OCSP helper : Yes\nOCSP helperCA : No\n"
            "Time Stamp signing : No\nTime Stamp signingCA : No\n");
  // A self-issued v1 certificate: several CA checks answer 3.
  EXPECT_EQ(added(r, 1)[Purpose],
            "SSL client : Yes\nSSL clientCA : Yes\n"
            "SSL server : Yes\nSSL serverCA : Yes\n"
            "Netscape SSL server : Yes\nNetscape SSL serverCA : Yes\n"
            "S/MIME signing : Yes\nS/MIME signingCA : Yes (WARNING code=3)\n"
            "S/MIME encryption : Yes\nS/MIME encryptionCA : Yes (WARNING code=3)\n"
            "CRL signing : Yes\nCRL signingCA : Yes (WARNING code=3)\n"
            "Any Purpose : Yes\nAny PurposeCA : Yes\n"
            "OCSP helper : Yes\nOCSP helperCA : Yes (WARNING code=3)\n"
            "Time Stamp signing : No\nTime Stamp signingCA : Yes (WARNING code=3)\n");
}

TEST(CertificateFields, ExtensionColumns) {
  const char* const missing = nullptr;
  const char* const aki = "0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16:17:18:19:1A:1B:1C:1D";
  struct Case {
    const char* file;
    const char* values[7];  // Basic Constraints to Subject Alternative Name, UTF-8; null: missing
  } cases[] = {
      {"ca.pem", {"critical, CA:TRUE", missing, missing, missing, missing, aki, missing}},
      // Every extension non-critical; Policy Constraints after the policies adds nothing.
      {"full.pem",
       {"CA:FALSE", aki,
        "OCSP - URI:http://ocsp.example.com/, CA Issuers - URI:http://ca.example.com/ca.pem",
        "1.3.6.1.4.1.55555.1.1,1.3.6.1.4.1.55555.1.2",
        "Full Name:, URI:http://crl.example.com/ca.crl",
        "21:22:23:24:25:26:27:28:29:2A:2B:2C:2D:2E:2F:30:31:32:33:34",
        "email:bob@example.org, DNS:www.example.com, email:carol@example.net"}},
      // The same extensions marked critical keep their values behind "critical, ".
      {"critical.pem",
       {"critical, CA:FALSE", "critical, 0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16:17:18:19:1A:1B:1C:1D",
        "critical, OCSP - URI:http://ocsp.example.com/", "critical, 1.3.6.1.4.1.55555.1.3",
        "critical, Full Name:, URI:http://crl.example.com/ca.crl", "critical, 41:42:43:44",
        "critical, DNS:critical.example.com"}},
      // An empty CRL Distribution Points followed by another extension is an empty text; an
      // empty critical Certificate Policies, the last extension, is "critical" alone.
      // The printed UTF-8 bytes of a URI are read as UTF-8.
      {"empty-ext.pem",
       {missing, aki, missing, "critical", "", missing,
        "DNS:empty.example.com, URI:http://example.com/M\xC3\xBCller"}},
      {"v1.pem", {missing, missing, missing, missing, missing, missing, missing}},
      {"short-time.pem", {missing, missing, missing, missing, missing, missing, missing}},
  };
  QVector<QString> pems;
  for (const Case& c : cases) pems << body(c.file);
  RunResult r = run(certificateMode, pems);
  expectClean(r, pems.size());
  for (int i = 0; i < r.rowCount() && i < int(sizeof(cases) / sizeof(cases[0])); ++i) {
    QVector<Cell> cells = added(r, i);
    for (int e = 0; e < 7; ++e) {
      SCOPED_TRACE(std::string(cases[i].file) + " " + fieldNames[9 + e]);
      expectText(cells[9 + e], QString::fromUtf8(cases[i].values[e]));
    }
  }
}

TEST(CertificateFields, WithoutExtensionsNineCells) {
  RunResult all = run(certificateMode, {body("full.pem")});
  RunResult nine = run(certificateMode + " extractExtension='0'", {body("full.pem")});
  expectClean(nine, 1);
  ASSERT_EQ(added(nine, 0).size(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(added(nine, 0)[i], added(all, 0)[i].text) << i;
}

// addBE off: the cells hold whole PEM texts; a mismatch with the cell's form reads nothing.
TEST(CertificateFields, FramingOfTheText) {
  const QString full = fixture("full.pem");
  const QString ca = fixture("ca.pem");
  // The last cell is long enough for a three-byte length prefix (more than 16255 units).
  RunResult whole = run(certificateMode + " addBE='0'",
                        {full, full + ca, body("full.pem"), "\n\n" + ca + "trailing words\n",
                         QString(20000, QLatin1Char('\n')) + ca});
  expectClean(whole, 5);
  EXPECT_EQ(added(whole, 0)[Status], "Ok");
  EXPECT_EQ(added(whole, 0)[Serial], "80");
  EXPECT_EQ(added(whole, 1)[Serial], "80");  // the first of two
  EXPECT_EQ(added(whole, 2)[Status], "Error");
  EXPECT_EQ(added(whole, 3)[Serial], "01");
  EXPECT_EQ(added(whole, 4)[Serial], "01");

  // With addBE on, a whole PEM text gets a second begin line.
  RunResult framed = run(certificateMode, {full, body("full.pem")});
  expectClean(framed, 2);
  EXPECT_EQ(added(framed, 0)[Status], "Error");
  EXPECT_EQ(added(framed, 1)[Status], "Ok");
}

// Trouble in a row shows in that row only; the run goes on.
TEST(CertificateFields, UnreadableEmptyAndMissingCells) {
  QVector<QString> pems = {"garbage !!", body("ca.pem").mid(0, 100), QString(""), QString(),
                           body("p7-one.pem") /* another kind of PEM */, body("ca.pem")};
  for (const QString& attributes : {certificateMode, certificateMode + " extractExtension='0'"}) {
    SCOPED_TRACE(attributes.toStdString());
    RunResult r = run(attributes, pems);
    expectClean(r, pems.size());
    for (int i = 0; i < 5; ++i) {
      QVector<Cell> cells = added(r, i);
      bool noText = i == 2 || i == 3;  // empty or missing: even Status is missing
      expectText(cells[Status], noText ? QString() : QStringLiteral("Error"));
      for (int k = 1; k < cells.size(); ++k) EXPECT_TRUE(cells[k].missing) << i << " " << k;
      EXPECT_EQ(r.row(i)[0], QString::number(i));
    }
    EXPECT_TRUE(r.row(3)[1].missing);
    EXPECT_EQ(r.row(2)[1], "");
    EXPECT_EQ(added(r, 5)[Status], "Ok");
    EXPECT_EQ(added(r, 5)[Serial], "01");
  }
}

// A run that starts on a row without text, and a second run of the same action: the columns are
// built anew, not added to those of the first run.
TEST(SignatureRunSchema, SecondRunOfTheSameAction) {
  for (const QString& attributes : {certificateMode, pkcs7Mode + " nCertif='2'"}) {
    SCOPED_TRACE(attributes.toStdString());
    const bool pkcs7 = attributes.contains("job");
    std::unique_ptr<SignatureCrypto> action = makeAction(attributes);
    std::unique_ptr<TableSource> table =
        pemTable({QString(), body(pkcs7 ? "p7-three.pem" : "full.pem")});
    RunResult first = runOn(action.get(), table.get());
    table->rewind();
    RunResult second = runOn(action.get(), table.get());
    for (const RunResult* r : {&first, &second}) {
      expectClean(*r, 2);
      if (r->rowCount() != 2) continue;
      EXPECT_EQ(r->sink->names.size(), pkcs7 ? 6 : 19);
      QVector<Cell> empty = added(*r, 0);
      for (int k = 0; k < empty.size(); ++k) {
        if (pkcs7 && k == 0) {
          EXPECT_EQ(empty[0].key, 0u);
        } else {
          EXPECT_TRUE(empty[k].missing) << k;
        }
      }
      if (pkcs7) {
        EXPECT_EQ(added(*r, 1)[0].key, 3u);
      } else {
        EXPECT_EQ(added(*r, 1)[Serial], "80");
      }
    }
    EXPECT_EQ(first.sink->names, second.sink->names);
  }
}

// Every byte of a certificate's DER changed in turn: whatever libcrypto still reads, the row is
// either "Ok" with its fields or "Error" with all else missing, and the run goes on.
TEST(CertificateFields, DamagedCertificates) {
  QVector<QString> pems;
  for (const char* name : {"full.pem", "critical.pem", "empty-ext.pem"}) {
    QByteArray der = QByteArray::fromBase64(body(name).toLatin1());
    for (int i = 0; i < der.size(); ++i) {
      QByteArray damaged = der;
      damaged[i] = char(damaged[i] ^ (i % 3 == 0 ? 0xFF : 0x01));
      pems << QString::fromLatin1(damaged.toBase64());
    }
  }
  RunResult r = run(certificateMode, pems);
  expectClean(r, pems.size());
  int read = 0;
  for (int i = 0; i < r.rowCount(); ++i) {
    QVector<Cell> cells = added(r, i);
    ASSERT_TRUE(cells[Status] == "Ok" || cells[Status] == "Error") << "row " << i;
    if (cells[Status] == "Ok") {
      ++read;
      ASSERT_FALSE(cells[Serial].missing) << "row " << i;
      ASSERT_FALSE(cells[Purpose].missing) << "row " << i;
    } else {
      for (int k = 1; k < cells.size(); ++k) ASSERT_TRUE(cells[k].missing) << "row " << i;
    }
  }
  EXPECT_GT(read, 0);
  std::cout << read << " of " << r.rowCount() << " damaged certificates still read\n";
}

// Each code unit passes its low 8 bits: units 0x4100 + c read as c.
TEST(CertificateFields, CodeUnitsAbove255PassTheirLowBits) {
  QString wide = body("full.pem");
  for (QChar& c : wide) c = QChar(ushort(0x4100 + c.unicode()));
  RunResult r = run(certificateMode, {wide});
  expectClean(r, 1);
  EXPECT_EQ(added(r, 0)[Status], "Ok");
  EXPECT_EQ(added(r, 0)[Serial], "80");
  EXPECT_EQ(r.row(0)[1], wide);
}

TEST(Pkcs7Bundles, CountsAndBodies) {
  const QString full = body("full.pem");
  const QString critical = body("critical.pem");
  const QString ca = body("ca.pem");
  struct Case {
    const char* file;
    int nCertif;
    quint32 count;
    QVector<QString> bodies;  // null: missing
  } cases[] = {
      {"p7-three.pem", 0, 3, {}},
      {"p7-three.pem", 1, 3, {full}},
      {"p7-three.pem", 3, 3, {full, critical, ca}},
      {"p7-three.pem", 4, 3, {full, critical, ca, QString()}},
      {"p7-one.pem", 0, 1, {}},
      {"p7-one.pem", 1, 1, {full}},
      {"p7-one.pem", 3, 1, {full, QString(), QString()}},
      {"p7-nocerts.pem", 2, 0, {QString(), QString()}},
      {"p7-enveloped.pem", 2, 0, {QString(), QString()}},
      {"p7-data.pem", 1, 0, {QString()}},
      {"full.pem", 1, 0, {QString()}},  // a certificate, not a bundle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " nCertif " + std::to_string(c.nCertif));
    RunResult r = run(pkcs7Mode + QStringLiteral(" nCertif='%1'").arg(c.nCertif), {body(c.file)});
    expectClean(r, 1);
    if (r.rowCount() != 1) continue;
    QVector<Cell> cells = added(r, 0);
    ASSERT_EQ(cells.size(), c.nCertif + 1);
    EXPECT_TRUE(cells[0].isKey);
    EXPECT_EQ(cells[0].key, c.count);
    for (int k = 0; k < c.nCertif; ++k) {
      SCOPED_TRACE("certificate column " + std::to_string(k + 1));
      expectText(cells[k + 1], c.bodies[k]);
    }
  }
}

// Every byte of a bundle's DER changed in turn: the count stays within what the bundle holds and
// exactly the first min(count, nCertif) certificate cells are filled.
TEST(Pkcs7Bundles, DamagedBundles) {
  QByteArray der = QByteArray::fromBase64(body("p7-three.pem").toLatin1());
  QVector<QString> pems;
  for (int i = 0; i < der.size(); ++i) {
    QByteArray damaged = der;
    damaged[i] = char(damaged[i] ^ (i % 3 == 0 ? 0xFF : 0x01));
    pems << QString::fromLatin1(damaged.toBase64());
  }
  RunResult r = run(pkcs7Mode + " nCertif='2'", pems);
  expectClean(r, pems.size());
  for (int i = 0; i < r.rowCount(); ++i) {
    QVector<Cell> cells = added(r, i);
    ASSERT_LE(cells[0].key, 3u) << "row " << i;
    for (quint32 k = 1; k <= 2; ++k)
      ASSERT_EQ(cells[k].missing, k > cells[0].key) << "row " << i << " cell " << k;
  }
}

// One run: each row has its own count, rows without text count 0, the whole PEM with addBE off.
TEST(Pkcs7Bundles, RowsOfOneRun) {
  const QString three = body("p7-three.pem");
  RunResult r = run(pkcs7Mode + " nCertif='2'",
                    {three, QString(), body("p7-one.pem"), "", "%%%", three});
  expectClean(r, 6);
  const quint32 counts[] = {3, 0, 1, 0, 0, 3};
  for (int i = 0; i < r.rowCount(); ++i) {
    EXPECT_EQ(added(r, i)[0].key, counts[i]) << i;
    EXPECT_EQ(added(r, i)[1].missing, counts[i] == 0) << i;
    EXPECT_EQ(added(r, i)[2].missing, counts[i] < 2) << i;
  }
  EXPECT_EQ(added(r, 5)[2], body("critical.pem"));

  RunResult whole = run(pkcs7Mode + " addBE='0'", {fixture("p7-three.pem"), three});
  expectClean(whole, 2);
  EXPECT_EQ(added(whole, 0)[0].key, 3u);
  EXPECT_EQ(added(whole, 0)[1], body("full.pem"));
  EXPECT_EQ(added(whole, 1)[0].key, 0u);
}

// A certificate cell of PKCS#7 mode, fed to certificate mode, gives that certificate's fields.
TEST(Pkcs7Bundles, BodiesFeedCertificateMode) {
  RunResult bundle = run(pkcs7Mode + " nCertif='3'", {body("p7-three.pem")});
  ASSERT_EQ(bundle.rowCount(), 1);
  QVector<QString> bodies;
  for (int k = 1; k <= 3; ++k) bodies << added(bundle, 0)[k].text;
  RunResult fromBundle = run(certificateMode, bodies);
  RunResult direct = run(certificateMode, {body("full.pem"), body("critical.pem"), body("ca.pem")});
  expectClean(fromBundle, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(added(fromBundle, i)[Status], "Ok");
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(added(fromBundle, i)[k].text, added(direct, i)[k].text) << i << " " << k;
  }
}

// Many rows: the arena stops growing once it holds a row, and every row keeps its values.
TEST(SignatureRunArena, ReusedOverManyRows) {
  const QVector<QString> kinds = {body("full.pem"), body("critical.pem"), "junk", QString(),
                                  body("ca.pem")};
  const char* const serials[] = {"80", "05", nullptr, nullptr, "01"};
  QVector<QString> pems;
  for (int i = 0; i < 2000; ++i) pems << kinds[i % kinds.size()];
  RunResult r = run(certificateMode, pems);
  expectClean(r, pems.size());
  ASSERT_EQ(r.sink->reserved.size(), pems.size());
  EXPECT_EQ(r.sink->reserved.back(), r.sink->reserved[kinds.size()]);
  for (int i = kinds.size(); i < r.sink->reserved.size(); ++i)
    ASSERT_EQ(r.sink->reserved[i], r.sink->reserved[kinds.size()]) << "row " << i;
  for (int i = 0; i < r.rowCount(); ++i) {
    ASSERT_EQ(r.row(i)[0], QString::number(i));  // every row, in order
    const char* serial = serials[i % kinds.size()];
    const Cell cell = added(r, i)[Serial];
    ASSERT_TRUE(serial ? cell == QLatin1String(serial) : cell.missing) << "row " << i << " " << cell;
  }

  QVector<QString> bundles;
  for (int i = 0; i < 2000; ++i) bundles << (i % 2 ? body("p7-three.pem") : body("p7-one.pem"));
  RunResult p = run(pkcs7Mode + " nCertif='3'", bundles);
  expectClean(p, bundles.size());
  for (int i = 2; i < p.sink->reserved.size(); ++i)
    ASSERT_EQ(p.sink->reserved[i], p.sink->reserved[2]) << "row " << i;
  EXPECT_EQ(added(p, 1999)[0].key, 3u);
  EXPECT_EQ(added(p, 1999)[3], body("ca.pem"));
}

// Each request that a row makes of the action's arena is refused in turn, as an exhausted heap
// would: the run fails with the index of the input row being built, and the rows before it are
// as in a clean run. Once N passes the last request, the run is the clean one.
TEST(SignatureRunArena, EveryRefusedCellRequestFailsTheRunAtItsRow) {
  struct Case {
    QString attributes;
    QVector<QString> pems;
    // Requests of a clean run, at least: a PEM copy per present cell; per certificate the serial,
    // subject, issuer, two dates, public key and purposes; per bundle body one.
    int fewestRequests;
  } cases[] = {
      {certificateMode, {body("full.pem"), QString(), body("critical.pem")}, 2 * 8},
      {certificateMode + " extractExtension='0' addBE='0'", {fixture("v1.pem"), "junk"}, 8 + 1},
      {pkcs7Mode + " nCertif='2'", {body("p7-one.pem"), body("p7-three.pem")}, 2 + 1 + 2},
      // The facts add, per certificate, version, two algorithms, size, two fingerprints, two
      // times and two names at least.
      {certificateMode + " extraFields='1' extractExtension='0'",
       {body("full.pem"), "junk", body("rsa4096.pem")}, 2 * (8 + 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes.toStdString());
    const RunResult clean = run(c.attributes, c.pems);
    expectClean(clean, c.pems.size());
    long long n = 0;
    for (;; ++n) {
      SCOPED_TRACE(n);
      std::unique_ptr<SignatureCrypto> action = makeAction(c.attributes);
      std::unique_ptr<TableSource> table = pemTable(c.pems);
      action->rowBuffer.failRequest(n);
      const RunResult r = runOn(action.get(), table.get());
      if (!action->rowBuffer.requestFailed()) {
        expectClean(r, c.pems.size());
        for (int i = 0; i < r.rowCount(); ++i) EXPECT_EQ(r.row(i), clean.row(i)) << "row " << i;
        break;
      }
      EXPECT_TRUE(r.report.failed);
      EXPECT_EQ(r.statusCode, 5);
      EXPECT_TRUE(r.errorFlag);
      ASSERT_LT(r.rowCount(), c.pems.size());
      EXPECT_EQ(r.log, QStringList{QString("Error: out of memory at line %1").arg(r.rowCount())});
      for (int i = 0; i < r.rowCount(); ++i) EXPECT_EQ(r.row(i), clean.row(i)) << "row " << i;
    }
    EXPECT_GE(n, c.fewestRequests);
  }
}

// Actions of the module run at the same time in different threads; in a fresh process their
// prepareRun calls also race to bind libcrypto.
TEST(SignatureRunThreads, ActionsRunAtTheSameTime) {
  const QVector<QString> kinds = {body("full.pem"), body("critical.pem"), body("ca.pem"),
                                  body("v1.pem")};
  const char* const serials[] = {"80", "05", "01", "7F0102030405060708090A0B0C0D0E0F10111213"};
  const int threads = 6, rows = 300;
  std::vector<RunResult> results(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      QVector<QString> pems;
      for (int i = 0; i < rows; ++i) pems << kinds[(i + t) % kinds.size()];
      const QString modes[] = {certificateMode + " extractExtension='0'", certificateMode,
                               certificateMode + " extraFields='1'"};
      results[t] = run(modes[t % 3], pems);
    });
  }
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < threads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    expectClean(results[t], rows);
    for (int i = 0; i < results[t].rowCount(); ++i)
      ASSERT_EQ(added(results[t], i)[Serial], serials[(i + t) % kinds.size()]) << "row " << i;
  }
}

// The system's CA certificates against the openssl command line.
QString dateOf(const QString& printed) {
  // "Mon DD HH:MM:SS YYYY GMT" (the day padded with a blank), as ASN1_TIME_print writes it.
  static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  QStringList parts = printed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() < 4) return QString();
  int month = months.indexOf(parts[0]) + 1;
  return QStringLiteral("%1%2%3")
      .arg(parts[3])
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(parts[1].toInt(), 2, 10, QLatin1Char('0'));
}

struct PrintedFields {
  QString serial, notBefore, notAfter, publicKey, email, purposes;
  bool ok = false;
};

// Parses `openssl x509 -serial -dates -pubkey -email -purpose -noout` output. Purpose lines are
// brought into the cell's form: "name CA : ..." becomes "nameCA : ...".
PrintedFields parsePrinted(const QString& out) {
  PrintedFields f;
  QStringList lines = out.split(QLatin1Char('\n'));
  int i = 0;
  auto take = [&](const char* key, QString& to) {
    if (i < lines.size() && lines[i].startsWith(QLatin1String(key))) {
      to = lines[i].mid(qstrlen(key));
      ++i;
      return true;
    }
    return false;
  };
  QString before, after;
  if (!take("serial=", f.serial) || !take("notBefore=", before) || !take("notAfter=", after))
    return f;
  f.notBefore = dateOf(before);
  f.notAfter = dateOf(after);
  if (i >= lines.size() || lines[i] != "-----BEGIN PUBLIC KEY-----") return f;
  while (i < lines.size()) {
    f.publicKey += lines[i] + '\n';
    if (lines[i++] == "-----END PUBLIC KEY-----") break;
  }
  QStringList emails;
  while (i < lines.size() && lines[i] != "Certificate purposes:") emails << lines[i++];
  f.email = emails.join(',');
  if (i++ >= lines.size()) return f;
  static const QRegularExpression ca(QStringLiteral(" CA : "));
  for (; i < lines.size(); ++i)
    if (!lines[i].isEmpty()) f.purposes += QString(lines[i]).replace(ca, "CA : ") + '\n';
  f.ok = true;
  return f;
}

TEST(SystemCertificates, AgreeWithTheOpensslCommandLine) {
  std::string whyNone;
  const QStringList pems = systemCaCertificates(&whyNone);
  if (pems.isEmpty()) GTEST_SKIP() << whyNone;

  RunResult r = run(certificateMode + " addBE='0'", pems.toVector());
  expectClean(r, pems.size());
  if (r.rowCount() != pems.size()) return;

  // openssl, a batch of processes at a time.
  const int batch = 16;
  int compared = 0;
  for (int first = 0; first < pems.size(); first += batch) {
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = first; i < pems.size() && i < first + batch; ++i) {
      std::unique_ptr<QProcess> p(new QProcess);
      p->start("openssl", {"x509", "-serial", "-dates", "-pubkey", "-email", "-purpose", "-noout"});
      if (!p->waitForStarted()) GTEST_SKIP() << "cannot run the openssl command line";
      p->write(pems[i].toLatin1());
      p->closeWriteChannel();
      processes.push_back(std::move(p));
    }
    for (size_t k = 0; k < processes.size(); ++k) {
      int i = first + int(k);
      QProcess& p = *processes[k];
      ASSERT_TRUE(p.waitForFinished(30000));
      PrintedFields f = parsePrinted(QString::fromLatin1(p.readAllStandardOutput()));
      QVector<Cell> cells = added(r, i);
      SCOPED_TRACE("certificate " + std::to_string(i) + ": " + cells[Subject].text.toStdString());
      ASSERT_TRUE(f.ok) << "cannot read openssl's output";
      EXPECT_EQ(cells[Status], "Ok");
      EXPECT_EQ(cells[Serial], f.serial);
      EXPECT_EQ(cells[NotBefore], f.notBefore);
      EXPECT_EQ(cells[NotAfter], f.notAfter);
      EXPECT_EQ(cells[PublicKey], f.publicKey);
      expectText(cells[EMail], f.email.isEmpty() ? QString() : f.email);
      EXPECT_EQ(cells[Purpose], f.purposes);
      ++compared;
    }
  }
  std::cout << "compared " << compared << " CA certificates with openssl\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// SignatureCrypto's extraFields: the 14 certificate facts after the usual columns, compared with
// what the openssl command line prints for the same certificates (the fixtures and, where
// installed, the system's CA certificates), their column types, and the rows that hold no
// certificate.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "SignatureRunSupport.h"

namespace {

using namespace signature_run;

const char* const extraNames[14] = {
    "Version",          "Signature_Algorithm", "Public_Key_Algorithm", "Public_Key_Bits",
    "Key_Usage",        "Extended_Key_Usage",  "Is_CA",                "Self_Signed",
    "SHA1_Fingerprint", "SHA256_Fingerprint",  "Not_Before_UTC",       "Not_After_UTC",
    "Subject_RFC2253",  "Issuer_RFC2253",
};

enum Extra {
  Version,
  SignatureAlgorithm,
  PublicKeyAlgorithm,
  PublicKeyBits,
  KeyUsage,
  ExtendedKeyUsage,
  IsCa,
  SelfSigned,
  Sha1,
  Sha256,
  NotBeforeUtc,
  NotAfterUtc,
  SubjectRfc2253,
  IssuerRfc2253,
};

const QString extraMode = certificateMode + " extraFields='1'";

// Every fixture certificate (what each one is: make-certs.sh).
const char* const fixtureFiles[] = {
    "ca.pem",      "full.pem",        "critical.pem",     "empty-ext.pem", "v1.pem",
    "rsa1024.pem", "rsa4096.pem",     "p384.pem",         "ed25519.pem",   "self-issued.pem",
    "short-time.pem", "odd-key.pem",  "time-offsets.pem", "time-fraction.pem", "bad-utc.pem",
    "akid-mismatch.pem",
};

// Self-signed by the test of the column, but openssl verify does not take it as its own issuer:
// its Authority Key Identifier names another key. Its Self_Signed is checked by the table below.
const char* const keyIdentifierMismatch = "akid-mismatch.pem";

// The 14 cells of output row r as read back, after the input's 3 columns and the k usual ones.
QVector<Cell> extraCells(const RunResult& result, int r, int usual = 16) {
  return result.row(r).mid(3 + usual, 14);
}

// The cell as it would print: a number or key in decimal, a text as it is, missing as null.
QString shown(const Cell& cell) {
  if (cell.missing) return QString();
  if (cell.isKey) return QString::number(cell.key);
  if (cell.isNumber) return QString::number(cell.number, 'g', 17);
  return cell.text;
}

TEST(CertificateFactsSchema, ColumnsAndTypes) {
  struct Case {
    QString attributes;
    int usual;   // usual added columns before the facts
    bool facts;  // the 14 facts follow
  } cases[] = {
      {extraMode, 16, true},
      {extraMode + " extractExtension='0'", 9, true},
      {extraMode + " prefix='C_'", 16, true},
      {certificateMode, 16, false},
      {pkcs7Mode + " extraFields='1'", 2, false},  // NCertificate, one body: PKCS#7 mode has none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes.toStdString());
    RunResult r = run(c.attributes, {body(c.attributes.contains("job") ? "p7-one.pem" : "full.pem")});
    expectClean(r, 1);
    const QString prefix = c.attributes.contains("prefix") ? QStringLiteral("C_") : QString();
    ASSERT_EQ(r.sink->names.size(), 3 + c.usual + (c.facts ? 14 : 0));
    if (!c.facts) continue;
    for (int i = 0; i < 14; ++i) {
      EXPECT_EQ(r.sink->names[3 + c.usual + i], prefix + QLatin1String(extraNames[i]));
      const MetaTypeColumn type = r.sink->metas[3 + c.usual + i].metaType;
      const MetaTypeColumn expected = i == Version || i == PublicKeyBits ? MetaNumber
                                      : i == IsCa || i == SelfSigned     ? MetaKey
                                                                         : MetaText;
      EXPECT_EQ(type, expected) << extraNames[i];
    }
    // The usual columns keep their names and places.
    EXPECT_EQ(r.sink->names[3], prefix + "Status");
    EXPECT_EQ(r.sink->names[3 + c.usual - 1], prefix + (c.usual == 16 ? "Subject_Alternative_Name" : "Purpose"));
  }
}

// A row without text, an unreadable text, and a certificate between them: the facts are missing
// in the first two, in the missing form of each column's type.
TEST(CertificateFactsSchema, RowsWithoutACertificate) {
  for (const QString& attributes : {extraMode, extraMode + " extractExtension='0'"}) {
    SCOPED_TRACE(attributes.toStdString());
    const int usual = attributes.contains("extractExtension") ? 9 : 16;
    RunResult r = run(attributes, {QString(), "garbage", body("ca.pem"), QString("")});
    expectClean(r, 4);
    for (int row : {0, 1, 3}) {
      QVector<Cell> facts = extraCells(r, row, usual);
      for (int i = 0; i < 14; ++i) EXPECT_TRUE(facts[i].missing) << "row " << row << " " << extraNames[i];
    }
    EXPECT_EQ(added(r, 1)[Status], "Error");
    EXPECT_TRUE(added(r, 0)[Status].missing);
    EXPECT_EQ(shown(extraCells(r, 2, usual)[IsCa]), "1");
  }
}

// What openssl prints for one certificate, in the cells' forms; a null text: nothing printed.
struct Printed {
  QString values[14];
  bool ok = false;
};

QString lineAfter(const QStringList& lines, int i) {
  return i + 1 < lines.size() ? lines[i + 1].trimmed() : QString();
}

// "2030-12-31 22:29:59.123Z" (-dateopt iso_8601) as "2030-12-31T22:29:59Z".
QString rfc3339(const QString& printed) {
  if (printed == QLatin1String("Bad time value")) return QString();
  QString t = printed;
  t.replace(QLatin1Char(' '), QLatin1Char('T'));
  t.remove(QRegularExpression(QStringLiteral("\\.[0-9]+")));
  return t;
}

// Parses the output of `x509 -noout -text -dates -dateopt iso_8601 -fingerprint -sha256 -subject
// -issuer -nameopt RFC2253,-esc_msb`, that of `x509 -noout -fingerprint -sha1`, and whether
// `verify -check_ss_sig` takes the certificate as its own trust anchor.
Printed parsePrinted(const QString& text, const QString& sha1, bool verifiesItself) {
  Printed p;
  const QStringList lines = text.split(QLatin1Char('\n'));
  QString* v = p.values;
  v[IsCa] = "0";
  for (int i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    auto value = [&](const char* key) { return line.mid(int(qstrlen(key))); };
    if (line.startsWith("Version: ")) {
      v[Version] = value("Version: ").section(' ', 0, 0);
    } else if (line.startsWith("Signature Algorithm: ")) {
      v[SignatureAlgorithm] = value("Signature Algorithm: ");  // the last one: the outer
    } else if (line.startsWith("Public Key Algorithm: ")) {
      v[PublicKeyAlgorithm] = value("Public Key Algorithm: ");
    } else if (line.startsWith("Public-Key: (")) {
      v[PublicKeyBits] = value("Public-Key: (").section(' ', 0, 0);
    } else if (line.startsWith("X509v3 Key Usage:") || line.startsWith("X509v3 Extended Key Usage:")) {
      const bool critical = line.endsWith(QLatin1String("critical"));
      v[line.contains("Extended") ? ExtendedKeyUsage : KeyUsage] =
          (critical ? QStringLiteral("critical, ") : QString()) + lineAfter(lines, i);
    } else if (line.startsWith("X509v3 Basic Constraints:")) {
      v[IsCa] = lineAfter(lines, i).contains(QLatin1String("CA:TRUE")) ? "1" : "0";
    } else if (line.startsWith("sha256 Fingerprint=")) {
      v[Sha256] = value("sha256 Fingerprint=");
    } else if (line.startsWith("notBefore=")) {
      v[NotBeforeUtc] = rfc3339(value("notBefore="));
      p.ok = true;
    } else if (line.startsWith("notAfter=")) {
      v[NotAfterUtc] = rfc3339(value("notAfter="));
    } else if (lines[i].startsWith("subject=")) {
      v[SubjectRfc2253] = lines[i].mid(8);
    } else if (lines[i].startsWith("issuer=")) {
      v[IssuerRfc2253] = lines[i].mid(7);
    }
  }
  if (sha1.startsWith("sha1 Fingerprint=")) v[Sha1] = sha1.trimmed().mid(17);
  v[SelfSigned] = verifiesItself ? "1" : "0";
  return p;
}

// Runs the three openssl commands for each certificate (PEM files written to a temporary
// directory), a batch at a time.
class OpensslPrinter {
 public:
  OpensslPrinter() : program(QStandardPaths::findExecutable("openssl")) {}
  bool available() const { return !program.isEmpty() && dir.isValid(); }

  std::vector<Printed> print(const QStringList& pems) {
    std::vector<Printed> printed(pems.size());
    const int batch = 16;
    for (int first = 0; first < pems.size(); first += batch) {
      std::vector<std::unique_ptr<QProcess>> processes;
      const int last = std::min<int>(pems.size(), first + batch);
      for (int i = first; i < last; ++i) {
        const QString file = dir.filePath(QStringLiteral("c%1.pem").arg(i));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) return {};
        out.write(pems[i].toUtf8());
        out.close();
        processes.push_back(start({"x509", "-in", file, "-noout", "-text", "-dates", "-dateopt",
                                   "iso_8601", "-fingerprint", "-sha256", "-subject", "-issuer",
                                   "-nameopt", "RFC2253,-esc_msb"}));
        processes.push_back(start({"x509", "-in", file, "-noout", "-fingerprint", "-sha1"}));
        processes.push_back(start({"verify", "-no-CApath", "-no-CAstore", "-CAfile", file,
                                   "-check_ss_sig", "-no_check_time", file}));
      }
      for (int i = first; i < last; ++i) {
        QProcess* p = processes[3 * (i - first)].get();
        QProcess* s = processes[3 * (i - first) + 1].get();
        QProcess* v = processes[3 * (i - first) + 2].get();
        for (QProcess* each : {p, s, v}) each->waitForFinished(60000);
        const bool verifies = v->exitStatus() == QProcess::NormalExit && v->exitCode() == 0;
        printed[i] = parsePrinted(QString::fromUtf8(p->readAllStandardOutput()),
                                  QString::fromUtf8(s->readAllStandardOutput()), verifies);
      }
    }
    return printed;
  }

 private:
  std::unique_ptr<QProcess> start(const QStringList& arguments) {
    std::unique_ptr<QProcess> p(new QProcess);
    p->start(program, arguments);
    p->waitForStarted();
    return p;
  }

  QString program;
  QTemporaryDir dir;
};

// Runs the action with extraFields over the PEM texts and compares every fact with openssl's. A
// fact that openssl prints no value for (Ed25519's size) is left to the fixture table below.
// Returns, per column, how many certificates had a value on both sides.
std::vector<int> compareWithOpenssl(const QStringList& pems, const QStringList& labels) {
  std::vector<int> compared(14, 0);
  OpensslPrinter openssl;
  if (!openssl.available()) {
    ADD_FAILURE() << "no openssl command line";
    return compared;
  }
  std::vector<Printed> printed = openssl.print(pems);
  RunResult r = run(extraMode + " addBE='0'", pems.toVector());
  expectClean(r, pems.size());
  if (r.rowCount() != pems.size() || int(printed.size()) != pems.size()) return compared;
  for (int i = 0; i < pems.size(); ++i) {
    SCOPED_TRACE(labels[i].toStdString());
    EXPECT_TRUE(printed[i].ok) << "cannot read openssl's output";
    EXPECT_EQ(added(r, i)[Status], "Ok");
    QVector<Cell> facts = extraCells(r, i);
    for (int k = 0; k < 14; ++k) {
      const QString& expected = printed[i].values[k];
      if (k == PublicKeyBits && expected.isNull()) continue;
      if (k == SelfSigned && labels[i] == QLatin1String(keyIdentifierMismatch)) continue;
      EXPECT_EQ(shown(facts[k]), expected) << extraNames[k];
      if (!expected.isNull() && !facts[k].missing) ++compared[k];
    }
  }
  return compared;
}

TEST(CertificateFacts, FixturesAgreeWithTheOpensslCommandLine) {
  QStringList pems, labels;
  for (const char* file : fixtureFiles) {
    pems << fixture(QLatin1String(file));
    labels << QLatin1String(file);
  }
  std::vector<int> compared = compareWithOpenssl(pems, labels);
  // The fixtures give every fact a value somewhere, so no column agrees by being missing on both
  // sides throughout.
  for (int k = 0; k < 14; ++k) EXPECT_GT(compared[k], 0) << extraNames[k];
}

TEST(CertificateFacts, SystemCertificatesAgreeWithTheOpensslCommandLine) {
  std::string whyNone;
  const QStringList pems = systemCaCertificates(&whyNone);
  if (pems.isEmpty()) GTEST_SKIP() << whyNone;
  QStringList labels;
  for (int i = 1; i <= pems.size(); ++i) labels << QStringLiteral("CA certificate %1").arg(i);
  compareWithOpenssl(pems, labels);
  std::cout << "compared " << pems.size() << " CA certificates with openssl\n";
}

// What the fixtures were made to be (make-certs.sh), for the facts that matter most in audits,
// and Ed25519's size, which openssl does not print.
TEST(CertificateFacts, FixturesAreWhatTheyWereMadeToBe) {
  struct Case {
    const char* file;
    const char* version;
    const char* signature;
    const char* bits;  // null: missing
    const char* isCa;
    const char* selfSigned;
  } cases[] = {
      {"ca.pem", "3", "ecdsa-with-SHA256", "256", "1", "1"},
      {"full.pem", "3", "ecdsa-with-SHA256", "256", "0", "0"},
      {"critical.pem", "3", "ecdsa-with-SHA256", "2048", "0", "0"},
      {"v1.pem", "1", "ecdsa-with-SHA256", "256", "0", "0"},
      {"rsa1024.pem", "3", "sha1WithRSAEncryption", "1024", "0", "1"},
      {"rsa4096.pem", "3", "sha384WithRSAEncryption", "4096", "1", "1"},
      {"p384.pem", "3", "sha256WithRSAEncryption", "384", "0", "0"},
      {"ed25519.pem", "3", "ED25519", "256", "0", "1"},
      // Issuer and subject alike, signed by another key.
      {"self-issued.pem", "3", "ecdsa-with-SHA256", "256", "0", "0"},
      // Names and signature say self-signed; the key identifiers play no part.
      {"akid-mismatch.pem", "3", "ecdsa-with-SHA256", "256", "0", "1"},
      // Self-issued with a dummy signature; a key of no algorithm libcrypto knows.
      {"short-time.pem", "1", "ecdsa-with-SHA256", "256", "0", "0"},
      {"odd-key.pem", "1", "ecdsa-with-SHA256", nullptr, "0", "0"},
  };
  QVector<QString> pems;
  for (const Case& c : cases) pems << body(c.file);
  RunResult r = run(extraMode, pems);
  expectClean(r, pems.size());
  for (int i = 0; i < r.rowCount(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.file);
    QVector<Cell> facts = extraCells(r, i);
    EXPECT_EQ(shown(facts[Version]), c.version);
    EXPECT_EQ(shown(facts[SignatureAlgorithm]), c.signature);
    EXPECT_EQ(shown(facts[PublicKeyBits]), QString::fromLatin1(c.bits));
    EXPECT_EQ(shown(facts[IsCa]), c.isCa);
    EXPECT_EQ(shown(facts[SelfSigned]), c.selfSigned);
  }
}

// Without the seven extension columns the usages are still read from the printed extensions.
TEST(CertificateFacts, UsagesWithoutTheExtensionColumns) {
  RunResult r = run(extraMode + " extractExtension='0'", {body("p384.pem"), body("rsa4096.pem")});
  expectClean(r, 2);
  QVector<Cell> p384 = extraCells(r, 0, 9);
  EXPECT_EQ(p384[KeyUsage], "critical, Digital Signature, Key Agreement");
  EXPECT_EQ(p384[ExtendedKeyUsage],
            "critical, TLS Web Server Authentication, TLS Web Client Authentication");
  QVector<Cell> root = extraCells(r, 1, 9);
  EXPECT_EQ(root[KeyUsage], "Digital Signature, Certificate Sign, CRL Sign");
  EXPECT_TRUE(root[ExtendedKeyUsage].missing);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

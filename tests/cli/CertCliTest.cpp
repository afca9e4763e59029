// extraio cert as a user runs it, for what it finds out by itself and its audit options: whole
// PEM blocks in CSV cells, the blocks of an input without a certificate, standard input, and
// --audit, --trust and --at on the element and through --expand.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/cli/ProgramRun.h"
#include "tests/cli/TestFiles.h"

namespace {

const QString extraioPath = QStringLiteral(EXTRAIO_BIN_DIR "/extraio");
const QString certData = QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data");

// extraio with a file as its standard input.
Result runWithInput(const QStringList& args, const QString& inputFile, const QString& dir) {
  QProcess p;
  p.setProgram(extraioPath);
  p.setArguments(args);
  p.setWorkingDirectory(dir);
  p.setStandardInputFile(inputFile);
  p.start();
  const bool finished = p.waitForStarted(10000) && p.waitForFinished(120000);
  return {finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
}

QList<QJsonObject> jsonRows(const QByteArray& out) {
  QList<QJsonObject> rows;
  for (const QByteArray& line : out.split('\n'))
    if (!line.isEmpty()) rows << QJsonDocument::fromJson(line).object();
  return rows;
}

// The base64 body of a PEM file of one block.
QByteArray bodyOf(const QByteArray& pem) {
  QList<QByteArray> lines = pem.trimmed().split('\n');
  return lines.mid(1, lines.size() - 2).join('\n');
}

class CertCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::exists(extraioPath)) << "extraio is not built: " << qPrintable(extraioPath);
  }
  QString path(const QString& name) const { return dir.filePath(name); }
  Result run(const QStringList& args) const { return runProgram(extraioPath, args, dir.path()); }

  QTemporaryDir dir;
};

const QByteArray foundWhole =
    "extraio: column 'PEM' holds whole PEM blocks (BEGIN lines): reading them as --full-pem does "
    "(--no-full-pem: not)\n";

// Cells that all hold whole blocks are read as such, said once however many rows there are; with
// --no-full-pem every row is an Error as before; a bundle column too.
TEST_F(CertCliTest, WholePemBlocksInCsvCellsAreFound) {
  const QByteArray ca = readFile(certData + "/ca.pem"), full = readFile(certData + "/full.pem");
  ASSERT_TRUE(writeFile(path("framed.csv"), "name,PEM\na,\"" + ca + "\"\nb,\n\"c\",\"" + full + "\"\nd,\"" + ca + "\"\n"));
  Result r = run({"cert", "framed.csv", "--no-extensions", "--format", "jsonl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, foundWhole);
  QList<QJsonObject> rows = jsonRows(r.out);
  ASSERT_EQ(rows.size(), 4) << r.out.constData();
  const char* serials[] = {"01", nullptr, "80", "01"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (!serials[i]) {
      EXPECT_TRUE(rows[i].value("Status").isNull());
      continue;
    }
    EXPECT_EQ(rows[i].value("Status").toString(), "Ok");
    EXPECT_EQ(rows[i].value("Certificate_Serial_Number").toString(), serials[i]);
  }

  Result old = run({"cert", "framed.csv", "--no-extensions", "--no-full-pem", "--format", "jsonl"});
  EXPECT_EQ(old.status, 0);
  EXPECT_EQ(old.out.count("\"Status\":\"Error\""), 3) << old.out.constData();
  EXPECT_FALSE(old.err.contains("reading them as --full-pem does")) << old.err.constData();

  ASSERT_TRUE(writeFile(path("bundles.csv"), "id,PEM\n1,\"" + readFile(certData + "/p7-three.pem") + "\"\n"));
  Result bundles = run({"cert", "bundles.csv", "--pkcs7", "--expand", "--no-extensions", "--format", "jsonl"});
  EXPECT_EQ(bundles.status, 0);
  EXPECT_EQ(bundles.err, foundWhole);
  EXPECT_EQ(bundles.out.count("\"Status\":\"Ok\""), 3) << bundles.out.constData();
}

// An input without a certificate names the kinds of blocks it holds: files, standard input and
// CSV cells.
TEST_F(CertCliTest, InputWithoutCertificateNamesItsBlocks) {
  const QString key = certData + "/full.key";
  QByteArray request;
  if (!QStandardPaths::findExecutable("openssl").isEmpty()) {
    QProcess openssl;
    openssl.start("openssl", {"req", "-new", "-key", key, "-subj", "/CN=req.example"});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    request = openssl.readAllStandardOutput();
  }
  if (request.isEmpty()) request = "-----BEGIN CERTIFICATE REQUEST-----\nMIIB\n-----END CERTIFICATE REQUEST-----\n";
  ASSERT_TRUE(writeFile(path("req.csr"), request));
  ASSERT_TRUE(writeFile(path("both.pem"), readFile(key) + request));
  struct Case {
    QStringList args;
    QString input;  // standard input, when set
    QByteArray err;
  } cases[] = {
      {{"cert", key}, "", "extraio: No CERTIFICATE block in file '" + key.toUtf8() + "': it holds an EC PRIVATE KEY block, not a certificate\n"},
      {{"cert", "req.csr"}, "", "extraio: No CERTIFICATE block in file '" + path("req.csr").toUtf8() + "': it holds a CERTIFICATE REQUEST block, not a certificate\n"},
      {{"cert", "both.pem"}, "", "extraio: No CERTIFICATE block in file '" + path("both.pem").toUtf8() + "': it holds EC PRIVATE KEY and CERTIFICATE REQUEST blocks, not a certificate\n"},
      {{"cert", "-"}, "req.csr", "extraio: No CERTIFICATE block in standard input: it holds a CERTIFICATE REQUEST block, not a certificate\n"},
      {{"cert", "-", "--pkcs7"}, "req.csr", "extraio: No PKCS7 block in standard input: it holds a CERTIFICATE REQUEST block, not a PKCS#7 bundle\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = c.input.isEmpty() ? run(c.args) : runWithInput(c.args, path(c.input), dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  // CSV cells of keys: the run goes on (each row an Error), after one line on what the column holds.
  ASSERT_TRUE(writeFile(path("keys.csv"), "id,PEM\n1,\"" + readFile(key) + "\"\n2,\"" + request + "\"\n"));
  Result cells = run({"cert", "keys.csv", "--no-extensions"});
  EXPECT_EQ(cells.status, 0);
  EXPECT_EQ(cells.err, foundWhole + "extraio: column 'PEM' holds EC PRIVATE KEY, CERTIFICATE REQUEST blocks, not certificates\n");
  EXPECT_EQ(cells.out.count(",Error,"), 2) << cells.out.constData();
}

// "-" reads the certificates from standard input, PEM or DER, as a file of them would give; with
// --csv, CSV.
TEST_F(CertCliTest, StandardInput) {
  const QString pem = certData + "/p7-three.pem";
  ASSERT_TRUE(writeFile(path("two.pem"), readFile(certData + "/ca.pem") + readFile(certData + "/full.pem")));
  ASSERT_TRUE(writeFile(path("ca.der"), QByteArray::fromBase64(bodyOf(readFile(certData + "/ca.pem")))));
  struct Case {
    const char* file;
    int rows;
  } cases[] = {{"two.pem", 2}, {"ca.der", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result fromFile = run({"cert", c.file, "--format", "jsonl"});
    Result fromInput = runWithInput({"cert", "-", "--format", "jsonl"}, path(c.file), dir.path());
    EXPECT_EQ(fromInput.status, 0) << fromInput.err.constData();
    EXPECT_TRUE(fromInput.err.isEmpty()) << fromInput.err.constData();
    EXPECT_EQ(fromInput.out.count("\"Status\":\"Ok\""), c.rows) << fromInput.out.constData();
    EXPECT_EQ(fromInput.out, QByteArray(fromFile.out).replace(QByteArray("\"File\":\"") + c.file, "\"File\":\"-"));
  }
  // --csv: a CSV on standard input, or a CSV file of another name, gives the rows of the file.
  ASSERT_TRUE(writeFile(path("hosts.csv"), "host,PEM\nca,\"" + bodyOf(readFile(certData + "/ca.pem")) + "\"\n"));
  ASSERT_TRUE(QFile::copy(path("hosts.csv"), path("hosts.txt")));
  Result csvFile = run({"cert", "hosts.csv", "--format", "jsonl"});
  EXPECT_EQ(csvFile.out.count("\"Status\":\"Ok\""), 1) << csvFile.out.constData();
  Result csvInput = runWithInput({"cert", "-", "--csv", "--format", "jsonl"}, path("hosts.csv"), dir.path());
  EXPECT_EQ(csvInput.status, 0) << csvInput.err.constData();
  EXPECT_EQ(csvInput.out, csvFile.out);
  Result otherName = run({"cert", "hosts.txt", "--csv", "--format", "jsonl"});
  EXPECT_EQ(otherName.out, csvFile.out);
}

// --audit, --at and --trust as the element's attributes, after the others, a relative trust store
// made absolute; --expand hands them to the certificate run.
TEST_F(CertCliTest, AuditOptionsReachTheElement) {
  struct Case {
    QStringList args;
    QString tail;  // the element's end
  } cases[] = {
      {{"--audit"}, "col='PEM' auditFields='1'/>"},
      {{"--extra-fields", "--audit", "--prefix", "C_"}, "prefix='C_' extraFields='1' auditFields='1'/>"},
      {{"--audit", "--at", "2026-03-31 23:59:59"}, "auditFields='1' referenceTime='2026-03-31 23:59:59'/>"},
      {{"--audit", "--trust", "system"}, "auditFields='1' trustStore='system'/>"},
      {{"--audit", "--trust", "roots/ca.pem", "--at", "2024-02-29 00:00:00"},
       "auditFields='1' referenceTime='2024-02-29 00:00:00' trustStore='" + path("roots/ca.pem") + "'/>"},
      {{"--audit", "--trust", "it's"}, "trustStore='" + path("it&apos;s") + "'/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    Result r = run(QStringList{"cert", "--xml"} + c.args);
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.out.trimmed().endsWith(c.tail.toUtf8())) << r.out.constData();
  }
  Result plain = run({"cert", "--xml"});
  EXPECT_FALSE(plain.out.contains("audit")) << plain.out.constData();

  // Through --expand: every certificate of the bundle checked against the trust store at the
  // time given (ca.pem's NotAfter is 2050-01-01 00:00:00).
  Result expanded = run({"cert", certData + "/p7-three.pem", "--pkcs7", "--expand", "--audit", "--trust",
                         certData + "/ca.pem", "--at", "2049-12-31 00:00:00", "--format", "jsonl"});
  EXPECT_EQ(expanded.status, 0) << expanded.err.constData();
  QList<QJsonObject> rows = jsonRows(expanded.out);
  ASSERT_EQ(rows.size(), 3) << expanded.out.constData();
  EXPECT_EQ(rows[0].value("Verify_Status").toString(), "ok");
  EXPECT_EQ(rows[0].value("Verify_Depth").toDouble(), 2);
  EXPECT_EQ(rows[2].value("Subject_CN").toString(), "Certtests Root CA");
  EXPECT_EQ(rows[2].value("Days_To_Expiry").toDouble(), 1);
  EXPECT_EQ(rows[2].value("Verify_Status").toString(), "ok");
  EXPECT_EQ(rows[2].value("Verify_Depth").toDouble(), 1);
  EXPECT_EQ(rows[2].value("Expired").toInt(), 0);
  Result later = run({"cert", certData + "/p7-three.pem", "--pkcs7", "--expand", "--audit", "--at",
                      "2050-01-01 00:00:00", "--columns", "Index,Expired,Warnings"});
  EXPECT_EQ(later.status, 0) << later.err.constData();
  EXPECT_TRUE(later.out.endsWith("\n3,1,expired\n")) << later.out.constData();
  EXPECT_FALSE(later.out.contains("Verify_Status")) << later.out.constData();
}

// Audit options that cannot work, a bad --at among them, and the other new conflicts: usage
// errors of one line, before anything runs.
TEST_F(CertCliTest, AuditUsageErrors) {
  const QString ca = certData + "/ca.pem";
  struct Case {
    QStringList args;
    const char* says;
  } cases[] = {
      {{"--audit", "--at", "2024-02-30 00:00:00"}, "--at must be a UTC time as \"YYYY-MM-DD HH:MM:SS\", not '2024-02-30 00:00:00'."},
      {{"--audit", "--at", "2023-02-29 00:00:00"}, "not '2023-02-29 00:00:00'"},
      {{"--audit", "--at", "2024-01-01T00:00:00"}, "not '2024-01-01T00:00:00'"},
      {{"--audit", "--at", "2024-01-01 00:00:00Z"}, "not '2024-01-01 00:00:00Z'"},
      {{"--audit", "--at", "2024-01-01 00:00"}, "not '2024-01-01 00:00'"},
      {{"--audit", "--at", "2024-01-01 24:00:00"}, "not '2024-01-01 24:00:00'"},
      {{"--audit", "--at", "2024-1-01 00:00:00"}, "not '2024-1-01 00:00:00'"},
      {{"--audit", "--at", ""}, "not ''"},
      {{"--at", "2024-01-01 00:00:00"}, "--trust and --at are settings of the audit fields: add --audit."},
      {{"--trust", "system"}, "add --audit"},
      {{"--audit", "--trust", ""}, "--trust needs a PEM file, a directory or the word system"},
      {{"--audit", "--pkcs7"}, "--audit adds certificate columns, which a --pkcs7 run has not"},
      {{"--full-pem", "--no-full-pem"}, "--full-pem and --no-full-pem say opposite things"},
  };
  // A time that a local time zone skips is still a UTC time.
  Result gap = runProgram("env", {"TZ=Europe/Berlin", extraioPath, "cert", "--xml", "--audit", "--at", "2024-03-31 02:30:00"});
  EXPECT_EQ(gap.status, 0) << gap.err.constData();
  for (const Case& c : cases) {
    for (const QStringList& where : {QStringList{ca}, QStringList{"--xml"}}) {
      SCOPED_TRACE((c.args + where).join(' ').toStdString());
      Result r = run(QStringList{"cert"} + where + c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
      EXPECT_TRUE(r.err.startsWith("extraio: ")) << r.err.constData();
      EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
      EXPECT_TRUE(r.err.endsWith(" Try 'extraio cert --help'.\n")) << r.err.constData();
      EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
    }
  }
}

}  // namespace

// The rows of --expand as a stream: the first certificate's row comes after one bundle has been
// read, not the whole input; a bundle of more certificates than the streaming run's columns gives
// them all; bundle numbers start again in each input. The module as extraio loads it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cli/inputs/CertificateSource.h"
#include "cli/module/BundleExpansion.h"
#include "host/CellReader.h"

namespace {

const QString modulePath = QStringLiteral(EXTRAIO_BIN_DIR "/libBrixolanCPluginExtraIO.so");
const QString certData = QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data");

// Counts the rows taken from the source it wraps.
class CountingSource : public RowSource {
 public:
  explicit CountingSource(RowSource* inner) : inner(inner) {}
  const OneRow* nextRow() override {
    const OneRow* row = inner->nextRow();
    if (row) ++taken;
    return row;
  }
  RowSource* inner;
  int taken = 0;
};

// The module finds libcrypto beside the application, which needs an application object.
void needApplication() {
  static int argc = 1;
  static char name[] = "cli_bundle_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

extraio::CertSettings pkcs7Settings() {
  extraio::CertSettings s;
  s.column = QStringLiteral("PEM");
  s.pkcs7 = true;
  return s;
}

// "Bundle/Index" of every row.
QStringList expandAll(extraio::BundleRows* rows, int* takenAfterFirst = nullptr, CountingSource* counter = nullptr) {
  QStringList places;
  while (const OneRow* row = rows->nextRow()) {
    if (places.isEmpty() && takenAfterFirst) *takenAfterFirst = counter->taken;
    const int n = row->numberOfColumns;
    places << QString("%1/%2")
                  .arg(readCell(row->allCol[n - 2], row->getMetaType(n - 2)).key)
                  .arg(readCell(row->allCol[n - 1], row->getMetaType(n - 1)).key);
  }
  return places;
}

TEST(BundleRows, StreamsTheBundles) {
  needApplication();
  extraio::ModuleHost host;
  ASSERT_FALSE(host.load(modulePath)) << host.error().toStdString();
  const QString three = certData + "/p7-three.pem";
  extraio::CertificateSource files({three, three, three}, true, false);
  CountingSource counter(&files);
  extraio::BundleRows rows(&host, &counter, [&] { return files.fileNumber(); }, pkcs7Settings());
  ASSERT_FALSE(rows.start());
  int takenAfterFirst = -1;
  const QStringList places = expandAll(&rows, &takenAfterFirst, &counter);
  EXPECT_LE(takenAfterFirst, 2) << "the first row waited for more of the input";
  EXPECT_EQ(places, QStringList({"1/1", "1/2", "1/3", "1/1", "1/2", "1/3", "1/1", "1/2", "1/3"}));
  EXPECT_FALSE(rows.failed());
  EXPECT_EQ(rows.warning(), QString());
}

TEST(BundleRows, BundleOfManyCertificates) {
  const QString openssl = QStandardPaths::findExecutable("openssl");
  if (openssl.isEmpty()) GTEST_SKIP() << "the openssl program is not installed";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile one(certData + "/full.pem");
  ASSERT_TRUE(one.open(QIODevice::ReadOnly));
  const QByteArray certificate = one.readAll();
  QFile many(dir.filePath("many.pem"));
  ASSERT_TRUE(many.open(QIODevice::WriteOnly));
  for (int i = 0; i < 70; ++i) many.write(certificate);
  many.close();
  QProcess p;
  p.start(openssl, {"crl2pkcs7", "-nocrl", "-certfile", dir.filePath("many.pem"), "-out", dir.filePath("b.p7")});
  ASSERT_TRUE(p.waitForFinished(30000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();

  needApplication();
  extraio::ModuleHost host;
  ASSERT_FALSE(host.load(modulePath)) << host.error().toStdString();
  extraio::CertificateSource files({dir.filePath("b.p7"), certData + "/p7-three.pem"}, true, false);
  extraio::BundleRows rows(&host, &files, [&] { return files.fileNumber(); }, pkcs7Settings());
  ASSERT_FALSE(rows.start());
  QStringList expected;
  for (int i = 1; i <= 70; ++i) expected << QString("1/%1").arg(i);
  expected << "1/1" << "1/2" << "1/3";
  EXPECT_EQ(expandAll(&rows), expected);
  EXPECT_FALSE(rows.failed());
}

}  // namespace

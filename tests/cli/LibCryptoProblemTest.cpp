// What extraio adds when the libcrypto.so.3 beside it gives the certificate action nothing: a link
// that leads nowhere, a directory, a file that does not load, a library without the functions
// (named); nothing for the real library or none at all. The names are the module's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "cli/module/ModuleHost.h"

namespace {

const QString binDir = QStringLiteral(EXTRAIO_BIN_DIR);

TEST(LibCryptoProblem, SaysWhatIsInItsPlace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString place = dir.filePath("libcrypto.so.3");
  EXPECT_EQ(extraio::libCryptoProblem(place), QString());
  ASSERT_TRUE(QFile::link(dir.filePath("gone.so"), place));
  EXPECT_EQ(extraio::libCryptoProblem(place),
            QString("'%1' is a link to '%2', which is not there").arg(place, dir.filePath("gone.so")));
  ASSERT_TRUE(QFile::remove(place));
  ASSERT_TRUE(QDir(dir.path()).mkdir("libcrypto.so.3"));
  EXPECT_EQ(extraio::libCryptoProblem(place), QString("'%1' is a directory").arg(place));
  // A library that loads but is no libcrypto: the host library beside the tests.
  const QString host = binDir + "/libBrixolanConsoleCore.so";
  const QString lacking = extraio::libCryptoProblem(host);
  EXPECT_TRUE(lacking.startsWith(QString("'%1' lacks 34 of the functions that the module needs: BIO_new, PKCS7_free, ").arg(host)))
      << lacking.toStdString();
  EXPECT_TRUE(lacking.endsWith("X509_getm_notBefore, OPENSSL_init_crypto")) << lacking.toStdString();
  EXPECT_EQ(extraio::libCryptoProblem(binDir + "/libcrypto.so.3"), QString());
}

TEST(LibCryptoProblem, NamesAreTheModulesOwn) {
  QFile source(QStringLiteral(EXTRAIO_SOURCE_DIR "/certificate/LibCrypto.cpp"));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(source.readAll());
  QStringList bound;
  QRegularExpressionMatchIterator it = QRegularExpression("\\n  EXTRAIO_BIND\\((\\w+)\\);").globalMatch(text);
  while (it.hasNext()) bound << it.next().captured(1);
  ASSERT_TRUE(text.contains("\"OPENSSL_init_crypto\""));
  bound << "OPENSSL_init_crypto";
  QStringList ours;
  for (int i = 0; i < extraio::libCryptoRequiredCount; ++i) ours << extraio::libCryptoRequiredNames[i];
  EXPECT_EQ(ours, bound);
}

}  // namespace

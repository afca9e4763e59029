// The certificate files as a stream of rows: a value comes as soon as its END line is read (a
// FIFO whose writer waits shows it), long lines are taken in pieces, DER files are one value, and
// a file of no value is left out with its message.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cli/inputs/CertificateSource.h"
#include "host/CellReader.h"

namespace {

QString pemCell(const OneRow* row) { return cellText(readCell(row->allCol[1], row->getMetaType(1))); }

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(CertificateSource, ValueComesBeforeTheFileEnds) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath("certs.pem");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  std::atomic<bool> firstTaken{false};
  std::thread writer([&] {
    const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY);
    const char first[] = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    if (write(fd, first, sizeof first - 1) < 0) return;
    // The second block only once the first row is out (or after ten seconds, so the test ends).
    for (int i = 0; i < 1000 && !firstTaken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const char second[] = "-----BEGIN CERTIFICATE-----\nBBBB\n-----END CERTIFICATE-----\n";
    if (write(fd, second, sizeof second - 1) < 0) return;
    close(fd);
  });
  extraio::CertificateSource source({fifo}, false, false);
  const auto start = std::chrono::steady_clock::now();
  const OneRow* row = source.nextRow();
  const auto waited = std::chrono::steady_clock::now() - start;
  firstTaken = true;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(pemCell(row), QStringLiteral("AAAA"));
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the first row waited for the file's end";
  row = source.nextRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(pemCell(row), QStringLiteral("BBBB"));
  EXPECT_EQ(source.nextRow(), nullptr);
  EXPECT_FALSE(source.failed());
  writer.join();
}

TEST(CertificateSource, FilesOfEveryShape) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray block = "-----BEGIN CERTIFICATE-----\nAAAA\nBBBB\n-----END CERTIFICATE-----\n";
  const QByteArray der("\x30\x03\x02\x01\x05", 5);
  struct Case {
    QByteArray bytes;
    QStringList values;
    bool failed;
  } cases[] = {
      // A line of 200 KB (taken in pieces) between two blocks; CRLF lines.
      {block + QByteArray(200 * 1024, 'x') + "\n" + QByteArray(block).replace("\n", "\r\n"), {"AAAA\nBBBB", "AAAA\nBBBB"}, false},
      // "-----BEGIN " split between two pieces of a long line, then no whole block: not DER.
      {QByteArray(64 * 1024 - 4, 'y') + "-----BEGIN CERTIFICATE-----\n", {}, true},
      {der, {"MAMCAQU="}, false},
      {der + "\n-----BEGIN CERTIFICATE-----\n", {}, true},
      {"no block here\n", {}, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    const QString path = dir.filePath(QString("f%1").arg(i++));
    ASSERT_TRUE(writeAll(path, c.bytes));
    extraio::CertificateSource source({path}, false, false);
    QStringList values;
    while (const OneRow* row = source.nextRow()) values << pemCell(row);
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(source.failed(), c.failed);
  }
}

}  // namespace

// prepareRun when libcrypto is not beside the program, then when it is. This executable is built
// into a directory of its own, without the link to libcrypto that the build puts beside the other
// programs; the test makes and removes the file there itself. The system's libcrypto, reachable
// through the search path, must not be taken instead.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <memory>

#include "certificate/LibCrypto.h"
#include "certificate/SignatureCrypto.h"
#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/MainUI.h"
#include "host/TableSource.h"
#include "host/XMLNode.h"

namespace {

// Removes the file at path when the test ends, however it ends.
struct RemoveAtEnd {
  QString path;
  ~RemoveAtEnd() { QFile::remove(path); }
};

class StatusSink : public RowSink {
 public:
  bool takeRow(ActionItem*, const OneRow& row) override {
    status = cellText(readCell(row.allCol[1], row.getMetaType(1)));
    serial = cellText(readCell(row.allCol[2], row.getMetaType(2)));
    return false;
  }
  QString status, serial;
};

struct Attempt {
  RunReport report;
  QStringList log;
  int statusCode;
  bool errorFlag;
  QString status, serial;
};

// The base64 body of a fixture certificate (serial 03).
QString certificateBody() {
  QFile file(QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/short-time.pem"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
  return lines.mid(1, lines.size() - 2).join('\n');
}

Attempt attempt() {
  XMLNode node = XMLNode::parseString(XMLSTR("<SignatureCrypto name='t' col='pem'/>"));
  SignatureCrypto action(node, nullptr);
  TableSource table({"pem"});
  table.addRow({certificateBody()});
  action.connectInputPin(0, &table);
  StatusSink sink;
  LogCapture capture;
  Attempt a;
  a.report = runAction(&action, &sink);
  a.log = capture.lines();
  a.statusCode = action.runStatus->statusCode;
  a.errorFlag = action.errorFlag;
  a.status = sink.status;
  a.serial = sink.serial;
  return a;
}

TEST(LibCryptoLoad, MissingThenPlacedWithoutRestart) {
  const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libcrypto.so.3");
  EXPECT_EQ(libCryptoPath(), path);
  QFile::remove(path);
  RemoveAtEnd cleanup{path};
  ASSERT_FALSE(QFile::exists(path)) << "cannot clear " << path.toStdString();

  const QStringList message = {
      QStringLiteral("\nERROR: Cannot load/find libcrypto.so.3's:\nI am searching for '") + path +
      QStringLiteral("'.\nPlease install (or update) Additional Components to access LibCrypto "
                     "first.\n")};

  // No file: the system's libcrypto is not looked for elsewhere.
  Attempt none = attempt();
  EXPECT_TRUE(none.report.prepareFailed);
  EXPECT_TRUE(none.report.failed);
  EXPECT_EQ(none.report.rows, 0);
  EXPECT_EQ(none.statusCode, 5);
  EXPECT_TRUE(none.errorFlag);
  EXPECT_EQ(none.log, message);
  EXPECT_EQ(libCrypto.BIO_new, nullptr);

  // A file of that name that is not a library.
  {
    QFile fake(path);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a shared library\n");
  }
  Attempt fake = attempt();
  EXPECT_TRUE(fake.report.prepareFailed);
  EXPECT_EQ(fake.statusCode, 5);
  EXPECT_TRUE(fake.errorFlag);
  EXPECT_EQ(fake.log, message);
  EXPECT_EQ(libCrypto.BIO_new, nullptr);
  QFile::remove(path);

#ifdef STAND_IN_LIBRARY
  // A real shared library without libcrypto's functions: loaded, found wanting, released.
  ASSERT_TRUE(QFile::link(QStringLiteral(STAND_IN_LIBRARY), path));
  Attempt standIn = attempt();
  EXPECT_TRUE(standIn.report.prepareFailed);
  EXPECT_EQ(standIn.log, message);
  EXPECT_EQ(libCrypto.BIO_new, nullptr);
  QFile::remove(path);
#endif

#ifdef SYSTEM_LIBCRYPTO
  // The library placed there: the next run binds it, in the same process.
  ASSERT_TRUE(QFile::link(QStringLiteral(SYSTEM_LIBCRYPTO), path));
  Attempt placed = attempt();
  EXPECT_FALSE(placed.report.prepareFailed);
  EXPECT_FALSE(placed.report.failed);
  EXPECT_FALSE(placed.errorFlag);
  EXPECT_TRUE(placed.log.isEmpty()) << placed.log.join('|').toStdString();
  EXPECT_EQ(placed.report.rows, 1);
  EXPECT_EQ(placed.status, "Ok");
  EXPECT_EQ(placed.serial, "03");
  EXPECT_NE(libCrypto.BIO_new, nullptr);

  // Once bound, the table stays: the file is no longer needed.
  QFile::remove(path);
  Attempt again = attempt();
  EXPECT_FALSE(again.report.prepareFailed);
  EXPECT_EQ(again.status, "Ok");
#else
  std::cout << "no system libcrypto.so.3 known to the build: the loading half is not run\n";
#endif
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

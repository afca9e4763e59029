// SignatureCrypto on one PEM cell, in certificate mode (extensions included) and in PKCS#7 mode,
// every added cell read back.
//
// Input: one byte of settings (bit 0 clears addBE, bit 1 clears extractExtension, bit 2 takes the
// rest as UTF-16LE units instead of one unit per byte, bit 3 sets extraFields and auditFields (the
// certificate facts and audit fields at a fixed reference time, verified against the fixtures'
// root when addBE is cleared too; PKCS#7 mode ignores them), bits 4 to 7 when not all clear: the
// request of the action's arena to refuse, counted from 1), then the cell's text. A run in which
// the refusal happened must fail with the out-of-memory message as its last line.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "certificate/SignatureCrypto.h"
#include "fuzz/FuzzSupport.h"
#include "host/MainUI.h"
#include "host/TableSource.h"
#include "host/XMLNode.h"

namespace {

void runMode(const QString& attributes, const QString& pem, int refused) {
  const QString element = QStringLiteral("<SignatureCrypto name='f' col='PEM' %1/>").arg(attributes);
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  std::unique_ptr<SignatureCrypto> action(new SignatureCrypto(node, nullptr));
  TableSource table({QStringLiteral("File"), QStringLiteral("PEM")});
  table.addRow({QStringLiteral("f"), pem});
  action->connectInputPin(0, &table);
  if (refused > 0) action->rowBuffer.failRequest(refused - 1);
  ReadingSink sink;
  LogCapture capture;
  const RunReport report = runAction(action.get(), &sink);
  if (refused > 0 && action->rowBuffer.requestFailed()) {
    const QStringList lines = capture.lines();
    if (!report.failed || lines.isEmpty() || !lines.last().startsWith(QLatin1String("Error: out of memory at line ")))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // libcrypto is looked for beside the program.
  static QCoreApplication* app = new QCoreApplication(*argc, *argv);
  (void)app;
  MainUI::setLogHandler([](LogLevel, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned flags = data[0];
  QString pem;
  if (flags & 4) {
    const int units = static_cast<int>((size - 1) / 2);
    pem.resize(units);
    for (int i = 0; i < units; ++i) pem[i] = QChar(ushort(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
  } else {
    pem = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
  }
  QString common;
  if (flags & 1) common += QLatin1String(" addBE='0'");
  if (flags & 2) common += QLatin1String(" extractExtension='0'");
  if (flags & 8)
    common += QLatin1String(" extraFields='1' auditFields='1' referenceTime='2021-09-01 12:00:00'");
  if ((flags & 9) == 9)
    common += QLatin1String(" trustStore='" EXTRAIO_SOURCE_DIR "/tests/certificate/data/ca.pem'");
  const int refused = static_cast<int>(flags >> 4);
  runMode(common, pem, refused);
  runMode(common + QLatin1String(" job='1' nCertif='3'"), pem, refused);
  MainUI::clearLog();
  return 0;
}

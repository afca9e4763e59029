// SignatureCrypto on one PEM cell, in certificate mode (extensions included) and in PKCS#7 mode,
// every added cell read back.
//
// Input: one byte of settings (bit 0 clears addBE, bit 1 clears extractExtension, bit 2 takes the
// rest as UTF-16LE units instead of one unit per byte), then the cell's text.
#include <QCoreApplication>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

#include "certificate/SignatureCrypto.h"
#include "fuzz/FuzzSupport.h"
#include "host/MainUI.h"
#include "host/TableSource.h"
#include "host/XMLNode.h"

namespace {

void runMode(const QString& attributes, const QString& pem) {
  const QString element = QStringLiteral("<SignatureCrypto name='f' col='PEM' %1/>").arg(attributes);
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  std::unique_ptr<SignatureCrypto> action(new SignatureCrypto(node, nullptr));
  TableSource table({QStringLiteral("File"), QStringLiteral("PEM")});
  table.addRow({QStringLiteral("f"), pem});
  action->connectInputPin(0, &table);
  ReadingSink sink;
  runAction(action.get(), &sink);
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
  runMode(common, pem);
  runMode(common + QLatin1String(" job='1' nCertif='3'"), pem);
  MainUI::clearLog();
  return 0;
}

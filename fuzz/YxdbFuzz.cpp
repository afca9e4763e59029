// ReadAlteryx on a whole file's bytes, every cell of every row read back.
//
// The settings come from the first header byte, which the reader ignores: bit 0 doBlob, bit 1
// encoding (ISO-8859-1), bits 2 to 4 int16ToKey, int32ToKey and int64ToKey, bit 5 geoJSON, bit 6
// exactInt64 and exactDecimal, bit 7 fieldInfo.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "host/MainUI.h"
#include "host/XMLNode.h"
#include "yxdb/ReadAlteryx.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MainUI::setLogHandler([](LogLevel, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned flags = size > 0 ? data[0] : 0;
  const QString path = inputFile(data, size, ".yxdb");
  QString element = QStringLiteral("<ReadAlteryx name='f' fileName='%1'").arg(path);
  if (flags & 1) element += QLatin1String(" doBlob='1'");
  if (flags & 2) element += QLatin1String(" encoding='1'");
  if (flags & 4) element += QLatin1String(" int16ToKey='1'");
  if (flags & 8) element += QLatin1String(" int32ToKey='1'");
  if (flags & 16) element += QLatin1String(" int64ToKey='1'");
  if (flags & 32) element += QLatin1String(" geoJSON='1'");
  if (flags & 64) element += QLatin1String(" exactInt64='1' exactDecimal='1'");
  if (flags & 128) element += QLatin1String(" fieldInfo='1'");
  element += QLatin1String("/>");
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  std::unique_ptr<ReadAlteryx> action(new ReadAlteryx(node, nullptr));
  const bool refuse = size > 1 && (data[1] & 0x80);
  if (refuse) action->rowBuffer.failRequest(data[1] & 0x7F);
  ReadingSink sink;
  LogCapture capture;
  const RunReport report = runAction(action.get(), &sink);
  if (refuse && action->rowBuffer.requestFailed()) {
    const QStringList lines = capture.lines();
    if (!report.failed || lines.isEmpty() || !lines.last().startsWith(QLatin1String("Error: out of memory at line ")))
      std::abort();
  }
  MainUI::clearLog();
  return 0;
}

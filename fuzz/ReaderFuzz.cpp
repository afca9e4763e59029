// The ReadAlteryx run of the .yxdb fuzz targets.
#include "fuzz/ReaderFuzz.h"

#include <QString>
#include <QStringList>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "host/MainUI.h"
#include "host/XMLNode.h"
#include "yxdb/ReadAlteryx.h"

// Turns the flags into attributes of a ReadAlteryx element naming the input's path, then runs the
// action built from it with every row going to a ReadingSink. A refusal is armed before the run:
// refuse 0x83 passes 3 to failRequest, while 0x03 arms nothing. Only a refusal that really
// happened is judged, by the run's failure and its last captured line; a mismatch aborts.
void fuzzReadAlteryx(const uint8_t* file, size_t size, unsigned flags, unsigned refuse) {
  const QString path = inputFile(file, size, ".yxdb");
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
  const bool refusing = (refuse & 0x80) != 0;
  if (refusing) action->rowBuffer.failRequest(refuse & 0x7F);
  ReadingSink sink;
  LogCapture capture;
  const RunReport report = runAction(action.get(), &sink);
  if (refusing && action->rowBuffer.requestFailed()) {
    const QStringList lines = capture.lines();
    if (!report.failed || lines.isEmpty() || !lines.last().startsWith(QLatin1String("Error: out of memory at line ")))
      std::abort();
  }
  // addLog appends to the process-wide list even while a capture is open, so without this the list
  // would grow from input to input.
  MainUI::clearLog();
}

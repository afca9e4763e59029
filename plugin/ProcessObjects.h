// The module's process-wide objects. They come into being at module load in the order declared
// here (the two mutexes, then the escaping tool's clean-up registration) and go in reverse order
// at unload. libcrypto's function table lives with its loader in certificate/LibCrypto.h.
#pragma once

#include <QMutex>

#include "host/XMLNode.h"

// Held for the whole of ReadAlteryx::cleanUp; nothing else takes it.
extern QMutex readAlteryxCleanUpMutex;
// Held for the whole libcrypto load.
extern QMutex libCryptoMutex;
// The one escaping tool that both actions' saveToXML use. All zero at start; no constructor runs.
extern ToXMLStringTool xmlTool;

#include <QString>
#include <ostream>

// Writes text into an action's element, escaped by xmlTool (UTF-16 in, wide characters out).
inline void writeEscaped(std::wostream& stream, const QString& text) {
  stream << QString::fromUtf16(xmlTool.toXML(text.utf16())).toStdWString();
}

// Writing attribute values into an action's element: escaped by the process-wide xmlTool.
#pragma once

#include <QString>
#include <ostream>

#include "cells/ProcessObjects.h"

// UTF-16 in, wide characters out; the text is taken unit for unit (no byte-order mark is read).
inline void writeEscaped(std::wostream& stream, const QString& text) {
  const XMLCHAR* escaped = xmlTool.toXML(text.utf16());
  stream << QString(reinterpret_cast<const QChar*>(escaped), xmlLength(escaped)).toStdWString();
}

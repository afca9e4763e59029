// WriteAlteryx as the host sees it: settings from and to its XML element, the operations around a
// run, and the release of the run's resources. The run itself is in WriteRun.cpp.
#include "yxdb/WriteAlteryx.h"

#include <new>

#include "cells/XmlAttributes.h"
#include "yxdb/WriteRun.h"

WriteAlteryx::WriteAlteryx(XMLNode node, GlobalParameters* parameters)
    : ActionItem(node, parameters), compress(true), rowsWritten(0) {
  numberOfInputPins = 1;
  numberOfOutputPins = 1;
  auxPinCount = 0;
  fileName = xmlToQString(xmltoa(node.getAttribute(XMLSTR("fileName")), XMLSTR("")));
  recordInfo = xmlToQString(xmltoa(node.getAttribute(XMLSTR("recordInfo")), XMLSTR("")));
  compress = xmltob(node.getAttribute(XMLSTR("compress")), 1) != 0;
}

// A temporary file left by a run that the host did not clean up is removed all the same.
WriteAlteryx::~WriteAlteryx() {}

const char* WriteAlteryx::getTypeName() { return "WriteAlteryx"; }

ActionItem* WriteAlteryx::newInstance(XMLNode node, GlobalParameters* parameters) {
  return new (std::nothrow) WriteAlteryx(node, parameters);
}

// Only settings that differ from their defaults are written; fileName always is.
void WriteAlteryx::saveToXML(std::wostream& stream, QString name) {
  saveAI(stream, name, 1.0);
  stream << L" fileName='";
  writeEscaped(stream, fileName);
  stream << L"'";
  if (!recordInfo.isEmpty()) {
    stream << L" recordInfo='";
    writeEscaped(stream, recordInfo);
    stream << L"'";
  }
  if (!compress) stream << L" compress='0'";
  stream << L"/>\n";
}

// Everything is prepared by the first call of the run function.
bool WriteAlteryx::prepareRun() { return false; }

void WriteAlteryx::setRunFunction() {
  rowsWritten = 0;
  runFunction = runWriteSetup;
}

// Safe to call more than once, and on an action that never ran. A file not yet complete (the
// run failed, or its input has not ended) is removed: the target stays as it was.
bool WriteAlteryx::cleanUp() {
  output.release();
  record.release();
  spatialBytes.points.release();
  spatialBytes.parts.release();
  spatialBytes.outer.release();
  spatialBytes.value.release();
  plan = WritePlan();
  return false;
}

// ReadAlteryx as the host sees it: settings from and to its XML element, the operations around a
// run, and the release of the run's resources. The run itself is in RecordLoop.cpp.
#include "yxdb/ReadAlteryx.h"

#include <QMutexLocker>
#include <cstdlib>
#include <new>

#include "cells/ProcessObjects.h"
#include "cells/XmlAttributes.h"
#include "yxdb/BlockReadAhead.h"
#include "yxdb/E2Run.h"
#include "yxdb/RecordLoop.h"

ReadAlteryx::ReadAlteryx(XMLNode node, GlobalParameters* parameters)
    : ActionItem(node, parameters),
      int16ToKey(false),
      int32ToKey(false),
      int64ToKey(false),
      doBlob(false),
      encoding(0),
      fieldInfo(false),
      exactInt64(false),
      exactDecimal(false),
      geoJSON(false),
      readAhead(false),
      hasVarData(false),
      compressed(false),
      fieldCount(-1),
      fixedSize(0),
      recordStart(nullptr),
      recordEnd(nullptr),
      dataEnd(nullptr),
      recordCount(-1),
      compCapacity(0),
      compBuffer(nullptr),
      dataCapacity(0),
      dataBuffer(nullptr),
      recordsRead(0),
      valueSlots(nullptr),
      rowBuffer(10000),
      fieldSizes(nullptr),
      fieldOffsets(nullptr),
      fieldRowsRead(0),
      e2Reader(nullptr),
      blockReadAhead(nullptr),
      readAheadTried(false) {
  numberOfInputPins = 0;
  numberOfOutputPins = 1;
  auxPinCount = 0;
  fileName = xmlToQString(xmltoa(node.getAttribute(XMLSTR("fileName")), XMLSTR("")));
  int16ToKey = xmltob(node.getAttribute(XMLSTR("int16ToKey")), 0) != 0;
  int32ToKey = xmltob(node.getAttribute(XMLSTR("int32ToKey")), 0) != 0;
  int64ToKey = xmltob(node.getAttribute(XMLSTR("int64ToKey")), 0) != 0;
  doBlob = xmltob(node.getAttribute(XMLSTR("doBlob")), 0) != 0;
  encoding = xmltoi(node.getAttribute(XMLSTR("encoding")), 0);
  fieldInfo = xmltob(node.getAttribute(XMLSTR("fieldInfo")), 0) != 0;
  exactInt64 = xmltob(node.getAttribute(XMLSTR("exactInt64")), 0) != 0;
  exactDecimal = xmltob(node.getAttribute(XMLSTR("exactDecimal")), 0) != 0;
  geoJSON = xmltob(node.getAttribute(XMLSTR("geoJSON")), 0) != 0;
  readAhead = xmltob(node.getAttribute(XMLSTR("readAhead")), 0) != 0;
}

// The host is expected to call cleanUp after a run; buffers left by a run that it did not clean
// up are released here all the same, so that deleting an action never leaks them.
ReadAlteryx::~ReadAlteryx() {
  delete blockReadAhead;
  std::free(valueSlots);
  std::free(compBuffer);
  std::free(dataBuffer);
  deleteE2Reader(this);
}

const char* ReadAlteryx::getTypeName() { return "ReadAlteryx"; }

ActionItem* ReadAlteryx::newInstance(XMLNode node, GlobalParameters* parameters) {
  return new (std::nothrow) ReadAlteryx(node, parameters);
}

// Version 2.4 marks an element whose String bytes are read as ISO-8859-1; 2.29 otherwise.
// Only settings that differ from their defaults are written; fileName always is.
void ReadAlteryx::saveToXML(std::wostream& stream, QString name) {
  saveAI(stream, name, encoding != 0 ? 2.4 : 2.29);
  stream << L" fileName='";
  writeEscaped(stream, fileName);
  stream << L"'";
  if (int16ToKey) stream << L" int16ToKey='1'";
  if (int32ToKey) stream << L" int32ToKey='1'";
  if (int64ToKey) stream << L" int64ToKey='1'";
  if (doBlob) stream << L" doBlob='1'";
  if (encoding != 0) stream << L" encoding='1'";
  if (fieldInfo) stream << L" fieldInfo='1'";
  if (exactInt64) stream << L" exactInt64='1'";
  if (exactDecimal) stream << L" exactDecimal='1'";
  if (geoJSON) stream << L" geoJSON='1'";
  if (readAhead) stream << L" readAhead='1'";
  stream << L"/>\n";
}

// Everything is prepared by the first call of the run function.
bool ReadAlteryx::prepareRun() { return false; }

void ReadAlteryx::setRunFunction() {
  recordCount = -1;
  fieldCount = -1;
  readAheadTried = false;
  recordsRead = 0;
  fieldRowsRead = 0;
  runFunction = runOpen;
}

// 0 until the header has been read; a file of no records counts as complete. A fieldInfo run
// counts its field rows (0 until the field list has been read).
float ReadAlteryx::computeCompletion() {
  if (fieldInfo) {
    if (fieldCount < 0) return 0.0f;
    if (fieldCount == 0) return 1.0f;
    return static_cast<float>(fieldRowsRead) / static_cast<float>(fieldCount);
  }
  if (e2Reader) return e2Completion(this);
  if (recordCount == 0) return 1.0f;
  return static_cast<float>(static_cast<double>(recordsRead) / static_cast<double>(recordCount));
}

// Safe to call more than once, and on an action that never ran.
bool ReadAlteryx::cleanUp() {
  QMutexLocker lock(&readAlteryxCleanUpMutex);
  // The thread reads the file and gives buffers: it ends before they are released.
  delete blockReadAhead;
  blockReadAhead = nullptr;
  if (valueSlots) {
    std::free(valueSlots);
    valueSlots = nullptr;
    fieldSizes = nullptr;
    fieldOffsets = nullptr;
  }
  if (compBuffer) {
    std::free(compBuffer);
    compBuffer = nullptr;
  }
  if (dataBuffer) {
    std::free(dataBuffer);
    dataBuffer = nullptr;
  }
  recordStart = recordEnd = dataEnd = nullptr;
  yxdbFile.close();
  rowBuffer.deepReset(0);
  decoders = QVector<FieldDecoder>();
  fieldList = QVector<FieldListEntry>();
  spatialWarned = QVector<bool>();
  deleteE2Reader(this);
  return false;
}

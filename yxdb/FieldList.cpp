// The field list run: the field rows built from the RecordInfo element's attributes.
#include "yxdb/FieldList.h"

#include <QString>
#include <QVector>
#include <cstdlib>
#include <cstring>

#include "cells/CellImages.h"
#include "cells/OutOfMemory.h"
#include "host/MetaInfo.h"
#include "host/OneRow.h"
#include "host/RowBuffer.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/RecordLoop.h"
#include "yxdb/Schema.h"

namespace {

enum Column { Position, Name, Type, Size, Scale, Source, Description, Records, ColumnCount };

const char* const columnNames[ColumnCount] = {"Position", "Name",   "Type",        "Size",
                                              "Scale",    "Source", "Description", "Records"};

// The number columns' cells point at these slots of valueSlots once; each row rewrites them.
inline unsigned char* slotOf(ReadAlteryx* action, int column) {
  return action->valueSlots + 8 * static_cast<size_t>(column);
}

// A whole number from an attribute's text, as the records run reads a size; missingNumber when
// the text is absent or is none.
uint64_t numberBits(const XMLCHAR* text) {
  if (!text) return missingNumber;
  bool ok = false;
  const double value = xmlToQString(text).toLongLong(&ok, 10);
  if (!ok) return missingNumber;
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

QString attributeText(const XMLNode& field, const XMLCHAR* name, bool* present) {
  const XMLCHAR* value = field.getAttribute(name, nullptr);
  if (present) *present = value != nullptr;
  return xmlToQString(value);
}

// Sets the cell of the column to the text, from the rowBuffer. True (after failing the run) when
// the text is longer than a cell can hold or the buffer cannot give its bytes.
bool setText(ReadAlteryx* action, unsigned char** cells, int column, const QString& text) {
  const int n = text.size();
  if (n == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  if (n > maxTextCount - 1) {
    return failRun(action, QStringLiteral("Error: variable-length value too long at line %1, column %2")
                               .arg(action->fieldRowsRead)
                               .arg(column));
  }
  unsigned char* block = action->rowBuffer.alloc(2 * n + 4);
  if (!block) {
    logOutOfMemory(action->fieldRowsRead);
    action->runStatus->statusCode = 5;
    action->errorFlag = true;
    return true;
  }
  const int prefix = writeLengthPrefix(block, n + 1);
  std::memcpy(block + prefix, text.utf16(), 2 * static_cast<size_t>(n));
  cells[column] = block;
  return false;
}

// One field row; false when it has been handed over, true when the run failed.
bool fieldRow(ReadAlteryx* action) {
  const FieldListEntry& field = action->fieldList.at(action->fieldRowsRead);
  action->rowBuffer.reset();
  unsigned char** cells = action->getOutputRowForOutputPin(0)->getAllColForWrite();
  const uint32_t position = static_cast<uint32_t>(action->fieldRowsRead) + 1;
  std::memcpy(slotOf(action, Position), &position, 4);
  std::memcpy(slotOf(action, Size), &field.size, 8);
  std::memcpy(slotOf(action, Scale), &field.scale, 8);
  if (setText(action, cells, Name, field.name) || setText(action, cells, Type, field.type)) return true;
  if (!field.hasSource)
    cells[Source] = staticCell(missingCell);
  else if (setText(action, cells, Source, field.source))
    return true;
  if (!field.hasDescription)
    cells[Description] = staticCell(missingCell);
  else if (setText(action, cells, Description, field.description))
    return true;
  ++action->fieldRowsRead;
  action->setRowReadyForOutput(0);
  return false;
}

}  // namespace

bool buildFieldList(ReadAlteryx* action, const XMLCHAR* metadata, OneRow* row) {
  XMLNode info = findRecordInfo(metadata);
  if (info.isEmpty()) {
    return failRun(action, QStringLiteral("Could not parse metaInfos of file '%1'")
                               .arg(action->yxdbFile.fileName()));
  }
  const int count = info.nChildNode();
  action->fieldCount = count;
  action->fieldRowsRead = 0;
  action->fieldList.clear();
  action->fieldList.reserve(count);
  for (int i = 0; i < count; ++i) {
    const XMLNode field = info.getChildNode(i);
    FieldListEntry entry;
    entry.name = attributeText(field, XMLSTR("name"), nullptr);
    entry.type = QLatin1String(kindName(classifyType(attributeText(field, XMLSTR("type"), nullptr))));
    entry.size = numberBits(field.getAttribute(XMLSTR("size"), nullptr));
    entry.scale = numberBits(field.getAttribute(XMLSTR("scale"), nullptr));
    entry.source = attributeText(field, XMLSTR("source"), &entry.hasSource);
    entry.description = attributeText(field, XMLSTR("description"), &entry.hasDescription);
    action->fieldList.append(entry);
  }

  row->setNumberOfColumns(ColumnCount);
  unsigned char** cells = row->getAllColForWrite();
  std::free(action->valueSlots);
  action->fieldSizes = action->fieldOffsets = nullptr;
  action->valueSlots = static_cast<unsigned char*>(std::calloc(ColumnCount, 8));
  if (!action->valueSlots)
    return failRun(action, QStringLiteral(".yxdb File Structure Error (block too large)"));
  for (int column : {Position, Size, Scale, Records}) {
    row->setMetaType(column, MetaInfo(column == Position ? MetaKey : MetaNumber, -1));
    cells[column] = slotOf(action, column);
  }
  // A negative count is none that a file can have: Records is missing.
  const double records = static_cast<double>(action->recordCount);
  if (action->recordCount < 0)
    std::memcpy(slotOf(action, Records), &missingNumber, 8);
  else
    std::memcpy(slotOf(action, Records), &records, 8);
  QVector<QString> names;
  for (const char* name : columnNames) names.append(QLatin1String(name));
  row->setColName(names);
  return false;
}

bool runFieldRow(ActionItem* item) {
  ReadAlteryx* action = static_cast<ReadAlteryx*>(item);
  if (action->fieldRowsRead >= action->fieldList.size()) {
    action->cleanUp();
    return true;
  }
  return fieldRow(action);
}

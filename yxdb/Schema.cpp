// The record schema of a .yxdb file, built once per run from the RecordInfo element of its
// metadata: output columns with their names and meta types, the offset and size of every field in
// the record's fixed part, and the decoder of every column.
#include "yxdb/Schema.h"

#include <QVector>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "cells/CellImages.h"
#include "host/MetaInfo.h"
#include "host/OneRow.h"
#include "yxdb/FieldDecoders.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/RecordLoop.h"

namespace {

// True when character i of the text is the letter, in upper or lower case.
bool letterAt(const QString& text, int i, char upper) {
  if (i >= text.size()) return false;
  const ushort c = text.at(i).unicode();
  return c == ushort(upper) || c == ushort(upper + ('a' - 'A'));
}

bool charAt(const QString& text, int i, char c) {
  return i < text.size() && text.at(i).unicode() == ushort(c);
}

bool sameText(const XMLCHAR* a, const XMLCHAR* b) {
  if (!a) return false;
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// How a kind lays out its field and which decoder reads it; width and size follow from the
// field's size attribute for the sized kinds.
struct ColumnSetup {
  int64_t width;
  int size;
  MetaTypeColumn meta;  // 0: no meta type is set (text column)
  bool slot;            // the cell points at the column's value slot
  bool missing;         // the cell points at missingCell once
  bool variable;
  FieldDecoder decoder;
};

bool failSize(ReadAlteryx* action, const QString& column) {
  return failRun(action, QStringLiteral("Could not read size for column '%1'").arg(column));
}

}  // namespace

FieldKind classifyType(const QString& type) {
  if (letterAt(type, 0, 'B')) {
    if (letterAt(type, 1, 'O')) return FieldKind::Bool;
    if (letterAt(type, 1, 'L')) return FieldKind::Blob;
    return FieldKind::Byte;
  }
  if (letterAt(type, 0, 'D')) {
    if (letterAt(type, 1, 'O')) return FieldKind::Double;
    return type.size() == 4 ? FieldKind::Date : FieldKind::DateTime;
  }
  if (letterAt(type, 0, 'F')) return letterAt(type, 1, 'I') ? FieldKind::FixedDecimal : FieldKind::Float;
  if (letterAt(type, 0, 'I')) {
    if (charAt(type, 3, '1')) return FieldKind::Int16;
    if (charAt(type, 3, '3')) return FieldKind::Int32;
    return FieldKind::Int64;
  }
  if (letterAt(type, 0, 'S')) return letterAt(type, 1, 'T') ? FieldKind::String : FieldKind::SpatialObj;
  if (letterAt(type, 0, 'T')) return FieldKind::Time;
  if (letterAt(type, 0, 'W')) return FieldKind::WString;
  if (letterAt(type, 0, 'V')) return letterAt(type, 2, 'S') ? FieldKind::V_String : FieldKind::V_WString;
  return FieldKind::Unrecognized;
}

const char* kindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool: return "Bool";
    case FieldKind::Blob: return "Blob";
    case FieldKind::Date: return "Date";
    case FieldKind::DateTime: return "DateTime";
    case FieldKind::Double: return "Double";
    case FieldKind::Float: return "Float";
    case FieldKind::Int16: return "Int16";
    case FieldKind::Int32: return "Int32";
    case FieldKind::Int64: return "Int64";
    case FieldKind::FixedDecimal: return "FixedDecimal";
    case FieldKind::String: return "String";
    case FieldKind::WString: return "WString";
    case FieldKind::V_String: return "V_String";
    case FieldKind::V_WString: return "V_WString";
    case FieldKind::Time: return "Time";
    case FieldKind::SpatialObj: return "SpatialObj";
    case FieldKind::Byte: return "Byte";
    case FieldKind::Unrecognized: break;
  }
  return "Unrecognized";
}

// How a column of kind is read with the action's settings: its width in the fixed part, its
// cell and its decoder. An unrecognized kind gives no decoder.
ColumnSetup columnSetupFor(const ReadAlteryx* action, FieldKind kind, int size) {
  const bool utf8 = action->encoding == 0;
  const bool blobs = action->doBlob;
  ColumnSetup c = {0, 0, 0, false, false, false, nullptr};
  switch (kind) {
    case FieldKind::Bool: c = {1, 0, MetaKey, false, false, false, decodeBool}; break;
    case FieldKind::Byte: c = {2, 0, MetaKey, true, false, false, decodeByte}; break;
    case FieldKind::Blob: c = {4, 0, 0, false, !blobs, true, blobs ? decodeBlobHex : skipField}; break;
    case FieldKind::SpatialObj:
      c = action->geoJSON ? ColumnSetup{4, 0, 0, false, false, true, decodeSpatialGeoJson}
                          : ColumnSetup{4, 0, 0, false, !blobs, true, blobs ? decodeBlobHex : skipField};
      break;
    case FieldKind::Double: c = {9, 0, MetaNumber, true, false, false, decodeDouble}; break;
    case FieldKind::Float: c = {5, 0, MetaNumber, true, false, false, decodeFloat}; break;
    case FieldKind::Date: c = {11, 10, 0, false, false, false, decodeStringLatin1}; break;
    case FieldKind::DateTime: c = {20, 19, 0, false, false, false, decodeStringLatin1}; break;
    case FieldKind::Time: c = {9, 8, 0, false, false, false, decodeStringLatin1}; break;
    case FieldKind::FixedDecimal:
      c = action->exactDecimal
              ? ColumnSetup{int64_t(size) + 1, size, 0, false, false, false, decodeFixedDecimalText}
              : ColumnSetup{int64_t(size) + 1, size, MetaNumber, true, false, false, decodeFixedDecimal};
      break;
    case FieldKind::Int16:
      c = action->int16ToKey ? ColumnSetup{3, 0, MetaKey, true, false, false, decodeInt16ToKey}
                             : ColumnSetup{3, 0, MetaNumber, true, false, false, decodeInt16};
      break;
    case FieldKind::Int32:
      c = action->int32ToKey ? ColumnSetup{5, 0, MetaKey, true, false, false, decodeInt32ToKey}
                             : ColumnSetup{5, 0, MetaNumber, true, false, false, decodeInt32};
      break;
    case FieldKind::Int64:
      c = action->int64ToKey   ? ColumnSetup{9, 0, MetaKey, true, false, false, decodeInt64ToKey}
          : action->exactInt64 ? ColumnSetup{9, 0, 0, false, false, false, decodeInt64Text}
                               : ColumnSetup{9, 0, MetaNumber, true, false, false, decodeInt64};
      break;
    case FieldKind::String:
      c = {int64_t(size) + 1, size, 0, false, false, false,
           utf8 ? decodeStringUtf8 : decodeStringLatin1};
      break;
    case FieldKind::WString:
      // 2 * size as a field size is checked by the width sum below.
      c = {int64_t(size) * 2 + 1, 0, 0, false, false, false, decodeWString};
      break;
    case FieldKind::V_String:
      c = {4, 0, 0, false, false, true, utf8 ? decodeVStringUtf8 : decodeVStringLatin1};
      break;
    case FieldKind::V_WString: c = {4, 0, 0, false, false, true, decodeVWString}; break;
    case FieldKind::Unrecognized: break;
  }
  return c;
}

XMLNode findRecordInfo(const XMLCHAR* metadata) {
  XMLNode info = XMLNode::parseString(metadata, nullptr, nullptr);
  if (!info.isEmpty() && !sameText(info.getName(), XMLSTR("RecordInfo")))
    info = info.getChildNode(XMLSTR("RecordInfo"), nullptr);
  return info;
}

bool buildSchema(ReadAlteryx* action, const XMLCHAR* metadata, OneRow* row) {
  const QString path = action->yxdbFile.fileName();
  XMLNode info = findRecordInfo(metadata);
  if (info.isEmpty())
    return failRun(action, QStringLiteral("Could not parse metaInfos of file '%1'").arg(path));

  // Records of no field would take no bytes: the record count alone would decide how many empty
  // rows come out, without a byte of the file read to check it.
  const int count = info.nChildNode();
  if (count == 0) return failRun(action, QStringLiteral("File '%1' has no fields").arg(path));
  action->fieldCount = count;
  row->setNumberOfColumns(count);
  QVector<QString> names(count);
  action->decoders.fill(skipField, count);
  action->spatialWarned.fill(false, count);
  action->hasVarData = false;
  action->fixedSize = 0;
  unsigned char** cells = row->getAllColForWrite();

  // One block for the three tables: 8-byte slots, then the sizes, then the offsets.
  std::free(action->valueSlots);
  action->valueSlots = static_cast<unsigned char*>(std::calloc(size_t(count > 0 ? count : 1) * 16, 1));
  if (!action->valueSlots) {
    action->fieldSizes = action->fieldOffsets = nullptr;
    return failRun(action, QStringLiteral(".yxdb File Structure Error (block too large)"));
  }
  action->fieldSizes = reinterpret_cast<int*>(action->valueSlots + size_t(count) * 8);
  action->fieldOffsets = reinterpret_cast<int*>(action->valueSlots + size_t(count) * 12);

  int64_t fixedSize = 0;
  for (int i = 0; i < count; ++i) {
    const XMLNode field = info.getChildNode(i);
    const QString name = xmlToQString(field.getAttribute(XMLSTR("name"), nullptr));
    const QString type = xmlToQString(field.getAttribute(XMLSTR("type"), nullptr));
    const QString sizeText = xmlToQString(field.getAttribute(XMLSTR("size"), nullptr));
    names[i] = name;

    bool hasSize = false;
    int size = 0;
    if (!sizeText.isEmpty()) {
      bool ok = false;
      size = sizeText.toInt(&ok, 10);
      if (!ok) return failSize(action, name);
      hasSize = true;
    }
    action->fieldOffsets[i] = static_cast<int>(fixedSize);

    const FieldKind kind = classifyType(type);
    // Kinds whose width comes from the size attribute need a size of 0 or more. A size of 0
    // leaves only the null flag, which every decoder of those kinds looks at first: harmless.
    if (kind == FieldKind::FixedDecimal || kind == FieldKind::String || kind == FieldKind::WString) {
      if (!hasSize || size < 0) return failSize(action, name);
    }
    // A String or WString text (and an exact FixedDecimal text) becomes one code unit per byte or
    // unit: a size beyond what a text cell can hold would be cut short or overflow its block.
    const bool textOfSize = kind == FieldKind::String || kind == FieldKind::WString ||
                            (kind == FieldKind::FixedDecimal && action->exactDecimal);
    if (textOfSize && size > maxTextCount - 1) return failSize(action, name);

    ColumnSetup c = columnSetupFor(action, kind, size);
    if (!c.decoder)
      return failRun(action,
                     QStringLiteral("Unrecognized type '%2'for column '%1'").arg(name, type));

    // The fixed part, and the 4-byte length that follows it, must stay addressable by an int.
    fixedSize += c.width;
    if (fixedSize > INT_MAX - 4) return failSize(action, name);
    if (kind == FieldKind::WString) c.size = size * 2;

    action->fieldSizes[i] = c.size;
    if (c.meta) row->setMetaType(i, MetaInfo(c.meta, -1));
    if (c.slot) cells[i] = action->valueSlots + size_t(i) * 8;
    if (c.missing) cells[i] = staticCell(missingCell);
    if (c.variable) action->hasVarData = true;
    action->decoders[i] = c.decoder;
  }
  action->fixedSize = static_cast<int>(fixedSize);
  row->setColName(names);
  return false;
}

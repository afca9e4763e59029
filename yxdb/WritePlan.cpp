// The field plan of WriteAlteryx: fields from RecordInfo text or from the input's columns, their
// layout in the record's fixed part, their encoders, and the metadata text written for them.
#include "yxdb/WritePlan.h"

#include <QXmlStreamReader>
#include <climits>

#include "cells/CellImages.h"
#include "host/OneRow.h"
#include "yxdb/FieldEncoders.h"

namespace {

// The type names the format's own software writes, in FieldKind order.
const FieldKind writableKinds[] = {
    FieldKind::Bool,   FieldKind::Blob,    FieldKind::Date,     FieldKind::DateTime,  FieldKind::Double,
    FieldKind::Float,  FieldKind::Int16,   FieldKind::Int32,    FieldKind::Int64,     FieldKind::FixedDecimal,
    FieldKind::String, FieldKind::WString, FieldKind::V_String, FieldKind::V_WString, FieldKind::Time,
    FieldKind::SpatialObj, FieldKind::Byte,
};

// Compares the whole name, case included, against kindName of each listed kind; an absent or
// misspelt type ends as Unrecognized, which addField refuses.
FieldKind kindOfName(const QString& type) {
  for (FieldKind kind : writableKinds)
    if (type == QLatin1String(kindName(kind))) return kind;
  return FieldKind::Unrecognized;
}

// These kinds keep only a four-byte slot word in the fixed part (the default case of widthOf);
// their bytes go after it, so one such field sets hasVarData.
bool isVariable(FieldKind kind) {
  return kind == FieldKind::V_String || kind == FieldKind::V_WString || kind == FieldKind::Blob ||
         kind == FieldKind::SpatialObj;
}

// For these kinds the size decides the width of the fixed part, so addField refuses them without
// one.
bool sizedInFixedPart(FieldKind kind) {
  return kind == FieldKind::String || kind == FieldKind::WString || kind == FieldKind::FixedDecimal;
}

// Bytes the field takes in the fixed part, which must match what its encoder writes. For the text
// and date kinds that is the characters plus one last byte that marks a missing value: DateTime is
// 19 + 1 = 20, a WString of size 10 is 2 * 10 + 1 = 21.
int64_t widthOf(FieldKind kind, int64_t size) {
  switch (kind) {
    case FieldKind::Bool: return 1;
    case FieldKind::Byte: return 2;
    case FieldKind::Int16: return 3;
    case FieldKind::Int32:
    case FieldKind::Float: return 5;
    case FieldKind::Int64:
    case FieldKind::Double: return 9;
    case FieldKind::Date: return 11;
    case FieldKind::Time: return 9;
    case FieldKind::DateTime: return 20;
    case FieldKind::FixedDecimal:
    case FieldKind::String: return size + 1;
    case FieldKind::WString: return 2 * size + 1;
    default: return 4;
  }
}

// An absent attribute and an empty one both compare as empty here; hasAttribute tells them apart.
QString attributeOf(const WriteField& field, const char* name) {
  for (const auto& a : field.attributes)
    if (a.first == QLatin1String(name)) return a.second;
  return QString();
}

// Needed because an empty size on a V_String is an error, while no size at all means no limit.
bool hasAttribute(const WriteField& field, const char* name) {
  for (const auto& a : field.attributes)
    if (a.first == QLatin1String(name)) return true;
  return false;
}

// Checks the field's name, type, size and scale, and places it after the fields before it.
bool addField(WritePlan* plan, WriteField field, QString* error) {
  // One-based number for the message; the field is not in the list yet.
  const int index = plan->fields.size() + 1;
  if (field.name.isEmpty()) {
    *error = QStringLiteral("Field %1 of recordInfo has no name").arg(index);
    return false;
  }
  const QString type = attributeOf(field, "type");
  field.kind = kindOfName(type);
  if (field.kind == FieldKind::Unrecognized) {
    *error = QStringLiteral("Unknown type '%1' for field '%2' of recordInfo").arg(type, field.name);
    return false;
  }
  // -1 stands for not given; the encoders of variable fields skip their length check when size is
  // negative.
  field.size = -1;
  field.scale = -1;
  const QString size = attributeOf(field, "size");
  const bool sized = sizedInFixedPart(field.kind);
  // A size on a kind of constant width, such as Double, is not read, but it stays among the
  // attributes and metadataText writes it.
  if (hasAttribute(field, "size") && (sized || isVariable(field.kind))) {
    bool ok = false;
    field.size = size.toLongLong(&ok, 10);
    // A fixed text holds one code unit per byte or unit: a text cell caps its size.
    if (!ok || field.size < (sized ? 1 : 0) || (sized && field.size > maxTextCount - 1)) {
      *error = QStringLiteral("Could not read size '%1' for field '%2' of recordInfo").arg(size, field.name);
      return false;
    }
  } else if (sized) {
    *error = QStringLiteral("Field '%1' of type %2 needs a size").arg(field.name, type);
    return false;
  }
  // The scale must be below the size: size 19 with scale 6 passes, size 6 with scale 6 is refused.
  if (field.kind == FieldKind::FixedDecimal && hasAttribute(field, "scale")) {
    bool ok = false;
    const QString scale = attributeOf(field, "scale");
    field.scale = scale.toInt(&ok, 10);
    if (!ok || field.scale < 0 || field.scale >= field.size) {
      *error = QStringLiteral("Could not read scale '%1' for field '%2' of recordInfo").arg(scale, field.name);
      return false;
    }
  }
  // Summed in 64 bits so that a total beyond int is caught before it is narrowed.
  const int64_t end = int64_t(plan->fixedSize) + widthOf(field.kind, field.size);
  // The fixed part and the length word after it stay addressable by an int, as a reader needs.
  if (end > INT_MAX - 4) {
    *error = QStringLiteral("The fields of recordInfo are too wide, from field '%1' on").arg(field.name);
    return false;
  }
  // An Int32 followed by a V_String gives offsets 0 and 5, widths 5 and 4, and a fixedSize of 9.
  field.offset = plan->fixedSize;
  field.width = int(end - plan->fixedSize);
  // No input column yet: planFromColumns or bindColumns sets it after this call.
  field.column = -1;
  field.encode = encoderFor(field.kind);
  // The plan changes only from here on, so a refused field leaves it as it was.
  plan->fixedSize = int(end);
  if (isVariable(field.kind)) plan->hasVarData = true;
  plan->fields.append(field);
  return true;
}

// The XML attribute value escaped for double quotes, line breaks and tabs kept as references.
QString escaped(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (QChar c : value) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      // An XML parser turns a bare line break or tab in an attribute value into a space, so these
      // three must be references to survive.
      case '\n': out += QLatin1String("&#10;"); break;
      case '\r': out += QLatin1String("&#13;"); break;
      case '\t': out += QLatin1String("&#9;"); break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Walks the XML once, tracking depth, and passes the children of RecordInfo to addField in
// document order. On false the plan may hold the fields read so far and must not be used. On true
// the fields still have no column, so bindColumns has to follow before rows are encoded.
bool planFromRecordInfo(const QString& text, WritePlan* plan, QString* error) {
  *plan = WritePlan();
  QXmlStreamReader xml(text);
  int depth = 0;
  int infoDepth = -1;  // depth of the RecordInfo element once found
  bool done = false;
  while (!done && !xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        ++depth;
        if (infoDepth < 0) {
          // RecordInfo may be the root or sit directly under it; deeper ones are not looked for.
          if ((depth == 1 || depth == 2) && xml.name() == QLatin1String("RecordInfo")) infoDepth = depth;
          break;
        }
        // Only direct children count as fields, whatever their element name; elements nested
        // inside them are skipped.
        if (depth != infoDepth + 1) break;
        WriteField field;
        // Kept in their given order, including those addField does not interpret, because
        // metadataText writes them back.
        for (const QXmlStreamAttribute& a : xml.attributes())
          field.attributes.append({a.qualifiedName().toString(), a.value().toString()});
        field.name = attributeOf(field, "name");
        if (!addField(plan, field, error)) return false;
        break;
      }
      case QXmlStreamReader::EndElement:
        // Reading stops at the closing tag of RecordInfo, so what follows it is not parsed. While
        // infoDepth is -1 this cannot match.
        if (depth == infoDepth) done = true;
        --depth;
        break;
      default:
        break;
    }
  }
  // Text cut off before RecordInfo closes is refused here, even if complete fields were read.
  if (xml.hasError() && !done) {
    *error = QStringLiteral("Could not parse recordInfo: %1").arg(xml.errorString());
    return false;
  }
  if (infoDepth < 0) {
    *error = QStringLiteral("recordInfo holds no RecordInfo element");
    return false;
  }
  if (plan->fields.isEmpty()) {
    *error = QStringLiteral("recordInfo holds no field");
    return false;
  }
  return true;
}

// Makes up the attributes a RecordInfo would give and sends them through the same addField, so
// checks and layout are shared. The columns are bound here, by position, and bindColumns is not
// needed.
bool planFromColumns(const OneRow& row, WritePlan* plan, QString* error) {
  *plan = WritePlan();
  if (row.numberOfColumns == 0) {
    *error = QStringLiteral("The input has no column to write");
    return false;
  }
  for (int c = 0; c < row.numberOfColumns; ++c) {
    WriteField field;
    field.name = row.getColName(c);
    field.attributes.append({QStringLiteral("name"), field.name});
    const MetaTypeColumn meta = row.getMetaType(c).metaType;
    if (meta == MetaNumber) {
      field.attributes.append({QStringLiteral("type"), QStringLiteral("Double")});
    } else if (meta == MetaKey) {
      field.attributes.append({QStringLiteral("type"), QStringLiteral("Int64")});
    } else {
      field.attributes.append({QStringLiteral("size"), QString::number(largestVWStringSize)});
      field.attributes.append({QStringLiteral("type"), QStringLiteral("V_WString")});
    }
    // The column number is zero-based, the field number inside the wrapped message one-based: a
    // nameless column 2 is reported as field 3.
    if (!addField(plan, field, error)) {
      *error = QStringLiteral("Column %1 cannot be written: %2").arg(c).arg(*error);
      return false;
    }
    // By position: two columns of one name are two fields.
    plan->fields.last().column = c;
    // Set after addField, which stores its own copy of the field in the plan.
    plan->fields.last().meta = row.getMetaType(c);
  }
  return true;
}

// Looks up each field's column by name and stops at the first one absent from the input. Input
// columns that no field names are left out of the file without an error.
bool bindColumns(const OneRow& row, WritePlan* plan, QString* error) {
  for (WriteField& field : plan->fields) {
    field.column = row.getIndexOfColumn(field.name);
    if (field.column < 0) {
      *error = QStringLiteral("Field '%1' of recordInfo is not a column of the input").arg(field.name);
      return false;
    }
    field.meta = row.getMetaType(field.column);
  }
  return true;
}

// Builds the text from the stored attributes, not from kind, size or scale, so what was given
// comes back unchanged. Only values are escaped; the attribute names come from parsed XML or from
// the literals in planFromColumns.
QString metadataText(const WritePlan& plan) {
  QString text = QStringLiteral("<RecordInfo>\n");
  for (const WriteField& field : plan.fields) {
    text += QLatin1String("\t<Field");
    for (const auto& a : field.attributes)
      text += QLatin1Char(' ') + a.first + QLatin1String("=\"") + escaped(a.second) + QLatin1Char('"');
    text += QLatin1String("/>\n");
  }
  text += QLatin1String("</RecordInfo>\n");
  return text;
}

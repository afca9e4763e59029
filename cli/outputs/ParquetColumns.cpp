// ParquetColumns: column declarations and forms from the cells and the field kinds; the RecordInfo
// XML of a field list.
#include "cli/outputs/ParquetColumns.h"

#include "cli/outputs/UniqueKeys.h"
#include "host/MetaInfo.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

using parquet::ColumnKind;

// Chooses how each column of a row is stored in Parquet and writes a field list as XML.
// parquetColumns sends a column to the key, number or text chooser by its cells' meta type, and
// the field kind then narrows the declaration and the form. Where no kind is known, the choosers
// fall back to UInt32, Double and String. The declarations are made without a name, which
// parquetColumns fills in last. recordInfoXml is independent of all this and shares only the field
// kinds.
const int maxDecimalDigits = 38;

ParquetColumn column(ColumnKind kind, ParquetForm form) { return {parquet::ColumnDef(std::string(), kind), form}; }

// A FixedDecimal field's size counts the characters of its text: the point (with a scale) takes
// one, the rest can all be digits.
ParquetColumn decimalColumn(const FieldKind* field) {
  if (!field || !field->hasSize || !field->hasScale) return column(ColumnKind::String, ParquetForm::Text);
  const long long precision = field->size - (field->scale > 0 ? 1 : 0);
  // Size 3 with scale 3 leaves a precision of 2, less than the scale, so such a column stays text;
  // size 19 with scale 6 gives 18 digits and passes.
  if (precision < 1 || precision > maxDecimalDigits || field->scale < 0 || field->scale > precision)
    return column(ColumnKind::String, ParquetForm::Text);
  return {parquet::ColumnDef(std::string(), ColumnKind::Decimal, static_cast<int>(precision),
                              static_cast<int>(field->scale)),
          ParquetForm::DecimalText};
}

// Bool and Byte fields are read into key cells; other key columns are integers made keys.
ParquetColumn keyColumn(FieldType type) {
  if (type == FieldType::Bool) return column(ColumnKind::Bool, ParquetForm::KeyBool);
  if (type == FieldType::Byte) return column(ColumnKind::UInt8, ParquetForm::Key);
  return column(ColumnKind::UInt32, ParquetForm::Key);
}

// Number cells are read as doubles whatever the field is. The kind only sets the declared type,
// and ParquetGroupFill writes null with a warning when a value is not whole or out of that type's
// range.
ParquetColumn numberColumn(FieldType type) {
  switch (type) {
    case FieldType::Bool: return column(ColumnKind::Bool, ParquetForm::Bool);
    case FieldType::Byte: return column(ColumnKind::UInt8, ParquetForm::Integer);
    case FieldType::Int16: return column(ColumnKind::Int16, ParquetForm::Integer);
    case FieldType::Int32: return column(ColumnKind::Int32, ParquetForm::Integer);
    case FieldType::Int64: return column(ColumnKind::Int64, ParquetForm::Integer);
    case FieldType::Float: return column(ColumnKind::Float, ParquetForm::Float);
    default: return column(ColumnKind::Double, ParquetForm::Double);
  }
}

// A typed choice here is not checked against the cells: ParquetGroupFill parses each text and
// writes null with a warning when it does not fit.
ParquetColumn textColumn(const FieldKind* field, bool geoJson) {
  switch (field ? field->type : FieldType::Unrecognized) {
    case FieldType::Int64: return column(ColumnKind::Int64, ParquetForm::Int64Text);
    case FieldType::FixedDecimal: return decimalColumn(field);
    case FieldType::Date: return column(ColumnKind::Date, ParquetForm::Date);
    case FieldType::Time: return column(ColumnKind::Time, ParquetForm::Time);
    case FieldType::DateTime: return column(ColumnKind::Timestamp, ParquetForm::DateTime);
    case FieldType::Blob: return column(ColumnKind::Bytes, ParquetForm::Hex);
    case FieldType::SpatialObj:
      return geoJson ? column(ColumnKind::String, ParquetForm::Text) : column(ColumnKind::Bytes, ParquetForm::Wkb);
    default: return column(ColumnKind::String, ParquetForm::Text);
  }
}

void appendEscaped(std::string& xml, const QString& text) {
  for (const char c : text.toUtf8().toStdString()) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // for control characters below.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '&') xml += "&amp;";
    else if (c == '<') xml += "&lt;";
    else if (c == '>') xml += "&gt;";
    else if (c == '"') xml += "&quot;";
    else if (u < 0x20) xml += "&#" + std::to_string(u) + ";";
    else xml += c;
  }
}

void appendAttribute(std::string& xml, const char* name, const QString& value) {
  xml += ' ';
  xml += name;
  xml += "=\"";
  appendEscaped(xml, value);
  xml += '"';
}

}  // namespace

// The types come from this one row and then hold for the whole file.
std::vector<ParquetColumn> parquetColumns(const OneRow& row, const FieldKinds* kinds, bool geoJson) {
  const int n = row.numberOfColumns;
  const QVector<QString> names = uniqueKeys(row.getColNamesDeep().mid(0, n));
  // Kinds match columns by position alone, so with a different count none is used, rather than
  // giving a column its neighbour's kind.
  const bool known = kinds && kinds->fields.size() == static_cast<size_t>(n);
  std::vector<ParquetColumn> columns;
  columns.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const FieldKind* field = known ? &kinds->fields[static_cast<size_t>(i)] : nullptr;
    const MetaTypeColumn meta = row.getMetaType(i).metaType;
    ParquetColumn c = meta == MetaKey      ? keyColumn(field ? field->type : FieldType::Unrecognized)
                      : meta == MetaNumber ? numberColumn(field ? field->type : FieldType::Unrecognized)
                                           : textColumn(field, geoJson);
    c.def.name = names[i].toStdString();
    columns.push_back(c);
  }
  return columns;
}

std::string recordInfoXml(const FieldKinds& kinds) {
  std::string xml = "<RecordInfo>";
  for (const FieldKind& field : kinds.fields) {
    xml += "<Field";
    appendAttribute(xml, "name", field.name);
    appendAttribute(xml, "type", QLatin1String(fieldTypeName(field.type)));
    // Attributes the field lacks are left out, so no size stays distinct from a size of 0.
    if (field.hasSize) appendAttribute(xml, "size", QString::number(field.size));
    if (field.hasScale) appendAttribute(xml, "scale", QString::number(field.scale));
    if (field.hasSource) appendAttribute(xml, "source", field.source);
    if (field.hasDescription) appendAttribute(xml, "description", field.description);
    xml += "/>";
  }
  return xml + "</RecordInfo>";
}

}  // namespace extraio

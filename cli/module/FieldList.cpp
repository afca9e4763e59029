// FieldList: RecordInfo text from field kinds, field lists compared, --field options read.
#include "cli/module/FieldList.h"

#include <QStringList>

namespace extraio {

namespace {

// A single pass over the characters, so the ampersand of an entity just written is not escaped
// again. Newline, return and tab become character references because an XML parser turns the raw
// characters into spaces inside an attribute value. The apostrophe stays as it is, so the result
// fits only attributes in double quotes, as recordInfoText writes them.
QString escapedValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (QChar c : value) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '"': out += QLatin1String("&quot;"); break;
      case '\n': out += QLatin1String("&#10;"); break;
      case '\r': out += QLatin1String("&#13;"); break;
      case '\t': out += QLatin1String("&#9;"); break;
      default: out += c;
    }
  }
  return out;
}

// Name and type go into one arg call, so a name that holds "%2" is not taken for a place marker.
QString described(const FieldKind& f) {
  QString text = QString("'%1' (%2").arg(f.name, typeText(f));
  if (f.hasSize) text += QString(" size %1").arg(f.size);
  if (f.hasScale) text += QString(" scale %1").arg(f.scale);
  if (f.hasSource) text += QString(" source '%1'").arg(f.source);
  if (f.hasDescription) text += QString(" description '%1'").arg(f.description);
  return text + QLatin1Char(')');
}

// A size or scale counts only when both fields have one; the numbers left in fields without them
// are ignored.
bool sameField(const FieldKind& a, const FieldKind& b) {
  return a.name == b.name && a.type == b.type && a.hasSize == b.hasSize && (!a.hasSize || a.size == b.size) &&
         a.hasScale == b.hasScale && (!a.hasScale || a.scale == b.scale) && a.hasSource == b.hasSource &&
         a.source == b.source && a.hasDescription == b.hasDescription && a.description == b.description;
}

bool wholeNumber(const QString& text, long long* value) {
  // The digit test comes first because toLongLong alone would also take "-5", "+5" and " 5". An
  // empty text stops here too, before text[0] is read.
  if (text.isEmpty() || !text[0].isDigit()) return false;
  bool ok = false;
  *value = text.toLongLong(&ok);
  // False for trailing letters, as in "12a", and for a number beyond 64 bits; *value is then 0.
  return ok;
}

}  // namespace

QString typeText(const FieldKind& field) {
  return field.type == FieldType::Unrecognized ? QString() : QLatin1String(fieldTypeName(field.type));
}

QString recordInfoText(const std::vector<FieldKind>& fields) {
  QString text = QStringLiteral("<RecordInfo>\n");
  for (const FieldKind& f : fields) {
    // Each attribute is formatted on its own and then appended, so a "%1" inside a name or
    // description is never filled by a later value.
    text += QString("\t<Field name=\"%1\"").arg(escapedValue(f.name));
    if (f.hasSize) text += QString(" size=\"%1\"").arg(f.size);
    if (f.hasScale) text += QString(" scale=\"%1\"").arg(f.scale);
    if (f.hasSource) text += QString(" source=\"%1\"").arg(escapedValue(f.source));
    if (f.hasDescription) text += QString(" description=\"%1\"").arg(escapedValue(f.description));
    text += QString(" type=\"%1\"/>\n").arg(typeText(f));
  }
  return text + QStringLiteral("</RecordInfo>\n");
}

QString fieldListDifference(const std::vector<FieldKind>& here, const std::vector<FieldKind>& there) {
  // The shared positions are compared before the counts, so a field missing in the middle of one
  // list shows up as a difference at its position, not as a count.
  const size_t n = std::min(here.size(), there.size());
  for (size_t i = 0; i < n; ++i)
    if (!sameField(here[i], there[i]))
      return QString("field %1 is %2 here, %3 there").arg(i + 1).arg(described(here[i]), described(there[i]));
  if (here.size() == there.size()) return QString();
  return QString("%1 fields here, %2 there").arg(here.size()).arg(there.size());
}

bool parseFieldOption(const QString& text, FieldKind* field, QString* error) {
  QStringList parts = text.split(QLatin1Char(':'));
  *field = FieldKind();
  // From the end: the last part that names a type splits the name from SIZE and SCALE.
  int typeAt = -1;
  // The type has at most two parts after it, hence the last three positions; i >= 1 leaves at
  // least one part for the name. "a:b:String:10" splits into four parts: "10" names no type,
  // "String" at 2 does, and the name is "a:b". In "a:Int32:Date" the last type wins, so the name
  // is "a:Int32".
  for (int i = parts.size() - 1; i >= 1 && i >= parts.size() - 3; --i) {
    if (fieldTypeFromName(parts[i]) != FieldType::Unrecognized) {
      typeAt = i;
      break;
    }
  }
  if (typeAt < 0) {
    *error = QString("--field needs NAME:TYPE[:SIZE[:SCALE]] with TYPE one of Bool, Byte, Int16, Int32, Int64, "
                     "FixedDecimal, Float, Double, String, WString, V_String, V_WString, Date, Time, DateTime, "
                     "Blob, SpatialObj; not '%1'.").arg(text);
    return true;
  }
  field->name = QStringList(parts.mid(0, typeAt)).join(QLatin1Char(':'));
  field->type = fieldTypeFromName(parts[typeAt]);
  const QStringList numbers = parts.mid(typeAt + 1);
  if (numbers.size() >= 1) field->hasSize = wholeNumber(numbers[0], &field->size);
  if (numbers.size() >= 2) field->hasScale = wholeNumber(numbers[1], &field->scale);
  // An empty part after the type is an error, not a missing size: "x:String:" gives one number
  // text, "", which wholeNumber refuses. By now *field is partly filled, so callers must not use
  // it after true.
  if (field->name.isEmpty() || (numbers.size() >= 1 && !field->hasSize) || (numbers.size() >= 2 && !field->hasScale)) {
    *error = QString("--field needs NAME:TYPE[:SIZE[:SCALE]], a name and whole numbers; not '%1'.").arg(text);
    return true;
  }
  return false;
}

}  // namespace extraio

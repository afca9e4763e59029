// FieldKinds: the field rows of a fieldInfo run read back into field kinds.
#include "cli/module/FieldKinds.h"

#include <cmath>

#include "host/ActionItem.h"
#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// Indexed by the value of FieldType, in both directions, so the names must follow the enumerators'
// order exactly.
const char* const typeNames[] = {"Bool",     "Byte",      "Int16",  "Int32",      "Int64",
                                 "FixedDecimal", "Float", "Double", "String",     "WString",
                                 "V_String", "V_WString", "Date",   "Time",       "DateTime",
                                 "Blob",     "SpatialObj", "Unrecognized"};
const int typeCount = sizeof typeNames / sizeof typeNames[0];

// Collects the field rows; the columns are found by name, so that their order does not matter.
class KindsSink : public RowSink {
 public:
  explicit KindsSink(FieldKinds* kinds) : kinds(kinds) {}

  bool takeRow(ActionItem*, const OneRow& row) override {
    // No field stored yet means this is the first row: the column positions are looked up once and
    // reused for the rest of the run.
    if (kinds->fields.empty()) {
      for (int c = 0; c < columnCount; ++c) columns[c] = row.getIndexOfColumn(QLatin1String(columnNames[c]));
    }
    FieldKind field;
    field.name = text(row, Name, nullptr);
    // A missing Type cell gives a null text, which matches no name and becomes Unrecognized.
    field.type = fieldTypeFromName(text(row, Type, nullptr));
    field.hasSize = whole(row, Size, &field.size);
    field.hasScale = whole(row, Scale, &field.scale);
    field.source = text(row, Source, &field.hasSource);
    field.description = text(row, Description, &field.hasDescription);
    // The count is read from every field row and the last whole number stays; without one, records
    // keeps its -1.
    long long records;
    if (whole(row, Records, &records)) kinds->records = records;
    kinds->fields.push_back(field);
    return false;
  }

 private:
  // Same order as columnNames below; columnCount comes last so that it gives the size of both
  // arrays.
  enum Column { Name, Type, Size, Scale, Source, Description, Records, columnCount };
  static constexpr const char* columnNames[columnCount] = {"Name", "Type", "Size", "Scale",
                                                          "Source", "Description", "Records"};

  CellValue cell(const OneRow& row, Column column) const {
    const int c = columns[column];
    // A column that the run does not give reads as a missing cell, so its field keeps the defaults
    // instead of failing the run.
    if (c < 0 || c >= row.numberOfColumns) return CellValue{CellKind::Missing, 0, 0, nullptr, 0};
    return readCell(row.allCol[c], row.getMetaType(c));
  }

  // present may be null when the caller does not need to tell an absent cell from an empty text.
  QString text(const OneRow& row, Column column, bool* present) const {
    CellValue v = cell(row, column);
    if (present) *present = v.kind == CellKind::Text;
    return v.kind == CellKind::Text ? cellText(v) : QString();
  }

  // On false *value is left untouched, so size and scale stay 0. A fraction is cut toward zero:
  // 2.7 gives 2.
  bool whole(const OneRow& row, Column column, long long* value) const {
    CellValue v = cell(row, column);
    if (v.kind == CellKind::Key) {
      *value = v.key;
      return true;
    }
    // A number at or beyond 2^63 (a size of 9223372036854775807 comes as 2^63) is no long long.
    const double limit = std::ldexp(1.0, 63);
    // Written as a negated range so that NaN, which fails both comparisons, is refused before the
    // cast. -2^63 itself fits.
    if (v.kind != CellKind::Number || !(v.number >= -limit && v.number < limit)) return false;
    *value = static_cast<long long>(v.number);
    return true;
  }

  FieldKinds* kinds;
  int columns[columnCount] = {};
};

// Before C++17 a static constexpr array indexed at run time needs this definition outside the
// class to link.
constexpr const char* KindsSink::columnNames[];

}  // namespace

// The bounds check covers a value cast from an integer outside the enumeration.
const char* fieldTypeName(FieldType type) {
  const int i = static_cast<int>(type);
  return i >= 0 && i < typeCount ? typeNames[i] : "Unrecognized";
}

// The comparison is exact, case included: "int32" gives Unrecognized.
FieldType fieldTypeFromName(const QString& name) {
  for (int i = 0; i < typeCount; ++i)
    if (name == QLatin1String(typeNames[i])) return static_cast<FieldType>(i);
  return FieldType::Unrecognized;
}

// A negative from counts as 0, and one past the end gives -1. Passing the last result plus 1 walks
// through all fields of a type.
int FieldKinds::find(FieldType type, int from) const {
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < fields.size(); ++i)
    if (fields[i].type == type) return static_cast<int>(i);
  return -1;
}

bool learnFieldKinds(ActionItem* fieldInfoAction, FieldKinds* kinds) {
  *kinds = FieldKinds();
  // The sink needs *kinds emptied first: with old fields left in it, takeRow would skip its column
  // lookup. After a failed run *kinds may hold the rows taken until then.
  KindsSink sink(kinds);
  return runAction(fieldInfoAction, &sink).failed;
}

}  // namespace extraio

// FieldKinds: what extraio knows of a .yxdb file's columns before it writes a value: per field
// its name, type, size and scale, and the file's record count.
//
// extraio never reads a .yxdb file itself: the kinds come from the module, through a ReadAlteryx
// action made with fieldInfo='1' for the same file (through the catalogue and newInstance like
// any action), whose run reads the header and field list only and gives one row per field
// (columns Position, Name, Type, Size, Scale, Source, Description, Records). Field i of the list
// is output column i of a records run of that file.
//
// Typical use (what `extraio yxdb` does for every file):
//   YxdbSettings s = ...;  s.fieldInfo = true;
//   job->kindsAction = host.createAction(readAlteryxElement("kinds", s));
//   ... in the job's thread, before the records run: learnFieldKinds(job->kindsAction, &kinds)
//   RowWriter::setFieldKinds(&kinds) then writes Float columns as 32-bit floats and exact
//   Int64 columns (text cells of digits) as JSON numbers.
#pragma once

#include <QString>
#include <vector>

class ActionItem;

namespace extraio {

// The kinds the reader decodes fields as, by the names a fieldInfo run gives in its Type column.
enum class FieldType {
  Bool, Byte, Int16, Int32, Int64, FixedDecimal, Float, Double, String, WString, V_String,
  V_WString, Date, Time, DateTime, Blob, SpatialObj, Unrecognized
};

// "Bool" ... "SpatialObj", "Unrecognized": the Type texts.
const char* fieldTypeName(FieldType type);
// The type of a Type text; Unrecognized for a text that names none.
FieldType fieldTypeFromName(const QString& name);

struct FieldKind {
  QString name;              // as in the file; the empty text for a field without a name
  FieldType type = FieldType::Unrecognized;
  bool hasSize = false;      // the "size" attribute as written (absent or no whole number: false)
  long long size = 0;
  bool hasScale = false;     // the "scale" attribute, the same way
  long long scale = 0;
  bool hasSource = false;
  QString source;
  bool hasDescription = false;
  QString description;
};

struct FieldKinds {
  std::vector<FieldKind> fields;  // in column order
  long long records = -1;  // the file's record count; -1 when it has no fields or a negative count

  // The position of the first field of that type from `from` on, or -1.
  int find(FieldType type, int from = 0) const;
};

// Runs the fieldInfo action to its end in the calling thread and reads its rows into *kinds (the
// action is not deleted). True when the run failed: the action has logged why.
bool learnFieldKinds(ActionItem* fieldInfoAction, FieldKinds* kinds);

}  // namespace extraio

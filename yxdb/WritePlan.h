// WritePlan: what WriteAlteryx writes for each row: the fields in their order, each with its kind,
// size, scale, place in the record's fixed part, the input column it is taken from and its
// encoder, and the field list as the file's metadata holds it.
//
// The fields come either from the input's columns (number columns Double, key columns Int64, text
// columns V_WString of the largest size) or from RecordInfo XML text, whose field attributes are
// kept in their order and written as given. Types must be one of the format's 17 type names as
// it spells them.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>
#include <cstdint>

#include "host/CellReader.h"
#include "host/MetaInfo.h"
#include "yxdb/Schema.h"

class OneRow;
class WriteAlteryx;
struct RecordBytes;
struct WriteField;

// Writes one cell's value into the record: the field's fixed bytes and, for the variable kinds,
// its variable data. True means the value was refused (the encoder has logged why) or memory ran out.
typedef bool (*FieldEncoder)(WriteAlteryx* action, const WriteField& field, const CellValue& value,
                             RecordBytes* record);

struct WriteField {
  QString name;
  FieldKind kind;
  int64_t size;   // the size attribute; -1 when absent
  int scale;      // FixedDecimal: the scale attribute; -1 when absent
  int offset;     // in the fixed part
  int width;      // in the fixed part
  int column;     // the input column; -1 until bound
  MetaInfo meta;  // the input column's type
  FieldEncoder encode;
  QVector<QPair<QString, QString>> attributes;  // as written into the metadata
};

struct WritePlan {
  QVector<WriteField> fields;
  int fixedSize = 0;
  bool hasVarData = false;
};

// The largest size of a V_WString field, which fields made from text columns get.
const int64_t largestVWStringSize = 1073741823;

// Fields from RecordInfo XML text (the element itself, or an element holding it as a child).
// False with *error set when the text does not parse, has no field, or a field's name, type,
// size or scale cannot be written.
bool planFromRecordInfo(const QString& text, WritePlan* plan, QString* error);

// One field per column of the row, bound to it.
bool planFromColumns(const OneRow& row, WritePlan* plan, QString* error);

// Binds every field to the row's column of its name; false with *error naming the first field
// that the row lacks.
bool bindColumns(const OneRow& row, WritePlan* plan, QString* error);

// The metadata text: a RecordInfo element, one Field element per line, ending with a line feed.
QString metadataText(const WritePlan& plan);

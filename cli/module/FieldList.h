// FieldList: a .yxdb file's field list as WriteAlteryx takes it. The fields (FieldKind: name,
// type, size, scale, source, description) as the RecordInfo XML text of its recordInfo
// attribute, the first difference between two field lists (inputs appended into one file must
// have the same), and the NAME:TYPE[:SIZE[:SCALE]] form of `extraio write --field`.
#pragma once

#include <QString>
#include <vector>

#include "cli/module/FieldKinds.h"

namespace extraio {

// <RecordInfo> with one <Field name=".." type=".." [size=".."] [scale=".."] [source=".."]
// [description=".."]/> per field: the attributes a field has, values escaped.
QString recordInfoText(const std::vector<FieldKind>& fields);

// "" when both lists are the same (names, types, sizes, scales, sources, descriptions); else
// the first difference: "field 3 is 'b' (Int32) here, 'b' (Int64) there",
// "3 fields here, 4 there".
QString fieldListDifference(const std::vector<FieldKind>& here, const std::vector<FieldKind>& there);

// Reads NAME:TYPE[:SIZE[:SCALE]] into *field (TYPE one of the 17 type names, SIZE and SCALE whole
// numbers); the name is all before the last colons that these take, so it may hold colons. True
// when the text is no such form, with *error saying why.
bool parseFieldOption(const QString& text, FieldKind* field, QString* error);

// The type's text as a field list names it (Bool ... SpatialObj), or "" for Unrecognized.
QString typeText(const FieldKind& field);

}  // namespace extraio

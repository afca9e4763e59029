// The field list run of ReadAlteryx (setting fieldInfo): instead of the records, one row per
// field of the file's RecordInfo, read from the header and the field list only; no block is read.
//
// Columns, in this order:
//   Position     key     1-based position of the field
//   Name         text    the "name" attribute; the empty text when the field has none
//   Type         text    the kind the records run decodes the field as (kindName): Bool ...
//                        SpatialObj, or Unrecognized
//   Size         number  the "size" attribute as written; missing when absent or no base-10 integer
//   Scale        number  the "scale" attribute, the same way
//   Source       text    the "source" attribute; missing when absent
//   Description  text    the "description" attribute; missing when absent
//   Records      number  the file's record count, the same in every row
// A field that a records run refuses (an unrecognized type, a size it cannot read) is listed with
// what can be read; only a field list that does not parse fails the run.
#pragma once

#include "host/XMLNode.h"

class ActionItem;
class OneRow;
class ReadAlteryx;

// Reads the fields of the metadata into fieldList and sets up the row's eight columns. True
// (after failing the run) when the field list does not parse.
bool buildFieldList(ReadAlteryx* action, const XMLCHAR* metadata, OneRow* row);

// The run function of a fieldInfo run after setup: one field row per call, cleanUp after the last.
bool runFieldRow(ActionItem* action);

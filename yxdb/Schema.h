// The record schema from the RecordInfo metadata: output columns, record layout and one field
// decoder per column.
#pragma once

#include <QString>

#include "host/XMLNode.h"

class OneRow;
class ReadAlteryx;

enum class FieldKind {
  Bool, Blob, Date, DateTime, Double, Float, Int16, Int32, Int64, FixedDecimal,
  String, WString, V_String, V_WString, Time, SpatialObj, Byte, Unrecognized
};

// Classifies a type text by single characters ("Int32" is Int32, "Bogus" is Bool).
FieldKind classifyType(const QString& type);

// The kind's name as the enumerator is spelt: "Bool", "V_WString", "Unrecognized".
const char* kindName(FieldKind kind);

// The RecordInfo element of the metadata: the parsed root when it has that name, else the root's
// first child element of that name; an empty node when the text does not parse or has none.
XMLNode findRecordInfo(const XMLCHAR* metadata);

// Parses the metadata and sets up fieldCount, fixedSize, hasVarData, the per-column tables, the
// decoders and the output row's columns. True (after failing the run) on failure.
bool buildSchema(ReadAlteryx* action, const XMLCHAR* metadata, OneRow* row);

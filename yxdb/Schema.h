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

// Parses the metadata and sets up fieldCount, fixedSize, hasVarData, the per-column tables, the
// decoders and the output row's columns. True (after failing the run) on failure.
bool buildSchema(ReadAlteryx* action, const XMLCHAR* metadata, OneRow* row);

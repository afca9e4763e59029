// The field decoders of .yxdb records: each turns one field of the current record into its cell.
//
// Number, key and decimal decoders write the column's 8-byte value slot, at which the schema has
// pointed the cell once; text decoders carve their cell from the action's rowBuffer and set the
// cell pointer. A missing value is missingNumber in a slot, missingCell for text. True means the
// record cannot be read (the decoder has logged why); false means the value is stored.
//
// A block from rowBuffer is checked before its first byte is written; a null one (the heap is
// exhausted) fails the record: `if (!block) return outOfMemory(action);`.
#pragma once

#include "cells/OutOfMemory.h"
#include "yxdb/ReadAlteryx.h"

// Logs "Error: out of memory at line %1" with the index of the record being decoded; true.
inline bool outOfMemory(const ReadAlteryx* action) {
  logOutOfMemory(action->recordsRead);
  return true;
}

// Numbers, keys, decimals.
bool decodeBool(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeByte(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeInt16(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeInt32(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeInt64(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeInt16ToKey(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeInt32ToKey(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeInt64ToKey(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeFloat(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeDouble(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeFixedDecimal(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
// Exact values as text cells: an Int64's signed decimal digits; a FixedDecimal's stored text,
// blanks trimmed on both sides, when it is wholly a decimal number (else the run fails with
// decodeFixedDecimal's message).
bool decodeInt64Text(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeFixedDecimalText(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);

// Reads a decimal number from the start of a zero-terminated text; *ok tells whether one was found.
double parseDecimalText(const char* text, bool* ok);
// The doubles nearest to 10^0 ... 10^308, by which parseDecimalText scales its digits.
extern const double powersOfTen[309];

// Texts, dates, blobs.
bool decodeStringUtf8(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeStringLatin1(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeWString(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeVStringUtf8(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeVStringLatin1(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeVWString(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
bool decodeBlobHex(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
// SpatialObj as a GeoJSON geometry text; a value that is no geometry is missing, and the first such
// value of each column is logged as a warning (the run goes on).
bool decodeSpatialGeoJson(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);
// Does nothing: Blob and SpatialObj columns when doBlob is off keep their preset missingCell.
bool skipField(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column);

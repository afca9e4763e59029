// The field encoders of WriteAlteryx: each writes one input cell's value into its field of the
// record being built, the mirror of the reader's decoders. A value is converted only when the
// field holds it exactly: numbers into integer fields when whole and in range, texts parsed
// strictly; anything else is refused with a message naming the value, the line and the column,
// and the run fails. A missing cell is the field's missing value.
//
// Missing values: a set null flag (and zero value bytes) in fixed fields, the byte 2 in Bool
// fields, the slot word 1 in variable fields. Variable values: an empty one is the slot word 0,
// one of 1 to 3 bytes lies in the slot itself (its length in bits 28 to 29), a longer one in the
// variable part behind a 1-byte header (up to 127 bytes) or a 4-byte one.
#pragma once

#include <QString>
#include <cstdint>

#include "yxdb/WritePlan.h"

FieldEncoder encoderFor(FieldKind kind);

// --- Shared by the encoders.

// Logs "Error: <reason> for <type> (<value>) at line N, column '<name>'"; true.
bool refuseValue(WriteAlteryx* action, const WriteField& field, const char* reason, const QString& value);
// The cell's value as a message shows it (texts longer than 100 units are shortened).
QString valueText(const CellValue& value);
// "Error: out of memory at line N"; true.
bool recordOutOfMemory(WriteAlteryx* action);

// The text's units as ASCII bytes into out (room for max bytes); false when it is longer or
// holds a unit above 0x7F.
bool asciiText(const CellValue& value, char* out, int max, int* n);

// The shortest text that reads back as d, into at (room for 32 bytes); returns its end.
char* shortestText(char* at, double d);

// Room for a variable value of n bytes: in the slot for 1 to 3 bytes, else behind its header in
// the variable part (always there with inSlot false: an empty value behind a header of length 0).
// Null after refusing the record (too large) or running out of memory.
unsigned char* variableRoom(WriteAlteryx* action, const WriteField& field, RecordBytes* record, size_t n,
                            bool inSlot = true);
// The slot word of a missing (1) or empty (0) variable value.
void setSlotWord(RecordBytes* record, const WriteField& field, uint32_t word);

// Encoders by kind.
bool encodeBool(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeByte(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeInt16(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeInt32(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeInt64(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeFloat(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeDouble(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeFixedDecimal(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeString(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeWString(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeVString(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeVWString(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeDate(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeTime(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeDateTime(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeBlob(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);
bool encodeSpatialObj(WriteAlteryx*, const WriteField&, const CellValue&, RecordBytes*);

// The values of e2 records: the tagged form of every column (E2Column, set up once per run from
// the field list) and the decoding of one record into the row's cells.
//
// Every value starts with a tag byte; 0x40..0x7F is a missing value of one byte. Bool: 0x14 false,
// 0x15 true. Byte, Int16, Int32, Int64: 0x06 zero, 0x07/0x08/0x09/0x0A one, two, four or eight
// bytes of an unsigned little-endian value. Float: 0x0B and 4 bytes. Double: 0x0C and 8 bytes,
// 0x06 zero. Date: 0x0D and 3 bytes of days since 1899-12-30. DateTime: 0x0E and 6 bytes, days in
// the high 24 bits and hundredths of a second since midnight in the low 24. FixedDecimal: 0x04, a
// byte d, a byte s (bit 7: negative, low bits: the scale), then d / 2 + 1 bytes holding d + 1
// packed decimal digits, high half first. Texts (String, V_String, V_WString, all UTF-8): 0x80 | n
// and n bytes, 0x01 and a u16 n and n bytes, or 0x11 and the u64 file offset of the block that
// holds the value apart.
//
// Every cell comes out as a classic file of the same field list gives it: integers, Bool, Float and
// Double read with the plain decoder of their type are written straight to their slot or cell as
// that decoder writes them; under keys and exact forms they, and exact decimals, are rewritten as
// the classic field and handed to the column's classic decoder (its errors included); other
// decimals become the number that decoder reads from that field's text, dates the text cell it
// makes, texts UTF-8 text cells. A tag that the type
// does not have, a length past the record's end, an integer beyond its type, a date past
// 9999-12-31, a time of day of 24 hours or more, a decimal digit above 9 or a scale other than
// the field's fail the record: "Cannot decode field '%1' of record %2 of e2 file '%3'".
#pragma once

#include "host/XMLNode.h"

class E2Reader;
class ReadAlteryx;

// Sets up reader->columns from the field list, after buildSchema has set up the classic columns.
// Fails the run (true) for a field type that no e2 file is known to hold: Time, WString, Blob,
// SpatialObj.
bool e2BuildColumns(ReadAlteryx* action, E2Reader* reader, const XMLCHAR* metadata);

// Decodes the record [p, end) into cells; every byte must belong to a value. True when the record
// cannot be read: the reason has been logged, the run is to be marked failed.
bool e2DecodeRecord(ReadAlteryx* action, E2Reader* reader, unsigned char** cells, const unsigned char* p,
                    const unsigned char* end);

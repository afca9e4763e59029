// Reading cells back by a column's meta type: number, key, text or missing. The command-line
// host and the tests turn rows into values with these.
#pragma once

#include <QString>
#include <QtGlobal>

#include "host/HostExport.h"
#include "host/MetaInfo.h"

enum class CellKind { Missing, Number, Key, Text };

struct CellValue {
  CellKind kind;
  double number;               // Number
  quint32 key;                 // Key
  const unsigned char* units;  // Text: UTF-16LE code units, not aligned
  int length;                  // Text: number of code units
};

// Reads the length prefix of a text cell: the count (code units + 1; 0 for missing). When
// prefixBytes is given it receives the prefix's size (1 to 4).
BRIXOLAN_CORE_EXPORT int readTextCount(const unsigned char* cell, int* prefixBytes = nullptr);

// A null cell is missing. Number: all 64 bits set is missing. Key: 0xFFFFFFFF is missing.
// Text: count 0 is missing.
BRIXOLAN_CORE_EXPORT CellValue readCell(const unsigned char* cell, const MetaInfo& meta);

// The text of a Text value (copies the units); a null QString for anything else.
BRIXOLAN_CORE_EXPORT QString cellText(const CellValue& value);

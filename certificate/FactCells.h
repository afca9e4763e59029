// Number, key and missing cells of the certificate facts and audit fields: the cell images of the
// column types they use, made in the action's RowBuffer or static.
#pragma once

#include <cstring>

#include "cells/CellImages.h"
#include "host/MetaInfo.h"
#include "host/RowBuffer.h"

// The missing number: all bits set.
extern const unsigned char missingNumberCell[8];

inline unsigned char* missingOfType(MetaTypeColumn type) {
  if (type == MetaNumber) return staticCell(missingNumberCell);
  if (type == MetaKey) return staticCell(missingKeyCell);
  return staticCell(missingCell);
}

// Null when the buffer cannot give the 8 bytes.
inline unsigned char* numberCell(RowBuffer* buffer, double value) {
  unsigned char* cell = buffer->alloc(8);
  if (!cell) return nullptr;
  std::memcpy(cell, &value, 8);
  return cell;
}

inline unsigned char* keyCell(bool value) { return staticCell(value ? keyTrue : keyFalse); }

// Column types of host rows: a MetaInfo is a column's meta type character and a size.
// 'F' (70) is a number column, 'K' (75) a key column, 'U' (85) a text column, the default.
#pragma once

typedef int MetaTypeColumn;

enum : MetaTypeColumn {
  MetaNumber = 70,  // 'F': cells are 8-byte IEEE doubles
  MetaKey = 75,     // 'K': cells are 32-bit unsigned integers
  MetaText = 85,    // 'U': cells are length-prefixed UTF-16LE texts
};

struct MetaInfo {
  MetaTypeColumn metaType;
  int size;

  MetaInfo() : metaType(MetaText), size(-1) {}
  MetaInfo(MetaTypeColumn type, int columnSize) : metaType(type), size(columnSize) {}

  bool operator==(const MetaInfo& other) const {
    return metaType == other.metaType && size == other.size;
  }
  bool operator!=(const MetaInfo& other) const { return !(*this == other); }
};

// SpatialObj values as GeoJSON geometry text cells.
//
// The text is ASCII. It is written as bytes into the upper half of the cell's block, then widened
// to UTF-16 code units from the block's start: unit i lands on bytes 2i and 2i + 1, below the
// character i + 1 still to be read as long as the text is no longer than the half, which the
// block's size guarantees. The block of a value of up to some 300,000 points is sized before a
// byte is written, from the counts, by the most each position, ring and bracket can take; a larger
// value's text is first written once to count its characters (a Tally), so that its block is of
// its size and a text within the cell's limit is never refused on a guess.
#include "yxdb/SpatialGeoJson.h"

#include <cstddef>
#include <cstring>

#include "cells/CellImages.h"
#include "host/NumberText.h"
#include "host/RowBuffer.h"
#include "yxdb/SpatialBytes.h"
#include "yxdb/SpatialRings.h"

namespace {

using spatialBytes::finitePoint;
using spatialBytes::loadDouble;
using spatialBytes::loadInt;

template <size_t N>
inline char* put(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}

// The most one position "[x,y]" takes with its separator, and the most a ring or part adds besides
// its positions (its closing position and brackets and separators around it and its polygon).
const int64_t positionRoom = 2 * numberText::maxBytes + 4;
const int64_t partRoom = positionRoom + 8;
const int64_t headRoom = 64;  // {"type":"MultiLineString","coordinates":  ...  }
// Values whose most text is larger are counted first: their block would be mostly unused.
const int64_t mostGuessed = int64_t(1) << 24;
// The fewest characters a position takes with its separator ("[0,0],"), for a bound below.
const int64_t leastPosition = 6;

// Where the text goes. A Block writes into the cell's block, which has room for all of it: its
// room() is always true and costs nothing. A Tally writes stretches of the text into its own bytes
// and counts them as they fill, each call of room() before a position, ring or bracket; room()
// turns false once the count passes the cell's limit.
struct Block {
  char* at;
  bool room(char*&) { return true; }
};

struct Tally {
  static const int size = 4096;
  char bytes[size + 2 * partRoom + headRoom];
  char* at = bytes;
  int64_t counted = 0;

  bool room(char*& to) {
    if (to < bytes + size) return true;
    counted += to - bytes;
    to = bytes;
    return counted <= maxTextCount - 1;
  }
  int64_t total(const char* to) const { return counted + (to - bytes); }
};

inline char* writePosition(char* at, const unsigned char* p) {
  *at++ = '[';
  at = numberText::writeFinitePair(at, loadDouble(p), loadDouble(p + 8));
  *at++ = ']';
  return at;
}

// "[p,p,...]" of the points first to end (exclusive), 16 bytes each; *bad is set when a coordinate
// is NaN or infinite (the text is then useless and the caller drops it). False when the output has
// no more room.
template <class Out>
inline bool writePositions(Out& out, const unsigned char* points, int64_t first, int64_t end, bool* bad) {
  char* at = out.at;
  *at++ = '[';
  bool finite = true;
  for (int64_t i = first; i < end; ++i) {
    if (!out.room(at)) return false;
    const unsigned char* p = points + 16 * i;
    finite &= finitePoint(p);
    if (i > first) *at++ = ',';
    at = writePosition(at, p);
  }
  *at++ = ']';
  if (!finite) *bad = true;
  out.at = at;
  return true;
}

// A ring: its positions, and its first one again when the last differs from it. Reversed, the
// same positions from the last to the first: the ring runs the other way from the same start.
template <class Out>
inline bool writeRing(Out& out, const unsigned char* points, int64_t first, int64_t end, bool reversed) {
  char* at = out.at;
  *at++ = '[';
  const unsigned char* head = points + 16 * first;
  const unsigned char* last = points + 16 * (end - 1);
  const bool open = loadDouble(head) != loadDouble(last) || loadDouble(head + 8) != loadDouble(last + 8);
  if (reversed) {
    if (open) {
      at = writePosition(at, head);
      *at++ = ',';
    }
    for (int64_t i = end - 1; i >= first; --i) {
      if (!out.room(at)) return false;
      at = writePosition(at, points + 16 * i);
      *at++ = ',';
    }
    --at;  // the last separator
  } else {
    for (int64_t i = first; i < end; ++i) {
      if (!out.room(at)) return false;
      if (i > first) *at++ = ',';
      at = writePosition(at, points + 16 * i);
    }
    if (open) {
      *at++ = ',';
      at = writePosition(at, head);
    }
  }
  *at++ = ']';
  out.at = at;
  return true;
}

// A value's layout once its counts are checked.
struct Shape {
  int32_t type;
  int64_t points, parts;
  const unsigned char* coordinates;
  RingSet set;  // parts and starts: lines and polygons
  const Ring* rings;  // polygons
  int64_t polygons;
};

// Each polygon: its outer ring, counterclockwise, then its holes, clockwise (rings stored the
// other way are reversed; a counterclockwise ring of its own stays as it is).
template <class Out>
bool writePolygons(Out& out, const Shape& s) {
  const bool multi = s.polygons != 1;
  out.at = multi ? put(out.at, "{\"type\":\"MultiPolygon\",\"coordinates\":[")
                 : put(out.at, "{\"type\":\"Polygon\",\"coordinates\":");
  bool firstPolygon = true;
  for (int64_t k = 0; k < s.parts; ++k) {
    const Ring& ring = s.rings[k];
    if (ring.owner >= 0) continue;
    if (!out.room(out.at)) return false;
    if (!firstPolygon) *out.at++ = ',';
    firstPolygon = false;
    *out.at++ = '[';
    if (!writeRing(out, s.coordinates, s.set.start(k), s.set.start(k + 1), ring.area < 0)) return false;
    for (int32_t h = ring.firstHole; h >= 0; h = s.rings[h].nextHole) {
      if (!out.room(out.at)) return false;
      *out.at++ = ',';
      if (!writeRing(out, s.coordinates, s.set.start(h), s.set.start(h + 1), true)) return false;
    }
    *out.at++ = ']';
  }
  if (multi) *out.at++ = ']';
  *out.at++ = '}';
  return true;
}

// The geometry's text; false when the output has no more room.
template <class Out>
bool writeGeometry(Out& out, const Shape& s, bool* bad) {
  if (s.type == 5) return writePolygons(out, s);
  if (s.type == 1 || (s.type == 8 && s.points == 1)) {
    out.at = put(out.at, "{\"type\":\"Point\",\"coordinates\":");
    *bad = !finitePoint(s.coordinates);
    out.at = writePosition(out.at, s.coordinates);
  } else if (s.type == 8) {
    out.at = put(out.at, "{\"type\":\"MultiPoint\",\"coordinates\":");
    if (!writePositions(out, s.coordinates, 0, s.points, bad)) return false;
  } else if (s.parts == 1) {
    out.at = put(out.at, "{\"type\":\"LineString\",\"coordinates\":");
    if (!writePositions(out, s.coordinates, 0, s.points, bad)) return false;
  } else {
    out.at = put(out.at, "{\"type\":\"MultiLineString\",\"coordinates\":[");
    for (int64_t k = 0; k < s.parts; ++k) {
      if (!out.room(out.at)) return false;
      if (k > 0) *out.at++ = ',';
      if (!writePositions(out, s.coordinates, s.set.start(k), s.set.start(k + 1), bad)) return false;
    }
    *out.at++ = ']';
  }
  *out.at++ = '}';
  return true;
}

// The text cell of the ASCII text at `text` (n characters), widened to units at `units` (which
// leaves 4 bytes before it for the prefix).
unsigned char* finishCell(unsigned char* units, const char* text, int n) {
  for (int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    units[2 * i] = c;
    units[2 * i + 1] = 0;
  }
  unsigned char* cell = units - lengthPrefixSize(n + 1);
  writeLengthPrefix(cell, n + 1);
  return cell;
}

// The counts of the value's layout, checked against its length n.
bool readShape(const unsigned char* value, uint32_t n, Shape* s) {
  if (n < 4) return false;
  s->type = loadInt(value);
  s->points = s->parts = 0;
  s->set = RingSet{nullptr, nullptr, 0, 0};
  s->rings = nullptr;
  s->polygons = 0;
  if (s->type == 1) {
    if (n != 20) return false;
    s->points = 1;
    s->coordinates = value + 4;
    return true;
  }
  if (s->type == 8) {
    if (n < 40) return false;
    s->points = loadInt(value + 36);
    s->coordinates = value + 40;
    return s->points >= 0 && int64_t(n) == 40 + 16 * s->points;
  }
  if (s->type != 3 && s->type != 5) return false;
  if (n < 44) return false;
  s->parts = loadInt(value + 36);
  s->points = loadInt(value + 40);
  if (s->parts < 0 || s->points < 0 || int64_t(n) != 44 + 4 * s->parts + 16 * s->points) return false;
  if ((s->parts == 0) != (s->points == 0)) return false;
  s->coordinates = value + 44 + 4 * s->parts;
  s->set = RingSet{s->coordinates, value + 44, s->parts, s->points};
  // Part k holds the points from its start to the next part's start (the last: to the end).
  int64_t previous = -1;
  for (int64_t k = 0; k < s->parts; ++k) {
    const int64_t start = s->set.start(k);
    if ((k == 0 && start != 0) || start <= previous || start >= s->points) return false;
    previous = start;
  }
  return true;
}

}  // namespace

SpatialText spatialGeoJson(const unsigned char* value, uint32_t n, RowBuffer* buffer, unsigned char** cell) {
  Shape s;
  if (!readShape(value, n, &s)) return SpatialText::Malformed;
  if (leastPosition * s.points > maxTextCount - 1) return SpatialText::TooLong;

  // Polygons: measure every ring, then give each hole its outer ring.
  if (s.type == 5 && s.parts > 0) {
    Ring* rings;
    switch (sortRings(s.set, buffer, &rings, &s.polygons)) {
      case RingsSorted::Done:
        break;
      case RingsSorted::NonFinite:
        return SpatialText::Malformed;
      case RingsSorted::NoMemory:
        return SpatialText::NoMemory;
    }
    s.rings = rings;
  }

  bool bad = false;
  int64_t room = headRoom + positionRoom * s.points + partRoom * s.parts;
  if (room > mostGuessed) {
    Tally tally;
    if (!writeGeometry(tally, s, &bad)) return SpatialText::TooLong;
    const int64_t length = tally.total(tally.at);
    if (length > maxTextCount - 1) return SpatialText::TooLong;
    if (bad) return SpatialText::Malformed;
    room = length + positionRoom;  // past the text, room for the number writers' stores
  }
  unsigned char* block = buffer->alloc(static_cast<int>(2 * room + 4));
  if (!block) return SpatialText::NoMemory;
  unsigned char* units = block + 4;
  Block out{reinterpret_cast<char*>(units + room)};
  const char* const text = out.at;
  writeGeometry(out, s, &bad);
  if (bad) return SpatialText::Malformed;
  *cell = finishCell(units, text, static_cast<int>(out.at - text));
  return SpatialText::Written;
}

// SpatialObj values as GeoJSON geometry text cells.
//
// The text is ASCII. It is written as bytes into the upper half of the cell's block, then widened
// to UTF-16 code units from the block's start: unit i lands on bytes 2i and 2i + 1, below the
// character i + 1 still to be read as long as the text is no longer than the half, which the
// block's size guarantees. The block is sized before a byte is written, from the counts, by the
// most each position, ring and bracket can take.
#include "yxdb/SpatialGeoJson.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "cells/CellImages.h"
#include "host/NumberText.h"
#include "host/RowBuffer.h"

namespace {

inline int32_t loadInt(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline double loadDouble(const unsigned char* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

inline bool isFinite(const unsigned char* p) {
  uint64_t bits;
  std::memcpy(&bits, p, 8);
  return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

// A point's two doubles, both finite.
inline bool finitePoint(const unsigned char* p) { return isFinite(p) && isFinite(p + 8); }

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

inline char* writePosition(char* at, const unsigned char* p) {
  *at++ = '[';
  at = numberText::writeFinitePair(at, loadDouble(p), loadDouble(p + 8));
  *at++ = ']';
  return at;
}

// "[p,p,...]" of the points first to end (exclusive), 16 bytes each; false when a coordinate is
// NaN or infinite (the text is then useless and the caller drops it).
inline char* writePositions(char* at, const unsigned char* points, int64_t first, int64_t end, bool* bad) {
  *at++ = '[';
  bool finite = true;
  for (int64_t i = first; i < end; ++i) {
    const unsigned char* p = points + 16 * i;
    finite &= finitePoint(p);
    if (i > first) *at++ = ',';
    at = writePosition(at, p);
  }
  *at++ = ']';
  if (!finite) *bad = true;
  return at;
}

// A ring: its positions, and its first one again when the last differs from it.
inline char* writeRing(char* at, const unsigned char* points, int64_t first, int64_t end) {
  *at++ = '[';
  for (int64_t i = first; i < end; ++i) {
    if (i > first) *at++ = ',';
    at = writePosition(at, points + 16 * i);
  }
  const unsigned char* head = points + 16 * first;
  const unsigned char* last = points + 16 * (end - 1);
  if (loadDouble(head) != loadDouble(last) || loadDouble(head + 8) != loadDouble(last + 8)) {
    *at++ = ',';
    at = writePosition(at, head);
  }
  *at++ = ']';
  return at;
}

// What the polygon pass learns of each ring: twice its signed area, its bounding box, and the
// chain of its holes (outer rings) or its owner (holes). The area is taken of the coordinates times
// scale, a power of two (1 unless they are so large or so small that products of them would
// overflow or underflow), so that it is area * 2^areaExponent in the ring's own units.
struct Ring {
  double area;
  double minX, minY, maxX, maxY;
  double scale;
  int32_t areaExponent;
  int32_t owner;      // -1: an outer ring
  int32_t firstHole;  // outer rings: first and last hole, -1 when none
  int32_t lastHole;
  int32_t nextHole;   // holes: the next hole of the same owner, -1 at the end
};

// Twice the signed area of the ring's coordinates times scale, the shoelace sum taken relative to
// its first vertex (fewer digits lost on coordinates far from the origin), and its bounding box;
// false when a coordinate is NaN or infinite. Unscaled (scale 1) the loop has no multiplications
// by it: most rings are measured that way only.
template <bool scaled>
inline bool measureRing(const unsigned char* points, int64_t first, int64_t end, double scale, Ring* ring) {
  const unsigned char* p = points + 16 * first;
  if (!finitePoint(p)) return false;
  const double x0 = loadDouble(p), y0 = loadDouble(p + 8);
  const double sx0 = scaled ? x0 * scale : x0, sy0 = scaled ? y0 * scale : y0;
  double minX = x0, maxX = x0, minY = y0, maxY = y0;
  double sum = 0, px = 0, py = 0;  // the previous vertex relative to the first
  bool finite = true;
  for (int64_t i = first + 1; i < end; ++i) {
    p += 16;
    finite &= finitePoint(p);
    const double x = loadDouble(p), y = loadDouble(p + 8);
    minX = x < minX ? x : minX;
    maxX = x > maxX ? x : maxX;
    minY = y < minY ? y : minY;
    maxY = y > maxY ? y : maxY;
    const double dx = (scaled ? x * scale : x) - sx0, dy = (scaled ? y * scale : y) - sy0;
    sum += px * dy - dx * py;
    px = dx;
    py = dy;
  }
  ring->area = sum;
  ring->minX = minX;
  ring->minY = minY;
  ring->maxX = maxX;
  ring->maxY = maxY;
  ring->scale = scaled ? scale : 1;
  ring->areaExponent = 0;
  return finite;
}

// The scale that brings a ring's coordinates below 1 in magnitude, when its area taken unscaled
// is not finite or they are beyond 2^500 (products of them overflow, here or in ringHolds) or
// below 2^-500 (products of them underflow): 1 otherwise, or for a ring of zeros.
inline double ringScale(const Ring& ring) {
  const double a = std::fmax(std::fmax(std::fabs(ring.minX), std::fabs(ring.maxX)),
                             std::fmax(std::fabs(ring.minY), std::fabs(ring.maxY)));
  if (std::isfinite(ring.area) && a <= 0x1p500 && (a >= 0x1p-500 || a == 0)) return 1;
  return std::ldexp(1.0, std::min(-(std::ilogb(a) + 1), 1000));
}

// Whether outer ring a is smaller than outer ring b by absolute area (both areas negative).
inline bool smallerArea(const Ring& a, const Ring& b) {
  if (a.areaExponent == b.areaExponent) return a.area > b.area;
  int ea, eb;
  const double ma = std::frexp(a.area, &ea), mb = std::frexp(b.area, &eb);
  ea += a.areaExponent;
  eb += b.areaExponent;
  return ea != eb ? ea < eb : ma > mb;
}

// Whether the ring of the points first to end (closed by the edge back to its first point) holds
// the point (x, y); a point on its boundary counts as held. Coordinates are taken times scale
// (the ring's, a power of two: the same answer, without overflow).
bool ringHolds(const unsigned char* points, int64_t first, int64_t end, double x, double y, double scale) {
  bool inside = false;
  x *= scale;
  y *= scale;
  const unsigned char* prev = points + 16 * (end - 1);
  for (int64_t i = first; i < end; ++i) {
    const unsigned char* p = points + 16 * i;
    const double xi = loadDouble(p) * scale, yi = loadDouble(p + 8) * scale;
    const double xj = loadDouble(prev) * scale, yj = loadDouble(prev + 8) * scale;
    prev = p;
    const double cross = (xi - xj) * (y - yj) - (yi - yj) * (x - xj);
    if (cross == 0 && (x - xi) * (x - xj) <= 0 && (y - yi) * (y - yj) <= 0) return true;
    if ((yi > y) != (yj > y)) {
      // The edge crosses the horizontal through the point: left or right of it? Crossing the sign
      // of the edge's direction keeps the test free of a division.
      if ((cross > 0) == (yi > yj)) inside = !inside;
    }
  }
  return inside;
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

}  // namespace

SpatialText spatialGeoJson(const unsigned char* value, uint32_t n, RowBuffer* buffer, unsigned char** cell) {
  if (n < 4) return SpatialText::Malformed;
  const int32_t type = loadInt(value);
  int64_t points = 0, parts = 0;
  const unsigned char* coordinates;
  const unsigned char* starts = nullptr;
  if (type == 1) {
    if (n != 20) return SpatialText::Malformed;
    points = 1;
    coordinates = value + 4;
  } else if (type == 8) {
    if (n < 40) return SpatialText::Malformed;
    points = loadInt(value + 36);
    if (points < 0 || int64_t(n) != 40 + 16 * points) return SpatialText::Malformed;
    coordinates = value + 40;
  } else if (type == 3 || type == 5) {
    if (n < 44) return SpatialText::Malformed;
    parts = loadInt(value + 36);
    points = loadInt(value + 40);
    if (parts < 0 || points < 0 || int64_t(n) != 44 + 4 * parts + 16 * points) return SpatialText::Malformed;
    if ((parts == 0) != (points == 0)) return SpatialText::Malformed;
    starts = value + 44;
    coordinates = starts + 4 * parts;
    // Part k holds the points from its start to the next part's start (the last: to the end).
    int64_t previous = -1;
    for (int64_t k = 0; k < parts; ++k) {
      const int64_t start = loadInt(starts + 4 * k);
      if ((k == 0 && start != 0) || start <= previous || start >= points) return SpatialText::Malformed;
      previous = start;
    }
  } else {
    return SpatialText::Malformed;
  }

  const int64_t room = headRoom + positionRoom * points + partRoom * parts;
  if (room > maxTextCount - 1) return SpatialText::TooLong;
  auto partStart = [&](int64_t k) -> int64_t { return k < parts ? loadInt(starts + 4 * k) : points; };

  // Polygons: measure every ring, then give each hole its outer ring.
  Ring* rings = nullptr;
  int64_t polygons = 0;
  if (type == 5 && parts > 0) {
    unsigned char* scratch = buffer->alloc(static_cast<int>(parts * int64_t(sizeof(Ring)) + alignof(Ring)));
    if (!scratch) return SpatialText::NoMemory;
    const uintptr_t address = reinterpret_cast<uintptr_t>(scratch);
    rings = reinterpret_cast<Ring*>((address + alignof(Ring) - 1) & ~uintptr_t(alignof(Ring) - 1));
    for (int64_t k = 0; k < parts; ++k) {
      if (!measureRing<false>(coordinates, partStart(k), partStart(k + 1), 1, &rings[k])) return SpatialText::Malformed;
      const double scale = ringScale(rings[k]);
      if (scale != 1) {
        measureRing<true>(coordinates, partStart(k), partStart(k + 1), scale, &rings[k]);
        rings[k].areaExponent = -2 * std::ilogb(scale);
      }
      rings[k].owner = -1;
      rings[k].firstHole = rings[k].lastHole = rings[k].nextHole = -1;
    }
    for (int64_t k = 0; k < parts; ++k) {
      Ring& hole = rings[k];
      if (hole.area < 0) continue;
      const unsigned char* vertex = coordinates + 16 * partStart(k);
      const double x = loadDouble(vertex), y = loadDouble(vertex + 8);
      int32_t best = -1;
      for (int64_t o = 0; o < parts; ++o) {
        const Ring& outer = rings[o];
        if (outer.area >= 0) continue;
        if (x < outer.minX || x > outer.maxX || y < outer.minY || y > outer.maxY) continue;
        if (best >= 0 && !smallerArea(outer, rings[best])) continue;
        if (ringHolds(coordinates, partStart(o), partStart(o + 1), x, y, outer.scale)) best = static_cast<int32_t>(o);
      }
      if (best < 0) continue;  // a counterclockwise ring of its own
      hole.owner = best;
      if (rings[best].lastHole < 0) rings[best].firstHole = static_cast<int32_t>(k);
      else rings[rings[best].lastHole].nextHole = static_cast<int32_t>(k);
      rings[best].lastHole = static_cast<int32_t>(k);
    }
    for (int64_t k = 0; k < parts; ++k) polygons += rings[k].owner < 0;
  }

  unsigned char* block = buffer->alloc(static_cast<int>(2 * room + 4));
  if (!block) return SpatialText::NoMemory;
  unsigned char* units = block + 4;
  char* const text = reinterpret_cast<char*>(units + room);
  char* at = text;
  bool bad = false;
  if (type == 1 || (type == 8 && points == 1)) {
    at = put(at, "{\"type\":\"Point\",\"coordinates\":");
    bad = !finitePoint(coordinates);
    at = writePosition(at, coordinates);
  } else if (type == 8) {
    at = put(at, "{\"type\":\"MultiPoint\",\"coordinates\":");
    at = writePositions(at, coordinates, 0, points, &bad);
  } else if (type == 3 && parts == 1) {
    at = put(at, "{\"type\":\"LineString\",\"coordinates\":");
    at = writePositions(at, coordinates, 0, points, &bad);
  } else if (type == 3) {
    at = put(at, "{\"type\":\"MultiLineString\",\"coordinates\":[");
    for (int64_t k = 0; k < parts; ++k) {
      if (k > 0) *at++ = ',';
      at = writePositions(at, coordinates, partStart(k), partStart(k + 1), &bad);
    }
    *at++ = ']';
  } else {
    const bool multi = polygons != 1;
    at = multi ? put(at, "{\"type\":\"MultiPolygon\",\"coordinates\":[")
               : put(at, "{\"type\":\"Polygon\",\"coordinates\":");
    bool firstPolygon = true;
    for (int64_t k = 0; k < parts; ++k) {
      if (rings[k].owner >= 0) continue;
      if (!firstPolygon) *at++ = ',';
      firstPolygon = false;
      *at++ = '[';
      at = writeRing(at, coordinates, partStart(k), partStart(k + 1));
      for (int32_t h = rings[k].firstHole; h >= 0; h = rings[h].nextHole) {
        *at++ = ',';
        at = writeRing(at, coordinates, partStart(h), partStart(h + 1));
      }
      *at++ = ']';
    }
    if (multi) *at++ = ']';
  }
  *at++ = '}';
  if (bad) return SpatialText::Malformed;
  *cell = finishCell(units, text, static_cast<int>(at - text));
  return SpatialText::Written;
}

// SpatialObj values as GeoJSON: the geometry object of RFC 7946 (compact, "type" then
// "coordinates", each number in its shortest round-trip form) written as a text cell.
//
// A value is a 32-bit type word and its layout, all little-endian:
//   1  point    x, y                                              20 bytes
//   8  points   bounding box (4 doubles), int32 n, n points       40 + 16n bytes
//   3  lines    bounding box, int32 parts, int32 points, int32 first point of each part, the
//               points                                            44 + 4 parts + 16 points bytes
//   5  polygon  as lines, each part a ring
// Type 1, and 8 with one point, give "Point"; 8 otherwise "MultiPoint"; 3 with one part
// "LineString", otherwise "MultiLineString". Type 5: a clockwise ring (negative signed area, x east,
// y north) is an outer ring; a counterclockwise one (zero area included) is a hole of the smallest
// outer ring, by absolute area, that holds its first vertex (on the boundary counts), or else an
// outer ring of its own that holds no holes. Polygons come in the order of their outer rings, each
// outer ring first, then its holes in stored order; an open ring is closed by repeating its first
// point. One polygon gives "Polygon", several "MultiPolygon". A value without points and parts
// gives the multi type with empty coordinates. Vertices keep their stored order.
#pragma once

#include <cstdint>

class RowBuffer;

enum class SpatialText {
  Written,    // *cell is the geometry's text cell
  Malformed,  // not a geometry: unknown type word, wrong length or counts, parts that do not
              // start at 0 and rise within the points, a NaN or infinite coordinate
  TooLong,    // a geometry whose text would not fit a text cell
  NoMemory,   // the buffer could not grow to hold the text
};

// Writes the geometry of the n bytes of a SpatialObj value into one block of buffer. The bytes are
// read once to write the text (polygons: once more for the rings' areas and bounding boxes, and
// holes' first vertices are tested against outer rings); scratch space comes from the same buffer.
SpatialText spatialGeoJson(const unsigned char* value, uint32_t n, RowBuffer* buffer, unsigned char** cell);

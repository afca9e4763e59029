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
// "LineString", otherwise "MultiLineString". Type 5: the rings sorted into polygons as
// SpatialRings.h says. Polygons come in the order of their outer rings, each outer ring first,
// then its holes in stored order; an open ring is closed by repeating its first point. The rings
// follow the right-hand rule: an outer ring runs counterclockwise, a hole clockwise, each from its
// stored first vertex (a ring stored the other way is written from its last position back to its
// first). One polygon gives "Polygon", several "MultiPolygon". A value without points and parts
// gives the multi type with empty coordinates.
#pragma once

#include <cstdint>

class RowBuffer;

enum class SpatialText {
  Written,    // *cell is the geometry's text cell
  Malformed,  // not a geometry: unknown type word, wrong length or counts, parts that do not
              // start at 0 and rise within the points, a NaN or infinite coordinate
  TooLong,    // a geometry whose text does not fit a text cell
  NoMemory,   // the buffer could not grow to hold the text
};

// Writes the geometry of the n bytes of a SpatialObj value into one block of buffer. The bytes are
// read once to write the text (polygons: once more for the rings' areas and bounding boxes, and
// holes' first vertices are tested against outer rings; values of more than some 300,000 points:
// once more to count the text's characters); scratch space comes from the same buffer.
SpatialText spatialGeoJson(const unsigned char* value, uint32_t n, RowBuffer* buffer, unsigned char** cell);

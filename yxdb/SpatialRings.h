// The rings of a SpatialObj polygon value sorted into polygons: each ring measured (twice its
// signed area, its bounding box), then each hole given its outer ring.
//
// A clockwise ring (negative area, x east, y north) is an outer ring; a counterclockwise one (zero
// area included) is a hole of the smallest outer ring, by absolute area, that holds its first
// vertex (on the boundary counts; of equal areas the first stored), or else an outer ring of its
// own that holds no holes.
//
// Few holes against few points are tested against every outer ring in turn. Otherwise the outer
// rings are ranked by area and kept in a tree of their bounding boxes, each node knowing the
// lowest rank below it: a hole visits the boxes that hold its first vertex lowest rank first and
// stops at the first ring that holds it, and a ring of many vertices is tested through bands of
// its edges (SpatialPointInRing.h). The work is then about linear in the value's size, however
// its rings nest.
#pragma once

#include <cstdint>

#include "host/RowBuffer.h"
#include "yxdb/SpatialBytes.h"

// What the classification learns of each ring. The area is taken of the coordinates times scale,
// a power of two (1 unless they are so large or so small that products of them would overflow or
// underflow), so that it is area * 2^areaExponent in the ring's own units.
struct Ring {
  double area;
  double minX, minY, maxX, maxY;
  double scale;
  int32_t areaExponent;
  int32_t owner;      // -1: the outer ring of a polygon (also a counterclockwise ring of its own)
  int32_t firstHole;  // outer rings: first and last hole, -1 when none
  int32_t lastHole;
  int32_t nextHole;   // holes: the next hole of the same owner, -1 at the end
};

// The parts of a polygon value: parts rings over count points of 16 bytes, ring k from its start
// (a 32-bit word at starts + 4k) to the next one's (the last: to count).
struct RingSet {
  const unsigned char* points;
  const unsigned char* starts;
  int64_t parts;
  int64_t count;

  int64_t start(int64_t k) const { return k < parts ? spatialBytes::loadInt(starts + 4 * k) : count; }
};

enum class RingsSorted {
  Done,
  NonFinite,  // a NaN or infinite coordinate
  NoMemory,   // the buffer could not hold the scratch space
};

// Measures and classifies the rings into a table of set.parts entries taken from buffer (*rings);
// *polygons gets the count of outer rings.
RingsSorted sortRings(const RingSet& set, RowBuffer* buffer, Ring** rings, int64_t* polygons);

// Scratch space of count objects of T from buffer, aligned for T; null when it cannot be had.
template <class T>
T* scratchArray(RowBuffer* buffer, int64_t count) {
  const int64_t bytes = count * int64_t(sizeof(T)) + int64_t(alignof(T));
  if (count < 0 || bytes > 0x7FFFFFFF) return nullptr;
  unsigned char* block = buffer->alloc(static_cast<int>(bytes));
  if (!block) return nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  return reinterpret_cast<T*>((address + alignof(T) - 1) & ~uintptr_t(alignof(T) - 1));
}

// Whether a ring of a polygon value holds a point: the even-odd rule along the horizontal through
// the point, a point on the boundary counting as held.
//
// A ring of few vertices is tested edge by edge. A ring of many gets EdgeBands first: its height
// cut into horizontal bands, each listing the edges whose height meets it, so that a test looks
// only at the edges of the point's band (the others can neither cross the point's horizontal nor
// pass through the point). The bands are as many as keep the lists, added up, within a few times
// the ring's edges. A band lists apart the edges that run through it from below to above: these do
// not cross one another in the band (checked), so they are kept in x order, and a test finds by
// bisection the few that pass near the point. Those farther off lie certainly left or right of it
// (the arithmetic's error is bounded by the ring's coordinates): only the near ones are tested, and
// the ones to the right counted. A comb or a star whose edges all span its height is tested in
// about the logarithm of its edges.
#pragma once

#include <cstdint>

class RowBuffer;

// Coordinates are taken times scale (the ring's, a power of two: the same answer, without overflow).
struct RingPoints {
  const unsigned char* points;  // 16 bytes a point
  int64_t first, end;           // the ring's points; the edge from end - 1 back to first closes it
  double scale;
};

// Tested edge by edge.
bool ringHolds(const RingPoints& ring, double x, double y);

// Rings of at least this many vertices are worth their bands.
const int64_t bandedVertices = 64;

struct EdgeBands {
  double base;     // the lowest scaled y of the ring
  double perBand;  // bands per unit of scaled y
  double window;   // the distance beyond which an edge's side of a point is certain; 0: no bisection
  int32_t bands;   // 0: not built
  // Band b lists the edges that end in it, edges[offsets[b]] to edges[spans[b] - 1], then the ones
  // that run through it, to edges[offsets[b + 1] - 1], in x order when sorted[b].
  const int32_t* offsets;  // bands + 1
  const int32_t* spans;    // bands
  const unsigned char* sorted;  // bands
  const int32_t* edges;    // each the index (from first) of the point an edge ends at
};

// Builds the bands of the ring, whose y run from minY to maxY (unscaled); false when the buffer
// cannot hold them.
bool buildEdgeBands(const RingPoints& ring, double minY, double maxY, RowBuffer* buffer, EdgeBands* bands);

// ringHolds through the bands.
bool bandsHold(const RingPoints& ring, const EdgeBands& bands, double x, double y);

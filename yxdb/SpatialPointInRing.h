// Whether a ring of a polygon value holds a point: the even-odd rule along the horizontal through
// the point, a point on the boundary counting as held.
//
// A ring of few vertices is tested edge by edge. A ring of many gets EdgeBands first: its height
// cut into horizontal bands, and a tree over the bands (each node a run of bands, the root all of
// them). An edge is listed in the bands its two ends lie in and in the fewest nodes that make up
// the bands between, which it runs through from below to above. A test looks at the edges of its
// point's band and of the nodes above that band's leaf: the others can neither cross the point's
// horizontal nor pass through the point. A node's edges do not cross one another within its
// height (checked), so they are kept in x order, and a test finds by bisection the few that pass
// near the point: those farther off lie certainly left or right of it (the arithmetic's error is
// bounded by the ring's coordinates), so only the near ones are tested and the ones to the right
// counted. Circles, stars and combs alike are then tested in about the square of the logarithm of
// their edges, for a few dozen list entries an edge.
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
  int32_t leaves;  // the tree's leaves, a power of two: node 1 the root, node v's children 2v, 2v + 1
  const int32_t* offsets;  // bands + 1: band b's edges are edges[offsets[b]] to edges[offsets[b + 1] - 1]
  const int32_t* edges;    // each the index (from first) of the point an edge ends at
  const int32_t* nodeOffsets;   // 2 leaves + 1, into nodeEdges
  const unsigned char* sorted;  // 2 leaves: whether the node's edges are in x order
  const int32_t* nodeEdges;
};

// Builds the bands of the ring, whose y run from minY to maxY (unscaled); false when the buffer
// cannot hold them.
bool buildEdgeBands(const RingPoints& ring, double minY, double maxY, RowBuffer* buffer, EdgeBands* bands);

// ringHolds through the bands.
bool bandsHold(const RingPoints& ring, const EdgeBands& bands, double x, double y);

// Point-in-ring tests, edge by edge and through bands of edges.
#include "yxdb/SpatialPointInRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "yxdb/SpatialBytes.h"
#include "yxdb/SpatialRings.h"

namespace {

using spatialBytes::loadDouble;

// Whether v lies between a and b, ends included.
inline bool between(double v, double a, double b) { return a <= b ? a <= v && v <= b : b <= v && v <= a; }

// One edge from (xj, yj) to (xi, yi) against the point (x, y): true when the point lies on it;
// otherwise flips inside when the edge crosses the point's horizontal to its right. Crossing the
// sign of the edge's direction keeps the test free of a division.
inline bool edgeTest(double xi, double yi, double xj, double yj, double x, double y, bool* inside) {
  const double cross = (xi - xj) * (y - yj) - (yi - yj) * (x - xj);
  if (cross == 0 && between(x, xi, xj) && between(y, yi, yj)) return true;
  if ((yi > y) != (yj > y) && (cross > 0) == (yi > yj)) *inside = !*inside;
  return false;
}

// The band of the scaled y ys: the same function for the edges' ends and the points tested, rising
// with ys, so that an edge whose height holds ys is listed in ys's band.
inline int32_t bandOf(const EdgeBands& b, double ys) {
  const double t = (ys - b.base) * b.perBand;
  if (!(t >= 1)) return 0;  // NaN too (a height too small for a finite perBand)
  if (t >= b.bands) return b.bands - 1;
  return static_cast<int32_t>(t);
}

// The nodes that make up bands lo to hi, the fewest: f(node) for each.
template <class F>
inline void coverNodes(int32_t leaves, int32_t lo, int32_t hi, F f) {
  for (int32_t l = lo + leaves, r = hi + leaves + 1; l < r; l >>= 1, r >>= 1) {
    if (l & 1) f(l++);
    if (r & 1) f(--r);
  }
}

// f(a, c, e) for each edge e, a and c the bands of its lower and upper end.
template <class F>
inline void eachEdge(const RingPoints& ring, const EdgeBands& b, F f) {
  double prev = loadDouble(ring.points + 16 * (ring.end - 1) + 8) * ring.scale;
  for (int64_t i = ring.first; i < ring.end; ++i) {
    const double y = loadDouble(ring.points + 16 * i + 8) * ring.scale;
    const int32_t a = bandOf(b, prev), c = bandOf(b, y);
    f(std::min(a, c), std::max(a, c), static_cast<int32_t>(i - ring.first));
    prev = y;
  }
}

// The entries of the bands' lists and of the nodes' lists.
void countEntries(const RingPoints& ring, const EdgeBands& b, int64_t* inBands, int64_t* inNodes) {
  int64_t ends = 0, runs = 0;
  eachEdge(ring, b, [&](int32_t a, int32_t c, int32_t) {
    ends += a == c ? 1 : 2;
    coverNodes(b.leaves, a + 1, c - 1, [&](int32_t) { ++runs; });
  });
  *inBands = ends;
  *inNodes = runs;
}

// An edge's two ends, scaled: (xi, yi) the point it ends at, (xj, yj) the one before.
struct Edge {
  double xi, yi, xj, yj;
};

inline Edge edgeAt(const RingPoints& ring, int32_t e) {
  const int64_t i = ring.first + e;
  const int64_t j = i == ring.first ? ring.end - 1 : i - 1;
  const unsigned char* p = ring.points + 16 * i;
  const unsigned char* q = ring.points + 16 * j;
  return Edge{loadDouble(p) * ring.scale, loadDouble(p + 8) * ring.scale, loadDouble(q) * ring.scale,
              loadDouble(q + 8) * ring.scale};
}

// The x at which the edge's line meets the height y (the edge is not horizontal).
inline double crossingX(const Edge& e, double y) { return e.xj + (y - e.yj) * (e.xi - e.xj) / (e.yi - e.yj); }

// With coordinates of magnitude up to M, the crossing x is off by less than 64 eps M (heights a
// little beyond the edge's ends included), and edgeTest's sign is the exact one for a point
// more than 32 eps M off the edge along its horizontal. The window is their bound: 32 eps M and six
// times the first, which the bisection's reasoning takes (see bandsHold).
const double crossingError = 64 * 0x1p-53;
const double windowFactor = 32 * 0x1p-53 + 6 * crossingError;

// A node's edge and its crossing x at the node's middle, for the sort.
struct Keyed {
  double x;
  int32_t edge;
};

// Sorts the n edges of node v by their crossing x at its middle height, and checks that at its
// lower and upper bound (a little beyond, for the rounding of bandOf) no edge is left of one
// before it by more than twice the error: then at every height between, no edge's true crossing
// is left of an earlier one's by more than four times the error. False when the check fails
// (edges that cross within the node's height).
bool sortNode(const RingPoints& ring, const EdgeBands& b, int32_t v, int32_t* edges, int32_t n, double error,
              Keyed* keys) {
  int level = 0;
  while ((v >> (level + 1)) > 0) ++level;
  const int32_t width = b.leaves >> level, lo = (v - (1 << level)) * width;
  const double height = 1 / b.perBand;
  const double middle = b.base + (lo + width / 2.0) * height;
  for (int32_t t = 0; t < n; ++t) keys[t] = Keyed{crossingX(edgeAt(ring, edges[t]), middle), edges[t]};
  std::sort(keys, keys + n, [](const Keyed& l, const Keyed& r) { return l.x < r.x; });
  for (int32_t t = 0; t < n; ++t) edges[t] = keys[t].edge;
  for (const double y : {b.base + (lo - 0x1p-20) * height, b.base + (lo + width + 0x1p-20) * height}) {
    double most = -HUGE_VAL;
    for (int32_t t = 0; t < n; ++t) {
      const double x = crossingX(edgeAt(ring, edges[t]), y);
      if (x < most - 2 * error) return false;
      most = std::max(most, x);
    }
  }
  return true;
}

// Running sums of counts[0] to counts[n - 1] into starts (n + 1) and cursors (n).
void startsOf(const int32_t* counts, int64_t n, int32_t* starts, int32_t* cursors) {
  int32_t at = 0;
  for (int64_t k = 0; k < n; ++k) {
    starts[k] = cursors[k] = at;
    at += counts[k];
  }
  starts[n] = at;
}

}  // namespace

bool ringHolds(const RingPoints& ring, double x, double y) {
  bool inside = false;
  x *= ring.scale;
  y *= ring.scale;
  const unsigned char* prev = ring.points + 16 * (ring.end - 1);
  for (int64_t i = ring.first; i < ring.end; ++i) {
    const unsigned char* p = ring.points + 16 * i;
    const double xi = loadDouble(p) * ring.scale, yi = loadDouble(p + 8) * ring.scale;
    const double xj = loadDouble(prev) * ring.scale, yj = loadDouble(prev + 8) * ring.scale;
    prev = p;
    if (edgeTest(xi, yi, xj, yj, x, y, &inside)) return true;
  }
  return inside;
}

bool buildEdgeBands(const RingPoints& ring, double minY, double maxY, RowBuffer* buffer, EdgeBands* bands) {
  const int64_t n = ring.end - ring.first;
  EdgeBands b;
  b.base = minY * ring.scale;
  const double height = maxY * ring.scale - b.base;
  int64_t count = height > 0 ? n / 2 : 1;
  int64_t inBands, inNodes;
  // Fewer bands while the lists would pass 16 entries an edge and 4 million.
  for (;;) {
    b.bands = static_cast<int32_t>(count);
    b.perBand = height > 0 ? double(count) / height : 0;
    b.leaves = 1;
    while (b.leaves < count) b.leaves *= 2;
    countEntries(ring, b, &inBands, &inNodes);
    if (inBands + inNodes <= 16 * n + (int64_t(1) << 22) || count == 1) break;
    count /= 2;
  }
  const int64_t nodes = 2 * int64_t(b.leaves);
  int32_t* offsets = scratchArray<int32_t>(buffer, count + 1);
  int32_t* edges = scratchArray<int32_t>(buffer, inBands);
  int32_t* nodeOffsets = scratchArray<int32_t>(buffer, nodes + 1);
  unsigned char* sorted = scratchArray<unsigned char>(buffer, nodes);
  int32_t* nodeEdges = scratchArray<int32_t>(buffer, inNodes);
  int32_t* counts = scratchArray<int32_t>(buffer, count + nodes);
  int32_t* cursors = scratchArray<int32_t>(buffer, count + nodes);
  if (!offsets || !edges || !nodeOffsets || !sorted || !nodeEdges || !counts || !cursors) return false;
  // Counts of each band's and node's edges, where their lists start, then the lists.
  std::memset(counts, 0, sizeof(int32_t) * size_t(count + nodes));
  int32_t* nodeCounts = counts + count;
  eachEdge(ring, b, [&](int32_t a, int32_t c, int32_t) {
    ++counts[a];
    if (c != a) ++counts[c];
    coverNodes(b.leaves, a + 1, c - 1, [&](int32_t v) { ++nodeCounts[v]; });
  });
  startsOf(counts, count, offsets, cursors);
  startsOf(nodeCounts, nodes, nodeOffsets, cursors + count);
  int32_t* nodeCursors = cursors + count;
  int32_t widest = 0;
  for (int64_t v = 0; v < nodes; ++v) widest = std::max(widest, nodeCounts[v]);
  eachEdge(ring, b, [&](int32_t a, int32_t c, int32_t e) {
    edges[cursors[a]++] = e;
    if (c != a) edges[cursors[c]++] = e;
    coverNodes(b.leaves, a + 1, c - 1, [&](int32_t v) { nodeEdges[nodeCursors[v]++] = e; });
  });
  // Bisection wants bands that are not thin beside the coordinates (a band's bounds are then sums
  // of few ulps' error) and coordinates whose products neither overflow nor underflow.
  double magnitude = std::max(std::fabs(b.base), std::fabs(b.base + height));
  for (int64_t i = ring.first; i < ring.end; ++i)
    magnitude = std::max(magnitude, std::fabs(loadDouble(ring.points + 16 * i) * ring.scale));
  const bool bisect = count > 1 && magnitude > 0x1p-400 && magnitude < 0x1p400 && height / count >= magnitude * 0x1p-30;
  b.window = bisect ? windowFactor * magnitude : 0;
  Keyed* keys = bisect ? scratchArray<Keyed>(buffer, widest) : nullptr;
  if (bisect && !keys) return false;
  for (int64_t v = 0; v < nodes; ++v) {
    const int32_t size = nodeOffsets[v + 1] - nodeOffsets[v];
    sorted[v] = bisect && size >= 8 &&
                sortNode(ring, b, static_cast<int32_t>(v), nodeEdges + nodeOffsets[v], size,
                         crossingError * magnitude, keys);
  }
  b.offsets = offsets;
  b.edges = edges;
  b.nodeOffsets = nodeOffsets;
  b.sorted = sorted;
  b.nodeEdges = nodeEdges;
  *bands = b;
  return true;
}

namespace {

// The edges of a sorted node, edges[0] to edges[n - 1]: those whose crossing x lies below
// x - window are certainly left of the point (no flip, not on them), those above x + window
// certainly right (one flip each). Bisection finds where the two runs end: the crossing of the last
// edge it finds left is below x - window, and no earlier edge's true crossing lies more than four
// times the error past it, so that these all lie left by more than the error and edgeTest's own
// margin; the same holds on the right. The edges between are tested one by one. True when the
// point lies on one of them.
bool bisectNode(const RingPoints& ring, const int32_t* edges, int32_t n, double window, double x, double y,
                bool* inside) {
  auto firstAbove = [&](double limit, bool orEqual) {
    int32_t lo = 0, hi = n;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const double c = crossingX(edgeAt(ring, edges[mid]), y);
      if (orEqual ? c <= limit : c < limit) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const int32_t a = firstAbove(x - window, false), b = firstAbove(x + window, true);
  const int32_t lo = std::min(a, b), hi = std::max(a, b);
  for (int32_t t = lo; t < hi; ++t) {
    const Edge g = edgeAt(ring, edges[t]);
    if (edgeTest(g.xi, g.yi, g.xj, g.yj, x, y, inside)) return true;
  }
  if ((n - hi) & 1) *inside = !*inside;
  return false;
}

// Every edge of the list, by edgeTest.
bool testEach(const RingPoints& ring, const int32_t* edges, int32_t n, double x, double y, bool* inside) {
  for (int32_t t = 0; t < n; ++t) {
    const Edge g = edgeAt(ring, edges[t]);
    if (edgeTest(g.xi, g.yi, g.xj, g.yj, x, y, inside)) return true;
  }
  return false;
}

}  // namespace

// The point's band, then the nodes from its leaf up to the root.
bool bandsHold(const RingPoints& ring, const EdgeBands& bands, double x, double y) {
  bool inside = false;
  x *= ring.scale;
  y *= ring.scale;
  const int32_t band = bandOf(bands, y);
  const int32_t first = bands.offsets[band];
  if (testEach(ring, bands.edges + first, bands.offsets[band + 1] - first, x, y, &inside)) return true;
  for (int32_t v = band + bands.leaves; v >= 1; v >>= 1) {
    const int32_t* edges = bands.nodeEdges + bands.nodeOffsets[v];
    const int32_t n = bands.nodeOffsets[v + 1] - bands.nodeOffsets[v];
    if (n == 0) continue;
    if (bands.sorted[v] ? bisectNode(ring, edges, n, bands.window, x, y, &inside)
                        : testEach(ring, edges, n, x, y, &inside))
      return true;
  }
  return inside;
}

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

// The bands each edge's height meets, added up.
int64_t listedEdges(const RingPoints& ring, const EdgeBands& b) {
  int64_t total = 0;
  double prev = loadDouble(ring.points + 16 * (ring.end - 1) + 8) * ring.scale;
  for (int64_t i = ring.first; i < ring.end; ++i) {
    const double y = loadDouble(ring.points + 16 * i + 8) * ring.scale;
    const int32_t a = bandOf(b, prev), c = bandOf(b, y);
    total += (a < c ? c - a : a - c) + 1;
    prev = y;
  }
  return total;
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

// A spanning edge and its crossing x at the band's middle, for the sort.
struct Keyed {
  double x;
  int32_t edge;
};

// Sorts the edges that run through band k by their crossing x at its middle, and checks that at its
// lower and upper bound (a little beyond, for the rounding of bandOf) no edge is left of one
// before it by more than twice the error: then at every height between, no edge's true crossing
// is left of an earlier one's by more than four times the error. False when the check fails
// (edges that cross within the band).
bool sortSpanning(const RingPoints& ring, const EdgeBands& b, int32_t k, int32_t* edges, int32_t n, double error,
                  Keyed* keys) {
  const double height = 1 / b.perBand;
  const double middle = b.base + (k + 0.5) * height;
  for (int32_t t = 0; t < n; ++t) keys[t] = Keyed{crossingX(edgeAt(ring, edges[t]), middle), edges[t]};
  std::sort(keys, keys + n, [](const Keyed& l, const Keyed& r) { return l.x < r.x; });
  for (int32_t t = 0; t < n; ++t) edges[t] = keys[t].edge;
  for (const double y : {b.base + (k - 0x1p-20) * height, b.base + (k + 1 + 0x1p-20) * height}) {
    double most = -HUGE_VAL;
    for (int32_t t = 0; t < n; ++t) {
      const double x = crossingX(edgeAt(ring, edges[t]), y);
      if (x < most - 2 * error) return false;
      most = std::max(most, x);
    }
  }
  return true;
}

// Lists each edge in the bands its height meets: in the bands of its ends as ending there, in the
// ones between as running through. ends[k] and runs[k] are band k's next free places.
void fillBands(const RingPoints& ring, const EdgeBands& b, int32_t* ends, int32_t* runs, int32_t* edges) {
  double prev = loadDouble(ring.points + 16 * (ring.end - 1) + 8) * ring.scale;
  for (int64_t i = ring.first; i < ring.end; ++i) {
    const double y = loadDouble(ring.points + 16 * i + 8) * ring.scale;
    int32_t a = bandOf(b, prev), c = bandOf(b, y);
    if (a > c) std::swap(a, c);
    const int32_t e = static_cast<int32_t>(i - ring.first);
    edges[ends[a]++] = e;
    if (c != a) edges[ends[c]++] = e;
    for (int32_t k = a + 1; k < c; ++k) edges[runs[k]++] = e;
    prev = y;
  }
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
  int64_t total;
  // Fewer bands while the lists would pass 16 entries an edge (or 8 and 4 million): long edges are
  // listed in each band they meet.
  const int64_t most = std::min(16 * n, 8 * n + (int64_t(1) << 22));
  for (;;) {
    b.bands = static_cast<int32_t>(count);
    b.perBand = height > 0 ? double(count) / height : 0;
    total = listedEdges(ring, b);
    if (total <= most || count == 1) break;
    count = std::max<int64_t>(1, count * (most / 2) / total);
  }
  int32_t* offsets = scratchArray<int32_t>(buffer, count + 1);
  int32_t* spans = scratchArray<int32_t>(buffer, count);
  int32_t* ends = scratchArray<int32_t>(buffer, count);
  unsigned char* sorted = scratchArray<unsigned char>(buffer, count);
  int32_t* edges = scratchArray<int32_t>(buffer, total);
  if (!offsets || !spans || !ends || !sorted || !edges) return false;
  // Each band's count of edges ending in it (in ends) and running through it (in spans), then the
  // places they start at.
  std::memset(ends, 0, sizeof(int32_t) * size_t(count));
  std::memset(spans, 0, sizeof(int32_t) * size_t(count));
  double prev = loadDouble(ring.points + 16 * (ring.end - 1) + 8) * ring.scale;
  for (int64_t i = ring.first; i < ring.end; ++i) {
    const double y = loadDouble(ring.points + 16 * i + 8) * ring.scale;
    int32_t a = bandOf(b, prev), c = bandOf(b, y);
    if (a > c) std::swap(a, c);
    ++ends[a];
    if (c != a) ++ends[c];
    for (int32_t k = a + 1; k < c; ++k) ++spans[k];
    prev = y;
  }
  int32_t widest = 0, at = 0;
  for (int64_t k = 0; k < count; ++k) {
    const int32_t e = ends[k], r = spans[k];
    widest = std::max(widest, r);
    offsets[k] = at;
    ends[k] = at;
    spans[k] = at + e;
    at += e + r;
  }
  offsets[count] = at;
  int32_t* runs = scratchArray<int32_t>(buffer, count);
  Keyed* keys = scratchArray<Keyed>(buffer, widest);
  if (!runs || !keys) return false;
  std::memcpy(runs, spans, sizeof(int32_t) * size_t(count));
  fillBands(ring, b, ends, runs, edges);
  // Bisection wants bands that are not thin beside the coordinates (a band's bounds are then sums
  // of few ulps' error) and coordinates whose products neither overflow nor underflow.
  double magnitude = std::max(std::fabs(b.base), std::fabs(b.base + height));
  for (int64_t i = ring.first; i < ring.end; ++i)
    magnitude = std::max(magnitude, std::fabs(loadDouble(ring.points + 16 * i) * ring.scale));
  const bool bisect = count > 1 && magnitude > 0x1p-400 && magnitude < 0x1p400 && height / count >= magnitude * 0x1p-30;
  b.window = bisect ? windowFactor * magnitude : 0;
  for (int64_t k = 0; k < count; ++k) {
    const int32_t k32 = static_cast<int32_t>(k);
    const int32_t r = offsets[k + 1] - spans[k];
    sorted[k] = bisect && r >= 8 &&
                sortSpanning(ring, b, k32, edges + spans[k], r, crossingError * magnitude, keys);
  }
  b.offsets = offsets;
  b.spans = spans;
  b.sorted = sorted;
  b.edges = edges;
  *bands = b;
  return true;
}

// The edges that run through a sorted band: those whose crossing x lies below x - window are
// certainly left of the point (no flip, not on them), those above x + window certainly right (one
// flip each). Bisection finds where the two runs end: the crossing of the last edge it finds left
// is below x - window and no earlier edge's true crossing lies more than four times the error past
// it, so that these all lie left by more than the error and edgeTest's own margin; the same holds
// on the right. The edges between are tested one by one.
bool bandsHold(const RingPoints& ring, const EdgeBands& bands, double x, double y) {
  bool inside = false;
  x *= ring.scale;
  y *= ring.scale;
  const int32_t band = bandOf(bands, y);
  const int32_t spans = bands.spans[band], end = bands.offsets[band + 1];
  const bool bisect = bands.sorted[band];
  for (int32_t e = bands.offsets[band]; e < (bisect ? spans : end); ++e) {
    const Edge g = edgeAt(ring, bands.edges[e]);
    if (edgeTest(g.xi, g.yi, g.xj, g.yj, x, y, &inside)) return true;
  }
  if (!bisect) return inside;
  auto firstAbove = [&](double limit, bool orEqual) {
    int32_t lo = spans, hi = end;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const double c = crossingX(edgeAt(ring, bands.edges[mid]), y);
      if (orEqual ? c <= limit : c < limit) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const int32_t a = firstAbove(x - bands.window, false), b = firstAbove(x + bands.window, true);
  const int32_t lo = std::min(a, b), hi = std::max(a, b);
  for (int32_t e = lo; e < hi; ++e) {
    const Edge g = edgeAt(ring, bands.edges[e]);
    if (edgeTest(g.xi, g.yi, g.xj, g.yj, x, y, &inside)) return true;
  }
  if ((end - hi) & 1) inside = !inside;
  return inside;
}

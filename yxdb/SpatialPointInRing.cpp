// Point-in-ring tests, edge by edge and through bands of edges.
#include "yxdb/SpatialPointInRing.h"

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
  // Fewer bands while the lists would pass 8 entries an edge: long edges are listed in each band.
  for (;;) {
    b.bands = static_cast<int32_t>(count);
    b.perBand = height > 0 ? double(count) / height : 0;
    total = listedEdges(ring, b);
    if (total <= 8 * n || count == 1) break;
    count = count * 4 * n / total;
    if (count < 1) count = 1;
  }
  int32_t* offsets = scratchArray<int32_t>(buffer, count + 1);
  int32_t* edges = scratchArray<int32_t>(buffer, total);
  if (!offsets || !edges) return false;
  std::memset(offsets, 0, sizeof(int32_t) * size_t(count + 1));
  // Counts per band, their running sums as each band's end, then each edge put before its bands' ends.
  for (int pass = 0; pass < 2; ++pass) {
    double prev = loadDouble(ring.points + 16 * (ring.end - 1) + 8) * ring.scale;
    for (int64_t i = ring.first; i < ring.end; ++i) {
      const double y = loadDouble(ring.points + 16 * i + 8) * ring.scale;
      int32_t a = bandOf(b, prev), c = bandOf(b, y);
      if (a > c) std::swap(a, c);
      for (int32_t k = a; k <= c; ++k) {
        if (pass == 0) ++offsets[k + 1];
        else edges[--offsets[k + 1]] = static_cast<int32_t>(i - ring.first);
      }
      prev = y;
    }
    if (pass == 0)
      for (int64_t k = 0; k < count; ++k) offsets[k + 1] += offsets[k];
  }
  // Each band's end moved down to its start: shift back by one band.
  for (int64_t k = 0; k < count; ++k) offsets[k] = offsets[k + 1];
  offsets[count] = static_cast<int32_t>(total);
  b.offsets = offsets;
  b.edges = edges;
  *bands = b;
  return true;
}

bool bandsHold(const RingPoints& ring, const EdgeBands& bands, double x, double y) {
  bool inside = false;
  x *= ring.scale;
  y *= ring.scale;
  const int32_t band = bandOf(bands, y);
  for (int32_t e = bands.offsets[band]; e < bands.offsets[band + 1]; ++e) {
    const int64_t i = ring.first + bands.edges[e];
    const int64_t j = i == ring.first ? ring.end - 1 : i - 1;
    const unsigned char* p = ring.points + 16 * i;
    const unsigned char* q = ring.points + 16 * j;
    const double xi = loadDouble(p) * ring.scale, yi = loadDouble(p + 8) * ring.scale;
    const double xj = loadDouble(q) * ring.scale, yj = loadDouble(q + 8) * ring.scale;
    if (edgeTest(xi, yi, xj, yj, x, y, &inside)) return true;
  }
  return inside;
}

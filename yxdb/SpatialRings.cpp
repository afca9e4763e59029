// Polygon rings measured and sorted into polygons: the direct scan for small values, the ranked
// box tree for the others.
#include "yxdb/SpatialRings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "yxdb/SpatialBytes.h"
#include "yxdb/SpatialPointInRing.h"

namespace {

using spatialBytes::finitePoint;
using spatialBytes::loadDouble;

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

inline bool boxHolds(const Ring& r, double x, double y) {
  return x >= r.minX && x <= r.maxX && y >= r.minY && y <= r.maxY;
}

inline RingPoints ringPoints(const RingSet& set, int64_t k, double scale) {
  return RingPoints{set.points, set.start(k), set.start(k + 1), scale};
}

// Hole k joins the end of outer ring o's chain.
inline void addHole(Ring* rings, int32_t o, int32_t k) {
  rings[k].owner = o;
  if (rings[o].lastHole < 0) rings[o].firstHole = k;
  else rings[rings[o].lastHole].nextHole = k;
  rings[o].lastHole = k;
}

// The first vertex of ring k.
inline void firstVertex(const RingSet& set, int64_t k, double* x, double* y) {
  const unsigned char* v = set.points + 16 * set.start(k);
  *x = loadDouble(v);
  *y = loadDouble(v + 8);
}

// Every hole against every outer ring.
void scanOuterRings(const RingSet& set, Ring* rings) {
  for (int64_t k = 0; k < set.parts; ++k) {
    if (rings[k].area < 0) continue;
    double x, y;
    firstVertex(set, k, &x, &y);
    int32_t best = -1;
    for (int64_t o = 0; o < set.parts; ++o) {
      const Ring& outer = rings[o];
      if (outer.area >= 0 || !boxHolds(outer, x, y)) continue;
      if (best >= 0 && !smallerArea(outer, rings[best])) continue;
      if (ringHolds(ringPoints(set, o, outer.scale), x, y)) best = static_cast<int32_t>(o);
    }
    if (best >= 0) addHole(rings, best, static_cast<int32_t>(k));
  }
}

// A node of the box tree: the box around its outer rings' boxes, the lowest of their ranks, and
// either two children or (a leaf) the ranks items[lo] to items[hi - 1].
struct BoxNode {
  double minX, minY, maxX, maxY;
  int32_t minRank;
  int32_t lo, hi;
  int32_t left, right;  // -1 for a leaf
};

const int32_t leafRings = 4;

// The outer rings ranked by area (of equal areas the first stored first), their box tree and the
// bands of their edges, built as a ring is first tested.
struct OuterRings {
  const RingSet* set;
  Ring* rings;
  int32_t* byRank;  // rank -> ring
  int32_t* items;   // ranks, in the tree's order
  BoxNode* nodes;
  int32_t nodeCount;
  EdgeBands* bands;  // by rank
  uint64_t* heap;    // the search's entries: rank << 32, and node + 1 below for a node

  // The node over items[lo] to items[hi - 1], and its subtree; returns its index.
  int32_t build(int32_t lo, int32_t hi) {
    const int32_t index = nodeCount++;
    BoxNode node{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL, hi, lo, hi, -1, -1};
    double cx0 = HUGE_VAL, cx1 = -HUGE_VAL, cy0 = HUGE_VAL, cy1 = -HUGE_VAL;
    for (int32_t t = lo; t < hi; ++t) {
      const Ring& r = rings[byRank[items[t]]];
      node.minX = std::min(node.minX, r.minX);
      node.minY = std::min(node.minY, r.minY);
      node.maxX = std::max(node.maxX, r.maxX);
      node.maxY = std::max(node.maxY, r.maxY);
      node.minRank = std::min(node.minRank, items[t]);
      const double cx = r.minX / 2 + r.maxX / 2, cy = r.minY / 2 + r.maxY / 2;
      cx0 = std::min(cx0, cx), cx1 = std::max(cx1, cx), cy0 = std::min(cy0, cy), cy1 = std::max(cy1, cy);
    }
    if (hi - lo > leafRings) {
      // Split at the median of the boxes' centres along their wider spread.
      const bool alongX = cx1 - cx0 >= cy1 - cy0;
      const int32_t mid = lo + (hi - lo) / 2;
      std::nth_element(items + lo, items + mid, items + hi, [&](int32_t a, int32_t b) {
        const Ring& ra = rings[byRank[a]];
        const Ring& rb = rings[byRank[b]];
        return alongX ? ra.minX / 2 + ra.maxX / 2 < rb.minX / 2 + rb.maxX / 2
                      : ra.minY / 2 + ra.maxY / 2 < rb.minY / 2 + rb.maxY / 2;
      });
      node.left = build(lo, mid);
      node.right = build(mid, hi);
    }
    nodes[index] = node;
    return index;
  }

  // Whether the outer ring of rank r holds (x, y).
  bool holds(int32_t r, double x, double y, RowBuffer* buffer, bool* noMemory) {
    const int32_t o = byRank[r];
    const Ring& ring = rings[o];
    const RingPoints points = ringPoints(*set, o, ring.scale);
    if (points.end - points.first < bandedVertices) return ringHolds(points, x, y);
    if (bands[r].bands == 0 && !buildEdgeBands(points, ring.minY, ring.maxY, buffer, &bands[r])) {
      *noMemory = true;
      return false;
    }
    return bandsHold(points, bands[r], x, y);
  }

  // The ring of the lowest rank whose box and ring hold (x, y), or -1: boxes are visited lowest
  // rank first, from a heap of the nodes and rings met so far.
  int32_t owner(double x, double y, RowBuffer* buffer, bool* noMemory) {
    int64_t size = 0;
    auto push = [&](uint64_t entry) {
      heap[size++] = entry;
      std::push_heap(heap, heap + size, std::greater<uint64_t>());
    };
    auto pushNode = [&](int32_t n) {
      const BoxNode& b = nodes[n];
      if (x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY)
        push(uint64_t(b.minRank) << 32 | uint64_t(n + 1));
    };
    pushNode(0);
    while (size > 0) {
      std::pop_heap(heap, heap + size, std::greater<uint64_t>());
      const uint64_t entry = heap[--size];
      const int32_t rank = static_cast<int32_t>(entry >> 32);
      const int32_t n = static_cast<int32_t>(entry & 0xFFFFFFFFu) - 1;
      if (n < 0) {
        if (holds(rank, x, y, buffer, noMemory)) return byRank[rank];
        if (*noMemory) return -1;
        continue;
      }
      const BoxNode& node = nodes[n];
      if (node.left >= 0) {
        pushNode(node.left);
        pushNode(node.right);
        continue;
      }
      for (int32_t t = node.lo; t < node.hi; ++t)
        if (boxHolds(rings[byRank[items[t]]], x, y)) push(uint64_t(items[t]) << 32);
    }
    return -1;
  }
};

// Each hole through the ranked box tree of the outer rings.
bool searchOuterRings(const RingSet& set, Ring* rings, int64_t outers, RowBuffer* buffer) {
  OuterRings o;
  o.set = &set;
  o.rings = rings;
  o.byRank = scratchArray<int32_t>(buffer, outers);
  o.items = scratchArray<int32_t>(buffer, outers);
  o.nodes = scratchArray<BoxNode>(buffer, 2 * outers);
  o.bands = scratchArray<EdgeBands>(buffer, outers);
  o.heap = scratchArray<uint64_t>(buffer, 3 * outers);
  if (!o.byRank || !o.items || !o.nodes || !o.bands || !o.heap) return false;
  int32_t next = 0;
  for (int64_t k = 0; k < set.parts; ++k)
    if (rings[k].area < 0) o.byRank[next++] = static_cast<int32_t>(k);
  std::sort(o.byRank, o.byRank + outers, [&](int32_t a, int32_t b) {
    return smallerArea(rings[a], rings[b]) || (!smallerArea(rings[b], rings[a]) && a < b);
  });
  for (int32_t r = 0; r < outers; ++r) {
    o.items[r] = r;
    o.bands[r].bands = 0;
  }
  o.nodeCount = 0;
  o.build(0, static_cast<int32_t>(outers));
  bool noMemory = false;
  for (int64_t k = 0; k < set.parts; ++k) {
    if (rings[k].area < 0) continue;
    double x, y;
    firstVertex(set, k, &x, &y);
    const int32_t best = o.owner(x, y, buffer, &noMemory);
    if (noMemory) return false;
    if (best >= 0) addHole(rings, best, static_cast<int32_t>(k));
  }
  return true;
}

}  // namespace

RingsSorted sortRings(const RingSet& set, RowBuffer* buffer, Ring** table, int64_t* polygons) {
  Ring* rings = scratchArray<Ring>(buffer, set.parts);
  if (!rings) return RingsSorted::NoMemory;
  int64_t outers = 0;
  for (int64_t k = 0; k < set.parts; ++k) {
    const int64_t first = set.start(k), end = set.start(k + 1);
    if (!measureRing<false>(set.points, first, end, 1, &rings[k])) return RingsSorted::NonFinite;
    const double scale = ringScale(rings[k]);
    if (scale != 1) {
      measureRing<true>(set.points, first, end, scale, &rings[k]);
      rings[k].areaExponent = -2 * std::ilogb(scale);
    }
    rings[k].owner = -1;
    rings[k].firstHole = rings[k].lastHole = rings[k].nextHole = -1;
    outers += rings[k].area < 0;
  }
  const int64_t holes = set.parts - outers;
  *table = rings;
  *polygons = set.parts;
  if (outers == 0 || holes == 0) return RingsSorted::Done;
  // Few tests of few points: the scan costs less than the tree.
  if (holes * set.count <= 4096) scanOuterRings(set, rings);
  else if (!searchOuterRings(set, rings, outers, buffer)) return RingsSorted::NoMemory;
  for (int64_t k = 0; k < set.parts; ++k) *polygons -= rings[k].owner >= 0;
  return RingsSorted::Done;
}

// SpatialObj value bytes.
#include "tests/support/SpatialValues.h"

namespace {

// The bytes are copied as they lie in memory, so the little-endian order of the format comes from
// the host.
void putInt(QByteArray* b, qint32 v) { b->append(reinterpret_cast<const char*>(&v), 4); }
void putDouble(QByteArray* b, double d) { b->append(reinterpret_cast<const char*>(&d), 8); }

void putPoints(QByteArray* b, const SpatialPath& points) {
  for (const SpatialPoint& p : points) {
    putDouble(b, p.x);
    putDouble(b, p.y);
  }
}

// xmin, ymin, xmax, ymax; zeros for no points.
void putBox(QByteArray* b, const SpatialPath& points) {
  double box[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < points.size(); ++i) {
    const SpatialPoint& p = points[i];
    // The first point sets all four limits. Starting from the zeros instead would leave the
    // minimum at 0 for points such as (5, 5) and (7, 9).
    if (i == 0 || p.x < box[0]) box[0] = p.x;
    if (i == 0 || p.y < box[1]) box[1] = p.y;
    if (i == 0 || p.x > box[2]) box[2] = p.x;
    if (i == 0 || p.y > box[3]) box[3] = p.y;
  }
  for (double d : box) putDouble(b, d);
}

}  // namespace

QByteArray spatialPoint(double x, double y) {
  QByteArray b;
  putInt(&b, 1);
  putDouble(&b, x);
  putDouble(&b, y);
  return b;
}

QByteArray spatialPoints(const SpatialPath& points) {
  QByteArray b;
  putInt(&b, 8);
  putBox(&b, points);
  putInt(&b, qint32(points.size()));
  putPoints(&b, points);
  return b;
}

QByteArray spatialRawShape(int type, qint32 parts, qint32 points, const std::vector<qint32>& starts,
                           const SpatialPath& coordinates) {
  QByteArray b;
  putInt(&b, type);
  putBox(&b, coordinates);
  putInt(&b, parts);
  putInt(&b, points);
  // The starts are written as given, without a check against parts, so the list and the count can
  // be made to disagree.
  for (qint32 s : starts) putInt(&b, s);
  putPoints(&b, coordinates);
  return b;
}

QByteArray spatialShape(int type, const std::vector<SpatialPath>& parts) {
  SpatialPath all;
  std::vector<qint32> starts;
  for (const SpatialPath& part : parts) {
    // The start is taken before the part's points are added. Parts of 9 and 5 points give starts 0
    // and 9 and a total of 14.
    starts.push_back(qint32(all.size()));
    all.insert(all.end(), part.begin(), part.end());
  }
  return spatialRawShape(type, qint32(parts.size()), qint32(all.size()), starts, all);
}

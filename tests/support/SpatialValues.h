// SpatialObj values as a .yxdb file holds them (little-endian): type 1 a point (x, y); type 8
// points (bounding box, count, points); types 3 lines and 5 polygon (bounding box, part count,
// point count, each part's first point, the points). For tests, benchmarks and samples.
#pragma once

#include <QByteArray>
#include <vector>

struct SpatialPoint {
  double x, y;
};
typedef std::vector<SpatialPoint> SpatialPath;

QByteArray spatialPoint(double x, double y);
QByteArray spatialPoints(const SpatialPath& points);
// Type 3 or 5 of these parts, the part starts and box computed from them.
QByteArray spatialShape(int type, const std::vector<SpatialPath>& parts);
// Type, the points' bounding box, then the counts and starts as given and the points: for values
// whose counts lie.
QByteArray spatialRawShape(int type, qint32 parts, qint32 points, const std::vector<qint32>& starts,
                           const SpatialPath& coordinates);

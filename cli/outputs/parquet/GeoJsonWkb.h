// GeoJsonWkb: a GeoJSON geometry object (RFC 7946: Point, MultiPoint, LineString,
// MultiLineString, Polygon, MultiPolygon) as ISO WKB, little-endian, the encoding of GeoParquet's
// WKB columns; and the GeoParquet name of its type ("Polygon", "Point Z").
//
// The object's members come in any order, with any white space; members other than "type" and
// "coordinates" are skipped. Positions have 2 numbers (x, y) or 3 (x, y, z: the WKB type plus
// 1000), the same in the whole geometry. An empty Point ("coordinates": []) is written with NaN
// coordinates, as WKB has no empty point; other empty geometries have a count of 0.
#pragma once

#include <cstddef>
#include <string>

namespace extraio::parquet {

// Appends the WKB of the n bytes of GeoJSON text to wkb and sets *typeName. False with *error
// saying what is wrong (and wkb as it was) when the text is not such a geometry.
bool geoJsonToWkb(const char* text, size_t n, std::string& wkb, std::string* typeName, std::string* error);

}  // namespace extraio::parquet

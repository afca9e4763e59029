// SpatialObj values from GeoJSON geometry text (RFC 7946), the inverse of the reader's GeoJSON
// form. Point gives type 1; MultiPoint type 8; LineString and MultiLineString type 3;
// Polygon and MultiPolygon type 5, each polygon's outer ring first, then its holes.
//
// Rings are accepted in either orientation and written as the format holds them: outer rings
// clockwise (negative signed area, x east, y north), holes counterclockwise, each ring's first
// vertex kept first, so that the reader classifies them as written. Positions must have exactly
// two coordinates; lines need two positions or more, rings four or more with the last equal to
// the first. Members other than "type" and "coordinates" (such as "bbox") are skipped. A
// GeometryCollection, a Feature, or anything else is malformed.
#pragma once

#include "yxdb/RecordBytes.h"

enum class GeoJsonRead {
  Read,       // the value's bytes are in scratch->value
  Malformed,  // not a geometry this reader takes
  NoMemory,
};

// Working memory kept from value to value.
struct SpatialScratch {
  RecordBytes points;  // x, y doubles
  RecordBytes parts;   // int32 first point of each part (ring or line)
  RecordBytes outer;   // polygons: one byte per part, 1 for an outer ring
  RecordBytes value;   // the SpatialObj bytes
};

// Reads the n UTF-16LE units of a text cell.
GeoJsonRead spatialFromGeoJson(const unsigned char* units, int n, SpatialScratch* scratch);

// GeoMetadata: the value of a GeoParquet file's "geo" key-value metadata (version 1.1.0): the
// primary geometry column and, for each WKB geometry column, its encoding and the geometry type
// names seen in it ("Point", "Polygon Z"; sorted, empty when every value was null). The crs
// member is left out, which GeoParquet reads as longitude and latitude on WGS 84 (OGC:CRS84).
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace extraio::parquet {

class GeoMetadata {
 public:
  // A geometry column; the first one added is the primary column.
  void addColumn(const std::string& name);
  // A geometry type name seen in the column (as geoJsonToWkb gives it).
  void noteType(size_t columnIndex, const std::string& typeName) { columns[columnIndex].second.insert(typeName); }
  bool empty() const { return columns.empty(); }
  std::string json() const;

 private:
  std::vector<std::pair<std::string, std::set<std::string>>> columns;
};

// s as a JSON string, quotes included.
std::string jsonString(const std::string& s);

}  // namespace extraio::parquet

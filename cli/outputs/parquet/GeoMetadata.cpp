// GeoMetadata: the "geo" JSON text.
#include "cli/outputs/parquet/GeoMetadata.h"

#include <cstdio>

namespace extraio::parquet {

// Collects geometry columns with the type names seen in each and prints them as one JSON object.
// Columns keep the order they were added in, and the set behind each one drops repeated type
// names.
void GeoMetadata::addColumn(const std::string& name) { columns.emplace_back(name, std::set<std::string>()); }

std::string GeoMetadata::json() const {
  std::string out = "{\"version\":\"1.1.0\",\"primary_column\":";
  out += jsonString(columns.empty() ? std::string() : columns.front().first);
  out += ",\"columns\":{";
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c) out += ',';
    out += jsonString(columns[c].first);
    out += ":{\"encoding\":\"WKB\",\"geometry_types\":[";
    bool first = true;
    for (const std::string& type : columns[c].second) {
      if (!first) out += ',';
      first = false;
      out += jsonString(type);
    }
    out += "]}";
  }
  out += "}}";
  return out;
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace extraio::parquet

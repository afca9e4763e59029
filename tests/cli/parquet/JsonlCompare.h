// JsonlCompare: a Parquet file that extraio wrote, read back with DuckDB, against the JSONL output
// of the same input (--exact --blob --geojson): each column's values as DuckDB gives them, in
// file order, compared with the JSONL values by the column's declared type. Integers and decimals
// compare as exact digits, floats and doubles as the values they are (NaN and the infinities
// included), texts as their UTF-8 bytes, blobs as the reader's hexadecimal text, geometries as the
// WKT of the JSONL's GeoJSON.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/parquet/DuckDbReader.h"

namespace parquet_test {

// The raw text of each top-level value of a JSON object line, in key order.
inline std::vector<std::string> rawValues(const std::string& line) {
  std::vector<std::string> values;
  size_t i = 1;
  while (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i)  // the key
      if (line[i] == '\\') ++i;
    i += 2;  // the closing quote and the colon
    size_t start = i, depth = 0;
    bool inString = false;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      if (inString) {
        if (c == '\\') ++i;
        else if (c == '"') inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    values.push_back(line.substr(start, i - start));
    if (i < line.size() && line[i] == ',') ++i;
  }
  return values;
}

inline QJsonValue decoded(const std::string& raw) {
  return QJsonDocument::fromJson(QByteArray("[") + raw.c_str() + "]").array().at(0);
}

inline std::string shortest(double d) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, d).ptr);
}

// WKT as DuckDB writes it, of a GeoJSON geometry.
inline std::string positions(const QJsonArray& list, int depth) {
  std::string s = "(";
  for (int i = 0; i < list.size(); ++i) {
    if (i) s += ", ";
    if (depth == 0) {
      const QJsonArray p = list[i].toArray();
      for (int k = 0; k < p.size(); ++k) s += (k ? " " : "") + shortest(p[k].toDouble());
    } else {
      s += positions(list[i].toArray(), depth - 1);
    }
  }
  return s + ")";
}

inline std::string wktOf(const QJsonObject& g) {
  const std::string type = g["type"].toString().toStdString();
  const QJsonArray c = g["coordinates"].toArray();
  if (type == "Point") {
    QJsonArray one;  // not QJsonArray{c}: some compilers take that for a copy of c
    one.append(c);
    return c.isEmpty() ? "POINT EMPTY" : "POINT " + positions(one, 0);
  }
  const int depth = type == "MultiPoint" || type == "LineString" ? 0 : type == "Polygon" || type == "MultiLineString" ? 1 : 2;
  std::string name = type == "MultiPoint" ? "MULTIPOINT" : type == "LineString" ? "LINESTRING" : type == "Polygon" ? "POLYGON"
                     : type == "MultiLineString" ? "MULTILINESTRING" : "MULTIPOLYGON";
  return name + " " + positions(c, depth);
}

inline double numberOf(const QJsonValue& v) {
  if (v.isString()) {
    const QString s = v.toString();
    return s == "NaN" ? NAN : s == "Infinity" ? INFINITY : s == "-Infinity" ? -INFINITY : s.toDouble();
  }
  return v.toDouble();
}

inline double duckNumber(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// A decimal's digits without a sign of zero, leading zeros or trailing zeros after the point.
inline std::string canonicalDecimal(std::string s) {
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  while (s.size() > 1 && s[0] == '0' && s[1] != '.') s.erase(0, 1);
  if (s == "0") negative = false;
  return (negative ? "-" : "") + s;
}

inline std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : bytes) h += {digits[c >> 4], digits[c & 15]};
  return h;
}

// Whether DuckDB's text of a value of that type (see the expressions in compareWithJsonl) is the
// JSONL's raw value; *why says how they differ.
inline bool sameValue(const std::string& type, const std::string& duck, const std::string& raw, std::string* why) {
  *why = "parquet " + duck + " / jsonl " + raw;
  if (raw == "null") return duck == "NULL";
  if (duck == "NULL") return false;
  const QJsonValue v = decoded(raw);
  if (type == "BOOLEAN") return duck == (v.toDouble() != 0 ? "true" : "false");
  if (type == "FLOAT" || type == "DOUBLE") {
    const double a = duckNumber(duck), b = numberOf(v);
    if (type == "FLOAT") return (std::isnan(a) && std::isnan(b)) || static_cast<float>(a) == static_cast<float>(b);
    return (std::isnan(a) && std::isnan(b)) || a == b;
  }
  // Exact decimals are JSON numbers of the stored digits (or strings of them), GeoJSON objects.
  const std::string text = v.isString() ? v.toString().toUtf8().toStdString() : raw;
  if (type.rfind("DECIMAL", 0) == 0) return canonicalDecimal(duck) == canonicalDecimal(text);
  if (type == "VARCHAR") return duck == hexOf(text);
  if (type == "BLOB") return "0x" + duck == v.toString().toStdString() || (duck.empty() && v.toString().isEmpty());
  if (type.rfind("GEOMETRY", 0) == 0) return duck == wktOf(v.toObject());
  if (type == "DATE" || type == "TIME" || type == "TIMESTAMP") return duck == v.toString().toStdString();
  return duck == raw;  // whole numbers: the same digits
}

// The columns' names and types as DuckDB describes the file.
inline std::vector<std::pair<std::string, std::string>> describe(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> columns;
  for (const std::string& line : duckRows("DESCRIBE SELECT * FROM read_parquet('" + file + "')")) {
    const size_t bar = line.find('|');
    columns.emplace_back(line.substr(0, bar), line.substr(bar + 1, line.find('|', bar + 1) - bar - 1));
  }
  return columns;
}

// Every value of the file against the JSONL lines; the differences, at most a few per column.
inline std::vector<std::string> compareWithJsonl(const std::string& file, const std::vector<std::string>& jsonl) {
  std::vector<std::string> faults;
  const auto columns = describe(file);
  std::string select;
  for (size_t c = 0; c < columns.size(); ++c) {
    const std::string name = "\"" + columns[c].first + "\"", &type = columns[c].second;
    const std::string e = type == "VARCHAR" ? "hex(encode(" + name + "))" : type == "BLOB" ? "hex(" + name + ")"
                          : type.rfind("GEOMETRY", 0) == 0 ? "ST_AsText(" + name + ")" : "CAST(" + name + " AS VARCHAR)";
    select += (c ? ", " : "") + e;
  }
  const auto rows = duckRows("SELECT " + select + " FROM read_parquet('" + file +
                             "', file_row_number = true) ORDER BY file_row_number");
  if (rows.size() != jsonl.size()) faults.push_back("rows " + std::to_string(rows.size()) + " / " + std::to_string(jsonl.size()));
  std::vector<int> perColumn(columns.size(), 0);
  for (size_t r = 0; r < rows.size() && r < jsonl.size(); ++r) {
    const QStringList cells = QString::fromStdString(rows[r]).split('|');
    const std::vector<std::string> raw = rawValues(jsonl[r]);
    if (static_cast<size_t>(cells.size()) != columns.size() || raw.size() != columns.size()) {
      faults.push_back("row " + std::to_string(r + 1) + ": " + rows[r]);
      continue;
    }
    for (size_t c = 0; c < columns.size(); ++c) {
      std::string why;
      if (sameValue(columns[c].second, cells[static_cast<int>(c)].toStdString(), raw[c], &why) || perColumn[c]++ > 2)
        continue;
      faults.push_back(columns[c].first + " row " + std::to_string(r + 1) + ": " + why);
    }
  }
  return faults;
}

}  // namespace parquet_test

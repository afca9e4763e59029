// GeoJsonWkb: a small JSON reader that keeps the nesting of "coordinates" (the count of each
// array of arrays, in pre-order, and the positions in order) and then writes the WKB that the
// type asks for from it.
#include "cli/outputs/parquet/GeoJsonWkb.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace extraio::parquet {

namespace {

// Converts a GeoJSON geometry to WKB in two passes. Reader moves one cursor through the text and
// fills Coordinates with flat lists of counts and numbers; WkbWriter then takes from both lists in
// the same order. Between the two, geoJsonToWkb matches the nesting found against the type's entry
// in shapes. That check has to wait for the whole object, since "type" may follow "coordinates",
// and has to come before writing, since the writer relies on the counts and numbers fitting the
// type.
struct Coordinates {
  std::vector<uint32_t> counts;  // the size of each array of arrays, in pre-order
  std::vector<double> numbers;   // the positions' numbers in order
  int dims = 0;                  // numbers per position (0 until the first one)
  int depth = -1;                // arrays above a number (-1 until the first position)
  int deepestList = -1;          // the deepest nesting of an array of arrays (0 the outermost)
  bool present = false;          // "coordinates" was there
};

class Reader {
 public:
  Reader(const char* text, size_t n) : at(text), end(text + n) {}

  bool geometry(std::string* type, Coordinates* coordinates) {
    if (!take('{')) return fault("a GeoJSON geometry is an object");
    bool first = true;
    // The closing brace is tried first, which allows an empty object. After a comma a name must
    // follow, so a trailing comma is refused.
    while (!take('}')) {
      if (!first && !take(',')) return fault("',' or '}' expected");
      first = false;
      std::string key;
      if (!string(&key) || !take(':')) return fault("a member name and ':' expected");
      // Members other than these two, such as "bbox", must still be well formed, but their values
      // are dropped.
      bool ok = key == "type" ? string(type) : key == "coordinates" ? coordinatesMember(coordinates) : skipValue(0);
      if (!ok) return fault(problem.empty() ? "a member's value is not JSON" : problem);
    }
    space();
    if (at != end) return fault("text after the geometry object");
    return true;
  }

  std::string problem;

 private:
  bool coordinatesMember(Coordinates* c) {
    // A second one would add its counts and numbers to those of the first.
    if (c->present) return fault("\"coordinates\" given twice");
    c->present = true;
    return array(c);
  }

  void space() {
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r')) ++at;
  }
  bool take(char c) {
    space();
    if (at < end && *at == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool fault(const std::string& text) {
    // The first fault wins. It comes from the innermost call, so the callers' more general
    // messages do not replace it.
    if (problem.empty()) problem = text;
    return false;
  }

  bool string(std::string* out) {
    if (!take('"')) return false;
    out->clear();
    while (at < end && *at != '"') {
      // The backslash is skipped and the next character taken as it is, so an escaped quote does
      // not end the string.
      if (*at == '\\') {  // an escape is kept as written: names of interest have none
        if (++at == end) return false;
      }
      out->push_back(*at++);
    }
    return at < end && *at++ == '"';
  }

  bool number(double* value) {
    space();
    const char* start = at;
    if (at < end && *at == '-') ++at;
    // Gathers characters loosely and leaves the grammar to from_chars, which must use all of them:
    // "1-2" is gathered whole, but parsing stops after the 1 and it is refused.
    while (at < end && ((*at >= '0' && *at <= '9') || *at == '.' || *at == 'e' || *at == 'E' || *at == '+' || *at == '-'))
      ++at;
    if (at == start) return false;
    auto parsed = std::from_chars(start, at, *value);
    return parsed.ec == std::errc() && parsed.ptr == at && std::isfinite(*value);
  }

  // One array of "coordinates" at the given nesting (0 the outermost); depth is set from the
  // first number and must agree everywhere.
  bool array(Coordinates* c, int nesting = 0) {
    // Also bounds the recursion. The deepest type, MultiPolygon, has its positions at nesting 3.
    if (nesting > 4) return fault("coordinates nested too deep");
    if (!take('[')) return fault("coordinates must be arrays");
    space();
    // Anything but a bracket means numbers, so this array is a position. An empty array falls
    // through and is recorded as a list of size 0.
    if (at < end && *at != '[' && *at != ']') return position(c, nesting);
    // The slot is reserved before the children add theirs, which gives pre-order: [[[0,0],[1,0]]]
    // yields counts 1, 2. An index is kept because the vector may reallocate during the recursion.
    size_t slot = c->counts.size();
    c->counts.push_back(0);
    if (nesting > c->deepestList) c->deepestList = nesting;
    while (!take(']')) {
      if (c->counts[slot] && !take(',')) return fault("',' or ']' expected in coordinates");
      if (!array(c, nesting + 1)) return false;
      ++c->counts[slot];
    }
    return true;
  }

  bool position(Coordinates* c, int nesting) {
    int dims = 0;
    do {
      double value;
      if (!number(&value)) return fault("a coordinate must be a finite number");
      c->numbers.push_back(value);
      ++dims;
    } while (take(','));
    if (!take(']')) return fault("']' expected after a position");
    if (dims < 2 || dims > 3) return fault("a position must have 2 or 3 coordinates");
    if (c->dims && c->dims != dims) return fault("positions of 2 and 3 coordinates mixed");
    c->dims = dims;
    // depth counts the position's own array too: 1 for a Point, 3 for a Polygon's ring points, as
    // in shapes.
    if (c->depth > 0 && c->depth != nesting + 1) return fault("coordinates nested unevenly");
    c->depth = nesting + 1;
    return true;
  }

  bool skipValue(int nesting) {
    // Limits the recursion, so deeply nested input ends in a fault instead of exhausting the
    // stack.
    if (nesting > 64) return false;
    space();
    if (at == end) return false;
    char c = *at;
    if (c == '"') {
      std::string ignored;
      return string(&ignored);
    }
    if (c == '{' || c == '[') {
      char close = c == '{' ? '}' : ']';
      ++at;
      bool first = true;
      while (!take(close)) {
        if (!first && !take(',')) return false;
        first = false;
        if (c == '{') {
          std::string key;
          if (!string(&key) || !take(':')) return false;
        }
        if (!skipValue(nesting + 1)) return false;
      }
      return true;
    }
    for (const char* word : {"true", "false", "null"}) {
      size_t length = std::strlen(word);
      if (static_cast<size_t>(end - at) >= length && std::memcmp(at, word, length) == 0) {
        at += length;
        return true;
      }
    }
    double ignored;
    return number(&ignored);
  }

  const char* at;
  const char* end;
};

struct Shape {
  const char* name;
  uint32_t code;
  int depth;  // arrays above a number in "coordinates"
};

// The codes are WKB's geometry types. Each Multi code is its part's code plus 3, which WkbWriter
// relies on.
const Shape shapes[] = {{"Point", 1, 1},      {"LineString", 2, 2},      {"Polygon", 3, 3},
                        {"MultiPoint", 4, 2}, {"MultiLineString", 5, 3}, {"MultiPolygon", 6, 4}};

class WkbWriter {
 public:
  WkbWriter(const Coordinates& c, std::string& out) : c(c), out(out), z(c.dims == 3) {}

  // The geometry of the given code (1 to 6), reading the counts and positions in order.
  void geometry(uint32_t code) {
    header(code);
    if (code == 1) {
      if (c.numbers.empty()) {
        // A WKB point has no count that could be 0, so an empty one is written with NaN
        // coordinates.
        for (int d = 0; d < (z ? 3 : 2); ++d) real(std::nan(""));
      } else {
        position();
      }
      return;
    }
    // Counts come in the order they were read, so a geometry takes its own size before those of
    // its parts.
    uint32_t n = count();
    word(n);
    for (uint32_t i = 0; i < n; ++i) {
      if (code == 2) {
        position();
      } else if (code == 3) {  // a ring
        uint32_t points = count();
        word(points);
        for (uint32_t p = 0; p < points; ++p) position();
      } else if (code == 4) {
        // Each part of a multi-geometry is a complete geometry with its own byte order mark and
        // type, unlike the points of a line or ring.
        header(1);
        position();
      } else {
        // MultiLineString 5 writes LineString 2 parts, MultiPolygon 6 writes Polygon 3 parts.
        geometry(code - 3);
      }
    }
  }

 private:
  uint32_t count() { return nextCount < c.counts.size() ? c.counts[nextCount++] : 0; }
  void header(uint32_t code) {
    out.push_back(1);  // little-endian
    // Three-dimensional types add 1000, so a Polygon Z is 1003.
    word(code + (z ? 1000 : 0));
  }
  void position() {
    for (int d = 0; d < c.dims; ++d) real(c.numbers[nextNumber++]);
  }
  void word(uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>(v >> (8 * b)));
  }
  void real(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>(bits >> (8 * b)));
  }

  const Coordinates& c;
  std::string& out;
  bool z;
  size_t nextCount = 0, nextNumber = 0;
};

}  // namespace

bool geoJsonToWkb(const char* text, size_t n, std::string& wkb, std::string* typeName, std::string* error) {
  Reader reader(text, n);
  std::string type;
  Coordinates coordinates;
  if (!reader.geometry(&type, &coordinates)) {
    *error = reader.problem;
    return false;
  }
  const Shape* shape = nullptr;
  for (const Shape& s : shapes)
    if (type == s.name) shape = &s;
  if (!shape) {
    *error = type.empty() ? "a geometry without a \"type\"" : "geometry type \"" + type + "\" is not supported";
    return false;
  }
  if (!coordinates.present) {
    *error = "a geometry without \"coordinates\"";
    return false;
  }
  // "[]" is recorded as one empty list, which the nesting check below would refuse for a Point.
  // Requiring exactly one list still refuses "[[]]".
  bool emptyPoint = shape->code == 1 && coordinates.depth < 0 && coordinates.counts.size() == 1;
  // Lists may reach nesting depth - 2, just above the positions: 0 and 1 for a Polygon. Without
  // positions depth stays -1, so only the lists are checked, and a Polygon of "[]" passes with no
  // rings.
  if ((coordinates.depth >= 0 && coordinates.depth != shape->depth) ||
      (coordinates.deepestList > shape->depth - 2 && !emptyPoint)) {
    *error = "the coordinates do not nest as a " + type + "'s do";
    return false;
  }
  // With no position read, the number of dimensions is unknown and the geometry counts as
  // two-dimensional.
  if (coordinates.dims == 0) coordinates.dims = 2;
  // Appends to wkb only after all checks have passed, so a refused geometry leaves it unchanged.
  WkbWriter(coordinates, wkb).geometry(shape->code);
  *typeName = std::string(shape->name) + (coordinates.dims == 3 ? " Z" : "");
  return true;
}

}  // namespace extraio::parquet

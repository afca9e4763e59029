// GeoJSON geometry text to SpatialObj bytes. The object is read once for its members (type
// and where coordinates start, other members skipped), then the coordinates once by the shape
// the type gives, into points and part starts; the value is then laid out from them.
#include "yxdb/SpatialFromGeoJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// None marks a type text that names no supported geometry; readMembers turns it into a failure, so
// the switch in spatialFromGeoJson sees it only as a formality.
enum class Shape { None, Point, MultiPoint, LineString, MultiLineString, Polygon, MultiPolygon };

const int deepest = 64;  // nesting of skipped member values

// Cursor over n UTF-16LE units, with `at` counted in units, not bytes. A method that returns false
// may leave `at` and the scratch part-way, so a failure ends the whole read; noMemory tells a
// failed reserve apart from bad text.
struct Parser {
  const unsigned char* units;
  int n;
  int at;
  SpatialScratch* s;
  bool noMemory;

  // Gives 0 past the end, but a 0 unit can also stand in the text, so callers that must tell the
  // two apart test `at` against n as well.
  unsigned peek() const { return at < n ? unsigned(units[2 * at] | (units[2 * at + 1] << 8)) : 0u; }
  void blanks() {
    for (unsigned c = peek(); at < n && (c == ' ' || c == '\t' || c == '\n' || c == '\r'); c = peek()) ++at;
  }
  // On a mismatch only blanks are consumed, which lets the list loops try ',' first and then the
  // closing bracket at the same place.
  bool take(unsigned c) {
    blanks();
    if (at >= n || peek() != c) return false;
    ++at;
    return true;
  }

  // A string; *begin and *end bound its raw units (escapes not decoded).
  bool string(int* begin, int* end) {
    if (!take('"')) return false;
    *begin = at;
    while (at < n) {
      const unsigned c = peek();
      if (c == '"') {
        *end = at++;
        return true;
      }
      // JSON allows no raw control characters inside a string.
      if (c < 0x20) return false;
      // An escape is stepped over as two units, so the quote in \" does not end the string. A
      // backslash as the last unit moves `at` past n, which ends the loop and fails.
      at += c == '\\' ? 2 : 1;
    }
    return false;
  }
  // Reads units without checking them against n, so the caller must pass a range inside the text.
  // `text` must be ASCII, as each high byte has to be 0.
  bool rawEquals(int begin, int end, const char* text) const {
    const int length = int(std::strlen(text));
    if (end - begin != length) return false;
    for (int i = 0; i < length; ++i)
      if (units[2 * (begin + i)] != text[i] || units[2 * (begin + i) + 1] != 0) return false;
    return true;
  }

  // The text of a JSON number into text (room for 400 characters); false when it is none.
  bool numberText(char* text, int* length) {
    blanks();
    int count = 0;
    // A number longer than 400 characters is cut here; its remaining digits then stand where a
    // separator or bracket is expected, and the read fails.
    while (at < n && count < 400) {
      const unsigned c = peek();
      if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) break;
      text[count++] = char(c);
      ++at;
    }
    *length = count;
    return count > 0 && jsonNumber(text, count);
  }

  // A JSON number, which must be finite as a double.
  bool number(double* out) {
    char text[400];
    int length = 0;
    if (!numberText(text, &length)) return false;
    // The grammar was checked beforehand because from_chars also takes forms JSON forbids, such as
    // "01" or "1.". A number like 1e999 passes the grammar and is refused here by the error code.
    const std::from_chars_result r = std::from_chars(text, text + length, *out);
    return r.ec == std::errc() && r.ptr == text + length && std::isfinite(*out);
  }
  // Needs length of at least 1, since t[0] is read at once. "-0.5e+3" passes; "-", "01", "1." and
  // "1e+" fail.
  static bool jsonNumber(const char* t, int length) {
    int i = t[0] == '-' ? 1 : 0;
    if (i >= length || t[i] < '0' || t[i] > '9') return false;
    if (t[i] == '0' && i + 1 < length && t[i + 1] >= '0' && t[i + 1] <= '9') return false;
    while (i < length && t[i] >= '0' && t[i] <= '9') ++i;
    if (i < length && t[i] == '.') {
      const int point = ++i;
      while (i < length && t[i] >= '0' && t[i] <= '9') ++i;
      if (i == point) return false;
    }
    if (i < length && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < length && (t[i] == '+' || t[i] == '-')) ++i;
      const int digits = i;
      while (i < length && t[i] >= '0' && t[i] <= '9') ++i;
      if (i == digits) return false;
    }
    return i == length;
  }

  bool word(const char* w) {
    blanks();
    const int length = int(std::strlen(w));
    // The length test comes first because rawEquals would otherwise read past the end.
    if (n - at < length || !rawEquals(at, at + length, w)) return false;
    at += length;
    return true;
  }

  // Any JSON value, skipped.
  bool skipValue(int depth) {
    // Bounds the recursion, and so the stack, on hostile or odd nesting: the outermost value has
    // depth 0, and a value at depth 65 fails.
    if (depth > deepest) return false;
    blanks();
    const unsigned c = peek();
    int b, e;
    if (c == '"') return string(&b, &e);
    if (c == '{' || c == '[') {
      const unsigned close = c == '{' ? '}' : ']';
      ++at;
      if (take(close)) return true;
      // A comma must be followed by another value, so "[1,]" fails: the ']' reaches numberText,
      // which finds no characters.
      do {
        if (c == '{' && !(string(&b, &e) && take(':'))) return false;
        if (!skipValue(depth + 1)) return false;
      } while (take(','));
      return take(close);
    }
    if (c == 't') return word("true");
    if (c == 'f') return word("false");
    if (c == 'n') return word("null");
    // Any JSON number, also one beyond the double range.
    char text[400];
    int length = 0;
    return numberText(text, &length);
  }

  // The size grows only after both doubles are stored, so points.size is a multiple of 16 at all
  // times.
  bool addPoint(double x, double y) {
    if (!s->points.reserve(16)) return noMemory = true, false;
    std::memcpy(s->points.data + s->points.size, &x, 8);
    std::memcpy(s->points.data + s->points.size + 8, &y, 8);
    s->points.size += 16;
    return true;
  }
  // Fits 32 bits: a position takes at least five units, "[0,0]", and the text length is itself an
  // int.
  int32_t pointCount() const { return int32_t(s->points.size / 16); }
  // Must run before the part's positions are read, as it stores the current point count as the
  // part's start. Rings of 5 and 4 points give starts 0 and 5.
  bool addPart() {
    if (!s->parts.reserve(4)) return noMemory = true, false;
    const int32_t first = pointCount();
    std::memcpy(s->parts.data + s->parts.size, &first, 4);
    s->parts.size += 4;
    return true;
  }

  // The ']' straight after the second number is what refuses a position with a third coordinate.
  bool position() {
    double x, y;
    return take('[') && number(&x) && take(',') && number(&y) && take(']') && addPoint(x, y);
  }
  // "[p, ...]" with at least `least` positions.
  bool positions(int least) {
    if (!take('[')) return false;
    int count = 0;
    if (!take(']')) {
      do {
        if (!position()) return false;
        ++count;
      } while (take(','));
      if (!take(']')) return false;
    }
    return count >= least;
  }
  // "[[p, ...], ...]": each a part of at least `least` positions.
  bool paths(int least, bool rings) {
    // An empty list succeeds without adding a part; callers that need a part compare the part
    // count themselves.
    if (!take('[')) return false;
    if (take(']')) return true;
    do {
      if (pointCount() >= INT32_MAX / 2 || !addPart()) return false;
      if (!positions(least)) return false;
      if (rings && !closedRing()) return false;
    } while (take(','));
    return take(']');
  }
  // Looks at the part added last, which must already hold a point; paths calls it after
  // positions(4) has succeeded. Comparing as doubles rather than bytes lets -0 match 0.
  bool closedRing() const {
    const unsigned char* last = s->points.data + s->points.size - 16;
    int32_t first;
    std::memcpy(&first, s->parts.data + s->parts.size - 4, 4);
    const unsigned char* head = s->points.data + 16 * size_t(first);
    return load(head) == load(last) && load(head + 8) == load(last + 8);
  }
  static double load(const unsigned char* p) {
    double d;
    std::memcpy(&d, p, 8);
    return d;
  }
};

// The -1 also serves to detect a second "coordinates" member.
struct Members {
  Shape shape = Shape::None;
  int coordinates = -1;  // where the coordinates value starts
};

// The match is exact and case-sensitive; other names, "GeometryCollection" among them, give None.
Shape shapeOf(const Parser& p, int b, int e) {
  if (p.rawEquals(b, e, "Point")) return Shape::Point;
  if (p.rawEquals(b, e, "MultiPoint")) return Shape::MultiPoint;
  if (p.rawEquals(b, e, "LineString")) return Shape::LineString;
  if (p.rawEquals(b, e, "MultiLineString")) return Shape::MultiLineString;
  if (p.rawEquals(b, e, "Polygon")) return Shape::Polygon;
  if (p.rawEquals(b, e, "MultiPolygon")) return Shape::MultiPolygon;
  return Shape::None;
}

// The object's members: its type, and where its coordinates start; nothing may follow it.
bool readMembers(Parser& p, Members* m) {
  bool typed = false;
  if (!p.take('{')) return false;
  do {
    int b, e;
    if (!p.string(&b, &e) || !p.take(':')) return false;
    if (p.rawEquals(b, e, "type")) {
      int tb, te;
      if (typed || !p.string(&tb, &te)) return false;
      typed = true;
      m->shape = shapeOf(p, tb, te);
    } else if (p.rawEquals(b, e, "coordinates")) {
      if (m->coordinates >= 0) return false;
      p.blanks();
      // Only the place is kept, because "type" may come after the coordinates and the shape must
      // be known to read them. Skipping the value still proves it well-formed JSON.
      m->coordinates = p.at;
      if (!p.skipValue(0)) return false;
    } else if (!p.skipValue(0)) {
      return false;
    }
  } while (p.take(','));
  if (!p.take('}')) return false;
  p.blanks();
  return p.at == p.n && m->shape != Shape::None && m->coordinates >= 0;
}

// Twice the signed area of ring [first, end), relative to its first vertex.
double ringArea(const unsigned char* points, int32_t first, int32_t end) {
  // Working relative to the first vertex keeps precision for small rings far from the origin, and
  // makes the edges that touch that vertex contribute nothing, so the loop skips them. The unit
  // square (0,0) (1,0) (1,1) (0,1) (0,0) sums 1 + 1 + 0 = 2, positive for counterclockwise.
  const double x0 = Parser::load(points + 16 * size_t(first)), y0 = Parser::load(points + 16 * size_t(first) + 8);
  double sum = 0;
  for (int32_t i = first + 1; i + 1 < end; ++i) {
    const double ax = Parser::load(points + 16 * size_t(i)) - x0, ay = Parser::load(points + 16 * size_t(i) + 8) - y0;
    const double bx = Parser::load(points + 16 * size_t(i + 1)) - x0,
                 by = Parser::load(points + 16 * size_t(i + 1) + 8) - y0;
    sum += ax * by - bx * ay;
  }
  return sum;
}

// Reverses the ring's vertices between its first and its closing one, so that it keeps its start.
void reverseRing(unsigned char* points, int32_t first, int32_t end) {
  // With first 0 and end 5, vertices 1 and 3 swap, 2 stays, and the equal ends 0 and 4 are left
  // alone, so the ring remains closed.
  for (int32_t i = first + 1, j = end - 2; i < j; ++i, --j) {
    unsigned char t[16];
    std::memcpy(t, points + 16 * size_t(i), 16);
    std::memcpy(points + 16 * size_t(i), points + 16 * size_t(j), 16);
    std::memcpy(points + 16 * size_t(j), t, 16);
  }
}

// Outer rings (the first of each polygon) clockwise, holes counterclockwise.
void orientRings(SpatialScratch* s, const unsigned char* outerFlags) {
  // outerFlags must hold one byte for each of these parts.
  const int32_t parts = int32_t(s->parts.size / 4);
  const int32_t points = int32_t(s->points.size / 16);
  for (int32_t k = 0; k < parts; ++k) {
    // A part ends where the next one starts; the last ends at the total point count.
    int32_t first, end = points;
    std::memcpy(&first, s->parts.data + 4 * size_t(k), 4);
    if (k + 1 < parts) std::memcpy(&end, s->parts.data + 4 * size_t(k + 1), 4);
    const double area = ringArea(s->points.data, first, end);
    const bool outer = outerFlags[k] != 0;
    // A ring of zero area has no direction and stays as it was read.
    if ((outer && area > 0) || (!outer && area < 0)) reverseRing(s->points.data, first, end);
  }
}

void putInt(unsigned char*& at, int32_t v) {
  std::memcpy(at, &v, 4);
  at += 4;
}

void putDouble(unsigned char*& at, double d) {
  std::memcpy(at, &d, 8);
  at += 8;
}

// type, bounding box, [parts, points, starts | count], points.
bool layOut(SpatialScratch* s, int32_t type) {
  const int32_t points = int32_t(s->points.size / 16);
  const int32_t parts = int32_t(s->parts.size / 4);
  // The fixed bytes are 4 for the type, 32 for the box and 4 for each count. A polygon of one ring
  // with 5 points takes 44 + 4 + 80 = 128 bytes. This sum must match what is written below, which
  // has no bounds checks of its own.
  const size_t size = type == 1 ? 20 : type == 8 ? 40 + 16 * size_t(points) : 44 + 4 * size_t(parts) + 16 * size_t(points);
  s->value.size = 0;
  if (!s->value.reserve(size)) return false;
  unsigned char* at = s->value.data;
  putInt(at, type);
  if (type != 1) {
    // Stays all zero for a value without points; otherwise the first point sets all four bounds,
    // in the order least x, least y, greatest x, greatest y.
    double box[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < points; ++i) {
      const double x = Parser::load(s->points.data + 16 * size_t(i)), y = Parser::load(s->points.data + 16 * size_t(i) + 8);
      if (i == 0 || x < box[0]) box[0] = x;
      if (i == 0 || y < box[1]) box[1] = y;
      if (i == 0 || x > box[2]) box[2] = x;
      if (i == 0 || y > box[3]) box[3] = y;
    }
    for (double d : box) putDouble(at, d);
    if (type == 8) {
      putInt(at, points);
    } else {
      putInt(at, parts);
      putInt(at, points);
      std::memcpy(at, s->parts.data, 4 * size_t(parts));
      at += 4 * size_t(parts);
    }
  }
  std::memcpy(at, s->points.data, 16 * size_t(points));
  s->value.size = size;
  return true;
}

}  // namespace

GeoJsonRead spatialFromGeoJson(const unsigned char* units, int n, SpatialScratch* scratch) {
  Parser p = {units, n, 0, scratch, false};
  // The scratch is reused between values, so the old points and parts are dropped while their
  // buffers stay.
  scratch->points.size = scratch->parts.size = 0;
  Members m;
  if (!readMembers(p, &m)) return GeoJsonRead::Malformed;
  // Second pass: back to the recorded place, now that the shape is known.
  p.at = m.coordinates;
  bool ok = false;
  // The default serves both polygon cases; the others set their own type.
  int32_t type = 5;
  RecordBytes& outer = scratch->outer;
  outer.size = 0;
  switch (m.shape) {
    case Shape::Point: ok = p.position(); type = 1; break;
    case Shape::MultiPoint: ok = p.positions(0); type = 8; break;
    // A single line is stored as one part starting at point 0, so the part is added before its
    // positions are read.
    case Shape::LineString: ok = p.addPart() && p.positions(2); type = 3; break;
    case Shape::MultiLineString: ok = p.paths(2, false); type = 3; break;
    case Shape::Polygon:
      ok = p.paths(4, true);
      // An empty polygon has no parts and needs no flags; otherwise the first ring is the outer
      // one and the rest are holes.
      if (ok && scratch->parts.size && outer.reserve(scratch->parts.size / 4)) {
        std::memset(outer.data, 0, scratch->parts.size / 4);
        outer.data[0] = 1;
      } else if (ok && scratch->parts.size) {
        return GeoJsonRead::NoMemory;
      }
      break;
    case Shape::MultiPolygon:
      ok = p.take('[');
      if (ok && !p.take(']')) {
        do {
          const size_t before = scratch->parts.size / 4;
          // A polygon without rings is refused inside a MultiPolygon, though an empty MultiPolygon
          // is accepted: it would leave no part to flag as outer.
          ok = p.paths(4, true) && scratch->parts.size / 4 > before;
          if (!ok) break;
          const size_t added = scratch->parts.size / 4 - before;
          if (!outer.reserve(added)) return GeoJsonRead::NoMemory;
          // Flags are appended polygon by polygon in step with the parts. Polygons of 2 rings and
          // 1 ring give 1, 0, 1.
          std::memset(outer.data + outer.size, 0, added);
          outer.data[outer.size] = 1;
          outer.size += added;
        } while (p.take(','));
        ok = ok && p.take(']');
      }
      break;
    case Shape::None: break;
  }
  // Tested before ok, because a failed reserve also makes the shape readers return false and would
  // otherwise be reported as malformed text.
  if (p.noMemory) return GeoJsonRead::NoMemory;
  if (!ok) return GeoJsonRead::Malformed;
  // The coordinates value was checked as JSON by the first pass; its end is the shape's end.
  if (m.shape == Shape::Point && scratch->points.size != 16) return GeoJsonRead::Malformed;
  // The rings are turned in place before layOut copies the points; the part starts stay valid
  // because each ring keeps its range.
  if (type == 5 && scratch->parts.size) orientRings(scratch, outer.data);
  return layOut(scratch, type) ? GeoJsonRead::Read : GeoJsonRead::NoMemory;
}

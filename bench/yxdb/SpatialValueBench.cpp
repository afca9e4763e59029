// Single large SpatialObj values turned into GeoJSON text by the writer itself (spatialGeoJson on
// the value's bytes, as ReadAlteryx calls it), one value per iteration:
//
//   map_10MB            45,000 clockwise squares in a grid, each with two counterclockwise
//                       triangles as holes (90,000 holes against 45,000 outer rings)
//   lone_points_10MB    500,000 rings of one point and no outer ring at all
//   nested_6MB          one clockwise ring of 150,000 vertices holding 105,000 holes of one point,
//                       inside 25,000 nested triangles that all hold them too (every hole's first
//                       vertex lies in 25,001 boxes)
//   star_4MB            one clockwise star of 150,000 vertices (edges that run through much of
//                       its height) and 105,000 holes of one point within it
//   ring_10MB           one ring of 625,000 vertices and no hole (its text is counted first)
//   ring_5.2M_vertices  one ring of 5.2 million vertices, 83 MB: 52 characters a position would
//                       pass a text cell's limit, its text takes half of it
//
// Each reports the value's size, the time for one value (target: under a second for 10 MB) and
// the text's length.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "host/CellReader.h"
#include "host/RowBuffer.h"
#include "tests/support/SpatialValues.h"
#include "yxdb/SpatialGeoJson.h"

namespace {

SpatialPath square(double x0, double y0, double x1, double y1) {  // clockwise
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

QByteArray mapValue() {
  std::vector<SpatialPath> rings;
  for (int i = 0; i < 45000; ++i) {
    const double x = (i % 300) * 10.0 + 0.125, y = (i / 300) * 10.0 + 0.25;
    rings.push_back(square(x, y, x + 8, y + 8));
    rings.push_back({{x + 1, y + 1}, {x + 3, y + 1}, {x + 2, y + 3}, {x + 1, y + 1}});
    rings.push_back({{x + 5, y + 5}, {x + 7, y + 5}, {x + 6, y + 7}, {x + 5, y + 5}});
  }
  return spatialShape(5, rings);
}

QByteArray lonePointsValue() {
  std::vector<SpatialPath> rings;
  std::mt19937 random(1);
  std::uniform_real_distribution<double> unit(0, 1000);
  for (int i = 0; i < 500000; ++i) rings.push_back({{unit(random), unit(random)}});
  return spatialShape(5, rings);
}

// Clockwise, open, the coordinates of six decimals.
SpatialPath circle(int vertices, double radius) {
  SpatialPath ring;
  for (int i = 0; i < vertices; ++i) {
    const double a = -2 * M_PI * i / vertices;
    ring.push_back({std::round(radius * std::cos(a) * 1e6) / 1e6, std::round(radius * std::sin(a) * 1e6) / 1e6});
  }
  return ring;
}

// 105,000 rings of one point, spread evenly within radius 990.
void addHoles(std::vector<SpatialPath>* rings, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int h = 0; h < 105000; ++h) {
    const double a = 2 * M_PI * unit(random), r = 990 * std::sqrt(unit(random));
    rings->push_back({{r * std::cos(a), r * std::sin(a)}});
  }
}

QByteArray nestedValue() {
  std::vector<SpatialPath> rings;
  for (int t = 0; t < 25000; ++t) {
    const double r = 2 * (1200 + t);
    rings.push_back({{0, r}, {r * 0.8660254037844386, -r / 2}, {-r * 0.8660254037844386, -r / 2}, {0, r}});
  }
  rings.insert(rings.begin() + 12500, circle(150000, 1000));
  addHoles(&rings, 2);
  return spatialShape(5, rings);
}

// A star of 150,000 vertices, every other one at radius 300 and 1000, and 105,000 holes of one
// point anywhere within radius 990 (in its core, between its spikes, or in none of it).
QByteArray starValue() {
  SpatialPath ring;
  for (int i = 0; i < 150000; ++i) {
    const double a = -2 * M_PI * i / 150000, r = i % 2 ? 1000 : 300;
    ring.push_back({r * std::cos(a), r * std::sin(a)});
  }
  std::vector<SpatialPath> rings{ring};
  addHoles(&rings, 3);
  return spatialShape(5, rings);
}

QByteArray ringValue(int vertices) { return spatialShape(5, {circle(vertices, 1000)}); }

void BM_Value(benchmark::State& state, QByteArray (*make)()) {
  const QByteArray value = make();
  RowBuffer buffer(65536);
  long long units = 0;
  for (auto _ : state) {
    buffer.reset();
    unsigned char* cell = nullptr;
    const SpatialText result = spatialGeoJson(reinterpret_cast<const unsigned char*>(value.constData()),
                                              static_cast<uint32_t>(value.size()), &buffer, &cell);
    if (result != SpatialText::Written) {
      state.SkipWithError("the value was not written");
      return;
    }
    units = readTextCount(cell);
    benchmark::DoNotOptimize(cell);
  }
  state.counters["value_MB"] = double(value.size()) / 1e6;
  state.counters["text_M_chars"] = double(units) / 1e6;
  state.counters["MB_per_s"] =
      benchmark::Counter(double(value.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const struct {
    const char* name;
    QByteArray (*make)();
  } values[] = {
      {"SpatialValue/map_10MB", mapValue},
      {"SpatialValue/lone_points_10MB", lonePointsValue},
      {"SpatialValue/nested_6MB", nestedValue},
      {"SpatialValue/star_4MB", starValue},
      {"SpatialValue/ring_10MB", [] { return ringValue(625000); }},
      {"SpatialValue/ring_5.2M_vertices", [] { return ringValue(5200000); }},
  };
  for (const auto& v : values)
    benchmark::RegisterBenchmark(v.name, BM_Value, v.make)->Unit(benchmark::kMillisecond)->Iterations(3);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

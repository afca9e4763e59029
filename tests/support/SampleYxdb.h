// Sample .yxdb contents: the all-types sample of `make run` and the benchmark files, built with
// YxdbWriter from a fixed pseudo-random sequence, so every run writes the same bytes.
#pragma once

#include "tests/support/YxdbWriter.h"

// All 17 field types, a few missing values per column, short and long variable values (both
// header forms), non-ASCII text. Compressed, 64 KiB blocks.
YxdbWriter sampleAllTypes(int rows);

// Mixed types as real tables carry them: Int32, Int64, Double, FixedDecimal, String, V_String,
// V_WString, Date, DateTime, Bool. Compressed, 256 KiB blocks.
YxdbWriter sampleMixed(qint64 rows);

// Numbers only: Int32, Int64, Double, Bool, Byte. Compressed, 256 KiB blocks.
YxdbWriter sampleNumbers(qint64 rows);

// Measurements: Id (Int32), Reading (Float: up to five significant digits), Value (Double: full
// precision), Big (Int64 over the whole 64-bit range, most beyond 2^53). Compressed, 256 KiB
// blocks.
YxdbWriter sampleMeasures(qint64 rows);

// Polygons as maps hold them: Id (Int32) and Shape (SpatialObj), each shape one clockwise ring of
// 8 to 64 vertices around a point in North America, every fourth with a counterclockwise hole,
// every tenth with a second polygon beside it. Coordinates rounded to `decimals` places (as GIS
// exports hold them), or in full double precision when decimals is negative. Compressed, 256 KiB
// blocks.
YxdbWriter samplePolygons(qint64 rows, int decimals);

// Texts only: String, V_String and V_WString, short and long, non-ASCII, with quotes and commas,
// some empty and missing. Compressed, 256 KiB blocks.
YxdbWriter sampleTexts(qint64 rows);

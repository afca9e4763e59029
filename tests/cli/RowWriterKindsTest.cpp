// RowWriter with a file's field kinds, called directly: Float columns written as the 32-bit float
// they hold, Double columns left as doubles, exact Int64 texts as JSON numbers, and kinds that do
// not fit the row left unused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cli/module/FieldKinds.h"
#include "cli/outputs/OutputBuffer.h"
#include "cli/outputs/RowWriter.h"
#include "host/OneRow.h"

namespace {

using extraio::FieldKinds;
using extraio::FieldType;
using extraio::OutputFormat;

// One column's cell: a number (double bits), or a text of ASCII characters, or missing.
struct Cell {
  // Decides which member below written() reads: number for MetaNumber, text for any other type.
  MetaTypeColumn meta;
  // Copied bit for bit into the cell image, so a NaN or the all-ones pattern of a missing number
  // arrives unchanged.
  double number;
  const char* text;  // text columns; null: missing
};

Cell number(double d) { return {MetaNumber, d, nullptr}; }
Cell text(const char* t) { return {MetaText, 0, t}; }

// One FieldKind per column, in column order, with only its type set; the other members keep their
// defaults.
FieldKinds kindsOf(std::initializer_list<FieldType> types) {
  FieldKinds kinds;
  for (FieldType type : types) {
    extraio::FieldKind field;
    field.type = type;
    kinds.fields.push_back(field);
  }
  return kinds;
}

// The text of one row of these cells (columns a, b, ...), without the header and line end.
std::string written(OutputFormat format, const std::vector<Cell>& cells, const FieldKinds* kinds) {
  char* bytes = nullptr;
  size_t size = 0;
  // open_memstream brings bytes and size up to date on a flush or close, so both are read only
  // after the fclose below. The memory is then ours to free.
  FILE* memory = open_memstream(&bytes, &size);
  {
    // The inner block ends the lives of writer and out before the fclose, because out still refers
    // to the stream.
    extraio::OutputBuffer out(memory);
    extraio::RowWriter writer(&out, format);
    writer.setFieldKinds(kinds);
    OneRow row;
    const int n = static_cast<int>(cells.size());
    row.setNumberOfColumns(n);
    QVector<QString> names;
    // The row holds only pointers into these images, so they live outside the loop, until writeRow
    // has run.
    std::vector<std::vector<unsigned char>> images(cells.size());
    for (int i = 0; i < n; ++i) {
      names.append(QString(QChar('a' + i)));
      const Cell& c = cells[i];
      std::vector<unsigned char>& image = images[i];
      if (c.meta == MetaNumber) {
        image.resize(8);
        memcpy(image.data(), &c.number, 8);
      } else if (!c.text) {
        // A missing text is this single byte. An empty text takes the other branch and becomes
        // 0x81.
        image.push_back(0x80);
      } else {
        const size_t length = strlen(c.text);
        // The prefix is 0x80 plus the length plus one: "123" gives 0x84. This one-byte form holds
        // up to 125 characters; longer texts need more prefix bytes.
        image.push_back(static_cast<unsigned char>(0x80 + length + 1));
        for (size_t k = 0; k < length; ++k) {
          image.push_back(static_cast<unsigned char>(c.text[k]));
          // Code units are two bytes, low byte first, so an ASCII character has a zero high byte.
          image.push_back(0);
        }
      }
      row.setMetaType(i, MetaInfo(c.meta, -1));
      row.getAllColForWrite()[i] = image.data();
    }
    row.setColName(names);
    writer.writeRow(row);
  }
  fclose(memory);
  std::string all(bytes, size);
  free(bytes);
  // CSV and TSV start with a header line, cut off here; JSONL has none, its names stand in each
  // object.
  if (format != OutputFormat::Jsonl) all = all.substr(all.find('\n') + 1);
  return all.substr(0, all.size() - 1);
}

// Each value reaches the writer widened to a double, which loses nothing, so only the Float kind
// can make it choose the float's shorter digits.
TEST(RowWriterKinds, FloatColumnsTakeTheFloatsShortestText) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {1.0f, "1"},                // one digit
      {1.5f, "1.5"},
      {0.125f, "0.125"},
      {678.9f, "678.9"},          // not 678.9000244140625
      {3.1416f, "3.1416"},
      {1.00001f, "1.00001"},
      {123456.7f, "123456.7"},
      {0.33333334f, "0.33333334"},
      {11.3679905f, "11.3679905"},  // nine digits
      {0.1f, "0.1"},
      {-0.0f, "-0"},
      {1e10f, "1e+10"},
      {FLT_MAX, "3.4028235e+38"},
      {FLT_MIN, "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},  // subnormals
      {7e-45f, "7e-45"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {nan, "NaN"},
  };
  const FieldKinds kinds = kindsOf({FieldType::Float});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<Cell> cells = {number(static_cast<double>(c.value))};
    EXPECT_EQ(written(OutputFormat::Tsv, cells, &kinds), c.text);
    // Only NaN differs from itself. JSON has no number for NaN or the infinities, so these three
    // are expected as quoted strings.
    const bool quoted = c.value != c.value || c.value == inf || c.value == -inf;
    EXPECT_EQ(written(OutputFormat::Jsonl, cells, &kinds),
              std::string("{\"a\":") + (quoted ? "\"" : "") + c.text + (quoted ? "\"" : "") + "}");
  }
  // Missing stays missing.
  double missing;
  // All 64 bits set is also a NaN when read as a double, yet it must come out as null and not as
  // the "NaN" of the table above.
  memset(&missing, 0xFF, 8);
  EXPECT_EQ(written(OutputFormat::Jsonl, {number(missing)}, &kinds), "{\"a\":null}");
}

TEST(RowWriterKinds, OnlyFloatAndExactInt64ColumnsChange) {
  const double widened = static_cast<double>(678.9f);
  // Columns a and b hold the same double, and c and d are both plain digits, so their different
  // outputs come from the kinds alone.
  const std::vector<Cell> cells = {number(widened), number(widened), text("9223372036854775807"),
                                   text("123"), text("-9223372036854775808")};
  const FieldKinds kinds =
      kindsOf({FieldType::Float, FieldType::Double, FieldType::Int64, FieldType::String, FieldType::Int64});
  EXPECT_EQ(written(OutputFormat::Jsonl, cells, &kinds),
            "{\"a\":678.9,\"b\":678.9000244140625,\"c\":9223372036854775807,\"d\":\"123\","
            "\"e\":-9223372036854775808}");
  // CSV puts no quotes around these digits with or without kinds, so here only the Float column
  // shows their effect.
  EXPECT_EQ(written(OutputFormat::Csv, cells, &kinds),
            "678.9,678.9000244140625,9223372036854775807,123,-9223372036854775808");
  // Without kinds, or with kinds that do not fit the row's width, nothing changes.
  const std::string plain = "{\"a\":678.9000244140625,\"b\":678.9000244140625,\"c\":\"9223372036854775807\","
                            "\"d\":\"123\",\"e\":\"-9223372036854775808\"}";
  EXPECT_EQ(written(OutputFormat::Jsonl, cells, nullptr), plain);
  // Three kinds for five columns: the whole list is set aside, so even column a, which has a Float
  // kind at its place, keeps the double's digits.
  const FieldKinds shorter = kindsOf({FieldType::Float, FieldType::Double, FieldType::Int64});
  EXPECT_EQ(written(OutputFormat::Jsonl, cells, &shorter), plain);
}

// JSON takes an exact integer's digits as a number, CSV and TSV as they stand; any other text of
// an Int64 column is written as the text it is, quoted and escaped as texts are. The digits are
// checked four units at a time: a wrong unit at each place of a group, and in the overlapping
// last group, keeps the text a text.
TEST(RowWriterKinds, ExactInt64TextThatIsNoIntegerStaysAString) {
  const FieldKinds kinds = kindsOf({FieldType::Int64});
  struct Case {
    Cell cell;
    const char* json;
    const char* csv;
    const char* tsv;
  } cases[] = {
      {text("0"), "0", "0", "0"},
      {text("-1"), "-1", "-1", "-1"},
      {text("1234"), "1234", "1234", "1234"},
      {text("-123456789"), "-123456789", "-123456789", "-123456789"},
      {text("9223372036854775807"), "9223372036854775807", "9223372036854775807", "9223372036854775807"},
      {text(nullptr), "null", "\"\"", ""},
      {text(""), "\"\"", "\"\"", "\"\""},
      {text("-"), "\"-\"", "-", "-"},
      {text("007"), "\"007\"", "007", "007"},
      {text("12a"), "\"12a\"", "12a", "12a"},
      {text("1e5"), "\"1e5\"", "1e5", "1e5"},
      {text("/123"), "\"/123\"", "/123", "/123"},
      {text("1:23"), "\"1:23\"", "1:23", "1:23"},
      {text("12\xb0" "3"), "\"12\xc2\xb0" "3\"", "12\xc2\xb0" "3", "12\xc2\xb0" "3"},
      {text("1234567x"), "\"1234567x\"", "1234567x", "1234567x"},
      {text("123456789 "), "\"123456789 \"", "\"123456789 \"", "123456789 "},
      {text("12,345"), "\"12,345\"", "\"12,345\"", "12,345"},
      {text("12\t345"), "\"12\\t345\"", "12\t345", "12\\t345"},
      {text("12345678901234567890"), "\"12345678901234567890\"", "12345678901234567890",
       "12345678901234567890"},  // more digits than an Int64 has
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(written(OutputFormat::Jsonl, {c.cell}, &kinds), std::string("{\"a\":") + c.json + "}");
    EXPECT_EQ(written(OutputFormat::Csv, {c.cell}, &kinds), c.csv);
    EXPECT_EQ(written(OutputFormat::Tsv, {c.cell}, &kinds), c.tsv);
  }
}

}  // namespace

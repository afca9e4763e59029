// The types that `extraio write --infer` chooses: each text against the forms of the candidate
// types, and a column's narrowest type over its values (missing values fitting all).
#include <gtest/gtest.h>

#include "cli/module/FieldInference.h"
#include "cli/module/FieldList.h"
#include "host/OneRow.h"

namespace {

using extraio::FieldInference;
using extraio::FieldKind;
using extraio::FieldType;

// The narrowest type of a one-column input of these texts (a null QString: missing).
FieldKind inferred(const std::vector<QString>& texts) {
  FieldInference inference;
  std::vector<std::vector<unsigned char>> cells;
  for (const QString& t : texts) {
    OneRow row;
    row.setNumberOfColumns(1);
    row.setColName({QStringLiteral("c")});
    std::vector<unsigned char> cell;
    if (t.isNull()) {
      cell = {0x80};
    } else {
      const int count = t.size() + 1;  // one-byte prefix for short texts
      cell.push_back(static_cast<unsigned char>(0x80 | count));
      const unsigned char* units = reinterpret_cast<const unsigned char*>(t.utf16());
      cell.insert(cell.end(), units, units + 2 * t.size());
    }
    cells.push_back(cell);
    row.getAllColForWrite()[0] = cells.back().data();
    inference.see(row);
  }
  return inference.fields().at(0);
}

TEST(FieldInference, NarrowestTypeThatHoldsEveryValue) {
  const struct {
    std::vector<QString> values;
    FieldType type;
    long long size;  // V_WString
  } cases[] = {
      {{"true", "FALSE", QString()}, FieldType::Bool, 0},
      {{"0", "1"}, FieldType::Int32, 0},  // 0 and 1 are numbers, not flags
      {{"-2147483648", "2147483647"}, FieldType::Int32, 0},
      {{"2147483648"}, FieldType::Int64, 0},
      {{"-9223372036854775808", "9223372036854775807"}, FieldType::Int64, 0},
      {{"9223372036854775808"}, FieldType::V_WString, 19},
      {{"1", "2.5", "-1e-3", "1E+300"}, FieldType::Double, 0},
      {{"1.5", "9007199254740993"}, FieldType::V_WString, 16},  // a double would change the integer
      {{"1.5", "9007199254740992"}, FieldType::Double, 0},
      {{"007"}, FieldType::V_WString, 3},
      {{"-0"}, FieldType::V_WString, 2},
      {{"+1"}, FieldType::V_WString, 2},
      {{"1e999"}, FieldType::V_WString, 5},
      {{"2024-02-29", "0001-01-01", "9999-12-31"}, FieldType::Date, 0},
      {{"2023-02-29"}, FieldType::V_WString, 10},
      {{"2020-01-01 23:59:59"}, FieldType::DateTime, 0},
      {{"2020-01-01 24:00:00"}, FieldType::V_WString, 19},
      {{"2020-01-01", "2020-01-01 00:00:00"}, FieldType::V_WString, 19},  // a date is no DateTime text
      {{"1", "true"}, FieldType::V_WString, 4},
      {{"x", QStringLiteral("")}, FieldType::V_WString, 1},
      {{QStringLiteral("")}, FieldType::V_WString, 1},  // an empty text fits only a text
      {{QString(), QString()}, FieldType::Bool, 0},      // missing values fit all
  };
  for (const auto& c : cases) {
    const FieldKind f = inferred(c.values);
    QStringList shown;
    for (const QString& v : c.values) shown << (v.isNull() ? QStringLiteral("<missing>") : v);
    SCOPED_TRACE(shown.join(' ').toStdString());
    EXPECT_EQ(f.type, c.type) << extraio::fieldTypeName(f.type);
    if (c.type == FieldType::V_WString) {
      EXPECT_EQ(f.size, c.size);
    }
  }
}

TEST(FieldList, FieldOptionsAndDifferences) {
  FieldKind f;
  QString error;
  ASSERT_FALSE(extraio::parseFieldOption("a:b:FixedDecimal:12:2", &f, &error)) << error.toStdString();
  EXPECT_EQ(f.name, "a:b");
  EXPECT_EQ(f.type, FieldType::FixedDecimal);
  EXPECT_TRUE(f.hasSize && f.size == 12 && f.hasScale && f.scale == 2);
  EXPECT_TRUE(extraio::parseFieldOption("a:int32", &f, &error));
  EXPECT_TRUE(extraio::parseFieldOption(":Int32", &f, &error));
  EXPECT_TRUE(extraio::parseFieldOption("a:String:-1", &f, &error));

  FieldKind a, b;
  a.name = b.name = "x";
  a.type = b.type = FieldType::String;
  a.hasSize = b.hasSize = true;
  a.size = 10;
  b.size = 11;
  EXPECT_EQ(extraio::fieldListDifference({a}, {a}), "");
  EXPECT_EQ(extraio::fieldListDifference({a}, {b}), "field 1 is 'x' (String size 10) here, 'x' (String size 11) there");
  EXPECT_EQ(extraio::fieldListDifference({a}, {a, b}), "1 fields here, 2 there");
  // The text of the RecordInfo escapes what an attribute cannot hold.
  a.hasDescription = true;
  a.description = "<\"&\n>";
  EXPECT_EQ(extraio::recordInfoText({a}),
            "<RecordInfo>\n\t<Field name=\"x\" size=\"10\" description=\"&lt;&quot;&amp;&#10;&gt;\" type=\"String\"/>\n"
            "</RecordInfo>\n");
}

}  // namespace

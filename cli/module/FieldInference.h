// FieldInference: the field types that `extraio write --infer` chooses. Every row of the input is
// shown to it once; for each column it keeps the types that hold every value seen so far, and in
// the end takes the narrowest of Bool, Int32, Int64, Double, Date, DateTime, V_WString:
//   Bool      true or false (any case)
//   Int32     -?digits without a leading zero, from -2^31 to 2^31-1 (so "007" stays a text)
//   Int64     the same from -2^63 to 2^63-1
//   Double    a decimal number (JSON's form: -?digits[.digits][e[+-]digits]); an integer of
//             more than 2^53 in size is not held (the double would change its digits)
//   Date      YYYY-MM-DD, DateTime YYYY-MM-DD HH:MM:SS (real days from 0001 to 9999)
//   V_WString anything else; its size the longest value (in UTF-16 units), at least 1.
// A missing value fits every type; an empty text only V_WString. Columns are told apart by name.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "cli/module/FieldKinds.h"

class OneRow;

namespace extraio {

class FieldInference {
 public:
  void see(const OneRow& row);
  // The fields in the order their columns were first seen.
  std::vector<FieldKind> fields() const;

  // The types (bits by the order above) that hold the text; for tests.
  static unsigned typesHolding(const QString& text);

 private:
  struct Column {
    QString name;
    unsigned types = ~0u;  // bits: Bool, Int32, Int64, Double, Date, DateTime
    long long longest = 0;
  };
  std::vector<Column> columns;
  QHash<QString, int> index;
  std::vector<int> byPosition;  // the column of each position of the last row shape
};

}  // namespace extraio

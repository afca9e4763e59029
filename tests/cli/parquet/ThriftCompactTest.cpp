// The Thrift compact protocol encoder against bytes worked out by hand from the protocol.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HexText.h"
#include "cli/outputs/parquet/ThriftCompact.h"

using extraio::parquet::ThriftCompact;

namespace {

std::string hex(const std::string& bytes) { return parquet_test::hex(bytes, " "); }

// A field header packs the id's step from the previous field into the high four bits and the type
// into the low four. In "15 0E 00", 15 is step 1 with type 5, 0E is 7 in zigzag form (2 * 7), and
// 00 is the stop byte. Falling from id 5 to 2 gives step -3, which the short form cannot hold, so
// the bare type 05 comes first and then the id as zigzag, 04.
TEST(ThriftCompact, EncodesFieldsListsAndNesting) {
  struct Case {
    const char* what;
    std::function<void(ThriftCompact&)> write;
    const char* bytes;  // the struct's bytes, its stop byte included
  };
  std::vector<Case> cases = {
      {"i32 as a zigzag varint, short field header", [](ThriftCompact& t) { t.fieldI32(1, 7); }, "15 0E 00"},
      {"negative i32", [](ThriftCompact& t) { t.fieldI32(1, -1); }, "15 01 00"},
      {"id delta over 15: long header", [](ThriftCompact& t) { t.fieldI32(20, -1); }, "05 28 01 00"},
      {"falling id: long header", [](ThriftCompact& t) { t.fieldI32(5, 1); t.fieldI32(2, 1); }, "55 02 05 04 02 00"},
      {"i64 of two varint bytes", [](ThriftCompact& t) { t.fieldI64(1, 300); }, "16 D8 04 00"},
      {"i64 minimum", [](ThriftCompact& t) { t.fieldI64(1, INT64_MIN); }, "16 FF FF FF FF FF FF FF FF FF 01 00"},
      {"i16 and i8", [](ThriftCompact& t) { t.fieldI16(1, -2); t.fieldI8(2, -2); }, "14 03 13 FE 00"},
      {"bools in the field header", [](ThriftCompact& t) { t.fieldBool(1, true); t.fieldBool(2, false); }, "11 12 00"},
      {"binary", [](ThriftCompact& t) { t.fieldString(4, "ab"); }, "48 02 61 62 00"},
      {"nested struct keeps the outer field id",
       [](ThriftCompact& t) { t.beginStruct(3); t.fieldI32(1, 1); t.endStruct(); t.fieldI32(4, 2); }, "3C 15 02 00 15 04 00"},
      {"empty struct", [](ThriftCompact& t) { t.fieldEmptyStruct(1); }, "1C 00 00"},
      {"short list of i32", [](ThriftCompact& t) { t.beginList(2, ThriftCompact::I32, 3); t.elementI32(0); t.elementI32(3);
         t.elementI32(8); }, "29 35 00 06 10 00"},
      {"list of structs",
       [](ThriftCompact& t) {
         // Field ids start again in each element, so both open with 25 (step 2, type 5). After the
         // list the outer id is still 1, which makes the next field's header 15.
         t.beginList(1, ThriftCompact::Struct, 2);
         for (int i = 0; i < 2; ++i) { t.beginElement(); t.fieldI32(2, i); t.endStruct(); }
         t.fieldI32(2, 1);
       },
       "19 2C 25 00 00 25 02 00 15 02 00"},
  };
  for (const Case& c : cases) {
    std::string out;
    ThriftCompact t(out);
    c.write(t);
    // The cases write fields only; this call adds the final 00 that every expected text ends with.
    t.end();
    EXPECT_EQ(hex(out), c.bytes) << c.what;
  }
}

// In F8 the high four bits are 15, which says that the size follows, and the low four are the
// element type. 200 is then the varint C8 01. Neither elements nor a stop byte are written, so the
// comparison covers the headers alone.
TEST(ThriftCompact, ListOfFifteenOrMoreCarriesItsSizeAsAVarint) {
  std::string out;
  ThriftCompact t(out);
  t.beginList(1, ThriftCompact::Binary, 200);
  EXPECT_EQ(hex(out), "19 F8 C8 01");
}

}  // namespace

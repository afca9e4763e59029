// ThriftCompact: an encoder of Thrift's compact protocol, the encoding of Parquet's footer and
// page headers. Structs are written field by field in rising field id order (the id is sent as
// the delta to the previous one when it is 1 to 15), integers as zigzag varints, binary values
// as a varint length and the bytes, lists as a size and element type header and the elements.
//
//   ThriftCompact t(out);
//   t.fieldI32(1, 7);            // a field of the current struct
//   t.beginStruct(5);            // field 5 is a struct: its fields follow
//   t.fieldBinary(1, "k", 1);
//   t.endStruct();               // writes the nested struct's stop byte
//   t.beginList(2, ThriftCompact::Struct, n); for (...) { t.beginElement(); ...; t.endStruct(); }
//   t.end();                     // the stop byte of the outermost struct
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace extraio::parquet {

class ThriftCompact {
 public:
  // Element and field types of the compact protocol.
  enum Type : uint8_t { BoolTrue = 1, BoolFalse = 2, Byte = 3, I16 = 4, I32 = 5, I64 = 6, Double = 7,
                        Binary = 8, List = 9, Struct = 12 };

  explicit ThriftCompact(std::string& out) : out(out) {}

  void fieldBool(int16_t id, bool value) { fieldHeader(id, value ? BoolTrue : BoolFalse); }
  void fieldI8(int16_t id, int8_t value);
  void fieldI16(int16_t id, int16_t value);
  void fieldI32(int16_t id, int32_t value);
  void fieldI64(int16_t id, int64_t value);
  void fieldBinary(int16_t id, const void* data, size_t n);
  void fieldString(int16_t id, const std::string& s) { fieldBinary(id, s.data(), s.size()); }
  // An empty struct as a field: the marker structs of logical types and unions.
  void fieldEmptyStruct(int16_t id) { beginStruct(id); endStruct(); }

  void beginStruct(int16_t id);
  void endStruct();
  // A list field of n elements of the given type; its elements follow with the element calls.
  void beginList(int16_t id, Type element, uint32_t n);
  void elementI32(int32_t value) { varint(zigzag(value)); }
  void elementI64(int64_t value) { varint(zigzag(value)); }
  void elementBinary(const void* data, size_t n);
  void elementString(const std::string& s) { elementBinary(s.data(), s.size()); }
  void beginElement();  // a struct element of a list; endStruct() closes it

  void end() { out.push_back(0); }  // the outermost struct's stop byte

  static uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }

 private:
  void fieldHeader(int16_t id, uint8_t type);
  void varint(uint64_t v);

  std::string& out;
  int16_t lastId = 0;
  std::vector<int16_t> outer;  // the last field ids of the enclosing structs
};

}  // namespace extraio::parquet

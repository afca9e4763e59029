// ThriftCompact: field headers, varints and nesting of the compact protocol encoder.
#include "cli/outputs/parquet/ThriftCompact.h"

namespace extraio::parquet {

// Appends compact protocol fields to out, with each field id written as a step from the previous
// one in lastId. Steps of 1 to 15 share a byte with the type: field 5 after field 3 puts 2 in the
// high four bits. Other ids follow the type byte as a zigzag varint. Fields should therefore come
// in rising order to stay short, and each begun struct needs its endStruct().
void ThriftCompact::fieldHeader(int16_t id, uint8_t type) {
  int delta = id - lastId;
  if (delta > 0 && delta <= 15) {
    out.push_back(static_cast<char>((delta << 4) | type));
  } else {
    out.push_back(static_cast<char>(type));
    varint(zigzag(id));
  }
  lastId = id;
}

void ThriftCompact::varint(uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

void ThriftCompact::fieldI8(int16_t id, int8_t value) {
  fieldHeader(id, Byte);
  out.push_back(static_cast<char>(value));
}

void ThriftCompact::fieldI16(int16_t id, int16_t value) {
  fieldHeader(id, I16);
  varint(zigzag(value));
}

void ThriftCompact::fieldI32(int16_t id, int32_t value) {
  fieldHeader(id, I32);
  varint(zigzag(value));
}

void ThriftCompact::fieldI64(int16_t id, int64_t value) {
  fieldHeader(id, I64);
  varint(zigzag(value));
}

void ThriftCompact::fieldBinary(int16_t id, const void* data, size_t n) {
  fieldHeader(id, Binary);
  elementBinary(data, n);
}

void ThriftCompact::elementBinary(const void* data, size_t n) {
  varint(n);
  out.append(static_cast<const char*>(data), n);
}

void ThriftCompact::beginStruct(int16_t id) {
  fieldHeader(id, Struct);
  beginElement();
}

void ThriftCompact::beginElement() {
  // Ids restart in a nested struct, so the outer position is saved for endStruct() to restore.
  outer.push_back(lastId);
  lastId = 0;
}

void ThriftCompact::endStruct() {
  out.push_back(0);
  lastId = outer.back();
  outer.pop_back();
}

void ThriftCompact::beginList(int16_t id, Type element, uint32_t n) {
  fieldHeader(id, List);
  // A count of 14 still fits the high four bits; 15 there announces a varint count.
  if (n < 15) {
    out.push_back(static_cast<char>((n << 4) | element));
  } else {
    out.push_back(static_cast<char>(0xF0 | element));
    varint(n);
  }
}

}  // namespace extraio::parquet

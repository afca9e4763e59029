// FileFooter: SchemaElement, ColumnChunk, RowGroup and FileMetaData structs, field by field.
#include "cli/outputs/parquet/FileFooter.h"

#include "cli/outputs/parquet/ThriftCompact.h"

namespace extraio::parquet {

namespace {

// Serialises a Parquet file's metadata as one Thrift struct, with field numbers taken from the
// Parquet format. fileFooter drives it: schema writes the root and the leaves, with annotation
// adding each leaf's type details, then rowGroups walks the placed groups and calls columnChunk,
// which ends with statistics. All of them append to the same ThriftCompact, so the order of calls
// is the order of bytes. Each list is announced with its length first and must be followed by
// exactly that many elements, and each begun struct must be ended.
enum ConvertedType { Utf8 = 0, DecimalType = 5, DateType = 6, TimeMillis = 7, TimestampMicros = 10, UInt8Type = 11,
                     UInt32Type = 13, Int16Type = 16, Int32Type = 17, Int64Type = 18 };
// Field numbers of the LogicalType union: the member that is present names the type.
enum LogicalField { String = 1, Decimal = 5, Date = 6, Time = 7, Timestamp = 8, Integer = 10 };
enum Encoding { Plain = 0, Rle = 3, RleDictionary = 8 };
constexpr int32_t optional = 1;

// States the integer type twice, as the older converted type in field 6 and as the logical type in
// field 10. The outer struct is the union, the inner one its Integer member.
void integerType(ThriftCompact& t, int converted, int8_t bits, bool isSigned) {
  t.fieldI32(6, converted);
  t.beginStruct(10);
  t.beginStruct(Integer);
  t.fieldI8(1, bits);
  t.fieldBool(2, isSigned);
  t.endStruct();
  t.endStruct();
}

// The converted type, scale, precision and logical type of a leaf (fields 6, 7, 8 and 10).
void annotation(ThriftCompact& t, const ColumnDef& column) {
  switch (column.kind) {
    case ColumnKind::UInt8: integerType(t, UInt8Type, 8, false); break;
    case ColumnKind::Int16: integerType(t, Int16Type, 16, true); break;
    case ColumnKind::Int32: integerType(t, Int32Type, 32, true); break;
    case ColumnKind::UInt32: integerType(t, UInt32Type, 32, false); break;
    case ColumnKind::Int64: integerType(t, Int64Type, 64, true); break;
    case ColumnKind::Decimal:
      t.fieldI32(6, DecimalType);
      // Scale and precision appear both in the schema element's own fields 7 and 8 and inside the
      // logical type.
      t.fieldI32(7, column.scale);
      t.fieldI32(8, column.precision);
      t.beginStruct(10);
      t.beginStruct(Decimal);
      t.fieldI32(1, column.scale);
      t.fieldI32(2, column.precision);
      t.endStruct();
      t.endStruct();
      break;
    case ColumnKind::Date:
      t.fieldI32(6, DateType);
      t.beginStruct(10);
      // A date has no parameters, so the presence of the empty member carries the whole meaning.
      t.fieldEmptyStruct(Date);
      t.endStruct();
      break;
    case ColumnKind::Time:
    case ColumnKind::Timestamp: {
      bool time = column.kind == ColumnKind::Time;
      t.fieldI32(6, time ? TimeMillis : TimestampMicros);  // legacy annotation of local times too
      t.beginStruct(10);
      t.beginStruct(time ? Time : Timestamp);
      // False marks local times, not instants in UTC.
      t.fieldBool(1, false);  // isAdjustedToUTC
      t.beginStruct(2);       // unit
      t.fieldEmptyStruct(time ? 1 : 2);  // MILLIS, MICROS
      t.endStruct();
      t.endStruct();
      t.endStruct();
      break;
    }
    case ColumnKind::String:
      t.fieldI32(6, Utf8);
      t.beginStruct(10);
      t.fieldEmptyStruct(String);
      t.endStruct();
      break;
    // Bool, Float, Double and Bytes are fully described by their physical type.
    default: break;
  }
}

void schema(ThriftCompact& t, const std::vector<ColumnDef>& columns) {
  // The schema tree is stored flat, parent before children. Three columns give four elements: a
  // root with a child count of 3, then the leaves.
  t.beginList(2, ThriftCompact::Struct, static_cast<uint32_t>(columns.size() + 1));
  t.beginElement();
  t.fieldString(4, "schema");
  t.fieldI32(5, static_cast<int32_t>(columns.size()));
  t.endStruct();
  for (const ColumnDef& column : columns) {
    t.beginElement();
    Physical type = physicalOf(column);
    t.fieldI32(1, static_cast<int32_t>(type));
    // Other types have a length that is fixed by the type or stored with each value. A decimal of
    // precision 38 writes 16 here.
    if (type == Physical::FixedLenByteArray) t.fieldI32(2, valueWidth(column));
    t.fieldI32(3, optional);
    t.fieldString(4, column.name);
    annotation(t, column);
    t.endStruct();
  }
}

void statistics(ThriftCompact& t, const EncodedChunk& chunk) {
  t.beginStruct(12);
  t.fieldI64(3, chunk.nulls);
  // Without a range, max and min are left out instead of written as empty strings, which could be
  // taken for real bounds.
  if (chunk.hasRange) {
    t.fieldString(5, chunk.max);
    t.fieldString(6, chunk.min);
  }
  // A negative nans means that no NaN count is written.
  if (chunk.nans >= 0) t.fieldI64(9, chunk.nans);
  t.endStruct();
}

// offset is where the chunk starts in the file, and the page offsets in chunk are relative to it.
// With offset 1000, a dictionary at 0 and data at 300, the footer gives 1000 and 1300.
void columnChunk(ThriftCompact& t, const ColumnDef& column, const EncodedChunk& chunk, int64_t offset, Codec codec) {
  t.beginElement();
  t.fieldI64(2, offset + (chunk.dictionary ? chunk.dictionaryOffset : chunk.dataOffset));  // file_offset
  t.beginStruct(3);
  t.fieldI32(1, static_cast<int32_t>(physicalOf(column)));
  // Rle stands for the definition levels. With a dictionary, Plain describes the dictionary's own
  // values and RleDictionary the indices.
  if (chunk.dictionary) {
    t.beginList(2, ThriftCompact::I32, 3);
    t.elementI32(Plain);
    t.elementI32(Rle);
    t.elementI32(RleDictionary);
  } else {
    t.beginList(2, ThriftCompact::I32, 2);
    t.elementI32(Plain);
    t.elementI32(Rle);
  }
  // The path has one part because each column sits directly under the root.
  t.beginList(3, ThriftCompact::Binary, 1);
  t.elementString(column.name);
  t.fieldI32(4, static_cast<int32_t>(codec));
  t.fieldI64(5, chunk.values);
  t.fieldI64(6, chunk.uncompressedSize);
  t.fieldI64(7, chunk.compressedSize);
  t.fieldI64(9, offset + chunk.dataOffset);
  // Written only for chunks with a dictionary, since its presence tells readers to expect a
  // dictionary page.
  if (chunk.dictionary) t.fieldI64(11, offset + chunk.dictionaryOffset);
  statistics(t, chunk);
  t.endStruct();
  t.endStruct();
}

void rowGroups(ThriftCompact& t, const FooterContent& content) {
  const std::vector<PlacedRowGroup>& groups = *content.rowGroups;
  t.beginList(4, ThriftCompact::Struct, static_cast<uint32_t>(groups.size()));
  for (size_t g = 0; g < groups.size(); ++g) {
    const PlacedRowGroup& group = groups[g];
    t.beginElement();
    t.beginList(1, ThriftCompact::Struct, static_cast<uint32_t>(group.chunks.size()));
    int64_t offset = group.offset, uncompressed = 0;
    for (size_t c = 0; c < group.chunks.size(); ++c) {
      // Chunk c is paired with column c, so a group's chunks must be in column order.
      columnChunk(t, (*content.columns)[c], group.chunks[c], offset, content.codec);
      // Chunks lie back to back: a group at 4 with chunks of 100 and 50 bytes places them at 4 and
      // 104.
      offset += group.chunks[c].compressedSize;
      uncompressed += group.chunks[c].uncompressedSize;
    }
    t.fieldI64(2, uncompressed);  // total_byte_size
    t.fieldI64(3, group.rows);
    t.fieldI64(5, group.offset);
    t.fieldI64(6, group.compressedSize);
    // Later groups go without the optional ordinal, which could not hold their number.
    if (g <= 32767) t.fieldI16(7, static_cast<int16_t>(g));  // ordinal, an i16
    t.endStruct();
  }
}

}  // namespace

// columns, rowGroups and keyValues are dereferenced without a check, so all three must be set,
// even when the lists are empty.
std::string fileFooter(const FooterContent& content) {
  std::string out;
  ThriftCompact t(out);
  t.fieldI32(1, 2);  // version
  schema(t, *content.columns);
  int64_t rows = 0;
  for (const PlacedRowGroup& group : *content.rowGroups) rows += group.rows;
  t.fieldI64(3, rows);
  rowGroups(t, content);
  if (!content.keyValues->empty()) {
    t.beginList(5, ThriftCompact::Struct, static_cast<uint32_t>(content.keyValues->size()));
    for (const auto& [key, value] : *content.keyValues) {
      t.beginElement();
      t.fieldString(1, key);
      t.fieldString(2, value);
      t.endStruct();
    }
  }
  t.fieldString(6, content.createdBy);
  // One entry per column, in schema order, as readers match them by position.
  t.beginList(7, ThriftCompact::Struct, static_cast<uint32_t>(content.columns->size()));
  for (size_t c = 0; c < content.columns->size(); ++c) {
    t.beginElement();
    t.fieldEmptyStruct(1);  // TYPE_ORDER
    t.endStruct();
  }
  // Closes the outermost struct, which has no begin call of its own here.
  t.end();
  return out;
}

}  // namespace extraio::parquet

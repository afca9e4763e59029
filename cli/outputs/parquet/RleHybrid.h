// RleHybrid: the RLE / bit-packing hybrid encoding of Parquet, which carries definition levels
// and dictionary indices. A run of at least eight equal values becomes an RLE run (a varint
// header count << 1, the value in ceil(bitWidth / 8) little-endian bytes); other values go into
// bit-packed runs of groups of eight (header groups << 1 | 1, values packed from the least
// significant bit up). A bit-packed run ends only on a whole group, except the last one, whose
// group is padded with zeros: the page header's value count tells the reader where the values end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace extraio::parquet {

// Appends the n values (each below 2^bitWidth, bitWidth 0 to 32) to out, without a length prefix.
void rleHybridEncode(const uint32_t* values, size_t n, int bitWidth, std::string& out);
// The same for values of one byte each (definition levels).
void rleHybridEncodeBytes(const uint8_t* values, size_t n, int bitWidth, std::string& out);

// The bits needed for values up to maxValue (0 for 0).
int bitWidthOf(uint32_t maxValue);

}  // namespace extraio::parquet

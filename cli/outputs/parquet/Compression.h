// Compression: the page compression codecs of the writer (ZSTD, Snappy or none), their names and
// their Parquet codec numbers.
#pragma once

#include <cstddef>
#include <string>

namespace extraio::parquet {

enum class Codec { None = 0, Snappy = 1, Zstd = 6 };  // values of Parquet's CompressionCodec

// "zstd", "snappy" or "none" into codec; false for another name.
bool codecFromName(const std::string& name, Codec* codec);

// Appends the compressed n bytes to out (the bytes themselves for None). False with *error set
// when the library fails.
bool compressPage(Codec codec, int zstdLevel, const char* data, size_t n, std::string& out, std::string* error);

}  // namespace extraio::parquet

// Compression: libzstd's and libsnappy's one-shot calls.
#include "cli/outputs/parquet/Compression.h"

#include <snappy-c.h>
#include <zstd.h>

#include <memory>

namespace extraio::parquet {

// Maps codec names to codecs and appends compressed pages to a caller's buffer. compressPage
// enlarges out to the library's worst-case size, compresses directly behind the bytes already
// there, then cuts out to the size really written. On failure out is cut back to its old length.
bool codecFromName(const std::string& name, Codec* codec) {
  if (name == "zstd") *codec = Codec::Zstd;
  else if (name == "snappy") *codec = Codec::Snappy;
  else if (name == "none") *codec = Codec::None;
  else return false;
  return true;
}

bool compressPage(Codec codec, int zstdLevel, const char* data, size_t n, std::string& out, std::string* error) {
  size_t at = out.size();
  if (codec == Codec::None) {
    out.append(data, n);
    return true;
  }
  if (codec == Codec::Snappy) {
    size_t room = snappy_max_compressed_length(n);
    out.resize(at + room);
    // room goes in as the space available and comes back as the compressed size.
    if (snappy_compress(data, n, &out[at], &room) != SNAPPY_OK) {
      *error = "Snappy compression failed";
      out.resize(at);
      return false;
    }
    out.resize(at + room);
    return true;
  }
  size_t room = ZSTD_compressBound(n);
  out.resize(at + room);
  // One compression context per thread, kept for the pages that follow.
  thread_local std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
  // The context is created on a thread's first ZSTD page, and is null if that failed.
  if (!context) {
    *error = "ZSTD compression failed: no memory for its context";
    out.resize(at);
    return false;
  }
  size_t written = ZSTD_compressCCtx(context.get(), &out[at], room, data, n, zstdLevel);
  // The size and the error code share one return value, so it must be tested before it is used as
  // a length.
  if (ZSTD_isError(written)) {
    *error = std::string("ZSTD compression failed: ") + ZSTD_getErrorName(written);
    out.resize(at);
    return false;
  }
  out.resize(at + written);
  return true;
}

}  // namespace extraio::parquet

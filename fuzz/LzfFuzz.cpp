// lzfDecompress against liblzf's lzf_decompress on the same input and output size: the same
// bytes, or the same failure (-1 where liblzf says E2BIG, -2 where it says EINVAL).
//
// Input: two bytes of output size (little-endian, 0 to 65535), then the LZF data. An empty LZF
// input is left out of the comparison: liblzf reads a control byte even then.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <liblzf/lzf.h>
#include <vector>

#include "yxdb/Lzf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned outLength = data[0] | (unsigned(data[1]) << 8);
  const uint8_t* in = data + 2;
  const unsigned inLength = static_cast<unsigned>(size - 2);

  // Exactly sized buffers, so that ASan sees any byte read or written outside them.
  std::vector<uint8_t> input(in, in + inLength);
  std::vector<uint8_t> ours(outLength), theirs(outLength);
  const int r = lzfDecompress(input.data(), inLength, ours.data(), outLength);
  if (r != -1 && r != -2 && (r <= 0 || unsigned(r) > outLength)) std::abort();
  if (inLength == 0) {
    if (r != -2) std::abort();
    return 0;
  }

  errno = 0;
  const unsigned n = lzf_decompress(input.data(), inLength, theirs.data(), outLength);
  if (n == 0) {
    if (errno == E2BIG && r != -1) std::abort();
    if (errno == EINVAL && r != -2) std::abort();
    if (r > 0) std::abort();
    return 0;
  }
  if (r <= 0 || unsigned(r) != n || std::memcmp(ours.data(), theirs.data(), n) != 0) std::abort();
  return 0;
}

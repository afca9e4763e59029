// LZF decompression of one block payload of a .yxdb file.
//
// An item opens with a control byte c: c < 32 is a literal run of c + 1 bytes; otherwise a back
// reference of len = c >> 5 (7 means: add the next byte) plus 2 bytes, from the distance
// (c & 31) * 256 + next byte + 1 behind the end of the output; the copy may overlap itself.
#pragma once

// Decompresses in[0, inLength) into out[0, outLength). Returns the number of bytes written (> 0;
// the whole input consumed), -1 when the output would pass outLength (call again with a larger
// buffer), -2 when the input is corrupt (it ends inside an item, a reference points before out,
// or it is empty). Never reads or writes outside the two ranges.
int lzfDecompress(const unsigned char* in, unsigned int inLength, unsigned char* out,
                  unsigned int outLength);

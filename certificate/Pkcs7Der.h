// Pkcs7Der: the DER of a PKCS#7 bundle cut down to the certificates that a row shows. The
// certificates of a SignedData (or SignedAndEnvelopedData) bundle are counted from their DER
// framing alone; when there are more than a row shows, the bundle's DER is written again with the
// first ones only (every enclosing length made anew), so that libcrypto decodes those and none
// of the rest. Plain bytes: no libcrypto call.
#pragma once

#include <cstddef>
#include <vector>

// The certificates of the bundle's DER: their count, and when it is above keep, *cut holds the
// bundle with only the first keep of them. False when the bytes are not a bundle of that shape
// (another content type, BER's indefinite lengths, a framing that does not fit): the caller then
// decodes the bundle whole.
bool cutPkcs7Certificates(const unsigned char* der, size_t size, int keep, long long* count,
                          std::vector<unsigned char>* cut);

// Pkcs7Der: DER framing read element by element down to the certificate set, and written again
// from the inside out.
#include "certificate/Pkcs7Der.h"

#include <cstring>
#include <new>

namespace {

// One DER element at p: its tag, the size of its header and of its content.
struct Element {
  unsigned char tag;
  size_t header;
  size_t length;
  size_t total() const { return header + length; }
};

// Reads the element at p (size bytes left); false when it does not fit or is not definite DER.
bool readElement(const unsigned char* p, size_t size, Element* e) {
  if (size < 2 || (p[0] & 0x1F) == 0x1F) return false;
  e->tag = p[0];
  size_t length = p[1];
  size_t header = 2;
  if (length & 0x80) {
    const size_t n = length & 0x7F;
    if (n < 1 || n > 4 || size < 2 + n) return false;
    length = 0;
    for (size_t i = 0; i < n; ++i) length = (length << 8) | p[2 + i];
    header = 2 + n;
  }
  if (length > size - header) return false;
  e->header = header;
  e->length = length;
  return true;
}

void append(std::vector<unsigned char>* out, const unsigned char* p, size_t n) { out->insert(out->end(), p, p + n); }

// tag, the DER length of content, content.
std::vector<unsigned char> wrap(unsigned char tag, const std::vector<unsigned char>& content) {
  std::vector<unsigned char> out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    unsigned char bytes[8];
    int k = 0;
    for (size_t rest = n; rest > 0; rest >>= 8) bytes[k++] = static_cast<unsigned char>(rest & 0xFF);
    out.push_back(static_cast<unsigned char>(0x80 | k));
    while (k > 0) out.push_back(bytes[--k]);
  }
  append(&out, content.data(), content.size());
  return out;
}

const unsigned char signedOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const unsigned char envelopedOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x04};

// The bundle again with the certificates of [set content, keptEnd) only.
void writeCut(const unsigned char* oidAt, const Element& oid, const unsigned char* dataStart,
              const unsigned char* setStart, const Element& set, const unsigned char* keptEnd,
              const unsigned char* setEnd, const unsigned char* dataEnd, const unsigned char* afterExplicit,
              const unsigned char* infoEnd, std::vector<unsigned char>* cut) {
  const std::vector<unsigned char> kept(setStart + set.header, keptEnd);
  std::vector<unsigned char> inner(dataStart, setStart);
  const std::vector<unsigned char> certificates = wrap(0xA0, kept);
  append(&inner, certificates.data(), certificates.size());
  append(&inner, setEnd, dataEnd - setEnd);
  std::vector<unsigned char> outer(oidAt, oidAt + oid.total());
  const std::vector<unsigned char> content = wrap(0xA0, wrap(0x30, inner));
  append(&outer, content.data(), content.size());
  append(&outer, afterExplicit, infoEnd - afterExplicit);
  *cut = wrap(0x30, outer);
}

}  // namespace

bool cutPkcs7Certificates(const unsigned char* der, size_t size, int keep, long long* count,
                          std::vector<unsigned char>* cut) {
  // ContentInfo: SEQUENCE { contentType OID, [0] EXPLICIT content }.
  Element info, oid, explicitTag, data;
  if (!readElement(der, size, &info) || info.tag != 0x30) return false;
  const unsigned char* p = der + info.header;
  const unsigned char* infoEnd = p + info.length;
  if (!readElement(p, infoEnd - p, &oid) || oid.tag != 0x06 || oid.length != sizeof signedOid) return false;
  const bool isSigned = memcmp(p + oid.header, signedOid, sizeof signedOid) == 0;
  if (!isSigned && memcmp(p + oid.header, envelopedOid, sizeof envelopedOid) != 0) return false;
  const unsigned char* oidAt = p;
  p += oid.total();
  if (!readElement(p, infoEnd - p, &explicitTag) || explicitTag.tag != 0xA0) return false;
  const unsigned char* afterExplicit = p + explicitTag.total();
  p += explicitTag.header;
  if (!readElement(p, afterExplicit - p, &data) || data.tag != 0x30 || data.total() != explicitTag.length)
    return false;
  const unsigned char* dataEnd = p + data.total();
  p += data.header;
  // SignedData: version, digestAlgorithms, contentInfo, then [0] certificates; the enveloped kind
  // has recipientInfos after its version.
  const unsigned char* dataStart = p;
  const unsigned char expected[] = {0x02, 0x31, 0x31, 0x30};
  for (int i = 0; i < 4; ++i) {
    if (isSigned && i == 1) continue;
    Element e;
    if (!readElement(p, dataEnd - p, &e) || e.tag != expected[i]) return false;
    p += e.total();
  }
  Element set;
  if (!readElement(p, dataEnd - p, &set)) return false;
  if (set.tag != 0xA0) {
    *count = 0;  // no certificates: nothing to cut
    return true;
  }
  const unsigned char* setStart = p;
  const unsigned char* q = p + set.header;
  const unsigned char* setEnd = q + set.length;
  const unsigned char* keptEnd = q;
  long long n = 0;
  while (q < setEnd) {
    Element certificate;
    if (!readElement(q, setEnd - q, &certificate)) return false;
    q += certificate.total();
    if (++n <= keep) keptEnd = q;
  }
  *count = n;
  if (n <= keep) return true;

  try {
    writeCut(oidAt, oid, dataStart, setStart, set, keptEnd, setEnd, dataEnd, afterExplicit, infoEnd, cut);
  } catch (const std::bad_alloc&) {
    return false;  // decoded whole, as without the cut
  }
  return true;
}



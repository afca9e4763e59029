// A bundle's DER cut down to the certificates a row shows: the count of all, the cut bundle read
// back (its lengths, short and long forms, made anew), and the shapes that are decoded whole.
#include <gtest/gtest.h>

#include <vector>

#include "certificate/Pkcs7Der.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes tlv(unsigned char tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(n & 0xFF));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A SignedData bundle of n stand-in certificates (SEQUENCE { INTEGER i, 40 bytes }).
Bytes bundle(int n, unsigned char lastOidByte = 0x02) {
  const Bytes oid{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, lastOidByte};
  const Bytes dataOid{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  Bytes certificates;
  for (int i = 0; i < n; ++i)
    certificates = cat({certificates, tlv(0x30, cat({tlv(0x02, {static_cast<unsigned char>(i)}), Bytes(40, 0x55)}))});
  const Bytes signedData = tlv(0x30, cat({tlv(0x02, {1}), tlv(0x31, {}), tlv(0x30, tlv(0x06, dataOid)),
                                          tlv(0xA0, certificates), tlv(0x31, {})}));
  return tlv(0x30, cat({tlv(0x06, oid), tlv(0xA0, signedData)}));
}

TEST(Pkcs7Der, CutsToTheShownCertificates) {
  struct Case {
    int certificates;
    int keep;
    bool cut;
  } cases[] = {{3, 5, false}, {3, 3, false}, {3, 1, true}, {100, 2, true}, {100, 99, true}, {0, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.certificates * 1000 + c.keep);
    const Bytes der = bundle(c.certificates);
    long long count = -1;
    Bytes cut;
    ASSERT_TRUE(cutPkcs7Certificates(der.data(), der.size(), c.keep, &count, &cut));
    EXPECT_EQ(count, c.certificates);
    EXPECT_EQ(!cut.empty(), c.cut);
    if (!c.cut) continue;
    EXPECT_EQ(cut, bundle(c.keep));  // the same bundle as one made with only those
    long long again = -1;
    Bytes none;
    ASSERT_TRUE(cutPkcs7Certificates(cut.data(), cut.size(), c.keep, &again, &none));
    EXPECT_EQ(again, c.keep);
    EXPECT_TRUE(none.empty());
  }
}

TEST(Pkcs7Der, OtherShapesAreDecodedWhole) {
  Bytes indefinite = bundle(3);
  indefinite[1] = 0x80;  // BER's indefinite length
  Bytes truncated = bundle(3);
  truncated.resize(truncated.size() - 5);
  const Bytes shapes[] = {bundle(3, 0x03) /* enveloped data */, indefinite, truncated, Bytes{0x30}, Bytes{}};
  for (const Bytes& der : shapes) {
    long long count = -1;
    Bytes cut;
    EXPECT_FALSE(cutPkcs7Certificates(der.data(), der.size(), 1, &count, &cut));
    EXPECT_TRUE(cut.empty());
  }
}

}  // namespace

// Certificate text and cell routines: what libcrypto hands back (printed memory BIOs, the serial
// number, validity times, the public key, the e-mail list, purpose checks, printed extensions)
// turned into text cells in the action's RowBuffer. Every libcrypto call goes through the table.
#include "certificate/CertificateText.h"

#include <openssl/buffer.h>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "certificate/LibCrypto.h"
#include "host/RowBuffer.h"

namespace {

// The bytes that a memory BIO holds; length 0 when it has none.
void memoryBytes(BIO* bio, const unsigned char*& data, int& length) {
  BUF_MEM* memory = nullptr;
  libCrypto.BIO_ctrl(bio, BIO_C_GET_BUF_MEM_PTR, 0, &memory);
  data = nullptr;
  length = 0;
  if (memory && memory->data) {
    size_t n = memory->length;
    // A text cell holds at most maxTextCount - 1 units, one per byte at most.
    if (n > static_cast<size_t>(maxTextCount - 1)) n = maxTextCount - 1;
    data = reinterpret_cast<const unsigned char*>(memory->data);
    length = static_cast<int>(n);
  }
}

BIO* newMemoryBio() { return libCrypto.BIO_new(libCrypto.BIO_s_mem()); }

// Units read and written by the normalisation: QChars of a QString, or the unaligned
// little-endian units of a cell.
struct ConstQCharUnits {
  const QChar* at;
  ushort get(int i) const { return at[i].unicode(); }
};

struct QCharUnits {
  QChar* at;
  ushort get(int i) const { return at[i].unicode(); }
  void set(int i, ushort unit) { at[i] = QChar(unit); }
};

struct CellUnits {
  unsigned char* at;
  ushort get(int i) const { return static_cast<ushort>(at[2 * i] | (at[2 * i + 1] << 8)); }
  void set(int i, ushort unit) {
    at[2 * i] = static_cast<unsigned char>(unit);
    at[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
  }
};

// normalizeExtensionText over in[0, n) into out; returns the number of units written (at most n).
// First pass: trim the ends, make each line feed a comma, collapse every other run of white space
// into one blank. Second pass, in place: each " , " becomes ",", left to right, a match never
// overlapping the one before (as QString::replace does). in and out may be the same units: the
// first pass never writes ahead of the unit it reads.
template <typename In, typename Out>
int normalizeUnits(In in, int n, Out out) {
  int begin = 0;
  int end = n;
  while (begin < end && QChar(in.get(begin)).isSpace()) ++begin;
  while (end > begin && QChar(in.get(end - 1)).isSpace()) --end;

  int written = 0;
  bool blank = false;
  for (int i = begin; i < end; ++i) {
    ushort c = in.get(i);
    if (c == '\n') {
      c = ',';
    } else if (QChar(c).isSpace()) {
      blank = true;
      continue;
    }
    if (blank) {
      out.set(written++, ' ');
      blank = false;
    }
    out.set(written++, c);
  }

  int kept = 0;
  for (int i = 0; i < written;) {
    if (i + 2 < written && out.get(i) == ' ' && out.get(i + 1) == ',' && out.get(i + 2) == ' ') {
      out.set(kept++, ',');
      i += 3;
    } else {
      out.set(kept++, out.get(i));
      ++i;
    }
  }
  return kept;
}

// Writes the prefix of count just before units and returns the cell.
unsigned char* prefixBefore(unsigned char* units, int count) {
  unsigned char* cell = units - lengthPrefixSize(count);
  writeLengthPrefix(cell, count);
  return cell;
}

// Writes a purpose check's line: name, suffix ("" or "CA"), then the answer.
void printPurposeLine(BIO* bio, const char* name, bool asCa, int answer) {
  if (answer == 1)
    libCrypto.BIO_printf(bio, asCa ? "%sCA : Yes\n" : "%s : Yes\n", name);
  else if (answer == 0)
    libCrypto.BIO_printf(bio, asCa ? "%sCA : No\n" : "%s : No\n", name);
  else
    libCrypto.BIO_printf(bio, asCa ? "%sCA : Yes (WARNING code=%d)\n" : "%s : Yes (WARNING code=%d)\n",
                         name, answer);
}

}  // namespace

unsigned char* textCellFromMemBio(RowBuffer* buffer, BIO* bio) {
  if (!bio) return staticCell(missingCell);
  const unsigned char* data;
  int length;
  memoryBytes(bio, data, length);
  // The prefix takes at most 4 bytes; one byte never gives more than one unit.
  unsigned char* cursor = buffer->alloc(2 * length + 4);
  unsigned char* cell = cursor ? textCellFromUtf8Cursor(data, length, &cursor) : nullptr;
  libCrypto.BIO_free(bio);
  return cell;
}

unsigned char* serialHexCell(RowBuffer* buffer, X509* certificate) {
  const ASN1_INTEGER* serial = libCrypto.X509_get_serialNumber(certificate);
  if (!serial || serial->length < 1 || !serial->data) return staticCell(emptyTextCell);
  // libcrypto keeps the magnitude's bytes and marks a negative number in the type; the sign is
  // written in front, as openssl x509 -serial prints it.
  const int sign = (serial->type & V_ASN1_NEG) ? 1 : 0;
  int n = serial->length;
  if (n > (maxTextCount - 2) / 2) n = (maxTextCount - 2) / 2;
  int count = sign + 2 * n + 1;
  unsigned char* cell = buffer->alloc(lengthPrefixSize(count) + 2 * sign + 4 * n);
  if (!cell) return nullptr;
  unsigned char* out = cell + writeLengthPrefix(cell, count);
  if (sign) {
    out[0] = '-';
    out[1] = 0;
    out += 2;
  }
  const unsigned char* bytes = serial->data;
  for (int i = 0; i < n; ++i) {
    out = writeHexByteUnits(out, bytes[i]);
  }
  return cell;
}

unsigned char* dateCellFromAsn1Time(RowBuffer* buffer, const ASN1_TIME* time) {
  if (!time || !time->data) return staticCell(missingCell);
  // A time that libcrypto's own check rejects (openssl prints "Bad time value") has no date.
  // A library without the check gives every time its date, as before it was looked at.
  if (libCryptoExtra.ASN1_TIME_check && libCryptoExtra.ASN1_TIME_check(time) != 1)
    return staticCell(missingCell);
  const unsigned char* text = time->data;
  unsigned char digits[8];
  if (time->type == V_ASN1_UTCTIME) {
    if (time->length < 6) return staticCell(missingCell);
    // X.509: two-digit years 50 to 99 are 19YY, 00 to 49 are 20YY; a first byte above 0x7F
    // is no digit and takes the 20 of the lower range.
    bool nineteen = text[0] >= '5' && text[0] <= 0x7F;
    digits[0] = nineteen ? '1' : '2';
    digits[1] = nineteen ? '9' : '0';
    for (int i = 0; i < 6; ++i) digits[2 + i] = text[i];
  } else if (time->type == V_ASN1_GENERALIZEDTIME) {
    if (time->length < 8) return staticCell(missingCell);
    for (int i = 0; i < 8; ++i) digits[i] = text[i];
  } else {
    return staticCell(missingCell);
  }
  unsigned char* cell = buffer->alloc(17);
  if (!cell) return nullptr;
  cell[0] = 0x89;  // count 9: eight units
  widenLatin1(cell + 1, digits, 8);
  return cell;
}

unsigned char* publicKeyPemCell(RowBuffer* buffer, X509* certificate) {
  EVP_PKEY* key = libCrypto.X509_get_pubkey(certificate);
  if (!key) return staticCell(missingCell);
  BIO* bio = newMemoryBio();
  if (!bio) {
    libCrypto.EVP_PKEY_free(key);
    return staticCell(missingCell);
  }
  int written = libCrypto.PEM_write_bio_PUBKEY(bio, key);
  libCrypto.EVP_PKEY_free(key);
  if (written != 1) {
    libCrypto.BIO_free(bio);
    return staticCell(missingCell);
  }
  return textCellFromMemBio(buffer, bio);
}

unsigned char* emailListCell(RowBuffer* buffer, X509* certificate) {
  STACK_OF(OPENSSL_STRING)* list = libCrypto.X509_get1_email(certificate);
  const OPENSSL_STACK* stack = reinterpret_cast<const OPENSSL_STACK*>(list);
  int n = list ? libCrypto.OPENSSL_sk_num(stack) : 0;
  BIO* bio = n > 0 ? newMemoryBio() : nullptr;
  if (!bio) {
    if (list) libCrypto.X509_email_free(list);
    return staticCell(missingCell);
  }
  for (int i = 0; i < n; ++i) {
    const char* address = static_cast<const char*>(libCrypto.OPENSSL_sk_value(stack, i));
    libCrypto.BIO_printf(bio, i == 0 ? "%s" : ",%s", address ? address : "");
  }
  libCrypto.X509_email_free(list);
  return textCellFromMemBio(buffer, bio);
}

unsigned char* purposesCell(RowBuffer* buffer, X509* certificate) {
  int count = libCrypto.X509_PURPOSE_get_count();
  if (count <= 0) return staticCell(missingCell);
  BIO* bio = newMemoryBio();
  if (!bio) return staticCell(missingCell);
  for (int i = 0; i < count; ++i) {
    X509_PURPOSE* purpose = libCrypto.X509_PURPOSE_get0(i);
    if (!purpose) continue;
    int id = libCrypto.X509_PURPOSE_get_id(purpose);
    const char* name = libCrypto.X509_PURPOSE_get0_name(purpose);
    if (!name) name = "";
    printPurposeLine(bio, name, false, libCrypto.X509_check_purpose(certificate, id, 0));
    printPurposeLine(bio, name, true, libCrypto.X509_check_purpose(certificate, id, 1));
  }
  return textCellFromMemBio(buffer, bio);
}

int findExtensionEnd(const QString& text, int from) {
  static const QString headingStart = QStringLiteral("\n    ");
  const int length = text.length();
  int s = from + 1;
  for (;;) {
    int i = text.indexOf(headingStart, s, Qt::CaseSensitive);
    if (i < 0) return length;
    if (i + 5 >= length) return length;
    if (text.at(i + 5) != QLatin1Char(' ')) return i;
    s = i + 5;
  }
}

QString normalizeExtensionText(const QString& text) {
  QString result(text.length(), Qt::Uninitialized);
  int n = normalizeUnits(ConstQCharUnits{text.constData()}, text.length(), QCharUnits{result.data()});
  result.truncate(n);
  return result;
}

bool extensionIsCritical(const QString& text, int valueStart) {
  return text.midRef(valueStart, 8) == QLatin1String("critical");
}

unsigned char* extensionValueCell(RowBuffer* buffer, const QString& text, const char* heading,
                                  bool skipLineEnd) {
  int i = text.indexOf(QLatin1String(heading), 0, Qt::CaseSensitive);
  if (i < 0) return staticCell(missingCell);
  int s = i + static_cast<int>(qstrlen(heading));
  if (skipLineEnd && !extensionIsCritical(text, s)) ++s;
  int e = findExtensionEnd(text, s);
  return normalizedTextCell(buffer, text.constData() + s, e - s);
}

unsigned char* normalizedTextCell(RowBuffer* buffer, const QChar* text, int length,
                                  const char* lead) {
  NormalizedCellWriter writer(buffer, length, lead);
  writer.append(text, length);
  return writer.finish();
}

NormalizedCellWriter::NormalizedCellWriter(RowBuffer* buffer, int capacity, const char* lead)
    : capacity(capacity < 0 ? 0 : capacity), length(0), lead(lead), leadLength(0) {
  if (lead)
    while (lead[leadLength]) ++leadLength;
  const int gap = lead ? 2 : 0;  // ", " after the lead
  // Room for the longest prefix in front of the units. Without the block, nothing is written.
  unsigned char* block = buffer->alloc(4 + 2 * (leadLength + gap + this->capacity));
  if (!block) {
    units = text = nullptr;
    this->capacity = 0;
    return;
  }
  units = block + 4;
  text = units + 2 * (leadLength + gap);
}

void NormalizedCellWriter::append(const QChar* from, int n) {
  if (n > capacity - length) n = capacity - length;
  CellUnits out{text};
  for (int i = 0; i < n; ++i) out.set(length + i, from[i].unicode());
  if (n > 0) length += n;
}

unsigned char* NormalizedCellWriter::finish() {
  if (!units) return nullptr;
  int n = normalizeUnits(CellUnits{text}, length, CellUnits{text});
  if (lead) {
    widenLatin1(units, reinterpret_cast<const unsigned char*>(lead), leadLength);
    if (n > 0) {
      widenLatin1(units + 2 * leadLength, reinterpret_cast<const unsigned char*>(", "), 2);
      n += leadLength + 2;
    } else {
      n = leadLength;
    }
  }
  return prefixBefore(units, n + 1);
}

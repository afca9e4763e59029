// Certificate text and cell routines: libcrypto's output (memory BIOs, serial numbers, times,
// public keys, e-mail lists, purposes, printed extensions) turned into text cells in a RowBuffer.
//
// Every routine that returns a cell returns null when the RowBuffer cannot give its bytes; the row
// step checks the cells it has filled and fails the run.
#pragma once

#include <QString>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

class RowBuffer;

// All bytes of a memory BIO as UTF-8 text; frees the BIO.
unsigned char* textCellFromMemBio(RowBuffer* buffer, BIO* bio);
// The serial number in upper-case hexadecimal, two digits per byte, "-" in front when negative.
unsigned char* serialHexCell(RowBuffer* buffer, X509* certificate);

// Writes one byte as two upper-case hex digits in UTF-16LE units (4 bytes at out); returns the
// position after them. Serial numbers and fingerprints share it.
inline unsigned char* writeHexByteUnits(unsigned char* out, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  out[0] = static_cast<unsigned char>(digits[byte >> 4]);
  out[1] = 0;
  out[2] = static_cast<unsigned char>(digits[byte & 15]);
  out[3] = 0;
  return out + 4;
}
// YYYYMMDD of a UTCTime or GeneralizedTime; missing for any other type, a text too short, or a
// time that ASN1_TIME_check rejects.
unsigned char* dateCellFromAsn1Time(RowBuffer* buffer, const ASN1_TIME* time);
// The public key in PEM form; missing when the key cannot be had.
unsigned char* publicKeyPemCell(RowBuffer* buffer, X509* certificate);
// The e-mail addresses joined by ","; missing when there is none.
unsigned char* emailListCell(RowBuffer* buffer, X509* certificate);
// One line per purpose and per purpose as CA; missing when there is no purpose.
unsigned char* purposesCell(RowBuffer* buffer, X509* certificate);

// Where the extension whose value starts at from ends: the next line that begins with exactly
// four spaces, or the text's length.
int findExtensionEnd(const QString& text, int from);
// The extension's text on one line: trimmed, line ends made commas, white space collapsed.
QString normalizeExtensionText(const QString& text);

// Does the value that starts right after an extension's heading begin with "critical"?
bool extensionIsCritical(const QString& text, int valueStart);

// The normalised value of the extension whose heading (a line feed, four blanks, the name, a colon
// and a blank) is found first in text, "critical, " before it when critical; missing when the
// heading does not occur. skipLineEnd starts a non-critical value on the line after the heading.
unsigned char* extensionValueCell(RowBuffer* buffer, const QString& text, const char* heading,
                                  bool skipLineEnd = false);

// The cell of normalizeExtensionText over the length characters at text, written straight into
// the cell with no intermediate string. With a lead (ASCII), the cell is the lead, ", " and the
// normalised text, or the lead alone when that text is empty.
unsigned char* normalizedTextCell(RowBuffer* buffer, const QChar* text, int length,
                                  const char* lead = nullptr);

// Builds the cell of normalizeExtensionText over text appended piece by piece, in place in a
// block of the RowBuffer: the pieces are written as units, then normalised where they stand.
// capacity bounds the appended length; anything beyond it is dropped. With a lead as above.
class NormalizedCellWriter {
 public:
  NormalizedCellWriter(RowBuffer* buffer, int capacity, const char* lead = nullptr);
  void append(const QChar* text, int length);
  void append(QChar c) { append(&c, 1); }
  // The finished cell (null when the buffer could not give the block); the writer is done with.
  unsigned char* finish();

 private:
  unsigned char* units;  // the first unit of the cell
  unsigned char* text;   // where the appended text starts, after the lead and ", "
  int capacity;
  int length;
  const char* lead;
  int leadLength;
};

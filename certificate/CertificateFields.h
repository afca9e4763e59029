// Certificate mode: the Status cell and the field cells of one X.509 certificate, and PKCS#7 mode:
// the certificate count and the PEM bodies of a bundle's first certificates.
#pragma once

#include <QString>
#include <openssl/bio.h>

class RowBuffer;
class SignatureCrypto;

// The 16 base names of certificate mode's added columns; the first 9 without extensions.
extern const char* const certificateFieldNames[16];

// bio holds the row's PEM text (framed by the begin line when addBE); cells points at the first
// added cell. Writes every added cell and frees bio. True when a cell could not be had from the
// action's RowBuffer (out of memory): the row is not to be emitted.
bool fillCertificateCells(SignatureCrypto* action, BIO* bio, unsigned char** cells);

// The seven extension cells (cells[9] to cells[15]; cells points at the Status cell) from the
// text that X509V3_extensions_print writes for a certificate's extensions under the title
// "X509v3 extensions" with an indent of 0.
void extensionCellsFromText(RowBuffer* buffer, const QString& text, unsigned char** cells);

// bio holds the row's PKCS#7 text; cells points at the NCertificate cell. Sets certificateCount
// and cells 1 to nCertif, and frees bio. True when out of memory, as above.
bool fillPkcs7Cells(SignatureCrypto* action, BIO* bio, unsigned char** cells);

// The certificate facts of certificate mode's extraFields setting: version, signature and key
// algorithms, key size, key usages, CA and self-signed flags, fingerprints, UTC validity times and
// RFC 2253 names, each in the text that the openssl command line of the same libcrypto prints.
//
// They are 14 cells after the usual columns. Version and Public_Key_Bits are number cells, Is_CA
// and Self_Signed key cells, the rest text cells. A value that libcrypto cannot give, or that
// needs a function the loaded library lacks, is the missing value of its cell type.
#pragma once

#include <QString>
#include <openssl/x509.h>

#include "host/MetaInfo.h"

class RowBuffer;

const int extraFieldCount = 14;

// Base names and column types of the 14 cells, in column order.
extern const char* const extraFieldNames[extraFieldCount];
extern const MetaTypeColumn extraFieldTypes[extraFieldCount];

// Sets the 14 cells from cells on to the missing value of each one's type.
void setExtraFieldsMissing(unsigned char** cells);

// Writes the 14 cells from cells on for a certificate read by libcrypto. extensionText is the
// text of its extensions as X509V3_extensions_print writes it (empty when it could not be had).
// A cell whose bytes the buffer could not give is left null.
void fillExtraFieldCells(RowBuffer* buffer, X509* certificate, const QString& extensionText,
                         unsigned char** cells);

// Basic Constraints read as libcrypto decodes it (absent, repeated or unreadable is not CA:TRUE):
// 1 for CA:TRUE, 0 otherwise, -1 when the library lacks what the answer needs.
int certificateIsCa(X509* certificate);
// 1 when the issuer's name is the subject's and the signature verifies with key, the
// certificate's own (key identifiers play no part); 0 otherwise; -1 as above.
int certificateSelfSigned(X509* certificate, EVP_PKEY* key);

// The validity time as "YYYY-MM-DDTHH:MM:SSZ" in UTC (offsets applied, fractions of a second
// dropped); missing when libcrypto cannot read it or the year falls outside 0000 to 9999.
unsigned char* utcTimeCell(RowBuffer* buffer, const ASN1_TIME* time);

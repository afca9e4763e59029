// The cells of the audit fields that take a certificate apart: alternative names by kind, name
// attributes, the key's curve, the access and distribution URLs, the policy identifiers and the
// number of embedded timestamps. Each routine writes its cells and returns what the checks of
// the Warnings column need of it; a cell that the RowBuffer cannot serve is null.
#pragma once

#include <string>
#include <openssl/x509.h>

class AuditRun;
class RowBuffer;

// Appends one item to a list joined by ", ".
void appendListItem(std::string& list, const unsigned char* bytes, int length);
// The list as a UTF-8 text cell; missing when it is empty.
unsigned char* utf8ListCell(RowBuffer* buffer, const std::string& list);

// An IP address of a subject alternative name as text: IPv4 dotted, IPv6 in its shortest form
// (lower-case hexadecimal, the longest run of two or more zero groups as "::"), "<invalid>" for
// any other length. Returns the length written into out (room for 40 bytes).
int ipAddressText(const unsigned char* bytes, int length, char* out);

// SAN_DNS, SAN_IP, SAN_Email, SAN_URI and SAN_Count into cells[0..4]; the DNS names also into
// run.dnsNames. Returns 1 when the certificate has a subjectAltName, 0 when not, -1 when the
// library lacks what it takes.
int alternativeNameCells(AuditRun& run, RowBuffer* buffer, X509* certificate, unsigned char** cells);

// Subject_CN, Subject_O, Subject_OU, Subject_C, Issuer_CN and Issuer_O into cells[0..5]; the
// subject's CNs also into run.commonNames. False when the library lacks what it takes.
bool nameCells(AuditRun& run, RowBuffer* buffer, X509* certificate, unsigned char** cells);

// EC_Curve.
unsigned char* curveCell(RowBuffer* buffer, EVP_PKEY* key);

// OCSP_URLs, CA_Issuers_URLs, CRL_URLs, Policy_OIDs and SCT_Count into cells[0..4].
void accessAndPolicyCells(AuditRun& run, RowBuffer* buffer, X509* certificate, unsigned char** cells);

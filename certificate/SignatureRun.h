// The run functions of SignatureCrypto and the row start that both modes share.
#pragma once

#include <openssl/bio.h>

class ActionItem;
class OneRow;
class SignatureCrypto;

bool runSignatureSetup(ActionItem* action);
bool runCertificateRow(ActionItem* action);
bool runPkcs7Row(ActionItem* action);

// Copies the input row's cell pointers into the output row, hands the row over, and writes the
// PEM cell's text (low 8 bits of each unit) into bio. Sets *cells to the first added cell of the
// output row, or to null (bio freed) when the PEM cell is missing or empty. True (bio freed) when
// the text's copy could not be had from the action's RowBuffer.
bool beginSignatureRow(SignatureCrypto* action, const OneRow* row, BIO* bio, unsigned char*** cells);

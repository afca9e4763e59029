// PemColumnScan: a look at the certificate column of CSV inputs before a run, to learn what its
// cells hold: whole PEM blocks (a BEGIN line and all) or bare base64 bodies, and the labels of
// the blocks. extraio frames bodies itself unless told the cells are whole blocks; the scan lets
// it tell by itself. It reads the first cells that are not empty, of regular files only: a stream
// could not be read twice.
#pragma once

#include <QString>
#include <QStringList>

namespace extraio {

struct PemColumnScan {
  long long cells = 0;   // cells looked at (not missing, not empty)
  long long framed = 0;  // of them, cells that hold "-----BEGIN "
  QStringList labels;    // the BEGIN lines' labels, each once, in the order found
  // True when there were cells and every one held a BEGIN line.
  bool allFramed() const { return cells > 0 && framed == cells; }
};

// Looks at up to `most` non-empty cells of the column in the files, in order. False when nothing
// was looked at: an input is not a regular file, the files do not open or lack the column.
bool scanPemColumn(const QStringList& files, const QString& column, int most, PemColumnScan* scan);

// Whether a label names what the run reads: a certificate ("CERTIFICATE", "X509 CERTIFICATE"), or
// a bundle ("PKCS7") in PKCS#7 mode.
bool isReadLabel(const QString& label, bool pkcs7);

}  // namespace extraio

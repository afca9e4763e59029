// BundleExpansion: the rows of `extraio cert --pkcs7 --expand`, one per certificate of every
// PKCS#7 bundle. extraio runs the module's SignatureCrypto in PKCS#7 mode over the input twice,
// first for the number of certificates of each bundle, then for their bodies, as many columns as
// the largest bundle needs; each body becomes a row of the input's own columns, the column that
// held the bundle now holding the certificate's body, then "Bundle" (the input row's number
// within its input, 1-based) and "Index" (the certificate's place in the bundle, 1-based), both
// key columns. Those rows are the input of the certificate run that follows. Every certificate
// is read by the module; extraio calls no libcrypto function.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "cli/module/ModuleHost.h"
#include "host/TableSource.h"

namespace extraio {

struct ExpandedBundles {
  std::unique_ptr<TableSource> rows;  // the certificate run's input
  long long inputRows = 0;
  long long rowsWithoutCertificates = 0;  // no bundle, or a bundle of no certificate
};

// Reads every row of input; inputOfRow() tells, right after a row was read, which input (file)
// it came from, so that the bundle numbers start again at 1 in each. settings are the command's:
// its column, prefix-free PKCS#7 runs, its addBeginEnd for the bundle texts. True when a run
// failed (its message is printed already, through the log).
bool expandBundles(ModuleHost* host, RowSource* input, const std::function<int()>& inputOfRow,
                   const CertSettings& settings, ExpandedBundles* expanded);

// The settings of the certificate run over the expanded rows: certificate mode, the bodies framed
// by the action, the command's extensions, facts, audit fields (with their time and trust store)
// and prefix.
CertSettings certificateRunSettings(const CertSettings& settings);

// "Warning: N of M input rows hold no PKCS#7 bundle with certificates; they give no row", or an
// empty text when every row gave certificates.
QString expansionWarning(const ExpandedBundles& expanded);

}  // namespace extraio

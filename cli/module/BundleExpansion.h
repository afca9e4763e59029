// BundleExpansion: the rows of `extraio cert --pkcs7 --expand`, one per certificate of every
// PKCS#7 bundle, as a stream. extraio runs the module's SignatureCrypto in PKCS#7 mode over the
// input, one output row at a time as the certificate run takes its rows: each bundle's count and
// the bodies of its first certificates (a bundle of more is run once more alone, with a column for
// each of its certificates). Each body becomes a row of the input's own columns, the column that
// held the bundle now holding the certificate's body, then "Bundle" (the input row's number
// within its input, 1-based) and "Index" (the certificate's place in the bundle, 1-based), both
// key columns. Memory holds one bundle's rows. Every certificate is read by the module; extraio
// calls no libcrypto function.
#pragma once

#include <QString>
#include <QVector>
#include <deque>
#include <functional>
#include <memory>

#include "cli/module/ModuleHost.h"
#include "host/ActionRunner.h"
#include "host/MetaInfo.h"
#include "host/TableSource.h"

namespace extraio {

class BundleRows : public RowSource {
 public:
  // inputOfRow() tells, right after a row was read, which input (file) it came from, so that the
  // bundle numbers start again at 1 in each. settings are the command's: its column, prefix-free
  // PKCS#7 runs, its addBeginEnd for the bundle texts.
  BundleRows(ModuleHost* host, RowSource* input, const std::function<int()>& inputOfRow,
             const CertSettings& settings);
  ~BundleRows() override;

  // Makes and starts the PKCS#7 run; true when it cannot start (the message is printed).
  bool start();
  const OneRow* nextRow() override;

  // A PKCS#7 run failed, or the rows' arena gave out (the message is printed).
  bool failed() const { return runFailed; }
  // After the rows: "Warning: N of M input rows hold no PKCS#7 bundle with certificates; they
  // give no row", or an empty text when every row gave certificates.
  QString warning() const;

  // The kept texts of an input row, as the PKCS#7 run reads it.
  struct KeptRow {
    QVector<QString> values;
    long long bundle;
  };

 private:
  class Keeper;
  bool nextBundle();
  bool bodiesOf(const OneRow& out, const KeptRow& kept, QVector<QString>* bodies);
  void setUpRows();

  ModuleHost* host;
  CertSettings settings;
  std::unique_ptr<Keeper> keeper;
  std::unique_ptr<ActionItem> action;
  std::unique_ptr<ActionSteps> steps;
  std::unique_ptr<TableSource> rows;  // the current bundle's rows
  bool runFailed = false;
  bool ended = false;
  long long inputRows = 0;
  long long rowsWithoutCertificates = 0;
};

// The settings of the certificate run over the expanded rows: certificate mode, the bodies framed
// by the action, the command's extensions, facts, audit fields (with their time and trust store)
// and prefix.
CertSettings certificateRunSettings(const CertSettings& settings);

}  // namespace extraio

// FramedPemCheck: watches the rows of a certificate run for one common mistake, a column that
// holds whole PEM blocks ("-----BEGIN CERTIFICATE-----" and all) given to an action that adds
// the BEGIN line itself. Every such row fails with Status "Error"; when all rows did, and each
// row's text starts with "-----BEGIN", the run earns a hint to try --full-pem.
#pragma once

#include <QString>

#include "cli/outputs/RowWatcher.h"

namespace extraio {

class FramedPemCheck : public RowWatcher {
 public:
  // The names of the status column (with the action's prefix) and of the PEM text column.
  FramedPemCheck(const QString& statusColumn, const QString& pemColumn);

  void see(const OneRow& row) override;
  // True when there were rows and every one was an Error on a text starting with "-----BEGIN".
  bool allFramedErrors() const { return rows > 0 && !other; }

 private:
  QString statusName;
  QString pemName;
  int statusIndex = -1;
  int pemIndex = -1;
  long long rows = 0;
  bool other = false;  // some row was not such an error: the check is over
};

}  // namespace extraio

// SignatureCrypto: the action that decodes PEM text from one column of its input rows and emits
// each input row with added columns. Certificate mode (job 0): the status and fields of one X.509
// certificate per cell. PKCS#7 mode (job not 0): the number of certificates of a bundle and the
// first nCertif of them as PEM bodies. libcrypto is bound at run time by prepareRun.
//
// Element: <SignatureCrypto name='...' version='2.56' col='...' [job='1'] [nCertif='N']
//          [addBE='0'] [extractExtension='0'] [prefix='...'] [extraFields='1'] [auditFields='1']
//          [referenceTime='YYYY-MM-DD HH:MM:SS'] [trustStore='FILE|DIR|system']/>
#pragma once

#include <QString>
#include <cstdint>

#include "host/ActionItem.h"
#include "host/RowBuffer.h"

class AuditRun;

class SignatureCrypto : public ActionItem {
 public:
  SignatureCrypto(XMLNode node, GlobalParameters* parameters);
  ~SignatureCrypto() override;

  const char* getTypeName() override;
  void saveToXML(std::wostream& stream, QString name) override;
  bool prepareRun() override;
  bool cleanUp() override;
  void setRunFunction() override;
  ActionItem* newInstance(XMLNode node, GlobalParameters* parameters) override;

  // Settings, in declaration order.
  QString col;
  QString prefix;
  int job;
  int nCertif;  // kept as read; in PKCS#7 mode a negative count fails the run when it starts
  bool addBE;
  bool extractExtension;
  bool extraFields;  // certificate mode: the certificate facts after the usual columns
  bool auditFields;  // certificate mode: the audit fields after every other column
  QString referenceTime;  // the audit's time, UTC "YYYY-MM-DD HH:MM:SS"; empty: the run's start
  QString trustStore;     // the audit's chain verification: a PEM file, a directory, or "system"

  // Run members.
  RowBuffer rowBuffer;
  int pemColumn;
  int64_t rowsRead;  // input rows emitted so far: the zero-based line of the row being built
  int32_t certificateCount;
  // The printed extensions of the current certificate. Kept from row to row so that its
  // storage, once grown, is reused and a row costs no allocation of its own.
  QString extensionText;
  // The audit fields' run (reference time, trust store); made when a run with them starts.
  AuditRun* audit;
};

// SignatureCrypto as the host sees it: settings from and to its XML element and the operations
// around a run. The libcrypto binding (prepareRun) is in LibCrypto.cpp, the run in SignatureRun.cpp.
#include "certificate/SignatureCrypto.h"

#include <new>

#include "certificate/AuditFields.h"
#include "certificate/SignatureRun.h"
#include "cells/XmlAttributes.h"

SignatureCrypto::SignatureCrypto(XMLNode node, GlobalParameters* parameters)
    : ActionItem(node, parameters),
      job(0),
      nCertif(1),
      addBE(true),
      extractExtension(true),
      extraFields(false),
      auditFields(false),
      rowBuffer(5000),
      pemColumn(-1),
      rowsRead(0),
      certificateCount(0),
      audit(nullptr) {
  numberOfOutputPins = 1;
  auxPinCount = 0;
  col = xmlToQString(xmltoa(node.getAttribute(XMLSTR("col")), XMLSTR("")));
  job = xmltoi(node.getAttribute(XMLSTR("job")), 0);
  nCertif = xmltoi(node.getAttribute(XMLSTR("nCertif")), 1);
  addBE = xmltob(node.getAttribute(XMLSTR("addBE")), 1) != 0;
  extractExtension = xmltob(node.getAttribute(XMLSTR("extractExtension")), 1) != 0;
  prefix = xmlToQString(xmltoa(node.getAttribute(XMLSTR("prefix")), XMLSTR("")));
  extraFields = xmltob(node.getAttribute(XMLSTR("extraFields")), 0) != 0;
  auditFields = xmltob(node.getAttribute(XMLSTR("auditFields")), 0) != 0;
  referenceTime = xmlToQString(xmltoa(node.getAttribute(XMLSTR("referenceTime")), XMLSTR("")));
  trustStore = xmlToQString(xmltoa(node.getAttribute(XMLSTR("trustStore")), XMLSTR("")));
}

SignatureCrypto::~SignatureCrypto() { delete audit; }

const char* SignatureCrypto::getTypeName() { return "SignatureCrypto"; }

ActionItem* SignatureCrypto::newInstance(XMLNode node, GlobalParameters* parameters) {
  return new (std::nothrow) SignatureCrypto(node, parameters);
}

// Only settings that differ from their defaults are written; col always is.
void SignatureCrypto::saveToXML(std::wostream& stream, QString name) {
  saveAI(stream, name, 2.56);
  stream << L" col='";
  writeEscaped(stream, col);
  stream << L"'";
  if (job != 0) stream << L" job='1'";
  if (nCertif != 1) stream << L" nCertif='" << nCertif << L"'";
  if (!addBE) stream << L" addBE='0'";
  if (!extractExtension) stream << L" extractExtension='0'";
  if (!prefix.isEmpty()) {
    stream << L" prefix='";
    writeEscaped(stream, prefix);
    stream << L"'";
  }
  if (extraFields) stream << L" extraFields='1'";
  if (auditFields) stream << L" auditFields='1'";
  if (!referenceTime.isEmpty()) {
    stream << L" referenceTime='";
    writeEscaped(stream, referenceTime);
    stream << L"'";
  }
  if (!trustStore.isEmpty()) {
    stream << L" trustStore='";
    writeEscaped(stream, trustStore);
    stream << L"'";
  }
  stream << L"/>\n";
}

void SignatureCrypto::setRunFunction() { runFunction = runSignatureSetup; }

// The libcrypto binding stays in place for the life of the process; the audit run (its trust
// store) goes.
bool SignatureCrypto::cleanUp() {
  rowBuffer.deepReset(0);
  delete audit;
  audit = nullptr;
  return false;
}

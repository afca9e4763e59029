// ModuleHost: the module as extraio uses it. It loads BrixolanCPluginExtraIO through the host's
// plug-in loader, makes actions from XML elements through the catalogue (ReadAlteryx is entry 0,
// SignatureCrypto entry 1, WriteAlteryx entry 2) and newInstance, and builds and saves the
// elements of the actions.
#pragma once

#include <QString>
#include <QStringList>

#include "host/PluginLoader.h"

class ActionItem;
class BrixolanPluginInterface;

namespace extraio {

struct YxdbSettings {
  QString fileName;
  bool int16ToKey = false;
  bool int32ToKey = false;
  bool int64ToKey = false;
  bool doBlob = false;
  bool latin1 = false;
  bool fieldInfo = false;     // list the fields instead of the records
  bool exactInt64 = false;    // Int64 values as text of their exact digits
  bool exactDecimal = false;  // FixedDecimal values as their stored text
  bool geoJSON = false;       // SpatialObj values as GeoJSON geometries
  bool readAhead = false;     // blocks read and decompressed by a thread of their own
};

// Whether the files of a run of that many --jobs have their blocks read ahead: with a core to
// spare for each file.
inline bool readAheadFits(int jobs, int files) { return jobs >= 2 * files; }

struct CertSettings {
  QString column;
  bool pkcs7 = false;
  int certificates = 1;
  bool extensions = true;
  bool addBeginEnd = true;
  QString prefix;
  bool extraFields = false;  // certificate mode: the certificate facts
  bool auditFields = false;  // certificate mode: the audit fields
  QString referenceTime;     // with auditFields: "YYYY-MM-DD HH:MM:SS" UTC, empty for the run's start
  QString trustStore;        // with auditFields: a PEM file, a directory or "system"; empty for none
};

// The elements as the actions read them; attribute values are escaped.
QString readAlteryxElement(const QString& name, const YxdbSettings& settings);
QString signatureCryptoElement(const QString& name, const CertSettings& settings);
// WriteAlteryx into fileName; recordInfo (RecordInfo XML text) only when not empty.
QString writeAlteryxElement(const QString& name, const QString& fileName, const QString& recordInfo);

// The element that saveToXML writes for the action, as text.
QString savedElement(ActionItem* action, const QString& name);

// The places of the module file, in the order they are tried: beside the program (the real one,
// links followed), then in ../lib/extraio from there (a program copied into a bin directory).
QStringList modulePlaces();
// The first of them that exists, else the first.
QString defaultModulePath();

// Why the libcrypto.so.3 beside extraio, where the certificate action looks for it, does not
// load; empty when there is no such file (nor a link of that name) or it loads with every
// function the module binds.
QString libCryptoLoadError();
// The same for a library at path: a link that leads nowhere, a directory, the loader's reason, or
// the functions that a library which loads lacks ("... lacks 2 of the functions that the module
// needs: BIO_new, BIO_free").
QString libCryptoProblem(const QString& path);
// The functions that the module binds from libcrypto before it uses it, in its order.
extern const char* const libCryptoRequiredNames[];
const int libCryptoRequiredCount = 34;

class ModuleHost {
 public:
  ModuleHost();
  ~ModuleHost();

  // Loads and verifies the module; true on failure (error() says why).
  bool load(const QString& path);
  // Loads the module from the first of modulePlaces() that exists; when none does, error() names
  // the places.
  bool loadDefault();
  const QString& error() const { return errorText; }

  // A new action from an element's text, owned by the caller; null with error() set when the
  // text holds no element or names an action the module does not have.
  ActionItem* createAction(const QString& elementText);
  // The name attribute of an element's text, or an empty text.
  static QString elementName(const QString& elementText);
  // The value of the attribute of an element's text, or a null text when it has none.
  static QString elementAttribute(const QString& elementText, const QString& attribute);
  // The element's text with the attribute of its top element set to value (added when missing);
  // the rest of the element as it was parsed. A null text when the text does not parse.
  static QString withAttribute(const QString& elementText, const QString& attribute, const QString& value);

 private:
  PluginLoader* loader;
  BrixolanPluginInterface* plugin;
  QString errorText;
};

}  // namespace extraio

// ModuleHost: loading, the element texts and the catalogue lookup by element name.
#include "cli/module/ModuleHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <dlfcn.h>
#include <sstream>

#include "host/ActionItem.h"
#include "host/BrixolanPluginInterface.h"
#include "host/XMLNode.h"

namespace extraio {

namespace {

// One escaping tool per call: the tool keeps its result in its own buffer, and jobs of several
// threads build elements.
QString escaped(const QString& text) {
  ToXMLStringTool tool = {nullptr, 0};
  QString result = xmlToQString(tool.toXML(reinterpret_cast<const XMLCHAR*>(text.utf16())));
  return result;
}

QString attribute(const char* name, const QString& value) {
  // Name and value are filled in by one arg call, so a value with "%1" in it stays as it is.
  return QString(" %1='%2'").arg(QLatin1String(name), escaped(value));
}

XMLNode parseElement(const QString& text) {
  // No result record is passed to the parser, so callers learn of a failure only from isEmpty() on
  // the node.
  return XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(text.utf16()), nullptr, nullptr);
}

}  // namespace

// A switch that is off is left out of the element, not written as '0', so the action's own default
// applies to it.
QString readAlteryxElement(const QString& name, const YxdbSettings& s) {
  QString element = QStringLiteral("<ReadAlteryx") + attribute("name", name) +
                    attribute("fileName", s.fileName);
  if (s.int16ToKey) element += QStringLiteral(" int16ToKey='1'");
  if (s.int32ToKey) element += QStringLiteral(" int32ToKey='1'");
  if (s.int64ToKey) element += QStringLiteral(" int64ToKey='1'");
  if (s.doBlob) element += QStringLiteral(" doBlob='1'");
  if (s.latin1) element += QStringLiteral(" encoding='1'");
  if (s.fieldInfo) element += QStringLiteral(" fieldInfo='1'");
  if (s.exactInt64) element += QStringLiteral(" exactInt64='1'");
  if (s.exactDecimal) element += QStringLiteral(" exactDecimal='1'");
  if (s.geoJSON) element += QStringLiteral(" geoJSON='1'");
  if (s.readAhead) element += QStringLiteral(" readAhead='1'");
  return element + QStringLiteral("/>");
}

// recordInfo is itself XML whose values are already escaped, and it is escaped once more as a
// whole: "&amp;" in it becomes "&amp;amp;". Parsing the element takes off one layer and gives back
// the RecordInfo text.
QString writeAlteryxElement(const QString& name, const QString& fileName, const QString& recordInfo) {
  QString element = QStringLiteral("<WriteAlteryx") + attribute("name", name) + attribute("fileName", fileName);
  if (!recordInfo.isEmpty()) element += attribute("recordInfo", recordInfo);
  return element + QStringLiteral("/>");
}

// Only what differs from the defaults of CertSettings is written, so settings with just a column
// give name and col alone. A changed default there must agree with what the action assumes when
// the attribute is absent. referenceTime and trustStore are written whenever they are set, also
// without auditFields.
QString signatureCryptoElement(const QString& name, const CertSettings& s) {
  QString element = QStringLiteral("<SignatureCrypto") + attribute("name", name) +
                    attribute("col", s.column);
  if (s.pkcs7) element += QStringLiteral(" job='1'");
  if (s.certificates != 1) element += QString(" nCertif='%1'").arg(s.certificates);
  if (!s.addBeginEnd) element += QStringLiteral(" addBE='0'");
  if (!s.extensions) element += QStringLiteral(" extractExtension='0'");
  if (!s.prefix.isEmpty()) element += attribute("prefix", s.prefix);
  if (s.extraFields) element += QStringLiteral(" extraFields='1'");
  if (s.auditFields) element += QStringLiteral(" auditFields='1'");
  if (!s.referenceTime.isEmpty()) element += attribute("referenceTime", s.referenceTime);
  if (!s.trustStore.isEmpty()) element += attribute("trustStore", s.trustStore);
  return element + QStringLiteral("/>");
}

QString savedElement(ActionItem* action, const QString& name) {
  std::wostringstream stream;
  action->saveToXML(stream, name);
  return QString::fromStdWString(stream.str());
}

// The header declares this array without a bound, so libCryptoRequiredCount has to be changed by
// hand with the list. The loop in libCryptoProblem takes its length from this definition, which
// therefore has to stand above it.
const char* const libCryptoRequiredNames[] = {
    "BIO_new", "PKCS7_free", "BIO_puts", "BIO_free", "BIO_s_mem", "X509_free", "BIO_write", "BIO_printf",
    "OBJ_obj2nid", "EVP_PKEY_free", "OPENSSL_sk_num", "X509_NAME_print", "X509_get_pubkey", "X509_email_free",
    "X509_get1_email", "OPENSSL_sk_value", "PEM_read_bio_X509", "X509_PURPOSE_get0", "X509_check_purpose",
    "X509_getm_notAfter", "PEM_write_bio_X509", "PEM_read_bio_PKCS7", "X509_get0_extensions",
    "X509_get_issuer_name", "PEM_write_bio_PUBKEY", "X509_get_subject_name", "X509_get_serialNumber",
    "X509_PURPOSE_get0_name", "X509_PURPOSE_get_count", "X509V3_extensions_print", "BIO_ctrl",
    "X509_PURPOSE_get_id", "X509_getm_notBefore", "OPENSSL_init_crypto"};

QString libCryptoLoadError() {
  return libCryptoProblem(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libcrypto.so.3")));
}

QString libCryptoProblem(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links and is false for one that leads nowhere. This test must come before the
  // next, which would otherwise report such a link as no problem at all.
  if (info.isSymLink() && !info.exists())
    return QString("'%1' is a link to '%2', which is not there").arg(path, info.symLinkTarget());
  if (!info.exists()) return QString();
  if (info.isDir()) return QString("'%1' is a directory").arg(path);
  // RTLD_NOW resolves the library's function references at once, so an unresolved one fails here
  // and not at a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
  // afterwards.
  void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror() clears the message as it returns it, so it is called once and its result kept.
    const char* reason = dlerror();
    return reason ? QString::fromLocal8Bit(reason) : QStringLiteral("'%1' does not load").arg(path);
  }
  QStringList absent;
  // The loop goes on after the first absent name, so that the message can list them all.
  for (const char* name : libCryptoRequiredNames)
    if (!dlsym(library, name)) absent << QLatin1String(name);
  dlclose(library);
  if (absent.isEmpty()) return QString();
  return QString("'%1' lacks %2 of the functions that the module needs: %3")
      .arg(path)
      .arg(absent.size())
      .arg(absent.join(QStringLiteral(", ")));
}

// The order is the priority: with the program in /opt/x/bin, a module in that directory is taken
// before one in /opt/x/lib/extraio.
QStringList modulePlaces() {
  const QString file = QStringLiteral("libBrixolanCPluginExtraIO.so");
  QDir dir(QCoreApplication::applicationDirPath());
  return {dir.filePath(file), QDir::cleanPath(dir.filePath(QStringLiteral("../lib/extraio/") + file))};
}

QString defaultModulePath() {
  const QStringList places = modulePlaces();
  for (const QString& place : places)
    if (QFileInfo::exists(place)) return place;
  // With no module anywhere there is still a path to show or to try; the caller can't tell from it
  // that the file is missing.
  return places.first();
}

ModuleHost::ModuleHost() : loader(nullptr), plugin(nullptr) {}

// plugin is not deleted, as it was handed out by the loader.
ModuleHost::~ModuleHost() { delete loader; }

bool ModuleHost::load(const QString& path) {
  // The earlier loader goes before the new one is tried, so a failed load does not fall back to
  // the module loaded before: plugin becomes null and createAction refuses. The failed loader
  // stays until the next load or the destructor.
  delete loader;
  loader = new PluginLoader(path);
  if (!loader->load()) {
    errorText = QString("Could not load the module '%1': %2").arg(path, loader->errorString());
    plugin = nullptr;
    return true;
  }
  plugin = loader->plugin();
  return false;
}

// The first place that exists decides. If the file there does not load, that is the result, and
// the second place is not tried.
bool ModuleHost::loadDefault() {
  const QStringList places = modulePlaces();
  for (const QString& place : places)
    if (QFileInfo::exists(place)) return load(place);
  errorText = QString("Could not find the module: looked for '%1'; give its path with --plugin PATH")
                  .arg(places.join(QStringLiteral("' and '")));
  plugin = nullptr;
  return true;
}

QString ModuleHost::elementName(const QString& elementText) {
  XMLNode node = parseElement(elementText);
  if (node.isEmpty()) return QString();
  return xmlToQString(node.getAttribute(XMLSTR("name"), nullptr));
}

QString ModuleHost::elementAttribute(const QString& elementText, const QString& attribute) {
  XMLNode node = parseElement(elementText);
  if (node.isEmpty()) return QString();
  const XMLCHAR* value = node.getAttribute(reinterpret_cast<const XMLCHAR*>(attribute.utf16()), nullptr);
  return value ? xmlToQString(value) : QString();
}

// The text is copied token by token from reader to writer; only the first start element is rebuilt
// by hand. A replaced attribute keeps its position and a new one goes last: for x='1' y='2',
// setting x to 5 gives x="5" y="2", and setting z adds it after y.
QString ModuleHost::withAttribute(const QString& elementText, const QString& attribute, const QString& value) {
  QXmlStreamReader reader(elementText);
  reader.setNamespaceProcessing(false);  // namespace declarations stay plain attributes
  QString text;
  QXmlStreamWriter writer(&text);
  bool top = true;
  while (!reader.atEnd()) {
    reader.readNext();
    // An error may come after part of the text was written; the null text drops that part.
    if (reader.hasError()) return QString();
    if (!top || !reader.isStartElement()) {
      writer.writeCurrentToken(reader);
      continue;
    }
    // From here on start elements are copied as they are, so a nested element with an attribute of
    // the same name keeps its value.
    top = false;
    writer.writeStartElement(reader.qualifiedName().toString());
    bool found = false;
    for (const QXmlStreamAttribute& a : reader.attributes()) {
      const bool match = a.qualifiedName() == attribute;
      found = found || match;
      writer.writeAttribute(a.qualifiedName().toString(), match ? value : a.value().toString());
    }
    if (!found) writer.writeAttribute(attribute, value);
  }
  return text;
}

// A success does not clear errorText, so callers must go by the returned pointer: error() may
// still hold the message of an earlier failure.
ActionItem* ModuleHost::createAction(const QString& elementText) {
  if (!plugin) {
    errorText = QStringLiteral("The module is not loaded");
    return nullptr;
  }
  XMLNode node = parseElement(elementText);
  if (node.isEmpty()) {
    // Cut to 60 characters and with line breaks turned into spaces, so that a long or many-lined
    // text still gives a short message.
    errorText = QStringLiteral("Not an XML element: ") + elementText.left(60).simplified();
    return nullptr;
  }
  QString type = xmlToQString(node.getName());
  // The numbers are positions in the module's catalogue and must follow its order. Names are
  // compared exactly, so "readalteryx" gives -1.
  int index = type == QLatin1String("ReadAlteryx")       ? 0
              : type == QLatin1String("SignatureCrypto") ? 1
              : type == QLatin1String("WriteAlteryx")    ? 2
                                                          : -1;
  if (index < 0) {
    errorText = QString("Unknown action '%1' (the module has ReadAlteryx, SignatureCrypto and WriteAlteryx)").arg(type);
    return nullptr;
  }
  // The catalogue's item serves only to call newInstance, which makes the action from the element.
  // It is deleted right after, also when newInstance gave null, so it does not leak.
  ActionItem* catalogue = plugin->createAction(index, 0);
  if (!catalogue) {
    errorText = QString("The module made no %1 action").arg(type);
    return nullptr;
  }
  ActionItem* action = catalogue->newInstance(node, nullptr);
  delete catalogue;
  if (!action) errorText = QString("The module made no %1 action").arg(type);
  return action;
}

}  // namespace extraio

// PluginLoader: opening a module, checking its verification text, and casting its root object.
#include "host/PluginLoader.h"

#include <QFile>
#include <QObject>
#include <QtGlobal>
#include <climits>
#include <dlfcn.h>

#include "host/BrixolanPluginInterface.h"

#if defined(QT_NO_DEBUG)
#  define HOST_DEBUG_FLAG "false"
#else
#  define HOST_DEBUG_FLAG "true"
#endif

namespace {
const char hostText[] = "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR
                        "\ndebug=" HOST_DEBUG_FLAG "\nbuildkey=" BRIXOLAN_BUILD_KEY;

struct Verification {
  bool hasPattern = false;
  QString version;
  QString debug;
  QString buildKey;
};

// Reads the key=value lines of a verification text.
Verification parseVerification(const char* text) {
  Verification v;
  const QStringList lines = QString::fromLatin1(text).split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("pattern")) {
      v.hasPattern = value == QLatin1String("QT_PLUGIN_VERIFICATION_DATA");
    } else if (key == QLatin1String("version")) {
      v.version = value;
    } else if (key == QLatin1String("debug")) {
      v.debug = value;
    } else if (key == QLatin1String("buildkey")) {
      v.buildKey = value;
    }
  }
  return v;
}

// The verification text as it stands in the module file's bytes, found without loading the file
// (as Qt 4 does on ELF systems), so that a refused module's code never runs. Empty when the
// pattern is not in the file.
QByteArray verificationTextInFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  const qint64 size = file.size();
  const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
  if (!bytes) return QByteArray();
  const QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), int(qMin<qint64>(size, INT_MAX)));
  // The pattern alone may stand in a file as a search text (this library holds one): only a
  // complete text, with its version and build key lines, counts.
  QByteArray text;
  for (int at = all.indexOf("pattern=QT_PLUGIN_VERIFICATION_DATA"); at >= 0;
       at = all.indexOf("pattern=QT_PLUGIN_VERIFICATION_DATA", at + 1)) {
    const int end = all.indexOf('\0', at);
    const QByteArray candidate = all.mid(at, (end < 0 ? all.size() : end) - at);  // a deep copy
    if (candidate.contains("\nversion=") && candidate.contains("\nbuildkey=")) {
      text = candidate;
      break;
    }
  }
  file.unmap(const_cast<uchar*>(bytes));
  return text;
}

typedef const char* (*VerificationFunction)();
typedef QObject* (*InstanceFunction)();
}  // namespace

PluginLoader::PluginLoader(const QString& file)
    : fileName(file), handle(nullptr), root(nullptr), interface(nullptr) {}

PluginLoader::~PluginLoader() {}

const char* PluginLoader::hostVerificationData() { return hostText; }

QString PluginLoader::checkVerificationData(const char* moduleText) {
  if (!moduleText) return QStringLiteral("has no verification data");
  const Verification module = parseVerification(moduleText);
  const Verification host = parseVerification(hostText);
  if (!module.hasPattern) return QStringLiteral("has invalid verification data");
  if (module.version != host.version || module.buildKey != host.buildKey) {
    return QStringLiteral("uses incompatible Qt library (%1) [buildkey %2]; expected (%3) [buildkey %4]")
        .arg(module.version, module.buildKey, host.version, host.buildKey);
  }
  if (module.debug != host.debug) {
    return QStringLiteral("uses incompatible Qt library (debug=%1, expected debug=%2): cannot mix "
                          "debug and release libraries")
        .arg(module.debug, host.debug);
  }
  return QString();
}

bool PluginLoader::load() {
  if (interface) return true;
  error.clear();
  const QString prefix = QStringLiteral("The plug-in '%1' ").arg(fileName);
  const QByteArray fileText = verificationTextInFile(fileName);
  if (!fileText.isEmpty()) {
    const QString mismatch = checkVerificationData(fileText.constData());
    if (!mismatch.isEmpty()) {
      error = prefix + mismatch;
      return false;
    }
  }
  const QByteArray path = QFile::encodeName(fileName);
  handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = QStringLiteral("Cannot load plug-in '%1': %2")
                .arg(fileName, QString::fromLocal8Bit(why ? why : "unknown error"));
    return false;
  }
  // The exported text must agree too (a module could build it at run time).
  VerificationFunction query =
      reinterpret_cast<VerificationFunction>(dlsym(handle, "qt_plugin_query_verification_data"));
  if (!query) {
    error = prefix + QStringLiteral("is not a Qt plug-in: it has no qt_plugin_query_verification_data");
  } else {
    const QString mismatch = checkVerificationData(query());
    if (!mismatch.isEmpty()) error = prefix + mismatch;
  }
  if (error.isEmpty()) {
    InstanceFunction instanceFunction =
        reinterpret_cast<InstanceFunction>(dlsym(handle, "qt_plugin_instance"));
    if (!instanceFunction) {
      error = prefix + QStringLiteral("has no qt_plugin_instance");
    } else {
      root = instanceFunction();
      if (!root) {
        error = prefix + QStringLiteral("returned no root object");
      } else {
        interface = qobject_cast<BrixolanPluginInterface*>(root);
        if (!interface) {
          error = prefix + QStringLiteral("does not implement BrixolanPluginInterface");
          delete root;
          root = nullptr;
        }
      }
    }
  }
  if (!error.isEmpty()) {
    dlclose(handle);
    handle = nullptr;
    return false;
  }
  return true;
}

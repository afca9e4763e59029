// The host's plug-in loader refusing modules: another Qt build, a root object without the
// interface, a library that is no plug-in, a file that is no library; and the text comparison.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "host/PluginLoader.h"

namespace {

std::string text(const QString& s) { return s.toStdString(); }

// Both the module's static initialiser and its qt_plugin_instance abort the process, so merely
// reaching the expectations shows that neither has run.
TEST(PluginLoader, RefusesAModuleOfAnotherQtAndUnloadsIt) {
  PluginLoader loader(HOST_BAD_VERSION_MODULE);
  EXPECT_FALSE(loader.load());
  const QString error = loader.errorString();
  EXPECT_TRUE(error.startsWith(QStringLiteral("The plug-in '%1' ").arg(HOST_BAD_VERSION_MODULE)))
      << text(error);
  EXPECT_TRUE(error.contains("uses incompatible Qt library (4.8.7)")) << text(error);
  EXPECT_TRUE(error.contains("Windows x64 msvc release full-config")) << text(error);
  EXPECT_EQ(loader.instance(), nullptr);
  EXPECT_EQ(loader.plugin(), nullptr);
  // RTLD_NOLOAD yields a handle only for a library already resident in the process, so null means
  // the module is not mapped. Without that flag this call would load it and abort the test.
  EXPECT_EQ(dlopen(HOST_BAD_VERSION_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);  // closed again
}

// This module's verification text is built from the Qt version, debug flag and build key of its
// own build, so the refusal comes from the later check of the root object.
TEST(PluginLoader, RefusesARootObjectWithoutTheInterface) {
  PluginLoader loader(HOST_PLAIN_OBJECT_MODULE);
  EXPECT_FALSE(loader.load());
  EXPECT_TRUE(loader.errorString().contains("does not implement BrixolanPluginInterface"))
      << text(loader.errorString());
  EXPECT_EQ(loader.plugin(), nullptr);
}

TEST(PluginLoader, RefusesFilesThatAreNoPlugIn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString notLibrary = dir.filePath("notes.so");
  QFile file(notLibrary);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is not a shared library\n");
  // QFile buffers writes; closing puts the bytes on disk before the loader opens the path.
  file.close();

  for (const QString& path : {notLibrary, dir.filePath("absent.so")}) {
    PluginLoader loader(path);
    EXPECT_FALSE(loader.load());
    EXPECT_TRUE(loader.errorString().startsWith(QStringLiteral("Cannot load plug-in '%1': ").arg(path)))
        << text(loader.errorString());
  }

  PluginLoader library(HOST_CORE_LIBRARY);  // a library without the verification export
  EXPECT_FALSE(library.load());
  EXPECT_TRUE(library.errorString().contains("qt_plugin_query_verification_data"))
      << text(library.errorString());
}

TEST(PluginLoader, ComparesVersionDebugFlagAndBuildKey) {
  const std::string host = PluginLoader::hostVerificationData();
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix.
  EXPECT_EQ(host.rfind("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR "\ndebug=", 0), 0u);
  EXPECT_NE(host.find("\nbuildkey=" BRIXOLAN_TEST_BUILD_KEY), std::string::npos) << host;
  // An empty result means accepted; otherwise it holds the reason for refusal.
  EXPECT_TRUE(PluginLoader::checkVerificationData(host.c_str()).isEmpty());

  // Changes one field in a copy of the host's text. If the field were absent, find would give npos
  // and replace would throw, so a case cannot pass on unchanged text.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = host;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The flag is flipped from the host's own value, so the case is a mismatch in debug and release
  // builds alike.
  const bool debugHost = host.find("debug=true") != std::string::npos;
  struct Case { std::string text; const char* mentions; };
  const Case cases[] = {
      {replaced("version=" QT_VERSION_STR, "version=4.8.7"), "(4.8.7)"},
      {replaced("buildkey=", "buildkey=other "), "other"},
      {replaced(debugHost ? "debug=true" : "debug=false", debugHost ? "debug=false" : "debug=true"),
       "debug"},
      {replaced("pattern=QT_PLUGIN_VERIFICATION_DATA", "pattern=SOMETHING_ELSE"), "verification"},
      {"", "verification"},
  };
  for (const Case& c : cases) {
    const QString why = PluginLoader::checkVerificationData(c.text.c_str());
    EXPECT_TRUE(why.contains(c.mentions)) << c.text << " -> " << text(why);
  }
  // Null is tested apart from the table because a std::string cannot hold it.
  EXPECT_FALSE(PluginLoader::checkVerificationData(nullptr).isEmpty());
}

}  // namespace

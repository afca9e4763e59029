// The module loaded through the host's loader: verification, the one root object and its guard,
// the interface casts, the catalogue, and that libcrypto is not among the module's libraries.
#include <gtest/gtest.h>
#include <link.h>

#include <QObject>
#include <QPointer>
#include <cstring>
#include <string>

#include "host/ActionItem.h"
#include "host/BrixolanPluginInterface.h"
#include "host/PluginLoader.h"

namespace {

// dlsym returns an untyped pointer, so this signature must match the module's qt_plugin_instance
// exactly; the compiler cannot check it.
typedef QObject* (*InstanceFunction)();

// The module is loaded once for the whole suite, and the tests share the loader and the root
// object behind it. A test that replaces that object therefore affects the ones that run later.
class LoadedModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    loader = new PluginLoader(QString::fromUtf8(EXTRAIO_MODULE_FILE));
    // The result is kept rather than asserted here, so that each test can stop at its own
    // ASSERT_TRUE(loaded).
    loaded = loader->load();
  }
  static PluginLoader* loader;
  static bool loaded;
};
PluginLoader* LoadedModule::loader = nullptr;
bool LoadedModule::loaded = false;

TEST_F(LoadedModule, PassesTheVerificationAndGivesTheInterface) {
  ASSERT_TRUE(loaded) << loader->errorString().toStdString();
  ASSERT_NE(loader->plugin(), nullptr);
  EXPECT_EQ(loader->plugin()->getVersion(), 3.03);
  EXPECT_STREQ(loader->instance()->metaObject()->className(), "BrixolanPluginExtraIO");
}

TEST_F(LoadedModule, ExportsBothEntryPointsAndTheVerificationTextMatchesTheHost) {
  ASSERT_TRUE(loaded);
  // RTLD_NOLOAD gives a handle only if the module is already in the process, so a non-null result
  // shows that the loader has it mapped. It still adds a reference, which dlclose gives back at
  // the end.
  void* handle = dlopen(EXTRAIO_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto query = reinterpret_cast<const char* (*)()>(dlsym(handle, "qt_plugin_query_verification_data"));
  ASSERT_NE(query, nullptr);
  ASSERT_NE(dlsym(handle, "qt_plugin_instance"), nullptr);
  EXPECT_STREQ(query(), PluginLoader::hostVerificationData());
  // An empty result means that the text was accepted.
  EXPECT_TRUE(PluginLoader::checkVerificationData(query()).isEmpty());
  std::string text = query();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // text after "debug=" depends on the build and is left to the comparison with the host's above.
  EXPECT_EQ(text.rfind("pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR "\ndebug=", 0), 0u)
      << text;
  dlclose(handle);
}

TEST_F(LoadedModule, RootObjectIsGuarded) {
  ASSERT_TRUE(loaded);
  void* handle = dlopen(EXTRAIO_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD);
  auto instance = reinterpret_cast<InstanceFunction>(dlsym(handle, "qt_plugin_instance"));
  ASSERT_NE(instance, nullptr);
  QObject* first = instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(instance(), first);

  // Deleting the object clears the guard; the next call makes a fresh one.
  QPointer<QObject> watch(first);
  // From here on, a root object that the loader obtained earlier may be gone, which is why later
  // tests ask the module for it again.
  delete first;
  EXPECT_TRUE(watch.isNull());
  // The new object is not compared with first, because the allocator may hand out the freed
  // address again.
  QObject* second = instance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(instance(), second);
  EXPECT_NE(qobject_cast<BrixolanPluginInterface*>(second), nullptr);
  dlclose(handle);
}

TEST_F(LoadedModule, MetacastAnswers) {
  ASSERT_TRUE(loaded);
  QObject* root = loader->instance();
  // The loader's own root object may have been replaced by the guard test: ask the module again.
  void* handle = dlopen(EXTRAIO_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD);
  root = reinterpret_cast<InstanceFunction>(dlsym(handle, "qt_plugin_instance"))();
  // Only this test's reference is dropped. The loader's own keeps the module mapped, so root and
  // its code stay usable below.
  dlclose(handle);
  ASSERT_NE(root, nullptr);
  BrixolanPluginInterface* part = qobject_cast<BrixolanPluginInterface*>(root);
  ASSERT_NE(part, nullptr);
  EXPECT_NE(static_cast<void*>(part), static_cast<void*>(root)) << "the interface is the second base";
  // qt_metacast returns void*, so the shift to the second base must already be in the address;
  // returning root itself would give callers a wrong interface pointer. Names are matched with
  // case.
  EXPECT_EQ(root->qt_metacast("BrixolanPluginInterface"), static_cast<void*>(part));
  EXPECT_EQ(root->qt_metacast("BrixolanPluginInterface/1.0"), static_cast<void*>(part));
  EXPECT_EQ(root->qt_metacast("BrixolanPluginExtraIO"), static_cast<void*>(root));
  EXPECT_EQ(root->qt_metacast("QObject"), static_cast<void*>(root));
  EXPECT_EQ(root->qt_metacast("brixolanplugininterface"), nullptr);
  EXPECT_EQ(root->qt_metacast("SomethingElse"), nullptr);
  EXPECT_EQ(root->qt_metacast(nullptr), nullptr);
  EXPECT_EQ(root->metaObject()->superClass(), &QObject::staticMetaObject);
}

TEST_F(LoadedModule, CatalogueHandsOutDistinctActionsByIndex) {
  ASSERT_TRUE(loaded);
  BrixolanPluginInterface* plugin = loader->plugin();
  void* handle = dlopen(EXTRAIO_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD);
  // The module is asked again because the guard test may have deleted the object that
  // loader->plugin() belongs to.
  plugin = qobject_cast<BrixolanPluginInterface*>(
      reinterpret_cast<InstanceFunction>(dlsym(handle, "qt_plugin_instance"))());
  dlclose(handle);
  ASSERT_NE(plugin, nullptr);
  struct Case {
    int index;
    quint32 flags;
    const char* typeName;  // null: no action
  } cases[] = {
      {0, 0, "ReadAlteryx"}, {0, 0xFFFFFFFFu, "ReadAlteryx"}, {1, 7, "SignatureCrypto"},
      {2, 3, "WriteAlteryx"}, {3, 0, nullptr},                {-1, 0, nullptr},
      {1000, 0, nullptr},
  };
  // Index 0 is tried with no flag bits and with all of them set, and gives the same type. Indexes
  // outside 0 to 2, negative ones included, must give null.
  for (const Case& c : cases) {
    ActionItem* a = plugin->createAction(c.index, c.flags);
    if (!c.typeName) {
      EXPECT_EQ(a, nullptr) << c.index;
      continue;
    }
    ASSERT_NE(a, nullptr) << c.index;
    EXPECT_STREQ(a->getTypeName(), c.typeName);
    // The second action is made while the first still exists, so different addresses prove
    // separate objects. The caller owns both and deletes them.
    ActionItem* b = plugin->createAction(c.index, c.flags);
    EXPECT_NE(a, b);
    delete a;
    delete b;
  }
  EXPECT_EQ(plugin->optionalQuery1(), nullptr);
  EXPECT_EQ(plugin->optionalQuery2(), nullptr);
  EXPECT_EQ(plugin->optionalXmlQuery(XMLNode::emptyNode()), nullptr);
}

// Returning 0 lets dl_iterate_phdr go on to the next object; any other value would end the walk
// early.
int countLibcrypto(struct dl_phdr_info* info, size_t, void* data) {
  if (info->dlpi_name && std::strstr(info->dlpi_name, "libcrypto")) ++*static_cast<int*>(data);
  return 0;
}

TEST_F(LoadedModule, DoesNotBringInLibcrypto) {
  ASSERT_TRUE(loaded);
  int found = 0;
  // The walk covers every object in the process, not just the module's dependencies, so a test
  // program that itself had libcrypto loaded would fail here too.
  dl_iterate_phdr(countLibcrypto, &found);
  EXPECT_EQ(found, 0) << "loading the module must not load libcrypto";
}

}  // namespace

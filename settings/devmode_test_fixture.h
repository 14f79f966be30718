// Test support for the devmode tests: printers of the sample models (and
// of inline descriptions) in a fresh store, with a plug-in beside each PDD
// file, and devmodes owned by the test.
#pragma once

#include "store_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "cfg_test_fixture.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"
#include "test_plugin.h"

namespace dmtest {

using orq_test::ReadSource;

// A devmode handed out by the devmode module, freed at scope end.
struct DevmodeDeleter {
  void operator()(tagDRVDEVMODE* dm) const { ENV_FreeDevmode(dm); }
};
using OwnedDevmode = std::unique_ptr<tagDRVDEVMODE, DevmodeDeleter>;

class DevmodeTest : public cfgtest::CfgTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(OEMLiveTableCount(), 0u);
    CfgTest::TearDown();
  }

  // A printer of a sample model (a file of models/), with `plugin` beside
  // its PDD file.
  HANDLE Model(const std::u16string& printer, const std::string& model, const char* plugin = orq_test::kMinimalPlugin) {
    CreateDirectoryW(u"C:\\drivers\\variants", nullptr);
    WritePdd("kestrova-common.pdd", ReadSource("models/kestrova-common.pdd"));
    WritePdd("quire30.pdd", ReadSource("models/quire30.pdd"));  // the variants include it
    std::string file = model;
    for (char& ch : file) {
      if (ch == '/') ch = '\\';
    }
    return Described(printer, file, ReadSource("models/" + model), plugin);
  }

  // A printer of an inline description.
  HANDLE Described(const std::u16string& printer, const std::string& file, const std::string& text,
                   const char* plugin = orq_test::kMinimalPlugin) {
    std::u16string pdd = WritePdd(file, text);
    HANDLE p = Install(printer, pdd);
    EXPECT_TRUE(orq_test::InstallPlugin(pdd, plugin));
    plugin_path_ = orq_test::PluginPathFor(pdd);
    return p;
  }

  std::u16string plugin_path_;
};

}  // namespace dmtest

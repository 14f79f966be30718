// Test support for the settings API: printers of the sample models in
// models/ (each with the minimal plug-in), and their printer-default
// devmodes as the devmode module builds them.
#pragma once

#include "store_files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api_test_fixture.h"
#include "settings/devmode.h"

namespace apitest {

using orq_test::ReadSource;

class SampleModelTest : public ApiTest {
 protected:
  void TearDown() override {
    for (tagDRVDEVMODE* dm : devmodes_) ENV_FreeDevmode(dm);
    ApiTest::TearDown();
  }

  // Installs the printer "<model>" of models/<model>.pdd (with the shared
  // description it includes, `common` when given) and answers its default
  // devmode, freed at the end of the test.
  tagDRVDEVMODE* Model(const std::string& model, const std::string& common = "") {
    WritePdd("kestrova-common.pdd", common.empty() ? ReadSource("models/kestrova-common.pdd") : common);
    std::u16string pdd = WritePdd(model + ".pdd", ReadSource("models/" + model + ".pdd"));
    printer_ = Install(OrqUtf8ToUtf16(model), pdd);
    tagDRVDEVMODE* dm = ENV_MakePrinterDefaults(printer_);
    EXPECT_NE(dm, nullptr) << model;
    if (dm) devmodes_.push_back(dm);
    return dm;
  }

  // A second devmode of the same printer, sharing its configuration.
  tagDRVDEVMODE* Another() {
    tagDRVDEVMODE* dm = ENV_MakePrinterDefaults(printer_);
    if (dm) devmodes_.push_back(dm);
    return dm;
  }

  HANDLE printer_ = 0;

 private:
  std::vector<tagDRVDEVMODE*> devmodes_;
};

}  // namespace apitest

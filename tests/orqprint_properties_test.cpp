// orqprint properties end to end: the document and printer sheets of a
// printer whose plug-in (the test plug-in) changes the watermark from its
// settings, and what each sheet leaves in the stored defaults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "run_program.h"
#include "temp_root.h"
#include "test_plugin.h"

namespace fs = std::filesystem;

namespace {

class PropertiesCommandTest : public orq_test::OrqprintFixture {
 protected:
  void TearDown() override { unsetenv("ORQ_TESTPLUGIN"); }

  std::string Watermark(const std::string& printer) { return Default(printer, "watermark"); }
};

TEST_F(PropertiesCommandTest, SheetsStoreWhatTheirKindStores) {
  const fs::path models = orq_test::e2e::Models();
  const fs::path dir = fs::path(root_.path()) / "vendor";
  fs::create_directories(dir);
  fs::copy_file(models / "quire30.pdd", dir / "quire30.pdd");
  fs::copy_file(models / "kestrova-common.pdd", dir / "kestrova-common.pdd");
  fs::copy_file(orq_test::BuiltLibrary(orq_test::kTestPlugin), dir / "QUIRE30.DLL");
  orq_test::ProgramResult r = Run({"install", (dir / "quire30.pdd").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(Watermark("quire30"), "0");

  struct Row {
    const char* plugin;
    std::vector<std::string> args;
    const char* says;
    const char* watermark;
  };
  const Row rows[] = {
      // The document sheet hands its result to the application.
      {"SheetSet=74,2;SheetResult=1", {"properties", "quire30"}, "defaults unchanged", "0"},
      {"SheetSet=74,2;SheetResult=1", {"properties", "quire30", "--preferences"}, "defaults unchanged", "0"},
      // The printer sheet stores what its pages accepted, and only that.
      {"SheetSet=74,2;SheetResult=0", {"properties", "quire30", "--printer-sheet"}, "defaults unchanged", "0"},
      {"SheetSet=74,2;SheetResult=1", {"properties", "quire30", "--printer-sheet"}, "defaults stored", "2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    setenv("ORQ_TESTPLUGIN", row.plugin, 1);
    r = Run(row.args);
    unsetenv("ORQ_TESTPLUGIN");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("sheet with 1 page from the plug-in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(row.says), std::string::npos) << r.out;
    EXPECT_EQ(Watermark("quire30"), row.watermark);
  }

  r = Run({"properties", "quire30", "--printer-sheet", "--preferences"});
  EXPECT_EQ(r.exit_code, 2);
  r = Run({"properties", "nobody"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no printer named 'nobody'"), std::string::npos) << r.err;
}

}  // namespace

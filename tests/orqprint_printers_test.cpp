// orqprint's printer commands end to end: install, printers, options and
// set, run as a user runs them, on a store of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "platform/store.h"
#include "run_program.h"
#include "temp_root.h"
#include "test_plugin.h"

namespace fs = std::filesystem;

namespace {

using orq_test::e2e::Models;
using orq_test::e2e::ReadFile;

// Runs orqprint's install, printers, options and set commands as separate processes and checks
// their exit codes, messages and stored results. Nothing passes between runs except the store on
// disk, so a test has to install a printer before it can set or read its options, and each later
// run sees what the earlier ones left. Refused work ends with exit code 1 and a faulty command
// line with 2. The helpers find installed driver files and build source folders whose contents a
// test can change without touching the sample models.
class OrqprintTest : public orq_test::OrqprintFixture {
 protected:
  // The native path of a file of the store's driver directory, in the
  // folder of its driver.
  std::string DriverFile(const std::string& name) {
    // The driver directory is named by its Windows path, which OrqMapPath turns into the native
    // one inside the store.
    const std::string dir = OrqMapPath(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86");
    // With an error code, a missing directory gives an empty iteration instead of an exception,
    // and the fallback path below is returned.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
      // The comparison is case-sensitive, so callers must spell the name as the install wrote it,
      // for example quire30.DLL.
      if (e.path().filename() == name) return e.path().string();
    }
    return dir + "/" + name;
  }

  // A folder of its own holding a copy of a sample model.
  fs::path CopyModel(const std::string& folder, const std::string& model) {
    fs::path dir = fs::path(root_.path()) / folder;
    fs::create_directories(dir);
    // copy_file throws if the target exists, so a folder name can take a given model only once per
    // test.
    fs::copy_file(Models() / model, dir / model);
    // The model includes this file, so it has to lie beside the copy.
    fs::copy_file(Models() / "kestrova-common.pdd", dir / "kestrova-common.pdd");
    return dir;
  }
};

TEST_F(OrqprintTest, InstallListShowAndSet) {
  orq_test::ProgramResult r = Run({"install", (Models() / "quire30.pdd").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("installed printer 'quire30'"), std::string::npos) << r.out;

  // The description, the file it includes and the minimal plug-in under
  // the name the driver loads it by.
  EXPECT_EQ(ReadFile(DriverFile("quire30.pdd")), ReadFile(Models() / "quire30.pdd"));
  EXPECT_EQ(ReadFile(DriverFile("kestrova-common.pdd")), ReadFile(Models() / "kestrova-common.pdd"));
  EXPECT_EQ(ReadFile(DriverFile("quire30.DLL")), ReadFile(orq_test::BuiltLibrary(orq_test::kMinimalPlugin)));

  r = Run({"printers"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("quire30"), std::string::npos);
  EXPECT_NE(r.out.find("Kestrova Quire 30"), std::string::npos) << r.out;
  // Installed without --output, the printer gets a port file named after it under the store's
  // c/output folder.
  EXPECT_NE(r.out.find(root_.path() + "/c/output/quire30.pxl"), std::string::npos) << r.out;

  r = Run({"options", "quire30"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("A4, Letter, Legal"), std::string::npos) << r.out;
  // The defaults before any set; the same options are read again after the change below.
  EXPECT_EQ(Default("quire30", "paper"), "A4");
  EXPECT_EQ(Default("quire30", "duplex"), "simplex");
  EXPECT_EQ(Default("quire30", "copies"), "1");
  EXPECT_EQ(Default("quire30", "color"), "off");

  // The paper name is given in lower case and read back as Letter, so choices match regardless of
  // case and are stored in the description's spelling.
  r = Run({"set", "quire30", "paper=letter", "duplex=long-edge", "copies=3", "resolution=1200dpi"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Default("quire30", "paper"), "Letter");
  EXPECT_EQ(Default("quire30", "duplex"), "long-edge");
  EXPECT_EQ(Default("quire30", "copies"), "3");
  EXPECT_EQ(Default("quire30", "resolution"), "1200dpi");
}

TEST_F(OrqprintTest, RefusedValuesStoreNothing) {
  ASSERT_EQ(Run({"install", (Models() / "quire30.pdd").string()}).exit_code, 0);
  struct Row {
    std::vector<std::string> args;
    const char* reason;
  };
  // Each row puts a valid copies=2 before the refused value. If set stored values one by one,
  // copies would read 2 afterwards; it must still read 1, which shows that one refusal discards
  // the whole command.
  const Row rows[] = {
      {{"copies=2", "paper=A3"}, "'A3' is not a choice"},
      {{"copies=2", "copies=0"}, "takes a number from 1 to 32767"},
      {{"copies=2", "duplex=both"}, "'both' is not a choice"},
      {{"copies=2", "color=on"}, "monochrome only"},
      {{"copies=2", "frob=1"}, "unknown option 'frob'"},
      {{"copies=2", "color-map=Vivid"}, "has no option 'color-map'"},  // a monochrome model lists no colour maps
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"set", "quire30"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    orq_test::ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1) << row.reason;
    EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
    EXPECT_EQ(Default("quire30", "copies"), "1") << "nothing stored after " << row.reason;
  }
}

TEST_F(OrqprintTest, TheDriverRefusesWhatThePrinterCannotDo) {
  // A printer without collation: the settings API refuses to collate.
  fs::path dir = fs::path(root_.path()) / "src";
  fs::create_directories(dir);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // install reads it. The description includes no other file and therefore needs nothing beside
  // it.
  std::ofstream(dir / "simplex.pdd")
      << "*PDD-ORB: test\n*Product: \"Test Simplex\"\n*PrinterLanguage: pclxl\n"
         "*LanguageLevel: xl21\n*ColorDevice: False\n*DuplexDevice: False\n"
         "*Collate: False\n*Resolution 600dpi/600 dpi: \"600\"\n"
         "*DefaultResolution: 600dpi\n*PageSize A4/A4: \"2\"\n"
         "*PaperDimension A4: \"595.3 841.9\"\n*ImageableArea A4: \"12 12 583.3 829.9\"\n"
         "*DefaultPageSize: A4\n*InputSlot Auto/Automatic: 1\n*DefaultInputSlot: Auto\n";
  ASSERT_EQ(Run({"install", (dir / "simplex.pdd").string()}).exit_code, 0);
  EXPECT_EQ(Default("simplex", "collate"), "off");
  orq_test::ProgramResult r = Run({"set", "simplex", "collate=on"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("collate=on: the printer does not collate"), std::string::npos) << r.err;
}

TEST_F(OrqprintTest, ASecondInstallNeedsReplace) {
  std::string pdd = (Models() / "quire30.pdd").string();
  ASSERT_EQ(Run({"install", pdd}).exit_code, 0);
  // A value other than the default of 1, so that a reset by either of the following installs would
  // show.
  ASSERT_EQ(Run({"set", "quire30", "copies=5"}).exit_code, 0);
  orq_test::ProgramResult r = Run({"install", pdd});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("installed already (use --replace"), std::string::npos) << r.err;
  // The refused install must leave the existing printer's settings alone.
  EXPECT_EQ(Default("quire30", "copies"), "5");
  r = Run({"install", pdd, "--replace"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Default("quire30", "copies"), "5") << "the settings the description still offers stay";
}

TEST_F(OrqprintTest, NamesPortsAndPlugIns) {
  // The model's own plug-in lies beside it.
  fs::path dir = CopyModel("vendor", "quire45c.pdd");
  // The upper-case file name differs from the description's. Install must still find the plug-in
  // and store it as quire45c.DLL, the name checked below.
  fs::copy_file(orq_test::BuiltLibrary(orq_test::kTestPlugin), dir / "QUIRE45C.DLL");
  fs::path out = fs::path(root_.path()) / "jobs" / "colour.pxl";
  orq_test::ProgramResult r =
      Run({"install", (dir / "quire45c.pdd").string(), "--name", "Colour 45", "--output", out.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(DriverFile("quire45c.DLL")), ReadFile(orq_test::BuiltLibrary(orq_test::kTestPlugin)));
  // This install uses the NAME=VALUE form of the options, the one above separate words. It also
  // has no plug-in of its own and takes `-` as its port.
  ASSERT_EQ(Run({"install", (Models() / "quire30.pdd").string(), "--name=Mono", "--output=-"}).exit_code, 0);

  r = Run({"printers"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Colour 45"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(out.string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Kestrova Quire 45C"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Mono"), std::string::npos);
  EXPECT_EQ(Default("Colour 45", "color"), "on");
  // The printer name holds a space and is passed as one argument. A colour map is accepted here
  // even as colour is switched off, whereas the monochrome quire30 has no such option.
  EXPECT_EQ(Run({"set", "Colour 45", "color=off", "color-map=Vivid"}).exit_code, 0);
  EXPECT_EQ(Default("Colour 45", "color"), "off");
  EXPECT_EQ(Default("Colour 45", "color-map"), "Vivid");
}

TEST_F(OrqprintTest, DescriptionsThatCannotBeInstalled) {
  orq_test::ProgramResult r = Run({"install", (fs::path(root_.path()) / "missing.pdd").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("missing.pdd: No such file or directory"), std::string::npos) << r.err;

  // An included file outside the description's folder is not copied along.
  fs::path dir = fs::path(root_.path()) / "escape";
  fs::create_directories(dir);
  // The include path climbs two folders up, out of the description's own folder, and install must
  // refuse it by its path.
  std::ofstream(dir / "bad.pdd") << "*PDD-ORB: 1.0\n*Include: ../../etc/passwd\n";
  r = Run({"install", (dir / "bad.pdd").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("outside its folder"), std::string::npos) << r.err;

  // A file the driver cannot make a printer of leaves no printer behind.
  std::ofstream(dir / "empty.pdd") << "not a printer description\n";
  r = Run({"install", (dir / "empty.pdd").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("empty.pdd: the driver cannot compile it"), std::string::npos) << r.err;
  // An empty list also covers the two failed installs before this one.
  r = Run({"printers"});
  EXPECT_NE(r.out.find("no printers installed"), std::string::npos) << r.out;

  r = Run({"options", "nobody"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no printer named 'nobody'"), std::string::npos) << r.err;
}

TEST_F(OrqprintTest, CommandLines) {
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    const char* text;  // in the output or the error
  };
  // No a.pdd exists and quire30 is not installed in this test. Exit code 2, rather than the 1
  // given for a missing file or printer, shows that the command line is judged before either is
  // looked up.
  const Row rows[] = {
      {{"--help"}, 0, "usage: orqprint"},
      {{"--version"}, 0, "orqprint "},
      {{"install", "--help"}, 0, "usage: orqprint install PDD"},
      {{"set", "-h"}, 0, "usage: orqprint set PRINTER NAME=VALUE"},
      {{}, 2, "no command given"},
      {{"frob"}, 2, "unknown command 'frob'"},
      {{"install"}, 2, "give one printer description"},
      {{"install", "a.pdd", "--colour"}, 2, "unknown option '--colour'"},
      {{"install", "a.pdd", "--name"}, 2, "'--name' needs a value"},
      {{"printers", "extra"}, 2, "takes no arguments"},
      {{"options"}, 2, "give one printer"},
      {{"set", "quire30"}, 2, "at least one NAME=VALUE"},
      {{"set", "quire30", "copies"}, 2, "'copies' is not NAME=VALUE"},
  };
  for (const Row& row : rows) {
    orq_test::ProgramResult r = Run(row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << row.text;
    // Both outputs are searched together, so a row does not fix which of them carries the text.
    EXPECT_NE((r.out + r.err).find(row.text), std::string::npos) << r.out << r.err;
  }
  // Started directly rather than through Run, so that --root is the only argument and has no value
  // after it.
  orq_test::ProgramResult r = orq_test::RunProgram(orq_test::BuiltProgram("orqprint"), {"--root"});
  EXPECT_EQ(r.exit_code, 2);
}

}  // namespace

// Printers stay as they were installed: another description of a model, a
// refused description or a missing include change nothing installed;
// replacing is one step; remove takes a printer and, with the last one,
// its driver's files.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

using orq_test::e2e::Models;
using orq_test::e2e::ReadFile;

class InstallTest : public orq_test::OrqprintFixture {
 protected:
  fs::path Drivers() const { return OrqMapPath(OrqDriverDirectory().c_str()); }
  // The installed copies of a file name, wherever their drivers keep them.
  std::vector<std::string> Installed(const std::string& name) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(Drivers(), ec)) {
      if (e.path().filename() == name) out.push_back(ReadFile(e.path()));
    }
    return out;
  }
  // Names in the driver directory's folders that an install leaves behind.
  std::vector<std::string> Staged() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Drivers(), ec)) {
      if (e.path().filename().string().rfind(".staging-", 0) == 0) out.push_back(e.path().string());
    }
    return out;
  }
  // quire30's description changed by `edit`, with its include, in `folder`.
  fs::path Variant(const std::string& folder, const std::string& from, const std::string& to) {
    fs::path dir = fs::path(root_.path()) / folder;
    fs::create_directories(dir);
    std::string text = ReadFile(Models() / "quire30.pdd");
    if (!from.empty()) text.replace(text.find(from), from.size(), to);
    std::ofstream(dir / "quire30.pdd", std::ios::binary) << text;
    fs::copy_file(Models() / "kestrova-common.pdd", dir / "kestrova-common.pdd", fs::copy_options::overwrite_existing);
    return dir / "quire30.pdd";
  }
};

// A second description of an installed model, or a file of the same name
// that is no description, leaves the installed description as it was.
TEST_F(InstallTest, InstalledDescriptionsStay) {
  const std::string original = ReadFile(Models() / "quire30.pdd");
  ASSERT_EQ(Run({"install", (Models() / "quire30.pdd").string(), "--quiet"}).exit_code, 0);

  const fs::path other = Variant("other", "*Throughput: 30", "*Throughput: 31");
  orq_test::ProgramResult r = Run({"install", other.string(), "--name", "second"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("printer 'quire30' of 'Kestrova Quire 30' uses another description"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
  EXPECT_EQ(Installed("quire30.pdd"), std::vector<std::string>{original});

  fs::create_directories(fs::path(root_.path()) / "junk");
  std::ofstream(fs::path(root_.path()) / "junk" / "quire30.pdd") << "*PDD-ORB: 1.0\nnot much of a printer\n";
  r = Run({"install", (fs::path(root_.path()) / "junk" / "quire30.pdd").string(), "--name", "junk"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("quire30.pdd: the driver cannot compile it"), std::string::npos) << r.err;
  EXPECT_EQ(Installed("quire30.pdd"), std::vector<std::string>{original});
  EXPECT_EQ(Staged(), std::vector<std::string>{});
  r = Run({"printers"});
  EXPECT_EQ(r.out.find("junk"), std::string::npos) << r.out;

  // Said plainly, the new description takes the place of the old one for
  // every printer of the model.
  r = Run({"install", other.string(), "--name", "second", "--replace"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Installed("quire30.pdd"), std::vector<std::string>{ReadFile(other)});
  r = Run({"print", "--printer", "quire30", "--output",
           (fs::path(root_.path()) / "a.pxl").string(), (Models() / "sample-job.page").string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// A missing include is an install error naming it; nothing is installed.
TEST_F(InstallTest, MissingIncludeIsAnError) {
  const fs::path pdd = Variant("lost", "", "");
  fs::remove(pdd.parent_path() / "kestrova-common.pdd");
  orq_test::ProgramResult r = Run({"install", pdd.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("quire30.pdd: cannot include 'kestrova-common.pdd': No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Installed("quire30.pdd"), std::vector<std::string>{});
  EXPECT_NE(Run({"printers"}).out.find("no printers installed"), std::string::npos);
}

// Concurrent replacements of one printer take turns: each succeeds and the
// printer is there afterwards with the settings it had.
TEST_F(InstallTest, ConcurrentReplacesKeepThePrinter) {
  const std::string pdd = (Models() / "quire30.pdd").string();
  ASSERT_EQ(Run({"install", pdd, "--quiet"}).exit_code, 0);
  ASSERT_EQ(Run({"set", "quire30", "copies=5"}).exit_code, 0);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<orq_test::ProgramResult>> runs;
    for (int i = 0; i < 3; ++i) {
      runs.push_back(std::async(std::launch::async, [&] { return Run({"install", pdd, "--replace", "--quiet"}); }));
    }
    for (auto& f : runs) {
      orq_test::ProgramResult r = f.get();
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    orq_test::ProgramResult r = Run({"options", "quire30"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  orq_test::ProgramResult r = Run({"options", "quire30"});
  EXPECT_NE(r.out.find("copies"), std::string::npos);
  EXPECT_NE(r.out.find(" 5 "), std::string::npos) << r.out;
}

// The driver the printer `name` has now, empty when it cannot be opened.
std::u16string DriverOf(const char16_t* name) {
  HANDLE h = 0;
  if (!OpenPrinterW(name, &h, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<uint64_t> buf(needed / 8 + 1);
  std::u16string driver;
  if (needed && GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed)) {
    driver = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data())->pDriverName;
  }
  ClosePrinter(h);
  return driver;
}

// Whether the spooler still knows the driver: a printer added for it is
// refused only when it does not.
bool DriverKnown(const char16_t* driver) {
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"probe");
  p.pDriverName = const_cast<LPWSTR>(driver);
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (!h) return GetLastError() != ERROR_UNKNOWN_PRINTER_DRIVER;
  DeletePrinter(h);
  ClosePrinter(h);
  return true;
}

constexpr char16_t kQuire30[] = u"Kestrova Quire 30";
constexpr char16_t kQuire45c[] = u"Kestrova Quire 45C";

// A replacement killed at any point leaves the printer as it was or as it
// was to become, and one that prints: by the same model's description, and
// by another model's, which gives the printer to another driver.
TEST_F(InstallTest, KilledReplaceLeavesAPrinter) {
  const std::string q30 = (Models() / "quire30.pdd").string(), q45c = (Models() / "quire45c.pdd").string();
  ASSERT_EQ(Run({"install", q30, "--quiet"}).exit_code, 0);
  const std::string program = orq_test::BuiltProgram("orqprint");
  const auto print = [&] {
    return Run({"print", "--printer", "quire30", "--output", (fs::path(root_.path()) / "a.pxl").string(),
                (Models() / "sample-job.page").string()});
  };
  for (bool other_model : {false, true}) {
    for (int delay_us : {0, 2000, 5000, 10000, 20000, 30000, 40000, 60000}) {
      SCOPED_TRACE(std::to_string(delay_us) + (other_model ? " us, other model" : " us"));
      const std::u16string before = DriverOf(u"quire30");
      const std::string pdd = !other_model || before == kQuire45c ? q30 : q45c;
      std::vector<std::string> args = {program, "--root", root_.path(), "install", pdd, "--name", "quire30",
                                       "--replace", "--quiet"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = fork();
      if (pid == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
      }
      usleep(static_cast<useconds_t>(delay_us));
      kill(pid, SIGKILL);
      int status = 0;
      waitpid(pid, &status, 0);
      const std::u16string after = DriverOf(u"quire30");
      EXPECT_TRUE(after == kQuire30 || after == kQuire45c) << "the printer is missing";
      orq_test::ProgramResult r = print();
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
  }

  // The moment after the printer took over the set-up of the new model and
  // before the driver's installation event ran for it: it prints with the
  // new model.
  ASSERT_EQ(Run({"install", q30, "--name", "quire30", "--replace", "--quiet"}).exit_code, 0);
  ASSERT_EQ(Run({"install", q45c, "--name", "color", "--quiet"}).exit_code, 0);
  {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE color = 0, h = 0;
    ASSERT_TRUE(OpenPrinterW(u"color", &color, nullptr));
    ASSERT_TRUE(OpenPrinterW(u"quire30", &h, &all));
    EXPECT_TRUE(OrqTakePrinterSetup(h, color)) << GetLastError();
    ClosePrinter(h);
    ClosePrinter(color);
  }
  orq_test::ProgramResult r = print();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(DriverOf(u"quire30"), kQuire45c);

  // Done whole, the replacement takes away the driver no printer uses any
  // more, with its files.
  ASSERT_EQ(Run({"remove", "color", "--quiet"}).exit_code, 0);
  r = Run({"set", "quire30", "copies=3"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(Run({"install", q30, "--name", "quire30", "--replace", "--quiet"}).exit_code, 0);
  EXPECT_EQ(DriverOf(u"quire30"), kQuire30);
  EXPECT_FALSE(DriverKnown(kQuire45c));
  EXPECT_EQ(Installed("quire45c.pdd").size(), 0u);
  EXPECT_NE(Run({"options", "quire30"}).out.find(" 3 "), std::string::npos) << "the settings stay";
  EXPECT_EQ(Staged(), std::vector<std::string>{});
  EXPECT_EQ(Run({"printers"}).out.find("orqprint install"), std::string::npos) << "no scratch printer stays";
}

// remove deletes the printer; the driver's files go with its last printer.
TEST_F(InstallTest, RemoveTakesPrinterAndLastDriverFiles) {
  const std::string pdd = (Models() / "quire30.pdd").string();
  ASSERT_EQ(Run({"install", pdd, "--quiet"}).exit_code, 0);
  ASSERT_EQ(Run({"install", pdd, "--name", "twin", "--quiet"}).exit_code, 0);
  orq_test::ProgramResult r = Run({"remove", "quire30"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Run({"options", "quire30"}).exit_code, 1);
  EXPECT_EQ(Installed("quire30.pdd").size(), 1u) << "twin still prints with them";
  EXPECT_TRUE(DriverKnown(kQuire30));
  ASSERT_EQ(Run({"remove", "twin", "--quiet"}).exit_code, 0);
  EXPECT_EQ(Installed("quire30.pdd").size(), 0u);
  EXPECT_FALSE(DriverKnown(kQuire30)) << "the driver's record goes with its last printer";
  EXPECT_NE(Run({"printers"}).out.find("no printers installed"), std::string::npos);
  r = Run({"remove", "nobody"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no printer named 'nobody'"), std::string::npos) << r.err;
  // Installed again, the model works as new.
  ASSERT_EQ(Run({"install", pdd, "--quiet"}).exit_code, 0);
  EXPECT_EQ(Installed("quire30.pdd").size(), 1u);
}

}  // namespace

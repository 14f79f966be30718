// orqprint against the store an unlucky or hostile user leaves: names no
// printer can have, names that differ only in what a file name cannot
// hold, damaged and unreadable printer records, a full disk, and the
// privacy of what the store keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

class StoreCommandTest : public orq_test::OrqprintFixture {
 protected:
  std::string Pdd() { return (orq_test::e2e::Models() / "quire30.pdd").string(); }

  std::string Script() { return (orq_test::e2e::Models() / "sample-job.page").string(); }

  void Install(const std::string& name) {
    orq_test::ProgramResult r = Run({"install", Pdd(), "--name", name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  // The files of the spool folder's printer records.
  std::vector<fs::path> Records() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(root_.path()) / "spool" / "printers")) {
      if (e.path().filename().string()[0] != '.') out.push_back(e.path());
    }
    return out;
  }
};

TEST_F(StoreCommandTest, NamesNoPrinterCanHaveAreRefusedAsInvalid) {
  const std::string names[] = {"a\\b", "a,b", "a!b", std::string(300, 'x')};
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 8));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", name, "copies=2"}, std::vector<std::string>{"options", name},
          std::vector<std::string>{"print", "--printer", name, Script()}}) {
      orq_test::ProgramResult r = Run(args);
      EXPECT_EQ(r.exit_code, 1) << args[0];
      EXPECT_NE(r.err.find("is not a valid printer name"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("no printer"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Run({"install", Pdd(), "--name", name}).exit_code, 2);
  }
  // Control characters are refused at install, and shown escaped.
  orq_test::ProgramResult r = Run({"install", Pdd(), "--name", "bad\x1b[2Jname"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("bad\\x1b[2Jname"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("control characters"), std::string::npos) << r.err;
  EXPECT_NE(Run({"printers"}).out.find("no printers installed"), std::string::npos);
}

TEST_F(StoreCommandTest, PrintersOfDifferentNamesGetTheirOwnPorts) {
  const std::string names[] = {"a/b", "a:b", "a b", "\xc3\xa9t\xc3\xa9", "\xc3\xbct\xc3\xbc"};
  std::set<std::string> ports;
  for (const std::string& name : names) {
    orq_test::ProgramResult r = Run({"install", Pdd(), "--name", name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t at = r.out.find("port ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ports.insert(r.out.substr(at));
  }
  EXPECT_EQ(ports.size(), std::size(names));
  // A plain name keeps its plain port.
  orq_test::ProgramResult r = Run({"install", Pdd(), "--name", "plain-1"});
  EXPECT_NE(r.out.find("/output/plain-1.pxl"), std::string::npos) << r.out;
}

TEST_F(StoreCommandTest, DamagedRecordsAreReportedAsDamaged) {
  Install("quire30");
  Install("other");
  std::vector<fs::path> records = Records();
  ASSERT_EQ(records.size(), 2u);
  const fs::path record = records[0].filename() == "quire30" ? records[0] : records[1];
  const auto size = fs::file_size(record);
  fs::resize_file(record, size / 2);

  orq_test::ProgramResult r = Run({"print", "--printer", "quire30", "--output", "-", Script()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("record of printer 'quire30' is damaged"), std::string::npos) << r.err;
  r = Run({"printers"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("other"), std::string::npos) << r.out;  // the readable ones are still listed
  EXPECT_NE(r.err.find("is damaged: it cannot be decoded"), std::string::npos) << r.err;

  // A record nobody else could read is replaced by a readable one: the
  // store's mode, with its defaults.
  fs::resize_file(record, 0);
  chmod(record.c_str(), 0);
  r = Run({"install", Pdd(), "--replace"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ModeOf(record), 0600u);
  EXPECT_EQ(Run({"options", "quire30"}).exit_code, 0);
  EXPECT_EQ(Run({"printers"}).exit_code, 0);

  if (geteuid() != 0) {  // the superuser reads any file
    chmod(record.c_str(), 0);
    r = Run({"printers"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    r = Run({"options", "quire30"});
    EXPECT_NE(r.err.find("access denied"), std::string::npos) << r.err;
  }
}

TEST_F(StoreCommandTest, TheStoreIsPrivate) {
  Install("quire30");
  const fs::path root = root_.path();
  orq_test::ProgramResult r = Run({"print", "--printer", "quire30", Script()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const fs::path& dir :
       {root, root / "spool", root / "spool" / "printers", root / "c" / "output", root / "c" / "windows",
        root / "c" / "windows" / "system32" / "spool" / "drivers" / "w32x86"}) {
    EXPECT_EQ(ModeOf(dir), 0700u) << dir;
  }
  EXPECT_EQ(ModeOf(root / "c" / "output" / "quire30.pxl"), 0600u);
  for (const fs::path& record : Records()) EXPECT_EQ(ModeOf(record), 0600u);

  // A port outside the store keeps what the umask gives.
  const fs::path elsewhere =
      fs::path(root_.path()).parent_path() / (fs::path(root_.path()).filename().string() + "-out");
  fs::create_directories(elsewhere);
  const mode_t mask = umask(022);
  umask(mask);
  r = Run({"print", "--printer", "quire30", "--output", (elsewhere / "job.pxl").string(), Script()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ModeOf(elsewhere / "job.pxl"), 0666u & ~mask);
  fs::remove_all(elsewhere);
}

TEST_F(StoreCommandTest, AFullStoreNamesTheDisk) {
  // A small file system over the spool folder, in a mount namespace of the
  // test's own; skipped where the system allows none.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespaces here";
  Install("quire30");
  const std::string root = root_.path();
  const std::string script = "set -e; R='" + root +
                             "'; cp -a \"$R/spool\" \"$R/spool.copy\"; "
                             "mount -t tmpfs -o size=64k tmpfs \"$R/spool\"; cp -a \"$R/spool.copy/.\" \"$R/spool/\"; "
                             "dd if=/dev/zero of=\"$R/spool/fill\" bs=4k >/dev/null 2>&1 || true; "
                             "exec '" +
                             orq_test::BuiltProgram("orqprint") + "' --root \"$R\" set quire30 copies=3";
  orq_test::ProgramResult r = orq_test::RunProgram("/usr/bin/unshare", {"-rm", "sh", "-c", script});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

}  // namespace

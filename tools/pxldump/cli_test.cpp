// The pxldump command: exit codes, the check of the seed streams, standard
// input, and the fault message with its offset.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>  // mkdtemp
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// These tests run the built pxldump tool through the shell and check what a user sees: the exit
// status and the text. Pxldump() starts the tool and hands back a Result, which the tests compare
// with the expected code and message. The fixture gives its tests a scratch folder for streams
// they write themselves, while the seed streams are read from the folder named by PXLDUMP_SEEDS.
// Command-line tests that need no files use no fixture.
struct Result {
  int status;
  std::string output;  // standard output and error
};

Result Pxldump(const std::string& args) {
  // Only the tool path is quoted here. The arguments reach the shell as written, so callers quote
  // their own paths and can add a redirection such as "- < 'file'".
  const std::string command = std::string("'") + PXLDUMP_TOOL + "' " + args + " 2>&1";
  Result run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, got);
  const int raw = pclose(pipe);
  // A command ended by a signal gives -1, as does a failed popen. Exit codes run from 0 to 255, so
  // -1 can't match an expected status.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

fs::path Seeds() {
  return PXLDUMP_SEEDS;
}

class PxldumpCli : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/pxldump_cli_XXXXXX";
    // mkdtemp replaces the X's in place, which is why the template is a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  fs::path dir_;
};

TEST_F(PxldumpCli, AcceptsEverySeedStream) {
  int seen = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(Seeds())) {
    SCOPED_TRACE(e.path().filename().string());
    const Result run = Pxldump("--check '" + e.path().string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    ++seen;
  }
  // Without this count an empty seed folder would pass with nothing checked.
  EXPECT_GT(seen, 0);
}

TEST_F(PxldumpCli, DumpsOperatorsAndReadsStandardInput) {
  const std::string seed = (Seeds() / "orq_simple_class20.pxl").string();
  const Result dump = Pxldump("'" + seed + "'");
  EXPECT_EQ(dump.status, 0) << dump.output;
  EXPECT_NE(dump.output.find("PJL @PJL SET RESOLUTION=600"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("BeginSession UnitsPerMeasure=uint16_xy(600,600)"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("Rectangle BoundingBox=sint16_box(100,100,400,300)"), std::string::npos) << dump.output;

  const Result piped = Pxldump("--check - < '" + seed + "'");
  EXPECT_EQ(piped.status, 0) << piped.output;
}

TEST_F(PxldumpCli, ExitCodesForFaultsAndUnreadableFiles) {
  // BeginSession, then a value without its identifier before EndSession.
  const std::string bad = Write("bad.pxl", std::string(") HP-PCL XL;2;0;x\n\x41\xC0\x01\x42", 22));
  const Result fault = Pxldump("--check '" + bad + "'");
  EXPECT_EQ(fault.status, 1) << fault.output;
  // The header line takes bytes 0 to 17, BeginSession is at 18 and the value's tag at 19. The
  // fault points at the value, not at the EndSession at 21 that exposes it.
  EXPECT_NE(fault.output.find("offset 19 (0x13): value without an attribute identifier"), std::string::npos)
      << fault.output;
  // The dump shows what it could decode, then the fault.
  const Result dump = Pxldump("'" + bad + "'");
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.output.find("BeginSession"), std::string::npos) << dump.output;

  EXPECT_EQ(Pxldump("--check '" + (dir_ / "missing.pxl").string() + "'").status, 2);
  // Only regular files are read: a device or a folder ends at once.
  for (const std::string& input : {std::string("/dev/zero"), dir_.string()}) {
    const Result r = Pxldump("--check '" + input + "'");
    EXPECT_EQ(r.status, 2) << input;
    EXPECT_NE(r.output.find("pxldump: " + input + ": is "), std::string::npos) << r.output;
  }
  EXPECT_EQ(Pxldump("").status, 2);
  EXPECT_EQ(Pxldump("a b").status, 2);
}

}  // namespace

namespace {

// --help and --version answer on standard output; an unknown option is
// named.
TEST(PxldumpCommandLine, HelpVersionAndUnknownOptions) {
  const struct {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {"--help", 0, "usage: pxldump"},
      {"--version", 0, "pxldump "},
      {"--frobnicate x.pxl", 2, "unknown option '--frobnicate'"},
      {"--images", 2, "option '--images' needs a folder"},
      {"a.pxl b.pxl", 2, "give one FILE ('b.pxl' is a second)"},
  };
  for (const auto& c : cases) {
    const Result r = Pxldump(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
}

}  // namespace

// orqprint print end to end: whole jobs through the printer interface,
// graphics and job libraries, run as a user runs them, decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "pxldump/decoder.h"
#include "render/pxl_wire.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

using orq_test::e2e::Models;
using orq_test::e2e::ReadFile;
using orq_test::e2e::WriteFile;

pxldump::Stream Decode(const std::string& bytes) {
  return pxldump::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// B BeginPage (d duplex), E EndPage (xN copies), [ ] sub-pages.
std::string Framing(const pxldump::Stream& s) {
  std::string out;
  for (const pxldump::Operator& op : s.operators) {
    std::string t;
    if (op.code == pxl::op::BeginPage) t = op.Find(pxl::attr::DuplexPageMode) ? "Bd" : "B";
    if (op.code == pxl::op::EndPage) {
      const pxldump::Attribute* c = op.Find(pxl::attr::PageCopies);
      t = c && c->value.Int() != 1 ? "Ex" + std::to_string(c->value.Int()) : "E";
    }
    if (op.code == pxl::op::PushGS) t = "[";
    if (op.code == pxl::op::PopGS) t = "]";
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

class PrintTest : public orq_test::OrqprintFixture {
 protected:
  // Nothing but the named files are left beside the output.
  std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The main command: the built-in sample job on the built-in sample model.
TEST_F(PrintTest, SampleJob) {
  fs::create_directories(Path("out"));
  orq_test::ProgramResult r = Run({"print", "--output", Path("out/sample.pxl").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(FilesIn(Path("out")), std::vector<std::string>{"sample.pxl"});
  pxldump::Stream s = Decode(ReadFile(Path("out/sample.pxl")));
  ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
  EXPECT_EQ(Framing(s), "B E B E B E B E");
  bool named = false;
  for (const pxldump::PjlLine& l : s.pjl) named = named || l.text == "@PJL COMMENT Job Name: orqprint sample job";
  EXPECT_TRUE(named);
  // The third page is landscape (the model turns landscape pages over).
  std::vector<int64_t> orientations;
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::BeginPage) orientations.push_back(op.Find(pxl::attr::Orientation)->value.Int());
  }
  EXPECT_EQ(orientations, (std::vector<int64_t>{0, 0, 3, 0}));
  // The sample job's printer lived in a store of its own.
  EXPECT_FALSE(fs::exists(Path("spool/printers")));
}

// A description installed for the job only, two scripts, options from the
// command line and a page setting in a script.
TEST_F(PrintTest, DescriptionScriptsAndOptions) {
  fs::path first = Script("first.page", "page font-mapping=ForceHost\npage\npage\n");
  fs::path second = Script("second.page", "# one more\npage\n");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* framing;
  };
  const Case cases[] = {
      {"defaults", {}, "B E B E B E B E"},
      {"long-edge duplex, uncollated copies",
       {"-o", "duplex=long-edge", "-o", "copies=2", "-o", "collate=off"},
       "Bd Ex2 Bd Ex2 Bd Ex2 Bd Ex2"},
      {"2-up", {"-o", "nup=2"}, "B [ ] [ ] E B [ ] [ ] E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"print", "--pdd", (Models() / "quire45c.pdd").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--output", Path("job.pxl").string(), first.string(), second.string()});
    orq_test::ProgramResult r = Run(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    pxldump::Stream s = Decode(ReadFile(Path("job.pxl")));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(Framing(s), c.framing);
    bool named = false;
    for (const pxldump::PjlLine& l : s.pjl) named = named || l.text == "@PJL COMMENT Job Name: first.page";
    EXPECT_TRUE(named);
  }
}

TEST_F(PrintTest, InstalledPrinterAndStandardOutput) {
  ASSERT_EQ(Run({"install", (Models() / "quire30.pdd").string(), "--output", Path("port.pxl").string()}).exit_code, 0);
  ASSERT_EQ(Run({"set", "quire30", "font-mapping=ForceHost", "duplex=long-edge"}).exit_code, 0);
  fs::path script = Script("two.page", "page\npage\n");
  // To the printer's port by default.
  orq_test::ProgramResult r = Run({"print", "--printer", "quire30", script.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  pxldump::Stream s = Decode(ReadFile(Path("port.pxl")));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(Framing(s), "Bd E Bd E");
  // To standard output, whole.
  r = Run({"print", "--printer", "quire30", "--output", "-", script.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, ReadFile(Path("port.pxl")));
}

// A job that fails leaves no output behind, also none in place of an
// older file of that name, and says why.
TEST_F(PrintTest, FailedJobsLeaveNoOutput) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> options;
    std::string reason;
  };
  const Case cases[] = {
      {"unknown command", "page\nfrobnicate 1 2\n", {}, "bad.page:2: unknown command 'frobnicate'"},
      {"unknown command with control characters", "page\n\x1b[2Jclear\n", {}, "unknown command '\\x1B[2Jclear'\n"},
      {"long unknown command", "page\n" + std::string(5000, 'z') + "\n", {},
       "unknown command '" + std::string(80, 'z') + "...'\n"},
      {"open quote", "page\npage paper=\"A4\n", {}, "bad.page:2: a quoted word is not closed"},
      {"no page", "# nothing\n", {}, "hold no page"},
      {"refused page setting on the third page",
       "page font-mapping=ForceHost\npage\npage paper=Bogus\n",
       {},
       "bad.page:3: paper=Bogus"},
      {"refused job option", "page\n", {"-o", "copies=0"}, "copies=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(Path("out"));
    WriteFile(Path("out/job.pxl"), "an older job");
    fs::path script = Script("bad.page", c.script);
    std::vector<std::string> args = {"print", "--pdd", (Models() / "quire45c.pdd").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--output", Path("out/job.pxl").string(), script.string()});
    orq_test::ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(Path("out/job.pxl")), "an older job");
    EXPECT_EQ(FilesIn(Path("out")), std::vector<std::string>{"job.pxl"});
  }
}

TEST_F(PrintTest, UsageErrors) {
  EXPECT_EQ(Run({"print", "--printer", "a", "--pdd", "b", "x.page"}).exit_code, 2);
  EXPECT_EQ(Run({"print", "--printer", "quire30"}).exit_code, 2);  // no script
  EXPECT_EQ(Run({"print", "-o"}).exit_code, 2);
  EXPECT_EQ(Run({"print", "-o", "copies"}).exit_code, 2);
  orq_test::ProgramResult r = Run({"print", "--printer", "nosuch", "--output", Path("x.pxl").string(), "x.page"});
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace

// Where orqprint's jobs go and what a job leaves behind: destinations of
// every kind, failed writes, signals, the store's root, standard input and
// the inputs it refuses, collated copies.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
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

bool WholeJob(const std::string& bytes) {
  return !bytes.empty() && pxldump::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).ok();
}

// The pages of a job and the copies each page asks for.
std::vector<int> PageCopies(const std::string& bytes) {
  std::vector<int> out;
  pxldump::Stream s = pxldump::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (const pxldump::Operator& op : s.operators) {
    if (op.code != pxl::op::EndPage) continue;
    const pxldump::Attribute* c = op.Find(pxl::attr::PageCopies);
    out.push_back(c ? static_cast<int>(c->value.Int()) : 1);
  }
  return out;
}

// Names in `dir` that a job must not leave behind.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.find(".part-") != std::string::npos || n.rfind("orqprint-", 0) == 0) names.push_back(n);
  }
  return names;
}

constexpr char kOnePage[] = "page font-mapping=ForceHost\nrect 72 72 400 600 stroke\n";

class OutputTest : public orq_test::OrqprintFixture {
 protected:
  std::vector<std::string> PrintArgs(const fs::path& output, const fs::path& script) {
    return {"print", "--pdd", (Models() / "quire45c.pdd").string(), "--output", output.string(), script.string()};
  }
};

// Every kind of destination gets the whole job and stays what it was; only
// a regular file or a new name is replaced, and nothing is left beside it.
TEST_F(OutputTest, DestinationsKeepTheirKind) {
  const fs::path script = Script("one.page", kOnePage);
  const fs::path out = Path("out");
  fs::create_directory(out);
  struct Case {
    const char* name;
    void (*make)(const fs::path& dir);
    const char* given;    // what --output names
    const char* written;  // the regular file that ends up with the job ("" none)
    const char* link;     // what must still be a symbolic link ("" none)
  };
  const Case cases[] = {
      {"new name", [](const fs::path&) {}, "new.pxl", "new.pxl", ""},
      {"regular file", [](const fs::path& d) { WriteFile(d / "old.pxl", "old bytes"); }, "old.pxl", "old.pxl", ""},
      {"link to a file",
       [](const fs::path& d) {
         WriteFile(d / "target.pxl", "old");
         fs::create_symlink("target.pxl", d / "link.pxl");
       },
       "link.pxl", "target.pxl", "link.pxl"},
      {"link to nothing yet", [](const fs::path& d) { fs::create_symlink("later.pxl", d / "dangling.pxl"); },
       "dangling.pxl", "later.pxl", "dangling.pxl"},
      {"link to a link",
       [](const fs::path& d) {
         fs::create_directory(d / "sub");
         fs::create_symlink("../end.pxl", d / "sub" / "hop.pxl");
         fs::create_symlink("sub/hop.pxl", d / "first.pxl");
       },
       "first.pxl", "end.pxl", "first.pxl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(out);
    orq_test::ProgramResult r = Run(PrintArgs(out / c.given, script));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / c.written)));
    EXPECT_TRUE(WholeJob(ReadFile(out / c.written)));
    if (*c.link) {
      EXPECT_TRUE(fs::is_symlink(out / c.link));
    }
    EXPECT_EQ(Leftovers(out), std::vector<std::string>{});
  }
}

// A FIFO and a socket are written in place, as the job runs: the reader
// gets the whole job and the name stays a FIFO or a socket.
TEST_F(OutputTest, FifoAndSocketAreWrittenInPlace) {
  const fs::path script = Script("one.page", kOnePage);
  const fs::path fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
  orq_test::ProgramResult r = Run(PrintArgs(fifo, script));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(WholeJob(reader.get()));
  EXPECT_TRUE(fs::is_fifo(fifo));

  const fs::path sock = Path("sock");
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sock.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sock.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  auto receiver = std::async(std::launch::async, [&] {
    std::string got;
    int c = accept(listener, nullptr, nullptr);
    char buf[4096];
    ssize_t n;
    while (c >= 0 && (n = read(c, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    if (c >= 0) close(c);
    return got;
  });
  r = Run(PrintArgs(sock, script));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(WholeJob(receiver.get()));
  EXPECT_TRUE(fs::is_socket(sock));
  close(listener);
  EXPECT_EQ(Leftovers(root_.path()), std::vector<std::string>{});
}

// Refused destinations name themselves and the system's reason.
TEST_F(OutputTest, FailedWritesNameTheReason) {
  const fs::path script = Script("one.page", kOnePage);
  orq_test::ProgramResult r = Run(PrintArgs("/dev/full", script));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("/dev/full: No space left on device"), std::string::npos) << r.err;
  r = Run(PrintArgs(root_.path(), script));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(": Is a directory"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Standard output that cannot take the job, for each tool.
TEST_F(OutputTest, FullStandardOutputFailsEveryTool) {
  const fs::path script = Script("one.page", kOnePage);
  ASSERT_EQ(Run(PrintArgs(Path("job.pxl"), script)).exit_code, 0);
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"orqprint", {"--root", root_.path(), "print", "--output", "-", script.string()}},
      {"orqprint", {"--root", root_.path(), "print", script.string()}},
      {"orqprint", {"--help"}},
      {"pxldump", {Path("job.pxl").string()}},
      {"pxldump", {"--help"}},
      {"orqpdd", {"check", (Models() / "quire45c.pdd").string()}},
      {"orqpdd", {"--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.back());
    const std::string program = orq_test::BuiltProgram(c.program);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
      int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      dup2(err[1], 2);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(err[1]);
    std::string message;
    char buf[512];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) message.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << message;
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
  }
}

// A job ended by a signal takes its partial file and its temporary store
// with it and exits with 128 + the signal.
TEST_F(OutputTest, SignalsLeaveNothingBehind) {
  std::string big = "page font-mapping=ForceHost\n";
  for (int i = 0; i < 60000; ++i) big += "page\nrect 72 72 400 600 stroke\n";
  const fs::path script = Script("big.page", big);
  const fs::path tmp = Path("tmp"), out = Path("out");
  fs::create_directory(tmp);
  fs::create_directory(out);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string program = orq_test::BuiltProgram("orqprint");
    std::vector<std::string> args = PrintArgs(out / "job.pxl", script);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", tmp.c_str(), 1);
      signal(SIGINT, SIG_DFL);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 2);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    // Once the job's file shows, the job is under way.
    bool started = false;
    for (int i = 0; i < 20000 && !started; ++i) {
      started = !Leftovers(out).empty();
      if (!started) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(Leftovers(out), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_FALSE(fs::exists(out / "job.pxl"));
  }
}

// --root must be a folder, and only install makes a new one.
TEST_F(OutputTest, RootMustBeAFolder) {
  WriteFile(Path("file"), "x");
  struct Case {
    std::string root;
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  const std::string pdd = (Models() / "quire45c.pdd").string();
  const Case cases[] = {
      {Path("missing").string(), {"printers"}, 1, "No such file or directory"},
      {Path("missing").string(), {"set", "x", "copies=2"}, 1, "No such file or directory"},
      {Path("file").string(), {"printers"}, 1, "Not a directory"},
      {Path("file").string(), {"install", pdd}, 1, "Not a directory"},
      {Path("new").string(), {"install", pdd, "--quiet"}, 0, ""},
      {Path("missing").string(), {"print", "--printer", "x", "--output", Path("p.pxl").string()}, 1,
       "No such file or directory"},
      // A job on a printer of its own uses no store of the root.
      {Path("missing").string(), {"print", "--output", Path("s.pxl").string()}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " " + c.args[0]);
    std::vector<std::string> args = {"--root", c.root};
    args.insert(args.end(), c.args.begin(), c.args.end());
    orq_test::ProgramResult r = orq_test::RunProgram(orq_test::BuiltProgram("orqprint"), args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(Path("missing")));
  EXPECT_TRUE(fs::is_directory(Path("new")));
}

// "-" reads the page script from standard input; an input is taken for
// what its first bytes say it is, whatever its name.
TEST_F(OutputTest, InputsByContent) {
  const std::string program = orq_test::BuiltProgram("orqprint");
  const std::string pdd = (Models() / "quire45c.pdd").string();
  orq_test::ProgramResult r = orq_test::RunProgramWithInput(
      program, {"--root", root_.path(), "print", "--pdd", pdd, "--output", Path("in.pxl").string(), "-"},
      std::string(kOnePage) + "page\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(PageCopies(ReadFile(Path("in.pxl"))).size(), 2u);

  // A picture without a picture's extension prints as one.
  const std::string rgb(3 * 4 * 2, '\x80');
  Script("photo", "P6\n4 2\n255\n" + rgb);
  r = Run({"print", "--pdd", pdd, "-o", "font-mapping=ForceHost", "--output", Path("photo.pxl").string(),
           Path("photo").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(WholeJob(ReadFile(Path("photo.pxl"))));

  for (const char* text : {"%!PS-Adobe-3.0\n", "%PDF-1.7\n"}) {
    Script("doc.page", text);
    r = Run({"print", "--pdd", pdd, "--output", Path("doc.pxl").string(), Path("doc.page").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("doc.page: not a page script (PostScript is not printed; see docs/page-script.md)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(fs::exists(Path("doc.pxl")));
  }
  r = Run({"print", "--pdd", pdd, "--output", Path("x.pxl").string(), Path("nothing.page").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("nothing.page: No such file or directory"), std::string::npos) << r.err;
}

// Copies print as many sets on every model: collated, the document is
// played once a set with one copy a page; uncollated, each page asks the
// printer for its copies.
TEST_F(OutputTest, CopiesCollatedOrNot) {
  const fs::path script = Script("two.page", std::string(kOnePage) + "page\n");
  for (const char* model : {"quire45c.pdd", "quire30.pdd"}) {
    SCOPED_TRACE(model);
    const std::string pdd = (Models() / model).string();
    orq_test::ProgramResult r = Run({"print", "--pdd", pdd, "-o", "copies=3", "-o", "collate=on", "--output",
                                     Path("c.pxl").string(), script.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(PageCopies(ReadFile(Path("c.pxl"))), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    r = Run({"print", "--pdd", pdd, "-o", "copies=3", "-o", "collate=off", "--output", Path("u.pxl").string(),
             script.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(PageCopies(ReadFile(Path("u.pxl"))), (std::vector<int>{3, 3}));
    // Each collated copy starts a sheet of its own: two pages 2-up make one
    // sheet a copy, and a duplex copy of three pages never begins on the
    // back of the one before.
    r = Run({"print", "--pdd", pdd, "-o", "copies=2", "-o", "collate=on", "-o", "nup=2", "--output",
             Path("n.pxl").string(), script.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(PageCopies(ReadFile(Path("n.pxl"))), (std::vector<int>{1, 1}));
    const fs::path three = Script("three.page", std::string(kOnePage) + "page\npage\n");
    r = Run({"print", "--pdd", pdd, "-o", "copies=2", "-o", "collate=on", "-o", "duplex=long-edge", "--output",
             Path("d.pxl").string(), three.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string duplex = ReadFile(Path("d.pxl"));
    EXPECT_EQ(PageCopies(duplex).size(), 6u);
    pxldump::Stream s = pxldump::Decode(reinterpret_cast<const uint8_t*>(duplex.data()), duplex.size());
    EXPECT_EQ(std::count_if(s.operators.begin(), s.operators.end(),
                            [](const pxldump::Operator& op) { return op.code == pxl::op::EndSession; }),
              2);  // a session each, so the second copy's first page takes a new sheet
  }
}

// An option the driver takes but the job cannot show is named; the job
// prints all the same.
TEST_F(OutputTest, OptionsNotCarriedOutAreNamed) {
  const fs::path script = Script("one.page", kOnePage);
  const std::string pdd = (Models() / "quire45c.pdd").string();
  orq_test::ProgramResult r = Run({"print", "--pdd", pdd, "-o", "media=Glossy", "-o", "watermark=2", "--output",
                                   Path("w.pxl").string(), script.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: media=Glossy (changes nothing the printer is sent)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("watermark"), std::string::npos) << r.err;  // drawn, so not named
  EXPECT_TRUE(WholeJob(ReadFile(Path("w.pxl"))));
  r = Run({"print", "--pdd", pdd, "--output", Path("plain.pxl").string(), script.string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

}  // namespace

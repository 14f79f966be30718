#include "platform/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

void WriteNative(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

using StoreTest = orq_test::TempRootTest;

TEST_F(StoreTest, MapsWindowsPathsIntoTheRoot) {
  const std::string r = root_.path();
  WriteNative(r + "/c/Data/Sub/File.TXT", "x");
  struct Case {
    const char16_t* windows;
    std::string native;
  } cases[] = {
      {u"C:\\data\\SUB\\file.txt", r + "/c/Data/Sub/File.TXT"},  // every existing component matched
      {u"c:/DATA/sub\\New.txt", r + "/c/Data/Sub/New.txt"},      // mixed separators; new file keeps its spelling
      {u"C:\\Data\\Missing\\Deep.Txt", r + "/c/Data/Missing/Deep.Txt"},  // spelling kept below a missing folder
      {u"C:\\WINDOWS\\Temp\\", r + "/c/windows/temp"},                   // layout folder, trailing separator dropped
      {u"C:\\\\windows\\.\\system32", r + "/c/windows/system32"},        // empty and "." components
      {u"C:\\Data\\..\\..\\..\\etc\\passwd", r + "/c/etc/passwd"},       // ".." never climbs above the drive
      {u"d:\\x\\y", r + "/d/x/y"},                                       // other drive letters
      {u"C:", r + "/c"},                                                 // the drive itself
      {u"\\windows\\win.ini", r + "/c/windows/win.ini"},                 // rooted without a drive: drive C
      {u"\\\\?\\C:\\data", r + "/c/Data"},                               // device-namespace prefix
      {u"\\\\server\\share\\f", r + "/unc/server/share/f"},              // no network: UNC paths stay in the root
      {u"/usr/share/Thing", "/usr/share/Thing"},                         // native path untouched
      {u"sub\\dir/f.txt", "sub/dir/f.txt"},                              // relative to the working folder
  };
  for (const auto& c : cases) EXPECT_EQ(OrqMapPath(c.windows), c.native) << OrqUtf16ToUtf8(c.windows);
  EXPECT_EQ(OrqMapPathA("C:\\DATA\\Sub\\file.TXT"), r + "/c/Data/Sub/File.TXT");
  // Code page 1252 names: the A form reads them as such, matching is case-blind over Latin-1 too.
  WriteNative(r + "/c/\xC3\xA9t\xC3\xA9.txt", "x");  // "été.txt" in UTF-8
  EXPECT_EQ(OrqMapPathA("C:\\\xC9T\xC9.TXT"), r + "/c/\xC3\xA9t\xC3\xA9.txt");
}

TEST_F(StoreTest, CreatesTheLayoutWithAPrivateTempFolder) {
  const std::string r = OrqStoreRoot();
  EXPECT_EQ(r, root_.path());
  for (const auto* dir : {u"C:\\WINDOWS", u"C:\\WINDOWS\\system32", u"C:\\WINDOWS\\Fonts", u"C:\\WINDOWS\\Temp"})
    EXPECT_TRUE(fs::is_directory(OrqMapPath(dir))) << OrqUtf16ToUtf8(dir);
  for (const auto* sub : {u"\\2", u"\\3"})
    EXPECT_TRUE(fs::is_directory(OrqMapPath((OrqDriverDirectory() + sub).c_str())));
  EXPECT_TRUE(fs::is_directory(r + "/spool"));
  const std::string temp = OrqMapPath(OrqTempDirectory().c_str());
  EXPECT_EQ(ModeOf(temp), 0700u);

  // A temporary folder that was opened up is made private again.
  ASSERT_EQ(chmod(temp.c_str(), 0755), 0);
  OrqSetStoreRoot(r.c_str());
  OrqStoreRoot();
  EXPECT_EQ(ModeOf(temp), 0700u);
}

TEST_F(StoreTest, RootComesFromTheEnvironmentInOrder) {
  struct SavedEnv {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"ORQ_ROOT", "", false}, {"XDG_DATA_HOME", "", false}, {"HOME", "", false}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v, s.set = true;

  const std::string base = root_.path();
  OrqSetStoreRoot(nullptr);
  setenv("ORQ_ROOT", (base + "/env").c_str(), 1);
  setenv("XDG_DATA_HOME", (base + "/xdg").c_str(), 1);
  setenv("HOME", (base + "/home").c_str(), 1);
  EXPECT_EQ(OrqStoreRoot(), base + "/env");
  unsetenv("ORQ_ROOT");
  OrqSetStoreRoot(nullptr);
  EXPECT_EQ(OrqStoreRoot(), base + "/xdg/orq");
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  OrqSetStoreRoot(nullptr);
  EXPECT_EQ(OrqStoreRoot(), base + "/home/.local/share/orq");
  EXPECT_TRUE(fs::is_directory(base + "/home/.local/share/orq/c/windows/temp"));

  for (auto& s : saved) s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
  OrqSetStoreRoot(base.c_str());
  EXPECT_EQ(OrqStoreRoot(), base);
}

TEST_F(StoreTest, AtomicWriteReplacesOrKeepsTheOldFile) {
  const std::string dir = OrqStoreRoot() + "/c/windows";
  const std::string path = dir + "/a.ini";
  ASSERT_TRUE(OrqWriteFileAtomic(path, "first", 5));
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ASSERT_TRUE(OrqWriteFileAtomic(path, "second", 6));
  EXPECT_EQ(ReadNative(path), "second");
  EXPECT_EQ(ModeOf(path), 0600u);  // the store's mode, not the old file's

  // A write that fails half-way (file size limit) leaves the old file and
  // no temporary file behind.
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  struct rlimit old_limit {};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  errno = 0;
  bool ok = OrqWriteFileAtomic(path, "a much longer third text", 24);
  int err = errno;
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(ReadNative(path), "second");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);

  EXPECT_FALSE(OrqWriteFileAtomic(dir + "/no/such/folder/x", "x", 1));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace

#include "platform/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/handles.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_root.h"

namespace {

int MainProbe() {
  return 42;
}
const OrqExport kMainExports[] = {{"_MainProbe@0", reinterpret_cast<FARPROC>(&MainProbe)}};

}  // namespace

ORQ_REGISTER_EXPORTS(kMainExports)

namespace {

using ProbeFn = int (*)(int);

// The build's library folder: where liborqplatform.so (and libtestmod.so)
// live.
std::string LibFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&LoadLibraryW), &info) == 0 || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  return path.substr(0, path.rfind('/'));
}

std::u16string ModuleFileName(HMODULE h) {
  char16_t buf[1024];
  DWORD n = GetModuleFileNameW(h, buf, 1024);
  return std::u16string(buf, n);
}

bool EndsWithNoCase(const std::u16string& s, const std::u16string& tail) {
  return s.size() >= tail.size() && lstrcmpiW(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

int CallProbe(HMODULE h, int x) {
  auto fn = reinterpret_cast<ProbeFn>(GetProcAddress(h, "_Probe@4"));
  return fn ? fn(x) : -1;
}

// Every test runs in a fresh store: bare names fall back to its driver
// directory, and module paths are answered relative to it.
class Modules : public orq_test::TempRootTest {};

TEST_F(Modules, WindowsNameDecoratedExportsAndReferenceCount) {
  ASSERT_NE(GetModuleHandleW(nullptr), 0u);  // the main program's record exists first
  uint32_t live = OrqHandleLiveCount(HandleKind::kModule);

  HMODULE h = LoadLibraryW(u"TESTMOD.DLL");  // bare name: the library folder
  ASSERT_NE(h, 0u) << GetLastError();
  EXPECT_EQ(OrqHandleKindOf(h), HandleKind::kModule);
  EXPECT_EQ(CallProbe(h, 3), 7);
  auto plain = reinterpret_cast<ProbeFn>(GetProcAddress(h, "PlainProbe"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain(1), 101);

  // Only the module's own exports: not its dependencies', not unknown ones.
  for (const char* name : {"_Probe@8", "Probe", "malloc", "LoadLibraryW"}) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << name;
  }

  // Another spelling reaches the same module and adds a reference.
  EXPECT_EQ(LoadLibraryA("testmod.dll"), h);
  EXPECT_EQ(GetModuleHandleW(u"TestMod.Dll"), h);
  EXPECT_TRUE(EndsWithNoCase(ModuleFileName(h), u"/libtestmod.so"));
  EXPECT_EQ(OrqHandleLiveCount(HandleKind::kModule), live + 1);

  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(CallProbe(h, 1), 3);  // one reference left
  EXPECT_TRUE(FreeLibrary(h));

  // The last reference went: the handle is stale and the library unloaded.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h, "_Probe@4"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(h));
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), 0u);
  EXPECT_EQ(OrqHandleLiveCount(HandleKind::kModule), live);

  // Loaded again, its constructor registers the exports again.
  HMODULE again = LoadLibraryW(u"testmod");
  ASSERT_NE(again, 0u);
  EXPECT_EQ(CallProbe(again, 5), 11);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(Modules, MissingModuleAndBadArguments) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"NOSUCHMODULE.DLL"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(u"C:\\NoSuchFolder\\TESTMOD.DLL"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleW(u"NOSUCHMODULE.DLL"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(nullptr), 0u);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(0, "x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Modules, ResolvesInTheGivenFolderAndTheDriverDirectory) {
  namespace fs = std::filesystem;
  const fs::path lib = LibFolder() + "/libtestmod.so";
  // <root>/c/Plugins: an ELF file under a Windows name, and a stand-in
  // "MODEL.DLL" that is no shared object, with its libmodel.so beside it.
  fs::path plugins = fs::path(root_.path()) / "c" / "Plugins";
  fs::create_directories(plugins);
  fs::copy_file(lib, plugins / "Plug.DLL");
  std::ofstream(plugins / "MODEL.DLL") << "not a library";
  fs::copy_file(lib, plugins / "libmodel.so");
  fs::path drivers = OrqMapPath(OrqDriverDirectory().c_str());
  fs::create_directories(drivers);
  fs::copy_file(lib, drivers / "libother.so");

  struct Case {
    const char16_t* name;
    const char16_t* file;  // the Windows path GetModuleFileNameW answers ends so
  } cases[] = {
      {u"C:\\PLUGINS\\plug.dll", u"\\Plugins\\Plug.DLL"},    // the file itself, any case
      {u"c:/plugins/Model.Dll", u"\\Plugins\\libmodel.so"},  // lib<name>.so beside a non-ELF file
      {u"OTHER.DLL", u"\\w32x86\\libother.so"},              // a bare name in the driver directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OrqUtf16ToUtf8(c.name));
    HMODULE h = LoadLibraryW(c.name);
    ASSERT_NE(h, 0u) << GetLastError();
    // Each copy is a library of its own with its own export table.
    EXPECT_EQ(CallProbe(h, 2), 5);
    std::u16string path = ModuleFileName(h);
    EXPECT_EQ(path.substr(0, 3), u"C:\\");
    EXPECT_TRUE(EndsWithNoCase(path, c.file)) << OrqUtf16ToUtf8(path);
    EXPECT_TRUE(FreeLibrary(h));
  }
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"C:\\Plugins\\absent.dll"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(Modules, MainProgramAndModulesByAddress) {
  HMODULE main = GetModuleHandleW(nullptr);
  ASSERT_NE(main, 0u);
  EXPECT_EQ(GetModuleHandleW(nullptr), main);
  EXPECT_EQ(OrqModuleFromAddress(reinterpret_cast<const void*>(&MainProbe)), main);
  auto probe = reinterpret_cast<int (*)()>(GetProcAddress(main, "_MainProbe@0"));
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe(), 42);

  // The platform library itself, found by an address inside it.
  HMODULE platform = OrqModuleFromAddress(reinterpret_cast<const void*>(&LoadLibraryW));
  ASSERT_NE(platform, 0u);
  EXPECT_NE(platform, main);
  EXPECT_EQ(OrqModuleFromAddress(reinterpret_cast<const void*>(&FreeLibrary)), platform);
  EXPECT_EQ(GetProcAddress(platform, "LoadLibraryW"), reinterpret_cast<FARPROC>(&LoadLibraryW));
  EXPECT_EQ(GetProcAddress(platform, "_MainProbe@0"), nullptr);
  // The library's file carries its version after ".so".
  EXPECT_NE(ModuleFileName(platform).find(u"/liborqplatform.so"), std::u16string::npos);
  int local = 0;
  EXPECT_EQ(OrqModuleFromAddress(&local), 0u);  // the stack is no module

  // A short buffer: cut, terminated, answered with its size.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(0, small, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(small[0], u'/');  // the test program lives outside the store
}

}  // namespace

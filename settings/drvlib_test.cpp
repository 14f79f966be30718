// Version codes, information levels, printer data, the per-printer INI file
// and the library search of the driver services.
#include "settings/drvlib.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "drvlib_internal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "platform/text.h"
#include "settings/drvini.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;

// A printer of our own model in a fresh store, under a settable version.
class DrvLibTest : public orq_test::TempRootTest {
 protected:
  // The printer-level table lives as long as the process, so it is reset along with the version;
  // otherwise a test would inherit the table of the one before. Two handles to the same printer
  // are opened: admin_ with full access and user_ with default rights, which the tests use to see
  // whether a write was attempted.
  void SetUp() override {
    OrqSetWindowsVersion(WINVER_XP);
    DRVLIB_ResetLevelTable();
    AddPrinter(u"Quire", u"Kestrova Quire 30", u"C:\\DRIVERS\\V1.0\\MODEL.PDD");
    PRINTER_DEFAULTSW all = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(u"Quire", &admin_, &all));
    ASSERT_TRUE(OpenPrinterW(u"Quire", &user_, nullptr));
  }
  void TearDown() override {
    ClosePrinter(admin_);
    ClosePrinter(user_);
    // Clears both the version and the level table, so that neither carries over into the next
    // test.
    OrqSetWindowsVersion(0);
    DRVLIB_ResetLevelTable();
  }

  // The strings are taken by value because the spooler structures want writable pointers; they
  // stay alive until both calls are done. The driver is added first, since the printer refers to
  // it by name. A failed ASSERT here leaves only this helper, not the calling test.
  static void AddPrinter(std::u16string printer, std::u16string driver, std::u16string dataFile) {
    std::u16string path = u"C:\\DRIVERS\\OrqGfx.DLL", ui = u"C:\\DRIVERS\\OrqUi.DLL", port = u"FILE:";
    DRIVER_INFO_2W d = {3, driver.data(), nullptr, path.data(), dataFile.data(), ui.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&d)));
    PRINTER_INFO_2W p = {};
    p.pPrinterName = printer.data();
    p.pDriverName = driver.data();
    p.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, 0u);
    ClosePrinter(h);
  }

  HANDLE admin_ = 0;
  HANDLE user_ = 0;
};

// Each code set here must come back through the platform, major and minor number mapping of
// DRVLIB_GetWindowsVersion.
TEST(DrvLibVersion, CodeForEverySystem) {
  for (int code : {1, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    OrqSetWindowsVersion(code);
    EXPECT_EQ(DRVLIB_GetWindowsVersion(), code);
  }
  OrqSetWindowsVersion(0);
}

// A level the system does not allow is refused before the spooler is asked
// (which a bad handle would show in the last error).
TEST_F(DrvLibTest, InformationLevelsFollowTheSystem) {
  struct Row {
    int version;
    DWORD level;
    bool printerAsked;
    bool driverAsked;
  };
  // The rows pick levels where the two tables differ or end. On XP, level 6 is only in the driver
  // table and level 9 only in the printer table. Windows 98 lacks printer level 3 but allows it
  // for drivers, and NT 3.51 has no driver table at all.
  const Row rows[] = {
      {WINVER_XP, 6, false, true},   {WINVER_XP, 9, true, false},     {WINVER_XP, 2, true, true},
      {WINVER_NT4, 8, false, false}, {WINVER_NT4, 7, true, true},     {WINVER_WIN98, 3, false, true},
      {WINVER_WIN98, 5, true, true}, {WINVER_OTHER, 2, false, false}, {WINVER_NT351, 2, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "version " << r.version << " level " << r.level);
    OrqSetWindowsVersion(r.version);
    // Without the reset, every row would be judged by the printer table chosen in the first one.
    DRVLIB_ResetLevelTable();
    // 4711 is a marker: if it is still there after the call, the spooler was never reached. It is
    // set again before the driver call so that the two results do not mix.
    SetLastError(4711);
    EXPECT_EQ(DRVLIB_GetPrinter(0, r.level), nullptr);
    EXPECT_EQ(GetLastError() != 4711, r.printerAsked);
    SetLastError(4711);
    EXPECT_EQ(DRVLIB_GetPrinterDriver(0, r.level), nullptr);
    EXPECT_EQ(GetLastError() != 4711, r.driverAsked);
  }
}

TEST_F(DrvLibTest, PrinterLevelsAreChosenOnceForTheProcess) {
  SetLastError(0);
  DRVLIB_GetPrinter(0, 9);  // chooses the table of Windows XP
  OrqSetWindowsVersion(WINVER_NT4);
  SetLastError(4711);
  // Level 9 is not in the NT 4 table. That the spooler is still asked shows that the XP table was
  // kept, since no reset came between.
  DRVLIB_GetPrinter(0, 9);
  EXPECT_NE(GetLastError(), 4711u);
}

TEST_F(DrvLibTest, PrinterAndDriverInformation) {
  LPBYTE info = DRVLIB_GetPrinter(user_, 2);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(info)->pPrinterName), u"Quire");
  DRVLIB_FreeBlock(info);

  WCHAR name[kDrvNameChars];
  ASSERT_TRUE(GetPrinterName(user_, name));
  EXPECT_EQ(std::u16string(name), u"Quire");
  WCHAR path[kDrvNameChars];
  ASSERT_TRUE(GetPrinterDriverDataFile(user_, path));
  EXPECT_EQ(std::u16string(path), u"C:\\DRIVERS\\V1.0\\MODEL.PDD");

  // On a later system nothing answers.
  OrqSetWindowsVersion(WINVER_OTHER);
  // No reset is needed, because driver levels follow the version on each call. A printer query
  // here would still go by the kept XP table.
  EXPECT_FALSE(GetPrinterDriverDataFile(user_, path));
}

TEST_F(DrvLibTest, PrinterDataReadsAndSkipsIdenticalWrites) {
  // Starting from 99 shows that a failed read sets both outputs to 0 instead of leaving them
  // alone.
  DWORD type = 99, size = 99;
  EXPECT_EQ(DRVLIB_GetPrinterData(user_, u"Model", &type, &size), nullptr);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(DRVLIB_GetPrinterData(0, u"Model", nullptr, nullptr), nullptr);
  EXPECT_EQ(DRVLIB_GetPrinterData(user_, u"", nullptr, nullptr), nullptr);

  // A short value and one beyond the 100-byte scratch buffer.
  for (DWORD length : {5u, 300u}) {
    // 5 bytes are compared in the stack buffer and 300 in a heap block, so both paths of
    // NTSetPrinterData run.
    SCOPED_TRACE(length);
    std::vector<BYTE> bytes(length);
    for (DWORD i = 0; i < length; i++) bytes[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(DRVLIB_SetPrinterData(admin_, u"Blob", REG_BINARY, bytes.data(), length), ERROR_SUCCESS);
    LPBYTE read = DRVLIB_GetPrinterData(user_, u"Blob", &type, &size);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, length);
    EXPECT_EQ(std::memcmp(read, bytes.data(), length), 0);
    DRVLIB_FreeBlock(read);

    // The same bytes are not written again: a handle without the right to
    // write answers success.  Other bytes, type or size are written.
    EXPECT_EQ(DRVLIB_SetPrinterData(user_, u"Blob", REG_BINARY, bytes.data(), length), ERROR_SUCCESS);
    // Access denied is the sign that the comparison found a difference and went on to the write,
    // which user_ may not do.
    EXPECT_EQ(DRVLIB_SetPrinterData(user_, u"Blob", REG_DWORD, bytes.data(), length), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DRVLIB_SetPrinterData(user_, u"Blob", REG_BINARY, bytes.data(), length - 1), ERROR_ACCESS_DENIED);
    // Only the lowest bit of the last byte changes, so type and size still match and the
    // comparison must reach the end to notice.
    bytes[length - 1] ^= 1;
    EXPECT_EQ(DRVLIB_SetPrinterData(user_, u"Blob", REG_BINARY, bytes.data(), length), ERROR_ACCESS_DENIED);
  }
}

TEST_F(DrvLibTest, RegKeysAndTheSubstitutionTable) {
  EXPECT_EQ(std::u16string(RegKeys[REGKEY_TTSUBSTTABLE]), u"TTSubstTable");
  EXPECT_EQ(std::u16string(RegKeys[REGKEY_WRITEPDLCOMMENT]), u"WritePDLComment");
  const BYTE one = 1;
  EXPECT_TRUE(SavePrinterDataToRegistry(admin_, &one, 1, REGKEY_WRITEPDLCOMMENT));
  EXPECT_FALSE(SavePrinterDataToRegistry(admin_, &one, 1, 5));   // a reserved slot
  EXPECT_FALSE(SavePrinterDataToRegistry(admin_, &one, 1, 36));  // beyond the table
  // No DLFonts value was stored before, so the write cannot be skipped as identical, and it fails
  // for want of access.
  EXPECT_FALSE(SavePrinterDataToRegistry(user_, &one, 1, REGKEY_DLFONTS));

  // The table is written through a handle opened again with full access.
  BYTE table[128] = {'A', 0, 'r', 0};
  // Works with user_ because that handle only supplies the printer's name for the second opening.
  EXPECT_TRUE(SaveTrueTypeSubstTable(user_, table, sizeof table));
  DWORD size = 0;
  LPBYTE read = DRVLIB_GetPrinterData(user_, u"TTSubstTable", nullptr, &size);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(size, sizeof table);
  DRVLIB_FreeBlock(read);
}

TEST_F(DrvLibTest, IniFileNameComesFromThePddFile) {
  // Here the forward slash is the last separator, so the base name is Other.pdd. The next printer
  // has its only dot in a folder name, which must not be taken for an extension.
  AddPrinter(u"Slash", u"Kestrova Quire 45C", u"C:\\DRIVERS\\V1.0/Other.pdd");
  AddPrinter(u"NoDot", u"Kestrova Nameless", u"C:\\DRIVERS.D\\MODEL");
  struct Row {
    const char16_t* printer;
    const char16_t* ini;  // null: none
  } rows[] = {
      {u"Quire", u"MODEL.INI"}, {u"Slash", u"Other.INI"}, {u"NoDot", nullptr}, {u"Absent", nullptr}, {u"", nullptr}};
  for (const Row& r : rows) {
    LPWSTR name = DRVINI_GetProfileName(r.printer);
    if (!r.ini) {
      EXPECT_EQ(name, nullptr) << OrqUtf16ToUtf8(r.printer);
      continue;
    }
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), r.ini);
    DRVLIB_FreeBlock(name);
  }
  EXPECT_EQ(DRVINI_GetProfileName(nullptr), nullptr);
}

TEST_F(DrvLibTest, IniValuesLiveInTheWindowsDirectory) {
  EXPECT_TRUE(DRVINI_PutDevProfileString(u"Quire", u"SubFonts", u"Arial", u"Sans"));
  EXPECT_TRUE(DRVINI_PutDevProfileInt(u"Quire", u"SubFontCount", u"Count", -3));
  EXPECT_TRUE(fs::exists(OrqMapPath((OrqWindowsDirectory() + u"\\MODEL.INI").c_str())));
  WCHAR buffer[32];
  EXPECT_EQ(DRVINI_GetDevProfileString(u"Quire", u"SubFonts", u"Arial", u"none", buffer, 32), 4u);
  EXPECT_EQ(std::u16string(buffer), u"Sans");
  // The value passes through the text "-3" and comes back as a UINT, so the cast restores the
  // sign.
  EXPECT_EQ(static_cast<int>(DRVINI_GetDevProfileInt(u"Quire", u"SubFontCount", u"Count", 0)), -3);
  // The null key removes the whole section, so the read that follows has to return the default.
  EXPECT_TRUE(DRVINI_PutDevProfileString(u"Quire", u"SubFonts", nullptr, nullptr));  // deletes the section
  EXPECT_EQ(DRVINI_GetDevProfileString(u"Quire", u"SubFonts", u"Arial", u"none", buffer, 32), 4u);
  EXPECT_EQ(std::u16string(buffer), u"none");

  // Without an INI file: the default, cut to the buffer.
  EXPECT_EQ(DRVINI_GetDevProfileString(u"", u"S", u"K", u"default", buffer, 4), 3u);
  EXPECT_EQ(std::u16string(buffer), u"def");
  EXPECT_EQ(DRVINI_GetDevProfileString(nullptr, u"S", u"K", nullptr, buffer, 4), 0u);
  // A null buffer or a capacity of 0 returns 0 before anything is looked up or written.
  EXPECT_EQ(DRVINI_GetDevProfileString(u"Quire", u"S", u"K", u"d", nullptr, 4), 0u);
  EXPECT_EQ(DRVINI_GetDevProfileString(u"Quire", u"S", u"K", u"d", buffer, 0), 0u);
  EXPECT_EQ(DRVINI_GetDevProfileInt(u"Absent", u"S", u"K", 17), 17u);
  EXPECT_FALSE(DRVINI_PutDevProfileString(u"Absent", u"S", u"K", u"v"));
}

// A library that is not on the search path is found in the printer driver
// directory: its "3" subfolder on the systems that have one, then "2",
// then the directory itself.
TEST_F(DrvLibTest, LibrariesAreSoughtInTheDriverDirectory) {
  const char* binary = std::getenv("ORQ_BINARY_DIR");
  // ORQ_BINARY_DIR names the build directory, with the current one as a fallback. Without the test
  // library there, the test is skipped, not failed.
  fs::path library = fs::path(binary ? binary : ".") / "lib" / "libtestmod.so";
  if (!fs::exists(library)) GTEST_SKIP() << "no " << library << " to load";
  const fs::path drivers = OrqMapPath(OrqDriverDirectory().c_str());
  fs::create_directories(drivers / "3");
  fs::create_directories(drivers / "2");
  // At first the only copy is in "3", so the XP load below can succeed only through that
  // subfolder.
  fs::copy_file(library, drivers / "3" / "libkestrova.so");

  EXPECT_EQ(DRVLIB_LoadLibrary(nullptr), 0u);
  EXPECT_EQ(DRVLIB_LoadLibrary(u""), 0u);
  HMODULE m = DRVLIB_LoadLibrary(u"Kestrova.DLL");
  ASSERT_NE(m, 0u);
  EXPECT_NE(GetProcAddress(m, "PlainProbe"), nullptr);
  FreeLibrary(m);

  OrqSetWindowsVersion(WINVER_NT4);  // no "3" subfolder there
  // The copy in "3" is still there, but NT 4 does not look in it; the load succeeds only after a
  // copy is put in "2".
  EXPECT_EQ(DRVLIB_LoadLibrary(u"Kestrova.DLL"), 0u);
  fs::copy_file(library, drivers / "2" / "libkestrova.so");
  m = DRVLIB_LoadLibrary(u"Kestrova.DLL");
  EXPECT_NE(m, 0u);
  FreeLibrary(m);

  OrqSetWindowsVersion(WINVER_WIN98);  // the ANSI functions
  // Finds the same copy in "2", this time with name and directory converted to ANSI. No level
  // table needs a reset, as the library search asks for the version directly.
  m = DRVLIB_LoadLibrary(u"Kestrova.DLL");
  EXPECT_NE(m, 0u);
  FreeLibrary(m);
  EXPECT_EQ(DRVLIB_LoadLibrary(u"Missing.DLL"), 0u);
}

}  // namespace

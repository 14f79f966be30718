// Reading and storing the printer's defaults: the round trip through the
// spooler, the library-name value, stored devmodes that are not ours, the
// defaults lock, and stores that fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "devmode_test_fixture.h"
#include "platform/kernel.h"

namespace {

using dmtest::DevmodeTest;
using dmtest::OwnedDevmode;
using orq_test::TestPlugin;

class StoreTest : public DevmodeTest {
 protected:
  // The devmode stored with the printer, as bytes; empty when none.
  std::vector<BYTE> Stored(HANDLE p) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(p, 2));
    std::vector<BYTE> out;
    if (info && info->pDevMode) {
      const BYTE* b = reinterpret_cast<const BYTE*>(info->pDevMode);
      out.assign(b, b + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
    }
    DRVLIB_FreeBlock(info);
    return out;
  }
  // Stores raw devmode bytes as the printer's defaults.
  void StoreRaw(HANDLE p, std::vector<BYTE> bytes) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(DRVLIB_GetPrinter(p, 2));
    ASSERT_TRUE(info);
    info->pDevMode = reinterpret_cast<DEVMODEW*>(bytes.data());
    EXPECT_TRUE(SetPrinterW(p, 2, reinterpret_cast<LPBYTE>(info), 0));
    DRVLIB_FreeBlock(info);
  }
  // The library-name value, or "<none>".
  std::string UMPDName(HANDLE p) {
    DWORD type = 0, size = 0;
    auto* v = reinterpret_cast<WCHAR*>(DRVLIB_GetPrinterData(p, kUMPDValueName, &type, &size));
    if (!v) return "<none>";
    std::string s = OrqUtf16ToUtf8(v);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 2 * (s.size() + 1));
    DRVLIB_FreeBlock(v);
    return s;
  }
};

TEST_F(StoreTest, FirstReadBuildsAndStoresThenReadsBack) {
  HANDLE p = Model(u"Office", "quire30.pdd", orq_test::kTestPlugin);
  TestPlugin plugin(plugin_path_);
  plugin.Configure("CustDataSize=8");
  OwnedDevmode first(ENV_GetPrinterDefaults(p, nullptr, nullptr));
  ASSERT_TRUE(first);
  std::vector<BYTE> stored = Stored(p);
  ASSERT_EQ(stored.size(), 556u);
  EXPECT_EQ(UMPDName(p), "ZOVEZEDA.DLL");

  // Change the defaults, with run-time fields a reader must never trust.
  first->wWatermark = 4;
  first->pOwner = 0x1234;
  first->hJobName = 0x2345;
  first->lpOEMFuncs = 0x3456;
  first->hOEMSession = 0x77;
  first->lpSavedDM = 0x4567;
  BYTE* cust = ENV_CustData(first.get());
  std::memcpy(cust, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  plugin.Reset();
  ASSERT_TRUE(ENV_SetPrinterDefaults(p, first.get()));
  EXPECT_EQ(plugin.Calls().at(0).rfind("BeginSession reason=6 ", 0), 0u) << plugin.Log();

  // Another handle reads them back: the settings and the plug-in data as
  // stored, the run-time fields cleared, the printer the reader's.
  HANDLE reader = 0;
  ASSERT_TRUE(OpenPrinterW(u"Office", &reader, nullptr));
  plugin.Reset();
  OwnedDevmode second(ENV_GetPrinterDefaults(reader, nullptr, nullptr));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->wWatermark, 4);
  EXPECT_EQ(std::memcmp(ENV_CustData(second.get()), "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 0);
  EXPECT_EQ(second->hPrinter, reader);
  EXPECT_EQ(second->pOwner, 0u);
  EXPECT_EQ(second->hJobName, 0u);
  EXPECT_EQ(second->lpOEMFuncs, 0u);
  EXPECT_EQ(second->lpSavedDM, 0u);
  EXPECT_EQ(second->hDeviceInfo, CfgCurrentHandle());
  std::vector<std::string> calls = plugin.Calls();
  ASSERT_GE(calls.size(), 2u) << plugin.Log();
  EXPECT_EQ(calls[0], "BeginSession reason=5 name=Office outer=0 exports=1 answer=257");
  EXPECT_EQ(calls[1], "ReadCustData session=257");
  ClosePrinter(reader);
}

// The spooler-side library: the stub on Windows 2000 to Server 2003 with a
// version-3 driver (the only kind the spooler installs), unless the devmode
// selects PostScript; the PDD's PlugIn library otherwise.
TEST_F(StoreTest, LibraryNameValueBySystemAndLanguage) {
  struct Case {
    int version;
    bool postscript;
    const char* value;
  };
  const Case cases[] = {
      {10, false, "ZOVEZEDA.DLL"}, {10, true, "OrqSpool.DLL"}, {8, false, "ZOVEZEDA.DLL"},
      {11, true, "OrqSpool.DLL"},  {7, false, "OrqSpool.DLL"}, {9, false, "OrqSpool.DLL"},
  };
  HANDLE p = Model(u"Office", "quire30.pdd");
  OwnedDevmode dm(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(dm);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << (c.postscript ? " PostScript" : ""));
    dm->wEmulation = c.postscript ? kEmulationPostScript : kEmulationPCLXL;
    OrqSetWindowsVersion(c.version);
    EXPECT_TRUE(Reg_CreateUMPDKey(p, dm.get(), TRUE));
    EXPECT_EQ(UMPDName(p), c.value);
  }
}

TEST_F(StoreTest, UnforcedWritesKeepAnEqualName) {
  HANDLE p = Model(u"Office", "quire30.pdd");
  OwnedDevmode dm(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(dm);
  const char16_t lower[] = u"orqspool.dll";
  ASSERT_EQ(SetPrinterDataW(p, kUMPDValueName, REG_SZ, reinterpret_cast<const BYTE*>(lower), sizeof lower), 0u);
  EXPECT_TRUE(StoreUMPDNameAtKey(p, dm.get(), nullptr, nullptr, FALSE));
  EXPECT_EQ(UMPDName(p), "orqspool.dll");  // equal but for case: nothing written
  EXPECT_TRUE(StoreUMPDNameAtKey(p, dm.get(), nullptr, u"OrqSpool.DL", FALSE));
  EXPECT_EQ(UMPDName(p), "OrqSpool.DL");
  EXPECT_TRUE(StoreUMPDNameAtKey(p, dm.get(), u"", nullptr, TRUE));
  EXPECT_EQ(UMPDName(p), "OrqSpool.DLL");
  EXPECT_FALSE(StoreUMPDNameAtKey(p, nullptr, nullptr, nullptr, TRUE));  // no name to write
}

// A PDD PlugIn text with a path in it never reaches the value the spooler
// loads a library from.
TEST_F(StoreTest, PlugInNamesWithAPathAreRefused) {
  std::string text = dmtest::ReadSource("models/quire30.pdd");
  text.replace(text.find("*PlugIn: OrqSpool.DLL"), 21, "*PlugIn: C:\\Temp\\evil.DLL");
  WritePdd("kestrova-common.pdd", dmtest::ReadSource("models/kestrova-common.pdd"));
  HANDLE p = Described(u"Office", "evil.pdd", text);
  OwnedDevmode dm(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(dm);
  OrqSetWindowsVersion(7);
  EXPECT_FALSE(Reg_CreateUMPDKey(p, dm.get(), TRUE));
  EXPECT_EQ(UMPDName(p), "<none>");
}

// A handle without the right to change the printer: the library name counts
// as written (the spooler refuses it with access denied), but the defaults
// were not stored, and the answer says so.
TEST_F(StoreTest, AFailedStoreIsReportedAsAFailure) {
  HANDLE p = Model(u"Office", "quire30.pdd");
  OwnedDevmode dm(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(dm);
  HANDLE user = 0;
  ASSERT_TRUE(OpenPrinterW(u"Office", &user, nullptr));
  EXPECT_TRUE(StoreUMPDNameAtKey(user, dm.get(), nullptr, nullptr, TRUE));
  EXPECT_FALSE(StoreDefaultDevmode(dm.get(), user));
  EXPECT_FALSE(ENV_SetPrinterDefaults(user, dm.get()));
  EXPECT_TRUE(Stored(p).empty());
  dm->hPrinter = user;
  EXPECT_FALSE(DrvSetEnvironment(dm.get()));
  dm->hPrinter = p;
  EXPECT_TRUE(DrvSetEnvironment(dm.get()));
  EXPECT_EQ(Stored(p).size(), 548u);
  ClosePrinter(user);
}

// Stored devmodes that are not the driver's current layout are replaced by
// fresh defaults, which are stored.
TEST_F(StoreTest, ForeignStoredDevmodesAreRebuilt) {
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> change;
    bool readable;  // read as the driver's layout, rebuilt for its version
  };
  const Case cases[] = {
      {"another driver version", [](std::vector<BYTE>& b) { b[66] = 0x1B; }, true},
      {"a private part too short for ours",
       [](std::vector<BYTE>& b) {
         b.resize(320);
         b[70] = 100;  // dmDriverExtra 100, with the size word still 548 at 220
         b[71] = 0;
       },
       false},
      {"an older public part",
       [](std::vector<BYTE>& b) {
         b.resize(548);
         b[68] = 188;  // dmSize 188: the word at 220 is no size word
       },
       false},
      {"a larger size word", [](std::vector<BYTE>& b) { b[221] = 3; }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string name = u"P" + OrqUtf8ToUtf16(std::to_string(++n));
    HANDLE p = Model(name, "quire30.pdd");
    OwnedDevmode made(ENV_MakePrinterDefaults(p));
    ASSERT_TRUE(made);
    made->wWatermark = 6;
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(made.get()), reinterpret_cast<BYTE*>(made.get()) + 548);
    c.change(bytes);
    StoreRaw(p, bytes);
    OwnedDevmode read(ENV_GetRegDefaults(p, nullptr));
    EXPECT_EQ(read != nullptr, c.readable);
    OwnedDevmode dm(ENV_GetPrinterDefaults(p, nullptr, nullptr));
    ASSERT_TRUE(dm);
    EXPECT_EQ(dm->dmPublic.dmDriverVersion, 1308);
    EXPECT_EQ(dm->wWatermark, 0);
    std::vector<BYTE> stored = Stored(p);
    ASSERT_EQ(stored.size(), 548u);
    EXPECT_EQ(stored[66] | stored[67] << 8, 1308);
  }
}

// While another thread holds the defaults lock, a reader gets fresh
// defaults and stores nothing.
TEST_F(StoreTest, ABusyLockGivesFreshUnstoredDefaults) {
  HANDLE p = Model(u"Office", "quire30.pdd");
  std::atomic<int> stage{0};
  std::thread holder([&] {
    EnterCriticalSection(ENV_DefaultsLock());
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    LeaveCriticalSection(ENV_DefaultsLock());
  });
  while (stage != 1) std::this_thread::yield();
  OwnedDevmode dm(ENV_GetPrinterDefaults(p, nullptr, nullptr));
  stage = 2;
  holder.join();
  ASSERT_TRUE(dm);
  EXPECT_EQ(dm->dmPublic.dmDriverVersion, 1308);
  EXPECT_TRUE(Stored(p).empty());
  EXPECT_EQ(UMPDName(p), "<none>");
}

}  // namespace

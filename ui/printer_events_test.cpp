// Installation (defaults stored under the lock, forms once per printer,
// the plug-in's hook) and the upgrade that rebuilds missing or foreign
// defaults.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ui_internal.h"
#include "ui_test_fixture.h"

namespace uitest {
namespace {

using PrinterEventTest = UiTest;

// Runs the installation three times on one printer: unmarked, marked, and with the mark deleted.
// The state left by each run is the starting point of the next, so the order of the steps matters.
TEST_F(PrinterEventTest, InstallationStoresDefaultsAndFormsOnce) {
  HANDLE printer = Model(u"Quire", "quire30.pdd");
  EXPECT_TRUE(StoredDevmode(printer).empty());
  EXPECT_FALSE(HasForm(printer, u"Executive (7.25 x 10.5 in)"));

  ASSERT_TRUE(Initialize(u"Quire"));
  std::vector<BYTE> stored = StoredDevmode(printer);
  // The whole stored block is as long as wDevmodeSize says, 548 bytes: with no plug-in on this
  // printer, nothing follows the driver's own part.
  ASSERT_EQ(stored.size(), 548u);
  const auto* dm = reinterpret_cast<const tagDRVDEVMODE*>(stored.data());
  EXPECT_EQ(dm->wDevmodeSize, 548);
  EXPECT_EQ(dm->wSignature, kDevmodeSignature);
  EXPECT_EQ(0, std::memcmp(dm->dmPublic.dmDeviceName, u"Quire", 12));

  // One form per paper, named by its display text, in micrometres: the
  // 1/720-inch values to 0.1 mm, then times 100.
  EXPECT_TRUE(HasForm(printer, u"Executive (7.25 x 10.5 in)"));
  EXPECT_TRUE(HasForm(printer, u"Envelope #10 (4.12 x 9.5 in)"));
  // The first call has no buffer and only asks for the size in bytes. Dividing by 8 and adding 1
  // rounds up, and uint64_t elements align the buffer for the pointers inside FORM_INFO_1W.
  DWORD needed = 0, count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  std::vector<uint64_t> buffer(needed / 8 + 1);
  ASSERT_TRUE(EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(buffer.size() * 8),
                         &needed, &count));
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  // Without this flag the checks in the loop would pass unnoticed if no form had the name.
  bool found = false;
  for (DWORD i = 0; i < count; ++i) {
    if (std::u16string(forms[i].pName) != u"Executive (7.25 x 10.5 in)") continue;
    found = true;
    EXPECT_EQ(forms[i].Flags, FORM_PRINTER);
    EXPECT_EQ(forms[i].Size.cx, 184100);               // 5220 x 254 / 720 = 1841 (0.1 mm)
    EXPECT_EQ(forms[i].Size.cy, 266700);               // 7560 -> 2667
    EXPECT_EQ(forms[i].ImageableArea.left, 4200);      // 120 -> 42
    // The right edge is converted from the sum, not added up from converted parts: 5100 x 254 /
    // 720 gives 1799, while 42 for the margin plus 1756 for the width would give 1798.
    EXPECT_EQ(forms[i].ImageableArea.right, 179900);   // 120 + 4980 -> 1799
    EXPECT_EQ(forms[i].ImageableArea.bottom, 262400);  // 120 + 7320 -> 2624
  }
  EXPECT_TRUE(found);

  // The printer is marked: a form deleted since is not added again.
  std::vector<BYTE> model = ModelValue(printer);
  EXPECT_EQ(model.size(), 12u);  // "Quire" and its terminator
  ASSERT_TRUE(DeleteFormW(printer, const_cast<LPWSTR>(u"Executive (7.25 x 10.5 in)")));
  // AddPrinterForms finds a non-empty Model value and returns before its loop over the papers.
  ASSERT_TRUE(Initialize(u"Quire"));
  EXPECT_FALSE(HasForm(printer, u"Executive (7.25 x 10.5 in)"));
  // Without the mark it is.
  ASSERT_EQ(DeletePrinterDataW(printer, u"Model"), ERROR_SUCCESS);
  // Now the loop runs for all papers again. The spooler refuses the forms that still exist,
  // AddPrinterForms ignores that, and the deleted one comes back.
  ASSERT_TRUE(Initialize(u"Quire"));
  EXPECT_TRUE(HasForm(printer, u"Executive (7.25 x 10.5 in)"));
}

// A name longer than dmDeviceName fills all 32 characters and leaves no terminator there, so
// MarkFormsPresent must stop at the field's end and add its own: (32 + 1) x 2 = 66 bytes.
TEST_F(PrinterEventTest, TheMarkOfALongNameEndsInsideTheNameField) {
  const std::u16string name = u"A printer whose name runs to forty chars";
  ASSERT_EQ(name.size(), 40u);
  HANDLE printer = Model(name, "quire30.pdd");
  ASSERT_TRUE(Initialize(name));
  std::vector<BYTE> model = ModelValue(printer);
  ASSERT_EQ(model.size(), 66u);  // 32 characters and a terminator
  EXPECT_EQ(0, std::memcmp(model.data(), name.data(), 64));
  EXPECT_EQ(model[64] | model[65], 0);
}

// TRUE does not mean that anything was installed: other events return before the printer is
// opened, and a failed open is answered with TRUE as well. The empty values at the end show that
// nothing was written.
TEST_F(PrinterEventTest, OtherEventsAndUnknownPrintersAnswerTrue) {
  HANDLE printer = Model(u"Quire", "quire30.pdd");
  std::u16string name = u"Quire", nobody = u"Nobody";
  EXPECT_TRUE(DrvPrinterEvent(name.data(), PRINTER_EVENT_DELETE, 0, 0));
  EXPECT_TRUE(DrvPrinterEvent(nobody.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  EXPECT_TRUE(StoredDevmode(printer).empty());
  EXPECT_TRUE(ModelValue(printer).empty());
}

// The lock has to be held by another thread: a critical section is recursive, so
// TryEnterCriticalSection would succeed on the thread that already owns it.
TEST_F(PrinterEventTest, ABusyLockLeavesTheDefaultsUnstoredButInstalls) {
  HANDLE printer = Model(u"Quire", "quire30.pdd", orq_test::kTestPlugin);
  ASSERT_TRUE(Plugin());
  // Handshake between the threads: 1 means the holder has the lock, 2 tells it to let go.
  std::atomic<int> stage{0};
  std::thread holder([&] {
    EnterCriticalSection(ENV_DefaultsLock());
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    LeaveCriticalSection(ENV_DefaultsLock());
  });
  while (stage != 1) std::this_thread::yield();
  // Must return while the lock is still held, since stage becomes 2 only afterwards; an
  // installation that waited for the lock would hang here. EXPECT rather than ASSERT, because
  // leaving the test before join would destroy a running thread and terminate the process.
  EXPECT_TRUE(Initialize(u"Quire"));
  stage = 2;
  holder.join();
  EXPECT_TRUE(StoredDevmode(printer).empty());
  EXPECT_FALSE(ModelValue(printer).empty());
  EXPECT_TRUE(HasForm(printer, u"Executive (7.25 x 10.5 in)"));
  EXPECT_NE(Plugin().Log().find("DevInstall name=Quire"), std::string::npos) << Plugin().Log();
  EXPECT_NE(Plugin().Log().find("BeginSession reason=3"), std::string::npos);
}

// Without defaults DrvPrinterEvent returns before AddPrinterForms, so no mark is left that would
// keep a later installation from adding the forms.
TEST_F(PrinterEventTest, DefaultsThatCannotBeBuiltFailTheInstallation) {
  HANDLE printer = Model(u"Quire", "quire30.pdd", orq_test::kTestPlugin);
  ASSERT_TRUE(Plugin());
  Plugin().Configure("InitCustData=0");  // the plug-in refuses its data
  EXPECT_FALSE(Initialize(u"Quire"));
  EXPECT_TRUE(StoredDevmode(printer).empty());
  EXPECT_TRUE(ModelValue(printer).empty());
}

TEST_F(PrinterEventTest, UpgradeRebuildsMissingOrForeignDefaults) {
  HANDLE printer = Model(u"Quire", "quire30.pdd");
  std::u16string name = u"Quire", dir = u"C:\\old";
  DRIVER_UPGRADE_INFO_1 info{name.data(), dir.data()};

  // Refused: another level, no record, an unknown printer.
  SetLastError(0);
  // The record itself is valid, so the level alone causes this refusal.
  EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
  std::u16string nobody = u"Nobody";
  DRIVER_UPGRADE_INFO_1 unknown{nobody.data(), dir.data()};
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&unknown)));

  // Missing defaults are built and stored.
  ASSERT_TRUE(StoredDevmode(printer).empty());
  EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
  std::vector<BYTE> stored = StoredDevmode(printer);
  ASSERT_EQ(stored.size(), 548u);

  // Defaults another driver version wrote are replaced.
  std::vector<BYTE> edited = stored;
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(edited.data());
  dm->dmPublic.dmDriverVersion = 1200;
  // The copy count tells the two outcomes apart: a rebuild brings it back to 1, while defaults
  // that are kept still say 7.
  dm->dmPublic.dmCopies = 7;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint64_t> buffer(needed / 8 + 1);
  ASSERT_TRUE(
      GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(buffer.size() * 8), &needed));
  auto* pi = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // The record only points to the edited devmode, so `edited` must outlive the SetPrinterW call.
  // The other members go back as GetPrinterW filled them in.
  pi->pDevMode = &dm->dmPublic;
  ASSERT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(pi), 0));
  stored = StoredDevmode(printer);
  // Proves that the edit reached the spooler; otherwise the checks after the upgrade would pass on
  // the untouched first defaults.
  ASSERT_EQ(reinterpret_cast<const DEVMODEW*>(stored.data())->dmDriverVersion, 1200);
  EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
  stored = StoredDevmode(printer);
  ASSERT_EQ(stored.size(), 548u);
  const auto* fresh = reinterpret_cast<const DEVMODEW*>(stored.data());
  EXPECT_EQ(fresh->dmDriverVersion, 1308);
  EXPECT_EQ(fresh->dmCopies, 1);

  // Defaults of this version stay as they are.
  dm->dmPublic.dmDriverVersion = 1308;
  pi->pDevMode = &dm->dmPublic;
  ASSERT_TRUE(SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(pi), 0));
  EXPECT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
  stored = StoredDevmode(printer);
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(stored.data())->dmCopies, 7);
}

}  // namespace
}  // namespace uitest

// The document and printer property sheets, run through the platform's
// stand-in for the common property-sheet UI with the test plug-in's pages:
// what reaches the application's output and what is stored, per kind of
// sheet and system.
#include <cstring>
#include <string>
#include <vector>

#include "platform/module.h"
#include "platform/propsheet.h"
#include "settings/drvlib.h"
#include "settings/propsheet_types.h"
#include "settings/settings_api.h"
#include "ui_internal.h"
#include "ui_test_fixture.h"

// The plug-in's pages reach the settings API through the module handle the
// sheet hands them, here the test program's: it lists the calls they use,
// as the library's own export list does.
namespace {
// The name strings are the lookup keys, so each must match exactly what the pages ask for through
// the module handle.
const OrqExport kPageCalls[] = {
    {"DDISetDWord", reinterpret_cast<FARPROC>(&DDISetDWord)},
    {"DDISetDialogResult", reinterpret_cast<FARPROC>(&DDISetDialogResult)},
};
}  // namespace
ORQ_REGISTER_EXPORTS(kPageCalls);

namespace uitest {
namespace {

// Offset of the field's first byte. On a little-endian machine the values 0 and 2 differ in that
// byte alone, so a byte-by-byte comparison of two devmodes needs to skip just this one index.
constexpr size_t kWatermarkAt = offsetof(tagDRVDEVMODE, wWatermark);

// Gives each test an installed printer whose plug-in can be told what its pages do. A test
// configures the plug-in and the sheet's answer, opens a sheet, then compares the output buffer,
// the recorded sheet and the stored devmode.
class PropertySheetTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The printer comes first: creating it records the plug-in path that Plugin() loads from, and
    // the installation event finds the printer by this name.
    printer_ = Model(u"Sheet", "quire30.pdd", orq_test::kTestPlugin);
    ASSERT_TRUE(Initialize(u"Sheet"));
    ASSERT_TRUE(Plugin());
    OrqSetSheetAnswer(CPSUI_OK);
  }
  void TearDown() override {
    // The answer is set through a free function and not held in the fixture, so a cancel left by
    // the last case is undone here.
    OrqSetSheetAnswer(CPSUI_OK);
    UiTest::TearDown();
  }

  // Yields 0xFFFF when the stored devmode is missing or too short. That matches neither 0 nor 2,
  // the values the tests expect, so a lost devmode shows up as a failure.
  WORD StoredWatermark() {
    std::vector<BYTE> stored = StoredDevmode(printer_);
    return stored.size() >= kDevmodeSize ? reinterpret_cast<const tagDRVDEVMODE*>(stored.data())->wWatermark : 0xFFFF;
  }

  // Asks for the size with a zero-byte read, then reads the value. A missing value and a failed
  // read both come back as an empty vector.
  std::vector<BYTE> OldPort() {
    DWORD type = 0, needed = 0;
    BYTE probe[1];
    // Other error codes are let through, because a zero-byte read of an existing value reports
    // that more data is available and sets the size needed.
    if (GetPrinterDataW(printer_, u"OldPort", &type, probe, 0, &needed) == ERROR_FILE_NOT_FOUND) return {};
    std::vector<BYTE> value(needed);
    if (GetPrinterDataW(printer_, u"OldPort", &type, value.data(), needed, &needed) != ERROR_SUCCESS) return {};
    EXPECT_EQ(type, REG_BINARY);
    return value;
  }

  HANDLE printer_ = 0;
};

TEST_F(PropertySheetTest, DocumentSheetsHandOutOrStoreByKindAndSystem) {
  struct Case {
    const char* name;
    int winver;
    DWORD mode;
    DWORD out_bytes;  // 0: the output's size is not given
    LONG_PTR answer;
    bool reaches_out;
    bool stored;
  };
  const DWORD total = ENV_TotalSize(Defaults(printer_).get());
  // Rows 1 and 2 differ only in the system, rows 2 and 4 only in the mode, and rows 2 and 6 only
  // in the answer. Together they show that storing takes printing preferences, NT 4 and an
  // accepted sheet at once.
  const Case cases[] = {
      {"printing preferences on XP", WINVER_XP, DM_PROMPT | DM_COPY | DM_PRINTING_PREFERENCES, total, CPSUI_OK, true,
       false},
      {"printing preferences on NT 4", WINVER_NT4, DM_PROMPT | DM_COPY | DM_PRINTING_PREFERENCES, total, CPSUI_OK, true,
       true},
      {"document properties on XP", WINVER_XP, DM_PROMPT | DM_COPY, total, CPSUI_OK, true, false},
      {"document properties on NT 4", WINVER_NT4, DM_PROMPT | DM_COPY, total, CPSUI_OK, true, false},
      // An output too small for the devmode gets its copy only in the layout
      // that fits; one of unknown size is never written.
      {"output of unknown size", WINVER_XP, DM_PROMPT | DM_COPY, 0, CPSUI_OK, false, false},
      {"cancelled", WINVER_NT4, DM_PROMPT | DM_COPY | DM_PRINTING_PREFERENCES, total, CPSUI_CANCEL, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrqSetWindowsVersion(c.winver);
    // The pages set item 74 to 2, which is read back below as wWatermark.
    Plugin().Configure("SheetSet=74,2;SheetResult=1;PageCount=2");
    OrqSetSheetAnswer(c.answer);
    // A first store so that every case starts from watermark 0.
    OwnedDevmode start = Defaults(printer_);
    ASSERT_NE(start, nullptr);
    // Without this reset, the 2 stored by the NT 4 preferences case would still be there when the
    // next case expects 0.
    start->wWatermark = 0;
    ASSERT_TRUE(ENV_SetPrinterDefaults(printer_, start.get()));

    // The 64 spare bytes act as a guard: out[total] is the first byte past the devmode and must
    // keep its 0xEE.
    std::vector<BYTE> out(total + 64, 0xEE);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    std::u16string name = u"Sheet";
    header.pszPrinterName = name.data();
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.cbOut = c.out_bytes;
    header.fMode = c.mode;
    // 99 is neither of the expected results, so a call that leaves the result unset fails the
    // check below.
    DWORD result = 99;
    // The call returns 1 even for a cancelled sheet; acceptance or cancellation shows only in the
    // result.
    ASSERT_EQ(CommonPropertySheetUIW(0, &DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result), 1);
    EXPECT_EQ(header.pszPrinterName, name.data());  // the caller's pointer is back

    OrqSheetRecord sheet = OrqLastSheet();
    EXPECT_EQ(sheet.added.size(), 2u);
    EXPECT_EQ(sheet.header_flags, PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE);
    EXPECT_EQ(sheet.title, u"Sheet");
    EXPECT_EQ(result, c.answer == CPSUI_OK ? 1u : 0u);

    const auto* copy = reinterpret_cast<const tagDRVDEVMODE*>(out.data());
    if (c.reaches_out) {
      EXPECT_EQ(copy->dmPublic.dmSize, sizeof(DEVMODEW));
      EXPECT_EQ(copy->wWatermark, 2);
      EXPECT_EQ(out[total], 0xEE);  // nothing past the devmode
    } else {
      EXPECT_EQ(out[0], 0xEE);
      EXPECT_EQ(out[kWatermarkAt], 0xEE);
    }
    EXPECT_EQ(StoredWatermark(), c.stored ? 2 : 0);
  }
}

TEST_F(PropertySheetTest, PrinterSheetStoresOnlyWhatChangedWhenAccepted) {
  struct Case {
    const char* name;
    const char* plugin;
    LONG_PTR answer;
    bool stored;
  };
  // A store needs both votes: the pages must report 1 and the sheet must close with OK. Each of
  // the other rows withholds one of them.
  const Case cases[] = {
      {"accepted", "SheetSet=74,2;SheetResult=1", CPSUI_OK, true},
      {"the pages report a cancel", "SheetSet=74,2;SheetResult=0", CPSUI_OK, false},
      {"the pages report nothing", "SheetSet=74,2", CPSUI_OK, false},
      {"the sheet is cancelled", "SheetSet=74,2;SheetResult=1", CPSUI_CANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plugin().Configure(c.plugin);
    OrqSetSheetAnswer(c.answer);
    OwnedDevmode start = Defaults(printer_);
    ASSERT_NE(start, nullptr);
    start->wWatermark = 0;
    ASSERT_TRUE(ENV_SetPrinterDefaults(printer_, start.get()));
    // Seeds a different value so that the port name saved by the previous case cannot satisfy the
    // check at the end of this one.
    ASSERT_TRUE(SetPrinterDataW(printer_, u"OldPort", REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1) ==
                ERROR_SUCCESS);
    // Taken after the reset and before the sheet opens, so any difference found later comes from
    // the sheet.
    const std::vector<BYTE> before = StoredDevmode(printer_);

    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer_;
    DWORD result = 99;
    ASSERT_EQ(CommonPropertySheetUIW(0, &DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result), 1);
    OrqSheetRecord sheet = OrqLastSheet();
    EXPECT_EQ(sheet.inserted.size(), 1u);
    EXPECT_TRUE(sheet.added.empty());
    EXPECT_EQ(sheet.title, u"Sheet");

    const std::vector<BYTE> after = StoredDevmode(printer_);
    // Must stop the test on a mismatch, since the loop indexes both vectors with one bound.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      if (i == kWatermarkAt && c.stored) continue;
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_EQ(reinterpret_cast<const tagDRVDEVMODE*>(after.data())->wWatermark, c.stored ? 2 : 0);
    // The port name is saved however the sheet closed.
    const std::u16string port = u"FILE:";
    // The expected value is the UTF-16 text without a terminator: "FILE:" is 5 characters, so
    // exactly 10 bytes.
    EXPECT_EQ(OldPort(), std::vector<BYTE>(reinterpret_cast<const BYTE*>(port.data()),
                                           reinterpret_cast<const BYTE*>(port.data() + port.size())));
  }
}

TEST_F(PropertySheetTest, PrinterSheetKeepsChangesStoredMeanwhile) {
  // Another process stores a change while the sheet is open: the sheet
  // stores only its own change over it.
  Plugin().Configure("SheetSet=74,2;SheetResult=1");
  // Calls the entry point directly, once to open and once to close, so that another store can be
  // placed between the two.
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer_;
  PROPSHEETUI_INFO info{};
  info.lParamInit = reinterpret_cast<LPARAM>(&header);
  info.Reason = PROPSHEETUI_REASON_INIT;
  ASSERT_EQ(DrvDevicePropertySheets(&info, 0), 1);
  // UserData carries the sheet's devmode from the opening call to the closing one. The closing
  // call resets it to 0, so dm is not used after that.
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(info.UserData);
  ASSERT_NE(dm, nullptr);
  OwnedDevmode other = Defaults(printer_);
  // The sheet's devmode was loaded before this store and does not hold the 77. Writing it back
  // whole would undo the change; merging only the watermark leaves both 2 and 77.
  other->wCenterGutter = 77;
  ASSERT_TRUE(ENV_SetPrinterDefaults(printer_, other.get()));
  // These two calls do by hand what the configured pages do in the other tests: change the item,
  // then report acceptance.
  ASSERT_EQ(DDISetDWord(dm, 74, 2), 2u);
  ASSERT_TRUE(DDISetDialogResult(dm, 1));
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  ASSERT_EQ(DrvDevicePropertySheets(&info, 1), 1);
  EXPECT_EQ(info.UserData, 0u);
  std::vector<BYTE> stored = StoredDevmode(printer_);
  ASSERT_GE(stored.size(), kDevmodeSize);
  const auto* now = reinterpret_cast<const tagDRVDEVMODE*>(stored.data());
  EXPECT_EQ(now->wWatermark, 2);
  EXPECT_EQ(now->wCenterGutter, 77);
}

TEST_F(PropertySheetTest, CallsWithoutASheet) {
  std::u16string name = u"Sheet";
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer_;
  header.pszPrinterName = name.data();
  // The size query: the devmode and the plug-in's data.
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 548);
  // With no output buffer and a mode of 0, the size comes back twice, as the return value and in
  // cbOut.
  EXPECT_EQ(header.cbOut, 548u);
  // 20 bytes of plug-in data raise the size from 548 to 568.
  Plugin().Configure("CustDataSize=20");
  // Cleared so that the 568 must have been written by the second query.
  header.cbOut = 0;
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 568);
  EXPECT_EQ(header.cbOut, 568u);
  // Back to no plug-in data, so the merged devmode fills the 548 bytes offered below exactly.
  Plugin().Configure("CustDataSize=0");

  // The merged devmode, copied out within cbOut.
  std::vector<BYTE> out(600, 0xEE);
  header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
  header.cbOut = 548;
  header.fMode = DM_COPY;
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(reinterpret_cast<const tagDRVDEVMODE*>(out.data())->wDevmodeSize, 548);
  EXPECT_EQ(out[548], 0xEE);
  // An output smaller than the devmode takes nothing it cannot hold.
  std::fill(out.begin(), out.end(), 0xEE);
  // 300 is less than the 548 needed. Only the guard byte at index 300 is checked, not the return
  // value or what lands before it.
  header.cbOut = 300;
  DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
  EXPECT_EQ(out[300], 0xEE);

  // No header, a stale printer handle: -1.
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
  header.hPrinter = 0x7777;
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), -1);
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
  PROPSHEETUI_INFO info{};
  // A reason outside those the platform defines gives -1, even with a header and an open printer
  // handle.
  info.Reason = 9;
  DEVICEPROPERTYHEADER device{};
  device.hPrinter = printer_;
  info.lParamInit = reinterpret_cast<LPARAM>(&device);
  EXPECT_EQ(DrvDevicePropertySheets(&info, 0), -1);
}

TEST_F(PropertySheetTest, EntryTypeFollowsModeAndSystem) {
  // Only fMode is filled in: the entry type is worked out without a printer or an output.
  DOCUMENTPROPERTYHEADER header{};
  struct Case {
    int winver;
    DWORD mode;
    DWORD type;
  };
  // The preferences flag gives 4 on XP and NT 4 but 0 on Windows 2000. Type 4 alone does not mean
  // a store: on XP the first test expects preferences to leave the printer's defaults unchanged.
  const Case cases[] = {
      {WINVER_XP, DM_PRINTING_PREFERENCES, 4},
      {WINVER_WIN2000, DM_PRINTING_PREFERENCES, 0},
      {WINVER_NT4, DM_PRINTING_PREFERENCES, 4},
      {WINVER_XP, DM_COPY, 0},
  };
  for (const Case& c : cases) {
    OrqSetWindowsVersion(c.winver);
    header.fMode = c.mode;
    EXPECT_EQ(GetEntryType(&header), c.type) << c.winver << " " << c.mode;
  }
}

}  // namespace
}  // namespace uitest

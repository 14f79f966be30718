// The graphics library's configuration: which cache a devmode's version
// code chooses, refusal of a damaged cache, the paper ids of a load from
// the printer data, a model change, and the accessors of the rendering
// core.
#include <cstring>

#include "gfx_test_fixture.h"
#include "render/rcfg.h"

namespace {

using gfxtest::GfxTest;

// A small description with a paper that matches no spooler form, a bin
// that stacks in reverse and staples from the bottom, and orientation
// commands with percent signs.
const char* const kOddPdd = R"(*PDD-ORB: test
*Product: "Test Odd 20"
*FileVersion: "2.5"
*PrinterLanguage: PCLXL
*LanguageLevel: xl20
*NumPrinterFonts: 0
*Resolution 600dpi/600 dpi: "600"
*Resolution 300dpi/300 dpi: "300"
*DefaultResolution: 600dpi
*PageSize A4/A4: "2"
*PaperDimension A4: "595.3 841.9"
*ImageableArea A4: "12 12 583.3 829.9"
*PageSize Odd/Odd size: "77"
*PaperDimension Odd: "300 400"
*ImageableArea Odd: "10 10 290 390"
*DefaultPageSize: A4
*InputSlot Auto/Automatic: "1"
*InputSlot Manual/Manual feed: "3"
*DefaultInputSlot: Auto
*OutputBin Upper/Top bin: "5"
*OutputBin Rear/Rear bin: "6"
*PageStackOrder Rear: Reverse
*StapleDirection Rear: FromBottom
*DefaultOutputBin: Upper
*Orientation Portrait: "@PJL SET SCALE=100%%"
*Orientation Landscape: "@PJL %s LANDSCAPE"
*Environment PrinterMemory: 8192
)";

DWORD FormCount(HANDLE printer) {
  DWORD needed = 0, count = 0;
  EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  EnumFormsW(printer, 1, buf.data(), needed, &needed, &count);
  return count;
}

class CfgLoadTest : public GfxTest {};

// Codes 7, 8, 10 and 11 read the printer data BDD_Data; every other code
// the cache file beside the PDD file, whatever system runs.
TEST_F(CfgLoadTest, DevmodeVersionCodeChoosesTheCache) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  const std::vector<BYTE> stored_data = [&] {
    DWORD type = 0, size = 0;
    BYTE* v = DRVLIB_GetPrinterData(p.handle, u"BDD_Data", &type, &size);
    std::vector<BYTE> out(v, v + size);
    DRVLIB_FreeBlock(v);
    return out;
  }();
  const std::vector<BYTE> cache_file = gfxtest::ReadStoreFile(p.cache);
  ASSERT_FALSE(stored_data.empty());
  ASSERT_FALSE(cache_file.empty());
  const struct {
    WORD code;
    bool printerData;
  } rows[] = {{7, true},  {8, true},  {10, true}, {11, true}, {0, false},
              {4, false}, {5, false}, {9, false}, {12, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    std::vector<BYTE> dm = StoredDevmode(p);
    gfxtest::AsDevmode(dm)->wWinVersion = r.code;
    ASSERT_TRUE(StoreDefaultDevmode(gfxtest::AsDevmode(dm), p.handle));
    // Only the chosen cache is there: the device is enabled.
    if (r.printerData) {
      DeleteFileW(p.cache.c_str());
    } else {
      DeletePrinterDataW(p.handle, u"BDD_Data");
    }
    DiscardDeviceInfo(nullptr);
    Device d = Enable(p);
    EXPECT_NE(d.pdev, nullptr);
    Disable(d);
    // Only the other one: it is not.
    if (r.printerData) {
      gfxtest::WriteStoreFile(p.cache, std::string(cache_file.begin(), cache_file.end()));
      DeletePrinterDataW(p.handle, u"BDD_Data");
    } else {
      ASSERT_EQ(SetPrinterDataW(p.handle, u"BDD_Data", REG_BINARY, stored_data.data(),
                                static_cast<DWORD>(stored_data.size())),
                ERROR_SUCCESS);
      DeleteFileW(p.cache.c_str());
    }
    DiscardDeviceInfo(nullptr);
    EXPECT_EQ(Enable(p).pdev, nullptr);
    // Both again for the next row.
    gfxtest::WriteStoreFile(p.cache, std::string(cache_file.begin(), cache_file.end()));
    SetPrinterDataW(p.handle, u"BDD_Data", REG_BINARY, stored_data.data(), static_cast<DWORD>(stored_data.size()));
  }
}

TEST_F(CfgLoadTest, DamagedCacheIsRefused) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  std::vector<BYTE> dm = StoredDevmode(p);
  gfxtest::AsDevmode(dm)->wWinVersion = 9;
  ASSERT_TRUE(StoreDefaultDevmode(gfxtest::AsDevmode(dm), p.handle));
  const std::vector<BYTE> good = gfxtest::ReadStoreFile(p.cache);
  struct Damage {
    const char* what;
    std::vector<BYTE> bytes;
  };
  std::vector<BYTE> shorter(good.begin(), good.end() - 1);
  std::vector<BYTE> headerOnly(good.begin(), good.begin() + kBddHeaderBytes - 1);
  // A section total that would wrap a 32-bit sum of the totals.
  std::vector<BYTE> wrapping = good;
  const DWORD huge = 0xFFFFFF00u;
  std::memcpy(wrapping.data() + offsetof(BDD, Sect) + kSectPaperText * kSectInfoBytes + offsetof(SECTINFO, dwTotal),
              &huge, sizeof huge);
  const Damage damages[] = {
      {"one byte short", shorter}, {"header cut", headerOnly}, {"wrapping total", wrapping}, {"empty", {}}};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    gfxtest::WriteStoreFile(p.cache, std::string(d.bytes.begin(), d.bytes.end()));
    DiscardDeviceInfo(nullptr);
    EXPECT_EQ(Enable(p).pdev, nullptr);
    EXPECT_EQ(CfgCurrentHandle(), 0u);
  }
  gfxtest::WriteStoreFile(p.cache, std::string(good.begin(), good.end()));
  EXPECT_NE(Enable(p).pdev, nullptr);
}

// The load from the printer data runs the fix-ups without adding spooler
// forms: a paper that matches no form is numbered at once.
TEST_F(CfgLoadTest, PrinterDataLoadNumbersUnmatchedPapersWithoutAddingForms) {
  gfxtest::Printer& p = InstallText("odd.pdd", kOddPdd, "Test Odd 20");
  const DWORD forms = FormCount(p.handle);
  DiscardDeviceInfo(nullptr);
  Device d = Enable(p);
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_EQ(d.pdev->pdm->wWinVersion, 10);
  EXPECT_EQ(GetPaperID(d.pdev->pdm, 0), 9);    // A4, the built-in form of paper code 9
  EXPECT_EQ(GetPaperID(d.pdev->pdm, 1), 258);  // the first paper of no form
  EXPECT_EQ(FormCount(p.handle), forms);
}

TEST_F(CfgLoadTest, DevmodeOfAnotherModelReplacesTheConfiguration) {
  gfxtest::Printer& a = Install(gfxtest::kQuire30, u"Printer A");
  gfxtest::Printer& b = Install(gfxtest::kQuire45c, u"Printer B");
  Device da = Enable(a);
  ASSERT_NE(da.pdev, nullptr);
  ASSERT_TRUE(RetrieveDeviceInfo(da.pdev->pdm, nullptr));
  const HGLOBAL first = CfgCurrentHandle();
  Device db = Enable(b);
  ASSERT_NE(db.pdev, nullptr);
  ASSERT_TRUE(RetrieveDeviceInfo(db.pdev->pdm, nullptr));
  EXPECT_NE(CfgCurrentHandle(), first);
  EXPECT_TRUE(ValidCfgModel(db.pdev->pdm));
  EXPECT_FALSE(ValidCfgModel(da.pdev->pdm));
  // The first record gets its own back through its data file.
  EXPECT_TRUE(RetrieveDeviceInfo(da.pdev->pdm, nullptr));
  EXPECT_TRUE(ValidCfgModel(da.pdev->pdm));
  // Without any path nothing can be loaded for a devmode of no record.
  std::vector<BYTE> loose = StoredDevmode(b);
  gfxtest::AsDevmode(loose)->pOwner = 0;
  EXPECT_FALSE(RetrieveDeviceInfo(gfxtest::AsDevmode(loose), nullptr));
  EXPECT_EQ(CfgCurrentHandle(), 0u);
}

TEST_F(CfgLoadTest, MapFileNeedsAFileWithBytes) {
  void* view = nullptr;
  const BYTE* data = nullptr;
  DWORD size = 0;
  EXPECT_FALSE(MAPFILE(u"C:\\drivers\\missing.bdd", &view, &data, &size));
  gfxtest::WriteStoreFile(u"C:\\drivers\\empty.bdd", "");
  EXPECT_FALSE(MAPFILE(u"C:\\drivers\\empty.bdd", &view, &data, &size));
  gfxtest::WriteStoreFile(u"C:\\drivers\\four.bdd", "abcd");
  ASSERT_TRUE(MAPFILE(u"C:\\drivers\\four.bdd", &view, &data, &size));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(data, "abcd", 4), 0);
  EXPECT_EQ(static_cast<const void*>(data), view);
  EXPECT_TRUE(UnmapViewOfFile(view));
}

class AccessorTest : public GfxTest {
 protected:
  tagDRVDEVMODE* Devmode(const gfxtest::Model& model) {
    gfxtest::Printer& p = Install(model);
    dev_ = Enable(p);
    EXPECT_NE(dev_.pdev, nullptr);
    return dev_.pdev ? dev_.pdev->pdm : nullptr;
  }
  Device dev_;
};

TEST_F(AccessorTest, SampleModelAnswers) {
  tagDRVDEVMODE* dm = Devmode(gfxtest::kQuire30);
  ASSERT_NE(dm, nullptr);
  // Papers: A4 is the first; its selection value is the media name "A4",
  // which holds no number.
  char value[8] = {};
  EXPECT_EQ(GetPaperSelect(dm, 0, value, sizeof value), 0);
  EXPECT_STREQ(value, "A4");
  char cut[2] = {'x', 'x'};
  GetPaperSelect(dm, 0, cut, sizeof cut);
  EXPECT_STREQ(cut, "A");
  char none[4] = {'x', 0};
  EXPECT_EQ(GetPaperSelect(dm, 99, none, sizeof none), 0);
  EXPECT_EQ(none[0], 'x');  // no such paper: the buffer is left alone
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 2100, 2970, 10), 0);
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 2105, 2965, 10), 0);
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 2115, 2970, 10), -1);
  LONG w = 0, len = 0, pw = 0, pl = 0, left = 0, top = 0;
  ASSERT_TRUE(GetPaperDimensionsEx(dm, 0, &w, &len, &pw, &pl, &left, &top, kOrientPortrait));
  EXPECT_EQ(w, 5953);
  EXPECT_EQ(len, 8419);
  EXPECT_EQ(pw, 5713);
  EXPECT_EQ(left, 120);
  EXPECT_FALSE(GetPaperDimensionsEx(dm, 99, &w, &len, nullptr, nullptr, nullptr, nullptr, kOrientPortrait));
  // Pixels: the description's PagePixels, or computed where it has none.
  ASSERT_TRUE(GetPaperPixels(dm, 0, &w, &len, kOrientPortrait));
  EXPECT_EQ(w, 4760);
  EXPECT_EQ(len, 6815);
  // Legal (the third paper) has no PagePixels: 600 x (5880 x 600 / 720).
  ASSERT_TRUE(GetPaperPixels(dm, 2, &w, &len, kOrientPortrait));
  EXPECT_EQ(w, 4900);
  // A resolution index the list lacks reads no other paper's pixels.
  const WORD res = dm->wResolution;
  dm->wResolution = 40;
  EXPECT_FALSE(GetPaperPixels(dm, 0, &w, &len, kOrientPortrait));
  dm->wResolution = res;
  // Trays and bins: Manual is "3"; the face-up bin stacks in reverse.
  EXPECT_EQ(GetTraySelect(dm, 1), 3);
  EXPECT_EQ(GetDstTraySelect(dm, 1), 2);
  EXPECT_EQ(GetDstTrayStackOrder(dm, 0), 0);
  EXPECT_EQ(GetDstTrayStackOrder(dm, 1), 1);
  EXPECT_EQ(GetDstTrayStapleDir(dm, 1), 0);
  // Custom paper margins: 12 points all round.
  LONG m[4] = {};
  ASSERT_TRUE(GetCustPaperMargins(dm, &m[0], &m[1], &m[2], &m[3]));
  EXPECT_EQ(m[0], 120);
  EXPECT_EQ(m[3], 120);
  // Texts of the job header.
  char version[kPDDVersionBytes] = {};
  EXPECT_EQ(GetPDDVersionString(dm, version, sizeof version), kPDDVersionBytes);
  EXPECT_EQ(std::string(version, 3), "1.0");
  EXPECT_EQ(version[3], '\0');
  char small[8] = {};
  EXPECT_EQ(GetPDDVersionString(dm, small, sizeof small), 0);
  char key[64] = {};
  EXPECT_TRUE(GetInsertionKey(dm, key, sizeof key));
  EXPECT_STREQ(key, "@PJL COMMENT KESTROVA SHEET = ");
  EXPECT_FALSE(GetInsertionKey(dm, key, 5));
  char code[8] = {};
  EXPECT_FALSE(GetInsertionCode(dm, 400, code, sizeof code));
  EXPECT_EQ(GetEnvironmentEntryNum(dm, "FontCacheSize"), 2000);
  EXPECT_EQ(GetEnvironmentEntryNum(dm, "Missing"), 0);
  EXPECT_EQ(CfgGetDLPrinterMemory(dev_.pdev), 4194304);
  EXPECT_EQ(CfgGetDefaultWMarkFontType(dm), 0);
  // Raw section access holds and releases.
  const SECTINFO* s = GetAndLockSection(dm, kSectPaperId);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->dwCount, 10u);
  ReleaseSectionLock(dm);
  BYTE* id = GetAndHoldSectionData(dm, 0, kSectPaperId);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(id[0], 9);
  ReleaseSectionData(dm, kSectPaperId);
  EXPECT_EQ(GetAndHoldSectionData(dm, 10, kSectPaperId), nullptr);
}

TEST_F(AccessorTest, LandscapePixelsComeFromTheSecondHalf) {
  tagDRVDEVMODE* dm = Devmode(gfxtest::kQuire45c);
  ASSERT_NE(dm, nullptr);
  dm->dwDMFlags &= ~kDMFlagFullBleed;
  int a3 = GetPaperIndexFromLengthAndWidthEx(dm, 2970, 4200, 10);
  ASSERT_GE(a3, 0);
  LONG w = 0, len = 0;
  ASSERT_TRUE(GetPaperPixels(dm, a3, &w, &len, kOrientPortrait));
  EXPECT_EQ(w, 6815);
  EXPECT_EQ(len, 9721);
  ASSERT_TRUE(GetPaperPixels(dm, a3, &w, &len, kOrientLandscape));
  EXPECT_EQ(w, 9721);
  EXPECT_EQ(len, 6815);
}

TEST_F(AccessorTest, BinFlagsAndOrientationCommands) {
  gfxtest::Printer& p = InstallText("odd.pdd", kOddPdd, "Test Odd 20");
  Device d = Enable(p);
  ASSERT_NE(d.pdev, nullptr);
  tagDRVDEVMODE* dm = d.pdev->pdm;
  EXPECT_EQ(GetDstTrayStackOrder(dm, 1), 1);  // flags 3
  EXPECT_EQ(GetDstTrayStapleDir(dm, 1), 1);
  EXPECT_EQ(GetDstTrayStapleDir(dm, 0), 0);
  char text[64] = {};
  dm->dmPublic.dmOrientation = 1;
  EXPECT_EQ(GetPJLOrientString(dm, text, sizeof text), 19);
  EXPECT_STREQ(text, "@PJL SET SCALE=100%");
  // Another conversion: the text is data, copied as it stands.
  dm->dmPublic.dmOrientation = 2;
  EXPECT_EQ(GetPJLOrientString(dm, text, sizeof text), 17);
  EXPECT_STREQ(text, "@PJL %s LANDSCAPE");
  EXPECT_EQ(GetPJLOrientString(dm, text, 10), 0);
  dm->dmPublic.dmOrientation = 3;
  EXPECT_EQ(GetPJLOrientString(dm, text, sizeof text), 0);
}

}  // namespace

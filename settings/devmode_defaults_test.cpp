// The printer-default devmode of each sample model, its plug-in data, the
// printer name fields, and the builds that must fail without leaving
// anything behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devmode_test_fixture.h"
#include "platform/kernel.h"

namespace {

using dmtest::DevmodeTest;
using dmtest::OwnedDevmode;
using orq_test::TestPlugin;

std::u16string Field(const WCHAR* field) {
  size_t n = 0;
  while (n < 32 && field[n]) ++n;
  return std::u16string(field, n);
}

// What each sample model's description gives a new devmode.
struct ModelDefaults {
  const char* file;
  WORD emulation;
  SHORT color;
  DWORD fields;  // on top of the fields every devmode has
  DWORD halftone_pattern;
  DWORD dm_flags;
  BYTE output_flags;
  WORD cc_mode;
  BYTE cc_map;
  BYTE cc_rendering;
  WORD cc_kind;
  DWORD icm_method;
};

TEST_F(DevmodeTest, DefaultsOfEachSampleModel) {
  constexpr DWORD kEvery = DM_ORIENTATION | DM_COPIES | DM_COLOR | DM_TTOPTION | DM_YRESOLUTION | DM_DEFAULTSOURCE |
                           DM_PAPERSIZE | DM_FORMNAME | DM_DUPLEX | DM_COLLATE | DM_NUP;
  const ModelDefaults models[] = {
      // Monochrome PCL XL at 600 dpi: halftone code 7; no colour maps, so one
      // colour setting per class (mode 1) and the default driver halftone.
      {"quire30.pdd", 0x0004, 1, 0, 7, 0x451DC03, 0x04, 1, 0, 0, 0x5, 0},
      // Colour PCL XL: ICM by the driver, the default colour map for all
      // objects (mode 0) and the default printer halftone by index.
      {"quire45c.pdd", 0x8004, 2, DM_ICMMETHOD, 0, 0x659FE03, 0x0C, 0, 0, 0, 0x6, 2},
      // The Quire 30 with a host renderer: host-rendered output on top.
      {"variants/quire30-vrx.pdd", 0x4004, 1, 0, 7, 0x451DC03, 0x04, 1, 0, 0, 0x5, 0},
  };
  for (const ModelDefaults& m : models) {
    SCOPED_TRACE(m.file);
    DiscardDeviceInfo(nullptr);
    std::u16string printer = OrqUtf8ToUtf16(m.file);
    printer = printer.substr(printer.find_last_of(u'/') + 1);
    HANDLE p = Model(printer, m.file);
    OwnedDevmode dm(ENV_MakePrinterDefaults(p));
    ASSERT_TRUE(dm);
    const DEVMODEW& pub = dm->dmPublic;
    EXPECT_EQ(GlobalSize(GlobalHandle(dm.get())), 548u);
    EXPECT_EQ(pub.dmSize, 220);
    EXPECT_EQ(pub.dmDriverExtra, 328);
    EXPECT_EQ(ENV_CustData(dm.get()), nullptr);
    EXPECT_EQ(pub.dmSpecVersion, 0x401);
    EXPECT_EQ(pub.dmDriverVersion, 1308);
    EXPECT_EQ(dm->wDevmodeSize, 548);
    EXPECT_EQ(dm->wSignature, 0x1010);
    EXPECT_EQ(Field(pub.dmDeviceName), printer);
    EXPECT_EQ(dm->lpLongName, 0u);
    EXPECT_EQ(dm->hPrinter, p);
    EXPECT_EQ(std::string(dm->szModelName).rfind("Kestrova Quire ", 0), 0u);
    EXPECT_EQ(pub.dmFields, kEvery | m.fields) << std::hex << pub.dmFields;
    EXPECT_EQ(pub.dmOrientation, 1);
    EXPECT_EQ(pub.dmCopies, 1);
    EXPECT_EQ(pub.dmScale, 100);
    EXPECT_EQ(pub.dmTTOption, 2);
    EXPECT_EQ(pub.dmNup, 1u);
    EXPECT_EQ(pub.dmColor, m.color);
    EXPECT_EQ(pub.dmICMMethod, m.icm_method);
    // A4 from the first tray, 600 x 600 dpi, duplex and collation on.
    EXPECT_EQ(pub.dmPaperSize, 9);
    EXPECT_EQ(dm->wPaperSize, 0);
    EXPECT_EQ(Field(pub.dmFormName), u"A4 (210 x 297 mm)");
    EXPECT_EQ(dm->wPaperSource, 0);
    EXPECT_EQ(pub.dmPrintQuality, 600);
    EXPECT_EQ(pub.dmYResolution, 600);
    EXPECT_EQ(dm->wResolution, 0);
    EXPECT_EQ(pub.dmDuplex, 1);
    EXPECT_EQ(pub.dmCollate, 1);
    EXPECT_EQ(dm->wEmulation, m.emulation);
    EXPECT_EQ(dm->dwHalftonePattern, m.halftone_pattern);
    EXPECT_EQ(dm->bOutputFlags, m.output_flags);
    EXPECT_EQ(dm->bFontSize, 10);
    EXPECT_EQ(dm->dwFontCacheSize, 2000u);  // Environment FontCacheSize
    EXPECT_EQ(dm->bFontMapping, 3);         // UserSub
    EXPECT_EQ(dm->bTTDownloadMethod, 0);    // whatever the description says
    EXPECT_EQ(dm->bPagesPerSheet, 0x81);
    EXPECT_EQ(dm->wWinVersion, 10);
    EXPECT_EQ(dm->bVersionMajor, 8);
    EXPECT_EQ(dm->bVersionMinor, 0);
    EXPECT_EQ(dm->wVersionBuild, 1107);
    EXPECT_EQ(dm->dwFirstSheetSource, dm->wPaperSource);
    EXPECT_EQ(dm->dwDMFlags, m.dm_flags) << std::hex << dm->dwDMFlags;
    const tagCOLORCORRECT& cc = dm->ColorCorrect;
    EXPECT_EQ(cc.wMode, m.cc_mode);
    for (const tagCCSETTING* s : {&cc.All, &cc.Text, &cc.Graphics, &cc.Images}) {
      EXPECT_EQ(s->bColorMap, m.cc_map);
      EXPECT_EQ(s->bLightness, 100);
      EXPECT_EQ(s->bSaturation, 100);
      EXPECT_EQ(s->bRendAlg, m.cc_rendering);
      EXPECT_EQ(s->wKind & 0xF, m.cc_kind);
      EXPECT_EQ(s->bColorSpace, 0);
    }
    // Run-time fields of a new devmode: only the printer and the
    // configuration it was built from.
    EXPECT_EQ(dm->hDeviceInfo, CfgCurrentHandle());
    EXPECT_EQ(dm->lpOEMFuncs, 0u);
    EXPECT_EQ(dm->hOEMSession, 0u);
    EXPECT_EQ(dm->dwCustDataSlot, 0u);
  }
}

// The colour block follows the description's defaults: the default colour
// map, printer halftone or driver halftone, and colour space.
TEST_F(DevmodeTest, ColourDefaultsFollowTheDescription) {
  struct Case {
    const char* what;
    const char* model;
    std::vector<std::pair<std::string, std::string>> edits;
    WORD mode;
    BYTE map, rendering;
    WORD kind;
    BYTE space;
  };
  const Case cases[] = {
      {"colour: the third map, the second printer halftone, the second space",
       "quire45c.pdd",
       {{"*DefaultColorMap: Natural", "*DefaultColorMap: Photo"},
        {"*DefaultPrinterDither: Smooth", "*DefaultPrinterDither: Detail"},
        {"*DefaultColorSpace: sRGB", "*DefaultColorSpace: Device"}},
       0,
       2,
       1,
       0x6,
       1},
      {"monochrome, the printer halftones by default",
       "quire30.pdd",
       {{"*DefaultDithering: Driver", "*DefaultDithering: Printer"},
        {"*DefaultPrinterDither: Smooth", "*DefaultPrinterDither: Detail"}},
       1,
       0,
       1,
       0x6,
       0},
      {"monochrome, the second driver halftone",
       "quire30.pdd",
       {{"*DefaultDriverDither: ORB_Fine", "*DefaultDriverDither: MS_Coarse"}},
       1,
       0,
       1,
       0x5,
       0},
  };
  WritePdd("kestrova-common.pdd", dmtest::ReadSource("models/kestrova-common.pdd"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardDeviceInfo(nullptr);
    std::string text = dmtest::ReadSource(std::string("models/") + c.model);
    for (const auto& [from, to] : c.edits) {
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    // Another model name, so that the configuration is loaded afresh.
    text.replace(text.find("*Product: \"Kestrova Quire"), 25, "*Product: \"Colour " + std::to_string(++n));
    std::string file = "colour" + std::to_string(n) + ".pdd";
    OwnedDevmode dm(ENV_MakePrinterDefaults(Described(OrqUtf8ToUtf16(file), file, text)));
    ASSERT_TRUE(dm);
    const tagCOLORCORRECT& cc = dm->ColorCorrect;
    EXPECT_EQ(cc.wMode, c.mode);
    for (const tagCCSETTING* st : {&cc.All, &cc.Text, &cc.Graphics, &cc.Images}) {
      EXPECT_EQ(st->bColorMap, c.map);
      EXPECT_EQ(st->bRendAlg, c.rendering);
      EXPECT_EQ(st->wKind & 0xF, c.kind);
      EXPECT_EQ(st->bColorSpace, c.space);
    }
  }
}

// The plug-in's two sizes make room behind the private part, and its data
// is initialised there.
TEST_F(DevmodeTest, PluginDataBehindThePrivatePart) {
  HANDLE p = Model(u"Office", "quire30.pdd", orq_test::kTestPlugin);
  TestPlugin plugin(plugin_path_);
  plugin.Configure("CustDataSize=16;CustDataSizeEx=8");
  OwnedDevmode dm(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(dm);
  EXPECT_EQ(GlobalSize(GlobalHandle(dm.get())), 572u);
  EXPECT_EQ(dm->dmPublic.dmDriverExtra, 352);
  EXPECT_EQ(dm->dwCustDataSize, 24u);
  const BYTE* cust = ENV_CustData(dm.get());
  ASSERT_EQ(cust, reinterpret_cast<const BYTE*>(dm.get()) + 548);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(cust[i], 0xC0 + i) << i;
  auto calls = plugin.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetCustDataSizeEx name=Office"), 2) << plugin.Log();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitCustDataEx host=1"), 1) << plugin.Log();
}

TEST_F(DevmodeTest, FailedBuildsLeaveNothing) {
  HANDLE p = Model(u"Office", "quire30.pdd", orq_test::kTestPlugin);
  TestPlugin plugin(plugin_path_);
  ENV_FreeDevmode(ENV_MakePrinterDefaults(p));  // the process configuration and model name exist now
  const uint32_t blocks = OrqGlobalLiveCount();
  for (const char* settings : {"InitCustData=0", "CustDataSize=0xFFFFFFF0", "CustDataSize=65000;CustDataSizeEx=1000"}) {
    plugin.Reset();
    plugin.Configure(settings);
    EXPECT_EQ(ENV_MakePrinterDefaults(p), nullptr) << settings;
    EXPECT_EQ(OrqGlobalLiveCount(), blocks) << settings;
  }
  // The largest plug-in data the 16-bit private size can describe.
  plugin.Reset();
  plugin.Configure("CustDataSize=65207");
  OwnedDevmode dm(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(dm);
  EXPECT_EQ(dm->dmPublic.dmDriverExtra, 0xFFFF);
  dm.reset();
  // Without a plug-in there is no configuration, and no defaults.
  DeleteFileW(plugin_path_.c_str());
  DiscardDeviceInfo(nullptr);
  EXPECT_EQ(ENV_MakePrinterDefaults(p), nullptr);
  EXPECT_EQ(ENV_MakePrinterDefaults(0), nullptr);
}

TEST_F(DevmodeTest, PrinterNamesOfEveryLength) {
  struct Case {
    size_t length;
    bool terminated, attached;
  };
  for (Case c : {Case{31, true, false}, Case{32, false, true}, Case{40, false, true}}) {
    SCOPED_TRACE(c.length);
    std::u16string name(c.length, u'q');
    name[0] = static_cast<char16_t>(u'A' + c.length % 26);
    OwnedDevmode dm(ENV_MakePrinterDefaults(Model(name, "quire30.pdd")));
    ASSERT_TRUE(dm);
    EXPECT_EQ(Field(dm->dmPublic.dmDeviceName), name.substr(0, 32));
    EXPECT_EQ(dm->dmPublic.dmDeviceName[31] == 0, c.terminated);
    EXPECT_EQ(dm->lpLongName != 0, c.attached);
    WCHAR whole[MAX_PATH + 1];
    ASSERT_EQ(ENV_GetPrinterName(dm.get(), whole, MAX_PATH + 1), static_cast<int>(c.length));
    EXPECT_EQ(std::u16string(whole), name);
  }
}

// A custom default paper gets its public size from the default custom size
// in 0.1 mm, the remainder dropped.
TEST_F(DevmodeTest, CustomDefaultPaper) {
  std::string text = dmtest::ReadSource("models/quire30.pdd");
  text.replace(text.find("*DefaultPageSize: A4"), 20, "");
  text.replace(text.find("*DefaultCustomPageSize: 595.3 841.9"), 35, "*DefaultCustomPageSize: 100 200");
  text += "*DefaultPageSize: Custom\n";
  WritePdd("kestrova-common.pdd", dmtest::ReadSource("models/kestrova-common.pdd"));
  OwnedDevmode dm(ENV_MakePrinterDefaults(Described(u"Custom", "custom.pdd", text)));
  ASSERT_TRUE(dm);
  EXPECT_EQ(static_cast<WORD>(dm->dmPublic.dmPaperSize), DMPAPER_USER);
  EXPECT_EQ(dm->wCustomWidth, 1000);
  EXPECT_EQ(dm->wCustomHeight, 2000);
  EXPECT_EQ(dm->dmPublic.dmPaperWidth, 352);   // 1000 x 254 / 720 = 352.8
  EXPECT_EQ(dm->dmPublic.dmPaperLength, 705);  // 2000 x 254 / 720 = 705.6
  EXPECT_TRUE(dm->dmPublic.dmFields & DM_PAPERWIDTH);
  EXPECT_TRUE(dm->dmPublic.dmFields & DM_PAPERLENGTH);
}

TEST_F(DevmodeTest, TheBuildersSystemVersionIsRecorded) {
  HANDLE p = Model(u"Office", "quire30.pdd");
  OrqSetWindowsVersion(8);
  OwnedDevmode dm(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(dm);
  EXPECT_EQ(dm->wWinVersion, 8);
}

}  // namespace

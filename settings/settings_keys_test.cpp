// The settings-API number keys on the sample models: what the defaults
// read, which writes are taken, corrected or refused, and the keys whose
// setters do more than store a value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "platform/text.h"
#include "sample_model_fixture.h"
#include "settings/bdd_format.h"
#include "settings/devmode.h"
#include "settings/settings_api.h"
#include "test_plugin.h"

namespace {

using apitest::SampleModelTest;
using apitest::Slot;

constexpr DWORD kFail = 0xFFFFFFFFu;
constexpr DWORD Neg(int v) {
  return static_cast<DWORD>(v);
}

// Expected values come from the sample descriptions: lengths are the PDD's
// points x 10 (1/720 inch), A4 595.3 x 841.9 with a 12-point margin; the
// colour model prints borderless (its second areas, 1-point margins).
struct Read {
  DWORD key;
  DWORD quire30;
  DWORD quire45c;
};
const Read kDefaults[] = {
    {10, 0, 0},          // A4
    {11, 5953, 5953},    // paper width
    {12, 8419, 8419},    // length
    {13, 5713, 5933},    // imageable width
    {14, 8179, 8399},    // imageable length
    {15, 120, 10},       // imageable left
    {16, 120, 10},       // imageable top
    {111, 0, 1},         // feed: A4 short edge / long edge
    {56, 0, 0},          // not the custom paper
    {57, 2160, 2520},    // custom limits: smallest width
    {58, 3600, 3600},    //   smallest length
    {59, 6120, 8640},    //   largest width
    {60, 10080, 12960},  //   largest length
    {61, 5953, 6120},    //   default width
    {62, 8419, 7920},    //   default length
    {63, 120, 10},       // custom margins (borderless on the colour model)
    {66, 120, 10},
    {78, 9, 8},  // index of the custom paper
    {17, 0, 0},
    {18, 0, 0},
    {19, 0, 0},
    {20, 0, 0},
    {112, 600, 600},
    {113, 600, 600},
    {115, 0, 0},  // face-down bin: normal stacking
    {116, 0, 0},
    {21, 1, 1},
    {22, 0, 0},  // portrait
    {49, 1, 1},  // simplex
    {50, 1, 1},
    {55, 1, 1},  // no job owns the devmode
    {117, kFail, kFail},
    {118, kFail, kFail},
    {69, 9, 9},  // English
    {70, 0, 0},
    {80, 8, 8},
    {81, 0, 0},
    {82, 1107, 1107},
    {83, 1, 1},
    {84, 1, 1},
    {43, 1, 1},
    {44, 1, 1},
    {45, 0, 0},
    {201, 0, 1},  // full bleed
    {202, 1, 1},  // preview
    // Colour, fonts, emulation, output.
    {24, 0, kFail},  // colour types only without colour maps
    {172, kFail, 0},
    {176, kFail, 3},  // the grayscale map
    {189, kFail, 0},
    {165, 1, 0},
    {42, 3, 3},  // UserSub
    {114, 4, 4},
    {47, 0, 0},
    {48, 5, 6},  // PCL XL, colour PCL XL
    {52, 0, 0},
    {71, 1, 1},  // text clipping
    {53, 0, 2},
    {104, 2, 2},  // printer and driver halftoning
    {105, 0, 1},  // the colour model halftones in the printer by default
    {106, 0, 1},
    {110, kFail, kFail},
    {185, 0, 1},  // fill traps by the driver
    {186, 1, 1},  // raster rotation by the driver
    {187, 0, 0},  // stroke traps by the printer
    {188, 1, 1},  // load balancing described
};

TEST_F(SampleModelTest, DefaultsReadAsTheDescriptionsSay) {
  tagDRVDEVMODE* mono = Model("quire30");
  ASSERT_NE(mono, nullptr);
  std::vector<BYTE> mono_copy(reinterpret_cast<BYTE*>(mono), reinterpret_cast<BYTE*>(mono) + kDevmodeSize);
  for (const Read& r : kDefaults) EXPECT_EQ(DDIGetDWord(mono, r.key), r.quire30) << "quire30 key " << r.key;
  DiscardDeviceInfo(nullptr);
  tagDRVDEVMODE* color = Model("quire45c");
  ASSERT_NE(color, nullptr);
  for (const Read& r : kDefaults) EXPECT_EQ(DDIGetDWord(color, r.key), r.quire45c) << "quire45c key " << r.key;
  // The first devmode's configuration went with the model change: its keys
  // that need one give their failure answers now.
  auto* stale = reinterpret_cast<tagDRVDEVMODE*>(mono_copy.data());
  EXPECT_EQ(DDIGetDWord(stale, 11), kFail);
  EXPECT_EQ(DDIGetDWord(stale, 112), kFail);
  EXPECT_EQ(DDIGetDWord(stale, 69), 9u);
  EXPECT_EQ(DDISetDWord(stale, 20, 1), 0u);
}

// A write and what it answers; then what keys read.
struct Step {
  DWORD key;
  DWORD value;
  DWORD answer;
};
struct WriteCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<std::pair<DWORD, DWORD>> reads;
};

const WriteCase kMonoWrites[] = {
    {"paper index past the list", {{10, 10, 0}}, {{10, 0}, {11, 5953}}},
    {"media index unchecked", {{17, 99, 1}}, {{17, 99}}},
    {"tray", {{18, 3, 1}}, {{18, 3}}},
    {"tray past the list", {{18, 4, 0}}, {{18, 0}}},
    {"bin index unchecked", {{19, 5, 1}}, {{19, 5}}},
    {"resolution", {{20, 1, 1}}, {{20, 1}, {112, 1200}, {113, 1200}}},
    {"resolution past the list", {{20, 3, 0}}, {{20, 0}, {112, 600}}},
    {"copies: the low 16 bits", {{21, 0x10005, 1}}, {{21, 5}}},
    {"copies: none or negative", {{21, 0, 0}, {21, 0x8000, 0}}, {{21, 1}}},
    {"landscape", {{22, 1, 1}}, {{22, 1}}},
    {"rotated landscape", {{22, 3, 1}}, {{22, 3}}},
    {"unknown orientation sets portrait", {{22, 3, 1}, {22, 4, 0}}, {{22, 0}}},
    {"duplex off answers 0", {{49, 0, 0}}, {{49, 0}}},
    {"long-edge duplex", {{49, 3, 3}}, {{49, 3}}},
    {"short-edge duplex", {{49, 2, 2}}, {{49, 2}}},
    {"unknown duplex", {{49, 4, kFail}}, {{49, 1}}},
    {"collate off answers the value", {{50, 0, 0}}, {{50, 0}}},
    {"collate 2", {{50, 2, kFail}}, {{50, 1}}},
    {"six pages a sheet keeps the border", {{43, 6, 1}}, {{43, 6}, {44, 1}}},
    {"three pages a sheet", {{43, 3, 0}}, {{43, 1}}},
    {"no border keeps the pages", {{43, 4, 1}, {44, 0, 1}}, {{43, 4}, {44, 0}}},
    {"booklet modes", {{45, 8, 1}, {45, 9, 0}}, {{45, 8}}},
    {"custom width below the smallest", {{67, 1000, 1}}, {{67, 2160}}},
    {"custom width above the largest", {{67, 9000, 1}}, {{67, 6120}}},
    {"custom width 0 changes nothing", {{67, 0, 1}}, {{67, 5953}}},
    {"custom length: the low 16 bits", {{68, 0x10000 + 5000, 1}}, {{68, 5000}}},
    {"first sheet source -1", {{76, Neg(-1), 1}}, {{76, 65535}}},
    {"first sheet source past the trays", {{76, 4, 0}}, {{76, 0}}},
    {"paper source control", {{77, 1, 1}, {77, 2, 0}}, {{77, 1}}},
    {"start corner", {{91, 3, 1}, {91, 4, 0}}, {{91, 3}}},
    {"sub-page advance", {{92, 1, 1}, {92, 2, 0}}, {{92, 1}}},
    {"destination paper", {{93, 1, 1}, {93, 2, 1}, {93, 4, 0}}, {{93, 2}}},
    {"N-up margins unchecked", {{88, 0x10007, 1}}, {{88, 7}, {87, 0}}},
    {"output paper size: a byte", {{94, 300, 1}}, {{94, 44}}},
    {"zoom", {{95, 1, 1}, {96, 0x12345, 1}}, {{95, 1}, {96, 0x2345}}},
    {"zoom placements apart", {{209, 9, 1}, {210, 7, 1}, {209, 10, 0}}, {{209, 9}, {210, 7}}},
    {"front cover", {{97, 1, 1}, {98, 3, 1}, {99, 3, 1}}, {{97, 1}, {98, 3}, {99, 3}}},
    {"cover values refused", {{97, 2, 0}, {98, 4, 0}, {99, 6, 0}}, {{97, 0}, {98, 0}, {99, 0}}},
    {"back cover", {{100, 1, 1}, {101, 2, 1}, {102, 5, 1}, {100, 0, 1}}, {{100, 0}, {101, 2}, {102, 5}}},
    {"sheet insertion", {{103, 1, 1}}, {{103, 1}}},
    {"bundle size: a byte", {{199, 0x1FF, 1}}, {{199, 0xFF}}},
    {"poster overlap answers it signed", {{184, 1, 1}, {203, 0xFFFF, kFail}}, {{184, 1}, {203, kFail}}},
    {"poster tiles answer themselves", {{205, 0xDEADBEEF, 0xDEADBEEF}}, {{205, 0xDEADBEEF}}},
    {"creep answers it signed", {{206, 0x18000, Neg(-32768)}}, {{206, Neg(-32768)}}},
    {"centering", {{207, 1, 1}, {207, 2, 0}}, {{207, 1}}},
    {"perfect binding padding", {{208, 5, 1}}, {{208, 1}}},
    {"interleave tray", {{211, 3, 1}, {211, 4, 0}}, {{211, 3}}},
    {"centre gutter", {{212, 7, 1}}, {{212, 7}}},
    {"image shift and its alignment", {{213, 1, 1}, {214, 0, 1}}, {{213, 1}, {214, 0}}},
    {"image shift: 0 leaves the word", {{217, 0xFFFE, 1}, {217, 0, 1}}, {{217, Neg(-2)}, {218, 0}}},
    // Colour on a monochrome model: four driver halftones, two printer
    // halftones, no colour maps or spaces.
    {"halftone pattern", {{23, 18, 1}, {23, 19, 0}}, {{23, 18}}},
    {"colour type", {{24, 7, 1}, {166, 8, 0}}, {{24, 7}, {166, 0}}},
    {"driver halftone by index", {{28, 3, 1}, {29, 4, 0}}, {{28, 3}, {107, 3}, {29, 0}}},
    {"lightness of the text", {{31, 50, 1}, {31, 101, 0}}, {{31, 50}, {32, 0}}},
    {"saturation of all objects", {{169, Neg(-100), 1}, {169, Neg(-101), 0}}, {{169, Neg(-100)}}},
    {"preset", {{40, 0x12345678, 1}}, {{40, 0x12345678}}},
    {"gamma", {{41, 4000, 1}, {41, 4001, 0}}, {{41, 4000}}},
    {"colour mode", {{165, 0, 1}, {165, 2, 0}}, {{165, 0}}},
    {"no colour maps", {{172, 0, 0}}, {{172, kFail}}},
    {"printer halftone by index", {{179, 1, 1}, {180, 2, 0}}, {{179, 1}, {180, 0}}},
    {"no colour spaces", {{189, 0, 0}}, {{189, kFail}}},
    {"font mapping by id", {{42, 2, 1}, {42, 5, 0}}, {{42, 2}, {114, 3}}},
    {"font mapping by index", {{114, 1, 1}}, {{114, 1}, {42, 0}}},  // AutoMatchHost (id 5) reads as 0
    {"download method ids", {{47, 1, 1}, {47, 2, kFail}}, {{47, 1}}},
    {"colour emulation", {{48, 6, 1}, {48, 11, 0}, {48, 0, 0}}, {{48, 6}}},
    {"output caps replace the byte", {{52, 2, 1}}, {{52, 2}, {71, 0}}},
    {"output caps 7 changes nothing", {{52, 7, 1}}, {{52, 0}, {71, 1}}},
    {"text clipping", {{71, 0, 1}}, {{71, 0}}},
    {"ICM", {{53, 2, 1}, {53, 3, 0}, {54, 4, 1}, {54, 5, 0}}, {{53, 2}, {54, 4}}},
    {"watermark first page: a byte", {{73, 0x1FF, 0xFF}}, {{73, 0xFF}}},
    {"monochrome halftoning in the printer", {{106, 1, 1}}, {{106, 1}}},
    {"and back in the driver", {{106, 1, 1}, {106, 0, 1}, {106, 2, 0}}, {{106, 0}}},
    {"fill traps while load balancing", {{185, 1, 1}, {187, 1, 1}, {185, 2, 0}}, {{185, 1}, {187, 1}}},
};

const WriteCase kColorWrites[] = {
    {"colour rendering", {{28, 4, 1}, {28, 5, 0}}, {{28, 4}}},
    {"colour types give way to colour maps", {{24, 1, kFail}}, {{24, kFail}}},
    {"colour map by index", {{173, 3, 1}, {173, 4, 0}}, {{173, 3}, {172, 0}}},
    {"colour space", {{189, 1, 1}, {189, 2, 0}}, {{189, 1}}},
    {"printer halftone", {{182, 2, 1}, {182, 3, 0}}, {{182, 2}}},
    {"halftoning back in the driver", {{106, 0, 1}}, {{106, 0}}},
    {"borderless imageable area", {{201, 0, 1}}, {{201, 0}, {13, 5713}, {15, 120}}},
};

void RunWrites(tagDRVDEVMODE* defaults, const WriteCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const WriteCase& c = cases[i];
    SCOPED_TRACE(c.what);
    tagDRVDEVMODE dm = *defaults;
    for (const Step& s : c.steps) EXPECT_EQ(DDISetDWord(&dm, s.key, s.value), s.answer) << "set key " << s.key;
    for (const auto& [key, value] : c.reads) EXPECT_EQ(DDIGetDWord(&dm, key), value) << "key " << key;
  }
}

TEST_F(SampleModelTest, WritesAreTakenCorrectedOrRefused) {
  tagDRVDEVMODE* mono = Model("quire30");
  ASSERT_NE(mono, nullptr);
  RunWrites(mono, kMonoWrites, sizeof kMonoWrites / sizeof kMonoWrites[0]);
  DiscardDeviceInfo(nullptr);
  tagDRVDEVMODE* color = Model("quire45c");
  ASSERT_NE(color, nullptr);
  RunWrites(color, kColorWrites, sizeof kColorWrites / sizeof kColorWrites[0]);
}

TEST_F(SampleModelTest, WritesThatSetMoreThanTheirField) {
  tagDRVDEVMODE* defaults = Model("quire30");
  ASSERT_NE(defaults, nullptr);
  tagDRVDEVMODE dm = *defaults;
  // A tray sets the public source to its Windows bin code (Lower: 2).
  EXPECT_EQ(DDISetDWord(&dm, 18, 3), 1u);
  EXPECT_EQ(dm.dmPublic.dmDefaultSource, 2);
  // A resolution sets both public resolutions.
  EXPECT_EQ(DDISetDWord(&dm, 20, 2), 1u);
  EXPECT_EQ(dm.dmPublic.dmPrintQuality, 300);
  EXPECT_EQ(dm.dmPublic.dmYResolution, 300);
  // Orientation codes set both orientation fields.
  EXPECT_EQ(DDISetDWord(&dm, 22, 2), 1u);
  EXPECT_EQ(dm.dmPublic.dmOrientation, 1);
  EXPECT_EQ(dm.bPageOrient, 1);
  // Duplex codes: short edge is DMDUP_HORIZONTAL, and 0 drops the field.
  EXPECT_EQ(DDISetDWord(&dm, 49, 2), 2u);
  EXPECT_EQ(dm.dmPublic.dmDuplex, 3);
  EXPECT_TRUE(dm.dmPublic.dmFields & DM_DUPLEX);
  EXPECT_EQ(DDISetDWord(&dm, 49, 0), 0u);
  EXPECT_FALSE(dm.dmPublic.dmFields & DM_DUPLEX);
  // Collation needs its field.
  dm.dmPublic.dmFields &= ~DM_COLLATE;
  EXPECT_EQ(DDISetDWord(&dm, 50, 1), 0u);
  // Covers keep their other bits.
  dm.wFrontCover = 0x1002;
  EXPECT_EQ(DDISetDWord(&dm, 99, 3), 1u);
  EXPECT_EQ(dm.wFrontCover, 0x1302);
  // Custom sizes set the public size too (0.1 mm).
  EXPECT_EQ(DDISetDWord(&dm, 67, 3600), 1u);
  EXPECT_EQ(dm.dmPublic.dmPaperWidth, 1270);
  // Output caps 2 on 0x0C leave 0x03; 0 on 0x0F leaves 0x0C.
  dm.bOutputFlags = 0x0C;
  DDISetDWord(&dm, 52, 2);
  EXPECT_EQ(dm.bOutputFlags, 0x03);
  dm.bOutputFlags = 0x0F;
  DDISetDWord(&dm, 52, 0);
  EXPECT_EQ(dm.bOutputFlags, 0x0C);
  // A new language keeps host rendering.
  dm.wEmulation = 0x4004;
  EXPECT_EQ(DDISetDWord(&dm, 48, 6), 1u);
  EXPECT_EQ(dm.wEmulation, 0xC004);
  EXPECT_EQ(DDIGetDWord(&dm, 48), 6u);
  dm.wEmulation = 0x20;
  EXPECT_EQ(DDIGetDWord(&dm, 48), 11u);
  // Load-balancing flags only while load balancing is on.
  dm.dwDMFlags &= ~0x400000u;
  DWORD flags = dm.dwDMFlags;
  EXPECT_EQ(DDISetDWord(&dm, 186, 1), 0u);
  EXPECT_EQ(dm.dwDMFlags, flags);
  EXPECT_EQ(DDIGetDWord(&dm, 186), 0u);
  // The colour settings land in their class's record and kind.
  dm.wEmulation = 4;
  EXPECT_EQ(DDISetDWord(&dm, 31, 50), 1u);
  EXPECT_EQ(dm.ColorCorrect.Text.bLightness, 150);
  EXPECT_EQ(DDISetDWord(&dm, 28, 3), 1u);
  EXPECT_EQ(dm.ColorCorrect.Text.bRendAlg, 3);
  EXPECT_EQ(dm.ColorCorrect.Text.wKind & 0xF, 5);
  EXPECT_EQ(DDISetDWord(&dm, 181, 1), 1u);
  EXPECT_EQ(dm.ColorCorrect.Graphics.bRendAlg, 1);
  EXPECT_EQ(dm.ColorCorrect.Graphics.wKind & 0xF, 6);
  dm.wEmulation = 0x8004;
  EXPECT_EQ(DDISetDWord(&dm, 170, 3), 1u);
  EXPECT_EQ(dm.ColorCorrect.All.bRendAlg, 3);
  EXPECT_EQ(dm.ColorCorrect.All.wKind & 0xF, 0xA);
}

TEST_F(SampleModelTest, PaperSizesSetTheirPublicFields) {
  tagDRVDEVMODE* defaults = Model("quire45c");
  ASSERT_NE(defaults, nullptr);
  // The custom paper with no whole custom size (the width unset, the
  // height stale): the custom paper's record (the default custom size
  // 612 x 792) fills both fields.
  tagDRVDEVMODE dm = *defaults;
  dm.wCustomWidth = 0;
  dm.wCustomHeight = 9000;
  WORD win_version = dm.wWinVersion;
  ASSERT_EQ(DDISetDWord(&dm, 10, 8), 1u);
  EXPECT_EQ(dm.dmPublic.dmPaperSize, 256);
  EXPECT_EQ(dm.wCustomWidth, 6120);
  EXPECT_EQ(dm.wCustomHeight, 7920);
  EXPECT_EQ(dm.dmPublic.dmPaperWidth, 2159);  // 6120 x 254 / 720
  EXPECT_EQ(dm.dmPublic.dmPaperLength, 2794);
  EXPECT_EQ(dm.dmPublic.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DM_PAPERWIDTH | DM_PAPERLENGTH);
  EXPECT_EQ(dm.wWinVersion, win_version);
  EXPECT_EQ(DDIGetDWord(&dm, 56), 1u);
  // The custom-paper alias is no Windows form: it travels by size and name.
  ASSERT_EQ(DDISetDWord(&dm, 10, 7), 1u);
  EXPECT_EQ(dm.dmPublic.dmPaperSize, 257);
  EXPECT_EQ(dm.dmPublic.dmPaperWidth, 2159);
  EXPECT_EQ(apitest::Slot(dm.dmPublic.dmFormName, kDeviceNameChars), "User-defined size");
  // A Windows form drops the size fields.
  ASSERT_EQ(DDISetDWord(&dm, 10, 4), 1u);  // Tabloid
  EXPECT_EQ(dm.dmPublic.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), 0u);
  EXPECT_EQ(dm.wFeed, 0);  // short edge
  // Landscape reads the landscape record.  The sample's Tabloid has one
  // area for both orientations, so its landscape record is given another
  // here.
  ASSERT_EQ(DDISetDWord(&dm, 201, 0), 1u);  // the first areas
  {
    auto* header = static_cast<BDD*>(GlobalLock(dm.hDeviceInfo));
    ASSERT_NE(header, nullptr);
    const SECTINFO geom = header->Sect[kSectPaperGeom];
    auto* records = static_cast<BYTE*>(GlobalLock(geom.hData));
    BDDPAPER land;
    std::memcpy(&land, records + (geom.dwCount + 4) * kPaperRecordBytes, sizeof land);
    land.alArea[2] = 12000;
    land.alArea[3] = 7680;
    std::memcpy(records + (geom.dwCount + 4) * kPaperRecordBytes, &land, sizeof land);
    GlobalUnlock(geom.hData);
    GlobalUnlock(dm.hDeviceInfo);
  }
  EXPECT_EQ(DDIGetDWord(&dm, 13), 7680u);  // (780 - 12) x 10
  EXPECT_EQ(DDIGetDWord(&dm, 14), 12000u);
  ASSERT_EQ(DDISetDWord(&dm, 22, 1), 1u);
  EXPECT_EQ(DDIGetDWord(&dm, 13), 12000u);
  EXPECT_EQ(DDIGetDWord(&dm, 14), 7680u);
  EXPECT_EQ(DDIGetDWord(&dm, 12), 12240u);  // the length stays the paper's
}

TEST_F(SampleModelTest, HidingPrinterFontsChangesTheSharedConfiguration) {
  tagDRVDEVMODE* a = Model("quire30");
  ASSERT_NE(a, nullptr);
  tagDRVDEVMODE* b = Another();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(RetrieveDeviceInfo(a, nullptr));  // both on the one configuration
  EXPECT_EQ(DDIGetDWord(b, 85), 0u);
  EXPECT_EQ(DDISetDWord(a, 85, 1), 1u);
  EXPECT_EQ(DDIGetDWord(b, 85), 1u);
  EXPECT_EQ(DDISetDWord(a, 85, 2), 0u);
  EXPECT_EQ(DDISetDWord(b, 85, 0), 1u);
  EXPECT_EQ(DDIGetDWord(a, 85), 0u);
}

TEST_F(SampleModelTest, LargeWatermarksSetTheirFlag) {
  // The test plug-in describes every watermark at 48 points; the shared
  // description sets the threshold.
  struct Case {
    const char* threshold;
    DWORD index;
    bool flag;
  } cases[] = {{"250", 3, false}, {"48", 3, true}, {"48", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    DiscardDeviceInfo(nullptr);
    std::string common = apitest::ReadSource("models/kestrova-common.pdd");
    common.replace(common.find("WMarkThreshhold: 250"), 20, std::string("WMarkThreshhold: ") + c.threshold);
    std::string model = std::string("wm") + c.threshold + "_" + std::to_string(c.index);
    WritePdd("kestrova-common.pdd", common);
    std::u16string pdd = WritePdd(model + ".pdd", apitest::ReadSource("models/quire30.pdd"));
    HANDLE printer = Install(OrqUtf8ToUtf16(model), pdd);
    ASSERT_TRUE(orq_test::InstallPlugin(pdd, orq_test::kTestPlugin));
    tagDRVDEVMODE* dm = ENV_MakePrinterDefaults(printer);
    ASSERT_NE(dm, nullptr);
    dm->dwDMFlags |= 0x8000000;
    EXPECT_EQ(DDISetDWord(dm, 74, 0x10000 + c.index), c.index);
    EXPECT_EQ(DDIGetDWord(dm, 74), c.index);
    EXPECT_EQ((dm->dwDMFlags & 0x8000000) != 0, c.flag);
    ENV_FreeDevmode(dm);
  }
}

// The job library's view of its jobs, as a test stands it in.
DDIJobView g_view;
HANDLE g_owner = 0;
BOOL TestJobView(HANDLE owner, DDIJobView* view) {
  if (owner != g_owner) return FALSE;
  *view = g_view;
  return TRUE;
}

TEST_F(SampleModelTest, JobKeysReadTheOwningJob) {
  tagDRVDEVMODE* defaults = Model("quire30");
  ASSERT_NE(defaults, nullptr);
  tagDRVDEVMODE dm = *defaults;
  DDISetJobViewProvider(TestJobView);
  g_owner = 0x70001234;
  struct Case {
    const char* what;
    DDIJobView view;
    HANDLE owner;
    DWORD page, duplex, orient;
  } cases[] = {
      {"no owner", {4, -1, TRUE, 2, 1}, 0, 1, kFail, kFail},
      {"an owner that is no job", {4, -1, TRUE, 2, 1}, 0x70005555, 1, kFail, kFail},
      {"N-up off: the devmode's own", {4, -1, TRUE, 2, 2}, 0x70001234, 4, 1, 0},
      {"N-up: the sheet's selection", {7, 2, TRUE, 2, 2}, 0x70001234, 7, 3, 1},
      {"N-up on a turned sheet", {7, 4, FALSE, 3, 2}, 0x70001234, 7, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_view = c.view;
    dm.pOwner = c.owner;
    EXPECT_EQ(DDIGetDWord(&dm, 55), c.page);
    EXPECT_EQ(DDIGetDWord(&dm, 117), c.duplex);
    EXPECT_EQ(DDIGetDWord(&dm, 118), c.orient);
  }
  DDISetJobViewProvider(nullptr);
}

}  // namespace

// The configuration compiler: sections and items laid out from a parsed
// description, ids, defaults, header fields and capability flags.
#include "settings/pdd_compile.h"

#include <gtest/gtest.h>

#include "bytes_match.h"
#include "cfg_test_fixture.h"

namespace {

using cfgtest::CfgTest;
using cfgtest::Config;

class PddCompileTest : public CfgTest {};

std::string Minimal(const std::string& extra) {
  return std::string(
             "*PDD-ORB:\n*Product: \"M\"\n*Resolution 600dpi: \"r\"\n*PageSize A4: \"a4\"\n"
             "*PaperDimension A4: \"595.3 841.9\"\n*ImageableArea A4: \"12 12 583.3 829.9\"\n"
             "*InputSlot Upper: \"u\"\n") +
         extra;
}

TEST_F(PddCompileTest, RichDescriptionSectionsAndItems) {
  Config c = Compile(cfgtest::kRichPdd);
  ASSERT_TRUE(c);
  BDD h = c.header();
  EXPECT_EQ(+h.wVersion, 36);
  EXPECT_EQ(+h.hContext, 0u);
  EXPECT_EQ(+h.dwLanguage, 4u);

  // Papers: display texts "A4 210 x 297 mm" (15 characters, the longest),
  // "Letter", "Odd Size"; slots of (15 + 1) x 2 bytes, ANSI until widened.
  SECTINFO s0 = c.sect(kSectPaperText);
  EXPECT_EQ(+s0.dwCount, 3u);
  EXPECT_EQ(+s0.dwItemSize, 32u);
  EXPECT_EQ(+s0.dwTotal, 96u);
  EXPECT_EQ(+s0.dwDefault, 1u);  // DefaultPageSize: Letter
  EXPECT_EQ(+s0.dwFixup, kFixupWidenText);
  EXPECT_EQ(c.text(kSectPaperText, 0), "A4 210 x 297 mm");
  EXPECT_EQ(c.text(kSectPaperText, 1), "Letter");
  EXPECT_EQ(c.text(kSectPaperName, 2), "Odd");
  EXPECT_EQ(+c.sect(kSectPaperName).dwItemSize, 14u);  // "Letter"
  SECTINFO s2 = c.sect(kSectPaperGeom);
  EXPECT_EQ(+s2.dwItemSize, 88u);
  EXPECT_EQ(+s2.dwTotal, 264u);
  EXPECT_EQ(+s2.dwDefault, 1u);
  SECTINFO s4 = c.sect(kSectPaperId);
  EXPECT_EQ(+s4.dwItemSize, 2u);
  EXPECT_EQ(+s4.dwFixup, kFixupPaperIds);
  EXPECT_EQ(+s4.dwDefault, 0u);

  // Geometry: 1/72 inch x 10, truncated; areas as left, top, width, height.
  BDDPAPER a4 = c.paper(0), letter = c.paper(1), letter_land = c.paper(3 + 1);
  EXPECT_EQ(+a4.lWidth, 5953);
  EXPECT_EQ(+a4.lHeight, 8419);
  EXPECT_EQ(+a4.alArea[0], 120);
  EXPECT_EQ(+a4.alArea[2], 5833 - 120);
  EXPECT_EQ(+a4.alArea2[0], 0);  // four numbers: the second area is the paper
  EXPECT_EQ(+a4.alArea2[2], 5953);
  EXPECT_EQ(+a4.alArea2[3], 8419);
  EXPECT_EQ(+letter.alArea2[0], 10);  // eight numbers: the last four
  EXPECT_EQ(+letter.alArea2[1], 20);
  EXPECT_EQ(+letter.alArea2[2], 6110 - 10);
  EXPECT_EQ(+letter.alArea2[3], 7910 - 20);
  EXPECT_EQ(+letter_land.lWidth, 6120);  // landscape records carry the same size

  // Trays: "Auto" and "LOWER" have Windows bin codes, "Bypass" none.
  EXPECT_EQ(+c.sect(kSectTrayId).dwCount, 3u);
  EXPECT_EQ(c.word(kSectTrayId, 0), 7);
  EXPECT_EQ(c.word(kSectTrayId, 1), 2);
  EXPECT_EQ(c.word(kSectTrayId, 2), 256);
  EXPECT_EQ(+c.sect(kSectTrayText).dwDefault, 1u);

  // Resolutions: dots per inch read from the option names.
  EXPECT_EQ(+c.pair(kSectResDpi, 0).x, 600);
  EXPECT_EQ(+c.pair(kSectResDpi, 1).x, 1200);
  EXPECT_EQ(+c.pair(kSectResDpi, 1).y, 600);
  EXPECT_EQ(c.text(kSectResText, 1), "Fine");

  // Single texts: ANSI sections hold the text and its terminator.
  EXPECT_EQ(+c.sect(kSectModel).dwItemSize, 11u);  // "Quill 4000" + 1
  EXPECT_EQ(+c.sect(kSectModel).dwFixup, kFixupNone);
  EXPECT_EQ(c.text(kSectModel, 0), "Quill 4000");
  EXPECT_EQ(c.text(kSectPlugIn, 0), "QUILL4K.DLL");
  EXPECT_EQ(+c.sect(kSectPlugIn).dwItemSize, 24u);
  EXPECT_EQ(+c.sect(kSectRenderer).dwTotal, 0u);  // no VRXRenderer: no block
  EXPECT_EQ(+c.sect(kSectRenderer).hData, 0u);

  // Output bins: flags from PageStackOrder and StapleDirection.
  EXPECT_EQ(c.word(kSectBinFlags, 0), 2);
  EXPECT_EQ(c.word(kSectBinFlags, 1), 1);
  EXPECT_EQ(+c.sect(kSectBinText).dwDefault, 1u);

  // Font mappings: an illegal name keeps its entry with id 0.
  EXPECT_EQ(c.word(kSectFontMapId, 0), 1);
  EXPECT_EQ(c.word(kSectFontMapId, 1), 0);
  // Download methods: the default names the second method.
  EXPECT_EQ(c.word(kSectDlId, 1), 1);
  for (int s : {kSectDlText, kSectDlName, kSectDlId}) EXPECT_EQ(+c.sect(s).dwDefault, 1u) << s;

  // Driver halftones ORB_Fine, a custom one and MS_None: ids 0, 257, 2.
  EXPECT_EQ(c.word(kSectDrvHtId, 0), 0);
  EXPECT_EQ(c.word(kSectDrvHtId, 1), 257);
  EXPECT_EQ(c.word(kSectDrvHtId, 2), 2);
  EXPECT_EQ(+c.sect(kSectDrvHtId).dwDefault, 2u);
  std::vector<BYTE> desc = c.data(kSectHtMatrix);
  ASSERT_EQ(desc.size(), 48u);
  BDDHTMATRIX m;
  std::memcpy(&m, desc.data() + 16, sizeof m);
  EXPECT_EQ(+m.dwSecond, 3u);
  EXPECT_EQ(+m.dwFirst, 2u);
  EXPECT_EQ(+m.dwOffset, 0u);
  EXPECT_EQ(c.data(kSectHtBytes), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));

  // Colour maps keep names below display texts; the gray map is marked.
  EXPECT_EQ(c.text(kSectCMapName, 1), "Gray");
  EXPECT_EQ(c.text(kSectCMapText, 1), "Gray map");
  EXPECT_EQ(c.word(kSectCMapGray, 1), 1);
  EXPECT_EQ(c.word(kSectCMapGray, 0), 0);
  EXPECT_EQ(c.text(kSectCSpaceText, 0), "Standard RGB");

  // Environment, insertion key and codes.
  EXPECT_EQ(c.text(kSectEnvName, 1), "WMarkThreshhold");
  EXPECT_EQ(c.text(kSectEnvValue, 1), "250");
  EXPECT_EQ(c.text(kSectInsKey, 0), "ORBPAGESET Insertion = ");
  EXPECT_GE(+c.sect(kSectInsCodes).dwCount, 18u);

  // No page-pixel lines: section 40 stays empty; no custom paper.
  EXPECT_EQ(+c.sect(kSectPagePixels).dwTotal, 0u);
  EXPECT_EQ(+h.lCustPaperIndex, -1);
  EXPECT_EQ(+h.lCustAliasIndex, -1);

  // The stored image of a compile passes its own reader's checks.
  std::vector<BYTE> image = c.image();
  const char* why = nullptr;
  EXPECT_TRUE(BddValidateImage(image.data(), image.size(), BddImageKind::kPrinterData, true, &why)) << why;
}

TEST_F(PddCompileTest, CapabilityFlags) {
  // Header capability bits from single keyword lines, over the defaults a
  // description without them gets (lock bits, driver scaling and
  // translation, restricted client settings).
  const DWORD kDefaults = 0x800 | 0x1000 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x800000;
  struct Case {
    const char* line;
    DWORD set;
    DWORD cleared;
  } cases[] = {
      {"*ApplyButtonInApps: True\n", 0x1, 0},
      {"*ApplyButtonInPrinters: True\n", 0x2, 0},
      {"*HideROMFonts: True\n", 0x4, 0},
      {"*Dithering: Printer\n", 0x8, 0},
      {"*Dithering: Driver\n", 0x10, 0},
      {"*Dithering: Printer\n*DefaultDithering: Printer\n", 0x8 | 0x20, 0},
      {"*DuplexDevice: True\n", 0x40, 0},
      {"*Collate: True\n", 0x80, 0},
      {"*LanguageVersion: German\n", 0x100, 0},
      {"*EnableTextClipping: True\n", 0x200, 0},
      {"*LandscapeOrientation: Minus90\n", 0x400, 0},
      {"*LockPaperBindmrgns: True\n", 0x4000, 0},
      {"*ScalingDevice: Printer\n", 0, 0x10000},
      {"*StapleDevice: True\n", 0x40000, 0},
      {"*FillTraps: Driver\n", 0x80000 | 0x400000, 0},
      {"*RasterRotation: Driver\n", 0x100000 | 0x400000, 0},
      {"*StrokeTraps: Driver\n", 0x200000 | 0x400000, 0},
      {"*FullBleed: True\n", 0x1000000, 0},
      {"*Preview: True\n", 0x2000000, 0},
      {"*ColorDevice: True\n", 0x4000000, 0},
  };
  for (const Case& k : cases) {
    Config c = Compile(Minimal(k.line));
    ASSERT_TRUE(c) << k.line;
    EXPECT_EQ(+c.header().dwCaps, (kDefaults | k.set) & ~k.cleared) << k.line;
  }
}

TEST_F(PddCompileTest, EmptyListsFailButHeaderIsFilled) {
  const char* cases[] = {
      "*PDD-ORB:\n*Product: \"M\"\n*PageSize A4: \"a\"\n*PaperDimension A4: \"100 100\"\n*InputSlot U: \"u\"\n",
      "*PDD-ORB:\n*Product: \"M\"\n*Resolution 600dpi: \"r\"\n*InputSlot U: \"u\"\n",
      "*PDD-ORB:\n*Product: \"M\"\n*Resolution 600dpi: \"r\"\n*PageSize A4: \"a\"\n*PaperDimension A4: \"100 100\"\n",
  };
  for (const char* text : cases) {
    std::u16string path = WritePdd("empty.pdd", text);
    HGLOBAL h = DDIStartup(nullptr);
    auto* p = static_cast<BDD*>(GlobalLock(h));
    EXPECT_FALSE(DDIReadPDDFile(0, h, p, path.c_str())) << text;
    EXPECT_EQ(+p->wVersion, 36) << text;
    EXPECT_EQ(+p->dwThroughput, 6u) << text;
    EXPECT_EQ(+p->hContext, 0u);
    for (const SECTINFO& s : p->Sect) {
      EXPECT_EQ(+s.hData, 0u);
      EXPECT_EQ(+s.dwTotal, 0u);
    }
    GlobalUnlock(h);
    BddFree(h);
  }
  // Not a description at all.
  EXPECT_FALSE(Compile("*PPD-Adobe: \"4.3\"\n"));
}

TEST_F(PddCompileTest, TraysWithoutValuesLeaveTheValueSectionEmpty) {
  Config c = Compile(
      "*PDD-ORB:\n*Product: \"M\"\n*Resolution 600dpi: \"r\"\n*PageSize A4: \"a\"\n"
      "*PaperDimension A4: \"595 842\"\n*ImageableArea A4: \"10 10 585 832\"\n"
      "*InputSlot lower\n*InputSlot Side\n*InputSlot Top\n");
  ASSERT_TRUE(c);
  EXPECT_EQ(+c.sect(kSectTrayValue).dwCount, 0u);
  EXPECT_EQ(+c.sect(kSectTrayValue).hData, 0u);
  for (int s : {kSectTrayText, kSectTrayName, kSectTrayId}) EXPECT_EQ(+c.sect(s).dwCount, 3u) << s;
  EXPECT_EQ(c.word(kSectTrayId, 0), 2);
  EXPECT_EQ(c.word(kSectTrayId, 1), 256);
  EXPECT_EQ(c.word(kSectTrayId, 2), 257);
}

TEST_F(PddCompileTest, PagePixelsPaperMajorPortraitHalfFirst) {
  Config c = Compile(
      "*PDD-ORB:\n*Product: \"M\"\n*Resolution 300dpi: \"r\"\n*Resolution 600dpi: \"r\"\n"
      "*PageSize P: \"p\"\n*PaperDimension P: \"100 200\"\n*ImageableArea P: \"10 10 90 190\"\n"
      "*PageSize Q: \"q\"\n*PaperDimension Q: \"300 400\"\n*ImageableArea Q: \"10 10 290 390\"\n"
      "*InputSlot U: \"u\"\n"
      "*PagePixels P: 300dpi 11 12\n*PagePixels P: 600dpi 21 22\n"
      "*PagePixels Q: 300dpi 31 32\n*PagePixels Q: 600dpi 41 42\n");
  ASSERT_TRUE(c);
  SECTINFO s = c.sect(kSectPagePixels);
  EXPECT_EQ(+s.dwCount, 4u);
  EXPECT_EQ(+s.dwItemSize, 8u);
  EXPECT_EQ(+s.dwTotal, 64u);
  // Portrait half: (P,300) (P,600) (Q,300) (Q,600); landscape half swapped.
  const LONG port[4][2] = {{11, 12}, {21, 22}, {31, 32}, {41, 42}};
  for (DWORD k = 0; k < 4; ++k) {
    EXPECT_EQ(+c.pair(kSectPagePixels, k).x, port[k][0]) << k;
    EXPECT_EQ(+c.pair(kSectPagePixels, k).y, port[k][1]) << k;
    EXPECT_EQ(+c.pair(kSectPagePixels, 4 + k).x, port[k][1]) << k;
    EXPECT_EQ(+c.pair(kSectPagePixels, 4 + k).y, port[k][0]) << k;
  }
}

// Long lists are looked up through an index: names met again (a later
// PageSize of a paper, page pixels given twice) still find their first
// entry, and the sections come out as for a short list.
TEST_F(PddCompileTest, LongPaperListsKeepTheirOrderAndFirstEntries) {
  constexpr int kPapers = 300;
  std::string pdd = "*PDD-ORB:\n*Product: \"M\"\n*Resolution 300dpi: \"r\"\n*Resolution 600dpi: \"r\"\n*InputSlot U: \"u\"\n";
  for (int i = 0; i < kPapers; ++i)
    pdd += "*PageSize P" + std::to_string(i) + "/Paper " + std::to_string(i) + ": \"p\"\n*PaperDimension P" +
           std::to_string(i) + ": \"100 200\"\n*ImageableArea P" + std::to_string(i) + ": \"10 10 90 190\"\n";
  pdd += "*PageSize P7/Seven again: \"x\"\n";  // no new paper; the first translation stays
  for (int i = 0; i < kPapers; ++i)
    pdd += "*PagePixels P" + std::to_string(i) + ": 600dpi " + std::to_string(1000 + i) + " 2000\n";
  pdd += "*PagePixels P250: 600dpi 7 8\n";  // the same entry, given again
  Config c = Compile(pdd);
  ASSERT_TRUE(c);
  EXPECT_EQ(+c.sect(kSectPaperText).dwCount, static_cast<DWORD>(kPapers));
  EXPECT_EQ(c.text(kSectPaperText, 7), "Paper 7");
  EXPECT_EQ(c.text(kSectPaperName, 299), "P299");
  SECTINFO s = c.sect(kSectPagePixels);
  EXPECT_EQ(+s.dwCount, 2u * kPapers);
  // Paper-major, resolutions in order: (P_i, 600dpi) is item 2i + 1.
  EXPECT_EQ(+c.pair(kSectPagePixels, 2 * 5 + 1).x, 1005);
  EXPECT_EQ(+c.pair(kSectPagePixels, 2 * 299 + 1).x, 1299);
  EXPECT_EQ(+c.pair(kSectPagePixels, 2 * 250 + 1).x, 7);
  EXPECT_EQ(+c.pair(kSectPagePixels, 2 * 250 + 1).y, 8);
  // 300 dpi was never given: worked out from the printable width (80 points).
  EXPECT_EQ(+c.pair(kSectPagePixels, 2 * 5).x, 333);
}

TEST_F(PddCompileTest, CustomPaperHeaderFields) {
  Config c = Compile(
      Minimal("*PageSize Letter: \"l\"\n*PaperDimension Letter: \"612 792\"\n*ImageableArea Letter: \"12 12 600 780\"\n"
              "*CustomPageSize Custom: 72 144 612 1008\n*DefaultCustomPageSize: 500 700\n"
              "*CustomPageMargins: 1 2 3 4 5 6 7 8\n*CustomPageAlias: Letter\n"));
  ASSERT_TRUE(c);
  BDD h = c.header();
  EXPECT_EQ(+h.lCustPaperIndex, 2);
  EXPECT_EQ(+h.lCustAliasIndex, 1);
  EXPECT_EQ(+h.lCustMinWidth, 720);
  EXPECT_EQ(+h.lCustMinHeight, 1440);
  EXPECT_EQ(+h.lCustMaxWidth, 6120);
  EXPECT_EQ(+h.lCustMaxHeight, 10080);
  EXPECT_EQ(+h.lCustDefWidth, 5000);
  EXPECT_EQ(+h.lCustDefHeight, 7000);
  // Margins are stored first, third, second, fourth.
  const LONG m1[4] = {10, 30, 20, 40}, m2[4] = {50, 70, 60, 80};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(+h.alCustMargins1[i], m1[i]) << i;
    EXPECT_EQ(+h.alCustMargins2[i], m2[i]) << i;
  }
}

TEST_F(PddCompileTest, RecompileGivesTheSameBytes) {
  Config a = Compile(cfgtest::kRichPdd, "a.pdd");
  Config b = Compile(cfgtest::kRichPdd, "b.pdd");
  ASSERT_TRUE(a && b);
  EXPECT_BYTES(a.image(), b.image());
}

}  // namespace

namespace {

TEST_F(PddCompileTest, EachAllocationMayFail) {
  // A compile and a load of its stored image (as BDD_Data holds it), with
  // each global-memory allocation failing in turn: a failure leaves no
  // section block and nothing leaks.
  std::u16string path = WritePdd("mem.pdd", cfgtest::kRichPdd);
  Config good = Compile(cfgtest::kRichPdd);
  ASSERT_TRUE(good);
  std::vector<BYTE> image = good.image();
  const uint32_t baseline = OrqGlobalLiveCount();
  constexpr uint32_t kMoreThanACompileAllocates = 600;
  for (uint32_t skip = 0; skip <= kMoreThanACompileAllocates; ++skip) {
    HGLOBAL h = DDIStartup(nullptr);
    ASSERT_NE(h, 0u);
    auto* p = static_cast<BDD*>(GlobalLock(h));
    OrqFailAllocations(skip, 1);
    BOOL compiled = DDIReadPDDFile(0, h, p, path.c_str());
    OrqFailAllocations(0, 0);
    if (!compiled) {
      for (const SECTINFO& s : p->Sect) EXPECT_EQ(+s.hData, 0u) << skip;
    }
    FreeSectionHandles(p->Sect, kBddSectionCount);
    OrqFailAllocations(skip, 1);
    BOOL loaded = BddLoadImage(h, image.data(), image.size(), BddImageKind::kPrinterData, true);
    OrqFailAllocations(0, 0);
    if (!loaded) {
      for (const SECTINFO& s : p->Sect) EXPECT_EQ(+s.hData, 0u) << skip;
    }
    if (skip == kMoreThanACompileAllocates) {
      EXPECT_TRUE(compiled && loaded);
    }
    GlobalUnlock(h);
    BddFree(h);
    ASSERT_EQ(OrqGlobalLiveCount(), baseline) << skip;
  }
}

}  // namespace

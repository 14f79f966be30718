// Whole jobs through the job exports, decoded: the PJL job header lines,
// the stream header and session, and the page framing that each setting
// must give (simplex, duplex, copies, N-up, covers, inserted, interleaved
// and padding sheets).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framing_internal.h"
#include "job_test_fixture.h"
#include "sequencer_internal.h"

namespace {

using jobtest::Bytes;
using jobtest::Edit;
using jobtest::Job;

class FramingTest : public jobtest::ColourPrinterTest {
 protected:
  // A job of `pages` empty pages on the defaults changed by `edit`.
  pxldump::Stream Print(int pages, const Edit& edit = {}, const std::u16string& name = u"Test Job") {
    Bytes dm = EditedDefaults(edit);
    auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
    Job job(printer_, d, OutputPath());
    EXPECT_TRUE(job.Start(name));
    for (int i = 0; i < pages; ++i) EXPECT_TRUE(job.Page()) << "page " << i + 1;
    EXPECT_TRUE(job.End());
    output_ = job.Output();
    pxldump::Stream s = pxldump::Decode(output_);
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    return s;
  }

  std::vector<std::string> PjlLines(const pxldump::Stream& s) {
    std::vector<std::string> out;
    for (const pxldump::PjlLine& l : s.pjl) out.push_back(l.text);
    return out;
  }
};

TEST_F(FramingTest, JobHeaderDocumentHeaderAndFooters) {
  pxldump::Stream s = Print(1);
  const std::vector<std::string> expected = {
      "@PJL",
      "@PJL COMMENT QuillPage PCL6C Driver Version 8.0.1107 on WinXP",
      "@PJL COMMENT for Quire 45C at 600 by 600 DPI",
      "@PJL COMMENT PDD Version: 1.0",
      "@PJL COMMENT Driver Release: 102005",
      "@PJL COMMENT Job Name: Test Job",
      "@PJL SET ORIENTATION=PORTRAIT",
      "@PJL SET RESOLUTION=600",
      "@PJL ENTER LANGUAGE=PCLXL",
  };
  EXPECT_EQ(PjlLines(s), expected);
  ASSERT_EQ(s.headers.size(), 1u);
  EXPECT_EQ(s.headers[0].binding, ')');
  EXPECT_EQ(s.headers[0].protocolClass, 3);
  EXPECT_EQ(s.headers[0].revision, 0);
  // Session, data source, one page, and their ends; then the exit escape.
  std::vector<uint8_t> codes;
  for (const pxldump::Operator& op : s.operators) codes.push_back(op.code);
  const std::vector<uint8_t> want = {pxl::op::BeginSession,  pxl::op::OpenDataSource,  pxl::op::BeginPage,
                                     pxl::op::SetPageOrigin, pxl::op::SetPageScale,    pxl::op::SetPageRotation,
                                     pxl::op::EndPage,       pxl::op::CloseDataSource, pxl::op::EndSession};
  EXPECT_EQ(codes, want);
  const pxldump::Operator& session = s.operators[0];
  ASSERT_TRUE(session.Find(pxl::attr::UnitsPerMeasure));
  EXPECT_EQ(session.Find(pxl::attr::UnitsPerMeasure)->value.ints, (std::vector<int64_t>{600, 600}));
  EXPECT_EQ(session.Find(pxl::attr::Measure)->value.Int(), pxl::eInch);
  EXPECT_EQ(session.Find(pxl::attr::ErrorReport)->value.Int(), pxl::eBackChAndErrPage);
  EXPECT_EQ(s.operators[1].Find(pxl::attr::DataOrg)->value.Int(), pxl::eBinaryLowByteFirst);
  // The job starts and ends with the exit escape.
  ASSERT_EQ(s.exits.size(), 2u);
  EXPECT_EQ(s.exits[0], 0u);
  EXPECT_EQ(s.exits[1], output_.size() - 9);
}

// The emulation word names the language in the first comment, decides
// the ENTER LANGUAGE line, and a colour job whose every object class maps
// to the grayscale treatment asks for the grayscale render mode.
TEST_F(FramingTest, EmulationNamesAndGrayscaleRenderMode) {
  struct Case {
    WORD emulation;
    BYTE color_map;  // for all objects; index 3 is the description's grayscale map
    const char* comment;
    bool grayscale;
    const char* enter;  // nullptr: no line
  };
  const Case cases[] = {
      {0x8004, 3, "@PJL COMMENT QuillPage PCL6C Driver Version 8.0.1107 on WinXP", true, "PCLXL"},
      {0x8004, 0, "@PJL COMMENT QuillPage PCL6C Driver Version 8.0.1107 on WinXP", false, "PCLXL"},
      {0x0004, 3, "@PJL COMMENT QuillPage PCL6 Driver Version 8.0.1107 on WinXP", false, "PCLXL"},
      {0x4004, 3, "@PJL COMMENT QuillPage PCL6 Driver Version 8.0.1107 on WinXP", false, "PCLXL"},
      // A colour-map index past the description's maps is no grayscale map.
      {0x8004, 200, "@PJL COMMENT QuillPage PCL6C Driver Version 8.0.1107 on WinXP", false, "PCLXL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emulation);
    pxldump::Stream s = Print(1, [&](tagDRVDEVMODE* d) {
      d->wEmulation = c.emulation;
      d->ColorCorrect.wMode = 0;
      d->ColorCorrect.All.bColorMap = c.color_map;
    });
    std::vector<std::string> lines = PjlLines(s);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.comment);
    bool gray = std::find(lines.begin(), lines.end(), "@PJL SET RENDERMODE = GRAYSCALE") != lines.end();
    EXPECT_EQ(gray, c.grayscale);
    EXPECT_EQ(lines.back(), std::string("@PJL ENTER LANGUAGE=") + c.enter);
  }
}

TEST_F(FramingTest, EmulationNameTable) {
  EXPECT_STREQ(EmulationName(8), "GDI");
  EXPECT_STREQ(EmulationName(0x8008), "GDIC");
  EXPECT_STREQ(EmulationName(0x4002), "PCL5e");
  EXPECT_STREQ(EmulationName(0x8010), "PSC");
  EXPECT_STREQ(EmulationName(0x20), "????");
}

// Names from outside stay inside their comment line: a line feed or an
// escape in them cannot start a PJL command; the document name is cut to
// 99 bytes; a job without a name has no name line.
TEST_F(FramingTest, JobNameLine) {
  struct Case {
    const char* what;
    std::u16string name;
    const char* line;  // nullptr: no Job Name line
  };
  const std::u16string long_name(120, u'n');
  const Case cases[] = {
      {"plain", u"Quarterly report", "@PJL COMMENT Job Name: Quarterly report"},
      {"line feed and escape", u"a\n@PJL SET COPIES=99\x1B%-12345X",
       "@PJL COMMENT Job Name: a @PJL SET COPIES=99 %-12345X"},
      {"long", long_name, nullptr},
      {"none", u"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pxldump::Stream s = Print(1, {}, c.name);
    const std::vector<std::string> lines = PjlLines(s);
    std::vector<std::string> names;
    for (const std::string& l : lines) {
      if (l.rfind("@PJL COMMENT Job Name:", 0) == 0) names.push_back(l);
      EXPECT_NE(l.rfind("@PJL SET COPIES", 0), 0u) << l;
    }
    // One exit escape opens the job and one ends it: none came in the name.
    EXPECT_EQ(s.exits.size(), 2u);
    if (c.name == long_name) {
      ASSERT_EQ(names.size(), 1u);
      EXPECT_EQ(names[0], "@PJL COMMENT Job Name: " + std::string(99, 'n'));
    } else if (!c.line) {
      EXPECT_TRUE(names.empty());
    } else {
      ASSERT_EQ(names.size(), 1u);
      EXPECT_EQ(names[0], c.line);
    }
  }
}

TEST_F(FramingTest, LongPrinterNameIsWrittenWhole) {
  const std::u16string name = u"Kestrova Quire 45C on the third floor east wing";
  printer_ = Install(name);
  defaults_.reset(ENV_MakePrinterDefaults(printer_));
  pxldump::Stream s = Print(1, [](tagDRVDEVMODE* d) { d->dmPublic.dmPrintQuality = 600; });
  std::vector<std::string> lines = PjlLines(s);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "@PJL COMMENT for " + OrqUtf16ToUtf8(name) + " at 600 by 600 DPI");
}

// Orientation and duplex of the side header, N-up off.
TEST_F(FramingTest, OrientationAndDuplexOfTheSideHeader) {
  struct Case {
    const char* what;
    SHORT orientation;
    BYTE page_orient;   // bit 0: turned by 180 degrees
    BYTE output_flags;  // bit 3: landscape reversal
    SHORT duplex;
    int64_t want_orientation;
    int want_duplex;  // -1 simplex, else DuplexPageMode
  };
  const Case cases[] = {
      {"portrait simplex", 1, 0, 0, 1, 0, -1},
      {"portrait long edge", 1, 0, 0, 2, 0, 1},
      {"landscape long edge", 2, 0, 0, 2, 1, 0},
      {"landscape short edge", 2, 0, 0, 3, 1, 1},
      {"portrait turned", 1, 1, 0, 1, 2, -1},
      {"landscape reversed", 2, 0, 0x08, 1, 3, -1},
      {"landscape turned and reversed", 2, 1, 0x08, 1, 1, -1},
      {"duplex code 0 is simplex", 1, 0, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pxldump::Stream s = Print(1, [&](tagDRVDEVMODE* d) {
      d->dmPublic.dmOrientation = c.orientation;
      d->bPageOrient = c.page_orient;
      d->bOutputFlags = c.output_flags;
      d->dmPublic.dmDuplex = c.duplex;
    });
    std::vector<const pxldump::Operator*> pages = jobtest::Pages(s);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->Find(pxl::attr::Orientation)->value.Int(), c.want_orientation);
    const pxldump::Attribute* duplex = pages[0]->Find(pxl::attr::DuplexPageMode);
    if (c.want_duplex < 0) {
      EXPECT_FALSE(duplex);
      ASSERT_TRUE(pages[0]->Find(pxl::attr::SimplexPageMode));
    } else {
      ASSERT_TRUE(duplex);
      EXPECT_EQ(duplex->value.Int(), c.want_duplex);
    }
  }
}

// The media of a side: the paper by its selection name, the tray only
// when it changes, the bin always; a custom paper by its size.
TEST_F(FramingTest, MediaSelection) {
  pxldump::Stream s = Print(2);
  std::vector<const pxldump::Operator*> pages = jobtest::Pages(s);
  ASSERT_EQ(pages.size(), 2u);
  for (const pxldump::Operator* p : pages) {
    ASSERT_TRUE(p->Find(pxl::attr::MediaSize));
    EXPECT_EQ(p->Find(pxl::attr::MediaSize)->value.Text(), "A4");  // A4's selection value
    ASSERT_TRUE(p->Find(pxl::attr::MediaDestination));
    EXPECT_EQ(p->Find(pxl::attr::MediaDestination)->value.Int(), 1);
    EXPECT_FALSE(p->Find(pxl::attr::CustomMediaSize));
  }
  EXPECT_TRUE(pages[0]->Find(pxl::attr::MediaSource));
  EXPECT_FALSE(pages[1]->Find(pxl::attr::MediaSource));

  s = Print(1, [](tagDRVDEVMODE* d) {
    d->dmPublic.dmPaperSize = 256;
    d->dmPublic.dmPaperWidth = 1500;
    d->dmPublic.dmPaperLength = 2500;
    d->wCustomWidth = 1500 * 720 / 254;
    d->wCustomHeight = 2500 * 720 / 254;
    for (WORD i = 0; i < 16; ++i) {
      if (IsCustomPaperIndex(d, i)) d->wPaperSize = i;
    }
  });
  pages = jobtest::Pages(s);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_TRUE(pages[0]->Find(pxl::attr::CustomMediaSize));
  EXPECT_EQ(pages[0]->Find(pxl::attr::CustomMediaSize)->value.ints, (std::vector<int64_t>{1500, 2500}));
  EXPECT_EQ(pages[0]->Find(pxl::attr::CustomMediaSizeUnits)->value.Int(), pxl::eTenthsOfAMillimeter);
  EXPECT_FALSE(pages[0]->Find(pxl::attr::MediaSize));
}

// Settings and the page framing each must give (see jobtest::Framing).
TEST_F(FramingTest, FramingOfEachSetting) {
  struct Case {
    const char* what;
    int pages;
    Edit edit;
    std::string plugin;  // the test plug-in's configuration
    const char* framing;
  };
  const Case cases[] = {
      {"simplex", 3, {}, "", "B:1 E B E B E"},
      {"long-edge duplex", 3, [](tagDRVDEVMODE* d) { d->dmPublic.dmDuplex = 2; }, "", "Bd:1 E Bd E Bd E"},
      {"uncollated copies", 2,
       [](tagDRVDEVMODE* d) {
         d->dmPublic.dmCopies = 3;
         d->dmPublic.dmCollate = 0;
       },
       "", "B:1 Ex3 B Ex3"},
      {"collated copies", 2,
       [](tagDRVDEVMODE* d) {
         d->dmPublic.dmCopies = 3;
         d->dmPublic.dmCollate = 1;
       },
       "", "B:1 E B E"},
      {"2-up", 3, [](tagDRVDEVMODE* d) { d->bPagesPerSheet = 2; }, "", "B:1 [ ] [ ] E B [ ] E"},
      {"4-up, duplex", 5,
       [](tagDRVDEVMODE* d) {
         d->bPagesPerSheet = 4;
         d->dmPublic.dmDuplex = 2;
       },
       "", "Bd:1 [ ] [ ] [ ] [ ] E Bd [ ] E"},
      // A blank front cover from tray index 2 (selection 4), a simplex
      // sheet before the first page.
      {"blank front cover", 2, [](tagDRVDEVMODE* d) { d->wFrontCover = 0x1000 | 2; }, "", "B:4 # E B:1 E B E"},
      // A blank back cover from tray index 3 (selection 5) after the last.
      {"blank back cover", 2, [](tagDRVDEVMODE* d) { d->wBackCover = 0x1000 | 3; }, "", "B:1 E B E B:5 # E"},
      // The plug-in's blank sheet from tray index 2 before page 3.
      {"inserted blank sheet", 3, [](tagDRVDEVMODE* d) { d->dwDMFlags |= 0x100; },
       "IPPCount=1;IPPPages=3;IPPTrays=2;IPPTypes=0", "B:1 E B E B:4 # E B:1 E"},
      // The plug-in announces inserts but has no enumeration: none.
      {"inserts announced, none given", 2, [](tagDRVDEVMODE* d) { d->dwDMFlags |= 0x100; }, "", "B:1 E B E"},
      // Interleaved sheets from tray index 4 (selection 7) before every sheet.
      {"interleaved sheets", 2,
       [](tagDRVDEVMODE* d) {
         d->wBookletMode = 7;
         d->wInterleaveTray = 4;
       },
       "", "B:7 # E B:1 E B:7 # E B:1 E"},
      // Booklet in bundles of 2 with perfect binding: 2-up short-edge
      // duplex; 10 pages fill two sheets and the front of a third, whose
      // back is left blank, and one blank sheet completes the second bundle.
      // Laid out as a booklet, the second bundle's pages 9 and 10 take one
      // half of each side of its first sheet; its second sheet stays blank.
      {"booklet bundles padded", 10,
       [](tagDRVDEVMODE* d) {
         d->wBookletMode = 4;
         d->bBundleSize = 2;
         d->dwDMFlags |= 0x10000000;
       },
       "", "Bd:1 [ ] [ ] E Bd [ ] [ ] E Bd [ ] [ ] E Bd [ ] [ ] E Bd [ ] E Bd [ ] E Bd # E Bd # E"},
      // Duplicated half-sheets: each side takes one page, recorded with its
      // second half blank and printed with that half a copy of the first.
      {"half-sheets", 3, [](tagDRVDEVMODE* d) { d->wBookletMode = 2; }, "", "B:1 [ ] [ ] E B [ ] [ ] E B [ ] [ ] E"},
      // A printed back cover in a booklet: the blank half that completes
      // the last sheet is the cover's unprinted side; one page more leaves
      // no blank and a blank sheet is added.
      {"booklet back cover filled by the last sheet", 3,
       [](tagDRVDEVMODE* d) {
         d->wBookletMode = 1;
         d->wBackCover = 0x1000 | (1 << 8);
       },
       "", "Bd:1 [ ] [ ] E Bd [ ] E"},
      // The last page moves onto the cover sheet; the sheets then go out
      // in booklet order, last sheet first, each turned over.
      {"booklet back cover on a sheet of its own", 4,
       [](tagDRVDEVMODE* d) {
         d->wBookletMode = 1;
         d->wBackCover = 0x1000 | (1 << 8);
       },
       "", "Bd:1 # E Bd [ ] E Bd [ ] [ ] E Bd [ ] E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orq_test::TestPlugin plugin(plugin_path_);
    ASSERT_TRUE(plugin);
    if (!c.plugin.empty()) plugin.Configure(c.plugin);
    pxldump::Stream s = Print(c.pages, c.edit);
    EXPECT_EQ(jobtest::Framing(s), c.framing);
  }
}

// A paper change in the middle of a 4-up duplex sheet whose pages are not
// scaled to fit (with scaling they would shrink into the cells): the side is
// completed with two blank sub-pages, the empty back side is left blank,
// and the third page starts a new sheet.
TEST_F(FramingTest, PaperChangeEjectsTheSheet) {
  Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
  auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
  d->bPagesPerSheet = 4;
  d->dmPublic.dmDuplex = 2;
  d->dwDMFlags &= ~DWORD{0x4000};  // pages are not scaled to fit their cells
  Job job(printer_, d, OutputPath());
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(job.Page());
  ASSERT_TRUE(job.Page());
  // The application turns to A5 (index 2 of the description, id 11).
  job.dm()->dmPublic.dmPaperSize = 11;
  job.dm()->wPaperSize = 2;
  job.SendDevmode();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(job.Page());
  ASSERT_TRUE(job.End());
  pxldump::Stream s = pxldump::Decode(job.Output());
  ASSERT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
  EXPECT_EQ(jobtest::Framing(s), "Bd:1 [ ] [ ] E Bd # E Bd [ ] [ ] [ ] E");
  std::vector<const pxldump::Operator*> pages = jobtest::Pages(s);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[1]->Find(pxl::attr::MediaSize)->value.Text(), "A4");
  EXPECT_EQ(pages[2]->Find(pxl::attr::MediaSize)->value.Text(), "A5");
}

// N-up sub-pages: each logical page in its own graphics state, scaled into
// its cell and moved to the cell's place on the sheet.  Two portrait pages
// on a portrait A4 sheet: the sheet is used turned, so the page header is
// landscape and the pages are not rotated on it.
TEST_F(FramingTest, SubPageTransformOfTwoUp) {
  Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
  auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
  d->bPagesPerSheet = 2;
  Job job(printer_, d, OutputPath());
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(job.Page());
  ASSERT_TRUE(job.Page());
  ASSERT_TRUE(job.End());
  const Layout& layout = job.pdev().Layout;
  ASSERT_EQ(layout.nPagesPerSheet, 2);
  ASSERT_EQ(layout.bSheetUnrotated, 0);
  pxldump::Stream s = pxldump::Decode(job.Output());
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(jobtest::Framing(s), "B:1 [ ] [ ] E");
  std::vector<const pxldump::Operator*> pages = jobtest::Pages(s);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->Find(pxl::attr::Orientation)->value.Int(), pxl::eLandscapeOrientation);

  // Per sub-page: the origin inside the cell, the cell's origin, the
  // scale and the rotation.
  std::vector<std::vector<const pxldump::Operator*>> subpages;
  bool inside = false;
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::PushGS) {
      subpages.emplace_back();
      inside = true;
    } else if (op.code == pxl::op::PopGS) {
      inside = false;
    } else if (inside) {
      subpages.back().push_back(&op);
    }
  }
  ASSERT_EQ(subpages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::vector<const pxldump::Operator*>& ops = subpages[i];
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0]->code, pxl::op::SetPageOrigin);
    ASSERT_EQ(ops[1]->code, pxl::op::SetPageOrigin);
    const std::vector<int64_t> cell = {layout.aCellPos[i].x - layout.lCenterOffX,
                                       layout.aCellPos[i].y - layout.lCenterOffY};
    EXPECT_EQ(ops[1]->Find(pxl::attr::PageOrigin)->value.ints, cell);
    ASSERT_EQ(ops[2]->code, pxl::op::SetPageScale);
    const pxldump::Value& scale = ops[2]->Find(pxl::attr::PageScale)->value;
    EXPECT_GT(scale.Number(0), 0.5);
    EXPECT_LT(scale.Number(0), 1.0);
    EXPECT_EQ(scale.Number(0), scale.Number(1));
    ASSERT_EQ(ops[3]->code, pxl::op::SetPageRotation);
    EXPECT_EQ(ops[3]->Find(pxl::attr::PageAngle)->value.Int(), 0);
  }
  EXPECT_NE(subpages[0][1]->Find(pxl::attr::PageOrigin)->value.ints,
            subpages[1][1]->Find(pxl::attr::PageOrigin)->value.ints);
}

}  // namespace

namespace {

// Padding to whole bundles ends even when the sheets it adds are not
// counted: at most a bundle less one sheet is added.
TEST_F(FramingTest, PaddingIsBounded) {
  Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
  auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
  d->bBundleSize = 4;
  Job job(printer_, d, OutputPath());
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(job.Page());
  _UMPDDATA* rec = job.rec();
  ASSERT_EQ(SortWordOf(rec), 0u);  // the added sheets are not counted
  rec->pSortState->cSheets = 5;
  tagPAPERSELINFO sel = rec->SheetSel;
  const DWORD before = rec->cJobSubPages;
  PeformPerfectPadding(rec, &sel);
  EXPECT_EQ(rec->pSortState->cSheets, 5u);
  EXPECT_EQ(rec->cJobSubPages - before, 3u);  // three blank sheets of one sub-page
  job.End();
}

}  // namespace

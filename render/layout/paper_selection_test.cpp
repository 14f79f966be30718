// The paper selection and layout options of a job: the SortWord of each
// reordering setting, the layout modes with the options each keeps, the
// paper-fit modes, the paper selection record, and the job's SortWord
// staying put while the job runs.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "layout_test_fixture.h"

namespace {

using namespace layout_test;

class PaperSelectionTest : public LayoutTest {};

struct SortCase {
  const char* what;
  WORD booklet;    // wBookletMode
  WORD backCover;  // wBackCover
  WORD bin;        // wPaperDest
  DWORD sort;      // the SortWord
  LONG booklet56, booklet8;
};

TEST_F(PaperSelectionTest, SortWordOfEachReorderingSetting) {
  // Bins: Face has no flags, Rear stacks in reverse, Stapler stacks in
  // reverse and staples from the bottom.
  const SortCase cases[] = {
      {"nothing", 0, 0, kBinFace, 0, 0, 0},
      {"reverse-stacking bin", 0, 0, kBinRear, 0x800, 0, 0},
      {"reverse stacking replaces the page swap", 0x0400, 0, kBinRear, 0x800, 0, 0},
      {"high byte kept", 0x0400, 0, kBinFace, 0x400, 0, 0},
      // Booklet: the stapling rule replaces both bits.  Staple direction 0
      // and stack order 0 are equal and the direction is 0: both bits.
      {"booklet, plain bin", 1, 0, kBinFace, 0xC01, 0, 0},
      {"booklet, reverse bin", 1, 0, kBinRear, 0x801, 0, 0},
      {"booklet, stapler", 1, 0, kBinStapler, 0x401, 0, 0},
      {"booklet 5 is stored as 1", 5, 0, kBinRear, 0x801, 1, 0},
      {"duplicated half-sheets", 2, 0, kBinFace, 0x002, 0, 0},
      {"cut and stack", 3, 0, kBinFace, 0x003, 0, 0},
      {"bundles", 4, 0, kBinFace, 0x004, 0, 0},
      {"bundles 6 with reverse stacking", 6, 0, kBinRear, 0x804, 1, 0},
      {"interleave", 7, 0, kBinFace, 0x007, 0, 0},
      {"interleave 8 is stored as 7", 8, 0, kBinFace, 0x007, 0, 1},
      {"printed back cover", 0, 0x1000 | 0x0200, kBinFace, 0x8000, 0, 0},
      {"back cover enabled without insert type clears the bit", 0x8000, 0x1000, kBinFace, 0, 0, 0},
      {"back cover bit kept without the enable bit", 0x8000, 0x0200, kBinFace, 0x8000, 0, 0},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.what);
    Owner o;
    MakeOwner(o);
    o.dm->wBookletMode = c.booklet;
    o.dm->wBackCover = c.backCover;
    o.dm->wPaperDest = c.bin;
    o.StartJob();
    EXPECT_EQ(o.layout.Info.dwSortWord, c.sort);
    EXPECT_EQ(o.layout.Info.bBooklet56, c.booklet56);
    EXPECT_EQ(o.layout.Info.bBooklet8, c.booklet8);
  }
  // N-up, poster and zoom never make a job reordered.
  for (DWORD flags : {DWORD{0}, kNupFlagPoster | kNupFlagZoom, kNupFlagZoom}) {
    Owner o;
    MakeOwner(o);
    o.dm->bPagesPerSheet = 4;
    o.dm->dwDMFlags = flags;
    o.dm->wZoomPercent = 200;
    o.dm->bZoomPlacement[0] = 1;
    o.StartJob();
    EXPECT_EQ(o.layout.Info.dwSortWord, 0u) << flags;
  }
}

struct ModeCase {
  const char* what;
  std::function<void(tagDRVDEVMODE*)> setup;
  LONG pages;  // answer of InitSubPages
  LONG duplex, scaleToFit, borders, zoom, creep, center, fitPrintable, overlapX;
};

TEST_F(PaperSelectionTest, LayoutModesAndTheOptionsTheyKeep) {
  // Every devmode has borders on, creep 0.1 in (60 px), centring, an
  // overlap of 1 in (600 px), zoom 150 and the order flags all reversed;
  // each mode keeps only its own options.
  auto base = [](tagDRVDEVMODE* dm) {
    dm->bPagesPerSheet = 0x81;
    dm->wCreepValue = 72;
    dm->wCentering = 1;
    dm->wPosterHorzOverlap = 720;
    dm->wZoomPercent = 150;
    dm->bZoomPlacement[0] = 5;
    dm->dwDMFlags = 0x08 | 0x10 | 0x20;
  };
  const std::vector<ModeCase> cases = {
      {"booklet: short edge, binding options kept, zoom only with the zoom bit",
       [](tagDRVDEVMODE* dm) { dm->wBookletMode = 1; }, 2, 3, 1, 0, 0, 60, 1, 1, 0},
      {"booklet with the zoom bit keeps the zoom",
       [](tagDRVDEVMODE* dm) {
         dm->wBookletMode = 4;
         dm->dwDMFlags |= kNupFlagZoom;
       },
       2, 3, 1, 0, 150, 60, 1, 1, 0},
      {"duplicated half-sheets turn the duplex edge, keep nothing",
       [](tagDRVDEVMODE* dm) {
         dm->wBookletMode = 2;
         dm->dmPublic.dmDuplex = 2;
       },
       2, 3, 1, 0, 0, 0, 0, 1, 0},
      {"cut and stack, short edge becomes long edge",
       [](tagDRVDEVMODE* dm) {
         dm->wBookletMode = 3;
         dm->dmPublic.dmDuplex = 3;
       },
       2, 2, 1, 0, 0, 0, 0, 1, 0},
      {"poster: simplex, no fitting, overlap and zoom kept",
       [](tagDRVDEVMODE* dm) { dm->dwDMFlags |= kNupFlagPoster | kNupFlagZoom; }, 1, 1, 0, 0, 150, 0, 0, 1, 600},
      {"zoom on one page: fits only with its bit",
       [](tagDRVDEVMODE* dm) { dm->dwDMFlags |= kNupFlagZoom; }, 1, 1, 0, 0, 150, 0, 0, 1, 0},
      {"zoom on one page with the fit bit",
       [](tagDRVDEVMODE* dm) { dm->dwDMFlags |= kNupFlagZoom | kNupFlagFitZoom; }, 1, 1, 1, 0, 150, 0, 0, 1, 0},
      {"zoom bit without a placement: one page per sheet even for 4-up",
       [](tagDRVDEVMODE* dm) {
         dm->bPagesPerSheet = 0x84;
         dm->bZoomPlacement[0] = 0;
         dm->dwDMFlags |= kNupFlagZoom;
       },
       1, 1, 0, 0, 150, 0, 0, 1, 0},
      {"paper fit: no zoom, always fitted",
       [](tagDRVDEVMODE* dm) {
         dm->dwDMFlags |= kNupFlagPaperFitSize;
         dm->bOutputPaperSize = kA4;
       },
       1, 1, 1, 0, 0, 0, 0, 1, 0},
      {"margins: zoom 100 unless the margin fit bit",
       [](tagDRVDEVMODE* dm) { dm->wNupMargin[0] = 720; }, 1, 1, 0, 0, 100, 0, 0, 1, 0},
      {"margins with the fit bit",
       [](tagDRVDEVMODE* dm) {
         dm->wNupMargin[0] = 720;
         dm->dwDMFlags |= kNupFlagFitMargins;
       },
       1, 1, 1, 0, 0, 0, 0, 1, 0},
      {"N-up keeps its borders, zoom only with the zoom bit",
       [](tagDRVDEVMODE* dm) { dm->bPagesPerSheet = 0x84; }, 4, 1, 0, 1, 0, 0, 0, 0, 0},
      {"N-up with the fit bit and the zoom bit",
       [](tagDRVDEVMODE* dm) {
         dm->bPagesPerSheet = 0x84;
         dm->dwDMFlags |= kNupFlagFitNup | kNupFlagZoom;
       },
       4, 1, 1, 1, 150, 0, 0, 0, 0},
      {"one page, nothing else: N-up off", [](tagDRVDEVMODE*) {}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Owner o;
    MakeOwner(o);
    base(o.dm.get());
    c.setup(o.dm.get());
    EXPECT_EQ(o.StartJob(), c.pages);
    if (!c.pages) {
      EXPECT_EQ(o.layout.nPagesPerSheet, -1);
      continue;
    }
    const LayoutInfo& li = o.layout.Info;
    EXPECT_EQ(o.layout.PaperSel.lDuplex, c.duplex);
    EXPECT_EQ(li.bScaleToFit, c.scaleToFit);
    EXPECT_EQ(li.bPageBorders, c.borders);
    EXPECT_EQ(li.lZoom, c.zoom);
    EXPECT_EQ(li.lCreep, c.creep);
    EXPECT_EQ(li.bCenter, c.center);
    EXPECT_EQ(li.bFitPrintable, c.fitPrintable);
    EXPECT_EQ(li.lPosterOverlapX, c.overlapX);
    // Booklet modes always fill rows first, top to bottom, left to right.
    const bool booklet = o.dm->wBookletMode != 0;
    EXPECT_EQ(li.bRowsFirst, booklet ? 1 : 0);
    EXPECT_EQ(li.bLeftToRight, booklet ? 1 : 0);
  }
}

TEST_F(PaperSelectionTest, TheSelectionRecord) {
  Owner o;
  MakeOwner(o);
  o.dm->bPagesPerSheet = 2;
  o.dm->wPaperSize = kA3;  // stale: the id decides
  o.dm->dmPublic.dmPaperLength = 2794;
  o.dm->dmPublic.dmPaperWidth = 2159;
  o.dm->dmPublic.dmDuplex = 2;
  o.dm->wPaperSource = 1;      // tray "-1": selection 1
  o.dm->wInterleaveTray = 2;   // tray "3"
  o.dm->wPaperDest = kBinStapler;
  o.StartJob();
  const tagPAPERSELINFO& psi = o.layout.PaperSel;
  EXPECT_EQ(psi.lPaperID, kLetterId);
  EXPECT_EQ(psi.lPaperIndex, kLetter);
  EXPECT_EQ(o.dm->wPaperSize, kLetter);  // written back
  EXPECT_EQ(psi.lPaperLength, 2794);
  EXPECT_EQ(psi.lPaperWidth, 2159);
  EXPECT_EQ(psi.lOrientation, 1);
  EXPECT_EQ(psi.lDuplex, 2);
  EXPECT_EQ(psi.lTraySelect, 1);
  EXPECT_EQ(psi.lSourceIndex, 1);
  EXPECT_EQ(psi.lBinSelect, 9);
  EXPECT_EQ(psi.lInterleaveSelect, 3);

  tagPAPERSELINFO unknown{};
  unknown.lSourceIndex = 4;
  SetPaperInfoToUnknown(&unknown);
  for (LONG v : {unknown.lPaperID, unknown.lPaperIndex, unknown.lPaperLength, unknown.lPaperWidth,
                 unknown.lOrientation, unknown.lDuplex, unknown.lTraySelect, unknown.lBinSelect})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(unknown.lSourceIndex, 4);
  EXPECT_EQ(unknown.lInterleaveSelect, 0);
}

TEST_F(PaperSelectionTest, PaperFitModesChooseTheSheet) {
  struct Case {
    const char* what;
    SHORT paperId;
    WORD paperIndex;
    SHORT orientation;
    DWORD fit;
    BYTE outputPaper;
    LONG sheetIndex, sheetId;  // -1: N-up off
  } cases[] = {
      {"A4 on the paper at bOutputPaperSize", kLetterId, kLetter, 1, kNupFlagPaperFitSize, kA4, kA4, kA4Id},
      {"two A4 side by side: A3", kA4Id, kA4, 1, kNupFlagPaperFitDouble, 0, kA3, kA3Id},
      {"two landscape A4: A3 as well", kA4Id, kA4, 2, kNupFlagPaperFitDouble, 0, kA3, kA3Id},
      {"no paper twice Letter's width", kLetterId, kLetter, 1, kNupFlagPaperFitDouble, 0, -1, -1},
      {"an output paper the description lacks keeps the paper", kLetterId, kLetter, 1, kNupFlagPaperFitSize, 40,
       kLetter, kLetterId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owner o;
    MakeOwner(o);
    o.dm->wBookletMode = 1;
    o.dm->dmPublic.dmPaperSize = c.paperId;
    o.dm->wPaperSize = c.paperIndex;
    o.dm->dmPublic.dmOrientation = c.orientation;
    o.dm->dwDMFlags = c.fit;
    o.dm->bOutputPaperSize = c.outputPaper;
    const LONG n = o.StartJob();
    if (c.sheetIndex < 0) {
      // The double-size paper is missing: N-up off and no booklet order.
      EXPECT_EQ(n, 0);
      EXPECT_EQ(o.layout.nPagesPerSheet, -1);
      EXPECT_EQ(o.layout.Info.dwSortWord & kSortModeMask, 0u);
      continue;
    }
    EXPECT_EQ(n, 2);
    EXPECT_EQ(o.layout.PaperSel.lPaperIndex, c.sheetIndex);
    EXPECT_EQ(o.layout.PaperSel.lPaperID, c.sheetId);
  }
  // The sheet's format is the chosen paper's: two A4 pages side by side on
  // landscape A3, whose printable area is 9721 x 6815 px.
  Owner o;
  MakeOwner(o);
  o.dm->bPagesPerSheet = 2;
  o.dm->dmPublic.dmPaperSize = kA4Id;
  o.dm->wPaperSize = kA4;
  o.dm->dwDMFlags = kNupFlagPaperFitDouble;
  ASSERT_EQ(o.StartJob(), 2);
  EXPECT_EQ(o.layout.SheetFormat.lPaperWidth, 11906);  // A3 turned
  EXPECT_EQ(o.layout.lCellWidth, 4860);
  EXPECT_EQ(o.layout.lCellHeight, 6815);
}

TEST_F(PaperSelectionTest, TheSortWordStaysForTheWholeJob) {
  // One page per sheet with a margin (so each page evaluates the paper
  // anew) into the reverse-stacking bin: the job is recorded (0x800).
  Owner o;
  MakeOwner(o);
  o.dm->wNupMargin[0] = 720;
  o.dm->wPaperDest = kBinRear;
  o.StartJob();
  ASSERT_EQ(o.layout.Info.dwSortWord, 0x800u);
  ASSERT_EQ(o.layout.Info.bScaleToFit, 0);
  // Half-way the application changes paper and the bin: the new paper is
  // laid out, but the job stays recorded.
  o.dm->dmPublic.dmPaperSize = kA4Id;
  o.dm->wPaperSize = kA4;
  o.dm->wPaperDest = kBinFace;
  o.pages = 1;
  LAYOUTOWNER lo = o.view();
  NewSubPage(&lo);
  EXPECT_EQ(o.layout.PaperSel.lPaperID, kA4Id);
  EXPECT_EQ(o.layout.Info.dwSortWord, 0x800u);
  // The job library runs the same set-up on its copy at its first page.
  Layout copy{};
  CopyLayout(&copy, &o.layout);
  EXPECT_EQ(copy.pCurSubPage, &copy.CurSubPage);
  LAYOUTOWNER spool{o.dm.get(), &copy, 0, nullptr, nullptr, nullptr};
  InitSubPages(&spool);
  EXPECT_EQ(copy.Info.dwSortWord, 0x800u);
  // The next job starts afresh.
  EXPECT_EQ(o.StartJob(), 1);
  EXPECT_EQ(o.layout.Info.dwSortWord, 0u);
}

TEST_F(PaperSelectionTest, RecordInitialisation) {
  Layout L;
  std::memset(static_cast<void*>(&L), 0x5A, sizeof L);
  InitLayout(&L, 0);
  EXPECT_EQ(L.nPagesPerSheet, 1);
  EXPECT_EQ(L.lScaleBase, 1000);
  EXPECT_EQ(L.lDefScaleX, 1000);
  EXPECT_EQ(L.lDefScaleY, 1000);
  EXPECT_EQ(L.pCurSubPage, &L.CurSubPage);
  EXPECT_EQ(L.Poster.lColumns, 0);
  EXPECT_EQ(L.Info.dwSortWord, 0u);
  EXPECT_EQ(L.dwSortWordFixed, 0u);
  InitLayout(&L, -3);
  EXPECT_EQ(L.nPagesPerSheet, -1);
  InitLayout(&L, 9);
  EXPECT_EQ(L.nPagesPerSheet, 9);
}

}  // namespace

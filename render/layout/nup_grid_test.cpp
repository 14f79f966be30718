// N-up grids on the sheet, worked out by hand from the grid table, the
// best-fit rule and the cell formula: Letter at 600 dpi has a printable
// area of 4800 x 6300 px (portrait) or 6300 x 4800 px (landscape) and a
// paper of 5100 x 6600 px.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "layout_test_fixture.h"

namespace {

using namespace layout_test;

struct GridCase {
  const char* what;
  BYTE pages;                    // bPagesPerSheet
  SHORT orientation;             // dmOrientation
  const char* pageLayout;        // the description's "PageLayout" entry
  std::function<void(tagDRVDEVMODE*)> setup;
  LONG unrotated;                // bSheetUnrotated
  LONG sheetOrientation;         // of the paper selection
  LONG rotation;                 // rotation code of the logical page
  LONG cellW, cellH;
  std::vector<POINTL> front;     // cell positions 0..n-1
  std::vector<POINTL> back;      // n..2n-1, when checked
};

class NupGridTest : public LayoutTest {};

TEST_F(NupGridTest, GridsInBothOrientations) {
  auto none = [](tagDRVDEVMODE*) {};
  const std::vector<GridCase> cases = {
      // Wide cells on a tall sheet fail the first pass: the sheet turns.
      {"2-up portrait", 2, 1, "0", none, 0, 1, 0, 3150, 4800, {{0, 0}, {3150, 0}}, {}},
      {"4-up portrait: tall cells on a tall sheet", 4, 1, "0", none, 1, 1, 0, 2400, 3150,
       {{0, 0}, {2400, 0}, {0, 3150}, {2400, 3150}}, {}},
      {"6-up portrait", 6, 1, "0", none, 0, 1, 0, 2100, 2400,
       {{0, 0}, {2100, 0}, {4200, 0}, {0, 2400}, {2100, 2400}, {4200, 2400}}, {}},
      {"9-up portrait", 9, 1, "0", none, 1, 1, 0, 1600, 2100,
       {{0, 0}, {1600, 0}, {3200, 0}, {0, 2100}, {1600, 2100}, {3200, 2100}, {0, 4200}, {1600, 4200},
        {3200, 4200}},
       {}},
      {"16-up portrait", 16, 1, "0", none, 1, 1, 0, 1200, 1575,
       {{0, 0}, {1200, 0}, {2400, 0}, {3600, 0}, {0, 1575}, {1200, 1575}, {2400, 1575}, {3600, 1575},
        {0, 3150}, {1200, 3150}, {2400, 3150}, {3600, 3150}, {0, 4725}, {1200, 4725}, {2400, 4725},
        {3600, 4725}},
       {}},
      // Landscape pages go on a portrait sheet, turned by 90 degrees; the
      // order flags turn with them: down the columns, bottom to top.
      {"2-up landscape", 2, 2, "0", none, 0, 1, 1, 3150, 4800, {{0, 0}, {3150, 0}}, {}},
      {"4-up landscape", 4, 2, "0", none, 1, 1, 1, 2400, 3150,
       {{0, 3150}, {0, 0}, {2400, 3150}, {2400, 0}}, {}},
      {"6-up landscape", 6, 2, "0", none, 0, 1, 1, 2100, 2400,
       {{0, 2400}, {0, 0}, {2100, 2400}, {2100, 0}, {4200, 2400}, {4200, 0}}, {}},
      {"9-up landscape", 9, 2, "0", none, 1, 1, 1, 1600, 2100,
       {{0, 4200}, {0, 2100}, {0, 0}, {1600, 4200}, {1600, 2100}, {1600, 0}, {3200, 4200}, {3200, 2100},
        {3200, 0}},
       {}},
      {"16-up landscape", 16, 2, "0", none, 1, 1, 1, 1200, 1575,
       {{0, 4725}, {0, 3150}, {0, 1575}, {0, 0}, {1200, 4725}, {1200, 3150}, {1200, 1575}, {1200, 0},
        {2400, 4725}, {2400, 3150}, {2400, 1575}, {2400, 0}, {3600, 4725}, {3600, 3150}, {3600, 1575},
        {3600, 0}},
       {}},
      // "PageLayout" 2: landscape stays landscape; the best fit turns the
      // sheet to portrait and stacks the two pages.
      {"2-up landscape without the turn", 2, 2, "2", none, 0, 2, 0, 4800, 3150, {{0, 0}, {0, 3150}}, {}},
      // "PageLayout" 1: only 2 and 6 pages turn the sheet.
      {"3-up portrait, fixed rule", 3, 1, "1", none, 1, 1, 0, 4800, 2100, {{0, 0}, {0, 2100}, {0, 4200}}, {}},
      {"3-up portrait, best fit", 3, 1, "0", none, 0, 1, 0, 2100, 4800, {{0, 0}, {2100, 0}, {4200, 0}}, {}},
      // Columns first, right to left, bottom to top.
      {"4-up from the bottom right", 4, 1, "0", [](tagDRVDEVMODE* dm) { dm->dwDMFlags = 0x08 | 0x10 | 0x20; }, 1,
       1, 0, 2400, 3150, {{2400, 3150}, {2400, 0}, {0, 3150}, {0, 0}}, {}},
      // Borders: 98 % of each cell, centred in it.
      {"2-up with borders", 0x82, 1, "0", none, 0, 1, 0, 3087, 4704, {{31, 48}, {3181, 48}}, {}},
      // Margins left 1 in, right 0.5 in, top 1 in, gap 0.1 in (600, 300,
      // 600, 60 px): cells (4800 - 900 - 60) / 2 by (6300 - 600 - 60) / 2.
      // Long-edge duplex puts the back cells at the right margin.
      {"4-up with margins, long edge", 4, 1, "0",
       [](tagDRVDEVMODE* dm) {
         dm->wNupMargin[0] = 720;
         dm->wNupMargin[1] = 360;
         dm->wNupMargin[2] = 720;
         dm->wNupMargin[4] = 72;
         dm->dmPublic.dmDuplex = 2;
       },
       1, 1, 0, 1920, 2820, {{600, 600}, {2580, 600}, {600, 3480}, {2580, 3480}},
       {{300, 600}, {2280, 600}, {300, 3480}, {2280, 3480}}},
      // Short edge: the back cells sit on the bottom margin (0.5 in).
      {"4-up with margins, short edge", 4, 1, "0",
       [](tagDRVDEVMODE* dm) {
         dm->wNupMargin[0] = 720;
         dm->wNupMargin[2] = 720;
         dm->wNupMargin[3] = 360;
         dm->dmPublic.dmDuplex = 3;
       },
       1, 1, 0, 2100, 2700, {{600, 600}, {2700, 600}, {600, 3300}, {2700, 3300}},
       {{600, 300}, {2700, 300}, {600, 3000}, {2700, 3000}}},
      // Margins that leave no room are not applied.
      {"4-up with impossible margins", 4, 1, "0",
       [](tagDRVDEVMODE* dm) {
         dm->wNupMargin[0] = 65535;
         dm->wNupMargin[1] = 65535;
         dm->wNupMargin[4] = 65535;
       },
       1, 1, 0, 2400, 3150, {{0, 0}, {2400, 0}, {0, 3150}, {2400, 3150}}, {}},
  };
  HANDLE printers[3] = {printer_, Install(u"Fixed", "fixed.pdd", Description("Fixed Rule", "1")),
                        Install(u"NoTurn", "noturn.pdd", Description("No Turn", "2"))};
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.what);
    Owner o;
    MakeOwner(o, printers[c.pageLayout[0] - '0']);
    o.dm->bPagesPerSheet = c.pages;
    o.dm->dmPublic.dmOrientation = c.orientation;
    c.setup(o.dm.get());
    const LONG n = static_cast<LONG>(c.front.size());
    EXPECT_EQ(o.StartJob(), n);
    o.Place(0);
    const Layout& L = o.layout;
    EXPECT_EQ(L.nPagesPerSheet, n);
    EXPECT_EQ(L.bSheetUnrotated, c.unrotated);
    EXPECT_EQ(L.PaperSel.lOrientation, c.sheetOrientation);
    EXPECT_EQ(L.lRotation, c.rotation);
    EXPECT_EQ(L.lAngle, c.rotation * 90);
    EXPECT_EQ(L.lCellWidth, c.cellW);
    EXPECT_EQ(L.lCellHeight, c.cellH);
    for (LONG k = 0; k < n; ++k) {
      EXPECT_EQ(L.aCellPos[k].x, c.front[k].x) << "front " << k;
      EXPECT_EQ(L.aCellPos[k].y, c.front[k].y) << "front " << k;
    }
    for (size_t k = 0; k < c.back.size(); ++k) {
      EXPECT_EQ(L.aCellPos[n + k].x, c.back[k].x) << "back " << k;
      EXPECT_EQ(L.aCellPos[n + k].y, c.back[k].y) << "back " << k;
    }
  }
}

TEST_F(NupGridTest, CountsWithoutAGridTurnNupOff) {
  for (BYTE pages : {BYTE{7}, BYTE{11}, BYTE{13}, BYTE{40}}) {
    SCOPED_TRACE(pages);
    Owner o;
    MakeOwner(o);
    o.dm->bPagesPerSheet = pages;
    o.StartJob();
    EXPECT_EQ(o.layout.nPagesPerSheet, -1);
    EXPECT_FALSE(IsNupOn(&o.layout));
  }
}

TEST_F(NupGridTest, RowsAndColumnsTable) {
  // pages -> rows x columns on a portrait sheet; exchanged otherwise.
  const LONG table[17][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {2, 2}, {5, 1}, {3, 2}, {0, 0}, {4, 2},
                             {3, 3}, {5, 2}, {0, 0}, {4, 3}, {0, 0}, {0, 0}, {5, 3}, {4, 4}};
  for (LONG n = -1; n <= 17; ++n) {
    LONG rows = 9, cols = 9;
    const bool in = n >= 0 && n <= 16;
    const LONG want = in && table[n][0] ? n : -1;
    EXPECT_EQ(GetRowsAndColsPerSheet(nullptr, n, 1, &rows, &cols), want) << n;
    EXPECT_EQ(rows, in ? table[n][0] : 0) << n;
    EXPECT_EQ(cols, in ? table[n][1] : 0) << n;
    GetRowsAndColsPerSheet(nullptr, n, 2, &rows, &cols);
    EXPECT_EQ(cols, in ? table[n][0] : 0) << n;
  }
}

}  // namespace

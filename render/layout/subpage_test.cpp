// Placing logical pages: zoom placement on one page per sheet and in N-up
// cells, the page origin, rotation codes, sub-page cycles of duplex and
// booklet sheets, the scaling helpers and the clip to the logical page.
#include <gtest/gtest.h>

#include <functional>

#include "layout_test_fixture.h"

namespace {

using namespace layout_test;

class SubPageTest : public LayoutTest {
 protected:
  // One page per sheet on Letter with a zoom and a placement.
  void Zoom(Owner& o, WORD zoom, BYTE placement, DWORD flags = 0) {
    MakeOwner(o);
    o.dm->dwDMFlags = kNupFlagZoom | flags;
    o.dm->wZoomPercent = zoom;
    o.dm->bZoomPlacement[0] = placement;
    ASSERT_EQ(o.StartJob(), 1);
    o.Place(0);
  }
};

struct ZoomCase {
  const char* what;
  WORD zoom;
  BYTE placement;
  POINTL printOrg;   // printable origin after placement
  POINTL first;      // the window's first offsets (page units)
  POINTL second;     // the window's second steps (page units)
  POINTL fitOff;     // offset of the fitted area
};

TEST_F(SubPageTest, ZoomPlacementOnOnePagePerSheet) {
  // The printable area (4800 x 6300 px) fills the cell at scale 1000.  A
  // page larger than the area shows the placed part of it; a smaller one
  // moves inside the area.
  const ZoomCase cases[] = {
      // Twice the area: the window starts half the excess (4800 px, 2400
      // page units) into the page.
      {"200 % centred", 200, 5, {0, 0}, {1200, 1575}, {2400, 3150}, {-2400, -3150}},
      {"200 % top left", 200, 1, {0, 0}, {0, 0}, {2400, 3150}, {0, 0}},
      {"200 % bottom right", 200, 9, {0, 0}, {2400, 3150}, {2400, 3150}, {-4800, -6300}},
      // Half the area: moved by the whole or half the room left.
      {"50 % bottom right", 50, 9, {2400, 3150}, {0, 0}, {4800, 6300}, {2400, 3150}},
      {"50 % centred", 50, 5, {1200, 1575}, {0, 0}, {7200, 9450}, {1200, 1575}},
      {"50 % top left", 50, 1, {0, 0}, {0, 0}, {9600, 12600}, {0, 0}},
      // A placement byte of a raw devmode beyond 9 is taken as 1.
      {"50 % placement 12", 50, 12, {0, 0}, {0, 0}, {9600, 12600}, {0, 0}},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.what);
    Owner o;
    Zoom(o, c.zoom, c.placement);
    const Layout& L = o.layout;
    EXPECT_EQ(L.lScaleBase, 100);
    EXPECT_EQ(L.CurSubPage.lScaleX, c.zoom);
    EXPECT_EQ(L.CurSubPage.lScaleY, c.zoom);
    EXPECT_EQ(L.CurSubPage.lPrintOrgX, c.printOrg.x);
    EXPECT_EQ(L.CurSubPage.lPrintOrgY, c.printOrg.y);
    EXPECT_EQ(L.Poster.lFirstX, c.first.x);
    EXPECT_EQ(L.Poster.lFirstY, c.first.y);
    EXPECT_EQ(L.Poster.lSecondStepX, c.second.x);
    EXPECT_EQ(L.Poster.lSecondStepY, c.second.y);
    // A tile shows the area at the zoom: 4800 x 100 / zoom page units.
    EXPECT_EQ(L.Poster.lStepX, 4800 * 100 / c.zoom);
    EXPECT_EQ(L.CurSubPage.lFitOffX, c.fitOff.x);
    EXPECT_EQ(L.CurSubPage.lFitOffY, c.fitOff.y);
    // A one-tile window: the tile offset is its origin and the page
    // origin moves back by it; no tile stays current.
    EXPECT_EQ(L.Poster.lColumns, 1);
    EXPECT_EQ(L.Poster.lCurColumn, 0);
    EXPECT_EQ(L.lTileOffX, c.first.x);
    EXPECT_EQ(L.lTileOffY, c.first.y);
    EXPECT_EQ(L.lOriginX, -c.first.x);
    EXPECT_EQ(L.lOriginY, -c.first.y);
  }
}

TEST_F(SubPageTest, PageOriginWithTranslationAndScaling) {
  Owner o;
  Zoom(o, 200, 5, kNupFlagTranslation | kNupFlagScaling);
  // Origin = printable origin (0, 0) less the window origin scaled by 2.
  EXPECT_EQ(o.layout.lOriginX, -2400);
  EXPECT_EQ(o.layout.lOriginY, -3150);

  // Landscape pages on a portrait sheet: (printable y + cell length,
  // printable x).
  Owner l;
  MakeOwner(l);
  l.dm->bPagesPerSheet = 4;
  l.dm->dmPublic.dmOrientation = 2;
  l.dm->dwDMFlags = kNupFlagTranslation;
  l.StartJob();
  l.Place(0);
  const SubPage& s = l.layout.CurSubPage;
  EXPECT_EQ(l.layout.lOriginX, s.lPrintOrgY + l.layout.lCellHeight);
  EXPECT_EQ(l.layout.lOriginY, s.lPrintOrgX);
}

TEST_F(SubPageTest, LargeZoomOnA3At1200DpiDoesNotOverflow) {
  // A3's printable width at 1200 dpi is 13631 px; at 400 % the page needs
  // 54524 px, and a x 1000 x z alone is 5.45e9.  Centred, the window starts
  // (54524 - 13631) x 100 / 400 / 2 page units in.
  Owner o;
  MakeOwner(o);
  o.dm->dmPublic.dmPaperSize = kA3Id;
  o.dm->wPaperSize = kA3;
  o.dm->wResolution = 1;
  o.dm->dmPublic.dmPrintQuality = 1200;
  o.dm->dmPublic.dmYResolution = 1200;
  o.dm->dwDMFlags = kNupFlagZoom;
  o.dm->wZoomPercent = 400;
  o.dm->bZoomPlacement[0] = 5;
  ASSERT_EQ(o.StartJob(), 1);
  o.Place(0);
  EXPECT_EQ(o.layout.lCellWidth, 13631);
  EXPECT_EQ(o.layout.lCellHeight, 19443);
  EXPECT_EQ(o.layout.Poster.lFirstX, 5111);
  EXPECT_EQ(o.layout.Poster.lFirstY, 7291);
  EXPECT_EQ(o.layout.Poster.lStepX, 3407);  // 13631 x 100 / 400
}

TEST_F(SubPageTest, ZoomInsideAnNupCell) {
  // 4-up, 50 %: the paper (5100 x 6600) fits the 2400 x 3150 cell at 470,
  // so the printable area is 2256 x 2961 at (72, 94); 50 % of the page is
  // then a little larger than that area and the centred window starts 144
  // and 189 page units in.
  Owner o;
  MakeOwner(o);
  o.dm->bPagesPerSheet = 4;
  o.dm->dwDMFlags = kNupFlagZoom;
  o.dm->wZoomPercent = 50;
  o.dm->bZoomPlacement[0] = 5;
  ASSERT_EQ(o.StartJob(), 4);
  o.Place(0);
  EXPECT_EQ(o.layout.CurSubPage.lPrintOrgX, 72);
  EXPECT_EQ(o.layout.CurSubPage.lPrintOrgY, 94);
  EXPECT_EQ(o.layout.Poster.lFirstX, 144);
  EXPECT_EQ(o.layout.Poster.lFirstY, 189);
  EXPECT_EQ(o.layout.CurSubPage.lScaleX, 50);
}

TEST_F(SubPageTest, FittingWithoutZoomIsUniform) {
  // 4-up: the paper 5100 x 6600 into 2400 x 3150 is limited by the width:
  // 2400 x 1000 / 5100 = 470 on both axes; page 3 sits in the last cell.
  Owner o;
  MakeOwner(o);
  o.dm->bPagesPerSheet = 4;
  o.StartJob();
  o.Place(3);
  const SubPage& s = o.layout.CurSubPage;
  EXPECT_EQ(s.lScaleX, 470);
  EXPECT_EQ(s.lScaleY, 470);
  EXPECT_EQ(s.lPrintWidth, 2256);
  EXPECT_EQ(s.lPrintLength, 2961);
  EXPECT_EQ(s.lPaperWidth, 2397);
  EXPECT_EQ(s.lPaperLength, 3102);
  EXPECT_EQ(s.lPaperOrgX, 2400 + 1);
  EXPECT_EQ(s.lPaperOrgY, 3150 + 24);
  EXPECT_EQ(s.lPrintOrgX, 2400 + 72);
  EXPECT_EQ(s.lPrintOrgY, 3150 + 94);
  EXPECT_EQ(o.layout.lPosX, 2400);
  EXPECT_EQ(o.layout.lScaleBase, 1000);
}

TEST_F(SubPageTest, RotationCodes) {
  struct Case {
    LONG sheet, page, code;
  } cases[] = {{1, 1, 0}, {2, 2, 0}, {1, 2, 1}, {2, 1, 3}};
  for (const Case& c : cases) {
    Layout L{};
    L.PaperSel.lOrientation = c.sheet;
    SetTransformation(&L, c.page);
    EXPECT_EQ(L.lRotation, c.code) << c.sheet << c.page;
    EXPECT_EQ(L.lAngle, c.code * 90);
  }
}

TEST_F(SubPageTest, SubPageCycleOfSimplexAndDuplexSheets) {
  struct Case {
    LONG perSheet, duplex, page, want;
  } cases[] = {
      {4, 2, 5, 5}, {4, 1, 5, 1}, {4, 3, 9, 1}, {2, 3, 7, 3}, {1, 1, 6, 0}, {0, 1, 6, 0},
  };
  for (const Case& c : cases) {
    Owner o;
    o.layout.nPagesPerSheet = c.perSheet;
    o.layout.PaperSel.lDuplex = c.duplex;
    LAYOUTOWNER lo = o.view();
    EXPECT_EQ(GetSubPage(&lo, c.page), c.want) << c.perSheet << " " << c.duplex << " " << c.page;
  }
  // With N-up off the devmode's duplex counts.
  Owner o;
  o.layout.nPagesPerSheet = -1;
  o.dm->dmPublic.dmDuplex = 2;
  LAYOUTOWNER lo = o.view();
  EXPECT_EQ(GetSubPage(&lo, 3), 1);
}

TEST_F(SubPageTest, BookletSheetsAndSidesForOneToNinePages) {
  // A booklet is 2-up, short-edge duplex: four pages to a sheet in the
  // order they are recorded, two cells per side, front then back.  The
  // sheet is landscape Letter, cells 3150 wide.
  for (DWORD pages = 1; pages <= 9; ++pages) {
    SCOPED_TRACE(pages);
    Owner o;
    MakeOwner(o);
    o.dm->wBookletMode = 1;
    ASSERT_EQ(o.StartJob(), 2);
    DWORD sheets = 0, sides = 0;
    for (DWORD p = 0; p < pages; ++p) {
      o.Place(p);
      LAYOUTOWNER lo = o.view();
      const LONG k = GetSubPage(&lo, static_cast<LONG>(p));
      EXPECT_EQ(k, static_cast<LONG>(p % 4));
      EXPECT_EQ(o.layout.lPosX, (p % 2) * 3150);
      if (k == 0) ++sheets;
      if (k % 2 == 0) ++sides;
    }
    EXPECT_EQ(sheets, (pages + 3) / 4);
    EXPECT_EQ(sides, (pages + 1) / 2);
    EXPECT_EQ(o.layout.PaperSel.lDuplex, 3);
  }
}

TEST_F(SubPageTest, ScalingHelpersNeedNupAndTheScalingFlag) {
  Owner o;
  MakeOwner(o);
  o.dm->bPagesPerSheet = 4;
  o.StartJob();
  o.Place(0);
  LAYOUTOWNER lo = o.view();
  // Without kNupFlagScaling every helper answers its input.
  EXPECT_EQ(ScaleNupWd(&lo, 1000), 1000);
  EXPECT_EQ(ScaleNupHt(&lo, 1000), 1000);
  EXPECT_EQ(CalScaledWd(&lo, 3, 1000), 1000);
  EXPECT_EQ(ScaleNupPosX(&lo, 1000, 1), 1000);
  EXPECT_EQ(ScaleNupPosY(&lo, 1000, 2), 1000);
  o.dm->dwDMFlags = kNupFlagScaling;
  EXPECT_EQ(ScaleNupWd(&lo, 1000), 470);
  EXPECT_EQ(ScaleNupHt(&lo, 1000), 470);
  // (3 + 1000) x 0.47 - 3 x 0.47, each truncated: 471 - 1.
  EXPECT_EQ(CalScaledWd(&lo, 3, 1000), 470);
  EXPECT_EQ(CalScaledHt(&lo, 3, 3), 1);
  EXPECT_EQ(ScaleNupPosX(&lo, 1000, 1), -470 + o.layout.lOriginX);
  EXPECT_EQ(ScaleNupPosY(&lo, 1000, 2), -470 + o.layout.lOriginY);
  EXPECT_EQ(ScaleNupPosY(&lo, 1000, 0), 470 + o.layout.lOriginY);
  // Large values do not wrap.
  EXPECT_EQ(ScaleNupWd(&lo, 2000000000), 940000000);
  // N-up off: unchanged again.
  o.layout.nPagesPerSheet = -1;
  EXPECT_EQ(ScaleNupWd(&lo, 1000), 1000);
}

TEST_F(SubPageTest, IntersectionOfRectangles) {
  struct Case {
    RECTL a, b, want;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}},  // touching edges: zero width, not zeros
      {{0, 0, 10, 10}, {11, 0, 20, 10}, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {0, -5, 10, -1}, {0, 0, 0, 0}},
      {{2, 2, 3, 3}, {0, 0, 10, 10}, {2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    RECTL out{9, 9, 9, 9};
    ISectRect(&out, &c.a, &c.b);
    EXPECT_EQ(out.left, c.want.left);
    EXPECT_EQ(out.top, c.want.top);
    EXPECT_EQ(out.right, c.want.right);
    EXPECT_EQ(out.bottom, c.want.bottom);
  }
  RECTL out{9, 9, 9, 9};
  ISectRect(&out, nullptr, &out);
  EXPECT_EQ(out.left, 9);
}

TEST_F(SubPageTest, ClipToTheLogicalPage) {
  // A logical page of 2000 x 3000 px (scaled 1000 x 1500 at 500) on a
  // device whose printable area is 4800 x 6300: the clip is the page,
  // moved by the tile offset.
  Owner o;
  o.layout.nPagesPerSheet = 4;
  o.layout.PaperSel.lOrientation = 1;
  o.dm->dmPublic.dmOrientation = 1;
  o.layout.lScaleBase = 1000;
  o.layout.CurSubPage.lScaleX = o.layout.CurSubPage.lScaleY = 500;
  o.layout.CurSubPage.lPrintWidth = 1000;
  o.layout.CurSubPage.lPrintLength = 1500;
  o.layout.lTileOffX = 100;
  o.layout.lTileOffY = 50;
  o.device.lPrintWidthPx = 4800;
  o.device.lPrintLengthPx = 6300;
  LAYOUTOWNER lo = o.view();
  RECTL out{};
  ASSERT_TRUE(AdjustClippingForNUP(&lo, &out, nullptr));
  EXPECT_EQ(out.left, 100);
  EXPECT_EQ(out.top, 50);
  EXPECT_EQ(out.right, 2100);
  EXPECT_EQ(out.bottom, 3050);
  const RECTL in{1500, 2000, 9000, 9000};
  ASSERT_TRUE(AdjustClippingForNUP(&lo, &out, &in));
  EXPECT_EQ(out.left, 1500);
  EXPECT_EQ(out.top, 2000);
  EXPECT_EQ(out.right, 2100);
  EXPECT_EQ(out.bottom, 3050);
  // Centring drops the tile offset.
  o.layout.Info.bCenter = 1;
  ASSERT_TRUE(AdjustClippingForNUP(&lo, &out, nullptr));
  EXPECT_EQ(out.left, 0);
  EXPECT_EQ(out.right, 2000);
  // A page as large as the device needs no clip; nor does N-up off.
  o.layout.CurSubPage.lPrintWidth = 2400;
  o.layout.CurSubPage.lPrintLength = 3150;
  EXPECT_FALSE(AdjustClippingForNUP(&lo, &out, nullptr));
  o.layout.nPagesPerSheet = -1;
  EXPECT_FALSE(AdjustClippingForNUP(&lo, &out, nullptr));
}

}  // namespace

// Poster grids and their walk, the zoom fit with overlaps, limits on
// hostile settings, and the frame round N-up sub-pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout_test_fixture.h"
#include "pxldump/decoder.h"
#include "render/pxl_operators.h"

// The deliverables supply these writer variants; the tests take the
// graphics library's behaviour.
void PCLSelectMedia(PXLWRITER* /*ctx*/, tagPAPERSELINFO* /*media*/) {}
BOOL PCLSetColorSpace(PXLWRITER* ctx, BYTE space) {
  if (ctx->bColorSpace == space) return TRUE;
  return PCL6_WriteColorSpace(ctx, space);
}

namespace {

using namespace layout_test;

class PosterTest : public LayoutTest {
 protected:
  // A poster of Letter at 600 dpi: one sheet's printable area (4800 x
  // 6300 px) per tile.
  void Poster(Owner& o, WORD zoom, SHORT overlapX = 0, SHORT overlapY = 0, DWORD selections = 0) {
    MakeOwner(o);
    o.dm->dwDMFlags = kNupFlagPoster | kNupFlagZoom;
    o.dm->bZoomPlacement[0] = 1;
    o.dm->wZoomPercent = zoom;
    o.dm->wPosterHorzOverlap = static_cast<WORD>(overlapX);
    o.dm->wPosterVertOverlap = static_cast<WORD>(overlapY);
    o.dm->dwPosterTileSelections = selections;
    ASSERT_EQ(o.StartJob(), 1);
    o.Place(0);
  }
  // The band origins of the walk, as the banding calls ask for them.
  static std::vector<POINTL> Walk(Owner& o) {
    std::vector<POINTL> out;
    LAYOUTOWNER lo = o.view();
    ResetPosterPage(&o.layout.Poster);
    for (int guard = 0; guard < 100; ++guard) {
      GetNextPosterPage(&o.layout, &o.layout.Poster);
      POINTL p{};
      GetPosterCoordinates(&lo, &p);
      out.push_back(p);
      if (p.x == -1 && p.y == -1) break;
    }
    return out;
  }
};

void ExpectOrigins(const std::vector<POINTL>& got, const std::vector<POINTL>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << i;
    EXPECT_EQ(got[i].y, want[i].y) << i;
  }
}

TEST_F(PosterTest, TwiceTheSizeIsTwoByTwoSheets) {
  Owner o;
  Poster(o, 200);
  const PosterSettings& ps = o.layout.Poster;
  EXPECT_EQ(ps.lColumns, 2);
  EXPECT_EQ(ps.lRows, 2);
  // A tile shows 4800 x 100 / 200 = 2400 page units across, 3150 down.
  EXPECT_EQ(ps.lSecondStepX, 2400);
  EXPECT_EQ(ps.lStepX, 2400);
  EXPECT_EQ(ps.lSecondStepY, 3150);
  EXPECT_EQ(ps.lStepY, 3150);
  EXPECT_EQ(ps.lCenterOffX, 0);
  EXPECT_EQ(o.layout.lScaleBase, 100);
  EXPECT_EQ(o.layout.CurSubPage.lScaleX, 200);
  EXPECT_EQ(ps.lCurColumn, 0);  // no tile current until banding starts
  // The poster options survive in the layout; N-up never records the job.
  EXPECT_EQ(o.layout.Info.lZoom, 200);
  EXPECT_EQ(o.layout.Info.bScaleToFit, 0);
  EXPECT_EQ(o.layout.Info.dwSortWord, 0u);
  EXPECT_EQ(o.layout.PaperSel.lDuplex, 1);
  ExpectOrigins(Walk(o), {{0, 0}, {2400, 0}, {0, 3150}, {2400, 3150}, {-1, -1}});
}

TEST_F(PosterTest, SelectionsPrintOnlyTheirTiles) {
  Owner o;
  Poster(o, 200, 0, 0, 9);  // tiles 0 and 3
  ExpectOrigins(Walk(o), {{0, 0}, {2400, 3150}, {-1, -1}});
  // Selections that name no tile of the grid print every tile.
  Owner p;
  Poster(p, 200, 0, 0, 0x10);
  EXPECT_EQ(p.layout.Info.dwTileSelections, 0u);
  EXPECT_EQ(Walk(p).size(), 5u);
}

TEST_F(PosterTest, OverlapThatNeedsAnotherColumnShrinksTheZoom) {
  // 200 % with a 1-inch (600 px) overlap: 9600 px of page plus one overlap
  // needs a third column, so the zoom shrinks until two columns hold the
  // page and the overlap: (2 x 4800 - 600) x 100 / 4800 = 187 %.  At 187 %
  // the page is 8976 x 11781 px; with one overlap per axis 9576 x 12381,
  // which two tiles hold with 12 and 109 px to spare on each side.
  Owner o;
  Poster(o, 200, 720, 720);
  const PosterSettings& ps = o.layout.Poster;
  EXPECT_EQ(o.layout.CurSubPage.lScaleX, 187);
  EXPECT_EQ(ps.lColumns, 2);
  EXPECT_EQ(ps.lRows, 2);
  EXPECT_EQ(ps.lCenterOffX, 12);
  EXPECT_EQ(ps.lCenterOffY, 109);
  // The overlap is 600 x 100 / 187 = 320 page units; a tile shows 2566
  // (3368) of them.
  EXPECT_EQ(ps.lSecondStepX, 2560 - 320);
  EXPECT_EQ(ps.lStepX, 2566 - 320);
  EXPECT_EQ(ps.lSecondStepY, 3310 - 320);
  EXPECT_EQ(ps.lStepY, 3368 - 320);
  const std::vector<POINTL> walk = Walk(o);
  ExpectOrigins(walk, {{0, 0}, {2240, 0}, {0, 2990}, {2240, 2990}, {-1, -1}});
  // The last column and row reach the far edges of the page (4800 x 6300
  // page px): nothing of the page is lost.
  EXPECT_GE(walk[3].x + 4800 * 100 / 187, 4800);
  EXPECT_GE(walk[3].y + 6300 * 100 / 187, 6300);
}

TEST_F(PosterTest, ZoomBeyondTheGridLimitIsReduced) {
  Owner o;
  Poster(o, 65535);
  EXPECT_EQ(o.layout.Poster.lColumns, kMaxPosterTilesPerAxis);
  EXPECT_EQ(o.layout.Poster.lRows, kMaxPosterTilesPerAxis);
  EXPECT_EQ(o.layout.CurSubPage.lScaleX, 6400);
}

TEST_F(PosterTest, TilesPastTheSelectionBits) {
  // Tile 39 of an 8 x 8 grid is current: without selections tile 40 comes
  // next; with selections, tiles from 32 on are never selected.
  Layout L{};
  L.Poster.lColumns = 8;
  L.Poster.lRows = 8;
  auto next = [&](DWORD selections) {
    L.Info.dwTileSelections = selections;
    L.Poster.lCurColumn = 8;
    L.Poster.lCurRow = 5;
    GetNextPosterPage(&L, &L.Poster);
    return POINTL{L.Poster.lCurColumn, L.Poster.lCurRow};
  };
  EXPECT_EQ(next(0).x, 1);
  EXPECT_EQ(next(0).y, 6);
  EXPECT_EQ(next(0x80000000u).y, 9);  // the walk is over
  // No grid: over at once.
  L.Poster.lColumns = 0;
  ResetPosterPage(&L.Poster);
  GetNextPosterPage(&L, &L.Poster);
  EXPECT_GT(L.Poster.lCurRow, L.Poster.lRows);
}

TEST_F(PosterTest, HostileSettingsNeverDivideByZero) {
  // Every combination runs the whole placement; the sanitizers watch the
  // arithmetic.  Afterwards the scales are usable divisors and the grid is
  // bounded.
  const WORD zooms[] = {0, 1, 100, 400, 65535};
  const SHORT overlaps[] = {-32768, -1, 0, 720, 32767};
  const WORD margins[] = {0, 720, 65535};
  const SHORT resolutions[] = {600, 0, -4};
  const DWORD modes[] = {kNupFlagPoster | kNupFlagZoom, kNupFlagZoom, 0};
  for (DWORD mode : modes)
    for (WORD zoom : zooms)
      for (SHORT overlap : overlaps)
        for (WORD margin : margins)
          for (SHORT res : resolutions) {
            SCOPED_TRACE(::testing::Message() << mode << " " << zoom << " " << overlap << " " << margin << " " << res);
            Owner o;
            MakeOwner(o);
            o.dm->dwDMFlags = mode | kNupFlagScaling | kNupFlagTranslation;
            o.dm->wZoomPercent = zoom;
            o.dm->bZoomPlacement[0] = static_cast<BYTE>(zoom % 11);
            o.dm->bZoomPlacement[1] = 200;
            o.dm->wPosterHorzOverlap = o.dm->wPosterVertOverlap = static_cast<WORD>(overlap);
            for (WORD& m : o.dm->wNupMargin) m = margin;
            o.dm->wCreepValue = static_cast<WORD>(overlap);
            o.dm->dmPublic.dmPrintQuality = o.dm->dmPublic.dmYResolution = res;
            o.dm->bPagesPerSheet = static_cast<BYTE>(mode ? 1 : 0x90);
            o.dm->dmPublic.dmDuplex = 3;
            o.StartJob();
            for (DWORD page = 0; page < 3; ++page) {
              o.Place(page);
              LAYOUTOWNER lo = o.view();
              NewSubPage(&lo);
              EXPECT_GE(o.layout.CurSubPage.lScaleX, 1);
              EXPECT_GE(o.layout.CurSubPage.lScaleY, 1);
              EXPECT_LE(o.layout.Poster.lColumns, kMaxPosterTilesPerAxis + 1);
              EXPECT_LE(o.layout.Poster.lRows, kMaxPosterTilesPerAxis + 1);
              RECTL r{};
              AdjustClippingForNUP(&lo, &r, nullptr);
              ScaleNupPosX(&lo, 1000000, 1);
            }
          }
}

// ---- The frame round a sub-page ----

class FrameTest : public PosterTest {
 protected:
  // 2-up with borders; the first page placed and started.
  void Frame(Owner& o, SHORT orientation = 1) {
    MakeOwner(o);
    o.dm->bPagesPerSheet = 0x82;
    o.dm->dmPublic.dmOrientation = orientation;
    ASSERT_EQ(o.StartJob(), 2);
    o.Place(0);
    o.writer = &ctx_;
    o.pageState = kPageStateStarted;
  }
  std::vector<std::string> Ops() {
    pxldump::Stream s = pxldump::Decode(bytes_, {.fragment = true});
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    std::vector<std::string> out;
    for (const pxldump::Operator& op : s.operators) out.push_back(pxldump::FormatOperator(op));
    return out;
  }
  void SetUp() override {
    PosterTest::SetUp();
    PCL6_InitWriter(&ctx_, cmd_, &Sink, this);
    PCL6InitializePageGS(&ctx_);
  }
  static BOOL Sink(void* owner, const BYTE* data, LONG length) {
    auto* self = static_cast<FrameTest*>(owner);
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return TRUE;
  }

  BYTE cmd_[kPxlCmdBufSize] = {};
  PXLWRITER ctx_{};
  std::vector<uint8_t> bytes_;
};

bool Has(const std::vector<std::string>& ops, const std::string& text) {
  for (const std::string& op : ops)
    if (op.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(FrameTest, FrameAndShadowOncePerPage) {
  // The cell is 3087 x 4704 at (31, 48); the paper fits it at 605, so it
  // is 3085 x 3993 at (32, 403) and its printable area starts at (122,
  // 494).  The paper with a shadow of a quarter of its 2 % border (15 and
  // 20 px) is drawn around it, relative to the printable origin, with the
  // sub-page scale undone.
  Owner o;
  Frame(o);
  ASSERT_EQ(o.layout.CurSubPage.lScaleX, 605);
  LAYOUTOWNER lo = o.view();
  OutlineSubPage(&lo);
  EXPECT_TRUE(o.pageState & kPageStateFrameDrawn);
  const std::vector<std::string> ops = Ops();
  std::vector<std::string> rects;
  for (const std::string& op : ops)
    if (op.rfind("Rectangle", 0) == 0) rects.push_back(op);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_NE(rects[0].find("(-105,-111,3010,3923)"), std::string::npos) << rects[0];
  EXPECT_NE(rects[1].find("(3010,-96,3025,3938)"), std::string::npos) << rects[1];
  EXPECT_NE(rects[2].find("(-90,3923,3025,3938)"), std::string::npos) << rects[2];
  EXPECT_TRUE(Has(ops, "SetROP"));
  EXPECT_TRUE(Has(ops, "SetPenWidth"));
  EXPECT_FALSE(Has(ops, "SetPageRotation"));
  size_t scales = 0;
  for (const std::string& op : ops) scales += op.rfind("SetPageScale", 0) == 0;
  EXPECT_EQ(scales, 4u);

  // Once per page: a second call writes nothing.
  bytes_.clear();
  OutlineSubPage(&lo);
  EXPECT_TRUE(bytes_.empty());
  // The next page clears the mark; an unstarted page gets no frame.
  o.pageState = 0;
  o.Place(1);
  OutlineSubPage(&lo);
  EXPECT_TRUE(bytes_.empty());
}

TEST_F(FrameTest, NoBordersNoFrameAndTurnedPagesRotate) {
  Owner o;
  Frame(o);
  o.layout.Info.bPageBorders = 0;
  LAYOUTOWNER lo = o.view();
  OutlineSubPage(&lo);
  EXPECT_TRUE(bytes_.empty());

  Owner l;
  Frame(l, 2);  // landscape pages on a portrait sheet
  LAYOUTOWNER ll = l.view();
  OutlineSubPage(&ll);
  const std::vector<std::string> ops = Ops();
  ASSERT_FALSE(ops.empty());
  EXPECT_TRUE(Has(ops, "SetPageRotation PageAngle=sint16(-90)"));
  EXPECT_TRUE(Has(ops, "SetPageRotation PageAngle=sint16(90)"));
  // The turned frame: the y start becomes -(y start) - h'.
  EXPECT_TRUE(Has(ops, "Rectangle BoundingBox=sint16_box(-105,-3923,3010,111)"));
}

}  // namespace

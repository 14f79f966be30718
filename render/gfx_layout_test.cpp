// Page layout on the device record: poster tiles through the engine's
// banding as the job library sees them, the frame round N-up sub-pages in
// the output, and the routing of a reordered job.
#include <algorithm>
#include <string>

#include "gfx_test_fixture.h"
#include "pxldump/decoder.h"
#include "render/job_channel.h"

namespace {

using gfxtest::GfxTest;
using orq_test::Spl;
using orq_test::SplEvent;

class GfxLayoutTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    printer_ = &Install(gfxtest::kQuire30);
  }
  // A device record for the stored defaults changed by `change`.
  template <typename F>
  Device EnableWith(F change) {
    devmode_ = StoredDevmode(*printer_);
    change(gfxtest::AsDevmode(devmode_));
    return Enable(*printer_, devmode_.data());
  }
  size_t Count(SplEvent::Kind kind, BYTE type = 0) const {
    return static_cast<size_t>(std::count_if(Spl().events.begin(), Spl().events.end(), [&](const SplEvent& e) {
      return e.kind == kind && (kind != SplEvent::kRecord || e.type == type);
    }));
  }

  gfxtest::Printer* printer_ = nullptr;
  std::vector<BYTE> devmode_;
};

TEST_F(GfxLayoutTest, EachPosterTileIsOnePageForTheJobLibrary) {
  // 200 % on one sheet: a 2 x 2 poster, each tile a band of the page.
  Device d = EnableWith([](tagDRVDEVMODE* dm) {
    dm->dwDMFlags |= kNupFlagPoster | kNupFlagZoom;
    dm->wZoomPercent = 200;
    dm->bZoomPlacement[0] = 1;
  });
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  ASSERT_TRUE(DrvStartPage(&d.so));
  const PosterSettings& ps = d.pdev->Layout.Poster;
  ASSERT_EQ(ps.lColumns, 2);
  ASSERT_EQ(ps.lRows, 2);
  const LONG stepX = ps.lSecondStepX, stepY = ps.lSecondStepY;
  orq_test::ResetSpl();

  std::vector<POINTL> bands;
  POINTL band{7, 7};
  ASSERT_TRUE(DrvStartBanding(&d.so, &band));
  while (band.x != -1 || band.y != -1) {
    bands.push_back(band);
    ASSERT_LE(bands.size(), 4u);
    ASSERT_TRUE(DrvNextBand(&d.so, &band));
  }
  ASSERT_EQ(bands.size(), 4u);
  const POINTL want[] = {{0, 0}, {stepX, 0}, {0, stepY}, {stepX, stepY}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bands[i].x, want[i].x) << i;
    EXPECT_EQ(bands[i].y, want[i].y) << i;
  }
  // One page end per tile, one start for each tile after the first (the
  // first was started by DrvStartPage), and no "EndPage" record.
  EXPECT_EQ(Count(SplEvent::kEndPage), 4u);
  EXPECT_EQ(Count(SplEvent::kRecord, SPLPKT_STARTPAGE), 3u);
  EXPECT_EQ(Count(SplEvent::kRecord, SPLPKT_ENDPAGE), 0u);
  EXPECT_EQ(Spl().Trace(), "1 2 E 1 2 32 1 2 E 1 2 32 1 2 E 1 2 32 1 2 E");
  // The walk is over and the grid cleared; a further band call ends
  // nothing more.
  EXPECT_EQ(ps.lColumns, 0);
  orq_test::ResetSpl();
  ASSERT_TRUE(DrvNextBand(&d.so, &band));
  EXPECT_EQ(band.x, -1);
  EXPECT_EQ(Count(SplEvent::kRecord, SPLPKT_STARTPAGE), 0u);
  EXPECT_EQ(Count(SplEvent::kRecord, SPLPKT_ENDPAGE), 0u);
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
}

TEST_F(GfxLayoutTest, SelectedTilesOnly) {
  Device d = EnableWith([](tagDRVDEVMODE* dm) {
    dm->dwDMFlags |= kNupFlagPoster | kNupFlagZoom;
    dm->wZoomPercent = 200;
    dm->bZoomPlacement[0] = 1;
    dm->dwPosterTileSelections = 0x9;  // tiles 0 and 3
  });
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartPage(&d.so));
  orq_test::ResetSpl();
  POINTL band{};
  ASSERT_TRUE(DrvStartBanding(&d.so, &band));
  EXPECT_EQ(band.x, 0);
  ASSERT_TRUE(DrvNextBand(&d.so, &band));
  EXPECT_GT(band.x, 0);
  EXPECT_GT(band.y, 0);
  ASSERT_TRUE(DrvNextBand(&d.so, &band));
  EXPECT_EQ(band.x, -1);
  EXPECT_EQ(Spl().Trace(), "1 2 E 1 2 32 1 2 E");
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
}

TEST_F(GfxLayoutTest, FrameRoundEachBorderedSubPage) {
  // 2-up with borders: each page end draws the sub-page's frame and
  // shadow (three rectangles) into the page data, once.
  Device d = EnableWith([](tagDRVDEVMODE* dm) { dm->bPagesPerSheet = 0x82; });
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(DrvStartPage(&d.so));
    EXPECT_EQ(d.pdev->Layout.lPosX, page == 0 ? d.pdev->Layout.aCellPos[0].x : d.pdev->Layout.aCellPos[1].x);
    ASSERT_TRUE(DrvSendPage(&d.so));
  }
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
  std::vector<BYTE> out = Output(*printer_);
  pxldump::Stream s = pxldump::Decode(out, {.fragment = true});
  ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
  size_t rectangles = 0;
  for (const pxldump::Operator& op : s.operators) rectangles += pxldump::OperatorLabel(op.code) == "Rectangle";
  EXPECT_EQ(rectangles, 6u);
  EXPECT_EQ(d.pdev->Layout.nPagesPerSheet, 2);
}

TEST_F(GfxLayoutTest, ABookletIsRecordedForReordering) {
  // Booklet mode: the SortWord is non-zero, so the page data goes to the
  // job library as records instead of straight to the spooler.
  Device d = EnableWith([](tagDRVDEVMODE* dm) { dm->wBookletMode = 1; });
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  EXPECT_NE(LayoutSortWord(&d.pdev->Layout) & kSortModeMask, 0u);
  EXPECT_EQ(d.pdev->Layout.PaperSel.lDuplex, 3);
  ASSERT_TRUE(DrvStartPage(&d.so));
  BYTE pass[] = {3, 0, 'P', 'X', 'L'};
  EXPECT_EQ(DrvEscape(&d.so, PASSTHROUGH, sizeof pass, pass, 0, nullptr), 3u);
  ASSERT_TRUE(DrvSendPage(&d.so));
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
  EXPECT_TRUE(Output(*printer_).empty());
  EXPECT_GE(Count(SplEvent::kRecord, SPLPKT_DATA), 1u);
}

TEST_F(GfxLayoutTest, BytesAfterTheLastPageOfARecordedJobLeaveBeforeItsEnd) {
  Device d = EnableWith([](tagDRVDEVMODE* dm) { dm->wBookletMode = 1; });
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  ASSERT_TRUE(DrvStartPage(&d.so));
  ASSERT_TRUE(DrvSendPage(&d.so));
  BYTE pass[] = {3, 0, 'E', 'N', 'D'};
  EXPECT_EQ(DrvEscape(&d.so, PASSTHROUGH, sizeof pass, pass, 0, nullptr), 3u);
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
  // The tail went to the job library as data, before its end of document,
  // and nothing is left to open the next job.
  const auto& events = orq_test::Spl().events;
  size_t tail = events.size(), end = events.size();
  for (size_t i = 0; i < events.size(); ++i) {
    const SplEvent& e = events[i];
    if (e.kind == SplEvent::kRecord && e.type == SPLPKT_DATA && e.payload.size() >= 3 &&
        std::equal(e.payload.end() - 3, e.payload.end(), pass + 2))
      tail = i;
    if (e.kind == SplEvent::kEndDoc) end = i;
  }
  ASSERT_LT(tail, events.size());
  EXPECT_LT(tail, end);
  EXPECT_EQ(d.pdev->wOutFill, 0u);
}

}  // namespace

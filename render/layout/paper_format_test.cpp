// Paper formats in 1/720 inch and pixels: orientation, the page-pixel
// table, full bleed, the custom paper, and the accessors behind them.
#include <gtest/gtest.h>

#include "layout_test_fixture.h"
#include "render/rcfg.h"

namespace {

using namespace layout_test;

// Checks the paper accessors against sizes worked out by hand, using the printer descriptions the
// fixture installs. The FormatCase rows go through GetPaperFormat on a fresh devmode each, and a
// second table asks GetPaperPixels directly, with and without a page-pixel table. The remaining
// tests cover the edges: failed reads that must leave the caller's record alone, a custom size
// completed from the description, tray, bin and size lookups, and a devmode whose configuration is
// gone.
struct FormatCase {
  const char* what;
  WORD index;
  LONG orientation;
  DWORD flags;
  WORD customWidth, customHeight;
  tagPAPERFORMAT want;  // spare values 0
};

class PaperFormatTest : public LayoutTest {};

TEST_F(PaperFormatTest, FormatsOfEachPaperAndOrientation) {
  // Pixels at 600 dpi are value x 600 / 720, truncated, unless the
  // description's page-pixel table gives them (A4 without full bleed).
  const FormatCase cases[] = {
      {"Letter portrait", kLetter, 1, 0, 4320, 5760, {6120, 7920, 5760, 7560, 180, 180, 4800, 6300, {0, 0}}},
      {"Letter landscape", kLetter, 2, 0, 4320, 5760, {7920, 6120, 7560, 5760, 180, 180, 6300, 4800, {0, 0}}},
      {"Letter full bleed: the second area, its own pixels", kLetter, 1, kNupFlagFullBleed, 4320, 5760,
       {6120, 7920, 6000, 7800, 60, 60, 5000, 6500, {0, 0}}},
      {"Letter full bleed landscape", kLetter, 2, kNupFlagFullBleed, 4320, 5760,
       {7920, 6120, 7800, 6000, 60, 60, 6500, 5000, {0, 0}}},
      {"A4: pixels from the page-pixel line", kA4, 1, 0, 4320, 5760,
       {5953, 8419, 5713, 8179, 120, 120, 4700, 6800, {0, 0}}},
      {"A4 landscape: the line's turned pixels", kA4, 2, 0, 4320, 5760,
       {8419, 5953, 8179, 5713, 120, 120, 6800, 4700, {0, 0}}},
      {"A4 full bleed: the whole paper, not the line's pixels", kA4, 1, kNupFlagFullBleed, 4320, 5760,
       {5953, 8419, 5953, 8419, 0, 0, 4960, 7015, {0, 0}}},
      {"Custom: margins 180", kCustom, 1, 0, 4320, 5760, {4320, 5760, 3960, 5400, 180, 180, 3300, 4500, {0, 0}}},
      {"Custom landscape", kCustom, 2, 0, 4320, 5760, {5760, 4320, 5400, 3960, 180, 180, 4500, 3300, {0, 0}}},
      {"Custom full bleed: the second margin set", kCustom, 1, kNupFlagFullBleed, 4320, 5760,
       {4320, 5760, 4320, 5760, 0, 0, 3600, 4800, {0, 0}}},
      {"Custom wider than high: the shorter side is the width, pixels follow", kCustom, 1, 0, 5760, 4320,
       {4320, 5760, 3960, 5400, 180, 180, 3300, 4500, {0, 0}}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    Devmode d;
    MakeDevmode(d);
    // The flags are replaced as a whole, so a row runs with exactly the bits it lists.
    d->dwDMFlags = c.flags;
    d->wCustomWidth = c.customWidth;
    d->wCustomHeight = c.customHeight;
    tagPAPERFORMAT f{};
    // A failed read ends the test here, since comparing the zeroed record field by field would
    // only add noise.
    ASSERT_TRUE(GetPaperFormat(d.get(), &f, c.index, 0, c.orientation));
    EXPECT_EQ(f.lPaperWidth, c.want.lPaperWidth);
    EXPECT_EQ(f.lPaperLength, c.want.lPaperLength);
    EXPECT_EQ(f.lPrintWidth, c.want.lPrintWidth);
    EXPECT_EQ(f.lPrintLength, c.want.lPrintLength);
    EXPECT_EQ(f.lLeftMargin, c.want.lLeftMargin);
    EXPECT_EQ(f.lTopMargin, c.want.lTopMargin);
    EXPECT_EQ(f.lPrintWidthPx, c.want.lPrintWidthPx);
    EXPECT_EQ(f.lPrintLengthPx, c.want.lPrintLengthPx);
  }
}

// Full-bleed Letter in landscape shows the whole chain: the second area is 6000 x 7800, turned to
// 7800 x 6000, then scaled by 600 / 720 to 6500 x 5000. The plain Letter landscape row appears
// with and without the table and must give the same 6300 x 4800.
TEST_F(PaperFormatTest, PixelsDescribeTheSameAreaAsTheDimensions) {
  // Without a page-pixel table every size is computed: landscape sizes are
  // the turned ones, full-bleed sizes those of the second area or margin
  // set, as the 1/720-inch dimensions are.
  struct Case {
    const char* what;
    bool table;
    WORD index;
    LONG orientation;
    DWORD flags;
    LONG w, l;
  } cases[] = {
      {"Letter, computed", false, kLetter, 1, 0, 4800, 6300},
      {"Letter landscape, computed", false, kLetter, 2, 0, 6300, 4800},
      {"Letter landscape, table", true, kLetter, 2, 0, 6300, 4800},
      {"Letter full bleed landscape", true, kLetter, 2, kNupFlagFullBleed, 6500, 5000},
      {"Custom", true, kCustom, 1, 0, 3300, 4500},
      {"Custom landscape", false, kCustom, 2, 0, 4500, 3300},
      {"Custom full bleed: no margins", true, kCustom, 1, kNupFlagFullBleed, 3600, 4800},
  };
  // The last argument leaves the page-pixel table out of this description, so GetPaperPixels has
  // to fall back to CalcApproxPaperPixels.
  HANDLE computed = Install(u"Computed", "computed.pdd", Description("Computed Pixels", "0", false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Devmode d;
    MakeDevmode(d, c.table ? printer_ : computed);
    d->dwDMFlags = c.flags;
    LONG w = 0, l = 0;
    ASSERT_TRUE(GetPaperPixels(d.get(), c.index, &w, &l, c.orientation));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(l, c.l);
  }
}

TEST_F(PaperFormatTest, AFormatThatCannotBeReadLeavesTheOldOne) {
  Devmode d;
  MakeDevmode(d);
  // Every field starts with a different non-zero value, so a partly written record would show.
  tagPAPERFORMAT f{1, 2, 3, 4, 5, 6, 7, 8, {9, 10}};
  EXPECT_FALSE(GetPaperFormat(d.get(), &f, 17, 0, 1));  // no paper 17
  // The custom paper's dimensions can still be read at this point; only the resolution lookup
  // fails. The old values must survive even though part of the answer was available.
  d->wResolution = 9;                                    // no resolution 9: no pixels
  EXPECT_FALSE(GetPaperFormat(d.get(), &f, kCustom, 0, 1));
  EXPECT_EQ(f.lPaperWidth, 1);
  EXPECT_EQ(f.lPrintLengthPx, 8);
  // A paper id chooses the paper over the index.
  d->wResolution = 0;
  // The index says Letter, 6120 wide, and the id says A4, 5953 wide, so the width shows which one
  // was followed.
  ASSERT_TRUE(GetPaperFormat(d.get(), &f, kLetter, kA4Id, 1));
  EXPECT_EQ(f.lPaperWidth, 5953);
}

// A zero side stands for a size not chosen yet. The description's 4320 x 5760 must end up in the
// devmode as well as in the answer, where the margins leave 4320 - 360 = 3960.
TEST_F(PaperFormatTest, CustomSizeNotChosenYetIsCompletedFromTheDescription) {
  Devmode d;
  MakeDevmode(d);
  d->wCustomWidth = 0;
  d->wCustomHeight = 0;
  tagPAPERFORMAT f{};
  ASSERT_TRUE(GetPaperFormat(d.get(), &f, kCustom, 0, 1));
  EXPECT_EQ(d->wCustomWidth, 4320);
  EXPECT_EQ(d->wCustomHeight, 5760);
  EXPECT_EQ(f.lPrintWidth, 3960);
}

// The custom paper's 4320 x 5760 is exactly 1524 x 2032 in 0.1 mm, so the last lookup fails
// because that paper is skipped, not because the size is off.
TEST_F(PaperFormatTest, TraysBinsAndLookups) {
  Devmode d;
  MakeDevmode(d);
  tagDRVDEVMODE* dm = d.get();
  EXPECT_EQ(GetPaperID(dm, kLetter), 1);
  EXPECT_EQ(GetPaperID(dm, kA3), 8);
  EXPECT_EQ(GetPaperID(dm, kCustom), 256);
  EXPECT_EQ(GetPaperID(dm, 4), 0);
  EXPECT_EQ(GetTraySelect(dm, 0), 7);
  EXPECT_EQ(GetTraySelect(dm, 1), -1);
  EXPECT_EQ(GetTraySelect(dm, 3), 0);
  EXPECT_EQ(GetDstTraySelect(dm, kBinStapler), 9);
  // Indexed by bin. Stack order is bit 0 of the bin's flag word and staple direction bit 1, so bin
  // 1 has only the first set and bin 2 has both.
  const LONG stack[] = {0, 1, 1}, staple[] = {0, 0, 1};
  for (WORD b = 0; b < 3; ++b) {
    EXPECT_EQ(GetDstTrayStackOrder(dm, b), stack[b]) << b;
    EXPECT_EQ(GetDstTrayStapleDir(dm, b), staple[b]) << b;
  }
  // The stored "0" and a missing entry both read as 0; this accessor cannot tell them apart.
  EXPECT_EQ(GetEnvironmentEntryNum(dm, "PageLayout"), 0);
  EXPECT_EQ(GetEnvironmentEntryNum(dm, "Missing"), 0);

  // A4 is 2100 x 2970 (0.1 mm); found within 10 either way.
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 2100, 2970, 10), kA4);
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 2105, 2965, 10), kA4);
  // 2115 is 15 away from A4's 2100, and one side outside the tolerance is enough to reject the
  // paper.
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 2115, 2970, 10), -1);
  // The custom paper is never matched.
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 1524, 2032, 10), -1);
}

TEST_F(PaperFormatTest, NoConfigurationAnswersTheFailureValues) {
  Devmode d;
  MakeDevmode(d);
  // The printer handle is cleared and the loaded configuration dropped, which leaves the accessors
  // with an empty CfgView.
  d->hPrinter = 0;
  DiscardDeviceInfo(d.get());
  tagDRVDEVMODE* dm = d.get();
  LONG v = 5;
  EXPECT_EQ(GetPaperID(dm, 0), 0);
  EXPECT_EQ(GetTraySelect(dm, 0), 0);
  EXPECT_EQ(GetDstTrayStackOrder(dm, 1), 0);
  EXPECT_FALSE(GetPaperPixels(dm, 0, &v, &v, 1));
  EXPECT_FALSE(GetCustPaperMargins(dm, &v, &v, &v, &v));
  EXPECT_EQ(GetPaperIndexFromLengthAndWidthEx(dm, 2100, 2970, 10), -1);
  // v was passed for every output above, so a write by any of the failed calls would have changed
  // the 5.
  EXPECT_EQ(v, 5);
}

}  // namespace

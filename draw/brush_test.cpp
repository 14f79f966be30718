// Realised brushes and their raster patterns.

#include "rbrush_internal.h"

#include "raster_test_fixture.h"
#include "render/pxl_wire.h"

namespace {

using rastertest::Bitmap;
using rastertest::RasterTest;
using rastertest::Table;
using Bytes = std::vector<BYTE>;

class BrushTest : public RasterTest {
 protected:
  // A pattern brush of a bitmap, and its realisation.
  struct Brush {
    Bitmap bitmap;
    bool entries_empty;
    Table table;
    BRUSHOBJ* bo = nullptr;
    Brush(SURFOBJ* target, LONG w, LONG h, ULONG format, const Bytes& rows, LONG rowBytes, std::vector<ULONG> entries)
        : bitmap(w, h, format, rows, rowBytes), entries_empty(entries.empty()), table(std::move(entries)) {
      // No entries: direct pixels, which pass untranslated.
      bo = OrqEngCreatePatternBrush(target, bitmap.so(), entries_empty ? nullptr : table.get());
    }
    ~Brush() { OrqEngDeleteBrush(bo); }
    const RBRUSH* Realised() const { return static_cast<const RBRUSH*>(BRUSHOBJ_pvGetRbrush(bo)); }
  };

  // Sends the realised brush as the fill code would.
  BOOL Use(const RBRUSH* rb) {
    ULONG c0 = 0, c1 = 0;
    return PCLNTWritePattern(pdev(), rb, &c0, &c1);
  }

  std::vector<pxldump::Raster> Patterns() {
    std::vector<pxldump::Raster> out;
    for (pxldump::Raster& r : Rasters())
      if (r.pattern) out.push_back(r);
    return out;
  }
};

TEST_F(BrushTest, RealisedRecordAndPattern) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  const Bytes rows = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  Brush brush(surf_, 8, 8, BMF_1BPP, rows, 1, {0x0000FF, 0x00FF00});
  const RBRUSH* rb = brush.Realised();
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->lWidth, 8);
  EXPECT_EQ(rb->lHeight, 8);
  EXPECT_EQ(rb->lStride, 4);
  EXPECT_EQ(rb->dwFormat, kRbFormat1);
  EXPECT_EQ(rb->cEntries, 2u);
  EXPECT_EQ(RbPalette(rb)[1], 0x00FF00u);
  EXPECT_EQ(rb->dwKind, HS_DDI_MAX + 7);
  EXPECT_GT(rb->dwStyle, kRbStyleSolid);  // a pattern, for the fill code
  EXPECT_EQ(rb->dwColor, 0x0000FFu);
  EXPECT_GE(rb->wSerial, 1000);

  ULONG c0 = 0, c1 = 0;
  ASSERT_TRUE(PCLNTWritePattern(pdev(), rb, &c0, &c1));
  EXPECT_EQ(c0, 0x0000FFu);
  EXPECT_EQ(c1, 0x00FF00u);
  const std::vector<pxldump::Raster> p = Patterns();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].width, 8u);
  EXPECT_EQ(p[0].destWidth, 32u);  // four times the pattern
  EXPECT_EQ(p[0].destHeight, 32u);
  EXPECT_EQ(p[0].patternId, 2);
  EXPECT_EQ(p[0].palette, (std::vector<uint8_t>{0xFF, 0, 0, 0, 0xFF, 0}));
  for (int y = 0; y < 8; ++y) EXPECT_EQ(p[0].Row(static_cast<uint32_t>(y))[0], rows[y]);
  const pxldump::Stream s = Decoded();
  const auto brushes = Ops(s, pxl::op::SetBrushSource);
  ASSERT_FALSE(brushes.empty());
  EXPECT_EQ(brushes.back()->Find(pxl::attr::PatternSelectID)->value.Int(), 2);
}

TEST_F(BrushTest, HatchesKeepTheirSizeAndCarryTheirStyle) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  BRUSHOBJ* hatch = OrqEngCreateHatchBrush(surf_, HS_CROSS, 0x0000FF, 0xFFFFFF);
  const auto* rb = static_cast<const RBRUSH*>(BRUSHOBJ_pvGetRbrush(hatch));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->dwKind, HS_CROSS + 7);
  EXPECT_EQ(rb->dwStyle, HS_CROSS);    // the fill code's hatch path
  EXPECT_EQ(rb->dwColor, 0x0000FFu);  // the line colour
  ASSERT_TRUE(Use(rb));
  const std::vector<pxldump::Raster> p = Patterns();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].destWidth, 8u);
  EXPECT_EQ(p[0].destHeight, 8u);
  OrqEngDeleteBrush(hatch);
}

TEST_F(BrushTest, RowsArePaddedToFourBytes) {
  ASSERT_NE(Start(gfxtest::kQuire30, PrinterHalftone), nullptr);
  Bytes rows(2 * 3, 0xA5);  // 10 pixels wide: 2 bytes a row
  Brush brush(surf_, 10, 3, BMF_1BPP, rows, 2, {0, 0xFFFFFF});
  ASSERT_TRUE(Use(brush.Realised()));
  const pxldump::Stream s = Decoded();
  const auto reads = Ops(s, pxl::op::ReadRastPattern);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0]->DataSize(), 3u * 4u);  // 2 data bytes and 2 padding bytes per row
  EXPECT_EQ(reads[0]->Find(pxl::attr::CompressMode)->value.Int(), pxl::eNoCompression);
  const std::vector<pxldump::Raster> p = Patterns();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].colorSpace, pxl::eGray);
  EXPECT_EQ(p[0].Row(1)[0], 0xA5);
}

// Serials: a brush already in the printer is selected, not sent; every
// brush has its own serial, so two brushes realised before either is sent
// never pass for each other; a new page sends again.
TEST_F(BrushTest, EachBrushIsSentWhenThePrinterLacksIt) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  Brush a(surf_, 8, 8, BMF_1BPP, Bytes(8, 0xF0), 1, {0, 0xFFFFFF});
  Brush b(surf_, 8, 8, BMF_1BPP, Bytes(8, 0x0F), 1, {0, 0xFFFFFF});
  const RBRUSH* ra = a.Realised();
  const RBRUSH* rbb = b.Realised();
  ASSERT_NE(ra->wSerial, rbb->wSerial);
  ASSERT_TRUE(Use(ra));
  ASSERT_TRUE(Use(ra));  // already there
  EXPECT_EQ(Patterns().size(), 1u);
  ASSERT_TRUE(Use(rbb));
  ASSERT_TRUE(Use(ra));  // pattern 2 holds B now: A goes again
  const std::vector<pxldump::Raster> p = Patterns();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[2].Row(0)[0], 0xF0);

  // A recorded job resets the device state after each page, counter
  // included; a brush realised then still gets a serial of its own.
  ASSERT_TRUE(DrvSendPage(surf_));
  pdev()->wPatternReset = 1000;
  ASSERT_TRUE(DrvStartPage(surf_));
  Brush c(surf_, 8, 8, BMF_1BPP, Bytes(8, 0x3C), 1, {0, 0xFFFFFF});
  const RBRUSH* rc = c.Realised();
  EXPECT_NE(rc->wSerial, ra->wSerial);
  EXPECT_NE(rc->wSerial, rbb->wSerial);
  Mark();
  ASSERT_TRUE(Use(ra));  // a new page: sent again
  ASSERT_TRUE(Use(rc));
  ASSERT_TRUE(Use(ra));
  EXPECT_EQ(Patterns().size(), 3u);

  // Another writer of pattern 2 makes the next use send again.
  Mark();
  PDL_ForgetPattern(pdev());
  ASSERT_TRUE(Use(ra));
  EXPECT_EQ(Patterns().size(), 1u);
}

TEST_F(BrushTest, FourEightAndDirectPatterns) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  // Four bits: indexed with a 16-entry palette (such a pattern is drawn
  // instead of leaving the fill with the previous brush).
  std::vector<ULONG> entries16(16);
  for (int i = 0; i < 16; ++i) entries16[i] = static_cast<ULONG>(i * 0x111111);
  Brush four(surf_, 4, 2, BMF_4BPP, Bytes{0x01, 0x23, 0x45, 0x67}, 2, entries16);
  ASSERT_TRUE(Use(four.Realised()));
  // Eight bits.
  Brush eight(surf_, 2, 2, BMF_8BPP, Bytes{1, 2, 3, 4}, 2, std::vector<ULONG>(256, 0x808080));
  ASSERT_TRUE(Use(eight.Realised()));
  // Twenty-four bits, two colours: one bit a pixel, the first pixel's colour
  // at 0.
  const Bytes rgb = {1, 2, 3, 9, 9, 9, 9, 9, 9, 1, 2, 3};
  Brush direct(surf_, 2, 2, BMF_24BPP, rgb, 6, {});
  const RBRUSH* rd = direct.Realised();
  ASSERT_NE(rd, nullptr);
  EXPECT_EQ(rd->dwFormat, kRbFormat24);
  EXPECT_TRUE(rd->fjBitmap & BMF_TOPDOWN);
  ULONG c0 = 0, c1 = 0;
  ASSERT_TRUE(PCLNTWritePattern(pdev(), rd, &c0, &c1));
  EXPECT_EQ(c0, 0x030201u);
  EXPECT_EQ(c1, 0x090909u);
  const std::vector<pxldump::Raster> p = Patterns();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].depth, 4);
  EXPECT_EQ(p[0].Row(1)[0], 0x45);
  EXPECT_EQ(p[1].depth, 8);
  EXPECT_EQ(p[1].Row(1)[1], 4);
  EXPECT_EQ(p[2].depth, 1);
  EXPECT_EQ(p[2].Row(0)[0] & 0xC0, 0x40);
  EXPECT_EQ(p[2].Row(1)[0] & 0xC0, 0x80);
}

}  // namespace

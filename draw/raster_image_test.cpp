// Images of every source depth through the blit entry points, read back
// with pxldump and compared with the source pixels (colour and printer-
// halftoned jobs) or with the expected screen (host-halftoned jobs); the
// choice between scaling by the printer and by the driver; hand-worked
// stretches.

#include <cstring>
#include <random>

#include "draw/dithers.h"
#include "raster_internal.h"
#include "raster_test_fixture.h"
#include "render/pxl_wire.h"

namespace {

using rastertest::Bitmap;
using rastertest::RasterTest;
using rastertest::Table;
using Bytes = std::vector<BYTE>;

constexpr LONG kW = 13, kH = 5;  // odd sizes: partial bytes and padding everywhere

struct Source {
  ULONG format;
  WORD bpp;
  Bytes rows;  // top row first, rowBytes each
  LONG rowBytes;
};

Source Random(ULONG format, std::mt19937& rng, LONG w = kW, LONG h = kH) {
  Source s{format, FormatBits(format), {}, 0};
  s.rowBytes = (w * s.bpp + 7) / 8;
  s.rows.resize(static_cast<size_t>(s.rowBytes * h));
  for (BYTE& b : s.rows) b = static_cast<BYTE>(rng());
  return s;
}

// Pixel x of a source row: an index, or the little-endian value.
ULONG Pixel(const Source& s, LONG x, LONG y) {
  const BYTE* row = s.rows.data() + y * s.rowBytes;
  switch (s.bpp) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | row[2 * x + 1] << 8;
    case 24:
      return row[3 * x] | row[3 * x + 1] << 8 | static_cast<ULONG>(row[3 * x + 2]) << 16;
    default:
      return row[4 * x] | row[4 * x + 1] << 8 | static_cast<ULONG>(row[4 * x + 2]) << 16;
  }
}

std::vector<ULONG> RandomTable(size_t n, std::mt19937& rng) {
  std::vector<ULONG> t(n);
  for (ULONG& c : t) c = rng() & 0xFFFFFF;
  return t;
}

BYTE Gray(const PDEV* pdev, ULONG c) {
  return static_cast<BYTE>(pdev->apXfers[0][c & 0xFF] + pdev->apXfers[1][(c >> 8) & 0xFF] +
                           pdev->apXfers[2][(c >> 16) & 0xFF]);
}

// The raster of the one image drawn since the mark.
pxldump::Raster OneRaster(RasterTest* t) {
  std::vector<pxldump::Raster> r = t->Rasters();
  EXPECT_EQ(r.size(), 1u);
  if (r.empty()) return {};
  EXPECT_EQ(r[0].fault, "");
  return r[0];
}

TEST_F(RasterTest, ColourJobImagesOfEveryDepth) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  std::mt19937 rng(2024);
  struct Case {
    ULONG format;
    size_t tableEntries;  // 0: no translation
  } cases[] = {{BMF_1BPP, 2}, {BMF_4BPP, 16}, {BMF_8BPP, 256}, {BMF_24BPP, 0}, {BMF_32BPP, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const Source s = Random(c.format, rng);
    const std::vector<ULONG> entries = RandomTable(c.tableEntries, rng);
    Table table(entries);
    Bitmap b(kW, kH, c.format, s.rows, s.rowBytes);
    Mark();
    ASSERT_TRUE(Copy(b.so(), c.tableEntries ? table.get() : nullptr, RECTL{10, 20, 10 + kW, 20 + kH}));
    const pxldump::Raster r = OneRaster(this);
    ASSERT_EQ(r.width, static_cast<uint32_t>(kW));
    ASSERT_EQ(r.height, static_cast<uint32_t>(kH));
    EXPECT_EQ(r.colorSpace, pxl::eRGB);
    for (LONG y = 0; y < kH; ++y)
      for (LONG x = 0; x < kW; ++x) {
        if (c.tableEntries) {
          ASSERT_EQ(r.mapping, pxl::eIndexedPixel);
          ASSERT_EQ(r.Sample(x, y), Pixel(s, x, y)) << x << "," << y;
        } else {
          const ULONG p = Pixel(s, x, y);  // red, green, blue in memory order: no translation
          ASSERT_EQ(r.Sample(x, y, 0), p & 0xFF);
          ASSERT_EQ(r.Sample(x, y, 1), (p >> 8) & 0xFF);
          ASSERT_EQ(r.Sample(x, y, 2), (p >> 16) & 0xFF);
        }
      }
    for (size_t i = 0; i < c.tableEntries; ++i) {
      ASSERT_GE(r.palette.size(), 3 * (i + 1));
      EXPECT_EQ(r.palette[3 * i], entries[i] & 0xFF);
      EXPECT_EQ(r.palette[3 * i + 2], entries[i] >> 16);
    }
  }
}

TEST_F(RasterTest, TranslatedDirectPixelsAreSwapped) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  // A source in blue-green-red order: its translation to the device's red-
  // first colours is not trivial, so the bytes are swapped end for end.
  HPALETTE bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xlo = OrqEngCreateXlate(bgr, rgb);
  ASSERT_NE(xlo, nullptr);
  ASSERT_NE(xlo->flXlate & 7, XO_TRIVIAL);
  const Bytes px = {1, 2, 3, 4, 5, 6};
  Bitmap b(2, 1, BMF_24BPP, px, 6);
  ASSERT_TRUE(Copy(b.so(), xlo, RECTL{0, 0, 2, 1}));
  const pxldump::Raster r = OneRaster(this);
  EXPECT_EQ(Bytes(r.pixels.begin(), r.pixels.end()), (Bytes{3, 2, 1, 6, 5, 4}));
  OrqEngDeleteXlate(xlo);
  EngDeletePalette(bgr);
  EngDeletePalette(rgb);
}

TEST_F(RasterTest, PrinterHalftonedJobImagesAreGray) {
  ASSERT_NE(Start(gfxtest::kQuire30, PrinterHalftone), nullptr);
  std::mt19937 rng(77);
  for (ULONG format : {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP}) {
    SCOPED_TRACE(format);
    const Source s = Random(format, rng);
    const bool indexed = s.bpp <= 8;
    const std::vector<ULONG> entries = RandomTable(indexed ? size_t{1} << s.bpp : 0, rng);
    Table table(entries);
    Bitmap b(kW, kH, format, s.rows, s.rowBytes);
    Mark();
    ASSERT_TRUE(Copy(b.so(), indexed ? table.get() : nullptr, RECTL{3, 4, 3 + kW, 4 + kH}));
    const pxldump::Raster r = OneRaster(this);
    ASSERT_EQ(r.width, static_cast<uint32_t>(kW));
    EXPECT_EQ(r.colorSpace, pxl::eGray);
    for (LONG y = 0; y < kH; ++y)
      for (LONG x = 0; x < kW; ++x) {
        const ULONG p = Pixel(s, x, y);
        if (indexed) {
          ASSERT_EQ(r.Sample(x, y), p);
          ASSERT_EQ(r.palette[p], Gray(pdev(), entries[p])) << x << "," << y;
        } else if (s.bpp == 16) {
          // 5-5-5: the top five bits of each channel.
          const ULONG rgb = ((p & 0x7C00) >> 7) | ((p & 0x03E0) >> 2) << 8 | ((p & 0x001F) << 3) << 16;
          ASSERT_EQ(r.Sample(x, y), Gray(pdev(), rgb)) << x << "," << y;
        } else {
          ASSERT_EQ(r.Sample(x, y), Gray(pdev(), p & 0xFFFFFF)) << x << "," << y;
        }
      }
  }
  // The 16-bit pixel 0x7FFF is R[248] + G[248] + B[248].
  const Bytes white = {0xFF, 0x7F};
  Bitmap b(1, 1, BMF_16BPP, white, 2);
  Mark();
  ASSERT_TRUE(Copy(b.so(), nullptr, RECTL{0, 0, 1, 1}));
  EXPECT_EQ(OneRaster(this).Sample(0, 0), Gray(pdev(), 0xF8F8F8u));
}

TEST_F(RasterTest, HostHalftonedJobImagesMatchTheScreen) {
  ASSERT_NE(Start(gfxtest::kQuire30, HostHalftone), nullptr);
  std::mt19937 rng(5);
  auto* list = static_cast<PDITHERLIST>(pdev()->pDithers);
  ASSERT_NE(list, nullptr);
  for (ULONG format : {BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP, BMF_1BPP}) {
    SCOPED_TRACE(format);
    const Source s = Random(format, rng, 37, 9);
    const bool indexed = s.bpp <= 8;
    // A one-bit source of two colours other than black and white goes
    // through the run renderer.
    const std::vector<ULONG> entries = indexed ? RandomTable(size_t{1} << s.bpp, rng) : std::vector<ULONG>{};
    Table table(entries);
    Bitmap b(37, 9, format, s.rows, s.rowBytes);
    const LONG dx = 5, dy = 7;
    Mark();
    ASSERT_TRUE(Copy(b.so(), indexed ? table.get() : nullptr, RECTL{dx, dy, dx + 37, dy + 9}));
    const pxldump::Raster r = OneRaster(this);
    ASSERT_EQ(r.depth, 1);
    ASSERT_EQ(r.palette, (std::vector<uint8_t>{255, 0}));  // white, black
    const DITHERRECORD* screen = list->pCurrent;
    for (LONG y = 0; y < 9; ++y)
      for (LONG x = 0; x < 37; ++x) {
        const ULONG p = Pixel(s, x, y);
        ULONG rgb = p & 0xFFFFFF;
        if (indexed) rgb = entries[p];
        if (s.bpp == 16) rgb = ((p & 0x7C00) >> 7) | ((p & 0x03E0) >> 2) << 8 | ((p & 0x001F) << 3) << 16;
        const BYTE level = Gray(pdev(), rgb);
        const BYTE t = screen->pMatrix[((dy + y) % screen->dwHeight) * screen->dwWidth +
                                       (x + dx % screen->dwWidth) % screen->dwWidth];
        ASSERT_EQ(r.Sample(x, y), level < t ? 1u : 0u) << x << "," << y;
      }
  }
}

TEST_F(RasterTest, OneBitSourcesInHostHalftonedJobs) {
  ASSERT_NE(Start(gfxtest::kQuire30, HostHalftone), nullptr);
  const Bytes bits = {0b10110000};
  Bitmap b(4, 1, BMF_1BPP, bits, 1);
  struct Case {
    ULONG c0, c1;
    BYTE expect;  // the first output byte
  } cases[] = {
      {0x000000, 0xFFFFFF, 0b01001111},  // black and white: inverted (1 is black in the output)
      {0xFFFFFF, 0x000000, 0b10110000},  // white and black: copied
      {0x000000, 0x000000, 0xFF},        // both black
      {0xFFFFFF, 0xFFFFFF, 0x00},        // both white
  };
  for (const Case& c : cases) {
    Table t({c.c0, c.c1});
    Mark();
    ASSERT_TRUE(Copy(b.so(), t.get(), RECTL{0, 0, 4, 1}));
    const pxldump::Raster r = OneRaster(this);
    ASSERT_EQ(r.RowBytes(), 1u);
    EXPECT_EQ(r.pixels[0] & 0xF0, c.expect & 0xF0) << std::hex << c.c0 << " " << c.c1;
  }
}

// Who scales: the printer when the image grows and the job does not
// halftone on the host; the driver otherwise.
struct ScaleCase {
  LONG src, dst, image;
};

void CheckScaling(RasterTest* t, const ScaleCase& c) {
  SCOPED_TRACE(testing::Message() << c.src << " -> " << c.dst);
  const Bytes px(static_cast<size_t>(c.src * c.src), 128);
  Bitmap b(c.src, c.src, BMF_8BPP, px, c.src);
  Table table(std::vector<ULONG>(256, 0x808080));
  t->Mark();
  ASSERT_TRUE(t->Stretch(b.so(), table.get(), RECTL{0, 0, c.dst, c.dst}, RECTL{0, 0, c.src, c.src}));
  const pxldump::Raster r = OneRaster(t);
  EXPECT_EQ(r.width, static_cast<uint32_t>(c.image));
  EXPECT_EQ(r.height, static_cast<uint32_t>(c.image));
  EXPECT_EQ(r.destWidth, static_cast<uint32_t>(c.dst));
  EXPECT_EQ(r.destHeight, static_cast<uint32_t>(c.dst));
}

TEST_F(RasterTest, ScalingChoiceInColourJobs) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  CheckScaling(this, {100, 200, 100});  // enlargement: the printer scales
  CheckScaling(this, {200, 100, 100});  // reduction: the driver scales
}

TEST_F(RasterTest, ScalingChoiceInHostHalftonedJobs) {
  ASSERT_NE(Start(gfxtest::kQuire30, HostHalftone), nullptr);
  CheckScaling(this, {100, 200, 200});  // the driver scales, to halftone at device size
  CheckScaling(this, {200, 100, 100});
}

TEST_F(RasterTest, SetScaleTable) {
  struct Case {
    DWORD src, dst, scale;
    WORD shrink;
  } cases[] = {
      {100, 100, 1000, 1}, {200, 100, 2001, 1}, {100, 200, 2002, 0},
      {2, 5, 2502, 0},     {0, 100, 1000, 1},   {100, 0, 1000, 1},  // empty sides scale one to one
  };
  for (const Case& c : cases) {
    STRETCHINFO info{};
    EXPECT_EQ(SetScaleX(&info, c.src, c.dst), c.scale) << c.src << "->" << c.dst;
    EXPECT_EQ(info.wXShrink, c.shrink);
    EXPECT_EQ(SetScaleY(&info, c.src, c.dst), c.scale);
    EXPECT_EQ(info.wYShrink, c.shrink);
  }
}

// Rows of an 8-bit colour image, one index per pixel.
std::vector<Bytes> RowsOf(const pxldump::Raster& r) {
  std::vector<Bytes> out;
  for (uint32_t y = 0; y < r.height; ++y) out.emplace_back(r.Row(y), r.Row(y) + r.RowBytes());
  return out;
}

TEST_F(RasterTest, HandWorkedStretches) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  Table t(std::vector<ULONG>(256, 0));
  // 8 x 2 into 2 x 5 (the driver scales: the area shrinks): x scale 4001
  // picks source pixels 0 and 4; y scale 2502 maps rows 0, 0, 0, 1, 1.
  const Bytes px = {10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27};
  const std::vector<Bytes> expect = {{10, 14}, {10, 14}, {10, 14}, {20, 24}, {20, 24}};
  {
    Bitmap b(8, 2, BMF_8BPP, px, 8);
    Mark();
    ASSERT_TRUE(Stretch(b.so(), t.get(), RECTL{0, 0, 2, 5}, RECTL{0, 0, 8, 2}));
    EXPECT_EQ(RowsOf(OneRaster(this)), expect);
  }
  // The same source stored bottom-up: row 0 is read from the last row in
  // memory, with the same picture.
  {
    Bitmap b(8, 2, BMF_8BPP, px, 8, /*topDown=*/false);
    Mark();
    ASSERT_TRUE(Stretch(b.so(), t.get(), RECTL{0, 0, 2, 5}, RECTL{0, 0, 8, 2}));
    EXPECT_EQ(RowsOf(OneRaster(this)), expect);
  }
  // A target whose bottom is above its top flips the image (the source is
  // read in the other row order); one whose right is left of its left is
  // drawn unmirrored.
  {
    Bitmap b(8, 2, BMF_8BPP, px, 8);
    Mark();
    ASSERT_TRUE(Stretch(b.so(), t.get(), RECTL{2, 5, 0, 0}, RECTL{0, 0, 8, 2}));
    EXPECT_EQ(RowsOf(OneRaster(this)), (std::vector<Bytes>{{20, 24}, {20, 24}, {20, 24}, {10, 14}, {10, 14}}));
  }
  // A large shrink whose scale rounds up (6000 to 3000, scale 2001) reads
  // no row past the source: the last rows are held at the last source row.
  {
    Bytes tall(6000);
    for (size_t i = 0; i < tall.size(); ++i) tall[i] = static_cast<BYTE>(i * 7);
    Bitmap b(1, 6000, BMF_8BPP, tall, 1);
    Mark();
    ASSERT_TRUE(Stretch(b.so(), t.get(), RECTL{0, 0, 1, 3000}, RECTL{0, 0, 1, 6000}));
    const pxldump::Raster r = OneRaster(this);
    ASSERT_EQ(r.height, 3000u);
    EXPECT_EQ(r.Row(0)[0], tall[0]);
    EXPECT_EQ(r.Row(1000)[0], tall[2001]);
    EXPECT_EQ(r.Row(2999)[0], tall[5999]);
  }
  // Empty rectangles draw nothing and fail nothing.
  {
    Bitmap b(8, 2, BMF_8BPP, px, 8);
    Mark();
    EXPECT_TRUE(Stretch(b.so(), t.get(), RECTL{4, 4, 4, 9}, RECTL{0, 0, 8, 2}));
    EXPECT_TRUE(Copy(b.so(), t.get(), RECTL{4, 4, 4, 4}));
    EXPECT_TRUE(Rasters().empty());
  }
}

TEST_F(RasterTest, SixteenBitColourSourcesAreDrawnThroughTheEngine) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  const Bytes px = {0x00, 0x7C, 0xE0, 0x03};  // red, green in 5-5-5
  Bitmap b(2, 1, BMF_16BPP, px, 4);
  HPALETTE bits = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
  HPALETTE rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xlo = OrqEngCreateXlate(bits, rgb);
  // No colour stretcher reads 16-bit pixels: the copy comes back from the
  // engine as 24-bit pixels and is drawn (it used to be dropped as done).
  Mark();
  EXPECT_TRUE(Copy(b.so(), xlo, RECTL{0, 0, 2, 1}));
  pxldump::Raster r = OneRaster(this);
  ASSERT_EQ(r.width, 2u);
  EXPECT_GE(r.Sample(0, 0, 0), 0xF8u);  // red
  EXPECT_EQ(r.Sample(0, 0, 1), 0u);
  EXPECT_GE(r.Sample(1, 0, 1), 0xF8u);  // green
  Mark();
  EXPECT_TRUE(Stretch(b.so(), xlo, RECTL{0, 0, 4, 2}, RECTL{0, 0, 2, 1}));
  r = OneRaster(this);
  EXPECT_GE(r.Sample(0, 0, 0), 0xF8u);
  OrqEngDeleteXlate(xlo);
  EngDeletePalette(bits);
  EngDeletePalette(rgb);
}

// Two bands of equal geometry: a colour job reuses the stretcher and its
// buffers; a monochrome job rebuilds them for every image.
void DrawTwoBands(RasterTest* t, bool expectHit) {
  const Bytes px(64 * 8, 3);
  Bitmap b(64, 8, BMF_8BPP, px, 64);
  Table table(std::vector<ULONG>(256, 0x404040));
  ASSERT_TRUE(t->Copy(b.so(), table.get(), RECTL{0, 0, 64, 8}));
  EXPECT_EQ(RasterCacheOf(t->pdev())->bHit, 0);
  ASSERT_TRUE(t->Copy(b.so(), table.get(), RECTL{0, 8, 64, 16}));
  EXPECT_EQ(RasterCacheOf(t->pdev())->bHit, expectHit ? 1 : 0);
  const std::vector<pxldump::Raster> r = t->Rasters();
  ASSERT_EQ(r.size(), 2u);
  // Reused buffers start each image afresh (monochrome bands differ: they
  // fall on other rows of the screen).
  if (expectHit) {
    EXPECT_EQ(r[0].pixels, r[1].pixels);
  }
}

TEST_F(RasterTest, ColourBandsReuseTheStretcher) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  DrawTwoBands(this, true);
}

TEST_F(RasterTest, MonochromeBandsRebuildTheStretcher) {
  ASSERT_NE(Start(gfxtest::kQuire30, HostHalftone), nullptr);
  DrawTwoBands(this, false);
}

// A poster tile cuts away the part of an image left of and above the tile.
// When the printer scales, the cut is made in source pixels: the image
// keeps only the source the tile shows.
TEST_F(RasterTest, PosterTileSkipUnderPrinterScaling) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  Bytes px(100);
  for (int i = 0; i < 100; ++i) px[i] = static_cast<BYTE>(i);
  Bitmap b(10, 10, BMF_8BPP, px, 10);
  Table t(std::vector<ULONG>(256, 0));
  LAYOUT& layout = pdev()->Layout;
  const LAYOUT saved = layout;
  layout.nPagesPerSheet = 1;
  layout.Poster.lColumns = layout.Poster.lRows = 2;
  Mark();
  // 10 x 10 into 40 x 40 at (-10, -10): the tile shows 30 x 30 of it, the
  // source from (2, 2) on.
  const BOOL drawn = Stretch(b.so(), t.get(), RECTL{-10, -10, 30, 30}, RECTL{0, 0, 10, 10});
  layout = saved;
  ASSERT_TRUE(drawn);
  const pxldump::Raster r = OneRaster(this);
  ASSERT_EQ(r.width, 8u);
  ASSERT_EQ(r.height, 8u);
  EXPECT_EQ(r.destWidth, 30u);
  EXPECT_EQ(r.Row(0)[0], 22);  // source (2, 2)
  EXPECT_EQ(r.Row(7)[7], 99);
}

}  // namespace

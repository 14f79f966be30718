/*
 * Checks colour translation between palettes: each test builds palettes or translation objects
 * through the engine, reads the result back and compares it with fixed values. One test runs a
 * list of source and destination pairs, one looks at the tables, entries and masks a translation
 * exposes, and one covers refused descriptions and objects already deleted. Two of the tests share
 * their palette setup through a fixture struct. A translation is deleted in the test that made it.
 */
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/kernel.h"

namespace {

// Palette entries and PAL_RGB values are 0x00BBGGRR.
constexpr ULONG kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;

// The handles are released when the test leaves scope, even when a failed ASSERT returns early.
struct Palettes {
  HPALETTE indexed, rgb, bgr, rgb565, rgb555, gray3;
  Palettes() {
    // The order matters because the tests refer to entries by index: blue is 2 here, while in the
    // second list white is 1 and red is 2.
    ULONG three[] = {kRed, kGreen, kBlue};
    ULONG grays[] = {kBlack, kWhite, kRed};
    indexed = EngCreatePalette(PAL_INDEXED, 3, three, 0, 0, 0);
    rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    rgb565 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F);
    rgb555 = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
    gray3 = EngCreatePalette(PAL_INDEXED, 3, grays, 0, 0, 0);
  }
  ~Palettes() {
    for (HPALETTE h : {indexed, rgb, bgr, rgb565, rgb555, gray3}) EngDeletePalette(h);
  }
};

TEST(EngineColor, TranslationBetweenPalettes) {
  Palettes p;
  struct Case {
    const char* what;
    HPALETTE src, dst;
    // Compared as a whole value, so 0 in a case means the translation is neither a table nor
    // trivial.
    FLONG flXlate;
    ULONG in, out;
  } cases[] = {
      {"indexed to RGB is a table", p.indexed, p.rgb, XO_TABLE, 2, kBlue},
      {"indexed to BGR swaps the ends", p.indexed, p.bgr, XO_TABLE, 0, 0xFF0000},
      {"index past the table", p.indexed, p.rgb, XO_TABLE, 3, 0},
      {"RGB to RGB is trivial", p.rgb, p.rgb, XO_TRIVIAL, 0x123456, 0x123456},
      {"RGB to BGR", p.rgb, p.bgr, 0, 0x112233, 0x332211},
      {"565 red", p.rgb565, p.rgb, 0, 0xF800, kRed},
      {"565 green", p.rgb565, p.rgb, 0, 0x07E0, kGreen},
      {"565 blue", p.rgb565, p.rgb, 0, 0x001F, kBlue},
      // r 16/31 -> 131.6, g 32/63 -> 129.5, b 16/31 -> 131.6, rounded.
      {"565 mid grey", p.rgb565, p.rgb, 0, 0x8410, 0x848284},
      {"RGB to 555", p.rgb, p.rgb555, 0, kRed, 0x7C00},
      {"RGB to indexed takes the nearest", p.rgb, p.gray3, 0, 0x1010F0, 2},
      {"BGR white to indexed", p.bgr, p.gray3, 0, 0xFFFFFF, 1},
  };
  // A nearest match, traced: 0x1010F0 has red 0xF0 with green and blue 0x10, which is closest to
  // pure red, entry 2 of gray3.
  for (const Case& c : cases) {
    XLATEOBJ* x = OrqEngCreateXlate(c.src, c.dst);
    ASSERT_NE(x, nullptr) << c.what;
    EXPECT_EQ(x->flXlate, c.flXlate) << c.what;
    EXPECT_EQ(XLATEOBJ_iXlate(x, c.in), c.out) << c.what;
    EXPECT_TRUE(OrqEngDeleteXlate(x));
  }
}

TEST(EngineColor, TableAndPaletteQueries) {
  Palettes p;
  XLATEOBJ* x = OrqEngCreateXlate(p.indexed, p.bgr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->iSrcType, PAL_INDEXED);
  EXPECT_EQ(x->iDstType, PAL_BGR);
  ASSERT_EQ(x->cEntries, 3u);
  EXPECT_EQ(x->pulXlate[1], 0x00FF00u);

  // A count of zero with no buffer asks how many entries there are.
  EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 0, nullptr), 3u);
  ULONG two[2] = {};
  EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_SRCPALETTE, 2, two), 2u);
  EXPECT_EQ(two[0], kRed);
  EXPECT_EQ(two[1], kGreen);
  EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_DESTPALETTE, 4, two), 0u);  // BGR has no entries
  OrqEngDeleteXlate(x);

  x = OrqEngCreateXlate(p.rgb565, p.rgb);
  ULONG masks[3] = {};
  EXPECT_EQ(XLATEOBJ_cGetPalette(x, XO_SRCBITFIELDS, 3, masks), 3u);
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[2], 0x001Fu);
  OrqEngDeleteXlate(x);

  // A translation the driver built itself works from its public fields.
  ULONG table[2] = {7, 9};
  XLATEOBJ own{0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, table};
  EXPECT_EQ(XLATEOBJ_iXlate(&own, 1), 9u);
  // With no translation object the colour comes back unchanged.
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 5), 5u);
}

TEST(EngineColor, PalettesRefuseBadDescriptionsAndStaleObjects) {
  ULONG one = 0;
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, &one, 0, 0, 0), 0u);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 1, nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0, 0x1F), 0u);
  EXPECT_EQ(EngCreatePalette(PAL_CMYK, 0, nullptr, 0, 0, 0), 0u);
  // Looks at the error of the last refusal, the PAL_CMYK one.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HPALETTE h = EngCreatePalette(PAL_INDEXED, 1, &one, 0, 0, 0);
  ULONG mode = 0;
  EXPECT_EQ(OrqEngPaletteEntries(h, &mode, 0, nullptr), 1u);
  EXPECT_EQ(mode, PAL_INDEXED);
  EXPECT_TRUE(EngDeletePalette(h));
  // The handle was deleted just above, so it must be refused as stale.
  EXPECT_EQ(OrqEngCreateXlate(h, h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  XLATEOBJ* x = OrqEngCreateXlateTable(&one, 1);
  ASSERT_TRUE(OrqEngDeleteXlate(x));
  // Cleared so that the error checked below must come from the second delete.
  SetLastError(0);
  EXPECT_FALSE(OrqEngDeleteXlate(x));  // the record is gone; only its address is looked up
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace

/*
 * Checks the blits, and the brushes they paint with, on engine bitmaps whose pixels are read back
 * and on the surface of a fake device. The bitmap tests build small images from bytes, draw, and
 * compare pixels, including ones that must stay untouched. The FakeDriver tests install driver
 * functions that count their calls and copy their arguments into the global g_seen, which SetUp
 * resets. Such a test calls Hook before it uses the device, because Draw picks the driver function
 * by the hook flags. Brush realisation runs through the same driver, which calls back into the
 * engine for its memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/engine.h"
#include "platform/kernel.h"

namespace {

// An 8-bit bitmap as rows of pixel values, and back.
HBITMAP Bitmap8(const std::vector<std::vector<BYTE>>& rows, FLONG fl = 0) {
  // The width comes from the first row, so `rows` must not be empty and its rows must be equally
  // long.
  LONG cx = static_cast<LONG>(rows[0].size()), cy = static_cast<LONG>(rows.size());
  std::vector<BYTE> flat;
  for (const auto& r : rows) flat.insert(flat.end(), r.begin(), r.end());
  // The rows are packed without padding in `flat`, so the stride passed is simply the width in
  // pixels.
  return OrqEngCreateBitmapFromPixels(SIZEL{cx, cy}, BMF_8BPP, fl, flat.data(), cx);
}

// Steps from pvScan0 by the signed lDelta, which yields the top row first whether the bitmap is
// stored top down or bottom up. Only cx bytes of a row are taken, so padding never reaches a
// comparison.
std::vector<std::vector<BYTE>> Rows8(SURFOBJ* so) {
  std::vector<std::vector<BYTE>> out(so->sizlBitmap.cy);
  for (LONG y = 0; y < so->sizlBitmap.cy; ++y) {
    const BYTE* row = static_cast<BYTE*>(so->pvScan0) + y * so->lDelta;
    out[y].assign(row, row + so->sizlBitmap.cx);
  }
  return out;
}

using Rows = std::vector<std::vector<BYTE>>;

// Runs EngBitBlt on 4-pixel-wide bitmaps filled with 7, so a 7 in an expected result marks a pixel
// that was not changed or was rewritten with its own value.
TEST(EngineBlt, BitBltOnBitmapsWithRopsMasksBrushesAndClips) {
  HBITMAP src = Bitmap8({{0, 1, 2}, {3, 4, 5}});
  ULONG table[6] = {10, 11, 12, 13, 14, 15};
  XLATEOBJ* xlo = OrqEngCreateXlateTable(table, 6);
  BYTE mask_bits[4] = {0xA0, 0, 0, 0};  // 1 0 1 0
  HBITMAP mask = OrqEngCreateBitmapFromPixels(SIZEL{4, 1}, BMF_1BPP, BMF_TOPDOWN, mask_bits, 4);
  BRUSHOBJ* solid = OrqEngCreateSolidBrush(0xFF);
  SURFOBJ* pso_src = EngLockSurface(src);
  SURFOBJ* pso_mask = EngLockSurface(mask);

  // In a ROP4 the low byte applies where the mask is 1 and the next byte where it is 0. With
  // 0xAACC and mask 1 0 1 0, pixels 0 and 2 take sources 0 and 2, translated to 10 and 12, while
  // 0xAA keeps 7 elsewhere. With 0x55AA the roles turn round, and ~7 gives 0xF8 at pixels 1 and 3.
  // A source point of (1, 1) leaves two source pixels, 4 and 5; target pixels beyond them are
  // skipped and stay 7.
  struct Case {
    const char* what;
    ROP4 rop;
    RECTL rect;
    POINTL src_pt;
    bool with_mask;
    Rows want;
  } cases[] = {
      {"copy through the table", ROP4_SRCCOPY, {1, 1, 4, 3}, {0, 0}, false,
       {{7, 7, 7, 7}, {7, 10, 11, 12}, {7, 13, 14, 15}}},
      {"source cut to the bitmap", ROP4_SRCCOPY, {0, 0, 4, 3}, {1, 1}, false,
       {{14, 15, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
      {"pattern xor destination", ROP4_PATINVERT, {0, 0, 2, 1}, {0, 0}, false,
       {{0xF8, 0xF8, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
      {"blackness", ROP4_BLACKNESS, {3, 2, 9, 9}, {0, 0}, false, {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 0}}},
      {"source where the mask is 1", 0xAACC, {0, 0, 4, 1}, {0, 0}, true,
       {{10, 7, 12, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
      {"destination inverted where the mask is 0", 0x55AA, {0, 0, 4, 1}, {0, 0}, true,
       {{7, 0xF8, 7, 0xF8}, {7, 7, 7, 7}, {7, 7, 7, 7}}},
  };
  // Each case draws on a fresh bitmap, because operations that read the destination would
  // otherwise depend on the case before.
  for (const Case& c : cases) {
    HBITMAP dst = Bitmap8({{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}});
    SURFOBJ* pso = EngLockSurface(dst);
    RECTL r = c.rect;
    POINTL sp = c.src_pt, mp{0, 0};
    ASSERT_TRUE(EngBitBlt(pso, pso_src, c.with_mask ? pso_mask : nullptr, nullptr, xlo, &r, &sp, &mp, solid, nullptr,
                          c.rop))
        << c.what;
    EXPECT_EQ(Rows8(pso), c.want) << c.what;
    EngDeleteSurface(dst);
  }

  // A complex clip: only the region's pixels change.
  RECTL region[] = {{0, 0, 1, 1}, {2, 1, 4, 2}};
  // The two rectangles lie in different bands with different intervals, so they stay separate and
  // the clip is complex. Its bounds are the whole 4 by 2 bitmap: clipping by bounds alone would
  // paint all eight pixels and fail the comparison below.
  CLIPOBJ* pco = OrqEngCreateClip(region, 2);
  HBITMAP dst = Bitmap8({{7, 7, 7, 7}, {7, 7, 7, 7}});
  SURFOBJ* pso = EngLockSurface(dst);
  RECTL all{0, 0, 4, 2};
  ASSERT_TRUE(EngBitBlt(pso, nullptr, nullptr, pco, nullptr, &all, nullptr, nullptr, solid, nullptr, ROP4_PATCOPY));
  EXPECT_EQ(Rows8(pso), (Rows{{0xFF, 7, 7, 7}, {7, 7, 0xFF, 0xFF}}));

  // What a raster operation needs must be there.
  SetLastError(0);
  // A source operation without a source point is turned down in EngBitBlt itself, before Draw is
  // reached.
  EXPECT_FALSE(EngBitBlt(pso, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr,
                         ROP4_SRCCOPY));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  POINTL zero{0, 0};
  // Source and point are present here, but the two bytes of 0xAACC differ, so Render needs a mask
  // and fails without one. The next call fails there too, for want of a brush.
  EXPECT_FALSE(EngBitBlt(pso, pso_src, nullptr, nullptr, nullptr, &all, &zero, nullptr, nullptr, nullptr, 0xAACC));
  EXPECT_FALSE(EngBitBlt(pso, nullptr, nullptr, nullptr, nullptr, &all, nullptr, nullptr, nullptr, nullptr,
                         ROP4_PATCOPY));

  EngDeleteSurface(dst);
  OrqEngDeleteClip(pco);
  OrqEngDeleteBrush(solid);
  OrqEngDeleteXlate(xlo);
  EngDeleteSurface(mask);
  EngDeleteSurface(src);
}

// Covers StretchIndex, which takes the source pixel under the centre of each target pixel.
TEST(EngineBlt, StretchSamplesNearestAndMirrors) {
  HBITMAP src = Bitmap8({{1, 2}, {3, 4}});
  SURFOBJ* pso_src = EngLockSurface(src);
  // Doubling two pixels to four gives (2i + 1) * 2 / 8, that is 0, 0, 1, 1. Shrinking two to one
  // gives 1 * 2 / 2 = 1 on both axes, so the single pixel is the lower right one, 4. A rectangle
  // with right below left, or bottom below top, is put in order and mirrored. Zeros are target
  // pixels outside the drawn rectangle.
  struct Case {
    const char* what;
    RECTL dst, src;
    Rows want;
  } cases[] = {
      {"double", {0, 0, 4, 4}, {0, 0, 2, 2}, {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}}},
      {"mirrored across", {4, 0, 0, 2}, {0, 0, 2, 2}, {{2, 2, 1, 1}, {4, 4, 3, 3}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"flipped over", {0, 2, 4, 0}, {0, 0, 2, 2}, {{3, 3, 4, 4}, {1, 1, 2, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"shrunk", {0, 0, 1, 1}, {0, 0, 2, 2}, {{4, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    // The target has to start as zeros, since the expected rows include the area the stretch
    // leaves alone.
    HBITMAP dst = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* pso = EngLockSurface(dst);
    RECTL d = c.dst, s = c.src;
    ASSERT_TRUE(EngStretchBlt(pso, pso_src, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr,
                              COLORONCOLOR))
        << c.what;
    EXPECT_EQ(Rows8(pso), c.want) << c.what;
    EngDeleteSurface(dst);
  }
  EngDeleteSurface(src);
}

TEST(EngineBlt, TwentyFourBitSourceTranslatedBetweenPalettes) {
  // A BGR image (0x00RRGGBB pixels) copied into an RGB bitmap swaps ends.
  const BYTE bgr[6] = {0x33, 0x22, 0x11, 0xCC, 0xBB, 0xAA};  // blue, green, red bytes
  HBITMAP src = OrqEngCreateBitmapFromPixels(SIZEL{2, 1}, BMF_24BPP, 0, bgr, 6);
  HBITMAP dst = EngCreateBitmap(SIZEL{2, 1}, 0, BMF_24BPP, 0, nullptr);
  HPALETTE pal_bgr = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  HPALETTE pal_rgb = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  XLATEOBJ* xlo = OrqEngCreateXlate(pal_bgr, pal_rgb);
  RECTL r{0, 0, 2, 1};
  POINTL zero{0, 0};
  ASSERT_TRUE(EngCopyBits(EngLockSurface(dst), EngLockSurface(src), nullptr, xlo, &r, &zero));
  // With a single row, pvBits is the start of that row whatever the row order, and its first six
  // bytes are the two pixels.
  const BYTE* out = static_cast<BYTE*>(EngLockSurface(dst)->pvBits);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), (std::vector<BYTE>{0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC}));
  OrqEngDeleteXlate(xlo);
  EngDeletePalette(pal_bgr);
  EngDeletePalette(pal_rgb);
  EngDeleteSurface(src);
  EngDeleteSurface(dst);
}

// ---- A fake driver whose hooks record what the engine hands them.

struct Seen {
  // Calls add up within a test, so later expectations count the earlier draws as well.
  int copy_bits = 0, bit_blt = 0, realize = 0;
  SURFOBJ* target = nullptr;
  CLIPOBJ* clip = nullptr;
  FLONG xlate_flags = 0;
  RECTL rect{};
  // Starts at a value the engine does not pass, so that reading (0, 0) later proves a driver
  // function was called.
  POINTL src_pt{-1, -1};
  ROP4 rop = 0;
  SIZEL bitmap{};
  USHORT bitmap_type = 0xFFFF;
  std::vector<BYTE> pixels;  // the bitmap's rows, top first, 3 bytes a pixel
  ULONG hatch = 0;
  SIZEL pattern{};
  // The one field that is an input: FakeRealizeBrush returns it, which lets a test play a driver
  // that refuses.
  BOOL realize_answer = TRUE;
};
// Global because the driver functions are plain function pointers with no room for a test object.
Seen g_seen;

// The pixels must be copied during the call, since Draw destroys its temporary bitmap once the
// driver returns. Three bytes a pixel is right only because that bitmap takes the device surface's
// format, BMF_24BPP in SetUp.
void Capture(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* xlo, RECTL* prcl, POINTL* ppt) {
  g_seen.target = dst;
  g_seen.clip = pco;
  g_seen.xlate_flags = xlo ? xlo->flXlate : 0;
  g_seen.rect = *prcl;
  g_seen.src_pt = *ppt;
  g_seen.bitmap = src->sizlBitmap;
  g_seen.bitmap_type = src->iType;
  g_seen.pixels.clear();
  for (LONG y = 0; y < src->sizlBitmap.cy; ++y) {
    const BYTE* row = static_cast<BYTE*>(src->pvScan0) + y * src->lDelta;
    g_seen.pixels.insert(g_seen.pixels.end(), row, row + 3 * src->sizlBitmap.cx);
  }
}

BOOL FakeCopyBits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* xlo, RECTL* prcl, POINTL* ppt) {
  g_seen.copy_bits++;
  Capture(dst, src, pco, xlo, prcl, ppt);
  return TRUE;
}

// Records the raster operation too, because Draw is expected to replace the caller's with a plain
// copy.
BOOL FakeBitBlt(SURFOBJ* dst, SURFOBJ* src, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* xlo, RECTL* prcl, POINTL* ppt, POINTL*,
                BRUSHOBJ*, POINTL*, ROP4 rop) {
  g_seen.bit_blt++;
  g_seen.rop = rop;
  Capture(dst, src, pco, xlo, prcl, ppt);
  return TRUE;
}

// Allocates its block before answering, so a FALSE answer tests that the engine drops a block it
// has already handed out.
BOOL FakeRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ*, ULONG hatch) {
  g_seen.realize++;
  g_seen.target = target;
  g_seen.hatch = hatch;
  g_seen.pattern = pattern->sizlBitmap;
  auto* rb = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 16));
  if (!rb) return FALSE;
  rb[0] = 0x52425348;  // a mark of this driver's record
  rb[1] = hatch;
  return g_seen.realize_answer;
}

// Provides a 20 by 10 device surface with 24 bits a pixel. It starts without hooks; each test
// chooses them through Hook.
class FakeDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen{};
    DRVFN fns[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(FakeCopyBits)},
                   {INDEX_DrvBitBlt, reinterpret_cast<PFN>(FakeBitBlt)},
                   {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(FakeRealizeBrush)}};
    // The count must match the number of entries in `fns`.
    DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, 3, fns};
    hdev_ = OrqEngCreateDevice(&ded);
    ASSERT_NE(hdev_, 0u);
    OrqEngCompletePDEV(hdev_, &pdev_, 0);
    hsurf_ = EngCreateDeviceSurface(&pdev_, SIZEL{20, 10}, BMF_24BPP);
    device_ = EngLockSurface(hsurf_);
  }
  // The surface goes first because it refers to the device.
  void TearDown() override {
    EngDeleteSurface(hsurf_);
    OrqEngDeleteDevice(hdev_);
  }
  // A failed assertion here leaves only this helper; the calling test carries on, marked as
  // failed.
  void Hook(FLONG hooks) { ASSERT_TRUE(EngAssociateSurface(hsurf_, hdev_, hooks)); }

  int pdev_ = 0;
  HDEV hdev_ = 0;
  HSURF hsurf_ = 0;
  SURFOBJ* device_ = nullptr;
};

// With both functions hooked, Draw prefers DrvCopyBits. The rectangle keeps its device coordinates
// while the source point is (0, 0), because the temporary bitmap holds just the drawn area.
TEST_F(FakeDriver, BlitToDeviceGoesThroughATemporaryBitmapAndCopyBits) {
  Hook(HOOK_COPYBITS | HOOK_BITBLT);
  HBITMAP src = Bitmap8({{0, 1}, {1, 0}});
  ULONG table[2] = {0x0000FF, 0x00FF00};  // red and green as device (RGB) colours
  XLATEOBJ* xlo = OrqEngCreateXlateTable(table, 2);
  RECTL r{5, 5, 7, 7};
  POINTL zero{0, 0};
  ASSERT_TRUE(EngBitBlt(device_, EngLockSurface(src), nullptr, nullptr, xlo, &r, &zero, nullptr, nullptr, nullptr,
                        ROP4_SRCCOPY));
  EXPECT_EQ(g_seen.copy_bits, 1);
  EXPECT_EQ(g_seen.bit_blt, 0);
  EXPECT_EQ(g_seen.target, device_);
  EXPECT_EQ(g_seen.bitmap_type, STYPE_BITMAP);
  EXPECT_EQ(g_seen.bitmap.cx, 2);
  EXPECT_EQ(g_seen.xlate_flags, XO_TRIVIAL);
  EXPECT_EQ(g_seen.rect.left, 5);
  EXPECT_EQ(g_seen.rect.bottom, 7);
  EXPECT_EQ(g_seen.src_pt.x, 0);
  // Red, green / green, red in R, G, B memory order.
  EXPECT_EQ(g_seen.pixels, (std::vector<BYTE>{0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0}));

  // The destination is taken as white: AND with the source gives the
  // source, XOR with a green brush gives magenta.  The clip's bounds cut
  // the bitmap, and the clip goes to the driver.
  RECTL window{3, 3, 6, 5};
  CLIPOBJ* pco = OrqEngCreateClip(&window, 1);
  BRUSHOBJ* green = OrqEngCreateSolidBrush(0x00FF00);
  RECTL page{0, 0, 20, 10};
  ASSERT_TRUE(EngBitBlt(device_, nullptr, nullptr, pco, nullptr, &page, nullptr, nullptr, green, nullptr,
                        ROP4_PATINVERT));
  EXPECT_EQ(g_seen.clip, pco);
  EXPECT_EQ(g_seen.rect.left, 3);
  EXPECT_EQ(g_seen.rect.right, 6);
  EXPECT_EQ(g_seen.bitmap.cx, 3);
  EXPECT_EQ(g_seen.bitmap.cy, 2);
  EXPECT_EQ(std::vector<BYTE>(g_seen.pixels.begin(), g_seen.pixels.begin() + 3), (std::vector<BYTE>{0xFF, 0, 0xFF}));

  // A stretch lands in the same place.
  RECTL dst{0, 0, 4, 2}, srect{0, 0, 2, 2};
  ASSERT_TRUE(EngStretchBlt(device_, EngLockSurface(src), nullptr, nullptr, xlo, nullptr, nullptr, &dst, &srect,
                            nullptr, COLORONCOLOR));
  // The third draw of this test, hence the third call.
  EXPECT_EQ(g_seen.copy_bits, 3);
  EXPECT_EQ(g_seen.bitmap.cx, 4);
  EXPECT_EQ(g_seen.bitmap.cy, 2);

  OrqEngDeleteBrush(green);
  OrqEngDeleteClip(pco);
  OrqEngDeleteXlate(xlo);
  EngDeleteSurface(src);
}

// The fallback order is DrvCopyBits, then DrvBitBlt, then failure.
TEST_F(FakeDriver, WithoutCopyBitsTheDriversBitBltCopiesAndWithoutEitherItFails) {
  RECTL r{0, 0, 2, 2};
  BRUSHOBJ* black = OrqEngCreateSolidBrush(0);
  Hook(HOOK_BITBLT);
  ASSERT_TRUE(EngBitBlt(device_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, black, nullptr,
                        ROP4_PATCOPY));
  EXPECT_EQ(g_seen.bit_blt, 1);
  // The brush has already been painted into the temporary bitmap, so the driver only has to copy:
  // 2 by 2 pixels of 3 zero bytes make the 12 below.
  EXPECT_EQ(g_seen.rop, ROP4_SRCCOPY);
  EXPECT_EQ(g_seen.pixels, std::vector<BYTE>(12, 0));

  Hook(HOOK_TEXTOUT);
  SetLastError(0);
  EXPECT_FALSE(EngBitBlt(device_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, black, nullptr,
                         ROP4_PATCOPY));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Still the one call from the first half, so the failed blit reached no driver function.
  EXPECT_EQ(g_seen.bit_blt + g_seen.copy_bits, 1);
  OrqEngDeleteBrush(black);
}

TEST_F(FakeDriver, PatternBrushesAreRealisedOnceByTheDriver) {
  Hook(HOOK_COPYBITS);
  HBITMAP pattern = Bitmap8({{1, 2, 3}, {4, 5, 6}});
  BRUSHOBJ* brush = OrqEngCreatePatternBrush(device_, EngLockSurface(pattern), nullptr);
  EngDeleteSurface(pattern);  // the brush keeps a copy
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->iSolidColor, 0xFFFFFFFFu);
  auto* rb = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(brush));
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb[0], 0x52425348u);
  // HS_DDI_MAX tells the driver that the pattern is a bitmap and not one of the standard hatches.
  EXPECT_EQ(g_seen.hatch, HS_DDI_MAX);
  EXPECT_EQ(g_seen.pattern.cx, 3);
  EXPECT_EQ(g_seen.target, device_);
  EXPECT_EQ(brush->pvRbrush, rb);
  // The second request is answered from pvRbrush, which the count of one confirms.
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(brush), rb);
  EXPECT_EQ(g_seen.realize, 1);
  OrqEngDeleteBrush(brush);

  // A hatch brush passes its style; a driver that refuses leaves none.
  g_seen.realize_answer = FALSE;
  BRUSHOBJ* hatch = OrqEngCreateHatchBrush(device_, HS_BDIAGONAL, 0, 0xFFFFFF);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(hatch), nullptr);
  EXPECT_EQ(g_seen.hatch, HS_BDIAGONAL);
  EXPECT_EQ(g_seen.pattern.cx, 8);
  OrqEngDeleteBrush(hatch);

  // A solid brush needs no realisation.
  BRUSHOBJ* solid = OrqEngCreateSolidBrush(5);
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(solid), nullptr);
  // One call for the pattern and one for the refused hatch; the solid brush added none.
  EXPECT_EQ(g_seen.realize, 2);
  OrqEngDeleteBrush(solid);
}

TEST(EngineBlt, HatchBrushPaintsItsPatternFromTheBrushOrigin) {
  HBITMAP dst = EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* pso = EngLockSurface(dst);
  BRUSHOBJ* hatch = OrqEngCreateHatchBrush(nullptr, HS_HORIZONTAL, 9, 1);
  RECTL r{0, 0, 8, 8};
  // Pattern row is (y - 2) modulo 8, so y = 5 reads row 3, and y = 0 wraps from -2 to row 6.
  POINTL org{0, 2};  // the line (row 3 of the pattern) lands on row 5
  ASSERT_TRUE(EngBitBlt(pso, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, hatch, &org, ROP4_PATCOPY));
  Rows rows = Rows8(pso);
  for (int y = 0; y < 8; ++y) EXPECT_EQ(rows[y], std::vector<BYTE>(8, y == 5 ? 9 : 1)) << y;
  OrqEngDeleteBrush(hatch);
  EngDeleteSurface(dst);
}

}  // namespace

// The drawing and font entry points' own rules, before the drawing code.
#include "gfx_test_fixture.h"

namespace {

using gfxtest::GfxTest;

class ForwardTest : public GfxTest {};

TEST_F(ForwardTest, CopyFromTheDeviceSurfaceErasesTheTargetToWhite) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  Device d = Enable(p);
  ASSERT_NE(d.pdev, nullptr);
  HBITMAP bmp = EngCreateBitmap(SIZEL{4, 2}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  ASSERT_NE(bmp, 0u);
  SURFOBJ* target = EngLockSurface(bmp);
  ASSERT_NE(target, nullptr);
  RECTL rc{1, 0, 3, 1};
  EXPECT_TRUE(DrvCopyBits(target, &d.so, nullptr, nullptr, &rc, nullptr));
  const BYTE* row0 = static_cast<const BYTE*>(target->pvScan0);
  const BYTE* row1 = row0 + target->lDelta;
  for (int x = 0; x < 4; ++x) {
    const bool inside = x >= 1 && x < 3;
    EXPECT_EQ(row0[3 * x], inside ? 0xFF : 0x00) << x;
    EXPECT_EQ(row1[3 * x], 0x00) << x;
  }
  // Into the device the target must be the device surface.
  SURFOBJ source = *target;
  SURFOBJ notDevice = d.so;
  notDevice.iType = STYPE_BITMAP;
  SetLastError(0);
  EXPECT_FALSE(DrvCopyBits(&notDevice, &source, nullptr, nullptr, &rc, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Into the device surface the drawing code draws it, without an error.
  SetLastError(0);
  EXPECT_TRUE(DrvCopyBits(&d.so, &source, nullptr, nullptr, &rc, nullptr));
  EXPECT_EQ(GetLastError(), 0u);
  EngUnlockSurface(target);
  EngDeleteSurface(bmp);
}

TEST_F(ForwardTest, TextAndFontCalls) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  Device d = Enable(p);
  ASSERT_NE(d.pdev, nullptr);
  FONTOBJ font{};
  SetLastError(0);
  EXPECT_FALSE(DrvTextOut(&d.so, nullptr, &font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Host-rendered output offers no device fonts.
  d.pdev->pdm->wEmulation |= kEmulationHostRendered;
  ULONG_PTR id = 5;
  EXPECT_EQ(DrvQueryFont(d.pdev, 0, 1, &id), nullptr);
  EXPECT_EQ(DrvQueryFontData(d.pdev, &font, 1, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(DrvFontManagement(&d.so, &font, 1, 0, nullptr, 0, nullptr), 0u);
  // Font management without a surface needs no record.
  SetLastError(0);
  DrvFontManagement(nullptr, &font, 1, 0, nullptr, 0, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace

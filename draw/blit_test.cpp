// Raster-operation classes and what each blit becomes.

#include "blit_internal.h"

#include "raster_test_fixture.h"
#include "render/drvfuncs.h"
#include "render/pxl_wire.h"

namespace {

using rastertest::Bitmap;
using rastertest::RasterTest;
using rastertest::Table;

TEST(PDLCheckRop4, Classes) {
  SURFOBJ bitmap{}, device{}, target{};
  bitmap.iType = STYPE_BITMAP;
  device.iType = STYPE_DEVICE;
  struct Case {
    ROP4 rop;
    SURFOBJ* source;
    int cls;
    ROP4 after;
  } cases[] = {
      {0xCCCC, &bitmap, kRopSourceCopy, 0xCCCC},
      {0x1111, &bitmap, kRopSourceCopy, 0x1111},
      {0xCCAA, &bitmap, kRopEngine, 0xCCAA},  // the mask matters: the engine draws it
      {0xCCCC, &device, kRopEngine, 0xCCCC},  // a device surface cannot be read
      {0xFFFF, nullptr, kRopFill, 0xFFFF},
      {0x00AA, nullptr, kRopFill, 0x00AA},
      {0xF0F0, nullptr, kRopPattern, 0xF0F0},
      {0xAAA0, nullptr, kRopPattern, 0xA0A0},  // rewritten in the caller's variable
      {0xAAAA, nullptr, kRopNothing, 0xAAAA},
      {0xB8B8, &bitmap, kRopSourceNoMask, 0xB8B8},
      {0x5555, &bitmap, kRopEngine, 0x5555},
      {0x5555, nullptr, kRopInvalid, 0x5555},  // the engine's class needs a source
      {0xCCCC, nullptr, kRopInvalid, 0xCCCC},
  };
  for (const Case& c : cases) {
    ROP4 rop = c.rop;
    SetLastError(0);
    EXPECT_EQ(PDLCheckRop4(c.source, &target, &rop), c.cls) << std::hex << c.rop;
    EXPECT_EQ(rop, c.after);
    if (c.cls == kRopInvalid) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
}

// The pattern-copy slot as the blits call it.
struct PatCall {
  int calls = 0;
  ULONG colour = 0;
  ROP4 rop = 0;
};
PatCall g_pat;
BOOL RecordPatCopy(SURFOBJ*, CLIPOBJ*, RECTL*, BRUSHOBJ* pbo, POINTL*, ROP4 rop4, PDEV*) {
  ++g_pat.calls;
  g_pat.colour = pbo ? pbo->iSolidColor : 0xDEAD;
  g_pat.rop = rop4;
  return TRUE;
}

TEST_F(RasterTest, BitBltByClass) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  pdev()->pDrvFuncs->PatCopy = RecordPatCopy;
  RECTL r{0, 0, 8, 8};
  g_pat = {};
  EXPECT_TRUE(DrvBitBlt(surf_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xFFFF));
  EXPECT_EQ(g_pat.calls, 1);
  EXPECT_EQ(g_pat.colour, 0xFFFFFFu);  // whiteness: a white solid brush
  EXPECT_TRUE(DrvBitBlt(surf_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0x0000));
  EXPECT_EQ(g_pat.colour, 0u);
  BRUSHOBJ* brush = OrqEngCreateSolidBrush(0x123456);
  EXPECT_TRUE(DrvBitBlt(surf_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, brush, nullptr, 0xAAA0));
  EXPECT_EQ(g_pat.colour, 0x123456u);  // the caller's brush
  EXPECT_EQ(g_pat.rop, 0xA0A0u);
  OrqEngDeleteBrush(brush);
  EXPECT_EQ(g_pat.calls, 3);

  Mark();
  EXPECT_TRUE(DrvBitBlt(surf_, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, nullptr, nullptr, 0xAAAA));
  EXPECT_TRUE(Rasters().empty());
  EXPECT_EQ(pdev()->bPageState & kPageDrawn, kPageDrawn);

  // A 10 x 3 source into a 4 x 8 target: 4 x 3 pixels copied, the
  // target's size kept (so the printer stretches the rows).
  std::vector<BYTE> px(30);
  for (int i = 0; i < 30; ++i) px[i] = static_cast<BYTE>(i);
  Bitmap b(10, 3, BMF_8BPP, px, 10);
  Table t(std::vector<ULONG>(256, 0x102030));
  POINTL from{0, 0};
  RECTL target{20, 30, 24, 38};
  EXPECT_TRUE(DrvBitBlt(surf_, b.so(), nullptr, nullptr, t.get(), &target, &from, nullptr, nullptr, nullptr, 0xCCCC));
  const std::vector<pxldump::Raster> rasters = Rasters();
  ASSERT_EQ(rasters.size(), 1u);
  EXPECT_EQ(rasters[0].width, 4u);
  EXPECT_EQ(rasters[0].height, 3u);
  EXPECT_EQ(rasters[0].destWidth, 4u);
  EXPECT_EQ(rasters[0].destHeight, 8u);
  EXPECT_EQ(rasters[0].Row(2)[3], 23);
  // The raster operation sent is the ROP4's low byte.
  const pxldump::Stream s = Decoded();
  const auto rops = Ops(s, pxl::op::SetROP);
  ASSERT_FALSE(rops.empty());
  EXPECT_EQ(rops.back()->Find(pxl::attr::ROP3)->value.Int(), 0xCC);

  // A missing source for a source class is refused with the error.
  SetLastError(0);
  EXPECT_FALSE(DrvBitBlt(surf_, nullptr, nullptr, nullptr, nullptr, &r, &from, nullptr, nullptr, nullptr, 0xCCCC));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(RasterTest, BlitsWriteTheirComment) {
  ASSERT_NE(Start(gfxtest::kQuire45c), nullptr);
  pdev()->bWritePDLComment = 1;
  std::vector<BYTE> px(4, 1);
  Bitmap b(2, 2, BMF_8BPP, px, 2);
  Table t(std::vector<ULONG>(256, 0));
  ASSERT_TRUE(Copy(b.so(), t.get(), RECTL{0, 0, 2, 2}));
  ASSERT_TRUE(Stretch(b.so(), t.get(), RECTL{0, 0, 1, 1}, RECTL{0, 0, 2, 2}));
  const pxldump::Stream s = Decoded();
  std::vector<std::string> comments;
  for (const pxldump::Operator* op : Ops(s, pxl::op::Comment))
    comments.push_back(op->Find(pxl::attr::CommentData)->value.Text());
  EXPECT_EQ(comments, (std::vector<std::string>{"PDLCopyBits", "PDLStretchBlt"}));
}

}  // namespace

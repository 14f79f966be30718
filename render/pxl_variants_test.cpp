// The graphics library's PCLSetColorSpace: a change of colour space makes
// the palette set-up unknown, so a two-entry palette is sent again.

#include <gtest/gtest.h>

#include "pxl_colorspace_capture.h"

namespace {

using orq_test::Capture;
using orq_test::Join;
using orq_test::kGray;
using orq_test::kPalette;
using orq_test::kRgb;

TEST(GfxColorSpace, ChangeOfSpaceResendsTheTwoEntryPalette) {
  Capture c;
  SetOneBitPalette(&c.ctx, 0, 0xFFFFFF, 2);
  PCLSetColorSpace(&c.ctx, 2);  // already RGB: nothing
  PCLSetColorSpace(&c.ctx, 1);
  PCLSetColorSpace(&c.ctx, 1);  // nothing
  PCLSetColorSpace(&c.ctx, 2);
  SetOneBitPalette(&c.ctx, 0, 0xFFFFFF, 2);
  EXPECT_BYTES(Join({kPalette, kGray, kRgb, kPalette}), c.out);
}

}  // namespace

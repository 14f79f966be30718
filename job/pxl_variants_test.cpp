// The job library's PCLSetColorSpace keeps the palette set-up: going to
// another colour space and back leaves a two-entry palette valid.

#include <gtest/gtest.h>

#include "pxl_colorspace_capture.h"

namespace {

using orq_test::Capture;
using orq_test::Join;
using orq_test::kGray;
using orq_test::kPalette;
using orq_test::kRgb;

TEST(SpoolColorSpace, ChangeOfSpaceKeepsTheTwoEntryPalette) {
  Capture c;
  SetOneBitPalette(&c.ctx, 0, 0xFFFFFF, 2);
  PCLSetColorSpace(&c.ctx, 2);  // already RGB: nothing
  PCLSetColorSpace(&c.ctx, 1);
  PCLSetColorSpace(&c.ctx, 1);  // nothing
  PCLSetColorSpace(&c.ctx, 2);
  SetOneBitPalette(&c.ctx, 0, 0xFFFFFF, 2);  // still valid: nothing
  EXPECT_BYTES(Join({kPalette, kGray, kRgb}), c.out);
}

}  // namespace

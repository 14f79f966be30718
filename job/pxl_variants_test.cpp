// The job library's PCLSetColorSpace keeps the palette set-up: going to
// another colour space and back leaves a two-entry palette valid.

#include <gtest/gtest.h>

#include "bytes_match.h"
#include "render/pxl_operators.h"
#include "render/pxl_writer.h"

namespace {

using orq_test::Bytes;

struct Capture {
  BYTE cmd[kPxlCmdBufSize] = {};
  PXLWRITER ctx;
  Bytes out;
  Capture() {
    PCL6_InitWriter(&ctx, cmd, &Sink, this);
    PCL6InitializePageGS(&ctx);
  }
  static BOOL Sink(void* owner, const BYTE* data, LONG n) {
    auto& out = static_cast<Capture*>(owner)->out;
    out.insert(out.end(), data, data + n);
    return TRUE;
  }
};

const Bytes kPalette = {0xC0, 0x02, 0xF8, 0x03,                       // ColorSpace eRGB
                        0xC0, 0x02, 0xF8, 0x02,                       // PaletteDepth e8Bit
                        0xC8, 0xC0, 0x06, 0,    0, 0, 255, 255, 255,  // black, white
                        0xF8, 0x06, 0x6A};                            // PaletteData, SetColorSpace
const Bytes kGray = {0xC0, 0x01, 0xF8, 0x03, 0x6A};
const Bytes kRgb = {0xC0, 0x02, 0xF8, 0x03, 0x6A};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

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

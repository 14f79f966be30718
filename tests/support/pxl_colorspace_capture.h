// The palette and colour-space bytes both libraries' PCLSetColorSpace
// variants are checked against, and a writer context that captures them.
#pragma once

#include <initializer_list>

#include "bytes_match.h"
#include "render/pxl_operators.h"
#include "render/pxl_writer.h"

namespace orq_test {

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

inline const Bytes kPalette = {0xC0, 0x02, 0xF8, 0x03,                       // ColorSpace eRGB
                        0xC0, 0x02, 0xF8, 0x02,                       // PaletteDepth e8Bit
                        0xC8, 0xC0, 0x06, 0,    0, 0, 255, 255, 255,  // black, white
                        0xF8, 0x06, 0x6A};                            // PaletteData, SetColorSpace
inline const Bytes kGray = {0xC0, 0x01, 0xF8, 0x03, 0x6A};
inline const Bytes kRgb = {0xC0, 0x02, 0xF8, 0x03, 0x6A};

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace orq_test

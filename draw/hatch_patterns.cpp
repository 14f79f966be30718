// The six standard hatch patterns for 300 dpi.

#include <array>

#include "hatch_patterns_internal.h"

namespace {

// Whether pixel (column c, row r) of a 16 × 16 hatch is a line pixel.
constexpr bool Forward(int c, int r) {
  return c == (r + 15) % 16 || c == r;
}
constexpr bool Backward(int c, int r) {
  return c == 15 - r || c == (16 - r) % 16;
}
constexpr bool Line(int style, int c, int r) {
  switch (style) {
    case 0:  // horizontal, 8 × 16
      return r == 7 || r == 8;
    case 1:  // vertical, 16 × 1
      return c == 7 || c == 8;
    case 2:
      return Forward(c, r);
    case 3:
      return Backward(c, r);
    case 4:  // cross
      return r == 7 || r == 8 || c == 7 || c == 8;
    default:  // diagonal cross
      return Forward(c, r) || Backward(c, r);
  }
}

// Rows of four bytes, pixels from the high bit of each byte; pad bytes 0.
constexpr std::array<BYTE, kHatchPatternBytes> Pattern(int style) {
  std::array<BYTE, kHatchPatternBytes> out{};
  const int width = style == 0 ? 8 : 16;
  const int height = style == 1 ? 1 : 16;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (!Line(style, c, r)) out[static_cast<size_t>(r * 4 + c / 8)] |= static_cast<BYTE>(0x80 >> (c % 8));
  return out;
}

constexpr std::array<std::array<BYTE, kHatchPatternBytes>, kHatchStyles> kHatching300 = {
    Pattern(0), Pattern(1), Pattern(2), Pattern(3), Pattern(4), Pattern(5)};

}  // namespace

const BYTE* HatchPattern300(ULONG style) {
  return style < kHatchStyles ? kHatching300[style].data() : nullptr;
}

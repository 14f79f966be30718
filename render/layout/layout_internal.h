// Helpers shared by the page-layout sources: checked 64-bit arithmetic,
// the devmode's resolution and orientation, and the portrait paper search.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/win_types.h"
#include "settings/devmode.h"

namespace layout {

inline LONG Clamp32(int64_t v) {
  if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(v);
}

// a / b truncated toward zero; 0 for a zero divisor.
inline int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }
// a x b / c with a 128-bit product, truncated toward zero and limited to
// 64 bits; 0 for a zero divisor.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  __extension__ using Wide = __int128;
  const Wide q = static_cast<Wide>(a) * b / c;
  if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(q);
}
// Ceiling of a / b for a >= 0, b > 0; 0 otherwise.
inline int64_t CeilDiv(int64_t a, int64_t b) { return (b <= 0 || a <= 0) ? 0 : (a + b - 1) / b; }

// The devmode's resolutions (dots per inch), read as the signed 16-bit
// values the devmode holds.
inline LONG XRes(const tagDRVDEVMODE* dm) { return dm->dmPublic.dmPrintQuality; }
inline LONG YRes(const tagDRVDEVMODE* dm) { return dm->dmPublic.dmYResolution; }
// 1/720 inch to device pixels, truncating.
inline LONG ToPixels(LONG v720, LONG dpi) { return Clamp32(MulDiv(v720, dpi, 720)); }

inline LONG Orientation(const tagDRVDEVMODE* dm) { return dm->dmPublic.dmOrientation; }

// Index of the first non-custom paper whose portrait width and length in
// 0.1 mm each lie within `tolerance` of the given ones; -1 when none.
LONG FindPortraitPaper(tagDRVDEVMODE* dm, LONG width, LONG length, LONG tolerance);

}  // namespace layout

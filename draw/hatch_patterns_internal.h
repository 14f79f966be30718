// The standard hatch patterns (hatching300): six one-bit patterns for
// 300 dpi by Windows hatch style (0 horizontal, 1 vertical, 2 forward
// diagonal, 3 backward diagonal, 4 cross, 5 diagonal cross).  Each is 64
// bytes of rows padded to 4 bytes, pixels from the high bit; 1 is the
// background, 0 the line.  Horizontal is 8 wide and 16 high, vertical 16
// wide and 1 high, the others 16 × 16.
#pragma once

#include "platform/win_types.h"

inline constexpr ULONG kHatchStyles = 6;
inline constexpr ULONG kHatchPatternBytes = 64;

// The 64 bytes of a style, null for a style above 5.
const BYTE* HatchPattern300(ULONG style);

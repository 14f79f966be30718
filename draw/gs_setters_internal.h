// The graphics-state setters, clip and comment writer that every drawing
// call uses before it draws (draw/paths.h), and the state bits of the
// writer's page flags that the image code keeps beside them.
#pragma once

#include "draw/paths.h"

inline constexpr DWORD kGsTextColour = kGsTextColorSet;
// The image code's cursor state.
inline constexpr DWORD kGsCursorX = 0x2000;
inline constexpr DWORD kGsCursorY = 0x4000;

// Drawing-mode cache slots of the device record.
inline constexpr int kCacheRop = 0;
inline constexpr int kCacheSourceTx = 1;
inline constexpr int kCachePaintTx = 2;

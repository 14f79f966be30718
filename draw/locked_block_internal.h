// The locked global blocks the font and text code keeps its records in:
// zero-filled, movable, locked for their whole life and freed through
// their pointer.
#pragma once

#include "platform/kernel.h"

namespace draw_internal {

// A zero-filled movable block of `bytes`, locked; null when no memory.  Its
// handle goes to `handle` when one is given.
inline void* AllocLocked(SIZE_T bytes, HGLOBAL* handle = nullptr) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  if (handle) *handle = h;
  return p;
}

// Frees a block from AllocLocked (or any locked global block) through its
// handle; null is ignored.
inline void FreeLocked(const void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace draw_internal

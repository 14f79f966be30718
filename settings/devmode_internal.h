// What the devmode files share: allocation of devmode blocks and bounded
// copies of the fixed-width name fields.
#pragma once

#include <cstring>

#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/devmode.h"

namespace devmode_internal {

// A zero-filled movable block of `bytes`, locked; null when no memory.
inline void* AllocLocked(DWORD bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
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

// Copies `src` into a fixed field of `chars` UTF-16 characters: at most
// `chars` characters, terminated inside the field when shorter, nothing
// written outside it.
inline void CopyNameField(WCHAR* field, LPCWSTR src, int chars) {
  int i = 0;
  if (src) {
    for (; i < chars && src[i]; ++i) field[i] = src[i];
  }
  if (i < chars) field[i] = 0;
}

// Length of a fixed field that may lack its terminator.
inline int FieldLength(const WCHAR* field, int chars) {
  int n = 0;
  while (n < chars && field[n]) ++n;
  return n;
}

}  // namespace devmode_internal

// Shared inside the PCL XL writer: array writers over any element source.
#pragma once

#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

namespace pxl_internal {

// A 16-bit array value of n elements get(0) .. get(n - 1): ubyte_array of
// the low bytes when every element is below 256, else uint16_array.  The
// test runs over all elements before the tag is written.
template <typename Get>
void AddWordArray(PXLWRITER* ctx, DWORD n, Get get) {
  bool small = true;
  for (DWORD i = 0; i < n && small; ++i) small = get(i) < 256;
  WriteBYTE(ctx, small ? pxl::tag::ubyte_array : pxl::tag::uint16_array);
  PCL6_WriteArrayLength(ctx, n);
  for (DWORD i = 0; i < n; ++i) {
    const WORD v = get(i);
    if (small)
      WriteBYTE(ctx, static_cast<BYTE>(v));
    else
      WriteWORD(ctx, v);
  }
}

// The value of a small count (ubyte when the low 16 bits are below 256,
// else uint16), without an identifier.
inline void WriteSmallCount(PXLWRITER* ctx, DWORD v) {
  if ((v & 0xFFFF) < 256) {
    WriteBYTE(ctx, pxl::tag::ubyte);
    WriteBYTE(ctx, static_cast<BYTE>(v));
  } else {
    WriteBYTE(ctx, pxl::tag::uint16);
    WriteWORD(ctx, static_cast<WORD>(v));
  }
}

}  // namespace pxl_internal

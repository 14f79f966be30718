/*
 * Exercises the engine's drawing surfaces through its public calls: device surfaces tied to a
 * device, bitmaps in engine or caller memory, and the handles that name them. The tests create
 * objects, lock a surface to look at its SURFOBJ fields and pixel bytes, then delete what they
 * made. Refusals are checked by return value and in many places by GetLastError, which is why the
 * last error is reset before those checks. A surface tied to a device is deleted before the
 * device.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/engine.h"
#include "platform/handles.h"
#include "platform/kernel.h"

namespace {

// The driver function table is empty (count 0, null pointer), so the device comes up without
// driver functions.
HDEV NewDevice() {
  DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, 0, nullptr};
  return OrqEngCreateDevice(&ded);
}

TEST(EngineSurface, DeviceSurfaceKeepsHooksBandingAndDevice) {
  // Taken before anything is created; the same count at the end shows that the surface and the
  // device were both released.
  ULONG live = OrqEngLiveObjects();
  HDEV hdev = NewDevice();
  ASSERT_NE(hdev, 0u);
  int pdev = 0;  // stands for the driver's device record
  ASSERT_TRUE(OrqEngCompletePDEV(hdev, &pdev, 0));

  HSURF hsurf = EngCreateDeviceSurface(&pdev, SIZEL{4800, 6600}, BMF_24BPP);
  ASSERT_NE(hsurf, 0u);
  EXPECT_EQ(OrqHandleKindOf(hsurf), HandleKind::kSurface);
  ASSERT_TRUE(EngAssociateSurface(hsurf, hdev, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                                                   HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS |
                                                   HOOK_STRETCHBLTROP));
  ASSERT_TRUE(EngMarkBandingSurface(hsurf));

  FLONG hooks = 0;
  HDEV owner = 0;
  BOOL banding = FALSE;
  ASSERT_TRUE(OrqEngSurfaceState(hsurf, &hooks, &owner, &banding));
  // The eight flags OR together: 0x1 + 0x2 + 0x8 + 0x20 + 0x40 + 0x80 + 0x400 + 0x2000 = 0x24EB.
  EXPECT_EQ(hooks, 0x24EBu);
  EXPECT_EQ(owner, hdev);
  EXPECT_TRUE(banding);

  SURFOBJ* so = EngLockSurface(hsurf);
  ASSERT_NE(so, nullptr);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->hsurf, hsurf);
  EXPECT_EQ(so->dhsurf, &pdev);
  EXPECT_EQ(so->dhpdev, &pdev);
  EXPECT_EQ(so->hdev, hdev);
  EXPECT_EQ(so->sizlBitmap.cx, 4800);
  EXPECT_EQ(so->iBitmapFormat, BMF_24BPP);
  // A device surface has no engine-side pixels, so there is no bit pointer to hand out.
  EXPECT_EQ(so->pvBits, nullptr);
  RECTL all{0, 0, 10, 10};
  EXPECT_FALSE(EngEraseSurface(so, &all, 0xFFFFFFFF));  // a device's pixels are the driver's
  EngUnlockSurface(so);

  EXPECT_TRUE(EngDeleteSurface(hsurf));
  EXPECT_TRUE(OrqEngDeleteDevice(hdev));
  EXPECT_EQ(OrqEngLiveObjects(), live);
}

TEST(EngineSurface, StaleAndWrongKindHandlesFail) {
  HDEV hdev = NewDevice();
  HSURF hsurf = EngCreateDeviceSurface(nullptr, SIZEL{10, 10}, BMF_24BPP);
  HPALETTE hpal = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
  ASSERT_TRUE(hdev && hsurf && hpal);

  // Captureless lambdas convert to plain function pointers, which lets calls with different
  // signatures share one table and one loop.
  struct Case {
    const char* what;
    BOOL (*call)(HANDLE);
    HANDLE h;
  } cases[] = {
      {"palette deleted as surface", [](HANDLE h) { return EngDeleteSurface(h); }, hpal},
      {"surface deleted as palette", [](HANDLE h) { return EngDeletePalette(h); }, hsurf},
      {"device deleted as surface", [](HANDLE h) { return EngDeleteSurface(h); }, hdev},
      {"palette as device", [](HANDLE h) { return EngAssociateSurface(h, h, 0); }, hpal},
      {"zero handle", [](HANDLE h) { return EngMarkBandingSurface(h); }, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that an error left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(c.call(c.h)) << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
  }
  SetLastError(0);
  EXPECT_FALSE(EngAssociateSurface(hsurf, hpal, HOOK_BITBLT));  // a palette is no device
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  ASSERT_TRUE(EngDeleteSurface(hsurf));
  ASSERT_TRUE(EngDeletePalette(hpal));
  ASSERT_TRUE(OrqEngDeleteDevice(hdev));
  // From here the handles are stale: their objects are gone, and each call has to notice that from
  // the handle value alone.
  SetLastError(0);
  EXPECT_EQ(EngLockSurface(hsurf), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(EngDeleteSurface(hsurf));
  EXPECT_FALSE(EngDeletePalette(hpal));
  EXPECT_FALSE(OrqEngCompletePDEV(hdev, nullptr, 0));
  EXPECT_EQ(OrqEngDriverFunction(hdev, INDEX_DrvCopyBits), nullptr);
}

// Erasing x = 2 .. 10 of row 1 in a 13 × 3 bitmap of each format, in both
// row orders.  Bytes are worked out by hand from the formats' layouts.
TEST(EngineSurface, BitmapsOfEveryFormatEraseAndLock) {
  struct Case {
    ULONG format;
    ULONG color;
    // Rows are padded to 4 bytes: 13 pixels take 13 bits, so 4 bytes, at 1 bpp, and 39 bytes, so
    // 40, at 24 bpp.
    LONG stride;
    std::vector<BYTE> row1;  // the erased row, leading bytes
  } cases[] = {
      {BMF_1BPP, 1, 4, {0x3F, 0xE0, 0x00, 0x00}},
      {BMF_4BPP, 0xA, 8, {0x00, 0xAA, 0xAA, 0xAA, 0xAA, 0xA0, 0x00}},
      {BMF_8BPP, 0x5C, 16, {0x00, 0x00, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x5C, 0x00}},
      {BMF_16BPP, 0x1234, 28, {0x00, 0x00, 0x00, 0x00, 0x34, 0x12, 0x34, 0x12}},
      {BMF_24BPP, 0x112233, 40, {0, 0, 0, 0, 0, 0, 0x33, 0x22, 0x11, 0x33}},
      {BMF_32BPP, 0xAABBCCDD, 52, {0, 0, 0, 0, 0, 0, 0, 0, 0xDD, 0xCC, 0xBB, 0xAA}},
  };
  for (const Case& c : cases) {
    for (FLONG order : {FLONG{0}, BMF_TOPDOWN}) {
      SCOPED_TRACE(testing::Message() << "format " << c.format << (order ? " top-down" : " bottom-up"));
      HBITMAP h = EngCreateBitmap(SIZEL{13, 3}, 0, c.format, order, nullptr);
      ASSERT_NE(h, 0u);
      SURFOBJ* so = EngLockSurface(h);
      ASSERT_NE(so, nullptr);
      EXPECT_EQ(so->iType, STYPE_BITMAP);
      EXPECT_EQ(so->cjBits, static_cast<ULONG>(3 * c.stride));
      auto* bits = static_cast<BYTE*>(so->pvBits);
      // Top row first in memory for top-down bitmaps, last for bottom-up.
      EXPECT_EQ(so->lDelta, order ? c.stride : -c.stride);
      // pvScan0 is the top row. Bottom-up it is the last of the three rows in memory, two strides
      // in, and the negative lDelta walks back from there.
      EXPECT_EQ(so->pvScan0, order ? bits : bits + 2 * c.stride);
      EXPECT_EQ(so->fjBitmap & BMF_TOPDOWN, order);

      // Right and bottom are exclusive, so this covers x = 2 to 10 of row 1. At 1 bpp that is the
      // low six bits of byte 0 (0x3F) and the top three of byte 1 (0xE0).
      RECTL r{2, 1, 11, 2};
      ASSERT_TRUE(EngEraseSurface(so, &r, c.color));
      // Row 1 is the middle row in either order.
      EXPECT_EQ(std::vector<BYTE>(bits + c.stride, bits + c.stride + c.row1.size()), c.row1);
      // The rows around the erased one must stay zero over the full stride, padding included.
      for (LONG i = 0; i < c.stride; ++i) {
        EXPECT_EQ(bits[i], 0) << "row 0 byte " << i;
        EXPECT_EQ(bits[2 * c.stride + i], 0) << "row 2 byte " << i;
      }
      EngUnlockSurface(so);
      EXPECT_TRUE(EngDeleteSurface(h));
    }
  }
}

TEST(EngineSurface, BitmapsRefuseBadShapesAndKeepCallerMemory) {
  EXPECT_EQ(EngCreateBitmap(SIZEL{8, 8}, 0, BMF_8RLE, 0, nullptr), 0u);
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 8}, 0, BMF_8BPP, 0, nullptr), 0u);
  EXPECT_EQ(EngCreateBitmap(SIZEL{8, -1}, 0, BMF_8BPP, 0, nullptr), 0u);
  EXPECT_EQ(EngCreateBitmap(SIZEL{9, 1}, 8, BMF_8BPP, 0, nullptr), 0u);               // stride below the row
  EXPECT_EQ(EngCreateBitmap(SIZEL{1 << 20, 1 << 20}, 0, BMF_32BPP, 0, nullptr), 0u);  // beyond 2 GB
  // Belongs to the oversized bitmap just above: 2^20 × 2^20 pixels of 4 bytes are 2^42 bytes.
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

  // Two rows of stride 6: five pixels and one byte of padding each.
  BYTE mine[2 * 6] = {};
  HBITMAP h = EngCreateBitmap(SIZEL{5, 2}, 6, BMF_8BPP, BMF_TOPDOWN, mine);
  ASSERT_NE(h, 0u);
  SURFOBJ* so = EngLockSurface(h);
  EXPECT_EQ(so->pvBits, mine);
  EXPECT_EQ(so->lDelta, 6);
  // Clipped to the 5 × 2 bitmap this leaves the single pixel x = 4, y = 1, which is byte 6 + 4 of
  // the caller's array.
  RECTL r{4, 1, 9, 9};  // cut to the bitmap
  ASSERT_TRUE(EngEraseSurface(so, &r, 7));
  EXPECT_EQ(mine[6 + 4], 7);
  EXPECT_EQ(mine[6 + 5], 0);  // padding untouched
  EXPECT_TRUE(EngDeleteSurface(h));

  // A record the engine never made: its public fields are used, not trusted
  // beyond them; a device-type record is refused.
  SURFOBJ foreign{};
  foreign.iType = STYPE_DEVICE;
  SetLastError(0);
  EXPECT_FALSE(EngEraseSurface(&foreign, &r, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(EngineSurface, BitmapFromPixelsCopiesTopRowFirst) {
  const BYTE rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
  HBITMAP h = OrqEngCreateBitmapFromPixels(SIZEL{3, 2}, BMF_8BPP, 0, rows, 3);
  ASSERT_NE(h, 0u);
  SURFOBJ* so = EngLockSurface(h);
  auto* bits = static_cast<BYTE*>(so->pvBits);
  EXPECT_EQ(bits[0], 4);  // bottom-up: the last row first in memory
  // pvScan0 addresses the top row whatever the memory order, so index 2 is the third pixel of the
  // first source row.
  EXPECT_EQ(static_cast<BYTE*>(so->pvScan0)[2], 3);
  EXPECT_TRUE(EngDeleteSurface(h));
}

}  // namespace

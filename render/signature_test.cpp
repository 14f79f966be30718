// Every device-level entry point refuses a record whose two signatures are
// not both "XLCP", with ERROR_INVALID_PARAMETER and its failure value, and
// touches nothing of it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx_internal.h"
#include "platform/kernel.h"
#include "render/gfx_entry.h"

namespace {

// Drives the device entry points with records whose signatures are wrong and checks that each
// refuses. A Case pairs a name for the failure trace with a call that turns one entry point's own
// failure value (false, zero, null or FD_ERROR) into a plain true. The first test runs the whole
// table against one record per signature pair, checking the last error after each call and the
// record's bytes after the loop. The second test passes null in place of records and surfaces.
struct Case {
  const char* name;
  // Calls the entry point with `rec` (as record or surface's record);
  // answers true when the answer is the failure value.
  std::function<bool(PDEV* rec, SURFOBJ* so)> call;
};

// Builds the table afresh on each call. The string and font objects are static, so lambdas without
// a capture can name them and their addresses stay valid after the return. The rectangle is
// captured by value, and those lambdas are mutable because the entry points get a non-const
// pointer to the copy.
std::vector<Case> Cases() {
  RECTL rc{0, 0, 1, 1};
  static STROBJ str{};
  static FONTOBJ font{};
  return {
      {"DrvCompletePDEV",
       [](PDEV* r, SURFOBJ*) {
         // No result is tested here, so refusal shows in the record: the handle 99 must not be
         // stored and hdev stays 0.
         DrvCompletePDEV(r, 99);
         return r->hdev == 0;
       }},
      {"DrvResetPDEV old", [](PDEV* r, SURFOBJ*) { return !DrvResetPDEV(r, r); }},
      {"DrvDisablePDEV",
       [](PDEV* r, SURFOBJ*) {
         // Refusal means the block is still allocated, which GlobalHandle confirms. The later
         // cases and the final FreeBlock use the same block.
         DrvDisablePDEV(r);
         return GlobalHandle(r) != 0;
       }},
      {"DrvEnableSurface", [](PDEV* r, SURFOBJ*) { return DrvEnableSurface(r) == 0; }},
      {"DrvDisableSurface",
       [](PDEV* r, SURFOBJ*) {
         // Has no failure value to test; the last error and the byte comparison after the loop do
         // the checking.
         DrvDisableSurface(r);
         return true;
       }},
      {"DrvEscape SETCOPYCOUNT",
       [](PDEV*, SURFOBJ* so) {
         DWORD n = 3;
         return DrvEscape(so, SETCOPYCOUNT, sizeof n, &n, 0, nullptr) == 0;
       }},
      {"DrvEscape PASSTHROUGH",
       [](PDEV*, SURFOBJ* so) {
         // PASSTHROUGH input starts with a 16-bit byte count, low byte first: 2, then the two data
         // bytes.
         BYTE in[4] = {2, 0, 'a', 'b'};
         return DrvEscape(so, PASSTHROUGH, sizeof in, in, 0, nullptr) == 0;
       }},
      {"DrvStartDoc", [](PDEV*, SURFOBJ* so) { return !DrvStartDoc(so, nullptr, 1); }},
      {"DrvEndDoc", [](PDEV*, SURFOBJ* so) { return !DrvEndDoc(so, 0); }},
      {"DrvStartPage", [](PDEV*, SURFOBJ* so) { return !DrvStartPage(so); }},
      {"DrvSendPage", [](PDEV*, SURFOBJ* so) { return !DrvSendPage(so); }},
      {"DrvStartBanding",
       [](PDEV*, SURFOBJ* so) {
         // Starts at 5,5 so that the zeroing expected on refusal is visible.
         POINTL p{5, 5};
         return !DrvStartBanding(so, &p) && p.x == 0 && p.y == 0;
       }},
      {"DrvNextBand",
       [](PDEV*, SURFOBJ* so) {
         POINTL p{5, 5};
         return !DrvNextBand(so, &p);
       }},
      {"DrvCopyBits",
       [rc](PDEV*, SURFOBJ* so) mutable {
         SURFOBJ src{};
         src.iType = STYPE_BITMAP;
         return !DrvCopyBits(so, &src, nullptr, nullptr, &rc, nullptr);
       }},
      {"DrvBitBlt",
       [rc](PDEV*, SURFOBJ* so) mutable {
         return !DrvBitBlt(so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xF0F0);
       }},
      {"DrvStretchBlt",
       [rc](PDEV*, SURFOBJ* so) mutable {
         return !DrvStretchBlt(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &rc, nullptr, 0);
       }},
      {"DrvStretchBltROP",
       [rc](PDEV*, SURFOBJ* so) mutable {
         return !DrvStretchBltROP(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rc, &rc, nullptr, 0,
                                  nullptr, 0xCCCC);
       }},
      {"DrvStrokePath",
       [](PDEV*, SURFOBJ* so) { return !DrvStrokePath(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0); }},
      {"DrvFillPath", [](PDEV*, SURFOBJ* so) { return !DrvFillPath(so, nullptr, nullptr, nullptr, nullptr, 0, 0); }},
      {"DrvStrokeAndFillPath",
       [](PDEV*, SURFOBJ* so) {
         return !DrvStrokeAndFillPath(so, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
       }},
      {"DrvRealizeBrush",
       [](PDEV*, SURFOBJ* so) { return !DrvRealizeBrush(nullptr, so, nullptr, nullptr, nullptr, 0); }},
      {"DrvTextOut",
       [](PDEV*, SURFOBJ* so) {
         return !DrvTextOut(so, &str, &font, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
       }},
      {"DrvQueryFont", [](PDEV* r, SURFOBJ*) { return DrvQueryFont(r, 0, 1, nullptr) == nullptr; }},
      {"DrvQueryFontTree", [](PDEV* r, SURFOBJ*) { return DrvQueryFontTree(r, 0, 1, 1, nullptr) == nullptr; }},
      {"DrvQueryFontData",
       [](PDEV* r, SURFOBJ*) { return DrvQueryFontData(r, &font, 1, 0, nullptr, nullptr, 0) == FD_ERROR; }},
      {"DrvQueryAdvanceWidths",
       [](PDEV* r, SURFOBJ*) { return !DrvQueryAdvanceWidths(r, &font, 1, nullptr, nullptr, 0); }},
      {"DrvFontManagement",
       [](PDEV*, SURFOBJ* so) { return DrvFontManagement(so, &font, 1, 0, nullptr, 0, nullptr) == 0; }},
  };
}

TEST(SignatureTest, EveryEntryPointRefusesABadRecord) {
  // The first signature wrong, the second wrong, and both.
  const DWORD signatures[][2] = {{0, kPdevSignature}, {kPdevSignature, 0x50434C59}, {0, 0}};
  for (const auto& sig : signatures) {
    // The comparison below relies on the block starting out zeroed. Each signature pair gets a
    // block of its own.
    auto* rec = static_cast<PDEV*>(gfx::AllocBlock(sizeof(PDEV)));
    ASSERT_NE(rec, nullptr);
    rec->dwSignature = sig[0];
    rec->dwSignature2 = sig[1];
    SURFOBJ so{};
    // Surface entry points reach the record through dhpdev, so they meet the same bad signatures
    // as those given the record directly.
    so.dhpdev = rec;
    so.iType = STYPE_DEVICE;
    for (const Case& c : Cases()) {
      SCOPED_TRACE(::testing::Message() << c.name << " signatures " << std::hex << sig[0] << " " << sig[1]);
      // Cleared before each call, so an error left by the previous case cannot pass for this
      // one's.
      SetLastError(0);
      EXPECT_TRUE(c.call(rec, &so));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    // Nothing was written into the record.
    std::vector<BYTE> zero(sizeof(PDEV), 0);
    // The expected image is all zero but for the two signatures, so a write by any of the cases
    // shows up, whichever field it hit.
    auto* z = reinterpret_cast<PDEV*>(zero.data());
    z->dwSignature = sig[0];
    z->dwSignature2 = sig[1];
    EXPECT_EQ(std::memcmp(rec, zero.data(), zero.size()), 0);
    gfx::FreeBlock(rec);
  }
}

// Covers a null surface and a null record, with the last error cleared before each refusal.
TEST(SignatureTest, NullRecordsAndSurfaces) {
  SetLastError(0);
  EXPECT_FALSE(DrvStartDoc(nullptr, nullptr, 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(DrvEnableSurface(nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_FALSE(DrvCopyBits(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The glyph mode needs no record.
  EXPECT_EQ(DrvGetGlyphMode(nullptr, nullptr), FO_GLYPHBITS);
}

}  // namespace

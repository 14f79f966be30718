// Test support of the image path: a device record of a sample model with a
// page open on its real device surface, engine bitmaps of any format, and
// the page's images and raster patterns as pxldump rebuilds them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "gfx_test_fixture.h"
#include "pxldump/decoder.h"
#include "pxldump/images.h"
#include "render/gfx_entry.h"
#include "settings/devmode.h"

namespace rastertest {

// An engine bitmap made from rows given top row first.
class Bitmap {
 public:
  Bitmap(LONG width, LONG height, ULONG format, const std::vector<BYTE>& rows, LONG rowBytes, bool topDown = true) {
    h_ = OrqEngCreateBitmapFromPixels(SIZEL{width, height}, format, topDown ? BMF_TOPDOWN : 0, rows.data(), rowBytes);
    so_ = h_ ? EngLockSurface(static_cast<HSURF>(h_)) : nullptr;
  }
  ~Bitmap() {
    if (so_) EngUnlockSurface(so_);
    if (h_) EngDeleteSurface(static_cast<HSURF>(h_));
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  SURFOBJ* so() const { return so_; }

 private:
  HBITMAP h_ = 0;
  SURFOBJ* so_ = nullptr;
};

// A colour table as a translation (0x00BBGGRR entries).
class Table {
 public:
  explicit Table(std::vector<ULONG> entries) : entries_(std::move(entries)) {
    x_ = OrqEngCreateXlateTable(entries_.data(), static_cast<ULONG>(entries_.size()));
  }
  ~Table() {
    if (x_) OrqEngDeleteXlate(x_);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  XLATEOBJ* get() const { return x_; }

 private:
  std::vector<ULONG> entries_;
  XLATEOBJ* x_ = nullptr;
};

class RasterTest : public gfxtest::GfxTest {
 public:
  void TearDown() override {
    if (surf_) EngUnlockSurface(surf_);
    surf_ = nullptr;
    gfxtest::GfxTest::TearDown();
  }

  // Enables `model` with its stored defaults changed by `edit`, opens a
  // document and a page, and answers the device surface.
  SURFOBJ* Start(const gfxtest::Model& model, const std::function<void(tagDRVDEVMODE*)>& edit = nullptr) {
    printer_ = &Install(model);
    std::vector<BYTE> dm = StoredDevmode(*printer_);
    if (edit) edit(gfxtest::AsDevmode(dm));
    dev_ = Enable(*printer_, dm.data());
    EXPECT_NE(dev_.pdev, nullptr);
    if (!dev_.pdev) return nullptr;
    HSURF hs = DrvEnableSurface(dev_.pdev);
    EXPECT_NE(hs, 0u);
    surf_ = EngLockSurface(hs);
    EXPECT_TRUE(DrvStartDoc(surf_, nullptr, 1));
    EXPECT_TRUE(DrvStartPage(surf_));
    start_ = Output(*printer_).size();
    mark_ = 0;
    return surf_;
  }

  // A monochrome job whose images the host halftones, or the printer.
  static void HostHalftone(tagDRVDEVMODE* dm) { dm->dwDMFlags &= ~kDMMonoDither; }
  static void PrinterHalftone(tagDRVDEVMODE* dm) { dm->dwDMFlags |= kDMMonoDither; }

  PDEV* pdev() const { return dev_.pdev; }

  // What the page wrote since Start.
  std::vector<BYTE> Written() {
    DevWrite(dev_.pdev, nullptr, kDevWriteFlush);
    std::vector<BYTE> all = Output(*printer_);
    return std::vector<BYTE>(all.begin() + static_cast<long>(start_), all.end());
  }
  pxldump::Stream Decoded() {
    bytes_ = Written();
    return pxldump::Decode(bytes_, {.fragment = true});
  }
  // The rasters written since the last Mark (the whole page is decoded, so
  // that the colour state set before the mark is known).
  std::vector<pxldump::Raster> Rasters() {
    const pxldump::Stream s = Decoded();
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    std::vector<pxldump::Raster> all = pxldump::ExtractRasters(s, bytes_.data(), bytes_.size());
    return std::vector<pxldump::Raster>(all.begin() + static_cast<long>(std::min(mark_, all.size())), all.end());
  }
  void Mark() {
    const pxldump::Stream s = Decoded();
    mark_ = pxldump::ExtractRasters(s, bytes_.data(), bytes_.size()).size();
  }
  // The operators written, by code.
  std::vector<const pxldump::Operator*> Ops(const pxldump::Stream& s, uint8_t code) {
    std::vector<const pxldump::Operator*> out;
    for (const pxldump::Operator& op : s.operators)
      if (op.code == code) out.push_back(&op);
    return out;
  }

  BOOL Copy(SURFOBJ* src, XLATEOBJ* xlo, RECTL dest, POINTL from = {0, 0}) {
    return DrvCopyBits(surf_, src, nullptr, xlo, &dest, &from);
  }
  BOOL Stretch(SURFOBJ* src, XLATEOBJ* xlo, RECTL dest, RECTL source) {
    return DrvStretchBlt(surf_, src, nullptr, nullptr, xlo, nullptr, nullptr, &dest, &source, nullptr, COLORONCOLOR);
  }

  gfxtest::Printer* printer_ = nullptr;
  Device dev_;
  SURFOBJ* surf_ = nullptr;
  size_t start_ = 0;  // output bytes before the page
  size_t mark_ = 0;   // rasters before the mark
  std::vector<BYTE> bytes_;
};

}  // namespace rastertest

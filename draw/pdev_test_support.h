// Test support for the path and graphics-state code: a device record as a
// page start leaves it, with a devmode of the wanted colour and resolution
// and a writer whose sink keeps every byte.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "draw/paths.h"
#include "pxldump/decoder.h"
#include "render/drvfuncs.h"
#include "render/layout.h"
#include "render/pdev.h"
#include "render/pxl_writer.h"
#include "settings/devmode.h"

namespace draw_test {

struct DeviceOptions {
  bool colour = false;
  LONG dpi = 600;
  BYTE comments = 0;
};

class TestDevice {
 public:
  explicit TestDevice(DeviceOptions o = {}) : pdev_(new PDEV()), dm_(new tagDRVDEVMODE()) {
    cmd_.assign(kPxlCmdBufSize, 0);
    PCL6_InitWriter(&pdev_->xl, cmd_.data(), &Sink, this);
    dm_->wEmulation = static_cast<WORD>(kEmulationPCLXL | (o.colour ? kEmulationColor : 0));
    dm_->dmPublic.dmPrintQuality = static_cast<SHORT>(o.dpi);
    dm_->dmPublic.dmYResolution = static_cast<SHORT>(o.dpi);
    pdev_->pdm = dm_.get();
    pdev_->dwSignature = kPdevSignature;
    pdev_->dwSignature2 = kPdevSignature;
    pdev_->bWritePDLComment = o.comments;
    dm_->dmPublic.dmOrientation = 1;
    InitLayout(&pdev_->Layout, -1);  // N-up off
    StartPage();
  }
  ~TestDevice() { PCL6InitializePageGS(pdev_.get()); }  // frees the styled-line copy
  TestDevice(const TestDevice&) = delete;
  TestDevice& operator=(const TestDevice&) = delete;

  PDEV* pdev() { return pdev_.get(); }
  // What a page start does to the record's state.
  void StartPage() {
    pdev_->xl.dwPageFlags = kGsClipActive;
    PCL6InitializePageGS(pdev_.get());
  }
  // A 4-up sheet: the current page scaled to 500 of 1000 into a cell of
  // 2000 × 3000 pixels at the sheet's origin, on a device whose printable
  // area is 4800 × 6400 pixels.
  void FourUp() {
    InitLayout(&pdev_->Layout, 4);
    Layout& l = pdev_->Layout;
    l.PaperSel.lOrientation = dm_->dmPublic.dmOrientation;
    l.CurSubPage.lScaleX = 500;
    l.CurSubPage.lScaleY = 500;
    l.CurSubPage.lPrintWidth = 1000;
    l.CurSubPage.lPrintLength = 1500;
    pdev_->PaperFormat.lPrintWidthPx = 4800;
    pdev_->PaperFormat.lPrintLengthPx = 6400;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }
  // What was written since the last Clear, decoded; valid until the next
  // Decode.
  const pxldump::Stream& Decode() {
    stream_ = pxldump::Decode(bytes_, {.fragment = true});
    EXPECT_TRUE(stream_.ok()) << (stream_.fault ? pxldump::FormatFault(*stream_.fault) : "");
    return stream_;
  }
  // The operator codes written since the last Clear.
  std::vector<uint8_t> Ops() {
    std::vector<uint8_t> ops;
    for (const pxldump::Operator& op : Decode().operators) ops.push_back(op.code);
    return ops;
  }
  size_t Count(uint8_t code) {
    size_t n = 0;
    for (uint8_t c : Ops()) n += c == code;
    return n;
  }

 private:
  static BOOL Sink(void* owner, const BYTE* data, LONG length) {
    auto* self = static_cast<TestDevice*>(owner);
    self->bytes_.insert(self->bytes_.end(), data, data + length);
    return TRUE;
  }

  std::unique_ptr<PDEV> pdev_;
  std::unique_ptr<tagDRVDEVMODE> dm_;
  std::vector<BYTE> cmd_;
  std::vector<uint8_t> bytes_;
  pxldump::Stream stream_;
};

// The first operator with this code, or null.
inline const pxldump::Operator* FindOp(const pxldump::Stream& s, uint8_t code) {
  for (const pxldump::Operator& op : s.operators)
    if (op.code == code) return &op;
  return nullptr;
}

// The engine's side of a device whose brushes the drawing code realises:
// a device surface of the test device record, for the targets of hatch
// and pattern brushes (BRUSHOBJ_pvGetRbrush realises them through it).
class BrushTarget {
 public:
  explicit BrushTarget(PDEV* pdev) {
    static DRVFN fn[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&Realize)}};
    DRVENABLEDATA ded{DDI_DRIVER_VERSION_NT5, 1, fn};
    hdev_ = OrqEngCreateDevice(&ded);
    OrqEngCompletePDEV(hdev_, pdev, 0);
    hsurf_ = EngCreateDeviceSurface(nullptr, SIZEL{100, 100}, BMF_24BPP);
    EngAssociateSurface(hsurf_, hdev_, 0);
    so_ = EngLockSurface(hsurf_);
  }
  ~BrushTarget() {
    for (BRUSHOBJ* b : brushes_) OrqEngDeleteBrush(b);
    EngUnlockSurface(so_);
    EngDeleteSurface(hsurf_);
    OrqEngDeleteDevice(hdev_);
  }
  BrushTarget(const BrushTarget&) = delete;
  BrushTarget& operator=(const BrushTarget&) = delete;

  BRUSHOBJ* Hatch(ULONG style, ULONG fore = 0x000000, ULONG back = 0xFFFFFF) {
    return Keep(OrqEngCreateHatchBrush(so_, style, fore, back));
  }
  // A pattern brush of an 8 × 8 bitmap of `format` (one-bit: two colours
  // from a two-entry palette; four-bit: sixteen).
  BRUSHOBJ* Pattern(ULONG format) {
    std::vector<BYTE> rows(8 * 4, 0x5A);
    HBITMAP bmp = OrqEngCreateBitmapFromPixels(SIZEL{8, 8}, format, BMF_TOPDOWN, rows.data(), 4);
    SURFOBJ* pat = EngLockSurface(bmp);
    ULONG table[16] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00};
    XLATEOBJ* xlo = OrqEngCreateXlateTable(table, format == BMF_1BPP ? 2 : 16);
    BRUSHOBJ* b = OrqEngCreatePatternBrush(so_, pat, xlo);
    OrqEngDeleteXlate(xlo);
    EngUnlockSurface(pat);
    EngDeleteSurface(bmp);
    return Keep(b);
  }

 private:
  static BOOL Realize(BRUSHOBJ* pbo, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlo, ULONG hatch) {
    return PDLRealizeBrush(pbo, target, pattern, mask, xlo, hatch, static_cast<PDEV*>(target->dhpdev));
  }
  BRUSHOBJ* Keep(BRUSHOBJ* b) {
    EXPECT_NE(b, nullptr);
    if (b) brushes_.push_back(b);
    return b;
  }

  HDEV hdev_ = 0;
  HSURF hsurf_ = 0;
  SURFOBJ* so_ = nullptr;
  std::vector<BRUSHOBJ*> brushes_;
};

}  // namespace draw_test

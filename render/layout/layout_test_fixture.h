// Test support for page layout: a small printer description with papers
// whose sizes give round pixel numbers at 600 dpi, a printer installed with
// it in a fresh store, and devmodes and layout owners for it.
//
// Sizes used by the tests (1/720 inch; pixels at 600 dpi are 5/6 of them):
//   Letter (index 0, id 1): paper 6120 x 7920 (5100 x 6600 px); printable
//     5760 x 7560 at (180, 180), 4800 x 6300 px; second (full-bleed) area
//     6000 x 7800 at (60, 60), 5000 x 6500 px.
//   A4 (index 1, id 9): paper 5953 x 8419; printable 5713 x 8179 at (120,
//     120); its page-pixel line says 4700 x 6800 at 600 dpi.
//   A3 (index 2, id 8): paper 8419 x 11906; printable 8179 x 11666 at (120,
//     120), at 1200 dpi 13631 x 19443 px.
//   Custom (index 3, id 256): 4320 x 5760 by default, margins 180 each
//     (first set), 0 (second set).
//   Trays Auto "7", Lower "-1", Upper "3"; bins Face "2" (no flags), Rear
//     "5" (reverse stacking), Stapler "9" (reverse stacking, staples from
//     the bottom).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "render/layout.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "temp_root.h"
#include "test_plugin.h"

namespace layout_test {

// `pagePixels`: with the page-pixel line for A4 (which gives every paper a
// table entry); without it every pixel size is computed.
inline std::string Description(const std::string& model, const std::string& pageLayout = "0",
                               bool pagePixels = true) {
  return "*PDD-ORB: layout\n*Product: \"" + model + R"("
*FileVersion: "1.0"
*PrinterLanguage: PCLXL
*LanguageLevel: xlc21
*DuplexDevice: True
*Resolution 600dpi: "600"
*Resolution 1200dpi: "1200"
*DefaultResolution: 600dpi
*PageSize Letter: "letter"
*PaperDimension Letter: "612 792"
*ImageableArea Letter: "18 18 594 774 6 6 606 786"
*PageSize A4: "a4"
*PaperDimension A4: "595.3 841.9"
*ImageableArea A4: "12 12 583.3 829.9"
*PageSize A3: "a3"
*PaperDimension A3: "841.9 1190.6"
*ImageableArea A3: "12 12 829.9 1178.6"
*CustomPageSize Custom: 72 72 1000 1500
*DefaultCustomPageSize: 432 576
*CustomPageMargins: 18 18 18 18 0 0 0 0
*DefaultPageSize: Letter
*InputSlot Auto: 7
*InputSlot Lower: -1
*InputSlot Upper: 3
*DefaultInputSlot: Auto
*OutputBin Face: 2
*OutputBin Rear: 5
*OutputBin Stapler: 9
*PageStackOrder Rear: Reverse
*PageStackOrder Stapler: Reverse
*StapleDirection Stapler: FromBottom
*DefaultOutputBin: Face
*Environment PageLayout: )" +
         pageLayout + "\n" + (pagePixels ? "*PagePixels A4: 600dpi 4700 6800\n" : "");
}

// Paper indexes and ids of the description.
inline constexpr WORD kLetter = 0, kA4 = 1, kA3 = 2, kCustom = 3;
inline constexpr SHORT kLetterId = 1, kA4Id = 9, kA3Id = 8, kCustomId = 256;
inline constexpr WORD kBinFace = 0, kBinRear = 1, kBinStapler = 2;

// A 548-byte driver devmode.
struct Devmode {
  std::array<BYTE, kDevmodeSize> bytes{};
  tagDRVDEVMODE* get() { return reinterpret_cast<tagDRVDEVMODE*>(bytes.data()); }
  tagDRVDEVMODE* operator->() { return get(); }
};

// A layout owner of its own: the devmode, the layout, the page state and
// the device's paper format, as the device record holds them.
struct Owner {
  Devmode dm;
  Layout layout{};
  BYTE pageState = 0;
  tagPAPERFORMAT device{};
  PXLWRITER* writer = nullptr;
  DWORD pages = 0;

  LAYOUTOWNER view() { return LAYOUTOWNER{dm.get(), &layout, pages, &pageState, &device, writer}; }
  // The job set-up of the graphics library: a fresh layout, the default
  // layout and the sub-pages; answers InitSubPages.
  LONG StartJob() {
    InitLayout(&layout, dm->bPagesPerSheet & 0x3F);
    LAYOUTOWNER lo = view();
    DefaultLayout(&lo);
    GetPaperFormat(dm.get(), &device, dm->wPaperSize, static_cast<WORD>(dm->dmPublic.dmPaperSize),
                   dm->dmPublic.dmOrientation);
    return IsNupOn(&layout) ? InitSubPages(&lo) : 0;
  }
  // Places page `page` (0-based, pages since the layout was set up).
  void Place(DWORD page) {
    pages = page;
    LAYOUTOWNER lo = view();
    RecalcSubPage(&lo);
  }
};

class LayoutTest : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    DiscardDeviceInfo(nullptr);
    OrqSetWindowsVersion(0);
    CreateDirectoryW(u"C:\\drivers", nullptr);
    printer_ = Install(u"Layout", "layout.pdd", Description("Layout Test"));
  }
  void TearDown() override {
    DiscardDeviceInfo(nullptr);
    for (HANDLE p : printers_) ClosePrinter(p);
  }

  // Installs a printer of the description and answers its handle.
  HANDLE Install(const std::u16string& name, const std::string& file, const std::string& text) {
    std::u16string path = u"C:\\drivers\\" + OrqUtf8ToUtf16(file);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    CloseHandle(f);
    // Configurations load only through a plug-in beside the description.
    EXPECT_TRUE(orq_test::InstallPlugin(path));
    std::u16string driver = u"Layout driver " + name, gfx = u"OrqGfx.DLL", ui = u"OrqUi.DLL";
    DRIVER_INFO_2W di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDataFile = path.data();
    di.pDriverPath = gfx.data();
    di.pConfigFile = ui.data();
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di)));
    PRINTER_INFO_2W pi{};
    std::u16string printer = name, port = u"FILE:";
    pi.pPrinterName = printer.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    EXPECT_NE(h, 0u);
    if (h) {
      printers_.push_back(h);
      names_[h] = name;
    }
    return h;
  }

  // A devmode for `printer` at 600 dpi on Letter, portrait, simplex, one
  // page per sheet, with its configuration retrieved.
  void MakeDevmode(Devmode& d, HANDLE printer = 0) {
    d.bytes.fill(0);
    tagDRVDEVMODE* dm = d.get();
    dm->dmPublic.dmSize = kPublicDevmodeSize;
    dm->dmPublic.dmDriverExtra = kPrivateDevmodeSize;
    dm->wDevmodeSize = kDevmodeSize;
    dm->wSignature = kDevmodeSignature;
    dm->hPrinter = printer ? printer : printer_;
    // The plug-in host finds the printer's plug-in through its name.
    const std::u16string& name = names_[dm->hPrinter];
    std::memcpy(dm->dmPublic.dmDeviceName, name.data(), std::min<size_t>(name.size(), 31) * 2);
    dm->dmPublic.dmPrintQuality = 600;
    dm->dmPublic.dmYResolution = 600;
    dm->dmPublic.dmOrientation = 1;
    dm->dmPublic.dmDuplex = 1;
    dm->dmPublic.dmPaperSize = kLetterId;
    dm->wPaperSize = kLetter;
    dm->wCustomWidth = 4320;
    dm->wCustomHeight = 5760;
    dm->bPagesPerSheet = 1;
    ASSERT_TRUE(RetrieveDeviceInfo(dm, nullptr));
    GetModelName(dm);
  }
  void MakeOwner(Owner& o, HANDLE printer = 0) { MakeDevmode(o.dm, printer); }

  HANDLE printer_ = 0;

 private:
  std::vector<HANDLE> printers_;
  std::map<HANDLE, std::u16string> names_;
};

}  // namespace layout_test

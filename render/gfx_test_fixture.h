// Test support of the graphics library: a fresh store with a sample model
// installed the way the printer interface leaves it (the PDD file, both
// configuration caches, the stored default devmode), the engine's side of
// a device, and the job library's recording double.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gfx_config_internal.h"
#include "gfx_internal.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "render/gfx_entry.h"
#include "render/pdev.h"
#include "settings/bdd_cache.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/pdd_compile.h"
#include "spool_double.h"
#include "store_files.h"
#include "temp_root.h"

namespace gfxtest {

using orq_test::ReadSource;
using orq_test::WriteStoreFile;
using orq_test::ReadStoreFile;

// A sample model of models/, by its file below that folder.
struct Model {
  const char* file;     // "quire30.pdd"
  const char* product;  // its Product name
  bool color;
};
inline constexpr Model kQuire30{"quire30.pdd", "Kestrova Quire 30", false};
inline constexpr Model kQuire45c{"quire45c.pdd", "Kestrova Quire 45C", true};
inline constexpr Model kQuire30Vrx{"variants/quire30-vrx.pdd", "Kestrova Quire 30 VRX", false};
inline constexpr Model kModels[] = {kQuire30, kQuire45c, kQuire30Vrx};

// One installed printer.
struct Printer {
  HANDLE handle = 0;
  std::u16string name;
  std::u16string pdd;     // C:\drivers\...
  std::u16string cache;   // the cache file beside it
  std::u16string output;  // where the jobs' raw bytes go
};

class GfxTest : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    DiscardDeviceInfo(nullptr);
    OrqSetWindowsVersion(0);
    orq_test::ResetSpl();
    CreateDirectoryW(u"C:\\drivers", nullptr);
    CreateDirectoryW(u"C:\\drivers\\variants", nullptr);
    for (const char* f : {"quire30.pdd", "quire45c.pdd", "kestrova-common.pdd", "variants/quire30-vrx.pdd"}) {
      std::u16string path = u"C:\\drivers\\" + OrqUtf8ToUtf16(f);
      for (char16_t& c : path)
        if (c == u'/') c = u'\\';
      WriteStoreFile(path, ReadSource(std::string("models/") + f));
    }
    ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT5, sizeof(DRVENABLEDATA), &ded_));
  }

  void TearDown() override {
    for (Device& d : devices_) CloseDevice(d);
    for (Printer& p : printers_) {
      EndDocPrinter(p.handle);
      ClosePrinter(p.handle);
    }
    DrvDisableDriver();
    OrqSetWindowsVersion(0);
    OrqFailWritePrinter(0, 0, 0);
  }

  // Installs `model` as printer `name`: driver, printer, both caches, the
  // stored defaults, and a document started on its handle for raw output.
  Printer& Install(const Model& model, const std::u16string& name = u"Test printer") {
    std::u16string pdd = u"C:\\drivers\\" + OrqUtf8ToUtf16(model.file);
    for (char16_t& c : pdd)
      if (c == u'/') c = u'\\';
    return InstallPdd(pdd, model.product, name);
  }

  // Installs a description given as text (written to C:\drivers\<file>).
  Printer& InstallText(const std::string& file, const std::string& text, const char* product,
                       const std::u16string& name = u"Text printer") {
    std::u16string pdd = u"C:\\drivers\\" + OrqUtf8ToUtf16(file);
    WriteStoreFile(pdd, text);
    return InstallPdd(pdd, product, name);
  }

  Printer& InstallPdd(const std::u16string& pdd, const char* product, const std::u16string& name) {
    Printer p;
    p.name = name;
    p.pdd = pdd;
    p.cache = p.pdd.substr(0, p.pdd.size() - 3) + u"bdd";
    std::u16string driver = OrqUtf8ToUtf16(product);
    std::u16string gfx = u"OrqGfx.DLL", ui = u"OrqUi.DLL";
    DRIVER_INFO_2W di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDataFile = p.pdd.data();
    di.pDriverPath = gfx.data();
    di.pConfigFile = ui.data();
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di)));
    PRINTER_INFO_2W pi{};
    std::u16string port = u"FILE:";
    pi.pPrinterName = p.name.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    p.handle = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    EXPECT_NE(p.handle, 0u);

    // The configuration: compiled, BDD_Data before the fix-ups, the cache
    // file after them.
    HGLOBAL h = DDIStartup(nullptr);
    auto* hdr = static_cast<BDD*>(GlobalLock(h));
    EXPECT_TRUE(DDIReadPDDFile(p.handle, h, hdr, p.pdd.c_str()));
    EXPECT_TRUE(WriteRegBinary(p.handle, h));
    UpdateCfgInfo(hdr, p.handle);
    GlobalUnlock(h);
    EXPECT_TRUE(WriteCfgBinary(h, p.cache.c_str()));
    StoreDefaults(p, h);
    DiscardDeviceInfo(nullptr);  // frees h: the tests start without a configuration

    p.output = OrqUtf8ToUtf16(root_.path()) + u"/out-" + std::u16string(1, char16_t(u'0' + printers_.size())) + u".prn";
    std::u16string doc = u"raw";
    DOC_INFO_1W info{doc.data(), p.output.data(), nullptr};
    EXPECT_NE(StartDocPrinterW(p.handle, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    printers_.push_back(p);
    return printers_.back();
  }

  // The bytes written to the printer so far.
  std::vector<BYTE> Output(const Printer& p) { return ReadStoreFile(p.output); }

  // The stored defaults, as the printer interface builds them.
  void StoreDefaults(Printer& p, HGLOBAL config) {
    auto* dm = static_cast<tagDRVDEVMODE*>(gfx::AllocBlock(kDevmodeSize));
    ASSERT_NE(dm, nullptr);
    dm->wDevmodeSize = kDevmodeSize;
    dm->hPrinter = p.handle;
    lstrcpynW(dm->dmPublic.dmDeviceName, p.name.c_str(), kDeviceNameChars);
    DEVMODEW& pub = dm->dmPublic;
    pub.dmDriverVersion = kDevmodeDriverVersion;
    pub.dmSpecVersion = kDevmodeSpecVersion;
    pub.dmSize = kPublicDevmodeSize;
    pub.dmScale = 100;
    pub.dmDriverExtra = kPrivateDevmodeSize;
    pub.dmFields = DM_ORIENTATION | DM_COPIES | DM_COLOR | DM_TTOPTION;
    dm->hDeviceInfo = config;
    GetModelName(dm);
    auto* hdr = static_cast<BDD*>(GlobalLock(config));
    CfgSetCurrentHandle(config);
    SetCfgModel(hdr);
    GlobalUnlock(config);
    DefaultResolution(dm);
    DefaultPaperTray(dm);
    DefaultPaperSize(dm);
    DefaultEmulation(dm);
    DefaultDuplex(dm);
    DefaultCollate(dm);
    DefaultOutputFlags(dm);
    DefaultFontSize(dm);
    DefaultEnvironmentVars(dm);
    DefaultDMFlags(dm);
    DefaultFontOptions(dm);
    DefaultICMOptions(dm);
    DefaultNup(dm);
    pub.dmOrientation = 1;
    pub.dmTTOption = 2;
    pub.dmCopies = 1;
    pub.dmColor = IsColorDevice(dm) ? 2 : 1;
    if (!IsColorDevice(dm))
      dm->dwHalftonePattern =
          PickDefaultHTPatSize(static_cast<WORD>(pub.dmPrintQuality), static_cast<WORD>(pub.dmYResolution), FALSE);
    DRVCC_SetDefaultCorrection(dm, &dm->ColorCorrect);
    dm->wSignature = kDevmodeSignature;
    dm->bPagesPerSheet = 1;
    dm->wWinVersion = static_cast<WORD>(DRVLIB_GetWindowsVersion());
    dm->bVersionMajor = kDevmodeVersionMajor;
    dm->bVersionMinor = kDevmodeVersionMinor;
    dm->wVersionBuild = kDevmodeVersionBuild;
    dm->hDeviceInfo = 0;
    EXPECT_TRUE(StoreDefaultDevmode(dm, p.handle));
    ENV_FreeDevmode(dm);
  }

  // A copy of the printer's stored defaults, as an application would hand
  // its devmode back (run-time fields as stored: cleared).
  std::vector<BYTE> StoredDevmode(const Printer& p) {
    DWORD needed = 0;
    GetPrinterW(p.handle, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(GetPrinterW(p.handle, 2, buf.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    const auto* dm = reinterpret_cast<const BYTE*>(info->pDevMode);
    DWORD total = info->pDevMode->dmSize + info->pDevMode->dmDriverExtra;
    return std::vector<BYTE>(dm, dm + total);
  }

  // The engine's side of one enabled device record.
  struct Device {
    PDEV* pdev = nullptr;
    HDEV hdev = 0;
    GDIINFO gdi{};
    DEVINFO devinfo{};
    SURFOBJ so{};
  };

  // Enables a device record as the engine does (DrvEnablePDEV,
  // DrvCompletePDEV); `devmode` may be null (the stored defaults).
  Device Enable(const Printer& p, const void* devmode = nullptr) {
    Device d;
    d.hdev = OrqEngCreateDevice(&ded_);
    std::u16string device = p.name;
    d.pdev = static_cast<PDEV*>(DrvEnablePDEV(static_cast<DEVMODEW*>(const_cast<void*>(devmode)), nullptr, 0, nullptr,
                                              sizeof d.gdi, reinterpret_cast<ULONG*>(&d.gdi), sizeof d.devinfo,
                                              &d.devinfo, d.hdev, device.data(), p.handle));
    if (d.pdev) {
      DrvCompletePDEV(d.pdev, d.hdev);
      OrqEngCompletePDEV(d.hdev, d.pdev, d.devinfo.hpalDefault);
      d.so.dhpdev = d.pdev;
      d.so.iType = STYPE_DEVICE;
      devices_.push_back(d);
    } else {
      OrqEngDeleteDevice(d.hdev);
      d.hdev = 0;
    }
    return d;
  }

  void CloseDevice(Device& d) {
    if (d.pdev) DrvDisablePDEV(d.pdev);
    if (d.hdev) OrqEngDeleteDevice(d.hdev);
    d = Device();
  }

  // Disables one device of devices_ now (its record is freed).
  void Disable(const Device& d) {
    for (Device& x : devices_) {
      if (x.pdev == d.pdev) CloseDevice(x);
    }
  }

  DRVENABLEDATA ded_{};
  std::deque<Printer> printers_;
  std::deque<Device> devices_;
};

// A devmode in a buffer of its own, from stored bytes.
inline tagDRVDEVMODE* AsDevmode(std::vector<BYTE>& bytes) {
  return reinterpret_cast<tagDRVDEVMODE*>(bytes.data());
}

}  // namespace gfxtest

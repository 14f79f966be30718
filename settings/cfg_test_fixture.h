// Test support for the configuration tests: PDD files written into a fresh
// store, printers installed with them, devmodes of 548 zero bytes, and
// readers of a compiled configuration's sections.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dm_fields_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "platform/text.h"
#include "settings/bdd_cache.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/drvlib.h"
#include "settings/pdd_compile.h"
#include "store_files.h"
#include "temp_root.h"
#include "test_plugin.h"

namespace cfgtest {

using orq_test::WriteStoreFile;
using orq_test::ReadStoreFile;

// A description with every option group, small enough to reason about.
inline const char* const kRichPdd = R"(*PDD-ORB: sample
*Product: "Quill 4000"
*FileVersion: "2.1"
*PrinterLanguage: PCLXL
*LanguageLevel: xlc21
*ColorDevice: True
*DuplexDevice: True
*Collate: True
*PlugIn: QUILL4K.DLL
*Resolution 600dpi/600 dpi: "@PJL SET RESOLUTION=600"
*Resolution 1200x600dpi/Fine: "@PJL SET RESOLUTION=1200"
*DefaultResolution: 600dpi
*PageSize A4/A4 210 x 297 mm: "A4 select"
*PaperDimension A4: "595.3 841.9"
*ImageableArea A4: "12 12 583.3 829.9"
*PageSize Letter: "Letter select"
*PaperDimension Letter: "612 792"
*ImageableArea Letter: "12 12 600 780 1 2 611 791"
*PageSize Odd/Odd Size: "odd"
*PaperDimension Odd: "300 400"
*ImageableArea Odd: "10 10 290 390"
*DefaultPageSize: Letter
*InputSlot Auto/Automatic: "auto"
*InputSlot LOWER/Lower Tray: "lower"
*InputSlot Bypass: "bypass"
*DefaultInputSlot: LOWER
*OutputBin Upper/Face down: "up"
*OutputBin Rear: "rear"
*PageStackOrder Rear: Reverse
*StapleDirection Upper: FromBottom
*DefaultOutputBin: Rear
*MediaType Plain/Plain paper: x "plain"
*MediaType Heavy: x "heavy"
*FontMapping: ForceHost
*FontMapping: Bogus
*DefaultFontMapping: ForceHost
*DownloadMethod: Bitmap
*DownloadMethod: Outline
*DefaultDownloadMethod: Outline
*DriverDither: ORB_Fine
*CustomDriverDither Screen/Coarse screen: 2 3 1 2 3 4 5 6
*DriverDither: MS_None
*DefaultDriverDither: MS_None
*PrinterDither Photo/Photo screen: "photo"
*DefaultPrinterDither: Photo
*ColorMap Vivid/Vivid colours: "vivid"
*ColorMap Gray/Gray map: "gray"
*GrayscaleMap: Gray
*DefaultColorMap: Vivid
*ColorSpace sRGB/Standard RGB: "srgb"
*DefaultColorSpace: sRGB
*Environment FontCacheSize: 1500
*Environment WMarkThreshhold: 250
)";

inline std::string Utf8(const std::u16string& s) {
  return OrqUtf16ToUtf8(s);
}

// Writes `bytes` to a Windows path of the store; the file's folder must exist.
inline void WriteStoreBytes(const std::u16string& path, const std::vector<BYTE>& bytes) {
  WriteStoreFile(path, std::string(bytes.begin(), bytes.end()));
}

// Sets a store file's modification time to `unix_seconds`.
inline void SetFileUnixTime(const std::u16string& path, int64_t unix_seconds) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  uint64_t t = (static_cast<uint64_t>(unix_seconds) + 11644473600ULL) * 10000000ULL;
  FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  ASSERT_TRUE(SetFileTime(f, nullptr, &ft, &ft));
  CloseHandle(f);
}

inline int64_t NowUnix() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<int64_t>(t / 10000000ULL) - 11644473600LL;
}

// A configuration header owned by the test.
class Config {
 public:
  Config() = default;
  explicit Config(HGLOBAL h) : h_(h) {}
  ~Config() { BddFree(h_); }
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;
  Config(Config&& o) noexcept : h_(o.h_) { o.h_ = 0; }

  HGLOBAL handle() const { return h_; }
  explicit operator bool() const { return h_ != 0; }
  BDD header() const {
    BDD copy{};
    if (auto* p = static_cast<BDD*>(GlobalLock(h_))) {
      copy = *p;
      GlobalUnlock(h_);
    }
    return copy;
  }
  SECTINFO sect(int s) const { return header().Sect[s]; }
  // The section's bytes.
  std::vector<BYTE> data(int s) const {
    SECTINFO d = sect(s);
    std::vector<BYTE> out(d.dwTotal);
    if (d.dwTotal && d.hData) {
      const void* p = GlobalLock(d.hData);
      std::memcpy(out.data(), p, d.dwTotal);
      GlobalUnlock(d.hData);
    }
    return out;
  }
  // Item i of a text section as UTF-8: ANSI while widening is pending or
  // for the ANSI sections, else UTF-16.
  std::string text(int s, DWORD i) const {
    SECTINFO d = sect(s);
    std::vector<BYTE> b = data(s);
    if (i >= d.dwCount) return "<none>";
    const BYTE* slot = b.data() + static_cast<size_t>(i) * d.dwItemSize;
    if (d.dwFixup == kFixupWidenText || BddSectionKind(s) == BddSectKind::kTextA)
      return OrqAnsiToUtf8(
          std::string(reinterpret_cast<const char*>(slot), strnlen(reinterpret_cast<const char*>(slot), d.dwItemSize)));
    std::u16string w;
    for (DWORD k = 0; k + 1 < d.dwItemSize; k += 2) {
      char16_t c;
      std::memcpy(&c, slot + k, 2);
      if (!c) break;
      w.push_back(c);
    }
    return Utf8(w);
  }
  WORD word(int s, DWORD i) const {
    std::vector<BYTE> b = data(s);
    WORD v = 0;
    if (2 * (i + 1) <= b.size()) std::memcpy(&v, b.data() + 2 * i, 2);
    return v;
  }
  BDDPAIR pair(int s, DWORD i) const {
    std::vector<BYTE> b = data(s);
    BDDPAIR v{};
    if (8 * (i + 1) <= b.size()) std::memcpy(&v, b.data() + 8 * i, 8);
    return v;
  }
  BDDPAPER paper(DWORD slot) const {
    std::vector<BYTE> b = data(kSectPaperGeom);
    BDDPAPER r{};
    if (kPaperRecordBytes * (slot + 1) <= b.size()) std::memcpy(&r, b.data() + kPaperRecordBytes * slot, sizeof r);
    return r;
  }
  // The stored form (the cache file's layout).
  std::vector<BYTE> image() const {
    auto* p = static_cast<BDD*>(GlobalLock(h_));
    std::vector<BYTE> out(BddImageSize(p));
    EXPECT_TRUE(BddBuildImage(p, out.data(), true));
    GlobalUnlock(h_);
    return out;
  }
  // Runs the pending fix-ups with a printer (0: widening only has effect).
  void FixUp(HANDLE printer) {
    auto* p = static_cast<BDD*>(GlobalLock(h_));
    UpdateCfgInfo(p, printer);
    GlobalUnlock(h_);
  }

 private:
  HGLOBAL h_ = 0;
};

// A fresh store for each test, with helpers to write descriptions, compile
// them and install printers.  The process-wide configuration and the
// version code are reset around every test.
class CfgTest : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    DiscardDeviceInfo(nullptr);
    OrqSetWindowsVersion(0);
    CreateDirectoryW(u"C:\\drivers", nullptr);
  }
  void TearDown() override {
    DiscardDeviceInfo(nullptr);
    OrqSetWindowsVersion(0);
    for (HANDLE p : printers_) ClosePrinter(p);
  }

  // Writes a description to C:\drivers\<name> and answers its path.
  std::u16string WritePdd(const std::string& name, const std::string& text) {
    std::u16string path = u"C:\\drivers\\" + OrqUtf8ToUtf16(name);
    WriteStoreFile(path, text);
    return path;
  }

  // Compiles a description (no fix-ups run); an empty Config when it fails.
  Config Compile(const std::string& text, const std::string& name = "test.pdd") {
    std::u16string path = WritePdd(name, text);
    HGLOBAL h = DDIStartup(nullptr);
    auto* p = static_cast<BDD*>(GlobalLock(h));
    BOOL ok = DDIReadPDDFile(0, h, p, path.c_str());
    GlobalUnlock(h);
    if (!ok) {
      BddFree(h);
      return Config();
    }
    return Config(h);
  }

  // Installs a printer whose driver data file is `pdd_path`, with the
  // minimal plug-in beside it (configurations load only through one).
  HANDLE Install(const std::u16string& printer_name, const std::u16string& pdd_path) {
    EXPECT_TRUE(orq_test::InstallPlugin(pdd_path));
    std::u16string driver = u"Quill driver " + printer_name;
    DRIVER_INFO_2W di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDataFile = const_cast<WCHAR*>(pdd_path.c_str());
    std::u16string gfx = u"OrqGfx.DLL", ui = u"OrqUi.DLL";
    di.pDriverPath = gfx.data();
    di.pConfigFile = ui.data();
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di)));
    PRINTER_INFO_2W pi{};
    std::u16string name = printer_name, port = u"FILE:";
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    EXPECT_NE(h, 0u);
    if (h) printers_.push_back(h);
    return h;
  }

  // A zeroed 548-byte devmode for `printer`.
  struct Devmode {
    std::array<BYTE, 548> bytes{};
    tagDRVDEVMODE* get() { return reinterpret_cast<tagDRVDEVMODE*>(bytes.data()); }
    BYTE flags() const { return bytes[dmf::kCfgFlags]; }
    HGLOBAL info() const {
      return dmf::Get<HGLOBAL>(reinterpret_cast<const tagDRVDEVMODE*>(bytes.data()), dmf::kDeviceInfo);
    }
  };
  // It carries the printer's name, through which the plug-in host finds
  // the plug-in that loads the configuration.
  Devmode MakeDevmode(HANDLE printer) {
    Devmode d;
    dmf::Put<HANDLE>(d.get(), dmf::kPrinter, printer);
    WCHAR name[kDrvNameChars] = {};
    if (printer && GetPrinterName(printer, name)) lstrcpynW(d.get()->dmPublic.dmDeviceName, name, 32);
    return d;
  }

 private:
  std::vector<HANDLE> printers_;
};

}  // namespace cfgtest

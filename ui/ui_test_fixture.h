// Test support for the printer interface entry points: printers of the
// sample models (or of small inline descriptions) in a fresh store, each with
// a plug-in beside its PDD file, and the spooler facts the tests look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/oem_host.h"
#include "store_files.h"
#include "temp_root.h"
#include "test_plugin.h"
#include "ui/orqui.h"

namespace uitest {

using orq_test::ReadSource;
using orq_test::WriteStoreFile;

// A monochrome printer without duplex or collation whose two papers carry
// the names of built-in spooler forms.
inline const char* const kSimplexPdd = R"(*PDD-ORB: test
*Product: "Test Simplex"
*FileVersion: "1.0"
*PrinterLanguage: pclxl
*LanguageLevel: xl21
*ColorDevice: False
*DuplexDevice: False
*Collate: False
*Throughput: 0
*Resolution 600dpi/600 dpi: "@PJL SET RESOLUTION=600"
*DefaultResolution: 600dpi
*PageSize Letter/Letter: "0"
*PaperDimension Letter: "612 792"
*ImageableArea Letter: "12 12 600 780"
*PageSize A4/A4: "2"
*PaperDimension A4: "595.3 841.9"
*ImageableArea A4: "12 12 583.3 829.9"
*DefaultPageSize: Letter
*InputSlot Auto/Automatic: 1
*DefaultInputSlot: Auto
)";

struct DevmodeDeleter {
  void operator()(tagDRVDEVMODE* dm) const { ENV_FreeDevmode(dm); }
};
using OwnedDevmode = std::unique_ptr<tagDRVDEVMODE, DevmodeDeleter>;

inline std::string Utf8(const std::u16string& s) {
  return OrqUtf16ToUtf8(s);
}

class UiTest : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    DiscardDeviceInfo(nullptr);
    OrqSetWindowsVersion(0);
    CreateDirectoryW(u"C:\\drivers", nullptr);
    live_blocks_ = OrqGlobalLiveCount();
  }
  void TearDown() override {
    plugin_.reset();
    for (HANDLE p : printers_) ClosePrinter(p);
    DiscardDeviceInfo(nullptr);
    OrqSetWindowsVersion(0);
    EXPECT_EQ(OEMLiveTableCount(), 0u);
  }

  // A printer of a sample model (a file of models/) with `plugin` beside
  // its PDD file; no installation event has run.  The handle has full
  // access and stays open for the test.
  HANDLE Model(const std::u16string& printer, const std::string& model, const char* plugin = orq_test::kMinimalPlugin) {
    WritePdd("kestrova-common.pdd", ReadSource("models/kestrova-common.pdd"));
    return Described(printer, model, ReadSource("models/" + model), plugin);
  }

  // A printer of an inline description.
  HANDLE Described(const std::u16string& printer, const std::string& file, const std::string& text,
                   const char* plugin = orq_test::kMinimalPlugin) {
    std::u16string pdd = WritePdd(file, text);
    EXPECT_TRUE(orq_test::InstallPlugin(pdd, plugin));
    plugin_path_ = orq_test::PluginPathFor(pdd);
    std::u16string driver = u"driver " + printer;
    std::u16string gfx = u"OrqGfx.DLL", ui = u"OrqUi.DLL";
    DRIVER_INFO_2W di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDataFile = pdd.data();
    di.pDriverPath = gfx.data();
    di.pConfigFile = ui.data();
    EXPECT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di)));
    std::u16string name = printer, port = u"FILE:";
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    EXPECT_NE(h, 0u);
    if (h) printers_.push_back(h);
    return h;
  }

  // The test plug-in of the last printer, loaded where the driver loads it.
  orq_test::TestPlugin& Plugin() {
    if (!plugin_) plugin_ = std::make_unique<orq_test::TestPlugin>(plugin_path_);
    return *plugin_;
  }

  // Runs the installation event for `printer`.
  BOOL Initialize(const std::u16string& printer) {
    std::u16string name = printer;
    return DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0);
  }

  // The printer's defaults as the driver reads them.
  OwnedDevmode Defaults(HANDLE printer) { return OwnedDevmode(ENV_GetPrinterDefaults(printer, nullptr, nullptr)); }

  // The devmode the spooler keeps for the printer (empty when none).
  std::vector<BYTE> StoredDevmode(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(buffer.size() * 8),
                     &needed)) {
      return {};
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (!info->pDevMode) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(info->pDevMode);
    return std::vector<BYTE>(p, p + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
  }

  // The names of the spooler's forms, asked through `printer`.
  std::vector<std::u16string> FormNames(HANDLE printer) {
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
    std::vector<std::u16string> names;
    if (!EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(buffer.size() * 8), &needed,
                    &count)) {
      return names;
    }
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(forms[i].pName);
    return names;
  }

  bool HasForm(HANDLE printer, const std::u16string& name) {
    for (const std::u16string& n : FormNames(printer)) {
      if (lstrcmpiW(n.c_str(), name.c_str()) == 0) return true;
    }
    return false;
  }

  // The printer-data value Model: its bytes, empty when absent.
  std::vector<BYTE> ModelValue(HANDLE printer) {
    DWORD type = 0, needed = 0;
    BYTE probe[1];
    if (GetPrinterDataW(printer, u"Model", &type, probe, 0, &needed) == ERROR_FILE_NOT_FOUND) return {};
    std::vector<BYTE> value(needed);
    if (GetPrinterDataW(printer, u"Model", &type, value.data(), needed, &needed) != ERROR_SUCCESS) return {};
    return value;
  }

  std::u16string WritePdd(const std::string& name, const std::string& text) {
    std::u16string path = u"C:\\drivers\\" + OrqUtf8ToUtf16(name);
    WriteStoreFile(path, text);
    return path;
  }

  uint32_t live_blocks_ = 0;
  std::u16string plugin_path_;

 private:
  std::vector<HANDLE> printers_;
  std::unique_ptr<orq_test::TestPlugin> plugin_;
};

}  // namespace uitest

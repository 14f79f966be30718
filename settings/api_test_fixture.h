// Test support for the settings API and font substitution: a fresh store
// per test, printers installed with a description written into it, and
// driver devmodes for them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "temp_root.h"

namespace apitest {

inline std::string Utf8(const std::u16string& s) { return OrqUtf16ToUtf8(s); }

// A UTF-16 slot of up to `n` characters as UTF-8.
inline std::string Slot(const WCHAR* slot, size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n && slot[i]; ++i) s.push_back(slot[i]);
  return Utf8(s);
}

class ApiTest : public orq_test::TempRootTest {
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

  // Writes `text` to C:\drivers\<name>; answers the Windows path.
  std::u16string WritePdd(const std::string& name, const std::string& text) {
    std::u16string path = u"C:\\drivers\\" + OrqUtf8ToUtf16(name);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return path;
  }

  // Installs a printer whose driver data file is `pdd_path`, port "FILE:".
  HANDLE Install(const std::u16string& printer_name, const std::u16string& pdd_path) {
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

  // A zeroed driver devmode (548 bytes, no plug-in data) for the printer.
  static void InitDevmode(tagDRVDEVMODE* dm, HANDLE printer, const std::u16string& name) {
    std::memset(dm, 0, sizeof *dm);
    dm->dmPublic.dmSize = kPublicDevmodeSize;
    dm->dmPublic.dmDriverExtra = kPrivateDevmodeSize;
    dm->dmPublic.dmSpecVersion = kDevmodeSpecVersion;
    dm->dmPublic.dmDriverVersion = kDevmodeDriverVersion;
    lstrcpynW(dm->dmPublic.dmDeviceName, name.c_str(), kDeviceNameChars);
    dm->wDevmodeSize = kDevmodeSize;
    dm->wSignature = kDevmodeSignature;
    dm->hPrinter = printer;
  }

 private:
  std::vector<HANDLE> printers_;
};

}  // namespace apitest

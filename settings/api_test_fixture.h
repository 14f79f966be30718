// Test support for the settings API and font substitution: the
// configuration tests' store and printers (cfg_test_fixture.h), with driver
// devmodes for them.
#pragma once

#include <cstring>
#include <string>

#include "cfg_test_fixture.h"
#include "settings/devmode.h"

namespace apitest {

using cfgtest::Utf8;

// A UTF-16 slot of up to `n` characters as UTF-8.
inline std::string Slot(const WCHAR* slot, size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n && slot[i]; ++i) s.push_back(slot[i]);
  return Utf8(s);
}

class ApiTest : public cfgtest::CfgTest {
 protected:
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
};

}  // namespace apitest

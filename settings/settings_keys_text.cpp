// Settings-API text keys.  Every getter writes at most the capacity it is
// given: most cut a long text to it (the GetString rule); the port, UNC,
// version and PDD-name getters write only a text that fits whole and
// otherwise answer the count it needs.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/network.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/settings_api.h"
#include "settings_keys_internal.h"

using ddikeys::Config;

namespace {

// Scratch buffers of the names that pass through the spooler.
constexpr int kNameChars = kDrvNameChars;  // 260
// Printer names longer than this are not answered.
constexpr int kLongNameChars = 1024;

// Copies a text only when it fits with its terminator: the characters + 1
// (the terminator counted) either way.  A capacity of 0 asks for the count.
int CopyWhole(const std::u16string& text, LPWSTR buffer, int capacity) {
  int needed = static_cast<int>(text.size()) + 1;
  if (capacity > 0 && buffer && needed <= capacity) std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
  return needed;
}

int DDIGetCallerName(tagDRVDEVMODE*, LPWSTR, int) {
  return 0;
}

int DDIGetDeviceName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  WCHAR name[kLongNameChars];
  if (ENV_GetPrinterName(dm, name, kLongNameChars) <= 0) return 0;
  return GetString(name, buffer, capacity);
}

int DDIGetPlugInName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  return SECTINFO_GetString(dm, buffer, capacity, 0, kSectPlugIn, nullptr);
}

int DDIGetCfgModelName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  return SECTINFO_GetStringA2W(dm, buffer, capacity, 0, kSectModel, nullptr);
}

int DDIGetModelName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  // 64 bytes, without a terminator when the name fills them.
  char model[kModelNameBytes + 1] = {};
  std::memcpy(model, dm->szModelName, kModelNameBytes);
  WCHAR wide[kModelNameBytes + 1] = {};
  if (model[0] && MultiByteToWideChar(CP_ACP, 0, model, -1, wide, kModelNameBytes + 1) <= 0) return 0;
  return GetString(wide, buffer, capacity);
}

int DDIGetJobName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  if (!dm->hJobName) return 0;
  auto* name = static_cast<const WCHAR*>(GlobalLock(dm->hJobName));
  if (!name) return 0;
  // The block holds the name and its terminator; the scan stays inside it.
  size_t max_chars = GlobalSize(dm->hJobName) / sizeof(WCHAR);
  std::u16string text;
  for (size_t i = 0; i < max_chars && name[i]; ++i) text.push_back(name[i]);
  GlobalUnlock(dm->hJobName);
  return GetString(text.c_str(), buffer, capacity);
}

// The printer's port name; empty when it cannot be read.
std::u16string PortName(tagDRVDEVMODE* dm) {
  std::u16string port;
  LPBYTE info = DRVLIB_GetPrinter(dm->hPrinter, 5);
  if (!info) return port;
  const WCHAR* p = reinterpret_cast<const PRINTER_INFO_5W*>(info)->pPortName;
  for (int i = 0; p && i < kNameChars - 1 && p[i]; ++i) port.push_back(p[i]);
  DRVLIB_FreeBlock(info);
  return port;
}

int DDIGetDevicePort(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  std::u16string port = PortName(dm);
  return port.empty() ? 0 : CopyWhole(port, buffer, capacity);
}

int FillVersionString(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  WCHAR text[32];
  wsprintfW(text, u"%d.%d.%04d", dm->bVersionMajor, dm->bVersionMinor, dm->wVersionBuild);
  return CopyWhole(text, buffer, capacity);
}

int DDIGetPDDVersion(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  if (!Config(dm)) return 0;
  return SECTINFO_GetStringA2W(dm, buffer, capacity, 0, kSectFileVersion, nullptr);
}

// Keys 177 and 178: the characters without the terminator when the text
// fits, the characters + 1 when it does not, 260 for a size query.
int CopyPddText(const std::u16string& text, LPWSTR buffer, int capacity) {
  if (capacity == 0) return kNameChars;
  int needed = CopyWhole(text, buffer, capacity);
  return needed <= capacity ? needed - 1 : needed;
}

std::u16string PddPath(tagDRVDEVMODE* dm) {
  WCHAR path[kNameChars] = {};
  if (!GetPrinterDriverDataFile(dm->hPrinter, path)) return {};
  path[kNameChars - 1] = 0;
  return path;
}

int DDIGetPDDPath(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  std::u16string path = PddPath(dm);
  return CopyPddText(path, buffer, capacity);
}

int DDIGetPDDName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  std::u16string path = PddPath(dm);
  size_t cut = path.find_last_of(u"\\/");
  return CopyPddText(cut == std::u16string::npos ? path : path.substr(cut + 1), buffer, capacity);
}

}  // namespace

namespace ddikeys {

const TextKey kTextKeys[] = {
    {0, DDIGetCallerName},  {1, DDIGetDeviceName},  {2, DDIGetPlugInName}, {3, DDIGetCfgModelName},
    {4, DDIGetModelName},   {5, DDIGetJobName},     {6, DDIGetDevicePort}, {7, DDIGetUNCName},
    {8, FillVersionString}, {79, DDIGetPDDVersion}, {177, DDIGetPDDName},  {178, DDIGetPDDPath},
};
const size_t kTextKeyCount = sizeof kTextKeys / sizeof kTextKeys[0];

}  // namespace ddikeys

int DDIGetUNCName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity) {
  if (!dm) return 0;
  WORD cap = static_cast<WORD>(capacity);
  if (cap != 0 && !buffer) return 0;
  std::u16string port = PortName(dm);
  if (port.empty()) return 0;
  // A port of the form \\server\share is its own network name.
  if (port.size() >= 2 && port[0] == u'\\' && port[1] == u'\\') return CopyWhole(port, buffer, cap);
  WCHAR scratch[kNameChars] = {};
  DWORD length = cap ? cap : kNameChars;
  LPWSTR target = cap ? buffer : scratch;
  if (WNetGetConnectionW(port.c_str(), target, &length) != NO_ERROR) return 0;
  int n = 0;
  while (static_cast<DWORD>(n) < (cap ? cap : kNameChars) && target[n]) ++n;
  return n + 1;
}

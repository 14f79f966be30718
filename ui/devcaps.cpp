// DrvDeviceCapabilities: what the printer can do, as GDI's
// DeviceCapabilities asks for it, answered from the caller's devmode when it
// is the driver's own devmode of that printer and from the printer's
// defaults otherwise.  The plug-in answers first.
#include <climits>
#include <cstring>
#include <vector>

#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/oem_host.h"
#include "ui/orqui.h"
#include "ui_internal.h"

namespace {

constexpr DWORD kNoAnswer = 0xFFFFFFFFu;  // -1
constexpr LONG kNupList[] = {1, 2, 4, 6, 9, 16};
// Longest printer name compared with a devmode's (characters).
constexpr int kNameChars = 1024;

// 1/720 inch to 0.1 mm, truncated.
LONG To01mm(LONG v720) {
  return static_cast<LONG>(int64_t{v720} * 254 / 720);
}

// Whether the devmode names the printer `device` exactly (case counts):
// its attached whole name, else dmDeviceName.  Only for a checked devmode.
bool NamesPrinter(const tagDRVDEVMODE* dm, LPCWSTR device) {
  if (!device) return false;
  WCHAR name[kNameChars] = {};
  int len = ENV_GetPrinterName(dm, name, kNameChars);
  return len > 0 && lstrcmpW(name, device) == 0;
}

template <typename T>
void CopyOut(void* output, const std::vector<T>& items) {
  if (output && !items.empty()) std::memcpy(output, items.data(), items.size() * sizeof(T));
}

DWORD Papers(tagDRVDEVMODE* dm, void* output) {
  int n = GetPaperList(dm, nullptr, nullptr, nullptr, nullptr);
  if (n <= 0) return 0;
  if (output) {
    std::vector<WORD> ids(static_cast<size_t>(n));
    GetPaperList(dm, ids.data(), nullptr, nullptr, nullptr);
    CopyOut(output, ids);
  }
  return static_cast<DWORD>(n);
}

DWORD PaperSizes(tagDRVDEVMODE* dm, void* output) {
  int n = GetPaperList(dm, nullptr, nullptr, nullptr, nullptr);
  if (n <= 0) return 0;
  if (output) {
    // The list gives 1/720 inch (a custom paper: the devmode's custom size).
    std::vector<LONG> sizes(2 * static_cast<size_t>(n));
    GetPaperList(dm, nullptr, sizes.data(), nullptr, nullptr);
    for (LONG& v : sizes) v = To01mm(v);
    CopyOut(output, sizes);
  }
  return static_cast<DWORD>(n);
}

DWORD PaperNames(tagDRVDEVMODE* dm, void* output) {
  int n = GetPaperList(dm, nullptr, nullptr, nullptr, nullptr);
  if (n <= 0) return 0;
  if (output) {
    std::vector<WCHAR> names(static_cast<size_t>(n) * kDcPaperNameChars);
    GetPaperList(dm, nullptr, nullptr, names.data(), nullptr);
    CopyOut(output, names);
  }
  return static_cast<DWORD>(n);
}

DWORD Bins(tagDRVDEVMODE* dm, void* output) {
  int n = GetBinList(dm, nullptr, nullptr, nullptr);
  if (n <= 0) return 0;
  if (output) {
    std::vector<WORD> ids(static_cast<size_t>(n));
    GetBinList(dm, ids.data(), nullptr, nullptr);
    CopyOut(output, ids);
  }
  return static_cast<DWORD>(n);
}

DWORD BinNames(tagDRVDEVMODE* dm, void* output) {
  int n = GetBinList(dm, nullptr, nullptr, nullptr);
  if (n <= 0) return 0;
  if (output) {
    std::vector<WCHAR> names(static_cast<size_t>(n) * kDcBinNameChars);
    GetBinList(dm, nullptr, names.data(), nullptr);
    CopyOut(output, names);
  }
  return static_cast<DWORD>(n);
}

DWORD Resolutions(tagDRVDEVMODE* dm, void* output) {
  int n = GetResList(dm, nullptr, nullptr, nullptr);
  if (n <= 0) return 0;
  if (output) {
    std::vector<LONG> pairs(2 * static_cast<size_t>(n));
    GetResList(dm, pairs.data(), nullptr, nullptr);
    CopyOut(output, pairs);
  }
  return static_cast<DWORD>(n);
}

// The table of answers; `plugin` is what the plug-in's capability entry
// answered without claiming the query.
DWORD Answer(tagDRVDEVMODE* dm, HANDLE printer, WORD capability, void* output, LONG plugin) {
  const DEVMODEW& pub = dm->dmPublic;
  switch (capability) {
    case DC_FIELDS:
      return pub.dmFields;
    case DC_PAPERS:
      return Papers(dm, output);
    case DC_PAPERSIZE:
      return PaperSizes(dm, output);
    case DC_MINEXTENT:
    case DC_MAXEXTENT:
      return CalcMinMaxExtent(dm, printer, capability);
    case DC_BINS:
      return Bins(dm, output);
    case DC_DUPLEX:
      return pub.dmDuplex != 0 ? 1 : 0;
    case DC_SIZE:
      return pub.dmSize;
    case DC_EXTRA:
      return pub.dmDriverExtra;
    case DC_VERSION:
      return pub.dmSpecVersion;
    case DC_DRIVER:
      return pub.dmDriverVersion;
    case DC_BINNAMES:
      return BinNames(dm, output);
    case DC_ENUMRESOLUTIONS:
      return Resolutions(dm, output);
    case DC_FILEDEPENDENCIES:
      if (output) {
        const WCHAR empty = 0;
        std::memcpy(output, &empty, sizeof empty);
      }
      return 0;
    case DC_TRUETYPE:
      return (pub.dmFields & DM_TTOPTION) ? (DCTT_DOWNLOAD | DCTT_SUBDEV) : 0;
    case DC_PAPERNAMES:
    case DC_MEDIAREADY:
      return PaperNames(dm, output);
    case DC_ORIENTATION:
      return 90;
    case DC_COPIES:
      return 9999;
    case DC_COLLATE:
      return pub.dmCollate == 1 ? 1 : 0;
    case DC_PERSONALITY:
      return static_cast<DWORD>(GetPersonality());
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM:
      return static_cast<DWORD>(GetPagesPerMinute(dm));
    case DC_PRINTRATEUNIT:
      return GetPagesPerMinute(dm) == -1 ? kNoAnswer : PRINTRATEUNIT_PPM;
    case DC_PRINTERMEM:
      return static_cast<DWORD>(plugin);
    case DC_STAPLE:
      return static_cast<DWORD>(GetStapler(dm));
    case DC_COLORDEVICE:
      return static_cast<DWORD>(GetColorSpecified(dm));
    case DC_NUP:
      return GetNupList(output);
    default:
      return kNoAnswer;
  }
}

}  // namespace

DWORD GetNupList(void* out) {
  if (out) std::memcpy(out, kNupList, sizeof kNupList);
  return sizeof kNupList / sizeof kNupList[0];
}

LONG GetPagesPerMinute(tagDRVDEVMODE* dm) {
  DWORD rate = GetPrintRate(dm);
  return rate == 0 ? -1 : static_cast<LONG>(rate);
}

LONG GetPersonality() {
  return -1;
}

DWORD CalcMinMaxExtent(tagDRVDEVMODE* dm, HANDLE printer, WORD capability) {
  if (!RetrieveDeviceInfo(dm, nullptr)) return 0;
  DWORD count = 0;
  FORM_INFO_1W* forms = GetDatabaseForms(printer, &count);
  if (!forms) return 0;
  LONG min_w = INT32_MAX, min_h = INT32_MAX, max_w = 0, max_h = 0;
  bool any = false;
  for (DWORD i = 0; i < count; ++i) {
    if (FormSupportedOnPrinter(dm->hDeviceInfo, &forms[i]) == -1) continue;
    any = true;
    const SIZEL& s = forms[i].Size;
    if (s.cx < min_w) min_w = s.cx;
    if (s.cy < min_h) min_h = s.cy;
    if (s.cx > max_w) max_w = s.cx;
    if (s.cy > max_h) max_h = s.cy;
  }
  FreeDatabaseForms(forms);
  // Without a supported form there is no extent; the start values of the
  // search would pack into nonsense.
  if (!any) return 0;
  LONG w = capability == DC_MINEXTENT ? min_w : max_w;
  LONG h = capability == DC_MINEXTENT ? min_h : max_h;
  return (static_cast<DWORD>(h / 100) & 0xFFFFu) << 16 | (static_cast<DWORD>(w / 100) & 0xFFFFu);
}

DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD capability, LPVOID output, DEVMODEW* devmode) {
  tagDRVDEVMODE* defaults = ENV_GetPrinterDefaults(printer, nullptr, nullptr);
  tagDRVDEVMODE* dm = defaults;
  // The caller's devmode serves only when it is the driver's own devmode of
  // this printer: its header is checked before anything behind the public
  // part is read or written.
  if (defaults && IsOwnDevmode(devmode, defaults)) {
    auto* own = reinterpret_cast<tagDRVDEVMODE*>(devmode);
    if (NamesPrinter(own, device)) {
      own->hPrinter = printer;
      RetrieveDeviceInfo(own, nullptr);
      dm = own;
    }
  }
  if (!dm) return kNoAnswer;

  BOOL answered = FALSE;
  LONG plugin = OEMDevCaps(device, nullptr, capability, output, &dm->dmPublic, &answered);
  DWORD answer = answered ? static_cast<DWORD>(plugin) : Answer(dm, printer, capability, output, plugin);
  ENV_FreeDevmode(defaults);
  return answer;
}

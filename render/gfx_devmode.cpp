// The graphics library's default devmodes: only the defaults the spooler
// keeps are read (they are never built or stored here), and an
// application's devmode is merged over them.
#include <cstring>

#include "gfx_config_internal.h"
#include "gfx_internal.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"

namespace {

// The devmode's model name, terminated (the field holds 64 bytes without a
// terminator when the name fills them).
struct ModelName {
  char text[kModelNameBytes + 1] = {};
  explicit ModelName(const tagDRVDEVMODE* dm) { std::memcpy(text, dm->szModelName, kModelNameBytes); }
};

// A private copy of the caller's devmode of `total` bytes, with every
// run-time field cleared: what another process or an earlier job left
// there (plug-in sessions, handles, the owner) is never taken over.
tagDRVDEVMODE* CleanCopy(const DEVMODEW* input, DWORD total) {
  auto* copy = static_cast<tagDRVDEVMODE*>(gfx::AllocBlock(total));
  if (!copy) return nullptr;
  std::memcpy(copy, input, total);
  ClearReferences(copy);
  return copy;
}

BOOL AttachPrinterName(tagDRVDEVMODE* dm, HANDLE printer) {
  WCHAR name[kDrvNameChars] = {};
  if (!GetPrinterName(printer, name)) return TRUE;
  ENV_FreeLongPrinterName(dm);
  return ENV_AttachLongPrinterName(dm, name);
}

}  // namespace

BOOL ENV_RefreshPrinterDefaults(tagDRVDEVMODE* dm, HANDLE printer, LPCWSTR printer_name, void* path) {
  if (!dm) return FALSE;
  ClearReferences(dm);
  dm->hPrinter = printer;
  if (!ENV_AttachLongPrinterName(dm, printer_name)) return FALSE;
  RetrieveDeviceInfo(dm, path);
  return TRUE;
}

tagDRVDEVMODE* ENV_GetPrinterDefaults(HANDLE printer, void* data_file, void*) {
  tagDRVDEVMODE* dm = ENV_GetRegDefaults(printer, nullptr);
  // The stored defaults are refreshed without a path; with the PDD path
  // the configuration they name is loaded now.
  if (dm && data_file) RetrieveDeviceInfo(dm, data_file);
  return dm;
}

tagDRVDEVMODE* ENV_CreateInputDMExt(const DEVMODEW* input, HANDLE printer, LPCWSTR deviceName, int kind,
                                    LPCWSTR dataFile) {
  if (kind != 1 && kind != 2) return nullptr;
  // The merge checks the input against the printer's lists: the printer's
  // configuration must be loaded before it runs.
  if (dataFile) ENV_FreeDevmode(ENV_GetPrinterDefaults(printer, const_cast<LPWSTR>(dataFile), nullptr));
  tagDRVDEVMODE* merged = ENV_CreateInputDM(input, printer, deviceName, nullptr);
  if (!merged || kind == 1) return merged;
  const DWORD total = ENV_TotalSize(merged);
  const auto* own = reinterpret_cast<const tagDRVDEVMODE*>(input);
  if (input->dmSize == kPublicDevmodeSize && ENV_ValidDevmode(own, ModelName(merged).text, total)) {
    // The driver's own devmode of this model: its settings are merged over
    // the checked result field by field, never copied whole.
    tagDRVDEVMODE* source = CleanCopy(input, total);
    if (!source) {
      ENV_FreeDevmode(merged);
      return nullptr;
    }
    MergeEnvironment(merged, source);
    ENV_FreeDevmode(source);
    if (!AttachPrinterName(merged, printer)) {
      ENV_FreeDevmode(merged);
      return nullptr;
    }
    merged->hPrinter = printer;
  }
  return merged;
}

// The data-stream write hook: the older header hooks of a plug-in fill a
// buffer that the host hands, chunk by chunk, to "PDLDeviceWrite" of the
// library that the PDD PlugIn keyword names (the job library itself when it
// names none).
#include "devmode_internal.h"
#include "oem_internal.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"

namespace {

// Process-wide, as the job's header hooks run within one job's calls.
struct DevWriteHook {
  HMODULE module;
  PFN_PDLDeviceWrite write;
};
DevWriteHook* JW = nullptr;
BYTE CustCmdBuf[kOEMCustCmdBufBytes];

// A library name from the PDD text must be a bare file name: it is looked
// up in the driver directory, never on a path the text could choose.
bool IsBareLibraryName(const WCHAR* name) {
  if (!name[0]) return false;
  for (const WCHAR* p = name; *p; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':') return false;
  }
  return true;
}

HMODULE LoadHookLibrary(const WCHAR* name) {
  WCHAR own[65] = {};
  GetDefaultPlugInName(own, 64);
  // Our own job library is found where the driver's libraries are; a
  // library the PDD file names only in the driver directory.
  if (lstrcmpiW(name, own) == 0) return DRVLIB_LoadLibrary(name);
  return DRVLIB_LoadPrinterLibraryW(name);
}

}  // namespace

LONG OldHookWrite(tagDRVDEVMODE* dm, PFN_OEM_OldCustHeader old_hook) {
  if (!dm || !old_hook) return 0;
  LONG total = 0;
  // The hook answers a count per call and 0 at its end.  A hook that
  // answers a negative count or never ends is cut off, and a count beyond
  // the buffer is cut to the buffer.
  for (int calls = 0; calls < kOldHookMaxCalls; ++calls) {
    LONG n = old_hook(dm, CustCmdBuf, kOEMCustCmdBufBytes, dm->dwOEMHookData, ENV_CustData(dm));
    if (n <= 0) break;
    if (n > static_cast<LONG>(kOEMCustCmdBufBytes)) n = static_cast<LONG>(kOEMCustCmdBufBytes);
    DeviceWrite(dm, CustCmdBuf, n);
    total += n;
  }
  FreeDevWrite(dm);
  return total;
}

LONG DeviceWrite(tagDRVDEVMODE* dm, const BYTE* bytes, LONG length) {
  if (!bytes || length <= 0 || !dm) return 0;
  PFN_PDLDeviceWrite write = LoadDevWrite(dm);
  if (!write) return 0;
  return write(dm, bytes, length);
}

PFN_PDLDeviceWrite LoadDevWrite(tagDRVDEVMODE* dm) {
  if (JW && JW->write) return JW->write;
  if (!dm) return nullptr;
  WCHAR name[65] = {};
  if (GetPlugInName(dm, name) <= 0 || !IsBareLibraryName(name)) return nullptr;
  if (!JW) JW = static_cast<DevWriteHook*>(devmode_internal::AllocLocked(sizeof(DevWriteHook)));
  if (!JW) return nullptr;
  JW->module = LoadHookLibrary(name);
  if (JW->module) JW->write = reinterpret_cast<PFN_PDLDeviceWrite>(GetProcAddress(JW->module, "PDLDeviceWrite"));
  if (!JW->write) {
    // Lost for now; the next write tries again.
    FreeDevWrite(dm);
    return nullptr;
  }
  return JW->write;
}

void FreeDevWrite(tagDRVDEVMODE*) {
  if (!JW) return;
  if (JW->module) FreeLibrary(JW->module);
  JW->module = 0;
  JW->write = nullptr;
  devmode_internal::FreeLocked(JW);
  JW = nullptr;
}

// The forwarding calls of the plug-in host for custom data, capabilities,
// installation, the configuration load, the job and its header hooks,
// watermarks and insert pages.  Each builds (or borrows) a table for the
// call; without one it answers its "no plug-in" value, and when the plug-in
// lacks the entry point its default.
#include "oem_internal.h"
#include "platform/kernel.h"
#include "settings/bdd_cache.h"
#include "settings/devmode.h"
#include "settings/oem_host.h"

using oem_internal::Answer16;
using oem_internal::BeginSession;
using oem_internal::CallName;
using oem_internal::CallTable;
using oem_internal::EndSession;

namespace {

bool HasDevmodeSize(const tagDRVDEVMODE* dm) {
  return dm && dm->wDevmodeSize == kDevmodeSize;
}

// The custom-data calls that run inside a session of their own: the
// current session is saved, `reason` opened around the entry, and the saved
// session restored.
template <class Entry>
BOOL CustDataInSession(tagDRVDEVMODE* dm, DWORD reason, Entry FTAB::*slot) {
  if (!HasDevmodeSize(dm)) return FALSE;
  CallTable t(dm, nullptr);
  if (!t) return FALSE;
  Entry entry = t.get()->*slot;
  if (!entry) return TRUE;
  CallName name(dm, nullptr);
  if (!BeginSession(t.get(), dm, OEMHostModule(), name.text, reason, true)) return FALSE;
  BOOL r = entry(dm);
  EndSession(t.get(), dm);
  return r;
}

LONG CustHeader(tagDRVDEVMODE* dm, PFN_OEM_CustHeader FTAB::*newer, PFN_OEM_OldCustHeader FTAB::*older) {
  if (!dm) return 0;
  CallTable t(dm, nullptr);
  if (!t) return 0;
  if (PFN_OEM_CustHeader hook = t.get()->*newer) return hook(dm, dm->dwOEMHookData, ENV_CustData(dm));
  if (PFN_OEM_OldCustHeader hook = t.get()->*older) return OldHookWrite(dm, hook);
  return 0;
}

// Ends the job's session and releases the table the job kept.  False when
// the devmode kept no live table.
template <class Entry>
bool EndJob(tagDRVDEVMODE* dm, Entry FTAB::*slot, BOOL* answer) {
  FTAB* t = dm ? FTAB_FromHandle(dm->lpOEMFuncs) : nullptr;
  if (!t) {
    if (dm) dm->lpOEMFuncs = 0;
    return false;
  }
  BOOL r = TRUE;
  if (Entry entry = t->*slot) r = entry(dm);
  EndSession(t, dm);
  FreeFunctionTable(t, FALSE);
  dm->lpOEMFuncs = 0;
  if (answer) *answer = r;
  return true;
}

}  // namespace

DWORD OEMGetCustDataSize(LPCWSTR printer_name) {
  CallTable t(nullptr, printer_name);
  if (!t || !t->pfnGetCustDataSize) return 0;
  return t->pfnGetCustDataSize();
}

DWORD OEMGetCustDataSizeEx(LPCWSTR printer_name, HANDLE printer) {
  CallTable t(nullptr, printer_name);
  if (!t || !t->pfnGetCustDataSizeEx) return 0;
  return t->pfnGetCustDataSizeEx(printer_name, printer);
}

BOOL OEMInitCustData(tagDRVDEVMODE* dm) {
  if (!HasDevmodeSize(dm)) return FALSE;
  CallTable t(dm, nullptr);
  if (!t) return FALSE;
  if (t->pfnInitCustDataEx) return t->pfnInitCustDataEx(dm, OEMHostModule());
  if (t->pfnInitCustData) return t->pfnInitCustData(dm);
  return TRUE;
}

BOOL OEMReadCustData(tagDRVDEVMODE* dm) {
  return CustDataInSession(dm, kOEMSessionReadCustData, &FTAB::pfnReadCustData);
}

BOOL OEMWriteCustData(tagDRVDEVMODE* dm) {
  return CustDataInSession(dm, kOEMSessionWriteCustData, &FTAB::pfnWriteCustData);
}

LONG OEMUpdateCustData(tagDRVDEVMODE* dm, DWORD value) {
  if (!dm) return 0;
  CallTable t(dm, nullptr);
  if (!t || !t->pfnUpdateCustData) return 0;
  CallName name(dm, nullptr);
  // The current session is not saved: after the update the devmode keeps
  // the session the plug-in opened for it.
  if (t->pfnBeginSession) {
    dm->hOEMSession = t->pfnBeginSession(dm, OEMHostModule(), name.text, 0, kOEMSessionReadCustData);
    if (!dm->hOEMSession) return 0;
  }
  LONG r = t->pfnUpdateCustData(dm, value);
  if (t->pfnEndSession) t->pfnEndSession(dm);
  return r;
}

LONG OEMReadFontSubs(void*, void*, void*) {
  return -1;
}

LONG OEMWriteFontSubs(void*, void*, void*, void*) {
  return -1;
}

LONG OEMDevCaps(LPCWSTR device, LPCWSTR port, WORD capability, void* output, DEVMODEW* dm, BOOL* answered) {
  if (answered) *answered = FALSE;
  // The devmode may be the caller's own: only the device name picks the
  // plug-in.
  CallTable t(nullptr, device);
  if (!t || !t->pfnDevCaps) return -1;
  return static_cast<LONG>(t->pfnDevCaps(device, port, capability, output, dm, answered));
}

BOOL OEMDevInstall(tagDRVDEVMODE* dm, LPCWSTR printer_name, HANDLE, HMODULE module) {
  if (!dm) return FALSE;
  CallTable t(dm, printer_name);
  if (!t) return FALSE;
  if (!t->pfnDevInstall) return TRUE;
  CallName name(dm, printer_name);
  if (!BeginSession(t.get(), dm, module, name.text, kOEMSessionInstall, false)) return FALSE;
  BOOL r = t->pfnDevInstall(dm, 0, name.text, 0, 0, 0);
  if (t->pfnEndSession) t->pfnEndSession(dm);
  return r;
}

DWORD OEMBidiGetPrinterData(tagDRVDEVMODE* dm, DWORD value) {
  if (!dm) return 0;
  CallTable t(dm, nullptr);
  if (!t || !t->pfnBidiGetPrinterData) return 0;
  return t->pfnBidiGetPrinterData(dm, value);
}

BOOL OEMGetConfig(tagDRVDEVMODE* dm, DWORD value) {
  if (!dm) return FALSE;
  // Without a loadable plug-in there is no configuration in this library.
  CallTable t(dm, nullptr);
  if (!t) return FALSE;
  CallName name(dm, nullptr);
  dm->hDeviceInfo = PDDGetConfig(dm->hPrinter, name.text, &dm->bCfgFlags);
  if (t->pfnGetConfig) return t->pfnGetConfig(dm, value);
  return dm->hDeviceInfo != 0;
}

LONG OEMGetConfigEx(void*, void*) {
  return 0;
}

LONG OEMPJLCustJobHeader(tagDRVDEVMODE* dm) {
  return CustHeader(dm, &FTAB::pfnPJLCustJobHeader, &FTAB::pfnOldPJLCustJobHeader);
}

LONG OEMPDLCustJobHeader(tagDRVDEVMODE* dm) {
  return CustHeader(dm, &FTAB::pfnPDLCustJobHeader, &FTAB::pfnOldPCLCustJobHeader);
}

LONG OEMPDLCustPageHeader(tagDRVDEVMODE* dm) {
  return CustHeader(dm, &FTAB::pfnPDLCustPageHeader, &FTAB::pfnOldPCLCustPageHeader);
}

LONG OEMPJLCustJobFooter(tagDRVDEVMODE* dm) {
  return CustHeader(dm, &FTAB::pfnPJLCustJobFooter, &FTAB::pfnOldPJLCustJobFooter);
}

LONG OEMStartDoc(tagDRVDEVMODE* dm, LPCWSTR document_name) {
  if (!dm) return 0;
  // The job keeps its table (and the session) until OEMEndDoc or
  // OEMAbortDoc; a kept handle that went stale is replaced, never used.
  FTAB* t = FillFunctionTableEx(dm, nullptr, dm->lpOEMFuncs);
  dm->lpOEMFuncs = FTAB_Handle(t);
  if (!t) return 0;
  CallName name(dm, nullptr);
  if (!BeginSession(t, dm, OEMHostModule(), name.text, kOEMSessionJob, true)) {
    FreeFunctionTable(t, FALSE);
    dm->lpOEMFuncs = 0;
    return 0;
  }
  if (!t->pfnStartDoc) return 1;
  return Answer16(t->pfnStartDoc(dm, document_name));
}

BOOL OEMEndDoc(tagDRVDEVMODE* dm) {
  BOOL r = FALSE;
  if (!EndJob(dm, &FTAB::pfnEndDoc, &r)) return FALSE;
  return r;
}

void OEMAbortDoc(tagDRVDEVMODE* dm) {
  EndJob(dm, &FTAB::pfnAbortDoc, nullptr);
}

LONG OEMGetWmarkParams(tagDRVDEVMODE* dm, DWORD watermark, LPWSTR text, LPWSTR face, LONG* style, LONG* weight,
                       LONG* size, LONG* angle, LONG* red, LONG* green, LONG* blue, LONG* x, LONG* y, LONG* flags) {
  if (!dm || watermark == 0) return 0;
  CallTable t(dm, nullptr);
  if (!t) return 0;
  if (t->pfnGetWmarkParamsEx) {
    return t->pfnGetWmarkParamsEx(dm, watermark, text, face, style, weight, size, angle, red, green, blue, x, y, flags);
  }
  if (!t->pfnGetWmarkParams) return 0;
  LONG r = t->pfnGetWmarkParams(dm, watermark, text, face, style, size, angle, red, green, blue, x, y, flags);
  // The older entry knows no weight.
  if (weight) *weight = -1;
  return r;
}

DWORD OEMGetIPPInfo(tagDRVDEVMODE* dm, DWORD handle, DWORD* page, DWORD* tray, DWORD* type, DWORD* count) {
  if (!dm) return 0;
  CallTable t(dm, nullptr);
  if (!t || !t->pfnGetIPPInfo) return 0;
  return t->pfnGetIPPInfo(dm, handle, page, tray, type, count);
}

LONG OEMGetDiskFontList(void*, void*, void*, void*) {
  return 0;
}

BOOL OEMEnable(LPCWSTR printer_name, FTAB** where) {
  if (!where) return FALSE;
  FTAB* t = FillFunctionTable(nullptr, printer_name);
  if (!t) return FALSE;
  *where = t;
  return TRUE;
}

BOOL OEMDisable(FTAB** where) {
  if (!where || !*where) return FALSE;
  // Only a table of ours is released; anything else is left alone.
  if (!FTAB_Handle(*where)) return FALSE;
  FreeFunctionTable(*where, TRUE);
  *where = nullptr;
  return TRUE;
}

BOOL OEMSetHPVList(void*, void*) {
  return TRUE;
}

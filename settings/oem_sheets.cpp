// The forwarding calls of the property sheets and document events: the
// plug-in's pages on the driver's sheets, the plug-in's own sheets with the
// process's cached table per kind of sheet, and document events.
#include "oem_internal.h"
#include "platform/kernel.h"
#include "settings/oem_host.h"

using oem_internal::Answer16;
using oem_internal::BeginSession;
using oem_internal::CallName;
using oem_internal::EndSession;

namespace {

// The table kept between INIT and DESTROY of the plug-in's own document
// and printer sheets.  Kept by handle: a cached table freed elsewhere is
// simply no longer found.  The sheets run on the caller's UI thread.
HGLOBAL g_doc_sheet_table = 0;
HGLOBAL g_dev_sheet_table = 0;

LONG OwnSheets(PROPSHEETUI_INFO* info, LPARAM lParam, LPCWSTR printer_name, HGLOBAL* cache,
               PFN_DrvPropertySheets FTAB::*slot) {
  if (!printer_name) return -1;
  FTAB* t = oem_internal::AddRefKept(*cache, printer_name, nullptr);
  if (!t) t = FillFunctionTable(nullptr, printer_name);
  if (!t) return -1;
  LONG r = -1;
  if (PFN_DrvPropertySheets entry = t->*slot) {
    if (info && info->Reason == PROPSHEETUI_REASON_INIT) {
      // The cache holds a reference of its own until DESTROY; a sheet of
      // another printer replaces the one cached.
      FTAB* cached = FTAB_FromHandle(*cache);
      if (cached != t) {
        FreeFunctionTable(cached, FALSE);
        t->dwRefCount++;
        *cache = FTAB_Handle(t);
      }
    }
    r = entry(info, lParam);
    if (info && info->Reason == PROPSHEETUI_REASON_DESTROY) {
      FreeFunctionTable(FTAB_FromHandle(*cache), FALSE);
      *cache = 0;
    }
  }
  FreeFunctionTable(t, FALSE);
  return r;
}

}  // namespace

BOOL OEMGetPropertyPages(tagDRVDEVMODE* dm, LPCWSTR printer_name, HMODULE module, DWORD reason, HGLOBAL* pages,
                         DWORD* count) {
  if (!dm || !pages || !count) return FALSE;
  *pages = 0;
  *count = 0;
  FTAB* t = FillFunctionTableEx(dm, printer_name, dm->lpOEMFuncs);
  if (!t) return FALSE;
  CallName name(dm, printer_name);
  if (!BeginSession(t, dm, module, name.text, reason, false)) {
    FreeFunctionTable(t, FALSE);
    return FALSE;
  }
  if (t->pfnInitUIData) t->pfnInitUIData(dm);
  BOOL r = t->pfnGetPropertyPages ? t->pfnGetPropertyPages(dm, pages, count) : FALSE;
  if (t->pfnEndSession && (*count == 0 || !r)) {
    t->pfnEndSession(dm);
    FreeFunctionTable(t, FALSE);
    return FALSE;
  }
  // The sheet keeps the table until OEMEndSession.
  dm->lpOEMFuncs = FTAB_Handle(t);
  return r;
}

void OEMEndSession(tagDRVDEVMODE* dm) {
  if (!dm) return;
  FTAB* t = FTAB_FromHandle(dm->lpOEMFuncs);
  if (t && t->pfnEndSession) t->pfnEndSession(dm);
  dm->hOEMSession = 0;
  FreeFunctionTable(t, TRUE);
  dm->lpOEMFuncs = 0;
}

BOOL OEMPavaneUI(LPCWSTR printer_name) {
  FTAB* t = FillFunctionTable(nullptr, printer_name);
  if (!t) return FALSE;
  BOOL r = t->pfnGetPropertyPages != nullptr;
  FreeFunctionTable(t, FALSE);
  return r;
}

LONG OEMDocPropSheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info ? info->lParamInit : lParam);
  if (!header) return -1;
  return OwnSheets(info, lParam, header->pszPrinterName, &g_doc_sheet_table, &FTAB::pfnDocPropSheets);
}

LONG OEMDevPropSheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info ? info->lParamInit : lParam);
  if (!header) return -1;
  return OwnSheets(info, lParam, header->pszPrinterName, &g_dev_sheet_table, &FTAB::pfnDevPropSheets);
}

LONG OEMDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cb_in, void* pv_in, ULONG cb_out, void* pv_out,
                      LPCWSTR printer_name) {
  // The caller passes its own devmode copy where these events carry one.
  tagDRVDEVMODE* dm = nullptr;
  if (event == 1 || event == 3) dm = static_cast<tagDRVDEVMODE*>(pv_out);
  if (event == 2 || event == 4) dm = static_cast<tagDRVDEVMODE*>(pv_in);

  FTAB* t = nullptr;
  if (dm) {
    t = FillFunctionTableEx(dm, nullptr, dm->lpOEMFuncs);
    dm->lpOEMFuncs = FTAB_Handle(t);
  } else {
    if (!printer_name) return 0;
    t = FillFunctionTable(nullptr, printer_name);
  }
  if (!t) {
    if (dm) dm->lpOEMFuncs = 0;
    return 0;
  }
  LONG r = 0;
  if (dm && t->pfnBeginSession) {
    CallName name(dm, nullptr);
    if (!BeginSession(t, dm, OEMHostModule(), name.text, kOEMSessionJob, true)) {
      FreeFunctionTable(t, FALSE);
      dm->lpOEMFuncs = 0;
      return 0;
    }
    if (t->pfnDocumentEvent) r = t->pfnDocumentEvent(printer, hdc, event, cb_in, pv_in, cb_out, pv_out);
    EndSession(t, dm);
  } else if (t->pfnDocumentEvent) {
    r = t->pfnDocumentEvent(printer, hdc, event, cb_in, pv_in, cb_out, pv_out);
  }
  FreeFunctionTable(t, FALSE);
  if (dm) dm->lpOEMFuncs = 0;
  return Answer16(r);
}

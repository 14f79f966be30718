// The document and printer property sheets.  The driver draws no page of
// its own: the plug-in's pages go to the common property-sheet UI through
// the callback it passes, the plug-in edits the sheet's devmode through the
// settings API and reports its outcome with DDISetDialogResult, and the
// sheet hands the result to the application or stores it when it closes.
// Without a property sheet, DrvDocumentPropertySheets answers size queries
// and merged devmodes.
#include <cstring>

#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"
#include "settings/settings_api.h"
#include "ui/orqui.h"
#include "ui_internal.h"

namespace {

// The printer names of the sheets: static, as the sheet's title must
// outlive the call that hands it out.  Sheets run on the caller's UI thread.
WCHAR g_doc_printer_name[kDrvNameChars];
WCHAR g_dev_printer_name[kDrvNameChars];

bool Is2000ToServer2003(int code) {
  return code == WINVER_WIN2000 || code == WINVER_XP || code == WINVER_SERVER2003;
}

tagDRVDEVMODE* SheetDevmode(const PROPSHEETUI_INFO* info) {
  return reinterpret_cast<tagDRVDEVMODE*>(info->UserData);
}

void FillInfoHeader(LPARAM lParam, LPCWSTR title) {
  auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
  if (!header) return;
  header->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
  header->pTitle = title;
  header->hInst = OEMHostModule();
}

// Copies the sheet's devmode out to the caller in the layout of its input
// devmode, never past the cbOut bytes it said `pdmOut` holds.
void CopyOut(const tagDRVDEVMODE* dm, const DOCUMENTPROPERTYHEADER* header) {
  if (!header->pdmOut) return;
  ConvertDevmodeOut(&dm->dmPublic, header->pdmIn, header->pdmOut, header->cbOut);
}

// Whether byte `offset` of a devmode belongs to a field that holds only in
// the process that set it, or to the sheet's own bookkeeping: those never
// travel from an edited devmode into stored defaults.
bool IsRunTimeByte(size_t offset) {
  struct Field {
    size_t at, size;
  };
  static constexpr Field kFields[] = {
      {offsetof(tagDRVDEVMODE, hPrinter), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, pOwner), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, dwCustDataSlot), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, hJobName), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, bEmulationOverride), sizeof(BYTE)},
      {offsetof(tagDRVDEVMODE, hDeviceInfo), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, hFontSubTable), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, bFontSubsOpen), sizeof(BYTE)},
      {offsetof(tagDRVDEVMODE, wHostFontCount), sizeof(WORD)},
      {offsetof(tagDRVDEVMODE, wDevFontCount), sizeof(WORD)},
      {offsetof(tagDRVDEVMODE, lpDevFontNames), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, lpHostFontNames), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, lpFontSubsIndex), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, lpLongName), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, hOEMSession), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, lpOEMFuncs), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, hOEMSavedSession), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, dwDialogResult), sizeof(DWORD)},
      {offsetof(tagDRVDEVMODE, lpSavedDM), sizeof(DWORD)},
  };
  for (const Field& f : kFields) {
    if (offset >= f.at && offset < f.at + f.size) return true;
  }
  return false;
}

// Copies into `fresh` every byte in which `edited` differs from the
// opening `snapshot`, over the bytes all three hold, run-time fields left
// out.
void CopyChangedBytes(tagDRVDEVMODE* fresh, const tagDRVDEVMODE* edited, const tagDRVDEVMODE* snapshot) {
  DWORD n = ENV_TotalSize(edited);
  if (ENV_TotalSize(snapshot) < n) n = ENV_TotalSize(snapshot);
  if (ENV_TotalSize(fresh) < n) n = ENV_TotalSize(fresh);
  // A devmode whose plug-in part changed size keeps the fresh one's header.
  const auto* e = reinterpret_cast<const BYTE*>(edited);
  const auto* s = reinterpret_cast<const BYTE*>(snapshot);
  auto* f = reinterpret_cast<BYTE*>(fresh);
  const size_t header_from = offsetof(DEVMODEW, dmSize), header_to = offsetof(DEVMODEW, dmFields);
  for (size_t i = 0; i < n; ++i) {
    if (e[i] == s[i] || IsRunTimeByte(i) || (i >= header_from && i < header_to)) continue;
    f[i] = e[i];
  }
}

// The printer sheet's end: what changed since INIT over freshly read
// defaults, stored when the plug-in accepted it.  Answers the devmode the
// sheet goes on with (the fresh defaults, or `dm` itself).
tagDRVDEVMODE* StorePrinterSheet(tagDRVDEVMODE* dm, HANDLE printer) {
  const bool accepted = dm->dwDialogResult == kDialogAccepted;
  const tagDRVDEVMODE* snapshot = accepted ? DDIDialogSnapshot(dm) : nullptr;
  if (!accepted) DDIEndDialog(dm);
  if (snapshot) {
    // Another process may have changed the defaults while the sheet was
    // open: only this sheet's own changes go over what is stored now.
    if (tagDRVDEVMODE* fresh = ENV_GetRegDefaults(printer, nullptr)) {
      CopyChangedBytes(fresh, dm, snapshot);
      DDIEndDialog(dm);
      ENV_FreeDevmode(dm);
      dm = fresh;
    } else {
      DDIEndDialog(dm);
    }
  }
  if (accepted) ENV_SetPrinterDefaults(printer, dm);
  return dm;
}

LONG DocumentSheet(PROPSHEETUI_INFO* info, LPARAM lParam, DOCUMENTPROPERTYHEADER* header, DWORD entry_type) {
  const int version = DRVLIB_GetWindowsVersion();
  tagDRVDEVMODE* dm = nullptr;
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    dm = GetDM(header->hPrinter, header->pdmIn, header->pszPrinterName);
  } else {
    dm = SheetDevmode(info);
  }
  if (!dm) return -1;

  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // On 2000 to Server 2003 an accepted result goes straight to the
      // caller's output, when cbOut says it holds the whole devmode.  An
      // output of unknown size (cbOut 0) is never written this way: its
      // own header may be anything.
      DEVMODEW* out = Is2000ToServer2003(version) ? header->pdmOut : nullptr;
      if (!DDIBeginDocumentDialog(dm, out, header->cbOut, entry_type == kOEMSessionPrintingPreferences)) {
        ENV_FreeDevmode(dm);
        return -1;
      }
      Reg_CreateUMPDKey(header->hPrinter, dm, FALSE);
      AddPropertyPages(dm, header->pszPrinterName, info->hComPropSheet, info->pfnComPropSheet, entry_type);
      info->UserData = reinterpret_cast<ULONG_PTR>(dm);
      info->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      FillInfoHeader(lParam, header->pszPrinterName);
      return 1;
    case PROPSHEETUI_REASON_DESTROY: {
      OEMEndSession(dm);
      const bool changed = (dm->dwDialogResult & kDialogAccepted) != 0;
      if ((header->fMode & (DM_COPY | DM_MODIFY)) && header->pdmOut && changed) {
        if (!Is2000ToServer2003(version)) CopyOut(dm, header);
        info->Result = CPSUI_OK;
      }
      if (info->pfnComPropSheet) {
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, static_cast<LPARAM>(info->hComPropSheet),
                              static_cast<LPARAM>(info->Result));
      }
      info->UserData = 0;
      if (changed) {
        if (Is2000ToServer2003(version)) {
          tagDRVDEVMODE* stored = ENV_GetRegDefaults(header->hPrinter, nullptr);
          if (stored && stored->wChangeCount != dm->wChangeCount) {
            OEMWriteCustData(dm);
            Reg_CreateUMPDKey(header->hPrinter, dm, TRUE);
          }
          ENV_FreeDevmode(stored);
        } else if (entry_type == kOEMSessionPrintingPreferences) {
          ENV_SetPrinterDefaults(header->hPrinter, dm);
        }
      }
      DDIEndDialog(dm);
      ENV_FreeDevmode(dm);
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* set = reinterpret_cast<const SETRESULT_INFO*>(lParam);
      if (!set) return -1;
      if (set->Result == CPSUI_OK && (header->fMode & (DM_UPDATE | DM_COPY))) CopyOut(dm, header);
      info->Result = static_cast<ULONG_PTR>(set->Result);
      return 1;
    }
    default:
      return -1;
  }
}

}  // namespace

DWORD GetEntryType(const DOCUMENTPROPERTYHEADER* header) {
  const int version = DRVLIB_GetWindowsVersion();
  if ((header->fMode & DM_PRINTING_PREFERENCES) && version != WINVER_WIN2000) return kOEMSessionPrintingPreferences;
  if (Is2000ToServer2003(version)) {
    WCHAR path[261] = {};
    DWORD n = GetModuleFileNameW(0, path, 261);
    if (n > 0 && n <= 260) {
      const WCHAR* file = path;
      const WCHAR* back = nullptr;
      const WCHAR* slash = nullptr;
      for (const WCHAR* p = path; *p; ++p) {
        if (*p == u'\\') back = p;
        if (*p == u'/') slash = p;
      }
      if (back) {
        file = back + 1;
      } else if (slash) {
        file = slash + 1;
      }
      if (lstrcmpiW(file, u"Explorer.exe") == 0) return kOEMSessionPrintingPreferences;
    }
  }
  return kOEMSessionDocProperties;
}

namespace {

// The plug-in's pages for `entry_type`, each handed to `add` (none when
// `add_pages` is false), and their block freed.
template <typename Add>
void ForEachPluginPage(tagDRVDEVMODE* dm, LPCWSTR printer_name, DWORD entry_type, bool add_pages, Add add) {
  HGLOBAL pages = 0;
  DWORD count = 0;
  if (!OEMGetPropertyPages(dm, printer_name, OEMHostModule(), entry_type, &pages, &count) || !pages) {
    if (pages) GlobalFree(pages);
    return;
  }
  // The plug-in's array holds `count` pages; a count its block cannot hold
  // is cut to what it holds.
  const SIZE_T fits = GlobalSize(pages) / sizeof(PROPSHEETPAGEW);
  if (count > fits) count = static_cast<DWORD>(fits);
  auto* list = static_cast<PROPSHEETPAGEW*>(GlobalLock(pages));
  for (DWORD i = 0; list && add_pages && i < count; ++i) add(&list[i]);
  if (list) GlobalUnlock(pages);
  GlobalFree(pages);
}

}  // namespace

BOOL AddPropertyPages(tagDRVDEVMODE* dm, LPCWSTR printer_name, HANDLE ui, PFNCOMPROPSHEET callback, DWORD entry_type) {
  ForEachPluginPage(dm, printer_name, entry_type, callback != nullptr, [&](PROPSHEETPAGEW* page) {
    callback(ui, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(page), 0);
  });
  return TRUE;
}

BOOL AddDevicePropertyPages(tagDRVDEVMODE* dm, LPCWSTR printer_name, HANDLE ui, PFNCOMPROPSHEET callback) {
  ForEachPluginPage(dm, printer_name, kOEMSessionPrinterProperties, callback != nullptr, [&](PROPSHEETPAGEW* page) {
    INSERTPSUIPAGE_INFO insert{};
    insert.cbSize = 16;
    insert.Type = PSUIPAGEINSERT_PROPSHEETPAGEW;
    insert.Mode = INSPSUIPAGE_MODE_LAST_CHILD;
    insert.dwData1 = reinterpret_cast<ULONG_PTR>(page);
    callback(ui, CPSFUNC_INSERT_PSUIPAGEW, 0, reinterpret_cast<LPARAM>(&insert));
  });
  return TRUE;
}

LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
  if (header->fMode != 0 && header->pdmOut) {
    tagDRVDEVMODE* dm = GetDM(header->hPrinter, header->pdmIn, header->pszPrinterName);
    if (!dm) return -1;
    if (header->fMode & (DM_UPDATE | DM_COPY)) CopyOut(dm, header);
    ENV_FreeDevmode(dm);
    return 1;
  }
  const DWORD size = kDevmodeSize + OEMGetCustDataSize(header->pszPrinterName) +
                     OEMGetCustDataSizeEx(header->pszPrinterName, header->hPrinter);
  header->cbOut = size;
  return static_cast<LONG>(size);
}

BOOL RegSavePortName(HANDLE printer) {
  auto* info = reinterpret_cast<PRINTER_INFO_5W*>(DRVLIB_GetPrinter(printer, 5));
  if (!info) return FALSE;
  BOOL r = FALSE;
  HANDLE full = 0;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (info->pPrinterName && info->pPortName && OpenPrinterW(info->pPrinterName, &full, &defaults)) {
    const DWORD bytes = static_cast<DWORD>(lstrlenW(info->pPortName)) * sizeof(WCHAR);
    r = SavePrinterDataToRegistry(full, reinterpret_cast<const BYTE*>(info->pPortName), bytes, REGKEY_OLDPORT);
    ClosePrinter(full);
  }
  DRVLIB_FreeBlock(info);
  return r;
}

extern "C" LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info ? info->lParamInit : lParam);
  if (!header) return -1;
  const DWORD entry_type = GetEntryType(header);
  g_doc_printer_name[0] = 0;
  if (!GetPrinterName(header->hPrinter, g_doc_printer_name)) return -1;
  // For the length of the call the header names the printer by its full
  // name; the caller's pointer is put back before returning.
  LPWSTR caller_name = header->pszPrinterName;
  header->pszPrinterName = g_doc_printer_name;
  LONG r;
  if (!info) {
    r = SimpleDocumentProperties(header);
  } else if (!OEMPavaneUI(g_doc_printer_name)) {
    r = OEMDocPropSheets(info, lParam);
  } else {
    r = DocumentSheet(info, lParam, header, entry_type);
  }
  header->pszPrinterName = caller_name;
  return r;
}

extern "C" LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  auto* header = info ? reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit) : nullptr;
  if (!header) return -1;
  g_dev_printer_name[0] = 0;
  if (!GetPrinterName(header->hPrinter, g_dev_printer_name) || !g_dev_printer_name[0]) return -1;
  if (!OEMPavaneUI(g_dev_printer_name)) return OEMDevPropSheets(info, lParam);

  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      tagDRVDEVMODE* dm = ENV_GetPrinterDefaults(header->hPrinter, nullptr, nullptr);
      if (!dm) return -1;
      // Without memory for the snapshot the sheet runs without one, and an
      // accepted result stores the edited devmode as it is.
      DDIBeginPrinterDialog(dm);
      Reg_CreateUMPDKey(header->hPrinter, dm, FALSE);
      info->UserData = reinterpret_cast<ULONG_PTR>(dm);
      AddDevicePropertyPages(dm, g_dev_printer_name, info->hComPropSheet, info->pfnComPropSheet);
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      FillInfoHeader(lParam, g_dev_printer_name);
      return 1;
    case PROPSHEETUI_REASON_DESTROY: {
      if (tagDRVDEVMODE* dm = SheetDevmode(info)) {
        OEMEndSession(dm);
        dm = StorePrinterSheet(dm, header->hPrinter);
        RegSavePortName(header->hPrinter);
        info->UserData = 0;
        DDIEndDialog(dm);
        ENV_FreeDevmode(dm);
      }
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* set = reinterpret_cast<const SETRESULT_INFO*>(lParam);
      if (!set) return -1;
      info->Result = static_cast<ULONG_PTR>(set->Result);
      return 1;
    }
    default:
      return -1;
  }
}

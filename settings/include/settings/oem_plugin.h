// The OEM plug-in interface: the entry points a plug-in library may export
// (looked up by these plain names), the arguments the driver passes, and the
// function table FTAB in which the host keeps their addresses.
//
// A plug-in lies beside the printer's PDD file, named like it with the
// extension "DLL".  Any library that loads can serve, also one that exports
// none of these names: every forwarding call then gives its default answer.
// The plug-in reaches the driver's settings API through the module handle
// it receives at each session start (GetProcAddress on "DDIGetDWord" ...).
#pragma once

#include "platform/win_types.h"
#include "settings/devmode.h"
#include "settings/propsheet_types.h"

// Session reasons passed to OEM_BeginSession.
constexpr DWORD kOEMSessionDocProperties = 0;
constexpr DWORD kOEMSessionPrinterProperties = 1;
constexpr DWORD kOEMSessionJob = 2;  // print job and document events
constexpr DWORD kOEMSessionInstall = 3;
constexpr DWORD kOEMSessionPrintingPreferences = 4;
constexpr DWORD kOEMSessionReadCustData = 5;  // reading or updating the custom data
constexpr DWORD kOEMSessionWriteCustData = 6;

// Capacity of the buffer the older header hooks fill per call.
constexpr DWORD kOEMCustCmdBufBytes = 1024;

// Entry points of the plug-in.  Answers the driver reads as 16-bit values
// (OEM_StartDoc, OEM_DocumentEvent) are sign-extended from their low word.
using PFN_OEM_AbortDoc = BOOL (*)(tagDRVDEVMODE* dm);
// A non-zero session value, or 0 to refuse the session.
using PFN_OEM_BeginSession = DWORD (*)(tagDRVDEVMODE* dm, HMODULE host, LPCWSTR printer_name, DWORD reserved,
                                       DWORD reason);
// Sets *answered when it answers the capability query.
using PFN_OEM_DevCaps = DWORD (*)(LPCWSTR device, LPCWSTR port, WORD capability, void* output, DEVMODEW* dm,
                                  BOOL* answered);
using PFN_OEM_DevInstall = BOOL (*)(tagDRVDEVMODE* dm, DWORD reserved1, LPCWSTR printer_name, DWORD reserved2,
                                    DWORD reserved3, DWORD reserved4);
using PFN_OEM_EndDoc = BOOL (*)(tagDRVDEVMODE* dm);
using PFN_OEM_EndSession = BOOL (*)(tagDRVDEVMODE* dm);
using PFN_OEM_GetCustDataSize = DWORD (*)();
using PFN_OEM_GetCustDataSizeEx = DWORD (*)(LPCWSTR printer_name, HANDLE printer);
// Hands out, through `pages` and `count`, a movable global block of
// property sheet pages that the caller frees.
using PFN_OEM_GetPropertyPages = BOOL (*)(tagDRVDEVMODE* dm, HGLOBAL* pages, DWORD* count);
using PFN_DrvPropertySheets = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);
using PFN_OEM_InitCustData = BOOL (*)(tagDRVDEVMODE* dm);
using PFN_OEM_InitCustDataEx = BOOL (*)(tagDRVDEVMODE* dm, HMODULE host);
// The newer header hooks: the plug-in writes its bytes itself.
using PFN_OEM_CustHeader = LONG (*)(tagDRVDEVMODE* dm, DWORD hook_data, BYTE* cust_data);
// The older header hooks: called again and again, each call fills `buffer`
// (of `capacity` bytes) and answers the count; 0 ends.
using PFN_OEM_OldCustHeader = LONG (*)(tagDRVDEVMODE* dm, BYTE* buffer, DWORD capacity, DWORD hook_data,
                                       BYTE* cust_data);
using PFN_OEM_ReadCustData = BOOL (*)(tagDRVDEVMODE* dm);
using PFN_OEM_StartDoc = LONG (*)(tagDRVDEVMODE* dm, LPCWSTR document_name);
using PFN_OEM_WriteCustData = BOOL (*)(tagDRVDEVMODE* dm);
using PFN_OEM_UpdateCustData = LONG (*)(tagDRVDEVMODE* dm, DWORD value);
// Watermark parameters: text (51 characters), face (65 characters) and the
// 32-bit outputs style, [weight,] size, angle, red, green, blue, x, y, flags.
using PFN_OEM_GetWmarkParams = LONG (*)(tagDRVDEVMODE* dm, DWORD watermark, LPWSTR text, LPWSTR face, LONG* style,
                                        LONG* size, LONG* angle, LONG* red, LONG* green, LONG* blue, LONG* x, LONG* y,
                                        LONG* flags);
using PFN_OEM_GetWmarkParamsEx = LONG (*)(tagDRVDEVMODE* dm, DWORD watermark, LPWSTR text, LPWSTR face, LONG* style,
                                          LONG* weight, LONG* size, LONG* angle, LONG* red, LONG* green, LONG* blue,
                                          LONG* x, LONG* y, LONG* flags);
// The next insert-page handle (0 at the end), with its page, tray, type
// and count.
using PFN_OEM_GetIPPInfo = DWORD (*)(tagDRVDEVMODE* dm, DWORD handle, DWORD* page, DWORD* tray, DWORD* type,
                                     DWORD* count);
using PFN_OEM_DocumentEvent = LONG (*)(HANDLE printer, HDC hdc, INT event, ULONG cb_in, void* pv_in, ULONG cb_out,
                                       void* pv_out);
using PFN_OEM_BidiGetPrinterData = DWORD (*)(tagDRVDEVMODE* dm, DWORD value);
using PFN_OEM_GetConfig = BOOL (*)(tagDRVDEVMODE* dm, DWORD value);
using PFN_OEM_InitUIData = BOOL (*)(tagDRVDEVMODE* dm);
// Entries that are looked up and kept but never called by the driver.
using PFN_OEM_Kept = void (*)();

// The data-stream write hook the older header hooks deliver through:
// "PDLDeviceWrite" of the library the PDD PlugIn keyword names.
using PFN_PDLDeviceWrite = LONG (*)(tagDRVDEVMODE* dm, const BYTE* bytes, LONG length);

// The plug-in function table.  The order of the fields is fixed (the
// table is handed to outside callers by _OEMEnable@8); on a 32-bit build it
// is the 172-byte table of the original layout, here every entry has
// native pointer width and cbSize holds sizeof(FTAB).
struct FTAB {
  DWORD cbSize;
  DWORD dwVersion;  // 4
  DWORD dwRefCount;
  HMODULE hModule;
  LPWSTR pPrinterName;                               // private copy (a locked global block)
  PFN_OEM_AbortDoc pfnAbortDoc;                      // "OEM_AbortDoc"
  PFN_OEM_BeginSession pfnBeginSession;              // "OEM_BeginSession"
  PFN_OEM_DevCaps pfnDevCaps;                        // "OEM_DevCaps", else "OEMDevCaps"
  PFN_OEM_DevInstall pfnDevInstall;                  // "OEM_DevInstall"
  PFN_OEM_EndDoc pfnEndDoc;                          // "OEM_EndDoc"
  PFN_OEM_EndSession pfnEndSession;                  // "OEM_EndSession"
  PFN_OEM_GetCustDataSize pfnGetCustDataSize;        // "OEM_GetCustDataSize", else "OEMGetCustDataSize"
  PFN_OEM_GetCustDataSizeEx pfnGetCustDataSizeEx;    // "OEM_GetCustDataSizeEx", else "OEMGetCustDataSizeEx"
  PFN_OEM_GetPropertyPages pfnGetPropertyPages;      // "OEM_GetPropertyPages"
  PFN_DrvPropertySheets pfnDocPropSheets;            // "DrvDocumentPropertySheets"
  PFN_DrvPropertySheets pfnDevPropSheets;            // "DrvDevicePropertySheets"
  PFN_OEM_Kept pfnOldDriverDialog;                   // "OEMDriverDialog"
  PFN_OEM_Kept pfnOldPropSheet;                      // "OEMPropSheet"
  PFN_OEM_InitCustData pfnInitCustData;              // "OEM_InitCustData", or "OEMInitCustData" (see below)
  PFN_OEM_InitCustDataEx pfnInitCustDataEx;          // "OEM_InitCustDataEx"
  PFN_OEM_CustHeader pfnPDLCustJobHeader;            // "OEM_PDLCustJobHeader"
  PFN_OEM_CustHeader pfnPDLCustPageHeader;           // "OEM_PDLCustPageHeader"
  PFN_OEM_CustHeader pfnPJLCustJobFooter;            // "OEM_PJLCustJobFooter"
  PFN_OEM_CustHeader pfnPJLCustJobHeader;            // "OEM_PJLCustJobHeader"
  PFN_OEM_OldCustHeader pfnOldPCLCustJobHeader;      // "OEMPCLCustJobHeader"
  PFN_OEM_OldCustHeader pfnOldPCLCustPageHeader;     // "OEMPCLCustPageHeader"
  PFN_OEM_OldCustHeader pfnOldPJLCustJobFooter;      // "OEMPJLCustJobFooter"
  PFN_OEM_OldCustHeader pfnOldPJLCustJobHeader;      // "OEMPJLCustJobHeader"
  PFN_OEM_ReadCustData pfnReadCustData;              // "OEM_ReadCustData", else "OEMReadCustData"
  PFN_OEM_StartDoc pfnStartDoc;                      // "OEM_StartDoc"
  PFN_OEM_WriteCustData pfnWriteCustData;            // "OEM_WriteCustData", else "OEMWriteCustData"
  PFN_OEM_UpdateCustData pfnUpdateCustData;          // "OEM_UpdateCustData", else "OEMUpdateCustData"
  PFN_OEM_GetWmarkParams pfnGetWmarkParams;          // "OEM_GetWmarkParams"
  PFN_OEM_GetWmarkParamsEx pfnGetWmarkParamsEx;      // "OEM_GetWmarkParamsEx"
  PFN_OEM_GetIPPInfo pfnGetIPPInfo;                  // "OEM_GetIPPInfo"
  PFN_OEM_Kept pfnGetDiskFontList;                   // "OEM_GetDiskFontList"
  PFN_OEM_DocumentEvent pfnDocumentEvent;            // "OEM_DocumentEvent"
  PFN_OEM_BidiGetPrinterData pfnBidiGetPrinterData;  // "OEM_BidiGetPrinterData"
  PFN_OEM_Kept pfnDriverDialog;                      // "OEM_DriverDialog"
  PFN_OEM_GetConfig pfnGetConfig;                    // "OEM_GetConfig"
  void* pReserved;                                   // always null
  PFN_OEM_InitUIData pfnInitUIData;                  // "OEM_InitUIData"
  PFN_OEM_Kept pfnSetHPVList;                        // "OEM_SetHPVList", off Windows NT 4.0 to Server 2003
};

constexpr DWORD kFtabVersion = 4;
constexpr DWORD kFtabSize = sizeof(FTAB);
static_assert(offsetof(FTAB, pfnAbortDoc) == 16 + sizeof(void*));
static_assert(sizeof(FTAB) == 16 + 39 * sizeof(void*), "43 table slots in the original order");
static_assert(sizeof(void*) != 4 || sizeof(FTAB) == 172);

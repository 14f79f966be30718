// The OEM plug-in host: finds and loads the plug-in beside the printer's
// PDD file, keeps its entry points in reference-counted function tables,
// opens and closes plug-in sessions on a devmode, and offers the forwarding
// calls that OrqUi and OrqSpool export under standard-call decorated names
// (kOEMForwardExports below).
//
// A devmode keeps a table between calls by the table's handle (lpOEMFuncs);
// a table freed by another holder leaves that handle stale, and a stale or
// foreign handle is never used: the host builds a fresh table instead, or
// answers the call's value for "no plug-in".
#pragma once

#include "platform/module.h"
#include "platform/win_types.h"
#include "settings/devmode.h"
#include "settings/oem_plugin.h"
#include "settings/propsheet_types.h"

// ---- Host module ----

// The module handle handed to the plug-in at each session start (hUIAPI):
// the library that links this host.  Set at library start; by default the
// module that contains the host.
void OEMSetHostModule(HMODULE module);
HMODULE OEMHostModule();

// ---- Function tables ----

// A table for the devmode's printer (or `printer_name` when given) with one
// more reference, or null.  A valid kept table of the same printer is
// reused; one of another printer is released by force.
FTAB* FillFunctionTableEx(tagDRVDEVMODE* dm, LPCWSTR printer_name, HGLOBAL kept_table);
FTAB* FillFunctionTable(tagDRVDEVMODE* dm, LPCWSTR printer_name);
// Drops one reference; unloads and frees the table at 0 or when `force`.
// Null and unknown tables are ignored.
void FreeFunctionTable(FTAB* table, BOOL force);
// The handle a devmode keeps for a table, and the live table of a handle
// (null for 0, stale or foreign handles).
HGLOBAL FTAB_Handle(const FTAB* table);
FTAB* FTAB_FromHandle(HGLOBAL handle);
BOOL FTAB_Valid(const FTAB* table);
BOOL FTAB_ThisDevice(const FTAB* table, LPCWSTR printer_name);
// The plug-in path: the printer's PDD path with its last three characters
// replaced by "DLL", into `path` of `capacity` characters; 1 or 0.
BOOL GetOEMDLLName(LPCWSTR printer_name, LPWSTR path, DWORD capacity);
// A copy of `name` in a locked global block (free with GlobalHandle,
// unlock, free), or null.
LPWSTR AllocAndCopyString(LPCWSTR name);
void PushSession(tagDRVDEVMODE* dm, DWORD session);
void PopSession(tagDRVDEVMODE* dm);
// Live tables of this library, for leak checks in tests.
DWORD OEMLiveTableCount();

// ---- Forwarding calls (exported as _Name@N) ----

DWORD OEMGetCustDataSize(LPCWSTR printer_name);
DWORD OEMGetCustDataSizeEx(LPCWSTR printer_name, HANDLE printer);
BOOL OEMInitCustData(tagDRVDEVMODE* dm);
BOOL OEMReadCustData(tagDRVDEVMODE* dm);
BOOL OEMWriteCustData(tagDRVDEVMODE* dm);
LONG OEMUpdateCustData(tagDRVDEVMODE* dm, DWORD value);
LONG OEMReadFontSubs(void* a, void* b, void* c);
LONG OEMWriteFontSubs(void* a, void* b, void* c, void* d);
LONG OEMDevCaps(LPCWSTR device, LPCWSTR port, WORD capability, void* output, DEVMODEW* dm, BOOL* answered);
BOOL OEMDevInstall(tagDRVDEVMODE* dm, LPCWSTR printer_name, HANDLE printer, HMODULE module);
BOOL OEMGetPropertyPages(tagDRVDEVMODE* dm, LPCWSTR printer_name, HMODULE module, DWORD reason, HGLOBAL* pages,
                         DWORD* count);
void OEMEndSession(tagDRVDEVMODE* dm);
DWORD OEMBidiGetPrinterData(tagDRVDEVMODE* dm, DWORD value);
BOOL OEMGetConfig(tagDRVDEVMODE* dm, DWORD value);
LONG OEMGetConfigEx(void* a, void* b);
LONG OEMPJLCustJobHeader(tagDRVDEVMODE* dm);
LONG OEMPDLCustJobHeader(tagDRVDEVMODE* dm);
LONG OEMPDLCustPageHeader(tagDRVDEVMODE* dm);
LONG OEMPJLCustJobFooter(tagDRVDEVMODE* dm);
LONG OEMStartDoc(tagDRVDEVMODE* dm, LPCWSTR document_name);
BOOL OEMEndDoc(tagDRVDEVMODE* dm);
void OEMAbortDoc(tagDRVDEVMODE* dm);
BOOL OEMPavaneUI(LPCWSTR printer_name);
LONG OEMDocPropSheets(PROPSHEETUI_INFO* info, LPARAM lParam);
LONG OEMDevPropSheets(PROPSHEETUI_INFO* info, LPARAM lParam);
LONG OEMGetWmarkParams(tagDRVDEVMODE* dm, DWORD watermark, LPWSTR text, LPWSTR face, LONG* style, LONG* weight,
                       LONG* size, LONG* angle, LONG* red, LONG* green, LONG* blue, LONG* x, LONG* y, LONG* flags);
DWORD OEMGetIPPInfo(tagDRVDEVMODE* dm, DWORD handle, DWORD* page, DWORD* tray, DWORD* type, DWORD* count);
LONG OEMGetDiskFontList(void* a, void* b, void* c, void* d);
BOOL OEMEnable(LPCWSTR printer_name, FTAB** where);
BOOL OEMDisable(FTAB** where);
LONG OEMDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cb_in, void* pv_in, ULONG cb_out, void* pv_out,
                      LPCWSTR printer_name);
BOOL OEMSetHPVList(void* a, void* b);

// ---- Data-stream write hook ----

// Pulls an older header hook until it answers 0 (or a negative count, or
// its call limit), sending each chunk through DeviceWrite; answers the
// bytes the hook delivered.
LONG OldHookWrite(tagDRVDEVMODE* dm, PFN_OEM_OldCustHeader old_hook);
// Hands bytes to "PDLDeviceWrite" of the write-hook library; 0 when there
// is none (tried again at the next write).
LONG DeviceWrite(tagDRVDEVMODE* dm, const BYTE* bytes, LONG length);
PFN_PDLDeviceWrite LoadDevWrite(tagDRVDEVMODE* dm);
void FreeDevWrite(tagDRVDEVMODE* dm);
// How many times OldHookWrite calls one hook at most: a hook that never
// answers 0 is cut off here.
constexpr int kOldHookMaxCalls = 65536;

// ---- Exports ----

// The forwarding calls under their decorated names, for each deliverable's
// export table:  ORQ_REGISTER_EXPORTS(OEMForwardExports());
// (A function, so that the table is built before any library start-up code
// registers it.)
using OEMExportTable = OrqExport[32];
const OEMExportTable& OEMForwardExports();

// What the entry-point files of the printer interface library share.
#pragma once

#include <cstring>

#include "platform/spooler.h"
#include "platform/win_types.h"
#include "settings/devmode.h"
#include "settings/propsheet_types.h"
#include "ui/orqui.h"

// The printer-data value that marks a printer whose forms were added: the
// printer's name (at most the 32 characters of dmDeviceName, terminated).
inline constexpr WCHAR kModelValueName[] = u"Model";
// FormsAlreadyPresent reads the value into a buffer of this many bytes.
constexpr DWORD kModelValueBytes = 68;

// ---- Devmodes ----

// Whether `dm`, a devmode from a caller, is the driver's own devmode of the
// printer whose defaults are `defaults`: its size, version and model name
// match.  Only the public header is read until its sizes say the private
// part is there.
inline bool IsOwnDevmode(const DEVMODEW* dm, const tagDRVDEVMODE* defaults) {
  if (!dm || !defaults) return false;
  char model[kModelNameBytes + 1] = {};  // szModelName may fill its field
  std::memcpy(model, defaults->szModelName, kModelNameBytes);
  return ENV_ValidDevmode(reinterpret_cast<const tagDRVDEVMODE*>(dm), model, ENV_TotalSize(defaults)) != FALSE;
}

// A private copy of the application's devmode `dm` for GDI (document
// events): the driver's own devmode of the printer, with its run-time fields
// cleared, the caller's printer handle, the whole printer name attached and
// the configuration loaded; null when `dm` is not the driver's own.
tagDRVDEVMODE* MakeOutputDM(HANDLE printer, const DEVMODEW* dm, LPCWSTR printer_name);

// ---- Capabilities ----

// DC_MINEXTENT and DC_MAXEXTENT: the smallest (largest) width and height of
// the spooler forms the configuration lists, packed as height / 100 in the
// high word and width / 100 in the low word (0.1 mm); 0 when the forms
// cannot be read or none is supported.
DWORD CalcMinMaxExtent(tagDRVDEVMODE* dm, HANDLE printer, WORD capability);
// Fills six 32-bit values 1, 2, 4, 6, 9, 16 when `out` is given; 6.
DWORD GetNupList(void* out);
// The configuration's print rate in pages per minute, -1 when unknown.
LONG GetPagesPerMinute(tagDRVDEVMODE* dm);
LONG GetPersonality();

// ---- Conversion ----

BOOL CommonDrvConvertDevmode(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);

// ---- Installation ----

// One spooler form per paper of the configuration, once per printer: 1 when
// the forms are (now) present, 0 when the configuration has no papers.
BOOL AddPrinterForms(tagDRVDEVMODE* dm, HANDLE printer);
BOOL FormsAlreadyPresent(HANDLE printer);
void MarkFormsPresent(tagDRVDEVMODE* dm, HANDLE printer);

// ---- Print-ability ----

// The code of the last failing test (kDQP*), 0 when the devmode can print.
// `printer` answers whether the printer prints in colour.
DWORD CheckDevModeFields(HANDLE printer, const DEVMODEW* dm);

// ---- Property sheets ----

// 4 (printing preferences) or 0 (document properties): what a document
// sheet was opened as; the plug-in session's reason and what is stored.
DWORD GetEntryType(const DOCUMENTPROPERTYHEADER* header);
// The plug-in's pages added to the sheet through `callback` (document
// sheets with session reason `entry_type`; printer sheets inserted as last
// children); 1.
BOOL AddPropertyPages(tagDRVDEVMODE* dm, LPCWSTR printer_name, HANDLE ui, PFNCOMPROPSHEET callback, DWORD entry_type);
BOOL AddDevicePropertyPages(tagDRVDEVMODE* dm, LPCWSTR printer_name, HANDLE ui, PFNCOMPROPSHEET callback);
// A document-properties call without a sheet: the merged devmode copied
// out (1), or the size query (the size, also set in cbOut); -1 on failure.
LONG SimpleDocumentProperties(DOCUMENTPROPERTYHEADER* header);
// The printer's port name as the printer-data value OldPort; 1 or 0.
BOOL RegSavePortName(HANDLE printer);

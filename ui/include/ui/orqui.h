// The printer interface entry points of liborqui.so, as the spooler, GDI and
// applications call them, and the Windows records and codes they exchange.
//
// The entry points are plain C names exported by the library (orqui.map);
// callers outside the library reach them through LoadLibraryW and
// GetProcAddress, with the PFN_ types below.  Devmodes pass as the public
// DEVMODEW; the library recognises its own devmodes by their header.
#pragma once

#include "platform/propsheet.h"
#include "platform/spooler.h"
#include "platform/win_types.h"

// ---- Device capabilities (DrvDeviceCapabilities), Windows DC_ indexes ----

constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_VERSION = 10;
constexpr WORD DC_DRIVER = 11;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_FILEDEPENDENCIES = 14;
constexpr WORD DC_TRUETYPE = 15;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_BINADJUST = 19;
constexpr WORD DC_EMF_COMPLIANT = 20;
constexpr WORD DC_DATATYPE_PRODUCED = 21;
constexpr WORD DC_COLLATE = 22;
constexpr WORD DC_MANUFACTURER = 23;
constexpr WORD DC_MODEL = 24;
constexpr WORD DC_PERSONALITY = 25;
constexpr WORD DC_PRINTRATE = 26;
constexpr WORD DC_PRINTRATEUNIT = 27;
constexpr WORD DC_PRINTERMEM = 28;
constexpr WORD DC_MEDIAREADY = 29;
constexpr WORD DC_STAPLE = 30;
constexpr WORD DC_PRINTRATEPPM = 31;
constexpr WORD DC_COLORDEVICE = 32;
constexpr WORD DC_NUP = 33;
constexpr WORD DC_MEDIATYPENAMES = 34;
constexpr WORD DC_MEDIATYPES = 35;

// Slot widths of the name lists, in UTF-16 characters.
constexpr int kDcBinNameChars = 24;
constexpr int kDcPaperNameChars = 64;
// DC_TRUETYPE: downloads TrueType fonts and substitutes device fonts.
constexpr DWORD DCTT_BITMAP = 1;
constexpr DWORD DCTT_DOWNLOAD = 2;
constexpr DWORD DCTT_SUBDEV = 4;
// DC_PRINTRATEUNIT.
constexpr DWORD PRINTRATEUNIT_PPM = 1;

// ---- Devmode conversion (DrvConvertDevMode) ----

constexpr DWORD CDM_CONVERT = 1;
constexpr DWORD CDM_CONVERT351 = 2;
constexpr DWORD CDM_DRIVER_DEFAULT = 4;

// ---- Document events (DrvDocumentEvent) ----

constexpr INT DOCUMENTEVENT_CREATEDCPRE = 1;
constexpr INT DOCUMENTEVENT_CREATEDCPOST = 2;
constexpr INT DOCUMENTEVENT_RESETDCPRE = 3;
constexpr INT DOCUMENTEVENT_RESETDCPOST = 4;
constexpr INT DOCUMENTEVENT_STARTDOC = 5;
constexpr INT DOCUMENTEVENT_STARTPAGE = 6;
constexpr INT DOCUMENTEVENT_ENDPAGE = 7;
constexpr INT DOCUMENTEVENT_ENDDOC = 8;
constexpr INT DOCUMENTEVENT_ABORTDOC = 9;
constexpr INT DOCUMENTEVENT_DELETEDC = 10;
constexpr INT DOCUMENTEVENT_ESCAPE = 11;
constexpr INT DOCUMENTEVENT_ENDDOCPOST = 12;
constexpr INT DOCUMENTEVENT_STARTDOCPOST = 13;

constexpr INT DOCUMENTEVENT_FAILURE = -1;
constexpr INT DOCUMENTEVENT_UNSUPPORTED = 0;
constexpr INT DOCUMENTEVENT_SUCCESS = 1;

// pvIn of DOCUMENTEVENT_CREATEDCPRE.  For RESETDCPRE pvIn points to the
// application's devmode pointer; for CREATEDCPOST and RESETDCPOST it points
// to the devmode pointer that the PRE event stored at pvOut (null when the
// PRE event handed none out).
struct DOCEVENT_CREATEDCPRE {
  LPWSTR pszDriver;
  LPWSTR pszDevice;
  DEVMODEW* pdm;
  BOOL bIC;
};

// ---- Printer events (DrvPrinterEvent) ----

constexpr INT PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr INT PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr INT PRINTER_EVENT_INITIALIZE = 3;
constexpr INT PRINTER_EVENT_DELETE = 4;
constexpr INT PRINTER_EVENT_CACHE_REFRESH = 5;
constexpr INT PRINTER_EVENT_CACHE_DELETE = 6;
constexpr INT PRINTER_EVENT_ATTRIBUTES_CHANGED = 7;

// ---- Driver upgrade (DrvUpgradePrinter, level 1) ----

struct DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
};

// ---- Print-ability query (DevQueryPrintEx) ----

struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
};

// Why a devmode cannot print (the last failing test of DevQueryPrintEx);
// 0 when it can.  Stable codes, shown to users by the spooler.
constexpr DWORD kDQPColorOnMonoPrinter = 19000;
constexpr DWORD kDQPDriverExtra = 19001;
constexpr DWORD kDQPDuplex = 19002;
constexpr DWORD kDQPColor = 19003;
constexpr DWORD kDQPPrintQuality = 19004;
constexpr DWORD kDQPCopies = 19005;
constexpr DWORD kDQPScale = 19006;
constexpr DWORD kDQPOrientation = 19007;
constexpr DWORD kDQPPaperSize = 19010;

// ---- DllInitialize reasons ----

constexpr ULONG DLL_PROCESS_DETACH = 0;
constexpr ULONG DLL_PROCESS_ATTACH = 1;
constexpr ULONG DLL_THREAD_ATTACH = 2;
constexpr ULONG DLL_THREAD_DETACH = 3;

// ---- Entry points ----

extern "C" {

// Process attach and detach of the library; always 1.  The library calls
// it itself when it is loaded and unloaded.
ORQ_EXPORT BOOL DllInitialize(HMODULE module, ULONG reason, LPVOID reserved);

// The answer to one DC_ query for the printer `device` (opened as
// `printer`), from `devmode` when it is the driver's own devmode of that
// printer, else from the printer's defaults.  -1 (0xFFFFFFFF) for
// unknown queries and failures; list queries answer their count and fill
// `output` only when it is given.
ORQ_EXPORT DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD capability, LPVOID output,
                                       DEVMODEW* devmode);

// CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT; `needed` holds the size
// of `out` on entry and the size needed or written on return.
ORQ_EXPORT BOOL DrvConvertDevMode(LPWSTR printer_name, DEVMODEW* in, DEVMODEW* out, LONG* needed, DWORD mode);

// 1 success, 0 unsupported, -1 failure, or the plug-in's answer.
ORQ_EXPORT INT DrvDocumentEvent(HANDLE printer, HDC hdc, INT event, ULONG cb_in, LPVOID pv_in, ULONG cb_out,
                                LPVOID pv_out);

ORQ_EXPORT BOOL DrvPrinterEvent(LPWSTR printer_name, INT event, DWORD flags, LPARAM lparam);

ORQ_EXPORT BOOL DrvUpgradePrinter(DWORD level, LPBYTE info);

ORQ_EXPORT BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);

// The document sheet: with `info`, the common property-sheet UI's call of
// reason info->Reason (info->lParamInit is the DOCUMENTPROPERTYHEADER);
// without, `lParam` is the DOCUMENTPROPERTYHEADER of a call without a sheet
// (fMode 0: the size query).  1 or a size, -1 on failure.
ORQ_EXPORT LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
// The printer sheet (info->lParamInit is the DEVICEPROPERTYHEADER); 1 or -1.
ORQ_EXPORT LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);

}  // extern "C"

using PFN_DllInitialize = decltype(&DllInitialize);
using PFN_DrvDeviceCapabilities = decltype(&DrvDeviceCapabilities);
using PFN_DrvConvertDevMode = decltype(&DrvConvertDevMode);
using PFN_DrvDocumentEvent = decltype(&DrvDocumentEvent);
using PFN_DrvPrinterEvent = decltype(&DrvPrinterEvent);
using PFN_DrvUpgradePrinter = decltype(&DrvUpgradePrinter);
using PFN_DevQueryPrintEx = decltype(&DevQueryPrintEx);
using PFN_DrvDocumentPropertySheets = decltype(&DrvDocumentPropertySheets);
using PFN_DrvDevicePropertySheets = decltype(&DrvDevicePropertySheets);

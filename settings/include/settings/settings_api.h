// The settings API: how a plug-in reads and changes the settings of a job
// by numeric key (0 to 218) and asks which options the printer offers,
// without knowing the devmode's layout.  Every call takes the driver
// devmode as its handle.  No call loads the configuration: keys that need
// one answer their failure value while the devmode's hDeviceInfo is 0.
//
// The ten calls are exported by OrqUi and OrqSpool under these names.
// Results: DDIGetDWord answers -1 for a null devmode, a devmode that is not
// 548 bytes by its size word, or a key that is no number key; DDISetDWord
// answers 0 for a null devmode or a key without a setter; the text calls
// answer 1 or 0 and store a count; the two keyword counts answer -1 on
// failure; DDISetString always answers 0.  No call sets an error code.
#pragma once

#include "platform/spooler.h"
#include "platform/win_types.h"

struct tagDRVDEVMODE;

// Keys are 0 to 218; 9 to 218 read as numbers, 10 to 218 can be written.
constexpr int kDDIKeyCount = 219;
constexpr int kDDIFirstGetKey = 9;
constexpr int kDDIFirstSetKey = 10;

extern "C" {

ORQ_EXPORT DWORD DDIGetDWord(tagDRVDEVMODE* dm, DWORD key);
ORQ_EXPORT DWORD DDISetDWord(tagDRVDEVMODE* dm, DWORD key, DWORD value);
// `length` points to a count of UTF-16 characters: the buffer's capacity
// on entry (a null buffer asks for the size), the getter's answer on
// return.  Nothing beyond the capacity is ever written.
ORQ_EXPORT BOOL DDIGetString(tagDRVDEVMODE* dm, DWORD key, LPWSTR buffer, LPDWORD length);
ORQ_EXPORT BOOL DDISetString(tagDRVDEVMODE* dm, DWORD key, LPCWSTR buffer, LPDWORD length);
ORQ_EXPORT int DDIGetKeywordNumOptions(tagDRVDEVMODE* dm, DWORD key);
ORQ_EXPORT int DDIGetKeywordDefaultOption(tagDRVDEVMODE* dm, DWORD key);
ORQ_EXPORT BOOL DDIGetKeywordOptionString(tagDRVDEVMODE* dm, DWORD key, DWORD index, LPWSTR buffer, LPDWORD length);
ORQ_EXPORT BOOL DDIGetKeywordOptionTranslation(tagDRVDEVMODE* dm, DWORD key, DWORD index, LPWSTR buffer,
                                               LPDWORD length);
// The devmode's plug-in data (offset 548 when the devmode has any, else
// null), or null for a null devmode.
ORQ_EXPORT void DDIGetCustDataPtr(tagDRVDEVMODE* dm, void** out);
// The plug-in's property pages report the outcome of their dialog: 0
// cancelled, 1 accepted, 2 accepted and to be stored.  1 when taken.
ORQ_EXPORT BOOL DDISetDialogResult(tagDRVDEVMODE* dm, DWORD result);

}  // extern "C"

// ---- Dialogs of the property sheets ----
//
// lpSavedDM of a devmode under a property sheet is a global-memory handle:
// on a document sheet a record naming the caller's output devmode and the
// bytes it holds (an accepted result is copied there at once), on a
// printer sheet the opening snapshot of the defaults, which the sheet
// compares with the edited devmode when it closes (a result never copies
// over it).  Starting a dialog also clears any result an earlier sheet
// left in the devmode; every dialog started is ended with DDIEndDialog.

// Document sheet: `out` holds `out_bytes` bytes (the copy is skipped when
// the devmode does not fit); `out` null keeps no output.  Bit 0x8000 of
// dwDialogResult marks the printing-preferences sheet.  1, or 0 when the
// record cannot be allocated.
BOOL DDIBeginDocumentDialog(tagDRVDEVMODE* dm, DEVMODEW* out, DWORD out_bytes, BOOL printing_preferences);
// Printer sheet: keeps a byte-for-byte snapshot of the devmode.  1, or 0
// when it cannot be allocated (the sheet then runs without one).
BOOL DDIBeginPrinterDialog(tagDRVDEVMODE* dm);
// The printer sheet's snapshot (null when there is none, or on a document
// sheet), locked; release it with DDIEndDialog.
const tagDRVDEVMODE* DDIDialogSnapshot(tagDRVDEVMODE* dm);
// Frees what the dialog kept and clears lpSavedDM (dwDialogResult stays
// for the sheet to read).
void DDIEndDialog(tagDRVDEVMODE* dm);

// dwDialogResult values and bits.
constexpr DWORD kDialogNothing = 0;
constexpr DWORD kDialogAccepted = 1;
constexpr DWORD kDialogKept = 2;
constexpr DWORD kDialogStored = 3;
constexpr DWORD kDialogPrintingPreferences = 0x8000;

// ---- The job a devmode belongs to ----
//
// Keys 55, 117 and 118 read the job that owns the devmode (its pOwner)
// while the job library runs a plug-in hook.  The job library registers how
// to read its own job records; an owner it does not recognise (a graphics
// device record, a stale handle) counts as none.

struct DDIJobView {
  int current_page;       // page number of the job
  int pages_per_sheet;    // the layout's nPagesPerSheet; negative: N-up off
  BOOL sheet_unrotated;   // the layout's bSheetUnrotated
  int sheet_duplex;       // duplex value of the current paper selection
  int sheet_orientation;  // orientation of the current paper selection (1 portrait)
};
using DDIJobViewFn = BOOL (*)(HANDLE owner, DDIJobView* view);
void DDISetJobViewProvider(DDIJobViewFn provider);

// ---- Option lists ----
//
// Each option group of the configuration through four functions: its count
// (0 without configuration), its default index (-1 without), and the
// display name and option name of an index (the GetString copy rules).

int DDIGetPaperSizeCount(tagDRVDEVMODE* dm);
int DDIDefaultPaperSize(tagDRVDEVMODE* dm);
int DDIGetPaperSizeName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalPaperSizeName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetPaperSourceCount(tagDRVDEVMODE* dm);
int DDIDefaultPaperSource(tagDRVDEVMODE* dm);
int DDIGetPaperSourceName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalPaperSourceName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetResolutionCount(tagDRVDEVMODE* dm);
int DDIDefaultResolution(tagDRVDEVMODE* dm);
int DDIGetResolutionName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalResolutionName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetMediaTypeCount(tagDRVDEVMODE* dm);
int DDIDefaultMediaType(tagDRVDEVMODE* dm);
int DDIGetMediaTypeName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalMediaTypeName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetPaperDestCount(tagDRVDEVMODE* dm);
int DDIDefaultPaperDest(tagDRVDEVMODE* dm);
int DDIGetPaperDestName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalPaperDestName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetFontMappingCount(tagDRVDEVMODE* dm);
int DDIDefaultFontMapping(tagDRVDEVMODE* dm);
int DDIGetFontMappingName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalFontMappingName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetDownloadMethodCount(tagDRVDEVMODE* dm);
int DDIDefaultDownloadMethod(tagDRVDEVMODE* dm);
int DDIGetDownloadMethodName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalDownloadMethodName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetMonoHTCount(tagDRVDEVMODE* dm);
int DDIDefaultMonoHT(tagDRVDEVMODE* dm);
int DDIGetMonoHTName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalMonoHTName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetColorMapCount(tagDRVDEVMODE* dm);
int DDIDefaultColorMap(tagDRVDEVMODE* dm);
int DDIGetColorMapName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalColorMapName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetColorSpaceCount(tagDRVDEVMODE* dm);
int DDIDefaultColorSpace(tagDRVDEVMODE* dm);
int DDIGetColorSpaceName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);
int DDIGetInternalColorSpaceName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index);

// ---- Operations behind the keys ----

// Every output is written only when its pointer is not null; 1 or 0.
BOOL DDIGetPaperDimensions(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG* imageable_width,
                           LONG* imageable_length, LONG* left, LONG* top, LONG* feed);
// Outputs in the order of keys 57 to 66; 1, or 0 without configuration.
BOOL DDIGetCustomPageLimits(tagDRVDEVMODE* dm, LONG* min_width, LONG* min_length, LONG* max_width, LONG* max_length,
                            LONG* def_width, LONG* def_length, LONG* margin_left, LONG* margin_top, LONG* margin_right,
                            LONG* margin_bottom);
BOOL DDIGetCustomPageSize(tagDRVDEVMODE* dm, LONG* width, LONG* length);
// A width or length of 0 is left as it is; 1, or 0 without configuration.
BOOL DDISetCustomPageSize(tagDRVDEVMODE* dm, LONG width, LONG length);
BOOL DDIGetResolutionValues(tagDRVDEVMODE* dm, int index, LONG* x_dpi, LONG* y_dpi);
BOOL DDISetPaperSize(tagDRVDEVMODE* dm, int index);
BOOL SetCustomSizeFields(tagDRVDEVMODE* dm);
BOOL GetDefaultCustomSize(tagDRVDEVMODE* dm, LONG* width, LONG* length);
// Settings-API codes of orientation (bit 0 landscape, bit 1 turned by 180
// degrees) and duplex (0 none, 1 simplex, 2 short edge, 3 long edge).
int DM2DDI_Orient(const tagDRVDEVMODE* dm, int orientation);
int DM2DDI_Duplex(const tagDRVDEVMODE* dm, int duplex);
int LookupDDIInsertType(int type);
int LookupDMInsertType(int type);
// Key 7: the network name of the printer's port (capacity as a 16-bit
// count); characters + 1, or 0.
int DDIGetUNCName(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity);
// Key 74's step: the plug-in's parameters of watermark `index` decide the
// point-size bit of dwDMFlags.  1.
BOOL PDLSetWatermarkInfo(tagDRVDEVMODE* dm, DWORD index);
// Key 190.
DWORD PDLGetWMOpaque(tagDRVDEVMODE* dm);

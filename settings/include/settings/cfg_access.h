// The process-wide configuration record and the questions every part of
// the driver asks about the loaded binary configuration.
//
// The handle of every accessor is the driver devmode; its run-time field
// hDeviceInfo names the configuration header the devmode uses.  Accessors
// marked "retrieves" first call RetrieveDeviceInfo; the others use
// hDeviceInfo as it stands.  A stale hDeviceInfo (its configuration freed
// when another model replaced it) fails to lock through the handle table's
// generation, so every accessor then gives its failure value.
//
// Indexes address an option by its position in the configuration's list;
// ids are the Windows numbers of sections 4 (papers) and 8 (trays).
#pragma once

#include "platform/spooler.h"
#include "platform/win_types.h"
#include "settings/bdd_format.h"

struct tagDRVDEVMODE;  // the driver devmode (548 bytes, plug-in data after it)
using PDRVDEVMODE = tagDRVDEVMODE*;

// ---- Configuration record ----

// 1 when the devmode's hDeviceInfo now holds a valid configuration.
BOOL RetrieveDeviceInfo(tagDRVDEVMODE* dm, void* ignored);
// Frees the process-wide configuration; clears the devmode's hDeviceInfo
// when one is given.
void DiscardDeviceInfo(tagDRVDEVMODE* dm);
// 1 when the loaded configuration was built for the devmode's model.  Names
// are compared over the 64 bytes the devmode can hold.
BOOL ValidCfgModel(tagDRVDEVMODE* dm);
BOOL SetCfgModel(BDD* locked_header);
BOOL BuildTreeConfig(tagDRVDEVMODE* dm);
HGLOBAL DDISetCfgHandle(tagDRVDEVMODE* dm, HGLOBAL unused);
// The process-wide handle (0 when none), for tests and tools.
HGLOBAL CfgCurrentHandle();
// Makes `header` the process-wide configuration without freeing the one it
// replaces (a loader that adopts the header it built, or a start-up that
// forgets a handle it does not own; 0 clears).
void CfgSetCurrentHandle(HGLOBAL header);

// ---- Header facts ----

DWORD IsColorDevice(tagDRVDEVMODE* dm);        // retrieves; 0x8000 or 0
DWORD GetDefaultEmulation(tagDRVDEVMODE* dm);  // retrieves
DWORD GetDefaultFontSize(tagDRVDEVMODE* dm);   // retrieves
DWORD GetPrintRate(tagDRVDEVMODE* dm);
BOOL GetStapler(tagDRVDEVMODE* dm);
BOOL GetColorSpecified(tagDRVDEVMODE* dm);
BOOL IsCfgFlagSet(tagDRVDEVMODE* dm, DWORD mask);  // retrieves
BOOL GetApplyButtonVisibility(tagDRVDEVMODE* dm, BOOL printers);
BOOL GetPaperLockingDefault(tagDRVDEVMODE* dm, int i);
int CfgGetROMFontCount(tagDRVDEVMODE* dm);  // retrieves
BOOL GetCustPaperLimits(tagDRVDEVMODE* dm, LONG* min_w, LONG* min_h, LONG* max_w, LONG* max_h, LONG* def_w,
                        LONG* def_h);  // retrieves

// Capability bits (IsCfgFlagSet with their bit; all retrieve).
BOOL GetDuplexSupport(tagDRVDEVMODE* dm);
BOOL GetCollateSupport(tagDRVDEVMODE* dm);
BOOL GetDefaultTextClip(tagDRVDEVMODE* dm);
BOOL GetLandscapeReversal(tagDRVDEVMODE* dm);
BOOL GetHideROMFontFlag(tagDRVDEVMODE* dm);
BOOL GetMonoDitherDefault(tagDRVDEVMODE* dm);
BOOL GetDeviceScaling(tagDRVDEVMODE* dm);
BOOL GetDeviceTranslation(tagDRVDEVMODE* dm);
BOOL GetDriver_FillTraps(tagDRVDEVMODE* dm);
// Note the pairing: StrokeTraps answers the RasterRotation bit 0x100000 and
// RastRotate the StrokeTraps bit 0x200000; the devmode copies each into its
// bit of the same value.
BOOL GetDriver_StrokeTraps(tagDRVDEVMODE* dm);
BOOL GetDriver_RastRotate(tagDRVDEVMODE* dm);
BOOL GetDriver_LoadBalance(tagDRVDEVMODE* dm);
BOOL GetFullBleedDefault(tagDRVDEVMODE* dm);
BOOL GetPreviewDefault(tagDRVDEVMODE* dm);

// ---- Names ----

// Section 15 (at most 64 characters and a terminator; the buffer holds 65),
// else "OrqSpool.DLL".  Answers the characters written.
int GetPlugInName(tagDRVDEVMODE* dm, LPWSTR buffer);
int GetDefaultPlugInName(LPWSTR buffer, int capacity);
// Section 13 into szModelName (64 bytes, no terminator for 64 or more).
int GetModelName(tagDRVDEVMODE* dm);

// ---- Lists (retrieve; answer the count, 0 on failure) ----

int GetPaperList(tagDRVDEVMODE* dm, WORD* ids, LONG* sizes, WCHAR* names, int* default_index);
int GetBinList(tagDRVDEVMODE* dm, WORD* ids, WCHAR* names, int* default_index);
// `texts` receives section 9 whole: SECTINFO_GetEntryCount(dm, 9) slots of
// the section's item size.
int GetResList(tagDRVDEVMODE* dm, LONG* pairs, BYTE* texts, int* default_index);
constexpr int kPaperNameSlotChars = 64;
constexpr int kBinNameSlotChars = 24;
BOOL CopySectionToBuf(BDD* locked_header, int section, void* buffer);
BOOL CopyHandleToBuf(void* buffer, HGLOBAL handle, DWORD bytes);
BOOL CopySectionToFixedSzBuf(BDD* locked_header, int section, void* buffer, DWORD slot);

// ---- Lookups (retrieve) ----

// 0 when no paper has the id, like a match on the first paper; callers that
// must tell them apart use CfgFindPaperIndex.
int GetPaperIndex(tagDRVDEVMODE* dm, WORD id);
int GetTrayIndex(tagDRVDEVMODE* dm, WORD id);
// -1 when no paper (tray) has the id or there is no configuration.
int CfgFindPaperIndex(tagDRVDEVMODE* dm, WORD id);
int CfgFindTrayIndex(tagDRVDEVMODE* dm, WORD id);
LONG GetFeed(tagDRVDEVMODE* dm, int index);
BOOL IsCustomPaperID(WORD id);
BOOL IsCustomPaperIndex(tagDRVDEVMODE* dm, int index);
WORD GetDefaultFontMapping(tagDRVDEVMODE* dm);
WORD GetDefaultDownloadMethod(tagDRVDEVMODE* dm);
// Whether every object class of the devmode's colour correction maps to a
// grayscale colour map (on a model without colour maps: map 4).  A
// correction mode other than all-objects (0) and per-class (1) is gray
// only on a model without colour maps.
BOOL CfgAllObjectsGrayscale(tagDRVDEVMODE* dm);

// ---- Environment entries (do not retrieve) ----

// A new locked block holding the ANSI value of the first entry of that name
// (byte-exact), or null; free it with FreeEnvironmentEntry.
LPSTR GetEnvironmentEntry(tagDRVDEVMODE* dm, LPCSTR name);
void FreeEnvironmentEntry(tagDRVDEVMODE* dm, LPSTR value);
LONG CfgGetWMPtSizeThreshhold(tagDRVDEVMODE* dm);

// ---- Spooler forms ----

// A locked block of the spooler's FORM_INFO_1W records, or null; free it
// with FreeDatabaseForms (or GlobalHandle, unlock, free).
FORM_INFO_1W* GetDatabaseForms(HANDLE printer, DWORD* count);
void FreeDatabaseForms(FORM_INFO_1W* forms);
// Index of the first paper whose display text equals the form's name, -1.
int FormSupportedOnPrinter(HGLOBAL header, const FORM_INFO_1W* form);

// ---- Generic section access (do not retrieve) ----

DWORD SECTINFO_GetEntryCount(tagDRVDEVMODE* dm, int section);
int SECTINFO_GetDefaultEntry(tagDRVDEVMODE* dm, int section);
WORD SECTINFO_GetWord(tagDRVDEVMODE* dm, int index, int section, void* ignored);
int SECTINFO_GetString(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index, int section, void* ignored);
int SECTINFO_GetStringA2W(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index, int section, void* ignored);
int SECTINFO_GetStringTCHAR(tagDRVDEVMODE* dm, BOOL ansi, LPWSTR buffer, int capacity, int index, int section,
                            void* ignored);
BOOL DDI_GetCfgSectDataByIndex(tagDRVDEVMODE* dm, int section, int index, void* buffer, int bytes);

// The copy rule of every text answer: a null or empty text or a negative
// capacity answers 0; capacity 0 asks for the count (characters + 1); a null
// buffer answers 0; otherwise min(count, capacity) characters are written,
// the last being the terminator, and that number is the answer.
int GetString(LPCWSTR text, LPWSTR buffer, int capacity);
// The same for an ANSI text, converted with the ANSI code page; an empty
// text answers 1.
int GetStringA2W(LPCSTR text, LPWSTR buffer, int capacity);

// Font substitution: which printer-resident family prints in place of each
// TrueType family of the host.  The table is built once per library and
// process, kept in the per-printer INI file (sections SubFontCount and
// SubFonts) and stored for the graphics library as the printer-data value
// TTSubstTable; the plug-in's dialogs edit it through the DDI calls below,
// which answer 0 for success or one of the FS_ERR codes.
#pragma once

#include "platform/win_types.h"

struct tagDRVDEVMODE;

// One stored substitution of TTSubstTable (records back to back, no count).
// A stored format: the layout never changes.
#pragma pack(push, 1)
struct tagTTSUBST {
  WCHAR szHostFont[32];  // zero-padded; 32 characters have no terminator
  WCHAR szDevFont[32];
};
#pragma pack(pop)
static_assert(sizeof(tagTTSUBST) == 128);

// Error codes of the DDI font-substitution calls (never change).
constexpr DWORD FS_OK = 0;
constexpr DWORD FS_ERR_REQUEST = 1;         // list request other than 1, 2, 3, 4, 8, 16, 28
constexpr DWORD FS_ERR_DEV_COUNT = 2;       // device count output missing
constexpr DWORD FS_ERR_HOST_COUNT = 3;      // host count output missing
constexpr DWORD FS_ERR_COUNTS = 4;          // the counts could not be read when opening
constexpr DWORD FS_ERR_NAME_LIST = 5;       // name output missing, or a session list not allocated
constexpr DWORD FS_ERR_INDEX_TABLE = 6;     // index output or index table missing
constexpr DWORD FS_ERR_NOT_OPEN = 9;        // no session open
constexpr DWORD FS_ERR_ALREADY_OPEN = 10;   // a session is already open
constexpr DWORD FS_ERR_CLOSE_MODE = 11;     // close mode other than 0 and 1
constexpr DWORD FS_ERR_DEVICE_NAME = 12;    // device name missing, empty or unknown
constexpr DWORD FS_ERR_HOST_NAME = 13;      // host name missing, empty or unknown
constexpr DWORD FS_ERR_DEVMODE = 14;        // no devmode, or not a driver devmode
constexpr DWORD FS_ERR_NO_SUBSTITUTE = 15;  // the host font has no substitution

// List requests of DDIGetSubstitutionFontList (combinable as 3 and 28).
constexpr DWORD FS_LIST_HOST_COUNT = 1;
constexpr DWORD FS_LIST_DEV_COUNT = 2;
constexpr DWORD FS_LIST_COUNTS = 3;
constexpr DWORD FS_LIST_HOST_NAMES = 4;
constexpr DWORD FS_LIST_DEV_NAMES = 8;
constexpr DWORD FS_LIST_INDEXES = 16;
constexpr DWORD FS_LIST_ALL = 28;

// Close modes.
constexpr DWORD FS_CLOSE_COMMIT = 0;
constexpr DWORD FS_CLOSE_DISCARD = 1;

// Characters of a face name slot (names of up to 31 characters and a
// terminator, or 32 without one).
constexpr int kFaceChars = 32;

extern "C" {

// Exported by OrqUi and OrqSpool.  Name lists are arrays of kFaceChars
// characters per face; the caller sizes them from the counts it was given.
ORQ_EXPORT DWORD DDIOpenFontSubstitutions(tagDRVDEVMODE* dm);
ORQ_EXPORT DWORD DDICloseFontSubstitutions(tagDRVDEVMODE* dm, DWORD mode);
ORQ_EXPORT DWORD DDIGetSubstitutionFontList(tagDRVDEVMODE* dm, DWORD request, LPWSTR deviceNames, LPWORD deviceCount,
                                            LPWSTR hostNames, LPWORD hostCount, LPDWORD indexes);
ORQ_EXPORT DWORD DDIGetSubstitutionFont(tagDRVDEVMODE* dm, LPCWSTR hostName, LPWSTR deviceName);
ORQ_EXPORT DWORD DDISetSubstitutionFont(tagDRVDEVMODE* dm, LPCWSTR hostName, LPCWSTR deviceName);
ORQ_EXPORT DWORD DDISetDefaultFontSubstitution(tagDRVDEVMODE* dm);

}  // extern "C"

// ---- The process table ----

// A row of the host list: a TrueType family of the host and the device row
// that prints it (kNoSubstitute for none).
#pragma pack(push, 1)
struct FS_HOSTROW {
  WCHAR szFace[32];
  DWORD dwDevIndex;
  DWORD dwReserved;  // stays 0
};
// A row of the device list: a printer-resident family.
struct FS_DEVROW {
  WCHAR szFace[32];
  BYTE bReserved[60];
};
// The process table: counts and movable blocks of rows, in a movable block
// of its own (its handle is what devmodes hold in hFontSubTable).
struct FS_TABLE {
  DWORD dwHostCount;
  HGLOBAL hHostRows;  // dwHostCount FS_HOSTROWs, sorted by face
  DWORD dwDevCount;
  HGLOBAL hDevRows;  // dwDevCount FS_DEVROWs, sorted by face
  DWORD dwStoredCount;
  HGLOBAL hStoredRows;  // rows read from storage, freed once applied
  DWORD dwUnused;
};
#pragma pack(pop)
static_assert(sizeof(FS_HOSTROW) == 72 && sizeof(FS_DEVROW) == 124 && sizeof(FS_TABLE) == 28);
constexpr DWORD kNoSubstitute = 0xFFFFFFFFu;

// Steps of building and storing the table, on a locked FS_TABLE (for the
// tests and the fuzz target).  `printer` names the printer whose INI file
// holds the table.
// Reads Count and the SubFonts keys into the stored rows (building and
// storing the defaults when Count is missing); answers the rows read.
int ReadSubsTable(tagDRVDEVMODE* dm, FS_TABLE* table, LPCWSTR printer);
// Gives each host row the device index of its stored row and frees them.
void ApplyFontSubs(FS_TABLE* table);
// The default index of every host row into `indexes` (dwHostCount DWORDs).
void DefaultFontSubList(FS_TABLE* table, LPCWSTR printer, DWORD* indexes);
// Sets the host rows' indexes from `indexes` (`count` of them) and stores
// the table; answers the substitutions stored.
int UpdateFontSubList(tagDRVDEVMODE* dm, FS_TABLE* table, LPCWSTR printer, const DWORD* indexes, DWORD count);
int FS_WriteSubsTable(tagDRVDEVMODE* dm, FS_TABLE* table, LPCWSTR printer);

// The process table (also put into the devmode's hFontSubTable), built on
// first need; 0 when there is none (font mapping 4, no printer-resident
// fonts, no TrueType families, or a failure).
HGLOBAL LoadFontSubTable(tagDRVDEVMODE* dm);
// Frees the process table (at process detach, and between tests).
void FreeFontSubTable();

// 1 when `name` names `candidate`: the first n characters agree ignoring
// case (n the length of `name`, at most 32) and either n is 32 or the
// candidate has n characters too.  Both are face slots of up to 32
// characters, not necessarily terminated.
BOOL FontNamesMatch(LPCWSTR name, LPCWSTR candidate);

// The printer-resident faces of a base group (1 to 3; 0 none), in table
// order, and the group of a number of ROM fonts (12, 45, 80; else 0).
int FS_DeviceFaceCount(int group);
LPCWSTR FS_DeviceFace(int group, int i);
int FS_BaseGroup(int rom_fonts);

// Limit on substitutions read back from an INI file: a larger Count is
// taken as this many.
constexpr int kMaxStoredSubstitutions = 4096;

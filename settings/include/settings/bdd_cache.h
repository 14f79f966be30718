// Loading the binary configuration: the cache beside the PDD file or in the
// printer's data, the compile when neither is current, and the load-time
// fix-ups (UTF-16 texts, paper ids, spooler forms for unmatched papers).
//
// The cache is chosen by the Windows version code: 7, 8, 10 and 11 keep it
// in the printer-data values BDD_Data (the image before the fix-ups) and
// BDD_Time (seconds since 1970); every other code keeps it in the file named
// like the PDD file with its last three characters replaced by "bdd" (the
// image after the fix-ups).  Either is current only when the PDD file is
// strictly older and the devmode's cache flag (kCfgFlagCacheWritten) is set.
// A cache that fails validation is never trusted: the PDD file is compiled
// again and the cache rewritten.
#pragma once

#include "platform/spooler.h"
#include "platform/win_types.h"
#include "settings/bdd_format.h"

// Bit of the devmode's bCfgFlags byte: a cache was found current or written
// for this devmode.
constexpr BYTE kCfgFlagCacheWritten = 0x2;

// A new zero-filled 1600-byte header block; 0 when memory is short.
HGLOBAL DDIStartup(void* ignored);

// The header handle after DDIReadCfgFile; returned even when loading
// failed (all sections empty then).  `name` is not used.  `cfg_flags`
// points to the devmode's bCfgFlags byte (may be null: taken as clear).
HGLOBAL PDDGetConfig(HANDLE printer, const void* name, BYTE* cfg_flags);

BOOL DDIReadCfgFile(HGLOBAL header, HANDLE printer, const void* devmode, BYTE* cfg_flags);
BOOL BDD_ReadFile(HGLOBAL header, HANDLE printer, const void* devmode, BYTE* cfg_flags);
BOOL BDD_ReadRegistry(HGLOBAL header, HANDLE printer, const void* devmode, BYTE* cfg_flags);

// Paths are kept in UTF-16 throughout, so that a PDD path outside the ANSI
// code page still names the same files.
BOOL CfgBinaryCurrent(LPCWSTR pdd_path, LPCWSTR cache_path);
BOOL CfgRegistryCurrent(HANDLE printer, LPCWSTR pdd_path);
BOOL ReadCfgBinary(HGLOBAL header, LPCWSTR cache_path);
BOOL ReadCfgRegistry(HANDLE printer, HGLOBAL header);
// Written to a temporary name and renamed into place.  Refuses (0) a
// configuration whose settled paper ids hold a 0.
BOOL WriteCfgBinary(HGLOBAL header, LPCWSTR cache_path);
BOOL WriteRegBinary(HANDLE printer, HGLOBAL header);

// The PDD path of the printer (at most `capacity` characters with the
// terminator); 0 when an argument is null, the capacity 0 or the path
// cannot be read.
BOOL GetCfgFileName(HANDLE printer, const void* devmode, LPWSTR buffer, int capacity);
// Type 1: copies the path and replaces its last three characters with
// "bdd" (at most capacity - 1 characters copied); 0 for other types and for
// paths shorter than three characters.
BOOL MakeCfgBinaryName(LPCWSTR path, LPWSTR buffer, int capacity, int type);

// Fix-ups.  UpdateCfgInfo runs every pending fix-up in section order on a
// locked header (the text sections 0 to 3 come before section 4, so paper
// names are UTF-16 when the paper ids are computed) and clears the codes.
BOOL UpdateCfgInfo(BDD* header, HANDLE printer);
BOOL UpdateSectInfo(SECTINFO* sect, BYTE* data, BDD* header, HANDLE printer);
using SectFixupFn = BOOL (*)(SECTINFO* sect, BYTE* data, BDD* header, HANDLE printer);
extern const SectFixupFn pFn[3];
BOOL UpdatePaperIDs(SECTINFO* sect, BYTE* data, BDD* header, HANDLE printer);
BOOL UpdateNameStrings(SECTINFO* sect, BYTE* data, BDD* header, HANDLE printer);

// The 1-based position in `forms` of the spooler form that matches the
// paper (built-in forms first, printer forms only when the name is not
// required), or 256.
int FindWindowsPaper(LPCWSTR name, const FORM_INFO_1W* forms, DWORD count, LONG width, LONG height, BOOL name_required);
// 1 when `id` occurs in none of the first `count` ids.
BOOL CheckForUniqueID(WORD id, const WORD* ids, int count);

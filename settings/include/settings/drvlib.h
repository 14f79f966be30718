// Services over the spooler, kernel and module functions that the whole
// library calls instead of them: the Windows version code, printer and
// driver information at an allowed level, printer-data values (a write of
// the bytes already stored is skipped), the table of printer-data value
// names, and the search for a library of the driver.
//
// Blocks handed out here are zero-filled movable global-memory blocks,
// locked, owned by the caller, who releases them with DRVLIB_FreeBlock.
#pragma once

#include "platform/win_types.h"

// Windows version codes (stored in devmodes; never change).
constexpr int WINVER_WIN32S = 1;
constexpr int WINVER_WIN95 = 4;
constexpr int WINVER_WIN98 = 5;
constexpr int WINVER_NT351 = 6;
constexpr int WINVER_NT4 = 7;
constexpr int WINVER_WIN2000 = 8;
constexpr int WINVER_WINME = 9;
constexpr int WINVER_XP = 10;
constexpr int WINVER_SERVER2003 = 11;
constexpr int WINVER_OTHER = 12;

// Printer-data value names, UTF-16 in slots of 40 characters, by index.
constexpr int REGKEY_TTSUBSTTABLE = 0;  // font substitution table (REG_BINARY)
constexpr int REGKEY_DRAFTMODE = 1;
constexpr int REGKEY_DLFONTS = 2;          // read by the graphics library
constexpr int REGKEY_OLDPORT = 3;          // printer property sheet
constexpr int REGKEY_WRITEPDLCOMMENT = 4;  // one byte, job library
constexpr int kRegKeySlots = 36;
constexpr int kRegKeyChars = 40;
extern const WCHAR RegKeys[kRegKeySlots][kRegKeyChars];

// Name buffers of the printer and data-file services, in characters.
constexpr int kDrvNameChars = 260;
constexpr int kDrvReopenNameChars = 200;  // the name used to reopen a printer for writing

// The code of the running system (WINVER_*), WINVER_OTHER when unknown.
int DRVLIB_GetWindowsVersion();

// A PRINTER_INFO_<level> record with its strings, or null (a level the
// system does not allow is refused without asking the spooler).
LPBYTE DRVLIB_GetPrinter(HANDLE hPrinter, DWORD level);
// A DRIVER_INFO_<level> record of the current environment, or null.
LPBYTE DRVLIB_GetPrinterDriver(HANDLE hPrinter, DWORD level);
// The bytes of a printer-data value, with its type and size; null (type and
// size 0) when it is absent.
LPBYTE DRVLIB_GetPrinterData(HANDLE hPrinter, LPCWSTR valueName, LPDWORD type, LPDWORD size);
// Writes a printer-data value unless the same type, size and bytes are
// stored already: the Windows error code of the write, 0 when none was due.
DWORD DRVLIB_SetPrinterData(HANDLE hPrinter, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size);
DWORD NTSetPrinterData(HANDLE hPrinter, LPCWSTR valueName, DWORD type, const BYTE* data, DWORD size);
DWORD NTGetPrinterData(HANDLE hPrinter, LPCWSTR valueName, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed);
// Writes the value of RegKeys[index] as REG_BINARY; 1 or 0.
BOOL SavePrinterDataToRegistry(HANDLE hPrinter, const BYTE* data, DWORD size, int index);
// Opens the printer again with full access and writes the font
// substitution table; 1 or 0.
BOOL SaveTrueTypeSubstTable(HANDLE hPrinter, const BYTE* data, DWORD size);
// The printer's name into a buffer of kDrvNameChars characters; 1 or 0.
BOOL GetPrinterName(HANDLE hPrinter, LPWSTR name);
// The printer driver's data file (the PDD path) into a buffer of
// kDrvNameChars characters; 1 or 0.
BOOL GetPrinterDriverDataFile(HANDLE hPrinter, LPWSTR path);

// A library of the driver: by its name, then from the printer driver
// directory (its "3" and "2" subfolders first where the system has them).
HMODULE DRVLIB_LoadLibrary(LPCWSTR name);
HMODULE DRVLIB_LoadPrinterLibraryW(LPCWSTR name);
HMODULE DRVLIB_LoadPrinterLibraryA(LPCSTR name);
// Appends `subdir` and `name` to the folder in `dir`, loads, and cuts `dir`
// back to the folder.  `dir` has room for both.
HMODULE DRVLIB_LoadSubDirLibraryW(LPWSTR dir, LPCWSTR subdir, LPCWSTR name);
HMODULE DRVLIB_LoadSubDirLibraryA(LPSTR dir, LPCSTR subdir, LPCSTR name);

// Blocks of this convention: zero-filled, movable, locked.
void* DRVLIB_AllocBlock(SIZE_T bytes);
void DRVLIB_FreeBlock(void* block);

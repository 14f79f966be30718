// The graphics library's own access to the configuration: its loader (the
// cache that the printer interface or the job library left, never the PDD
// file), its default devmodes, and the printer-data tables read while
// drawing text.
#pragma once

#include "platform/win_types.h"
#include "render/pdev.h"

struct tagDRVDEVMODE;
struct DEVMODEW;

// ---- Loading ----
// RetrieveDeviceInfo(devmode, path) is the settings library's name; this
// library's variant takes the PDD path as its second argument (null: the
// owning device record's pDataFile).

// By the devmode's Windows version code: the printer data for 7, 8, 10 and
// 11, the cache file for every other code.
BOOL LoadCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path);
BOOL LoadFileCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path);
BOOL LoadRegistryCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path);
// Maps the file read-only; view and data are the same address, freed with
// UnmapViewOfFile.  FALSE when it cannot be opened, sized or mapped.
BOOL MAPFILE(LPCWSTR path, void** view, const BYTE** data, DWORD* size);

// ---- Default devmodes ----

// The printer's defaults merged with an input devmode.  Kind 1: the input's
// public fields over the defaults; kind 2: also the settings of an input
// that is the driver's own devmode of this model.  Null on failure.
tagDRVDEVMODE* ENV_CreateInputDMExt(const DEVMODEW* input, HANDLE printer, LPCWSTR deviceName, int kind,
                                    LPCWSTR dataFile);

// ---- Printer data ----

// A new block holding the value named by RegKeys[key] (freed with
// gfx::FreeBlock), its size in *size; null (size 0) when it is absent or
// cannot be read.
BYTE* GetPrinterDataFromRegistry(HANDLE printer, int key, DWORD* size);
// The first byte of the value, 0 when it is absent.
BYTE GetByteFromRegistry(HANDLE printer, int key);
BYTE* CurrentTrueTypeSubstTable(HANDLE printer, DWORD* size);
BYTE* CurrentDLFontTable(HANDLE printer, DWORD* size);

constexpr int kTTSubstFaceChars = 32;
// The device face substituted for `face` (compared over 32 characters) in
// a TTSubstTable value of `bytes` bytes, copied and terminated into
// `deviceFace`; FALSE when no record names the face.
BOOL FindTrueTypeSubst(const BYTE* table, DWORD bytes, LPCWSTR face, WCHAR deviceFace[kTTSubstFaceChars + 1]);

constexpr DWORD kDLFontRecordChars = 142;
constexpr DWORD kDLFontRecordBytes = kDLFontRecordChars * sizeof(WCHAR);
constexpr DWORD kDLFontNameBytes = 64;
// A new zero-filled 64-byte block (freed with gfx::FreeBlock) holding the
// resident face name "<face> <suffix>" that a DLFonts value of `bytes`
// bytes gives for `face` and the low byte of `styleBits`, cut to fit with
// its terminator; null when none.  `kind` is 3.
LPWSTR FindDLFont(const BYTE* table, int kind, LPCWSTR face, DWORD styleBits, DWORD bytes);

// The printer memory for downloaded fonts (environment entry
// "PrinterMemory"); -1 when absent or 0.
LONG CfgGetDLPrinterMemory(PDEV* pdev);

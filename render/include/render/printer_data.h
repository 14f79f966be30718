// Printer-data values that the graphics library reads while drawing text:
// the font substitution table TTSubstTable, the resident soft fonts of
// DLFonts and the comment switch WritePDLComment, by their index in the
// printer-data name table (RegKeys); and the printer memory for downloaded
// fonts.  The values are outside input: every reader is bounded by the
// value's size and copies names out terminated.
#pragma once

#include "platform/win_types.h"
#include "render/pdev.h"

// A new block holding the value named by RegKeys[key] (a locked global
// block, the caller's to free), its size in *size; null (size 0) when it is absent or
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
// A new zero-filled 64-byte block (the caller's to free) holding the
// resident face name "<face> <suffix>" that a DLFonts value of `bytes`
// bytes gives for `face` and the low byte of `styleBits`, cut to fit with
// its terminator; null when none.  `kind` is 3.
LPWSTR FindDLFont(const BYTE* table, int kind, LPCWSTR face, DWORD styleBits, DWORD bytes);

// The printer memory for downloaded fonts (environment entry
// "PrinterMemory"); -1 when absent or 0.
LONG CfgGetDLPrinterMemory(PDEV* pdev);

// GDI device contexts and fonts, and the registry's installed-fonts key.
//
// Fonts are the TrueType files (.ttf, .ttc) of the store's fonts folder
// (store.h), read through FreeType.  A device context is a kDeviceContext
// handle: the screen ("DISPLAY", or GetDC(NULL)) or a printer of the
// spooler; its only state is the font selected into it.  Fonts are kFont
// handles holding the LOGFONTW they were created from; the face file is
// matched when the font is first measured.  Logical units are device
// pixels (the default mapping mode).
//
// Record layouts are the Windows ABI ones (sizes asserted below).
#pragma once

#include "platform/logfont.h"
#include "platform/spooler.h"
#include "platform/win_types.h"

using HGDIOBJ = HANDLE;
using LPARAM = LONG_PTR;
using REGSAM = DWORD;
using PHKEY = HKEY*;

constexpr DWORD LF_FULLFACESIZE = 64;

struct ENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
};
static_assert(sizeof(ENUMLOGFONTW) == 284);

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60 && offsetof(TEXTMETRICW, tmItalic) == 52);
using LPTEXTMETRICW = TEXTMETRICW*;

struct NEWTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
  DWORD ntmFlags;
  UINT ntmSizeEM;
  UINT ntmCellHeight;
  UINT ntmAvgWidth;
};
static_assert(sizeof(NEWTEXTMETRICW) == 76 && offsetof(NEWTEXTMETRICW, ntmFlags) == 60);

// 16.16 fixed point: value + fract / 65536.
struct FIXED {
  WORD fract;
  SHORT value;
};

struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};
static_assert(sizeof(MAT2) == 16);

// Glyph metrics in a y-up frame: the origin of the black box is its upper
// left corner relative to the glyph's reference point; the cell increment
// is the advance vector (turned with the font's escapement).
struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX;
  SHORT gmCellIncY;
};
static_assert(sizeof(GLYPHMETRICS) == 20);
using LPGLYPHMETRICS = GLYPHMETRICS*;

// Enumeration callback: the LOGFONTW is the head of an ENUMLOGFONTW and the
// TEXTMETRICW the head of a NEWTEXTMETRICW for TrueType faces.  Answer 0
// to stop.
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM data);

// Font types of the enumeration.
constexpr DWORD RASTER_FONTTYPE = 0x1;
constexpr DWORD DEVICE_FONTTYPE = 0x2;
constexpr DWORD TRUETYPE_FONTTYPE = 0x4;

// NEWTEXTMETRICW.ntmFlags.
constexpr DWORD NTM_ITALIC = 0x1;
constexpr DWORD NTM_BOLD = 0x20;
constexpr DWORD NTM_REGULAR = 0x40;

// Weights.
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;

// Character sets, precisions, qualities, pitch and family.
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_OUTLINE_PRECIS = 8;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;
// TEXTMETRICW.tmPitchAndFamily bits (note: TMPF_FIXED_PITCH set means a
// variable-pitch font, as on Windows).
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

// GetGlyphOutlineW formats.
constexpr UINT GGO_METRICS = 0;
constexpr UINT GGO_BITMAP = 1;
constexpr UINT GGO_NATIVE = 2;
constexpr UINT GGO_GLYPH_INDEX = 0x80;
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// The installed-fonts key: HKEY_LOCAL_MACHINE\ followed by this path.
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;  // generation 0: never a live handle id
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;

extern "C" {

// `driver` "DISPLAY" (any case) gives a screen context; otherwise `device`
// names a printer of the spooler (driver "WINSPOOL" or NULL) and the
// context answers for it.  0 with ERROR_INVALID_PARAMETER for a missing
// name, ERROR_INVALID_PRINTER_NAME for an unknown printer.
ORQ_EXPORT HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
ORQ_EXPORT BOOL DeleteDC(HDC dc);
// NULL window: a screen context, given back with ReleaseDC.  There are no
// windows, so any other window answers 0 (ERROR_INVALID_WINDOW_HANDLE).
ORQ_EXPORT HDC GetDC(HWND window);
ORQ_EXPORT int ReleaseDC(HWND window, HDC dc);

ORQ_EXPORT HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                             DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
ORQ_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* font);
// Fonts only.  Answers the font selected before (a fresh context holds the
// stock system font), 0 for a bad context or object.
ORQ_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// A font still selected into a context may be deleted: the context then
// measures with its stock font.  Deleting the stock font does nothing.
ORQ_EXPORT BOOL DeleteObject(HGDIOBJ object);

// Metrics of the font selected into the context.
ORQ_EXPORT BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics);
// GGO_METRICS fills `metrics` and answers 1.  GGO_BITMAP answers the bytes
// of the one-bit bitmap (rows top down, each padded to 4 bytes), writing it
// when `buffer` is given and `size` holds it (GDI_ERROR when it does not);
// a blank glyph answers 0 with a 1 x 1 black box.  With GGO_GLYPH_INDEX
// `ch` is a glyph index, else a UTF-16 character.  `matrix` (required)
// transforms the glyph after the font's escapement.  GGO_NATIVE outlines
// are not offered (GDI_ERROR).
ORQ_EXPORT DWORD GetGlyphOutlineW(HDC dc, UINT ch, UINT format, LPGLYPHMETRICS metrics, DWORD size, LPVOID buffer,
                                  const MAT2* matrix);
// NULL family: one call per TrueType family (its regular style where it
// has one); a family name: one call per style of it.  Families are sorted
// by name, styles by weight and slant.  Answers the callback's last answer,
// 1 when it was never called.
ORQ_EXPORT int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW callback, LPARAM data);

// Registry: only the installed-fonts key (HKEY_LOCAL_MACHINE, then
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts"), a read-only listing of the fonts folder taken when
// it is opened: one REG_SZ value per font file, named "<full name>
// (TrueType)" ("<a> & <b> (TrueType)" for a collection), whose data is the
// file name.  Values come in name order.  Other keys: ERROR_FILE_NOT_FOUND.
ORQ_EXPORT LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// `nameChars` in: the buffer's characters; out: the name's, without the
// terminator.  `dataBytes` likewise in bytes (with the terminator).
// ERROR_MORE_DATA when either does not fit, ERROR_NO_MORE_ITEMS past the
// last value.
ORQ_EXPORT LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved, LPDWORD type,
                              LPBYTE data, LPDWORD dataBytes);
ORQ_EXPORT LONG RegCloseKey(HKEY key);

}  // extern "C"

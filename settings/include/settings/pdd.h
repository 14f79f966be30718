// The PDD reader: turns one printer description file (and every file it
// includes) into a parse context, the input of the configuration compiler.
//
// A PDD file is 8-bit text in the system ANSI code page.  Its first line
// begins "*PDD-ORB:" or "*PDD-Trellis:"; the lines after it that begin with
// "*" carry a keyword and its arguments.  Option keywords name an entry of a
// list ("*PageSize A4/A4 210 x 297 mm: ..."); the others set one value of the
// context.  Lengths are written in 1/72 inch and kept in 1/720 inch.
//
// The context and every entry are movable, zero-filled global-memory blocks.
// Entries are locked when they are made and stay locked until PDD_FreeLists,
// so the lists link them by pointer; the context is locked around each use.
// Everything here lives in one process only and is never stored.
#pragma once

#include "platform/win_types.h"

// ---- Reader results and per-line error codes (never change) ----
constexpr int PDD_OK = 0;
constexpr int PDD_ERR_SYNTAX = 1;    // a keyword line with a missing or bad argument
constexpr int PDD_ERR_INVALID = 2;   // the first line is not a PDD header
constexpr int PDD_ERR_MEMORY = 3;    // a memory allocation failed
constexpr int PDD_ERR_OPEN = 4;      // the file cannot be opened
constexpr int PDD_ERR_HALFTONE = 5;  // a bad threshold matrix

// ---- Limits ----
// Texts of the description (names, translations, values, single texts) hold
// at most this many ANSI characters; longer texts are cut.
constexpr int kPddTextMax = 120;
// Files read through "Include:" below the outermost file.
constexpr int kPddMaxIncludeDepth = 8;
// UTF-16 characters of an included file's name after it has been resolved
// against the including file's folder, terminator included.
constexpr int kPddMaxIncludeName = 512;
// Bytes of the line buffer: lines of up to kPddLineBuffer - 3 characters are
// handed on whole, with CR, LF and NUL after them; longer ones in pieces.
constexpr DWORD kPddLineBuffer = 4096;
// Sides and bytes of one "CustomDriverDither" threshold matrix.
constexpr LONG kPddMaxMatrixSide = 4096;
constexpr LONG kPddMaxMatrixBytes = 1 << 20;

// ---- Flag word of the context (dwFlags) ----
constexpr DWORD PDDF_APPLY_IN_APPS = 0x1;                // "ApplyButtonInApps:" True
constexpr DWORD PDDF_APPLY_IN_PRINTERS = 0x2;            // "ApplyButtonInPrinters:" True
constexpr DWORD PDDF_LANDSCAPE_MINUS90 = 0x4;            // "LandscapeOrientation:" Minus90
constexpr DWORD PDDF_TEXT_CLIPPING = 0x8;                // "EnableTextClipping:" True
constexpr DWORD PDDF_DUPLEX = 0x10;                      // "DuplexDevice:" True
constexpr DWORD PDDF_COLLATE = 0x20;                     // "Collate:" True
constexpr DWORD PDDF_HIDE_ROM_FONTS = 0x40;              // "HideROMFonts:" True
constexpr DWORD PDDF_PRINTER_DITHER = 0x80;              // "Dithering:" Printer or Both
constexpr DWORD PDDF_DRIVER_DITHER = 0x100;              // "Dithering:" Driver or Both
constexpr DWORD PDDF_DEFAULT_PRINTER_DITHER = 0x200;     // "DefaultDithering:" Printer
constexpr DWORD PDDF_NOT_ENGLISH = 0x400;                // "LanguageVersion:" not English
constexpr DWORD PDDF_LOCK_BOOKLET = 0x800;               // "LockPaperBooklet:" True (default set)
constexpr DWORD PDDF_LOCK_ZOOM = 0x1000;                 // "LockPaperZoom:" True (default set)
constexpr DWORD PDDF_LOCK_FITTOSIZE = 0x2000;            // "LockPaperFittosize:" True (default set)
constexpr DWORD PDDF_LOCK_BINDMRGNS = 0x4000;            // "LockPaperBindmrgns:" True
constexpr DWORD PDDF_LOCK_NUP = 0x8000;                  // "LockPaperNUP:" True (default set)
constexpr DWORD PDDF_SCALING_DRIVER = 0x10000;           // "ScalingDevice:" Driver (default set)
constexpr DWORD PDDF_TRANSLATION_DRIVER = 0x20000;       // "TranslationDevice:" Driver (default set)
constexpr DWORD PDDF_STAPLER = 0x40000;                  // "StapleDevice:" True or a "StapleDirection" line
constexpr DWORD PDDF_FILL_TRAPS_DRIVER = 0x80000;        // "FillTraps:" Driver
constexpr DWORD PDDF_RASTER_ROTATION_DRIVER = 0x100000;  // "RasterRotation:" Driver
constexpr DWORD PDDF_STROKE_TRAPS_DRIVER = 0x200000;     // "StrokeTraps:" Driver
constexpr DWORD PDDF_LOAD_BALANCE = 0x400000;            // any load-balancing keyword read
constexpr DWORD PDDF_RESTRICT_CLIENT = 0x800000;         // "RestrictClientSettings:" True (default set)
constexpr DWORD PDDF_FULL_BLEED = 0x1000000;             // "FullBleed:" True
constexpr DWORD PDDF_PREVIEW = 0x2000000;                // "Preview:" True

// Printer language values ("PrinterLanguage:").
constexpr DWORD PDD_LANG_PCL5 = 1;
constexpr DWORD PDD_LANG_PCLXL = 4;
constexpr DWORD PDD_LANG_GDI = 8;
constexpr DWORD PDD_LANG_PS = 16;

// Colour type ("ColorDevice:"): 0 until the keyword is read.
constexpr DWORD PDD_COLOR_NOT_GIVEN = 0;
constexpr DWORD PDD_COLOR_MONO = 1;
constexpr DWORD PDD_COLOR_COLOR = 3;

// Output bin flags (the bin entry's extra block).
constexpr DWORD PDD_BIN_REVERSE = 1;        // "PageStackOrder" Reverse
constexpr DWORD PDD_BIN_STAPLE_BOTTOM = 2;  // "StapleDirection" FromBottom

// Page-pixel types of AddPagePixels.
constexpr int PDD_PIX_BOTH = 0;       // portrait (a, b), landscape (b, a)
constexpr int PDD_PIX_PORTRAIT = 1;   // portrait (a, b)
constexpr int PDD_PIX_LANDSCAPE = 2;  // landscape (a, b)

// Orientation of a paper name's suffix ("A4.land").
constexpr int PDD_ORIENT_NONE = 0;
constexpr int PDD_ORIENT_PORTRAIT = 1;
constexpr int PDD_ORIENT_LANDSCAPE = 2;

// Number of insertion types; their index is the item index of the
// configuration's insertion-code section.
constexpr int PDD_INSERT_TYPES = 18;

// ---- Records ----

// A text of the description: at most kPddTextMax ANSI characters, always
// terminated, and its length.  txtcpy cuts at the first CR or LF.
struct PDDTEXT {
  char szText[kPddTextMax + 1];
  WORD wLength;
};

// An entry of an option list.
struct tagPDDITEM {
  PDDTEXT Name;
  PDDTEXT Translation;  // empty when the line gave none
  PDDTEXT Value;
  // Resolution entries keep their x resolution (dots per inch) here; other
  // lists a pointer to an extra block owned by the entry, or null:
  //   output bins      DWORD flags (PDD_BIN_*)
  //   driver halftones tagPDDHTMATRIX
  //   colour maps      WORD, 1 for a grayscale map
  //   page pixels      tagPDDPAGEPIXELS
  union {
    void* pExtra;
    LONG lXRes;
  };
  LONG lYRes;  // resolution entries: y resolution; otherwise unused
  tagPDDITEM* pNext;
};

// A paper.  The four areas hold left, top, right, bottom in 1/720 inch as
// read; PDD_CalcPapers turns right and bottom into width and height.
struct tagPDDPAPER {
  PDDTEXT Name;
  PDDTEXT Translation;
  PDDTEXT Value;
  LONG lWidth;   // 1/720 inch
  LONG lHeight;  // 1/720 inch
  LONG lFeed;    // 1 long edge, 0 short edge (or not given), -1 other
  RECTL rcPortrait;
  RECTL rcLandscape;
  RECTL rcPortrait2;   // second (full-bleed) portrait area
  RECTL rcLandscape2;  // second (full-bleed) landscape area
  tagPDDPAPER* pNext;
};

// A free-form environment entry ("*Environment PrinterMemory: 64").
struct tagPDDENVITEM {
  PDDTEXT Name;
  PDDTEXT Value;
  tagPDDENVITEM* pNext;
};

// Extra block of a driver halftone: an A x B threshold matrix.  The field
// order (second number first) is the one the compiler copies.
struct tagPDDHTMATRIX {
  LONG lSecond;   // B
  LONG lFirst;    // A
  BYTE* pMatrix;  // A x B bytes, a block of its own
};

// Extra block of a page-pixel entry: the page's size in device pixels for
// one paper at one resolution.
struct tagPDDPAGEPIXELS {
  tagPDDPAPER* pPaper;
  tagPDDITEM* pResolution;
  LONG lPortWidth;
  LONG lPortHeight;
  LONG lLandWidth;
  LONG lLandHeight;
};

// Error-report callback: the formed message, its code, the PDD file's name,
// the context's line number, and the reader module and source line that
// found the fault.  This system installs none; `orqpdd check` does.
using PDDERRORPROC = void (*)(LPCSTR message, int code, LPCWSTR fileName, LONG line, LPCSTR module, int position);

struct tagPDDINCLUDEFRAME;

// The parse context.  Lists keep their entries in file order; a default
// points to an entry of its list.
struct tagPDDCONTEXT {
  HGLOBAL hContext;       // the context's own block
  HANDLE hPrinter;        // given at start-up, kept for the compiler
  LONG nLineNumber;       // lines read so far, shared by included files
  LPCWSTR pszFileName;    // the file being read
  HANDLE hFile;           // its handle
  DWORD dwLanguage;       // PDD_LANG_*, 0 until "PrinterLanguage:"
  DWORD dwLanguageLevel;  // level word of "LanguageLevel:"
  DWORD dwColorType;      // PDD_COLOR_*

  tagPDDITEM* pDefaultResolution;
  tagPDDITEM* pResolutionList;
  DWORD nResolutionCount;

  tagPDDPAPER* pDefaultPaper;
  tagPDDPAPER* pPaperList;
  DWORD nPaperCount;

  tagPDDENVITEM* pEnvironmentList;
  DWORD nEnvironmentCount;

  tagPDDITEM* pDefaultTray;
  tagPDDITEM* pTrayList;
  DWORD nTrayCount;

  PDDTEXT PlugIn;       // "PlugIn:" data-stream plug-in DLL
  PDDTEXT Product;      // "Product:" model name
  PDDTEXT FileVersion;  // "FileVersion:" description version

  tagPDDITEM* pDefaultOutputBin;
  tagPDDITEM* pOutputBinList;
  DWORD nOutputBinCount;

  tagPDDITEM* pDefaultMedia;
  tagPDDITEM* pMediaList;
  DWORD nMediaCount;

  DWORD dwReserved[3];  // always 0; copied to the configuration

  // Custom paper limits and default size, 1/720 inch.
  LONG lCustomMinWidth;
  LONG lCustomMinHeight;
  LONG lCustomMaxWidth;
  LONG lCustomMaxHeight;
  LONG lCustomDefWidth;
  LONG lCustomDefHeight;
  LONG alCustomMargins[4];   // first "CustomPageMargins:" set, in file order
  LONG alCustomMargins2[4];  // second set, 0 when only four numbers were given

  tagPDDPAPER* pCustomPaper;       // "CustomPageSize"
  tagPDDPAPER* pCustomPaperAlias;  // "CustomPageAlias:"

  BYTE bLanguageId;  // Windows primary language identifier, 9 (English) by default
  BYTE bNotEnglish;

  PDDTEXT Portrait;   // orientation command ("Orientation" Portrait)
  PDDTEXT Landscape;  // orientation command (any other "Orientation")

  BYTE bDefaultFontPitch;
  DWORD dwFlags;  // PDDF_*

  PDDTEXT VRXRenderer;  // host-rendered object renderer

  tagPDDITEM* pDefaultFontMapping;
  tagPDDITEM* pFontMappingList;
  DWORD nFontMappingCount;

  tagPDDITEM* pDefaultDownloadMethod;
  tagPDDITEM* pDownloadMethodList;
  DWORD nDownloadMethodCount;

  tagPDDITEM* pDefaultDriverDither;
  tagPDDITEM* pDriverDitherList;
  DWORD nDriverDitherCount;

  PDDTEXT InsertKey;  // "InsertSheetKey:"

  tagPDDITEM* pInsertCodeList;  // name = insertion type, value = its code
  DWORD nInsertCodeCount;

  PDDERRORPROC pfnErrorReport;

  DWORD dwThroughput;

  tagPDDITEM* pPagePixelList;
  DWORD nPagePixelCount;

  tagPDDITEM* pColorMapList;
  tagPDDITEM* pDefaultColorMap;
  DWORD nColorMapCount;

  tagPDDITEM* pDefaultPrinterDither;
  tagPDDITEM* pPrinterDitherList;
  DWORD nPrinterDitherCount;

  tagPDDITEM* pColorSpaceList;
  tagPDDITEM* pDefaultColorSpace;
  DWORD nColorSpaceCount;

  DWORD dwNumPrinterFonts;     // 0, 12, 45 or 80
  LONG lDefaultWMarkFontType;  // 0, 1, or -1 for none

  // ---- Reader state, not part of the description ----
  LPSTR pszTokenPos;  // where the handler's next argument starts in the line
  LPSTR pLineBuf;     // the line buffer of the file being read
  DWORD cbLineBuf;
  LONG nIncludeDepth;                 // 0 while the outermost file is read
  tagPDDINCLUDEFRAME* pIncludeFrame;  // the files that include the current one
};

using PDDCONTEXT = tagPDDCONTEXT;
using PPDDCONTEXT = tagPDDCONTEXT*;

// ---- Tables the compiler shares ----

struct PDDWINTRAY {
  LPCWSTR pszName;
  WORD wBin;  // Windows bin code
};
// Tray names with a Windows bin code, compared case-insensitively and whole.
extern const PDDWINTRAY WinTrays[19];
// Built-in driver halftones: names accepted by "DriverDither:" and, in
// UTF-16, their ids (the position in the table, 0 to 7).
extern const char* const Internal_HTNames[8];
extern const LPCWSTR IntMonoDithers[8];
// The 18 insertion types (index = type) and their default codes.
extern const char* const Internal_InsTypes[PDD_INSERT_TYPES];
extern const char* const defInsTypeValues[PDD_INSERT_TYPES];
// Fixed vocabularies of the option keywords.
extern const char* const LegalFontMappings[6];
extern const char* const LegalDownloadMethods[2];

// ---- Interface ----

// A new zero-filled context for one parse; 0 when memory is short.
HGLOBAL PDD_Startup(HANDLE hPrinter);
// Reads a PDD file into the context: PDD_OK, PDD_ERR_INVALID,
// PDD_ERR_MEMORY or PDD_ERR_OPEN.  Keyword errors (codes 1 and 5) go to the
// error-report callback only and never stop the parse.
int PDD_ParseFile(HGLOBAL hContext, LPCWSTR fileName);
// Resets the line reader and frees the context; 1.
int PDD_Shutdown(HGLOBAL hContext);
// Frees every list of the context and the context itself; 0, or
// PDD_ERR_MEMORY when the context cannot be locked.
int PDD_FreeLists(HGLOBAL hContext);
// Forms the message of `code` and hands it to the context's error-report
// callback; answers `code`.
int PDD_HandleError(PPDDCONTEXT pCtx, int code, LPCSTR module, int position);
// The Windows bin code of a tray name (WinTrays), 256 when it has none.
WORD PDD_GetWinTray(LPCWSTR trayName);
// Post-processing after the outermost file (run by PDD_ParseFile).
void PDD_CalcPapers(PPDDCONTEXT pCtx);
int PDD_CheckAndFixPagePixels(PPDDCONTEXT pCtx);

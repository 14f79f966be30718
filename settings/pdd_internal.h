// What the modules of the PDD reader share: the line reader, the keyword
// table, list and text helpers, argument tokenising and the handlers.
//
//   pddread   file level: parse loop, line reader, keyword table, defaults,
//             paper and page-pixel post-processing
//   pddread2  lists, texts, numbers and argument forms
//   pddparse  keyword handlers
//   pdd_ht    halftone keywords and threshold matrices
#pragma once

#include "settings/pdd.h"

// ---- Line reader (process-wide state, one parse at a time) ----

// The next line of `file` into `buffer`: a complete line ends in CR, LF and
// NUL, whatever the file used, and the answer counts the CR and LF; 0 at the
// end of the file (or at a NUL byte).
int _lgets(LPSTR buffer, int size, HANDLE file);
// Empties the read buffer and forgets the previous line end.
void _end_lgets();
// Moves `file` back by the buffered bytes not yet consumed and empties the
// buffer, so that another file can use it.
void RestoreFilePos(HANDLE file);
// Forgets every trace of an earlier parse, without touching its file.
void PDD_ResetLineReader();

// ---- File level ----

BOOL Check_Tag(LPCSTR line, LPCSTR tag);
BOOL ValidPDD(LPCSTR line);

using PDDHANDLER = int (*)(PPDDCONTEXT pCtx, LPSTR keyword);
struct PDDKEY {
  const char* pszKeyword;
  PDDHANDLER pfnHandler;
};
constexpr int kPddKeyCount = 74;
extern const PDDKEY PDDKeyTable[kPddKeyCount];
int KeyCompare(LPCSTR a, LPCSTR b);
const PDDKEY* InterestingKey(LPCSTR keyword);

int PDD_SetDefaultValues(PPDDCONTEXT pCtx);
int AddPagePixels(PPDDCONTEXT pCtx, tagPDDITEM* pRes, tagPDDPAPER* pPaper, int type, LONG a, LONG b);
LPSTR MakePixName(const tagPDDPAPER* pPaper, const tagPDDITEM* pRes);
BOOL ValidPixelValues(const tagPDDPAGEPIXELS* pPix);
void RepairPixelValues(tagPDDPAGEPIXELS* pPix);

// One file in the chain of includes, kept on the stack of the Include
// handler that reads it.
struct tagPDDINCLUDEFRAME {
  LPCWSTR pszFileName;
  tagPDDINCLUDEFRAME* pOuter;
};

// ---- Memory: movable zero-filled blocks, locked for their whole life ----

void* PDD_AllocBlock(SIZE_T bytes);
void PDD_FreeBlock(void* p);

// ---- Texts ----

// Copies at most kPddTextMax characters, cut at the first CR or LF.
void txtcpy(PDDTEXT* dst, LPCSTR src);
void trimcrlf(LPSTR text);
int txtcmp(LPCSTR a, LPCSTR b);
BOOL PDD_IsBlank(char c);
LPSTR StripLeadingSpaces(LPSTR text);
void StripTrailingSpaces(LPSTR text);
// Flags: 1 an opening quote was removed, 2 a closing one too.
LPSTR StripQuotes(LPSTR text, int* flags);
// Leading and trailing blanks off, then one pair of enclosing quotes.
LPSTR CleanupArgumentString(LPSTR text, int* flags);
// Case-insensitive and whole against one of `count` words.
BOOL IsLegalValue(LPCSTR text, const char* const* list, int count);
BOOL PDD_EqualNoCase(LPCSTR a, LPCSTR b);

// ---- Numbers ----

// A length in 1/72 inch (decimals allowed) as 1/720 inch, truncated toward
// zero.  Text that is not a number reads as 0; FALSE when the result does
// not fit 32 bits.
BOOL PDD_ReadLength(LPCSTR text, LONG* out);
// A decimal number as atoi reads it (blanks, sign, digits up to the first
// other character; no digits reads as 0); FALSE when it does not fit 32 bits.
BOOL PDD_ReadInt(LPCSTR text, LONG* out, LPCSTR* end = nullptr);
// A number of decimal digits only, nothing else; FALSE otherwise.
BOOL PDD_ReadDigits(LPCSTR text, LONG* out);
// Hexadecimal digits (1 to 8); *error set for anything else.
DWORD hextoi(LPCSTR digits, int* error);
int xlatehex(char c, int* error);
// 64-bit results brought back into 32 bits, saturating.
LONG PDD_Clamp32(int64_t v);

// ---- Argument forms over the rest of the keyword line ----

// The next token delimited by tab, space, CR or LF; null at the line end.
LPSTR PDD_FirstWord(PPDDCONTEXT pCtx);
// The rest of the line up to CR or LF; cleaned when `clean`, else only cut
// at the line end.  Null when nothing is left.
LPSTR PDD_RestOfLine(PPDDCONTEXT pCtx, BOOL clean);
// The rest of the line without leading and trailing blanks (no quotes
// removed); null when empty.
LPSTR PDD_RestTrimmed(PPDDCONTEXT pCtx);
// The text between the next pair of double quotes (to the line end when the
// closing quote is missing); null without an opening quote.
LPSTR PDD_QuotedText(PPDDCONTEXT pCtx);
// The text up to the next colon (the whole rest when there is none).
LPSTR PDD_OptionText(PPDDCONTEXT pCtx);

// ---- Lists ----

// Splits an option text in place: the name is cut at the first "/", the
// rest is cleaned into the translation (null when empty).
void TransString(LPSTR option, LPSTR* name, LPSTR* translation);
// Splits a paper name at its first "."; the suffix or null.
LPSTR OrientString(LPSTR name);
// PDD_ORIENT_* of a paper name (cut at its first "."), -1 for another suffix.
int OrientValue(LPSTR name);

// Forgets the name index of a list (its first entry) that is being freed.
void PDD_ForgetNameIndex(const void* list);
tagPDDITEM* FindListEntry(tagPDDITEM* list, LPCSTR name);
tagPDDITEM* GetOrAddListEntry(LPSTR option, tagPDDITEM** list, DWORD* count);
tagPDDITEM* FindResEntry(PPDDCONTEXT pCtx, LPSTR option);
tagPDDITEM* GetOrAddResEntry(PPDDCONTEXT pCtx, LPSTR option);
// The paper of an option text.  With `orient` the name may carry a suffix
// (its PDD_ORIENT_* is stored); a bad suffix gives null.
tagPDDPAPER* FindPaperEntry(PPDDCONTEXT pCtx, LPSTR option, int* orient);
tagPDDPAPER* GetOrAddPaperEntry(PPDDCONTEXT pCtx, LPSTR option, int* orient);
// The get-or-add functions for a name and translation already split
// (TransString); a translation is stored when the entry has none yet.
tagPDDPAPER* PDD_AddPaper(PPDDCONTEXT pCtx, LPCSTR name, LPCSTR translation);
tagPDDITEM* PDD_AddListEntry(LPCSTR name, LPCSTR translation, tagPDDITEM** list, DWORD* count);
tagPDDITEM* PDD_AddResEntry(PPDDCONTEXT pCtx, LPCSTR name, LPCSTR translation);
// True for a null text or one of blanks only (up to its end or line end).
BOOL PDD_IsEmpty(LPCSTR text);
tagPDDENVITEM* GetOrAddEnvironmentEntry(PPDDCONTEXT pCtx, LPCSTR name);
// The x and y dots per inch a resolution name gives ("600dpi", "300x600dpi").
void PDD_ReadResolutionName(LPCSTR name, LONG* x, LONG* y);

// ---- Keyword handlers (pddparse and pdd_ht) ----
// Each takes the context and the keyword token, reads its arguments from
// the rest of the line and answers 0 or the error code it reported.

#define PDD_HANDLER(name) int name(PPDDCONTEXT pCtx, LPSTR keyword)
PDD_HANDLER(ApplyButtonInApps);
PDD_HANDLER(ApplyButtonInPrinters);
PDD_HANDLER(CollateDevice);
PDD_HANDLER(ColorDevice);
PDD_HANDLER(ColorMap);
PDD_HANDLER(ColorSpace);
PDD_HANDLER(CustomDriverDither);
PDD_HANDLER(CustomPageAlias);
PDD_HANDLER(CustomPageMargins);
PDD_HANDLER(CustomPageSize);
PDD_HANDLER(DefaultColorMap);
PDD_HANDLER(DefaultColorSpace);
PDD_HANDLER(DefaultCustomPageSize);
PDD_HANDLER(DefaultDithering);
PDD_HANDLER(DefaultDownloadMethod);
PDD_HANDLER(DefaultDriverDither);
PDD_HANDLER(DefaultFontMapping);
PDD_HANDLER(DefaultFontPitch);
PDD_HANDLER(DefaultInputSlot);
PDD_HANDLER(DefaultMediaType);
PDD_HANDLER(DefaultOutputBin);
PDD_HANDLER(DefaultPageSize);
PDD_HANDLER(DefaultPrinterDither);
PDD_HANDLER(DefaultResolution);
PDD_HANDLER(DefaultWMarkFontType);
PDD_HANDLER(Dithering);
PDD_HANDLER(DownloadMethod);
PDD_HANDLER(DriverDither);
PDD_HANDLER(DuplexDevice);
PDD_HANDLER(EnableTextClipping);
PDD_HANDLER(Environment);
PDD_HANDLER(FileVersion);
PDD_HANDLER(FillTraps);
PDD_HANDLER(FontMapping);
PDD_HANDLER(DefaultFullBleed);
PDD_HANDLER(GrayscaleMap);
PDD_HANDLER(HideROMFonts);
PDD_HANDLER(ImageableArea);
PDD_HANDLER(Include);
PDD_HANDLER(InputSlot);
PDD_HANDLER(InsertSheetCode);
PDD_HANDLER(InsertSheetKey);
PDD_HANDLER(LandscapeOrientation);
PDD_HANDLER(LanguageLevel);
PDD_HANDLER(LanguageVersion);
PDD_HANDLER(DefaultLockpaperBindmrgns);
PDD_HANDLER(DefaultLockpaperBooklet);
PDD_HANDLER(DefaultLockpaperFittosize);
PDD_HANDLER(DefaultLockpaperNUP);
PDD_HANDLER(DefaultLockpaperZoom);
PDD_HANDLER(MediaType);
PDD_HANDLER(NumPrinterFonts);
PDD_HANDLER(Orientation);
PDD_HANDLER(OutputBin);
PDD_HANDLER(PagePixels);
PDD_HANDLER(PageSize);
PDD_HANDLER(PageStackOrder);
PDD_HANDLER(PaperDimension);
PDD_HANDLER(PaperFeed);
PDD_HANDLER(PlugIn);
PDD_HANDLER(DefaultPreview);
PDD_HANDLER(PrinterDither);
PDD_HANDLER(PrinterLanguage);
PDD_HANDLER(Product);
PDD_HANDLER(RasterRotation);
PDD_HANDLER(Resolution);
PDD_HANDLER(RestrictClientSettings);
PDD_HANDLER(ScalingDevice);
PDD_HANDLER(StapleDevice);
PDD_HANDLER(StapleDirection);
PDD_HANDLER(StrokeTraps);
PDD_HANDLER(Throughput);
PDD_HANDLER(TranslationDevice);
PDD_HANDLER(VRXRenderer);
#undef PDD_HANDLER

// Shared by the handlers of pddparse and pdd_ht.
int DefaultBoolean(PPDDCONTEXT pCtx, LPSTR keyword, DWORD bit);
int LoadBalanceFlag(PPDDCONTEXT pCtx, LPSTR keyword, DWORD bit);
void convertlf(PDDTEXT* text);
LPWSTR Str2TStr(LPCSTR text);
int GetPaperFeed(LPCSTR word);
void CalcCustomImageableArea(PPDDCONTEXT pCtx, tagPDDPAPER* pPaper);

// Error reports of each module name it.
#define PDD_ERROR(ctx, code, module) PDD_HandleError((ctx), (code), (module), __LINE__)

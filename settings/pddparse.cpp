// PDD reader, keyword handlers: the printer language and level, the
// description's language, device flags, numbers, single texts, included
// files, environment entries, insertion codes, and the option lists
// (papers, trays, bins, media, resolutions, font mappings, download
// methods, printer halftones, colour maps and colour spaces).  The driver
// halftones are pdd_ht's.
//
// A bad or missing argument is reported with PDD_ERR_SYNTAX and leaves the
// description as it was, except for an entry that a handler had to find or
// append before it could tell.
#include <cstring>

#include "pdd_internal.h"
#include "platform/text.h"

namespace {

// Carries out the keyword lines of a printer description by changing the shared PPDDCONTEXT. A
// handler takes an option, its argument or both from the line being read, usually checks them
// first, and then sets a field or finds or appends a list entry. Text is often cut in place with
// zero bytes, so anything that must outlast the line is copied, as txtcpy does into the PDDTEXT
// fields. Some handlers rely on what earlier lines left in the context: the language level needs
// the language, pixel counts need their paper and resolution, and custom margins need the custom
// paper.
constexpr char kModule[] = "pddparse";

// Expands to a use of the local name pCtx, so it works only where a context variable of that name
// is in scope. Its value is what the handler returns, which lets one statement both report and
// leave.
#define SYNTAX_ERROR() PDD_ERROR(pCtx, PDD_ERR_SYNTAX, kModule)
#define MEMORY_ERROR() PDD_ERROR(pCtx, PDD_ERR_MEMORY, kModule)

// Both directions are written, so a later line in the same description can undo an earlier one.
void SetFlag(PPDDCONTEXT pCtx, DWORD bit, bool on) {
  if (on)
    pCtx->dwFlags |= bit;
  else
    pCtx->dwFlags &= ~bit;
}

// The name and translation of an option line; null when the name is empty.
LPSTR OptionName(PPDDCONTEXT pCtx, LPSTR* translation) {
  LPSTR option = PDD_OptionText(pCtx);
  *translation = nullptr;
  if (!option) return nullptr;
  LPSTR name;
  // With "Tray1/Upper", name becomes "Tray1" and the translation "Upper".
  TransString(option, &name, translation);
  return PDD_IsEmpty(name) ? nullptr : name;
}

// The word of a "Default...:" line naming an option, split at "/"; null
// when missing.
LPSTR DefaultWord(PPDDCONTEXT pCtx, LPSTR* translation) {
  LPSTR word = PDD_FirstWord(pCtx);
  *translation = nullptr;
  if (!word) return nullptr;
  LPSTR name;
  TransString(word, &name, translation);
  return PDD_IsEmpty(name) ? nullptr : name;
}

// Used on "Default...:" lines, where this word means that no default is named; the callers then
// return 0 without touching the list or the default.
bool IsUnknown(LPCSTR word) {
  return PDD_EqualNoCase(word, "unknown");
}

// A resolution name that gives dots per inch in both directions.
bool ValidResolutionName(LPCSTR name) {
  // The reader gets a copy, so the caller's name can still be stored unchanged after the check.
  PDDTEXT key;
  txtcpy(&key, name);
  LONG x, y;
  PDD_ReadResolutionName(key.szText, &x, &y);
  return x > 0 && y > 0;
}

// Up to `most` blank-separated lengths of `text` (1/72 inch in, 1/720 inch
// out); the number of words found, which may exceed `most`, or -1 when a
// used number does not fit.
int ReadLengths(LPSTR text, LONG* out, int most) {
  // For example, "18 36 594" with room for eight stores 180, 360 and 5940 and returns 3. Entries
  // past the last word keep what the caller put there, which is why the callers zero their arrays
  // first.
  int count = 0;
  LPSTR p = text;
  for (;;) {
    while (*p && PDD_IsBlank(*p)) p++;
    if (!*p) break;
    LPSTR word = p;
    while (*p && !PDD_IsBlank(*p)) p++;
    // Ends the word inside the text itself, so the text cannot be read a second time as a whole.
    // At the final word there is already a zero, and the pointer must stay on it for the loop to
    // stop.
    if (*p) *p++ = 0;
    // Words beyond the array are counted but not converted, so a surplus word that is no number
    // does not make the line fail.
    if (count < most && !PDD_ReadLength(word, &out[count])) return -1;
    count++;
  }
  return count;
}

// The next `n` words of the line as lengths; false when one is missing or
// does not fit.
bool NextLengths(PPDDCONTEXT pCtx, LONG* out, int n) {
  // On failure some of the entries may already be filled, so callers read into a local array and
  // copy it to the context only after success.
  for (int i = 0; i < n; i++) {
    LPSTR word = PDD_FirstWord(pCtx);
    if (!word || !PDD_ReadLength(word, &out[i])) return false;
  }
  return true;
}

// Takes a null word as a failure, so the result of PDD_FirstWord can be passed straight in. The
// callers use the value only after true.
bool ReadNumberWord(LPSTR word, LONG* value) {
  return word && PDD_ReadInt(word, value);
}

// BinFlag checks both of these lists with a fixed count of 2; a third word in either list would
// need that count changed as well.
constexpr const char* LegalPageStacking[] = {"Normal", "Reverse"};
constexpr const char* LegalStapleDirection[] = {"FromTop", "FromBottom"};

}  // namespace

// ---- Tables ----

const char* const Internal_InsTypes[PDD_INSERT_TYPES] = {
    "NormalPage",           "BlankFrontCover",    "BlankBackCover",    "Blank",
    "BlankFrontMagSort",    "DblBlankFrontCover", "DblBlankBackCover", "DblBlank",
    "DblBlankFrontMagSort", "SimplexFrontCover",  "SimplexBackCover",  "SimplexPrinted",
    "SimplexFrontMagSort",  "DuplexFrontCover",   "DuplexBackCover",   "DuplexPrinted",
    "DuplexFrontMagSort",   "BlankDummy",
};

// As long as Internal_InsTypes, with rows that line up by index: row 9 is "SimplexFrontCover" and
// "11". The values are not unique, since rows 1 and 5 both hold "01", so a value alone does not
// tell the type.
const char* const defInsTypeValues[PDD_INSERT_TYPES] = {
    "00", "01", "02", "03", "04", "01", "02", "03", "04", "11", "12", "13", "14", "21", "22", "23", "24", "E1",
};

// The lengths 6 and 2 are repeated as plain numbers in the calls to VocabularyOption, and must
// change together with these lists.
const char* const LegalFontMappings[6] = {"AutoMatchROM", "ForceHost", "ForceROM",
                                          "UserSub",      "Suppress",  "AutoMatchHost"};
const char* const LegalDownloadMethods[2] = {"Outline", "Bitmap"};

// ---- Device flags ----

int DefaultBoolean(PPDDCONTEXT pCtx, LPSTR, DWORD bit) {
  // Shared body of the True/False keywords. Only "True", in any case, sets the bit; every other
  // word, "False" or "Yes" alike, clears it without an error. A line with no word at all is
  // reported and leaves the bit alone.
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word) return SYNTAX_ERROR();
  SetFlag(pCtx, bit, PDD_EqualNoCase(word, "True"));
  return 0;
}

int ApplyButtonInApps(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_APPLY_IN_APPS);
}
int ApplyButtonInPrinters(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_APPLY_IN_PRINTERS);
}
int CollateDevice(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_COLLATE);
}
int DuplexDevice(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_DUPLEX);
}
int EnableTextClipping(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_TEXT_CLIPPING);
}
int HideROMFonts(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_HIDE_ROM_FONTS);
}
int StapleDevice(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_STAPLER);
}
int DefaultLockpaperBooklet(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_LOCK_BOOKLET);
}
int DefaultLockpaperZoom(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_LOCK_ZOOM);
}
int DefaultLockpaperFittosize(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_LOCK_FITTOSIZE);
}
int DefaultLockpaperBindmrgns(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_LOCK_BINDMRGNS);
}
int DefaultLockpaperNUP(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_LOCK_NUP);
}
int DefaultFullBleed(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_FULL_BLEED);
}
int DefaultPreview(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_PREVIEW);
}
int RestrictClientSettings(PPDDCONTEXT pCtx, LPSTR k) {
  return DefaultBoolean(pCtx, k, PDDF_RESTRICT_CLIENT);
}

int ColorDevice(PPDDCONTEXT pCtx, LPSTR) {
  // Like DefaultBoolean, but the result goes to a field of its own instead of a flag bit: any word
  // other than "True" selects mono.
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word) return SYNTAX_ERROR();
  pCtx->dwColorType = PDD_EqualNoCase(word, "True") ? PDD_COLOR_COLOR : PDD_COLOR_MONO;
  return 0;
}

namespace {
// "Driver", exactly as written, sets the bit; any other word clears it.
int DriverWord(PPDDCONTEXT pCtx, DWORD bit) {
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word) return SYNTAX_ERROR();
  SetFlag(pCtx, bit, std::strcmp(word, "Driver") == 0);
  return 0;
}
}  // namespace

int ScalingDevice(PPDDCONTEXT pCtx, LPSTR) {
  return DriverWord(pCtx, PDDF_SCALING_DRIVER);
}
int TranslationDevice(PPDDCONTEXT pCtx, LPSTR) {
  return DriverWord(pCtx, PDDF_TRANSLATION_DRIVER);
}

int Dithering(PPDDCONTEXT pCtx, LPSTR) {
  // Bits are only added here. A "Printer" line followed by a "Driver" line therefore ends in the
  // same state as a single "Both" line.
  LPSTR word = PDD_FirstWord(pCtx);
  if (PDD_EqualNoCase(word, "Both"))
    pCtx->dwFlags |= PDDF_PRINTER_DITHER | PDDF_DRIVER_DITHER;
  else if (PDD_EqualNoCase(word, "Printer"))
    pCtx->dwFlags |= PDDF_PRINTER_DITHER;
  else if (PDD_EqualNoCase(word, "Driver"))
    pCtx->dwFlags |= PDDF_DRIVER_DITHER;
  else
    return SYNTAX_ERROR();
  return 0;
}

int DefaultDithering(PPDDCONTEXT pCtx, LPSTR) {
  // One bit holds the choice: set for the printer, clear for the driver. An unrecognised word
  // leaves the earlier choice in place.
  LPSTR word = PDD_FirstWord(pCtx);
  if (PDD_EqualNoCase(word, "Printer"))
    pCtx->dwFlags |= PDDF_DEFAULT_PRINTER_DITHER;
  else if (PDD_EqualNoCase(word, "Driver"))
    pCtx->dwFlags &= ~PDDF_DEFAULT_PRINTER_DITHER;
  else
    return SYNTAX_ERROR();
  return 0;
}

int LandscapeOrientation(PPDDCONTEXT pCtx, LPSTR) {
  // "Any" is stored as Plus90, so the flag tells only whether Minus90 was asked for.
  LPSTR word = PDD_FirstWord(pCtx);
  if (PDD_EqualNoCase(word, "Minus90"))
    pCtx->dwFlags |= PDDF_LANDSCAPE_MINUS90;
  else if (PDD_EqualNoCase(word, "Plus90") || PDD_EqualNoCase(word, "Any"))
    pCtx->dwFlags &= ~PDDF_LANDSCAPE_MINUS90;
  else
    return SYNTAX_ERROR();
  return 0;
}

int LoadBalanceFlag(PPDDCONTEXT pCtx, LPSTR, DWORD bit) {
  // Shared body of the trap and rotation keywords. PDDF_LOAD_BALANCE is set by either accepted
  // word and records that such a line was read, while `bit` tells who does the work: set for the
  // driver, clear for the printer.
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word) return SYNTAX_ERROR();
  // The word is tested for null before the cleanup and compared after it, so the comparison sees
  // the cleaned form.
  word = CleanupArgumentString(word, nullptr);
  if (PDD_EqualNoCase(word, "Driver")) {
    pCtx->dwFlags |= bit | PDDF_LOAD_BALANCE;
  } else if (PDD_EqualNoCase(word, "Printer")) {
    // The mask removes only `bit`; PDDF_LOAD_BALANCE, added in the same expression, stays set, as
    // do the bits of the other keywords.
    pCtx->dwFlags = (pCtx->dwFlags | PDDF_LOAD_BALANCE) & ~bit;
  } else {
    return SYNTAX_ERROR();
  }
  return 0;
}

int FillTraps(PPDDCONTEXT pCtx, LPSTR k) {
  return LoadBalanceFlag(pCtx, k, PDDF_FILL_TRAPS_DRIVER);
}
int RasterRotation(PPDDCONTEXT pCtx, LPSTR k) {
  return LoadBalanceFlag(pCtx, k, PDDF_RASTER_ROTATION_DRIVER);
}
int StrokeTraps(PPDDCONTEXT pCtx, LPSTR k) {
  return LoadBalanceFlag(pCtx, k, PDDF_STROKE_TRAPS_DRIVER);
}

// ---- Language ----

int PrinterLanguage(PPDDCONTEXT pCtx, LPSTR) {
  // "pcl6" and "pclxl" are two spellings of one language. Only dwLanguage is written here, so a
  // level that was read earlier stays as it is until LanguageLevel runs again.
  LPSTR word = PDD_FirstWord(pCtx);
  if (PDD_EqualNoCase(word, "pcl5"))
    pCtx->dwLanguage = PDD_LANG_PCL5;
  else if (PDD_EqualNoCase(word, "pcl6") || PDD_EqualNoCase(word, "pclxl"))
    pCtx->dwLanguage = PDD_LANG_PCLXL;
  else if (PDD_EqualNoCase(word, "gdi"))
    pCtx->dwLanguage = PDD_LANG_GDI;
  else if (PDD_EqualNoCase(word, "ps"))
    pCtx->dwLanguage = PDD_LANG_PS;
  else
    return SYNTAX_ERROR();
  return 0;
}

namespace {

// One row pairs a level word with the complete value for dwLanguageLevel. The value is assigned
// and not combined with the old one, so each row must carry all of its bits: "xlc21" is 0x8000 +
// 0x2000 + 4 = 0xA004.
struct LevelWord {
  const char* word;
  DWORD level;
};

// Searched in this order; the level word marks colour (0x8000) and the
// PCL XL classes 2.1 (0x2000) and 3.0 (0x1000).
constexpr LevelWord kXLLevels[] = {
    {"6c", 0x8004},    {"xlc", 0x8004},  {"xlc20", 0x8004}, {"xlc21", 0xA004},
    {"xlc30", 0x9004}, {"xl21", 0x2004}, {"xl30", 0x1004},
};

}  // namespace

// The same word is judged against the language already in the context, so the language line has to
// come first. What an unlisted word does depends on the language: PCL 5 falls back to 2 and PCL XL
// to 4, while GDI and PS keep the level they had. None of these cases is reported as an error.
int LanguageLevel(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word) return SYNTAX_ERROR();
  switch (pCtx->dwLanguage) {
    case PDD_LANG_PCL5:
      if (PDD_EqualNoCase(word, "5c"))
        pCtx->dwLanguageLevel = 0x8001;
      else if (PDD_EqualNoCase(word, "5ec"))
        pCtx->dwLanguageLevel = 0x8002;
      else
        pCtx->dwLanguageLevel = 2;
      return 0;
    case PDD_LANG_PCLXL:
      // The base level is stored before the search, so a word without a row, such as "xl", ends up
      // as 4.
      pCtx->dwLanguageLevel = 4;
      for (const LevelWord& row : kXLLevels)
        if (PDD_EqualNoCase(word, row.word)) {
          pCtx->dwLanguageLevel = row.level;
          break;
        }
      return 0;
    case PDD_LANG_GDI:
      if (PDD_EqualNoCase(word, "1x1"))
        pCtx->dwLanguageLevel = 8;
      else if (PDD_EqualNoCase(word, "3x1") || PDD_EqualNoCase(word, "1x8") || PDD_EqualNoCase(word, "3x8") ||
               PDD_EqualNoCase(word, "1x24"))
        pCtx->dwLanguageLevel = 0x8008;
      return 0;
    case PDD_LANG_PS:
      if (PDD_EqualNoCase(word, "ps3c"))
        pCtx->dwLanguageLevel = 0x8010;
      else if (PDD_EqualNoCase(word, "ps3"))
        pCtx->dwLanguageLevel = 16;
      return 0;
    default:
      return SYNTAX_ERROR();  // the level needs the language before it
  }
}

namespace {

// A row of the language table. English is the only row whose notEnglish is 0.
struct LangVers {
  const char* name;
  BYTE notEnglish;
  BYTE languageId;  // Windows primary language identifier
};

// Rows must stay in ascending order without regard to case, because FindLangVers halves the range
// at each step. A "Greek" row, for instance, would belong between "German" and "Italian";
// elsewhere the assertion below stops the build.
constexpr LangVers LangTable[] = {
    {"Czech", 1, 5},    {"Danish", 1, 6},   {"Dutch", 1, 19},   {"English", 0, 9},    {"Finnish", 1, 11},
    {"French", 1, 12},  {"German", 1, 7},   {"Italian", 1, 16}, {"Norwegian", 1, 20}, {"Portuguese", 1, 22},
    {"Russian", 1, 25}, {"Spanish", 1, 10}, {"Swedish", 1, 29},
};

// Folds only a to z and leaves other bytes alone, so the order does not depend on the locale.
// Being constexpr, it can also be used in the compile-time check of the table.
constexpr char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Case-insensitive order; equal only for names of the same length.
constexpr int LangCompare(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = FoldAscii(*a), y = FoldAscii(*b);
    // The comparison is unsigned, so bytes above 0x7F sort after the ASCII letters whether or not
    // char is signed. A shorter name sorts first: "Dan" against "Danish" compares 0 with 'I' and
    // gives -1.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    if (!x) return 0;
  }
}

// Demands strictly rising names, so a duplicate row is refused as well as one out of order.
constexpr bool LangTableSorted() {
  for (size_t i = 1; i < sizeof LangTable / sizeof LangTable[0]; i++)
    if (LangCompare(LangTable[i - 1].name, LangTable[i].name) >= 0) return false;
  return true;
}
static_assert(LangTableSorted(), "LangTable is searched by bisection");

// Bisection over the 13 rows, both ends included. For "spanish" the middle is row 6 (German), then
// row 9 (Portuguese), then row 11, which matches. The range shrinks at every step, so an unlisted
// name ends with lo above hi and gives null.
const LangVers* FindLangVers(LPCSTR name) {
  int lo = 0, hi = static_cast<int>(sizeof LangTable / sizeof LangTable[0]) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = LangCompare(name, LangTable[mid].name);
    if (c == 0) return &LangTable[mid];
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

}  // namespace

int LanguageVersion(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR word = PDD_FirstWord(pCtx);
  // A missing word and an unlisted language take the same path, and neither changes the context.
  const LangVers* row = word ? FindLangVers(word) : nullptr;
  if (!row) return SYNTAX_ERROR();
  pCtx->bLanguageId = row->languageId;
  pCtx->bNotEnglish = row->notEnglish;
  // The flag repeats bNotEnglish, and the two must be written together to stay in agreement.
  SetFlag(pCtx, PDDF_NOT_ENGLISH, row->notEnglish != 0);
  return 0;
}

// ---- Numbers ----

int DefaultFontPitch(PPDDCONTEXT pCtx, LPSTR) {
  LONG v;
  if (!ReadNumberWord(PDD_FirstWord(pCtx), &v)) return SYNTAX_ERROR();
  pCtx->bDefaultFontPitch = static_cast<BYTE>(v);
  return 0;
}

int Throughput(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR word = PDD_FirstWord(pCtx);
  LONG v;
  // The null test has to come before the cleanup, which is why ReadNumberWord is not used here.
  if (!word || !PDD_ReadInt(CleanupArgumentString(word, nullptr), &v)) return SYNTAX_ERROR();
  pCtx->dwThroughput = static_cast<DWORD>(v);
  return 0;
}

int NumPrinterFonts(PPDDCONTEXT pCtx, LPSTR) {
  LONG v;
  if (!ReadNumberWord(PDD_FirstWord(pCtx), &v)) return SYNTAX_ERROR();
  // Only 0, 12, 45 and 80 are kept. Any other number becomes 45 without an error, so a line with
  // 35 stores 45.
  pCtx->dwNumPrinterFonts = (v == 0 || v == 12 || v == 45 || v == 80) ? static_cast<DWORD>(v) : 45;
  return 0;
}

int DefaultWMarkFontType(PPDDCONTEXT pCtx, LPSTR) {
  LONG v;
  if (!ReadNumberWord(PDD_FirstWord(pCtx), &v)) return SYNTAX_ERROR();
  // Numbers other than 0 and 1 are accepted but stored as -1. A word that is no number is an error
  // and leaves the old value.
  pCtx->lDefaultWMarkFontType = (v == 0 || v == 1) ? v : -1;
  return 0;
}

// ---- Texts ----

int Product(PPDDCONTEXT pCtx, LPSTR) {
  // Takes quoted text, so a product name may contain blanks; PlugIn and VRXRenderer take a single
  // word instead.
  LPSTR text = PDD_QuotedText(pCtx);
  if (!text) return SYNTAX_ERROR();
  txtcpy(&pCtx->Product, text);
  return 0;
}

int FileVersion(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR text = PDD_QuotedText(pCtx);
  if (!text) return SYNTAX_ERROR();
  txtcpy(&pCtx->FileVersion, text);
  return 0;
}

int PlugIn(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word) return SYNTAX_ERROR();
  txtcpy(&pCtx->PlugIn, word);
  return 0;
}

int VRXRenderer(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word) return SYNTAX_ERROR();
  txtcpy(&pCtx->VRXRenderer, word);
  return 0;
}

// Replaces the first backslash and 'n' pair by a real line feed and ends the text there. "AB\nCD",
// written with the two-character escape, becomes A, B and a line feed, with wLength 3. Text
// without the pair is left untouched. wLength is set by hand because the text is shortened after
// txtcpy has filled it.
void convertlf(PDDTEXT* text) {
  char* escape = std::strstr(text->szText, "\\n");
  if (!escape) return;
  escape[0] = '\n';
  escape[1] = 0;
  text->wLength = static_cast<WORD>(escape + 1 - text->szText);
}

int Orientation(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  LPSTR text = PDD_QuotedText(pCtx);
  if (!name || !text) return SYNTAX_ERROR();
  // Only "Portrait" is told apart; every other option name goes to the landscape command.
  PDDTEXT* command = PDD_EqualNoCase(name, "Portrait") ? &pCtx->Portrait : &pCtx->Landscape;
  txtcpy(command, text);
  convertlf(command);
  return 0;
}

// ---- Included files ----

namespace {

// The ANSI name of an included file as UTF-16; one buffer for the process.
WCHAR tbuf[kPddMaxIncludeName];

bool IsSeparator(WCHAR c) {
  return c == u'\\' || c == u'/';
}

// One leading separator is enough, and so is a drive letter with a colon, even if no separator
// follows, as in "C:x.pdd". An empty name is not absolute, and its second character is not read.
bool IsAbsolute(LPCWSTR name) {
  if (IsSeparator(name[0])) return true;
  bool letter = (name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z');
  return letter && name[1] == u':';
}

// Two spellings of one file name, as far as the text can tell.
bool SameFileName(LPCWSTR a, LPCWSTR b) {
  for (;; a++, b++) {
    WCHAR x = *a, y = *b;
    if (IsSeparator(x) && IsSeparator(y)) continue;
    if (OrqToUpperW(x) != OrqToUpperW(y)) return false;
    if (!x) return true;
  }
}

}  // namespace

// The result points into tbuf and is overwritten by the next call, so a caller that needs it
// longer must copy it. Include does so before it starts the nested parse.
LPWSTR Str2TStr(LPCSTR text) {
  if (MultiByteToWideChar(CP_ACP, 0, text, -1, tbuf, kPddMaxIncludeName) == 0) return nullptr;
  return tbuf;
}

int Include(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR p = pCtx->pszTokenPos;
  if (!p) return SYNTAX_ERROR();
  p = StripLeadingSpaces(p);
  if (*p == '"') p++;
  // The name ends at a quote, a blank or the line end, so even a quoted name cannot contain
  // blanks. The reading position then moves onto the zero written there, which leaves nothing more
  // of this line to read.
  size_t n = std::strcspn(p, "\r\n\"\t ");
  p[n] = 0;
  pCtx->pszTokenPos = p + n;
  if (n == 0) return SYNTAX_ERROR();
  LPCWSTR name = Str2TStr(p);
  if (!name) return SYNTAX_ERROR();  // longer than the name buffer

  // A relative name is taken from the including file's folder.
  WCHAR resolved[kPddMaxIncludeName];
  // Index just past the last separator of the including file's name. For "a/b/x.pdd" it is 4, so
  // "y.pdd" becomes "a/b/y.pdd". It stays 0 for an absolute name, or when the including name has
  // no folder, and the name is then used as written.
  size_t dir = 0;
  if (!IsAbsolute(name) && pCtx->pszFileName)
    for (size_t i = 0; pCtx->pszFileName[i]; i++)
      if (IsSeparator(pCtx->pszFileName[i])) dir = i + 1;
  size_t length = static_cast<size_t>(lstrlenW(name));
  // Equality is refused too, because the terminating zero needs the last place in the buffer.
  if (dir + length >= static_cast<size_t>(kPddMaxIncludeName)) return SYNTAX_ERROR();
  if (dir) std::memcpy(resolved, pCtx->pszFileName, dir * sizeof(WCHAR));
  std::memcpy(resolved + dir, name, (length + 1) * sizeof(WCHAR));

  // Nesting is bounded, and a file never includes itself or a file that
  // includes it.
  if (pCtx->nIncludeDepth >= kPddMaxIncludeDepth) return SYNTAX_ERROR();
  // The check covers the current file first and then, through the frames, every file that is still
  // open around it. Including the same file twice in succession is allowed, since its frame is
  // gone by then.
  if (pCtx->pszFileName && SameFileName(resolved, pCtx->pszFileName)) return SYNTAX_ERROR();
  for (tagPDDINCLUDEFRAME* f = pCtx->pIncludeFrame; f; f = f->pOuter)
    if (f->pszFileName && SameFileName(resolved, f->pszFileName)) return SYNTAX_ERROR();

  // The included file is read with this context; the file being read, its
  // line count and the reader's place in it come back afterwards.
  tagPDDINCLUDEFRAME frame = {pCtx->pszFileName, pCtx->pIncludeFrame};
  const LONG line = pCtx->nLineNumber;
  const HANDLE file = pCtx->hFile;
  // This is the position after the name, so the outer reader does not meet the include argument
  // again.
  LPSTR const tokenPos = pCtx->pszTokenPos;
  LPSTR const lineBuf = pCtx->pLineBuf;
  const DWORD cbLineBuf = pCtx->cbLineBuf;
  pCtx->pIncludeFrame = &frame;
  pCtx->nIncludeDepth++;
  // The nested parse works on the same context, so settings and list entries from the included
  // file simply add to those of the outer one. Only the reading state is put back afterwards. As
  // the result is ignored, a file that fails to parse does not make the include line fail.
  PDD_ParseFile(pCtx->hContext, resolved);  // its result is not looked at
  pCtx->nIncludeDepth--;
  pCtx->pIncludeFrame = frame.pOuter;
  pCtx->pszFileName = frame.pszFileName;
  pCtx->nLineNumber = line;
  pCtx->hFile = file;
  pCtx->pszTokenPos = tokenPos;
  pCtx->pLineBuf = lineBuf;
  pCtx->cbLineBuf = cbLineBuf;
  return 0;
}

// ---- Environment and insertion codes ----

int Environment(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR name = PDD_OptionText(pCtx);  // kept as written: no blanks removed, no "/" split
  LPSTR value = PDD_RestOfLine(pCtx, TRUE);
  // The name is copied into a PDDTEXT so that its emptiness can be tested by length and the entry
  // is looked up under the copied form.
  PDDTEXT key;
  txtcpy(&key, name);
  if (!key.wLength || !value) return SYNTAX_ERROR();
  tagPDDENVITEM* e = GetOrAddEnvironmentEntry(pCtx, key.szText);
  if (!e) return MEMORY_ERROR();
  txtcpy(&e->Value, value);
  return 0;
}

int InsertSheetKey(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR key = PDD_RestOfLine(pCtx, TRUE);
  if (!key) return SYNTAX_ERROR();
  txtcpy(&pCtx->InsertKey, key);
  return 0;
}

int InsertSheetCode(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  if (!name) return SYNTAX_ERROR();
  tagPDDITEM* e = PDD_AddListEntry(name, translation, &pCtx->pInsertCodeList, &pCtx->nInsertCodeCount);
  if (!e) return MEMORY_ERROR();
  // The entry exists by now, so an unlisted name stays in the list without a code from this line.
  if (!IsLegalValue(e->Name.szText, Internal_InsTypes, PDD_INSERT_TYPES)) return SYNTAX_ERROR();
  LPSTR code = PDD_RestOfLine(pCtx, TRUE);
  if (!code) return SYNTAX_ERROR();
  txtcpy(&e->Value, code);
  return 0;
}

// ---- Papers ----

int GetPaperFeed(LPCSTR word) {
  // The match is case-sensitive, unlike most keywords here. PaperFeed stores the -1 for an
  // unlisted word and reports nothing, so readers of lFeed must allow for three values.
  if (std::strcmp(word, "LongEdge") == 0) return 1;
  if (std::strcmp(word, "ShortEdge") == 0) return 0;
  return -1;
}

int PageSize(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  LPSTR value = PDD_RestOfLine(pCtx, TRUE);
  if (!name || !value) return SYNTAX_ERROR();
  // Finds or appends the paper, so PageSize, PaperDimension, PaperFeed and ImageableArea lines may
  // come in any order and fill in the same entry.
  tagPDDPAPER* paper = PDD_AddPaper(pCtx, name, translation);
  if (!paper) return MEMORY_ERROR();
  txtcpy(&paper->Value, value);
  return 0;
}

int DefaultPageSize(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = DefaultWord(pCtx, &translation);
  if (!name) return SYNTAX_ERROR();
  if (IsUnknown(name)) return 0;
  tagPDDPAPER* paper = PDD_AddPaper(pCtx, name, translation);
  if (!paper) return MEMORY_ERROR();
  pCtx->pDefaultPaper = paper;
  return 0;
}

int PaperDimension(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  LPSTR text = PDD_QuotedText(pCtx);
  if (!name || !text) return SYNTAX_ERROR();
  // The width is the first number, the height the rest of the text.
  LPSTR width = StripLeadingSpaces(text);
  LPSTR height = width;
  while (*height && !PDD_IsBlank(*height)) height++;
  // Cuts the width off in place and steps past the cut. If there is no blank, height stays on the
  // terminating zero, and the test for an empty height refuses the line.
  if (*height) *height++ = 0;
  height = StripLeadingSpaces(height);
  LONG w, h;
  // Both lengths are converted before the paper is looked up, so a bad number adds no entry. "612
  // 792" gives 6120 and 7920.
  if (!*width || !*height || !PDD_ReadLength(width, &w) || !PDD_ReadLength(height, &h)) return SYNTAX_ERROR();
  tagPDDPAPER* paper = PDD_AddPaper(pCtx, name, translation);
  if (!paper) return MEMORY_ERROR();
  paper->lWidth = w;
  paper->lHeight = h;
  return 0;
}

int PaperFeed(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  LPSTR word = PDD_FirstWord(pCtx);
  if (!name || !word) return SYNTAX_ERROR();
  tagPDDPAPER* paper = PDD_AddPaper(pCtx, name, translation);
  if (!paper) return MEMORY_ERROR();
  paper->lFeed = GetPaperFeed(word);
  return 0;
}

int ImageableArea(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  if (!name) return SYNTAX_ERROR();
  // The orientation comes from the option name: a portrait or landscape form fills only its own
  // rectangles, and any other accepted result fills both.
  const int orient = OrientValue(name);
  if (orient < 0) return SYNTAX_ERROR();
  LPSTR text = PDD_QuotedText(pCtx);
  if (!text || PDD_IsEmpty(name)) return SYNTAX_ERROR();
  LONG v[8] = {};
  int count = ReadLengths(text, v, 8);
  // Four numbers give one rectangle, eight or more give two; five to seven are refused. Numbers
  // after the eighth are ignored.
  if (count != 4 && count < 8) return SYNTAX_ERROR();  // also a number that does not fit (-1)
  if (orient == PDD_ORIENT_LANDSCAPE)
    for (int i = 0; i + 1 < 8; i += 2) {
      // Landscape numbers have x and y exchanged in each pair: "10 20 600 780" is read as 100,
      // 200, 6000, 7800 and stored as 200, 100, 7800, 6000. With only four numbers the remaining
      // pairs are zeros, so exchanging them changes nothing.
      LONG t = v[i];
      v[i] = v[i + 1];
      v[i + 1] = t;
    }
  RECTL first = {v[0], v[1], v[2], v[3]};
  RECTL second = {};
  if (count >= 8) second = RECTL{v[4], v[5], v[6], v[7]};
  tagPDDPAPER* paper = PDD_AddPaper(pCtx, name, translation);
  if (!paper) return MEMORY_ERROR();
  if (orient != PDD_ORIENT_LANDSCAPE) {
    paper->rcPortrait = first;
    paper->rcPortrait2 = second;
  }
  if (orient != PDD_ORIENT_PORTRAIT) {
    paper->rcLandscape = first;
    paper->rcLandscape2 = second;
  }
  return 0;
}

// Works from the custom default size and margins in the context, so callers must store their new
// values there before calling. The same rectangles serve both orientations.
void CalcCustomImageableArea(PPDDCONTEXT pCtx, tagPDDPAPER* pPaper) {
  // The subtraction is done in 64 bits and then clamped, so extreme sizes or margins cannot
  // overflow a LONG. A width of 6120 with a right margin of 180 gives a right edge of 5940.
  const int64_t w = pCtx->lCustomDefWidth, h = pCtx->lCustomDefHeight;
  const LONG* m = pCtx->alCustomMargins;
  const LONG* n = pCtx->alCustomMargins2;
  RECTL first = {m[0], m[1], PDD_Clamp32(w - m[2]), PDD_Clamp32(h - m[3])};
  RECTL second = {n[0], n[1], PDD_Clamp32(w - n[2]), PDD_Clamp32(h - n[3])};
  pPaper->rcPortrait = pPaper->rcLandscape = first;
  pPaper->rcPortrait2 = pPaper->rcLandscape2 = second;
}

int CustomPageSize(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR option = PDD_OptionText(pCtx);
  if (!option) return SYNTAX_ERROR();
  option = CleanupArgumentString(option, nullptr);
  LPSTR name, translation;
  TransString(option, &name, &translation);
  LONG limits[4];
  // The order is smallest width, smallest height, largest width, largest height. All four are read
  // before anything is stored, so an incomplete line keeps the earlier limits.
  if (PDD_IsEmpty(name) || !NextLengths(pCtx, limits, 4)) return SYNTAX_ERROR();
  tagPDDPAPER* paper = PDD_AddPaper(pCtx, name, translation);
  if (!paper) return MEMORY_ERROR();
  pCtx->pCustomPaper = paper;
  pCtx->lCustomMinWidth = limits[0];
  pCtx->lCustomMinHeight = limits[1];
  pCtx->lCustomMaxWidth = limits[2];
  pCtx->lCustomMaxHeight = limits[3];
  // A default size read before this line wins over the smallest size.
  const bool haveDefault = pCtx->lCustomDefWidth || pCtx->lCustomDefHeight;
  paper->lWidth = haveDefault ? pCtx->lCustomDefWidth : limits[0];
  paper->lHeight = haveDefault ? pCtx->lCustomDefHeight : limits[1];
  CalcCustomImageableArea(pCtx, paper);
  return 0;
}

int DefaultCustomPageSize(PPDDCONTEXT pCtx, LPSTR) {
  LONG size[2];
  // A CustomPageSize line has to come first, because the size is written to the custom paper as
  // well as to the context.
  if (!pCtx->pCustomPaper || !NextLengths(pCtx, size, 2)) return SYNTAX_ERROR();
  pCtx->lCustomDefWidth = size[0];
  pCtx->lCustomDefHeight = size[1];
  pCtx->pCustomPaper->lWidth = size[0];
  pCtx->pCustomPaper->lHeight = size[1];
  CalcCustomImageableArea(pCtx, pCtx->pCustomPaper);
  return 0;
}

int CustomPageMargins(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR rest = PDD_RestOfLine(pCtx, FALSE);
  if (!pCtx->pCustomPaper || !rest) return SYNTAX_ERROR();
  LONG v[8] = {};
  int count = ReadLengths(rest, v, 8);
  if (count != 4 && count < 8) return SYNTAX_ERROR();
  // Writes both sets each time, so a line with four margins clears a second set left by an earlier
  // line with eight.
  for (int i = 0; i < 4; i++) {
    pCtx->alCustomMargins[i] = v[i];
    pCtx->alCustomMargins2[i] = count >= 8 ? v[4 + i] : 0;
  }
  CalcCustomImageableArea(pCtx, pCtx->pCustomPaper);
  return 0;
}

int CustomPageAlias(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR text = PDD_RestTrimmed(pCtx);
  if (!text) return SYNTAX_ERROR();
  // Looks the paper up without adding it, so the alias can only name a paper that is already in
  // the list.
  tagPDDPAPER* paper = FindPaperEntry(pCtx, text, nullptr);
  if (!paper) return SYNTAX_ERROR();
  pCtx->pCustomPaperAlias = paper;
  return 0;
}

int PagePixels(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR option = PDD_OptionText(pCtx);
  if (!option) return SYNTAX_ERROR();
  int orient = 0;
  tagPDDPAPER* paper = FindPaperEntry(pCtx, option, &orient);
  // Separate statements fix the order in which the words are taken: resolution, width, height.
  LPSTR resolution = PDD_FirstWord(pCtx);
  LPSTR width = PDD_FirstWord(pCtx);
  LPSTR height = PDD_FirstWord(pCtx);
  if (!paper || !resolution || !width || !height) return SYNTAX_ERROR();
  // Paper and resolution are only looked up here, never appended, so their own lines must come
  // before this one.
  tagPDDITEM* res = FindResEntry(pCtx, resolution);
  LONG w, h;
  if (!res || !PDD_ReadDigits(width, &w) || !PDD_ReadDigits(height, &h)) return SYNTAX_ERROR();
  // No suffix: both orientations (landscape swapped); "port" or "land": that one.
  if (!AddPagePixels(pCtx, res, paper, orient, w, h)) return MEMORY_ERROR();
  return 0;
}

// ---- Trays, bins and media ----

namespace {

// "DefaultInputSlot:" and its kin: the named option becomes the list's
// default; "unknown" changes nothing.
int DefaultOption(PPDDCONTEXT pCtx, tagPDDITEM** list, DWORD* count, tagPDDITEM** def) {
  LPSTR translation;
  LPSTR name = DefaultWord(pCtx, &translation);
  if (!name) return SYNTAX_ERROR();
  if (IsUnknown(name)) return 0;
  tagPDDITEM* e = PDD_AddListEntry(name, translation, list, count);
  if (!e) return MEMORY_ERROR();
  *def = e;
  return 0;
}

// "PageStackOrder" and "StapleDirection": the bin is found or appended
// first, then its flag word gets `bit` when the word is `setWord`.
int BinFlag(PPDDCONTEXT pCtx, const char* const* legal, const char* setWord, DWORD bit, DWORD* deviceBit) {
  LPSTR option = PDD_OptionText(pCtx);
  if (!option) return SYNTAX_ERROR();
  option = StripLeadingSpaces(option);
  LPSTR name, translation;
  TransString(option, &name, &translation);
  if (PDD_IsEmpty(name)) return SYNTAX_ERROR();
  tagPDDITEM* bin = PDD_AddListEntry(name, translation, &pCtx->pOutputBinList, &pCtx->nOutputBinCount);
  if (!bin) return MEMORY_ERROR();
  // The argument is checked after the bin was added, so a line with a bad word can still leave a
  // new bin behind, but without a changed flag.
  LPSTR word = PDD_FirstWord(pCtx);
  if (!word || !IsLegalValue(word, legal, 2)) return SYNTAX_ERROR();
  // The flag word is created once per bin and shared by both keywords. Creating it again would
  // lose the bit that the other keyword had set.
  if (!bin->pExtra) {
    bin->pExtra = PDD_AllocBlock(sizeof(DWORD));
    if (!bin->pExtra) return MEMORY_ERROR();
  }
  // The bit is only ever added: "Normal" or "FromTop" after the opposite word does not remove it.
  if (PDD_EqualNoCase(word, setWord)) *static_cast<DWORD*>(bin->pExtra) |= bit;
  if (deviceBit) pCtx->dwFlags |= *deviceBit;
  return 0;
}

}  // namespace

int InputSlot(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  if (!name) return SYNTAX_ERROR();
  LPSTR value = PDD_FirstWord(pCtx);  // a tray may go without a value
  tagPDDITEM* tray = PDD_AddListEntry(name, translation, &pCtx->pTrayList, &pCtx->nTrayCount);
  if (!tray) return MEMORY_ERROR();
  if (value) txtcpy(&tray->Value, value);
  return 0;
}

int DefaultInputSlot(PPDDCONTEXT pCtx, LPSTR) {
  return DefaultOption(pCtx, &pCtx->pTrayList, &pCtx->nTrayCount, &pCtx->pDefaultTray);
}

int OutputBin(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  LPSTR value = PDD_FirstWord(pCtx);
  if (!name || !value) return SYNTAX_ERROR();
  tagPDDITEM* bin = PDD_AddListEntry(name, translation, &pCtx->pOutputBinList, &pCtx->nOutputBinCount);
  if (!bin) return MEMORY_ERROR();
  txtcpy(&bin->Value, value);
  return 0;
}

int DefaultOutputBin(PPDDCONTEXT pCtx, LPSTR) {
  return DefaultOption(pCtx, &pCtx->pOutputBinList, &pCtx->nOutputBinCount, &pCtx->pDefaultOutputBin);
}

int PageStackOrder(PPDDCONTEXT pCtx, LPSTR) {
  return BinFlag(pCtx, LegalPageStacking, "Reverse", PDD_BIN_REVERSE, nullptr);
}

int StapleDirection(PPDDCONTEXT pCtx, LPSTR) {
  // Passed for both directions, so any valid StapleDirection line also marks the device as having
  // a stapler.
  DWORD stapler = PDDF_STAPLER;
  return BinFlag(pCtx, LegalStapleDirection, "FromBottom", PDD_BIN_STAPLE_BOTTOM, &stapler);
}

int MediaType(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  // The first word after the colon is passed over; the value is the text
  // after it up to the next double quote.
  if (!name || !PDD_FirstWord(pCtx)) return SYNTAX_ERROR();
  // Reads on from where PDD_FirstWord stopped. Quotes and blanks before the value are skipped, so
  // a quoted value keeps its inner blanks, and a line with nothing further stores an empty value.
  LPSTR value = pCtx->pszTokenPos;
  while (*value == '"' || *value == ' ' || *value == '\t') value++;
  value[std::strcspn(value, "\"\r\n")] = 0;
  pCtx->pszTokenPos = value + std::strlen(value);
  tagPDDITEM* medium = PDD_AddListEntry(name, translation, &pCtx->pMediaList, &pCtx->nMediaCount);
  if (!medium) return MEMORY_ERROR();
  txtcpy(&medium->Value, value);
  return 0;
}

int DefaultMediaType(PPDDCONTEXT pCtx, LPSTR) {
  return DefaultOption(pCtx, &pCtx->pMediaList, &pCtx->nMediaCount, &pCtx->pDefaultMedia);
}

// ---- Resolutions ----

int Resolution(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  // Checked before the entry is made, so a name without usable dots per inch never reaches the
  // list from here.
  if (!name || !ValidResolutionName(name)) return SYNTAX_ERROR();
  LPSTR value = PDD_QuotedText(pCtx);  // optional
  tagPDDITEM* res = PDD_AddResEntry(pCtx, name, translation);
  if (!res) return MEMORY_ERROR();
  if (value) txtcpy(&res->Value, value);
  return 0;
}

int DefaultResolution(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR translation;
  LPSTR name = DefaultWord(pCtx, &translation);
  if (!name) return SYNTAX_ERROR();
  // Has to come before the name check, since "unknown" is a permitted default and not meant as a
  // resolution.
  if (IsUnknown(name)) return 0;
  if (!ValidResolutionName(name)) return SYNTAX_ERROR();
  tagPDDITEM* res = PDD_AddResEntry(pCtx, name, translation);
  if (!res) return MEMORY_ERROR();
  pCtx->pDefaultResolution = res;
  return 0;
}

// ---- Font mappings and download methods ----

namespace {

// The cleaned rest of the line is an option of a fixed vocabulary: found or
// appended first, then checked (an illegal entry stays in the list).
int VocabularyOption(PPDDCONTEXT pCtx, tagPDDITEM** list, DWORD* count, const char* const* legal, int legalCount,
                     tagPDDITEM** def) {
  LPSTR option = PDD_RestOfLine(pCtx, TRUE);
  if (!option) return SYNTAX_ERROR();
  LPSTR name, translation;
  TransString(option, &name, &translation);
  if (PDD_IsEmpty(name)) return SYNTAX_ERROR();
  tagPDDITEM* e = PDD_AddListEntry(name, translation, list, count);
  if (!e) return MEMORY_ERROR();
  // The check looks at the stored name. Only after it passes is the default set, so an illegal
  // word cannot become the default even though its entry remains.
  if (!IsLegalValue(e->Name.szText, legal, legalCount)) return SYNTAX_ERROR();
  if (def) *def = e;
  return 0;
}

}  // namespace

// Passes no default pointer, so the line only adds to the list; DefaultFontMapping runs the same
// checks and also sets the default.
int FontMapping(PPDDCONTEXT pCtx, LPSTR) {
  return VocabularyOption(pCtx, &pCtx->pFontMappingList, &pCtx->nFontMappingCount, LegalFontMappings, 6, nullptr);
}

int DefaultFontMapping(PPDDCONTEXT pCtx, LPSTR) {
  return VocabularyOption(pCtx, &pCtx->pFontMappingList, &pCtx->nFontMappingCount, LegalFontMappings, 6,
                          &pCtx->pDefaultFontMapping);
}

int DownloadMethod(PPDDCONTEXT pCtx, LPSTR) {
  return VocabularyOption(pCtx, &pCtx->pDownloadMethodList, &pCtx->nDownloadMethodCount, LegalDownloadMethods, 2,
                          nullptr);
}

int DefaultDownloadMethod(PPDDCONTEXT pCtx, LPSTR) {
  return VocabularyOption(pCtx, &pCtx->pDownloadMethodList, &pCtx->nDownloadMethodCount, LegalDownloadMethods, 2,
                          &pCtx->pDefaultDownloadMethod);
}

// ---- Printer halftones, colour maps and colour spaces ----

namespace {

// An option line whose value is the rest of the line.
int ValueOption(PPDDCONTEXT pCtx, tagPDDITEM** list, DWORD* count) {
  // Name and value are both required, so a line lacking either adds no entry. A repeated option
  // overwrites the value of the entry that is found.
  LPSTR translation;
  LPSTR name = OptionName(pCtx, &translation);
  LPSTR value = PDD_RestOfLine(pCtx, TRUE);
  if (!name || !value) return SYNTAX_ERROR();
  tagPDDITEM* e = PDD_AddListEntry(name, translation, list, count);
  if (!e) return MEMORY_ERROR();
  txtcpy(&e->Value, value);
  return 0;
}

// "DefaultColorMap:" and "DefaultColorSpace:": the cleaned rest of the line
// is an option, found or appended, that becomes the default.
int DefaultCleanOption(PPDDCONTEXT pCtx, tagPDDITEM** list, DWORD* count, tagPDDITEM** def) {
  // Unlike DefaultOption, this takes the whole rest of the line and gives "unknown" no special
  // treatment: it would be added like any other name.
  LPSTR option = PDD_RestOfLine(pCtx, TRUE);
  if (!option) return SYNTAX_ERROR();
  LPSTR name, translation;
  TransString(option, &name, &translation);
  if (PDD_IsEmpty(name)) return SYNTAX_ERROR();
  tagPDDITEM* e = PDD_AddListEntry(name, translation, list, count);
  if (!e) return MEMORY_ERROR();
  *def = e;
  return 0;
}

}  // namespace

int PrinterDither(PPDDCONTEXT pCtx, LPSTR) {
  return ValueOption(pCtx, &pCtx->pPrinterDitherList, &pCtx->nPrinterDitherCount);
}

int DefaultPrinterDither(PPDDCONTEXT pCtx, LPSTR) {
  // Same course as DefaultCleanOption, but the text comes from PDD_RestTrimmed instead of the
  // cleaned rest of the line.
  LPSTR text = PDD_RestTrimmed(pCtx);
  if (!text) return SYNTAX_ERROR();
  LPSTR name, translation;
  TransString(text, &name, &translation);
  if (PDD_IsEmpty(name)) return SYNTAX_ERROR();
  tagPDDITEM* e = PDD_AddListEntry(name, translation, &pCtx->pPrinterDitherList, &pCtx->nPrinterDitherCount);
  if (!e) return MEMORY_ERROR();
  pCtx->pDefaultPrinterDither = e;
  return 0;
}

int ColorMap(PPDDCONTEXT pCtx, LPSTR) {
  return ValueOption(pCtx, &pCtx->pColorMapList, &pCtx->nColorMapCount);
}

int DefaultColorMap(PPDDCONTEXT pCtx, LPSTR) {
  return DefaultCleanOption(pCtx, &pCtx->pColorMapList, &pCtx->nColorMapCount, &pCtx->pDefaultColorMap);
}

int GrayscaleMap(PPDDCONTEXT pCtx, LPSTR) {
  LPSTR option = PDD_RestOfLine(pCtx, TRUE);
  if (!option) return SYNTAX_ERROR();
  LPSTR name, translation;
  TransString(option, &name, &translation);
  // Marks an existing colour map and adds none, so the ColorMap line must come before this one.
  tagPDDITEM* map = FindListEntry(pCtx->pColorMapList, name);
  if (!map) return SYNTAX_ERROR();
  // The mark is a WORD in the entry's extra block, created on first use. A repeated line finds the
  // block and writes the same 1 again.
  if (!map->pExtra) {
    map->pExtra = PDD_AllocBlock(sizeof(WORD));
    if (!map->pExtra) return MEMORY_ERROR();
  }
  *static_cast<WORD*>(map->pExtra) = 1;
  return 0;
}

int ColorSpace(PPDDCONTEXT pCtx, LPSTR) {
  return ValueOption(pCtx, &pCtx->pColorSpaceList, &pCtx->nColorSpaceCount);
}

int DefaultColorSpace(PPDDCONTEXT pCtx, LPSTR) {
  return DefaultCleanOption(pCtx, &pCtx->pColorSpaceList, &pCtx->nColorSpaceCount, &pCtx->pDefaultColorSpace);
}

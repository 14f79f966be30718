// The TextOut slot of the drawing-function table: font choice by the
// devmode's font mapping, the font selection in the printer, and the glyph
// codes with spacing arrays that put every glyph where the engine placed
// it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "color_correct_internal.h"
#include "draw/paths.h"
#include "gs_setters_internal.h"
#include "gstate_internal.h"
#include "locked_block_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "raster_internal.h"
#include "render/drvfuncs.h"
#include "render/printer_data.h"
#include "render/pxl_operators.h"
#include "settings/devmode.h"
#include "text_output_internal.h"

namespace {

// Runs of at most this many glyphs use spacing arrays on the stack.
constexpr DWORD kStaticSpacing = 256;
constexpr BYTE kObjectTypeText = 0;
// The ternary raster operation that ORs source and pattern.
constexpr ULONG kRopSourceCopyOrPattern = 0xFC;
constexpr FLOAT kBoldValue = 0.015f;
constexpr FLOAT kItalicShear = 0.316f;
// Leaves one byte of the face field for the terminator.
constexpr size_t kFaceChars = sizeof(NTFontInfo::szFace) - 1;

// The UTF-16 values of Windows-1252 codes 0x80..0x9F; the five positions
// the code page leaves undefined hold their own code.
constexpr WCHAR MyCodeTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The glyph position last used for spacing, in the record's text span.
struct TextSpace {
  LONG xLast;
  LONG yLast;
};
// The struct is laid over the raw bytes of abTextState, so a field added to it must still fit
// there.
static_assert(sizeof(TextSpace) <= sizeof(PDEV::abTextState));

TextSpace& Space(PDEV* pdev) {
  return *reinterpret_cast<TextSpace*>(pdev->abTextState);
}

// Folds only A to Z; accented letters have to match exactly.
WCHAR Fold(WCHAR c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

size_t Length16(LPCWSTR s) {
  size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

// Equal without case (ASCII letters), both non-empty.
bool SameName(LPCWSTR a, LPCWSTR b) {
  // An empty name matches nothing, not even another empty name, so fonts without a family name are
  // not paired with each other.
  if (!a || !b || !*a || !*b) return false;
  for (; *a && *b; ++a, ++b) {
    if (Fold(*a) != Fold(*b)) return false;
  }
  return *a == *b;
}

bool SameNameAscii(LPCWSTR a, const char* b) {
  if (!a) return false;
  for (; *a && *b; ++a, ++b) {
    if (Fold(*a) != Fold(static_cast<WCHAR>(static_cast<BYTE>(*b)))) return false;
  }
  return *a == 0 && *b == 0;
}

// Offsets count from the start of the metrics block. A zero, negative or too large offset gives an
// empty string and not null, so callers can compare or copy the result without a test. Only the
// start of the name is checked against the block size.
LPCWSTR NameAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  if (!ifi || offset <= 0 || static_cast<ULONG>(offset) >= ifi->cjThis) return u"";
  return reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE*>(ifi) + offset);
}

LPCWSTR FamilyOf(const IFIMETRICS* ifi) {
  return NameAt(ifi, ifi ? ifi->dpwszFamilyName : 0);
}

// A UTF-16 name as ANSI into `out` (`size` bytes), at most `chars`
// characters, always terminated.
void ToAnsi(LPCWSTR name, char* out, size_t size, size_t chars) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (!name) return;
  // The shortest of the name, the caller's limit and the buffer decides, so a long name is cut and
  // not refused.
  const size_t n = std::min({Length16(name), chars, size - 1});
  // One byte per character in the ANSI code page.
  const int got =
      WideCharToMultiByte(CP_ACP, 0, name, static_cast<int>(n), out, static_cast<int>(size - 1), nullptr, nullptr);
  // A failed conversion returns 0 and leaves an empty string.
  out[got > 0 ? std::min<size_t>(static_cast<size_t>(got), size - 1) : 0] = 0;
}

bool Variable(const IFIMETRICS* ifi) {
  return (ifi->jWinPitchAndFamily & 0x03) == 2;
}

// Each difference is a bit and the larger bit is the worse mismatch, so a lower score is a better
// match. A different character set, 0x8000, outweighs all the smaller bits together. The family
// class counts only when both fonts state one.
DWORD ScoreBasics(const IFIMETRICS* dev, const IFIMETRICS* tt) {
  DWORD score = 0;
  if (dev->jWinCharSet != tt->jWinCharSet) score |= 0x8000;
  if (Variable(dev) != Variable(tt)) score |= 0x2000;
  const BYTE df = dev->jWinPitchAndFamily & 0xF0;
  const BYTE tf = tt->jWinPitchAndFamily & 0xF0;
  if (df && tf && df != tf) score |= 0x1000;
  return score;
}

// `bit` when both values are set and differ.
DWORD Differ(LONG a, LONG b, DWORD bit) {
  // A zero metric means the font gives no value, so it is not held against it.
  return (a && b && a != b) ? bit : 0;
}

LONG DeviceYRes(const PDEV* pdev) {
  return pdev->pdm ? pdev->pdm->dmPublic.dmYResolution : 0;
}

// Sizes are hundredths of a point and an inch has 7200 of them: 1200, which is 12 points, at 600
// dpi gives 100 device units. The product is taken in double so that it cannot overflow a LONG.
FLOAT CharSize(const PDEV* pdev, LONG size) {
  return static_cast<FLOAT>(size * static_cast<double>(DeviceYRes(pdev)) / 7200.0);
}

// The bounded length holds even when the name fills its whole field.
DWORD SoftFontNameLength(const PDEV* pdev) {
  return static_cast<DWORD>(strnlen(pdev->szSoftFontName, kPxlFontNameLength));
}

// No real font, symbol set or size compares equal to -1, so the next device text has to select its
// font again.
void ForgetDeviceFont(FontSelectState* fs) {
  fs->lDevFont = -1;
  fs->lDevSymSet = -1;
  fs->lDevSize = -1;
}

bool SubPagesRotated(const PDEV* pdev) {
  return gs::NupActive(pdev) && pdev->Layout.lRotation != 0;
}

using draw_internal::AllocLocked;
using draw_internal::FreeLocked;

}  // namespace

// ---------------------------------------------------------------------------
// Font choice

DWORD PCLCompDeviceToTT(const Ntm* ntm, const IFIMETRICS* tt, LPCWSTR family, DWORD best) {
  // Here a different family name is only a penalty, so some font can win even when no name
  // matches. Bits are only ever added, so a basic score already above the best cannot recover and
  // is returned early.
  const IFIMETRICS* dev = ntm->pIfi;
  DWORD score = ScoreBasics(dev, tt);
  if (score > best) return score;
  if (!SameName(FamilyOf(dev), family)) score |= 0x4000;
  score |= Differ(dev->usWinWeight, tt->usWinWeight, 0x0800);
  score |= Differ(dev->lItalicAngle, tt->lItalicAngle, 0x0200);
  score |= Differ(dev->fwdAveCharWidth, tt->fwdAveCharWidth, 0x0080);
  score |= Differ(dev->fwdMaxCharInc, tt->fwdMaxCharInc, 0x0040);
  score |= Differ(dev->fwdCapHeight, tt->fwdCapHeight, 0x0020);
  score |= Differ(dev->fwdXHeight, tt->fwdXHeight, 0x0010);
  return score;
}

DWORD PCLMatchDeviceToTT(const Ntm* ntm, const IFIMETRICS* tt, LPCWSTR family, DWORD best, DWORD codePage) {
  const IFIMETRICS* dev = ntm->pIfi;
  LPCWSTR devFamily = FamilyOf(dev);
  // Only a font of the same family name can win.  A font without a family
  // name matches none (it would otherwise pass the name test against every
  // device font and be replaced by whichever scores lowest).
  if (!SameName(devFamily, family)) return best;
  // Code page 42 is the symbol page, where only the two symbol families may stand in. Returning
  // the best score unchanged amounts to a refusal, because ChooseDeviceFont takes a font only when
  // its score is lower.
  if (codePage == 42) {
    if (!SameNameAscii(devFamily, "Symbol") && !SameNameAscii(devFamily, "Wingdings")) return best;
  } else if (codePage != 0 && codePage != 1252) {
    return best;
  }
  DWORD score = ScoreBasics(dev, tt);
  if (score > best) return score;
  score |= Differ(dev->fwdAveCharWidth, tt->fwdAveCharWidth, 0x0080);
  score |= Differ(dev->fwdMaxCharInc, tt->fwdMaxCharInc, 0x0040);
  // Compares the style flags themselves, while PCLCompDeviceToTT compares the italic angle. A bold
  // font against a regular one costs 0x0400 here, with a weight difference of 0x0800 on top.
  if ((dev->fsSelection ^ tt->fsSelection) & FM_SEL_ITALIC) score |= 0x0200;
  if ((dev->fsSelection ^ tt->fsSelection) & FM_SEL_BOLD) score |= 0x0400;
  score |= Differ(dev->usWinWeight, tt->usWinWeight, 0x0800);
  score |= Differ(dev->fwdCapHeight, tt->fwdCapHeight, 0x0020);
  score |= Differ(dev->fwdXHeight, tt->fwdXHeight, 0x0010);
  return score;
}

// Returns a device font number counted from 1, or 0 when the text should keep its own font.
DWORD ChooseDeviceFont(PDEV* pdev, const IFIMETRICS* tt, LPCWSTR family, DWORD codePage, DWORD mode, BOOL device,
                       FLONG sims) {
  if (!tt) return 0;
  const DWORD count = DeviceFontCount(pdev);
  if (mode == kMapForceROM || mode == kMapSuppress) {
    if (device) return 0;
    if (codePage != 0 && codePage != 42 && codePage != 1252) return 0;
    // With no device fonts nothing is substituted: the lowest-score rule
    // would otherwise name font 9, which then goes out as a soft font the
    // printer does not have.
    if (count == 0) return 0;
    DWORD best = 0xFFFFFFFF;
    // The forced mode has font 9 to fall back on when no slot yields a font. The matching mode
    // starts at 0, so it can end without a substitute.
    DWORD result = mode == kMapForceROM ? 9 : 0;
    for (DWORD n = 1; n <= count; ++n) {
      const Ntm* ntm = DeviceFont(pdev, n);
      if (!ntm) continue;
      const DWORD score = mode == kMapForceROM ? PCLCompDeviceToTT(ntm, tt, family, best)
                                               : PCLMatchDeviceToTT(ntm, tt, family, best, codePage);
      // The strict comparison lets the lowest font number win a tie.
      if (score < best) {
        best = score;
        result = n;
      }
    }
    return result;
  }
  if (mode == kMapUserSub) {
    if (codePage != 0 && codePage != 1252) return 0;
    DWORD size = 0;
    // The table is needed only for the lookup, which writes the device face into a local buffer;
    // it is then freed before either result is acted on.
    BYTE* table = CurrentTrueTypeSubstTable(pdev->hPrinter, &size);
    if (!table) return 0;
    WCHAR deviceFace[kTTSubstFaceChars + 1] = {};
    const BOOL found = FindTrueTypeSubst(table, size, family, deviceFace);
    FreeLocked(table);
    if (!found) return 0;
    // Italic counts 1 and bold 2, so bold italic is 3. A simulated style counts like a real one,
    // so a font the engine would embolden is given the bold device face.
    const int wanted = ((tt->fsSelection & FM_SEL_ITALIC) || (sims & FO_SIM_ITALIC) ? 1 : 0) +
                       2 * ((tt->fsSelection & FM_SEL_BOLD) || (sims & FO_SIM_BOLD) ? 1 : 0);
    DWORD remembered = 0;
    for (DWORD n = 1; n <= count; ++n) {
      const Ntm* ntm = DeviceFont(pdev, n);
      if (!ntm) continue;
      LPCWSTR devFamily = FamilyOf(ntm->pIfi);
      // This comparison is exact, with case, and the lengths are tested first so that a name that
      // merely begins the same does not match.
      if (Length16(devFamily) == Length16(deviceFace) &&
          std::memcmp(devFamily, deviceFace, Length16(deviceFace) * sizeof(WCHAR)) == 0) {
        const USHORT fs = ntm->pIfi->fsSelection;
        const int style = (fs & FM_SEL_ITALIC ? 1 : 0) + 2 * (fs & FM_SEL_BOLD ? 1 : 0);
        if (style == wanted) return n;
        // Keeps the first face of the family in case the wanted style does not exist.
        if (!remembered) remembered = n;
      } else if (remembered) {
        // The search ends at the first other family after a match, which requires the faces of one
        // family to be listed next to each other. Empty slots were skipped above and do not end
        // it.
        return remembered;
      }
    }
    return remembered;
  }
  return 0;
}

// The family name is written to szFace whether or not a substitute is found. PDLTextOut replaces
// it with the face name when the font stays as it is.
DWORD SubstituteIFace(PDEV* pdev, FONTOBJ* pfo, STROBJ* pstro, DWORD mode, NTFontInfo* info) {
  const DWORD codePage = STROBJ_dwGetCodePage(pstro);
  IFIMETRICS* tt = FONTOBJ_pifi(pfo);
  if (!tt) return 0;
  LPCWSTR family = FamilyOf(tt);
  ToAnsi(family, info->szFace, sizeof info->szFace, kFaceChars);
  return ChooseDeviceFont(pdev, tt, family, codePage, mode, (pfo->flFontType & FO_TYPE_DEVICE) != 0, pfo->flFontType);
}

// Looks for a soft font that stands in for the call's font, and rewrites the font description when
// there is one. Returns 1 on a match; on 0 only szFace has been touched.
DWORD DownloadedIFace(PDEV* pdev, FONTOBJ* pfo, const BYTE* table, NTFontInfo* info, DWORD tableSize) {
  IFIMETRICS* tt = FONTOBJ_pifi(pfo);
  if (!tt || !table) return 0;
  LPCWSTR family = FamilyOf(tt);
  ToAnsi(family, info->szFace, sizeof info->szFace, kFaceChars);
  const bool italic =
      (tt->fsSelection & FM_SEL_ITALIC) || (!(pfo->flFontType & FO_TYPE_DEVICE) && (pfo->flFontType & FO_SIM_ITALIC));
  const bool bold =
      (tt->fsSelection & FM_SEL_BOLD) || (!(pfo->flFontType & FO_TYPE_DEVICE) && (pfo->flFontType & FO_SIM_BOLD));
  // The lookup takes one bit per style: 1 plain, 2 italic, 4 bold, 8 both.
  const DWORD mask = italic && bold ? 8 : bold ? 4 : italic ? 2 : 1;
  LPWSTR found = FindDLFont(table, 3, family, mask, tableSize);
  if (!found) return 0;
  info->dwType = FO_TYPE_DEVICE;
  // Any number above the device font count sends PCLIdentifyFont down its soft font branch, so
  // this must stay larger than the count.
  info->dwFontNum = DeviceFontCount(pdev) + 2;
  // Replaces the simulation flags by the style bit. These small values do not overlap FO_SIM_BOLD
  // or FO_SIM_ITALIC, so OutLineCharFeature adds no artificial weight or slant to a face that
  // already has the style.
  info->dwSims = mask;
  info->dwUniq = static_cast<DWORD>(pfo->iTTUniq ? pfo->iTTUniq : pfo->iFace);
  // The found name is bounded by its block; the face field takes at most
  // 33 characters of it.
  WCHAR bounded[kDLFontNameBytes / sizeof(WCHAR)] = {};
  // Copies one character less than the buffer holds, so the zero from its initialization remains
  // as the terminator.
  std::memcpy(bounded, found, sizeof bounded - sizeof(WCHAR));
  ToAnsi(bounded, info->szFace, sizeof info->szFace, kFaceChars);
  FreeLocked(found);
  return 1;
}

// ---------------------------------------------------------------------------
// Font selection

DWORD PCLGetSymbolSet(DWORD n, DWORD* number, char* letter) {
  DWORD num = 19;
  char let = 'U';
  if (n == 40 || n == 75)
    let = 'M';
  else if (n == 45)
    num = 579, let = 'L';
  else if (n == 76)
    num = 14, let = 'L';
  if (number) *number = num;
  if (letter) *letter = let;
  // Number times 32 plus the letter's place in the alphabet: 19U gives 608 + 21 = 629, and 579L
  // gives 18528 + 12 = 18540.
  return num * 32 + static_cast<DWORD>(let) - 64;
}

BOOL PCLSetDeviceFont(PDEV* pdev, LONG size, DWORD n, const Ntm* ntm) {
  // Font numbers start at 1 and index the name table at n - 1, so zero and anything above either
  // limit is refused before the lookup.
  if (!ntm || n == 0 || n > pdev->cROMFonts || n > kMaxDeviceFonts) return FALSE;
  const DWORD symbolSet = PCLGetSymbolSet(n, nullptr, nullptr);
  return PCLSetFont(gs::Xl(pdev), reinterpret_cast<const BYTE*>(pcl6fttab[n - 1]), kPxlFontNameLength,
                    CharSize(pdev, size), symbolSet);
}

// After this call nothing counts as selected, so the next text sends its font again even if it is
// the same one as before.
void TextPageReset(PDEV* pdev) {
  FontSelectState* fs = FontSelect(pdev);
  fs->lSelected = -1;
  ForgetDeviceFont(fs);
}

// Sends a horizontal vector through the font's transform and measures where it points, in whole
// degrees counterclockwise. Without a transform, or when it fails, the text counts as horizontal.
LONG GetCharOrient(PDEV*, FONTOBJ* pfo) {
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  POINTL p{1000, 0};
  if (!pxo || !XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, &p, &p)) return 0;
  const double x = p.x;
  // Device y grows downward, so it is negated to make upward angles positive: a vector mapped to
  // (0, -1000) is 90 degrees.
  const double y = -static_cast<double>(p.y);
  if (y == 0) return x >= 1 ? 0 : (x < 0 ? 180 : 0);
  // Vertical text is settled here because the division below needs a nonzero x.
  if (x == 0) return y >= 1 ? 90 : 270;
  constexpr double kPi = 3.1415927;
  // The arctangent covers only the right half plane, so the other quadrants are corrected: (-500,
  // 500) gives -45 + 180 = 135 and (500, -500) gives -45 + 360 = 315.
  double a = std::atan(y / x) * 180.0 / kPi;
  if (x < 0)
    a += 180;
  else if (y < 0)
    a += 360;
  return static_cast<LONG>(a + 0.5);
}

namespace {

// Copies the type as it stands after font substitution, so it has to run once that is settled.
// Sizes arrive in hundredths of a point: 1250 is stored as 12 in wPoints and kept whole in dwSize.
void InitNTFontInfo(PDEV* pdev, FONTOBJ* pfo, const IFIMETRICS* tt, LONG size, NTFontInfo* info) {
  info->wType = static_cast<WORD>(info->dwType & 0xFFFF);
  info->wPoints = static_cast<WORD>(size / 100);
  info->bItalic = static_cast<BYTE>(tt->lItalicAngle & 0xFF);
  info->wWeight = tt->usWinWeight;
  info->bCharSet = tt->jWinCharSet;
  info->wPoints2 = info->wPoints;
  info->wAvgWidth = static_cast<WORD>(tt->fwdAveCharWidth);
  info->wMaxInc = static_cast<WORD>(tt->fwdMaxCharInc);
  info->dwTTUniq = static_cast<DWORD>(pfo->iTTUniq);
  info->dwSize = static_cast<DWORD>(size);
  info->bDLMethod = pdev->pdm->bTTDownloadMethod;
  info->pfo = pfo;
  info->pifi = const_cast<IFIMETRICS*>(tt);
}

// The job font of the call, or null; *selected when a device or resident
// soft font was selected; *bitmap set when an outline font fell back to
// bitmaps.
JobFontEntry* PCLIdentifyFont(PDEV* pdev, FONTOBJ* pfo, NTFontInfo* info, BOOL* selected, BOOL* bitmap) {
  *selected = FALSE;
  FontSelectState* fs = FontSelect(pdev);
  const DWORD count = DeviceFontCount(pdev);
  const LONG size = static_cast<LONG>(info->dwSize);
  if (info->dwType == FO_TYPE_DEVICE) {
    JobFontEntry* entry = nullptr;
    // Numbers above the count come from DownloadedIFace and mean a soft font; the others are the
    // printer's own.
    if (info->dwFontNum > count) {
      entry = InitTTSoftFont(pdev, info);
      if (!entry) return nullptr;
      // A PCL XL font name is 16 bytes: the writer's name field (17 with
      // its terminator) decides, and the record's longer buffer only ever
      // holds a name of that length, whatever DLFonts gave.
      const char* name = GetValidFontName(gs::Xl(pdev), info->szFace, entry->wId);
      std::memset(pdev->szSoftFontName, 0, sizeof pdev->szSoftFontName);
      std::memcpy(pdev->szSoftFontName, name, kPxlFontNameLength);
      PCLSetFont(gs::Xl(pdev), reinterpret_cast<const BYTE*>(pdev->szSoftFontName), kPxlFontNameLength,
                 CharSize(pdev, size), kSymbolSet19U);
      // The printer no longer has the cached device font selected.
      ForgetDeviceFont(fs);
    } else {
      const DWORD n = info->dwFontNum;
      const DWORD symbolSet = PCLGetSymbolSet(n, nullptr, nullptr);
      fs->lSymSet = static_cast<LONG>(symbolSet);
      fs->lFontHeight = size;
      // The selection is skipped only if font, symbol set and size all agree with the last one
      // sent and a device font is still selected. The remembered values change only after the font
      // has gone out, so a failed selection is not taken for a valid one later.
      const bool cached = fs->lSelected == 1 && fs->lDevFont == static_cast<LONG>(n) &&
                          fs->lDevSymSet == static_cast<LONG>(symbolSet) && fs->lDevSize == size;
      if (!cached) {
        if (!PCLSetDeviceFont(pdev, size, n, DeviceFont(pdev, n))) return nullptr;
        fs->lDevFont = static_cast<LONG>(n);
        fs->lDevSymSet = static_cast<LONG>(symbolSet);
        fs->lDevSize = size;
      }
    }
    fs->lSelected = 1;
    *selected = TRUE;
    fs->lJobFontId = -1;
    fs->lFontUniq = static_cast<LONG>(pfo->iUniq);
    // The entry is null for the printer's own fonts, which is why the caller has to look at the
    // selected flag before it treats null as failure.
    return entry;
  }
  // Outlines are sent only for TrueType faces that are not vertical, and only when the download
  // method allows it. Everything else goes to the bitmap route at the end.
  if (info->dwType == FO_TYPE_TRUETYPE && !(info->wFaceFlags & kNtfVerticalFace) && info->bDLMethod != 0) {
    // The call's own descriptor is the alternative: an outline entry whose
    // header failed lives on as a bitmap entry of it, and is found again.
    JobFontEntry* entry = InitTTOutlineFont(pdev, info, info);
    if (!entry) return nullptr;
    if (entry->dwType == kJobFontBitmap) {
      *bitmap = TRUE;
      return entry;
    }
    ULONG size_of_file = 0;
    entry->pvFile = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(pfo, &size_of_file));
    entry->cjFile = size_of_file;
    // The header goes out once per job font. The mark in the map is set only after the download
    // succeeded, and later calls just bring the glyph map up to date.
    if (!(entry->pMap && entry->pMap->dwOutlineHeader)) {
      DWORD dir = 0;
      if (entry->pvFile && DownloadTTOutlineFont(pdev, info, entry, &dir)) {
        if (entry->pMap) entry->pMap->dwOutlineHeader = 1;
        entry->dwDirOffset = dir;
      } else {
        // The entry is turned into a bitmap font under the same id, so that later calls find it by
        // the same description and take the bitmap branch above.
        const WORD id = entry->wId;
        InitializeJobFontStruct(pdev, info, entry, kJobFontBitmap, id);
        *bitmap = TRUE;
      }
    } else {
      TTF_BuildGlyphMap(pdev, entry, nullptr);
    }
    // Remembers the name under which this font is known to the printer; the copy may fill the
    // field, so the terminator is set separately.
    std::memcpy(entry->szCurName, pdev->szSoftFontName, std::min(sizeof entry->szCurName, sizeof pdev->szSoftFontName));
    entry->szCurName[sizeof entry->szCurName - 1] = 0;
    return entry;
  }
  if (info->dwType == FO_TYPE_TRUETYPE || info->dwType == FO_TYPE_RASTER) return InitTTBitmapFont(pdev, info);
  return nullptr;
}

// Sets printer state that outlasts the text, so each call needs a matching
// ResetOutLineCharFeature, as in DrawGlyphs. When sub-pages are rotated, the shear and the width
// scale move to the other axis, and the shear changes sign.
void OutLineCharFeature(PDEV* pdev, DWORD sims, LONG size) {
  PXLWRITER* xl = gs::Xl(pdev);
  FontSelectState* fs = FontSelect(pdev);
  const bool rotated = SubPagesRotated(pdev);
  PCLSetCharBoldValue(xl, (sims & FO_SIM_BOLD) ? kBoldValue : 0.0f);
  if (!(sims & FO_SIM_ITALIC))
    PCLSetCharShear(xl, 0, 0);
  else if (rotated)
    PCLSetCharShear(xl, 0, -kItalicShear);
  else
    PCLSetCharShear(xl, kItalicShear, 0);
  PCLSetCharAngle(xl, fs->lCharOrient);
  if (fs->lAnisotropic) {
    if (size != 0) {
      // Ratio of the em width to the size: 600 against 1200 narrows the characters to half. A zero
      // size is skipped to avoid the division.
      const FLOAT r = static_cast<FLOAT>(static_cast<double>(fs->lEmWidth) / size);
      if (rotated)
        PCLSetCharScale(xl, 1, r);
      else
        PCLSetCharScale(xl, r, 1);
    }
  } else {
    PCLSetCharScale(xl, 1, 1);
  }
}

void ResetOutLineCharFeature(PDEV* pdev) {
  PXLWRITER* xl = gs::Xl(pdev);
  PCLSetCharAngle(xl, 0);
  PCLSetCharScale(xl, 1, 1);
  PCLSetCharBoldValue(xl, 0);
  PCLSetCharShear(xl, 0, 0);
}

// A glyph's position (N-up scaled when the glyphs are bitmaps of a scaled
// sub-page).
POINTL Position(PDEV* pdev, const CharInfo& c, bool nup) {
  POINTL p = c.pgp->ptl;
  if (nup) {
    p.x = ScaleNupWd(pdev, p.x);
    p.y = ScaleNupHt(pdev, p.y);
  }
  return p;
}

// One piece of a run with its spacing arrays (`dx`, `dy` hold `count`
// entries each).
void OutputPiece(PDEV* pdev, JobFontEntry* entry, NTFontInfo* info, CharInfo* glyphs, DWORD count,
                 const TextCallState& call, STROBJ* pstro, LONG* dx, LONG* dy) {
  PXLWRITER* xl = gs::Xl(pdev);
  FontSelectState* fs = FontSelect(pdev);
  // Only bitmaps are scaled here. Outline text on a sub-page keeps its positions.
  const bool nup = gs::NupActive(pdev) && call.bitmap;
  const LONG orient = fs->lCharOrient;
  const bool alongX = orient == 0 || orient == 180;
  const bool alongY = orient == 90 || orient == 270;
  TextSpace& space = Space(pdev);
  for (DWORD i = 0; i < count; ++i) {
    LONG sx = 0, sy = 0;
    if (pstro->ulCharInc) {
      // With a fixed character increment the engine's advance is used for every glyph, the last
      // one included, and the positions are not compared.
      sx = sy = static_cast<LONG>(pstro->ulCharInc);
      if (nup) {
        sx = ScaleNupWd(pdev, sx);
        sy = ScaleNupHt(pdev, sy);
      }
    } else if (i + 1 < count) {
      // Both positions are scaled before they are subtracted, so rounding does not add up along
      // the line. Positions 100, 130, 170 give spacings of 30 and 40, and 0 for the last glyph.
      const POINTL a = Position(pdev, glyphs[i], nup);
      const POINTL b = Position(pdev, glyphs[i + 1], nup);
      sx = b.x - a.x;
      sy = b.y - a.y;
    }
    // Text along one axis keeps the spacing of that axis alone; at any other angle both arrays are
    // used.
    dx[i] = alongY ? 0 : sx;
    dy[i] = alongX ? 0 : sy;
  }
  const POINTL start = Position(pdev, glyphs[0], nup);
  const POINTL last = Position(pdev, glyphs[count - 1], nup);
  // Taken before any font segment goes out, from the last glyph's own position and not from the
  // summed spacing.
  space.xLast = last.x;
  space.yLast = last.y;
  LONG x = start.x, y = start.y;
  const bool downloaded = NtfDownloadsGlyphs(info) && info->dwType != FO_TYPE_DEVICE;
  std::vector<WORD> codes(count);
  for (DWORD i = 0; i < count; ++i) codes[i] = glyphs[i].wPrinterCode;
  DWORD k = 0;
  while (k < count) {
    gs::Flags(pdev) &= ~(kGsCursorX | kGsCursorY);
    PCLSetCursor(xl, x, y);
    // A device font covers all the glyphs in one pass. For a downloaded font the run ends at the
    // first glyph that does not fit the symbol set of the current one.
    DWORD end = count;
    if (downloaded && entry) {
      const DWORD key = PCL6_SelectSymbolSet(pdev, nullptr, entry, info, &glyphs[k]);
      end = k + 1;
      while (end < count && PCL6_CheckSymbolSet(pdev, nullptr, entry, info, &glyphs[end], key)) ++end;
      // The name as its header defined it ("OTT100", "BTT107"): the
      // printer tells fonts apart by every byte of the name.
      PCLSetFont(xl, reinterpret_cast<const BYTE*>(pdev->szSoftFontName), SoftFontNameLength(pdev),
                 CharSize(pdev, static_cast<LONG>(info->dwSize)), kSymbolSet19U);
      std::memset(fs->szLastFont, 0, sizeof fs->szLastFont);
      std::memcpy(fs->szLastFont, entry->szCurName, std::min(sizeof fs->szLastFont - 1, sizeof entry->szCurName));
      entry->dwSelectNeeded = 0;
      // A downloaded font has now replaced whatever device font was selected, so the remembered
      // one must not be found as cached by PCLIdentifyFont.
      fs->lSelected = 0;
      ForgetDeviceFont(fs);
    }
    const DWORD n = end - k;
    if (n == 1) {
      PCLText(xl, codes[k]);
    } else if (alongX) {
      PCLText_X(xl, &codes[k], n, &dx[k]);
    } else if (alongY) {
      PCLText_Y(xl, &codes[k], n, &dy[k]);
    } else {
      PCLText_XY(xl, &codes[k], n, &dx[k], &dy[k]);
    }
    for (DWORD i = k; i < end; ++i) {
      // Moves the cursor past the glyphs just sent. The last spacing of the segment is the gap to
      // the next one, so with a start at 100 and spacings of 30 and 40 the next segment begins at
      // 170.
      x += dx[i];
      y += dy[i];
    }
    k = end;
  }
}

void OutputString(PDEV* pdev, JobFontEntry* entry, NTFontInfo* info, CharInfo* glyphs, DWORD count,
                  const TextCallState& call, STROBJ* pstro) {
  // An empty run has no first or last glyph for OutputPiece to read.
  if (count == 0) return;
  LONG dx[kStaticSpacing];
  LONG dy[kStaticSpacing];
  if (count <= kStaticSpacing) {
    OutputPiece(pdev, entry, info, glyphs, count, call, pstro, dx, dy);
    return;
  }
  // One block holds both arrays, the x spacings in the first half and the y spacings in the
  // second.
  auto* pair = static_cast<LONG*>(AllocLocked(SIZE_T{count} * 2 * sizeof(LONG)));
  if (pair) {
    OutputPiece(pdev, entry, info, glyphs, count, call, pstro, pair, pair + count);
    FreeLocked(pair);
    return;
  }
  // Without room for the long arrays the glyphs go in pieces of the
  // static size, each placed at its own first glyph, rather than being cut
  // to the first piece.
  for (DWORD from = 0; from < count; from += kStaticSpacing)
    OutputPiece(pdev, entry, info, glyphs + from, std::min(kStaticSpacing, count - from), call, pstro, dx, dy);
}

// Settles the code that is sent for each glyph and ties it to its position, which OutputPiece
// reads through pgp. The position array must therefore stay valid until the run is out.
void GetAllCodeWidths(FONTOBJ* pfo, STROBJ* pstro, NTFontInfo* info, CharInfo* glyphs, DWORD count, GLYPHPOS* pgp) {
  const bool device = (pfo->flFontType & FO_TYPE_DEVICE) != 0;
  for (DWORD i = 0; i < count; ++i) {
    CharInfo& c = glyphs[i];
    if (device) {
      // For a device font the low byte of the glyph handle is the fallback when the character has
      // no code of its own.
      c.wPrinterCode = ValidateDeviceChar(pstro, c.wCode, static_cast<BYTE>(pgp[i].hg & 0xFF)) & 0xFF;
    } else if (info->dwType & FO_TYPE_DEVICE) {
      // A substituted font falls back to the low byte of the character code instead, because the
      // glyph handles belong to the replaced font.
      c.wPrinterCode = ValidateDeviceChar(pstro, c.wCode, static_cast<BYTE>(c.wPrinterCode & 0xFF)) & 0xFF;
    }
    c.pgp = &pgp[i];
  }
}

BOOL DrawGlyphs(PDEV* pdev, DWORD count, GLYPHPOS* pgp, FONTOBJ* pfo, STROBJ* pstro, const TextCallState& call,
                LPCWSTR text, JobFontEntry* entry, NTFontInfo* info) {
  if (count == 0) return TRUE;
  if (!pgp || !info) return FALSE;
  auto* glyphs = static_cast<CharInfo*>(AllocLocked(SIZE_T{count} * sizeof(CharInfo)));
  if (!glyphs) return FALSE;
  for (DWORD i = 0; i < count; ++i) {
    // Without the call's string the glyph handle stands for the code.
    const WORD code = text ? static_cast<WORD>(text[i]) : static_cast<WORD>(pgp[i].hg);
    glyphs[i].wCode = code;
    glyphs[i].wPrinterCode = code;
    glyphs[i].pCharMix = nullptr;
  }
  GetAllCodeWidths(pfo, pstro, info, glyphs, count, pgp);
  pdev->bPageState |= kPageDrawn;
  if (!call.bitmap) OutLineCharFeature(pdev, info->dwSims, static_cast<LONG>(info->dwSize));
  BOOL ok = TRUE;
  // Fonts of these two types need their glyphs in the printer first. A download step may cover
  // only part of the run, so each part is drawn before the next one is downloaded.
  if (info->dwType == FO_TYPE_RASTER || info->dwType == FO_TYPE_TRUETYPE) {
    if (!entry) {
      ok = FALSE;
    } else {
      InitializeBlockOfChars(pdev, entry, glyphs, count);
      DWORD done = 0;
      while (done < count) {
        const DWORD k = PDL_DownloadBlocksOfChars(pdev, entry, info, 0, glyphs + done, count - done);
        // A step that places no glyph cannot be repeated into success.
        if (k == 0) {
          ok = FALSE;
          break;
        }
        // Holds the step to the glyphs that remain, so the loop cannot run past the array.
        const DWORD n = std::min(k, count - done);
        OutputString(pdev, entry, info, glyphs + done, n, call, pstro);
        done += n;
      }
    }
  } else {
    OutputString(pdev, entry, info, glyphs, count, call, pstro);
  }
  // Tests the same condition as the setting above and also runs after a failed download, so the
  // character features do not leak into later text.
  if (!call.bitmap) ResetOutLineCharFeature(pdev);
  FreeLocked(glyphs);
  return ok;
}

}  // namespace

// Turns a character into its Windows-1252 code. U+0041 stays 0x41 and the bullet U+2022, entry 21
// of the table, becomes 0x95. Characters outside the page, and text in another code page, take the
// fallback.
WORD ValidateDeviceChar(STROBJ* pstro, WCHAR code, BYTE fallback) {
  const DWORD cp = STROBJ_dwGetCodePage(pstro);
  if (cp != 0 && cp != 1252) return fallback;
  if (code < 256 && !(code >= 0x80 && code <= 0x9F)) return code;
  for (WORD i = 0; i < 32; ++i) {
    if (MyCodeTable[i] == code) return static_cast<WORD>(0x80 + i);
  }
  return fallback;
}

// Settles the font first, then paints the background, selects the font, sets the text state and
// finally sends the glyphs. These steps share the font description and the record's font selection
// state, so their order matters.
BOOL PDLTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL*, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                BRUSHOBJ* pboOpaque, POINTL*, MIX, PDEV* pdev) {
  if (!pdev || !pstro || !pfo || !pdev->pdm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WriteGDIFuncName(pdev, "PDLTextOut");
  const DWORD count = DeviceFontCount(pdev);
  // Device fonts are numbered from 1, and the number is later used to look the font up.
  if ((pfo->flFontType & FO_TYPE_DEVICE) && (pfo->iFace == 0 || pfo->iFace > count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NTFontInfo info{};
  TextCallState call{};
  call.flAccel = pstro->flAccel;
  info.dwType = pfo->flFontType & 7;
  info.dwSims = pfo->flFontType & (FO_SIM_BOLD | FO_SIM_ITALIC);
  info.dwFontNum = pfo->iFace;
  info.dwUniq = pfo->iUniq;

  // Text given as glyph indexes carries no character codes that another font could use, so it is
  // not substituted.
  if (!(pstro->flAccel & (SO_DO_NOT_SUBSTITUTE_DEVICE_FONT | SO_GLYPHINDEX_TEXTOUT))) {
    const BYTE mapping = pdev->pdm->bFontMapping;
    // Suppress (4) gives no device fonts at all (the configuration counts
    // none), so its family-name rule finds nothing and every font is
    // downloaded; it is dispatched like the other modes all the same.
    if (mapping != kMapAutoMatchROM) {
      const DWORD n = SubstituteIFace(pdev, pfo, pstro, mapping, &info);
      if (n) {
        call.substituted = TRUE;
        info.dwFontNum = n;
        info.dwType = FO_TYPE_DEVICE;
      }
    } else {
      const DWORD n = SubstituteIFace(pdev, pfo, pstro, kMapSuppress, &info);
      if (n) {
        call.substituted = TRUE;
        info.dwFontNum = n;
        info.dwType = FO_TYPE_DEVICE;
      } else {
        // Reached when no built-in font carries the family name: the soft font table is tried
        // next, and if that fails too the font keeps its own type.
        DWORD size = 0;
        BYTE* table = CurrentDLFontTable(pdev->hPrinter, &size);
        if (table) {
          call.substituted = DownloadedIFace(pdev, pfo, table, &info, size);
          FreeLocked(table);
        }
      }
    }
  }

  LONG emHeight = 0;
  const LONG size = GetPointSize(pdev, pfo, &emHeight);
  if (size < 0 || emHeight == 0) return FALSE;
  info.dwSize = static_cast<DWORD>(size);

  // An iSolidColor of 0xFFFFFFFF marks a brush that is not solid; the text is then drawn with
  // color 0.
  const ULONG fore = pboFore && pboFore->iSolidColor != 0xFFFFFFFF ? pboFore->iSolidColor : 0;
  bDoHPGLClipObj(pdev, pco, nullptr, nullptr, TRUE);
  // The background goes out before the glyphs so that it does not cover them. It is handled as a
  // vector object, and the object type, operator and color for the text are set after it.
  if (prclOpaque) {
    DRVCC_SetObjectType(pdev, kObjectTypeVector);
    PCLSetNullPen(gs::Xl(pdev));
    PrepHPGLFill(pdev, (kRopSourceCopyOrPattern << 8) | kRopSourceCopyOrPattern, pboOpaque, FALSE);
    PCLRectangle(gs::Xl(pdev), prclOpaque->left, prclOpaque->top, prclOpaque->right, prclOpaque->bottom);
  }

  IFIMETRICS* tt = FONTOBJ_pifi(pfo);
  if (!tt) return FALSE;
  if (!call.substituted) ToAnsi(NameAt(tt, tt->dpwszFaceName), info.szFace, sizeof info.szFace, 32);
  // A leading @ is the Windows mark of a face for vertical writing; such a face is sent as
  // bitmaps.
  if (info.szFace[0] == '@') info.wFaceFlags |= kNtfVerticalFace;

  FontSelectState* fs = FontSelect(pdev);
  // Must be set before the glyphs go out: the character angle and the choice between x, y and
  // combined spacing both read it.
  fs->lCharOrient = GetCharOrient(pdev, pfo);
  InitNTFontInfo(pdev, pfo, tt, size, &info);
  BOOL selected = FALSE;
  BOOL fellBack = FALSE;
  JobFontEntry* entry = PCLIdentifyFont(pdev, pfo, &info, &selected, &fellBack);
  if (!selected && !entry) return FALSE;

  const DWORD type = info.dwType;
  // Tells the later steps that the glyphs are images of a fixed size. They then get no bold,
  // shear, angle or scale settings, and their positions are scaled here on N-up pages.
  call.bitmap =
      ((type & FO_TYPE_TRUETYPE) && ((info.wFaceFlags & kNtfVerticalFace) || pdev->pdm->bTTDownloadMethod == 0)) ||
      (type & 5) == FO_TYPE_RASTER || fellBack;

  DRVCC_SetObjectType(pdev, kObjectTypeText);
  SetLogicalOperator(pdev, kRopSourceCopyOrPattern, FALSE);
  SetPDLTransparency(pdev, 1, 0);
  SetPDLForeColor(pdev, fore);

  const bool nupBitmaps = gs::NupActive(pdev) && call.bitmap;
  LONG sx = 0, sy = 0, base = 0;
  // Bitmaps and their positions are already scaled to the sub-page, so the page scale is undone
  // around them. A sub-page scale of 1 to 2 is answered by a factor of 2. Values that are not
  // positive are replaced by 1, which makes the scaling neutral.
  if (nupBitmaps) {
    gs::SubPageScale(pdev, &sx, &sy, &base);
    if (sx <= 0 || sy <= 0 || base <= 0) {
      sx = sy = base = 1;
    }
    PCLSetPageScale(gs::Xl(pdev), FLOAT(base) / FLOAT(sx), FLOAT(base) / FLOAT(sy));
    PCLSetPageScale(gs::Xl(pdev), 1.0f, 1.0f);
  }

  BOOL ok = TRUE;
  // Without a ready position array the engine hands out the glyphs in batches.
  if (!pstro->pgp) {
    STROBJ_vEnumStart(pstro);
    LPCWSTR text = pstro->pwszOrg;
    BOOL more = TRUE;
    while (more) {
      ULONG batch = 0;
      GLYPHPOS* pgp = nullptr;
      more = STROBJ_bEnum(pstro, &batch, &pgp);
      // Ends the loop on an empty last batch; an empty batch with more to come is passed on and
      // draws nothing.
      if (batch == 0 && !more) break;
      if (!DrawGlyphs(pdev, batch, pgp, pfo, pstro, call, text, entry, &info)) {
        ok = FALSE;
        break;
      }
      // The engine's batches follow each other in the string, so the text pointer has to advance
      // with them or the next glyphs would get the wrong codes.
      if (text) text += batch;
    }
  } else {
    ok = DrawGlyphs(pdev, pstro->cGlyphs, pstro->pgp, pfo, pstro, call, pstro->pwszOrg, entry, &info);
  }

  // Multiplies the sub-page scale back in, also when a batch has failed, so that later drawing on
  // the page has its proper size.
  if (nupBitmaps) PCLSetPageScale(gs::Xl(pdev), FLOAT(sx) / FLOAT(base), FLOAT(sy) / FLOAT(base));
  return ok;
}

// The printer's resident fonts: their records over the font-metric
// resources compiled into the library, the IFIMETRICS the engine is given,
// the engine's font queries, the shared glyph set, and the metric helpers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "device_fonts_internal.h"
#include "draw/gfx_drawing.h"
#include "font_download_internal.h"
#include "locked_block_internal.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "settings/devmode.h"

namespace {

#include "resources/device_font_pfm.inc"

}  // namespace

// Turns the printer's font-metric resources into Ntm records and answers the engine's font
// questions from them. GetFont finds a resource by font number, PfmUsable checks its layout, and
// PCLBuildNtmFromPfm makes a record that points into the resource bytes and owns the IFIMETRICS
// built by PCLFillIfimetrics. The PDL queries reach a record through DeviceFont and scale its font
// units with the font object's transform, mostly to 28.4. The fonts share one glyph set, which
// ComputePCLGlyphSet has to create before PDLQueryFontTree can return it.
ORQ_REGISTER_RESOURCES(kDeviceFontResources);

namespace {

FD_GLYPHSET* gpGlyphSet = nullptr;

// Reads byte by byte, so odd offsets such as 83 and 91 work and the host's byte order does not
// matter: 0x90, 0x01 gives 400.
WORD Word(const BYTE* p) {
  return static_cast<WORD>(p[0] | (p[1] << 8));
}
DWORD Dword(const BYTE* p) {
  return DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
}

using draw_internal::AllocLocked;
using draw_internal::FreeLocked;

// Rounds a 28.4 value to whole pixels.
LONG RoundFix(int64_t v) {
  // The result stays in 28.4, as a multiple of 16. Halves go up: 23 becomes 16, 24 becomes 32 and
  // -24 becomes -16.
  return static_cast<LONG>((v + 8) & ~int64_t{15});
}

// A font-units vector through the font's transform, in 28.4 (fix) or pixels.
bool Apply(XFORMOBJ* pxo, LONG x, LONG y, bool fix, POINTL* out) {
  POINTL in{x, y};
  return XFORMOBJ_bApplyXform(pxo, fix ? XF_LTOFX : XF_LTOL, 1, &in, out) != FALSE;
}
// Its length, or -1 when the transform fails.
LONG Length(XFORMOBJ* pxo, LONG x, LONG y, bool fix) {
  // Measuring the transformed vector makes the result independent of rotation. A length is never
  // negative, which leaves -1 free to mean failure.
  POINTL p;
  if (!Apply(pxo, x, y, fix, &p)) return -1;
  return iHipot(p.x, p.y);
}

bool FixedPitch(const IFIMETRICS* ifi) {
  return (ifi->jWinPitchAndFamily & 0x03) == 1;
}

const Ntm* FontOf(PDEV* pdev, FONTOBJ* pfo) {
  return pfo ? DeviceFont(pdev, pfo->iFace) : nullptr;
}

// The ANSI-to-UTF-16 conversion of one code.
WCHAR Widen(BYTE c) {
  WCHAR w = 0;
  const char ch = static_cast<char>(c);
  if (MultiByteToWideChar(CP_ACP, 0, &ch, 1, &w, 1) != 1) return c;
  return w;
}

// Appends an ANSI name widened character by character.
WCHAR* PutName(WCHAR* at, const char* name) {
  while (*name) *at++ = static_cast<WCHAR>(static_cast<BYTE>(*name++));
  *at++ = 0;
  return at;
}

}  // namespace

// The header is packed, with fields at odd offsets, so it is read field by field and not through a
// struct. No bounds are checked here; PfmUsable tests the size before it calls this. dfFace and
// dfExtMetricsOffset are byte offsets from the start of the PFM.
PfmHeader ReadPfmHeader(const BYTE* pfm) {
  PfmHeader h{};
  h.dfType = Word(pfm + 66);
  h.dfAscent = Word(pfm + 74);
  h.dfExternalLeading = Word(pfm + 78);
  h.dfItalic = pfm[80];
  h.dfUnderline = pfm[81];
  h.dfStrikeOut = pfm[82];
  h.dfWeight = Word(pfm + 83);
  h.dfCharSet = pfm[85];
  h.dfPitchAndFamily = pfm[90];
  h.dfAvgWidth = Word(pfm + 91);
  h.dfMaxWidth = Word(pfm + 93);
  h.dfFirstChar = pfm[95];
  h.dfLastChar = pfm[96];
  h.dfBreakChar = pfm[98];
  h.dfFace = Dword(pfm + 105);
  h.dfExtMetricsOffset = Dword(pfm + kPfmExtension + 2);
  return h;
}

// Indexes by the code itself, without subtracting dfFirstChar. That holds because PfmUsable
// accepts only fonts that start at code 0 and end at 255.
WORD PfmWidth(const Ntm* ntm, BYTE c) {
  return Word(ntm->pPfm + kPfmWidthTable + 2 * size_t{c});
}

// The index counts 16-bit words, and the cast restores the sign: 0xFF9C reads as -100.
SHORT EtmField(const Ntm* ntm, int index) {
  return static_cast<SHORT>(Word(ntm->pExtMetrics + 2 * index));
}

DWORD DeviceFontCount(const PDEV* pdev) {
  return pdev ? pdev->cROMFonts + pdev->cExtraFonts : 0;
}

// Numbers start at 1, and 0 is refused before n - 1 could wrap. A slot can itself hold null when
// its font failed to load, so a number in range does not guarantee a record.
const Ntm* DeviceFont(const PDEV* pdev, ULONG n) {
  if (!pdev || !pdev->ppDevFonts || n == 0 || n > DeviceFontCount(pdev)) return nullptr;
  return static_cast<const Ntm*>(pdev->ppDevFonts[n - 1]);
}

// ---------------------------------------------------------------------------
// Metric helpers

LONG iHipot(LONG a, LONG b) {
  const int64_t x = std::llabs(int64_t{a});
  const int64_t y = std::llabs(int64_t{b});
  if (x == 0) return static_cast<LONG>(std::min<int64_t>(y, LONG_MAX));
  if (y == 0) return static_cast<LONG>(std::min<int64_t>(x, LONG_MAX));
  // Squares of 32-bit values need 64 bits (28.4 lengths of a few thousand
  // pixels already overflow 32).  The square root is refined to the exact
  // ceiling.
  const uint64_t sum = uint64_t(x) * uint64_t(x) + uint64_t(y) * uint64_t(y);
  // For 1 and 1 the sum is 2 and the truncated root 1, which the second loop raises to 2; for 3
  // and 4 the root is already 5.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(sum)));
  while (r > 0 && (r - 1) * (r - 1) >= sum) --r;
  while (r * r < sum) ++r;
  return static_cast<LONG>(std::min<uint64_t>(r, LONG_MAX));
}

// Works in hundredths of a point: 1012 gives 1000, 1013 gives 1025 and 1090 gives 1100. Negative
// input, such as the -1 of a failed MulDivRound, comes back unchanged.
LONG RndToQtrPt(LONG v) {
  const LONG r = v % 100;
  if (r < 0) return v;
  LONG q;
  if (r <= 12)
    q = 0;
  else if (r <= 37)
    q = 25;
  else if (r <= 62)
    q = 50;
  else if (r <= 87)
    q = 75;
  else
    q = 100;
  return (v / 100) * 100 + q;
}

// Multiplies in 64 bits and rounds halves away from zero: 7 * 1 / 2 gives 4, and -7 * 1 / 2 gives
// -4. Like the Win32 MulDiv it returns -1 for a zero divisor or an overflow, which a caller cannot
// tell from a true quotient of -1.
LONG MulDivRound(LONG a, LONG b, LONG c) {
  if (c == 0) return -1;
  int64_t n = int64_t{a} * b;
  const bool negative = (n < 0) != (c < 0);
  int64_t an = n < 0 ? -n : n;
  const int64_t ac = c < 0 ? -int64_t{c} : c;
  int64_t q = (an + ac / 2) / ac;
  if (negative) q = -q;
  if (q > LONG_MAX || q < LONG_MIN) return -1;
  return static_cast<LONG>(q);
}

// Returns the em height in hundredths of a point, rounded to a quarter point, and stores the
// unrounded value in *emHeight: 100 pixels at 600 dpi is 100 * 7200 / 600 = 1200, or 12 points. It
// also sets lAnisotropic and lEmWidth in the device's font selection state. The early failures
// return -1 before any of these is written.
LONG GetPointSize(PDEV* pdev, FONTOBJ* pfo, LONG* emHeight) {
  if (!pdev || !pfo || !emHeight || !pdev->pdm) return -1;
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  if (!pxo || !ifi) return -1;
  const LONG units = ifi->fwdUnitsPerEm;
  const LONG w = Length(pxo, units, 0, false);
  const LONG h = Length(pxo, 0, units, false);
  if (w < 0 || h < 0) return -1;
  FontSelectState* fs = FontSelect(pdev);
  fs->lAnisotropic = w != h;
  *emHeight = MulDivRound(h, 7200, pdev->pdm->dmPublic.dmYResolution);
  fs->lEmWidth = MulDivRound(w, 7200, pdev->pdm->dmPublic.dmPrintQuality);
  return RndToQtrPt(*emHeight);
}

// ---------------------------------------------------------------------------
// Building the records

ULONG cjGetFamilyAliases(IFIMETRICS* ifi, const char* face) {
  // PCLFillIfimetrics calls this twice: with a null ifi it only returns the bytes needed, then it
  // writes the names into the allocated block. Both calls need the same face, or the names could
  // overrun their space. For "Arial" the names take 6 + 13 characters and the ending 2, so 21
  // characters or 42 bytes.
  const char* const* list = FamilyAliasList(face);
  // A list that holds only its key adds no equivalent family.
  if (list && !list[1]) list = nullptr;
  ULONG chars = 0;
  if (list) {
    for (const char* const* p = list; *p; ++p) chars += static_cast<ULONG>(std::strlen(*p)) + 1;
    chars += 2;
  } else {
    chars = static_cast<ULONG>(std::strlen(face)) + 1;
  }
  if (ifi) {
    auto* at = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFamilyName);
    if (list) {
      for (const char* const* p = list; *p; ++p) at = PutName(at, *p);
      *at++ = 0;
      *at++ = 0;
      ifi->flInfo |= FM_INFO_FAMILY_EQUIV;
    } else {
      PutName(at, face);
      ifi->flInfo &= ~FM_INFO_FAMILY_EQUIV;
    }
  }
  return chars * sizeof(WCHAR);
}

// The PANOSE weight scale does not rise in step with the Windows one, hence 4 for 100 but 2 for
// 200. A value off the hundreds, such as 350, gives 0, PANOSE's "any".
BYTE WinwtToPanwt(USHORT weight) {
  switch (weight) {
    case 100:
      return 4;
    case 200:
      return 2;
    case 300:
      return 3;
    case 400:
    case 500:
      return 6;
    case 600:
      return 7;
    case 700:
      return 8;
    case 800:
      return 9;
    case 900:
      return 10;
    default:
      return 0;
  }
}

namespace {

// Anything above 400 counts as bold, 500 included, and below 400 neither weight flag is set. An
// italic of weight 400 gets both the italic and the regular flag.
USHORT fsSelectionFlags(const PfmHeader& h) {
  USHORT fs = 0;
  if (h.dfItalic) fs |= FM_SEL_ITALIC;
  if (h.dfUnderline) fs |= FM_SEL_UNDERSCORE;
  if (h.dfStrikeOut) fs |= FM_SEL_STRIKEOUT;
  if (h.dfWeight == 400)
    fs |= FM_SEL_REGULAR;
  else if (h.dfWeight > 400)
    fs |= FM_SEL_BOLD;
  return fs;
}

// The range cannot be taken from the first and last code, because an ANSI code page need not
// follow Unicode order: in 1252, code 0x80 is U+20AC. So the 256 codes are converted in one call
// and searched for the extremes. If nothing converts, the range stays empty, with first above
// last.
void GetFirstLastChar(IFIMETRICS* ifi) {
  char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  WCHAR wide[256];
  const int got = MultiByteToWideChar(CP_ACP, 0, all, 256, wide, 256);
  WCHAR lo = 0xFFFE, hi = 0;
  for (int i = 0; i < got; ++i) {
    lo = std::min(lo, wide[i]);
    hi = std::max(hi, wide[i]);
  }
  ifi->wcFirstChar = lo;
  ifi->wcLastChar = hi;
}

}  // namespace

// Makes one block: the structure, then the family names, face, unique name and style, each found
// by a byte offset from the start. ntm must already have pPfm and pExtMetrics set, since the
// metrics are read through them. The caller owns the block; a bad number or a failed allocation
// gives null.
IFIMETRICS* PCLFillIfimetrics(PDEV* pdev, Ntm* ntm, DWORD n) {
  if (!pdev || !pdev->pdm || !ntm || n == 0 || n > kMaxDeviceFonts) return nullptr;
  const PfmHeader h = ReadPfmHeader(ntm->pPfm);
  const char* pfmFace = reinterpret_cast<const char*>(ntm->pPfm + h.dfFace);
  const char* face = DeviceFaceNames[n - 1];
  const char* style = Styles[n - 1];
  const ULONG family = cjGetFamilyAliases(nullptr, pfmFace);
  const ULONG faceBytes = static_cast<ULONG>(std::strlen(face) + 1) * sizeof(WCHAR);
  const ULONG styleBytes = static_cast<ULONG>(std::strlen(style) + 1) * sizeof(WCHAR);
  // The face counts twice because it also serves as the unique name. The total is rounded up to a
  // multiple of 4, so 101 becomes 104.
  const ULONG total = (sizeof(IFIMETRICS) + family + 2 * faceBytes + styleBytes + 3) & ~3u;
  auto* ifi = static_cast<IFIMETRICS*>(AllocLocked(total));
  if (!ifi) return nullptr;

  ifi->cjThis = total;
  ifi->dpwszFamilyName = sizeof(IFIMETRICS);
  ifi->dpwszFaceName = static_cast<PTRDIFF>(sizeof(IFIMETRICS) + family);
  ifi->dpwszUniqueName = static_cast<PTRDIFF>(ifi->dpwszFaceName + faceBytes);
  ifi->dpwszStyleName = static_cast<PTRDIFF>(ifi->dpwszUniqueName + faceBytes);
  auto* base = reinterpret_cast<BYTE*>(ifi);
  ifi->flInfo = FM_INFO_TECH_BITMAP | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_INTEGER_WIDTH |
                FM_INFO_NOT_CONTIGUOUS | FM_INFO_RIGHT_HANDED;
  // Has to follow the assignment of flInfo, which would otherwise wipe out the family-list flag
  // set in here.
  cjGetFamilyAliases(ifi, pfmFace);
  PutName(reinterpret_cast<WCHAR*>(base + ifi->dpwszFaceName), face);
  PutName(reinterpret_cast<WCHAR*>(base + ifi->dpwszUniqueName), face);
  PutName(reinterpret_cast<WCHAR*>(base + ifi->dpwszStyleName), style);

  ifi->jWinCharSet = h.dfCharSet == 200 ? 0 : h.dfCharSet;
  // In the PFM a zero low nibble means fixed pitch; the engine wants 1 for fixed and 2 for
  // variable. The family in the high nibble is kept, so 0x30 becomes 0x31.
  const bool fixed = (h.dfPitchAndFamily & 0x0F) == 0;
  ifi->jWinPitchAndFamily = static_cast<BYTE>((h.dfPitchAndFamily & 0xF0) | (fixed ? 1 : 2));
  ifi->usWinWeight = (h.dfWeight < 100 || h.dfWeight > 900) ? 400 : h.dfWeight;
  if (fixed) ifi->flInfo |= FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH;
  ifi->fsSelection = fsSelectionFlags(h);
  ifi->fsType = FM_NO_EMBEDDING;
  ifi->fwdUnitsPerEm = EtmField(ntm, kEtmMasterUnits);
  ifi->fwdLowestPPEm = EtmField(ntm, kEtmMinScale);
  const FWORD ascender = static_cast<FWORD>(h.dfAscent + h.dfExternalLeading);
  const FWORD descent = EtmField(ntm, kEtmLowerCaseDescent);
  ifi->fwdWinAscender = ifi->fwdMacAscender = ifi->fwdTypoAscender = ascender;
  // The Win descender has the opposite sign to the Mac and Typo ones, and it is the one that
  // becomes the bottom of rclFontBox.
  ifi->fwdWinDescender = static_cast<FWORD>(-descent);
  ifi->fwdMacDescender = ifi->fwdTypoDescender = descent;
  ifi->fwdAveCharWidth = static_cast<FWORD>(h.dfAvgWidth);
  // A header without an average width gets the rounded mean of the width table. The range test
  // keeps the count from being zero.
  if (ifi->fwdAveCharWidth == 0 && h.dfLastChar >= h.dfFirstChar) {
    const ULONG count = ULONG{h.dfLastChar} - h.dfFirstChar + 1;
    ULONG sum = 0;
    for (ULONG c = h.dfFirstChar; c <= h.dfLastChar; ++c) sum += PfmWidth(ntm, static_cast<BYTE>(c));
    ifi->fwdAveCharWidth = static_cast<FWORD>((sum + count / 2) / count);
  }
  ifi->fwdMaxCharInc = std::max<FWORD>(static_cast<FWORD>(h.dfMaxWidth), ifi->fwdAveCharWidth);
  ifi->fwdCapHeight = EtmField(ntm, kEtmCapHeight);
  ifi->fwdXHeight = EtmField(ntm, kEtmXHeight);
  ifi->fwdSubscriptYSize = EtmField(ntm, kEtmSubScriptSize);
  ifi->fwdSubscriptYOffset = EtmField(ntm, kEtmSubScript);
  ifi->fwdSuperscriptYSize = EtmField(ntm, kEtmSuperScriptSize);
  ifi->fwdSuperscriptYOffset = EtmField(ntm, kEtmSuperScript);
  ifi->fwdUnderscoreSize = EtmField(ntm, kEtmUnderlineWidth);
  // The engine wants the underscore's signed distance from the baseline,
  // which the underline offset gives (below the baseline, negative); the
  // sum of the double-underline offset and width would put the underscore
  // of some fonts above the baseline.
  ifi->fwdUnderscorePosition = EtmField(ntm, kEtmUnderlineOffset);
  ifi->fwdStrikeoutSize = EtmField(ntm, kEtmStrikeOutWidth);
  ifi->fwdStrikeoutPosition = EtmField(ntm, kEtmStrikeOutOffset);
  ifi->chFirstChar = h.dfFirstChar;
  ifi->chLastChar = h.dfLastChar;
  ifi->chDefaultChar = 0x20;
  // The PFM stores the break character relative to the first one, so a stored 32 with a first
  // character of 0 gives the space.
  ifi->chBreakChar = static_cast<BYTE>(h.dfBreakChar + h.dfFirstChar);
  ifi->wcDefaultChar = Widen(ifi->chDefaultChar);
  ifi->wcBreakChar = Widen(ifi->chBreakChar);
  GetFirstLastChar(ifi);
  ifi->ptlBaseline = POINTL{1, 0};
  ifi->ptlAspect = POINTL{pdev->pdm->dmPublic.dmPrintQuality, pdev->pdm->dmPublic.dmYResolution};
  ifi->lItalicAngle = EtmField(ntm, kEtmSlant);
  ifi->ptlCaret = ifi->lItalicAngle ? POINTL{1, 2} : POINTL{0, 1};
  ifi->rclFontBox = RECTL{0, ifi->fwdWinAscender, ifi->fwdMaxCharInc, ifi->fwdWinDescender};
  std::memcpy(ifi->achVendId, "Unkn", 4);
  // A negative count is cut to 0 before it turns unsigned, where -1 would become over four billion
  // pairs.
  ifi->cKerningPairs = static_cast<ULONG>(std::max<SHORT>(EtmField(ntm, kEtmKernPairs), 0));
  ifi->panose.bSerifStyle = (ifi->jWinPitchAndFamily & 0xF0) == 0x20 ? 11 : 0;
  ifi->panose.bWeight = WinwtToPanwt(ifi->usWinWeight);
  ifi->panose.bProportion = fixed ? 9 : 0;
  return ifi;
}

// Copies nothing from the PFM: the record points into its bytes, which must outlive it. They must
// have passed PfmUsable, since the offsets are used here unchecked.
Ntm* PCLBuildNtmFromPfm(PDEV* pdev, const BYTE* pfm, DWORD n) {
  if (!pfm) return nullptr;
  auto* ntm = static_cast<Ntm*>(AllocLocked(sizeof(Ntm)));
  if (!ntm) return nullptr;
  const PfmHeader h = ReadPfmHeader(pfm);
  ntm->pPfm = pfm;
  // Skips the width table, which has one entry more than there are characters: 255 - 0 + 2 = 257
  // entries, or 514 bytes.
  ntm->pExtension = pfm + kPfmWidthTable + (size_t{h.dfLastChar} - h.dfFirstChar + 2) * 2;
  ntm->pExtMetrics = pfm + h.dfExtMetricsOffset;
  ntm->pIfi = PCLFillIfimetrics(pdev, ntm, n);
  if (!ntm->pIfi) {
    FreeLocked(ntm);
    return nullptr;
  }
  return ntm;
}

namespace {

// A resource the records can point into: the layout's fixed parts must
// lie inside it (the data is ours, but a mismatch would read past it).
bool PfmUsable(const BYTE* pfm, DWORD size) {
  if (!pfm || size < kPfmMinSize || Word(pfm) != 0x0100 || Dword(pfm + 2) > size) return false;
  const PfmHeader h = ReadPfmHeader(pfm);
  // A full table lets PfmWidth take any byte without a range test.
  if (h.dfFirstChar != 0 || h.dfLastChar != 255) return false;
  if (h.dfExtMetricsOffset > size - kExtTextMetricBytes) return false;
  // The offset is compared before the search, whose length would wrap otherwise. The terminator
  // matters because strlen is later run on the face.
  if (h.dfFace >= size || !std::memchr(pfm + h.dfFace, 0, size - h.dfFace)) return false;
  return true;
}

}  // namespace

// n serves as the resource name and, less 1, as the index into the name tables. The font count
// must be set beforehand, or every number is refused. The caller owns the record and releases it
// with FreeDeviceFont.
void* GetFont(PDEV* pdev, DWORD n) {
  if (!pdev || n == 0 || n > DeviceFontCount(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HRSRC found = FindResourceExW(pdev->hModule, MAKEINTRESOURCEW(kPfmResourceType), MAKEINTRESOURCEW(n), kPfmLanguage);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(pdev->hModule, found);
  const auto* pfm = static_cast<const BYTE*>(loaded ? LockResource(loaded) : nullptr);
  const DWORD size = SizeofResource(pdev->hModule, found);
  Ntm* ntm = PfmUsable(pfm, size) ? PCLBuildNtmFromPfm(pdev, pfm, n) : nullptr;
  // The record goes on pointing into these bytes, so it relies on FreeResource leaving them in
  // place, as Win32 does while the module is loaded.
  if (loaded) FreeResource(loaded);
  return ntm;
}

// Accepts the null of a font that failed to load. The record goes last because the other pointers
// are read from it; the PFM bytes belong to the module and are left alone.
void FreeDeviceFont(void* font) {
  auto* ntm = static_cast<Ntm*>(font);
  if (!ntm) return;
  FreeLocked(ntm->pIfi);
  FreeLocked(ntm->pReserved);
  FreeLocked(ntm);
}

// Later calls keep the existing set, and a failed one can be repeated. The 256 codes from 0 match
// the glyph handles 0 to 255 that the queries accept.
BOOL ComputePCLGlyphSet() {
  if (!gpGlyphSet) gpGlyphSet = EngComputeGlyphSet(0, 0, 256);
  return gpGlyphSet != nullptr;
}

// Clearing the pointer lets ComputePCLGlyphSet build a new set. Pointers already returned by
// PDLQueryFontTree end here.
void FreePCLGlyphSet() {
  FreeLocked(gpGlyphSet);
  gpGlyphSet = nullptr;
}

// ---------------------------------------------------------------------------
// The engine's queries

PIFIMETRICS PDLQueryFont(DHPDEV, ULONG_PTR, ULONG iFace, ULONG_PTR* pid, PDEV* pdev) {
  if (pid) *pid = 0;
  const Ntm* ntm = DeviceFont(pdev, iFace);
  if (!ntm) {
    // The engine asks for fonts 1, 2, ... until this answers null.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return ntm->pIfi;
}

// iFace is only checked for being a loaded font, as the glyph set is shared. The kerning answer is
// null without an error code, unlike that for an unknown mode.
PVOID PDLQueryFontTree(DHPDEV, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid, PDEV* pdev) {
  if (pid) *pid = 0;
  if (DeviceFont(pdev, iFace)) {
    if (iMode == QFT_GLYPHSET) return gpGlyphSet;
    if (iMode == QFT_KERNPAIRS) return nullptr;  // no kerning pairs are offered
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

LONG PDLQueryFontData(DHPDEV, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize,
                      PDEV* pdev) {
  const Ntm* ntm = FontOf(pdev, pfo);
  if (!ntm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FD_ERROR;
  }
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (!pxo) return FD_ERROR;
  const IFIMETRICS* ifi = ntm->pIfi;
  const LONG top = ifi->rclFontBox.top;
  const LONG bottom = ifi->rclFontBox.bottom;

  if (iMode == QFD_GLYPHANDBITMAP) {
    if (!pgd) return 0;
    // Glyph handles are the 256 codes of the glyph set.
    if (hg > 255) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FD_ERROR;
    }
    const int64_t w = PfmWidth(ntm, static_cast<BYTE>(hg));
    POINTL d;
    // A vector of 4096 units is transformed once; widths are multiplied by it and shifted right by
    // 12, which keeps precision that transforming a small width would lose. If 4096 units become
    // 6400 (400 pixels), a width of 512 gives 512 * 6400 / 4096 = 800, or 50 pixels.
    if (!Apply(pxo, 4096, 0, true, &d)) return FD_ERROR;
    const int64_t l = iHipot(d.x, d.y);
    const LONG inkTop = Length(pxo, 0, top, true);
    const LONG inkBottom = Length(pxo, 0, bottom, true);
    *pgd = GLYPHDATA{};
    // Length drops the sign, so it is put back here from the font box.
    pgd->fxInkTop = RoundFix(top < 0 ? -int64_t{inkTop} : inkTop);
    pgd->fxInkBottom = RoundFix(bottom < 0 ? -int64_t{inkBottom} : inkBottom);
    // Widths scale in 64 bits: a large size at a high resolution leaves 32.
    pgd->fxD = RoundFix((w * l) >> 12);
    // Each component is scaled on its own, so rotated text advances along its baseline.
    pgd->ptqD.x.HighPart = RoundFix((int64_t{d.x} * w) >> 12);
    pgd->ptqD.y.HighPart = RoundFix((int64_t{d.y} * w) >> 12);
    pgd->fxA = 0;
    pgd->fxAB = pgd->fxD;
    pgd->hg = hg;
    return 0;
  }

  if (iMode == QFD_MAXEXTENTS) {
    constexpr LONG kMetricsBytes = sizeof(FD_DEVICEMETRICS);
    if (!pv) return kMetricsBytes;
    // The caller's size bounds what is written.
    if (cjSize < sizeof(FD_DEVICEMETRICS)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FD_ERROR;
    }
    FD_DEVICEMETRICS m{};
    const LONG units = ifi->fwdUnitsPerEm;
    const bool fixed = FixedPitch(ifi);
    POINTL base, side;
    if (!Apply(pxo, units, 0, true, &base) || !Apply(pxo, 0, -units, true, &side)) return FD_ERROR;
    const LONG e = iHipot(base.x, base.y);
    const LONG s = iHipot(side.x, side.y);
    if (e > 0) m.pteBase = POINTE{FLOATL(base.x) / e, FLOATL(base.y) / e};
    if (s > 0) m.pteSide = POINTE{FLOATL(side.x) / s, FLOATL(side.y) / s};
    const LONG xres = pdev->pdm ? pdev->pdm->dmPublic.dmPrintQuality : 0;
    if (pgd && xres > 0) {
      // s is in 28.4, so 1600 is an em of 100 pixels, and at 600 dpi points becomes 100 * 72 / 600
      // = 12.
      const LONG p = s >> 4;
      const LONG points = MulDivRound(p, 72, xres);
      const BYTE family = ifi->jWinPitchAndFamily & 0xF0;
      LONG k;
      // A bit test, so families 0x30 and 0x50 also get 2 points, not only 0x10.
      if (family & 0x10)
        k = 2;
      else if (family == 0x20)
        k = points < 13 ? 2 : (points == 13 ? 3 : 4);
      else
        k = points * 196 / 1000;
      const LONG box = units > 0 ? std::max<LONG>(0, static_cast<LONG>(int64_t{top - bottom} * p / units)) : 0;
      LONG ext = 16 * (k * xres / 72 - box);
      if (ext < 0 || fixed) ext = 0;
      m.lNonLinearExtLeading = ext;
      if (fixed) m.lNonLinearIntLeading = 0;
    }
    const LONG cx = Length(pxo, ifi->fwdMaxCharInc, 0, false);
    m.cxMax = cx > 0 ? static_cast<ULONG>(cx) : 0;
    // Nonzero tells the engine that all glyphs share this advance; a proportional font reports 0.
    m.lD = fixed ? static_cast<LONG>(m.cxMax) : 0;
    m.fxMaxAscender = RoundFix(std::max<LONG>(Length(pxo, 0, top, true), 0));
    m.fxMaxDescender = RoundFix(std::max<LONG>(Length(pxo, 0, bottom < 0 ? -bottom : bottom, true), 0));
    Apply(pxo, 0, -ifi->fwdUnderscorePosition, false, &m.ptlUnderline1);
    Apply(pxo, 0, -ifi->fwdStrikeoutPosition, false, &m.ptlStrikeOut);
    Apply(pxo, 0, ifi->fwdUnderscoreSize, false, &m.ptlULThickness);
    m.ptlSOThickness = m.ptlULThickness;
    std::memcpy(pv, &m, sizeof m);
    return kMetricsBytes;
  }
  return FD_ERROR;
}

// Uses the same formula as fxD in PDLQueryFontData; the two must stay equal, or text would be
// measured differently from how it is placed. Results are 28.4 in 16 bits, which leaves room for
// advances below 4096 pixels. Widths already written stay in the buffer when a later handle is
// refused.
BOOL PDLQueryAdvanceWidths(DHPDEV, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs, PDEV* pdev) {
  if (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (cGlyphs == 0) return TRUE;
  const Ntm* ntm = FontOf(pdev, pfo);
  if (!ntm || !phg || !pvWidths) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (!pxo) return FALSE;
  const int64_t l = Length(pxo, 4096, 0, true);
  if (l < 0) return FALSE;
  auto* out = static_cast<USHORT*>(pvWidths);
  for (ULONG i = 0; i < cGlyphs; ++i) {
    if (phg[i] > 255) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const int64_t w = PfmWidth(ntm, static_cast<BYTE>(phg[i]));
    out[i] = static_cast<USHORT>(RoundFix((w * l) >> 12));
  }
  return TRUE;
}

ULONG PDLFontManagement(SURFOBJ*, FONTOBJ* pfo, ULONG iMode, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut,
                        PDEV* pdev) {
  if (iMode == QUERYESCSUPPORT) {
    if (!pvIn || cjIn < sizeof(DWORD)) return FALSE;
    DWORD escape;
    std::memcpy(&escape, pvIn, sizeof escape);
    // Has to name the same escapes as the branches of this function.
    return escape == QUERYESCSUPPORT || escape == GETEXTENDEDTEXTMETRICS;
  }
  if (iMode == GETEXTENDEDTEXTMETRICS) {
    const Ntm* ntm = FontOf(pdev, pfo);
    if (!ntm) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The application's buffer is written only when the whole record fits.
    if (!pvOut || cjOut < kExtTextMetricBytes) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // Copied as stored in the PFM, not scaled to the font object's size.
    std::memcpy(pvOut, ntm->pExtMetrics, kExtTextMetricBytes);
    return TRUE;
  }
  return FALSE;
}

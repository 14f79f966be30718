// Settings-API keys of colour correction, halftoning, font mapping and
// TrueType download, the emulation, output options, ICM, watermarks, load
// balancing, and the keys that answer constants.
#include <algorithm>

#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/oem_host.h"
#include "settings/settings_api.h"
#include "settings_keys_internal.h"

using ddikeys::Config;
using ddikeys::Count;
using ddikeys::kFail;
using ddikeys::Signed16;
using ddikeys::WithFlag;

namespace {

// Object classes of the settings API: 0 text, 1 graphics, 2 images, 3 all.
constexpr int kClassText = 0;
// The class numbers serve as template arguments for the getters and setters below and pick the
// record in Record(). They also run without gaps from kClassText to kClassAll, which the loop in
// DDISetColorSpaceByIndex relies on.
constexpr int kClassGraphics = 1;
constexpr int kClassImages = 2;
constexpr int kClassAll = 3;

// The low four bits of wKind tell how bRendAlg is to be read: as a driver halftone index, a
// printer halftone index or a colour rendering value. A setter that writes bRendAlg must therefore
// set the matching kind too.
constexpr WORD kKindMask = 0xF;
constexpr WORD kKindMonoHalftone = 0x5;
constexpr WORD kKindPrinterHalftone = 0x6;
constexpr WORD kKindColorRendering = 0xA;
constexpr BYTE kMaxColorType = 7;
constexpr BYTE kMaxRendering = 4;
constexpr DWORD kMaxHalftonePattern = 18;
constexpr WORD kMaxGamma = 4000;
// Bit of dwDMFlags kept by PDLSetWatermarkInfo; it is derived from the chosen watermark and has no
// key of its own.
constexpr DWORD kDMWatermarkPointSize = 0x8000000;
constexpr DWORD kEmulationCodes = 10;
// Load-balancing flags by value: the description's RasterRotation: sets
// 0x100000 and StrokeTraps: 0x200000, whatever the bits are called.
constexpr DWORD kDMLoadFillTraps = 0x80000;        // key 185
constexpr DWORD kDMLoadRasterRotation = 0x100000;  // key 186
constexpr DWORD kDMLoadStrokeTraps = 0x200000;     // key 187

// Answers a pointer into the devmode itself, so a write through it changes the devmode at once.
// Null comes back only for a class outside 0 to 3; the templates use the result unchecked because
// they are instantiated with the four constants alone.
tagCCSETTING* Record(tagDRVDEVMODE* dm, int cls) {
  tagCOLORCORRECT& cc = dm->ColorCorrect;
  switch (cls) {
    case kClassText:
      return &cc.Text;
    case kClassGraphics:
      return &cc.Graphics;
    case kClassImages:
      return &cc.Images;
    case kClassAll:
      return &cc.All;
    default:
      return nullptr;
  }
}

// Replaces the low four bits and keeps the rest of wKind: 0x123A with kind 0x5 becomes 0x1235.
void SetKind(tagCCSETTING* r, WORD kind) {
  r->wKind = static_cast<WORD>((r->wKind & ~kKindMask) | kind);
}

// Decides which key family owns bColorMap. Count is 0 without a configuration, so such a devmode
// is treated as having no maps and the colour type keys serve it.
bool HasColorMaps(tagDRVDEVMODE* dm) {
  return Count(dm, kSectCMapText) > 0;
}

// ---- Colour correction ----

DWORD DDIGetHalftonePattern(tagDRVDEVMODE* dm) {
  return dm->dwHalftonePattern;
}
// Accepts 0 to 18; a larger value answers 0 and leaves the field as it was.
DWORD DDISetHalftonePattern(tagDRVDEVMODE* dm, DWORD v) {
  if (v > kMaxHalftonePattern) return 0;
  dm->dwHalftonePattern = v;
  return 1;
}

// Colour types and colour maps both live in bColorMap; a description
// with colour maps is served by the map keys only.
template <int Class>
DWORD DDIGetCCType(tagDRVDEVMODE* dm) {
  return HasColorMaps(dm) ? kFail : Record(dm, Class)->bColorMap;
}
template <int Class>
DWORD DDISetCCType(tagDRVDEVMODE* dm, DWORD v) {
  // Two different refusals: -1 says that this key does not apply because the description has
  // colour maps, 0 that the value is out of range. In both cases bColorMap stays untouched, so a
  // map index is never overwritten by a colour type.
  if (HasColorMaps(dm)) return kFail;
  if (v > kMaxColorType) return 0;
  Record(dm, Class)->bColorMap = static_cast<BYTE>(v);
  return 1;
}

template <int Class>
DWORD DDIGetColorMapIndex(tagDRVDEVMODE* dm) {
  return HasColorMaps(dm) ? Record(dm, Class)->bColorMap : kFail;
}
template <int Class>
DWORD DDISetColorMapByIndex(tagDRVDEVMODE* dm, DWORD v) {
  // Without colour maps the count is 0 and every index fails here, so this setter needs no
  // HasColorMaps test to keep out of the colour types' way.
  if (v >= Count(dm, kSectCMapText)) return 0;
  Record(dm, Class)->bColorMap = static_cast<BYTE>(v);
  return 1;
}

// Monochrome rendering: a driver halftone by index (0 also when the
// description lists none).
DWORD DDISetMonoHTIndex(tagDRVDEVMODE* dm, tagCCSETTING* r, DWORD v) {
  // The temporary only tests that a configuration can be locked. Without this test a missing
  // configuration would look like a description with no halftones, since Count is 0 for both, and
  // index 0 would be accepted.
  if (!Config(dm)) return 0;
  DWORD halftones = Count(dm, kSectDrvHtId);
  // With three halftones 0, 1 and 2 pass; with none only 0 does.
  if (!(v < halftones || (halftones == 0 && v == 0))) return 0;
  r->bRendAlg = static_cast<BYTE>(v);
  SetKind(r, kKindMonoHalftone);
  return 1;
}

// One key has two meanings, chosen by the emulation's colour bit: without it the value is a driver
// halftone index checked against the description, with it a rendering value from 0 to 4. The
// emulation must therefore be set before this key, as a later change of language does not convert
// what is stored here.
DWORD DDISetCCRendAlg(tagDRVDEVMODE* dm, int cls, DWORD v) {
  tagCCSETTING* r = Record(dm, cls);
  if (!r) return 0;
  if (!(dm->wEmulation & kEmulationColor)) return DDISetMonoHTIndex(dm, r, v);
  if (v > kMaxRendering) return 0;
  r->bRendAlg = static_cast<BYTE>(v);
  SetKind(r, kKindColorRendering);
  return 1;
}

template <int Class>
DWORD DDIGetCCRendAlg(tagDRVDEVMODE* dm) {
  return Record(dm, Class)->bRendAlg;
}
template <int Class>
DWORD DDISetCCRendAlg(tagDRVDEVMODE* dm, DWORD v) {
  // Three arguments select the ordinary function above, not this template, so the call does not
  // recurse. The template only gives the key table a function of the two-argument Setter type for
  // each class.
  return DDISetCCRendAlg(dm, Class, v);
}

template <int Class>
DWORD DDISetCCRendAlgByIndex(tagDRVDEVMODE* dm, DWORD v) {
  // The index counts the printer's halftone texts, and the emulation is not consulted. The getter
  // of these keys answers the same bRendAlg as the other rendering keys, so only wKind shows
  // afterwards which list the number belongs to.
  if (!Config(dm) || v >= Count(dm, kSectPrnHtText)) return 0;
  tagCCSETTING* r = Record(dm, Class);
  r->bRendAlg = static_cast<BYTE>(v);
  SetKind(r, kKindPrinterHalftone);
  return 1;
}

// Lightness and saturation, -100 to 100, are stored with 100 added.
template <int Class>
DWORD DDIGetCCLightness(tagDRVDEVMODE* dm) {
  // The subtraction is done in signed arithmetic and the answer is a signed number in a DWORD: a
  // stored 70 answers -30, that is 0xFFFFFFE2.
  return static_cast<DWORD>(static_cast<LONG>(Record(dm, Class)->bLightness) - 100);
}
template <int Class>
DWORD DDISetCCLightness(tagDRVDEVMODE* dm, DWORD v) {
  // The value is read as signed before the range test, so 0xFFFFFFE2 is -30, passes, and is stored
  // as 70. The accepted range fills the byte from 0 to 200.
  LONG l = static_cast<LONG>(v);
  if (l < -100 || l > 100) return 0;
  Record(dm, Class)->bLightness = static_cast<BYTE>(l + 100);
  return 1;
}
template <int Class>
DWORD DDIGetCCSaturation(tagDRVDEVMODE* dm) {
  return static_cast<DWORD>(static_cast<LONG>(Record(dm, Class)->bSaturation) - 100);
}
template <int Class>
DWORD DDISetCCSaturation(tagDRVDEVMODE* dm, DWORD v) {
  LONG s = static_cast<LONG>(v);
  if (s < -100 || s > 100) return 0;
  Record(dm, Class)->bSaturation = static_cast<BYTE>(s + 100);
  return 1;
}

DWORD DDIGetPreset(tagDRVDEVMODE* dm) {
  return dm->ColorCorrect.dwPreset;
}
DWORD DDISetPreset(tagDRVDEVMODE* dm, DWORD v) {
  dm->ColorCorrect.dwPreset = v;
  return 1;
}
DWORD DDIGetCCGamma(tagDRVDEVMODE* dm) {
  // Sign extension leaves what DDISetCCGamma stores unchanged, because its limit of 4000 lies
  // below 0x8000; only a word from 0x8000 up, put there some other way, reads as negative.
  return Signed16(dm->ColorCorrect.wGamma);
}
DWORD DDISetCCGamma(tagDRVDEVMODE* dm, DWORD v) {
  if (v > kMaxGamma) return 0;
  dm->ColorCorrect.wGamma = static_cast<WORD>(v);
  return 1;
}
DWORD DDIGetCC_Mode(tagDRVDEVMODE* dm) {
  return Signed16(dm->ColorCorrect.wMode);
}
DWORD DDISetCC_Mode(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->ColorCorrect.wMode = static_cast<WORD>(v);
  return 1;
}

// Answers the position of the first non-zero word in the section, so with the words 0, 0, 1 the
// answer is 2. It is -1 when there is no configuration, no entry, or only zeros.
DWORD DDIGetGrayscaleColorMapIndex(tagDRVDEVMODE* dm) {
  if (!Config(dm)) return kFail;
  DWORD maps = Count(dm, kSectCMapGray);
  for (DWORD i = 0; i < maps; ++i)
    if (SECTINFO_GetWord(dm, static_cast<int>(i), kSectCMapGray, nullptr) != 0) return i;
  return kFail;
}

DWORD DDIGetColorSpaceIndex(tagDRVDEVMODE* dm) {
  // The record for all objects speaks for the four, since the setter below writes the same index
  // to each of them.
  return Count(dm, kSectCSpaceText) > 0 ? dm->ColorCorrect.All.bColorSpace : kFail;
}
DWORD DDISetColorSpaceByIndex(tagDRVDEVMODE* dm, DWORD v) {
  // The index is checked once before the loop, so a refused value changes none of the four
  // records. Without colour spaces the count is 0 and every index is refused.
  if (v >= Count(dm, kSectCSpaceText)) return 0;
  for (int cls = kClassText; cls <= kClassAll; ++cls) Record(dm, cls)->bColorSpace = static_cast<BYTE>(v);
  return 1;
}

// ---- Monochrome halftoning ----

DWORD Caps(tagDRVDEVMODE* dm, bool* ok) {
  // The configuration is locked only while this function runs, so the capabilities are copied out.
  // `ok` lets a caller tell a missing configuration from one whose capability bits are all clear;
  // both answer 0.
  Config cfg(dm);
  *ok = static_cast<bool>(cfg);
  return cfg ? cfg->dwCaps : 0;
}

// Answers 2 when both printer and driver can halftone, 1 for the printer alone and 0 otherwise.
// The 0 covers the driver alone, neither of them, and a missing configuration.
DWORD DDIGetMonoDitherOptions(tagDRVDEVMODE* dm) {
  bool ok;
  DWORD caps = Caps(dm, &ok);
  bool printer = caps & kCapPrinterDither, driver = caps & kCapDriverDither;
  if (printer && driver) return 2;
  return printer ? 1 : 0;
}
DWORD DDIGetMonoDitherDefault(tagDRVDEVMODE* dm) {
  bool ok;
  return (Caps(dm, &ok) & kCapPrinterDitherDefault) ? 1 : 0;
}
DWORD DDIGetMonoDitherCurrent(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMMonoDither) ? 1 : 0;
}
// Fails only without a configuration or for a value above 1. A caller that needs to know whether
// the choice took effect has to read it back with DDIGetMonoDitherCurrent.
DWORD DDISetMonoDitherCurrent(tagDRVDEVMODE* dm, DWORD v) {
  bool ok;
  DWORD caps = Caps(dm, &ok);
  if (!ok || v > 1) return 0;
  // Printer halftoning needs a printer that can; driver halftoning a driver
  // that can.  Either answer is 1, changed or not.
  if (v == 1 && (caps & kCapPrinterDither)) dm->dwDMFlags |= kDMMonoDither;
  if (v == 0 && (caps & kCapDriverDither)) dm->dwDMFlags &= ~kDMMonoDither;
  return 1;
}

// Key 110 answers -1 for every devmode; the table gives it no setter.
DWORD GetDriverHalftoneKey(tagDRVDEVMODE*) {
  return kFail;
}

// ---- Fonts ----

// Whether `id` is the id (section `ids`) of one of the options.
bool IsListedId(tagDRVDEVMODE* dm, int ids, DWORD id) {
  DWORD n = Count(dm, ids);
  for (DWORD i = 0; i < n; ++i)
    if (SECTINFO_GetWord(dm, static_cast<int>(i), ids, nullptr) == id) return true;
  return false;
}

DWORD DDIGetFontMapping(tagDRVDEVMODE* dm) {
  // A stored value above 4 reads as 0 here, while the field itself is left alone.
  return dm->bFontMapping <= 4 ? dm->bFontMapping : 0;
}
DWORD DDISetFontMapping(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 4) return 0;
  // The id list restricts the value only when the description names font mappings; otherwise any
  // value from 0 to 4 is accepted.
  if (Count(dm, kSectFontMapText) > 0 && !IsListedId(dm, kSectFontMapId, v)) return 0;
  dm->bFontMapping = static_cast<BYTE>(v);
  return 1;
}
// Turns the stored id back into its position in the id section: with the ids 0, 2, 4 and a stored
// 2 the answer is 1. An id that is not listed answers -1.
DWORD DDIGetFontMappingIndex(tagDRVDEVMODE* dm) {
  if (Count(dm, kSectFontMapText) == 0) return kFail;
  DWORD n = Count(dm, kSectFontMapId);
  for (DWORD i = 0; i < n; ++i)
    if (SECTINFO_GetWord(dm, static_cast<int>(i), kSectFontMapId, nullptr) == dm->bFontMapping) return i;
  return kFail;
}
DWORD DDISetFontMappingByIndex(tagDRVDEVMODE* dm, DWORD v) {
  // Texts and ids are two sections read with the same index, so the index must lie within both;
  // the shorter one sets the limit.
  if (v >= Count(dm, kSectFontMapText) || v >= Count(dm, kSectFontMapId)) return 0;
  dm->bFontMapping = static_cast<BYTE>(SECTINFO_GetWord(dm, static_cast<int>(v), kSectFontMapId, nullptr));
  return 1;
}

// The field holds the method's id (section 32), not its index.
DWORD DDIGetTTDownloadMethod(tagDRVDEVMODE* dm) {
  return dm->bTTDownloadMethod;
}
DWORD DDISetTTDownloadMethod(tagDRVDEVMODE* dm, DWORD v) {
  // A value above 1 answers -1, but one that the description does not list answers 0. Callers must
  // not take every non-zero answer for success.
  if (v > 1) return kFail;
  if (Count(dm, kSectDlText) > 0 && !IsListedId(dm, kSectDlId, v)) return 0;
  dm->bTTDownloadMethod = static_cast<BYTE>(v);
  return 1;
}

// Changes the capability of the shared configuration: every devmode of the
// model in this library sees it (not stored anywhere).
DWORD DDIGetHideROMFontsFlag(tagDRVDEVMODE* dm) {
  bool ok;
  return (Caps(dm, &ok) & kCapHideRomFonts) ? 1 : 0;
}
DWORD DDISetHideROMFontsFlag(tagDRVDEVMODE* dm, DWORD v) {
  Config cfg(dm);
  if (!cfg || v > 1) return 0;
  // Writes through the locked header, not to the devmode, so copying or storing the devmode does
  // not carry this choice along.
  cfg->dwCaps = v ? (cfg->dwCaps | kCapHideRomFonts) : (cfg->dwCaps & ~kCapHideRomFonts);
  return 1;
}

// ---- Emulation, output, ICM ----

// Codes 1 to 10 of the emulations; any other language reads as 11.
constexpr WORD kEmulationOfCode[kEmulationCodes + 1] = {0, 1, 2, 0x8001, 0x8002, 4, 0x8004, 8, 0x8008, 0x10, 0x8010};

DWORD DDIGetEmulation(tagDRVDEVMODE* dm) {
  // The host-rendered bit is masked out because the table holds none of its combinations. A
  // remaining 0x8002 is entry 4 and answers 4. The search starts at 1, so the filler entry 0 never
  // matches and a remaining 0 answers 11.
  WORD e = static_cast<WORD>(dm->wEmulation & ~kEmulationHostRendered);
  for (DWORD code = 1; code <= kEmulationCodes; ++code)
    if (kEmulationOfCode[code] == e) return code;
  return kEmulationCodes + 1;
}
DWORD DDISetEmulation(tagDRVDEVMODE* dm, DWORD v) {
  // Only the low 16 bits count: 0x10003 is taken as code 3. The 11 that the getter answers for an
  // unknown language is refused here, so it cannot be written back.
  WORD code = static_cast<WORD>(v);
  if (code < 1 || code > kEmulationCodes) return 0;
  // Host-rendered output survives a change of language.
  dm->wEmulation = static_cast<WORD>(kEmulationOfCode[code] | (dm->wEmulation & kEmulationHostRendered));
  return 1;
}

DWORD DDIGetOutputCaps(tagDRVDEVMODE* dm) {
  // Inverse of the table in DDISetOutputCaps: code 1 stores the bits 2, and entry 2 here is 1
  // again. Change both tables together.
  static constexpr DWORD kCodeOfBits[4] = {0, 3, 1, 2};
  return kCodeOfBits[dm->bOutputFlags & 0x3];
}
DWORD DDISetOutputCaps(tagDRVDEVMODE* dm, DWORD v) {
  // Codes 1 to 3 replace the whole byte (text clipping and landscape
  // reversal go); 0 clears the two hook bits only.
  static constexpr BYTE kByteOfCode[4] = {0, 2, 3, 1};
  // A value above 3 matches neither line, so nothing changes, yet the answer is 1.
  if (v == 0) dm->bOutputFlags = static_cast<BYTE>(dm->bOutputFlags & ~0x3);
  if (v >= 1 && v <= 3) dm->bOutputFlags = kByteOfCode[v];
  return 1;
}
DWORD DDIGetTextClipping(tagDRVDEVMODE* dm) {
  return (dm->bOutputFlags & kOutputTextClip) ? 1 : 0;
}
DWORD DDISetTextClipping(tagDRVDEVMODE* dm, DWORD v) {
  // Changes its own bit only. Set it after the output code, since codes 1 to 3 of DDISetOutputCaps
  // replace the whole byte and clear it.
  dm->bOutputFlags =
      static_cast<BYTE>(v ? (dm->bOutputFlags | kOutputTextClip) : (dm->bOutputFlags & ~kOutputTextClip));
  return 1;
}

DWORD DDIGetICMMode(tagDRVDEVMODE* dm) {
  DWORD m = dm->dmPublic.dmICMMethod;
  // Methods other than 1 and 2 in the public devmode read as 0; the stored value is not altered by
  // reading it.
  return m == 1 || m == 2 ? m : 0;
}
DWORD DDISetICMMode(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 2) return 0;
  dm->dmPublic.dmICMMethod = v;
  return 1;
}
DWORD DDIGetICMIntent(tagDRVDEVMODE* dm) {
  DWORD i = dm->dmPublic.dmICMIntent;
  return i >= 1 && i <= 4 ? i : 0;
}
DWORD DDISetICMIntent(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 4) return 0;
  dm->dmPublic.dmICMIntent = v;
  return 1;
}

// ---- Watermarks ----

DWORD GetWatermark(tagDRVDEVMODE* dm) {
  return dm->wWatermark;
}
// Answers the stored index, not a success code: choosing watermark 0 answers 0. The point-size
// flag is brought up to date along with the index, so code that writes wWatermark directly would
// leave the flag describing the previous watermark.
DWORD SetWatermark(tagDRVDEVMODE* dm, DWORD v) {
  // The index is the value's low 16 bits, as it is stored.
  PDLSetWatermarkInfo(dm, static_cast<WORD>(v));
  dm->wWatermark = static_cast<WORD>(v);
  return dm->wWatermark;
}
DWORD GetWMFirstPageOnly(tagDRVDEVMODE* dm) {
  return dm->bWMFirstPageOnly;
}
DWORD SetWMFirstPageOnly(tagDRVDEVMODE* dm, DWORD v) {
  dm->bWMFirstPageOnly = static_cast<BYTE>(v);
  // The answer is the byte as stored, so switching the option off answers 0 without meaning
  // failure.
  return dm->bWMFirstPageOnly;
}
// Accepts every value and keeps none; PDLGetWMOpaque answers 1 regardless.
DWORD PDLSetWMOpaque(tagDRVDEVMODE*, DWORD) {
  return 1;
}

// ---- Load balancing ----

template <DWORD Flag>
DWORD DDIGetLoadBalanceFlag(tagDRVDEVMODE* dm) {
  DWORD f = dm->dwDMFlags;
  // A flag counts only while load balancing as a whole is on. Its bit may stay set in dwDMFlags
  // when that is off, but reads as 0. For key 188 Flag is the load-balancing bit itself, so both
  // tests look at the same bit.
  return (f & kDMLoadBalance) && (f & Flag) ? 1 : 0;
}
template <DWORD Flag>
DWORD DDISetLoadBalanceFlag(tagDRVDEVMODE* dm, DWORD v) {
  // The single options cannot be changed while load balancing is off, and no key in this table
  // turns it on, as 188 has no setter.
  if (v > 1 || !(dm->dwDMFlags & kDMLoadBalance)) return 0;
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, Flag, v);
  return 1;
}

// ---- Constants and switches ----

DWORD GetOne(tagDRVDEVMODE*) {
  return 1;
}
DWORD GetLevel(tagDRVDEVMODE*) {
  return 0x20007;
}
// The eight switches without effect share their bodies: every getter
// answers 0 like DDIShutdown, every setter accepts and keeps nothing.
DWORD DDIShutdown(tagDRVDEVMODE*) {
  return 0;
}
DWORD SwitchAccepted(tagDRVDEVMODE*, DWORD) {
  return 1;
}

// Each switch of keys 191 to 198 has its own pair of functions, so one of them can be given an
// effect without touching the shared bodies or the other switches.
DWORD DDIGetControlDBefore(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetControlDBefore(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}
DWORD DDIGetControlDAfter(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetControlDAfter(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}
DWORD DDIGetNoErrorPage(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetNoErrorPage(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}
DWORD DDIGetEPSOutput(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetEPSOutput(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}
DWORD DDIGetMirrorImage(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetMirrorImage(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}
DWORD DDIGetInvert(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetInvert(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}
DWORD DDIGetNoCompression(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetNoCompression(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}
DWORD DDIGetNoPassThru(tagDRVDEVMODE* dm) {
  return DDIShutdown(dm);
}
DWORD DDISetNoPassThru(tagDRVDEVMODE* dm, DWORD v) {
  return SwitchAccepted(dm, v);
}

}  // namespace

namespace ddikeys {

// Rows are grouped by subject and not sorted by key, so a lookup must not assume an order. Several
// keys share storage: 107 to 109 repeat 28 to 30, 170 repeats 167, and 179 to 182 read the same
// field but set it as a printer halftone index. Keys 24 to 26 and 166 share bColorMap with 172 to
// 175, where the description decides which group answers.
const NumberKey kColorKeys[] = {
    {23, DDIGetHalftonePattern, DDISetHalftonePattern},
    {24, DDIGetCCType<kClassText>, DDISetCCType<kClassText>},
    {25, DDIGetCCType<kClassGraphics>, DDISetCCType<kClassGraphics>},
    {26, DDIGetCCType<kClassImages>, DDISetCCType<kClassImages>},
    {166, DDIGetCCType<kClassAll>, DDISetCCType<kClassAll>},
    {28, DDIGetCCRendAlg<kClassText>, DDISetCCRendAlg<kClassText>},
    {29, DDIGetCCRendAlg<kClassGraphics>, DDISetCCRendAlg<kClassGraphics>},
    {30, DDIGetCCRendAlg<kClassImages>, DDISetCCRendAlg<kClassImages>},
    {107, DDIGetCCRendAlg<kClassText>, DDISetCCRendAlg<kClassText>},
    {108, DDIGetCCRendAlg<kClassGraphics>, DDISetCCRendAlg<kClassGraphics>},
    {109, DDIGetCCRendAlg<kClassImages>, DDISetCCRendAlg<kClassImages>},
    {167, DDIGetCCRendAlg<kClassAll>, DDISetCCRendAlg<kClassAll>},
    {170, DDIGetCCRendAlg<kClassAll>, DDISetCCRendAlg<kClassAll>},
    {179, DDIGetCCRendAlg<kClassAll>, DDISetCCRendAlgByIndex<kClassAll>},
    {180, DDIGetCCRendAlg<kClassText>, DDISetCCRendAlgByIndex<kClassText>},
    {181, DDIGetCCRendAlg<kClassGraphics>, DDISetCCRendAlgByIndex<kClassGraphics>},
    {182, DDIGetCCRendAlg<kClassImages>, DDISetCCRendAlgByIndex<kClassImages>},
    {31, DDIGetCCLightness<kClassText>, DDISetCCLightness<kClassText>},
    {32, DDIGetCCLightness<kClassGraphics>, DDISetCCLightness<kClassGraphics>},
    {33, DDIGetCCLightness<kClassImages>, DDISetCCLightness<kClassImages>},
    {168, DDIGetCCLightness<kClassAll>, DDISetCCLightness<kClassAll>},
    {34, DDIGetCCSaturation<kClassText>, DDISetCCSaturation<kClassText>},
    {35, DDIGetCCSaturation<kClassGraphics>, DDISetCCSaturation<kClassGraphics>},
    {36, DDIGetCCSaturation<kClassImages>, DDISetCCSaturation<kClassImages>},
    {169, DDIGetCCSaturation<kClassAll>, DDISetCCSaturation<kClassAll>},
    {40, DDIGetPreset, DDISetPreset},
    {41, DDIGetCCGamma, DDISetCCGamma},
    {165, DDIGetCC_Mode, DDISetCC_Mode},
    {172, DDIGetColorMapIndex<kClassAll>, DDISetColorMapByIndex<kClassAll>},
    {173, DDIGetColorMapIndex<kClassText>, DDISetColorMapByIndex<kClassText>},
    {174, DDIGetColorMapIndex<kClassGraphics>, DDISetColorMapByIndex<kClassGraphics>},
    {175, DDIGetColorMapIndex<kClassImages>, DDISetColorMapByIndex<kClassImages>},
    {176, DDIGetGrayscaleColorMapIndex, nullptr},
    {189, DDIGetColorSpaceIndex, DDISetColorSpaceByIndex},
    {104, DDIGetMonoDitherOptions, nullptr},
    {105, DDIGetMonoDitherDefault, nullptr},
    {106, DDIGetMonoDitherCurrent, DDISetMonoDitherCurrent},
    {110, GetDriverHalftoneKey, nullptr},
    {42, DDIGetFontMapping, DDISetFontMapping},
    {114, DDIGetFontMappingIndex, DDISetFontMappingByIndex},
    {47, DDIGetTTDownloadMethod, DDISetTTDownloadMethod},
    {85, DDIGetHideROMFontsFlag, DDISetHideROMFontsFlag},
    {48, DDIGetEmulation, DDISetEmulation},
    {52, DDIGetOutputCaps, DDISetOutputCaps},
    {71, DDIGetTextClipping, DDISetTextClipping},
    {53, DDIGetICMMode, DDISetICMMode},
    {54, DDIGetICMIntent, DDISetICMIntent},
    {74, GetWatermark, SetWatermark},
    {73, GetWMFirstPageOnly, SetWMFirstPageOnly},
    {190, PDLGetWMOpaque, PDLSetWMOpaque},
    {185, DDIGetLoadBalanceFlag<kDMLoadFillTraps>, DDISetLoadBalanceFlag<kDMLoadFillTraps>},
    {186, DDIGetLoadBalanceFlag<kDMLoadRasterRotation>, DDISetLoadBalanceFlag<kDMLoadRasterRotation>},
    {187, DDIGetLoadBalanceFlag<kDMLoadStrokeTraps>, DDISetLoadBalanceFlag<kDMLoadStrokeTraps>},
    {188, DDIGetLoadBalanceFlag<kDMLoadBalance>, nullptr},
    {27, GetOne, nullptr},
    {171, GetLevel, nullptr},
    {191, DDIGetControlDBefore, DDISetControlDBefore},
    {192, DDIGetControlDAfter, DDISetControlDAfter},
    {193, DDIGetNoErrorPage, DDISetNoErrorPage},
    {194, DDIGetEPSOutput, DDISetEPSOutput},
    {195, DDIGetMirrorImage, DDISetMirrorImage},
    {196, DDIGetInvert, DDISetInvert},
    {197, DDIGetNoCompression, DDISetNoCompression},
    {198, DDIGetNoPassThru, DDISetNoPassThru},
};
// Computed from the array, so a new row is counted without further change.
const size_t kColorKeyCount = sizeof kColorKeys / sizeof kColorKeys[0];

}  // namespace ddikeys

DWORD PDLGetWMOpaque(tagDRVDEVMODE*) {
  return 1;
}

// Reduces the plug-in's description of a watermark to one flag in the devmode. Only the size is
// used; the other outputs are there because the call fills them all. It answers TRUE even when the
// plug-in has nothing to say about the index.
BOOL PDLSetWatermarkInfo(tagDRVDEVMODE* dm, DWORD index) {
  WCHAR text[51] = {}, face[65] = {};
  LONG style = 0, weight = 0, size = 0, angle = 0, red = 0, green = 0, blue = 0, x = 0, y = 0, flags = 0;
  // Index 0 stands for no watermark and never reaches the plug-in, as the test comes first.
  bool answered = index != 0 && OEMGetWmarkParams(dm, index, text, face, &style, &weight, &size, &angle, &red, &green,
                                                  &blue, &x, &y, &flags) != 0;
  // Watermarks from this point size up are drawn so that the graphics
  // library drops its downloaded fonts at every page end.
  bool large = answered && size >= CfgGetWMPtSizeThreshhold(dm);
  // The flag is written in both directions, so going from a large watermark to a small one, to
  // none, or to one the plug-in does not answer for clears it.
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, kDMWatermarkPointSize, large ? 1 : 0);
  return TRUE;
}

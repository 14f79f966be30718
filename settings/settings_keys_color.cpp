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
constexpr int kClassGraphics = 1;
constexpr int kClassImages = 2;
constexpr int kClassAll = 3;

constexpr WORD kKindMask = 0xF;
constexpr WORD kKindMonoHalftone = 0x5;
constexpr WORD kKindPrinterHalftone = 0x6;
constexpr WORD kKindColorRendering = 0xA;
constexpr BYTE kMaxColorType = 7;
constexpr BYTE kMaxRendering = 4;
constexpr DWORD kMaxHalftonePattern = 18;
constexpr WORD kMaxGamma = 4000;
constexpr DWORD kDMWatermarkPointSize = 0x8000000;
constexpr DWORD kEmulationCodes = 10;
// Load-balancing flags by value: the description's RasterRotation: sets
// 0x100000 and StrokeTraps: 0x200000, whatever the bits are called.
constexpr DWORD kDMLoadFillTraps = 0x80000;        // key 185
constexpr DWORD kDMLoadRasterRotation = 0x100000;  // key 186
constexpr DWORD kDMLoadStrokeTraps = 0x200000;     // key 187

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

void SetKind(tagCCSETTING* r, WORD kind) {
  r->wKind = static_cast<WORD>((r->wKind & ~kKindMask) | kind);
}

bool HasColorMaps(tagDRVDEVMODE* dm) {
  return Count(dm, kSectCMapText) > 0;
}

// ---- Colour correction ----

DWORD GetHalftonePattern(tagDRVDEVMODE* dm) {
  return dm->dwHalftonePattern;
}
DWORD SetHalftonePattern(tagDRVDEVMODE* dm, DWORD v) {
  if (v > kMaxHalftonePattern) return 0;
  dm->dwHalftonePattern = v;
  return 1;
}

// Colour types and colour maps both live in bColorMap; a description
// with colour maps is served by the map keys only.
template <int Class>
DWORD GetCCType(tagDRVDEVMODE* dm) {
  return HasColorMaps(dm) ? kFail : Record(dm, Class)->bColorMap;
}
template <int Class>
DWORD SetCCType(tagDRVDEVMODE* dm, DWORD v) {
  if (HasColorMaps(dm)) return kFail;
  if (v > kMaxColorType) return 0;
  Record(dm, Class)->bColorMap = static_cast<BYTE>(v);
  return 1;
}

template <int Class>
DWORD GetColorMapIndex(tagDRVDEVMODE* dm) {
  return HasColorMaps(dm) ? Record(dm, Class)->bColorMap : kFail;
}
template <int Class>
DWORD SetColorMapByIndex(tagDRVDEVMODE* dm, DWORD v) {
  if (v >= Count(dm, kSectCMapText)) return 0;
  Record(dm, Class)->bColorMap = static_cast<BYTE>(v);
  return 1;
}

DWORD SetCCRendAlg(tagDRVDEVMODE* dm, int cls, DWORD v) {
  tagCCSETTING* r = Record(dm, cls);
  if (!r) return 0;
  if (!(dm->wEmulation & kEmulationColor)) {
    // Monochrome: a driver halftone by index (0 also when the description
    // lists none).
    if (!Config(dm)) return 0;
    DWORD halftones = Count(dm, kSectDrvHtId);
    if (!(v < halftones || (halftones == 0 && v == 0))) return 0;
    r->bRendAlg = static_cast<BYTE>(v);
    SetKind(r, kKindMonoHalftone);
    return 1;
  }
  if (v > kMaxRendering) return 0;
  r->bRendAlg = static_cast<BYTE>(v);
  SetKind(r, kKindColorRendering);
  return 1;
}

template <int Class>
DWORD GetCCRendAlg(tagDRVDEVMODE* dm) {
  return Record(dm, Class)->bRendAlg;
}
template <int Class>
DWORD SetCCRendAlgKey(tagDRVDEVMODE* dm, DWORD v) {
  return SetCCRendAlg(dm, Class, v);
}

template <int Class>
DWORD SetCCRendAlgByIndex(tagDRVDEVMODE* dm, DWORD v) {
  if (!Config(dm) || v >= Count(dm, kSectPrnHtText)) return 0;
  tagCCSETTING* r = Record(dm, Class);
  r->bRendAlg = static_cast<BYTE>(v);
  SetKind(r, kKindPrinterHalftone);
  return 1;
}

// Lightness and saturation, -100 to 100, are stored with 100 added.
template <int Class>
DWORD GetCCLightness(tagDRVDEVMODE* dm) {
  return static_cast<DWORD>(static_cast<LONG>(Record(dm, Class)->bLightness) - 100);
}
template <int Class>
DWORD SetCCLightness(tagDRVDEVMODE* dm, DWORD v) {
  LONG l = static_cast<LONG>(v);
  if (l < -100 || l > 100) return 0;
  Record(dm, Class)->bLightness = static_cast<BYTE>(l + 100);
  return 1;
}
template <int Class>
DWORD GetCCSaturation(tagDRVDEVMODE* dm) {
  return static_cast<DWORD>(static_cast<LONG>(Record(dm, Class)->bSaturation) - 100);
}
template <int Class>
DWORD SetCCSaturation(tagDRVDEVMODE* dm, DWORD v) {
  LONG s = static_cast<LONG>(v);
  if (s < -100 || s > 100) return 0;
  Record(dm, Class)->bSaturation = static_cast<BYTE>(s + 100);
  return 1;
}

DWORD GetPreset(tagDRVDEVMODE* dm) {
  return dm->ColorCorrect.dwPreset;
}
DWORD SetPreset(tagDRVDEVMODE* dm, DWORD v) {
  dm->ColorCorrect.dwPreset = v;
  return 1;
}
DWORD GetCCGamma(tagDRVDEVMODE* dm) {
  return Signed16(dm->ColorCorrect.wGamma);
}
DWORD SetCCGamma(tagDRVDEVMODE* dm, DWORD v) {
  if (v > kMaxGamma) return 0;
  dm->ColorCorrect.wGamma = static_cast<WORD>(v);
  return 1;
}
DWORD GetCCMode(tagDRVDEVMODE* dm) {
  return Signed16(dm->ColorCorrect.wMode);
}
DWORD SetCCMode(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return 0;
  dm->ColorCorrect.wMode = static_cast<WORD>(v);
  return 1;
}

DWORD GetGrayscaleColorMapIndex(tagDRVDEVMODE* dm) {
  if (!Config(dm)) return kFail;
  DWORD maps = Count(dm, kSectCMapGray);
  for (DWORD i = 0; i < maps; ++i)
    if (SECTINFO_GetWord(dm, static_cast<int>(i), kSectCMapGray, nullptr) != 0) return i;
  return kFail;
}

DWORD GetColorSpaceIndex(tagDRVDEVMODE* dm) {
  return Count(dm, kSectCSpaceText) > 0 ? dm->ColorCorrect.All.bColorSpace : kFail;
}
DWORD SetColorSpaceByIndex(tagDRVDEVMODE* dm, DWORD v) {
  if (v >= Count(dm, kSectCSpaceText)) return 0;
  for (int cls = kClassText; cls <= kClassAll; ++cls) Record(dm, cls)->bColorSpace = static_cast<BYTE>(v);
  return 1;
}

// ---- Monochrome halftoning ----

DWORD Caps(tagDRVDEVMODE* dm, bool* ok) {
  Config cfg(dm);
  *ok = static_cast<bool>(cfg);
  return cfg ? cfg->dwCaps : 0;
}

DWORD GetMonoDitherOptions(tagDRVDEVMODE* dm) {
  bool ok;
  DWORD caps = Caps(dm, &ok);
  bool printer = caps & kCapPrinterDither, driver = caps & kCapDriverDither;
  if (printer && driver) return 2;
  return printer ? 1 : 0;
}
DWORD GetMonoDitherDefault(tagDRVDEVMODE* dm) {
  bool ok;
  return (Caps(dm, &ok) & kCapPrinterDitherDefault) ? 1 : 0;
}
DWORD GetMonoDitherCurrent(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMMonoDither) ? 1 : 0;
}
DWORD SetMonoDitherCurrent(tagDRVDEVMODE* dm, DWORD v) {
  bool ok;
  DWORD caps = Caps(dm, &ok);
  if (!ok || v > 1) return 0;
  // Printer halftoning needs a printer that can; driver halftoning a driver
  // that can.  Either answer is 1, changed or not.
  if (v == 1 && (caps & kCapPrinterDither)) dm->dwDMFlags |= kDMMonoDither;
  if (v == 0 && (caps & kCapDriverDither)) dm->dwDMFlags &= ~kDMMonoDither;
  return 1;
}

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

DWORD GetFontMapping(tagDRVDEVMODE* dm) {
  return dm->bFontMapping <= 4 ? dm->bFontMapping : 0;
}
DWORD SetFontMapping(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 4) return 0;
  if (Count(dm, kSectFontMapText) > 0 && !IsListedId(dm, kSectFontMapId, v)) return 0;
  dm->bFontMapping = static_cast<BYTE>(v);
  return 1;
}
DWORD GetFontMappingIndex(tagDRVDEVMODE* dm) {
  if (Count(dm, kSectFontMapText) == 0) return kFail;
  DWORD n = Count(dm, kSectFontMapId);
  for (DWORD i = 0; i < n; ++i)
    if (SECTINFO_GetWord(dm, static_cast<int>(i), kSectFontMapId, nullptr) == dm->bFontMapping) return i;
  return kFail;
}
DWORD SetFontMappingByIndex(tagDRVDEVMODE* dm, DWORD v) {
  if (v >= Count(dm, kSectFontMapText) || v >= Count(dm, kSectFontMapId)) return 0;
  dm->bFontMapping = static_cast<BYTE>(SECTINFO_GetWord(dm, static_cast<int>(v), kSectFontMapId, nullptr));
  return 1;
}

// The field holds the method's id (section 32), not its index.
DWORD GetTTDownloadMethod(tagDRVDEVMODE* dm) {
  return dm->bTTDownloadMethod;
}
DWORD SetTTDownloadMethod(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1) return kFail;
  if (Count(dm, kSectDlText) > 0 && !IsListedId(dm, kSectDlId, v)) return 0;
  dm->bTTDownloadMethod = static_cast<BYTE>(v);
  return 1;
}

// Changes the capability of the shared configuration: every devmode of the
// model in this library sees it (not stored anywhere).
DWORD GetHideROMFontsFlag(tagDRVDEVMODE* dm) {
  bool ok;
  return (Caps(dm, &ok) & kCapHideRomFonts) ? 1 : 0;
}
DWORD SetHideROMFontsFlag(tagDRVDEVMODE* dm, DWORD v) {
  Config cfg(dm);
  if (!cfg || v > 1) return 0;
  cfg->dwCaps = v ? (cfg->dwCaps | kCapHideRomFonts) : (cfg->dwCaps & ~kCapHideRomFonts);
  return 1;
}

// ---- Emulation, output, ICM ----

// Codes 1 to 10 of the emulations; any other language reads as 11.
constexpr WORD kEmulationOfCode[kEmulationCodes + 1] = {0, 1, 2, 0x8001, 0x8002, 4, 0x8004, 8, 0x8008, 0x10, 0x8010};

DWORD GetEmulation(tagDRVDEVMODE* dm) {
  WORD e = static_cast<WORD>(dm->wEmulation & ~kEmulationHostRendered);
  for (DWORD code = 1; code <= kEmulationCodes; ++code)
    if (kEmulationOfCode[code] == e) return code;
  return kEmulationCodes + 1;
}
DWORD SetEmulation(tagDRVDEVMODE* dm, DWORD v) {
  WORD code = static_cast<WORD>(v);
  if (code < 1 || code > kEmulationCodes) return 0;
  // Host-rendered output survives a change of language.
  dm->wEmulation = static_cast<WORD>(kEmulationOfCode[code] | (dm->wEmulation & kEmulationHostRendered));
  return 1;
}

DWORD GetOutputCaps(tagDRVDEVMODE* dm) {
  static constexpr DWORD kCodeOfBits[4] = {0, 3, 1, 2};
  return kCodeOfBits[dm->bOutputFlags & 0x3];
}
DWORD SetOutputCaps(tagDRVDEVMODE* dm, DWORD v) {
  // Codes 1 to 3 replace the whole byte (text clipping and landscape
  // reversal go); 0 clears the two hook bits only.
  static constexpr BYTE kByteOfCode[4] = {0, 2, 3, 1};
  if (v == 0) dm->bOutputFlags = static_cast<BYTE>(dm->bOutputFlags & ~0x3);
  if (v >= 1 && v <= 3) dm->bOutputFlags = kByteOfCode[v];
  return 1;
}
DWORD GetTextClipping(tagDRVDEVMODE* dm) {
  return (dm->bOutputFlags & kOutputTextClip) ? 1 : 0;
}
DWORD SetTextClipping(tagDRVDEVMODE* dm, DWORD v) {
  dm->bOutputFlags =
      static_cast<BYTE>(v ? (dm->bOutputFlags | kOutputTextClip) : (dm->bOutputFlags & ~kOutputTextClip));
  return 1;
}

DWORD GetICMMode(tagDRVDEVMODE* dm) {
  DWORD m = dm->dmPublic.dmICMMethod;
  return m == 1 || m == 2 ? m : 0;
}
DWORD SetICMMode(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 2) return 0;
  dm->dmPublic.dmICMMethod = v;
  return 1;
}
DWORD GetICMIntent(tagDRVDEVMODE* dm) {
  DWORD i = dm->dmPublic.dmICMIntent;
  return i >= 1 && i <= 4 ? i : 0;
}
DWORD SetICMIntent(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 4) return 0;
  dm->dmPublic.dmICMIntent = v;
  return 1;
}

// ---- Watermarks ----

DWORD GetWatermark(tagDRVDEVMODE* dm) {
  return dm->wWatermark;
}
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
  return dm->bWMFirstPageOnly;
}
DWORD SetWMOpaque(tagDRVDEVMODE*, DWORD) {
  return 1;
}

// ---- Load balancing ----

template <DWORD Flag>
DWORD GetLoadBalanceFlag(tagDRVDEVMODE* dm) {
  DWORD f = dm->dwDMFlags;
  return (f & kDMLoadBalance) && (f & Flag) ? 1 : 0;
}
template <DWORD Flag>
DWORD SetLoadBalanceFlag(tagDRVDEVMODE* dm, DWORD v) {
  if (v > 1 || !(dm->dwDMFlags & kDMLoadBalance)) return 0;
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, Flag, v);
  return 1;
}
DWORD GetLoadBalance(tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMLoadBalance) ? 1 : 0;
}

// ---- Constants and switches ----

DWORD GetOne(tagDRVDEVMODE*) {
  return 1;
}
DWORD GetLevel(tagDRVDEVMODE*) {
  return 0x20007;
}
// The eight switches without effect (ControlDBefore, ControlDAfter,
// NoErrorPage, EPSOutput, MirrorImage, Invert, NoCompression, NoPassThru).
DWORD GetSwitch(tagDRVDEVMODE*) {
  return 0;
}
DWORD SetSwitch(tagDRVDEVMODE*, DWORD) {
  return 1;
}

}  // namespace

namespace ddikeys {

const NumberKey kColorKeys[] = {
    {23, GetHalftonePattern, SetHalftonePattern},
    {24, GetCCType<kClassText>, SetCCType<kClassText>},
    {25, GetCCType<kClassGraphics>, SetCCType<kClassGraphics>},
    {26, GetCCType<kClassImages>, SetCCType<kClassImages>},
    {166, GetCCType<kClassAll>, SetCCType<kClassAll>},
    {28, GetCCRendAlg<kClassText>, SetCCRendAlgKey<kClassText>},
    {29, GetCCRendAlg<kClassGraphics>, SetCCRendAlgKey<kClassGraphics>},
    {30, GetCCRendAlg<kClassImages>, SetCCRendAlgKey<kClassImages>},
    {107, GetCCRendAlg<kClassText>, SetCCRendAlgKey<kClassText>},
    {108, GetCCRendAlg<kClassGraphics>, SetCCRendAlgKey<kClassGraphics>},
    {109, GetCCRendAlg<kClassImages>, SetCCRendAlgKey<kClassImages>},
    {167, GetCCRendAlg<kClassAll>, SetCCRendAlgKey<kClassAll>},
    {170, GetCCRendAlg<kClassAll>, SetCCRendAlgKey<kClassAll>},
    {179, GetCCRendAlg<kClassAll>, SetCCRendAlgByIndex<kClassAll>},
    {180, GetCCRendAlg<kClassText>, SetCCRendAlgByIndex<kClassText>},
    {181, GetCCRendAlg<kClassGraphics>, SetCCRendAlgByIndex<kClassGraphics>},
    {182, GetCCRendAlg<kClassImages>, SetCCRendAlgByIndex<kClassImages>},
    {31, GetCCLightness<kClassText>, SetCCLightness<kClassText>},
    {32, GetCCLightness<kClassGraphics>, SetCCLightness<kClassGraphics>},
    {33, GetCCLightness<kClassImages>, SetCCLightness<kClassImages>},
    {168, GetCCLightness<kClassAll>, SetCCLightness<kClassAll>},
    {34, GetCCSaturation<kClassText>, SetCCSaturation<kClassText>},
    {35, GetCCSaturation<kClassGraphics>, SetCCSaturation<kClassGraphics>},
    {36, GetCCSaturation<kClassImages>, SetCCSaturation<kClassImages>},
    {169, GetCCSaturation<kClassAll>, SetCCSaturation<kClassAll>},
    {40, GetPreset, SetPreset},
    {41, GetCCGamma, SetCCGamma},
    {165, GetCCMode, SetCCMode},
    {172, GetColorMapIndex<kClassAll>, SetColorMapByIndex<kClassAll>},
    {173, GetColorMapIndex<kClassText>, SetColorMapByIndex<kClassText>},
    {174, GetColorMapIndex<kClassGraphics>, SetColorMapByIndex<kClassGraphics>},
    {175, GetColorMapIndex<kClassImages>, SetColorMapByIndex<kClassImages>},
    {176, GetGrayscaleColorMapIndex, nullptr},
    {189, GetColorSpaceIndex, SetColorSpaceByIndex},
    {104, GetMonoDitherOptions, nullptr},
    {105, GetMonoDitherDefault, nullptr},
    {106, GetMonoDitherCurrent, SetMonoDitherCurrent},
    {110, GetDriverHalftoneKey, nullptr},
    {42, GetFontMapping, SetFontMapping},
    {114, GetFontMappingIndex, SetFontMappingByIndex},
    {47, GetTTDownloadMethod, SetTTDownloadMethod},
    {85, GetHideROMFontsFlag, SetHideROMFontsFlag},
    {48, GetEmulation, SetEmulation},
    {52, GetOutputCaps, SetOutputCaps},
    {71, GetTextClipping, SetTextClipping},
    {53, GetICMMode, SetICMMode},
    {54, GetICMIntent, SetICMIntent},
    {74, GetWatermark, SetWatermark},
    {73, GetWMFirstPageOnly, SetWMFirstPageOnly},
    {190, PDLGetWMOpaque, SetWMOpaque},
    {185, GetLoadBalanceFlag<kDMLoadFillTraps>, SetLoadBalanceFlag<kDMLoadFillTraps>},
    {186, GetLoadBalanceFlag<kDMLoadRasterRotation>, SetLoadBalanceFlag<kDMLoadRasterRotation>},
    {187, GetLoadBalanceFlag<kDMLoadStrokeTraps>, SetLoadBalanceFlag<kDMLoadStrokeTraps>},
    {188, GetLoadBalance, nullptr},
    {27, GetOne, nullptr},
    {171, GetLevel, nullptr},
    {191, GetSwitch, SetSwitch},
    {192, GetSwitch, SetSwitch},
    {193, GetSwitch, SetSwitch},
    {194, GetSwitch, SetSwitch},
    {195, GetSwitch, SetSwitch},
    {196, GetSwitch, SetSwitch},
    {197, GetSwitch, SetSwitch},
    {198, GetSwitch, SetSwitch},
};
const size_t kColorKeyCount = sizeof kColorKeys / sizeof kColorKeys[0];

}  // namespace ddikeys

DWORD PDLGetWMOpaque(tagDRVDEVMODE*) {
  return 1;
}

BOOL PDLSetWatermarkInfo(tagDRVDEVMODE* dm, DWORD index) {
  WCHAR text[51] = {}, face[65] = {};
  LONG style = 0, weight = 0, size = 0, angle = 0, red = 0, green = 0, blue = 0, x = 0, y = 0, flags = 0;
  bool answered = index != 0 && OEMGetWmarkParams(dm, index, text, face, &style, &weight, &size, &angle, &red, &green,
                                                  &blue, &x, &y, &flags) != 0;
  // Watermarks from this point size up are drawn so that the graphics
  // library drops its downloaded fonts at every page end.
  bool large = answered && size >= CfgGetWMPtSizeThreshhold(dm);
  dm->dwDMFlags = WithFlag(dm->dwDMFlags, kDMWatermarkPointSize, large ? 1 : 0);
  return TRUE;
}

// Merging a caller's devmode over the printer's defaults, field by field.
//
// A devmode of the driver's own layout (same size, version and model) is
// merged whole; any other is first rebuilt on the defaults from its public
// part only, taking what the printer lists.  Public fields of a foreign
// devmode are read only as far as its dmSize reaches.
#include <cstring>
#include <vector>

#include "devmode_internal.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

using devmode_internal::AllocLocked;
using devmode_internal::CopyNameField;
using devmode_internal::FieldLength;

namespace {

// Whether a field of `bytes` at `offset` lies inside the public part the
// devmode's own dmSize claims.
bool Has(const DEVMODEW* dm, size_t offset, size_t bytes) {
  // A dmSize larger than the public structure is capped, so bytes behind the public part never
  // count as public fields. With a dmSize of 100, dmTTOption (bytes 98 to 99) is inside, while
  // dmCollate (100 to 101) is not, since 102 exceeds 100.
  size_t size = dm->dmSize < kPublicDevmodeSize ? dm->dmSize : kPublicDevmodeSize;
  return offset + bytes <= size;
}
#define HAS_FIELD(dm, field) Has(dm, offsetof(DEVMODEW, field), sizeof(DEVMODEW::field))

// The whole of a foreign devmode's header must be there to read anything.
constexpr size_t kMinForeignSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// A terminated copy of the 64-byte model name.
struct ModelName {
  // One byte more than the field, zeroed, so that a name filling the whole field is still
  // terminated.
  char text[kModelNameBytes + 1] = {};
  // GetDM passes the text of a temporary ModelName, which lives until the end of the full
  // expression and so outlasts the check that reads it.
  explicit ModelName(const tagDRVDEVMODE* dm) { std::memcpy(text, dm->szModelName, kModelNameBytes); }
};

// Finds the first match. The index is written on a hit alone and keeps its old value on a miss;
// callers that need no position pass null.
template <class T>
bool Contains(const std::vector<T>& list, T value, size_t* index) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == value) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

// The list is asked for twice: once with null arrays for the count, then with room for that many
// ids. A count of zero or less gives an empty list, so nothing in it matches.
std::vector<WORD> PaperIds(tagDRVDEVMODE* dm) {
  int n = GetPaperList(dm, nullptr, nullptr, nullptr, nullptr);
  std::vector<WORD> ids(n > 0 ? static_cast<size_t>(n) : 0);
  if (n > 0) GetPaperList(dm, ids.data(), nullptr, nullptr, nullptr);
  return ids;
}

std::vector<WORD> TrayIds(tagDRVDEVMODE* dm) {
  int n = GetBinList(dm, nullptr, nullptr, nullptr);
  std::vector<WORD> ids(n > 0 ? static_cast<size_t>(n) : 0);
  if (n > 0) GetBinList(dm, ids.data(), nullptr, nullptr);
  return ids;
}

// Two values per entry, x then y, in one flat list: entry i is at 2 * i and 2 * i + 1. Resolutions
// of 600, 1200 and 300 dpi give 600, 600, 1200, 1200, 300, 300.
std::vector<LONG> Resolutions(tagDRVDEVMODE* dm) {
  int n = GetResList(dm, nullptr, nullptr, nullptr);
  std::vector<LONG> pairs(n > 0 ? 2 * static_cast<size_t>(n) : 0);
  if (n > 0) GetResList(dm, pairs.data(), nullptr, nullptr);
  return pairs;
}

// A private copy of a devmode of `total` bytes, so that the merge never
// writes into the caller's buffer.
tagDRVDEVMODE* CopyOf(const DEVMODEW* dm, DWORD total) {
  // The caller must have checked that `total` bytes are readable behind `dm`. The result is null
  // when there is no memory, and otherwise belongs to the caller.
  auto* copy = static_cast<tagDRVDEVMODE*>(AllocLocked(total));
  if (copy) std::memcpy(copy, dm, total);
  return copy;
}

}  // namespace

// The tolerance is inclusive: 6118 and 6120 differ by 2 and are equal within 10. The smaller value
// is taken from the larger, so the order of the arguments does not matter.
BOOL RoughlyEqual(LONG a, LONG b, LONG tolerance) {
  LONG d = a > b ? a - b : b - a;
  return d <= tolerance;
}

// Finds the index for the resolution already set in the target, searching the source's list. The
// target's pair must therefore be final before the call. When neither pass finds it, index and
// resolutions stay as they were.
void SetResolutionIndex(tagDRVDEVMODE* target, tagDRVDEVMODE* source) {
  std::vector<LONG> pairs = Resolutions(source);
  // The entry of both resolutions first: 1200 x 600 is not 1200 x 1200.
  for (size_t i = 0; 2 * i + 1 < pairs.size(); ++i) {
    if (pairs[2 * i] == target->dmPublic.dmPrintQuality && pairs[2 * i + 1] == target->dmPublic.dmYResolution) {
      target->wResolution = static_cast<WORD>(i);
      return;
    }
  }
  for (size_t i = 0; 2 * i + 1 < pairs.size(); ++i) {
    if (pairs[2 * i] == target->dmPublic.dmPrintQuality) {
      target->wResolution = static_cast<WORD>(i);
      target->dmPublic.dmPrintQuality = static_cast<SHORT>(pairs[2 * i]);
      // The x resolution alone matched, so y follows the list: a target of 1200 x 600 on a printer
      // listing 1200 x 1200 becomes 1200 x 1200.
      target->dmPublic.dmYResolution = static_cast<SHORT>(pairs[2 * i + 1]);
      return;
    }
  }
}

// Works from the general to the particular: the paper id first, then the public size derived from
// the custom size, and last an explicit length or width, which overrides the derived one.
void MergePaperSizeFields(tagDRVDEVMODE* target, const tagDRVDEVMODE* source, DWORD fields) {
  DEVMODEW& t = target->dmPublic;
  const DEVMODEW& s = source->dmPublic;
  if (fields & DM_PAPERSIZE) {
    t.dmPaperSize = s.dmPaperSize;
    // The index is looked up in the target's own list from the id, not copied from the source,
    // whose index the caller may not have kept in step with its id.
    target->wPaperSize = static_cast<WORD>(GetPaperIndex(target, static_cast<WORD>(s.dmPaperSize)));
    target->wCustomWidth = source->wCustomWidth;
    target->wCustomHeight = source->wCustomHeight;
  }
  // Custom is the target's paper id after it took the source's.
  const bool custom = static_cast<WORD>(t.dmPaperSize) == DMPAPER_USER;
  if ((fields & DM_PAPERSIZE) && custom) {
    // From 1/720 inch to 0.1 mm, the remainder dropped: 1000 gives 352. Even the largest WORD,
    // 65535, gives 23119, which still fits a SHORT.
    t.dmPaperWidth = static_cast<SHORT>(LONG{source->wCustomWidth} * 254 / 720);
    t.dmPaperLength = static_cast<SHORT>(LONG{source->wCustomHeight} * 254 / 720);
  }
  // A size in 0.1 mm that rounds back to the source's own 1/720-inch size
  // keeps that size, so the round trip does not drift.
  if (fields & DM_PAPERLENGTH) {
    t.dmPaperLength = s.dmPaperLength;
    if (custom) {
      // Back to 1/720 inch. A height of 1000 became 352 above, and 352 comes back as 997; that is
      // within 10 of 1000, so 1000 is kept. The two truncations lose less than 4 units together,
      // well inside the tolerance.
      LONG b = LONG{s.dmPaperLength} * 720 / 254;
      target->wCustomHeight = RoughlyEqual(source->wCustomHeight, b, 10) ? source->wCustomHeight : static_cast<WORD>(b);
    }
  }
  if (fields & DM_PAPERWIDTH) {
    t.dmPaperWidth = s.dmPaperWidth;
    if (custom) {
      LONG b = LONG{s.dmPaperWidth} * 720 / 254;
      target->wCustomWidth = RoughlyEqual(source->wCustomWidth, b, 10) ? source->wCustomWidth : static_cast<WORD>(b);
    }
  }
}

// The source's dmFields decides which public fields move, and the target's dmFields is left alone.
// The private part follows when the signature matches. Both arguments must be complete blocks of
// the driver's layout, and the source may be written to, so pass a copy that is yours.
void MergeEnvironment(tagDRVDEVMODE* target, tagDRVDEVMODE* source) {
  DEVMODEW& t = target->dmPublic;
  DEVMODEW& s = source->dmPublic;
  const DWORD fields = s.dmFields;
  target->hDeviceInfo = CfgCurrentHandle();

  if (fields & DM_ORIENTATION) {
    if (s.dmOrientation == 1 || s.dmOrientation == 2) t.dmOrientation = s.dmOrientation;
    // The rotation is taken even when the orientation beside it was refused: orientation 3 leaves
    // the target's value but still brings bPageOrient.
    target->bPageOrient = source->bPageOrient;
  }
  if (fields & DM_COPIES) {
    // Corrected in the source itself, which is why GetDM hands over a private copy and not the
    // caller's buffer.
    if (s.dmCopies <= 0) s.dmCopies = 1;
    t.dmCopies = s.dmCopies;
  }
  if (fields & (DM_PRINTQUALITY | DM_YRESOLUTION)) {
    // A pair of the printer's list is kept as it is; otherwise one value
    // stands for both.
    bool listed = false;
    const std::vector<LONG> pairs = Resolutions(target);
    for (size_t i = 0; 2 * i + 1 < pairs.size() && !listed; ++i)
      listed = pairs[2 * i] == s.dmPrintQuality && pairs[2 * i + 1] == s.dmYResolution;
    if (listed) {
      t.dmPrintQuality = s.dmPrintQuality;
      t.dmYResolution = s.dmYResolution;
    } else {
      // Y wins when it is set: an unlisted 600 x 300 becomes 300 x 300, and 1200 x 0 becomes 1200
      // x 1200.
      SHORT r = s.dmYResolution ? s.dmYResolution : s.dmPrintQuality;
      t.dmPrintQuality = r;
      t.dmYResolution = r;
    }
    // Must come after the target's pair is set, because the index is searched by the target's
    // values.
    SetResolutionIndex(target, source);
  }
  if (fields & DM_TTOPTION) t.dmTTOption = s.dmTTOption;
  // Duplex, collation and the tray also need the bit in the target's own dmFields; a target
  // without it keeps its value whatever the source asks for.
  if ((fields & DM_DUPLEX) && (t.dmFields & DM_DUPLEX)) {
    if (s.dmDuplex >= 1 && s.dmDuplex <= 3) t.dmDuplex = s.dmDuplex;
  }
  if ((fields & DM_COLLATE) && (t.dmFields & DM_COLLATE)) {
    if (s.dmCollate == 0 || s.dmCollate == 1) t.dmCollate = s.dmCollate;
  }
  MergePaperSizeFields(target, source, fields);
  if ((fields & DM_DEFAULTSOURCE) && (t.dmFields & DM_DEFAULTSOURCE)) {
    t.dmDefaultSource = s.dmDefaultSource;
    // The public field holds the tray's id and wPaperSource its position in the target's list, so
    // the two have to change together.
    target->wPaperSource = static_cast<WORD>(GetTrayIndex(target, static_cast<WORD>(s.dmDefaultSource)));
  }
  if (fields & DM_COLOR) t.dmColor = s.dmColor;

  // Checks the source's version. A source from ENV_CreateInputDM carries the version of the
  // printer's defaults, so the application's own version has to be tested there, before this
  // point.
  if (s.dmSpecVersion == kDevmodeSpecVersion) {
    if (fields & DM_FORMNAME) {
      WCHAR name[kDeviceNameChars + 1] = {};
      std::memcpy(name, s.dmFormName, sizeof s.dmFormName);
      CopyNameField(t.dmFormName, name, kDeviceNameChars);
    }
    if (fields & DM_LOGPIXELS) t.dmLogPixels = s.dmLogPixels;
    if (fields & DM_BITSPERPEL) t.dmBitsPerPel = s.dmBitsPerPel;
    if (fields & DM_PELSWIDTH) t.dmPelsWidth = s.dmPelsWidth;
    if (fields & DM_PELSHEIGHT) t.dmPelsHeight = s.dmPelsHeight;
    if (fields & DM_DISPLAYFLAGS) t.dmNup = s.dmNup;  // the display flags share their field with dmNup
    if (fields & DM_DISPLAYFREQUENCY) t.dmDisplayFrequency = s.dmDisplayFrequency;
    if (fields & DM_ICMMETHOD) t.dmICMMethod = s.dmICMMethod;
    if (fields & DM_ICMINTENT) t.dmICMIntent = s.dmICMIntent;
    if (fields & DM_MEDIATYPE) t.dmMediaType = s.dmMediaType;
    if (fields & DM_DITHERTYPE) t.dmDitherType = s.dmDitherType;
    if (fields & DM_NUP) t.dmNup = s.dmNup;
  }

  // Without the signature the private part means nothing to the driver, so the merge ends with the
  // public fields and the target keeps its private settings and printer name.
  if (source->wSignature != kDevmodeSignature) return;
  target->wSignature = source->wSignature;
  target->dwOEMHookData = source->dwOEMHookData;
  // An override replaces the source's emulation with PCL 5e; the source's own wEmulation is then
  // not looked at.
  if (source->bEmulationOverride) {
    target->wEmulation = kEmulationPCL5e;
    target->bEmulationOverride = source->bEmulationOverride;
  } else {
    target->bEmulationOverride = 0;
    target->wEmulation = source->wEmulation;
  }
  target->ColorCorrect = source->ColorCorrect;
  if (BYTE* cust = ENV_CustData(target)) {
    DWORD have = ENV_CustDataBytes(source);
    DWORD room = ENV_CustDataBytes(target);
    // Copies the smaller of the two sizes: 8 bytes into a target with room for 4 move the first 4.
    // If the source has fewer, the rest of the target's data stays.
    if (const BYTE* from = ENV_CustData(source)) std::memmove(cust, from, have < room ? have : room);
  }
  // Private fields are copied by name, so a new one must be added here to survive a merge. Those
  // left out, such as wMediaType and bFontSize, keep the target's values.
  target->bFontMapping = source->bFontMapping;
  target->bPagesPerSheet = source->bPagesPerSheet;
  target->dwDMFlags = source->dwDMFlags;
  std::memcpy(target->wNupMargin, source->wNupMargin, sizeof target->wNupMargin);
  target->bOutputPaperSize = source->bOutputPaperSize;
  target->wZoomPercent = source->wZoomPercent;
  target->wBookletMode = source->wBookletMode;
  target->wFrontCover = source->wFrontCover;
  target->wBackCover = source->wBackCover;
  target->bTTDownloadMethod = source->bTTDownloadMethod;
  target->bOutputFlags = source->bOutputFlags;
  target->wWatermark = source->wWatermark;
  target->bWMFirstPageOnly = source->bWMFirstPageOnly;
  target->hOEMSession = source->hOEMSession;
  target->wWinVersion = source->wWinVersion;
  target->bPaperSourceControl = source->bPaperSourceControl;
  target->dwFirstSheetSource = source->dwFirstSheetSource;
  target->wPaperDest = source->wPaperDest;
  target->wChangeCount = source->wChangeCount;
  target->bBundleSize = source->bBundleSize;
  target->wCreepValue = source->wCreepValue;
  target->wCentering = source->wCentering;
  target->wPosterHorzOverlap = source->wPosterHorzOverlap;
  target->wPosterVertOverlap = source->wPosterVertOverlap;
  target->dwPosterTileSelections = source->dwPosterTileSelections;
  std::memcpy(target->bZoomPlacement, source->bZoomPlacement, sizeof target->bZoomPlacement);
  target->wInterleaveTray = source->wInterleaveTray;
  target->wCenterGutter = source->wCenterGutter;

  // The target carries the source's printer name; its own attached name
  // is freed first.
  WCHAR name[MAX_PATH + 1] = {};
  // The name passes through a local buffer, so the target does not depend on the source's name
  // block, which goes when GetDM frees the source.
  ENV_GetPrinterName(source, name, MAX_PATH + 1);
  ENV_FreeLongPrinterName(target);
  ENV_AttachLongPrinterName(target, name);
}

// Builds a complete devmode from the printer's defaults and the public requests it accepts; a
// refused request leaves the default in place. The input is not written to. The caller frees the
// result with ENV_FreeDevmode. Null means a missing or too short input, no defaults, or another
// printer's name.
tagDRVDEVMODE* ENV_CreateInputDM(const DEVMODEW* in, HANDLE printer, LPCWSTR printer_name, void*) {
  if (!in || in->dmSize < kMinForeignSize) return nullptr;
  tagDRVDEVMODE* dm = ENV_GetPrinterDefaults(printer, nullptr, nullptr);
  if (!dm) return nullptr;
  if (!ENV_ValidDeviceName(dm, printer_name)) {
    ENV_FreeDevmode(dm);
    return nullptr;
  }
  DEVMODEW& out = dm->dmPublic;
  const DWORD fields = in->dmFields;
  // A bit stays set even when its value is refused below. The later merge then takes the default
  // standing in that field: A3 on a printer without it comes out as the default paper.
  out.dmFields = fields;

  if ((fields & DM_ORIENTATION) && HAS_FIELD(in, dmOrientation)) out.dmOrientation = in->dmOrientation;
  if ((fields & DM_COPIES) && HAS_FIELD(in, dmCopies)) out.dmCopies = in->dmCopies;
  if ((fields & DM_SCALE) && HAS_FIELD(in, dmScale)) out.dmScale = in->dmScale;

  if ((fields & DM_PAPERSIZE) && HAS_FIELD(in, dmPaperSize)) {
    size_t index = 0;
    if (Contains(PaperIds(dm), static_cast<WORD>(in->dmPaperSize), &index)) {
      out.dmPaperSize = in->dmPaperSize;
      // dmPaperLength lies just before dmPaperWidth, so a devmode that reaches the width has the
      // length as well.
      if (static_cast<WORD>(in->dmPaperSize) == DMPAPER_USER && HAS_FIELD(in, dmPaperWidth)) {
        out.dmPaperWidth = in->dmPaperWidth;
        out.dmPaperLength = in->dmPaperLength;
      }
      // GetFeed is given the position in the paper list, not the paper id.
      dm->wFeed = static_cast<WORD>(GetFeed(dm, static_cast<int>(index)));
    }
  }
  // The tray is taken as it is; wFeed stays the feed of the chosen paper.
  if ((fields & DM_DEFAULTSOURCE) && HAS_FIELD(in, dmDefaultSource)) {
    if (Contains(TrayIds(dm), static_cast<WORD>(in->dmDefaultSource), nullptr)) {
      out.dmDefaultSource = in->dmDefaultSource;
    }
  }
  // dmYResolution lies behind dmPrintQuality, so one reach test covers both. Negative print
  // qualities are the system's symbolic codes such as draft or high, not dpi, and leave the
  // default.
  if ((fields & (DM_PRINTQUALITY | DM_YRESOLUTION)) && HAS_FIELD(in, dmYResolution) && in->dmPrintQuality > 0) {
    std::vector<LONG> pairs = Resolutions(dm);
    for (size_t i = 0; 2 * i < pairs.size(); ++i) {
      // Both values must match one entry. With 600, 1200 and 300 dpi listed, 1200 x 600 is refused
      // and the default pair stays.
      if (pairs[2 * i] == in->dmPrintQuality && pairs[2 * i + 1] == in->dmYResolution) {
        out.dmPrintQuality = in->dmPrintQuality;
        out.dmYResolution = in->dmYResolution;
        break;
      }
    }
  }
  // A default of 0 is left alone. Otherwise a request of 0 is stored as 1, simplex, because
  // MergeEnvironment accepts 1 to 3.
  if ((fields & DM_DUPLEX) && HAS_FIELD(in, dmDuplex) && out.dmDuplex != 0) {
    out.dmDuplex = in->dmDuplex ? in->dmDuplex : 1;
  }
  // Equal ids mean that the request was accepted or names the default paper already. The size that
  // came with a refused paper must not be put on the default one.
  if (HAS_FIELD(in, dmPaperWidth) && HAS_FIELD(in, dmPaperSize) && out.dmPaperSize == in->dmPaperSize) {
    if (static_cast<WORD>(in->dmPaperSize) == DMPAPER_USER) {
      out.dmPaperWidth = in->dmPaperWidth;
      out.dmPaperLength = in->dmPaperLength;
    } else {
      if (fields & DM_PAPERWIDTH) out.dmPaperWidth = in->dmPaperWidth;
      if (fields & DM_PAPERLENGTH) out.dmPaperLength = in->dmPaperLength;
    }
  }
  if ((fields & DM_COLOR) && HAS_FIELD(in, dmColor)) out.dmColor = in->dmColor;
  if ((fields & DM_TTOPTION) && HAS_FIELD(in, dmTTOption)) out.dmTTOption = in->dmTTOption;
  if ((fields & DM_FORMNAME) && HAS_FIELD(in, dmFormName)) {
    WCHAR name[kDeviceNameChars + 1] = {};
    std::memcpy(name, in->dmFormName, sizeof in->dmFormName);
    CopyNameField(out.dmFormName, name, kDeviceNameChars);
  }
  // The application's version is tested here, not that of `out`, which came with the defaults.
  if (in->dmSpecVersion == kDevmodeSpecVersion) {
    if ((fields & DM_COLLATE) && HAS_FIELD(in, dmCollate)) out.dmCollate = in->dmCollate;
    // Zero on either side leaves the default: a printer whose default is 0 gets no value from the
    // application, and an application's 0 does not clear the printer's.
    auto both = [](DWORD a, DWORD b) { return a != 0 && b != 0; };
    if ((fields & DM_ICMMETHOD) && HAS_FIELD(in, dmICMMethod) && both(out.dmICMMethod, in->dmICMMethod)) {
      out.dmICMMethod = in->dmICMMethod;
    }
    if ((fields & DM_ICMINTENT) && HAS_FIELD(in, dmICMIntent) && both(out.dmICMIntent, in->dmICMIntent)) {
      out.dmICMIntent = in->dmICMIntent;
    }
    if ((fields & DM_MEDIATYPE) && HAS_FIELD(in, dmMediaType) && both(out.dmMediaType, in->dmMediaType)) {
      out.dmMediaType = in->dmMediaType;
    }
    if ((fields & DM_DITHERTYPE) && HAS_FIELD(in, dmDitherType) && both(out.dmDitherType, in->dmDitherType)) {
      out.dmDitherType = in->dmDitherType;
    }
  }
  if ((fields & DM_NUP) && HAS_FIELD(in, dmNup) && out.dmNup != 0 && in->dmNup != 0) out.dmNup = in->dmNup;
  return dm;
}

// Returns a new block that the caller frees with ENV_FreeDevmode: the printer's defaults with the
// caller's devmode merged over them, or the bare defaults when there is none. Null means that the
// defaults, the copy or the rebuilding failed.
tagDRVDEVMODE* GetDM(HANDLE printer, const DEVMODEW* pdm_in, LPCWSTR printer_name) {
  tagDRVDEVMODE* defaults = ENV_GetPrinterDefaults(printer, nullptr, nullptr);
  if (!defaults) return nullptr;
  if (!pdm_in) return defaults;

  tagDRVDEVMODE* source = nullptr;
  const DWORD total = ENV_TotalSize(defaults);
  auto* own = reinterpret_cast<const tagDRVDEVMODE*>(pdm_in);
  // The model-name check reads the private part only after the size check
  // has shown the caller's devmode has one.
  if (pdm_in->dmSize >= kMinForeignSize && ENV_ValidDevmode(own, ModelName(defaults).text, total)) {
    // The caller's devmode is the driver's own: merge a private copy, so
    // its buffer is neither written nor left holding a name block.
    // Attaching replaces the copied name handle; the caller's block stays.
    source = CopyOf(pdm_in, total);
    if (source) ENV_AttachLongPrinterName(source, printer_name);
  } else {
    source = ENV_CreateInputDM(pdm_in, printer, printer_name, nullptr);
  }
  // A devmode that is refused or cannot be copied fails the whole call; the plain defaults are not
  // handed out in its place.
  if (!source) {
    ENV_FreeDevmode(defaults);
    return nullptr;
  }
  MergeEnvironment(defaults, source);
  ENV_FreeDevmode(source);
  return defaults;
}

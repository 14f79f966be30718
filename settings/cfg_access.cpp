// Accessors of the loaded configuration: header facts, capability bits,
// names, option lists, id and index lookups, environment entries, spooler
// forms and the generic section reads with their text copy rule.
#include "settings/cfg_access.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfg_internal.h"
#include "dm_fields_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

// The devmode's configuration after retrieving it, or 0.
HGLOBAL Retrieved(tagDRVDEVMODE* dm) {
  // May load the configuration first, unlike Current, which only reports what the devmode already
  // holds. The handle stays with the devmode; callers here lock it but do not free it.
  if (!dm || !RetrieveDeviceInfo(dm, nullptr)) return 0;
  return dmf::DeviceInfo(dm);
}

// The devmode's configuration as it stands, or 0.
HGLOBAL Current(tagDRVDEVMODE* dm) {
  return dm ? dmf::DeviceInfo(dm) : 0;
}

BOOL CapBit(HGLOBAL h, DWORD mask) {
  cfg::HeaderLock hdr(h);
  // A mask of several bits gives TRUE when at least one is set. The result is normalised to TRUE,
  // not the masked value.
  return hdr && (hdr->dwCaps & mask) ? TRUE : FALSE;
}

std::u16string SlotStringW(const BYTE* slot, DWORD bytes) {
  // The length excludes the terminator and is bounded by the slot size, so the string holds just
  // the text without the slot's padding.
  std::u16string s(cfg::SlotLenW(slot, bytes), u'\0');
  if (!s.empty()) std::memcpy(s.data(), slot, s.size() * 2);
  return s;
}

// A UTF-16 text as ANSI, one byte per character of the code page.
std::string ToAnsi(const std::u16string& w) {
  if (w.empty()) return {};
  std::string out(w.size(), '\0');
  int n = WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), static_cast<int>(out.size()),
                              nullptr, nullptr);
  // A failed conversion returns 0 and so yields an empty string.
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

BDDPAPER PaperRecord(const cfg::SectionLock& geom, long index, bool landscape) {
  // An index outside the list returns this zeroed record, so callers read sizes and feed as 0
  // instead of handling an error.
  BDDPAPER r{};
  long papers = static_cast<long>(geom.count());
  if (index < 0 || index >= papers) return r;
  // Each 88-byte item of the section is two records wide; landscape record
  // i lies at byte (papers + i) x 44.
  uint64_t off = (static_cast<uint64_t>(landscape ? papers : 0) + index) * kPaperRecordBytes;
  if (off + kPaperRecordBytes <= geom.total()) std::memcpy(&r, geom.data() + off, sizeof r);
  return r;
}

int FindWordIndex(HGLOBAL h, int section, WORD id) {
  cfg::HeaderLock hdr(h);
  if (!hdr) return -1;
  cfg::SectionLock s(hdr.get(), section);
  // The search runs from the front, so the first of several equal ids wins.
  for (DWORD i = 0; i < s.count(); ++i)
    if (s.word(static_cast<long>(i)) == id) return static_cast<int>(i);
  return -1;
}

void CopyFixedSlots(const cfg::SectionLock& s, DWORD count, BYTE* out, DWORD slot) {
  for (DWORD i = 0; i < count; ++i) {
    BYTE* dst = out + static_cast<size_t>(i) * slot;
    // Clearing first pads short texts with zeros and leaves an empty slot where the source has no
    // item. A text that fills the whole destination slot arrives without a terminator.
    std::memset(dst, 0, slot);
    const BYTE* src = s.item(static_cast<long>(i));
    if (src) std::memcpy(dst, src, slot < s.item_size() ? slot : s.item_size());
  }
}

}  // namespace

namespace cfg {

int CopyTextW(const BYTE* text, size_t chars, LPWSTR buffer, int capacity) {
  // An empty text returns 0 and leaves the buffer untouched. The upper limit keeps the + 1 for the
  // terminator from overflowing an int.
  if (capacity < 0 || !text || chars == 0 || chars >= INT_MAX) return 0;
  int n = static_cast<int>(chars) + 1;
  // Capacity 0 is a size query: the result counts the terminator, and the buffer may be null.
  if (capacity == 0) return n;
  if (!buffer) return 0;
  // A text that is too long is cut but still terminated: 5 characters into a capacity of 4 copy 3,
  // add the zero and return 4.
  int m = n < capacity ? n : capacity;
  std::memcpy(buffer, text, static_cast<size_t>(m - 1) * 2);
  buffer[m - 1] = 0;
  return m;
}

int CopyTextA2W(const char* text, size_t chars, LPWSTR buffer, int capacity) {
  // Unlike CopyTextW, an empty text is accepted here: it writes just the terminator and returns 1.
  if (capacity < 0 || !text || chars >= INT_MAX) return 0;
  int n = static_cast<int>(chars) + 1;
  if (capacity == 0) return n;
  if (!buffer) return 0;
  int m = n < capacity ? n : capacity;
  // Skipped when only the terminator fits, because MultiByteToWideChar treats a source length of 0
  // as an error.
  if (m > 1) MultiByteToWideChar(CP_ACP, 0, text, m - 1, buffer, m - 1);
  buffer[m - 1] = 0;
  return m;
}

}  // namespace cfg

// ---- Header facts ----

DWORD IsColorDevice(tagDRVDEVMODE* dm) {
  cfg::HeaderLock h(Retrieved(dm));
  // The result is the flag's own value, so callers should test for nonzero and not compare with
  // TRUE.
  return h && (h->dwLevel & kLevelColor) ? kLevelColor : 0;
}

DWORD GetDefaultEmulation(tagDRVDEVMODE* dm) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return 0;
  // The two XL flags are stripped and the other level bits pass through. Bit 0x4000 is not taken
  // from the level alone: a renderer section that has bytes and a handle also sets it.
  DWORD emulation = h->dwLevel & ~(kLevelXl21 | kLevelXl30);
  if (h->Sect[kSectRenderer].dwTotal && h->Sect[kSectRenderer].hData) emulation |= 0x4000;
  return emulation;
}

DWORD GetDefaultFontSize(tagDRVDEVMODE* dm) {
  cfg::HeaderLock h(Retrieved(dm));
  return h ? h->bFontPitch : 0;
}

DWORD GetPrintRate(tagDRVDEVMODE* dm) {
  // Reads the configuration as it stands, so the result is 0 until something else has loaded one.
  cfg::HeaderLock h(Current(dm));
  return h ? h->dwThroughput : 0;
}

BOOL GetStapler(tagDRVDEVMODE* dm) {
  return CapBit(Current(dm), kCapStapler);
}
BOOL GetColorSpecified(tagDRVDEVMODE* dm) {
  return CapBit(Current(dm), kCapColor);
}

BOOL IsCfgFlagSet(tagDRVDEVMODE* dm, DWORD mask) {
  if (!dm || !mask) return FALSE;
  return CapBit(Retrieved(dm), mask);
}

BOOL GetApplyButtonVisibility(tagDRVDEVMODE* dm, BOOL printers) {
  cfg::HeaderLock h(Retrieved(dm));
  // Without a configuration the answer is the argument itself: shown when called for the printers
  // side, hidden for applications.
  if (!h) return printers;
  return (h->dwCaps & (printers ? kCapApplyInPrinters : kCapApplyInApps)) ? TRUE : FALSE;
}

BOOL GetPaperLockingDefault(tagDRVDEVMODE* dm, int i) {
  // The position in this table is the caller's index, so the order of the flags is part of the
  // interface.
  static const DWORD flags[5] = {kCapLockBooklet, kCapLockZoom, kCapLockFitToSize, kCapLockBindMargins, kCapLockNup};
  if (i < 0 || i > 4) return FALSE;
  return IsCfgFlagSet(dm, flags[i]);
}

int CfgGetROMFontCount(tagDRVDEVMODE* dm) {
  // Font mapping 4 reports no printer fonts whatever the header says, and this is decided before
  // any configuration is loaded.
  if (!dm || dmf::FontMapping(dm) == 4) return 0;
  cfg::HeaderLock h(Retrieved(dm));
  return h ? h->lPrinterFonts : 0;
}

BOOL GetCustPaperLimits(tagDRVDEVMODE* dm, LONG* min_w, LONG* min_h, LONG* max_w, LONG* max_h, LONG* def_w,
                        LONG* def_h) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return FALSE;
  // With no custom paper the limits are reported as zeros and the call still returns TRUE. FALSE
  // means only that there was no configuration. Each output pointer may be null.
  const bool none = h->lCustPaperIndex == -1;
  if (min_w) *min_w = none ? 0 : h->lCustMinWidth;
  if (min_h) *min_h = none ? 0 : h->lCustMinHeight;
  if (max_w) *max_w = none ? 0 : h->lCustMaxWidth;
  if (max_h) *max_h = none ? 0 : h->lCustMaxHeight;
  if (def_w) *def_w = none ? 0 : h->lCustDefWidth;
  if (def_h) *def_h = none ? 0 : h->lCustDefHeight;
  return TRUE;
}

BOOL GetDuplexSupport(tagDRVDEVMODE* dm) {
  // Like the other capability getters built on IsCfgFlagSet, this may load the configuration, and
  // it answers FALSE when none can be had.
  return IsCfgFlagSet(dm, kCapDuplex);
}
BOOL GetCollateSupport(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapCollate);
}
BOOL GetDefaultTextClip(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapTextClipping);
}
BOOL GetLandscapeReversal(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapLandscapeMinus90);
}
BOOL GetHideROMFontFlag(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapHideRomFonts);
}
BOOL GetMonoDitherDefault(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapPrinterDitherDefault);
}
BOOL GetDeviceScaling(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapDriverScaling);
}
BOOL GetDeviceTranslation(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapDriverTranslation);
}
BOOL GetDriver_FillTraps(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapFillTraps);
}
BOOL GetDriver_StrokeTraps(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapRasterRotation);
}
BOOL GetDriver_RastRotate(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapStrokeTraps);
}
BOOL GetDriver_LoadBalance(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapLoadBalance);
}
BOOL GetFullBleedDefault(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapFullBleed);
}
BOOL GetPreviewDefault(tagDRVDEVMODE* dm) {
  return IsCfgFlagSet(dm, kCapPreview);
}

// ---- Names ----

int GetDefaultPlugInName(LPWSTR buffer, int capacity) {
  static const WCHAR kName[] = u"OrqSpool.DLL";
  constexpr int kChars = sizeof kName / sizeof kName[0] - 1;
  // The built-in name has 12 characters, so a capacity below 13 writes nothing and returns 0. The
  // result leaves out the terminator, unlike that of CopyTextW.
  if (!buffer || capacity < kChars + 1) return 0;
  std::memcpy(buffer, kName, sizeof kName);
  return kChars;
}

int GetPlugInName(tagDRVDEVMODE* dm, LPWSTR buffer) {
  constexpr size_t kMaxChars = 64;
  if (!buffer) return 0;
  cfg::HeaderLock h(Current(dm));
  if (!h) return 0;
  cfg::SectionLock s(h.get(), kSectPlugIn);
  const BYTE* slot = s.item(0);
  // The built-in name replaces only a missing section or item. A missing configuration has already
  // returned 0 above.
  if (!s.data() || !slot) return GetDefaultPlugInName(buffer, static_cast<int>(kMaxChars));
  size_t n = cfg::SlotLenW(slot, s.item_size());
  // At most 64 characters plus the terminator are written, so the caller's buffer needs room for
  // 65.
  if (n > kMaxChars) n = kMaxChars;
  std::memcpy(buffer, slot, n * 2);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int GetModelName(tagDRVDEVMODE* dm) {
  cfg::HeaderLock h(Current(dm));
  if (!h) return 0;
  cfg::SectionLock s(h.get(), kSectModel);
  const BYTE* slot = s.item(0);
  if (!slot) return 0;
  size_t n = cfg::SlotLenA(slot, s.item_size());
  if (n > dmf::kModelNameBytes) n = dmf::kModelNameBytes;
  char* field = dmf::ModelName(dm);
  // The name goes into the devmode itself. Clearing the field first removes the tail of a longer
  // earlier name; a name that fills the field is left without a terminator.
  std::memset(field, 0, dmf::kModelNameBytes);
  std::memcpy(field, slot, n);
  return static_cast<int>(n);
}

// ---- Lists ----

int GetPaperList(tagDRVDEVMODE* dm, WORD* ids, LONG* sizes, WCHAR* names, int* default_index) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return 0;
  cfg::SectionLock geom(h.get(), kSectPaperGeom);
  cfg::SectionLock id(h.get(), kSectPaperId);
  cfg::SectionLock text(h.get(), kSectPaperText);
  // The geometry section sets the count for all outputs. Every output pointer is optional, so a
  // call with nulls returns the count from which buffers are sized: one id, two LONGs and one name
  // slot per paper.
  const DWORD n = geom.count();
  for (DWORD i = 0; i < n; ++i) {
    if (ids) ids[i] = id.word(static_cast<long>(i));
    if (sizes) {
      // The custom paper and its alias take their size from the user's values in the devmode, not
      // from the stored record.
      if (CfgIsCustomPaperIndex(h.get(), static_cast<int>(i))) {
        sizes[2 * i] = dmf::CustomWidth(dm);
        sizes[2 * i + 1] = dmf::CustomHeight(dm);
      } else {
        BDDPAPER r = PaperRecord(geom, static_cast<long>(i), false);
        sizes[2 * i] = r.lWidth;
        sizes[2 * i + 1] = r.lHeight;
      }
    }
  }
  if (names) CopyFixedSlots(text, n, reinterpret_cast<BYTE*>(names), kPaperNameSlotChars * 2);
  if (default_index) *default_index = static_cast<int>(h->Sect[kSectPaperId].dwDefault);
  return static_cast<int>(n);
}

int GetBinList(tagDRVDEVMODE* dm, WORD* ids, WCHAR* names, int* default_index) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return 0;
  cfg::SectionLock id(h.get(), kSectTrayId);
  cfg::SectionLock text(h.get(), kSectTrayText);
  // The text section sets the count here, so a configuration whose tray texts are all empty lists
  // no trays.
  const DWORD n = text.count();
  for (DWORD i = 0; ids && i < n; ++i) ids[i] = id.word(static_cast<long>(i));
  if (names) CopyFixedSlots(text, n, reinterpret_cast<BYTE*>(names), kBinNameSlotChars * 2);
  if (default_index) *default_index = static_cast<int>(h->Sect[kSectTrayText].dwDefault);
  return static_cast<int>(n);
}

int GetResList(tagDRVDEVMODE* dm, LONG* pairs, BYTE* texts, int* default_index) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return 0;
  cfg::SectionLock dpi(h.get(), kSectResDpi);
  cfg::SectionLock text(h.get(), kSectResText);
  const DWORD n = text.count();
  for (DWORD i = 0; pairs && i < n; ++i) {
    // A resolution without a stored pair is reported as 0 x 0.
    BDDPAIR p{};
    if (const BYTE* item = dpi.item(static_cast<long>(i))) std::memcpy(&p, item, sizeof p);
    pairs[2 * i] = p.x;
    pairs[2 * i + 1] = p.y;
  }
  // Texts are copied in the section's own slot size, not in fixed slots as for papers and trays.
  // The caller's buffer must hold the whole section.
  if (texts && text.data()) std::memcpy(texts, text.data(), text.total());
  if (default_index) *default_index = static_cast<int>(h->Sect[kSectResText].dwDefault);
  return static_cast<int>(n);
}

BOOL CopyHandleToBuf(void* buffer, HGLOBAL handle, DWORD bytes) {
  if (!buffer || !handle) return FALSE;
  const void* src = GlobalLock(handle);
  if (!src) return FALSE;
  SIZE_T have = GlobalSize(handle);
  // The copy is limited to the real size of the block, so a descriptor that claims more than was
  // allocated cannot cause a read past its end.
  std::memcpy(buffer, src, bytes < have ? bytes : have);
  GlobalUnlock(handle);
  return TRUE;
}

BOOL CopySectionToBuf(BDD* locked_header, int section, void* buffer) {
  if (!locked_header || !buffer || section < 0 || section >= kBddSectionCount) return FALSE;
  const SECTINFO& s = locked_header->Sect[section];
  // An empty section counts as success and leaves the buffer as it was.
  if (!s.dwTotal) return TRUE;
  return CopyHandleToBuf(buffer, s.hData, s.dwTotal);
}

BOOL CopySectionToFixedSzBuf(BDD* locked_header, int section, void* buffer, DWORD slot) {
  if (!locked_header || !buffer || section < 0 || section >= kBddSectionCount) return FALSE;
  cfg::SectionLock s(locked_header, section);
  // Tells a section that has bytes but could not be locked from one that is simply empty; the
  // latter succeeds and copies nothing.
  if (locked_header->Sect[section].dwTotal && !s.data()) return FALSE;
  CopyFixedSlots(s, s.count(), static_cast<BYTE*>(buffer), slot);
  return TRUE;
}

// ---- Lookups ----

int CfgFindPaperIndex(tagDRVDEVMODE* dm, WORD id) {
  return FindWordIndex(Retrieved(dm), kSectPaperId, id);
}
int CfgFindTrayIndex(tagDRVDEVMODE* dm, WORD id) {
  return FindWordIndex(Retrieved(dm), kSectTrayId, id);
}

int GetPaperIndex(tagDRVDEVMODE* dm, WORD id) {
  int i = CfgFindPaperIndex(dm, id);
  // A miss falls back to the first paper. Callers that must notice an unknown id use
  // CfgFindPaperIndex, which returns -1.
  return i < 0 ? 0 : i;
}

int GetTrayIndex(tagDRVDEVMODE* dm, WORD id) {
  int i = CfgFindTrayIndex(dm, id);
  return i < 0 ? 0 : i;
}

LONG GetFeed(tagDRVDEVMODE* dm, int index) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return 0;
  cfg::SectionLock geom(h.get(), kSectPaperGeom);
  // Takes the feed from the portrait record; an index outside the list gives 0.
  return PaperRecord(geom, index, false).lFeed;
}

BOOL IsCustomPaperID(WORD id) {
  // Looks at the id alone and needs no configuration. IsCustomPaperIndex is the test by list
  // position, which also covers the alias.
  return id == 256;
}

namespace {

// A colour-treatment index prints in grayscale: the colour map's grayscale
// flag when the configuration lists colour maps, else the built-in gray
// treatment 4.  An index past the flag list is no grayscale treatment.
bool GrayscaleTreatment(tagDRVDEVMODE* dm, BYTE index, DWORD maps) {
  if (maps == 0) return index == 4;
  if (index >= SECTINFO_GetEntryCount(dm, kSectCMapGray)) return false;
  return SECTINFO_GetWord(dm, index, kSectCMapGray, nullptr) != 0;
}

}  // namespace

BOOL CfgAllObjectsGrayscale(tagDRVDEVMODE* dm) {
  // Must come first: the SECTINFO_ readers below use the configuration as it stands and do not
  // load it themselves.
  if (!Retrieved(dm)) return FALSE;
  const DWORD maps = SECTINFO_GetEntryCount(dm, kSectCMapText);
  const tagCOLORCORRECT& cc = dm->ColorCorrect;
  switch (cc.wMode) {
    case 0:
      return GrayscaleTreatment(dm, cc.All.bColorMap, maps);
    case 1:
      // Mode 1 has separate treatments and needs all three gray. Without colour maps, text 4,
      // graphics 4 and images 2 give FALSE.
      return GrayscaleTreatment(dm, cc.Text.bColorMap, maps) && GrayscaleTreatment(dm, cc.Graphics.bColorMap, maps) &&
             GrayscaleTreatment(dm, cc.Images.bColorMap, maps);
    default:
      return maps == 0;
  }
}

BOOL IsCustomPaperIndex(tagDRVDEVMODE* dm, int index) {
  // A header without a custom paper stores -1, which the comparison in CfgIsCustomPaperIndex would
  // otherwise accept as a match.
  if (index < 0) return FALSE;
  cfg::HeaderLock h(Retrieved(dm));
  return h ? CfgIsCustomPaperIndex(h.get(), index) : FALSE;
}

WORD GetDefaultFontMapping(tagDRVDEVMODE* dm) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return 0;
  cfg::SectionLock ids(h.get(), kSectFontMapId);
  if (!ids.data()) {
    // Bit 0x4000 is ignored in the comparison, so 0x4008 counts as 8 and gives 4 as well.
    WORD emulation = dmf::Emulation(dm) & static_cast<WORD>(~0x4000);
    return (emulation == 8 || emulation == 0x8008) ? 4 : 0;
  }
  return ids.word(static_cast<long>(ids.info().dwDefault));
}

WORD GetDefaultDownloadMethod(tagDRVDEVMODE* dm) {
  cfg::HeaderLock h(Retrieved(dm));
  if (!h) return 0;
  cfg::SectionLock ids(h.get(), kSectDlId);
  // Picks the id at the section's default index. There is no fallback by emulation as in
  // GetDefaultFontMapping.
  return ids.word(static_cast<long>(ids.info().dwDefault));
}

// ---- Environment entries ----

LPSTR GetEnvironmentEntry(tagDRVDEVMODE* dm, LPCSTR name) {
  if (!name) return nullptr;
  cfg::HeaderLock h(Current(dm));
  if (!h) return nullptr;
  cfg::SectionLock names(h.get(), kSectEnvName);
  cfg::SectionLock values(h.get(), kSectEnvValue);
  if (!names.count() || !values.count()) return nullptr;
  for (DWORD i = 0; i < names.count(); ++i) {
    const BYTE* slot = names.item(static_cast<long>(i));
    // Names are compared as ANSI, exactly and with case. Name i belongs to value i, so the
    // position found here also selects the value.
    if (!slot || ToAnsi(SlotStringW(slot, names.item_size())) != name) continue;
    const BYTE* value = values.item(static_cast<long>(i));
    if (!value) return nullptr;
    std::string text = ToAnsi(SlotStringW(value, values.item_size()));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, values.item_size());
    char* out = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!out) {
      if (block) GlobalFree(block);
      return nullptr;
    }
    // One ANSI byte per UTF-16 character of the slot: it fits with room.
    std::memcpy(out, text.data(), text.size());
    return out;
  }
  return nullptr;
}

void FreeEnvironmentEntry(tagDRVDEVMODE*, LPSTR value) {
  if (!value) return;
  HGLOBAL h = GlobalHandle(value);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

LONG CfgGetWMPtSizeThreshhold(tagDRVDEVMODE* dm) {
  constexpr LONG kDefault = 999;
  LPSTR value = GetEnvironmentEntry(dm, "WMarkThreshhold");
  long n = 0;
  if (value) {
    errno = 0;
    n = std::strtol(value, nullptr, 10);
    // The clamping matters where long is wider than 32 bits; it keeps the cast to LONG from
    // changing the value.
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    FreeEnvironmentEntry(dm, value);
  }
  // A missing entry, a text without a leading number and a stored 0 all give the default, so 0
  // cannot be configured. A text such as 72pt gives 72.
  return n ? static_cast<LONG>(n) : kDefault;
}

// ---- Spooler forms ----

FORM_INFO_1W* GetDatabaseForms(HANDLE printer, DWORD* count) {
  if (count) *count = 0;
  DWORD needed = 0, returned = 0;
  // The first call passes no buffer and serves only to learn the size; its result is ignored and
  // needed is tested instead.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &returned);
  if (!needed) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, needed);
  auto* forms = h ? static_cast<FORM_INFO_1W*>(GlobalLock(h)) : nullptr;
  if (!forms) {
    if (h) GlobalFree(h);
    return nullptr;
  }
  if (!EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(forms), needed, &needed, &returned) || !returned) {
    GlobalUnlock(h);
    GlobalFree(h);
    return nullptr;
  }
  if (count) *count = returned;
  // The strings of the forms lie in the same block as the records, so the pointers stay valid only
  // until FreeDatabaseForms releases it.
  return forms;
}

void FreeDatabaseForms(FORM_INFO_1W* forms) {
  if (!forms) return;
  HGLOBAL h = GlobalHandle(forms);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

int FormSupportedOnPrinter(HGLOBAL header, const FORM_INFO_1W* form) {
  if (!form || !form->pName) return -1;
  cfg::HeaderLock h(header);
  if (!h) return -1;
  cfg::SectionLock text(h.get(), kSectPaperText);
  std::u16string name(form->pName);
  for (DWORD i = 0; i < text.count(); ++i)
    if (SlotStringW(text.item(static_cast<long>(i)), text.item_size()) == name) return static_cast<int>(i);
  return -1;
}

// ---- Generic section access ----

DWORD SECTINFO_GetEntryCount(tagDRVDEVMODE* dm, int section) {
  cfg::HeaderLock h(Current(dm));
  if (!h || section < 0 || section >= kBddSectionCount) return 0;
  return h->Sect[section].dwCount;
}

int SECTINFO_GetDefaultEntry(tagDRVDEVMODE* dm, int section) {
  cfg::HeaderLock h(Current(dm));
  // -1 marks a missing configuration or a bad section number, while an empty section reports its
  // stored default.
  if (!h || section < 0 || section >= kBddSectionCount) return -1;
  return static_cast<int>(h->Sect[section].dwDefault);
}

WORD SECTINFO_GetWord(tagDRVDEVMODE* dm, int index, int section, void*) {
  cfg::HeaderLock h(Current(dm));
  // A 0 can be a stored value or a missing configuration; callers that care check
  // SECTINFO_GetEntryCount first, as GrayscaleTreatment does.
  if (!h) return 0;
  cfg::SectionLock s(h.get(), section);
  return s.word(index);
}

int SECTINFO_GetStringTCHAR(tagDRVDEVMODE* dm, BOOL ansi, LPWSTR buffer, int capacity, int index, int section, void*) {
  cfg::HeaderLock h(Current(dm));
  if (!h) return 0;
  cfg::SectionLock s(h.get(), section);
  const BYTE* slot = s.item(index);
  if (!slot) return 0;
  // The caller's flag alone decides how the slot is read; the section's kind is not consulted, so
  // the two have to agree. An empty text returns 1 through the ANSI path but 0 through the UTF-16
  // path.
  if (ansi)
    return cfg::CopyTextA2W(reinterpret_cast<const char*>(slot), cfg::SlotLenA(slot, s.item_size()), buffer, capacity);
  return cfg::CopyTextW(slot, cfg::SlotLenW(slot, s.item_size()), buffer, capacity);
}

int SECTINFO_GetString(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index, int section, void* ignored) {
  return SECTINFO_GetStringTCHAR(dm, FALSE, buffer, capacity, index, section, ignored);
}

int SECTINFO_GetStringA2W(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index, int section, void* ignored) {
  return SECTINFO_GetStringTCHAR(dm, TRUE, buffer, capacity, index, section, ignored);
}

BOOL DDI_GetCfgSectDataByIndex(tagDRVDEVMODE* dm, int section, int index, void* buffer, int bytes) {
  if (!dm || !buffer || bytes <= 0 || section < 0 || section >= kBddSectionCount || index < 0) return FALSE;
  cfg::HeaderLock h(Current(dm));
  if (!h) return FALSE;
  cfg::SectionLock s(h.get(), section);
  const BYTE* item = s.item(index);
  // Asking for fewer bytes than the item holds copies its leading part; asking for more fails and
  // copies nothing.
  if (!item || s.item_size() < static_cast<DWORD>(bytes)) return FALSE;
  std::memcpy(buffer, item, static_cast<size_t>(bytes));
  return TRUE;
}

int GetString(LPCWSTR text, LPWSTR buffer, int capacity) {
  if (!text) return 0;
  // Applies the section text rule to an ordinary terminated string: capacity 0 asks for the size,
  // and a long text is cut but terminated.
  return cfg::CopyTextW(reinterpret_cast<const BYTE*>(text), static_cast<size_t>(lstrlenW(text)), buffer, capacity);
}

int GetStringA2W(LPCSTR text, LPWSTR buffer, int capacity) {
  if (!text) return 0;
  return cfg::CopyTextA2W(text, std::strlen(text), buffer, capacity);
}

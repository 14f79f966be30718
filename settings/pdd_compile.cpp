// The configuration compiler: parse context in, binary configuration out.
// Sizing runs over every group before any block is allocated; filling then
// writes each section in group order.
#include "settings/pdd_compile.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/bdd_cache.h"
#include "settings/pdd.h"

namespace {

// The compile's view of the context and the header, with every section
// block locked while the groups are filled.
struct Compile {
  // Borrowed from PDD_GetConfig, which locks the header block before the compile starts and
  // unlocks it after the last step. Nothing here owns memory.
  BDD* h;
  PPDDCONTEXT ctx;
  HANDLE printer;
  // Filled by LockSectionHandles after the sizing pass and null until then. The Put helpers test
  // the pointer before writing, so filling an empty section simply does nothing.
  BYTE* ptrs[kBddSectionCount];
  SECTINFO& sect(int s) { return h->Sect[s]; }
};

// The scan is bounded, so a text that fills its buffer without a terminator still yields a length
// and no read runs on past kPddTextMax + 1 characters.
size_t TextLen(const PDDTEXT& t) {
  return strnlen(t.szText, kPddTextMax + 1);
}

template <class Item>
const PDDTEXT& DisplayText(const Item* e) {
  // An option without a translation shows its own name: "Letter" with an empty Translation is
  // displayed as "Letter". A reference into the list item is returned, so the context must stay
  // locked while it is used.
  return TextLen(e->Translation) ? e->Translation : e->Name;
}

template <class Item>
DWORD ListCount(const Item* list) {
  // A null list counts as 0. The sizing steps use that to tell an absent option group from one
  // with entries.
  DWORD n = 0;
  for (const Item* e = list; e; e = e->pNext) ++n;
  return n;
}

// Longest display text, name and value of a list, in characters.
template <class Item>
void LongestTexts(const Item* list, DWORD* display, DWORD* name, DWORD* value) {
  *display = *name = *value = 0;
  // The three maxima are independent and may come from different entries. They count characters
  // without a terminator; SetSizeInfo adds that later through the rule's extra.
  for (const Item* e = list; e; e = e->pNext) {
    DWORD d = static_cast<DWORD>(TextLen(DisplayText(e)));
    DWORD n = static_cast<DWORD>(TextLen(e->Name));
    DWORD v = static_cast<DWORD>(TextLen(e->Value));
    if (d > *display) *display = d;
    if (n > *name) *name = n;
    if (v > *value) *value = v;
  }
}

// Position of `def` in the list, 0 when it is none of its entries.
template <class Item>
DWORD IndexOf(const Item* list, const Item* def) {
  // Entries are compared by address, not by name, so `def` has to point into this very list. A
  // null default matches nothing and gives 0, which makes the first entry the default.
  DWORD i = 0;
  for (const Item* e = list; e; e = e->pNext, ++i)
    if (e == def) return i;
  return 0;
}

// Sections of one option list: display text, name and value (-1 for none).
struct TextSections {
  int display;
  int name;
  int value;
};

// Stores the longest lengths in dwItemSize as seeds, not yet as byte sizes. SetSizeInfo must run
// afterwards to turn them into slot sizes. When no item has a value, the seed is 0 and that
// section comes out empty, while the name section of the same list keeps its items.
template <class Item>
void SeedTexts(Compile& c, const Item* list, TextSections t) {
  DWORD d, n, v;
  LongestTexts(list, &d, &n, &v);
  if (t.display >= 0) c.sect(t.display).dwItemSize = d;
  if (t.name >= 0) c.sect(t.name).dwItemSize = n;
  if (t.value >= 0) c.sect(t.value).dwItemSize = v;
}

// Passes the measured length along, so PDDtoCFGstr can cut it to the slot. It also marks the
// section for widening, which is why texts that remain ANSI go through PutAnsi instead.
void PutText(Compile& c, int section, DWORD index, const PDDTEXT& text) {
  PDDtoCFGstr(&c.sect(section), c.ptrs[section], index, text.szText, static_cast<DWORD>(TextLen(text)));
}

// Item positions follow list order, and the index advances for entries with empty texts too.
// Display text, name and value of one option therefore share the same index across their sections.
template <class Item>
void FillTexts(Compile& c, const Item* list, TextSections t) {
  DWORD i = 0;
  for (const Item* e = list; e; e = e->pNext, ++i) {
    if (t.display >= 0) PutText(c, t.display, i, DisplayText(e));
    if (t.name >= 0) PutText(c, t.name, i, e->Name);
    if (t.value >= 0) PutText(c, t.value, i, e->Value);
  }
}

// The default is stored per section, so the sections of a group must be listed together to agree.
// Ids left out, such as 4 for papers and 8 for trays, keep the value set by InitSectionInfo.
void SetDefault(Compile& c, std::initializer_list<int> sections, DWORD index) {
  for (int s : sections) c.sect(s).dwDefault = index;
}

void PutWord(Compile& c, int section, DWORD index, WORD v) {
  const SECTINFO& s = c.sect(section);
  // Out-of-range items and sections without a block are skipped silently. The copy goes through
  // memcpy, so the slot needs no particular alignment.
  if (c.ptrs[section] && index < s.dwCount && s.dwItemSize >= 2)
    std::memcpy(c.ptrs[section] + static_cast<size_t>(index) * s.dwItemSize, &v, 2);
}

// The bound is dwTotal rather than dwCount because the page-pixel section holds two pairs for each
// counted item. With dwCount 4 and dwTotal 64, indexes 0 to 7 are valid, and 4 to 7 form the
// landscape half.
void PutPair(Compile& c, int section, DWORD index, LONG x, LONG y) {
  const SECTINFO& s = c.sect(section);
  BDDPAIR p{x, y};
  if (c.ptrs[section] && static_cast<uint64_t>(index + 1) * sizeof p <= s.dwTotal)
    std::memcpy(c.ptrs[section] + static_cast<size_t>(index) * sizeof p, &p, sizeof p);
}

// An ANSI text with its terminator into a section that stays ANSI.
void PutAnsi(Compile& c, int section, DWORD index, const char* text, size_t len) {
  const SECTINFO& s = c.sect(section);
  if (!c.ptrs[section] || index >= s.dwCount || s.dwItemSize == 0) return;
  // One byte of the slot is kept back for the terminator: "Quill 4000" has 10 characters in a slot
  // of 11. The terminator itself is not written, so the slot must already hold zeros.
  if (len > s.dwItemSize - 1) len = s.dwItemSize - 1;
  std::memcpy(c.ptrs[section] + static_cast<size_t>(index) * s.dwItemSize, text, len);
}

// Widened copies of option names for the id functions, read as UTF-16.
class WideNames {
 public:
  // Duplicates the name section as it stands at this moment, so the names must have been filled
  // before the object is built. The copy may be null, in which case at() returns empty strings.
  WideNames(Compile& c, int section) : copy_(DuplicateSectInfo(&c.sect(section), c.h, c.printer)) {}
  ~WideNames() { DeleteDuplicateSect(copy_); }
  // The destructor releases the duplicate, so a copied object would release it a second time.
  WideNames(const WideNames&) = delete;
  WideNames& operator=(const WideNames&) = delete;
  // The name of item i, empty when the section has none.
  std::u16string at(DWORD i) const {
    std::u16string out;
    if (!copy_ || i >= copy_->dwCount || copy_->dwItemSize < 2) return out;
    const BYTE* slot = DuplicateSectData(copy_) + static_cast<size_t>(i) * copy_->dwItemSize;
    // Reads two bytes at a time up to a zero character or the end of the slot. The k + 1 test
    // keeps an odd last byte from being read as half a character, and a name that fills its slot
    // still ends there.
    for (DWORD k = 0; k + 1 < copy_->dwItemSize; k += 2) {
      char16_t ch;
      std::memcpy(&ch, slot + k, 2);
      if (!ch) break;
      out.push_back(ch);
    }
    return out;
  }

 private:
  SECTINFO* copy_;
};

// ---- Sizing steps ----

BOOL CalcResolutionSizes(Compile& c) {
  // Resolutions, papers and trays are mandatory: an empty list returns FALSE and stops the whole
  // compile. The optional groups further down return TRUE instead and leave their sections empty.
  DWORD n = ListCount(c.ctx->pResolutionList);
  if (!n) return FALSE;
  SeedTexts(c, c.ctx->pResolutionList, {kSectResText, kSectResName, kSectResValue});
  c.sect(kSectResDpi).dwItemSize = 1;
  // A rule reads section, multiplier, extra. The text sections take (length + 1) x 2 bytes for
  // UTF-16 with a terminator, and section 12 turns its seed of 1 into one 8-byte pair of x and y
  // resolution.
  static const SIZERULE rules[] = {{9, 2, 1}, {10, 2, 1}, {11, 2, 1}, {12, 8, 0}};
  SetSizeInfo(c.h->Sect, rules, 4, n);
  return TRUE;
}

BOOL CalcPaperSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pPaperList);
  if (!n) return FALSE;
  SeedTexts(c, c.ctx->pPaperList, {kSectPaperText, kSectPaperName, kSectPaperValue});
  // The seed of 2 stands for the portrait and the landscape record of a paper. With the multiplier
  // 44 one item takes 88 bytes, so three papers need 264.
  c.sect(kSectPaperGeom).dwItemSize = 2;
  c.sect(kSectPaperId).dwItemSize = 1;
  static const SIZERULE rules[] = {{0, 2, 1}, {1, 2, 1}, {2, 44, 0}, {3, 2, 1}, {4, 2, 0}};
  SetSizeInfo(c.h->Sect, rules, 5, n);
  return TRUE;
}

BOOL CalcTraySizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pTrayList);
  if (!n) return FALSE;
  SeedTexts(c, c.ctx->pTrayList, {kSectTrayText, kSectTrayName, kSectTrayValue});
  // A seed of 1 with multiplier 2 and no extra gives one WORD per tray. GetTrayIDs writes those
  // words during filling.
  c.sect(kSectTrayId).dwItemSize = 1;
  static const SIZERULE rules[] = {{5, 2, 1}, {6, 2, 1}, {7, 2, 1}, {8, 2, 0}};
  SetSizeInfo(c.h->Sect, rules, 4, n);
  return TRUE;
}

BOOL CalcDBinSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pOutputBinList);
  // Output bins are optional. Returning before the seeds are set leaves the sections as
  // InitSectionInfo made them.
  if (!n) return TRUE;
  SeedTexts(c, c.ctx->pOutputBinList, {kSectBinText, kSectBinName, kSectBinValue});
  c.sect(kSectBinFlags).dwItemSize = 1;
  static const SIZERULE rules[] = {{16, 2, 1}, {17, 2, 1}, {18, 2, 1}, {19, 2, 0}};
  SetSizeInfo(c.h->Sect, rules, 4, n);
  return TRUE;
}

BOOL CalcMediaSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pMediaList);
  if (!n) return TRUE;
  SeedTexts(c, c.ctx->pMediaList, {kSectMediaText, kSectMediaName, kSectMediaValue});
  static const SIZERULE rules[] = {{20, 2, 1}, {21, 2, 1}, {22, 2, 1}};
  SetSizeInfo(c.h->Sect, rules, 3, n);
  return TRUE;
}

BOOL CalcMiscSizes(Compile& c) {
  // These are single texts, so the item count is 1 and the slot is exactly as long as the text
  // needs. An empty text seeds 0, and SetSizeInfo then gives its section no block at all.
  c.sect(kSectModel).dwItemSize = static_cast<DWORD>(TextLen(c.ctx->Product));
  c.sect(kSectFileVersion).dwItemSize = static_cast<DWORD>(TextLen(c.ctx->FileVersion));
  c.sect(kSectPlugIn).dwItemSize = static_cast<DWORD>(TextLen(c.ctx->PlugIn));
  c.sect(kSectOrientPortrait).dwItemSize = static_cast<DWORD>(TextLen(c.ctx->Portrait));
  c.sect(kSectOrientLandscape).dwItemSize = static_cast<DWORD>(TextLen(c.ctx->Landscape));
  c.sect(kSectRenderer).dwItemSize = static_cast<DWORD>(TextLen(c.ctx->VRXRenderer));
  // Multiplier 1 keeps a section in ANSI and 2 leaves room for widening. This has to match
  // GetMiscData, which writes four texts with PutAnsi and the plug-in and renderer names with
  // PutText.
  static const SIZERULE rules[] = {{13, 1, 1}, {14, 1, 1}, {15, 2, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 1}};
  SetSizeInfo(c.h->Sect, rules, 6, 1);
  return TRUE;
}

BOOL CalcFontMappingSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pFontMappingList);
  if (!n) return TRUE;
  SeedTexts(c, c.ctx->pFontMappingList, {kSectFontMapText, kSectFontMapName, kSectFontMapValue});
  c.sect(kSectFontMapId).dwItemSize = 1;
  static const SIZERULE rules[] = {{26, 2, 1}, {27, 2, 1}, {28, 2, 1}, {29, 2, 0}};
  SetSizeInfo(c.h->Sect, rules, 4, n);
  return TRUE;
}

BOOL CalcDownloadMethodSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pDownloadMethodList);
  if (!n) return TRUE;
  // Download methods keep no value section, hence the -1, which SeedTexts and FillTexts both skip.
  SeedTexts(c, c.ctx->pDownloadMethodList, {kSectDlText, kSectDlName, -1});
  c.sect(kSectDlId).dwItemSize = 1;
  static const SIZERULE rules[] = {{30, 2, 1}, {31, 2, 1}, {32, 2, 0}};
  SetSizeInfo(c.h->Sect, rules, 3, n);
  return TRUE;
}

// The threshold matrix of a driver halftone, or null.
const tagPDDHTMATRIX* MatrixOf(const tagPDDITEM* e) {
  // pExtra is untyped, so this may be called only for entries of the driver halftone list.
  // Rejecting sizes of zero or below also makes the later casts to DWORD harmless. Sizing and
  // filling both use this test, so they count the same matrices.
  auto* m = static_cast<const tagPDDHTMATRIX*>(e->pExtra);
  return m && m->pMatrix && m->lFirst > 0 && m->lSecond > 0 ? m : nullptr;
}

BOOL CalcMonoDitherSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pDriverDitherList);
  if (!n) return TRUE;
  SeedTexts(c, c.ctx->pDriverDitherList, {kSectDrvHtText, kSectDrvHtName, -1});
  c.sect(kSectDrvHtId).dwItemSize = 1;
  c.sect(kSectHtMatrix).dwItemSize = 1;
  static const SIZERULE rules[] = {{33, 2, 1}, {34, 2, 1}, {35, 2, 0}, {36, 16, 0}};
  SetSizeInfo(c.h->Sect, rules, 4, n);
  // The matrix bytes lie back to back in one shared section that holds a single item, so its
  // fields are set here without a rule. A lone 2 x 3 matrix gives a size and total of 6. The sum
  // is kept in 64 bits so that the limit is checked before it is narrowed.
  uint64_t bytes = 0;
  for (const tagPDDITEM* e = c.ctx->pDriverDitherList; e; e = e->pNext)
    if (const tagPDDHTMATRIX* m = MatrixOf(e)) bytes += static_cast<uint64_t>(m->lFirst) * m->lSecond;
  // The reader bounds each matrix; the sum must still fit a section.
  if (bytes > kMaxBddImageBytes) return FALSE;
  SECTINFO& s = c.sect(kSectHtBytes);
  s.dwCount = 1;
  s.dwItemSize = static_cast<DWORD>(bytes);
  s.dwTotal = static_cast<DWORD>(bytes);
  return TRUE;
}

BOOL CalcInsKeySize(Compile& c) {
  c.sect(kSectInsKey).dwItemSize = static_cast<DWORD>(TextLen(c.ctx->InsertKey));
  static const SIZERULE rules[] = {{38, 1, 1}};
  SetSizeInfo(c.h->Sect, rules, 1, 1);
  return TRUE;
}

BOOL CalcInsCodesSizes(Compile& c) {
  DWORD d, n, v;
  // Only the longest value matters, since the slot is chosen by insertion type and the name is not
  // stored. An empty list passes a count of 0 to SetSizeInfo, which leaves the section empty.
  LongestTexts(c.ctx->pInsertCodeList, &d, &n, &v);
  c.sect(kSectInsCodes).dwItemSize = v;
  static const SIZERULE rules[] = {{39, 1, 1}};
  SetSizeInfo(c.h->Sect, rules, 1, ListCount(c.ctx->pInsertCodeList));
  return TRUE;
}

BOOL CalcPagePixSizes(Compile& c) {
  if (!c.ctx->pPagePixelList) return TRUE;
  // There is one item for each pair of paper and resolution, whether or not the description gives
  // pixels for it. The total is 16 bytes per item, twice dwItemSize, because portrait and
  // landscape each take a pair. Two papers and two resolutions give a count of 4 and a total of
  // 64.
  uint64_t count = static_cast<uint64_t>(ListCount(c.ctx->pResolutionList)) * ListCount(c.ctx->pPaperList);
  if (count * 16 > kMaxBddImageBytes) return FALSE;
  SECTINFO& s = c.sect(kSectPagePixels);
  s.dwItemSize = 8;
  s.dwCount = static_cast<DWORD>(count);
  s.dwTotal = static_cast<DWORD>(16 * count);
  return TRUE;
}

BOOL CalcEnvironmentSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pEnvironmentList);
  if (!n) return TRUE;
  // Names and values are measured separately, so a long value does not widen the name slots.
  DWORD name = 0, value = 0;
  for (const tagPDDENVITEM* e = c.ctx->pEnvironmentList; e; e = e->pNext) {
    if (TextLen(e->Name) > name) name = static_cast<DWORD>(TextLen(e->Name));
    if (TextLen(e->Value) > value) value = static_cast<DWORD>(TextLen(e->Value));
  }
  c.sect(kSectEnvName).dwItemSize = name;
  c.sect(kSectEnvValue).dwItemSize = value;
  static const SIZERULE rules[] = {{41, 2, 1}, {42, 2, 1}};
  SetSizeInfo(c.h->Sect, rules, 2, n);
  return TRUE;
}

BOOL CalcColorMapSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pColorMapList);
  if (!n) return TRUE;
  SeedTexts(c, c.ctx->pColorMapList, {kSectCMapText, kSectCMapName, kSectCMapValue});
  c.sect(kSectCMapGray).dwItemSize = 1;
  // The rules may stand in any order, since each one names its section. Section 43 holds the names
  // and 44 the display texts here, the reverse of the resolution and paper groups.
  static const SIZERULE rules[] = {{44, 2, 1}, {43, 2, 1}, {45, 2, 1}, {46, 2, 0}};
  SetSizeInfo(c.h->Sect, rules, 4, n);
  return TRUE;
}

BOOL CalcColorSpaceSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pColorSpaceList);
  if (!n) return TRUE;
  SeedTexts(c, c.ctx->pColorSpaceList, {kSectCSpaceText, kSectCSpaceName, kSectCSpaceValue});
  static const SIZERULE rules[] = {{48, 2, 1}, {47, 2, 1}, {49, 2, 1}};
  SetSizeInfo(c.h->Sect, rules, 3, n);
  return TRUE;
}

BOOL CalcPrnDitherSizes(Compile& c) {
  DWORD n = ListCount(c.ctx->pPrinterDitherList);
  if (!n) return TRUE;
  SeedTexts(c, c.ctx->pPrinterDitherList, {kSectPrnHtText, kSectPrnHtName, kSectPrnHtValue});
  static const SIZERULE rules[] = {{50, 2, 1}, {51, 2, 1}, {52, 2, 1}};
  SetSizeInfo(c.h->Sect, rules, 3, n);
  return TRUE;
}

// ---- Id functions ----

int GetTrayIDs(Compile& c) {
  // Works on the widened names, so GetTrayData must call FillTexts first.
  WideNames names(c, kSectTrayName);
  // PDD_GetWinTray answers 256 for a name without a Windows code, and such trays are numbered
  // upward from there. Trays "lower", "Side" and "Top" get 2, 256 and 257: a known tray uses up no
  // number.
  WORD next = 256;
  for (DWORD i = 0; i < c.sect(kSectTrayId).dwCount; ++i) {
    WORD id = PDD_GetWinTray(names.at(i).c_str());
    PutWord(c, kSectTrayId, i, id == 256 ? next++ : id);
  }
  return 1;
}

bool SameNoCase(const std::u16string& a, const char16_t* b) {
  // The lengths must match as well, so equality does not rest on lstrcmpiW alone.
  return a.size() == static_cast<size_t>(lstrlenW(b)) && lstrcmpiW(a.c_str(), b) == 0;
}

WORD GetFontMappingID(const std::u16string& name) {
  // The position in this table is the stored id, so the order is part of the binary format:
  // "ForceHost" is 1. An unknown name gets 0, the same id as "AutoMatchROM", and its entry is
  // kept.
  static const char16_t* const kNames[] = {u"AutoMatchROM", u"ForceHost", u"ForceROM",
                                           u"UserSub",      u"Suppress",  u"AutoMatchHost"};
  for (WORD i = 0; i < 6; ++i)
    if (SameNoCase(name, kNames[i])) return i;
  return 0;
}

int GetFontMappingIDs(Compile& c) {
  WideNames names(c, kSectFontMapName);
  for (DWORD i = 0; i < c.sect(kSectFontMapId).dwCount; ++i)
    PutWord(c, kSectFontMapId, i, GetFontMappingID(names.at(i)));
  return 1;
}

WORD GetDownloadMethodID(const std::u16string& name) {
  // "Outline" in any letter case is 1. Other names, the empty one included, fall back to 0.
  return SameNoCase(name, u"Outline") ? 1 : 0;
}

int GetDownloadMethodIDs(Compile& c) {
  WideNames names(c, kSectDlName);
  for (DWORD i = 0; i < c.sect(kSectDlId).dwCount; ++i) PutWord(c, kSectDlId, i, GetDownloadMethodID(names.at(i)));
  return 1;
}

}  // namespace

// The id of a built-in driver halftone (0 to 7), -1 for any other name.
int PDD_GetIntMonoDither(LPCWSTR name) {
  // The result is the position in IntMonoDithers, so reordering that table would change stored
  // ids. GetMonoDitherIDs relies on the negative answer to hand out a number of its own.
  if (!name) return -1;
  for (int i = 0; i < 8; ++i)
    if (lstrcmpiW(name, IntMonoDithers[i]) == 0) return i;
  return -1;
}

// 0 to 17 for the insertion types, 18 for any other name.
int getInsCodeIndex(LPCSTR type) {
  // The index doubles as the item number in the insertion-code section. A null type matches
  // nothing and gives PDD_INSERT_TYPES, which GetInsCodesData takes as the sign to skip the line.
  for (int i = 0; i < PDD_INSERT_TYPES; ++i)
    if (type && lstrcmpiA(type, Internal_InsTypes[i]) == 0) return i;
  return PDD_INSERT_TYPES;
}

// The two middle values trade places: 10, 20, 30, 40 becomes 10, 30, 20, 40. Source and
// destination must be different arrays, because destination[1] is written before source[1] is
// read.
void CopyCustMargins(LONG* destination, const LONG* source) {
  destination[0] = source[0];
  destination[1] = source[2];
  destination[2] = source[1];
  destination[3] = source[3];
}

// The fields are copied unchanged. By this point right and bottom carry a width and a height, not
// edges: a portrait area from 120 to 5833 arrives with 5713 in right.
void CopyImageArea(LONG* destination, const RECTL& source) {
  destination[0] = source.left;
  destination[1] = source.top;
  destination[2] = source.right;
  destination[3] = source.bottom;
}

void CopyCustPaperInfo(BDD* header, const tagPDDCONTEXT* ctx) {
  header->lCustMinWidth = ctx->lCustomMinWidth;
  header->lCustMinHeight = ctx->lCustomMinHeight;
  header->lCustMaxWidth = ctx->lCustomMaxWidth;
  header->lCustMaxHeight = ctx->lCustomMaxHeight;
  header->lCustDefWidth = ctx->lCustomDefWidth;
  header->lCustDefHeight = ctx->lCustomDefHeight;
  // The margins are reordered in a local array and then copied as bytes, because CopyCustMargins
  // cannot work in place.
  LONG m[4];
  CopyCustMargins(m, ctx->alCustomMargins);
  std::memcpy(header->alCustMargins1, m, sizeof m);
  CopyCustMargins(m, ctx->alCustomMargins2);
  std::memcpy(header->alCustMargins2, m, sizeof m);
}

namespace {

// ---- Filling steps ----

void GetResolutionData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  // All four sections of the group are given the same default, so a reader may take it from
  // whichever one it has at hand.
  SetDefault(c, {9, 10, 11, 12}, IndexOf(x->pResolutionList, x->pDefaultResolution));
  FillTexts(c, x->pResolutionList, {kSectResText, kSectResName, kSectResValue});
  DWORD i = 0;
  for (const tagPDDITEM* e = x->pResolutionList; e; e = e->pNext, ++i) PutPair(c, kSectResDpi, i, e->lXRes, e->lYRes);
}

void PutPaperRecord(Compile& c, DWORD slot, const tagPDDPAPER* p, const RECTL& area, const RECTL& area2) {
  // Starting from zeros matters for the second area below, whose left and top are not set when the
  // whole paper is used.
  BDDPAPER r{};
  r.lWidth = p->lWidth;
  r.lHeight = p->lHeight;
  r.lFeed = p->lFeed;
  CopyImageArea(r.alArea, area);
  // A second area without width or height counts as not given, and the full sheet takes its place:
  // a paper of 5953 x 8419 gets 0, 0, 5953, 8419.
  if (area2.right != 0 && area2.bottom != 0) {
    CopyImageArea(r.alArea2, area2);
  } else {
    r.alArea2[2] = p->lWidth;
    r.alArea2[3] = p->lHeight;
  }
  const SECTINFO& s = c.sect(kSectPaperGeom);
  // The check is against dwTotal because landscape records lie beyond dwCount. Slots are
  // kPaperRecordBytes apart, not dwItemSize, which covers two records.
  if (c.ptrs[kSectPaperGeom] && static_cast<uint64_t>(slot + 1) * kPaperRecordBytes <= s.dwTotal)
    std::memcpy(c.ptrs[kSectPaperGeom] + static_cast<size_t>(slot) * kPaperRecordBytes, &r, sizeof r);
}

void GetPaperData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  // -1 means there is no such paper. Both fields are set before the walk, which overwrites them
  // only when it meets the custom paper or its alias in the list.
  c.h->lCustPaperIndex = -1;
  c.h->lCustAliasIndex = -1;
  const DWORD papers = c.sect(kSectPaperGeom).dwCount;
  DWORD i = 0;
  for (const tagPDDPAPER* p = x->pPaperList; p; p = p->pNext, ++i) {
    if (p == x->pCustomPaper) c.h->lCustPaperIndex = static_cast<LONG>(i);
    if (p == x->pCustomPaperAlias) c.h->lCustAliasIndex = static_cast<LONG>(i);
    PutPaperRecord(c, i, p, p->rcPortrait, p->rcPortrait2);
    // Landscape records follow the full run of portrait ones instead of alternating with them.
    // With three papers, paper 1 has its portrait record in slot 1 and its landscape record in
    // slot 4.
    PutPaperRecord(c, papers + i, p, p->rcLandscape, p->rcLandscape2);
  }
  SetDefault(c, {0, 1, 2, 3}, IndexOf(x->pPaperList, x->pDefaultPaper));
  FillTexts(c, x->pPaperList, {kSectPaperText, kSectPaperName, kSectPaperValue});
  // No ids are written here. The section is sized and marked with kFixupPaperIds, so its words are
  // left for whoever applies that marker.
  c.sect(kSectPaperId).dwFixup = kFixupPaperIds;
}

void GetTrayData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {5, 6, 7}, IndexOf(x->pTrayList, x->pDefaultTray));
  FillTexts(c, x->pTrayList, {kSectTrayText, kSectTrayName, kSectTrayValue});
  GetTrayIDs(c);
}

void GetDBinData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {16, 17, 18, 19}, IndexOf(x->pOutputBinList, x->pDefaultOutputBin));
  FillTexts(c, x->pOutputBinList, {kSectBinText, kSectBinName, kSectBinValue});
  DWORD i = 0;
  for (const tagPDDITEM* e = x->pOutputBinList; e; e = e->pNext, ++i) {
    DWORD flags = e->pExtra ? *static_cast<const DWORD*>(e->pExtra) : 0;
    // The two conditions are independent bits: reverse order gives 1, stapling at the bottom 2,
    // and both together 3. A bin without extra data gets 0.
    WORD item = static_cast<WORD>((flags & PDD_BIN_REVERSE ? 1 : 0) | (flags & PDD_BIN_STAPLE_BOTTOM ? 2 : 0));
    PutWord(c, kSectBinFlags, i, item);
  }
}

void GetMediaData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {20, 21, 22}, IndexOf(x->pMediaList, x->pDefaultMedia));
  FillTexts(c, x->pMediaList, {kSectMediaText, kSectMediaName, kSectMediaValue});
}

void GetMiscData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  // These four keep one byte per character and no widening marker. The plug-in and renderer names
  // below go through PutText and are marked.
  PutAnsi(c, kSectModel, 0, x->Product.szText, TextLen(x->Product));
  PutAnsi(c, kSectFileVersion, 0, x->FileVersion.szText, TextLen(x->FileVersion));
  PutAnsi(c, kSectOrientPortrait, 0, x->Portrait.szText, TextLen(x->Portrait));
  PutAnsi(c, kSectOrientLandscape, 0, x->Landscape.szText, TextLen(x->Landscape));
  PutText(c, kSectPlugIn, 0, x->PlugIn);
  PutText(c, kSectRenderer, 0, x->VRXRenderer);
}

void GetFontMappingData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {26, 27, 28, 29}, IndexOf(x->pFontMappingList, x->pDefaultFontMapping));
  FillTexts(c, x->pFontMappingList, {kSectFontMapText, kSectFontMapName, kSectFontMapValue});
  GetFontMappingIDs(c);
}

void GetDownloadMethodData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {30, 31, 32}, IndexOf(x->pDownloadMethodList, x->pDefaultDownloadMethod));
  FillTexts(c, x->pDownloadMethodList, {kSectDlText, kSectDlName, -1});
  GetDownloadMethodIDs(c);
}

void GetMonoDitherIDs(Compile& c) {
  WideNames names(c, kSectDrvHtName);
  // Built-in halftones keep their table position, 0 to 7, and the others count up from 257. A
  // built-in first, a custom one second and another built-in third can give 0, 257, 2, as only
  // custom names advance the counter.
  WORD next = 257;
  for (DWORD i = 0; i < c.sect(kSectDrvHtId).dwCount; ++i) {
    int id = PDD_GetIntMonoDither(names.at(i).c_str());
    PutWord(c, kSectDrvHtId, i, id >= 0 ? static_cast<WORD>(id) : next++);
  }
}

void GetMonoDitherData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {33, 34, 35, 36}, IndexOf(x->pDriverDitherList, x->pDefaultDriverDither));
  FillTexts(c, x->pDriverDitherList, {kSectDrvHtText, kSectDrvHtName, -1});
  const SECTINFO& desc = c.sect(kSectHtMatrix);
  const SECTINFO& bytes = c.sect(kSectHtBytes);
  DWORD offset = 0, i = 0;
  for (const tagPDDITEM* e = x->pDriverDitherList; e; e = e->pNext, ++i) {
    const tagPDDHTMATRIX* m = MatrixOf(e);
    // An entry without a matrix is passed over, but the loop still advances i. The descriptors
    // therefore stay at the same index as the names and ids of their halftones.
    if (!m || !c.ptrs[kSectHtMatrix] || i >= desc.dwCount) continue;
    DWORD n = static_cast<DWORD>(m->lFirst) * static_cast<DWORD>(m->lSecond);
    // The descriptor stores the second dimension before the first: a 2 x 3 matrix is written as 3,
    // 2. Its offset counts from the start of the shared byte section.
    BDDHTMATRIX d{static_cast<DWORD>(m->lSecond), static_cast<DWORD>(m->lFirst), 0, 0};
    if (n && c.ptrs[kSectHtBytes] && static_cast<uint64_t>(offset) + n <= bytes.dwTotal) {
      d.dwOffset = offset;
      std::memcpy(c.ptrs[kSectHtBytes] + offset, m->pMatrix, n);
      // The next matrix starts right behind this one. The offset moves only after a copy, so the
      // section has no gaps.
      offset += n;
    }
    std::memcpy(c.ptrs[kSectHtMatrix] + static_cast<size_t>(i) * sizeof d, &d, sizeof d);
  }
  // Has to come after FillTexts, because the ids are derived from the stored names.
  GetMonoDitherIDs(c);
}

void GetInsKeyData(Compile& c) {
  PutAnsi(c, kSectInsKey, 0, c.ctx->InsertKey.szText, TextLen(c.ctx->InsertKey));
}

void GetInsCodesData(Compile& c) {
  for (const tagPDDITEM* e = c.ctx->pInsertCodeList; e; e = e->pNext) {
    // The slot comes from the insertion type and not from the position in the list, so the order
    // of the lines does not affect the layout.
    int type = getInsCodeIndex(e->Name.szText);
    if (type < PDD_INSERT_TYPES) {
      // A later line for the same type replaces the code of an earlier one.
      const SECTINFO& s = c.sect(kSectInsCodes);
      // Clearing the whole slot first is what makes a replacement complete: PutAnsi copies only
      // the new characters, and a shorter code would otherwise keep the tail of a longer one.
      if (c.ptrs[kSectInsCodes] && static_cast<DWORD>(type) < s.dwCount)
        std::memset(c.ptrs[kSectInsCodes] + static_cast<size_t>(type) * s.dwItemSize, 0, s.dwItemSize);
      PutAnsi(c, kSectInsCodes, static_cast<DWORD>(type), e->Value.szText, TextLen(e->Value));
    }
  }
}

void GetPagePixData(Compile& c) {
  if (!c.ctx->pPagePixelList) return;
  // The counts come from the sized sections, so the geometry and resolution groups must have been
  // sized before this step runs.
  const DWORD papers = c.sect(kSectPaperGeom).dwCount;
  const DWORD res = c.sect(kSectResDpi).dwCount;
  const DWORD half = papers * res;
  // One walk of each list: papers and resolutions by position, and the
  // first page-pixel record of each pair.
  std::vector<const tagPDDPAPER*> paperAt;
  for (const tagPDDPAPER* p = c.ctx->pPaperList; p && paperAt.size() < papers; p = p->pNext) paperAt.push_back(p);
  std::vector<const tagPDDITEM*> resAt;
  for (const tagPDDITEM* r = c.ctx->pResolutionList; r && resAt.size() < res; r = r->pNext) resAt.push_back(r);
  // The maps turn the pointers of a page-pixel record into positions, so that long paper lists are
  // not searched again for each record.
  std::unordered_map<const tagPDDPAPER*, DWORD> paperIndex;
  for (DWORD i = 0; i < paperAt.size(); ++i) paperIndex.emplace(paperAt[i], i);
  std::unordered_map<const tagPDDITEM*, DWORD> resIndex;
  for (DWORD i = 0; i < resAt.size(); ++i) resIndex.emplace(resAt[i], i);
  std::unordered_map<unsigned long long, const tagPDDPAGEPIXELS*> first;
  for (const tagPDDITEM* e = c.ctx->pPagePixelList; e; e = e->pNext) {
    auto* pix = static_cast<const tagPDDPAGEPIXELS*>(e->pExtra);
    if (!pix) continue;
    const auto pi = paperIndex.find(pix->pPaper);
    const auto ri = resIndex.find(pix->pResolution);
    // A record whose paper or resolution is not in the lists has no place in the grid and is
    // dropped.
    if (pi == paperIndex.end() || ri == resIndex.end()) continue;
    first.emplace(1ull * pi->second * res + ri->second, pix);  // an earlier record wins
  }
  for (DWORD p = 0; p < papers; ++p) {
    for (DWORD r = 0; r < res; ++r) {
      // The same key as above, paper times resolution count plus resolution. With two resolutions,
      // paper 5 and resolution 1 give key 11.
      const auto found = first.find(1ull * p * res + r);
      const tagPDDPAGEPIXELS* pix = found == first.end() ? nullptr : found->second;
      DWORD k = p * res + r;
      // Papers form the outer order and resolutions the inner one. A pair without a record is
      // written as zeros in both halves. For two papers and two resolutions half is 4, so item 1
      // has its landscape pair at 5.
      PutPair(c, kSectPagePixels, k, pix ? pix->lPortWidth : 0, pix ? pix->lPortHeight : 0);
      PutPair(c, kSectPagePixels, half + k, pix ? pix->lLandWidth : 0, pix ? pix->lLandHeight : 0);
    }
  }
}

void GetEnvironmentData(Compile& c) {
  // Environment entries are plain name and value pairs. No option is selected among them, so no
  // default is set.
  DWORD i = 0;
  for (const tagPDDENVITEM* e = c.ctx->pEnvironmentList; e; e = e->pNext, ++i) {
    PutText(c, kSectEnvName, i, e->Name);
    PutText(c, kSectEnvValue, i, e->Value);
  }
}

void GetColorMapData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {43, 44, 45, 46}, IndexOf(x->pColorMapList, x->pDefaultColorMap));
  FillTexts(c, x->pColorMapList, {kSectCMapText, kSectCMapName, kSectCMapValue});
  DWORD i = 0;
  for (const tagPDDITEM* e = x->pColorMapList; e; e = e->pNext, ++i) {
    // The extra word must be exactly 1 to mark a gray map; another value, or no extra data, stores
    // 0.
    WORD gray = e->pExtra && *static_cast<const WORD*>(e->pExtra) == 1 ? 1 : 0;
    PutWord(c, kSectCMapGray, i, gray);
  }
}

void GetColorSpaceData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {47, 48, 49}, IndexOf(x->pColorSpaceList, x->pDefaultColorSpace));
  FillTexts(c, x->pColorSpaceList, {kSectCSpaceText, kSectCSpaceName, kSectCSpaceValue});
}

void GetPrnDitherData(Compile& c) {
  const tagPDDCONTEXT* x = c.ctx;
  SetDefault(c, {50, 51, 52}, IndexOf(x->pPrinterDitherList, x->pDefaultPrinterDither));
  FillTexts(c, x->pPrinterDitherList, {kSectPrnHtText, kSectPrnHtName, kSectPrnHtValue});
}

using SizeFn = BOOL (*)(Compile&);
using DataFn = void (*)(Compile&);

// Run in order until one returns FALSE. The bound is written out, so a list with fewer than 16
// functions would leave null entries for PDD_GetConfig to call.
constexpr SizeFn pSizeCalculators[16] = {
    CalcResolutionSizes,  CalcPaperSizes,    CalcTraySizes,        CalcDBinSizes,
    CalcMediaSizes,       CalcMiscSizes,     CalcFontMappingSizes, CalcDownloadMethodSizes,
    CalcMonoDitherSizes,  CalcInsKeySize,    CalcInsCodesSizes,    CalcPagePixSizes,
    CalcEnvironmentSizes, CalcColorMapSizes, CalcColorSpaceSizes,  CalcPrnDitherSizes,
};

// The groups stand in the same order as in the sizing table. These functions return nothing,
// because the sizes are settled by then and the Put helpers skip whatever does not fit.
constexpr DataFn pDataGrabbers[16] = {
    GetResolutionData,  GetPaperData,          GetTrayData,       GetDBinData,      GetMediaData,    GetMiscData,
    GetFontMappingData, GetDownloadMethodData, GetMonoDitherData, GetInsKeyData,    GetInsCodesData, GetPagePixData,
    GetEnvironmentData, GetColorMapData,       GetColorSpaceData, GetPrnDitherData,
};

// Capability flags from the context's flag word.
DWORD CapabilityFlags(const tagPDDCONTEXT* x) {
  // Source and target bits overlap, so the tests read the context's flags and the results gather
  // in a separate variable. Source 0x10 becomes 0x40, while source 0x40 becomes 0x4; rewriting one
  // word in place would map some bits twice.
  static const struct {
    DWORD from, to;
  } kMap[] = {{0x1, 0x1},   {0x2, 0x2},   {0x40, 0x4},  {0x80, 0x8},  {0x100, 0x10},
              {0x10, 0x40}, {0x20, 0x80}, {0x8, 0x200}, {0x4, 0x400}, {0x400, 0x100}};
  constexpr DWORD kSameBits = 0x3FFF800;  // 0x800 to 0x2000000 keep their place
  DWORD caps = 0;
  for (const auto& m : kMap)
    if (x->dwFlags & m.from) caps |= m.to;
  caps |= x->dwFlags & kSameBits;
  if (x->dwColorType == PDD_COLOR_COLOR)
    caps |= kCapColor;
  else
    caps &= ~kCapColor;
  // Both flags are needed: a default that names the printer's dithering counts only when printer
  // dithering itself is present.
  if ((x->dwFlags & PDDF_PRINTER_DITHER) && (x->dwFlags & PDDF_DEFAULT_PRINTER_DITHER))
    caps |= kCapPrinterDitherDefault;
  return caps;
}

// Takes its values from the context alone and touches no section, so PDD_GetConfig can call it
// after a failed compile as well.
void FillHeader(BDD* h, const tagPDDCONTEXT* x) {
  h->wVersion = kBddVersion;
  h->dwLanguage = x->dwLanguage;
  h->dwLevel = x->dwLanguageLevel;
  h->bLangId = x->bLanguageId;
  h->bFontPitch = x->bDefaultFontPitch;
  h->dwThroughput = x->dwThroughput;
  h->lPrinterFonts = static_cast<LONG>(x->dwNumPrinterFonts);
  h->lWMarkFontType = x->lDefaultWMarkFontType;
  h->dwCaps = CapabilityFlags(x);
  for (int i = 0; i < 3; ++i) h->adwReserved1[i] = x->dwReserved[i];
  // Without a custom paper the size limits and margins in the header keep whatever they held
  // before.
  if (x->pCustomPaper) CopyCustPaperInfo(h, x);
}

}  // namespace

// Reads the seed from dwItemSize and overwrites it with the slot size in bytes, so a section must
// go through here once per seeding. A second pass would scale the result again.
void SetSizeInfo(SECTINFO* sect, const SIZERULE* rules, int rule_count, DWORD item_count) {
  for (int i = 0; i < rule_count; ++i) {
    SECTINFO& s = sect[rules[i].section];
    // A section without texts (seed 0) or without items stays empty.
    if (s.dwItemSize == 0 || item_count == 0) {
      s.dwCount = s.dwItemSize = s.dwTotal = 0;
      continue;
    }
    // A longest text of 15 characters with extra 1 and multiplier 2 gives 32 bytes, and three
    // items total 96. The arithmetic is done in 64 bits, so the limit below sees the true product
    // before it is narrowed.
    uint64_t size = (static_cast<uint64_t>(s.dwItemSize) + rules[i].extra) * rules[i].multiplier;
    uint64_t total = size * item_count;
    if (total > kMaxBddImageBytes) {  // no description comes near; keep it out of the block sizes
      s.dwCount = s.dwItemSize = s.dwTotal = 0;
      continue;
    }
    s.dwCount = item_count;
    s.dwItemSize = static_cast<DWORD>(size);
    s.dwTotal = static_cast<DWORD>(total);
  }
}

// Copies the ANSI bytes to the front of the slot and leaves the rest alone; the section is marked
// so that it can be widened later. No terminator is written, so the slot must be zero beforehand.
void PDDtoCFGstr(SECTINFO* sect, BYTE* data, DWORD index, const char* text, DWORD length) {
  if (!sect || !data || index >= sect->dwCount || sect->dwItemSize < 2) return;
  // The slot will hold the text as UTF-16 with its terminator.
  DWORD room = sect->dwItemSize / 2 - 1;
  // Cutting happens by the widened length, not the ANSI one: a slot of 32 bytes has room for 15
  // characters, although 31 ANSI bytes would fit.
  if (length > room) length = room;
  std::memcpy(data + static_cast<size_t>(index) * sect->dwItemSize, text, length);
  sect->dwFixup = kFixupWidenText;
}

BOOL PDD_GetConfig(HGLOBAL header) {
  auto* h = static_cast<BDD*>(GlobalLock(header));
  if (!h) return FALSE;
  // The handle of the parse context travels inside the header. Without it there is nothing to
  // compile, and the header lock is given back before returning.
  HGLOBAL hctx = h->hContext;
  auto* ctx = hctx ? static_cast<PPDDCONTEXT>(GlobalLock(hctx)) : nullptr;
  if (!ctx) {
    GlobalUnlock(header);
    return FALSE;
  }
  Compile c{h, ctx, ctx->hPrinter, {}};
  // The sections must be reset before sizing, since a leftover dwItemSize would be taken for a
  // seed in groups that set none.
  InitSectionInfo(h->Sect, kBddSectionCount);

  BOOL ok = TRUE;
  for (SizeFn size : pSizeCalculators) {
    if (!size(c)) {
      ok = FALSE;
      break;
    }
  }
  // Blocks are allocated only when every group could be sized, and locked only when the allocation
  // succeeded.
  if (ok) ok = AllocSectionHandles(h->Sect, kBddSectionCount) && LockSectionHandles(h->Sect, kBddSectionCount, c.ptrs);
  if (ok)
    for (DataFn fill : pDataGrabbers) fill(c);
  // Runs on failure too, because locking may have stopped partway. It has to precede the release
  // below, so that no block is freed while still locked.
  UnlockSectionHandles(h->Sect, kBddSectionCount, c.ptrs);
  if (!ok) {
    FreeSectionHandles(h->Sect, kBddSectionCount);
    // After a failure the section table is reset, so a caller sees empty sections and no handles
    // to freed blocks.
    InitSectionInfo(h->Sect, kBddSectionCount);
  }
  // Also done when the compile failed: a description without trays returns FALSE but still leaves
  // the version and the other plain fields in the header.
  FillHeader(h, ctx);
  GlobalUnlock(hctx);
  GlobalUnlock(header);
  return ok;
}

// `locked_header` must be the locked view of `header`. The context handle is stored through the
// pointer, and PDD_GetConfig finds it again by locking the handle.
BOOL DDIReadPDDFile(HANDLE printer, HGLOBAL header, BDD* locked_header, LPCWSTR pdd_path) {
  if (!header || !locked_header || !pdd_path) return FALSE;
  HGLOBAL hctx = PDD_Startup(printer);
  if (!hctx) return FALSE;
  locked_header->hContext = hctx;
  // The compile runs only after a clean parse. If parsing fails, the section table is not touched,
  // and the context is shut down in either case.
  BOOL ok = PDD_ParseFile(hctx, pdd_path) == PDD_OK && PDD_GetConfig(header);
  PDD_Shutdown(hctx);
  // The context is gone; a handle left behind would name a freed block and
  // make two compiles of one description differ in their stored bytes.
  locked_header->hContext = 0;
  return ok;
}

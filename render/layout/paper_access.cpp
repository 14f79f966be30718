// Configuration accessors of the rendering core and page layout: paper
// ids and geometry, tray and bin numbers and flags, custom margins and
// numeric environment entries.
#include "render/paper_access.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "layout_internal.h"
#include "settings/cfg_access.h"

namespace layout {

// Looks up papers, trays, bins, margins and numeric settings in the configuration block attached
// to a devmode. CfgView calls RetrieveDeviceInfo and locks dm->hDeviceInfo; SectView locks one
// section's own block, and the destructors release both, so a pointer from a SectView must not
// outlive it. The accessors work through these views, copy records out with memcpy and report an
// unreadable item as 0, -1 or FALSE. Paper sizes come from GetPaperDimensionsEx, while
// GetPaperPixels tries the stored pixel table first and otherwise has CalcApproxPaperPixels scale
// those sizes.
CfgView::CfgView(tagDRVDEVMODE* dm) {
  if (!dm || !RetrieveDeviceInfo(dm, nullptr)) return;
  handle_ = dm->hDeviceInfo;
  hdr_ = handle_ ? static_cast<BDD*>(GlobalLock(handle_)) : nullptr;
  // A block too small for a header is not a configuration.
  if (hdr_ && GlobalSize(handle_) < kBddHeaderBytes) {
    GlobalUnlock(handle_);
    hdr_ = nullptr;
  }
}

CfgView::~CfgView() {
  if (hdr_) GlobalUnlock(handle_);
}

// Any early return leaves the view without data, and at() then answers null, so callers need no
// separate test for a missing section.
SectView::SectView(const CfgView& cfg, int section) {
  if (!cfg || section < 0 || section >= kBddSectionCount) return;
  const SECTINFO& s = cfg->Sect[section];
  if (!s.hData || !s.dwTotal) return;
  handle_ = s.hData;
  data_ = static_cast<const BYTE*>(GlobalLock(handle_));
  if (!data_) return;
  uint64_t block = GlobalSize(handle_);
  // The usable size is the smaller of the declared total and the real block, so a header that
  // claims too much cannot lead reads past the allocation.
  size_ = s.dwTotal < block ? s.dwTotal : block;
  count_ = s.dwCount;
  item_ = s.dwItemSize;
  fixup_ = s.dwFixup;
}

SectView::~SectView() {
  if (data_) GlobalUnlock(handle_);
}

const BYTE* SectView::at(int64_t offset, int64_t bytes) const {
  if (!data_ || offset < 0 || bytes <= 0) return nullptr;
  uint64_t off = static_cast<uint64_t>(offset), n = static_cast<uint64_t>(bytes);
  // n is compared first so that size_ - n cannot wrap below zero. With size_ 88 and n 44, offset
  // 44 is the last one accepted.
  if (n > size_ || off > size_ - n) return nullptr;
  return data_ + off;
}

WORD SectView::word(int64_t i) const {
  WORD w = 0;
  if (item_ < 2 || i < 0 || static_cast<uint64_t>(i) >= count_) return 0;
  if (const BYTE* p = item(i)) std::memcpy(&w, p, 2);
  return w;
}

}  // namespace layout

namespace {

using layout::CfgView;
using layout::SectView;

constexpr LONG kCustomMarginSets = 4;

// C _wtoi (and atoi for an ANSI slot): blanks, a sign, decimal digits;
// limited to 32 bits instead of overflowing.
LONG SlotToInt(const SectView& s, int64_t index) {
  // The index is checked against the item count as well as the bytes, because a section may hold
  // data beyond its counted items.
  const BYTE* slot = index >= 0 && static_cast<uint64_t>(index) < s.count() ? s.item(index) : nullptr;
  if (!slot) return 0;
  const bool ansi = s.fixup() == kFixupWidenText;
  const DWORD chars = ansi ? s.item_size() : s.item_size() / 2;
  auto at = [&](DWORD i) -> unsigned {
    if (ansi) return slot[i];
    char16_t c;
    std::memcpy(&c, slot + 2 * i, 2);
    return c;
  };
  DWORD i = 0;
  while (i < chars && (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r'))) ++i;
  bool negative = false;
  // One sign at most is consumed: "-1" gives -1, while "--1" stops at the second sign and gives 0.
  if (i < chars && (at(i) == '+' || at(i) == '-')) negative = at(i++) == '-';
  int64_t v = 0;
  for (; i < chars && at(i) >= '0' && at(i) <= '9'; ++i) {
    v = v * 10 + (at(i) - '0');
    // Stopping just above 2^32 keeps the next multiplication far inside 64 bits, and the value is
    // already beyond the range Clamp32 limits it to.
    if (v > (int64_t{1} << 32)) break;
  }
  return layout::Clamp32(negative ? -v : v);
}

bool ValidPaper(const CfgView& cfg, LONG index) {
  return index >= 0 && static_cast<DWORD>(index) < cfg->Sect[kSectPaperGeom].dwCount;
}

// Paper `index`'s record of one orientation (section 2: all portrait
// records, then all landscape records, 44 bytes each).
bool PaperRecord(const CfgView& cfg, LONG index, bool landscape, BDDPAPER* out) {
  SectView geom(cfg, kSectPaperGeom);
  // With 4 papers, paper 1 is slot 1 in portrait (byte 44) and slot 5 in landscape (byte 220).
  int64_t slot = int64_t{index} + (landscape ? geom.count() : 0);
  const BYTE* p = geom.at(slot * kPaperRecordBytes, kPaperRecordBytes);
  // The byte check alone is not enough: a portrait index past the count would land in the
  // landscape records, and index -1 in landscape would hit the last portrait record.
  if (!p || !ValidPaper(cfg, index)) return false;
  std::memcpy(out, p, sizeof *out);
  return true;
}

void Put(LONG* out, LONG v) {
  if (out) *out = v;
}

// The custom margins as left, top, right, bottom; the header keeps them
// as left, right, top, bottom.
void CustMargins(const CfgView& cfg, DWORD dm_flags, LONG m[kCustomMarginSets]) {
  LONG raw[kCustomMarginSets];
  std::memcpy(raw, (dm_flags & kDMFullBleed) ? cfg->alCustMargins2 : cfg->alCustMargins1, sizeof raw);
  m[0] = raw[0];
  m[1] = raw[2];
  m[2] = raw[1];
  m[3] = raw[3];
}

// The devmode's resolution entry (section 12 item wResolution).
bool ResolutionDpi(const CfgView& cfg, const tagDRVDEVMODE* dm, BDDPAIR* dpi) {
  SectView res(cfg, kSectResDpi);
  const WORD r = dm->wResolution;
  // An item size below one x/y pair is refused, since the copy below would otherwise run into the
  // next item.
  const BYTE* p = r < res.count() && res.item_size() >= sizeof *dpi ? res.item(r) : nullptr;
  if (!p) return false;
  std::memcpy(dpi, p, sizeof *dpi);
  return true;
}

}  // namespace

WORD GetPaperID(tagDRVDEVMODE* dm, LONG index) {
  CfgView cfg(dm);
  if (!cfg || index < 0) return 0;
  SectView ids(cfg, kSectPaperId);
  return ids.word(index);
}

// Answers 0 for an unreadable slot as well as for a stored 0, so callers cannot tell the two
// apart.
LONG GetTraySelect(tagDRVDEVMODE* dm, LONG index) {
  CfgView cfg(dm);
  if (!cfg) return 0;
  return SlotToInt(SectView(cfg, kSectTrayValue), index);
}

LONG GetDstTraySelect(tagDRVDEVMODE* dm, LONG index) {
  CfgView cfg(dm);
  if (!cfg) return 0;
  return SlotToInt(SectView(cfg, kSectBinValue), index);
}

LONG GetDstTrayStackOrder(tagDRVDEVMODE* dm, LONG index) {
  CfgView cfg(dm);
  if (!cfg || index < 0) return 0;
  return SectView(cfg, kSectBinFlags).word(index) & 0x1;
}

LONG GetDstTrayStapleDir(tagDRVDEVMODE* dm, LONG index) {
  CfgView cfg(dm);
  if (!cfg || index < 0) return 0;
  return (SectView(cfg, kSectBinFlags).word(index) & 0x2) ? 1 : 0;
}

BOOL GetCustPaperMargins(tagDRVDEVMODE* dm, LONG* left, LONG* top, LONG* right, LONG* bottom) {
  CfgView cfg(dm);
  if (!cfg) return FALSE;
  LONG m[kCustomMarginSets];
  CustMargins(cfg, dm->dwDMFlags, m);
  Put(left, m[0]);
  Put(top, m[1]);
  Put(right, m[2]);
  Put(bottom, m[3]);
  return TRUE;
}

BOOL GetPaperDimensionsEx(tagDRVDEVMODE* dm, LONG index, LONG* width, LONG* length, LONG* printWidth,
                          LONG* printLength, LONG* left, LONG* top, LONG orientation) {
  CfgView cfg(dm);
  if (!cfg || !ValidPaper(cfg, index)) return FALSE;
  if (CfgIsCustomPaperIndex(cfg.get(), index)) {
    // The custom paper uses its portrait record whatever the orientation; callers that want
    // landscape turn the result themselves.
    BDDPAPER rec{};
    if (!PaperRecord(cfg, index, false, &rec)) return FALSE;
    // Reading the custom paper's size completes the devmode.
    if (!dm->wCustomWidth) dm->wCustomWidth = static_cast<WORD>(rec.lWidth);
    // Only a zero side is filled in, so a size already chosen survives. The devmode stays changed
    // after the call.
    if (!dm->wCustomHeight) dm->wCustomHeight = static_cast<WORD>(rec.lHeight);
    LONG m[kCustomMarginSets];
    CustMargins(cfg, dm->dwDMFlags, m);
    const LONG w = dm->wCustomWidth, l = dm->wCustomHeight;
    Put(width, w);
    Put(length, l);
    // Width loses the left and right margins: 4320 - 180 - 180 = 3960. The sum is formed in 64
    // bits and then clamped.
    Put(printWidth, layout::Clamp32(int64_t{w} - m[0] - m[2]));
    Put(printLength, layout::Clamp32(int64_t{l} - m[1] - m[3]));
    Put(left, m[0]);
    Put(top, m[1]);
    return TRUE;
  }
  // Separate landscape records are used only above version 8; for older configurations a landscape
  // request reads the portrait record.
  const bool landscape = orientation == 2 && cfg->wVersion > 8;
  BDDPAPER rec{};
  if (!PaperRecord(cfg, index, landscape, &rec)) return FALSE;
  const LONG* area = (dm->dwDMFlags & kDMFullBleed) ? rec.alArea2 : rec.alArea;
  Put(width, rec.lWidth);
  Put(length, rec.lHeight);
  Put(left, area[0]);
  Put(top, area[1]);
  Put(printWidth, area[2]);
  Put(printLength, area[3]);
  return TRUE;
}

// The pixels are computed from exactly the area GetPaperDimensionsEx
// answers (the second area or margin set under full bleed), turned for
// landscape, so that pixel and 1/720-inch sizes always describe the same
// area.
BOOL CalcApproxPaperPixels(tagDRVDEVMODE* dm, LONG index, LONG* width, LONG* length, LONG orientation) {
  LONG pw = 0, pl = 0;
  if (!GetPaperDimensionsEx(dm, index, nullptr, nullptr, &pw, &pl, nullptr, nullptr, orientation)) return FALSE;
  CfgView cfg(dm);
  BDDPAIR dpi{};
  if (!cfg || !ResolutionDpi(cfg, dm, &dpi)) return FALSE;
  // The swap comes before scaling, so the turned width is scaled by the horizontal resolution.
  // Letter landscape at 600 dpi: 7560 becomes the width, 7560 x 600 / 720 = 6300.
  if (orientation == 2) std::swap(pw, pl);
  Put(width, layout::ToPixels(pw, dpi.x));
  Put(length, layout::ToPixels(pl, dpi.y));
  return TRUE;
}

BOOL GetPaperPixels(tagDRVDEVMODE* dm, LONG index, LONG* width, LONG* length, LONG orientation) {
  if ((!width && !length) || index < 0) return FALSE;
  CfgView cfg(dm);
  if (!cfg || !ValidPaper(cfg, index)) return FALSE;
  // The page-pixel table describes the first imageable area only: it does
  // not apply under full bleed, nor to the custom paper.
  SectView pixels(cfg, kSectPagePixels);
  const DWORD resolutions = cfg->Sect[kSectResDpi].dwCount;
  // The resolution must be below the count here, or the item computed below would fall into the
  // next paper's entries.
  const bool table = pixels.count() && !(dm->dwDMFlags & kDMFullBleed) &&
                     !CfgIsCustomPaperIndex(cfg.get(), index) && dm->wResolution < resolutions;
  if (table) {
    // Entries run by paper, then resolution. With 2 resolutions, paper 1 at resolution 1 is item
    // 3; if the section counts 8 items, its landscape pair is item 11. The landscape half is
    // already turned, so nothing is swapped.
    int64_t item = int64_t{index} * resolutions + dm->wResolution;
    if (orientation == 2) item += pixels.count();
    BDDPAIR v{};
    if (const BYTE* p = pixels.at(item * int64_t{sizeof v}, sizeof v)) std::memcpy(&v, p, sizeof v);
    // A zero on either side means the pair is not usable, and the sizes are computed instead.
    if (v.x && v.y) {
      Put(width, v.x);
      Put(length, v.y);
      return TRUE;
    }
  }
  return CalcApproxPaperPixels(dm, index, width, length, orientation);
}

namespace {

// Sizes are in 0.1 mm and the first paper within tolerance wins, so configuration order decides
// between near-equal papers.
LONG FindPaperIndexBySize(tagDRVDEVMODE* dm, LONG width, LONG length, LONG tolerance, LONG orientation) {
  CfgView cfg(dm);
  if (!cfg) return -1;
  const DWORD papers = cfg->Sect[kSectPaperGeom].dwCount;
  for (DWORD i = 0; i < papers; ++i) {
    const LONG index = static_cast<LONG>(i);
    if (CfgIsCustomPaperIndex(cfg.get(), index)) continue;
    BDDPAPER rec{};
    // Later records lie further on in the same section, so once one is out of reach the rest are
    // too.
    if (!PaperRecord(cfg, index, false, &rec)) break;
    // 1/720 inch to 0.1 mm: A4's 5953 x 254 / 720 is about 2100. Portrait records are read
    // throughout and turned here for landscape.
    int64_t w = layout::MulDiv(rec.lWidth, 254, 720), l = layout::MulDiv(rec.lHeight, 254, 720);
    if (orientation == 2) std::swap(w, l);
    const int64_t dw = w - width, dl = l - length;
    if ((dw < 0 ? -dw : dw) <= tolerance && (dl < 0 ? -dl : dl) <= tolerance) return index;
  }
  return -1;
}

}  // namespace

LONG GetPaperIndexFromLengthAndWidthEx(tagDRVDEVMODE* dm, LONG width, LONG length, LONG tolerance) {
  // Tested here because layout::Orientation receives dm before CfgView could reject a null.
  if (!dm) return -1;
  return FindPaperIndexBySize(dm, width, length, tolerance, layout::Orientation(dm));
}

LONG GetEnvironmentEntryNum(tagDRVDEVMODE* dm, LPCSTR name) {
  CfgView cfg(dm);
  if (!cfg || !name) return 0;
  LPSTR value = GetEnvironmentEntry(dm, name);
  if (!value) return 0;
  errno = 0;
  long long v = std::strtoll(value, nullptr, 10);
  // Released only after strtoll has read the text. Text without leading digits gives 0, the same
  // answer as a missing entry.
  FreeEnvironmentEntry(dm, value);
  return layout::Clamp32(v);
}

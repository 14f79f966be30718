// Configuration accessors of the rendering core and the job framing.
#include "render/rcfg.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/text.h"
#include "rcfg_internal.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

namespace rcfg {

HGLOBAL Retrieved(tagDRVDEVMODE* dm) {
  if (!dm || !RetrieveDeviceInfo(dm, nullptr)) return 0;
  return dm->hDeviceInfo;
}

}  // namespace rcfg

namespace {

using rcfg::Header;
using rcfg::Section;

constexpr WORD kLandscapeRecordsFromVersion = 9;  // format versions above 8 carry landscape records

// Paper record `index` (portrait, or landscape in orientation 2 where the
// format has landscape records; older formats turn the portrait record).
bool PaperRecord(const Header& h, int index, LONG orientation, BDDPAPER* out) {
  Section geom(h, kSectPaperGeom);
  const DWORD papers = geom.count();
  if (index < 0 || static_cast<DWORD>(index) >= papers) return false;
  const bool landscape = orientation == kOrientLandscape;
  const bool stored = landscape && h->wVersion >= kLandscapeRecordsFromVersion;
  const uint64_t slot = (stored ? uint64_t{papers} : 0) + static_cast<uint64_t>(index);
  const BYTE* p = geom.at(slot * kPaperRecordBytes, kPaperRecordBytes);
  if (!p) return false;
  std::memcpy(out, p, sizeof *out);
  if (landscape && !stored) {
    std::swap(out->lWidth, out->lHeight);
    std::swap(out->alArea[0], out->alArea[1]);
    std::swap(out->alArea[2], out->alArea[3]);
    std::swap(out->alArea2[0], out->alArea2[1]);
    std::swap(out->alArea2[2], out->alArea2[3]);
  }
  return true;
}

// Header margins in the order left, right, top, bottom (the PDD's first,
// third, second and fourth number).
void Margins(const Header& h, bool fullBleed, LONG* left, LONG* top, LONG* right, LONG* bottom) {
  const LONG* m = fullBleed ? h->alCustMargins2 : h->alCustMargins1;
  LONG v[4];
  std::memcpy(v, m, sizeof v);
  if (left) *left = v[0];
  if (right) *right = v[1];
  if (top) *top = v[2];
  if (bottom) *bottom = v[3];
}

bool FullBleed(const tagDRVDEVMODE* dm) {
  return (dm->dwDMFlags & kDMFlagFullBleed) != 0;
}

LONG Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

int NumberOfTextW(const std::u16string& text) {
  return text.empty() ? 0 : _wtoi(text.c_str());
}

std::string ToAnsi(const std::u16string& w) {
  return w.empty() ? std::string() : OrqUtf16ToAnsi(w);
}

BOOL CopyAnsi(const std::string& text, LPSTR buffer, int capacity) {
  if (!buffer || capacity < 0 || text.size() > static_cast<size_t>(capacity)) return FALSE;
  if (!text.empty()) std::memcpy(buffer, text.data(), text.size());
  return TRUE;
}

int BinFlags(tagDRVDEVMODE* dm, int index) {
  Header h(rcfg::Retrieved(dm));
  WORD flags = 0;
  if (!h || !Section(h, kSectBinFlags).Word(index, &flags)) return 0;
  return flags;
}

// dpi of the devmode's resolution index (section 12).
bool ResolutionDpi(const Header& h, const tagDRVDEVMODE* dm, LONG* x, LONG* y) {
  const BYTE* p = Section(h, kSectResDpi).item(dm->wResolution);
  if (!p) return false;
  BDDPAIR pair;
  std::memcpy(&pair, p, sizeof pair);
  *x = pair.x;
  *y = pair.y;
  return pair.x > 0 && pair.y > 0;
}

}  // namespace

WORD GetPaperID(tagDRVDEVMODE* dm, int index) {
  Header h(rcfg::Retrieved(dm));
  WORD id = 0;
  if (!h || !Section(h, kSectPaperId).Word(index, &id)) return 0;
  return id;
}

int GetTraySelect(tagDRVDEVMODE* dm, int index) {
  Header h(rcfg::Retrieved(dm));
  return h ? NumberOfTextW(Section(h, kSectTrayValue).TextW(index)) : 0;
}

int GetDstTraySelect(tagDRVDEVMODE* dm, int index) {
  Header h(rcfg::Retrieved(dm));
  return h ? NumberOfTextW(Section(h, kSectBinValue).TextW(index)) : 0;
}

int GetDstTrayStackOrder(tagDRVDEVMODE* dm, int index) {
  return BinFlags(dm, index) & 0x1;
}

int GetDstTrayStapleDir(tagDRVDEVMODE* dm, int index) {
  return (BinFlags(dm, index) & 0x2) ? 1 : 0;
}

int GetPaperSelect(tagDRVDEVMODE* dm, int index, LPSTR buffer, int capacity) {
  Header h(rcfg::Retrieved(dm));
  if (!h) return 0;
  Section values(h, kSectPaperValue);
  if (!values.item(index)) return 0;
  std::u16string text = values.TextW(index);
  if (buffer && capacity > 0) {
    std::string a = ToAnsi(text);
    size_t n = a.size() < static_cast<size_t>(capacity) ? a.size() : static_cast<size_t>(capacity) - 1;
    std::memcpy(buffer, a.data(), n);
    buffer[n] = '\0';
  }
  return NumberOfTextW(text);
}

BOOL GetPaperDimensionsEx(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG* printWidth, LONG* printLength,
                          LONG* left, LONG* top, LONG orientation) {
  Header h(rcfg::Retrieved(dm));
  if (!h || index < 0) return FALSE;
  if (CfgIsCustomPaperIndex(h.get(), index)) {
    if (dm->wCustomWidth == 0 || dm->wCustomHeight == 0) {
      BDDPAPER r;
      if (!PaperRecord(h, index, kOrientPortrait, &r)) return FALSE;
      if (dm->wCustomWidth == 0) dm->wCustomWidth = static_cast<WORD>(r.lWidth);
      if (dm->wCustomHeight == 0) dm->wCustomHeight = static_cast<WORD>(r.lHeight);
    }
    LONG l, t, rt, b;
    Margins(h, FullBleed(dm), &l, &t, &rt, &b);
    const LONG w = dm->wCustomWidth;
    const LONG len = dm->wCustomHeight;
    if (width) *width = w;
    if (length) *length = len;
    if (printWidth) *printWidth = Clamp32(int64_t{w} - l - rt);
    if (printLength) *printLength = Clamp32(int64_t{len} - t - b);
    if (left) *left = l;
    if (top) *top = t;
    return TRUE;
  }
  BDDPAPER r;
  if (!PaperRecord(h, index, orientation, &r)) return FALSE;
  const LONG* area = FullBleed(dm) ? r.alArea2 : r.alArea;
  if (width) *width = r.lWidth;
  if (length) *length = r.lHeight;
  if (left) *left = area[0];
  if (top) *top = area[1];
  if (printWidth) *printWidth = area[2];
  if (printLength) *printLength = area[3];
  return TRUE;
}

BOOL CalcApproxPaperPixels(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG orientation) {
  Header h(rcfg::Retrieved(dm));
  if (!h || index < 0 || (!width && !length)) return FALSE;
  LONG pw = 0, pl = 0;
  if (CfgIsCustomPaperIndex(h.get(), index)) {
    LONG w = dm->wCustomWidth, len = dm->wCustomHeight;
    LONG l, t, rt, b;
    // The margin set the dimensions use (the full-bleed one under full
    // bleed), so that pixels and 1/720-inch sizes describe one area.
    Margins(h, FullBleed(dm), &l, &t, &rt, &b);
    if (orientation == kOrientLandscape) {
      std::swap(w, len);
      std::swap(l, t);
      std::swap(rt, b);
    }
    pw = Clamp32(int64_t{w} - l - rt);
    pl = Clamp32(int64_t{len} - t - b);
  } else {
    BDDPAPER r;
    if (!PaperRecord(h, index, orientation, &r)) return FALSE;
    // The area the dimensions give (GetPaperDimensionsEx), so that the
    // pixels and the 1/720-inch sizes of a page agree.  The records keep
    // their areas in the paper's portrait frame; the landscape pixels are
    // the turned ones, as in the description's page-pixel table.
    const LONG* area = FullBleed(dm) ? r.alArea2 : r.alArea;
    pw = area[2];
    pl = area[3];
    if (orientation == kOrientLandscape) std::swap(pw, pl);
  }
  LONG dpiX, dpiY;
  if (!ResolutionDpi(h, dm, &dpiX, &dpiY)) return FALSE;
  if (width) *width = Clamp32(int64_t{pw} * dpiX / 720);
  if (length) *length = Clamp32(int64_t{pl} * dpiY / 720);
  return TRUE;
}

BOOL GetPaperPixels(tagDRVDEVMODE* dm, int index, LONG* width, LONG* length, LONG orientation) {
  if ((!width && !length) || index < 0) return FALSE;
  Header h(rcfg::Retrieved(dm));
  if (!h) return FALSE;
  Section pixels(h, kSectPagePixels);
  const DWORD resolutions = Section(h, kSectResDpi).count();
  const DWORD papers = Section(h, kSectPaperGeom).count();
  // Only a resolution and a paper the lists have: an index beyond them
  // would name another paper's pixels.
  // The description's pixels are those of the first imageable area; the
  // full-bleed area is computed.
  if (CfgIsCustomPaperIndex(h.get(), index) || pixels.count() == 0 || dm->wResolution >= resolutions ||
      static_cast<DWORD>(index) >= papers || FullBleed(dm)) {
    return CalcApproxPaperPixels(dm, index, width, length, orientation);
  }
  // The table's landscape pairs are its portrait pairs turned, which holds
  // only where both axes have one resolution: at 1200 x 600 the turned
  // page takes each length at the other axis's resolution, so it is
  // computed, as the drawing surface's format and GDIINFO need one frame.
  LONG dpiX = 0, dpiY = 0;
  if (orientation == kOrientLandscape && ResolutionDpi(h, dm, &dpiX, &dpiY) && dpiX != dpiY)
    return CalcApproxPaperPixels(dm, index, width, length, orientation);
  // The landscape half lies behind the portrait half, past the section's
  // count: address it by byte offset within the section's total.
  const uint64_t item = static_cast<uint64_t>(index) * resolutions + dm->wResolution +
                        (orientation == kOrientLandscape ? uint64_t{pixels.count()} : 0);
  const BYTE* p = pixels.at(item * sizeof(BDDPAIR), sizeof(BDDPAIR));
  BDDPAIR pair{};
  if (p) std::memcpy(&pair, p, sizeof pair);
  if (pair.x == 0 || pair.y == 0) return CalcApproxPaperPixels(dm, index, width, length, orientation);
  if (width) *width = pair.x;
  if (length) *length = pair.y;
  return TRUE;
}

int GetPaperIndexFromLengthAndWidthEx(tagDRVDEVMODE* dm, LONG width, LONG length, LONG tolerance) {
  Header h(rcfg::Retrieved(dm));
  if (!h) return -1;
  const int papers = static_cast<int>(Section(h, kSectPaperGeom).count());
  for (int i = 0; i < papers; ++i) {
    if (CfgIsCustomPaperIndex(h.get(), i)) continue;
    BDDPAPER r;
    if (!PaperRecord(h, i, dm->dmPublic.dmOrientation, &r)) continue;
    const int64_t w = int64_t{r.lWidth} * 254 / 720;
    const int64_t len = int64_t{r.lHeight} * 254 / 720;
    if (std::llabs(w - width) <= tolerance && std::llabs(len - length) <= tolerance) return i;
  }
  return -1;
}

BOOL GetCustPaperMargins(tagDRVDEVMODE* dm, LONG* left, LONG* top, LONG* right, LONG* bottom) {
  Header h(rcfg::Retrieved(dm));
  if (!h) return FALSE;
  Margins(h, FullBleed(dm), left, top, right, bottom);
  return TRUE;
}

int GetPDDVersionString(tagDRVDEVMODE* dm, LPSTR buffer, int capacity) {
  if (!buffer || capacity < kPDDVersionBytes) return 0;
  Header h(rcfg::Retrieved(dm));
  if (!h) return 0;
  std::string text = Section(h, kSectFileVersion).TextA(0);
  if (text.empty()) return 0;
  std::memset(buffer, 0, kPDDVersionBytes);
  std::memcpy(buffer, text.data(), text.size() < kPDDVersionBytes ? text.size() : kPDDVersionBytes);
  return kPDDVersionBytes;
}

int GetPJLOrientString(tagDRVDEVMODE* dm, LPSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  const SHORT orientation = dm ? dm->dmPublic.dmOrientation : 0;
  if (orientation != kOrientPortrait && orientation != kOrientLandscape) return 0;
  Header h(rcfg::Retrieved(dm));
  if (!h) return 0;
  std::string text = Section(h, orientation == kOrientPortrait ? kSectOrientPortrait : kSectOrientLandscape).TextA(0);
  // The description's text is data, never a format: "%%" reads as "%", and
  // a text with any other conversion is copied as it stands.
  std::string out;
  bool plain = true;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else {
      plain = false;
      break;
    }
  }
  if (!plain) out = text;
  if (out.size() > static_cast<size_t>(capacity)) return 0;
  std::memcpy(buffer, out.data(), out.size());
  if (out.size() < static_cast<size_t>(capacity)) buffer[out.size()] = '\0';
  return static_cast<int>(out.size());
}

BOOL GetInsertionKey(tagDRVDEVMODE* dm, LPSTR buffer, int capacity) {
  Header h(rcfg::Retrieved(dm));
  if (!h) return FALSE;
  return CopyAnsi(Section(h, kSectInsKey).TextA(0), buffer, capacity);
}

BOOL GetInsertionCode(tagDRVDEVMODE* dm, int type, LPSTR buffer, int capacity) {
  Header h(rcfg::Retrieved(dm));
  if (!h) return FALSE;
  Section codes(h, kSectInsCodes);
  if (!codes.item(type)) return FALSE;
  return CopyAnsi(codes.TextA(type), buffer, capacity);
}

LONG GetEnvironmentEntryNum(tagDRVDEVMODE* dm, LPCSTR name) {
  if (!rcfg::Retrieved(dm)) return 0;
  LPSTR value = GetEnvironmentEntry(dm, name);
  if (!value) return 0;
  errno = 0;
  long n = std::strtol(value, nullptr, 10);
  FreeEnvironmentEntry(dm, value);
  return Clamp32(n);
}

LONG CfgGetDefaultWMarkFontType(tagDRVDEVMODE* dm) {
  Header h(rcfg::Retrieved(dm));
  return h ? h->lWMarkFontType : -1;
}

const SECTINFO* GetAndLockSection(tagDRVDEVMODE* dm, int section) {
  if (section < 0 || section >= kBddSectionCount) return nullptr;
  HGLOBAL hdr = rcfg::Retrieved(dm);
  if (!hdr || GlobalSize(hdr) != kBddHeaderBytes) return nullptr;
  auto* p = static_cast<BDD*>(GlobalLock(hdr));
  return p ? &p->Sect[section] : nullptr;
}

void ReleaseSectionLock(tagDRVDEVMODE* dm) {
  if (dm && dm->hDeviceInfo) GlobalUnlock(dm->hDeviceInfo);
}

BYTE* GetAndHoldSectionData(tagDRVDEVMODE* dm, int index, int section) {
  Header h(rcfg::Retrieved(dm));
  if (!h || section < 0 || section >= kBddSectionCount || index < 0) return nullptr;
  const SECTINFO s = h->Sect[section];
  if (static_cast<DWORD>(index) >= s.dwCount || !s.hData) return nullptr;
  const uint64_t end = (static_cast<uint64_t>(index) + 1) * s.dwItemSize;
  if (end > s.dwTotal || GlobalSize(s.hData) < s.dwTotal) return nullptr;
  auto* data = static_cast<BYTE*>(GlobalLock(s.hData));
  return data ? data + static_cast<size_t>(index) * s.dwItemSize : nullptr;
}

void ReleaseSectionData(tagDRVDEVMODE* dm, int section) {
  if (!dm || section < 0 || section >= kBddSectionCount) return;
  Header h(dm->hDeviceInfo);
  if (h && h->Sect[section].hData) GlobalUnlock(h->Sect[section].hData);
}

// Load-time fix-ups of the binary configuration: ANSI texts widened to
// UTF-16 in place, and paper ids matched against the spooler's forms (with
// a printer form added for every paper that matches none).
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/bdd_cache.h"
#include "settings/cfg_access.h"
#include "settings/variant.h"

namespace {

constexpr WORD kIdNoForm = 256;  // custom paper, and "no form yet"
constexpr WORD kIdCustomAlias = 257;
constexpr WORD kIdFirstOwn = 258;  // papers that match no form
constexpr LONG kFormTolerance720 = 10;

LONG MicronsTo720(LONG um) {
  return static_cast<LONG>(static_cast<int64_t>(um) * 720 / 25400);
}
LONG To_um(LONG v720) {
  return static_cast<LONG>(static_cast<int64_t>(v720) * 25400 / 720);
}

bool FormMatches(const FORM_INFO_1W& f, LONG width, LONG height) {
  int64_t dw = static_cast<int64_t>(MicronsTo720(f.Size.cx)) - width;
  int64_t dh = static_cast<int64_t>(MicronsTo720(f.Size.cy)) - height;
  return dw > -kFormTolerance720 && dw < kFormTolerance720 && dh > -kFormTolerance720 && dh < kFormTolerance720;
}

// The UTF-16 text of one slot, bounded by the slot.
std::u16string SlotTextW(const BYTE* data, const SECTINFO& s, DWORD index) {
  std::u16string out;
  if (!data || index >= s.dwCount || s.dwItemSize < 2) return out;
  const BYTE* slot = data + static_cast<size_t>(index) * s.dwItemSize;
  for (DWORD i = 0; i + 1 < s.dwItemSize; i += 2) {
    char16_t c;
    std::memcpy(&c, slot + i, 2);
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

BDDPAPER PortraitRecord(const BYTE* geom, DWORD index) {
  BDDPAPER r;
  std::memcpy(&r, geom + static_cast<size_t>(index) * kPaperRecordBytes, sizeof r);
  return r;
}

// Passes 1 and 2 of the paper ids over one forms list.  Custom paper and
// alias get 256 here; every paper without a form stays at 256.
void MatchForms(std::vector<WORD>& ids, const std::vector<std::u16string>& names, const std::vector<BDDPAPER>& rec,
                const BDD* header, const FORM_INFO_1W* forms, DWORD count) {
  const int n = static_cast<int>(ids.size());
  for (int i = 0; i < n; ++i) {
    if (CfgIsCustomPaperIndex(header, i)) {
      ids[i] = kIdNoForm;
      continue;
    }
    WORD id = static_cast<WORD>(FindWindowsPaper(names[i].empty() ? nullptr : names[i].c_str(), forms, count,
                                                 rec[i].lWidth, rec[i].lHeight, TRUE));
    ids[i] = CheckForUniqueID(id, ids.data(), i) ? id : kIdNoForm;
  }
  for (int i = 0; i < n; ++i) {
    if (CfgIsCustomPaperIndex(header, i) || ids[i] != kIdNoForm) continue;
    WORD id = static_cast<WORD>(FindWindowsPaper(names[i].empty() ? nullptr : names[i].c_str(), forms, count,
                                                 rec[i].lWidth, rec[i].lHeight, FALSE));
    ids[i] = CheckForUniqueID(id, ids.data(), n) ? id : kIdNoForm;
  }
}

bool IsCustomOnly(const BDD* header, int i) {
  return i == header->lCustPaperIndex;
}
bool IsAlias(const BDD* header, int i) {
  return header->lCustAliasIndex != -1 && i == header->lCustAliasIndex;
}

}  // namespace

const SectFixupFn pFn[3] = {nullptr, &UpdatePaperIDs, &UpdateNameStrings};

BOOL UpdateSectInfo(SECTINFO* sect, BYTE* data, BDD* header, HANDLE printer) {
  if (!sect) return FALSE;
  DWORD code = sect->dwFixup;
  if (code < 3 && pFn[code]) pFn[code](sect, data, header, printer);
  sect->dwFixup = kFixupNone;
  return TRUE;
}

BOOL UpdateCfgInfo(BDD* header, HANDLE printer) {
  if (!header) return FALSE;
  BYTE* ptrs[kBddSectionCount];
  LockSectionHandles(header->Sect, kBddSectionCount, ptrs);
  for (int s = 0; s < kBddSectionCount; ++s) UpdateSectInfo(&header->Sect[s], ptrs[s], header, printer);
  UnlockSectionHandles(header->Sect, kBddSectionCount, ptrs);
  return TRUE;
}

BOOL UpdateNameStrings(SECTINFO* sect, BYTE* data, BDD*, HANDLE) {
  if (!sect || !data || sect->dwItemSize < 2) return TRUE;
  const DWORD size = sect->dwItemSize;
  // A slot of `size` bytes holds at most size / 2 - 1 UTF-16 characters and
  // the terminator; the compiler sizes slots so that every text fits, and a
  // longer text from a damaged store is cut, never written past its slot.
  const size_t max_chars = size / 2 - 1;
  std::u16string wide;
  for (DWORD i = 0; i < sect->dwCount; ++i) {
    BYTE* slot = data + static_cast<size_t>(i) * size;
    const void* z = std::memchr(slot, 0, size);
    size_t n = z ? static_cast<const BYTE*>(z) - slot : size;
    if (n > max_chars) n = max_chars;
    std::string scratch(reinterpret_cast<const char*>(slot), n);
    wide.assign(n, u'\0');
    if (n) MultiByteToWideChar(CP_ACP, 0, scratch.data(), static_cast<int>(n), wide.data(), static_cast<int>(n));
    std::memset(slot, 0, size);
    std::memcpy(slot, wide.data(), n * 2);
  }
  return TRUE;
}

int FindWindowsPaper(LPCWSTR name, const FORM_INFO_1W* forms, DWORD count, LONG width, LONG height,
                     BOOL name_required) {
  if (!forms || count == 0) return kIdNoForm;
  DWORD remembered = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (forms[i].Flags != FORM_BUILTIN || !FormMatches(forms[i], width, height)) continue;
    if (name && forms[i].pName && lstrcmpW(name, forms[i].pName) == 0) return static_cast<int>(i + 1);
    if (!remembered) remembered = i + 1;
  }
  if (!remembered && !name_required) {
    for (DWORD i = 0; i < count; ++i) {
      if (forms[i].Flags != FORM_PRINTER || !FormMatches(forms[i], width, height)) continue;
      if (name && forms[i].pName && lstrcmpW(name, forms[i].pName) == 0) return static_cast<int>(i + 1);
      if (!remembered) remembered = i + 1;
    }
  }
  // Positions beyond the 16-bit id range cannot be ids.
  if (!name_required && remembered && remembered < 0xFFFF) return static_cast<int>(remembered);
  return kIdNoForm;
}

BOOL CheckForUniqueID(WORD id, const WORD* ids, int count) {
  for (int i = 0; ids && i < count; ++i)
    if (ids[i] == id) return FALSE;
  return TRUE;
}

ORQ_REPLACEABLE BOOL UpdatePaperIDs(SECTINFO* sect, BYTE* data, BDD* header, HANDLE printer) {
  if (!sect || !data || !header || sect->dwItemSize != 2) return TRUE;
  const SECTINFO& geom_sect = header->Sect[kSectPaperGeom];
  const SECTINFO& text_sect = header->Sect[kSectPaperText];
  DWORD n = sect->dwCount;
  if (geom_sect.dwCount < n || !geom_sect.hData) return TRUE;

  DWORD form_count = 0;
  FORM_INFO_1W* forms = GetDatabaseForms(printer, &form_count);
  if (!forms) return TRUE;  // no forms: no id changes

  std::vector<std::u16string> names(n);
  std::vector<BDDPAPER> rec(n);
  const BYTE* geom = static_cast<const BYTE*>(GlobalLock(geom_sect.hData));
  const BYTE* text = text_sect.hData ? static_cast<const BYTE*>(GlobalLock(text_sect.hData)) : nullptr;
  for (DWORD i = 0; i < n; ++i) {
    if (geom) rec[i] = PortraitRecord(geom, i);
    names[i] = SlotTextW(text, text_sect, i);
  }
  if (text) GlobalUnlock(text_sect.hData);
  if (geom) GlobalUnlock(geom_sect.hData);
  if (!geom) {
    FreeDatabaseForms(forms);
    return TRUE;
  }

  std::vector<WORD> ids(n, 0);
  MatchForms(ids, names, rec, header, forms, form_count);

  // Pass 3: a printer form for every paper that matches none.
  bool added = false;
  for (DWORD i = 0; i < n; ++i) {
    if (CfgIsCustomPaperIndex(header, static_cast<int>(i)) || ids[i] != kIdNoForm || names[i].empty()) continue;
    const BDDPAPER& r = rec[i];
    FORM_INFO_1W form{};
    form.Flags = FORM_PRINTER;
    form.pName = names[i].data();
    form.Size.cx = To_um(r.lWidth);
    form.Size.cy = To_um(r.lHeight);
    form.ImageableArea.left = To_um(r.alArea[0]);
    form.ImageableArea.top = To_um(r.alArea[1]);
    form.ImageableArea.right = To_um(static_cast<LONG>(static_cast<int64_t>(r.alArea[0]) + r.alArea[2]));
    form.ImageableArea.bottom = To_um(static_cast<LONG>(static_cast<int64_t>(r.alArea[1]) + r.alArea[3]));
    if (AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form))) added = true;
  }
  // A paper must keep its id from one load to the next, or a stored devmode
  // names a paper no longer there.  A later load matches the forms added
  // above like any other printer form, so match again over the new list now
  // and hand out the same ids from the first load on.
  if (added) {
    DWORD again_count = 0;
    FORM_INFO_1W* again = GetDatabaseForms(printer, &again_count);
    if (again) {
      std::fill(ids.begin(), ids.end(), WORD{0});
      MatchForms(ids, names, rec, header, again, again_count);
      FreeDatabaseForms(again);
    }
  }

  // Pass 4: own numbers for the papers that still have no form.
  WORD next = kIdFirstOwn;
  for (DWORD i = 0; i < n; ++i) {
    const int idx = static_cast<int>(i);
    if (ids[i] != kIdNoForm || IsCustomOnly(header, idx)) continue;
    ids[i] = IsAlias(header, idx) ? kIdCustomAlias : next++;
  }
  std::memcpy(data, ids.data(), static_cast<size_t>(n) * 2);
  FreeDatabaseForms(forms);
  return TRUE;
}

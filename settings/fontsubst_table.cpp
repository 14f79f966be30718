// The font substitution table of the process: device faces from the
// printer's resident font group, host faces from the printer's TrueType
// families, and the substitutions kept in the per-printer INI file and in
// the printer-data value TTSubstTable.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fontsubst_internal.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings/drvini.h"
#include "settings/drvlib.h"
#include "settings/fontsubst.h"

namespace {

// Printer-resident families in family order: {family number, group, face}.
// The group of a row is the smallest base group that has it.
struct FaceRow {
  int family;
  int group;
  const char16_t* face;
};
constexpr FaceRow FT_FaceTable[] = {
    {1, 1, u"CG Times"},
    {2, 1, u"Univers"},
    {3, 1, u"Courier"},
    {4, 2, u"Univers Condensed"},
    {5, 2, u"Antique Olive"},
    {6, 2, u"Albertus Medium"},
    {7, 2, u"Albertus Extra Bold"},
    {8, 2, u"Clarendon Condensed"},
    {9, 2, u"Coronet"},
    {10, 2, u"Garamond"},
    {11, 2, u"Letter Gothic"},
    {12, 2, u"Marigold"},
    {13, 2, u"CG Omega"},
    {14, 2, u"Arial"},
    {15, 2, u"Symbol"},
    {16, 2, u"Times New Roman"},
    {17, 2, u"Wingdings"},
    {18, 3, u"Helvetica"},
    {19, 3, u"Helvetica Narrow"},
    {20, 3, u"Palatino"},
    {21, 3, u"ITC Avant Garde Gothic"},
    {22, 3, u"ITC Avant Garde Gothic Demi"},
    {23, 3, u"ITC Bookman Light"},
    {24, 3, u"ITC Bookman Demi"},
    {25, 3, u"New Century Schoolbook"},
    {26, 3, u"Times"},
    {27, 3, u"ITC Zapf Chancery"},
    {28, 3, u"SymbolPS"},
    {29, 3, u"ITC Zapf Dingbats"},
    {30, 3, u"CourierPS"},
};

constexpr WCHAR kSectCount[] = u"SubFontCount";
constexpr WCHAR kKeyCount[] = u"Count";
constexpr WCHAR kSectFonts[] = u"SubFonts";

// The process table; no lock (see the module's callers).
HGLOBAL hFontSubs = 0;

// The faces a base group takes: walking the table, the first row of the
// next family number whose group is not above the base group.
std::vector<LPCWSTR> DeviceFaces(int group) {
  std::vector<LPCWSTR> faces;
  int taken = 0;
  for (const FaceRow& row : FT_FaceTable) {
    if (row.family == taken + 1 && row.group <= group) {
      faces.push_back(row.face);
      ++taken;
    }
  }
  return faces;
}

int CompareFaces(LPCWSTR a, LPCWSTR b) {
  WCHAR x[kFaceChars + 1], y[kFaceChars + 1];
  fs::CopyFace(x, a);
  fs::CopyFace(y, b);
  x[kFaceChars] = y[kFaceChars] = 0;
  return lstrcmpiW(x, y);
}

// Context of the font-family callback, which serves every enumeration.
struct EnumContext {
  int mode;  // 0 count, 1 append host rows, 2 default indexes
  FS_HOSTROW* host;
  const FS_DEVROW* dev;
  DWORD counter;
  DWORD host_count;
  DWORD dev_count;
  DWORD* indexes;  // mode 2: one per host row
};

int HostFontEnumerator(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
  auto* ctx = reinterpret_cast<EnumContext*>(data);
  if (!(type & TRUETYPE_FONTTYPE)) return 1;
  switch (ctx->mode) {
    case 0:
      ++ctx->counter;
      break;
    case 1:
      // The rows were allocated from an earlier count: fonts installed in
      // between must not run past them.
      if (ctx->counter < ctx->host_count) {
        FS_HOSTROW& row = ctx->host[ctx->counter++];
        std::memset(&row, 0, sizeof row);
        fs::CopyFace(row.szFace, font->lfFaceName);
        row.dwDevIndex = kNoSubstitute;
      }
      break;
    case 2:
      for (DWORD i = 0; i < ctx->host_count; ++i) {
        if (CompareFaces(ctx->host[i].szFace, font->lfFaceName) != 0) continue;
        DWORD index = kNoSubstitute;
        for (DWORD d = 0; d < ctx->dev_count; ++d)
          if (FontNamesMatch(font->lfFaceName, ctx->dev[d].szFace)) {
            index = d;
            break;
          }
        ctx->indexes[i] = index;
        break;
      }
      break;
    default:
      break;
  }
  return 1;
}

// Enumerates the printer's font families into the context; 0 when the
// printer's device context cannot be created.
BOOL FS_Enumerate(EnumContext* ctx, LPCWSTR printer) {
  HDC dc = CreateDCW(u"WINSPOOL", printer, nullptr, nullptr);
  if (!dc) return FALSE;
  EnumFontFamiliesW(dc, nullptr, HostFontEnumerator, reinterpret_cast<LPARAM>(ctx));
  DeleteDC(dc);
  return TRUE;
}

template <class Row>
void SortRows(Row* rows, DWORD* count) {
  std::vector<Row> v(rows, rows + *count);
  std::stable_sort(v.begin(), v.end(), [](const Row& a, const Row& b) { return CompareFaces(a.szFace, b.szFace) < 0; });
  // One row per face: the enumeration names each family once, but the
  // lookups rely on it.
  auto end =
      std::unique(v.begin(), v.end(), [](const Row& a, const Row& b) { return CompareFaces(a.szFace, b.szFace) == 0; });
  v.erase(end, v.end());
  std::copy(v.begin(), v.end(), rows);
  *count = static_cast<DWORD>(v.size());
}

void FreeTable(HGLOBAL h) {
  if (!h) return;
  if (auto* t = static_cast<FS_TABLE*>(GlobalLock(h))) {
    if (t->hHostRows) GlobalFree(t->hHostRows);
    if (t->hDevRows) GlobalFree(t->hDevRows);
    if (t->hStoredRows) GlobalFree(t->hStoredRows);
    GlobalUnlock(h);
  }
  GlobalFree(h);
}

// The device rows of the table: the faces of the printer's group, sorted.
bool FillDevFontList(FS_TABLE* t, const std::vector<LPCWSTR>& faces) {
  t->dwDevCount = static_cast<DWORD>(faces.size());
  t->hDevRows = GlobalAlloc(GHND, faces.size() * sizeof(FS_DEVROW));
  fs::Locked<FS_DEVROW> dev(t->hDevRows);
  if (!dev) return false;
  for (size_t i = 0; i < faces.size(); ++i) fs::CopyFace(dev[i].szFace, faces[i]);
  SortRows(dev.get(), &t->dwDevCount);
  return true;
}

// The host rows of the table: the printer's TrueType families, counted,
// then listed without a substitute, sorted.  False when there are none.
bool FillHostList(FS_TABLE* t, LPCWSTR printer) {
  EnumContext ctx{};
  ctx.mode = 0;
  if (!FS_Enumerate(&ctx, printer) || ctx.counter == 0) return false;
  DWORD host_count = ctx.counter;
  t->hHostRows = GlobalAlloc(GHND, static_cast<SIZE_T>(host_count) * sizeof(FS_HOSTROW));
  fs::Locked<FS_HOSTROW> host(t->hHostRows);
  if (!host) return false;
  ctx = EnumContext{};
  ctx.mode = 1;
  ctx.host = host.get();
  ctx.host_count = host_count;
  if (!FS_Enumerate(&ctx, printer) || ctx.counter == 0) return false;
  t->dwHostCount = ctx.counter;  // fewer when fonts went away in between
  SortRows(host.get(), &t->dwHostCount);
  return true;
}

// Builds the table for the devmode's printer; 0 on any failure.
HGLOBAL BuildTable(tagDRVDEVMODE* dm) {
  int group = FS_BaseGroup(CfgGetROMFontCount(dm));
  std::vector<LPCWSTR> faces = DeviceFaces(group);
  if (faces.empty()) return 0;
  WCHAR printer[MAX_PATH + 1];
  if (ENV_GetPrinterName(dm, printer, MAX_PATH + 1) <= 0) return 0;

  HGLOBAL h = GlobalAlloc(GHND, sizeof(FS_TABLE));
  auto* t = h ? static_cast<FS_TABLE*>(GlobalLock(h)) : nullptr;
  if (!t) {
    if (h) GlobalFree(h);
    return 0;
  }
  bool ok = FillDevFontList(t, faces) && FillHostList(t, printer);
  if (ok) {
    ReadSubsTable(dm, t, printer);
    ApplyFontSubs(t);
  }
  GlobalUnlock(h);
  if (!ok) {
    FreeTable(h);
    return 0;
  }
  return h;
}

// The defaults of a printer whose table was never stored, stored now;
// answers the substitutions stored.
int InitSubsTable(tagDRVDEVMODE* dm, FS_TABLE* table, LPCWSTR printer) {
  std::vector<DWORD> indexes(table->dwHostCount, kNoSubstitute);
  DefaultFontSubList(table, printer, indexes.data());
  return UpdateFontSubList(dm, table, printer, indexes.data(), table->dwHostCount);
}

// The per-printer INI file: the count, then one key per substitution.
// Write failures are not reported.
void ProfileWriteSubs(LPCWSTR printer, const std::vector<tagTTSUBST>& subs) {
  DRVINI_PutDevProfileInt(printer, kSectCount, kKeyCount, static_cast<INT>(subs.size()));
  DRVINI_PutDevProfileString(printer, kSectFonts, nullptr, nullptr);
  for (const tagTTSUBST& rec : subs) {
    WCHAR key[kFaceChars + 1] = {}, value[kFaceChars + 1] = {};
    std::memcpy(key, rec.szHostFont, sizeof rec.szHostFont);
    std::memcpy(value, rec.szDevFont, sizeof rec.szDevFont);
    DRVINI_PutDevProfileString(printer, kSectFonts, key, value);
  }
}

// The printer data for the graphics library; no records is an empty value.
void NT_WriteSubsToReg(tagDRVDEVMODE* dm, const std::vector<tagTTSUBST>& subs) {
  static const BYTE kEmpty[1] = {0};
  const BYTE* bytes = subs.empty() ? kEmpty : reinterpret_cast<const BYTE*>(subs.data());
  SaveTrueTypeSubstTable(dm ? dm->hPrinter : 0, bytes, static_cast<DWORD>(subs.size() * sizeof(tagTTSUBST)));
}

}  // namespace

namespace fs {

void CopyFace(WCHAR* slot, LPCWSTR name) {
  std::memset(slot, 0, kFaceChars * sizeof(WCHAR));
  if (!name) return;
  for (int i = 0; i < kFaceChars && name[i]; ++i) slot[i] = name[i];
}

int FaceLength(LPCWSTR name) {
  int n = 0;
  while (n < kFaceChars && name[n]) ++n;
  return n;
}

}  // namespace fs

BOOL FontNamesMatch(LPCWSTR name, LPCWSTR candidate) {
  if (!name || !candidate) return FALSE;
  int n = fs::FaceLength(name);
  for (int i = 0; i < n; ++i)
    if (OrqToUpperW(name[i]) != OrqToUpperW(candidate[i]) || candidate[i] == 0) return FALSE;
  return n == kFaceChars || fs::FaceLength(candidate) == n;
}

int FS_BaseGroup(int rom_fonts) {
  switch (rom_fonts) {
    case 12:
      return 1;
    case 45:
      return 2;
    case 80:
      return 3;
    default:
      return 0;
  }
}

int FS_DeviceFaceCount(int group) {
  return static_cast<int>(DeviceFaces(group).size());
}

LPCWSTR FS_DeviceFace(int group, int i) {
  std::vector<LPCWSTR> faces = DeviceFaces(group);
  return i >= 0 && static_cast<size_t>(i) < faces.size() ? faces[static_cast<size_t>(i)] : nullptr;
}

HGLOBAL LoadFontSubTable(tagDRVDEVMODE* dm) {
  if (!dm || dm->bFontMapping == 4) return 0;
  if (!hFontSubs) hFontSubs = BuildTable(dm);
  // One table serves every devmode of the process, whatever its printer.
  dm->hFontSubTable = hFontSubs;
  return hFontSubs;
}

void FreeFontSubTable() {
  FreeTable(hFontSubs);
  hFontSubs = 0;
}

HGLOBAL FS_ProcessTable() {
  return hFontSubs;
}

int ReadSubsTable(tagDRVDEVMODE* dm, FS_TABLE* table, LPCWSTR printer) {
  int count = static_cast<int>(DRVINI_GetDevProfileInt(printer, kSectCount, kKeyCount, -1));
  // Never stored: the defaults are stored now and read back below.
  if (count == -1) count = InitSubsTable(dm, table, printer);
  // Count comes from a file anyone may edit.
  if (count <= 0) return 0;
  count = std::min(count, kMaxStoredSubstitutions);

  // The key list: count names of up to 31 characters fit, doubly terminated.
  size_t list_chars = static_cast<size_t>(count) * kFaceChars + 2;
  std::vector<WCHAR> keys(list_chars, 0);
  DWORD got = DRVINI_GetDevProfileString(printer, kSectFonts, nullptr, u"", keys.data(), static_cast<int>(list_chars));
  if (got >= list_chars) got = static_cast<DWORD>(list_chars - 1);

  if (table->hStoredRows) GlobalFree(table->hStoredRows);
  table->dwStoredCount = 0;
  table->hStoredRows = GlobalAlloc(GHND, static_cast<SIZE_T>(count) * sizeof(FS_HOSTROW));
  fs::Locked<FS_HOSTROW> stored(table->hStoredRows);
  fs::Locked<FS_DEVROW> dev(table->hDevRows);
  if (!stored) return 0;
  table->dwStoredCount = static_cast<DWORD>(count);
  size_t pos = 0;
  for (int i = 0; i < count && pos < got && keys[pos]; ++i) {
    LPCWSTR key = keys.data() + pos;
    size_t len = 0;
    while (pos + len < got && key[len]) ++len;
    pos += len + 1;
    // A longer key names no face a row can hold; cutting it could match
    // another family.  Its row stays empty.
    if (len >= static_cast<size_t>(kFaceChars)) continue;
    WCHAR value[kFaceChars] = {};
    DRVINI_GetDevProfileString(printer, kSectFonts, key, u"", value, kFaceChars);
    for (DWORD d = 0; dev && d < table->dwDevCount; ++d) {
      if (CompareFaces(value, dev[d].szFace) == 0) {
        fs::CopyFace(stored[static_cast<size_t>(i)].szFace, key);
        stored[static_cast<size_t>(i)].dwDevIndex = d;
        break;
      }
    }
  }
  return count;
}

void ApplyFontSubs(FS_TABLE* table) {
  {
    fs::Locked<FS_HOSTROW> stored(table->hStoredRows);
    fs::Locked<FS_HOSTROW> host(table->hHostRows);
    for (DWORD s = 0; stored && host && s < table->dwStoredCount; ++s) {
      const FS_HOSTROW& row = stored[s];
      if (!row.szFace[0]) continue;
      // Substitutions of fonts no longer installed are dropped.
      for (DWORD h = 0; h < table->dwHostCount; ++h)
        if (CompareFaces(host[h].szFace, row.szFace) == 0) {
          host[h].dwDevIndex = row.dwDevIndex < table->dwDevCount ? row.dwDevIndex : kNoSubstitute;
          break;
        }
    }
  }
  if (table->hStoredRows) GlobalFree(table->hStoredRows);
  table->hStoredRows = 0;
  table->dwStoredCount = 0;
}

void DefaultFontSubList(FS_TABLE* table, LPCWSTR printer, DWORD* indexes) {
  fs::Locked<FS_HOSTROW> host(table->hHostRows);
  fs::Locked<FS_DEVROW> dev(table->hDevRows);
  for (DWORD i = 0; i < table->dwHostCount; ++i) indexes[i] = kNoSubstitute;
  if (!host || !dev) return;
  EnumContext ctx{};
  ctx.mode = 2;
  ctx.host = host.get();
  ctx.dev = dev.get();
  ctx.host_count = table->dwHostCount;
  ctx.dev_count = table->dwDevCount;
  ctx.indexes = indexes;
  FS_Enumerate(&ctx, printer);
}

int UpdateFontSubList(tagDRVDEVMODE* dm, FS_TABLE* table, LPCWSTR printer, const DWORD* indexes, DWORD count) {
  {
    fs::Locked<FS_HOSTROW> host(table->hHostRows);
    for (DWORD i = 0; host && i < table->dwHostCount && i < count; ++i)
      host[i].dwDevIndex = indexes[i] < table->dwDevCount ? indexes[i] : kNoSubstitute;
  }
  return FS_WriteSubsTable(dm, table, printer);
}

int FS_WriteSubsTable(tagDRVDEVMODE* dm, FS_TABLE* table, LPCWSTR printer) {
  fs::Locked<FS_HOSTROW> host(table->hHostRows);
  fs::Locked<FS_DEVROW> dev(table->hDevRows);
  std::vector<tagTTSUBST> subs;
  for (DWORD i = 0; host && dev && i < table->dwHostCount; ++i) {
    DWORD d = host[i].dwDevIndex;
    if (d == kNoSubstitute || d >= table->dwDevCount) continue;
    tagTTSUBST rec{};
    std::memcpy(rec.szHostFont, host[i].szFace, sizeof rec.szHostFont);
    std::memcpy(rec.szDevFont, dev[d].szFace, sizeof rec.szDevFont);
    subs.push_back(rec);
  }
  ProfileWriteSubs(printer, subs);
  NT_WriteSubsToReg(dm, subs);
  return static_cast<int>(subs.size());
}

// The TrueType file of the watermark's face, read directly from disk: the
// search through the installed-fonts key and the fonts folder, the table
// directory of a single font or of one font of a collection, the fixed
// tables the soft-font header needs, and the format-4 character map.
//
// Font files are outside input: every offset and length read from one is
// checked against the file's size and the buffer it lands in before use.
#include <cstring>

#include "platform/files.h"
#include "platform/text.h"
#include "watermark_internal.h"

namespace {

constexpr WCHAR kFontsKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr WCHAR kTrueTypeSuffix[] = u" (TrueType)";
constexpr WCHAR kMarlett[] = u"Marlett";
constexpr WCHAR kMarlettFile[] = u"Marlett.ttf";
constexpr WCHAR kArialValue[] = u"Arial (TrueType)";
constexpr WCHAR kArial[] = u"Arial";
constexpr WCHAR kFontsFolder[] = u"\\fonts\\";
// What the registry enumeration reads of one value.
constexpr DWORD kValueNameChars = 128;
constexpr DWORD kValueDataBytes = 128;

// Limits of the reader: a table directory, a collection and the tables read
// whole are bounded so that a damaged file cannot ask for unbounded memory.
constexpr WORD kMaxTables = 512;
constexpr DWORD kMaxCollectionFonts = 1024;
constexpr DWORD kMaxCmapBytes = 4u << 20;
constexpr DWORD kMaxNameRecords = 4096;

constexpr const char kTags[kWMTables][5] = {"cmap", "cvt", "fpgm", "glyf", "head", "hhea",
                                            "hmtx", "loca", "maxp", "name", "OS/2", "prep"};

WORD Be16(const BYTE* p) {
  return static_cast<WORD>((p[0] << 8) | p[1]);
}
DWORD Be32(const BYTE* p) {
  return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}

bool ReadFileAt(HANDLE file, DWORD offset, void* buffer, DWORD n) {
  if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      offset != INVALID_SET_FILE_POINTER)
    return false;
  DWORD read = 0;
  return ReadFile(file, buffer, n, &read, nullptr) && read == n;
}

DWORD FileSize(HANDLE file) {
  DWORD size = GetFileSize(file, nullptr);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

bool InFile(DWORD size, DWORD offset, DWORD n) {
  return offset <= size && n <= size - offset;
}

// The directory record of a tag, matched on four characters ("cvt" on three).
LONG FindRecord(const std::vector<BYTE>& dir, const char* tag) {
  const size_t n = std::strlen(tag);
  for (size_t i = 0; i + 16 <= dir.size(); i += 16)
    if (std::memcmp(&dir[i], tag, n) == 0) return static_cast<LONG>(i / 16);
  return -1;
}

bool ReadFixedTable(WaterMarkFont* font, WMTable t, BYTE* buffer, DWORD size, bool* done) {
  if (*done) return true;
  if (!WM_HasTable(font, t)) return false;
  // A longer table is read up to the buffer; a shorter one leaves the
  // rest zero.
  const DWORD n = WM_TableLength(font, t) < size ? WM_TableLength(font, t) : size;
  std::memset(buffer, 0, size);
  if (!WM_ReadAt(font, WM_TableOffset(font, t), buffer, n)) return false;
  *done = true;
  return true;
}

// The face search: the first style of the face with the wanted weight and
// italic byte names the font to look for.
int FaceEnumerator(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* search = reinterpret_cast<WMFaceSearch*>(data);
  const auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
  if (lf->lfWeight != search->lWeight || lf->lfItalic != search->bItalic) return 1;
  search->bFound = 1;
  search->bCharSet = lf->lfCharSet;
  lstrcpynW(search->szFullName, elf->elfFullName, LF_FULLFACESIZE);
  lstrcpynW(search->szStyle, elf->elfStyle, LF_FACESIZE);
  return 0;
}

// One value of the installed-fonts key; false at the end of the values.
// Values that do not fit the buffers are passed over.
bool NextValue(HKEY key, DWORD* index, WCHAR (&name)[kValueNameChars], WCHAR (&data)[kValueDataBytes / 2 + 1]) {
  for (;;) {
    DWORD name_chars = kValueNameChars, data_bytes = kValueDataBytes, type = 0;
    std::memset(data, 0, sizeof data);
    LONG r = RegEnumValueW(key, (*index)++, name, &name_chars, nullptr, &type, reinterpret_cast<LPBYTE>(data),
                           &data_bytes);
    if (r == ERROR_MORE_DATA) continue;
    if (r != ERROR_SUCCESS) return false;
    // The data need not end in a terminator; the extra character holds one.
    data[kValueDataBytes / 2] = 0;
    if (name_chars >= kValueNameChars) name_chars = kValueNameChars - 1;
    name[name_chars] = 0;
    return true;
  }
}

}  // namespace

bool WM_HasTable(const WaterMarkFont* font, WMTable t) {
  return font->aRef[t] >= 0;
}

DWORD WM_TableOffset(const WaterMarkFont* font, WMTable t) {
  return WM_HasTable(font, t) ? Be32(&font->dir[static_cast<size_t>(font->aRef[t]) * 16 + 8]) : 0;
}

DWORD WM_TableLength(const WaterMarkFont* font, WMTable t) {
  return WM_HasTable(font, t) ? Be32(&font->dir[static_cast<size_t>(font->aRef[t]) * 16 + 12]) : 0;
}

bool WM_ReadAt(WaterMarkFont* font, DWORD offset, void* buffer, DWORD n) {
  if (!font->hFile || !InFile(font->cbFile, offset, n)) return false;
  return n == 0 || ReadFileAt(font->hFile, offset, buffer, n);
}

int TTF_Extension(LPCWSTR path) {
  const int n = path ? lstrlenW(path) : 0;
  if (n < 4) return 0;
  if (lstrcmpiW(path + n - 4, u".ttf") == 0) return 1;
  if (lstrcmpiW(path + n - 4, u".ttc") == 0) return 2;
  return 0;
}

void TTF_CreateLongName(LPCWSTR file, LPWSTR path) {
  path[0] = 0;
  for (LPCWSTR p = file; *p; ++p) {
    if (*p == u'\\' || *p == u'/') {
      lstrcpynW(path, file, kWMPathChars);
      return;
    }
  }
  WCHAR dir[kWMPathChars] = {};
  UINT n = GetWindowsDirectoryW(dir, kWMPathChars);
  if (n == 0 || n >= kWMPathChars) return;
  const int need = lstrlenW(dir) + lstrlenW(kFontsFolder) + lstrlenW(file);
  if (need >= kWMPathChars) return;
  lstrcpyW(path, dir);
  lstrcatW(path, kFontsFolder);
  lstrcatW(path, file);
}

HANDLE TTF_OpenFile(LPCWSTR path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  return h == INVALID_HANDLE_VALUE ? 0 : h;
}

BOOL TTF_ExtractName(HANDLE file, DWORD offset, LPCWSTR face) {
  const DWORD size = FileSize(file);
  BYTE table[12];
  if (!InFile(size, offset, 12) || !ReadFileAt(file, offset, table, 12)) return FALSE;
  const WORD count = Be16(table + 4);
  if (count > kMaxTables || !InFile(size, offset + 12, count * 16u)) return FALSE;
  std::vector<BYTE> dir(count * 16u);
  if (!dir.empty() && !ReadFileAt(file, offset + 12, dir.data(), static_cast<DWORD>(dir.size()))) return FALSE;
  const LONG rec = FindRecord(dir, "name");
  if (rec < 0) return FALSE;
  const DWORD name_at = Be32(&dir[rec * 16 + 8]);
  const DWORD name_len = Be32(&dir[rec * 16 + 12]);
  if (!InFile(size, name_at, name_len) || name_len < 6) return FALSE;
  BYTE header[6];
  if (!ReadFileAt(file, name_at, header, 6)) return FALSE;
  const WORD records = Be16(header + 2);
  const DWORD strings = Be16(header + 4);
  if (records > kMaxNameRecords || 6u + records * 12u > name_len) return FALSE;
  std::vector<BYTE> list(records * 12u);
  if (!list.empty() && !ReadFileAt(file, name_at + 6, list.data(), static_cast<DWORD>(list.size()))) return FALSE;
  const DWORD want = static_cast<DWORD>(lstrlenW(face)) * 2;
  for (WORD i = 0; i < records; ++i) {
    const BYTE* r = &list[i * 12u];
    if (Be16(r) != 3 || Be16(r + 6) != 4 || Be16(r + 8) != want || want == 0) continue;
    const DWORD at = strings + Be16(r + 10);
    if (at > name_len || want > name_len - at) continue;
    std::vector<BYTE> text(want);
    if (!ReadFileAt(file, name_at + at, text.data(), want)) continue;
    std::u16string name;
    for (DWORD k = 0; k + 1 < want; k += 2) name.push_back(static_cast<char16_t>(Be16(&text[k])));
    if (lstrcmpiW(name.c_str(), face) == 0) return TRUE;
  }
  return FALSE;
}

BOOL TTF_CheckFaceName(HANDLE file, LPCWSTR face, DWORD* offset) {
  if (!file || !face) return FALSE;
  if (face[0] == u'@') ++face;
  const DWORD size = FileSize(file);
  BYTE header[12];
  if (!InFile(size, 0, 12) || !ReadFileAt(file, 0, header, 12)) return FALSE;
  if (std::memcmp(header, "ttcf", 4) != 0) return TTF_ExtractName(file, 0, face);
  const DWORD fonts = Be32(header + 8);
  if (fonts == 0 || fonts > kMaxCollectionFonts || !InFile(size, 12, fonts * 4)) return FALSE;
  std::vector<BYTE> offsets(fonts * 4);
  if (!ReadFileAt(file, 12, offsets.data(), fonts * 4)) return FALSE;
  for (DWORD i = 0; i < fonts; ++i) {
    const DWORD at = Be32(&offsets[i * 4]);
    if (offset) *offset = at;
    if (TTF_ExtractName(file, at, face)) return TRUE;
  }
  return FALSE;
}

BOOL PCLGetWmarkNameFromRegistry(_UMPDDATA*, LPWSTR path, WaterMarkInfo* info, WMFaceSearch* search) {
  path[0] = 0;
  search->dwFontOffset = 0;
  if (lstrcmpiW(info->szFace, kMarlett) == 0) {
    TTF_CreateLongName(kMarlettFile, path);
    return path[0] != 0;
  }

  // The style of the face with the definition's weight and slant names the
  // font to look for; without one, the face name itself.
  search->lWeight = info->lWeight;
  search->bItalic = info->bItalic;
  search->bFound = 0;
  search->szFullName[0] = 0;
  if (HDC dc = GetDC(0)) {
    LPCWSTR family = info->szFace[0] == u'@' ? info->szFace + 1 : info->szFace;
    EnumFontFamiliesW(dc, family, FaceEnumerator, reinterpret_cast<LPARAM>(search));
    ReleaseDC(0, dc);
  }
  WCHAR wanted[LF_FULLFACESIZE + 1] = {};
  LPCWSTR face = info->szFace[0] == u'@' ? info->szFace + 1 : info->szFace;
  lstrcpynW(wanted, search->bFound ? search->szFullName : face, LF_FULLFACESIZE);

  HKEY key = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  WCHAR name[kValueNameChars];
  WCHAR data[kValueDataBytes / 2 + 1];
  WCHAR match[kValueDataBytes / 2 + 1] = {};
  bool found = false;

  // Pass 1: the value named after the font.
  WCHAR value_name[LF_FULLFACESIZE + 16];
  lstrcpyW(value_name, wanted);
  lstrcatW(value_name, kTrueTypeSuffix);
  DWORD index = 0;
  while (!found && NextValue(key, &index, name, data)) {
    if (lstrcmpiW(name, value_name) == 0) {
      lstrcpyW(match, data);
      found = true;
    }
  }
  // Pass 2: every TrueType file of the key whose name table has the font.
  index = 0;
  while (!found && NextValue(key, &index, name, data)) {
    if (TTF_Extension(data) == 0) continue;
    WCHAR full[kWMPathChars];
    TTF_CreateLongName(data, full);
    if (!full[0]) continue;
    HANDLE file = TTF_OpenFile(full);
    if (!file) continue;
    DWORD offset = 0;
    if (TTF_CheckFaceName(file, wanted, &offset)) {
      lstrcpynW(path, full, kWMPathChars);
      search->dwFontOffset = offset;
      found = true;
    }
    CloseHandle(file);
  }
  // Pass 3: Arial, when the key lists it.
  index = 0;
  while (!found && NextValue(key, &index, name, data)) {
    if (lstrcmpiW(name, kArialValue) == 0) {
      lstrcpyW(match, data);
      lstrcpyW(info->szFace, kArial);
      found = true;
    }
  }
  RegCloseKey(key);
  if (!found) return FALSE;
  if (!path[0]) TTF_CreateLongName(match, path);
  return path[0] != 0;
}

BOOL InitializeWaterMarkFont(WaterMarkFont* font, LPCWSTR path, DWORD offset) {
  font->hFile = TTF_OpenFile(path);
  for (LONG& r : font->aRef) r = -1;
  font->bHead = font->bHhea = font->bMaxp = font->bOs2 = false;
  if (!font->hFile) return FALSE;
  font->cbFile = FileSize(font->hFile);
  if (!WM_ReadAt(font, offset, font->abOffsetTable, 12)) return FALSE;
  const WORD count = Be16(font->abOffsetTable + 4);
  if (count == 0 || count > kMaxTables || offset > font->cbFile - 12) return FALSE;
  font->dir.assign(count * 16u, 0);
  if (!WM_ReadAt(font, offset + 12, font->dir.data(), static_cast<DWORD>(font->dir.size()))) return FALSE;
  for (int t = 0; t < kWMTables; ++t) {
    const LONG rec = FindRecord(font->dir, kTags[t]);
    // A table that does not lie inside the file counts as absent.
    if (rec >= 0) {
      const DWORD at = Be32(&font->dir[rec * 16 + 8]);
      const DWORD len = Be32(&font->dir[rec * 16 + 12]);
      if (!InFile(font->cbFile, at, len)) continue;
    }
    font->aRef[t] = rec;
  }
  return TRUE;
}

BOOL CloseWaterMarkFont(WaterMarkFont* font, GlyphMap* map) {
  if (font->hFile) CloseHandle(font->hFile);
  font->hFile = 0;
  font->dir.clear();
  for (LONG& r : font->aRef) r = -1;
  font->bHead = font->bHhea = font->bMaxp = font->bOs2 = false;
  if (map) *map = GlyphMap{};
  return TRUE;
}

BOOL WM_ReadHeadTable(WaterMarkFont* font) {
  return ReadFixedTable(font, kThead, font->abHead, kWMHeadBytes, &font->bHead);
}
BOOL WM_ReadHheaTable(WaterMarkFont* font) {
  return ReadFixedTable(font, kThhea, font->abHhea, kWMHheaBytes, &font->bHhea);
}
BOOL WM_ReadMaxpTable(WaterMarkFont* font) {
  return ReadFixedTable(font, kTmaxp, font->abMaxp, kWMMaxpBytes, &font->bMaxp);
}
BOOL WM_ReadOS2Table(WaterMarkFont* font) {
  return ReadFixedTable(font, kTos2, font->abOs2, kWMOs2Bytes, &font->bOs2);
}

BOOL WM_BuildGlyphMap(WaterMarkFont* font, GlyphMap* map) {
  *map = GlyphMap{};
  if (!font->hFile || !WM_HasTable(font, kTcmap)) return FALSE;
  const DWORD len = WM_TableLength(font, kTcmap);
  if (len < 4 || len > kMaxCmapBytes) return FALSE;
  std::vector<BYTE> cmap(len);
  if (!WM_ReadAt(font, WM_TableOffset(font, kTcmap), cmap.data(), len)) return FALSE;
  const DWORD encodings = Be16(&cmap[2]);
  if (4 + encodings * 8 > len) return FALSE;
  DWORD sub = 0;
  bool have = false;
  for (DWORD i = 0; i < encodings && !have; ++i) {
    const BYTE* r = &cmap[4 + i * 8];
    if (Be16(r) == 3 && (Be16(r + 2) == 0 || Be16(r + 2) == 1)) {
      map->wPlatform = 3;
      map->wEncoding = Be16(r + 2);
      sub = Be32(r + 4);
      have = true;
    }
  }
  if (!have || sub > len || len - sub < 14) return FALSE;
  const BYTE* s = &cmap[sub];
  if (Be16(s) != 4) return FALSE;
  const DWORD sublen = Be16(s + 2);
  const WORD segs = Be16(s + 6) / 2;
  // Format, length, language, segCountX2, three search fields; then four
  // arrays of segs values and the pad.
  const DWORD consumed = 14 + segs * 8u + 2;
  if (segs == 0 || sublen > len - sub || consumed > sublen) return FALSE;
  map->wFormat = 4;
  map->cSegments = segs;
  auto array = [&](DWORD at, std::vector<WORD>* out) {
    out->resize(segs);
    for (WORD i = 0; i < segs; ++i) (*out)[i] = Be16(s + at + i * 2u);
  };
  array(14, &map->end);
  array(14 + segs * 2u + 2, &map->start);
  array(14 + segs * 4u + 2, &map->delta);
  array(14 + segs * 6u + 2, &map->rangeOffset);
  map->glyphIds.assign(s + consumed, s + sublen);
  return TRUE;
}

WORD WM_CharToGlyphIndex(const GlyphMap* map, const BYTE* bytes, int count) {
  if (!map || map->cSegments == 0 || count <= 0) return 0;
  DWORD ch = 0;
  if (map->wEncoding == 0) {
    ch = bytes[0];
    if (map->start[0] >= 0xF000) ch += 0xF000;
  } else {
    WCHAR wide[2] = {};
    if (MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<LPCSTR>(bytes), count, wide, 2) < 1) return 0;
    ch = wide[0];
  }
  for (WORD i = 0; i < map->cSegments; ++i) {
    if (ch < map->start[i] || ch > map->end[i]) continue;
    if (map->rangeOffset[i] == 0) return static_cast<WORD>(ch + map->delta[i]);
    // The id range offset counts from its own entry in the subtable: past
    // the rest of that array, into the glyph id array.
    const DWORD index = map->rangeOffset[i] / 2u + (ch - map->start[i]);
    const DWORD rest = static_cast<DWORD>(map->cSegments - i);
    if (index < rest) return 0;
    const DWORD at = (index - rest) * 2;
    if (at + 2 > map->glyphIds.size()) return 0;
    const WORD g = Be16(&map->glyphIds[at]);
    return g ? static_cast<WORD>(g + map->delta[i]) : 0;
  }
  return 0;
}

// Watermark definitions and drawing: the definition of the devmode's
// watermark (from the plug-in, else from the definitions file), the choice
// between the outline and the bitmap soft font, the download once per job,
// the drawing at every page end and the font's removal at the document's
// end.
//
// The definitions file is a private profile: section Watermarks, one
// definition per key in key order, in the printer's own INI file (named
// after its PDD file) when that exists, else "OQWMARK.INI", both in the
// Windows directory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "draw/xfers.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "render/rcfg.h"
#include "settings/drvini.h"
#include "settings/drvlib.h"
#include "settings/oem_host.h"
#include "watermark_internal.h"

namespace {

constexpr WCHAR kSection[] = u"Watermarks";
constexpr WCHAR kDefaultFile[] = u"OQWMARK.INI";
constexpr char kFontBase[] = "WaterMarkFnt";
// Sort tags around the download and the removal of the font while a job
// is recorded (values of the tag file, never change).
constexpr DWORD kTagWaterMarkDownload = 8;
constexpr DWORD kTagWaterMarkDelete = 9;
// The key list starts at this many characters and grows by as many while
// it does not fit, up to the limit.
constexpr DWORD kKeyListStep = 1000;
constexpr DWORD kKeyListLimit = 64 * kKeyListStep;
constexpr DWORD kValueChars = 400;
constexpr int kFields = 12;
// Watermark sizes, points.
constexpr LONG kWMMinSize = 6;
constexpr LONG kWMMaxSize = 999;
constexpr WORD kSymbolSet = 629;
constexpr BYTE kRopSolid = 252;
constexpr BYTE kRopMonoPattern = 236;
constexpr BYTE kPatternId = 2;
constexpr BYTE kBrushKindPattern = 2;  // the brush cache's code for this pattern

// The 16 x 16 one-bit pattern of a coloured watermark that is not solid.
constexpr BYTE WMpattern[64] = {
    0xf0, 0xf0, 0, 0, 0xe0, 0xe0, 0, 0, 0x0e, 0x0f, 0, 0, 0x0f, 0x0f, 0, 0,  //
    0x0f, 0x0f, 0, 0, 0x0e, 0x0e, 0, 0, 0xf0, 0xf0, 0, 0, 0xf0, 0xf0, 0, 0,  //
    0xf0, 0xf0, 0, 0, 0xe0, 0xe0, 0, 0, 0x0f, 0x0f, 0, 0, 0x0f, 0x0f, 0, 0,  //
    0x0f, 0x0f, 0, 0, 0x0e, 0x0e, 0, 0, 0xf0, 0xf0, 0, 0, 0xf0, 0xf0, 0, 0,
};

PXLWRITER* Xl(_UMPDDATA* rec) {
  return &rec->writer;
}

WORD Language(const tagDRVDEVMODE* dm) {
  return static_cast<WORD>(dm->wEmulation & ~kEmulationHostRendered);
}
bool IsPclXl(WORD l) {
  return l == kEmulationPCLXL || l == (kEmulationPCLXL | kEmulationColor);
}
bool IsPcl5(WORD l) {
  return l == kEmulationPCL5 || l == kEmulationPCL5e || l == (kEmulationPCL5 | kEmulationColor) ||
         l == (kEmulationPCL5e | kEmulationColor);
}
bool IsHostRendered(WORD l) {
  return l == kEmulationGDI || l == (kEmulationGDI | kEmulationColor);
}
bool IsPostScript(WORD l) {
  return l == kEmulationPostScript || l == (kEmulationPostScript | kEmulationColor);
}

LONG Clamp(LONG v, LONG lo, LONG hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// ---- Definitions file ----

// A name in the Windows directory ("%s\%s", or "%s%s" when the name starts
// with a separator); false when it does not fit.
bool MakeWinFileName(LPCWSTR name, LPWSTR out, int capacity) {
  WCHAR dir[kWMPathChars] = {};
  const UINT n = GetWindowsDirectoryW(dir, kWMPathChars);
  if (n == 0 || n >= kWMPathChars) return false;
  const bool separator = name[0] == u'\\' || name[0] == u'/';
  if (lstrlenW(dir) + lstrlenW(name) + 2 > capacity) return false;
  lstrcpyW(out, dir);
  if (!separator) lstrcatW(out, u"\\");
  lstrcatW(out, name);
  return true;
}

// A file counts as present when it can be opened for reading: a
// definitions file that the job's user may not write is still read.
bool FileExists(LPCWSTR path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE || h == 0) return false;
  CloseHandle(h);
  return true;
}

// The printer's own definitions file, found by the printer's whole name
// (the devmode's name field holds only its first 32 characters).
bool GetINIFromPDD(tagDRVDEVMODE* dm, LPWSTR out, int capacity) {
  WCHAR printer[kDrvNameChars + 1] = {};
  if (ENV_GetPrinterName(dm, printer, kDrvNameChars + 1) <= 0) return false;
  LPWSTR ini = DRVINI_GetProfileName(printer);
  if (!ini) return false;
  const bool ok = MakeWinFileName(ini, out, capacity);
  DRVLIB_FreeBlock(ini);
  return ok;
}

// The integer of a field: decimal with optional blanks and sign; text that
// is not a number reads as 0.
LONG FieldNumber(const std::u16string& f) {
  size_t i = 0;
  while (i < f.size() && (f[i] == u' ' || f[i] == u'\t')) ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == u'-' || f[i] == u'+')) negative = f[i++] == u'-';
  long long v = 0;
  while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
    v = v * 10 + (f[i++] - u'0');
    if (v > 0x80000000LL) v = 0x80000000LL;  // saturate at the 32-bit range
  }
  if (negative) return static_cast<LONG>(-v);
  return static_cast<LONG>(v > 0x7FFFFFFFLL ? 0x7FFFFFFFLL : v);
}

}  // namespace

bool ParseWaterMarks(LPCWSTR value, WaterMarkInfo* info) {
  std::u16string fields[kFields];
  int count = 0;
  for (LPCWSTR p = value; *p && count < kFields;) {
    while (*p == u',') ++p;
    if (!*p) break;
    LPCWSTR start = p;
    while (*p && *p != u',') ++p;
    fields[count++].assign(start, p);
  }
  if (count < kFields) return false;
  const std::u16string& face = fields[10];
  const std::u16string& text = fields[11];
  if (face.empty() || face.size() > kWMFaceChars || text.empty() || text.size() > kWMTextChars) return false;
  WaterMarkInfo w{};
  w.lXOffset = FieldNumber(fields[0]);
  w.lYOffset = FieldNumber(fields[1]);
  w.lUnused = FieldNumber(fields[2]);
  w.lHue = FieldNumber(fields[3]);
  w.lSaturation = FieldNumber(fields[4]);
  w.lLightness = FieldNumber(fields[5]);
  w.lAngle = FieldNumber(fields[6]);
  w.lWeight = FieldNumber(fields[7]);
  w.bItalic = static_cast<BYTE>(FieldNumber(fields[8]));
  w.lSize = FieldNumber(fields[9]);
  std::copy(face.begin(), face.end(), w.szFace);
  std::copy(text.begin(), text.end(), w.szText);
  *info = w;
  return true;
}

std::vector<WaterMarkInfo> ReadKeyEntries(LPCWSTR file) {
  std::vector<WaterMarkInfo> list;
  std::vector<WCHAR> keys;
  DWORD got = 0;
  for (DWORD size = kKeyListStep;; size += kKeyListStep) {
    keys.assign(size, 0);
    got = GetPrivateProfileStringW(kSection, nullptr, u"", keys.data(), size, file);
    if (got + 2 != size || size >= kKeyListLimit) break;
  }
  WCHAR value[kValueChars] = {};
  for (LPCWSTR key = keys.data(); key < keys.data() + got && *key; key += lstrlenW(key) + 1) {
    GetPrivateProfileStringW(kSection, key, u"", value, kValueChars, file);
    WaterMarkInfo w;
    if (ParseWaterMarks(value, &w)) list.push_back(w);
  }
  return list;
}

std::vector<WaterMarkInfo> ReadWaterMarks(tagDRVDEVMODE* dm) {
  WCHAR path[kWMPathChars] = {};
  if (GetINIFromPDD(dm, path, kWMPathChars) && FileExists(path)) return ReadKeyEntries(path);
  if (MakeWinFileName(kDefaultFile, path, kWMPathChars) && FileExists(path)) return ReadKeyEntries(path);
  return {};
}

FLOAT rgbvalue(FLOAT p, FLOAT q, FLOAT hue) {
  if (hue > 360.0f || hue < 0.0f) {
    hue = std::fmod(hue, 360.0f);
    if (hue < 0.0f) hue += 360.0f;
  }
  if (hue < 60.0f) return p + (q - p) * hue / 60.0f;
  if (hue < 180.0f) return q;
  if (hue < 240.0f) return p + (q - p) * (240.0f - hue) / 60.0f;
  return p;
}

void hsl_to_rgb(FLOAT h, FLOAT s, FLOAT l, LONG* red, LONG* green, LONG* blue) {
  l = std::min(l, 0.87f);
  const FLOAT m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
  const FLOAT m1 = 2.0f * l - m2;
  LONG rgb[3];
  if (s == 0.0f) {
    rgb[0] = rgb[1] = rgb[2] = static_cast<LONG>(l * 255.0f);
  } else {
    rgb[0] = static_cast<LONG>(rgbvalue(m1, m2, h + 120.0f) * 255.0f);
    rgb[1] = static_cast<LONG>(rgbvalue(m1, m2, h) * 255.0f);
    rgb[2] = static_cast<LONG>(rgbvalue(m1, m2, h - 120.0f) * 255.0f);
  }
  // Saturation and lightness outside their ranges give components outside
  // 0..255, which would index past the 256-entry transfer tables.
  *red = Clamp(rgb[0], 0, 255);
  *green = Clamp(rgb[1], 0, 255);
  *blue = Clamp(rgb[2], 0, 255);
}

BOOL OLD_GetWaterMarkInfo(tagDRVDEVMODE* dm, WaterMarkInfo* info) {
  if (!dm || dm->wWatermark == 0) return FALSE;
  std::vector<WaterMarkInfo> list = ReadWaterMarks(dm);
  // The number comes from the devmode: one past the list is no watermark.
  if (dm->wWatermark > list.size()) return FALSE;
  *info = list[dm->wWatermark - 1u];
  // The size is a length read from the file: it is held to the range the
  // plug-in's sizes are held to, so that a damaged file cannot ask the font
  // engine for glyphs of any size.
  info->lSize = Clamp(info->lSize, kWMMinSize, kWMMaxSize);
  hsl_to_rgb(static_cast<FLOAT>(info->lHue), (static_cast<FLOAT>(info->lSaturation) + 50.0f) / 100.0f,
             (static_cast<FLOAT>(info->lLightness) + 50.0f) / 100.0f, &info->lRed, &info->lGreen, &info->lBlue);
  return TRUE;
}

BOOL GetWaterMarkInfo(tagDRVDEVMODE* dm, WaterMarkInfo* info, DWORD* flags) {
  if (!dm || !info || !flags || dm->wWatermark == 0) return FALSE;
  *info = WaterMarkInfo{};
  *flags = 0;
  WCHAR face[65] = {};
  LONG style = 0, weight = 0, size = 0, angle = 0, red = 0, green = 0, blue = 0, x = 0, y = 0, wflags = 0;
  if (!OEMGetWmarkParams(dm, dm->wWatermark, info->szText, face, &style, &weight, &size, &angle, &red, &green, &blue,
                         &x, &y, &wflags)) {
    *info = WaterMarkInfo{};
    return OLD_GetWaterMarkInfo(dm, info);
  }
  info->szText[kWMTextChars] = 0;
  face[64] = 0;
  info->bItalic = (style & 1) ? 255 : 0;
  info->lWeight = weight == -1 ? ((style & 2) ? 700 : 400) : weight;
  lstrcpynW(info->szFace, face, kWMFaceChars + 1);
  info->lAngle = Clamp(angle, 0, 3599);
  info->lSize = Clamp(size, kWMMinSize, kWMMaxSize);
  info->lRed = Clamp(red, 0, 255);
  info->lGreen = Clamp(green, 0, 255);
  info->lBlue = Clamp(blue, 0, 255);
  info->lXOffset = x;
  info->lYOffset = y;
  *flags = static_cast<DWORD>(wflags);
  return TRUE;
}

// ---- Job state ----

WaterMarkJob* WaterMarkState(_UMPDDATA* rec) {
  if (!rec->pWaterMark) rec->pWaterMark = new (std::nothrow) WaterMarkJob{};
  return rec->pWaterMark;
}

void FreeWaterMarkJob(_UMPDDATA* rec) {
  delete rec->pWaterMark;
  rec->pWaterMark = nullptr;
}

const char* GetWMFontName(_UMPDDATA* rec) {
  WaterMarkJob* w = WaterMarkState(rec);
  static const char kFallback[] = "WaterMarkFnt0000";
  if (!w) return kFallback;
  std::memset(w->szFontName, '0', kPxlFontNameLength);
  std::memcpy(w->szFontName, kFontBase, sizeof kFontBase - 1);
  w->szFontName[kPxlFontNameLength] = 0;
  return w->szFontName;
}

namespace {

const BYTE* FontName(_UMPDDATA* rec) {
  return reinterpret_cast<const BYTE*>(GetWMFontName(rec));
}

// ---- Font kind ----

struct FontKind {
  bool bitmap;
  bool scale;  // bitmap glyphs at the sub-page's scale, the page scale undone round them
};

FontKind ChooseFontKind(_UMPDDATA* rec, const WaterMarkInfo& info) {
  const LONG t = CfgGetDefaultWMarkFontType(rec->pdm);
  bool b;
  if (t == 0)
    b = true;
  else if (t == 1)
    b = false;
  else
    b = (rec->pdm->bTTDownloadMethod & 1) == 0;
  FontKind k;
  k.bitmap = info.szFace[0] == u'@' || b;
  k.scale = NupOn(rec) && k.bitmap;
  return k;
}

LONG ScaleBase(const _UMPDDATA* rec) {
  return rec->layout.lScaleBase ? rec->layout.lScaleBase : 1000;
}
LONG SubScaleX(const _UMPDDATA* rec) {
  return rec->layout.CurSubPage.lScaleX ? rec->layout.CurSubPage.lScaleX : ScaleBase(rec);
}
LONG SubScaleY(const _UMPDDATA* rec) {
  return rec->layout.CurSubPage.lScaleY ? rec->layout.CurSubPage.lScaleY : ScaleBase(rec);
}

// ---- Platform font ----

LONG COMWM_CalcFontHeight(_UMPDDATA* rec, const WaterMarkInfo& info, bool scale) {
  const long long yres = rec->pdm->dmPublic.dmYResolution;
  if (NupOn(rec) && scale)
    return static_cast<LONG>(info.lSize * yres * SubScaleY(rec) / (static_cast<long long>(ScaleBase(rec)) * 72));
  return static_cast<LONG>(info.lSize * yres / 72);
}

HFONT COMWM_CreateFont(const WaterMarkInfo& info, LONG height, LONG width, LONG escapement) {
  return CreateFontW(height, width, escapement, escapement, info.lWeight, info.bItalic, 0, 0, DEFAULT_CHARSET,
                     OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, info.szFace);
}

// Creates the watermark's platform font in `dc` and selects it: first at
// the face's own width, then widened by 1.126 of its average character
// width.  Answers the font selected before, 0 when a step failed.
HGDIOBJ COMWM_EzCreateFont(_UMPDDATA* rec, HDC dc, const WaterMarkInfo& info, LONG escapement, bool scale) {
  const LONG height = COMWM_CalcFontHeight(rec, info, scale);
  HFONT first = COMWM_CreateFont(info, height, 0, escapement);
  if (!first) return 0;
  HGDIOBJ old = SelectObject(dc, first);
  if (!old) {
    DeleteObject(first);
    return 0;
  }
  TEXTMETRICW tm{};
  const BOOL measured = GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  DeleteObject(first);
  if (!measured) return 0;
  HFONT font = COMWM_CreateFont(info, height, static_cast<LONG>(tm.tmAveCharWidth * 1.126), escapement);
  if (!font) return 0;
  old = SelectObject(dc, font);
  if (!old) DeleteObject(font);
  return old;
}

// Puts the context's previous font back and deletes the watermark's.
void RestoreFont(HDC dc, HGDIOBJ old) {
  if (!old) return;
  HGDIOBJ mine = SelectObject(dc, old);
  if (mine) DeleteObject(mine);
}

// ---- Downloads ----

// The header went out but no character could follow: the font is removed
// again, so that the retry at the next page defines it afresh.
void UndoHeader(_UMPDDATA* rec) {
  PCLRemoveFont(Xl(rec), FontName(rec), kPxlFontNameLength);
}

BOOL PCLXL_DownloadBitmapWaterMarkFont(_UMPDDATA* rec, WaterMarkJob* w, bool scale) {
  HDC dc = GetDC(0);
  if (!dc) return FALSE;
  HGDIOBJ old = COMWM_EzCreateFont(rec, dc, w->info, w->info.lAngle, scale);
  BOOL ok = FALSE;
  if (old) {
    GetWMFontName(rec);
    if (SelectBitmapWaterMarkFont(rec)) {
      if (rec->pdm->dwDMFlags & kDMWatermarkLarge) {
        ok = TRUE;  // each character goes when it is drawn
      } else {
        PCLBeginChar(Xl(rec), FontName(rec), kPxlFontNameLength);
        const DWORD sent = DownloadBitmapWaterMarkChars(rec, dc, 0, w->info.szText, lstrlenW(w->info.szText));
        WriteOperator(Xl(rec), pxl::op::EndChar);
        ok = sent != 0;
        if (!ok) UndoHeader(rec);
      }
    }
    RestoreFont(dc, old);
  }
  ReleaseDC(0, dc);
  return ok;
}

BOOL PCLXL_DownloadOutlineWaterMarkFont(_UMPDDATA* rec, WaterMarkJob* w) {
  WCHAR path[kWMPathChars] = {};
  WMFaceSearch search{};
  if (!PCLGetWmarkNameFromRegistry(rec, path, &w->info, &search)) return FALSE;
  WaterMarkFont font{};
  GlyphMap map;
  BOOL ok = FALSE;
  if (InitializeWaterMarkFont(&font, path, search.dwFontOffset)) {
    GetWMFontName(rec);
    if (SelectWaterMarkFont(rec, &w->info, &font, &map)) {
      PCLBeginChar(Xl(rec), FontName(rec), kPxlFontNameLength);
      const DWORD sent = DownloadWaterMarkChars(rec, &w->info, &font, &map);
      WriteOperator(Xl(rec), pxl::op::EndChar);
      ok = sent != 0;
      if (!ok) UndoHeader(rec);
    }
  }
  CloseWaterMarkFont(&font, &map);
  return ok;
}

BOOL COMWM_DownloadWaterMarkFont(_UMPDDATA* rec) {
  WaterMarkJob* w = WaterMarkState(rec);
  if (!w || !GetWaterMarkInfo(rec->pdm, &w->info, &w->dwFlags)) return FALSE;
  const FontKind kind = ChooseFontKind(rec, w->info);
  const bool tags = SortStarted(rec);
  if (tags) SORTWriteTags(rec, kTagWaterMarkDownload);
  const BOOL ok = kind.bitmap ? PCLXL_DownloadBitmapWaterMarkFont(rec, w, kind.scale)
                              : PCLXL_DownloadOutlineWaterMarkFont(rec, w);
  if (tags) SORTWriteTags(rec, kTagEndOfSection);
  return ok;
}

// ---- Drawing ----

void SetWaterMarkColor(_UMPDDATA* rec, const WaterMarkInfo& info) {
  BYTE level;
  const DWORD r = static_cast<DWORD>(info.lRed), g = static_cast<DWORD>(info.lGreen), b = static_cast<DWORD>(info.lBlue);
  if (r == 255 && g == 255 && b == 255)
    level = 255;
  else if (r == 0 && g == 0 && b == 0)
    level = 0;
  else if (rec->apXfers[0] && rec->apXfers[1] && rec->apXfers[2])
    level = XferGray(rec->apXfers[0], rec->apXfers[1], rec->apXfers[2], r | (g << 8) | (b << 16));
  else
    level = static_cast<BYTE>((r * 30 + g * 59 + b * 11) / 100);
  PCLSetGrayBrush(Xl(rec), level, kPxlSourceRGB);
}

void UndoScale(_UMPDDATA* rec) {
  PCLSetPageScale(Xl(rec), static_cast<FLOAT>(ScaleBase(rec)) / static_cast<FLOAT>(SubScaleX(rec)),
                  static_cast<FLOAT>(ScaleBase(rec)) / static_cast<FLOAT>(SubScaleY(rec)));
}

void RedoScale(_UMPDDATA* rec) {
  PCLSetPageScale(Xl(rec), static_cast<FLOAT>(SubScaleX(rec)) / static_cast<FLOAT>(ScaleBase(rec)),
                  static_cast<FLOAT>(SubScaleY(rec)) / static_cast<FLOAT>(ScaleBase(rec)));
}

void PCLXL_SetWMPatternBrush(_UMPDDATA* rec) {
  PXLWRITER* xl = Xl(rec);
  xl->bColorMapping = pxl::eIndexedPixel;
  xl->bSourceDepth = pxl::e1Bit;
  PCLBeginRastPattern(xl, 16, 16, 16, 16, kPatternId, pxl::eTempPattern);
  PCLReadRastPattern(xl, 0, 16, pxl::eNoCompression);
  WriteEmbedHeader(xl, sizeof WMpattern);
  DevWrite(rec, WMpattern, sizeof WMpattern);
  WriteOperator(xl, pxl::op::EndRastPattern);
  PCLSetPatternBrush(xl, kBrushKindPattern);
}

void ResetWaterMarkColor(_UMPDDATA* rec) {
  PXLWRITER* xl = Xl(rec);
  if (rec->pdm->wEmulation & kEmulationColor) {
    PCLSetColorSpace(xl, pxl::eRGB);
    const DWORD c = xl->dwForeColor;
    PCLSetColorBrush(xl, static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16));
  } else {
    PCLSetColorSpace(xl, pxl::eGray);
    PCLSetGrayBrush(xl, 0, kPxlSourceRGB);
  }
}

struct Placement {
  LONG x, y;    // the text's centre
  LONG dx, dy;  // from the centre to the start of the base line
  std::vector<LONG> ax, ay;  // per-character advances, printer direction (y down)
};

// The advances of the text in the rotated platform font and the offset
// that puts the middle of the line on the centre.  The platform's advances
// point up for positive y; the printer's y runs down.
void COMWM_GetFontInfo(HDC dc, const WaterMarkInfo& info, Placement* p) {
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  double sx = 0, sy = 0;
  for (const WCHAR* c = info.szText; *c; ++c) {
    GLYPHMETRICS gm{};
    if (GetGlyphOutlineW(dc, *c, GGO_BITMAP, &gm, 0, nullptr, &identity) == GDI_ERROR) gm = GLYPHMETRICS{};
    p->ax.push_back(gm.gmCellIncX);
    p->ay.push_back(-gm.gmCellIncY);
    sx += gm.gmCellIncX;
    sy += gm.gmCellIncY;
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const FLOAT half = static_cast<FLOAT>(static_cast<LONG>(std::hypot(sx, sy)) / 2);
  const FLOAT v = static_cast<FLOAT>(tm.tmHeight / 2 - tm.tmAscent);
  const FLOAT a = static_cast<FLOAT>(info.lAngle % 3600) / 10.0f * 3.14159265f / 180.0f;
  const FLOAT c = std::cos(a), s = std::sin(a);
  p->dx = -static_cast<LONG>(half * c + v * s);
  p->dy = -static_cast<LONG>(v * c - half * s);
}

void SendText(_UMPDDATA* rec, LONG degrees, const WORD* codes, DWORD n, const LONG* ax, const LONG* ay) {
  PXLWRITER* xl = Xl(rec);
  if (degrees == 0 || degrees == 180)
    PCLText_X(xl, codes, n, ax);
  else if (degrees == 90 || degrees == 270)
    PCLText_Y(xl, codes, n, ay);
  else
    PCLText_XY(xl, codes, n, ax, ay);
}

void PCLXL_SendWaterMarkCommands(_UMPDDATA* rec, WaterMarkJob* w, HDC dc, const Placement& p, const FontKind& kind) {
  PXLWRITER* xl = Xl(rec);
  tagDRVDEVMODE* dm = rec->pdm;
  const WaterMarkInfo& info = w->info;
  const LONG degrees = (info.lAngle % 3600) / 10;
  const LONG px = p.x + p.dx, py = p.y + p.dy;
  const bool nup = NupOn(rec);
  const LONG q = dm->dmPublic.dmPrintQuality, yres = dm->dmPublic.dmYResolution;

  if (!nup) {
    WriteOperator(xl, pxl::op::SetClipToPage);
  } else {
    const tagPAPERFORMAT& f = rec->PaperFormat;
    const RECTL in{f.lLeftMargin * q / 720, f.lTopMargin * yres / 720, f.lPrintWidth * q / 720,
                   f.lPrintLength * yres / 720};
    RECTL out = in;
    LAYOUTOWNER lo = LayoutOwner(rec);
    AdjustClippingForNUP(&lo, &out, &in);
    // A sub-page whose size the layout does not know here (a sheet being
    // played back in its final order) gives no rectangle: the page clips.
    if (out.right > out.left && out.bottom > out.top)
      PCLSetClipRectangle(xl, out.left, out.top, out.right, out.bottom, 0);
    else
      WriteOperator(xl, pxl::op::SetClipToPage);
  }
  if (nup && kind.scale) UndoScale(rec);

  BYTE rop;
  if (dm->wEmulation & kEmulationColor) {
    rop = kRopSolid;
    if (w->dwFlags & kWMFlagSolid) {
      PCLSetColorSpace(xl, pxl::eRGB);
      PCLSetColorBrush(xl, static_cast<BYTE>(info.lRed), static_cast<BYTE>(info.lGreen), static_cast<BYTE>(info.lBlue));
    } else {
      // The palette always goes out: the pattern's colours depend on it.
      xl->bColorSpace = kPxlUnknownColor;
      xl->bPaletteKind = kPxlNoPalette;
      const DWORD colour = static_cast<DWORD>(info.lRed) | (static_cast<DWORD>(info.lGreen) << 8) |
                           (static_cast<DWORD>(info.lBlue) << 16);
      SetOneBitPalette(xl, colour, 0xFFFFFF, pxl::eRGB);
      if (nup && !kind.scale) UndoScale(rec);
      PCLXL_SetWMPatternBrush(rec);
      if (nup && !kind.scale) RedoScale(rec);
      PCLSetPaintTxMode(xl, pxl::eTransparent);
      PCLSetSourceTxMode(xl, pxl::eTransparent);
    }
  } else {
    PCLSetColorSpace(xl, pxl::eGray);
    SetWaterMarkColor(rec, info);
    rop = (w->dwFlags & kWMFlagSolid) ? kRopSolid : kRopMonoPattern;
  }
  PCLSetROP(xl, rop);
  if (!kind.bitmap) PCLSetCharAngle(xl, degrees);
  PCLSetFont(xl, FontName(rec), kPxlFontNameLength, static_cast<FLOAT>(yres) * info.lSize / 72.0f, kSymbolSet);

  const DWORD n = static_cast<DWORD>(lstrlenW(info.szText));
  if (kind.bitmap && (dm->dwDMFlags & kDMWatermarkLarge)) {
    // One character at a time, each redefining code 65 when it differs
    // from the one before, so that the printer holds one large glyph.
    LONG x = px, y = py;
    const WORD code = 65;
    for (DWORD i = 0; i < n; ++i) {
      PCLSetCursor(xl, x, y);
      if (i == 0 || info.szText[i] != info.szText[i - 1]) {
        PCLBeginChar(xl, FontName(rec), kPxlFontNameLength);
        PCL6_DownloadBitmapCharacter(rec, dc, 0, info.szText[i], TRUE);
        WriteOperator(xl, pxl::op::EndChar);
      }
      x += p.ax[i];
      y += p.ay[i];
      SendText(rec, degrees, &code, 1, &p.ax[i], &p.ay[i]);
    }
    PCL6_DestroyBitmapChar(rec, code);
  } else if (n) {
    std::vector<WORD> codes(info.szText, info.szText + n);
    PCLSetCursor(xl, px, py);
    SendText(rec, degrees, codes.data(), n, p.ax.data(), p.ay.data());
  }

  ResetWaterMarkColor(rec);
  if (nup && kind.scale) RedoScale(rec);
  if (nup) WriteOperator(xl, pxl::op::SetClipToPage);
}

void COMWM_DrawWaterMark(_UMPDDATA* rec) {
  WaterMarkJob* w = rec->pWaterMark;
  if (!w) return;
  tagDRVDEVMODE* dm = rec->pdm;
  const FontKind kind = ChooseFontKind(rec, w->info);
  HDC dc = GetDC(0);
  if (!dc) return;
  HGDIOBJ old = COMWM_EzCreateFont(rec, dc, w->info, w->info.lAngle, kind.scale);
  if (old) {
    if (w->info.szText[0] && (dm->bWMFirstPageOnly == 0 || rec->cPages <= 1)) {
      Placement p;
      const long long q = dm->dmPublic.dmPrintQuality, yres = dm->dmPublic.dmYResolution;
      long long x = q * rec->PaperFormat.lPrintWidth / 1440 + q * w->info.lXOffset / 720;
      long long y = yres * rec->PaperFormat.lPrintLength / 1440 + yres * w->info.lYOffset / 720;
      if (kind.scale) {
        x = x * SubScaleX(rec) / ScaleBase(rec);
        y = y * SubScaleY(rec) / ScaleBase(rec);
      }
      p.x = static_cast<LONG>(x);
      p.y = static_cast<LONG>(y);
      COMWM_GetFontInfo(dc, w->info, &p);
      PCLXL_SendWaterMarkCommands(rec, w, dc, p, kind);
    }
    RestoreFont(dc, old);
  }
  ReleaseDC(0, dc);
}

}  // namespace

// ---- Dispatch ----

BOOL DoingWaterMarks(_UMPDDATA* rec) {
  return rec && rec->pdm && rec->pdm->wWatermark != 0;
}

BOOL WM_RefreshFont(_UMPDDATA* rec) {
  if (!rec || !rec->pJob || !NupOn(rec)) return FALSE;
  if (rec->layout.lRotation == rec->pJob->lWMDirection) return FALSE;
  rec->pJob->lWMDirection = rec->layout.lRotation;
  return TRUE;
}

BOOL DownloadWaterMarkFont(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return FALSE;
  const WORD language = Language(rec->pdm);
  if (IsPclXl(language)) return COMWM_DownloadWaterMarkFont(rec);
  if (IsHostRendered(language)) {
    // Nothing is drawn for this language: its drawing objects have no
    // receiver here.  The definition still decides whether it counts.
    WaterMarkJob* w = WaterMarkState(rec);
    if (!w || !GetWaterMarkInfo(rec->pdm, &w->info, &w->dwFlags)) return FALSE;
    LAYOUTOWNER lo = LayoutOwner(rec);
    w->info.lSize = ScaleNupHt(&lo, w->info.lSize);
    return TRUE;
  }
  // The PCL5 languages print no watermark of their own: what is drawn here
  // is PCL XL, which those printers do not read.
  if (IsPcl5(language) || IsPostScript(language)) return TRUE;
  return FALSE;
}

void DrawWaterMark(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return;
  const WORD language = Language(rec->pdm);
  if (IsPclXl(language)) {
    COMWM_DrawWaterMark(rec);
  } else if (IsHostRendered(language) && SortStarted(rec)) {
    SORTWriteTags(rec, kTagWaterMarkDownload);
    SORTWriteTags(rec, kTagEndOfSection);
  }
}

void DeleteWaterMarkFont(_UMPDDATA* rec) {
  if (!rec || !rec->pdm || !IsPclXl(Language(rec->pdm))) return;
  const bool tags = SortStarted(rec);
  if (tags) SORTWriteTags(rec, kTagWaterMarkDelete);
  PCLRemoveFont(Xl(rec), FontName(rec), kPxlFontNameLength);
  if (tags) SORTWriteTags(rec, kTagEndOfSection);
}

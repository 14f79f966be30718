// GDI device contexts, fonts, text metrics, glyph bitmaps and the font
// family enumeration, over the fonts folder's TrueType files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fonts_internal.h"
#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/kernel.h"
#include "platform/text.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace {

using orq_fonts::Catalog;
using orq_fonts::FaceInfo;

// Height of a font asked for with lfHeight 0, in pixels of cell height.
constexpr LONG kDefaultCellHeight = 16;
// Sizes beyond this many pixels per em are taken as this (FreeType's
// 26.6 sizes and the 16-bit cell increments stay in range).
constexpr double kMaxPpem = 16384.0;
// What the screen and the printer contexts report as their aspect.
constexpr LONG kDigitizedAspect = 96;
// Families tried, in order, when a font names no installed family.
constexpr const char16_t* kFallbackFamilies[] = {u"Arial", u"DejaVu Sans", u"Liberation Sans"};

// A face opened and sized for one font. `info` is a copy because the catalog it came from may be
// dropped while the font lives on.
struct Realized {
  FT_Face face = nullptr;
  FaceInfo info;
  double ppem_y = 0;  // pixels per em, vertical
  double ppem_x = 0;  // pixels per em, horizontal (lfWidth stretches it)
};

// Keeps the LOGFONTW as it was asked for. The face is matched on first measurement and then stays,
// even if the fonts folder changes later.
struct FontObject {
  LOGFONTW lf{};
  bool stock = false;
  Realized* realized = nullptr;  // under FreeTypeLock; made on first use
};

struct DeviceContext {
  bool screen = false;
  bool from_get_dc = false;  // given back with ReleaseDC, not DeleteDC
  // Held as a handle, not a pointer, so that SelectedFont can notice when the font has been
  // deleted.
  HFONT font = 0;
};

HFONT StockFont();

// Must run under FreeTypeLock. The pointer is cleared at the end, so a second call does nothing.
void ReleaseRealized(FontObject* f) {
  if (!f->realized) return;
  FT_Done_Face(f->realized->face);
  delete f->realized;
  f->realized = nullptr;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// The loop is bounded by LF_FACESIZE because a name may fill the whole array without a terminating
// zero. "@Arial" comes out as "Arial".
std::u16string FaceNameOf(const LOGFONTW& lf) {
  std::u16string name;
  for (DWORD i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name.push_back(lf.lfFaceName[i]);
  // Vertical ("@") faces are drawn with their horizontal face.
  if (!name.empty() && name[0] == u'@') name.erase(0, 1);
  return name;
}

// The face that a LOGFONTW maps to: its family (or full name), else a
// fallback family; within the family the nearest weight, upright or
// italic as asked.
const FaceInfo* MatchFace(const Catalog& catalog, const LOGFONTW& lf) {
  // Also protects the use of faces.front() further down.
  if (catalog.faces.empty()) return nullptr;
  std::u16string name = FaceNameOf(lf);
  // Each source below is tried only while this is empty: family, full name, a fixed-pitch family,
  // the fallback families, and last the first family of the catalog.
  std::vector<const FaceInfo*> candidates;
  auto collect = [&](auto pred) {
    for (const FaceInfo& f : catalog.faces)
      if (pred(f)) candidates.push_back(&f);
  };
  if (!name.empty()) collect([&](const FaceInfo& f) { return SameName(f.family, name); });
  if (candidates.empty() && !name.empty()) {
    collect([&](const FaceInfo& f) { return SameName(f.full_name, name); });
    if (!candidates.empty()) return candidates.front();  // a full name names one style
  }
  // The low two bits hold the pitch. The first fixed-pitch face only picks the family; all faces
  // of that family are collected, so that weight and slant can still decide between them.
  if (candidates.empty() && (lf.lfPitchAndFamily & 0x3) == FIXED_PITCH) {
    for (const FaceInfo& f : catalog.faces)
      if (f.fixed_pitch) {
        std::u16string family = f.family;
        collect([&](const FaceInfo& g) { return SameName(g.family, family); });
        break;
      }
  }
  for (const char16_t* fallback : kFallbackFamilies) {
    if (!candidates.empty()) break;
    collect([&](const FaceInfo& f) { return SameName(f.family, fallback); });
  }
  // The catalog has at least one face here, so after this step there is a candidate and the result
  // cannot be null.
  if (candidates.empty()) {
    std::u16string family = catalog.faces.front().family;
    collect([&](const FaceInfo& f) { return SameName(f.family, family); });
  }
  // A weight of 0 means that the caller does not care, and is taken as 400.
  int wanted = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
  bool italic = lf.lfItalic != 0;
  const FaceInfo* best = nullptr;
  int best_cost = 0;
  for (const FaceInfo* f : candidates) {
    // A wrong slant costs more than the usual gaps in weight. For an upright 700, an upright 400
    // costs 300 and an italic 700 costs 1000, so the upright 400 wins.
    int cost = std::abs(f->weight - wanted) + (f->italic != italic ? 1000 : 0);
    // On a tie the earlier face stays. The catalog sorts by weight within a family, so a wanted
    // 500 between 400 and 600 gives 400.
    if (!best || cost < best_cost) {
      best = f;
      best_cost = cost;
    }
  }
  return best;
}

// Font-unit facts of a face that the metrics are scaled from.
struct Units {
  double upem = 2048;
  double win_ascent = 0;
  double win_descent = 0;
  double line_gap = 0;
  double hhea_ascent = 0;
  double hhea_descent = 0;
  double avg_width = 0;
  double max_width = 0;
  // Points into the face and is valid only until FT_Done_Face. Null when the face has no usable
  // OS/2 table.
  TT_OS2* os2 = nullptr;
};

// Reads the unscaled values and fills gaps from other tables, so that callers can divide by the
// cell height and the average width.
Units UnitsOf(FT_Face face) {
  Units u;
  u.upem = face->units_per_EM ? face->units_per_EM : 2048;
  u.hhea_ascent = face->ascender;
  // FreeType gives the descender as a negative number; here it becomes a distance below the
  // baseline, like usWinDescent.
  u.hhea_descent = -face->descender;
  u.max_width = face->bbox.xMax - face->bbox.xMin;
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) u.line_gap = hhea->Line_Gap;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF.
  if (os2 && os2->version != 0xFFFF) {
    u.os2 = os2;
    u.win_ascent = os2->usWinAscent;
    u.win_descent = os2->usWinDescent;
    u.avg_width = os2->xAvgCharWidth;
  }
  // When the OS/2 heights are missing or zero, the face's own ascender and descender stand in, and
  // after them the em size. Realize divides by this sum.
  if (u.win_ascent + u.win_descent <= 0) {
    u.win_ascent = u.hhea_ascent;
    u.win_descent = u.hhea_descent;
  }
  if (u.win_ascent + u.win_descent <= 0) u.win_ascent = u.upem;
  // Realize divides by a width derived from this one, so half an em replaces a zero or negative
  // value.
  if (u.avg_width <= 0) u.avg_width = u.upem / 2;
  return u;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
LONG Round(double v) {
  return static_cast<LONG>(std::lround(v));
}

// Yields only the family bits; FillMetrics adds the pitch bits. The PANOSE tests run in order and
// a later one overrides: a Latin text face (2) with serif style 11 is first FF_SWISS, but with
// proportion 9, monospaced, it ends as FF_MODERN.
BYTE PitchAndFamilyBits(const Units& u, const FaceInfo& info) {
  BYTE family = FF_DONTCARE;
  if (u.os2) {
    const FT_Byte* p = u.os2->panose;
    if (p[0] == 2) family = (p[1] >= 11 && p[1] <= 13) ? FF_SWISS : FF_ROMAN;
    if (p[0] == 2 && p[3] == 9) family = FF_MODERN;
    if (p[0] == 3) family = FF_SCRIPT;
    if (p[0] == 4 || p[0] == 5) family = FF_DECORATIVE;
  }
  if (info.fixed_pitch && family == FF_DONTCARE) family = FF_MODERN;
  return family;
}

// Text metrics at the given sizes (pixels per em), in the shared layout of
// TEXTMETRICW and NEWTEXTMETRICW.
template <typename TM>
void FillMetrics(FT_Face face, const FaceInfo& info, double ppem_y, double ppem_x, const LOGFONTW* lf, TM* tm) {
  Units u = UnitsOf(face);
  // Factors from font units to pixels. At 16 pixels per em and 2048 units, an ascent of 1854 gives
  // 14.48, so 14, and a descent of 434 gives 3.39, so 3; the height is then 17 and the internal
  // leading 17 - 16 = 1.
  double sy = ppem_y / u.upem;
  double sx = ppem_x / u.upem;
  tm->tmAscent = Round(u.win_ascent * sy);
  tm->tmDescent = Round(u.win_descent * sy);
  // Added up from the rounded parts, so that ascent and descent always sum to the height.
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - Round(ppem_y));
  // The line gap, less the amount by which the Windows cell is already taller than the hhea one.
  // When the cell uses up the whole gap the result is negative, and it is reported as 0.
  double external = u.line_gap - ((u.win_ascent + u.win_descent) - (u.hhea_ascent + u.hhea_descent));
  tm->tmExternalLeading = std::max<LONG>(0, Round(external * sy));
  tm->tmAveCharWidth = std::max<LONG>(1, Round(u.avg_width * sx));
  tm->tmMaxCharWidth = std::max<LONG>(1, Round(u.max_width * sx));
  tm->tmWeight = info.weight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = kDigitizedAspect;
  tm->tmDigitizedAspectY = kDigitizedAspect;
  // These values stand when the face has no OS/2 table.
  WCHAR first = 0x20, last = 0xFF, def = 0x1F, brk = 0x20;
  if (u.os2) {
    first = u.os2->usFirstCharIndex;
    last = u.os2->usLastCharIndex;
    // The default and break characters were added to the table in version 2; an older table keeps
    // the values above.
    if (u.os2->version >= 2) {
      def = u.os2->usDefaultChar;
      brk = u.os2->usBreakChar;
    }
  }
  if (info.symbol) {
    // Symbol fonts are addressed by their low byte (0xF020 is 0x20).
    if (first >= 0xF000) first = static_cast<WCHAR>(first - 0xF000);
    if (last >= 0xF000) last = static_cast<WCHAR>(last - 0xF000);
  }
  tm->tmFirstChar = first;
  tm->tmLastChar = last;
  tm->tmDefaultChar = def;
  tm->tmBreakChar = brk;
  tm->tmItalic = info.italic ? 1 : 0;
  // Describe passes no LOGFONTW, because an enumerated style is neither underlined nor struck out.
  tm->tmUnderlined = lf ? lf->lfUnderline : 0;
  tm->tmStruckOut = lf ? lf->lfStrikeOut : 0;
  // TMPF_FIXED_PITCH works the opposite way to its name: the bit is set for variable pitch and
  // clear for fixed pitch.
  tm->tmPitchAndFamily = static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR | (info.fixed_pitch ? 0 : TMPF_FIXED_PITCH) |
                                           PitchAndFamilyBits(u, info));
  tm->tmCharSet = info.symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
}

// Opens the face of `f` and sizes it; under FreeTypeLock (the catalog is
// taken before, since reading it takes the lock too).
Realized* Realize(FontObject* f, const Catalog& catalog) {
  // Matching and sizing happen once per font; later calls get the same face.
  if (f->realized) return f->realized;
  const FaceInfo* info = MatchFace(catalog, f->lf);
  if (!info) return nullptr;
  FT_Face face = orq_fonts::OpenFace(info->path, info->face_index);
  if (!face) return nullptr;
  // The charmap chosen here is the one that FT_Get_Char_Index looks characters up in later.
  if (info->symbol) {
    FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
  } else {
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  }
  Units u = UnitsOf(face);
  double height = f->lf.lfHeight == 0 ? kDefaultCellHeight : f->lf.lfHeight;
  // A positive lfHeight is the cell height, a negative one the em height. With 2048 units per em
  // and a cell of 2288, a height of 16 gives 16 * 2048 / 2288 = 14.32 pixels per em, while -16
  // gives exactly 16.
  double ppem = height > 0 ? height * u.upem / (u.win_ascent + u.win_descent) : -height;
  ppem = std::clamp(ppem, 1.0, kMaxPpem);
  double ppem_x = ppem;
  if (f->lf.lfWidth != 0) {
    // lfWidth asks for an average character width, and its sign is ignored. With an average of
    // 1024 in 2048 units at 16 pixels per em the natural width is 8, so an lfWidth of 12 stretches
    // the horizontal size to 16 * 12 / 8 = 24.
    double natural = u.avg_width * ppem / u.upem;
    ppem_x = std::clamp(ppem * std::abs(static_cast<double>(f->lf.lfWidth)) / natural, 1.0, kMaxPpem);
  }
  // FreeType takes sizes in 64ths of a point. At 72 dpi a point is a pixel, so pixels per em can
  // be passed directly.
  if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(ppem_x * 64), static_cast<FT_F26Dot6>(ppem * 64), 72, 72) != 0) {
    // No Realized owns the face yet, so it has to be closed here.
    FT_Done_Face(face);
    return nullptr;
  }
  auto* r = new Realized;
  r->face = face;
  r->info = *info;
  r->ppem_y = ppem;
  r->ppem_x = ppem_x;
  f->realized = r;
  return r;
}

DeviceContext* GetContext(HDC dc) {
  return static_cast<DeviceContext*>(OrqHandleGet(dc, HandleKind::kDeviceContext));
}

// The font object a context measures with: its selected font, or the stock
// font when that was deleted.
FontObject* SelectedFont(DeviceContext* ctx) {
  auto* f = static_cast<FontObject*>(OrqHandleGet(ctx->font, HandleKind::kFont));
  if (!f) f = static_cast<FontObject*>(OrqHandleGet(StockFont(), HandleKind::kFont));
  return f;
}

// Only records the request; no font file is opened until the font is first measured.
HFONT MakeFont(const LOGFONTW& lf, bool stock) {
  auto* f = new FontObject;
  f->lf = lf;
  // A caller may have filled the whole array, so the terminating zero is forced.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  f->stock = stock;
  HFONT h = OrqHandleCreate(HandleKind::kFont, f);
  // Without a handle nothing could reach the object again, so it is freed here.
  if (!h) delete f;
  return h;
}

// Made once, on the first call, and kept for the life of the process. The stock mark makes
// DeleteObject leave it alone.
HFONT StockFont() {
  static const HFONT stock = [] {
    LOGFONTW lf{};
    lf.lfHeight = kDefaultCellHeight;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    return MakeFont(lf, true);
  }();
  return stock;
}

HDC MakeContext(bool screen, bool from_get_dc) {
  auto* ctx = new DeviceContext;
  ctx->screen = screen;
  ctx->from_get_dc = from_get_dc;
  // A new context always has a font, so SelectObject has a previous one to hand back.
  ctx->font = StockFont();
  HDC h = OrqHandleCreate(HandleKind::kDeviceContext, ctx);
  if (!h) delete ctx;
  return h;
}

// `value` is the signed whole part and `fract` counts 65536ths upwards from it. -0.5 is value -1
// with fract 0x8000, which joins to 0xFFFF8000, or -32768. The shift is done unsigned to keep the
// sign bit out of it.
FT_Fixed FixedOf(const FIXED& f) {
  return static_cast<FT_Fixed>(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(f.value)) << 16 | f.fract));
}

// Mono bitmap rows as GDI lays them out: top down, 4-byte aligned.
std::vector<BYTE> GdiBitmap(const FT_Bitmap& bm) {
  // A row is padded to whole 32-bit words: a width of 10 needs 2 bytes but takes 4, a width of 33
  // needs 5 but takes 8. The padding stays zero.
  size_t stride = (static_cast<size_t>(bm.width) + 31) / 32 * 4;
  std::vector<BYTE> out(stride * bm.rows, 0);
  size_t row_bytes = (static_cast<size_t>(bm.width) + 7) / 8;
  size_t pitch = static_cast<size_t>(std::abs(bm.pitch));
  for (unsigned y = 0; y < bm.rows; ++y) {
    // A negative pitch is taken as rows stored bottom first, so the output's first row is read
    // from the last one stored.
    const BYTE* src = bm.pitch >= 0 ? bm.buffer + y * pitch : bm.buffer + (bm.rows - 1 - y) * pitch;
    std::memcpy(out.data() + y * stride, src, std::min(row_bytes, pitch));
  }
  return out;
}

// One enumerated style, measured at its em size as GDI reports TrueType
// faces to the enumeration.
struct EnumRecord {
  ENUMLOGFONTW elf{};
  NEWTEXTMETRICW ntm{};
};

// `capacity` counts the terminating zero and must be at least 1. With 32, a longer name is cut to
// 31 units.
void CopyName(const std::u16string& s, WCHAR* out, size_t capacity) {
  size_t n = std::min(s.size(), capacity - 1);
  std::memcpy(out, s.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// Call under FreeTypeLock. Opens a face of its own and closes it again; false when the file gives
// no face.
bool Describe(const FaceInfo& info, EnumRecord* rec) {
  FT_Face face = orq_fonts::OpenFace(info.path, info.face_index);
  if (!face) return false;
  Units u = UnitsOf(face);
  // Passing the em size as pixels per em makes the scale 1, so the metrics come out in font units.
  FillMetrics(face, info, u.upem, u.upem, nullptr, &rec->ntm);
  // A bold italic face gets both flags, and regular is set only when neither applies. An upright
  // face of weight 600 counts as regular.
  rec->ntm.ntmFlags = (info.italic ? NTM_ITALIC : 0) | (info.weight >= FW_BOLD ? NTM_BOLD : 0) |
                      (!info.italic && info.weight < FW_BOLD ? NTM_REGULAR : 0);
  rec->ntm.ntmSizeEM = static_cast<UINT>(u.upem);
  rec->ntm.ntmCellHeight = static_cast<UINT>(u.win_ascent + u.win_descent);
  rec->ntm.ntmAvgWidth = static_cast<UINT>(u.avg_width);
  // Closed only after the last use of `u`, whose OS/2 pointer belongs to the face.
  FT_Done_Face(face);
  LOGFONTW& lf = rec->elf.elfLogFont;
  lf.lfHeight = rec->ntm.tmHeight;
  lf.lfWidth = rec->ntm.tmAveCharWidth;
  lf.lfWeight = info.weight;
  lf.lfItalic = info.italic ? 1 : 0;
  lf.lfCharSet = rec->ntm.tmCharSet;
  lf.lfOutPrecision = OUT_STROKE_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  // The pitch is written afresh because LOGFONTW does not use the reversed bit of
  // tmPitchAndFamily; only the family bits are taken over.
  lf.lfPitchAndFamily =
      static_cast<BYTE>((info.fixed_pitch ? FIXED_PITCH : VARIABLE_PITCH) | (rec->ntm.tmPitchAndFamily & 0xF0));
  CopyName(info.family, lf.lfFaceName, LF_FACESIZE);
  CopyName(info.full_name, rec->elf.elfFullName, LF_FULLFACESIZE);
  CopyName(info.style, rec->elf.elfStyle, LF_FACESIZE);
  return true;
}

bool PrinterExists(LPCWSTR device) {
  HANDLE printer = 0;
  if (!OpenPrinterW(device, &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

}  // namespace

extern "C" {

// The driver name DISPLAY, in any case, gives a screen context and the device is not looked at.
// Otherwise the device must name a printer that can be opened.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR /*port*/, const DEVMODEW* /*devmode*/) {
  if (driver && lstrcmpiW(driver, u"DISPLAY") == 0) return MakeContext(true, false);
  if (!device || !*device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!PrinterExists(device)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  return MakeContext(false, false);
}

BOOL DeleteDC(HDC dc) {
  auto* ctx = GetContext(dc);
  if (!ctx || ctx->from_get_dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The handle is withdrawn before the object is freed, so that it no longer leads to freed
  // memory. The selected font is left alone, since the context does not own it.
  OrqHandleRelease(dc, HandleKind::kDeviceContext);
  delete ctx;
  return TRUE;
}

HDC GetDC(HWND window) {
  if (window != 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return MakeContext(true, true);
}

// The counterpart of GetDC; a context made by CreateDCW is refused with 0.
int ReleaseDC(HWND /*window*/, HDC dc) {
  auto* ctx = GetContext(dc);
  if (!ctx || !ctx->from_get_dc) return 0;
  OrqHandleRelease(dc, HandleKind::kDeviceContext);
  delete ctx;
  return 1;
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 units and the zero. A null face leaves the name empty, and
  // MatchFace then goes by pitch and the fallback families.
  if (face) lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return MakeFont(*font, false);
}

// Only fonts can be selected. The caller gets the previous handle back to restore it later;
// nothing is freed here.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto* ctx = GetContext(dc);
  if (!ctx || !OrqHandleGet(object, HandleKind::kFont)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  HGDIOBJ previous = ctx->font;
  ctx->font = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto* f = static_cast<FontObject*>(OrqHandleGet(object, HandleKind::kFont));
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Reported as success, although the stock font stays.
  if (f->stock) return TRUE;
  // A context may still hold this handle; its next measurement then finds no font and uses the
  // stock one.
  OrqHandleRelease(object, HandleKind::kFont);
  {
    std::lock_guard<std::mutex> guard(orq_fonts::FreeTypeLock());
    ReleaseRealized(f);
  }
  delete f;
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
  auto* ctx = GetContext(dc);
  if (!ctx || !metrics) {
    SetLastError(ctx ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FontObject* f = SelectedFont(ctx);
  // The local pointer keeps the catalog alive while Realize uses the FaceInfo found in it.
  auto catalog = orq_fonts::CurrentCatalog();
  std::lock_guard<std::mutex> guard(orq_fonts::FreeTypeLock());
  Realized* r = f ? Realize(f, *catalog) : nullptr;
  // Null when the catalog is empty or the matched face could not be opened or sized.
  if (!r) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  *metrics = TEXTMETRICW{};
  FillMetrics(r->face, r->info, r->ppem_y, r->ppem_x, &f->lf, metrics);
  return TRUE;
}

DWORD GetGlyphOutlineW(HDC dc, UINT ch, UINT format, LPGLYPHMETRICS metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix) {
  auto* ctx = GetContext(dc);
  // GGO_GLYPH_INDEX is a flag on top of the format, so it is masked off before the format is
  // compared.
  UINT kind = format & ~GGO_GLYPH_INDEX;
  if (!ctx || !metrics || !matrix || (kind != GGO_METRICS && kind != GGO_BITMAP)) {
    SetLastError(ctx ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return GDI_ERROR;
  }
  FontObject* f = SelectedFont(ctx);
  auto catalog = orq_fonts::CurrentCatalog();
  std::lock_guard<std::mutex> guard(orq_fonts::FreeTypeLock());
  Realized* r = f ? Realize(f, *catalog) : nullptr;
  if (!r) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return GDI_ERROR;
  }
  FT_Face face = r->face;
  FT_UInt glyph = ch;
  if (!(format & GGO_GLYPH_INDEX)) {
    glyph = FT_Get_Char_Index(face, ch);
    // Symbol fonts keep their characters at 0xF000 and up, so 0x41 is tried again as 0xF041.
    if (glyph == 0 && r->info.symbol && ch < 0x100) glyph = FT_Get_Char_Index(face, 0xF000 | ch);
  }
  // The caller's matrix first, then the escapement's turn.
  double angle = f->lf.lfEscapement / 10.0 * M_PI / 180.0;
  // The escapement is in tenths of a degree. With an identity matrix and 900, c is 0 and s is 1,
  // so t becomes xx 0, xy -1, yx 1, yy 0: a quarter turn counterclockwise. GDI's eM12 is the y
  // share of x, which is why t.xy is built from eM21 and eM22.
  double c = std::cos(angle), s = std::sin(angle);
  double m11 = FixedOf(matrix->eM11) / 65536.0, m12 = FixedOf(matrix->eM12) / 65536.0;
  double m21 = FixedOf(matrix->eM21) / 65536.0, m22 = FixedOf(matrix->eM22) / 65536.0;
  FT_Matrix t;
  t.xx = static_cast<FT_Fixed>(std::lround((c * m11 - s * m12) * 65536.0));
  t.xy = static_cast<FT_Fixed>(std::lround((c * m21 - s * m22) * 65536.0));
  t.yx = static_cast<FT_Fixed>(std::lround((s * m11 + c * m12) * 65536.0));
  t.yy = static_cast<FT_Fixed>(std::lround((s * m21 + c * m22) * 65536.0));
  FT_Set_Transform(face, &t, nullptr);
  // Embedded bitmaps are skipped because the transform applies to outlines only.
  bool loaded = FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0;
  // A glyph without contours (a space) has no ink, whatever the turn.
  bool blank = loaded && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours == 0;
  if (loaded && !blank) loaded = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0;
  // The face is kept with the font and used again, so the transform is taken off before the
  // failure return as well.
  FT_Set_Transform(face, nullptr, nullptr);
  if (!loaded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GDI_ERROR;
  }
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  blank = blank || bm.width == 0 || bm.rows == 0;
  *metrics = GLYPHMETRICS{};
  // A blank glyph is reported as a 1 x 1 box at the origin, and a bitmap request for it returns 0
  // bytes.
  metrics->gmBlackBoxX = blank ? 1 : bm.width;
  metrics->gmBlackBoxY = blank ? 1 : bm.rows;
  metrics->gmptGlyphOrigin.x = blank ? 0 : slot->bitmap_left;
  metrics->gmptGlyphOrigin.y = blank ? 0 : slot->bitmap_top;
  // Advances are in 64ths of a pixel, so 576 is 9 pixels. FreeType has already turned them with
  // the glyph; at 90 degrees the step appears in gmCellIncY.
  metrics->gmCellIncX = static_cast<SHORT>(std::lround(slot->advance.x / 64.0));
  metrics->gmCellIncY = static_cast<SHORT>(std::lround(slot->advance.y / 64.0));
  if (kind == GGO_METRICS) return 1;
  if (blank) return 0;
  std::vector<BYTE> bits = GdiBitmap(bm);
  DWORD needed = static_cast<DWORD>(bits.size());
  // A size query: a glyph 10 wide and 12 high needs 12 rows of 4 bytes, 48 in all. The metrics are
  // already filled in.
  if (!buffer || size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return GDI_ERROR;
  }
  std::memcpy(buffer, bits.data(), needed);
  return needed;
}

// With a family name, reports every style of that family; with null, one style for each family.
int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW callback, LPARAM data) {
  if (!GetContext(dc) || !callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto catalog = orq_fonts::CurrentCatalog();
  std::u16string wanted;
  if (family) {
    for (int i = 0; i < static_cast<int>(LF_FACESIZE) && family[i]; ++i) wanted.push_back(family[i]);
  }
  // Pick the styles first; measure them under the FreeType lock; call back
  // without it (the callback may well create fonts of its own).
  std::vector<const FaceInfo*> chosen;
  const auto& faces = catalog->faces;
  // Relies on the catalog being sorted by family: faces i to end - 1 share one name. A face
  // matches itself, so `end` always moves on.
  for (size_t i = 0; i < faces.size();) {
    size_t end = i;
    while (end < faces.size() && SameName(faces[end].family, faces[i].family)) ++end;
    if (family) {
      if (SameName(faces[i].family, wanted))
        for (size_t k = i; k < end; ++k) chosen.push_back(&faces[k]);
    } else {
      const FaceInfo* best = nullptr;
      for (size_t k = i; k < end; ++k) {
        const FaceInfo& f = faces[k];
        auto cost = [](const FaceInfo& x) { return std::abs(x.weight - FW_NORMAL) + (x.italic ? 1000 : 0); };
        // The face nearest to weight 400 stands for its family, upright before italic; on a tie
        // the earlier one stays.
        if (!best || cost(f) < cost(*best)) best = &f;
      }
      chosen.push_back(best);
    }
    i = end;
  }
  std::vector<EnumRecord> records;
  {
    std::lock_guard<std::mutex> guard(orq_fonts::FreeTypeLock());
    for (const FaceInfo* f : chosen) {
      EnumRecord rec;
      // A face that cannot be opened is left out and the others are still reported.
      if (Describe(*f, &rec)) records.push_back(rec);
    }
  }
  // The answer when there is nothing to report; otherwise the last callback's result is returned,
  // including the 0 that stops the loop.
  int answer = 1;
  for (const EnumRecord& rec : records) {
    // NEWTEXTMETRICW begins with the fields of TEXTMETRICW, and the TrueType flag tells the
    // callback that the longer record is there.
    answer = callback(&rec.elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&rec.ntm), TRUETYPE_FONTTYPE, data);
    if (answer == 0) break;
  }
  return answer;
}

}  // extern "C"

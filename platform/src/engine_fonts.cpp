// The engine's side of fonts: realised fonts over TrueType files read with
// FreeType (metrics, glyph bitmaps and outlines, the file itself), device
// fonts described by their driver, strings laid out in them, and the glyph
// sets of code pages.
//
// Faces come from the platform's one face loader (fonts_internal.h), which
// the GDI font services share: font files are read whole into memory on
// first use and stay for the life of the process, so that
// FONTOBJ_pvTrueTypeFontFile can hand out a view that outlives any one font
// object.  Every FreeType call is made under the loader's lock.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "engine_internal.h"
#include "fonts_internal.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"

namespace orq_engine {
namespace {

// Limits on what a caller or a font file can make the engine allocate.
constexpr LONG kMaxEmPixels = 16384;
// 64 MiB, compared in RenderBits before the buffer is allocated.
constexpr uint64_t kMaxGlyphBitsBytes = 64u << 20;
// 1,048,576 characters, checked in OrqEngCreateString before anything is sized by the count.
constexpr size_t kMaxStringGlyphs = 1u << 20;
// Simulated italics lean by this much (x per unit of height).
constexpr double kItalicShear = 0.316;

// Families and pitches of jWinPitchAndFamily (the LOGFONT values).
constexpr BYTE kFixedPitch = 1, kVariablePitch = 2;
// Families use the high four bits and pitches the low ones, so the two can be joined with a
// bitwise or.
constexpr BYTE kFamilyRoman = 0x10, kFamilySwiss = 0x20, kFamilyModern = 0x30, kFamilyScript = 0x40,
               kFamilyDecorative = 0x50;
constexpr BYTE kSymbolCharSet = 2;

using orq_fonts::FontFile;

// One face of a file, opened once.
struct Face {
  // OpenFace compares this address with the loader's current record to notice that the file
  // changed.
  const FontFile* file = nullptr;
  FT_Face ft = nullptr;
  // Given to fonts as iTTUniq. A face reopened after its file changed gets a new number.
  ULONG tt_uniq = 0;
  bool symbol = false;  // has a Microsoft symbol cmap
  // Fonts on such a face are typed FO_TYPE_RASTER, and FONTOBJ_pvTrueTypeFontFile returns null for
  // them.
  bool cff = false;     // PostScript outlines: not a TrueType font for the driver
  std::vector<ULONG> ifi;  // IFIMETRICS block, 32-bit aligned
};

// The faces opened so far (under the loader's lock, which `lock` names).
struct FontEngine {
  // A reference to the loader's mutex, not a second one, so work here also excludes the other
  // users of FreeType.
  std::mutex& lock = orq_fonts::FreeTypeLock();
  // Keyed by native path and face index, since one file can hold several faces.
  std::map<std::pair<std::string, long>, std::unique_ptr<Face>> faces;
  // Kept because Font objects hold plain pointers to their Face.
  std::vector<std::unique_ptr<Face>> replaced;  // faces of files changed since
  // Starts at 1, so the 0 left in a device font's iTTUniq matches no face.
  ULONG next_face = 1;
};

// The first call creates the state. It is not deleted, so Face pointers stay valid even while
// static objects are torn down at exit.
FontEngine& engine() {
  static FontEngine* e = new FontEngine;  // faces live as long as the process
  return *e;
}

// Atomic because OrqEngCreateFont takes its number before it holds the engine lock.
std::atomic<ULONG> g_font_uniq{1};

// One realised font, with either `face` or `device_ifi` set. The glyph members are scratch space
// reused by each FONTOBJ_cGetGlyphs call, so a glyph handed out is good until the next call on the
// same font or its deletion.
struct Font : Object {
  static constexpr ObjType kType = ObjType::kFont;
  Font() : Object(kType) {}
  ~Font() override {
    // Both sub-objects belong to the font. The engine_owned mark set when they were made is taken
    // off just before they are destroyed.
    if (xform) xform->engine_owned = false;
    Destroy(xform);
    if (outline) outline->engine_owned = false;
    Destroy(outline);
  }
  FONTOBJ fo{};
  Face* face = nullptr;                   // TrueType fonts
  // Borrowed from the request and returned as it is by FONTOBJ_pifi, so the caller must keep it
  // alive as long as the font.
  const IFIMETRICS* device_ifi = nullptr;  // device fonts
  // A copy is needed because ptlAspect is set from the resolution of this font's request.
  std::vector<ULONG> ifi;                  // this font's copy of the face's metrics
  Xform* xform = nullptr;
  XFORML m{};  // notional (device-direction y) to device
  GLYPHDATA gd{};
  GLYPHDEF gdef{};
  // gdef.pgb points into this vector, and rendering another glyph may move it.
  std::vector<ULONG> bits;  // GLYPHBITS, 32-bit aligned
  Path* outline = nullptr;
};

// A laid-out string and its enumeration state. The STROBJ points into `text` and `glyphs`, so
// neither may be resized after creation. It keeps no pointer to the font.
struct String : Object {
  static constexpr ObjType kType = ObjType::kString;
  String() : Object(kType) {}
  STROBJ so{};
  std::u16string text;
  std::vector<GLYPHPOS> glyphs;
  // The largest number of glyphs one STROBJ_bEnum call returns.
  size_t batch = 0;
  // Index of the first glyph not yet handed out.
  size_t next = 0;
  DWORD code_page = 1252;
};

// Clamps instead of wrapping: an unsigned 40000 from a font table becomes 32767, where a plain
// cast would give -25536.
FWORD Fword(long v) { return static_cast<FWORD>(std::clamp<long>(v, -32768, 32767)); }

// ---- Files and faces

std::string NativePath(LPCWSTR file) {
  std::u16string name(file);
  // A name with no slash, backslash or colon is taken from the fonts directory; any other is
  // mapped as given.
  bool bare = name.find_first_of(u"\\/:") == std::u16string::npos;
  if (bare) name = OrqFontsDirectory() + u"\\" + name;
  return OrqMapPath(name.c_str());
}

using orq_fonts::SfntName;

// Height of a letter's ink in font units, for fonts whose OS/2 table does
// not say.
FWORD LetterHeight(FT_Face face, FT_ULong letter) {
  FT_UInt g = FT_Get_Char_Index(face, letter);
  // Glyph 0 means the font lacks the letter, and the result is then 0. FT_LOAD_NO_SCALE keeps the
  // metrics in font units.
  if (!g || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP)) return 0;
  return Fword(face->glyph->metrics.horiBearingY);
}

// Picks the family from the first two PANOSE bytes. Script and decorative are tested before
// `fixed`, so a fixed-pitch script font stays script. For example, bytes 2 and 11 give swiss when
// proportional but modern when fixed; without an OS/2 table a proportional font gets 0.
BYTE Family(const TT_OS2* os2, bool fixed) {
  BYTE kind = os2 ? os2->panose[0] : 0, serif = os2 ? os2->panose[1] : 0;
  if (kind == 3) return kFamilyScript;
  if (kind == 4 || kind == 5) return kFamilyDecorative;
  if (fixed) return kFamilyModern;
  if (kind == 2) return serif >= 11 && serif <= 13 ? kFamilySwiss : kFamilyRoman;
  return 0;
}

// The IFIMETRICS of a face in its own block: the record, then the family,
// style, face (full) and unique names.
std::vector<ULONG> BuildIfimetrics(const Face& f) {
  FT_Face face = f.ft;
  // FreeType returns null for a table the font lacks, so each use below is guarded, with a
  // fallback or a zero field.
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  // FreeType marks an absent OS/2 table with this version number; it is then treated like a null
  // pointer.
  if (os2 && os2->version == 0xFFFF) os2 = nullptr;

  std::u16string family = SfntName(face, TT_NAME_ID_FONT_FAMILY);
  std::u16string style = SfntName(face, TT_NAME_ID_FONT_SUBFAMILY);
  std::u16string full = SfntName(face, TT_NAME_ID_FULL_NAME);
  std::u16string unique = SfntName(face, TT_NAME_ID_UNIQUE_ID);
  // Missing names are filled in this order because each fallback uses the ones before it: family
  // "Foo" and style "Bold" give the full name "Foo Bold", which also serves as the unique name.
  if (family.empty() && face->family_name) family = OrqAnsiToUtf16(face->family_name);
  if (style.empty() && face->style_name) style = OrqAnsiToUtf16(face->style_name);
  if (full.empty()) full = style.empty() ? family : family + u" " + style;
  if (unique.empty()) unique = full;

  size_t bytes = sizeof(IFIMETRICS);
  const std::u16string* names[4] = {&family, &style, &full, &unique};
  size_t offsets[4];
  // Offsets count from the start of the block, and each name has room for its terminating zero.
  for (int i = 0; i < 4; ++i) {
    offsets[i] = bytes;
    bytes += (names[i]->size() + 1) * sizeof(WCHAR);
  }
  // Rounded up to whole ULONGs: 270 bytes become 272. The padding is counted in cjThis.
  bytes = (bytes + 3) & ~size_t{3};
  std::vector<ULONG> block(bytes / 4, 0);
  auto* base = reinterpret_cast<BYTE*>(block.data());
  for (int i = 0; i < 4; ++i) std::memcpy(base + offsets[i], names[i]->c_str(), (names[i]->size() + 1) * 2);

  IFIMETRICS m{};
  m.cjThis = static_cast<ULONG>(bytes);
  m.dpwszFamilyName = static_cast<PTRDIFF>(offsets[0]);
  m.dpwszStyleName = static_cast<PTRDIFF>(offsets[1]);
  m.dpwszFaceName = static_cast<PTRDIFF>(offsets[2]);
  m.dpwszUniqueName = static_cast<PTRDIFF>(offsets[3]);
  bool fixed = post ? post->isFixedPitch != 0 : FT_IS_FIXED_WIDTH(face);
  // The table holds degrees in 16.16 fixed point and the record wants tenths of a degree: -12
  // degrees is stored as -786432 and comes out as -120.
  if (post) m.lItalicAngle = static_cast<LONG>(std::lround(post->italicAngle / 65536.0 * 10));
  m.jWinCharSet = f.symbol ? kSymbolCharSet : 0;
  m.jWinPitchAndFamily = static_cast<BYTE>(Family(os2, fixed) | (fixed ? kFixedPitch : kVariablePitch));
  bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // A weight class of zero counts as missing, and the style flag decides between 700 and 400.
  m.usWinWeight = os2 && os2->usWeightClass ? os2->usWeightClass : (bold ? 700 : 400);
  m.flInfo = FM_INFO_ARB_XFORMS | FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS | FM_INFO_1BPP |
             FM_INFO_RIGHT_HANDED | (f.cff ? FM_INFO_TECH_OUTLINE_NOT_TRUETYPE | FM_INFO_TECH_CFF : FM_INFO_TECH_TRUETYPE);
  if (fixed) m.flInfo |= FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH;
  if (os2) {
    // Keeps the low seven selection bits and drops those above.
    m.fsSelection = os2->fsSelection & 0x7F;
  } else {
    m.fsSelection = static_cast<USHORT>((italic ? FM_SEL_ITALIC : 0) | (bold ? FM_SEL_BOLD : 0));
    if (!italic && !bold) m.fsSelection |= FM_SEL_REGULAR;
  }
  m.fsType = os2 ? os2->fsType : 0;
  m.fwdUnitsPerEm = Fword(face->units_per_EM);
  m.fwdLowestPPEm = head ? Fword(head->Lowest_Rec_PPEM) : 0;
  if (hhea) {
    m.fwdMacAscender = Fword(hhea->Ascender);
    m.fwdMacDescender = Fword(hhea->Descender);
    m.fwdMacLineGap = Fword(hhea->Line_Gap);
    m.fwdMaxCharInc = Fword(hhea->advance_Width_Max);
    // A slope with no rise would describe a flat caret, so a vertical one replaces it.
    m.ptlCaret = hhea->caret_Slope_Rise ? POINTL{hhea->caret_Slope_Run, hhea->caret_Slope_Rise} : POINTL{0, 1};
  } else {
    m.ptlCaret = POINTL{0, 1};
  }
  if (os2) {
    m.fwdWinAscender = Fword(os2->usWinAscent);
    m.fwdWinDescender = Fword(os2->usWinDescent);
    m.fwdTypoAscender = Fword(os2->sTypoAscender);
    m.fwdTypoDescender = Fword(os2->sTypoDescender);
    m.fwdTypoLineGap = Fword(os2->sTypoLineGap);
    m.fwdAveCharWidth = Fword(os2->xAvgCharWidth);
    m.fwdSubscriptXSize = Fword(os2->ySubscriptXSize);
    m.fwdSubscriptYSize = Fword(os2->ySubscriptYSize);
    m.fwdSubscriptXOffset = Fword(os2->ySubscriptXOffset);
    m.fwdSubscriptYOffset = Fword(os2->ySubscriptYOffset);
    m.fwdSuperscriptXSize = Fword(os2->ySuperscriptXSize);
    m.fwdSuperscriptYSize = Fword(os2->ySuperscriptYSize);
    m.fwdSuperscriptXOffset = Fword(os2->ySuperscriptXOffset);
    m.fwdSuperscriptYOffset = Fword(os2->ySuperscriptYOffset);
    m.fwdStrikeoutSize = Fword(os2->yStrikeoutSize);
    m.fwdStrikeoutPosition = Fword(os2->yStrikeoutPosition);
    // These two fields exist from version 2 of the table on. For older ones they stay zero and are
    // measured further down.
    if (os2->version >= 2) {
      m.fwdCapHeight = Fword(os2->sCapHeight);
      m.fwdXHeight = Fword(os2->sxHeight);
    }
    std::memcpy(m.achVendId, os2->achVendID, 4);
    std::memcpy(&m.panose, os2->panose, sizeof m.panose);
  } else {
    m.fwdWinAscender = Fword(face->ascender);
    // FreeType's descender is negative below the baseline while this field counts downwards, so
    // -200 becomes 200.
    m.fwdWinDescender = Fword(-face->descender);
    // With no average on record, half the widest advance stands in for it.
    m.fwdAveCharWidth = Fword(face->max_advance_width / 2);
  }
  // Zero means the table was absent, too old or left the height blank, so the ink of a sample
  // letter is measured.
  if (!m.fwdCapHeight) m.fwdCapHeight = LetterHeight(face, 'H');
  if (!m.fwdXHeight) m.fwdXHeight = LetterHeight(face, 'x');
  if (post) {
    m.fwdUnderscoreSize = Fword(post->underlineThickness);
    m.fwdUnderscorePosition = Fword(post->underlinePosition);
  }
  // Character range of the Unicode map (the Basic Multilingual Plane).
  FT_UInt gi;
  FT_ULong first = FT_Get_First_Char(face, &gi), last = first;
  // Characters come in ascending order and `gi` becomes 0 at the end. With 0x20 to 0x7E and
  // 0x1F600 mapped, `last` ends as 0x7E. An empty map leaves both ends 0.
  for (FT_ULong c = first; gi; c = FT_Get_Next_Char(face, c, &gi))
    if (c <= 0xFFFF) last = c;
  m.wcFirstChar = static_cast<WCHAR>(std::min<FT_ULong>(first, 0xFFFF));
  m.wcLastChar = static_cast<WCHAR>(last);
  m.wcDefaultChar = os2 && os2->version >= 2 && os2->usDefaultChar ? os2->usDefaultChar : 0x20;
  m.wcBreakChar = os2 && os2->version >= 2 && os2->usBreakChar ? os2->usBreakChar : 0x20;
  // The byte fields are capped at 0xFF: a font covering 0x20 to 0x2122 reports 0x20 to 0xFF.
  m.chFirstChar = static_cast<BYTE>(std::min<FT_ULong>(first, 0xFF));
  m.chLastChar = static_cast<BYTE>(std::min<FT_ULong>(last, 0xFF));
  m.chDefaultChar = static_cast<BYTE>(std::min<ULONG>(m.wcDefaultChar, 0xFF));
  m.chBreakChar = static_cast<BYTE>(std::min<ULONG>(m.wcBreakChar, 0xFF));
  m.ptlBaseline = POINTL{1, 0};
  // A placeholder; OrqEngCreateFont overwrites it in the font's own copy.
  m.ptlAspect = POINTL{1, 1};
  // Font units have y upwards, so top is the larger number here.
  if (head) m.rclFontBox = RECTL{head->xMin, head->yMax, head->xMax, head->yMin};
  // Copied once all fields are set. The names start after the record, so this does not touch them.
  std::memcpy(base, &m, sizeof m);
  return block;
}

// The face of `path`, opened on first use and again when the file changed
// (under the engine lock).  A replaced face stays: font objects made from
// it still use it.
Face* OpenFace(FontEngine& e, const std::string& path, long index) {
  auto key = std::make_pair(path, index);
  // Asked on every call, even for a face already open, because this is how a changed file is
  // noticed.
  const FontFile* current = orq_fonts::LoadFontFile(path);
  if (!current) return nullptr;
  if (auto it = e.faces.find(key); it != e.faces.end()) {
    if (it->second->file == current) return it->second.get();
    // Moved rather than destroyed, which keeps its address valid for existing fonts. If the new
    // file then fails to open, the key stays absent and the next call tries again.
    e.replaced.push_back(std::move(it->second));
    e.faces.erase(it);
  }
  const FontFile* ff = nullptr;
  FT_Face ft = orq_fonts::OpenFace(path, index, &ff);
  if (!ft) return nullptr;
  // Metrics and outlines need a scalable sfnt face, and a zero em would later be a divisor in
  // FontTransform.
  if (!FT_IS_SFNT(ft) || !FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
    FT_Done_Face(ft);
    return nullptr;
  }
  auto f = std::make_unique<Face>();
  f->file = ff;
  f->ft = ft;
  f->tt_uniq = e.next_face++;
  FT_ULong glyf_len = 0;
  // With a null buffer this asks just for the table's length. An error means there is no glyf
  // table, so the outlines are taken to be PostScript.
  f->cff = FT_Load_Sfnt_Table(ft, TTAG_glyf, 0, nullptr, &glyf_len) != 0;
  for (int i = 0; i < ft->num_charmaps; ++i)
    if (ft->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) f->symbol = true;
  // Must follow the lines that set `ft`, `cff` and `symbol`, since the metrics are derived from
  // them.
  f->ifi = BuildIfimetrics(*f);
  Face* out = f.get();
  e.faces[key] = std::move(f);
  return out;
}

// ---- Glyphs

// Notional (font units, y up) to device, as the font's transform sees it
// with y negated.
struct Mapper {
  // Held by reference, so the transform must outlive the mapper.
  const XFORML& m;
  // With a scale of 0.01 and no rotation, the font point (500, 1000) maps to (5, -10), which is
  // ten pixels above the baseline.
  double x(double u, double v) const { return m.eM11 * u - m.eM21 * v; }
  double y(double u, double v) const { return m.eM12 * u - m.eM22 * v; }
};

// Empties the font's single path for reuse. Figure state and enumeration position are cleared
// along with the points, or the next glyph would continue from the previous one.
void ResetPath(Path* p) {
  p->points.clear();
  p->records.clear();
  p->po = PATHOBJ{PO_ALL_INTEGERS, 0};
  p->in_figure = p->open_record = p->figure_has_records = false;
  p->current = p->figure_start = POINTFIX{0, 0};
  p->next = 0;
}

// State passed through FreeType's outline callbacks. `last` stays in unmapped font units because
// ConicTo needs the exact start of its curve.
struct OutlineSink {
  Path* path;
  Mapper map;
  FT_Vector last{};
  bool open = false;
  POINTFIX Fix(double u, double v) const {
    // FIX has four fraction bits, so 5.25 pixels become 84.
    return POINTFIX{static_cast<FIX>(std::lround(16 * map.x(u, v))), static_cast<FIX>(std::lround(16 * map.y(u, v)))};
  }
};

// FreeType does not announce the end of a contour, so a figure is closed when the next one starts,
// and Outline closes the last. Returning 0 tells FreeType to carry on.
int MoveTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  if (s->open) PATHOBJ_bCloseFigure(&s->path->po);
  PATHOBJ_bMoveTo(&s->path->po, s->Fix(to->x, to->y));
  s->last = *to;
  s->open = true;
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  POINTFIX p = s->Fix(to->x, to->y);
  PATHOBJ_bPolyLineTo(&s->path->po, &p, 1);
  s->last = *to;
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  POINTFIX p[3] = {s->Fix(c1->x, c1->y), s->Fix(c2->x, c2->y), s->Fix(to->x, to->y)};
  PATHOBJ_bPolyBezierTo(&s->path->po, p, 3);
  s->last = *to;
  return 0;
}

int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  // The quadratic as a cubic: control points two thirds of the way from
  // each end towards the quadratic's control point.
  auto* s = static_cast<OutlineSink*>(user);
  // The thirds are worked out in font units and rounded once, in Fix. With x running from 0
  // through control 300 to 600, the cubic's control points lie at 200 and 400.
  double x0 = s->last.x, y0 = s->last.y;
  POINTFIX p[3] = {s->Fix(x0 + 2.0 / 3 * (c->x - x0), y0 + 2.0 / 3 * (c->y - y0)),
                   s->Fix(to->x + 2.0 / 3 * (c->x - to->x), to->y + 2.0 / 3 * (c->y - to->y)),
                   s->Fix(to->x, to->y)};
  PATHOBJ_bPolyBezierTo(&s->path->po, p, 3);
  s->last = *to;
  return 0;
}

// Under version codes 7 and 8 the flag has no effect on the bitmap, though it stays set in
// flFontType.
bool SimulatedBold(FLONG fl) {
  int v = OrqGetWindowsVersionCode();
  return (fl & FO_SIM_BOLD) && v != 7 && v != 8;
}

// Renders the loaded glyph (font units) of `font` into its GLYPHBITS.
bool RenderBits(Font* font, FT_Outline* outline, RECTL* ink) {
  FT_Face face = font->face->ft;
  // The shear changes the outline in place, in font units and before the transform, so the slant
  // turns with rotated text. A point 1000 units up moves right by 316.
  if (font->fo.flFontType & FO_SIM_ITALIC)
    for (int i = 0; i < outline->n_points; ++i)
      outline->points[i].x += static_cast<FT_Pos>(std::lround(kItalicShear * outline->points[i].y));
  // Widens strokes horizontally only; an em of 2048 units gives a strength of 85.
  if (SimulatedBold(font->fo.flFontType)) FT_Outline_EmboldenXY(outline, face->units_per_EM / 24, 0);
  // To 26.6 pixels, y up, as FreeType's rasteriser wants them.
  Mapper map{font->m};
  for (int i = 0; i < outline->n_points; ++i) {
    double u = outline->points[i].x, v = outline->points[i].y;
    outline->points[i].x = static_cast<FT_Pos>(std::lround(64 * map.x(u, v)));
    // The mapper's y runs downwards, so the minus sign turns it back up for the rasteriser.
    outline->points[i].y = static_cast<FT_Pos>(std::lround(-64 * map.y(u, v)));
  }
  FT_BBox box;
  // The control box can be larger than the ink, since it includes off-curve points, but it cannot
  // be smaller.
  FT_Outline_Get_CBox(outline, &box);
  // Rounded outwards to whole pixels: 70 to 130 in 26.6 units covers pixels 1 to 3. The right
  // shift also rounds negative values down.
  long x0 = box.xMin >> 6, y0 = box.yMin >> 6, x1 = (box.xMax + 63) >> 6, y1 = (box.yMax + 63) >> 6;
  long w = x1 - x0, h = y1 - y0;
  bool blank = outline->n_points == 0 || w <= 0 || h <= 0;
  if (blank) {
    // A blank glyph is one empty pixel at the reference point.
    x0 = 0, y0 = -1, y1 = 0, w = 1, h = 1;
  }
  // One bit per pixel with rows padded to bytes, so nine pixels take two.
  uint64_t stride = (static_cast<uint64_t>(w) + 7) / 8;
  // Computed in 64 bits so that the limit is tested on the true size.
  uint64_t total = offsetof(GLYPHBITS, aj) + stride * static_cast<uint64_t>(h);
  if (total > kMaxGlyphBitsBytes) return false;
  // Never smaller than the GLYPHBITS record and rounded up to whole ULONGs. The zero fill is what
  // leaves the pixel of a blank glyph unset.
  font->bits.assign((std::max<uint64_t>(total, sizeof(GLYPHBITS)) + 3) / 4, 0);
  auto* gb = reinterpret_cast<GLYPHBITS*>(font->bits.data());
  // Device y runs down, so a top edge 12 pixels above the baseline becomes -12.
  gb->ptlOrigin = POINTL{static_cast<LONG>(x0), static_cast<LONG>(-y1)};
  gb->sizlBitmap = SIZEL{static_cast<LONG>(w), static_cast<LONG>(h)};
  if (!blank) {
    // Moves the lower left corner of the box to (0, 0), where the bitmap starts.
    FT_Outline_Translate(outline, -x0 * 64, -y0 * 64);
    FT_Bitmap bm{};
    bm.rows = static_cast<unsigned>(h);
    bm.width = static_cast<unsigned>(w);
    // A positive pitch makes FreeType store the top row first, matching the origin above.
    bm.pitch = static_cast<int>(stride);
    bm.buffer = gb->aj;
    bm.pixel_mode = FT_PIXEL_MODE_MONO;
    if (FT_Outline_Get_Bitmap(orq_fonts::FreeTypeLibrary(), outline, &bm)) return false;
  }
  *ink = RECTL{gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + gb->sizlBitmap.cx,
               gb->ptlOrigin.y + gb->sizlBitmap.cy};
  font->gdef.pgb = gb;
  return true;
}

bool Outline(Font* font, FT_Outline* outline, RECTL* ink) {
  // The path is made on the first outline request and then kept for the life of the font.
  if (!font->outline) {
    font->outline = NewPath();
    if (!font->outline) return false;
    font->outline->engine_owned = true;
  }
  ResetPath(font->outline);
  OutlineSink sink{font->outline, Mapper{font->m}};
  FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (FT_Outline_Decompose(outline, &funcs, &sink)) return false;
  // Closes the last contour. A glyph without contours never opened one.
  if (sink.open) PATHOBJ_bCloseFigure(&font->outline->po);
  RECTFX b;
  // The bounds are then widened to whole pixels: 83 to 100 in FIX becomes 5 to 7.
  PATHOBJ_vGetBounds(&font->outline->po, &b);
  *ink = RECTL{b.xLeft >> 4, b.yTop >> 4, (b.xRight + 15) >> 4, (b.yBottom + 15) >> 4};
  font->gdef.ppo = &font->outline->po;
  return true;
}

// ---- Transforms

XFORML FontTransform(LONG em_h, LONG em_w, LONG escapement, double units_per_em) {
  // A zero width means the same scale as the height.
  double sy = em_h / units_per_em, sx = (em_w ? em_w : em_h) / units_per_em;
  // Escapement is in tenths of a degree. At 900 the cosine is about 0 and the sine 1, so the
  // baseline runs along negative device y, up the page.
  double a = escapement * std::numbers::pi / 1800.0, c = std::cos(a), s = std::sin(a);
  return XFORML{static_cast<FLOATL>(sx * c), static_cast<FLOATL>(-sx * s), static_cast<FLOATL>(sy * s),
                static_cast<FLOATL>(sy * c), 0, 0};
}

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace
}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

// Builds the whole glyph set in one allocation: header, runs, alignment padding, then handles. The
// block is returned locked and passes to the caller.
FD_GLYPHSET* EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
  // The range must lie within the 256 single-byte codes: 32 with a count of 224 just fits.
  if (nFirstChar < 0 || cChars <= 0 || nFirstChar + cChars > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Each code of the range with its UTF-16 value, sorted by that value.
  std::vector<std::pair<WCHAR, HGLYPH>> codes;
  for (INT c = nFirstChar; c < nFirstChar + cChars; ++c) {
    char byte = static_cast<char>(c);
    WCHAR wc;
    // Each byte must convert by itself to one UTF-16 unit; a single failure abandons the whole
    // set.
    if (MultiByteToWideChar(static_cast<UINT>(nCodePage), 0, &byte, 1, &wc, 1) != 1) return nullptr;
    codes.emplace_back(wc, static_cast<HGLYPH>(c));
  }
  // Being stable, the sort keeps equal characters in code order, so the unique step below retains
  // the lowest code for each.
  std::stable_sort(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  codes.erase(std::unique(codes.begin(), codes.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              codes.end());
  std::vector<std::pair<size_t, size_t>> runs;  // first index, length
  for (size_t i = 0; i < codes.size(); ++i) {
    // Consecutive characters extend the current run: 0x41, 0x42, 0x44 give one run of two and one
    // of one.
    if (!runs.empty() && codes[i].first == codes[i - 1].first + 1) runs.back().second++;
    else runs.emplace_back(i, 1);
  }
  size_t head = offsetof(FD_GLYPHSET, awcrun) + runs.size() * sizeof(WCRUN);
  // The handles follow the runs, so the offset is rounded up to their alignment.
  head = (head + alignof(HGLYPH) - 1) & ~(alignof(HGLYPH) - 1);
  size_t bytes = head + codes.size() * sizeof(HGLYPH);
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  auto* base = static_cast<BYTE*>(GlobalLock(h));
  auto* gs = reinterpret_cast<FD_GLYPHSET*>(base);
  auto* handles = reinterpret_cast<HGLYPH*>(base + head);
  gs->cjThis = static_cast<ULONG>(bytes);
  // The handles are the original byte codes, so they fit in eight bits.
  gs->flAccel = GS_8BIT_HANDLES;
  gs->cGlyphsSupported = static_cast<ULONG>(codes.size());
  gs->cRuns = static_cast<ULONG>(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    WCRUN* run = &gs->awcrun[0] + r;  // the runs follow the header in the block
    run->wcLow = codes[runs[r].first].first;
    run->cGlyphs = static_cast<USHORT>(runs[r].second);
    // An absolute pointer into the same block, so a byte copy of the block would still refer to
    // this one.
    run->phg = handles + runs[r].first;
  }
  for (size_t i = 0; i < codes.size(); ++i) handles[i] = codes[i].second;
  return gs;
}

// Realises a device font or a font file at a given size. Device metrics win if both are given.
// Both branches set `units`, from which the shared tail builds the transform, and registration
// under the address of `fo` lets the other calls find the font.
FONTOBJ* OrqEngCreateFont(const OrqEngFontRequest* req) {
  if (!req || req->em_height_px <= 0 || req->em_height_px > kMaxEmPixels || req->em_width_px < 0 ||
      req->em_width_px > kMaxEmPixels || (!req->device_ifi && !req->file)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto font = std::make_unique<Font>();
  double units;
  FONTOBJ& fo = font->fo;
  fo.iUniq = g_font_uniq.fetch_add(1);
  fo.sizLogResPpi = req->resolution;
  fo.flFontType = req->simulations & (FO_SIM_BOLD | FO_SIM_ITALIC);
  if (req->device_ifi) {
    // The em size is a divisor below and in FontTransform.
    if (req->device_ifi->fwdUnitsPerEm <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    font->device_ifi = req->device_ifi;
    units = req->device_ifi->fwdUnitsPerEm;
    fo.iFace = req->device_face;
    fo.flFontType |= FO_TYPE_DEVICE;
    // The widest advance in whole pixels, rounded up: 2000 units at 20 pixels per 1000-unit em
    // gives 40.
    fo.cxMax = static_cast<ULONG>(
        std::ceil(req->device_ifi->fwdMaxCharInc * (req->em_width_px ? req->em_width_px : req->em_height_px) / units));
  } else {
    FontEngine& e = engine();
    // Held until the branch ends, because both opening the face and reading it need the lock.
    std::lock_guard<std::mutex> guard(e.lock);
    Face* face = OpenFace(e, NativePath(req->file), static_cast<long>(req->face_index));
    if (!face) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    font->face = face;
    font->ifi = face->ifi;
    auto* ifi = reinterpret_cast<IFIMETRICS*>(font->ifi.data());
    // A resolution of zero on either axis is replaced by 1.
    ifi->ptlAspect = POINTL{req->resolution.cx ? req->resolution.cx : 1, req->resolution.cy ? req->resolution.cy : 1};
    units = face->ft->units_per_EM;
    // The request counts faces from 0, while iFace counts from 1.
    fo.iFace = req->face_index + 1;
    fo.iTTUniq = face->tt_uniq;
    fo.iFile = face->file->id;
    fo.flFontType |= face->cff ? FO_TYPE_RASTER : FO_TYPE_TRUETYPE;
    fo.cxMax = static_cast<ULONG>(
        std::ceil(ifi->fwdMaxCharInc * (req->em_width_px ? req->em_width_px : req->em_height_px) / units));
  }
  font->m = FontTransform(req->em_height_px, req->em_width_px, req->escapement, units);
  font->xform = NewXform(font->m);
  if (!font->xform) return nullptr;
  font->xform->engine_owned = true;
  // The unique_ptr gives up the object before registration, so later deletion goes through
  // Destroy.
  Font* f = font.release();
  if (!Register(f, HandleKind::kEngineObject, &f->fo)) return nullptr;
  return &f->fo;
}

// Looks the address up first, so one that is not a registered font returns FALSE. File views stay
// valid, since the file data belongs to the loader, but metrics and glyphs obtained from the font
// do not.
BOOL OrqEngDeleteFont(FONTOBJ* pfo) {
  Font* f = KeyAs<Font>(pfo);
  if (!f) return FALSE;
  Destroy(f);
  return TRUE;
}

// Returns the driver's own record for a device font, otherwise the font's copy, which lives as
// long as the font.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  Font* f = KeyAs<Font>(pfo);
  if (!f) return nullptr;
  if (f->device_ifi) return const_cast<IFIMETRICS*>(f->device_ifi);
  return reinterpret_cast<IFIMETRICS*>(f->ifi.data());
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  Font* f = KeyAs<Font>(pfo);
  // The transform exists in each registered font, since creation fails without it.
  return f ? &f->xform->xo : nullptr;
}

// Returns one glyph per call, as a bitmap or a path, loading it in font units and applying the
// font's transform here. The result lives in the font and is overwritten by the next call. Device
// fonts are refused because they have no face.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  Font* f = KeyAs<Font>(pfo);
  if (!f) return 0;
  if (!f->face || cGlyph != 1 || !phg || !ppvGlyph || (iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  FontEngine& e = engine();
  // Held to the end, since the glyph slot read below belongs to the shared face and another load
  // would replace it.
  std::lock_guard<std::mutex> guard(e.lock);
  FT_Face face = f->face->ft;
  HGLYPH hg = *phg;
  if (hg >= static_cast<HGLYPH>(face->num_glyphs) ||
      FT_Load_Glyph(face, hg, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const FT_Glyph_Metrics& gm = face->glyph->metrics;
  RECTL ink{};
  bool ok = iMode == FO_GLYPHBITS ? RenderBits(f, &face->glyph->outline, &ink)
                                  : Outline(f, &face->glyph->outline, &ink);
  if (!ok) {
    // Any failure to render or decompose is reported this way, not just a lack of memory.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const XFORML& m = f->m;
  // Pixels per font unit along the baseline and across it. Taken as lengths, they do not change
  // with rotation.
  double base = Length(m.eM11, m.eM12), side = Length(m.eM21, m.eM22);
  GLYPHDATA& gd = f->gd;
  gd = GLYPHDATA{};
  gd.gdf = f->gdef;
  gd.hg = hg;
  // An advance of 1000 units at 0.01 pixels per unit gives 160, which is ten pixels in FIX.
  gd.fxD = static_cast<FIX>(std::lround(16 * gm.horiAdvance * base));
  gd.fxA = static_cast<FIX>(std::lround(16 * gm.horiBearingX * base));
  gd.fxAB = static_cast<FIX>(std::lround(16 * (gm.horiBearingX + gm.width) * base));
  gd.fxInkTop = static_cast<FIX>(std::lround(16 * gm.horiBearingY * side));
  // Negative below the baseline: bearing 1400 less height 1800 is -400 units, or -64 at the same
  // scale.
  gd.fxInkBottom = static_cast<FIX>(std::lround(16 * (gm.horiBearingY - gm.height) * side));
  gd.rclInk = ink;
  // The advance as a device vector, which does follow the rotation, unlike fxD.
  gd.ptqD.x.HighPart = static_cast<LONG>(std::lround(16 * gm.horiAdvance * m.eM11));
  gd.ptqD.y.HighPart = static_cast<LONG>(std::lround(16 * gm.horiAdvance * m.eM12));
  *ppvGlyph = &gd;
  return 1;
}

// Called without a buffer it just counts; a caller passing one must have room for that many
// handles. Font files use glyph indices from 0, device fonts their character codes.
ULONG FONTOBJ_cGetAllGlyphHandles(FONTOBJ* pfo, HGLYPH* phg) {
  Font* f = KeyAs<Font>(pfo);
  if (!f) return 0;
  ULONG first = 0, count = 0;
  if (f->face) {
    FontEngine& e = engine();
    std::lock_guard<std::mutex> guard(e.lock);
    count = static_cast<ULONG>(std::max<FT_Long>(f->face->ft->num_glyphs, 0));
  } else if (f->device_ifi && f->device_ifi->chLastChar >= f->device_ifi->chFirstChar) {
    first = f->device_ifi->chFirstChar;
    // Both ends are included, so 32 to 255 gives 224 handles.
    count = f->device_ifi->chLastChar - first + 1u;
  }
  if (phg)
    for (ULONG i = 0; i < count; ++i) phg[i] = first + i;
  return count;
}

PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile) {
  // Zeroed first so that every null return also reports a size of 0.
  if (pcjFile) *pcjFile = 0;
  Font* f = KeyAs<Font>(pfo);
  if (!f || !f->face || f->face->cff) return nullptr;
  if (pcjFile) *pcjFile = static_cast<ULONG>(f->face->file->data.size());
  // The view is read-only: drivers read font files, they never write them.
  return const_cast<uint8_t*>(f->face->file->data.data());
}

// Lays a string out in three passes: glyph handles and advances, then positions, then the
// background box. Creation does all the work, and the STROBJ calls merely read it.
STROBJ* OrqEngCreateString(const OrqEngStringRequest* req) {
  Font* f = req ? KeyAs<Font>(req->font) : nullptr;
  if (!f) return nullptr;
  // Null text is accepted for an empty string.
  if ((req->count && !req->text) || req->count > kMaxStringGlyphs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto str = std::make_unique<String>();
  str->text.assign(req->text ? req->text : u"", req->count);
  str->glyphs.resize(req->count);
  const IFIMETRICS* ifi = FONTOBJ_pifi(&f->fo);
  bool symbol = ifi->jWinCharSet == kSymbolCharSet;
  // 0xFFFFFFFF asks for the default, which is 42 for symbol fonts and 1252 for others.
  str->code_page = req->code_page != 0xFFFFFFFF ? req->code_page : symbol ? 42 : 1252;

  // Glyph handles and advances in notional units.
  std::vector<double> advance(req->count, ifi->fwdAveCharWidth);
  {
    FontEngine& e = engine();
    std::lock_guard<std::mutex> guard(e.lock);
    for (ULONG i = 0; i < req->count; ++i) {
      char16_t c = str->text[i];
      HGLYPH hg;
      if (!f->face) {
        // Remains a question mark if the conversion writes nothing.
        char byte = '?';
        WideCharToMultiByte(CP_ACP, 0, &c, 1, &byte, 1, nullptr, nullptr);
        hg = static_cast<BYTE>(byte);
      } else {
        FT_Face face = f->face->ft;
        if (req->flAccel & SO_GLYPHINDEX_TEXTOUT) hg = c;
        else {
          hg = FT_Get_Char_Index(face, c);
          // Symbol fonts commonly place their characters at 0xF000 and up, so when 0x41 is not
          // found, 0xF041 is tried.
          if (!hg && f->face->symbol) hg = FT_Get_Char_Index(face, c | 0xF000);
        }
        FT_Fixed adv = 0;
        // If the query fails, the average width filled in above stays; device fonts use it
        // throughout.
        if (!FT_Get_Advance(face, hg, FT_LOAD_NO_SCALE, &adv)) advance[i] = static_cast<double>(adv);
      }
      str->glyphs[i].hg = hg;
    }
  }
  const XFORML& m = f->m;
  LONG common = 0;
  bool equal = true;
  double pen = 0;
  for (ULONG i = 0; i < req->count; ++i) {
    // Given positions are used as they are and the origin is then ignored. Otherwise the pen stays
    // in unrounded font units, so rounding errors do not add up along the string.
    POINTL p = req->positions ? req->positions[i]
                              : POINTL{req->origin.x + static_cast<LONG>(std::lround(m.eM11 * pen)),
                                       req->origin.y + static_cast<LONG>(std::lround(m.eM12 * pen))};
    str->glyphs[i].ptl = p;
    if (i > 0) {
      LONG d = p.x - str->glyphs[i - 1].ptl.x;
      // The first gap sets the step that later ones must match: x at 0, 10, 20 is even, while 0,
      // 10, 21 is not.
      if (i == 1) common = d;
      equal = equal && d == common && p.y == str->glyphs[i - 1].ptl.y;
    }
    pen += advance[i];
  }
  STROBJ& so = str->so;
  so.cGlyphs = req->count;
  so.flAccel = req->flAccel | (req->positions ? 0 : SO_FLAG_DEFAULT_PLACEMENT);
  // Set for a constant-width font, evenly spaced on a horizontal baseline; in other cases it stays
  // 0.
  if (equal && req->count > 1 && (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) && m.eM12 == 0) so.ulCharInc = common;
  // The background box: the glyph origins from the ascent to the descent.
  double scale = Length(m.eM21, m.eM22);
  auto asc = static_cast<LONG>(std::ceil(ifi->fwdWinAscender * scale));
  // The absolute value accepts a descent recorded with either sign.
  auto desc = static_cast<LONG>(std::ceil(std::abs(ifi->fwdWinDescender) * scale));
  if (req->count) {
    // Starts inside out so that the first glyph sets all four edges.
    RECTL b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const GLYPHPOS& g : str->glyphs) {
      b.left = std::min(b.left, g.ptl.x);
      b.right = std::max(b.right, g.ptl.x);
      b.top = std::min(b.top, g.ptl.y - asc);
      b.bottom = std::max(b.bottom, g.ptl.y + desc);
    }
    // The glyph origins alone would leave out the last character, so its advance is added on the
    // right.
    b.right += static_cast<LONG>(std::lround(advance.back() * Length(m.eM11, m.eM12)));
    so.rclBkGround = b;
  }
  // Without a requested batch size one call returns the whole string. An empty string still gets a
  // batch of 1.
  str->batch = req->batch ? req->batch : std::max<size_t>(req->count, 1);
  // When batches are asked for, the pointer is left null and the glyphs have to be fetched with
  // STROBJ_bEnum.
  so.pgp = req->batch ? nullptr : str->glyphs.data();
  so.pwszOrg = str->text.data();
  String* s = str.release();
  if (!Register(s, HandleKind::kEngineObject, &s->so)) return nullptr;
  return &s->so;
}

BOOL OrqEngDeleteString(STROBJ* pstro) {
  String* s = KeyAs<String>(pstro);
  if (!s) return FALSE;
  Destroy(s);
  return TRUE;
}

// Rewinds to the first glyph, so the string can be enumerated again.
void STROBJ_vEnumStart(STROBJ* pstro) {
  if (String* s = KeyAs<String>(pstro)) s->next = 0;
}

// TRUE means that more glyphs remain, so the last batch arrives together with FALSE and the caller
// must use it before stopping. Five glyphs in batches of two give 2 TRUE, 2 TRUE, 1 FALSE.
BOOL STROBJ_bEnum(STROBJ* pstro, ULONG* pc, GLYPHPOS** ppgpos) {
  String* s = KeyAs<String>(pstro);
  if (!s || !pc || !ppgpos) {
    if (pc) *pc = 0;
    if (s) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // `next` never passes the size, so the subtraction cannot wrap. Past the end this gives a count
  // of 0 and a null pointer.
  size_t n = std::min(s->batch, s->glyphs.size() - s->next);
  *pc = static_cast<ULONG>(n);
  *ppgpos = n ? s->glyphs.data() + s->next : nullptr;
  s->next += n;
  return s->next < s->glyphs.size() ? TRUE : FALSE;
}

DWORD STROBJ_dwGetCodePage(STROBJ* pstro) {
  String* s = KeyAs<String>(pstro);
  // Zero means that the pointer is not a registered string.
  return s ? s->code_page : 0;
}

}  // extern "C"

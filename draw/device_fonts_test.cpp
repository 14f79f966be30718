// Device fonts: the font-metric resources of the 80 resident fonts, the
// metrics the engine is given from them, the engine's font queries and the
// metric helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_font_test_support.h"
#include "device_fonts_internal.h"
#include "draw/gfx_drawing.h"
#include "font_download_internal.h"
#include "platform/kernel.h"
#include "platform/resource.h"

namespace {

using draw_test::DeviceFontDevice;
using draw_test::DeviceFontObject;

// Checks the 80 resident fonts at three levels: the raw resource bytes, the records and IFIMETRICS
// blocks built from them, and the answers the driver gives to the engine's font queries. The table
// kFonts holds the expected facts, and the resource and metrics tests walk it row by row. FindPfm
// reads a resource straight from the module, so its bytes can be compared with what the driver
// reports. DeviceFontDevice supplies the device record with its fonts, and DeviceFontObject poses
// as the engine's font object for one font at a pixel size. Two further tests pin the length,
// rounding and point-size helpers.
WORD W16(const BYTE* p) {
  return static_cast<WORD>(p[0] | p[1] << 8);
}
// Each byte is widened to DWORD before its shift, since a top byte of 0x80 or more shifted by 24
// would not fit an int. Bytes 31 03 00 00 give 817.
DWORD W32(const BYTE* p) {
  return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
}

// Points into the module's own resource data, so there is nothing to free. Null data with size 0
// means the resource was not found.
struct Resource {
  const BYTE* data = nullptr;
  DWORD size = 0;
};

// The module is looked up by the address of GetFont, so the resources come from wherever the
// driver code is linked. The literals 258 and 1033 repeat kPfmResourceType and kPfmLanguage and
// must change with them.
Resource FindPfm(DWORD n) {
  const HMODULE module = OrqModuleFromAddress(reinterpret_cast<const void*>(&GetFont));
  HRSRC r = FindResourceExW(module, MAKEINTRESOURCEW(258), MAKEINTRESOURCEW(n), 1033);
  if (!r) return {};
  return {static_cast<const BYTE*>(LockResource(LoadResource(module, r))), SizeofResource(module, r)};
}

// The offset counts bytes, hence the BYTE cast before the addition. The copy stops at the first
// NUL, so on a family-name list it gives the first name alone.
std::u16string NameAt(const IFIMETRICS* ifi, PTRDIFF offset) {
  return reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
}

// The resident fonts as the printer's font list gives them: PFM face,
// weight, italic flag, pitch and family byte.
struct Row {
  // Serves as both the resource id and the 1-based device-font number.
  DWORD n;
  const char* face;
  WORD weight;
  BYTE italic;
  // The high half is the Windows family (0x10 Roman, 0x20 Swiss, 0x30 modern, 0x40 script). A low
  // half of 0 means fixed pitch, so 0x30 is a fixed modern face and 0x11 a proportional Roman one.
  BYTE pitch;
};
// Rows run in font-number order. The number ranges in Kerned and in the resource test refer to
// these same numbers, so renumbering a font means changing them too.
constexpr Row kFonts[] = {
    {1, "CG Times", 400, 0, 0x11},
    {2, "CG Times", 400, 1, 0x11},
    {3, "CG Times", 700, 0, 0x11},
    {4, "CG Times", 700, 1, 0x11},
    {5, "Univers", 400, 0, 0x21},
    {6, "Univers", 400, 1, 0x21},
    {7, "Univers", 700, 0, 0x21},
    {8, "Univers", 700, 1, 0x21},
    {9, "Courier", 400, 0, 0x30},
    {10, "Courier", 400, 1, 0x30},
    {11, "Courier", 700, 0, 0x30},
    {12, "Courier", 700, 1, 0x30},
    {13, "Univers Condensed", 400, 0, 0x21},
    {14, "Univers Condensed", 400, 1, 0x21},
    {15, "Univers Condensed", 700, 0, 0x21},
    {16, "Univers Condensed", 700, 1, 0x21},
    {17, "Antique Olive", 400, 0, 0x21},
    {18, "Antique Olive", 400, 1, 0x21},
    {19, "Antique Olive", 700, 0, 0x21},
    {20, "Albertus Medium", 400, 0, 0x21},
    {21, "Albertus Extra Bold", 700, 0, 0x21},
    {22, "Clarendon Condensed", 700, 0, 0x11},
    {23, "Coronet", 400, 1, 0x41},
    {24, "Garamond", 400, 0, 0x11},
    {25, "Garamond", 400, 1, 0x11},
    {26, "Garamond", 700, 0, 0x11},
    {27, "Garamond", 700, 1, 0x11},
    {28, "Letter Gothic", 400, 0, 0x30},
    {29, "Letter Gothic", 400, 1, 0x30},
    {30, "Letter Gothic", 700, 0, 0x30},
    {31, "Marigold", 400, 0, 0x41},
    {32, "CG Omega", 400, 0, 0x21},
    {33, "CG Omega", 400, 1, 0x21},
    {34, "CG Omega", 700, 0, 0x21},
    {35, "CG Omega", 700, 1, 0x21},
    {36, "Arial", 400, 0, 0x21},
    {37, "Arial", 400, 1, 0x21},
    {38, "Arial", 700, 0, 0x21},
    {39, "Arial", 700, 1, 0x21},
    {40, "Symbol", 400, 0, 0x11},
    {41, "Times New Roman", 400, 0, 0x11},
    {42, "Times New Roman", 400, 1, 0x11},
    {43, "Times New Roman", 700, 0, 0x11},
    {44, "Times New Roman", 700, 1, 0x11},
    {45, "Wingdings", 400, 0, 0x21},
    {46, "Helvetica", 400, 0, 0x21},
    {47, "Helvetica", 400, 1, 0x21},
    {48, "Helvetica", 700, 0, 0x21},
    {49, "Helvetica", 700, 1, 0x21},
    {50, "Helvetica Narrow", 400, 0, 0x21},
    {51, "Helvetica Narrow", 400, 1, 0x21},
    {52, "Helvetica Narrow", 700, 0, 0x21},
    {53, "Helvetica Narrow", 700, 1, 0x21},
    {54, "Palatino", 400, 0, 0x11},
    {55, "Palatino", 400, 1, 0x11},
    {56, "Palatino", 700, 0, 0x11},
    {57, "Palatino", 700, 1, 0x11},
    {58, "ITC Avant Garde Gothic", 400, 0, 0x21},
    {59, "ITC Avant Garde Gothic", 400, 1, 0x21},
    {60, "ITC Avant Garde Gothic Demi", 600, 0, 0x21},
    {61, "ITC Avant Garde Gothic Demi", 600, 1, 0x21},
    {62, "ITC Bookman Light", 300, 0, 0x11},
    {63, "ITC Bookman Light", 300, 1, 0x11},
    {64, "ITC Bookman Demi", 600, 0, 0x11},
    {65, "ITC Bookman Demi", 600, 1, 0x11},
    {66, "New Century Schoolbook", 400, 0, 0x11},
    {67, "New Century Schoolbook", 400, 1, 0x11},
    {68, "New Century Schoolbook", 700, 0, 0x11},
    {69, "New Century Schoolbook", 700, 1, 0x11},
    {70, "Times", 400, 0, 0x11},
    {71, "Times", 400, 1, 0x11},
    {72, "Times", 700, 0, 0x11},
    {73, "Times", 700, 1, 0x11},
    {74, "ITC Zapf Chancery", 400, 1, 0x41},
    {75, "SymbolPS", 400, 0, 0x11},
    {76, "ITC Zapf Dingbats", 400, 0, 0x11},
    {77, "CourierPS", 400, 0, 0x30},
    {78, "CourierPS", 400, 1, 0x30},
    {79, "CourierPS", 700, 0, 0x30},
    {80, "CourierPS", 700, 1, 0x30},
};
static_assert(sizeof kFonts / sizeof kFonts[0] == 80);

// The fonts that may carry kerning pairs. The check runs one way: a font outside these ranges must
// have none, but one inside them is not required to have any.
bool Kerned(DWORD n) {
  return (n >= 1 && n <= 8) || (n >= 13 && n <= 21) || (n >= 24 && n <= 27) || (n >= 32 && n <= 35);
}

TEST(DeviceFonts, EveryResourceHasTheLayoutAndFactsOfItsFont) {
  for (const Row& f : kFonts) {
    SCOPED_TRACE("font " + std::to_string(f.n));
    const Resource r = FindPfm(f.n);
    // Ends the whole test on a missing resource, because the reads below would go through a null
    // pointer.
    ASSERT_NE(r.data, nullptr);
    const BYTE* p = r.data;
    // Splits the table into fonts 1-45 with 77-80, and fonts 46-76. Besides dfType, the two groups
    // differ in the spelling of the device name and in the underline offset.
    const bool type128 = f.n <= 45 || f.n >= 77;
    EXPECT_EQ(W16(p), 0x0100);
    EXPECT_EQ(W32(p + 2), r.size);
    EXPECT_EQ(W16(p + 66), type128 ? 128 : 1);  // dfType
    EXPECT_EQ(W16(p + 83), f.weight);           // dfWeight
    EXPECT_EQ(p[80], f.italic);                 // dfItalic
    EXPECT_EQ(p[90], f.pitch);                  // dfPitchAndFamily
    // Symbol, Wingdings, SymbolPS and ITC Zapf Dingbats; 2 is the Windows symbol character set.
    const bool symbol = f.n == 40 || f.n == 45 || f.n == 75 || f.n == 76;
    EXPECT_EQ(p[85], symbol ? 2 : 0);  // dfCharSet
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 661)), f.face);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 711)), type128 ? "PCL / HP LaserJet" : "PCL / HP Laserjet");
    EXPECT_EQ(W16(p + 743), 52);                                              // etmSize
    EXPECT_EQ(W16(p + 743 + 12), 2048);                                       // etmMasterUnits
    // The field is signed: -460 is stored as 0xFE34, which would read as 65076 without the cast.
    EXPECT_EQ(static_cast<SHORT>(W16(p + 743 + 32)), type128 ? -460 : -204);  // etmUnderlineOffset
    // Word 24 of the extended metrics, the same field as kEtmKernPairs.
    const WORD pairs = W16(p + 743 + 48);
    // The pairs start right after the 817 fixed bytes and take 4 bytes each, so 100 pairs would
    // make a resource of 1217 bytes. Without pairs the offset is 0 and the resource ends at 817.
    EXPECT_EQ(W32(p + 631 + 14), pairs ? 817u : 0u);  // dfPairKernTable
    EXPECT_EQ(r.size, 817u + 4u * pairs);
    if (!Kerned(f.n)) {
      EXPECT_EQ(pairs, 0);
    }
    if ((f.pitch & 0x0F) == 0) {
      // The width of code c is the word at 117 + 2 × c. In a fixed-pitch font each code from 33 up
      // must match the space; codes below 32 are not compared.
      for (int c = 33; c < 256; ++c) ASSERT_EQ(W16(p + 117 + 2 * c), W16(p + 117 + 2 * 32)) << c;
    }
  }
  EXPECT_EQ(FindPfm(81).data, nullptr);
}

// Advance widths of the metric-compatible open fonts the resources are
// built from (their metrics in 1/1000 em, scaled to 2048 units).
TEST(DeviceFonts, WidthsAreThoseOfTheMetricCompatibleFonts) {
  DeviceFontDevice d;
  ASSERT_TRUE(d.AllLoaded());
  // The expected widths are the thousandths scaled and rounded: 667 × 2048 / 1000 is 1366, and 222
  // gives 454.7, so 455.
  const struct {
    DWORD n;
    BYTE code;
    WORD width;
  } cases[] = {
      {46, 'A', 1366},  // Helvetica A: 667
      {50, 'A', 1120},  // Helvetica Narrow A: 547
      {70, 'a', 909},   // Times a: 444
      {9, 'i', 1229},   // Courier: 600 every code
      {77, 'm', 1229},  // CourierPS
      {36, 'A', 1366},  // Arial A (2048-unit font)
      {41, 'a', 909},   // Times New Roman a
      {28, 'W', 1024},  // Letter Gothic: twelve pitch at twelve points
      {46, 0x92, 455},  // Helvetica quoteright at Windows-1252 0x92: 222
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("font " + std::to_string(c.n) + " code " + std::to_string(c.code));
    EXPECT_EQ(PfmWidth(d.Font(c.n), c.code), c.width);
    // An em of 2048 pixels makes a font unit one pixel: 28.4 widths are
    // the font's units times 16.
    DeviceFontObject fo(d, c.n, 2048);
    // The glyph handle of a device font is the character code itself.
    HGLYPH hg = c.code;
    USHORT w = 0;
    ASSERT_TRUE(PDLQueryAdvanceWidths(nullptr, fo.get(), QAW_GETWIDTHS, &hg, &w, 1, d.pdev()));
    // In 28.4 fixed point 1366 pixels is 21856, which still fits the USHORT result.
    EXPECT_EQ(w, c.width * 16);
  }
}

TEST(DeviceFonts, MetricsOfEveryFontFollowItsResource) {
  DeviceFontDevice d;
  ASSERT_TRUE(d.AllLoaded());
  for (const Row& f : kFonts) {
    SCOPED_TRACE("font " + std::to_string(f.n));
    const IFIMETRICS* ifi = d.Font(f.n)->pIfi;
    const bool fixed = (f.pitch & 0x0F) == 0;
    EXPECT_EQ(ifi->cjThis % 4, 0u);
    EXPECT_EQ(ifi->dpwszFamilyName, 184);
    // Only the lengths are compared, as one name is UTF-16 and the other is bytes.
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFamilyName).size(), std::strlen(f.face));  // the list starts with the PFM face
    EXPECT_EQ(ifi->usWinWeight, f.weight);
    // The family half is kept and the pitch half recoded from the PFM's 0 or 1 to the engine's 1
    // (fixed) or 2 (variable): 0x30 becomes 0x31 and 0x11 becomes 0x12.
    EXPECT_EQ(ifi->jWinPitchAndFamily, (f.pitch & 0xF0) | (fixed ? 1 : 2));
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    // Weight 300 sets neither the regular nor the bold bit, as in fonts 62 and 63, while 600
    // already counts as bold.
    USHORT sel = f.italic ? FM_SEL_ITALIC : 0;
    if (f.weight == 400) sel |= FM_SEL_REGULAR;
    if (f.weight > 400) sel |= FM_SEL_BOLD;
    EXPECT_EQ(ifi->fsSelection, sel);
    EXPECT_EQ((ifi->flInfo & (FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH)) != 0, fixed);
    // PANOSE proportion 9 is monospaced, and serif style 11 below is a normal sans serif; 0 leaves
    // the property open.
    EXPECT_EQ(ifi->panose.bProportion, fixed ? 9 : 0);
    EXPECT_EQ(ifi->panose.bSerifStyle, (f.pitch & 0xF0) == 0x20 ? 11 : 0);
    EXPECT_GT(ifi->fwdWinAscender, 0);
    EXPECT_LT(ifi->fwdWinDescender, 0);
    EXPECT_EQ(ifi->rclFontBox.right, ifi->fwdMaxCharInc);
    EXPECT_GE(ifi->fwdMaxCharInc, ifi->fwdAveCharWidth);
    EXPECT_EQ(NameAt(ifi, ifi->dpwszFaceName), NameAt(ifi, ifi->dpwszUniqueName));
  }
  // The families a face is known by: font 1 has its five aliases after the
  // key, the list ending in three NULs; Helvetica Narrow has only itself.
  const IFIMETRICS* times = d.Font(1)->pIfi;
  const auto* list = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(times) + 184);
  std::vector<std::u16string> names;
  // Stops at the empty string that ends the list. Each step skips a name and its NUL, so `list` is
  // left on the second of the three closing NULs.
  while (*list) {
    names.emplace_back(list);
    list += names.back().size() + 1;
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"CG Times", u"CG Times (WN)", u"CG Times (W1)", u"CG Times (US)",
                                                u"CG Times (R8)", u"CG Times (E1)"}));
  EXPECT_EQ(list[1], 0);
  // The face name begins right behind the third NUL, two characters past where the walk stopped.
  EXPECT_EQ(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(times) + times->dpwszFaceName) - list, 2);
  EXPECT_NE(times->flInfo & FM_INFO_FAMILY_EQUIV, 0u);
  const IFIMETRICS* narrow = d.Font(50)->pIfi;
  EXPECT_EQ(NameAt(narrow, 184), u"Helvetica Narrow");
  // Sixteen letters and a single NUL make 17 characters of two bytes: a list of one name has no
  // extra terminators.
  EXPECT_EQ(narrow->dpwszFaceName, 184 + 17 * 2);
  EXPECT_EQ(narrow->flInfo & FM_INFO_FAMILY_EQUIV, 0u);
  // Names and weights the engine is told.
  EXPECT_EQ(NameAt(d.Font(21)->pIfi, d.Font(21)->pIfi->dpwszStyleName), u"Regular");
  EXPECT_EQ(d.Font(62)->pIfi->panose.bWeight, 3);
  EXPECT_EQ(NameAt(d.Font(74)->pIfi, d.Font(74)->pIfi->dpwszFaceName), u"ITC Zapf Chancery Medium Italic");
}

TEST(DeviceFonts, GlyphAndExtentQueries) {
  DeviceFontDevice d;
  ASSERT_TRUE(d.AllLoaded());
  DeviceFontObject helv(d, 46, 100);  // 12 points at 600 dpi
  DeviceFontObject courier(d, 9, 100);

  // No glyph data: nothing to fill.
  EXPECT_EQ(PDLQueryFontData(nullptr, helv.get(), QFD_GLYPHANDBITMAP, 'A', nullptr, nullptr, 0, d.pdev()), 0);
  GLYPHDATA gd{};
  EXPECT_EQ(PDLQueryFontData(nullptr, helv.get(), QFD_GLYPHANDBITMAP, 'A', &gd, nullptr, 0, d.pdev()), 0);
  // 1366 units of a 2048-unit em of 100 pixels: 66.7 pixels, to whole ones.
  EXPECT_EQ(gd.fxD, 67 * 16);
  EXPECT_EQ(gd.ptqD.x.HighPart, 67 * 16);
  EXPECT_EQ(gd.ptqD.y.HighPart, 0);
  EXPECT_EQ(gd.hg, HGLYPH{'A'});
  // Ink extents are measured upwards from the baseline, unlike the underline position checked
  // below, which follows device y.
  EXPECT_GT(gd.fxInkTop, 0);
  EXPECT_LT(gd.fxInkBottom, 0);
  // Handles 0 to 255 are valid, so 256 is the first one refused.
  EXPECT_EQ(PDLQueryFontData(nullptr, helv.get(), QFD_GLYPHANDBITMAP, 256, &gd, nullptr, 0, d.pdev()), FD_ERROR);

  // Extents: the size without a buffer, a short buffer refused untouched.
  EXPECT_EQ(PDLQueryFontData(nullptr, helv.get(), QFD_MAXEXTENTS, 0, nullptr, nullptr, 0, d.pdev()), 124);
  std::vector<BYTE> small(100, 0xAA);
  // 100 bytes is less than the 124 needed; the 0xAA fill shows that a refused call writes nothing.
  EXPECT_EQ(PDLQueryFontData(nullptr, helv.get(), QFD_MAXEXTENTS, 0, nullptr, small.data(), 100, d.pdev()), FD_ERROR);
  EXPECT_EQ(small, std::vector<BYTE>(100, 0xAA));
  FD_DEVICEMETRICS m{};
  EXPECT_EQ(PDLQueryFontData(nullptr, helv.get(), QFD_MAXEXTENTS, 0, &gd, &m, sizeof m, d.pdev()), 124);
  EXPECT_FLOAT_EQ(m.pteBase.x, 1);
  EXPECT_FLOAT_EQ(m.pteBase.y, 0);
  EXPECT_FLOAT_EQ(m.pteSide.x, 0);
  // The side vector points up the page, which is negative because device y grows downwards.
  EXPECT_FLOAT_EQ(m.pteSide.y, -1);
  EXPECT_EQ(m.lD, 0);
  EXPECT_GT(m.ptlUnderline1.y, 0);  // below the baseline, device y down
  FD_DEVICEMETRICS cm{};
  EXPECT_EQ(PDLQueryFontData(nullptr, courier.get(), QFD_MAXEXTENTS, 0, &gd, &cm, sizeof cm, d.pdev()), 124);
  // lD carries the common advance of a fixed-pitch font, and is 0 for the proportional Helvetica
  // above.
  EXPECT_EQ(cm.lD, 60);  // 1229 of 2048 of 100 pixels
  EXPECT_EQ(cm.lNonLinearExtLeading, 0);

  // A font object of no device font.
  SetLastError(0);
  // Lowering the count to 45 puts font 46 just out of range without touching its record. The full
  // count is restored below for the queries that follow.
  d.pdev()->cROMFonts = 45;
  EXPECT_EQ(PDLQueryFontData(nullptr, helv.get(), QFD_GLYPHANDBITMAP, 'A', &gd, nullptr, 0, d.pdev()), FD_ERROR);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  d.pdev()->cROMFonts = 80;

  // Font and tree queries.
  ULONG_PTR id = 7;
  EXPECT_EQ(PDLQueryFont(nullptr, 0, 1, &id, d.pdev()), d.Font(1)->pIfi);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(PDLQueryFont(nullptr, 0, 81, &id, d.pdev()), nullptr);
  // The glyph set has to be built before it is queried, and `set` must not be used after
  // FreePCLGlyphSet.
  ASSERT_TRUE(ComputePCLGlyphSet());
  auto* set = static_cast<FD_GLYPHSET*>(PDLQueryFontTree(nullptr, 0, 1, QFT_GLYPHSET, &id, d.pdev()));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->cGlyphsSupported, 256u);
  // Kerning is not reported this way even for font 1, which Kerned lists among the fonts that may
  // have pairs.
  EXPECT_EQ(PDLQueryFontTree(nullptr, 0, 1, QFT_KERNPAIRS, &id, d.pdev()), nullptr);
  EXPECT_EQ(PDLQueryFontTree(nullptr, 0, 0, QFT_GLYPHSET, &id, d.pdev()), nullptr);
  FreePCLGlyphSet();
}

TEST(DeviceFonts, ExtendedMetricsEscapeKeepsToTheCallersBuffers) {
  DeviceFontDevice d;
  ASSERT_TRUE(d.AllLoaded());
  DeviceFontObject fo(d, 5, 100);
  // Escapes 8 (QUERYESCSUPPORT itself) and 256 are supported and 17 is not. The escape number is a
  // DWORD, so an input of 2 bytes is refused even for 256.
  const struct {
    DWORD escape;
    ULONG in_bytes;
    ULONG answer;
  } queries[] = {{8, 4, TRUE}, {256, 4, TRUE}, {17, 4, FALSE}, {256, 2, FALSE}};
  for (const auto& q : queries) {
    EXPECT_EQ(PDLFontManagement(nullptr, fo.get(), QUERYESCSUPPORT, q.in_bytes, const_cast<DWORD*>(&q.escape), 0,
                                nullptr, d.pdev()),
              q.answer)
        << q.escape;
  }
  // Eight bytes longer than the answer, so that byte 52 reveals a write past the size the caller
  // gave.
  std::vector<BYTE> out(60, 0xEE);
  EXPECT_TRUE(PDLFontManagement(nullptr, fo.get(), GETEXTENDEDTEXTMETRICS, 0, nullptr, 52, out.data(), d.pdev()));
  const Resource r = FindPfm(5);
  // The answer is the resource's extended-metric block unchanged, in font units and not scaled to
  // the font object's size.
  EXPECT_EQ(std::memcmp(out.data(), r.data + 743, 52), 0);
  EXPECT_EQ(out[52], 0xEE);
  std::vector<BYTE> short_out(40, 0xEE);
  EXPECT_FALSE(
      PDLFontManagement(nullptr, fo.get(), GETEXTENDEDTEXTMETRICS, 0, nullptr, 40, short_out.data(), d.pdev()));
  EXPECT_EQ(short_out, std::vector<BYTE>(40, 0xEE));
  // Without a device record no font is valid.
  EXPECT_FALSE(PDLFontManagement(nullptr, fo.get(), GETEXTENDEDTEXTMETRICS, 0, nullptr, 60, out.data(), nullptr));
}

// iHipot ignores signs and rounds any fraction up: (1, 1) is 1.41 and gives 2, while an exact root
// such as 5 stays. RndToQtrPt goes to the nearest multiple of 25, so 1212 falls to 1200 and 1213
// rises to 1225; the negative value comes back unchanged.
TEST(DeviceFonts, MetricHelpers) {
  const struct {
    LONG a, b, length;
  } hipot[] = {
      {3, 4, 5},
      {1, 1, 2},
      {0, -7, 7},
      {-9, 0, 9},
      {5, 12, 13},
      {100000, 100000, 141422},  // squares beyond 32 bits
      {-800000, 600000, 1000000},
  };
  for (const auto& h : hipot) EXPECT_EQ(iHipot(h.a, h.b), h.length) << h.a << "," << h.b;
  const struct {
    LONG in, out;
  } quarter[] = {{1213, 1225}, {1288, 1300}, {1162, 1150}, {1200, 1200},  {1212, 1200},
                 {1237, 1225}, {1238, 1250}, {1287, 1275}, {-1213, -1213}};
  for (const auto& q : quarter) EXPECT_EQ(RndToQtrPt(q.in), q.out) << q.in;
}

// Sizes are in 1/7200 inch: 100 pixels at 600 dpi is a sixth of an inch, or 1200. GetPointSize
// also rewrites the anisotropy flag and em width in the device record, so they are read straight
// after the call they belong to.
TEST(DeviceFonts, PointSizeAndAnisotropy) {
  DeviceFontDevice d;
  ASSERT_TRUE(d.AllLoaded());
  LONG em = 0;
  DeviceFontObject twelve(d, 46, 100);  // 100 pixels at 600 dpi: 12 points
  EXPECT_EQ(GetPointSize(d.pdev(), twelve.get(), &em), 1200);
  EXPECT_EQ(em, 1200);
  EXPECT_EQ(FontSelect(d.pdev())->lAnisotropic, 0);
  DeviceFontObject odd(d, 46, 101);  // 12.12 points: 12 to the quarter point
  EXPECT_EQ(GetPointSize(d.pdev(), odd.get(), &em), 1200);
  EXPECT_EQ(em, 1212);
  // Half the normal em width: 50 pixels is 600 units against a height of 1200, which sets the
  // anisotropy flag.
  DeviceFontObject narrow(d, 46, 100, 0, 50);
  EXPECT_EQ(GetPointSize(d.pdev(), narrow.get(), &em), 1200);
  EXPECT_EQ(FontSelect(d.pdev())->lAnisotropic, 1);
  EXPECT_EQ(FontSelect(d.pdev())->lEmWidth, 600);
  EXPECT_EQ(GetPointSize(d.pdev(), nullptr, &em), -1);
}

TEST(DeviceFonts, AConfiguredCountBeyondTheResourcesFailsAtTheFirstMissingFont) {
  DeviceFontDevice d(0);
  // With the count at 81, number 81 passes as in range and fails only because it has no resource;
  // number 0 is refused as an invalid parameter.
  d.pdev()->cROMFonts = 81;
  void* last = GetFont(d.pdev(), 80);
  EXPECT_NE(last, nullptr);
  // The caller owns the record GetFont returns and releases it with FreeDeviceFont.
  FreeDeviceFont(last);
  EXPECT_EQ(GetFont(d.pdev(), 81), nullptr);
  SetLastError(0);
  EXPECT_EQ(GetFont(d.pdev(), 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  d.pdev()->cROMFonts = 0;
}

}  // namespace

/*
 * Runs the engine's font services over real DejaVu files copied into a temporary fonts folder, and
 * over one device font described by a metrics record. A test builds a font object from a request,
 * derives a glyph handle or string object from it where needed, and compares the results with
 * numbers worked out from the font tables. Expected values move between three units: font units,
 * whole pixels and 28.4 fixed point, where 16 is one pixel. Font objects, strings and glyph sets
 * are each released by their own call, and a string is deleted before the font it was laid out
 * with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;

// Metrics below are read from the DejaVu files' own tables (2048 units to
// the em): 'H' advance 1540, ink x 201..1339, y 0..1493; 'A' advance 1401.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Gives each test its own copies of the three faces, so a test can add, remove or swap files in
// the folder without touching the installed ones.
class EngineFonts : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    // The fonts directory is mapped to a host path because std::filesystem works on that path,
    // while the engine is given bare file names.
    fonts_ = OrqMapPath(OrqFontsDirectory().c_str());
    fs::create_directories(fonts_);
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"}) {
      // A skip raised in SetUp also keeps the test body from running, so no test meets a
      // half-filled folder.
      if (!fs::exists(std::string(kDejaVu) + f)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
      fs::copy_file(std::string(kDejaVu) + f, fonts_ + "/" + f);
    }
  }

  // Answers a new font object that the caller must delete, or null when the file cannot be loaded.
  // The escapement is in tenths of a degree, so 900 is a quarter turn. The fixed 600 by 600
  // resolution comes back as ptlAspect in the metrics.
  FONTOBJ* Font(const char16_t* file, LONG em, LONG escapement = 0, FLONG sim = 0) {
    OrqEngFontRequest req{};
    req.file = file;
    req.em_height_px = em;
    req.escapement = escapement;
    req.simulations = sim;
    req.resolution = SIZE{600, 600};
    return OrqEngCreateFont(&req);
  }

  // Host path of the fonts folder; tests also use it to read the files directly and compare them
  // with what the engine reports.
  std::string fonts_;
};

// The offset counts bytes from the start of the record, so it is added to a BYTE pointer before
// the cast. The name is read up to its terminating zero.
std::u16string Name(const IFIMETRICS* ifi, PTRDIFF offset) {
  return std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset));
}

// Gets the handle by laying out a string of one character. The count of 1 is needed because `c` is
// a lone character with no terminator, and the handle is copied out before the string that holds
// it is deleted.
HGLYPH GlyphOf(FONTOBJ* pfo, char16_t c) {
  OrqEngStringRequest req{};
  req.font = pfo;
  req.text = &c;
  req.count = 1;
  req.code_page = 0xFFFFFFFF;
  STROBJ* s = OrqEngCreateString(&req);
  HGLYPH hg = s->pgp[0].hg;
  OrqEngDeleteString(s);
  return hg;
}

TEST_F(EngineFonts, MetricsOfTrueTypeFaces) {
  struct Case {
    const char16_t* file;
    std::u16string family, face, style;
    USHORT weight, selection;
    BYTE pitch_family;
    FWORD avg;
    bool fixed;
  } cases[] = {
      {u"DejaVuSans.ttf", u"DejaVu Sans", u"DejaVu Sans", u"Book", 400, FM_SEL_REGULAR, 0x22, 1038, false},
      {u"DejaVuSans-Bold.ttf", u"DejaVu Sans", u"DejaVu Sans Bold", u"Bold", 700, FM_SEL_BOLD, 0x22, 1173, false},
      {u"DejaVuSansMono.ttf", u"DejaVu Sans Mono", u"DejaVu Sans Mono", u"Book", 400, FM_SEL_REGULAR, 0x31, 1233,
       true},
  };
  for (const Case& c : cases) {
    FONTOBJ* pfo = Font(c.file, 100);
    ASSERT_NE(pfo, nullptr);
    // Only the low three bits are compared, so other bits in flFontType do not affect the check.
    EXPECT_EQ(pfo->flFontType & 7, FO_TYPE_TRUETYPE);
    EXPECT_EQ(pfo->iFace, 1u);
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    ASSERT_NE(ifi, nullptr);
    EXPECT_EQ(ifi->cjThis % 4, 0u);
    EXPECT_EQ(ifi->dpwszFamilyName, 184);
    EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), c.family);
    EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), c.face);
    EXPECT_EQ(Name(ifi, ifi->dpwszStyleName), c.style);
    // The offset must leave room for at least one 2-byte character, the terminator, inside the
    // record.
    EXPECT_LE(static_cast<ULONG>(ifi->dpwszUniqueName), ifi->cjThis - 2);
    EXPECT_EQ(ifi->usWinWeight, c.weight);
    EXPECT_EQ(ifi->fsSelection, c.selection);
    EXPECT_EQ(ifi->jWinPitchAndFamily, c.pitch_family);
    EXPECT_EQ(ifi->jWinCharSet, 0);
    // These metrics stay in font units whatever size was asked for: the font is 100 pixels high
    // here, yet the em reads 2048.
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    EXPECT_EQ(ifi->fwdWinAscender, 1901);
    EXPECT_EQ(ifi->fwdWinDescender, 483);
    EXPECT_EQ(ifi->fwdAveCharWidth, c.avg);
    EXPECT_EQ(ifi->fwdCapHeight, 1493);
    EXPECT_EQ(ifi->fwdXHeight, 1120);
    EXPECT_EQ(ifi->ptlAspect.x, 600);
    EXPECT_EQ(!!(ifi->flInfo & FM_INFO_CONSTANT_WIDTH), c.fixed);
    EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);
    OrqEngDeleteFont(pfo);
  }
}

// The two sizes differ by a factor of two, so values that scale can be checked against each other
// and identifiers can be told apart as per face or per font object.
TEST_F(EngineFonts, TransformIdsAndFileView) {
  FONTOBJ* small = Font(u"DejaVuSans.ttf", 128);
  FONTOBJ* large = Font(u"DejaVuSans.ttf", 256);
  ASSERT_TRUE(small && large);
  EXPECT_EQ(small->iTTUniq, large->iTTUniq);  // one face, two sizes
  EXPECT_NE(small->iUniq, large->iUniq);
  // The smaller maximum width is half the larger one, rounded up: 5 would give 5 / 2 + 1 = 3, and
  // 4 would give 2.
  EXPECT_EQ(small->cxMax, large->cxMax / 2 + (large->cxMax & 1));

  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(large);
  XFORML m{};
  EXPECT_EQ(XFORMOBJ_iGetXform(pxo, &m), GX_SCALE);
  // 256 pixels over 2048 units to the em is 0.125 pixel per unit.
  EXPECT_FLOAT_EQ(m.eM11, 0.125f);
  EXPECT_FLOAT_EQ(m.eM22, 0.125f);
  LONG em[2] = {2048, 0};
  // Source and destination are the same array, so the call has to work in place. The point (2048,
  // 0) becomes 2048 * 0.125 = 256.
  ASSERT_TRUE(XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, em, em));
  EXPECT_EQ(em[0], 256);
  EXPECT_FALSE(OrqEngDeleteXform(pxo));  // the font's own

  ULONG size = 0;
  auto* view = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(large, &size));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(size, fs::file_size(fonts_ + "/DejaVuSans.ttf"));
  // The view starts at the first byte of the file: these four are the version number 1.0 that
  // opens a TrueType file.
  EXPECT_EQ(std::vector<BYTE>(view, view + 4), (std::vector<BYTE>{0, 1, 0, 0}));

  OrqEngDeleteFont(small);
  OrqEngDeleteFont(large);

  // Turned a quarter: the baseline runs up the page.
  FONTOBJ* turned = Font(u"DejaVuSans.ttf", 2048, 900);
  // At an em of 2048 the scale is 1, so only the rotation shows. Device y grows downwards, so 1000
  // units along a baseline turned upwards end at y = -1000.
  LONG x1000[2] = {1000, 0};
  XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(turned), XF_LTOL, 1, x1000, x1000);
  EXPECT_EQ(x1000[0], 0);
  EXPECT_EQ(x1000[1], -1000);
  OrqEngDeleteFont(turned);

  OrqEngFontRequest missing{};
  missing.file = u"NoSuchFont.ttf";
  missing.em_height_px = 10;
  EXPECT_EQ(OrqEngCreateFont(&missing), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Font objects and the GDI font services read faces through one loader: a
// font file replaced in the fonts folder is read again for new font
// objects, while the view an earlier font object handed out stays valid.
TEST_F(EngineFonts, ReplacedFontFilesAreReadAgain) {
  // The first request fails because the file does not exist yet. That failure must not be
  // remembered, as the same name has to load once the file is there.
  FONTOBJ* before = Font(u"Swap.ttf", 64);
  EXPECT_EQ(before, nullptr);
  fs::copy_file(fonts_ + "/DejaVuSansMono.ttf", fonts_ + "/Swap.ttf");
  before = Font(u"Swap.ttf", 64);
  ASSERT_NE(before, nullptr);
  ULONG oldSize = 0;
  auto* oldView = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(before, &oldSize));
  ASSERT_NE(oldView, nullptr);
  // The bytes are copied while the first file is still in place, so the old view can be compared
  // with them after the swap.
  const std::vector<BYTE> oldBytes(oldView, oldView + oldSize);

  // copy_file without an overwrite option fails when the target exists, so the old file is removed
  // first.
  fs::remove(fonts_ + "/Swap.ttf");
  fs::copy_file(fonts_ + "/DejaVuSans.ttf", fonts_ + "/Swap.ttf");
  FONTOBJ* after = Font(u"Swap.ttf", 64);
  ASSERT_NE(after, nullptr);
  ULONG newSize = 0;
  FONTOBJ_pvTrueTypeFontFile(after, &newSize);
  EXPECT_EQ(newSize, fs::file_size(fonts_ + "/DejaVuSans.ttf"));
  // The file name is the same but the contents are not, so the new object must count as another
  // face.
  EXPECT_NE(after->iTTUniq, before->iTTUniq);
  // This reads through the old pointer after the new face was loaded, so `before` has to stay
  // alive until here.
  EXPECT_EQ(std::vector<BYTE>(oldView, oldView + oldSize), oldBytes);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(FONTOBJ_pifi(after)) +
                                                             FONTOBJ_pifi(after)->dpwszFamilyName)),
            u"DejaVu Sans");
  OrqEngDeleteFont(before);
  OrqEngDeleteFont(after);
}

TEST_F(EngineFonts, AllGlyphHandlesOfAFont) {
  FONTOBJ* mono = Font(u"DejaVuSansMono.ttf", 64);
  ASSERT_NE(mono, nullptr);
  // With a null buffer the call only answers the count, which then sizes the array for the second
  // call.
  const ULONG n = FONTOBJ_cGetAllGlyphHandles(mono, nullptr);
  // The file's own maxp glyph count.
  std::ifstream in(fonts_ + "/DejaVuSansMono.ttf", std::ios::binary);
  // The count is read independently of the engine, straight from the file's bytes.
  std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), {});
  ULONG maxp = 0;
  // Bytes 4 and 5 hold the number of tables, high byte first. Directory records are 16 bytes each
  // from byte 12, so record 2 starts at 12 + 32 = 44. A record starts with the table's tag and has
  // its file offset in bytes 8 to 11.
  for (size_t i = 0; i < (size_t(f[4]) << 8 | f[5]); ++i) {
    const unsigned char* r = &f[12 + 16 * i];
    if (std::memcmp(r, "maxp", 4) == 0) {
      const size_t off = size_t(r[8]) << 24 | size_t(r[9]) << 16 | size_t(r[10]) << 8 | r[11];
      // The glyph count follows the table's 4-byte version. If no maxp table were found, the value
      // would stay 0 and the comparison below would fail.
      maxp = ULONG(f[off + 4]) << 8 | f[off + 5];
    }
  }
  EXPECT_EQ(n, maxp);
  std::vector<HGLYPH> all(n);
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(mono, all.data()), n);
  // Handles of a TrueType face are its glyph indices, running from 0 to n - 1.
  EXPECT_EQ(all.front(), 0u);
  EXPECT_EQ(all.back(), n - 1);
  OrqEngDeleteFont(mono);
  EXPECT_EQ(FONTOBJ_cGetAllGlyphHandles(nullptr, nullptr), 0u);
}

TEST_F(EngineFonts, GlyphBitsAndMetrics) {
  // One font unit is 1/8 pixel, or 16 / 8 = 2 steps of 28.4, which is why the expected values
  // below are font units times 2. The advance of 1540 gives 3080, or 192.5 pixels.
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf", 256);  // 1/8 pixel per font unit
  HGLYPH h = GlyphOf(pfo, u'H');
  GLYPHDATA* gd = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &h, reinterpret_cast<PVOID*>(&gd)), 1u);
  EXPECT_EQ(gd->hg, h);
  EXPECT_EQ(gd->fxD, 1540 * 2);  // 28.4 of 1540 / 8
  EXPECT_EQ(gd->fxA, 201 * 2);
  EXPECT_EQ(gd->fxAB, 1339 * 2);
  EXPECT_EQ(gd->fxInkTop, 1493 * 2);
  EXPECT_EQ(gd->fxInkBottom, 0);
  EXPECT_EQ(gd->ptqD.x.HighPart, 1540 * 2);
  EXPECT_EQ(gd->ptqD.y.HighPart, 0);

  GLYPHBITS* gb = gd->gdf.pgb;
  // Ink x 25.125 .. 167.375, y 0 .. 186.625 pixels: whole pixels 25..168, 0..187.
  EXPECT_EQ(gb->ptlOrigin.x, 25);
  // The origin is the bitmap's top left corner relative to the baseline, with y down, so ink that
  // rises 187 rows starts at -187. The width is 168 - 25 = 143.
  EXPECT_EQ(gb->ptlOrigin.y, -187);
  EXPECT_EQ(gb->sizlBitmap.cx, 143);
  EXPECT_EQ(gb->sizlBitmap.cy, 187);
  EXPECT_EQ(gd->rclInk.top, -187);
  // Rows are padded to whole bytes only: 143 pixels take 18 bytes.
  const LONG stride = (143 + 7) / 8;
  // The leftmost pixel is the highest bit of its byte. For x = 12 that is byte 1, shifted right by
  // 7 - 4 = 3.
  auto bit = [&](LONG x, LONG y) { return (gb->aj[y * stride + x / 8] >> (7 - x % 8)) & 1; };
  EXPECT_EQ(bit(12, 20), 1);   // inside the left stem
  EXPECT_EQ(bit(71, 20), 0);   // between the stems, above the bar
  EXPECT_EQ(bit(130, 20), 1);  // inside the right stem
  int bar = 0;
  // Column 71 lies between the stems, so only the cross bar can set bits in it.
  for (LONG y = 0; y < 187; ++y) bar += bit(71, y);
  EXPECT_GT(bar, 10);  // the cross bar

  // A blank glyph is one empty pixel; a glyph the face lacks fails.
  HGLYPH space = GlyphOf(pfo, u' ');
  ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &space, reinterpret_cast<PVOID*>(&gd)), 1u);
  EXPECT_EQ(gd->gdf.pgb->sizlBitmap.cx, 1);
  EXPECT_EQ(gd->gdf.pgb->aj[0], 0);
  EXPECT_EQ(gd->fxD, 651 * 2);
  HGLYPH beyond = 0x7FFFFFFF;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &beyond, reinterpret_cast<PVOID*>(&gd)), 0u);
  // A count of two is refused with 0, so glyph bits are fetched one glyph at a time.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 2, &h, reinterpret_cast<PVOID*>(&gd)), 0u);
  OrqEngDeleteFont(pfo);
}

// The same bold font object is measured before and after the driver version changes, so the
// version must be taken into account when the bits are fetched and not only when the font is
// created.
TEST_F(EngineFonts, SimulatedBoldWidensBitsUnlessTheDriverDoesIt) {
  FONTOBJ* plain = Font(u"DejaVuSans.ttf", 256);
  FONTOBJ* bold = Font(u"DejaVuSans.ttf", 256, 0, FO_SIM_BOLD);
  HGLYPH h = GlyphOf(plain, u'H');
  // One handle serves both fonts because they come from the same file and so share glyph indices.
  auto width = [&](FONTOBJ* pfo) {
    GLYPHDATA* gd = nullptr;
    FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &h, reinterpret_cast<PVOID*>(&gd));
    return gd->gdf.pgb->sizlBitmap.cx;
  };
  LONG normal = width(plain);
  EXPECT_GT(width(bold), normal);
  OrqSetWindowsVersion(8);  // such drivers embolden the bits themselves
  EXPECT_EQ(width(bold), normal);
  // The version is a global setting and would carry over into later tests. The check above is an
  // EXPECT, so this reset runs even when it fails.
  OrqSetWindowsVersion(0);
  OrqEngDeleteFont(plain);
  OrqEngDeleteFont(bold);
}

// H is a single outline of straight lines and O is two outlines of curves, so together they cover
// figure counting, curve records and bounds.
TEST_F(EngineFonts, OutlinesAreDevicePathsOwnedByTheFont) {
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf", 256);
  struct Case {
    char16_t c;
    int figures;
    bool curves;
    RECTFX bounds;  // 28.4, y down
  } cases[] = {
      {u'H', 1, false, {201 * 2, -1493 * 2, 1339 * 2, 0}},
      {u'O', 2, true, {115 * 2, -1520 * 2, 1497 * 2, 29 * 2}},
  };
  for (const Case& c : cases) {
    HGLYPH h = GlyphOf(pfo, c.c);
    GLYPHDATA* gd = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &h, reinterpret_cast<PVOID*>(&gd)), 1u);
    PATHOBJ* ppo = gd->gdf.ppo;
    ASSERT_NE(ppo, nullptr);
    // The loop goes on reading `ppo` below, which only works because this call leaves the path
    // alive.
    EngDeletePath(ppo);  // refused: the font owns it
    int figures = 0;
    bool curves = false;
    PATHDATA pd;
    PATHOBJ_vEnumStart(ppo);
    BOOL more;
    // PATHOBJ_bEnum answers FALSE together with the last record, so the body must handle `pd`
    // before the result is tested. A plain while loop would drop that record.
    do {
      more = PATHOBJ_bEnum(ppo, &pd);
      if (pd.flags & PD_BEGINSUBPATH) figures++;
      if (pd.flags & PD_ENDSUBPATH) {
        EXPECT_TRUE(pd.flags & PD_CLOSEFIGURE);
      }
      curves = curves || (pd.flags & PD_BEZIERS);
    } while (more);
    EXPECT_EQ(figures, c.figures) << char(c.c);
    EXPECT_EQ(curves, c.curves) << char(c.c);
    RECTFX b;
    PATHOBJ_vGetBounds(ppo, &b);
    // Control points of the curves may stand a little outside the ink.
    EXPECT_NEAR(b.xLeft, c.bounds.xLeft, c.curves ? 4 : 0) << char(c.c);
    EXPECT_NEAR(b.yTop, c.bounds.yTop, c.curves ? 4 : 0) << char(c.c);
    EXPECT_NEAR(b.xRight, c.bounds.xRight, c.curves ? 4 : 0) << char(c.c);
    EXPECT_NEAR(b.yBottom, c.bounds.yBottom, c.curves ? 4 : 0) << char(c.c);
  }
  OrqEngDeleteFont(pfo);
}

TEST_F(EngineFonts, StringsLaidOutAlongTheBaseline) {
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf", 2048);  // one pixel per font unit
  // This request is reused for all the layouts below. Only `batch` and `font` change, so the text
  // and the origin (10, 20) hold throughout.
  OrqEngStringRequest req{};
  req.font = pfo;
  req.text = u"AVH";
  req.count = 3;
  req.origin = POINTL{10, 20};
  req.code_page = 0xFFFFFFFF;
  STROBJ* s = OrqEngCreateString(&req);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->pgp, nullptr);
  EXPECT_EQ(s->cGlyphs, 3u);
  EXPECT_EQ(s->pgp[0].ptl.x, 10);
  EXPECT_EQ(s->pgp[1].ptl.x, 10 + 1401);
  // Positions are plain sums of advances from the origin: A and V are both 1401 wide, so H starts
  // at 10 + 2802 = 2812. No kerning between A and V is included.
  EXPECT_EQ(s->pgp[2].ptl.x, 10 + 2 * 1401);
  EXPECT_EQ(s->pgp[2].ptl.y, 20);
  EXPECT_EQ(s->pgp[2].hg, GlyphOf(pfo, u'H'));
  EXPECT_NE(s->pgp[0].hg, 0u);
  EXPECT_EQ(s->ulCharInc, 0u);  // proportional
  EXPECT_EQ(s->pwszOrg[1], u'V');
  // The background reaches from the ascender, 1901 above the baseline at y = 20, and on the right
  // to the end of the last advance: 10 + 2802 + 1540 = 4352.
  EXPECT_EQ(s->rclBkGround.top, 20 - 1901);
  EXPECT_EQ(s->rclBkGround.right, 10 + 2 * 1401 + 1540);
  // The request's 0xFFFFFFFF is reported as code page 1252.
  EXPECT_EQ(STROBJ_dwGetCodePage(s), 1252u);
  OrqEngDeleteString(s);

  // Batches: no GLYPHPOS array, the positions come out two at a time.
  req.batch = 2;
  s = OrqEngCreateString(&req);
  EXPECT_EQ(s->pgp, nullptr);
  ULONG c = 0;
  GLYPHPOS* gp = nullptr;
  STROBJ_vEnumStart(s);
  // TRUE means that more positions follow. Three glyphs in batches of two come out as 2 and then
  // 1, and the second call answers FALSE while still delivering its glyph.
  EXPECT_TRUE(STROBJ_bEnum(s, &c, &gp));
  EXPECT_EQ(c, 2u);
  EXPECT_EQ(gp[1].ptl.x, 10 + 1401);
  EXPECT_FALSE(STROBJ_bEnum(s, &c, &gp));
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(gp[0].ptl.x, 10 + 2 * 1401);
  OrqEngDeleteString(s);
  OrqEngDeleteFont(pfo);

  // Turned a quarter, the string climbs; a fixed-pitch face gets ulCharInc.
  pfo = Font(u"DejaVuSans.ttf", 2048, 900);
  req.batch = 0;
  req.font = pfo;
  s = OrqEngCreateString(&req);
  EXPECT_EQ(s->pgp[1].ptl.x, 10);
  // The advance of 1401 now goes into y, upwards from 20, and x stays at the origin.
  EXPECT_EQ(s->pgp[1].ptl.y, 20 - 1401);
  OrqEngDeleteString(s);
  OrqEngDeleteFont(pfo);
  pfo = Font(u"DejaVuSansMono.ttf", 2048);
  req.font = pfo;
  s = OrqEngCreateString(&req);
  EXPECT_EQ(s->ulCharInc, 1233u);
  OrqEngDeleteString(s);
  OrqEngDeleteFont(pfo);
}

// No font file is involved here: the request carries a metrics record and a face number, and glyph
// handles are single-byte character codes instead of glyph indices.
TEST_F(EngineFonts, DeviceFontsCarryTheDriversMetricsAndAnsiCodes) {
  // The font object hands this very record back from FONTOBJ_pifi, so it must outlive the font.
  IFIMETRICS ifi{};
  ifi.cjThis = sizeof ifi;
  ifi.fwdUnitsPerEm = 2048;
  ifi.fwdAveCharWidth = 1229;
  ifi.fwdMaxCharInc = 1229;
  ifi.chFirstChar = 0x20;
  ifi.chLastChar = 0xFF;
  OrqEngFontRequest req{};
  req.device_ifi = &ifi;
  req.device_face = 9;
  req.em_height_px = 2048;
  FONTOBJ* pfo = OrqEngCreateFont(&req);
  ASSERT_NE(pfo, nullptr);
  EXPECT_EQ(pfo->flFontType & 7, FO_TYPE_DEVICE);
  EXPECT_EQ(pfo->iFace, 9u);
  EXPECT_EQ(FONTOBJ_pifi(pfo), &ifi);
  // Starts at 1 so that the check for 0 proves the call wrote to it.
  ULONG size = 1;
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(pfo, &size), nullptr);
  EXPECT_EQ(size, 0u);
  std::vector<HGLYPH> codes(FONTOBJ_cGetAllGlyphHandles(pfo, nullptr));
  // One handle per code in the record's range: 0xFF - 0x20 + 1 = 224.
  ASSERT_EQ(codes.size(), 224u);
  FONTOBJ_cGetAllGlyphHandles(pfo, codes.data());
  EXPECT_EQ(codes.front(), 0x20u);
  EXPECT_EQ(codes.back(), 0xFFu);
  HGLYPH hg = 0x41;
  GLYPHDATA* gd = nullptr;
  // The engine has no outline to draw a device font's glyph from, so the request for bits yields
  // nothing.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, reinterpret_cast<PVOID*>(&gd)), 0u);

  OrqEngStringRequest sreq{};
  sreq.font = pfo;
  sreq.text = u"\u2019A";
  sreq.count = 2;
  sreq.code_page = 0xFFFFFFFF;
  STROBJ* s = OrqEngCreateString(&sreq);
  EXPECT_EQ(s->pgp[0].hg, 0x92u);  // the curly quote's Windows-1252 code
  EXPECT_EQ(s->pgp[1].hg, 0x41u);
  // The em equals the units per em, so the record's width of 1229 is used unscaled, from an origin
  // of 0.
  EXPECT_EQ(s->pgp[1].ptl.x, 1229);
  OrqEngDeleteString(s);
  OrqEngDeleteFont(pfo);
}

// Checks the map from Unicode characters to byte codes and that the whole result is given back by
// a single GlobalFree.
TEST(EngineGlyphSet, AnsiCodePageRunsFreedWithGlobalFree) {
  // Taken before the call, so the comparison at the end shows whether a block was left behind.
  uint32_t live = OrqGlobalLiveCount();
  FD_GLYPHSET* gs = EngComputeGlyphSet(0, 0, 256);
  ASSERT_NE(gs, nullptr);
  EXPECT_EQ(gs->cGlyphsSupported, 256u);  // every Windows-1252 byte has its own character
  // A run covers cGlyphs consecutive characters from wcLow, with one handle for each in phg. The
  // runs lie one after another from awcrun[0], so they are walked by pointer. Answers -1 for a
  // character outside the runs.
  auto handle_of = [&](WCHAR wc) -> long {
    const WCRUN* runs = &gs->awcrun[0];
    for (ULONG r = 0; r < gs->cRuns; ++r)
      if (wc >= runs[r].wcLow && wc < runs[r].wcLow + runs[r].cGlyphs) return runs[r].phg[wc - runs[r].wcLow];
    return -1;
  };
  ULONG total = 0;
  for (ULONG r = 0; r < gs->cRuns; ++r) total += (&gs->awcrun[0])[r].cGlyphs;
  EXPECT_EQ(total, 256u);
  EXPECT_EQ(handle_of(u'A'), 0x41);
  EXPECT_EQ(handle_of(0x20AC), 0x80);  // euro sign
  EXPECT_EQ(handle_of(0x2019), 0x92);
  EXPECT_EQ(handle_of(0x0081), 0x81);  // unassigned bytes map to themselves
  EXPECT_EQ(handle_of(0x2020 + 0x1000), -1);
  EXPECT_GE(gs->cjThis, sizeof(FD_GLYPHSET));
  // GlobalFree answers 0 on success. The handle is looked up from the address because the caller
  // only holds the pointer.
  EXPECT_EQ(GlobalFree(GlobalHandle(gs)), 0u);
  EXPECT_EQ(OrqGlobalLiveCount(), live);

  // The arguments after the code page are a first code and a count: 200 + 100 runs past the 256
  // codes of a byte, so no set is made.
  EXPECT_EQ(EngComputeGlyphSet(0, 200, 100), nullptr);
}

}  // namespace

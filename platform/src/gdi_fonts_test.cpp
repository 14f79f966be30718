/*
 * Runs the GDI font calls and the registry's font list against real DejaVu files and compares the
 * results with numbers taken from those fonts. The fixture fills the store's fonts folder before a
 * test body starts and records the live handle counts, which teardown compares again, so a leaked
 * context or font fails its test. Enumeration results travel through callbacks that receive a
 * pointer to a test's local variable as their LPARAM. Where metrics are checked, a height of 2048
 * pixels per em is preferred, because font units then equal pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// A store whose fonts folder holds five DejaVu faces.
class GdiFontsTest : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    // The mapped path is one the host file system understands, so std::filesystem can create and
    // fill the folder directly.
    std::string fonts = OrqMapPath(OrqFontsDirectory().c_str());
    fs::create_directories(fonts);
    for (const char* f :
         {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSansMono.ttf", "DejaVuSerif.ttf"}) {
      std::error_code ec;
      fs::copy_file(std::string(kDejaVu) + f, fonts + "/" + f, ec);
      // GTEST_SKIP returns from SetUp at once, so the test body does not run. TearDown still does,
      // and then compares against the zero defaults of the two counters.
      if (ec) GTEST_SKIP() << "DejaVu fonts missing (fonts-dejavu-core): " << f;
    }
    // The handle table is shared by the whole process, so the baseline is the count at this moment
    // rather than zero.
    live_dc_ = OrqHandleLiveCount(HandleKind::kDeviceContext);
    live_font_ = OrqHandleLiveCount(HandleKind::kFont);
  }
  void TearDown() override {
    // Every context and font a test made is gone again (the stock font,
    // made once, may come on top).
    EXPECT_EQ(OrqHandleLiveCount(HandleKind::kDeviceContext), live_dc_);
    EXPECT_LE(OrqHandleLiveCount(HandleKind::kFont), live_font_ + 1);
  }
  uint32_t live_dc_ = 0, live_font_ = 0;
};

// One enumerated font, copied out of the callback's arguments so that a test can inspect it after
// the enumeration has ended.
struct Seen {
  std::string face, full, style;
  LONG weight;
  BYTE italic;
  DWORD type;
  UINT size_em;
};

// Appends each font to the vector passed through data. LOGFONTW is the first member of
// ENUMLOGFONTW, and TrueType fonts come with a NEWTEXTMETRICW, which is what makes the two casts
// work. A non-zero result keeps the enumeration going, and the last one becomes the result of
// EnumFontFamiliesW, hence the 1 that tests expect.
int Collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM data) {
  auto* elf = reinterpret_cast<const ENUMLOGFONTW*>(lf);
  auto* ntm = reinterpret_cast<const NEWTEXTMETRICW*>(tm);
  reinterpret_cast<std::vector<Seen>*>(data)->push_back(
      {OrqUtf16ToUtf8(lf->lfFaceName), OrqUtf16ToUtf8(elf->elfFullName), OrqUtf16ToUtf8(elf->elfStyle), lf->lfWeight,
       lf->lfItalic, type, ntm->ntmSizeEM});
  return 1;
}

// Counts its calls in the int behind data and returns 0, which ends the enumeration after the
// first font.
int StopAtFirst(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return 0;
}

// FIXED splits a number into a whole part and a fraction, so setting value to 1 gives exactly 1.0.
// The zero initialisation supplies the fractions and the off-diagonal terms.
MAT2 Identity() {
  MAT2 m{};
  m.eM11.value = 1;
  m.eM22.value = 1;
  return m;
}

TEST_F(GdiFontsTest, EnumeratesFamiliesThenTheStylesOfOne) {
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, 0u);
  std::vector<Seen> families;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&families)), 1);
  // Five files give three families, because the regular, bold and oblique Sans files share one
  // family name.
  ASSERT_EQ(families.size(), 3u);
  // One entry per family, sorted, each its regular style at its em size.
  EXPECT_EQ(families[0].face, "DejaVu Sans");
  EXPECT_EQ(families[0].style, "Book");
  EXPECT_EQ(families[1].face, "DejaVu Sans Mono");
  EXPECT_EQ(families[2].face, "DejaVu Serif");
  for (const Seen& s : families) {
    EXPECT_EQ(s.type, TRUETYPE_FONTTYPE);
    EXPECT_EQ(s.size_em, 2048u);
  }

  std::vector<Seen> styles;
  // The family name matches regardless of case. Styles arrive with the lighter weight first and
  // upright before italic: 400, 400 italic, 700.
  EnumFontFamiliesW(dc, u"dejavu sans", Collect, reinterpret_cast<LPARAM>(&styles));
  ASSERT_EQ(styles.size(), 3u);
  EXPECT_EQ(styles[0].full, "DejaVu Sans");
  EXPECT_EQ(styles[0].weight, 400);
  EXPECT_EQ(styles[0].italic, 0);
  EXPECT_EQ(styles[1].full, "DejaVu Sans Oblique");
  EXPECT_EQ(styles[1].italic, 1);
  EXPECT_EQ(styles[2].full, "DejaVu Sans Bold");
  EXPECT_EQ(styles[2].style, "Bold");
  EXPECT_EQ(styles[2].weight, 700);

  int calls = 0;
  EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, StopAtFirst, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
  std::vector<Seen> none;
  // With no match the callback is not called, yet the result is still 1, so only the empty vector
  // shows that nothing was found.
  EXPECT_EQ(EnumFontFamiliesW(dc, u"Nothing Like It", Collect, reinterpret_cast<LPARAM>(&none)), 1);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiFontsTest, TextMetricsScaleTheFontsOwnNumbers) {
  // DejaVu Sans: 2048 units per em, Windows ascent 1901, descent 483,
  // average width 1038 (bold 1173).  At 2048 pixels per em the metrics are
  // the font units themselves.
  struct Case {
    // A negative height asks for the em size, a positive one for the whole cell. Width 0 keeps the
    // font's natural proportions.
    int height, width, weight;
    // Internal leading is what the cell has beyond the em: 1901 + 483 - 2048 = 336.
    LONG ascent, descent, internal, avg, tm_weight;
  } cases[] = {
      {-2048, 0, FW_NORMAL, 1901, 483, 336, 1038, 400},
      {2384, 0, FW_NORMAL, 1901, 483, 336, 1038, 400},      // cell height = ascent + descent
      {-2048, 2076, FW_NORMAL, 1901, 483, 336, 2076, 400},  // stretched to twice the average width
      {-2048, 0, FW_BOLD, 1901, 483, 336, 1173, 700},
      {-100, 0, FW_NORMAL, 93, 24, 17, 51, 400},  // 92.8, 23.6, 117 - 100, 50.7
  };
  HDC dc = GetDC(0);
  ASSERT_NE(dc, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    HFONT font = CreateFontW(c.height, c.width, 0, 0, c.weight, 0, 0, 0, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, u"DejaVu Sans");
    ASSERT_NE(font, 0u);
    HGDIOBJ old = SelectObject(dc, font);
    ASSERT_NE(old, 0u);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmAscent, c.ascent);
    EXPECT_EQ(tm.tmDescent, c.descent);
    EXPECT_EQ(tm.tmHeight, c.ascent + c.descent);
    EXPECT_EQ(tm.tmInternalLeading, c.internal);
    EXPECT_EQ(tm.tmAveCharWidth, c.avg);
    EXPECT_EQ(tm.tmWeight, c.tm_weight);
    // TMPF_FIXED_PITCH is named the wrong way round in the Windows API: the bit is set for a
    // variable pitch font, as DejaVu Sans is.
    EXPECT_EQ(tm.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_FIXED_PITCH), TMPF_TRUETYPE | TMPF_FIXED_PITCH);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    // SelectObject returns the font it replaces, so this also proves the test font was still
    // selected. Putting the old one back first means the font is no longer in use when it is
    // deleted.
    EXPECT_EQ(SelectObject(dc, old), font);
    EXPECT_TRUE(DeleteObject(font));
  }
  EXPECT_EQ(ReleaseDC(0, dc), 1);
}

TEST_F(GdiFontsTest, GlyphBitmapsAndMetricsFollowTheEscapement) {
  // 'H' of DejaVu Sans: advance 1540, box x 201..1339, y 0..1493 (font
  // units; 2048 pixels per em).  Hinting may move an edge by a pixel.
  HDC dc = GetDC(0);
  const MAT2 identity = Identity();
  struct Case {
    // In tenths of a degree, so 900 is a right angle.
    int escapement;
    // The origin is the box's top left corner with y pointing up. A quarter turn maps (x, y) to
    // (-y, x), so the upright box 201..1339 by 0..1493 becomes -1493..0 by 201..1339. That gives
    // the origin (-1493, 1339), swaps the box sides and turns the advance upward.
    int inc_x, inc_y, box_x, box_y, origin_x, origin_y;
  } cases[] = {
      {0, 1540, 0, 1138, 1493, 201, 1493},
      {900, 0, 1540, 1493, 1138, -1493, 1339},  // turned a quarter counter-clockwise
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    HFONT font = CreateFontW(-2048, 0, c.escapement, c.escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                             OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, u"DejaVu Sans");
    HGDIOBJ old = SelectObject(dc, font);
    GLYPHMETRICS gm{};
    EXPECT_EQ(GetGlyphOutlineW(dc, u'H', GGO_METRICS, &gm, 0, nullptr, &identity), 1u);
    EXPECT_NEAR(gm.gmCellIncX, c.inc_x, 1);
    EXPECT_NEAR(gm.gmCellIncY, c.inc_y, 1);
    // A box side lies between two edges that hinting may each move by a pixel, so the tolerance is
    // two.
    EXPECT_NEAR(gm.gmBlackBoxX, c.box_x, 2);
    EXPECT_NEAR(gm.gmBlackBoxY, c.box_y, 2);
    EXPECT_NEAR(gm.gmptGlyphOrigin.x, c.origin_x, 2);
    EXPECT_NEAR(gm.gmptGlyphOrigin.y, c.origin_y, 2);

    // A null buffer of size 0 only asks how many bytes the bitmap needs.
    DWORD size = GetGlyphOutlineW(dc, u'H', GGO_BITMAP, &gm, 0, nullptr, &identity);
    // Rows hold one bit per pixel, padded to 32 bits: 1138 pixels take 1169 / 32 = 36 words, or
    // 144 bytes.
    DWORD stride = (gm.gmBlackBoxX + 31) / 32 * 4;
    ASSERT_EQ(size, stride * gm.gmBlackBoxY);
    std::vector<BYTE> bits(size);
    // A buffer one byte too short is refused outright, not filled in part.
    EXPECT_EQ(GetGlyphOutlineW(dc, u'H', GGO_BITMAP, &gm, size - 1, bits.data(), &identity), GDI_ERROR);
    ASSERT_EQ(GetGlyphOutlineW(dc, u'H', GGO_BITMAP, &gm, size, bits.data(), &identity), size);
    // The middle row of an upright H crosses its bar: ink at both stems.
    if (c.escapement == 0) {
      const BYTE* row = bits.data() + stride * (gm.gmBlackBoxY / 2);
      EXPECT_TRUE(row[0] & 0x80);
      UINT last = gm.gmBlackBoxX - 1;
      // The highest bit of a byte is its leftmost pixel. For a box 1138 wide, last is 1137, which
      // is byte 142 and mask 0x40.
      EXPECT_TRUE(row[last / 8] & (0x80 >> (last % 8)));
    }
    // A space has no ink: no bytes, a 1 x 1 box, its advance.
    EXPECT_EQ(GetGlyphOutlineW(dc, u' ', GGO_BITMAP, &gm, 0, nullptr, &identity), 0u);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_EQ(gm.gmBlackBoxY, 1u);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  GLYPHMETRICS gm{};
  // Native outlines are refused here, and so is a call without a matrix, even when only metrics
  // are wanted.
  EXPECT_EQ(GetGlyphOutlineW(dc, u'H', GGO_NATIVE, &gm, 0, nullptr, &identity), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineW(dc, u'H', GGO_METRICS, &gm, 0, nullptr, nullptr), GDI_ERROR);
  ReleaseDC(0, dc);
}

TEST_F(GdiFontsTest, FontsMatchByFamilyFullNameOrFallBack) {
  struct Case {
    const char16_t* face;
    int weight;
    BYTE italic;
    LONG avg;  // tells the faces apart at 2048 pixels per em
  } cases[] = {
      {u"DejaVu Sans Mono", FW_NORMAL, 0, 1233}, {u"DejaVu Serif", FW_NORMAL, 0, 1050},
      {u"DejaVu Sans Bold", FW_NORMAL, 0, 1173},  // a full name names its style
      {u"@DejaVu Sans", FW_BOLD, 0, 1173},        // vertical name, horizontal face
      {u"No Such Face", FW_NORMAL, 0, 1038},      // falls back to a sans family
  };
  HDC dc = GetDC(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(OrqUtf16ToUtf8(c.face));
    HFONT font = CreateFontW(-2048, 0, 0, 0, c.weight, c.italic, 0, 0, 0, 0, 0, 0, 0, c.face);
    SelectObject(dc, font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmAveCharWidth, c.avg);
    // The font is still selected in dc here, and the checks after the loop depend on that.
    DeleteObject(font);
  }
  // The font deleted while selected leaves the stock font in place.
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  ReleaseDC(0, dc);
}

TEST_F(GdiFontsTest, HandlesOfTheWrongKindOrStaleAreRefused) {
  HDC screen = GetDC(0);
  EXPECT_FALSE(DeleteDC(screen));  // a GetDC context goes back with ReleaseDC
  EXPECT_EQ(ReleaseDC(0, screen), 1);
  // The first release ended the handle's life, so the same value is refused from now on, by
  // GetTextMetricsW too.
  EXPECT_EQ(ReleaseDC(0, screen), 0);
  TEXTMETRICW tm{};
  EXPECT_FALSE(GetTextMetricsW(screen, &tm));
  // The generation bits of 7 are 0, a generation the handle table never gives out, so it cannot be
  // a live window.
  EXPECT_EQ(GetDC(7), 0u);
  EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), 0u);

  HDC dc = CreateDCW(u"display", nullptr, nullptr, nullptr);
  HFONT font = CreateFontW(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Serif");
  EXPECT_EQ(SelectObject(dc, dc), 0u);  // not a font
  EXPECT_EQ(SelectObject(font, font), 0u);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font));
  EXPECT_EQ(SelectObject(dc, font), 0u);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiFontsTest, InstalledFontsKeyListsTheFontsFolder) {
  HKEY key = 0;
  // A sibling key that the store does not hold is reported as missing, so the success below is not
  // just any path being accepted.
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Run", 0, KEY_READ, &key),
      static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\microsoft\\windows nt\\currentversion\\fonts", 0, KEY_READ, &key),
      static_cast<LONG>(ERROR_SUCCESS));
  std::vector<std::pair<std::string, std::string>> values;
  for (DWORD i = 0;; ++i) {
    WCHAR name[128];
    BYTE data[256];
    // Both sizes are in and out parameters, so they must be reset for each value. name_chars goes
    // in as the buffer's capacity and comes back as the length without the terminator.
    DWORD name_chars = 128, data_bytes = sizeof data, type = 0;
    LONG rc = RegEnumValueW(key, i, name, &name_chars, nullptr, &type, data, &data_bytes);
    if (rc == static_cast<LONG>(ERROR_NO_MORE_ITEMS)) break;
    ASSERT_EQ(rc, static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(name_chars, static_cast<DWORD>(lstrlenW(name)));
    values.emplace_back(OrqUtf16ToUtf8(name), OrqUtf16ToUtf8(reinterpret_cast<const char16_t*>(data)));
  }
  // Values are ordered by name, not by file: "Sans (" precedes "Sans Bold" because a parenthesis
  // sorts before letters, and Mono precedes Oblique although their file names sort the other way.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"DejaVu Sans (TrueType)", "DejaVuSans.ttf"},
      {"DejaVu Sans Bold (TrueType)", "DejaVuSans-Bold.ttf"},
      {"DejaVu Sans Mono (TrueType)", "DejaVuSansMono.ttf"},
      {"DejaVu Sans Oblique (TrueType)", "DejaVuSans-Oblique.ttf"},
      {"DejaVu Serif (TrueType)", "DejaVuSerif.ttf"},
  };
  EXPECT_EQ(values, expected);

  // Short buffers answer ERROR_MORE_DATA; the data size is reported.
  WCHAR name[8];
  BYTE data[4];
  DWORD name_chars = 8, data_bytes = sizeof data;
  // Eight characters cannot hold the 22 of "DejaVu Sans (TrueType)".
  EXPECT_EQ(RegEnumValueW(key, 0, name, &name_chars, nullptr, nullptr, nullptr, nullptr),
            static_cast<LONG>(ERROR_MORE_DATA));
  WCHAR big[64];
  name_chars = 64;
  EXPECT_EQ(RegEnumValueW(key, 0, big, &name_chars, nullptr, nullptr, data, &data_bytes),
            static_cast<LONG>(ERROR_MORE_DATA));
  // The size is in bytes and includes the terminator: 15 UTF-16 units make 30.
  EXPECT_EQ(data_bytes, sizeof(u"DejaVuSans.ttf"));
  EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));
  EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
}

TEST_F(GdiFontsTest, TheCatalogFollowsTheFolder) {
  HDC dc = GetDC(0);
  std::vector<Seen> before;
  EnumFontFamiliesW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&before));
  // Serif has just this one file, so its family disappears with it. The same context is used
  // before and after, which shows that an open one does not pin the old list.
  fs::remove(OrqMapPath(OrqFontsDirectory().c_str()) + "/DejaVuSerif.ttf");
  std::vector<Seen> after;
  EnumFontFamiliesW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&after));
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(after.size(), 2u);
  ReleaseDC(0, dc);
}

}  // namespace

// Text output: font choice for each font mapping, the printer font a call
// selects, the codes it sends and the spacing arrays that put each glyph
// where the engine placed it (rebuilt from the stream as a printer reads
// it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device_font_test_support.h"
#include "gfx_test_fixture.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "render/pxl_wire.h"
#include "settings/devmode.h"
#include "temp_root.h"
#include "text_output_internal.h"

namespace {

namespace fs = std::filesystem;
namespace op = pxl::op;
namespace attr = pxl::attr;
using draw_test::DeviceFontDevice;
using draw_test::DeviceFontObject;

// A text call on the device: the glyph positions given, a trivial clip
// and a black brush.
BOOL Draw(draw_test::TestDevice& d, FONTOBJ* fo, const std::u16string& text, const std::vector<POINTL>& at,
          FLONG accel = 0, DWORD codePage = 0xFFFFFFFF, ULONG batch = 0) {
  OrqEngStringRequest r{};
  r.font = fo;
  r.text = text.c_str();
  r.count = static_cast<ULONG>(text.size());
  // An empty vector passes null instead of a pointer, so the call carries no positions. The batch
  // test relies on this and therefore checks codes and operator counts, not places.
  r.positions = at.empty() ? nullptr : at.data();
  r.origin = POINTL{600, 600};
  r.flAccel = accel;
  r.code_page = codePage;
  r.batch = batch;
  STROBJ* s = OrqEngCreateString(&r);
  CLIPOBJ* c = OrqEngCreateClip(nullptr, 0);
  BRUSHOBJ* b = OrqEngCreateSolidBrush(0);
  // The && chain calls PDLTextOut only when all three engine objects exist, so a false result can
  // also mean that one of them was not created.
  const BOOL ok = s && c && b && PDLTextOut(nullptr, s, fo, c, nullptr, nullptr, b, nullptr, nullptr, 0x0D0D, d.pdev());
  // Each object is freed under its own check, so a partly failed setup still releases what it
  // made. The font belongs to the caller and stays alive.
  if (b) OrqEngDeleteBrush(b);
  if (c) OrqEngDeleteClip(c);
  if (s) OrqEngDeleteString(s);
  return ok;
}

// Glyph positions along a line from (x, y): `step` pixels each at `deg`
// degrees counter-clockwise (device y down).
std::vector<POINTL> Along(size_t n, LONG x, LONG y, double step, double deg) {
  std::vector<POINTL> at;
  // Each offset is rounded from i * step rather than added to the last rounded one, so errors do
  // not pile up. With step 60 at 45 degrees the x offsets are 0, 42, 85, 127 and 170, which makes
  // the single moves 42, 43, 42 and 43.
  const double r = deg * 3.14159265358979 / 180;
  for (size_t i = 0; i < n; ++i)
    at.push_back(POINTL{x + LONG(std::lround(i * step * std::cos(r))), y - LONG(std::lround(i * step * std::sin(r)))});
  return at;
}

// What a printer makes of the Text operators: each code at the cursor,
// the cursor moved by the spacing values after it.
struct Placed {
  // Parallel to `at`: codes[i] was printed at at[i], across all Text operators of the stream.
  std::vector<int64_t> codes;
  std::vector<POINTL> at;
  std::vector<std::string> fonts;  // SetFont names in order
  // These count Text operators, not glyphs: all of them, those with an X spacing array and those
  // with a Y one.
  size_t texts = 0, withX = 0, withY = 0;
};
// Walks the operators in stream order with one cursor that starts at (0, 0). The cursor outlives
// each Text operator, so a run split over two of them continues where the first ended unless a
// SetCursor comes between. SetFont, SetCursor and Text must carry the attributes read here.
Placed Replay(const pxldump::Stream& s) {
  Placed p;
  LONG x = 0, y = 0;
  for (const pxldump::Operator& o : s.operators) {
    if (o.code == op::SetFont) p.fonts.push_back(o.Find(attr::FontName)->value.Text());
    if (o.code == op::SetCursor) {
      const auto& v = o.Find(attr::Point)->value.ints;
      x = LONG(v[0]);
      y = LONG(v[1]);
    }
    if (o.code != op::Text) continue;
    ++p.texts;
    const auto& codes = o.Find(attr::TextData)->value.ints;
    const pxldump::Attribute* dx = o.Find(attr::XSpacingData);
    const pxldump::Attribute* dy = o.Find(attr::YSpacingData);
    // The pointer test adds 1 or 0. A missing array means that the cursor does not move on that
    // axis.
    p.withX += dx != nullptr;
    p.withY += dy != nullptr;
    for (size_t i = 0; i < codes.size(); ++i) {
      p.codes.push_back(codes[i]);
      // The position is taken before the spacing is applied, so value i places glyph i + 1. From x
      // 1000 with spacing 60, 'H' lands at 1000 and 'e' at 1060. The last value only matters to a
      // Text operator that follows without a new cursor. An array that is present needs one value
      // per code.
      p.at.push_back(POINTL{x, y});
      if (dx) x += LONG(dx->value.ints[i]);
      if (dy) y += LONG(dy->value.ints[i]);
    }
  }
  return p;
}

// Exact comparison without tolerance, so a drift of one pixel fails. The size check comes first
// and keeps the index into `b` in range.
bool Same(const std::vector<POINTL>& a, const std::vector<POINTL>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

// Runs the same word in five directions. On the axes only one coordinate changes, so one spacing
// array is enough; at 45 degrees both change. The font object takes tenths of a degree, while
// `deg` drives the expected positions, so the two columns must agree.
TEST(TextOutput, DeviceFontGlyphsLandWhereTheEnginePlacedThem) {
  const struct {
    double deg;
    LONG tenths;
    bool x, y;  // spacing arrays sent
  } cases[] = {
      {0, 0, true, false},      {90, 900, false, true}, {180, 1800, true, false},
      {270, 2700, false, true}, {45, 450, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deg);
    // A new device for each case starts with an empty stream and no selected font, so the SetFont
    // and SetCharAngle found below belong to this case.
    DeviceFontDevice d;
    DeviceFontObject fo(d, 46, 100, c.tenths);
    const std::vector<POINTL> at = Along(5, 1000, 2000, 60, c.deg);
    ASSERT_TRUE(Draw(d, fo.get(), u"Hello", at));
    const pxldump::Stream& s = d.Decode();
    const Placed p = Replay(s);
    // The name is compared with its padding: nine letters and seven spaces make 16 characters. The
    // one-element vector also demands that the font is selected exactly once.
    EXPECT_EQ(p.fonts, std::vector<std::string>{"Helvetica       "});
    const pxldump::Operator* font = draw_test::FindOp(s, op::SetFont);
    EXPECT_FLOAT_EQ(font->Find(attr::CharSize)->value.reals[0], 100);  // 12 points at 600 dpi
    EXPECT_EQ(font->Find(attr::SymbolSet)->value.Int(), 629);
    EXPECT_EQ(p.codes, (std::vector<int64_t>{'H', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(Same(p.at, at));
    // Position checks cannot tell an omitted array from one full of zeros, since both replay
    // alike. This makes sure an axis without movement sends none.
    EXPECT_EQ(p.withX > 0, c.x);
    EXPECT_EQ(p.withY > 0, c.y);
    const pxldump::Operator* angle = draw_test::FindOp(s, op::SetCharAngle);
    if (c.tenths) {
      ASSERT_NE(angle, nullptr);
      // The angle in the stream is in whole degrees, so 2700 tenths must arrive as 270.
      EXPECT_EQ(angle->Find(attr::CharAngle)->value.Int(), LONG(c.deg));
    }
  }
}

TEST(TextOutput, CodesAndSymbolSetsOfDeviceFonts) {
  DeviceFontDevice d;
  DeviceFontObject helv(d, 46, 100);
  // A curly quote goes as its Windows-1252 code; a character the code page
  // lacks as the engine's glyph handle.
  ASSERT_TRUE(Draw(d, helv.get(), u"\u2019\u00e9\u20ac", Along(3, 600, 600, 50, 0)));
  // Cutting the UTF-16 codes to their low bytes would give 0x19, 0xE9 and 0xAC, so the first and
  // third values prove a real conversion.
  EXPECT_EQ(Replay(d.Decode()).codes, (std::vector<int64_t>{0x92, 0xE9, 0x80}));
  EXPECT_EQ(ValidateDeviceChar(nullptr, 0x4E00, '?'), '?');
  // Windows-1252 assigns no character to 0x81, yet the code comes back as itself and not as the
  // fallback.
  EXPECT_EQ(ValidateDeviceChar(nullptr, 0x81, '?'), 0x81);

  // The values follow number × 32 + letter − 64: 629 is 19U (608 + 21), 621 is 19M (608 + 13),
  // 18540 is 579L (18528 + 12) and 460 is 14L (448 + 12).
  const struct {
    DWORD n;
    DWORD set;
  } sets[] = {{1, 629}, {40, 621}, {45, 18540}, {75, 621}, {76, 460}, {9, 629}};
  // Both output pointers may be null when only the combined value is wanted.
  for (const auto& s : sets) EXPECT_EQ(PCLGetSymbolSet(s.n, nullptr, nullptr), s.set) << s.n;

  // Drops the first call's output so that the SetFont looked up next is the one for font 40, whose
  // symbol set must agree with the table above.
  d.Clear();
  DeviceFontObject symbol(d, 40, 100);
  ASSERT_TRUE(Draw(d, symbol.get(), u"a", {POINTL{600, 600}}));
  const pxldump::Stream& s = d.Decode();
  EXPECT_EQ(draw_test::FindOp(s, op::SetFont)->Find(attr::SymbolSet)->value.Int(), 621);
  // One glyph goes without spacing data.
  const Placed p = Replay(s);
  EXPECT_EQ(p.texts, 1u);
  EXPECT_EQ(p.withX + p.withY, 0u);
}

// The stream is not cleared between the first three calls, so the counts add up: two calls at one
// size give one SetFont, and a new size of the same font gives a second.
TEST(TextOutput, TheSelectedDeviceFontIsSentOncePerPage) {
  DeviceFontDevice d;
  DeviceFontObject twelve(d, 5, 100);
  // 14 points at 600 dpi are 116.67 pixels, rounded to 117. The font number stays 5, so only the
  // size differs.
  DeviceFontObject fourteen(d, 5, 117);
  ASSERT_TRUE(Draw(d, twelve.get(), u"ab", Along(2, 600, 600, 50, 0)));
  ASSERT_TRUE(Draw(d, twelve.get(), u"cd", Along(2, 600, 700, 50, 0)));
  EXPECT_EQ(Replay(d.Decode()).fonts.size(), 1u);
  ASSERT_TRUE(Draw(d, fourteen.get(), u"ef", Along(2, 600, 800, 50, 0)));
  EXPECT_EQ(Replay(d.Decode()).fonts.size(), 2u);
  // The font drawn next is the one selected last, so only the page start can cause it to be sent
  // again. Clearing afterwards leaves just the new call's operators to check.
  d.StartPage();
  d.Clear();
  ASSERT_TRUE(Draw(d, fourteen.get(), u"gh", Along(2, 600, 800, 50, 0)));
  EXPECT_EQ(Replay(d.Decode()).fonts, std::vector<std::string>{"Univers       Md"});
}

TEST(TextOutput, LongRunsKeepEveryGlyphEvenWithoutMemoryForTheirSpacing) {
  std::u16string text(300, u'x');
  // The last glyph stands at 100 + 299 × 13 = 3987, so a lost or doubled spacing value anywhere
  // shows up in the later positions.
  const std::vector<POINTL> at = Along(300, 100, 600, 13, 0);
  for (bool starved : {false, true}) {
    SCOPED_TRACE(starved);
    DeviceFontDevice d;
    // Made before the allocation failure is armed, so that its own allocations are not counted.
    DeviceFontObject fo(d, 9, 100);
    // The glyph records are the call's first allocation, the long spacing
    // arrays its second.
    if (starved) OrqFailAllocations(1, 1);
    const BOOL ok = Draw(d, fo.get(), text, at);
    // Switched off before anything is asserted or decoded, so the failure can hit only the drawing
    // call.
    OrqFailAllocations(0, 0);
    ASSERT_TRUE(ok);
    const Placed p = Replay(d.Decode());
    EXPECT_EQ(p.codes.size(), 300u);
    EXPECT_TRUE(Same(p.at, at));
    // Without the long arrays the run goes out in two Text operators, while the codes and
    // positions checked above must stay the same.
    EXPECT_EQ(p.texts, starved ? 2u : 1u);
  }
}

// Seven glyphs in batches of three arrive as 3 + 3 + 1, hence three Text operators. A driver that
// stopped after the first batch would send only 'abc'.
TEST(TextOutput, BatchesOfTheEngineDrawTheWholeString) {
  DeviceFontDevice d;
  DeviceFontObject fo(d, 36, 100);
  ASSERT_TRUE(Draw(d, fo.get(), u"abcdefg", {}, 0, 0xFFFFFFFF, 3));
  const Placed p = Replay(d.Decode());
  EXPECT_EQ(p.codes, (std::vector<int64_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
  EXPECT_EQ(p.texts, 3u);
}

TEST(TextOutput, ADeviceFontTheRecordLacksIsRefusedUnwritten) {
  DeviceFontDevice d;
  DeviceFontObject fo(d, 50, 100);
  // Lowered after the font object exists: number 50 was valid when it was made and is now above
  // the count.
  d.pdev()->cROMFonts = 45;  // a 45-font printer
  // Clears the thread's error so that the value read below must come from this call.
  SetLastError(0);
  EXPECT_FALSE(Draw(d, fo.get(), u"a", {POINTL{600, 600}}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The refusal has to come before any output, or the stream would keep a fragment of a failed
  // call.
  EXPECT_TRUE(d.bytes().empty());
  d.pdev()->cROMFonts = 80;
}

// ---------------------------------------------------------------------------
// Font choice

// TrueType metrics with a family name after the record.
struct TrueTypeMetrics {
  // Owns the record and the name behind it; the pointers from get() and family() last only as long
  // as this object.
  std::vector<BYTE> block;
  TrueTypeMetrics(const std::u16string& family, USHORT weight, bool italic, BYTE pitchFamily = 0x22, BYTE charset = 0) {
    // The name starts at byte 184 and the block is zero-filled, which also ends the string. For
    // "Arial" the size is 184 + 6 × 2 = 196 bytes.
    block.assign(184 + (family.size() + 1) * 2, 0);
    auto* m = reinterpret_cast<IFIMETRICS*>(block.data());
    m->cjThis = static_cast<ULONG>(block.size());
    // An offset in bytes from the start of the record, not a pointer; it must match the place the
    // name is copied to.
    m->dpwszFamilyName = 184;
    std::memcpy(block.data() + 184, family.c_str(), family.size() * 2);
    m->usWinWeight = weight;
    // The bold flag follows the weight, so a case with 700 is bold in both fields and one with 400
    // in neither.
    m->fsSelection = static_cast<USHORT>((italic ? FM_SEL_ITALIC : 0) | (weight >= 700 ? FM_SEL_BOLD : 0));
    m->jWinPitchAndFamily = pitchFamily;
    m->jWinCharSet = charset;
    m->fwdUnitsPerEm = 2048;
  }
  const IFIMETRICS* get() const { return reinterpret_cast<const IFIMETRICS*>(block.data()); }
  LPCWSTR family() const { return reinterpret_cast<LPCWSTR>(block.data() + 184); }
};

TEST(TextOutput, FontChoiceForEachFontMapping) {
  const struct {
    const char* what;
    // Resident fonts are numbered from 1, and numbers above this count must not be chosen. Font 46
    // prints as Helvetica, so a printer with 45 fonts has no match for that family.
    DWORD fonts;  // resident fonts of the printer
    DWORD mode;
    std::u16string family;
    USHORT weight;
    bool italic;
    BYTE pitch;
    DWORD codePage;
    BOOL device;
    // The expected font number; 0 means no substitution, and 0xFFFF accepts any font but 0 where
    // the exact winner is not pinned down.
    DWORD want;
  } cases[] = {
      {"same family", 80, kMapSuppress, u"Arial", 400, false, 0x22, 1252, FALSE, 36},
      {"same family, other case", 80, kMapSuppress, u"arial", 400, false, 0x22, 0, FALSE, 36},
      {"the bold face of the family", 80, kMapSuppress, u"Arial", 700, false, 0x22, 1252, FALSE, 38},
      {"the bold italic face", 80, kMapSuppress, u"Times New Roman", 700, true, 0x12, 1252, FALSE, 44},
      {"a family the printer lacks", 80, kMapSuppress, u"DejaVu Sans", 400, false, 0x22, 1252, FALSE, 0},
      {"a family of fonts beyond the count", 45, kMapSuppress, u"Helvetica", 400, false, 0x22, 1252, FALSE, 0},
      {"no family name matches none", 80, kMapSuppress, u"", 400, false, 0x22, 1252, FALSE, 0},
      {"symbol text in Symbol", 80, kMapSuppress, u"Symbol", 400, false, 0x12, 42, FALSE, 40},
      {"symbol text in another family", 80, kMapSuppress, u"Arial", 400, false, 0x22, 42, FALSE, 0},
      {"another code page", 80, kMapSuppress, u"Arial", 400, false, 0x22, 932, FALSE, 0},
      {"a device font is never replaced", 80, kMapSuppress, u"Arial", 400, false, 0x22, 1252, TRUE, 0},
      {"ForceROM: the lowest score", 80, kMapForceROM, u"Courier", 400, false, 0x31, 1252, FALSE, 9},
      {"ForceROM: a family the printer lacks still substitutes", 80, kMapForceROM, u"DejaVu Sans", 400, false, 0x22,
       1252, FALSE, 0xFFFF},
      {"ForceROM: ties keep the lower number", 80, kMapForceROM, u"", 0, false, 0x02, 1252, FALSE, 0xFFFF},
      {"ForceROM without device fonts substitutes nothing", 0, kMapForceROM, u"Arial", 400, false, 0x22, 1252, FALSE,
       0},
      {"UserSub without a substitution table", 80, kMapUserSub, u"Arial", 400, false, 0x22, 1252, FALSE, 0},
      {"ForceHost", 80, kMapForceHost, u"Arial", 400, false, 0x22, 1252, FALSE, 0},
      {"AutoMatchHost", 80, 5, u"Arial", 400, false, 0x22, 1252, FALSE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceFontDevice d(c.fonts);
    const TrueTypeMetrics tt(c.family, c.weight, c.italic, c.pitch);
    const DWORD got = ChooseDeviceFont(d.pdev(), tt.get(), tt.family(), c.codePage, c.mode, c.device, 0);
    if (c.want == 0xFFFF) {
      EXPECT_NE(got, 0u);
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
  // Equal scores keep the lower number: Courier and its PostScript twin
  // differ only in their family names.
  DeviceFontDevice d;
  // A family name that matches neither candidate keeps the name from deciding, so the two fonts
  // can tie on their metrics.
  const TrueTypeMetrics mono(u"Mono", 400, false, 0x31);
  // The highest possible `best` rules out an early return, so two complete scores are compared.
  EXPECT_EQ(PCLCompDeviceToTT(d.Font(9), mono.get(), mono.family(), 0xFFFFFFFF),
            PCLCompDeviceToTT(d.Font(77), mono.get(), mono.family(), 0xFFFFFFFF));
  EXPECT_EQ(ChooseDeviceFont(d.pdev(), mono.get(), mono.family(), 1252, kMapForceROM, FALSE, 0), 9u);
}

// A TrueType font of the store through every font mapping, as the call
// reaches the printer.
class TextOutputTrueType : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    const std::string src = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // A skip in SetUp also keeps the test body from running, so the tests may rely on the copied
    // font file.
    if (!fs::exists(src)) GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string fonts = OrqMapPath(OrqFontsDirectory().c_str());
    fs::create_directories(fonts);
    fs::copy_file(src, fonts + "/DejaVuSans.ttf");
  }
  static FONTOBJ* Font(LONG em_px) {
    OrqEngFontRequest r{};
    r.file = u"DejaVuSans.ttf";
    // Only the bare file name is given, so SetUp must have copied the file to the fonts directory
    // first. The caller releases the returned object with OrqEngDeleteFont.
    r.em_height_px = em_px;
    r.resolution = SIZE{600, 600};
    return OrqEngCreateFont(&r);
  }
};

TEST_F(TextOutputTrueType, MappingsPrintInAPrinterFontOrDownloadTheFont) {
  const struct {
    BYTE mapping;
    BYTE method;  // TrueType download: 0 bitmaps, 1 outlines
    FLONG accel;
    // "?" only marks that some resident font is expected; the text itself is never compared.
    const char* font;  // the first SetFont name, "" when only downloaded names
  } cases[] = {
      {kMapForceROM, 1, 0, "?"},                     // some resident font
      {kMapForceROM, 1, SO_GLYPHINDEX_TEXTOUT, ""},  // glyph indexes are never substituted
      {kMapAutoMatchROM, 1, 0, ""},                  // no resident DejaVu Sans
      {kMapForceHost, 1, 0, ""},
      {kMapForceHost, 0, 0, ""},
  };
  for (const auto& c : cases) {
    // Mapping and method share one number in the trace: 21 is ForceROM with outlines, 10 is
    // ForceHost with bitmaps.
    SCOPED_TRACE(int(c.mapping) * 10 + c.method);
    DeviceFontDevice d;
    d.pdev()->pdm->bFontMapping = c.mapping;
    d.pdev()->pdm->bTTDownloadMethod = c.method;
    FONTOBJ* fo = Font(100);
    ASSERT_NE(fo, nullptr);
    const std::vector<POINTL> at = Along(4, 600, 600, 55, 0);
    const BOOL ok = Draw(d, fo, u"Text", at, c.accel);
    // Deleted before the result is asserted, since a failed ASSERT leaves the test at once and
    // would leak the font. The checks below need only the stream.
    OrqEngDeleteFont(fo);
    ASSERT_TRUE(ok);
    const Placed p = Replay(d.Decode());
    ASSERT_FALSE(p.fonts.empty());
    EXPECT_TRUE(Same(p.at, at));
    if (std::string(c.font).empty()) {
      // Every font name in the stream must carry the prefix of the chosen download method, so a
      // single resident font among them fails the case.
      const std::string prefix = c.method ? "OTT" : "BTT";
      for (const std::string& f : p.fonts) EXPECT_EQ(f.substr(0, 3), prefix) << f;
    } else {
      bool resident = false;
      // Compares whole names with their padding against the printer's font table.
      for (const char* name : pcl6fttab) resident |= p.fonts[0] == name;
      EXPECT_TRUE(resident) << p.fonts[0];
      // Checked only for resident fonts, which are addressed by character code.
      EXPECT_EQ(p.codes, (std::vector<int64_t>{'T', 'e', 'x', 't'}));
    }
  }
}

// The printer's own tables: the substitution table of UserSub and the
// resident soft fonts of DLFonts, as printer data of an installed printer.
class TextOutputPrinterData : public gfxtest::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    const std::string src = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!fs::exists(src)) GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string fonts = OrqMapPath(OrqFontsDirectory().c_str());
    fs::create_directories(fonts);
    fs::copy_file(src, fonts + "/DejaVuSans.ttf");
    printer_ = &Install(gfxtest::kQuire30);
  }
  // The SetFont names of one DejaVu Sans call under `mapping`.
  std::vector<std::string> FontsOf(BYTE mapping, FLONG sims) {
    // With 45 resident fonts Univers is available but Helvetica is not, which the substitution
    // test uses for both outcomes.
    DeviceFontDevice d(45);
    // Ties the test device to the installed printer, so the values stored by Set() are the ones
    // the text call finds. Set() must therefore run before this function.
    d.pdev()->hPrinter = printer_->handle;
    d.pdev()->pdm->bFontMapping = mapping;
    OrqEngFontRequest r{};
    r.file = u"DejaVuSans.ttf";
    r.em_height_px = 100;
    r.simulations = sims;
    r.resolution = SIZE{600, 600};
    FONTOBJ* fo = OrqEngCreateFont(&r);
    EXPECT_NE(fo, nullptr);
    // EXPECT with a null guard stands in for ASSERT here, because ASSERT needs a function that
    // returns void.
    const BOOL ok = fo && Draw(d, fo, u"ab", Along(2, 600, 600, 50, 0));
    if (fo) OrqEngDeleteFont(fo);
    EXPECT_TRUE(ok);
    return Replay(d.Decode()).fonts;
  }
  void Set(const char16_t* name, const std::vector<BYTE>& value) {
    ASSERT_EQ(SetPrinterDataW(printer_->handle, name, REG_BINARY, const_cast<BYTE*>(value.data()),
                              static_cast<DWORD>(value.size())),
              ERROR_SUCCESS);
  }
  gfxtest::Printer* printer_ = nullptr;
};

// Builds a fixed-size record of `chars` UTF-16 units, padded with zeros. "Univers" in 32 units
// gives 64 bytes, 14 of them text. Text that fills the record or exceeds it is cut and has no
// terminator.
std::vector<BYTE> Utf16Record(const std::u16string& text, size_t chars) {
  std::vector<BYTE> rec(chars * 2, 0);
  std::memcpy(rec.data(), text.data(), std::min(text.size(), chars) * 2);
  return rec;
}

TEST_F(TextOutputPrinterData, UserSubstitutionsPickTheStyleOfTheNamedFamily) {
  // One table entry is two records of 32 units, the TrueType family and then the device family,
  // 128 bytes in total.
  std::vector<BYTE> table = Utf16Record(u"DejaVu Sans", 32);
  const std::vector<BYTE> device = Utf16Record(u"Univers", 32);
  table.insert(table.end(), device.begin(), device.end());
  Set(u"TTSubstTable", table);
  EXPECT_EQ(FontsOf(kMapUserSub, 0), std::vector<std::string>{"Univers       Md"});
  // The table names only a family; the style comes from the call's font, here from its
  // simulations.
  EXPECT_EQ(FontsOf(kMapUserSub, FO_SIM_BOLD), std::vector<std::string>{"Univers       Bd"});
  EXPECT_EQ(FontsOf(kMapUserSub, FO_SIM_BOLD | FO_SIM_ITALIC), std::vector<std::string>{"Univers     BdIt"});
  // A family of fonts the printer lacks leaves the font as it is.
  std::vector<BYTE> other = Utf16Record(u"DejaVu Sans", 32);
  const std::vector<BYTE> missing = Utf16Record(u"Helvetica", 32);
  other.insert(other.end(), missing.begin(), missing.end());
  Set(u"TTSubstTable", other);
  for (const std::string& f : FontsOf(kMapUserSub, 0)) EXPECT_EQ(f.substr(0, 3), "BTT") << f;
}

TEST_F(TextOutputPrinterData, ResidentSoftFontNamesAreCutToTheirField) {
  // "<face>:<styles> <name>": the soft font's name is the face, a space and
  // the rest of the record, far longer than a PCL XL name.
  const std::u16string record = u"DejaVu Sans:1 " + std::u16string(100, u'R');
  // The text has 14 + 100 = 114 units, so the record of 142 ends in 28 zeros.
  Set(u"DLFonts", Utf16Record(record, 142));
  const std::vector<std::string> fonts = FontsOf(kMapAutoMatchROM, 0);
  // Stops the test if the list is empty, since fonts[0] is read next.
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].size(), 16u);
  // Of the long name only "DejaVu Sans R" is left, 13 characters. The record holds no "100", so
  // the last three are added after the cut, and the total stays at 16.
  EXPECT_EQ(fonts[0], "DejaVu Sans R100");
}

}  // namespace

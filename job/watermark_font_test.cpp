// The outline watermark font: the face's TrueType file found through the
// installed-fonts key and the fonts folder (collections included), the
// TrueType font header and glyphs built from it, and damaged font files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/store.h"
#include "watermark_test_support.h"

namespace {

using wmtest::Codes;
using wmtest::Count;
using wmtest::Drawings;
using Font = std::vector<uint8_t>;

Font ReadFont(const std::string& file) {
  std::ifstream in(std::string(orq_test::kDejaVuDir) + file, std::ios::binary);
  return Font(std::istreambuf_iterator<char>(in), {});
}

uint32_t Be32(const Font& f, size_t at) {
  return (uint32_t{f[at]} << 24) | (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) | f[at + 3];
}
uint16_t Be16(const Font& f, size_t at) {
  return static_cast<uint16_t>((f[at] << 8) | f[at + 1]);
}
void Set32(Font& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Set16(Font& f, size_t at, uint16_t v) {
  f[at] = static_cast<uint8_t>(v >> 8);
  f[at + 1] = static_cast<uint8_t>(v);
}

// The directory record of a table of the font at `base`, or 0.
size_t Record(const Font& f, const char* tag, size_t base = 0) {
  for (size_t i = 0, n = Be16(f, base + 4); i < n; ++i)
    if (std::memcmp(&f[base + 12 + 16 * i], tag, 4) == 0) return base + 12 + 16 * i;
  return 0;
}
Font Table(const Font& f, const char* tag, size_t base = 0) {
  size_t r = Record(f, tag, base);
  return r ? Font(f.begin() + Be32(f, r + 8), f.begin() + Be32(f, r + 8) + Be32(f, r + 12)) : Font{};
}

// A collection of two fonts: header, both directories, then the tables,
// every table offset counting from the start of the file.
Font Collection(const Font& a, const Font& b) {
  const Font* fonts[] = {&a, &b};
  const size_t dir_a = 12 + 16 * Be16(a, 4), dir_b = 12 + 16 * Be16(b, 4);
  Font out = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2};
  out.resize(20);
  Set32(out, 12, 20);
  Set32(out, 16, static_cast<uint32_t>(20 + dir_a));
  out.insert(out.end(), a.begin(), a.begin() + dir_a);
  out.insert(out.end(), b.begin(), b.begin() + dir_b);
  size_t starts[] = {20, 20 + dir_a};
  for (int k = 0; k < 2; ++k) {
    const Font& f = *fonts[k];
    for (size_t i = 0, n = Be16(f, 4); i < n; ++i) {
      while (out.size() % 4) out.push_back(0);
      const size_t rec = 12 + 16 * i;
      const uint32_t at = Be32(f, rec + 8), len = Be32(f, rec + 12);
      Set32(out, starts[k] + rec + 8, static_cast<uint32_t>(out.size()));
      out.insert(out.end(), f.begin() + at, f.begin() + at + len);
    }
  }
  return out;
}

void WriteFont(const std::string& file, const Font& f) {
  const std::string dir = OrqMapPath(OrqFontsDirectory().c_str());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/" + file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), f.size());
}

// The data of the job's font header.
Font HeaderOf(const pxldump::Stream& s, const jobtest::Bytes& out) {
  for (const pxldump::Operator& op : s.operators)
    if (op.code == pxl::op::ReadFontHeader && !op.data.empty())
      return Font(out.begin() + op.data[0].offset, out.begin() + op.data[0].offset + op.data[0].length);
  return {};
}

// A table of the header's GT segment, by tag.
Font HeaderTable(const Font& h, const char* tag) {
  return Table(Font(h.begin() + 14, h.end()), tag);
}

class OutlineTest : public wmtest::WatermarkTest {
 protected:
  // The sample models with the outline font as their watermark font.
  void SetUp() override {
    WatermarkTest::SetUp();
    std::string common = orq_test::ReadSource("models/kestrova-common.pdd");
    const std::string key = "*DefaultWMarkFontType: 0";
    ASSERT_NE(common.find(key), std::string::npos);
    common.replace(common.find(key), key.size(), "*DefaultWMarkFontType: 1");
    jobtest::WriteStoreFile(u"C:\\drivers\\kestrova-common.pdd", common);
  }

  // One page with the watermark `face` / weight / `text` at 30 degrees.
  pxldump::Stream PrintText(const std::string& face, const std::string& text, int weight = 400, int pages = 1) {
    WriteIni(u"quire30.INI", "[Watermarks]\nW=0,0,0,0,-50,0,300," + std::to_string(weight) + ",0,24," + face + "," +
                                 text + "\n");
    HANDLE p = Printer(u"Quire 30 " + OrqUtf8ToUtf16(std::to_string(++printers_)), "quire30.pdd");
    return Print(p, pages, 1);
  }
  int printers_ = 0;
};

TEST_F(OutlineTest, HeaderAndGlyphsOfTheFace) {
  pxldump::Stream s = PrintText("DejaVu Sans", "HELLO", 400, 2);
  ASSERT_EQ(Count(s, pxl::op::BeginFontHeader), 1u);
  const Font h = HeaderOf(s, output_);
  ASSERT_GT(h.size(), 14u + 12u + 16u * 6u);
  // Descriptor: format 0, orientation 0, symbol set 629, TrueType, 257
  // characters; then the GT segment, whose size is the rest but the null
  // segment at the end.
  EXPECT_EQ(Font(h.begin(), h.begin() + 10), (Font{0, 0, 0x02, 0x75, 1, 0, 0x01, 0x01, 'G', 'T'}));
  EXPECT_EQ(Be32(h, 10), h.size() - 14 - 6);
  EXPECT_EQ(Font(h.end() - 6, h.end()), (Font{0xFF, 0xFF, 0, 0, 0, 0}));
  // The tables the printer needs, in this order, each on a multiple of 4.
  const Font gt(h.begin() + 14, h.end() - 6);
  ASSERT_EQ(Be16(gt, 4), 6u);
  std::string tags;
  for (size_t i = 0; i < 6; ++i) {
    tags.append(reinterpret_cast<const char*>(&gt[12 + 16 * i]), 4);
    if (std::memcmp(&gt[12 + 16 * i], "gdir", 4) == 0) continue;
    EXPECT_EQ(Be32(gt, 12 + 16 * i + 8) % 4, 0u);
    EXPECT_LE(Be32(gt, 12 + 16 * i + 8) + Be32(gt, 12 + 16 * i + 12), gt.size());
  }
  EXPECT_EQ(tags, "cvt fpgmgdirheadmaxpprep");
  const Font file = ReadFont("DejaVuSans.ttf");
  EXPECT_EQ(HeaderTable(h, "head"), Table(file, "head"));
  EXPECT_EQ(HeaderTable(h, "prep"), Table(file, "prep"));
  // One glyph per distinct character, in text order.
  EXPECT_EQ(wmtest::CharCodes(s), Codes(u"HELO"));
  // Drawn on both pages at the angle, turned by the printer.
  auto d = Drawings(s);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].char_angle, 30);
  EXPECT_EQ(d[0].codes, Codes(u"HELLO"));
}

TEST_F(OutlineTest, BlanksSendNothingAndCompositesBringTheirParts) {
  EXPECT_EQ(wmtest::CharCodes(PrintText("DejaVu Sans", "A B")), Codes(u"AB"));
  // The INI file is in the ANSI code page (0xE9 is an accented e).  The
  // accented letter's base was sent for "e": only the accent follows
  // it, as component code 0xFFFF.
  std::vector<int64_t> codes = wmtest::CharCodes(PrintText("DejaVu Sans", "e\xE9"));
  EXPECT_EQ(codes, (std::vector<int64_t>{'e', 0xE9, 0xFFFF}));
}

TEST_F(OutlineTest, FontFileFoundForFaceWeightAndCollection) {
  // The bold style of the face is its own file.
  pxldump::Stream s = PrintText("DejaVu Sans", "B", 700);
  EXPECT_EQ(HeaderTable(HeaderOf(s, output_), "head"), Table(ReadFont("DejaVuSans-Bold.ttf"), "head"));

  // A face that only a collection holds: found in the file's name tables,
  // at the offset of its font.
  const Font serif = ReadFont("DejaVuSerif.ttf"), mono = ReadFont("DejaVuSansMono.ttf");
  WriteFont("pair.ttc", Collection(serif, mono));
  s = PrintText("DejaVu Sans Mono", "M");
  EXPECT_EQ(HeaderTable(HeaderOf(s, output_), "head"), Table(mono, "head"));
  s = PrintText("DejaVu Serif", "M");
  EXPECT_EQ(HeaderTable(HeaderOf(s, output_), "head"), Table(serif, "head"));

  // No such face and no Arial: no font, nothing drawn, on any page.
  s = PrintText("No Such Face", "X", 400, 2);
  EXPECT_EQ(Count(s, pxl::op::BeginFontHeader), 0u);
  EXPECT_TRUE(Drawings(s).empty());
  // With an Arial, the face falls back to it.
  ASSERT_TRUE(orq_test::InstallRenamedFont("DejaVuSans.ttf", "arial.ttf", "Arial"));
  s = PrintText("No Such Face", "X");
  EXPECT_EQ(Count(s, pxl::op::BeginFontHeader), 1u);
  EXPECT_EQ(Drawings(s).size(), 1u);
}

TEST_F(OutlineTest, HeaderLimits) {
  Font sans = ReadFont("DejaVuSans.ttf");
  // Without cvt and prep the directory holds the other four.
  Font slim = sans;
  std::memcpy(&slim[Record(slim, "cvt ")], "xcvt", 4);
  std::memcpy(&slim[Record(slim, "prep")], "xprp", 4);
  WriteFont("DejaVuSans.ttf", slim);
  pxldump::Stream s = PrintText("DejaVu Sans", "A");
  Font h = HeaderOf(s, output_);
  ASSERT_GT(h.size(), 30u);
  EXPECT_EQ(Be16(h, 14 + 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[14 + 12]), 4), "fpgm");

  // A header of 64 KiB or more cannot be announced: no font, no drawing,
  // and the stream stays whole.
  Font big = sans;
  while (big.size() % 4) big.push_back(0);
  const size_t prep = Record(big, "prep");
  Set32(big, prep + 8, static_cast<uint32_t>(big.size()));
  Set32(big, prep + 12, 70000);
  big.resize(big.size() + 70000, 0xB0);
  WriteFont("DejaVuSans.ttf", big);
  s = PrintText("DejaVu Sans", "A", 400, 2);
  EXPECT_EQ(Count(s, pxl::op::BeginFontHeader), 0u);
  EXPECT_TRUE(Drawings(s).empty());
}

TEST_F(OutlineTest, DamagedFontFiles) {
  const Font sans = ReadFont("DejaVuSans.ttf");
  const size_t cmap = Record(sans, "cmap"), loca = Record(sans, "loca"), hhea = Record(sans, "hhea");
  // The format-4 subtable of the Unicode encoding.
  size_t sub = 0;
  for (size_t i = 0, at = Be32(sans, cmap + 8); i < Be16(sans, at + 2); ++i)
    if (Be16(sans, at + 4 + 8 * i) == 3 && Be16(sans, at + 6 + 8 * i) == 1) sub = at + Be32(sans, at + 8 + 8 * i);
  ASSERT_NE(sub, 0u);
  struct Case {
    const char* what;
    std::function<void(Font&)> damage;
  } cases[] = {
      {"cut short", [](Font& f) { f.resize(3000); }},
      {"cmap longer than the file", [&](Font& f) { Set32(f, cmap + 12, 0x7FFFFFFF); }},
      {"segment count past the subtable", [&](Font& f) { Set16(f, sub + 6, 0xFFFE); }},
      {"subtable length past the table", [&](Font& f) { Set16(f, sub + 2, 0xFFFF); }},
      {"id range offsets past the glyph ids",
       [&](Font& f) {
         const size_t segs = Be16(f, sub + 6) / 2, ranges = sub + 16 + 6 * segs;
         for (size_t i = 0; i < segs; ++i) Set16(f, ranges + 2 * i, 0xFFF0);
       }},
      {"loca entries out of order",
       [&](Font& f) {
         for (size_t i = 0; i < Be32(f, loca + 12); ++i) f[Be32(f, loca + 8) + i] = static_cast<uint8_t>(0xFF - i);
       }},
      {"loca cut to nothing", [&](Font& f) { Set32(f, loca + 12, 2); }},
      {"more metrics than hmtx holds", [&](Font& f) { Set16(f, Be32(f, hhea + 8) + 34, 0xFFFF); }},
      {"table count past the file", [](Font& f) { Set16(f, 4, 0xFFFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Font f = sans;
    c.damage(f);
    WriteFont("DejaVuSans.ttf", f);
    // The job goes through; the stream stays whole (Print checks it).
    PrintText("DejaVu Sans", "Hello", 400, 2);
  }
}

// ---- Reader functions ----

TEST(WatermarkFontFile, CharactersToGlyphs) {
  GlyphMap map;
  map.wPlatform = 3;
  map.wFormat = 4;
  map.cSegments = 3;
  // Segment 0: 0xF020..0xF07F by delta; segment 1: 'a'..'c' through the
  // glyph id array (entries 10, 0, 10) with delta 3; segment 2: the end.
  map.start = {0xF020, 'a', 0xFFFF};
  map.end = {0xF07F, 'c', 0xFFFF};
  map.delta = {static_cast<WORD>(-0xF000 + 5), 3, 1};
  map.rangeOffset = {0, 4, 0};  // segment 1: two entries on, into the array
  map.glyphIds = {0, 10, 0, 0, 0, 10};
  struct Case {
    WORD encoding;
    BYTE byte;
    WORD glyph;
  } cases[] = {
      {0, 0x41, 0x41 + 5},  // symbol: the byte is looked up as 0xF041
      {1, 'a', 13},         // array entry 10 plus delta 3
      {1, 'b', 0},          // array entry 0: no glyph
      {1, 'c', 13},
      {1, 'z', 0},  // in no segment
  };
  for (const Case& c : cases) {
    map.wEncoding = c.encoding;
    EXPECT_EQ(WM_CharToGlyphIndex(&map, &c.byte, 1), c.glyph) << c.byte;
  }
  // An id range offset past the array answers no glyph.
  map.wEncoding = 1;
  map.rangeOffset[1] = 40;
  const BYTE a = 'a';
  EXPECT_EQ(WM_CharToGlyphIndex(&map, &a, 1), 0);
}

TEST_F(OutlineTest, SpecialFacesAndPaths) {
  WaterMarkInfo info{};
  lstrcpyW(info.szFace, u"marlett");
  WCHAR path[kWMPathChars] = {};
  WMFaceSearch search{};
  ASSERT_TRUE(PCLGetWmarkNameFromRegistry(nullptr, path, &info, &search));
  EXPECT_EQ(std::u16string(path), OrqWindowsDirectory() + u"\\fonts\\Marlett.ttf");
  TTF_CreateLongName(u"D:\\other\\x.ttf", path);
  EXPECT_EQ(std::u16string(path), u"D:\\other\\x.ttf");
  EXPECT_EQ(TTF_Extension(u"A.TTC"), 2);
  EXPECT_EQ(TTF_Extension(u"a.ttf"), 1);
  EXPECT_EQ(TTF_Extension(u"a.otf"), 0);

  // A collection that claims more fonts than its file holds.
  Font ttc = Collection(ReadFont("DejaVuSerif.ttf"), ReadFont("DejaVuSansMono.ttf"));
  Set32(ttc, 8, 0xFFFFFFFF);
  WriteFont("bad.ttc", ttc);
  HANDLE f = TTF_OpenFile((OrqFontsDirectory() + u"\\bad.ttc").c_str());
  ASSERT_NE(f, 0u);
  DWORD offset = 0;
  EXPECT_FALSE(TTF_CheckFaceName(f, u"DejaVu Serif", &offset));
  CloseHandle(f);
}

}  // namespace

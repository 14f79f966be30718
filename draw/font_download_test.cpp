// Downloaded fonts: the TrueType pieces a printer receives, rebuilt into a
// font and compared with the source; the code ring, the memory budget and
// eviction, checked against a model of the printer's font store; and the
// interpreter's reading of downloaded outline and bitmap fonts.
#include <ft2build.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "font_download_internal.h"
#include "pdev_test_support.h"
#include "platform/engine.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "pxl_render.h"
#include "store_files.h"
#include "render/pxl_framing.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
uint32_t Get16(const uint8_t* p) {
  return uint32_t(p[0]) << 8 | p[1];
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void Set16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void Set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The directory record of `tag` in the font at `dir`, or null.
uint8_t* Record(Bytes& f, const char* tag, size_t dir = 0) {
  const uint32_t n = Get16(&f[dir + 4]);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* r = &f[dir + 12 + 16 * i];
    if (std::memcmp(r, tag, 4) == 0) return r;
  }
  return nullptr;
}

// A collection of whole fonts: each font's table offsets moved by where it
// lands.
Bytes MakeCollection(const std::vector<Bytes>& fonts) {
  Bytes out(12 + 4 * fonts.size(), 0);
  std::memcpy(out.data(), "ttcf", 4);
  Set32(&out[4], 0x00010000);
  Set32(&out[8], uint32_t(fonts.size()));
  for (size_t i = 0; i < fonts.size(); ++i) {
    while (out.size() % 4) out.push_back(0);
    const uint32_t base = uint32_t(out.size());
    Set32(&out[12 + 4 * i], base);
    Bytes f = fonts[i];
    const uint32_t n = Get16(&f[4]);
    for (uint32_t t = 0; t < n; ++t) Set32(&f[12 + 16 * t + 8], Get32(&f[12 + 16 * t + 8]) + base);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

// ---------------------------------------------------------------------------
// What the printer holds: font headers and characters by font name and code.

struct PrinterFonts {
  std::map<std::string, Bytes> headers;
  std::map<std::string, std::map<uint32_t, Bytes>> chars;  // name -> code -> character data
  std::vector<Bytes> components;                          // characters sent under 0xFFFF
  std::vector<std::string> errors;

  void Apply(const Bytes& stream, const pxldump::Stream& s) {
    std::string header, charFont;
    for (const pxldump::Operator& op : s.operators) {
      auto name = [&] {
        const pxldump::Attribute* a = op.Find(pxl::attr::FontName);
        return a ? a->value.Text() : std::string();
      };
      auto data = [&] {
        Bytes b;
        for (const pxldump::Data& d : op.data) b.insert(b.end(), &stream[d.offset], &stream[d.offset] + d.length);
        return b;
      };
      switch (op.code) {
        case pxl::op::BeginFontHeader:
          header = name();
          if (headers.count(header)) errors.push_back("header of " + header + " sent twice");
          headers[header];
          break;
        case pxl::op::ReadFontHeader: {
          Bytes d = data();
          headers[header].insert(headers[header].end(), d.begin(), d.end());
          break;
        }
        case pxl::op::BeginChar:
          charFont = name();
          if (!headers.count(charFont)) errors.push_back("character of " + charFont + " without its header");
          break;
        case pxl::op::ReadChar: {
          const uint32_t code = uint32_t(op.Find(pxl::attr::CharCode)->value.Int());
          Bytes d = data();
          if (uint32_t(op.Find(pxl::attr::CharDataSize)->value.Int()) != d.size()) errors.push_back("data size");
          if (code == 0xFFFF)
            components.push_back(d);
          else
            chars[charFont][code] = d;
          break;
        }
        case pxl::op::RemoveFont:
          headers.erase(name());
          chars.erase(name());
          break;
        default:
          break;
      }
    }
  }
  // Bytes of the characters that are not empty.
  size_t DefinedBytes() const {
    size_t n = 0;
    for (const auto& [font, codes] : chars)
      for (const auto& [code, d] : codes)
        if (d.size() > 10) n += d.size() - (d[0] == 1 ? 2 : 10);  // outline: L + 8; bitmap: rows
    return n;
  }
};

// ---------------------------------------------------------------------------

class FontDownload : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    fonts_ = OrqMapPath(OrqFontsDirectory().c_str());
    fs::create_directories(fonts_);
    for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"}) {
      if (!fs::exists(std::string(kDejaVu) + f)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
      fs::copy_file(std::string(kDejaVu) + f, fonts_ + "/" + f);
    }
    // fonts-dejavu-extra: cases that need these are skipped without them.
    for (const char* f : {"DejaVuSans-ExtraLight.ttf", "DejaVuMathTeXGyre.ttf"})
      if (fs::exists(std::string(kDejaVu) + f)) fs::copy_file(std::string(kDejaVu) + f, fonts_ + "/" + f);
  }
  bool Have(const std::string& file) const {
    if (fs::exists(fonts_ + "/" + file)) return true;
    std::printf("%s is not installed: its case is skipped\n", file.c_str());
    return false;
  }
  void TearDown() override {
    for (STROBJ* s : strings_) OrqEngDeleteString(s);
    for (FONTOBJ* f : objs_) OrqEngDeleteFont(f);
  }

  FONTOBJ* Font(const std::u16string& file, ULONG face = 0, LONG em = 50) {
    OrqEngFontRequest req{};
    req.file = file.c_str();
    req.face_index = face;
    req.em_height_px = em;
    req.resolution = SIZE{600, 600};
    FONTOBJ* f = OrqEngCreateFont(&req);
    EXPECT_NE(f, nullptr);
    if (f) objs_.push_back(f);
    return f;
  }
  // A descriptor of the font object as text output makes it.
  NTFontInfo Info(FONTOBJ* pfo, DWORD type = 4) {
    NTFontInfo i{};
    i.pfo = pfo;
    i.pifi = FONTOBJ_pifi(pfo);
    i.dwType = type;
    i.wType = WORD(type);
    i.wPoints = i.wPoints2 = 12;
    i.wMaxInc = 50;
    i.dwSize = 1200;
    i.dwUniq = pfo->iUniq;
    i.dwTTUniq = ULONG(pfo->iTTUniq);
    i.bDLMethod = type == 4;
    std::snprintf(i.szFace, sizeof i.szFace, "face%u", pfo->iUniq);
    return i;
  }
  // The glyphs of `text` in the font, laid out by the engine.
  std::vector<CharInfo> Glyphs(FONTOBJ* pfo, const std::u16string& text) {
    OrqEngStringRequest req{};
    req.font = pfo;
    req.text = text.c_str();
    req.count = ULONG(text.size());
    req.origin = POINTL{300, 600};
    req.code_page = 0xFFFFFFFF;
    STROBJ* s = OrqEngCreateString(&req);
    strings_.push_back(s);
    std::vector<CharInfo> g(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      g[i].wCode = text[i];
      g[i].wPrinterCode = text[i];
      g[i].pgp = &s->pgp[i];
    }
    return g;
  }
  // Downloads every glyph of the run, step by step as text output does;
  // the steps' sizes.
  std::vector<DWORD> DownloadAll(JobFontEntry* e, NTFontInfo* info, std::vector<CharInfo>& g) {
    std::vector<DWORD> steps;
    InitializeBlockOfChars(dev_.pdev(), e, g.data(), DWORD(g.size()));
    for (DWORD at = 0; at < g.size();) {
      const DWORD k = PDL_DownloadBlocksOfChars(dev_.pdev(), e, info, 0, g.data() + at, DWORD(g.size() - at));
      if (k == 0) break;
      steps.push_back(k);
      at += k;
    }
    return steps;
  }
  JobFontEntry* OutlineEntry(NTFontInfo* info) {
    JobFontEntry* e = InitTTOutlineFont(dev_.pdev(), info, nullptr);
    ULONG size = 0;
    e->pvFile = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(info->pfo, &size));
    e->cjFile = size;
    return e;
  }

  draw_test::TestDevice dev_;
  std::string fonts_;
  std::vector<FONTOBJ*> objs_;
  std::vector<STROBJ*> strings_;
};

// ---------------------------------------------------------------------------
// Round trip: the header's tables and the characters rebuilt into a font.

struct Table {
  std::string tag;
  Bytes data;
};

Bytes BuildSfnt(std::vector<Table> tables) {
  std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
  Bytes out(12 + 16 * tables.size(), 0);
  Set32(&out[0], 0x00010000);
  Set16(&out[4], uint32_t(tables.size()));
  for (size_t i = 0; i < tables.size(); ++i) {
    while (out.size() % 4) out.push_back(0);
    uint8_t* r = &out[12 + 16 * i];
    std::memcpy(r, tables[i].tag.data(), 4);
    Set32(r + 8, uint32_t(out.size()));
    Set32(r + 12, uint32_t(tables[i].data.size()));
    out.insert(out.end(), tables[i].data.begin(), tables[i].data.end());
  }
  return out;
}

// The font a printer can make of what it was sent: the header's tables,
// glyf, loca and hmtx from the characters (each glyph id where it was
// sent), hhea and a cmap without mappings made up.
Bytes RebuildFont(const Bytes& header, const std::vector<Bytes>& chars, std::string* problem) {
  if (header.size() < 20 + 12 || header[4] != 1 || header[8] != 'G' || header[9] != 'T') {
    *problem = "not a TrueType header";
    return {};
  }
  const uint32_t numGlyphs = Get16(&header[6]);
  const uint8_t* seg = &header[14];
  const uint32_t segSize = Get32(&header[10]);
  if (20 + segSize != header.size()) *problem = "segment size";
  std::vector<Table> tables;
  const uint32_t t = Get16(seg + 4);
  for (uint32_t i = 0; i < t; ++i) {
    const uint8_t* r = seg + 12 + 16 * i;
    std::string tag(reinterpret_cast<const char*>(r), 4);
    if (tag == "gdir") continue;
    tables.push_back({tag, Bytes(seg + Get32(r + 8), seg + Get32(r + 8) + Get32(r + 12))});
  }
  std::map<uint32_t, Bytes> glyphs;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> metrics;  // advance, lsb
  for (const Bytes& c : chars) {
    if (c.size() < 10 || c[0] != 1 || c[1] != 1 || Get16(&c[2]) != c.size() - 2) {
      *problem = "character header";
      continue;
    }
    const uint32_t id = Get16(&c[8]);
    glyphs[id] = Bytes(c.begin() + 10, c.end());
    metrics[id] = {Get16(&c[6]), Get16(&c[4])};
  }
  Bytes glyf, loca(4 * (numGlyphs + 1), 0), hmtx(4 * numGlyphs, 0);
  for (uint32_t id = 0; id < numGlyphs; ++id) {
    Set32(&loca[4 * id], uint32_t(glyf.size()));
    auto g = glyphs.find(id);
    if (g != glyphs.end()) {
      glyf.insert(glyf.end(), g->second.begin(), g->second.end());
      while (glyf.size() % 4) glyf.push_back(0);
      Set16(&hmtx[4 * id], metrics[id].first);
      Set16(&hmtx[4 * id + 2], metrics[id].second);
    }
  }
  Set32(&loca[4 * numGlyphs], uint32_t(glyf.size()));
  Bytes hhea(36, 0);
  Set32(&hhea[0], 0x00010000);
  Set16(&hhea[34], numGlyphs);
  // cmap: one Windows Unicode subtable with the closing segment only.
  Bytes cmap = {0, 0, 0, 1, 0, 3, 0, 1, 0, 0, 0, 12};
  Bytes sub = {0, 4, 0, 24, 0, 0, 0, 2, 0, 2, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 1, 0, 0};
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  for (Table& tb : tables)
    if (tb.tag == "head") Set16(&tb.data[50], 1);  // long loca
  tables.push_back({"glyf", glyf});
  tables.push_back({"loca", loca});
  tables.push_back({"hmtx", hmtx});
  tables.push_back({"hhea", hhea});
  tables.push_back({"cmap", cmap});
  return BuildSfnt(tables);
}

struct Outline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Pos advance = 0;
  bool operator==(const Outline& o) const {
    if (points.size() != o.points.size() || tags != o.tags || contours != o.contours || advance != o.advance)
      return false;
    for (size_t i = 0; i < points.size(); ++i)
      if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
    return true;
  }
};

Outline OutlineOf(FT_Face face, FT_UInt id) {
  Outline o;
  if (FT_Load_Glyph(face, id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return o;
  const FT_Outline& ol = face->glyph->outline;
  o.points.assign(ol.points, ol.points + ol.n_points);
  o.tags.assign(ol.tags, ol.tags + ol.n_points);
  o.contours.assign(ol.contours, ol.contours + ol.n_contours);
  o.advance = face->glyph->metrics.horiAdvance;
  return o;
}

struct RoundTripCase {
  const char* file;   // in the fonts folder; "pair.ttc" is built
  ULONG face;         // of a collection
  std::u16string text;
};

TEST_F(FontDownload, RoundTripRebuildsTheSourceOutlines) {
  // The second face of a collection is found by its full name and sent
  // with its own directory.
  WriteFile(fonts_ + "/pair.ttc", MakeCollection({ReadFile(std::string(kDejaVu) + "DejaVuSans.ttf"),
                                                  ReadFile(std::string(kDejaVu) + "DejaVuSans-Bold.ttf")}));
  const RoundTripCase cases[] = {
      // Nested composites (U+01D5, U+01D6 are composites of composites),
      // plain composites, simple glyphs, an empty glyph (space).
      {"DejaVuSans.ttf", 0, u"AHg \u00e9\u01d5\u01d6\u1e09fi"},
      // Almost every glyph past the four long hmtx entries.
      {"DejaVuSansMono.ttf", 0, u"Mono \u00c5\u01d5"},
      // Short loca offsets.
      {"DejaVuSans-ExtraLight.ttf", 0, u"Light \u01d6"},
      // No fpgm and no prep.
      {"DejaVuMathTeXGyre.ttf", 0, u"x+y=\u2211"},
      {"pair.ttc", 1, u"Bold \u01d5"},
      {"pair.ttc", 0, u"Plain \u01d6"},
  };
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.file + std::string(" face ") + std::to_string(c.face));
    if (!Have(c.file)) continue;
    PCLClrFontDown(dev_.pdev());
    dev_.Clear();
    const std::string file = c.file;
    FONTOBJ* pfo = Font(std::u16string(file.begin(), file.end()), c.face);
    ASSERT_NE(pfo, nullptr);
    NTFontInfo info = Info(pfo);
    JobFontEntry* e = OutlineEntry(&info);
    ASSERT_NE(e, nullptr);
    DWORD dir = 0;
    ASSERT_TRUE(DownloadTTOutlineFont(dev_.pdev(), &info, e, &dir));
    std::vector<CharInfo> g = Glyphs(pfo, c.text);
    std::vector<DWORD> steps = DownloadAll(e, &info, g);
    ASSERT_FALSE(steps.empty());

    PrinterFonts printer;
    printer.Apply(dev_.bytes(), dev_.Decode());
    EXPECT_TRUE(printer.errors.empty()) << printer.errors.front();
    ASSERT_EQ(printer.headers.count("OTT100"), 1u);
    std::vector<Bytes> sent = printer.components;
    for (auto& [code, d] : printer.chars["OTT100"]) sent.push_back(d);
    std::string problem;
    Bytes rebuilt = RebuildFont(printer.headers["OTT100"], sent, &problem);
    EXPECT_EQ(problem, "");

    Bytes source = ReadFile(fonts_ + "/" + file);
    FT_Face orig, back;
    ASSERT_EQ(FT_New_Memory_Face(lib, source.data(), FT_Long(source.size()), c.face, &orig), 0);
    ASSERT_EQ(FT_New_Memory_Face(lib, rebuilt.data(), FT_Long(rebuilt.size()), 0, &back), 0) << "rebuilt font";
    for (const CharInfo& ci : g) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << ci.wCode);
      const Outline want = OutlineOf(orig, ci.pgp->hg), got = OutlineOf(back, ci.pgp->hg);
      EXPECT_GT(want.advance, 0);
      EXPECT_TRUE(want == got) << "points " << want.points.size() << " vs " << got.points.size();
    }
    FT_Done_Face(back);
    FT_Done_Face(orig);
  }
  FT_Done_FreeType(lib);
}

TEST_F(FontDownload, HeaderCarriesTheTablesInOrderWithPadding) {
  // Without cvt, fpgm and prep (their tags hidden in a copy) the header is
  // the smallest one: gdir, head and maxp, S = 12 + 48 + 56 + 32.
  Bytes f = ReadFile(fonts_ + "/DejaVuMathTeXGyre.ttf");
  for (const char* tag : {"cvt ", "fpgm", "prep"})
    if (uint8_t* r = Record(f, tag)) std::memcpy(r, "zzzz", 4);
  FONTOBJ* pfo = Font(u"DejaVuMathTeXGyre.ttf");
  ASSERT_NE(pfo, nullptr);
  NTFontInfo info = Info(pfo);
  JobFontEntry* e = InitTTOutlineFont(dev_.pdev(), &info, nullptr);
  e->pvFile = f.data();
  e->cjFile = DWORD(f.size());
  ASSERT_TRUE(DownloadTTOutlineFont(dev_.pdev(), &info, e, nullptr));
  const pxldump::Stream& s = dev_.Decode();
  const pxldump::Operator* read = draw_test::FindOp(s, pxl::op::ReadFontHeader);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Find(pxl::attr::FontHeaderLength)->value.Int(), 168);
  ASSERT_EQ(read->DataSize(), 168u);
  const uint8_t* h = &dev_.bytes()[read->data[0].offset];
  EXPECT_EQ(Get32(h + 10), 148u);
  EXPECT_EQ(Get16(h + 14 + 4), 3u);  // table count
  const char* order[] = {"gdir", "head", "maxp"};
  const uint32_t offsets[] = {0, 60, 116}, lengths[] = {0, 54, 32};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* r = h + 26 + 16 * i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 4), order[i]);
    EXPECT_EQ(Get32(r + 8), offsets[i]);
    EXPECT_EQ(Get32(r + 12), lengths[i]);
  }
  EXPECT_EQ(std::memcmp(h + 14 + 60, &f[Get32(Record(f, "head") + 8)], 54), 0);
  EXPECT_EQ(Get16(h + 14 + 60 + 54), 0u);  // padding of head
  EXPECT_EQ(Get16(h + 162), 0xFFFFu);      // null segment
  EXPECT_EQ(Get32(h + 164), 0u);
  EXPECT_EQ(draw_test::FindOp(s, pxl::op::BeginFontHeader)->Find(pxl::attr::FontName)->value.Text(), "OTT100");
}

// Fonts that cannot go as TrueType: the header is refused, nothing is
// written, the entry must become a bitmap font; a text call in the same
// font then finds that entry instead of making another.
TEST_F(FontDownload, FontsThatCannotBeSentFallBackToBitmapsOnce) {
  struct Case {
    const char* what;
    void (*spoil)(Bytes&);
  };
  const Case cases[] = {
      {"a CFF-sized maxp of 6 bytes", [](Bytes& f) { Set32(Record(f, "maxp") + 12, 6); }},
      {"no glyf", [](Bytes& f) { std::memcpy(Record(f, "glyf"), "zzzz", 4); }},
      {"no cmap", [](Bytes& f) { std::memcpy(Record(f, "cmap"), "zzzz", 4); }},
      {"a header of 64 KiB or more", [](Bytes& f) {
         for (const char* tag : {"cvt ", "fpgm", "prep"})
           if (uint8_t* r = Record(f, tag); r && Get32(r + 8) + 70000 <= f.size()) {
             Set32(r + 12, 70000);
             return;
           }
         FAIL() << "no table to grow";
       }},
      {"head past the end", [](Bytes& f) { Set32(Record(f, "head") + 8, uint32_t(f.size()) - 20); }},
      // The face is looked up by its full name in the collection's name
      // tables; here no record carries a full name.
      {"a collection without the face", [](Bytes& f) {
         f = MakeCollection({f});
         const uint32_t name = Get32(Record(f, "name", 16) + 8);
         for (uint32_t r = 0; r < Get16(&f[name + 2]); ++r)
           if (Get16(&f[name + 6 + 12 * r + 6]) == 4) Set16(&f[name + 6 + 12 * r + 6], 40);
       }},
  };
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf");
  ASSERT_NE(pfo, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PCLClrFontDown(dev_.pdev());
    dev_.Clear();
    Bytes f = ReadFile(fonts_ + "/DejaVuSans.ttf");
    c.spoil(f);
    NTFontInfo info = Info(pfo);
    JobFontEntry* e = InitTTOutlineFont(dev_.pdev(), &info, nullptr);
    e->pvFile = f.data();
    e->cjFile = DWORD(f.size());
    const DWORD mem = dev_.pdev()->dwDLFontMem;
    EXPECT_FALSE(DownloadTTOutlineFont(dev_.pdev(), &info, e, nullptr));
    EXPECT_TRUE(dev_.bytes().empty());
    EXPECT_EQ(dev_.pdev()->dwDLFontMem, mem - 1);
    EXPECT_EQ(e->wId, 100);
    InitializeJobFontStruct(dev_.pdev(), &info, e, kJobFontBitmap, e->wId);
    NTFontInfo again = Info(pfo);
    EXPECT_EQ(InitTTOutlineFont(dev_.pdev(), &again, nullptr), e);
    EXPECT_EQ(GetJobFontsInfo(dev_.pdev())->wCount, 1);
  }
}

// Damaged copies of a font: every read stays inside the file (the suite
// runs under the address sanitizer too); the header is refused or the
// glyph skipped, and nothing that is written is malformed.
TEST_F(FontDownload, DamagedFontsAreReadWithinTheFile) {
  struct Case {
    const char* what;
    void (*spoil)(Bytes&);
  };
  const Case cases[] = {
      {"cut to 1000 bytes", [](Bytes& f) { f.resize(1000); }},
      {"cut inside the directory", [](Bytes& f) { f.resize(40); }},
      {"65535 tables", [](Bytes& f) { Set16(&f[4], 0xFFFF); }},
      {"loca running backwards", [](Bytes& f) {
         uint8_t* l = &f[Get32(Record(f, "loca") + 8)];
         for (int i = 0; i < 64; ++i) Set32(l + 4 * i, 0x7FFFFFF0u - 8u * uint32_t(i));
       }},
      {"huge cmap segment count", [](Bytes& f) {
         uint8_t* c = &f[Get32(Record(f, "cmap") + 8)];
         for (uint32_t r = 0; r < Get16(c + 2); ++r) Set16(c + Get32(c + 4 + 8 * r + 4) + 6, 0xFFFE);
       }},
      {"hhea claiming 65535 long metrics", [](Bytes& f) { Set16(&f[Get32(Record(f, "hhea") + 8) + 34], 0xFFFF); }},
      {"hmtx of 4 bytes", [](Bytes& f) { Set32(Record(f, "hmtx") + 12, 4); }},
      {"glyf of 100 bytes", [](Bytes& f) { Set32(Record(f, "glyf") + 12, 100); }},
      {"composites that never end", [](Bytes& f) {
         // Every composite's components say "more" and point at composites.
         uint8_t* loca = &f[Get32(Record(f, "loca") + 8)];
         const uint32_t glyf = Get32(Record(f, "glyf") + 8);
         for (uint32_t id = 0; id < 6000; ++id) {
           const uint32_t a = Get32(loca + 4 * id), b = Get32(loca + 4 * id + 4);
           if (b <= a + 16 || static_cast<int16_t>(Get16(&f[glyf + a])) >= 0) continue;
           for (uint32_t at = glyf + a + 10; at + 4 <= glyf + b; at += 4) Set16(&f[at], 0x0021);
         }
       }},
      {"a collection with 2^30 fonts", [](Bytes& f) { f = MakeCollection({f}); Set32(&f[8], 0x40000000); }},
      {"a collection pointing past the end", [](Bytes& f) { f = MakeCollection({f}); Set32(&f[12], 0xFFFFFFF0u); }},
  };
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf");
  ASSERT_NE(pfo, nullptr);
  const Bytes good = ReadFile(fonts_ + "/DejaVuSans.ttf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PCLClrFontDown(dev_.pdev());
    dev_.Clear();
    Bytes f = good;
    c.spoil(f);
    f.shrink_to_fit();  // the sanitizer sees the copy's real end
    NTFontInfo info = Info(pfo);
    JobFontEntry* e = InitTTOutlineFont(dev_.pdev(), &info, nullptr);
    e->pvFile = f.data();
    e->cjFile = DWORD(f.size());
    if (!DownloadTTOutlineFont(dev_.pdev(), &info, e, nullptr)) {
      InitializeJobFontStruct(dev_.pdev(), &info, e, kJobFontOutline, 100);
      e->pvFile = f.data();
      e->cjFile = DWORD(f.size());
      e->pMap->dwOutlineHeader = 1;  // characters are still read from the damaged file
    }
    std::vector<CharInfo> g = Glyphs(pfo, u"AHg\u01d5\u01d6\u00e9");
    DownloadAll(e, &info, g);
    dev_.Decode();
  }
}

// ---------------------------------------------------------------------------
// Printer codes, the memory budget and eviction

TEST_F(FontDownload, CodesComeFromTheRingLeastRecentlyUsedFirst) {
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf");
  ASSERT_NE(pfo, nullptr);
  NTFontInfo info = Info(pfo);
  JobFontEntry* e = OutlineEntry(&info);
  ASSERT_TRUE(DownloadTTOutlineFont(dev_.pdev(), &info, e, nullptr));
  // 17 distinct glyphs: block 0 fills, the 17th takes block 127; a glyph
  // met again keeps its code.
  std::vector<CharInfo> g = Glyphs(pfo, u"ABCDEFGHIJKLMNOPQA");
  DownloadAll(e, &info, g);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(g[i].wPrinterCode, i);
  EXPECT_EQ(g[16].wPrinterCode, 2032);
  EXPECT_EQ(g[17].wPrinterCode, 0);
  // A second font takes the next blocks: 126, then 125.
  NTFontInfo other = Info(pfo);
  other.dwSize = 2400;
  JobFontEntry* e2 = OutlineEntry(&other);
  ASSERT_EQ(e2->wId, 108);
  ASSERT_TRUE(DownloadTTOutlineFont(dev_.pdev(), &other, e2, nullptr));
  std::vector<CharInfo> g2 = Glyphs(pfo, u"A");
  DownloadAll(e2, &other, g2);
  EXPECT_EQ(g2[0].wPrinterCode, 126 * 16);
  // More codes than the ring holds (no memory limit): blocks are recycled
  // and what they held is redefined; every glyph of each step is what the
  // printer holds under its code when the step is done.
  std::u16string many;
  for (char16_t c = 0x100; c < 0x100 + 2100; ++c) many.push_back(c);
  std::vector<CharInfo> big = Glyphs(pfo, many);
  PrinterFonts printer;
  InitializeBlockOfChars(dev_.pdev(), e, big.data(), DWORD(big.size()));
  for (DWORD at = 0; at < big.size();) {
    dev_.Clear();
    const DWORD k = PDL_DownloadBlocksOfChars(dev_.pdev(), e, &info, 0, big.data() + at, DWORD(big.size() - at));
    ASSERT_GT(k, 0u);
    printer.Apply(dev_.bytes(), dev_.Decode());
    for (DWORD i = at; i < at + k; ++i) {
      const Bytes& d = printer.chars["OTT100"][big[i].wPrinterCode];
      ASSERT_GE(d.size(), 10u);
      ASSERT_EQ(Get16(&d[8]), big[i].pgp->hg) << "glyph " << i;
    }
    at += k;
  }
}

TEST_F(FontDownload, SmallPrinterMemoryEvictsLeastRecentlyUsedBlocks) {
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf");
  ASSERT_NE(pfo, nullptr);
  NTFontInfo info = Info(pfo);
  JobFontEntry* e = OutlineEntry(&info);
  ASSERT_TRUE(DownloadTTOutlineFont(dev_.pdev(), &info, e, nullptr));
  // Room for two estimated outline characters (1024 bytes each).
  JobFontsInfo* jf = GetJobFontsInfo(dev_.pdev());
  jf->dwMemLimit = 2100;
  PrinterFonts printer;
  printer.Apply(dev_.bytes(), dev_.Decode());
  dev_.Clear();
  std::vector<CharInfo> g = Glyphs(pfo, u"ABCDEFGHIJKLMNOPQRST");
  InitializeBlockOfChars(dev_.pdev(), e, g.data(), DWORD(g.size()));
  std::vector<DWORD> steps;
  int evictions = 0;
  for (DWORD at = 0; at < g.size();) {
    dev_.Clear();
    const DWORD k = PDL_DownloadBlocksOfChars(dev_.pdev(), e, &info, 0, g.data() + at, DWORD(g.size() - at));
    ASSERT_GT(k, 0u);
    printer.Apply(dev_.bytes(), dev_.Decode());
    EXPECT_TRUE(printer.errors.empty());
    for (DWORD i = at; i < at + k; ++i) EXPECT_GT(printer.chars["OTT100"][g[i].wPrinterCode].size(), 10u);
    // What the driver books is what the printer holds.
    EXPECT_EQ(jf->dwBytesInPrinter, printer.DefinedBytes());
    // Eviction comes first in a step, for its first glyph only: one
    // BeginChar, an empty 10-byte character per code the block held, one
    // EndChar; then the new glyphs.
    const pxldump::Stream& s = dev_.Decode();
    bool glyphSeen = false;
    for (const pxldump::Operator& op : s.operators) {
      if (op.code != pxl::op::ReadChar) continue;
      const bool empty = op.Find(pxl::attr::CharDataSize)->value.Int() == 10;
      EXPECT_FALSE(empty && glyphSeen) << "an eviction after a glyph of the step";
      glyphSeen |= !empty;
      evictions += empty;
    }
    steps.push_back(k);
    at += k;
  }
  // The first step stops when the next estimate no longer fits; each later
  // step may evict only for its first glyph.
  EXPECT_GT(steps.size(), 2u);
  EXPECT_GT(evictions, 0);
  EXPECT_GT(jf->dwBytesReleased, 0u);
  EXPECT_LE(jf->dwBytesInPrinter, 2100u + 1024u);
}

// The class-0 character the engine's image of glyph `hg` makes.
Bytes BitmapChar(FONTOBJ* pfo, HGLYPH hg) {
  PVOID pv = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1) return {};
  const GLYPHBITS* gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
  Bytes c(10, 0);
  Set16(&c[2], uint32_t(gb->ptlOrigin.x));
  Set16(&c[4], uint32_t(-gb->ptlOrigin.y));
  Set16(&c[6], uint32_t(gb->sizlBitmap.cx));
  Set16(&c[8], uint32_t(gb->sizlBitmap.cy));
  c.insert(c.end(), gb->aj, gb->aj + size_t(gb->sizlBitmap.cy) * ((gb->sizlBitmap.cx + 7) / 8));
  return c;
}

// Many text calls in three fonts (two outline sizes and a bitmap font) with
// little printer memory, from a fixed seed: after every step the glyphs it
// answers are in the printer under their codes, in the right font, and what
// the driver books is what the printer holds.
TEST_F(FontDownload, CodesStayTrueUnderMemoryPressure) {
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf");
  ASSERT_NE(pfo, nullptr);
  NTFontInfo infos[3] = {Info(pfo), Info(pfo), Info(pfo, 1)};
  infos[1].dwSize = 2400;
  JobFontEntry* entries[3];
  for (int i = 0; i < 2; ++i) {
    entries[i] = OutlineEntry(&infos[i]);
    ASSERT_TRUE(DownloadTTOutlineFont(dev_.pdev(), &infos[i], entries[i], nullptr));
  }
  entries[2] = InitTTBitmapFont(dev_.pdev(), &infos[2]);
  ASSERT_NE(entries[2], nullptr);
  JobFontsInfo* jf = GetJobFontsInfo(dev_.pdev());
  jf->dwMemLimit = 6000;
  PrinterFonts printer;
  printer.Apply(dev_.bytes(), dev_.Decode());
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int call = 0; call < 300; ++call) {
    const int f = int(next() % 3);
    std::u16string text;
    for (uint32_t n = 1 + next() % 40; n; --n) text.push_back(char16_t(0x21 + next() % 94));  // simple glyphs
    std::vector<CharInfo> g = Glyphs(pfo, text);
    JobFontEntry* e = entries[f];
    InitializeBlockOfChars(dev_.pdev(), e, g.data(), DWORD(g.size()));
    for (DWORD at = 0; at < g.size();) {
      dev_.Clear();
      const DWORD k = PDL_DownloadBlocksOfChars(dev_.pdev(), e, &infos[f], 0, g.data() + at, DWORD(g.size() - at));
      ASSERT_GT(k, 0u) << "call " << call;
      printer.Apply(dev_.bytes(), dev_.Decode());
      ASSERT_TRUE(printer.errors.empty()) << printer.errors.front();
      for (DWORD i = at; i < at + k; ++i) {
        const DWORD code = g[i].wPrinterCode;
        const std::string font = f == 2 ? "BTT" + std::to_string(e->wId + code / 256) : "OTT" + std::to_string(e->wId);
        const Bytes& d = printer.chars[font][code];
        ASSERT_GT(d.size(), 10u) << "call " << call << " glyph " << i << " code " << code << " in " << font;
        if (f < 2) {
          ASSERT_EQ(Get16(&d[8]), g[i].pgp->hg);
        } else {
          ASSERT_EQ(d, BitmapChar(pfo, g[i].pgp->hg)) << "call " << call << " code " << code;
        }
      }
      ASSERT_EQ(jf->dwBytesInPrinter, printer.DefinedBytes()) << "call " << call;
      at += k;
    }
  }
  EXPECT_GT(jf->dwBytesReleased, 0u);
}

TEST_F(FontDownload, BitmapSubFontsSplitRunsAndEvictIntoTheirOwnFont) {
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf");
  ASSERT_NE(pfo, nullptr);
  NTFontInfo info = Info(pfo, 1);  // raster: glyphs go as bitmaps
  JobFontEntry* e = InitTTBitmapFont(dev_.pdev(), &info);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->dwType, kJobFontBitmap);
  // 17 glyphs: codes 0..15 (sub-font 0, "BTT100") and 2032 (sub-font 7,
  // "BTT107"), one header each.
  std::vector<CharInfo> g = Glyphs(pfo, u"abcdefghijklmnopq");
  std::vector<DWORD> steps = DownloadAll(e, &info, g);
  PrinterFonts printer;
  printer.Apply(dev_.bytes(), dev_.Decode());
  EXPECT_TRUE(printer.errors.empty()) << printer.errors.front();
  EXPECT_EQ(printer.headers.count("BTT100"), 1u);
  EXPECT_EQ(printer.headers.count("BTT107"), 1u);
  EXPECT_EQ(printer.chars["BTT100"].size(), 16u);
  EXPECT_EQ(printer.chars["BTT107"].count(2032), 1u);
  // A run stops where the sub-font changes; the run last chosen is that of
  // "BTT107".
  EXPECT_FALSE(PCL6_CheckSymbolSet(dev_.pdev(), nullptr, e, &info, &g[0],
                                   PCL6_SelectSymbolSet(dev_.pdev(), nullptr, e, &info, &g[16])));
  EXPECT_STREQ(e->szCurName, "BTT107");
  const Bytes& a = printer.chars["BTT100"][0];
  ASSERT_GT(a.size(), 10u);
  EXPECT_EQ(a[0], 0);  // format 0, class 0
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(Get16(&a[8]) * ((Get16(&a[6]) + 7) / 8), a.size() - 10);

  // No room for one more glyph: the least recently used block (codes
  // 0..15 of "BTT100") is redefined, in "BTT100" although "BTT107" is the
  // font of the run; the block of sub-font 7 stays.
  JobFontsInfo* jf = GetJobFontsInfo(dev_.pdev());
  jf->dwMemLimit = jf->dwBytesInPrinter;
  dev_.Clear();
  std::vector<CharInfo> r = Glyphs(pfo, u"r");
  ASSERT_EQ(DownloadAll(e, &info, r), std::vector<DWORD>{1});
  EXPECT_EQ(r[0].wPrinterCode, 2033);
  printer.Apply(dev_.bytes(), dev_.Decode());
  EXPECT_TRUE(printer.errors.empty()) << printer.errors.front();
  for (uint32_t code = 0; code < 16; ++code) EXPECT_EQ(printer.chars["BTT100"][code].size(), 10u) << code;
  EXPECT_EQ(printer.chars["BTT107"].size(), 2u);
  EXPECT_GT(printer.chars["BTT107"][2033].size(), 10u);
  EXPECT_EQ(jf->dwBytesInPrinter, printer.DefinedBytes());
}

TEST_F(FontDownload, TheThirtyFirstFontRemovesEveryEarlierOne) {
  FONTOBJ* pfo = Font(u"DejaVuSans.ttf");
  ASSERT_NE(pfo, nullptr);
  for (int i = 0; i < 30; ++i) {
    NTFontInfo info = Info(pfo);
    info.dwSize = 100 * DWORD(i + 1);
    JobFontEntry* e = InitTTOutlineFont(dev_.pdev(), &info, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->wId, 100 + 8 * i);
    e->pMap->dwOutlineHeader = 1;  // as if its header were in the printer
  }
  EXPECT_EQ(GetJobFontsInfo(dev_.pdev())->wCapacity, 30);
  dev_.Clear();
  NTFontInfo info = Info(pfo);
  info.dwSize = 99999;
  JobFontEntry* e = InitTTOutlineFont(dev_.pdev(), &info, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->wId, 100);
  EXPECT_EQ(GetJobFontsInfo(dev_.pdev())->wCount, 1);
  EXPECT_EQ(dev_.Count(pxl::op::RemoveFont), 30u);
  // The same descriptor finds its entry again.
  EXPECT_EQ(InitTTOutlineFont(dev_.pdev(), &info, nullptr), e);
}

// ---------------------------------------------------------------------------
// The interpreter reads the downloaded fonts: a page with a word in a
// TrueType font and the same word in a bitmap font.

TEST_F(FontDownload, InterpreterPrintsDownloadedOutlineAndBitmapText) {
  ORQ_SKIP_WITHOUT_PXL_RENDER();
  PDEV* pdev = dev_.pdev();
  PXLWRITER* xl = &pdev->xl;
  xl->dwClassLevel = 21;
  dev_.Clear();
  const BYTE uel[] = "\x1B%-12345X";
  xl->pfnDevWrite(xl->pDevWriteOwner, uel, 9);
  PJL_WriteEnterPDL(xl, 4);
  PCLXLStreamHeader(xl);
  PCLBeginSession(xl, 600, 600, pxl::eInch, pxl::eBackChAndErrPage);
  PCLOpenDataSource(xl, pxl::eDefaultDataSource, pxl::eBinaryLowByteFirst);
  PCLBeginPage_SIMPLEX(xl, nullptr, pxl::ePortraitOrientation);
  PCLSetColorSpace(xl, pxl::eGray);
  PCLSetGrayBrush(xl, 0, 0);
  PCLSetNullPen(xl);

  FONTOBJ* pfo = Font(u"DejaVuSans.ttf", 0, 150);
  ASSERT_NE(pfo, nullptr);
  auto show = [&](JobFontEntry* e, NTFontInfo* info, const std::u16string& text, LONG x, LONG y) {
    std::vector<CharInfo> g = Glyphs(pfo, text);
    ASSERT_EQ(DownloadAll(e, info, g).size() > 0, true);
    std::vector<WORD> codes;
    std::vector<LONG> dx;
    for (size_t i = 0; i < g.size(); ++i) {
      codes.push_back(g[i].wPrinterCode);
      dx.push_back(i + 1 < g.size() ? g[i + 1].pgp->ptl.x - g[i].pgp->ptl.x : 0);
    }
    // One SetFont per sub-font run.
    for (size_t at = 0; at < g.size();) {
      const DWORD key = PCL6_SelectSymbolSet(pdev, nullptr, e, info, &g[at]);
      size_t end = at + 1;
      while (end < g.size() && PCL6_CheckSymbolSet(pdev, nullptr, e, info, &g[end], key)) ++end;
      PCLSetFont(xl, reinterpret_cast<const BYTE*>(e->szCurName), DWORD(std::strlen(e->szCurName)), 150.0f, 629);
      LONG cx = x;
      for (size_t i = 0; i < at; ++i) cx += dx[i];
      PCLSetCursor(xl, cx, y);
      PCLText_X(xl, codes.data() + at, DWORD(end - at), dx.data() + at);
      at = end;
    }
  };
  NTFontInfo outline = Info(pfo);
  JobFontEntry* eo = OutlineEntry(&outline);
  ASSERT_TRUE(DownloadTTOutlineFont(pdev, &outline, eo, nullptr));
  show(eo, &outline, u"Hamburgefont \u01d5", 300, 600);
  NTFontInfo bitmap = Info(pfo, 1);
  JobFontEntry* eb = InitTTBitmapFont(pdev, &bitmap);
  ASSERT_NE(eb, nullptr);
  show(eb, &bitmap, u"Hamburgefont \u01d5", 300, 1200);
  // A font of 40 glyphs whose codes (from block 126: 2016 and up) lie far
  // above its glyph count: the header's count does not bound the codes.
  const std::string subset = orq_test::ReadSource("fuzz/corpus/truetype/sans-subset.ttf");
  ASSERT_FALSE(subset.empty());
  WriteFile(fonts_ + "/Small.ttf", Bytes(subset.begin(), subset.end()));
  FONTOBJ* small = Font(u"Small.ttf", 0, 150);
  ASSERT_NE(small, nullptr);
  pfo = small;
  NTFontInfo few = Info(small);
  JobFontEntry* ef = OutlineEntry(&few);
  ASSERT_TRUE(DownloadTTOutlineFont(pdev, &few, ef, nullptr));
  show(ef, &few, u"#$%&", 300, 1800);

  PCLEndPage(xl, 1);
  WriteOperator(xl, pxl::op::CloseDataSource);
  WriteOperator(xl, pxl::op::EndSession);
  xl->pfnDevWrite(xl->pDevWriteOwner, uel, 9);

  const std::string job = root_.Native("text.pxl");
  WriteFile(job, dev_.bytes());
  orq_test::RenderResult r = orq_test::PxlRender(job, root_.Native("out"), 75, "ppmraw");
  ASSERT_EQ(r.exit_code, 0) << r.messages;
  ASSERT_EQ(r.pages, 1) << r.messages;
  orq_test::RgbPage page = orq_test::ReadPpm(r.page_files[0]);
  ASSERT_GT(page.width, 0);
  // Both lines leave ink where they were placed (75 dpi: y 600 and 1200 of
  // 600 dpi are rows 75 and 150; the glyphs stand above the baseline).
  auto inkIn = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 30; x < 300 && x < page.width; ++x) n += page.At(x, y)[0] < 128;
    return n;
  };
  EXPECT_GT(inkIn(55, 78), 100);
  EXPECT_GT(inkIn(130, 153), 100);
  EXPECT_GT(inkIn(205, 228), 100);
  EXPECT_EQ(inkIn(85, 120), 0);
}

// ---------------------------------------------------------------------------
// Bitmap characters from glyph images

// A glyph image of w × h pixels with the given rows (padded to bytes).
struct GlyphImage {
  std::vector<BYTE> block;
  GLYPHDEF def{};
  GLYPHPOS pos{};
  GlyphImage(LONG w, LONG h, LONG ox, LONG oy, BYTE fill) {
    block.assign(16 + size_t(h) * ((w + 7) / 8) + 4, fill);
    auto* gb = reinterpret_cast<GLYPHBITS*>(block.data());
    gb->ptlOrigin = POINTL{ox, oy};
    gb->sizlBitmap = SIZEL{w, h};
    def.pgb = gb;
    pos.pgdf = &def;
  }
  bool Pixel(LONG x, LONG y) const {
    const auto* gb = reinterpret_cast<const GLYPHBITS*>(block.data());
    return gb->aj[y * ((gb->sizlBitmap.cx + 7) / 8) + x / 8] & (0x80 >> (x % 8));
  }
};

struct Writes {
  std::vector<size_t> sizes;
  static BOOL Sink(void* owner, const BYTE*, LONG n) {
    static_cast<Writes*>(owner)->sizes.push_back(size_t(n));
    return TRUE;
  }
};

TEST(BitmapDownload, RowsLeaveInPiecesOfAtMost16KiB) {
  draw_test::TestDevice dev;
  FONTOBJ fo{};
  NTFontInfo info{};
  info.pfo = &fo;
  info.dwType = info.wType = 1;
  struct Case {
    LONG w, h;
    std::vector<size_t> pieces;  // the row writes after the 10-byte header
  } cases[] = {
      {200, 200, {5000}},           // 200 × 25 bytes in one piece
      {8, 16385, {16384, 1}},       // 16385 data bytes in two
      {1, 1, {1}},
  };
  const PXLDEVWRITE sink = dev.pdev()->xl.pfnDevWrite;
  void* const owner = dev.pdev()->xl.pDevWriteOwner;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    GlyphImage img(c.w, c.h, -2, -10, 0xA5);
    CharInfo g{};
    g.pgp = &img.pos;
    g.wPrinterCode = 300;
    Writes w;
    dev.pdev()->xl.pfnDevWrite = &Writes::Sink;
    dev.pdev()->xl.pDevWriteOwner = &w;
    const DWORD d = DownloadTTBitmapChar(dev.pdev(), &info, &g, nullptr, 101);
    EXPECT_EQ(d, DWORD(c.h) * DWORD((c.w + 7) / 8));
    // Command bytes (ReadChar, the data length), the header, the rows.
    ASSERT_GE(w.sizes.size(), 2 + c.pieces.size());
    EXPECT_EQ(std::vector<size_t>(w.sizes.end() - long(c.pieces.size()), w.sizes.end()), c.pieces);
    EXPECT_EQ(w.sizes[w.sizes.size() - c.pieces.size() - 1], 10u);
  }
  dev.pdev()->xl.pfnDevWrite = sink;
  dev.pdev()->xl.pDevWriteOwner = owner;
}

TEST(BitmapDownload, BoldSimulationOnOlderSystemsAndNupScaling) {
  draw_test::TestDevice dev;
  FONTOBJ fo{};
  NTFontInfo info{};
  info.pfo = &fo;
  info.dwType = info.wType = 1;
  info.dwSims = FO_SIM_BOLD;
  info.dwSize = 1200;  // 12 points at 600 dpi: n = ⌈1200 / (4 × 100)⌉ = 3
  GlyphImage img(20, 12, 1, -12, 0);
  auto* gb = reinterpret_cast<GLYPHBITS*>(img.block.data());
  gb->aj[5 * 3 + 1] = 0x10;  // one pixel at (11, 5)
  CharInfo g{};
  g.pgp = &img.pos;
  auto header = [&](WORD winVersion) {
    dev.pdev()->pdm->wWinVersion = winVersion;
    dev.Clear();
    EXPECT_GT(DownloadTTBitmapChar(dev.pdev(), &info, &g, nullptr, 100), 0u);
    const pxldump::Stream& s = dev.Decode();
    const pxldump::Operator* rc = draw_test::FindOp(s, pxl::op::ReadChar);
    return Bytes(&dev.bytes()[rc->data[0].offset], &dev.bytes()[rc->data[0].offset] + rc->data[0].length);
  };
  // Windows XP: the engine's image as it is.
  Bytes plain = header(10);
  EXPECT_EQ(Get16(&plain[6]), 20u);
  EXPECT_EQ(Get16(&plain[8]), 12u);
  EXPECT_EQ(Get16(&plain[2]), 1u);   // left
  EXPECT_EQ(Get16(&plain[4]), 12u);  // top = -origin y
  // Windows 2000: smeared by 3, two rows more, width a multiple of 32; the
  // one pixel covers 4 columns and 3 rows.
  Bytes bold = header(8);
  const uint32_t w = Get16(&bold[6]), h = Get16(&bold[8]);
  EXPECT_EQ(w, 32u);
  EXPECT_EQ(h, 14u);
  auto px = [&](uint32_t x, uint32_t y) { return (bold[10 + y * (w / 8) + x / 8] >> (7 - x % 8)) & 1; };
  int set = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool want = x >= 11 && x <= 14 && y >= 5 && y <= 7;
      EXPECT_EQ(px(x, y), want) << x << "," << y;
      set += px(x, y);
    }
  EXPECT_EQ(set, 12);
  // A size of 0 still smears by one pixel rather than losing the glyph.
  info.dwSize = 0;
  Bytes thin = header(8);
  EXPECT_EQ(Get16(&thin[8]), 12u);
  info.dwSims = 0;

  // 4-up: a 16 × 16 glyph at half scale is 8 × 8 with half its offsets.
  dev.FourUp();
  dev.pdev()->pdm->dwDMFlags |= kDMNupScaling;
  GlyphImage big(16, 16, 4, -16, 0xFF);
  g.pgp = &big.pos;
  Bytes half = header(10);
  EXPECT_EQ(Get16(&half[6]), 8u);
  EXPECT_EQ(Get16(&half[8]), 8u);
  EXPECT_EQ(Get16(&half[2]), 2u);
  EXPECT_EQ(Get16(&half[4]), 8u);
}

TEST(BitmapDownload, FontHeaderKeepsOrientationZeroOnTurnedSubPages) {
  draw_test::TestDevice dev;
  IFIMETRICS ifi{};
  NTFontInfo info{};
  info.pifi = &ifi;
  struct Case {
    LONG rotation, orientation;
    BYTE want;
  } cases[] = {{0, 1, 0}, {1, 2, 0}, {3, 1, 0}};
  for (const Case& c : cases) {
    dev.Clear();
    dev.FourUp();
    dev.pdev()->Layout.lRotation = c.rotation;
    dev.pdev()->Layout.PaperSel.lOrientation = c.orientation;
    std::strcpy(dev.pdev()->szSoftFontName, "BTT101");
    ASSERT_TRUE(DownloadTTBitmapFont(dev.pdev(), &info, 101));
    const pxldump::Stream& s = dev.Decode();
    const pxldump::Operator* rh = draw_test::FindOp(s, pxl::op::ReadFontHeader);
    ASSERT_NE(rh, nullptr);
    ASSERT_EQ(rh->DataSize(), 24u);
    const uint8_t* h = &dev.bytes()[rh->data[0].offset];
    const Bytes want = {0, c.want, 0x02, 0x75, 254, 0, 0x10, 0x00, 'B', 'R', 0, 0, 0, 4,
                        0x02, 0x58, 0x02, 0x58, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(h, h + 24), want);
    EXPECT_EQ(draw_test::FindOp(s, pxl::op::BeginFontHeader)->Find(pxl::attr::FontName)->value.Text(), "BTT101");
  }
}

// ---------------------------------------------------------------------------
// Symbol fonts: codes through the font's (3,0) cmap

TEST(GlyphMap, SymbolCodesAreLookedUpInTheF000Range) {
  // Segments: F020..F07E by delta (glyph = code - 0xF020 + 3); F0A0..F0A2
  // through the glyph id array (ids 40, 0, 42); the closing FFFF segment.
  Bytes sub = {0, 4, 0, 0, 0, 0, 0, 6, 0, 4, 0, 1, 0, 2,
               0xF0, 0x7E, 0xF0, 0xA2, 0xFF, 0xFF,  // end codes
               0, 0,                                // pad
               0xF0, 0x20, 0xF0, 0xA0, 0xFF, 0xFF,  // start codes
               0x0F, 0xE3, 0, 0, 0, 1,              // deltas (0x0FE3 = 3 - 0xF020 mod 65536)
               0, 0, 0, 4, 0, 0,                    // range offsets: the second points 4 bytes on
               0, 40, 0, 0, 0, 42};                 // glyph id array
  Set16(&sub[2], uint32_t(sub.size()));
  Bytes cmap = {0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 12};
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  Bytes file = BuildSfnt({{"cmap", cmap}});
  draw_test::TestDevice dev;
  TTFile f;
  ASSERT_TRUE(TTF_InitializeNTOutlineFont(&f, file.data(), DWORD(file.size()), 0));
  ASSERT_TRUE(TTF_BuildGlyphMap(dev.pdev(), nullptr, &f));
  struct Case {
    WORD code, glyph;
  } cases[] = {
      {0x20, 3}, {'A', 0x41 - 0x20 + 3}, {0xF041, 0x41 - 0x20 + 3},  // the low byte, in the symbol range
      {0xA0, 40}, {0xA1, 0}, {0xA2, 42}, {0x7F, 0}, {0x10, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CharToGlyphIndex(dev.pdev(), c.code), c.glyph) << std::hex << c.code;
  FreeTTGlyphMap(dev.pdev());
  EXPECT_EQ(CharToGlyphIndex(dev.pdev(), 'A'), 0);
}

// Fonts resident in the printer (the printer-data list DLFonts) keep names
// of any length: the entry's face holds at most 33 characters and the PCL XL
// name 16, the id always at its end.
TEST(SoftFonts, NamesStayInsideTheirFields) {
  draw_test::TestDevice dev;
  NTFontInfo info{};
  info.dwType = 2;
  std::memset(info.szFace, 'X', sizeof info.szFace);  // no terminator
  JobFontEntry* e = InitTTSoftFont(dev.pdev(), &info);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::strlen(e->szFace), 33u);
  EXPECT_EQ(std::string(dev.pdev()->szSoftFontName), "XXXXXXXXXXXXX100");
  // Found again, never removed from the printer.
  EXPECT_EQ(InitTTSoftFont(dev.pdev(), &info), e);
  dev.Clear();
  PCLClrFontDown(dev.pdev());
  EXPECT_EQ(dev.Count(pxl::op::RemoveFont), 0u);
}

}  // namespace

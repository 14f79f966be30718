// Watermark definitions and drawing: the definitions file's values and
// colours, where the file is found, and watermarks drawn on the sample
// models from the plug-in and from both files, decoded from the job.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "pxl_render.h"
#include "watermark_test_support.h"

namespace {

using wmtest::Codes;
using wmtest::Count;
using wmtest::Drawing;
using wmtest::Drawings;
using wmtest::Bytes;
using wmtest::WatermarkTest;

// ---- Definitions ----

TEST(WatermarkDefinitions, ValuesOfTwelveFields) {
  struct Case {
    const char16_t* value;
    bool parses;
    LONG x, y, angle, weight, italic, size;
    const char16_t* face;
    const char16_t* text;
  } cases[] = {
      // Twelve fields.
      {u"100,100,0,0,0,0,450,700,0,72,DejaVu Sans,DRAFT", true, 100, 100, 450, 700, 0, 72, u"DejaVu Sans", u"DRAFT"},
      // A run of commas is one separator, wherever it stands.
      {u"100,,100,0,0,0,0,450,700,0,72,,Face,Text", true, 100, 100, 450, 700, 0, 72, u"Face", u"Text"},
      // An empty second field leaves eleven fields.
      {u"100,,0,0,0,0,450,700,0,72,Face,Text", false, 0, 0, 0, 0, 0, 0, u"", u""},
      // Blanks and a sign before a number; text that is no number is 0;
      // the italic field keeps its low 8 bits; past the twelfth field is
      // ignored.
      {u" -5,abc,0,0,0,0, 900,400,300,12,F,T,more,fields", true, -5, 0, 900, 400, 44, 12, u"F", u"T"},
      // Face of 32 characters and text of 50 are the longest.
      {u"0,0,0,0,0,0,0,400,0,12,ABCDEFGHIJKLMNOPQRSTUVWXYZ012345,"
       u"12345678901234567890123456789012345678901234567890",
       true, 0, 0, 0, 400, 0, 12, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
       u"12345678901234567890123456789012345678901234567890"},
      {u"0,0,0,0,0,0,0,400,0,12,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456,T", false, 0, 0, 0, 0, 0, 0, u"", u""},
      {u"0,0,0,0,0,0,0,400,0,12,F,123456789012345678901234567890123456789012345678901", false, 0, 0, 0, 0, 0, 0, u"",
       u""},
      // An empty text is no field.
      {u"0,0,0,0,0,0,0,400,0,12,F,", false, 0, 0, 0, 0, 0, 0, u"", u""},
      {u"", false, 0, 0, 0, 0, 0, 0, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OrqUtf16ToUtf8(c.value));
    WaterMarkInfo w{};
    ASSERT_EQ(ParseWaterMarks(c.value, &w), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(w.lXOffset, c.x);
    EXPECT_EQ(w.lYOffset, c.y);
    EXPECT_EQ(w.lAngle, c.angle);
    EXPECT_EQ(w.lWeight, c.weight);
    EXPECT_EQ(w.bItalic, c.italic);
    EXPECT_EQ(w.lSize, c.size);
    EXPECT_EQ(std::u16string(w.szFace), c.face);
    EXPECT_EQ(std::u16string(w.szText), c.text);
  }
}

TEST(WatermarkDefinitions, ColoursOfHueSaturationAndLightness) {
  struct Case {
    LONG hue, saturation, lightness;  // as in the definitions file
    LONG r, g, b;
  } cases[] = {
      {0, 50, 0, 255, 0, 0},        // red
      {0, -50, 0, 127, 127, 127},   // no saturation: gray
      {0, -50, 100, 221, 221, 221}, // lightness stops at 0.87
      {240, 50, 0, 0, 0, 255},      // blue
      {120, 50, 0, 0, 255, 0},      // green
      // Out of range: components stay 0..255 (they index 256-entry tables).
      {0, 100, 0, 255, 0, 0},
      {0, 0, -100, 0, 0, 0},
      {2000000000, 50, 0, 255, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hue << "," << c.saturation << "," << c.lightness);
    LONG r = -1, g = -1, b = -1;
    hsl_to_rgb(static_cast<FLOAT>(c.hue), (c.saturation + 50.0f) / 100.0f, (c.lightness + 50.0f) / 100.0f, &r, &g,
               &b);
    if (c.hue == 2000000000) {
      // A hue far out of range still gives a colour of the table.
      EXPECT_TRUE(r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255);
      continue;
    }
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
}

// ---- Drawing on the sample models ----

// A drawing centred on the position: the middle of its base line lies on
// the centre, moved only across the line (downwards in the text's own
// frame) by less than half the character size.
void ExpectCentred(const Drawing& d, int degrees, int64_t cx, int64_t cy) {
  const double sx = std::accumulate(d.dx.begin(), d.dx.end(), 0.0);
  const double sy = std::accumulate(d.dy.begin(), d.dy.end(), 0.0);
  const double mx = d.x + sx / 2 - cx, my = d.y + sy / 2 - cy;
  const double a = degrees * 3.14159265358979 / 180;
  const double along = mx * std::cos(a) - my * std::sin(a);
  const double across = mx * std::sin(a) + my * std::cos(a);
  EXPECT_NEAR(along, 0.0, 4.0);
  EXPECT_GT(across, 0.0);
  EXPECT_LT(across, d.char_size / 2);
}

TEST_F(WatermarkTest, FileWatermarksOnEveryPageAtTheirAngles) {
  WriteIni(u"quire30.INI", orq_test::ReadSource("models/quire30.ini"));
  HANDLE p = Printer(u"Quire 30", "quire30.pdd");

  // Watermark 2: "CONFIDENTIAL", 48 points, level 0.
  pxldump::Stream s = Print(p, 3, 2);
  EXPECT_EQ(Count(s, pxl::op::BeginFontHeader), 1u);
  EXPECT_EQ(Count(s, pxl::op::RemoveFont), 1u);
  // One bitmap character per distinct letter.
  EXPECT_EQ(wmtest::CharCodes(s), Codes(u"ACDEFILNOT"));
  std::vector<Drawing> d = Drawings(s);
  ASSERT_EQ(d.size(), 3u);
  for (const Drawing& one : d) {
    EXPECT_EQ(one.codes, Codes(u"CONFIDENTIAL"));
    EXPECT_EQ(one.char_size, 400.0);  // 48 points at 600 dpi
    EXPECT_EQ(one.dx.size(), 12u);    // angle 0: x spacing alone
    EXPECT_TRUE(one.dy.empty());
    EXPECT_EQ(one.char_angle, -1);  // a bitmap font is turned already
    EXPECT_EQ(one.rop, 236);
  }
  ExpectCentred(d[0], 0, CentreX(), CentreY());
  // The font goes after the last page's drawing, before the job's end.
  EXPECT_EQ(wmtest::Sequence(s, {{pxl::op::Text, 'T'}, {pxl::op::RemoveFont, 'R'}, {pxl::op::EndSession, 'E'}}),
            "TTTRE");

  // Watermark 1: 45 degrees, both spacings, the line rising to the right.
  d = Drawings(Print(p, 1, 1));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].codes, Codes(u"DRAFT"));
  ASSERT_EQ(d[0].dx.size(), 5u);
  ASSERT_EQ(d[0].dy.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_GT(d[0].dx[i], 0);
    EXPECT_NEAR(static_cast<double>(d[0].dy[i]), static_cast<double>(-d[0].dx[i]), 2.0);
  }
  ExpectCentred(d[0], 45, CentreX(), CentreY());

  // Watermark 3: 90 degrees, y spacing alone (upwards), 5 inches above the
  // centre.
  d = Drawings(Print(p, 1, 3));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0].dx.empty());
  ASSERT_EQ(d[0].dy.size(), 4u);
  for (int64_t v : d[0].dy) EXPECT_LT(v, 0);
  ExpectCentred(d[0], 90, CentreX(), CentreY(-3600));
}

TEST_F(WatermarkTest, FirstPageOnly) {
  WriteIni(u"quire30.INI", orq_test::ReadSource("models/quire30.ini"));
  HANDLE p = Printer(u"Quire 30", "quire30.pdd");
  pxldump::Stream s = Print(p, 3, 1, [](tagDRVDEVMODE* d) { d->bWMFirstPageOnly = 1; });
  EXPECT_EQ(Count(s, pxl::op::BeginFontHeader), 1u);
  EXPECT_EQ(Drawings(s).size(), 1u);
  EXPECT_EQ(Count(s, pxl::op::RemoveFont), 1u);
  // The drawing is on the first page.
  EXPECT_EQ(wmtest::Sequence(s, {{pxl::op::Text, 'T'}, {pxl::op::EndPage, 'E'}}), "TEEE");
}

TEST_F(WatermarkTest, PluginDefinitionIsClamped) {
  // Angle 4000, size 3 and red 300 are taken as 3599, 6 and 255; flag bit 0
  // asks for a solid colour.
  HANDLE p = Printer(u"Quire 45C", "quire45c.pdd",
                     "WmarkSet=1;WmarkAngle=4000;WmarkSize=3;WmarkRed=300;WmarkGreen=20;WmarkBlue=-5;WmarkFlags=1;"
                     "WmarkX=720;WmarkY=-720");
  pxldump::Stream s = Print(p, 2, 1);
  std::vector<Drawing> d = Drawings(s);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].codes, Codes(u"DRAFT"));
  EXPECT_EQ(d[0].char_size, 50.0);  // 6 points
  EXPECT_EQ(d[0].rop, 252);
  // 359 degrees: both spacings.
  EXPECT_EQ(d[0].dx.size(), 5u);
  EXPECT_EQ(d[0].dy.size(), 5u);
  ExpectCentred(d[0], 359, CentreX(720), CentreY(-720));
  // The solid colour brush, just before the text.
  bool solid = false;
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::Text) break;
    if (op.code == pxl::op::SetBrushSource && op.Find(pxl::attr::RGBColor))
      solid = op.Find(pxl::attr::RGBColor)->value.ints == std::vector<int64_t>{255, 20, 0};
  }
  EXPECT_TRUE(solid);
}

TEST_F(WatermarkTest, ColourFileWatermarkUsesThePattern) {
  // No file of the printer's own: OQWMARK.INI of the Windows directory.
  WriteIni(u"OQWMARK.INI", orq_test::ReadSource("models/quire45c.ini"));
  HANDLE p = Printer(u"Quire 45C", "quire45c.pdd");
  pxldump::Stream s = Print(p, 1, 1);
  ASSERT_EQ(Drawings(s).size(), 1u);
  // Red and white as the two-entry palette of the pattern brush.
  bool palette = false;
  for (const pxldump::Operator& op : s.operators)
    if (op.code == pxl::op::SetColorSpace && op.Find(pxl::attr::PaletteData))
      palette = op.Find(pxl::attr::PaletteData)->value.ints == std::vector<int64_t>{255, 0, 0, 255, 255, 255};
  EXPECT_TRUE(palette);
  EXPECT_EQ(Count(s, pxl::op::BeginRastPattern), 1u);
  EXPECT_EQ(Drawings(s)[0].rop, 252);
}

TEST_F(WatermarkTest, DefinitionsFileFoundAndRead) {
  const std::string own = "[Watermarks]\nA=0,0,0,0,-50,0,0,400,0,24,DejaVu Sans,OWN\n";
  const std::string shared =
      "[Watermarks]\nBad=1,2,3\nFirst=0,0,0,0,-50,0,0,400,0,24,DejaVu Sans,SHARED\n"
      "Second=0,0,0,0,-50,0,0,400,0,24,DejaVu Sans,TWO\n";
  const std::u16string long_name = u"A printer whose name runs to forty chars";
  ASSERT_EQ(long_name.size(), 40u);
  struct Case {
    const char* what;
    const std::string* own;
    const std::string* shared;
    bool read_only;
    const char16_t* printer;
    WORD number;
    const char16_t* text;  // null: no watermark
  } cases[] = {
      {"the printer's own file", &own, nullptr, false, u"Quire 30", 1, u"OWN"},
      {"the shared file, bad keys take no number", nullptr, &shared, false, u"Quire 30", 2, u"TWO"},
      {"the printer's own file first", &own, &shared, false, u"Quire 30", 1, u"OWN"},
      {"found by the printer's whole name", &own, nullptr, false, long_name.c_str(), 1, u"OWN"},
      {"a read-only file is read", &own, nullptr, true, u"Quire 30", 1, u"OWN"},
      {"a number past the list is none", &own, nullptr, false, u"Quire 30", 2, nullptr},
      {"no file, no watermark", nullptr, nullptr, false, u"Quire 30", 1, nullptr},
  };
  int installed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case installs a printer of its own.
    std::u16string printer = c.printer;
    if (printer.size() < 40) printer += u" " + OrqUtf8ToUtf16(std::to_string(++installed));
    const std::string own_path = OrqMapPath(u"C:\\WINDOWS\\quire30.INI");
    chmod(own_path.c_str(), 0644);
    DeleteFileW(u"C:\\WINDOWS\\quire30.INI");
    DeleteFileW(u"C:\\WINDOWS\\OQWMARK.INI");
    if (c.own) WriteIni(u"quire30.INI", *c.own);
    if (c.shared) WriteIni(u"OQWMARK.INI", *c.shared);
    if (c.read_only) chmod(own_path.c_str(), 0444);
    HANDLE p = Printer(printer, "quire30.pdd");
    pxldump::Stream s = Print(p, 2, c.number);
    std::vector<Drawing> d = Drawings(s);
    if (!c.text) {
      EXPECT_TRUE(d.empty());
      EXPECT_EQ(Count(s, pxl::op::BeginFontHeader), 0u);
      EXPECT_EQ(Count(s, pxl::op::RemoveFont), 0u);
      continue;
    }
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].codes, Codes(c.text));
  }
  chmod(OrqMapPath(u"C:\\WINDOWS\\quire30.INI").c_str(), 0644);
}

TEST_F(WatermarkTest, FileSizesAreHeldToTheirRange) {
  // A size of 0 or below from the file prints at 6 points.
  WriteIni(u"quire30.INI",
           "[Watermarks]\nZero=0,0,0,0,-50,0,0,400,0,0,DejaVu Sans,Z\nBelow=0,0,0,0,-50,0,0,400,0,-20,DejaVu Sans,B\n");
  HANDLE p = Printer(u"Quire 30", "quire30.pdd");
  for (WORD n : {1, 2}) {
    std::vector<Drawing> d = Drawings(Print(p, 1, n));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].char_size, 50.0);
  }
}

TEST_F(WatermarkTest, NupRotationChangeSendsTheFontAgain) {
  // Two pages per sheet: the landscape page is turned on its sheet, so the
  // font goes and comes again, its characters upright in the font (the
  // printer turns them with the page).
  WriteIni(u"quire30.INI", orq_test::ReadSource("models/quire30.ini"));
  HANDLE p = Printer(u"Quire 30", "quire30.pdd");
  Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
  auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
  d->wWatermark = 2;
  d->bPagesPerSheet = static_cast<BYTE>((d->bPagesPerSheet & ~0x3F) | 2);
  jobtest::Job job(p, d, OutputPath());
  ASSERT_TRUE(job.Start());
  ASSERT_TRUE(job.Page());
  ASSERT_TRUE(job.Page());
  job.dm()->dmPublic.dmOrientation = 2;
  ASSERT_TRUE(job.Page());
  ASSERT_TRUE(job.End());
  const Bytes out = job.Output();
  pxldump::Stream s = pxldump::Decode(out);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(wmtest::Sequence(s, {{pxl::op::BeginFontHeader, 'H'}, {pxl::op::RemoveFont, 'R'}, {pxl::op::Text, 'T'}}),
            "HTTRHTR");
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::ReadFontHeader) {
      EXPECT_EQ(out[op.data[0].offset + 1], 0) << "orientation";
    }
  }
}

TEST_F(WatermarkTest, FailedDownloadRemovesItsHeaderBeforeTheRetry) {
  // A text of a blank has no glyph: the header went out, no character
  // followed, so the font goes again before the next page defines it anew.
  WriteIni(u"quire30.INI", "[Watermarks]\nBlank=\"0,0,0,0,-50,0,0,400,0,24,DejaVu Sans, \"\n");
  HANDLE p = Printer(u"Quire 30", "quire30.pdd");
  pxldump::Stream s = Print(p, 3, 1);
  EXPECT_EQ(wmtest::Sequence(s, {{pxl::op::BeginFontHeader, 'H'}, {pxl::op::RemoveFont, 'R'}, {pxl::op::Text, 'T'}}),
            "HRHRHR");
}

TEST_F(WatermarkTest, LargeWatermarkSendsOneCharacterAtATime) {
  WriteIni(u"quire30.INI", "[Watermarks]\nAAB=0,0,0,0,-50,0,0,400,0,24,DejaVu Sans,AAB\n");
  HANDLE p = Printer(u"Quire 30", "quire30.pdd");
  pxldump::Stream s = Print(p, 1, 1, [](tagDRVDEVMODE* d) { d->dwDMFlags |= kDMWatermarkLarge; });
  // Code 65 for the first A and for B, then the empty character.
  EXPECT_EQ(wmtest::CharCodes(s), (std::vector<int64_t>{65, 65, 65}));
  EXPECT_EQ(wmtest::Sequence(s, {{pxl::op::BeginFontHeader, 'H'},
                                 {pxl::op::ReadChar, 'C'},
                                 {pxl::op::Text, 'T'},
                                 {pxl::op::RemoveFont, 'R'}}),
            "HCTTCTCR");
  for (const Drawing& d : Drawings(s)) EXPECT_EQ(d.codes, std::vector<int64_t>{65});
  // The last character is empty: 10 bytes of zero size.
  const pxldump::Operator* last = nullptr;
  for (const pxldump::Operator& op : s.operators)
    if (op.code == pxl::op::ReadChar) last = &op;
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->DataSize(), 10u);
}

// ---- What a printer makes of it ----

// Mean darkness (0 white .. 255 black) of a square of a rendered page.
double Darkness(const orq_test::RgbPage& page, int cx, int cy, int half) {
  double sum = 0;
  int n = 0;
  for (int y = cy - half; y <= cy + half; ++y)
    for (int x = cx - half; x <= cx + half; ++x) {
      if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
      const unsigned char* p = page.At(x, y);
      sum += 255 - (p[0] + p[1] + p[2]) / 3.0;
      ++n;
    }
  return n ? sum / n : 0;
}

// A black rectangle near the page's top left corner, as page content.
jobtest::Bytes BlackBox() {
  return {0xC0, 0x01, 0xF8, 0x03, 0x6A,                          // SetColorSpace eGray
          0xC0, 0x00, 0xF8, 0x09, 0x63,                          // SetBrushSource GrayLevel 0
          0xC0, 0x00, 0xF8, 0x05, 0x79,                          // SetPenSource NullPen
          0xE1, 0x2C, 0x01, 0x2C, 0x01, 0x58, 0x02, 0x58, 0x02,  // uint16_box (300,300,600,600)
          0xF8, 0x42, 0xA0};                                     // BoundingBox, Rectangle
}

TEST_F(WatermarkTest, PrinterDrawsTheWatermarkOverThePage) {
  ORQ_SKIP_WITHOUT_PXL_RENDER();
  WriteIni(u"quire30.INI", orq_test::ReadSource("models/quire30.ini"));
  HANDLE p = Printer(u"Quire 30", "quire30.pdd");
  struct Case {
    const char* what;
    int nup;
    bool first_only;
    bool landscape;
  } cases[] = {
      {"every page", 1, false, false},
      {"first page only", 1, true, false},
      {"a landscape page", 1, false, true},
      {"two pages per sheet", 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Print(p, 2, 2,
          [&](tagDRVDEVMODE* d) {
            d->bWMFirstPageOnly = c.first_only;
            d->bPagesPerSheet = static_cast<BYTE>((d->bPagesPerSheet & ~0x3F) | c.nup);
            d->dmPublic.dmOrientation = c.landscape ? 2 : 1;
          },
          BlackBox());
    const std::string dir = root_.Native("render");
    orq_test::RenderResult r = orq_test::PxlRender(OutputPath(), dir, 50, "ppmraw");
    ASSERT_EQ(r.exit_code, 0) << r.messages;
    ASSERT_EQ(r.pages, c.nup == 2 ? 1 : 2);
    std::vector<orq_test::RgbPage> pages;
    for (const std::string& f : r.page_files) pages.push_back(orq_test::ReadPpm(f));
    const orq_test::RgbPage& first = pages[0];
    ASSERT_GT(first.width, 0);
    const int w = first.width, h = first.height;
    if (c.nup == 2) {
      // Each half of the sheet carries its page's watermark, turned with
      // the page: a vertical line of text in the middle of each half.
      EXPECT_GT(Darkness(first, w / 2, h / 4, 20), 10.0);
      EXPECT_GT(Darkness(first, w / 2, h * 3 / 4, 20), 10.0);
      continue;
    }
    // "CONFIDENTIAL" in gray through the middle: across a portrait page,
    // along the sheet for a landscape page (the sheet stays portrait).
    EXPECT_GT(Darkness(first, w / 2, h / 2, 20), 20.0);
    if (c.landscape) {
      EXPECT_GT(Darkness(first, w / 2, h * 3 / 8, 10), 20.0);
      EXPECT_LT(Darkness(first, w / 4, h / 2, 10), 1.0);
    } else {
      EXPECT_GT(Darkness(first, w / 4, h / 2, 10), 20.0);
      EXPECT_LT(Darkness(first, w / 2, h / 4, 10), 1.0);
      // The page's own content is still there.
      EXPECT_GT(Darkness(first, 450 * 50 / 600 + 8, 450 * 50 / 600 + 8, 3), 250.0);
    }
    const double second = Darkness(pages[1], w / 2, h / 2, 20);
    if (c.first_only)
      EXPECT_LT(second, 1.0);
    else
      EXPECT_GT(second, 20.0);
  }
}

// Mean red excess (red over the mean of green and blue) of a square.
double Redness(const orq_test::RgbPage& page, int cx, int cy, int half) {
  double sum = 0;
  int n = 0;
  for (int y = cy - half; y <= cy + half; ++y)
    for (int x = cx - half; x <= cx + half; ++x) {
      const unsigned char* p = page.At(x, y);
      sum += p[0] - (p[1] + p[2]) / 2.0;
      ++n;
    }
  return sum / n;
}

TEST_F(WatermarkTest, PrinterDrawsColourWatermarks) {
  ORQ_SKIP_WITHOUT_PXL_RENDER();
  // The file's red "DRAFT" (patterned) and the plug-in's solid red, each
  // over a black box that stays black.
  WriteIni(u"quire45c.INI", orq_test::ReadSource("models/quire45c.ini"));
  for (const char* answers : {"GetWmarkParams=0", "WmarkSet=1;WmarkRed=255;WmarkFlags=1;WmarkSize=96;WmarkAngle=450"}) {
    SCOPED_TRACE(answers);
    HANDLE p = Printer(u"Quire 45C " + OrqUtf8ToUtf16(answers).substr(0, 5), "quire45c.pdd", answers);
    Print(p, 1, 1, [](tagDRVDEVMODE*) {}, BlackBox());
    orq_test::RenderResult r = orq_test::PxlRender(OutputPath(), root_.Native("render"), 50, "ppmraw");
    ASSERT_EQ(r.exit_code, 0) << r.messages;
    ASSERT_EQ(r.pages, 1);
    orq_test::RgbPage page = orq_test::ReadPpm(r.page_files[0]);
    ASSERT_GT(page.width, 0);
    EXPECT_GT(Redness(page, page.width / 2, page.height / 2, 15), 30.0);
    EXPECT_GT(Darkness(page, 450 * 50 / 600 + 8, 450 * 50 / 600 + 8, 3), 250.0);
  }
}

}  // namespace

// The graphics-state setters: what each sends, that repeats within a page
// send nothing and that a page start makes every cache unknown again.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "draw/paths.h"
#include "hatch_patterns_internal.h"
#include "pdev_test_support.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

using draw_test::FindOp;
using draw_test::TestDevice;
namespace op = pxl::op;
namespace attr = pxl::attr;

// Reads one attribute as an integer. A missing operator or attribute gives -1000, so a FindOp
// result can go in unchecked, and expectation tables can use -1000 to mean "not sent", as the
// miter column of LineCapsJoinsMiterAndWidth does.
int64_t Attr(const pxldump::Operator* o, uint16_t id) {
  if (!o) return -1000;
  const pxldump::Attribute* a = o->Find(id);
  return a ? a->value.Int() : -1000;
}

// The list counterpart of Attr: a missing operator or attribute gives an empty list, so comparing
// it with a non-empty expectation fails the test and does not read through null.
std::vector<int64_t> ArrayAttr(const pxldump::Operator* o, uint16_t id) {
  if (!o) return {};
  const pxldump::Attribute* a = o->Find(id);
  return a ? a->value.ints : std::vector<int64_t>{};
}

// Builds a round-capped, round-joined line whose width is in elWidth.l, the integer form for
// cosmetic lines. The style array is only pointed to, so it must outlive the setter call. A caller
// that passes LA_GEOMETRIC has to store elWidth.e afterwards, because both widths share one union.
LINEATTRS Cosmetic(LONG width, FLOAT_LONG* style = nullptr, ULONG cstyle = 0, FLONG fl = 0) {
  LINEATTRS la{};
  la.fl = fl;
  la.iJoin = JOIN_ROUND;
  la.iEndCap = ENDCAP_ROUND;
  la.elWidth.l = width;
  la.cstyle = cstyle;
  la.pstyle = style;
  return la;
}

// Every cached setter: the first call in a page sends its operator, a
// repeat sends nothing, and after a page start the same call sends it
// again.
TEST(GraphicsState, CachesSuppressRepeatsAndResetAtPageStart) {
  // Static storage lets the lambda below name the array without capturing it, and keeps it alive
  // for each of the three calls.
  static FLOAT_LONG dashes[2] = {{.l = 4}, {.l = 2}};
  const struct {
    const char* name;
    std::function<void(PDEV*)> call;
    uint8_t code;
  } cases[] = {
      {"raster operation", [](PDEV* p) { SetLogicalOperator(p, R2_XORPEN, TRUE); }, op::SetROP},
      {"source transparency", [](PDEV* p) { SetPDLTransparency(p, 1, 0); }, op::SetSourceTxMode},
      {"paint transparency", [](PDEV* p) { SetPDLTransparency(p, 0, 1); }, op::SetPaintTxMode},
      {"opaque source (the printer's default is not assumed)", [](PDEV* p) { SetPDLTransparency(p, 0, 0); },
       op::SetSourceTxMode},
      {"line cap", [](PDEV* p) { SetHPGLLineCap(p, pxl::eSquareCap); }, op::SetLineCap},
      {"line join", [](PDEV* p) { SetHPGLLineJoin(p, pxl::eBevelJoin); }, op::SetLineJoin},
      {"miter limit", [](PDEV* p) { SetHPGLMiterLimit(p, 7); }, op::SetMiterLimit},
      {"pen width", [](PDEV* p) { SetHPGLPenWidth(p, 300); }, op::SetPenWidth},
      {"solid line", [](PDEV* p) { SetHPGLPenStyle(p, kPenStyleSolid); }, op::SetLineDash},
      {"dash style",
       [](PDEV* p) {
         // PCLSetLineAttrs also sets cap, join and width; the case counts SetLineDash alone, so
         // those operators do not disturb it.
         LINEATTRS la = Cosmetic(1, dashes, 2);
         PCLSetLineAttrs(p, &la, nullptr);
       },
       op::SetLineDash},
      {"pen colour", [](PDEV* p) { SetHPGLPenColor(p, 0, 0x00336699, FALSE); }, op::SetPenSource},
      {"brush colour", [](PDEV* p) { SetHPGLPenColor(p, 1, 0x00000000, TRUE); }, op::SetBrushSource},
      {"text colour", [](PDEV* p) { SetPDLForeColor(p, 0x00FFFFFF); }, op::SetBrushSource},
      {"hatch brush", [](PDEV* p) { PCLHatchPattern(p, 3, 16, 16, 64); }, op::BeginRastPattern},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device per case keeps one case's cached values from hiding another's operator; two of
    // the cases, for example, both expect SetSourceTxMode.
    TestDevice d;
    c.call(d.pdev());
    EXPECT_EQ(d.Count(c.code), 1u) << "first call";
    // Clear empties the recorded output while the device's caches stay as they are, so the next
    // count covers the repeated call alone.
    d.Clear();
    c.call(d.pdev());
    EXPECT_EQ(d.Count(c.code), 0u) << "repeat in the page";
    d.StartPage();
    // Drops whatever the page start wrote itself, so that the last count belongs to the setter
    // alone.
    d.Clear();
    c.call(d.pdev());
    EXPECT_EQ(d.Count(c.code), 1u) << "same call on the next page";
  }
}

// A mix holds the background operation in bits 8..15 and the foreground in the low byte, and the
// high one is used. With R2_NOP there the low byte takes over, so R2_MASKPEN gives 0xA0. The
// ternary case needs rop2 FALSE: 0xCC00 yields 0xCC, which as a ROP2 would be above 16 and
// refused.
TEST(GraphicsState, RasterOperationsFromMixes) {
  const struct {
    const char* name;
    ULONG mix;
    BOOL rop2;
    int64_t rop;  // -1: nothing sent
  } cases[] = {
      {"copy pen", (R2_COPYPEN << 8) | R2_COPYPEN, TRUE, 0xF0},
      {"black", (R2_BLACK << 8) | R2_BLACK, TRUE, 0x00},
      {"xor pen", (R2_XORPEN << 8) | R2_XORPEN, TRUE, 0x5A},
      {"no-operation background takes the foreground", (R2_NOP << 8) | R2_MASKPEN, TRUE, 0xA0},
      {"a ternary operation as it is", 0xCC00, FALSE, 0xCC},
      {"ROP2 above 16 is refused", (17 << 8) | R2_COPYPEN, TRUE, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice d;
    BRUSHOBJ brush{0x000000, nullptr, 0};
    const BOOL ok = PrepHPGLFill(d.pdev(), c.mix, &brush, c.rop2);
    const pxldump::Stream& s = d.Decode();
    const pxldump::Operator* rop = FindOp(s, op::SetROP);
    if (c.rop < 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(rop, nullptr);
      // A refused mix must leave the brush alone as well as the operation, or the printer would be
      // left with half of a new fill state.
      EXPECT_EQ(FindOp(s, op::SetBrushSource), nullptr);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(Attr(rop, attr::ROP3), c.rop);
      EXPECT_NE(FindOp(s, op::SetBrushSource), nullptr);
    }
  }
}

// Colours are 0x00BBGGRR, so 0x00336699 is red 0x99, green 0x66, blue 0x33, sent in RGB order. On
// the mono device 0x64 is red 100, and 30 % of it is gray 30.
TEST(GraphicsState, PenAndBrushColoursByDevice) {
  const struct {
    const char* name;
    bool colour;
    ULONG rgb;
    uint16_t attribute;
    std::vector<int64_t> value;
  } cases[] = {
      {"colour device: RGB", true, 0x00336699, attr::RGBColor, {0x99, 0x66, 0x33}},
      {"mono device: black", false, 0x00000000, attr::GrayLevel, {0}},
      {"mono device: white", false, 0x00FFFFFF, attr::GrayLevel, {255}},
      // No transfer tables: 30 % red, 59 % green, 11 % blue.
      {"mono device: a gray of the colour", false, 0x00000064, attr::GrayLevel, {30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice d({.colour = c.colour});
    // Hint 0 is below 10, so a mono device renders other colours as a gray level and not as a
    // pattern.
    SetHPGLPenColor(d.pdev(), 0, c.rgb, FALSE);
    const pxldump::Stream& s = d.Decode();
    // The colour space has to match the attribute that follows: RGBColor belongs to eRGB and
    // GrayLevel to eGray.
    EXPECT_EQ(Attr(FindOp(s, op::SetColorSpace), attr::ColorSpace), c.colour ? pxl::eRGB : pxl::eGray);
    const pxldump::Operator* pen = FindOp(s, op::SetPenSource);
    ASSERT_NE(pen, nullptr);
    const pxldump::Attribute* a = pen->Find(c.attribute);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value.ints, c.value);
  }
}

// With transfer tables the gray is the plain sum of the three lookups, since the tables already
// carry the channel weights: 8 + 32 + 16 = 56 here.
TEST(GraphicsState, GrayThroughTheTransferTables) {
  TestDevice d;
  BYTE red[256], green[256], blue[256];
  for (int i = 0; i < 256; ++i) {
    // Each channel gets a different slope, so swapping red and blue would show: it would give 32 +
    // 32 + 4 = 68, not 56. The largest possible sum, 63 + 127 + 31 = 221, still fits a byte.
    red[i] = static_cast<BYTE>(i / 4);
    green[i] = static_cast<BYTE>(i / 2);
    blue[i] = static_cast<BYTE>(i / 8);
  }
  d.pdev()->apXfers[0] = red;
  d.pdev()->apXfers[1] = green;
  d.pdev()->apXfers[2] = blue;
  SetHPGLPenColor(d.pdev(), 0, 0x00804020, TRUE);  // r 0x20, g 0x40, b 0x80
  EXPECT_EQ(Attr(FindOp(d.Decode(), op::SetBrushSource), attr::GrayLevel), 0x20 / 4 + 0x40 / 2 + 0x80 / 8);
  // The device was declared before the arrays and so outlives them; the pointers are cleared so
  // that it is not left with tables that no longer exist.
  d.pdev()->apXfers[0] = d.pdev()->apXfers[1] = d.pdev()->apXfers[2] = nullptr;
}

// Geometric widths and miter limits are truncated to whole numbers, 12.7 to 12 and 4.9 to 4, and a
// limit below 1 is raised to 1. A limit goes out only for a geometric miter join; the other rows
// expect none.
TEST(GraphicsState, LineCapsJoinsMiterAndWidth) {
  const struct {
    const char* name;
    FLONG fl;
    ULONG cap, join;
    FLOAT width, miter;
    int64_t pxlCap, pxlJoin, pxlMiter, pxlWidth;
  } cases[] = {
      {"cosmetic round", 0, ENDCAP_ROUND, JOIN_ROUND, 0, 0, pxl::eRoundCap, pxl::eRoundJoin, -1000, 3},
      {"square and bevel", 0, ENDCAP_SQUARE, JOIN_BEVEL, 0, 0, pxl::eSquareCap, pxl::eBevelJoin, -1000, 3},
      {"cosmetic miter has no limit", 0, ENDCAP_BUTT, JOIN_MITER, 0, 10, pxl::eButtCap, pxl::eMiterJoin, -1000, 3},
      {"geometric miter", LA_GEOMETRIC, ENDCAP_BUTT, JOIN_MITER, 12.7f, 4.9f, pxl::eButtCap, pxl::eMiterJoin, 4, 12},
      {"geometric miter below 1", LA_GEOMETRIC, ENDCAP_BUTT, JOIN_MITER, 300, 0.2f, pxl::eButtCap, pxl::eMiterJoin, 1,
       300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice d;
    LINEATTRS la{};
    la.fl = c.fl;
    la.iEndCap = c.cap;
    la.iJoin = c.join;
    // elWidth is a union and LA_GEOMETRIC says which member is valid, so the test must fill the
    // one that matches the flag.
    if (c.fl & LA_GEOMETRIC)
      la.elWidth.e = c.width;
    else
      la.elWidth.l = 3;
    la.eMiterLimit = c.miter;
    PCLSetLineAttrs(d.pdev(), &la, nullptr);
    const pxldump::Stream& s = d.Decode();
    EXPECT_EQ(Attr(FindOp(s, op::SetLineCap), attr::LineCapStyle), c.pxlCap);
    EXPECT_EQ(Attr(FindOp(s, op::SetLineJoin), attr::LineJoinStyle), c.pxlJoin);
    EXPECT_EQ(Attr(FindOp(s, op::SetMiterLimit), attr::MiterLength), c.pxlMiter);
    EXPECT_EQ(Attr(FindOp(s, op::SetPenWidth), attr::PenWidth), c.pxlWidth);
    // The lines have no style entries, and on a fresh device the solid style is not yet known to
    // the printer, so it is sent explicitly.
    EXPECT_NE(FindOp(s, op::SetLineDash)->Find(attr::SolidLine), nullptr);
  }
}

// The width is scaled by the length of the vector (eM21, eM22) and then truncated. Scaling by 3
// and -2.5 turns 10 into 25, as the x factor and the sign do not count; with (-1.2, 1.6) the
// length is 2, so 20 becomes 40. Offsets have no effect.
TEST(GraphicsState, GeometricWidthsThroughTransforms) {
  const struct {
    const char* name;
    XFORML m;
    FLOAT width;
    LONG device;
  } cases[] = {
      {"identity", {1, 0, 0, 1, 0, 0}, 10.9f, 10},
      {"offset only", {1, 0, 0, 1, 30, 40}, 10.9f, 10},
      {"scale by the y factor", {3, 0, 0, -2.5f, 0, 0}, 10, 25},
      // |eM21| 0.6, |eM22| 0.8: a length of 100 per 100, so the width stays.
      {"rotation", {0.8f, 0.6f, -0.6f, 0.8f, 0, 0}, 20, 20},
      {"rotation with scale 2", {1.6f, 1.2f, -1.2f, 1.6f, 0, 0}, 20, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XFORMOBJ* pxo = OrqEngCreateXform(&c.m);
    ASSERT_NE(pxo, nullptr);
    EXPECT_EQ(PCLWorldToDevice(pxo, c.width), c.device);
    OrqEngDeleteXform(pxo);
  }
  // A null transform leaves the width unscaled, but it is still truncated.
  EXPECT_EQ(PCLWorldToDevice(nullptr, 7.5f), 7);
}

// One device serves the whole test, so each step starts from the line style the previous step left
// cached. Reordering the steps changes what the "nothing sent" and "new pattern" checks prove.
TEST(GraphicsState, DashPatterns) {
  TestDevice d;  // 600 dpi: a cosmetic style entry e is e × 12 pixels
  FLOAT_LONG style[2] = {{.l = 2}, {.l = 3}};
  LINEATTRS dashed = Cosmetic(1, style, 2);
  PCLSetLineAttrs(d.pdev(), &dashed, nullptr);
  const pxldump::Operator* first = FindOp(d.Decode(), op::SetLineDash);
  EXPECT_EQ(ArrayAttr(first, attr::LineDashStyle), (std::vector<int64_t>{24, 36}));
  EXPECT_EQ(Attr(first, attr::DashOffset), 0);

  // The same style again (in a fresh copy): nothing; then solid.
  d.Clear();
  // A second array with equal contents shows that styles are compared by value and not by pointer.
  FLOAT_LONG again[2] = {{.l = 2}, {.l = 3}};
  LINEATTRS same = Cosmetic(1, again, 2);
  PCLSetLineAttrs(d.pdev(), &same, nullptr);
  EXPECT_EQ(d.Count(op::SetLineDash), 0u);
  LINEATTRS solid = Cosmetic(1);
  PCLSetLineAttrs(d.pdev(), &solid, nullptr);
  EXPECT_NE(FindOp(d.Decode(), op::SetLineDash)->Find(attr::SolidLine), nullptr);

  // A style that starts with a gap: the printer's pattern starts with a
  // dash, so the first entry goes last and the offset starts the line on
  // it.  The same lengths with the gap first are a new pattern.
  const struct {
    // Lengths are the entries times 12. For {1, 2, 3, 4} the offset is 24 + 36 + 48 = 108, where
    // the moved first gap begins. With an odd count dashes and gaps swap roles on each pass, so
    // for {1, 2, 3} the last 12 is a gap only on the second pass: 2 × 72 - 12 = 132.
    std::vector<LONG> style;
    std::vector<int64_t> dashes;
    int64_t offset;
  } gaps[] = {
      {{2, 3}, {36, 24}, 36},                  // gap 24, dash 36
      {{1, 2, 3, 4}, {24, 36, 48, 12}, 108},   // gap 12, dash 24, gap 36, dash 48
      {{1, 2, 3}, {24, 36, 12}, 132},          // odd: the doubled period less the first gap
  };
  for (const auto& c : gaps) {
    std::vector<FLOAT_LONG> entries;
    for (LONG v : c.style) entries.push_back(FLOAT_LONG{.l = v});
    LINEATTRS plain = Cosmetic(1, entries.data(), static_cast<ULONG>(entries.size()));
    // Caches the same lengths without the gap flag first, so the next call differs in LA_STARTGAP
    // alone and must still send a pattern.
    PCLSetLineAttrs(d.pdev(), &plain, nullptr);
    d.Clear();
    LINEATTRS gap = Cosmetic(1, entries.data(), static_cast<ULONG>(entries.size()), LA_STARTGAP);
    PCLSetLineAttrs(d.pdev(), &gap, nullptr);
    const pxldump::Operator* g = FindOp(d.Decode(), op::SetLineDash);
    EXPECT_EQ(ArrayAttr(g, attr::LineDashStyle), c.dashes) << c.style.size() << " entries";
    EXPECT_EQ(Attr(g, attr::DashOffset), c.offset) << c.style.size() << " entries";
    d.Clear();
  }

  // A single gap-first entry keeps its dash and starts one dash in.
  d.Clear();
  FLOAT_LONG one[1] = {{.l = 5}};
  LINEATTRS single = Cosmetic(1, one, 1, LA_STARTGAP);
  PCLSetLineAttrs(d.pdev(), &single, nullptr);
  const pxldump::Operator* s1 = FindOp(d.Decode(), op::SetLineDash);
  EXPECT_EQ(ArrayAttr(s1, attr::LineDashStyle), (std::vector<int64_t>{60}));
  // A lone entry of 5 × 12 = 60 alternates dash 60 and gap 60, so an offset of 60 starts the line
  // on the gap.
  EXPECT_EQ(Attr(s1, attr::DashOffset), 60);

  // Geometric styles go through the transform; a zero length becomes 1.
  d.Clear();
  // Under the scale of 2 below, 10 becomes 20, 0 is raised to 1 and -4 becomes 8, its sign
  // dropped. The geometric style keeps its entry order and offset 0 even with LA_STARTGAP.
  FLOAT_LONG geo[3] = {{.e = 10.0f}, {.e = 0.0f}, {.e = -4.0f}};
  LINEATTRS g3 = Cosmetic(1, geo, 3, LA_GEOMETRIC | LA_STARTGAP);
  // Cosmetic stored an integer width in the union, which would be read as a nearly zero float for
  // a geometric line.
  g3.elWidth.e = 2.0f;
  const XFORML scale2{2, 0, 0, 2, 0, 0};
  XFORMOBJ* pxo = OrqEngCreateXform(&scale2);
  PCLSetLineAttrs(d.pdev(), &g3, pxo);
  OrqEngDeleteXform(pxo);
  const pxldump::Operator* gd = FindOp(d.Decode(), op::SetLineDash);
  EXPECT_EQ(ArrayAttr(gd, attr::LineDashStyle), (std::vector<int64_t>{20, 1, 8}));
  EXPECT_EQ(Attr(gd, attr::DashOffset), 0);
}

TEST(GraphicsState, HatchPatternDownload) {
  TestDevice d;
  PCLHatchPattern(d.pdev(), 3, 16, 16, 64);
  // The identical second call must add nothing, which the single BeginRastPattern counted below
  // confirms.
  PCLHatchPattern(d.pdev(), 3, 16, 16, 64);
  const pxldump::Stream& s = d.Decode();
  EXPECT_EQ(d.Count(op::BeginRastPattern), 1u);
  const pxldump::Operator* begin = FindOp(s, op::BeginRastPattern);
  // Indexed through a two-entry palette: black lines over white.
  EXPECT_EQ(Attr(begin, attr::ColorMapping), pxl::eIndexedPixel);
  EXPECT_EQ(Attr(begin, attr::ColorDepth), pxl::e1Bit);
  const pxldump::Operator* space = FindOp(s, op::SetColorSpace);
  ASSERT_NE(space, nullptr);
  // The palette order follows the pattern bits: index 0 is the line (black, 0) and index 1 the
  // background (white, 255).
  EXPECT_EQ(ArrayAttr(space, attr::PaletteData), (std::vector<int64_t>{0, 255}));
  EXPECT_EQ(Attr(begin, attr::SourceWidth), 16);
  EXPECT_EQ(Attr(begin, attr::SourceHeight), 16);
  // The patterns are drawn for 300 dpi, so 16 pixels must cover 32 device pixels at 600 dpi to
  // keep their size on paper.
  EXPECT_EQ(ArrayAttr(begin, attr::DestinationSize), (std::vector<int64_t>{32, 32}));  // 600 dpi
  EXPECT_EQ(Attr(begin, attr::PatternDefineID), 2);
  const pxldump::Operator* read = FindOp(s, op::ReadRastPattern);
  ASSERT_NE(read, nullptr);
  // Sixteen rows, each padded to 4 bytes, make 64 bytes.
  ASSERT_EQ(read->DataSize(), 64u);
  const pxldump::Operator* select = FindOp(s, op::SetBrushSource);
  // The brush must select the same pattern number that was defined, 2.
  EXPECT_EQ(Attr(select, attr::PatternSelectID), 2);

  // Another style replaces it.
  d.Clear();
  // The vertical hatch is a single row of 16 pixels, which is 2 bytes padded to 4.
  PCLHatchPattern(d.pdev(), 1, 16, 1, 4);
  const pxldump::Operator* vertical = FindOp(d.Decode(), op::ReadRastPattern);
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->DataSize(), 4u);
}

// A hatch of the brush's colours: on a colour job an RGB palette of line
// and background (a direct one-bit pattern would be read as three bits a
// pixel there); on a gray job their gray levels.  Another colour pair
// sends the pattern again.
TEST(GraphicsState, HatchPatternTakesTheBrushColours) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "gray");
    draw_test::DeviceOptions o;
    o.colour = colour;
    TestDevice d(o);
    PCLHatchPattern(d.pdev(), 2, 16, 16, 64, 0xFF0000, 0x00FFFF);  // blue over yellow
    const pxldump::Stream& s = d.Decode();
    const pxldump::Operator* space = FindOp(s, op::SetColorSpace);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(Attr(space, attr::ColorSpace), colour ? pxl::eRGB : pxl::eGray);
    const std::vector<int64_t> palette = ArrayAttr(space, attr::PaletteData);
    if (colour) {
      // Palette bytes run red, green, blue for each entry, line colour first: 0xFF0000 is blue and
      // becomes 0, 0, 255, while 0x00FFFF is yellow and becomes 255, 255, 0.
      EXPECT_EQ(palette, (std::vector<int64_t>{0, 0, 255, 255, 255, 0}));
    } else {
      ASSERT_EQ(palette.size(), 2u);
      // Bounds leave room for rounding: by luminance weights blue is about 28 and yellow about
      // 227.
      EXPECT_LT(palette[0], 64);   // blue is dark
      EXPECT_GT(palette[1], 200);  // yellow is light
    }
    EXPECT_EQ(Attr(FindOp(s, op::BeginRastPattern), attr::ColorMapping), pxl::eIndexedPixel);
    d.Clear();
    PCLHatchPattern(d.pdev(), 2, 16, 16, 64, 0xFF0000, 0x00FFFF);
    EXPECT_EQ(d.Count(op::BeginRastPattern), 0u);
    // Style and background stay and only the line turns from blue to red, so the cached hatch must
    // be matched on its colours as well as its style.
    PCLHatchPattern(d.pdev(), 2, 16, 16, 64, 0x0000FF, 0x00FFFF);
    EXPECT_EQ(d.Count(op::BeginRastPattern), 1u);
  }
}

// The hatch patterns against their definition: 1 the background, 0 the
// line, pixels from each byte's high bit, rows of 4 bytes.
TEST(GraphicsState, HatchPatternsHoldTheirLines) {
  // Reads one pixel straight from the packed rows, high bit first. Column 10 of row 2, for
  // example, is byte 2 × 4 + 1 = 9, bit 5.
  auto pixel = [](ULONG style, int c, int r) {
    const BYTE* p = HatchPattern300(style);
    return (p[r * 4 + c / 8] >> (7 - c % 8)) & 1;
  };
  for (int r = 0; r < 16; ++r) {
    // Horizontal is only 8 pixels wide and the rest of each row is zero padding, which would read
    // as line pixels, so just column 0 is checked.
    EXPECT_EQ(pixel(0, 0, r), (r == 7 || r == 8) ? 0 : 1) << "horizontal row " << r;
    for (int c = 0; c < 16; ++c) {
      // The diagonals are two pixels wide and wrap at the tile edge so that repeated tiles join.
      // Row 0 has columns 15 and 0 in both directions; row 5 has 4 and 5 forward, 10 and 11
      // backward.
      const bool fwd = c == (r + 15) % 16 || c == r;
      const bool bwd = c == 15 - r || c == (16 - r) % 16;
      const bool cross = r == 7 || r == 8 || c == 7 || c == 8;
      EXPECT_EQ(pixel(2, c, r), fwd ? 0 : 1) << c << "," << r;
      EXPECT_EQ(pixel(3, c, r), bwd ? 0 : 1) << c << "," << r;
      EXPECT_EQ(pixel(4, c, r), cross ? 0 : 1) << c << "," << r;
      EXPECT_EQ(pixel(5, c, r), (fwd || bwd) ? 0 : 1) << c << "," << r;
    }
  }
  // 0xFE clears the last bit of the first byte, column 7, and 0x7F the first bit of the second,
  // column 8.
  EXPECT_EQ(HatchPattern300(1)[0], 0xFE);  // vertical: columns 7 and 8 clear
  EXPECT_EQ(HatchPattern300(1)[1], 0x7F);
  // Style 6 is the first one past the table and must give null, not a read beyond it.
  EXPECT_EQ(HatchPattern300(6), nullptr);
}

}  // namespace

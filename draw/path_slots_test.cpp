// The path slots on a device record: what a stroke, a fill and a stroke
// and fill send, their comments, and the clip of each call.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw/paths.h"
#include "draw_test_support.h"
#include "hatch_patterns_internal.h"
#include "pdev_test_support.h"
#include "render/drvfuncs.h"
#include "render/pxl_wire.h"

namespace {

using draw_test::FindOp;
using draw_test::TestDevice;
namespace op = pxl::op;
namespace attr = pxl::attr;

// Each test draws on a TestDevice, which holds a device record and captures its output, and then
// checks the operators decoded from it. Most draw through a Call, which bundles the engine objects
// the path slots need. The device record remembers the state already sent, so what a call writes
// depends on the calls before it. Clear drops the captured bytes but keeps that memory, while
// StartPage makes the state unknown again; the order of the two decides what a count means.
constexpr MIX kCopyPen = (R2_COPYPEN << 8) | R2_COPYPEN;

POINTFIX Px(LONG x, LONG y) {
  // Whole pixels make the bounds easy to reckon: a largest coordinate of 200 gives an exclusive
  // edge of 201 in PathBounds.
  return POINTFIX{x * 16, y * 16};
}

// Engine objects of one call, freed with it.
struct Call {
  PATHOBJ* path = nullptr;
  BRUSHOBJ* brush = nullptr;
  CLIPOBJ* clip = nullptr;
  // Tells the destructor and Use whether `brush` is this object's to delete.
  bool ownBrush = true;
  // Zeroed, so `fl` lacks LA_GEOMETRIC and the width is the integer member elWidth.l. A test that
  // sets LA_GEOMETRIC must write the float member elWidth.e instead.
  LINEATTRS la{};

  // A closed triangle with a solid black brush and a round, one-pixel pen. The clip tests count on
  // its points lying within 100..200.
  Call() {
    const POINTFIX pts[] = {Px(100, 100), Px(200, 100), Px(200, 200)};
    const BYTE types[] = {PT_MOVETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
    path = OrqEngCreatePath(pts, types, 3);
    brush = OrqEngCreateSolidBrush(0x000000);
    la.iJoin = JOIN_ROUND;
    la.iEndCap = ENDCAP_ROUND;
    la.elWidth.l = 1;
  }
  // The clip is optional and stays null until Clip is called; the path is owned from the start.
  ~Call() {
    EngDeletePath(path);
    if (ownBrush) OrqEngDeleteBrush(brush);
    if (clip) OrqEngDeleteClip(clip);
  }
  // A copy would delete the same engine objects twice.
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Fills and strokes with a brush someone else owns.
  void Use(BRUSHOBJ* b) {
    // May be called repeatedly: the call's own brush is deleted the first time, and a borrowed one
    // is just replaced. The borrowed brush must outlive the drawing calls that use it.
    if (ownBrush) OrqEngDeleteBrush(brush);
    ownBrush = false;
    brush = b;
  }

  void Clip(std::vector<RECTL> rects) {
    // Replaces and frees an earlier clip. An empty list is passed on with a count of 0 and serves
    // as an unclipped call.
    if (clip) OrqEngDeleteClip(clip);
    clip = OrqEngCreateClip(rects.data(), static_cast<ULONG>(rects.size()));
  }
  // Surface and brush origin are null because the slot leaves those parameters unnamed. The null
  // transform does reach PCLSetLineAttrs.
  BOOL Stroke(PDEV* pdev) { return PDLStrokePath(nullptr, path, clip, nullptr, brush, nullptr, &la, kCopyPen, pdev); }
  // The default lacks FP_WINDINGMODE, so FillMode picks eEvenOdd.
  BOOL Fill(PDEV* pdev, FLONG options = FP_ALTERNATEMODE) {
    return PDLFillPath(nullptr, path, clip, brush, nullptr, kCopyPen, options, pdev);
  }
  BOOL StrokeAndFill(PDEV* pdev) {
    // One brush serves as pen and as fill. Winding mode is asked for here so that the fill mode
    // sent differs from Fill's default.
    return PDLStrokeAndFillPath(nullptr, path, clip, nullptr, brush, &la, brush, nullptr, kCopyPen, FP_WINDINGMODE,
                                pdev);
  }
};

std::vector<std::string> Labels(const pxldump::Stream& s) {
  // Keeps stream order and repeats, so comparing two lists pins the sequence of operators as well
  // as their presence.
  std::vector<std::string> out;
  for (const pxldump::Operator& o : s.operators) out.push_back(pxldump::OperatorLabel(o.code));
  return out;
}

using Labels_t = std::vector<std::string>;

// A fresh device for each block means that nothing is cached and the full state is sent.
TEST(PathSlots, StrokeFillAndStrokeAndFillSendTheirStateThenThePath) {
  {
    SCOPED_TRACE("stroke");
    TestDevice d;
    Call c;
    EXPECT_TRUE(c.Stroke(d.pdev()));
    // PaintPath uses both the current pen and the current brush, so a pure stroke needs the null
    // brush. The clip follows the line attributes because the stroke's bounds depend on the pen
    // width they set.
    EXPECT_EQ(Labels(d.Decode()), (Labels_t{
                                      "SetSourceTxMode",
                                      "SetPaintTxMode",  // opaque
                                      "SetROP",          // copy pen: 0xF0
                                      "SetColorSpace",
                                      "SetPenSource",    // black pen
                                      "SetBrushSource",  // null brush
                                      "SetLineCap",
                                      "SetLineJoin",
                                      "SetPenWidth",
                                      "SetLineDash",
                                      "SetClipToPage",  // the page's first call
                                      "NewPath",
                                      "SetCursor",
                                      "LineRelPath",
                                      "CloseSubPath",
                                      "PaintPath",
                                  }));
    EXPECT_NE(FindOp(d.Decode(), op::SetBrushSource)->Find(attr::NullBrush), nullptr);
    // Set by DrvCommonPath, which the three path slots go through.
    EXPECT_TRUE(d.pdev()->bPageState & kPageDrawn);
  }
  {
    SCOPED_TRACE("fill");
    TestDevice d;
    Call c;
    EXPECT_TRUE(c.Fill(d.pdev()));
    // With a null pen no cap, join, width or dash is sent. FillMode appears here and not in the
    // stroke, as it matters to the brush alone.
    EXPECT_EQ(Labels(d.Decode()), (Labels_t{
                                      "SetSourceTxMode",
                                      "SetPaintTxMode",
                                      "SetROP",
                                      "SetColorSpace",
                                      "SetBrushSource",  // black brush
                                      "SetPenSource",    // null pen
                                      "SetFillMode",
                                      "SetClipToPage",
                                      "NewPath",
                                      "SetCursor",
                                      "LineRelPath",
                                      "CloseSubPath",
                                      "PaintPath",
                                  }));
    EXPECT_EQ(FindOp(d.Decode(), op::SetFillMode)->Find(attr::FillMode)->value.Int(), pxl::eEvenOdd);
  }
  {
    SCOPED_TRACE("stroke and fill");
    TestDevice d;
    Call c;
    EXPECT_TRUE(c.StrokeAndFill(d.pdev()));
    // The pen colour comes before the raster operation, the reverse of a plain stroke, because the
    // slot calls SetHPGLPenColor ahead of PrepHPGLFill. SetColorSpace goes once though pen and
    // brush both have a colour.
    EXPECT_EQ(Labels(d.Decode()), (Labels_t{
                                      "SetColorSpace",
                                      "SetPenSource",  // pen of the stroke brush
                                      "SetSourceTxMode",
                                      "SetPaintTxMode",
                                      "SetROP",
                                      "SetBrushSource",  // brush of the fill brush
                                      "SetFillMode",
                                      "SetLineCap",
                                      "SetLineJoin",
                                      "SetPenWidth",
                                      "SetLineDash",
                                      "SetClipToPage",
                                      "NewPath",
                                      "SetCursor",
                                      "LineRelPath",
                                      "CloseSubPath",
                                      "PaintPath",
                                  }));
    EXPECT_EQ(FindOp(d.Decode(), op::SetFillMode)->Find(attr::FillMode)->value.Int(), pxl::eNonZeroWinding);
  }
}

// State is sent again only when it changes or a new page begins. The path has no such cache:
// EncodePath writes it in full on each call.
TEST(PathSlots, SecondCallOfAPageSendsOnlyThePath) {
  TestDevice d;
  Call c;
  c.Stroke(d.pdev());
  // Drops the bytes of the first call but not the device's memory of it, which is what the second
  // call is tested against.
  d.Clear();
  c.Stroke(d.pdev());
  EXPECT_EQ(Labels(d.Decode()), (Labels_t{"NewPath", "SetCursor", "LineRelPath", "CloseSubPath", "PaintPath"}));
  // The next page starts from nothing known.
  d.StartPage();
  // Anything the page start wrote is dropped, so the counts below belong to the stroke alone.
  d.Clear();
  c.Stroke(d.pdev());
  // PCL6InitializePageGS marks the raster operation unknown and clears the dash bit, so both have
  // to go out again even though the pen is unchanged.
  EXPECT_EQ(d.Count(op::SetROP), 1u);
  EXPECT_EQ(d.Count(op::SetLineDash), 1u);
  EXPECT_EQ(d.Count(op::SetClipToPage), 1u);
}

TEST(PathSlots, CommentsNameTheCallOnlyWhenAskedFor) {
  // The loop value ends up as the device's comment setting, which WriteComment tests before it
  // writes.
  for (BYTE comments : {0, 1}) {
    SCOPED_TRACE(comments ? "comments on" : "comments off");
    TestDevice d({.comments = comments});
    Call c;
    c.Stroke(d.pdev());
    c.Fill(d.pdev());
    c.StrokeAndFill(d.pdev());
    std::vector<std::string> texts;
    for (const pxldump::Operator& o : d.Decode().operators)
      if (o.code == op::Comment) texts.push_back(o.Find(attr::CommentData)->value.Text());
    // One comment per call, in call order. Stroke and fill gives one, not three, as the slot does
    // not go through the other two slots.
    const Labels_t expected = comments ? Labels_t{"PDLStrokePath", "PDLFillPath", "PDLStrokeAndFillPath"} : Labels_t{};
    EXPECT_EQ(texts, expected);
    // The comment leads the call's operators.
    EXPECT_EQ(d.Decode().operators.front().code == op::Comment, comments != 0);
  }
}

TEST(PathSlots, ClipsByRectangleAndByRegion) {
  // The path's bounds are (100, 100, 201, 201). `cutting` starts at x = 150 and so removes part of
  // the object. The two rectangles of `region` differ in width, so they cannot merge into one.
  const RECTL inside{50, 50, 300, 300};    // holds the path (100..200)
  const RECTL cutting{150, 50, 300, 300};  // cuts it
  const RECTL region[] = {{0, 0, 160, 120}, {0, 120, 400, 400}};

  {
    SCOPED_TRACE("rectangle that cuts the object");
    TestDevice d;
    Call c;
    c.Clip({cutting});
    c.Fill(d.pdev());
    // The clip is sent as given, without being cut down to the object's bounds.
    const pxldump::Operator* r = FindOp(d.Decode(), op::SetClipRectangle);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Find(attr::BoundingBox)->value.ints, (std::vector<int64_t>{150, 50, 300, 300}));
    EXPECT_EQ(r->Find(attr::ClipRegion)->value.Int(), pxl::eInterior);
    EXPECT_EQ(FindOp(d.Decode(), op::SetClipMode)->Find(attr::ClipMode)->value.Int(), pxl::eEvenOdd);
    EXPECT_EQ(d.Count(op::SetClipToPage), 0u);
    // A rectangle that holds the whole object then drops the clip.
    d.Clear();
    c.Clip({inside});
    c.Fill(d.pdev());
    // The bounds lie wholly inside, so the clip can have no effect; the old rectangle still has to
    // be lifted, hence one SetClipToPage.
    EXPECT_EQ(d.Count(op::SetClipRectangle), 0u);
    EXPECT_EQ(d.Count(op::SetClipToPage), 1u);
  }
  {
    SCOPED_TRACE("a wide stroke inside the rectangle whose pen reaches out");
    TestDevice d;
    Call c;
    // The float width counts only for a geometric line, so the flag goes with the member set
    // below.
    c.la.fl = LA_GEOMETRIC;
    c.la.elWidth.e = 120.0f;  // reaches 60 pixels past the points at 100..200
    c.Clip({inside});
    c.Stroke(d.pdev());
    // StrokeBounds widens by 120 / 2 + 1 = 61, and the round join adds no miter factor. The left
    // edge becomes 39, outside the clip's 50, while the right edge, 262, stays inside 300. With
    // the bare path bounds the clip would be dropped and the pen would paint past it.
    EXPECT_EQ(d.Count(op::SetClipRectangle), 1u);
  }
  {
    SCOPED_TRACE("region");
    TestDevice d;
    Call c;
    c.Clip({region[0], region[1]});
    // Makes sure that the engine made a true region of the rectangles; a simple clip would
    // exercise the other branch.
    ASSERT_EQ(c.clip->iDComplexity, DC_COMPLEX);
    c.Fill(d.pdev());
    const pxldump::Stream& s = d.Decode();
    // The clip outline takes the place of the current path, so the object's path must come after
    // SetClipReplace and open with its own NewPath.
    EXPECT_EQ(Labels(s), (Labels_t{
                             "SetSourceTxMode",
                             "SetPaintTxMode",
                             "SetROP",
                             "SetColorSpace",
                             "SetBrushSource",
                             "SetPenSource",
                             "SetFillMode",
                             "SetClipMode",
                             // The region's outline, then the clip.
                             "NewPath",
                             "SetCursor",
                             "LineRelPath",
                             "CloseSubPath",
                             "SetCursor",
                             "LineRelPath",
                             "CloseSubPath",
                             "SetClipReplace",
                             // The object.
                             "NewPath",
                             "SetCursor",
                             "LineRelPath",
                             "CloseSubPath",
                             "PaintPath",
                         }));
    // The outline is the region's rectangles, one closed figure each.
    const std::vector<draw_test::Step> steps = draw_test::PathSteps(s, d.bytes());
    // Guards the indexing below. The steps cover the whole stream, the outline first and then the
    // object.
    ASSERT_GE(steps.size(), 12u);
    EXPECT_EQ(steps[0].points[0].x, 0);
    EXPECT_EQ(steps[0].points[0].y, 0);

    // The same region again: already in the printer.
    d.Clear();
    c.Fill(d.pdev());
    EXPECT_EQ(d.Count(op::SetClipReplace), 0u);
    // The one NewPath is the object's own; sending the region again would have added a second.
    EXPECT_EQ(d.Count(op::NewPath), 1u);

    // On the next page the printer has no clip: the region goes again.
    d.StartPage();
    d.Clear();
    c.Fill(d.pdev());
    // PCL6InitializePageGS zeroes dwClipId, so an unchanged clip object is not taken for one
    // already sent.
    EXPECT_EQ(d.Count(op::SetClipReplace), 1u);

    // An unclipped call after it returns to the page.
    d.Clear();
    c.Clip({});
    c.Fill(d.pdev());
    EXPECT_EQ(d.Count(op::SetClipToPage), 1u);
    d.Clear();
    c.Fill(d.pdev());
    // The page clip is remembered too, and a second unclipped call sends none.
    EXPECT_EQ(d.Count(op::SetClipToPage), 0u);
  }
}

// PDL_PatCopy takes a rectangle instead of a path, so no Call is needed. It works on its own copy
// of the rectangle.
TEST(PathSlots, PatternCopyFillsTheRectangleWithTheRopsBackgroundByte) {
  TestDevice d;
  BRUSHOBJ* brush = OrqEngCreateSolidBrush(0xFFFFFF);
  RECTL r{10, 20, 30, 40};
  EXPECT_TRUE(PDL_PatCopy(nullptr, nullptr, &r, brush, nullptr, 0xF0F0, d.pdev()));
  const pxldump::Stream& s = d.Decode();
  EXPECT_EQ(FindOp(s, op::SetROP)->Find(attr::ROP3)->value.Int(), 0xF0);
  // White stays 255 under the plain grey weights, as 30 + 59 + 11 = 100.
  EXPECT_EQ(FindOp(s, op::SetBrushSource)->Find(attr::GrayLevel)->value.Int(), 255);
  // A pen left over from an earlier stroke would outline the rectangle.
  EXPECT_NE(FindOp(s, op::SetPenSource)->Find(attr::NullPen), nullptr);
  EXPECT_EQ(FindOp(s, op::Rectangle)->Find(attr::BoundingBox)->value.ints, (std::vector<int64_t>{10, 20, 30, 40}));
  OrqEngDeleteBrush(brush);
}

// Under N-up every call is held to the page's cell, here (0, 0, 2000,
// 3000): the unscaled printable size of the 4-up page.
TEST(PathSlots, NupCellClipsEveryCall) {
  {
    SCOPED_TRACE("no clip of its own");
    TestDevice d;
    d.FourUp();
    Call c;
    c.Fill(d.pdev());
    const pxldump::Operator* r = FindOp(d.Decode(), op::SetClipRectangle);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Find(attr::BoundingBox)->value.ints, (std::vector<int64_t>{0, 0, 2000, 3000}));
    // Clipping to the page would let the call paint into neighbouring cells.
    EXPECT_EQ(d.Count(op::SetClipToPage), 0u);
  }
  {
    SCOPED_TRACE("a rectangle, cut to the cell, even when it holds the object");
    TestDevice d;
    d.FourUp();
    Call c;
    // Only the right edge, 2500, lies beyond the cell and is cut to 2000. Without N-up this
    // rectangle would hold the object and be dropped.
    c.Clip({RECTL{50, 50, 2500, 300}});
    c.Fill(d.pdev());
    const pxldump::Operator* r = FindOp(d.Decode(), op::SetClipRectangle);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Find(attr::BoundingBox)->value.ints, (std::vector<int64_t>{50, 50, 2000, 300}));
  }
  {
    SCOPED_TRACE("a region, intersected with the cell");
    TestDevice d;
    d.FourUp();
    Call c;
    c.Clip({RECTL{0, 0, 160, 120}, RECTL{0, 120, 400, 400}});
    c.Fill(d.pdev());
    const std::vector<uint8_t> ops = d.Ops();
    // Position of an operator's first occurrence. One that is absent counts as past the end, so
    // the comparison fails if no cell rectangle was sent.
    const auto at = [&](uint8_t code) { return std::find(ops.begin(), ops.end(), code) - ops.begin(); };
    EXPECT_LT(at(op::SetClipRectangle), at(op::NewPath));
    // The cell goes first as a rectangle and the region is intersected with it; a replace would
    // throw the cell away.
    EXPECT_EQ(d.Count(op::SetClipIntersect), 1u);
    EXPECT_EQ(d.Count(op::SetClipReplace), 0u);
  }
}

// The least width is the scale base over the sub-page scale, rounded up: at half scale a base of
// 100 over 50 gives (100 + 49) / 50 = 2. Widen keeps the left or top edge and moves the other, so
// 10..11 becomes 10..12. Pattern invert is exempt by its ROP4 value.
TEST(PathSlots, ThinPatternCopiesSurviveNupScaling) {
  const struct {
    const char* name;
    bool nup;
    ROP4 rop4;
    RECTL in;
    std::vector<int64_t> out;
  } cases[] = {
      {"one pixel wide under 4-up: two", true, 0xF0F0, {10, 20, 11, 60}, {10, 20, 12, 60}},
      {"one pixel high under 4-up: two", true, 0xF0F0, {10, 20, 60, 21}, {10, 20, 60, 22}},
      {"pattern invert stays", true, 0x5A5A, {10, 20, 11, 21}, {10, 20, 11, 21}},
      {"wide enough stays", true, 0xF0F0, {10, 20, 12, 22}, {10, 20, 12, 22}},
      {"without N-up", false, 0xF0F0, {10, 20, 11, 21}, {10, 20, 11, 21}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestDevice d;
    if (c.nup) d.FourUp();
    BRUSHOBJ* brush = OrqEngCreateSolidBrush(0);
    // The slot takes a pointer to a non-const rectangle, and the case is const.
    RECTL r = c.in;
    PDL_PatCopy(nullptr, nullptr, &r, brush, nullptr, c.rop4, d.pdev());
    const pxldump::Operator* rect = FindOp(d.Decode(), op::Rectangle);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->Find(attr::BoundingBox)->value.ints, c.out);
    OrqEngDeleteBrush(brush);
  }
}

// Hatch brushes reach the standard hatch patterns through the realised
// brush's style; pattern brushes go as their own raster pattern, and the
// two share pattern 2 in the printer.
TEST(PathSlots, HatchAndPatternBrushes) {
  // Each row takes four bytes whatever the width: 16 rows make 64 bytes, the single row of the
  // vertical hatch makes 4.
  const struct {
    ULONG style;
    int64_t width, height, bytes;
  } hatches[] = {
      {HS_HORIZONTAL, 8, 16, 64}, {HS_VERTICAL, 16, 1, 4}, {HS_FDIAGONAL, 16, 16, 64},
      {HS_BDIAGONAL, 16, 16, 64}, {HS_CROSS, 16, 16, 64},  {HS_DIAGCROSS, 16, 16, 64},
  };
  for (bool colour : {false, true}) {
    for (const auto& h : hatches) {
      SCOPED_TRACE(std::string(colour ? "colour" : "mono") + " hatch " + std::to_string(h.style));
      TestDevice d({.colour = colour});
      // Declared before the Call so that it is destroyed after it; the Call just borrows the
      // target's brushes.
      draw_test::BrushTarget target(d.pdev());
      Call c;
      c.Use(target.Hatch(h.style));
      c.Fill(d.pdev());
      // The second fill finds the pattern already in the printer, so one pattern is sent for two
      // painted paths.
      c.Fill(d.pdev());
      const pxldump::Stream& s = d.Decode();
      EXPECT_EQ(d.Count(op::BeginRastPattern), 1u);
      const pxldump::Operator* begin = FindOp(s, op::BeginRastPattern);
      ASSERT_NE(begin, nullptr);
      EXPECT_EQ(begin->Find(attr::SourceWidth)->value.Int(), h.width);
      EXPECT_EQ(begin->Find(attr::SourceHeight)->value.Int(), h.height);
      const pxldump::Operator* read = FindOp(s, op::ReadRastPattern);
      ASSERT_NE(read, nullptr);
      // Has to hold before the copy below, which takes this many bytes from the captured output.
      ASSERT_EQ(read->DataSize(), static_cast<size_t>(h.bytes));
      // The operator records where its data lie, so the raw bytes are cut out of the captured
      // output by offset.
      const std::vector<uint8_t> data(d.bytes().begin() + static_cast<long>(read->data[0].offset),
                                      d.bytes().begin() + static_cast<long>(read->data[0].offset + h.bytes));
      const BYTE* pattern = HatchPattern300(h.style);
      EXPECT_EQ(data, std::vector<uint8_t>(pattern, pattern + h.bytes));
      EXPECT_EQ(d.Count(op::PaintPath), 2u);
    }
  }

  {
    SCOPED_TRACE("pattern, hatch, the pattern again");
    TestDevice d;
    draw_test::BrushTarget target(d.pdev());
    BRUSHOBJ* pattern = target.Pattern(BMF_1BPP);
    BRUSHOBJ* hatch = target.Hatch(HS_CROSS);
    Call c;
    // The four fills send 1, 0, 1 and 1 patterns. The last one fails if the device still believes
    // its pattern is loaded after the hatch has overwritten it.
    for (BRUSHOBJ* b : {pattern, pattern, hatch, pattern}) {
      c.Use(b);
      c.Fill(d.pdev());
    }
    // The pattern once, the hatch over it, the pattern again.
    EXPECT_EQ(d.Count(op::BeginRastPattern), 3u);
  }
  {
    SCOPED_TRACE("a pattern the printer cannot be given");
    TestDevice d;
    draw_test::BrushTarget target(d.pdev());
    Call c;
    c.Fill(d.pdev());  // a black brush first
    c.Use(target.Pattern(BMF_1BPP));
    // Changed only now, as the black fill before it has to go out normally and leave a brush
    // behind.
    d.pdev()->pdm->wEmulation = kEmulationPCL5;  // the pattern writer refuses other languages
    // Without this, FindOp would return the black fill's SetBrushSource.
    d.Clear();
    c.Fill(d.pdev());
    // Not painted with the black brush of before: no brush at all.
    const pxldump::Operator* brush = FindOp(d.Decode(), op::SetBrushSource);
    ASSERT_NE(brush, nullptr);
    EXPECT_NE(brush->Find(attr::NullBrush), nullptr);
  }
}

}  // namespace

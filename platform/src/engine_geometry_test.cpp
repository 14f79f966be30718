/*
 * Checks the engine's clip regions, paths and transforms with small shapes whose results can be
 * worked out by hand. Clips and paths are read through an enumeration that must be started first
 * and then pulled until it answers FALSE, and that last answer still carries data. The position of
 * an enumeration is kept in the object, so starting again rewinds it. Coordinates are whole pixels
 * for clips and 28.4 fixed point for paths, where 16 is one pixel. Several tests also use an
 * object after deleting it, which must end in an error result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.h"
#include "platform/kernel.h"

// Found by argument lookup: RECTL lives in the global namespace.
static bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Lets a failed comparison print the rectangle's edges.
static std::ostream& operator<<(std::ostream& os, const RECTL& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

// Every rectangle of an enumeration, read one ENUMRECTS of `room` at a time.
std::vector<RECTL> Enumerate(CLIPOBJ* pco, ULONG direction, ULONG room) {
  // Starting anew on each call lets one clip be enumerated several times, in different directions
  // and batch sizes. The final 0 sets no limit on the number of rectangles.
  CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, direction, 0);
  std::vector<RECTL> out;
  // One ULONG for the count and four for each rectangle: a room of 3 needs 13 ULONGs, or 52 bytes.
  std::vector<ULONG> buf(1 + 4 * room);
  BOOL more;
  // The last batch comes with FALSE, so its rectangles are collected before `more` is tested.
  do {
    more = CLIPOBJ_bEnum(pco, static_cast<ULONG>(buf.size() * sizeof(ULONG)), buf.data());
    auto* er = reinterpret_cast<ENUMRECTS*>(buf.data());
    EXPECT_LE(er->c, room);
    for (ULONG i = 0; i < er->c; ++i) out.push_back(er->arcl[i]);
  } while (more);
  return out;
}

TEST(EngineClip, ComplexityFromTheUnion) {
  CLIPOBJ* trivial = OrqEngCreateClip(nullptr, 0);
  ASSERT_NE(trivial, nullptr);
  EXPECT_EQ(trivial->iDComplexity, DC_TRIVIAL);
  EXPECT_EQ(Enumerate(trivial, CD_ANY, 4), std::vector<RECTL>{trivial->rclBounds});

  // Two halves that make one rectangle, and an empty one besides.
  RECTL halves[] = {{0, 0, 10, 5}, {0, 5, 10, 8}, {3, 3, 3, 9}};
  // The halves share the edge y = 5 and merge into one rectangle 8 high. The third has equal left
  // and right edges, so it adds nothing to the union or its bounds.
  CLIPOBJ* rect = OrqEngCreateClip(halves, 3);
  EXPECT_EQ(rect->iDComplexity, DC_RECT);
  EXPECT_EQ(rect->rclBounds, (RECTL{0, 0, 10, 8}));
  EXPECT_EQ(Enumerate(rect, CD_RIGHTDOWN, 1), std::vector<RECTL>{(RECTL{0, 0, 10, 8})});
  EXPECT_NE(rect->iUniq, 0u);
  EXPECT_NE(rect->iUniq, trivial->iUniq);

  OrqEngDeleteClip(trivial);
  OrqEngDeleteClip(rect);
}

TEST(EngineClip, ComplexRegionEnumeratesDisjointBandsInEachDirection) {
  // Two overlapping squares and a separate rectangle to the right.
  RECTL in[] = {{0, 0, 10, 10}, {5, 5, 20, 15}, {30, 0, 35, 5}};
  CLIPOBJ* pco = OrqEngCreateClip(in, 3);
  ASSERT_NE(pco, nullptr);
  EXPECT_EQ(pco->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(pco->iFComplexity, FC_RECT4);
  EXPECT_EQ(pco->rclBounds, (RECTL{0, 0, 35, 15}));

  // The union is cut into bands wherever its horizontal profile changes. From y = 0 to 5 there are
  // two pieces, `a` and `b`; from 5 to 10 the overlapping squares join into `c`, 0 to 20 wide;
  // from 10 to 15 only the second square is left, as `d`.
  const RECTL a{0, 0, 10, 5}, b{30, 0, 35, 5}, c{0, 5, 20, 10}, d{5, 10, 20, 15};
  struct Case {
    ULONG direction;
    std::vector<RECTL> want;
  } cases[] = {
      {CD_RIGHTDOWN, {a, b, c, d}}, {CD_ANY, {a, b, c, d}},       {CD_LEFTDOWN, {b, a, c, d}},
      {CD_RIGHTUP, {d, c, a, b}},   {CD_LEFTUP, {d, c, b, a}},
  };
  for (const Case& k : cases) {
    // Four rectangles come out in four batches with room for one, and as 3 + 1 with room for
    // three. The order must not depend on the batch size.
    EXPECT_EQ(Enumerate(pco, k.direction, 1), k.want) << "direction " << k.direction;
    EXPECT_EQ(Enumerate(pco, k.direction, 3), k.want) << "direction " << k.direction;
  }
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0), 4u);
  // A limit of 3 is below the four rectangles present, so the count is withheld and 0xFFFFFFFF is
  // answered instead.
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 3), 0xFFFFFFFFu);
  // Eight bytes hold the count and a single ULONG, while a rectangle needs sixteen bytes more.
  ULONG small[2];
  EXPECT_FALSE(CLIPOBJ_bEnum(pco, sizeof small, small));  // no room for a rectangle
  EXPECT_EQ(small[0], 0u);

  // The outline: one closed rectangle figure per band rectangle, in 28.4.
  PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
  ASSERT_NE(ppo, nullptr);
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd;
  std::vector<RECTL> figures;
  BOOL more;
  do {
    more = PATHOBJ_bEnum(ppo, &pd);
    ASSERT_EQ(pd.count, 4u);
    EXPECT_EQ(pd.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    // Points 0 and 2 are opposite corners, which is enough to rebuild the rectangle; dividing by
    // 16 turns 28.4 into pixels.
    figures.push_back(RECTL{pd.pptfx[0].x / 16, pd.pptfx[0].y / 16, pd.pptfx[2].x / 16, pd.pptfx[2].y / 16});
  } while (more);
  EXPECT_EQ(figures, (std::vector<RECTL>{a, b, c, d}));
  EngDeletePath(ppo);

  ASSERT_TRUE(OrqEngDeleteClip(pco));
  // Clearing the error first proves that the code read below comes from this call. The deleted
  // clip's pointer serves only to look the object up, and nothing is found.
  SetLastError(0);
  EXPECT_EQ(CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Whole pixels to 28.4: Px(1, 2) is (16, 32).
POINTFIX Px(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

TEST(EnginePath, RecordsOfLinesBeziersAndFigures) {
  const POINTFIX pts[] = {Px(0, 0),  Px(1, 0),   Px(1, 1),    Px(2, 1),  Px(2, 2),
                          Px(1, 2),  Px(0, 2),   Px(10, 10),  Px(11, 10)};
  const BYTE types[] = {PT_MOVETO,   PT_LINETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO,
                        PT_BEZIERTO, PT_LINETO | PT_CLOSEFIGURE, PT_MOVETO, PT_LINETO};
  PATHOBJ* ppo = OrqEngCreatePath(pts, types, 9);
  ASSERT_NE(ppo, nullptr);
  EXPECT_EQ(ppo->fl, PO_BEZIERS | PO_ALL_INTEGERS);
  EXPECT_EQ(ppo->cCurves, 5u);  // four lines and a Bézier

  // A new record starts where lines change to Béziers or back, and at each new figure. A record
  // holds only its own points: the Bézier lists three and starts from the previous record's last
  // point, (1, 1).
  struct Want {
    FLONG flags;
    std::vector<LONG> xy;  // pixels
  } want[] = {
      {PD_BEGINSUBPATH, {0, 0, 1, 0, 1, 1}},
      {PD_BEZIERS, {2, 1, 2, 2, 1, 2}},
      {PD_ENDSUBPATH | PD_CLOSEFIGURE, {0, 2}},
      {PD_BEGINSUBPATH | PD_ENDSUBPATH, {10, 10, 11, 10}},
  };
  for (int pass = 0; pass < 2; ++pass) {  // enumeration restarts
    PATHOBJ_vEnumStart(ppo);
    for (size_t i = 0; i < std::size(want); ++i) {
      PATHDATA pd{};
      // TRUE for records 0 to 2 and FALSE for record 3, which is delivered all the same.
      EXPECT_EQ(PATHOBJ_bEnum(ppo, &pd), i + 1 < std::size(want) ? TRUE : FALSE) << i;
      EXPECT_EQ(pd.flags, want[i].flags) << i;
      ASSERT_EQ(pd.count * 2, want[i].xy.size()) << i;
      for (ULONG k = 0; k < pd.count; ++k) {
        EXPECT_EQ(pd.pptfx[k].x, want[i].xy[2 * k] * 16) << i << "/" << k;
        EXPECT_EQ(pd.pptfx[k].y, want[i].xy[2 * k + 1] * 16) << i << "/" << k;
      }
    }
    PATHDATA end{};
    // One call past the end delivers no points.
    EXPECT_FALSE(PATHOBJ_bEnum(ppo, &end));
    EXPECT_EQ(end.count, 0u);
  }
  RECTFX b;
  PATHOBJ_vGetBounds(ppo, &b);
  EXPECT_EQ(b.xLeft, 0);
  EXPECT_EQ(b.yTop, 0);
  EXPECT_EQ(b.xRight, 11 * 16);
  EXPECT_EQ(b.yBottom, 10 * 16);
  EngDeletePath(ppo);
}

TEST(EnginePath, BuiltByTheEngineServicesAndMalformedLists) {
  PATHOBJ* ppo = EngCreatePath();
  ASSERT_NE(ppo, nullptr);
  PATHDATA pd{};
  EXPECT_FALSE(PATHOBJ_bEnum(ppo, &pd));  // empty
  EXPECT_EQ(pd.count, 0u);

  // A figure that starts with a Bézier; a fractional point.
  ASSERT_TRUE(PATHOBJ_bMoveTo(ppo, POINTFIX{8, 8}));
  POINTFIX bez[3] = {Px(1, 0), Px(1, 1), Px(0, 1)};
  ASSERT_TRUE(PATHOBJ_bPolyBezierTo(ppo, bez, 3));
  // Each Bézier takes three points, so two are refused. The count of 4 below shows that nothing
  // was added.
  EXPECT_FALSE(PATHOBJ_bPolyBezierTo(ppo, bez, 2));
  PATHOBJ_vEnumStart(ppo);
  EXPECT_FALSE(PATHOBJ_bEnum(ppo, &pd));
  // The figure has no line record to carry its start point, so the Bézier record takes it in: 1 +
  // 3 = 4 points.
  EXPECT_EQ(pd.flags, PD_BEGINSUBPATH | PD_BEZIERS | PD_ENDSUBPATH);
  EXPECT_EQ(pd.count, 4u);
  EXPECT_EQ(pd.pptfx[0].x, 8);
  // The start point (8, 8) is half a pixel each way, which is enough to clear the flag for the
  // whole path.
  EXPECT_FALSE(ppo->fl & PO_ALL_INTEGERS);
  EngDeletePath(ppo);

  const POINTFIX pts[3] = {};
  // Two Bézier points cannot make a curve, and the second list has a type byte the path builder
  // does not accept. Either way no path is created.
  const BYTE short_bezier[] = {PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO};
  const BYTE unknown[] = {PT_MOVETO, 0x08, PT_LINETO};
  EXPECT_EQ(OrqEngCreatePath(pts, short_bezier, 3), nullptr);
  EXPECT_EQ(OrqEngCreatePath(pts, unknown, 3), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A deleted path is never touched again.
  PATHOBJ* gone = EngCreatePath();
  EngDeletePath(gone);
  SetLastError(0);
  EXPECT_FALSE(PATHOBJ_bMoveTo(gone, POINTFIX{}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Deleting a second time must find no object and simply return.
  EngDeletePath(gone);
}

TEST(EngineXform, ComplexityAndApplication) {
  struct Kind {
    XFORML m;
    ULONG gx;
  } kinds[] = {
      {{1, 0, 0, 1, 0, 0}, GX_IDENTITY},
      {{1, 0, 0, 1, 5, 0}, GX_OFFSET},
      {{2, 0, 0, 3, 0, 0}, GX_SCALE},
      {{0, 1, -1, 0, 0, 0}, GX_GENERAL},
  };
  for (const Kind& k : kinds) {
    XFORMOBJ* pxo = OrqEngCreateXform(&k.m);
    XFORML got{};
    EXPECT_EQ(XFORMOBJ_iGetXform(pxo, &got), k.gx);
    EXPECT_EQ(got.eM21, k.m.eM21);
    OrqEngDeleteXform(pxo);
  }

  // x' = 2x + 10, y' = 3y + 20.
  XFORML m{2, 0, 0, 3, 10, 20};
  XFORMOBJ* pxo = OrqEngCreateXform(&m);
  // Worked from the matrix above: (1, 1) goes to (12, 23), and in 28.4 to 12 * 16 = 192 and 23 *
  // 16 = 368. Backwards, (13, 24) gives 3 / 2 = 1.5 and 4 / 3 = 1.33, rounded to the nearest whole
  // numbers 2 and 1.
  struct Apply {
    ULONG mode;
    LONG in[2], out[2];
  } cases[] = {
      {XF_LTOL, {1, 1}, {12, 23}},
      {XF_LTOL, {-3, 2}, {4, 26}},
      {XF_LTOFX, {1, 1}, {192, 368}},
      {XF_INV_LTOL, {12, 23}, {1, 1}},
      {XF_INV_LTOL, {13, 24}, {2, 1}},  // 1.5 and 1.33 rounded
      {XF_INV_FXTOL, {192, 368}, {1, 1}},
  };
  for (const Apply& c : cases) {
    LONG in[2] = {c.in[0], c.in[1]}, out[2] = {};
    ASSERT_TRUE(XFORMOBJ_bApplyXform(pxo, c.mode, 1, in, out)) << c.mode;
    EXPECT_EQ(out[0], c.out[0]) << c.mode << " " << c.in[0];
    EXPECT_EQ(out[1], c.out[1]) << c.mode << " " << c.in[0];
  }
  OrqEngDeleteXform(pxo);

  // The determinant is 1 * 4 - 2 * 2 = 0. Forward use still works and turns (1, 1) into (3, 6) in
  // place, but the way back is refused.
  XFORML flat{1, 2, 2, 4, 0, 0};  // singular: no inverse
  pxo = OrqEngCreateXform(&flat);
  LONG pt[2] = {1, 1};
  EXPECT_TRUE(XFORMOBJ_bApplyXform(pxo, XF_LTOL, 1, pt, pt));
  EXPECT_FALSE(XFORMOBJ_bApplyXform(pxo, XF_INV_LTOL, 1, pt, pt));
  OrqEngDeleteXform(pxo);
  // The deleted transform is no longer found, so the call answers DDI_ERROR.
  EXPECT_EQ(XFORMOBJ_iGetXform(pxo, nullptr), DDI_ERROR);
}

}  // namespace

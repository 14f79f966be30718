// The path encoder: round trips of engine paths through the pxldump
// decoder, the run choice of the cost model, and the exact bytes of one
// small path.

#include <gtest/gtest.h>

#include <vector>

#include "bytes_match.h"
#include "draw_test_support.h"
#include "path_encoder_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

using draw_test::CaptureWriter;
using draw_test::PathRun;
using draw_test::Step;

// Paths go through the encoder into a capturing writer, and the captured stream is decoded and
// held against what the input says. Encode builds an engine path from points and their types, runs
// EncodePath and gives back the same bytes as absolute steps, as runs and as a decoded stream.
// Geometry is judged by the steps, the cost model by the runs, so a change of run choice cannot
// hide a wrong point. Two tests compare literal bytes instead, and the last one hands records to
// PathRecordEncoder directly.
constexpr BYTE M = PT_MOVETO;
constexpr BYTE L = PT_LINETO;
constexpr BYTE B = PT_BEZIERTO;
constexpr BYTE Z = PT_CLOSEFIGURE;

// A point in whole pixels, as 28.4.
POINTFIX Px(LONG x, LONG y) {
  // FixToPixel's shift by 4 undoes this exactly, below zero too: -28 becomes -448 and comes back
  // as -28.
  return POINTFIX{x * 16, y * 16};
}

// The two vectors run in parallel, one type per point. Encode passes only the number of points, so
// `types` must hold as many entries.
struct Path {
  std::vector<POINTFIX> points;
  std::vector<BYTE> types;
};

// Three views of one encoding. A run counts the points of its operator, without the figure's
// start, which goes out as SetCursor.
struct Encoded {
  std::vector<Step> steps;
  std::vector<PathRun> runs;
  pxldump::Stream stream;
};

// The engine path may go before decoding, because the writer has captured the bytes by then. The
// checks are EXPECT, not ASSERT, since gtest's ASSERT needs a function that returns void.
Encoded Encode(const Path& path, BOOL fill = FALSE) {
  CaptureWriter w;
  PATHOBJ* ppo = OrqEngCreatePath(path.points.data(), path.types.data(), static_cast<ULONG>(path.points.size()));
  EXPECT_NE(ppo, nullptr);
  EncodePath(w.ctx(), ppo, fill);
  EngDeletePath(ppo);
  Encoded e;
  e.stream = w.Decode();
  EXPECT_TRUE(e.stream.ok()) << (e.stream.fault ? pxldump::FormatFault(*e.stream.fault) : "");
  e.steps = draw_test::PathSteps(e.stream, w.bytes(), &e.runs);
  return e;
}

// A polyline from `start` through `n` points, each `dx`, `dy` from the last.
Path Polyline(POINTL start, int n, LONG dx, LONG dy) {
  // The start is a move, so the path holds n + 1 points but the encoder sees n line groups.
  Path p{{Px(start.x, start.y)}, {M}};
  for (int i = 1; i <= n; ++i) {
    p.points.push_back(Px(start.x + i * dx, start.y + i * dy));
    p.types.push_back(L);
  }
  return p;
}

// Compares absolute points, so a wrong reference point in one group shows in the steps after it as
// well.
TEST(PathEncoder, RoundTripsShapes) {
  // In the rounding case (-1, -17) is pixel (-1, -2) and (-33, 47) is (-3, 2): the shift goes
  // down, not towards zero. In the byte-edge case the first step, (-128, +127), fits, while the
  // step back needs +128 in x and does not.
  const struct {
    const char* name;
    Path path;
  } cases[] = {
      {"open polyline", {{Px(10, 10), Px(20, 10), Px(20, 30)}, {M, L, L}}},
      {"closed triangle", {{Px(10, 10), Px(50, 10), Px(30, 40)}, {M, L, L | Z}}},
      {"Bézier", {{Px(100, 100), Px(110, 90), Px(140, 90), Px(150, 100)}, {M, B, B, B}}},
      {"two Béziers, then a line, closed",
       {{Px(0, 0), Px(10, 0), Px(20, 10), Px(20, 20), Px(20, 30), Px(10, 40), Px(0, 40), Px(0, 20)},
        {M, B, B, B, B, B, B, L | Z}}},
      {"large coordinates", {{Px(5000, 6000), Px(9000, 100), Px(100, 9000), Px(-3000, -2000)}, {M, L, L, L | Z}}},
      {"negative and fractional coordinates round towards minus infinity",
       {{POINTFIX{-1, -17}, POINTFIX{15, 16}, POINTFIX{-33, 47}, POINTFIX{200 * 16 + 15, -1}}, {M, L, L, L}}},
      {"two figures, the second far away",
       {{Px(10, 10), Px(20, 10), Px(20, 20), Px(4000, 4000), Px(4100, 4000), Px(4100, 4100)},
        {M, L, L | Z, M, L, L | Z}}},
      {"a Bézier figure among line figures",
       {{Px(300, 300), Px(310, 300), Px(500, 500), Px(520, 480), Px(800, 200), Px(1000, 1000), Px(0, 0), Px(10, 0)},
        {M, L, M, B, B, B, M, L}}},
      {"points at the edge of the byte form",
       {{Px(1000, 1000), Px(872, 1127), Px(1000, 1000), Px(1128, 872), Px(1000, 1000)}, {M, L, L, L, L}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Encoded e = Encode(c.path);
    const std::vector<Step> expected = draw_test::StepsOf(c.path.points, c.path.types);
    EXPECT_TRUE(e.steps == expected) << "decoded  " << draw_test::ToString(e.steps) << "\nexpected "
                                     << draw_test::ToString(expected);
    // Guards front(), which must not be called on an empty vector.
    ASSERT_FALSE(e.stream.operators.empty());
    EXPECT_EQ(e.stream.operators.front().code, pxl::op::NewPath);
  }
}

// Runs by the cost model: 2 bytes a point in signed bytes, 4 in 16 bits,
// 11 for each further operator; the expectations are reckoned by hand.
TEST(PathEncoder, ChoosesRunsByCost) {
  constexpr uint8_t kLine = pxl::op::LineRelPath;
  constexpr uint8_t kBez = pxl::op::BezierRelPath;
  constexpr int64_t k8 = pxl::eSByte;
  constexpr int64_t k16 = pxl::eSInt16;

  // 20 near points, one far, 20 near: the far point and the step back from
  // it do not fit; a split before them saves 91 - 51 = 40 bytes for 11,
  // after them 95 - 68 for 11.
  Path far = Polyline({1000, 1000}, 20, 3, 2);
  // The polyline ends at (1060, 1040), so this step is +1940 in x and 0 in y; x alone breaks the
  // byte form.
  far.points.push_back(Px(3000, 1040));
  far.types.push_back(L);
  // The first of these, (1061, 1040), is -1939 from the far point and joins its 16-bit run. The
  // other 19 are one pixel apart, which gives runs of 20, 2 and 19.
  for (int i = 1; i <= 20; ++i) {
    far.points.push_back(Px(1060 + i, 1040));
    far.types.push_back(L);
  }
  // 3 near, one far, 3 near: no split pays, everything goes as 16 bits.
  Path shortFar = Polyline({100, 100}, 3, 5, 0);
  // After three near points s = 17 and w = 23; 17 + 11 is not below 23, so they join the 16-bit
  // run. At the end s = 46 against w = 39, and all seven points go as one run.
  for (POINTL p : {POINTL{2000, 100}, POINTL{120, 100}, POINTL{125, 100}, POINTL{130, 100}}) {
    shortFar.points.push_back(Px(p.x, p.y));
    shortFar.types.push_back(L);
  }

  // Bézier deltas count from the group's start: 227 - 100 = 127 and -28 - 100 = -128 still fit,
  // 228 - 100 = 128 does not. Controls at -20 and 220 are 240 apart but only 120 from the start,
  // so they stay in bytes.
  const struct {
    const char* name;
    Path path;
    std::vector<PathRun> runs;
  } cases[] = {
      {"one point", Polyline({10, 10}, 1, 5, 5), {{kLine, 1, k8}}},
      {"five points", Polyline({10, 10}, 5, 100, -100), {{kLine, 5, k8}}},
      {"a delta of -128 fits", {{Px(1000, 1000), Px(872, 872)}, {M, L}}, {{kLine, 1, k8}}},
      {"a delta of +128 does not", {{Px(1000, 1000), Px(1128, 1000)}, {M, L}}, {{kLine, 1, k16}}},
      {"+128 in y only", {{Px(1000, 1000), Px(1000, 1128)}, {M, L}}, {{kLine, 1, k16}}},
      {"far point in 40 near ones", far, {{kLine, 20, k8}, {kLine, 2, k16}, {kLine, 19, k8}}},
      {"far point in 6 near ones", shortFar, {{kLine, 7, k16}}},
      {"Bézier within bytes of its start",
       {{Px(100, 100), Px(227, 100), Px(-28, 227), Px(150, 150)}, {M, B, B, B}},
       {{kBez, 3, k8}}},
      {"Bézier with one control point a byte too far",
       {{Px(100, 100), Px(110, 100), Px(228, 110), Px(120, 120)}, {M, B, B, B}},
       {{kBez, 3, k16}}},
      {"a control point's delta from the previous one does not count",
       {{Px(100, 100), Px(-20, 100), Px(220, 100), Px(100, 100)}, {M, B, B, B}},
       {{kBez, 3, k8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Encoded e = Encode(c.path);
    // Must stop the case here, as the loop below indexes e.runs by the expected count.
    ASSERT_EQ(e.runs.size(), c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(e.runs[i].op, c.runs[i].op) << "run " << i;
      EXPECT_EQ(e.runs[i].points, c.runs[i].points) << "run " << i;
      EXPECT_EQ(e.runs[i].pointType, c.runs[i].pointType) << "run " << i;
    }
    // Whatever runs are chosen, the points must come out the same.
    EXPECT_TRUE(e.steps == draw_test::StepsOf(c.path.points, c.path.types));
  }
}

// SmartPaths sees one byte run of 70000 groups; SendRuns cuts it at kMaxRunPoints, leaving 4465
// points. The reference point has to carry over the cut, which the comparison of steps proves.
TEST(PathEncoder, SplitsRunsBeyondSixteenBitCounts) {
  const Path p = Polyline({0, 0}, 70000, 1, 0);
  const Encoded e = Encode(p);
  ASSERT_EQ(e.runs.size(), 2u);
  EXPECT_EQ(e.runs[0].points, 65535);
  EXPECT_EQ(e.runs[1].points, 70000 - 65535);
  EXPECT_TRUE(e.steps == draw_test::StepsOf(p.points, p.types));
}

// Pins what a decoder would let pass, such as the order of attributes and the width chosen for
// each value. Bytes win here with s = 11 + 4 = 15 against w = 11 + 8 = 19.
TEST(PathEncoder, ExactBytesOfASmallClosedPath) {
  CaptureWriter w;
  const Path p{{Px(10, 10), Px(20, 10), Px(20, 30)}, {M, L, L | Z}};
  PATHOBJ* ppo = OrqEngCreatePath(p.points.data(), p.types.data(), 3);
  ASSERT_NE(ppo, nullptr);
  EncodePath(w.ctx(), ppo, FALSE);
  EngDeletePath(ppo);
  const draw_test::Bytes expected = {
      0x85,                              // NewPath
      0xD0, 10, 10,   0xF8, 76,   0x6B,  // SetCursor Point=ubyte_xy(10,10)
      0xC0, 2,  0xF8, 77,                //   NumberOfPoints=ubyte 2
      0xC0, 1,  0xF8, 80,   0x9D,        //   PointType=eSByte, LineRelPath
      0xFB, 4,                           // dataLengthByte 4
      10,   0,  0,    20,                //   (+10, 0), (0, +20)
      0x84,                              // CloseSubPath
  };
  EXPECT_BYTES(expected, w.bytes());
}

TEST(PathEncoder, SixteenBitDeltasAreLittleEndian) {
  CaptureWriter w;
  // The caller supplies the reference point, so the output has neither NewPath nor SetCursor.
  POINTL cur{1000, 1000};
  const POINTFIX pts[] = {Px(1300, 700)};
  SmartPaths16(w.ctx(), pts, 1, &cur, PCLLineRelPathEmbed, 1);
  // +300 is 0x012C and -300 is 0xFED4 as a 16-bit word; each leaves low byte first.
  const draw_test::Bytes expected = {
      0xC0, 1,    0xF8, 77,          // NumberOfPoints=ubyte 1
      0xC0, 3,    0xF8, 80,   0x9D,  // PointType=eSInt16, LineRelPath
      0xFB, 4,                       // dataLengthByte 4
      0x2C, 0x01, 0xD4, 0xFE,        //   (+300, -300)
  };
  EXPECT_BYTES(expected, w.bytes());
  // The point is left at the last one sent, in absolute pixels, so that a following run can go on
  // from it.
  EXPECT_EQ(cur.x, 1300);
  EXPECT_EQ(cur.y, 700);
}

// Records go straight to the encoder to get a first record without PD_BEGINSUBPATH. In fill mode
// its first point becomes the cursor and two line points remain; in stroke mode all three are line
// points.
TEST(PathEncoder, FillStartsWithCursorWhenTheFirstRecordBeginsNoFigure) {
  POINTFIX pts[] = {Px(10, 10), Px(20, 10), Px(20, 20)};
  // Record returns on a count of 0 before it looks at the flags, so PD_CLOSEFIGURE in the second
  // record adds no CloseSubPath.
  const PATHDATA records[] = {
      {0, 3, pts},                                   // continues a figure that never began
      {PD_CLOSEFIGURE | PD_ENDSUBPATH, 0, nullptr},  // no points: skipped, no close
  };
  for (BOOL fill : {FALSE, TRUE}) {
    SCOPED_TRACE(fill ? "fill" : "stroke");
    CaptureWriter w;
    PathRecordEncoder enc(w.ctx(), fill);
    for (const PATHDATA& pd : records) enc.Record(pd);
    const pxldump::Stream s = w.Decode();
    ASSERT_TRUE(s.ok());
    const std::vector<Step> steps = draw_test::PathSteps(s, w.bytes());
    const std::vector<Step> expected = fill
                                           ? std::vector<Step>{{'M', {{10, 10}}}, {'L', {{20, 10}}}, {'L', {{20, 20}}}}
                                           // Without the rule the points follow the current point (0, 0).
                                           : std::vector<Step>{{'L', {{10, 10}}}, {'L', {{20, 10}}}, {'L', {{20, 20}}}};
    EXPECT_TRUE(steps == expected) << draw_test::ToString(steps);
  }
}

}  // namespace

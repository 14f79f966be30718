// Paths end to end: a page script of shapes, fills, strokes, dashes,
// hatches and clips printed with orqprint on the sample models, decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "pxl_paths.h"
#include "pxldump/decoder.h"
#include "render/pxl_wire.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

namespace op = pxl::op;
namespace attr = pxl::attr;

using orq_test::e2e::Models;
using orq_test::e2e::ReadFile;
using orq_test::e2e::WriteFile;

// Two pages.  The second repeats the dashed pen and the region clip of the
// first: the printer starts each page with its defaults, so both go again.
constexpr const char* kScript = R"(# shapes, fills, strokes and clips
page font-mapping=ForceHost
pen color=#336699 width=2 cap=butt join=miter miter=4
brush color=#ffcc00
rect 72 72 144 72
line 72 200 300 200
pen width=1 dash=6,3
polyline 72 220 150 260 230 220 300 260
pen width=0 dash=none
brush hatch=bdiagonal
polygon 72 340 200 340 136 440 fill
clip 300 340 100 100 420 340 100 100
brush color=red
path M 300 340 C 350 300 450 300 520 340 L 520 440 Z both
clip none
fillmode winding
mix xorpen
path M 72 500 L 300 500 L 300 700 L 72 700 Z M 100 520 L 280 520 L 280 680 L 100 680 Z fill
page
mix copypen
pen width=1 dash=6,3
clip 300 340 100 100 420 340 100 100
polyline 72 220 150 260 230 220 300 260
)";

// Prints a script of drawing commands with orqprint, decodes the job and checks which operators
// each page holds and where the figures landed; a second test feeds it faulty scripts that must
// fail before a job file appears. Decoding yields a flat list of operators, which Pages splits by
// page and Count tallies, while PathSteps gives the figures of the stream as moves, lines, curves
// and closes. The expected counts follow from the commands in kScript, so a change to the script
// means working them out again.
class PathsPrintTest : public orq_test::OrqprintFixture {};

// The operators of each page (BeginPage to EndPage).
std::vector<std::vector<const pxldump::Operator*>> Pages(const pxldump::Stream& s) {
  // Operators before the first BeginPage are dropped; those after an EndPage stay with that page
  // until the next BeginPage. The pointers refer into s.operators, so the stream must outlive the
  // result.
  std::vector<std::vector<const pxldump::Operator*>> pages;
  for (const pxldump::Operator& o : s.operators) {
    if (o.code == op::BeginPage) pages.emplace_back();
    if (!pages.empty()) pages.back().push_back(&o);
  }
  return pages;
}

// A `with` of 0 counts by code alone; otherwise an operator counts only if it also carries that
// attribute.
size_t Count(const std::vector<const pxldump::Operator*>& ops, uint8_t code, uint16_t with = 0) {
  size_t n = 0;
  for (const pxldump::Operator* o : ops) n += o->code == code && (!with || o->Find(with));
  return n;
}

TEST_F(PathsPrintTest, ShapesFillsStrokesAndClipsOnTheSampleModels) {
  for (const char* model : {"quire30.pdd", "quire45c.pdd"}) {
    SCOPED_TRACE(model);
    WriteFile(Path("shapes.page"), kScript);
    orq_test::ProgramResult r = Run({"print", "--pdd", (Models() / model).string(), "--output",
                                     Path("job.pxl").string(), Path("shapes.page").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bytes = ReadFile(Path("job.pxl"));
    const std::vector<uint8_t> data(bytes.begin(), bytes.end());
    const pxldump::Stream s = pxldump::Decode(data);
    ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
    // What pxldump --check says of the file.
    orq_test::ProgramResult check =
        orq_test::RunProgram(orq_test::BuiltProgram("pxldump"), {"--check", Path("job.pxl").string()});
    EXPECT_EQ(check.exit_code, 0) << check.err;

    const pxldump::Operator* session = nullptr;
    for (const pxldump::Operator& o : s.operators)
      if (o.code == op::BeginSession) session = &o;
    ASSERT_NE(session, nullptr);
    const int64_t dpi = session->Find(attr::UnitsPerMeasure)->value.Int(0);
    // Script lengths are points, 72 to the inch. At 600 units per inch, 216 points become 1800 and
    // 340 points become 2833 (2833.33 rounded).
    auto px = [dpi](double points) { return static_cast<LONG>(std::lround(points * dpi / 72)); };

    const auto pages = Pages(s);
    // A fatal check, because both pages are indexed below.
    ASSERT_EQ(pages.size(), 2u);
    // Page 1: the figures where the script put them.  The rectangle is the
    // page's first path.
    const std::vector<orq_test::Step> steps = orq_test::PathSteps(s, data);
    ASSERT_GE(steps.size(), 5u);
    // The script gives corner and size, so the far corner is 72 + 144 = 216 across and 72 + 72 =
    // 144 down. The comparison also fixes the starting corner and the direction.
    const std::vector<orq_test::Step> rect = {{'M', {{px(72), px(72)}}},
                                              {'L', {{px(216), px(72)}}},
                                              {'L', {{px(216), px(144)}}},
                                              {'L', {{px(72), px(144)}}},
                                              {'Z', {}}};
    EXPECT_TRUE(std::vector<orq_test::Step>(steps.begin(), steps.begin() + 5) == rect) << orq_test::ToString(steps);
    // Only the curve's end point, 520 340, is compared; its two control points are not.
    bool bezier = false;
    for (const orq_test::Step& st : steps)
      if (st.kind == 'B' && st.points.size() == 3 && st.points[2].x == px(520) && st.points[2].y == px(340))
        bezier = true;
    EXPECT_TRUE(bezier) << orq_test::ToString(steps);

    const auto& p1 = pages[0];
    // One each for the rectangle, line, polyline, polygon, curved path and winding path. The
    // curved path is filled and stroked (`both`) yet counts once.
    EXPECT_EQ(Count(p1, op::PaintPath), 6u);
    // Asking for LineDashStyle leaves out a SetLineDash without a pattern, such as a return to a
    // solid line.
    EXPECT_EQ(Count(p1, op::SetLineDash, attr::LineDashStyle), 1u);
    EXPECT_EQ(Count(p1, op::BeginRastPattern), 1u);  // the hatch
    // From the single region clip; `clip none` must not add a second one.
    EXPECT_EQ(Count(p1, op::SetClipReplace), 1u);
    EXPECT_EQ(Count(p1, op::SetROP), 2u);  // copy pen, then xor pen
    EXPECT_EQ(Count(p1, op::Comment), 0u);
    // Page 2: the same dash and region again.
    const auto& p2 = pages[1];
    EXPECT_EQ(Count(p2, op::SetLineDash, attr::LineDashStyle), 1u);
    EXPECT_EQ(Count(p2, op::SetClipReplace), 1u);
    EXPECT_EQ(Count(p2, op::SetSourceTxMode), 1u);
    // The polyline is the only figure on this page.
    EXPECT_EQ(Count(p2, op::PaintPath), 1u);
  }
}

TEST_F(PathsPrintTest, ScriptMistakesStopBeforeTheJob) {
  // Each line breaks one rule: the rectangle lacks its height, the colour has five digits, the
  // dash list has an empty entry, and the lone `M 1 2` moves without drawing.
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"rect 1 2 3", "a rectangle is X Y WIDTH HEIGHT"},
      {"pen color=#12345", "is not #RRGGBB"},
      {"pen dash=1,,2", "is not a list of lengths"},
      {"brush hatch=plaid", "hatch is horizontal"},
      {"path L 1 2", "a path starts with M"},
      {"path M 1 2 Z L 3 4", "after Z a figure starts with M"},
      {"path M 1 2", "every figure of a path has a line or a curve"},
      {"clip 1 2 3 -4", "not negative"},
      {"line 1 2 3 1e9", "is not a point"},
      {"mix blend", "mix is one of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(Path("bad.page"), std::string("page font-mapping=ForceHost\n") + c.line + "\n");
    orq_test::ProgramResult r = Run({"print", "--pdd", (Models() / "quire30.pdd").string(), "--output",
                                     Path("bad.pxl").string(), Path("bad.page").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("bad.page:2: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The cases share one output name, so a file left by one would make the later ones fail too.
    EXPECT_FALSE(fs::exists(Path("bad.pxl")));
  }
}

}  // namespace

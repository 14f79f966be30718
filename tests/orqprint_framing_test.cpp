// Whole jobs end to end: every page gets its framing and lands on the side,
// sheet and size it should, whatever changes between pages.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>
#include <utility>

#include "job_render_support.h"
#include "pxl_render.h"

namespace {

using job_render::Int;
using job_render::Job;
namespace op = pxl::op;
namespace attr = pxl::attr;

class FramingTest : public job_render::JobTest {};

// Duplex turned on after an odd number of pages starts a new sheet with its
// own BeginPage; turned off after a duplex front, the sheet gets a blank
// back side first.
TEST_F(FramingTest, DuplexChangeBetweenPagesKeepsEveryPageFramed) {
  const struct {
    const char* name;
    const char* script;
    size_t sides;         // BeginPage operators
    size_t duplexSides;   // of them with DuplexPageMode
  } cases[] = {
      {"on after one page",
       "page font-mapping=ForceHost\nrect 72 72 100 100 fill\npage duplex=long-edge\nrect 72 72 100 100 fill\n"
       "page\nrect 72 72 50 50 fill\n",
       3, 2},
      {"off after a duplex front",
       "page font-mapping=ForceHost duplex=long-edge\nrect 72 72 100 100 fill\npage duplex=simplex\n"
       "rect 72 72 100 100 fill\n",
       3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Job j = Print("quire45c.pdd", c.script);
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    const auto begins = j.All(op::BeginPage);
    EXPECT_EQ(begins.size(), c.sides);
    EXPECT_EQ(j.Count(op::EndPage), c.sides);
    size_t duplex = 0;
    for (const pxldump::Operator* b : begins) duplex += b->Find(attr::DuplexPageMode) != nullptr;
    EXPECT_EQ(duplex, c.duplexSides);
  }
}

}  // namespace

// A poster is printed through the engine's band loop: one page per tile,
// each drawing the page moved by its own tile origin, 2 x 2 tiles at
// 200 % and 3 x 3 at 300 %.
TEST_F(FramingTest, PosterPrintsEveryTile) {
  const char* script = "page font-mapping=ForceHost\nbrush color=#3366cc\nrect 0 0 300 400 fill\n";
  for (const auto& [zoom, tiles] : {std::pair{"200", 4u}, std::pair{"300", 9u}}) {
    SCOPED_TRACE(zoom);
    const Job j = Print("quire45c.pdd", script, {"poster=on", std::string("zoom-percent=") + zoom});
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    EXPECT_EQ(j.Count(op::BeginPage), tiles);
    EXPECT_EQ(j.Count(op::EndPage), tiles);
    // The rectangle starts at a different place of each tile.
    std::set<std::pair<int64_t, int64_t>> starts;
    for (const pxldump::Operator* c : j.All(op::SetCursor))
      starts.insert({Int(c, attr::Point, 0), Int(c, attr::Point, 1)});
    EXPECT_EQ(starts.size(), tiles);
    if (orq_test::PxlRenderTool().empty()) continue;
    const orq_test::RenderResult r = orq_test::PxlRender(j.path, Path(std::string("poster") + zoom).string(), 30);
    EXPECT_EQ(r.exit_code, 0) << r.messages;
    EXPECT_EQ(r.pages, static_cast<int>(tiles)) << r.messages;
  }
}

// N-up frames are drawn after the page's clip is gone: a page that ends
// clipped would clip its own frame away.
TEST_F(FramingTest, NupFramesAreDrawnUnclipped) {
  const char* script =
      "page font-mapping=ForceHost\nclip 100 100 100 100\nrect 0 0 300 400 fill\npage\nrect 72 72 100 100 fill\n"
      "page\nclip 100 100 100 100\nrect 100 100 400 600 fill\n";
  const Job j = Print("quire45c.pdd", script, {"nup=4"});
  ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
  ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
  bool clipped = false;
  size_t frames = 0;
  for (const pxldump::Operator& o : j.stream.operators) {
    if (o.code == op::SetClipRectangle || o.code == op::SetClipReplace || o.code == op::SetClipIntersect)
      clipped = true;
    if (o.code == op::SetClipToPage || o.code == op::BeginPage) clipped = false;
    if (o.code == op::Rectangle) {
      ++frames;
      EXPECT_FALSE(clipped) << "frame rectangle at offset " << o.offset;
    }
  }
  EXPECT_EQ(frames, 3u * 3u);  // the frame and two shadow bars of each page
}

// N-up sheets show their pages upright and in reading order: the first
// page's red bar (its top left corner) lands in the sheet's top left
// corner on sheets read as they come out, and the landscape sheets of a
// landscape document are not sent upside down.
TEST_F(FramingTest, NupSheetsShowTheirFirstPageUprightAtTheTopLeft) {
  const struct {
    const char* orientation;
    const char* nup;
  } cases[] = {{"portrait", "4"}, {"portrait", "9"}, {"portrait", "16"},
               {"landscape", "2"}, {"landscape", "6"}, {"landscape", "8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.orientation) + " " + c.nup);
    std::string s = std::string("page font-mapping=ForceHost orientation=") + c.orientation + "\n";
    for (int i = 0; i < 2; ++i) s += (i ? "page\n" : "") + std::string("brush color=red\nrect 0 0 300 100 fill\n");
    const Job j = Print("quire45c.pdd", s, {std::string("nup=") + c.nup});
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    if (std::string(c.orientation) == "landscape") {
      EXPECT_EQ(Int(j.All(op::BeginPage).at(0), attr::Orientation), pxl::eReverseLandscape);
    }
    if (orq_test::PxlRenderTool().empty()) continue;
    const orq_test::RenderResult r = orq_test::PxlRender(j.path, Path("nup").string(), 30, "ppmraw");
    ASSERT_EQ(r.pages, 1) << r.messages;
    const orq_test::RgbPage page = orq_test::ReadPpm(r.page_files.at(0));
    ASSERT_GT(page.width, 100);
    // The red pixel nearest the sheet's top left corner is the start of
    // the first page's bar: near that corner, whatever the cell's size.
    int bestX = -1, bestY = -1;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        const unsigned char* p = page.At(x, y);
        if (p[0] > 200 && p[1] < 64 && p[2] < 64 && (bestX < 0 || x + y < bestX + bestY)) {
          bestX = x;
          bestY = y;
        }
      }
    EXPECT_GE(bestX, 0);
    EXPECT_LT(bestX, page.width / 4);
    EXPECT_LT(bestY, page.height / 8);
  }
}

// Options the driver takes only when the document starts are refused on a
// later page, before anything is printed; on the first page they are taken.
TEST_F(FramingTest, FirstPageOnlyOptionsAreRefusedOnLaterPages) {
  for (const char* option : {"nup=2", "poster=on", "zoom-percent=150", "booklet=1", "resolution=1200x600dpi"}) {
    SCOPED_TRACE(option);
    const std::string later = std::string("page font-mapping=ForceHost\nrect 72 72 10 10 fill\npage ") + option +
                              "\nrect 72 72 10 10 fill\n";
    const Job j = Print("quire45c.pdd", later);
    EXPECT_EQ(j.run.exit_code, 1);
    EXPECT_NE(j.run.err.find("job.page:3: option can only be set on the first page"), std::string::npos)
        << j.run.err;
    const std::string first = std::string("page font-mapping=ForceHost ") + option + "\nrect 72 72 10 10 fill\n";
    EXPECT_EQ(Print("quire45c.pdd", first).run.exit_code, 0);
  }
}

// A resolution whose axes differ reaches the printer whole: the PJL line
// names its x, the session's units are the pair, and the drawing is in
// those units.
TEST_F(FramingTest, ResolutionPairReachesTheSession) {
  for (const auto& [option, x, y] : {std::tuple{"resolution=600dpi", 600, 600},
                                     std::tuple{"resolution=1200x600dpi", 1200, 600}}) {
    SCOPED_TRACE(option);
    const Job j = Print("quire45c.pdd", "page font-mapping=ForceHost\nrect 72 72 100 100 fill\n", {option});
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    EXPECT_EQ(j.Pjl("@PJL SET RESOLUTION="), std::vector<std::string>{"@PJL SET RESOLUTION=" + std::to_string(x)});
    const pxldump::Operator* session = j.All(op::BeginSession).at(0);
    EXPECT_EQ(Int(session, attr::UnitsPerMeasure, 0), x);
    EXPECT_EQ(Int(session, attr::UnitsPerMeasure, 1), y);
    // The rectangle's corner, 72 points in.
    const pxldump::Operator* cursor = j.All(op::SetCursor).at(0);
    EXPECT_EQ(Int(cursor, attr::Point, 0), x);
    EXPECT_EQ(Int(cursor, attr::Point, 1), y);
  }
}

// A printer name longer than the devmode's name field (the spooler takes
// any length) prints and lists its options like any other.
TEST_F(FramingTest, PrinterWithALongNamePrints) {
  const std::string name = "A printer whose name is longer than thirty-two characters";
  ASSERT_EQ(Run({"install", (job_render::Models() / "quire30.pdd").string(), "--name", name, "--quiet"}).exit_code,
            0);
  const orq_test::ProgramResult options = Run({"options", name});
  EXPECT_EQ(options.exit_code, 0) << options.err;
  EXPECT_NE(options.out.find("paper"), std::string::npos);
  job_render::WriteFile(Path("one.page"), "page font-mapping=ForceHost\nrect 72 72 10 10 fill\n");
  const orq_test::ProgramResult print =
      Run({"print", "--printer", name, "--output", Path("long.pxl").string(), Path("one.page").string()});
  EXPECT_EQ(print.exit_code, 0) << print.err;
}

// Under N-up a tray, output-bin or paper change on a later page starts a new
// sheet from that tray, into that bin or of that paper.
TEST_F(FramingTest, NupTrayBinAndPaperChangesStartANewSheet) {
  const char* script =
      "page font-mapping=ForceHost\nrect 72 72 10 10 fill\npage tray=Manual\nrect 72 72 10 10 fill\n"
      "page\nrect 72 72 10 10 fill\npage bin=FaceUp\nrect 72 72 10 10 fill\n";
  const Job j = Print("quire45c.pdd", script, {"nup=2"});
  ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
  ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
  const auto sheets = j.All(op::BeginPage);
  ASSERT_EQ(sheets.size(), 3u);  // page 1; pages 2 and 3 from the manual tray; page 4 face up
  EXPECT_EQ(Int(sheets[0], attr::MediaSource), 1);
  EXPECT_EQ(Int(sheets[1], attr::MediaSource), 3);
  EXPECT_EQ(Int(sheets[1], attr::MediaDestination), 1);
  EXPECT_EQ(Int(sheets[2], attr::MediaDestination), 2);

  // The pages are scaled into the cells, and a paper change still gets a
  // sheet of the new paper.
  const Job paper = Print("quire45c.pdd",
                          "page font-mapping=ForceHost\nrect 72 72 10 10 fill\npage paper=A5\nrect 72 72 10 10 fill\n"
                          "page\nrect 72 72 10 10 fill\n",
                          {"nup=2"}, "paper");
  ASSERT_EQ(paper.run.exit_code, 0) << paper.run.err;
  const auto papers = paper.All(op::BeginPage);
  ASSERT_EQ(papers.size(), 2u);
  const pxldump::Attribute* size = papers[1]->Find(attr::MediaSize);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->value.Text(), "A5");
}

// A duplex front cover prints the first page on the side its printing type
// names: "front only" on the front with a blank back, "back only" on the
// back after a blank front.
TEST_F(FramingTest, DuplexCoversPrintOnTheSideTheirTypeNames) {
  const char* script =
      "page font-mapping=ForceHost\nrect 72 72 10 10 fill\npage\nrect 72 72 10 10 fill\npage\nrect 72 72 10 10 fill\n";
  for (const auto& [type, drawn] : {std::pair{"3", std::vector<bool>{true, false, true, true}},
                                    std::pair{"4", std::vector<bool>{false, true, true, true}}}) {
    SCOPED_TRACE(std::string("front-cover-print=") + type);
    const Job j = Print("quire45c.pdd", script,
                        {"duplex=long-edge", "front-cover=on", std::string("front-cover-print=") + type});
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    std::vector<bool> sides;
    std::vector<std::string> comments;  // each side's page-type comment
    for (const pxldump::Operator& o : j.stream.operators) {
      if (o.code == op::BeginPage) {
        sides.push_back(false);
        comments.emplace_back();
      }
      if (o.code == op::PaintPath && !sides.empty()) sides.back() = true;
      if (o.code == op::Comment && !comments.empty()) comments.back() = o.Find(attr::CommentData)->value.Text();
    }
    EXPECT_EQ(sides, drawn);
    // The cover's sides are commented by what they hold: the printed one as
    // a duplex front cover (21), the blank one as a blank front cover (01).
    ASSERT_GE(comments.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const std::string code = comments[i].size() >= 2 ? comments[i].substr(comments[i].size() - 2) : "";
      EXPECT_EQ(code, drawn[i] ? "21" : "01") << "side " << i << ": " << comments[i];
    }
  }
}

// The built-in sample job (a hatched triangle among its shapes) renders
// all four of its pages.
TEST_F(FramingTest, BuiltInSampleJobRendersWhole) {
  ORQ_SKIP_WITHOUT_PXL_RENDER();
  const std::string out = Path("sample.pxl").string();
  const orq_test::ProgramResult r =
      orq_test::RunProgram(orq_test::BuiltProgram("orqprint"), {"--root", root_.path(), "print", "--output", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const orq_test::RenderResult render = orq_test::PxlRender(out, Path("sample").string(), 20);
  EXPECT_EQ(render.exit_code, 0) << render.messages;
  EXPECT_EQ(render.pages, 4) << render.messages;
}

// The grayscale colour map makes the job gray in the stream itself, not
// only through a PJL line a printer may ignore; the other maps stay colour.
TEST_F(FramingTest, GrayscaleColourMapSendsGray) {
  for (const auto& [map, gray] : {std::pair{"Natural", false}, std::pair{"Gray", true}}) {
    SCOPED_TRACE(map);
    const Job j = Print("quire45c.pdd", "page font-mapping=ForceHost\nbrush color=red\nrect 72 72 100 100 fill\n",
                        {std::string("color-map=") + map});
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    size_t rgb = 0, grays = 0;
    for (const pxldump::Operator* o : j.All(op::SetColorSpace)) {
      rgb += Int(o, attr::ColorSpace) == pxl::eRGB;
      grays += Int(o, attr::ColorSpace) == pxl::eGray;
    }
    EXPECT_EQ(rgb == 0, gray);
    EXPECT_EQ(grays > 0, gray);
  }
}

// Text end to end: a page script with text in resident, downloaded outline
// and bitmap fonts, turned and on landscape and N-up pages, printed with
// orqprint on both sample models with their own font mappings, then read
// the way a printer reads it by the independent interpreter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "pxl_render.h"
#include "pxldump/decoder.h"
#include "render/pxl_wire.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

namespace op = pxl::op;
namespace attr = pxl::attr;

using orq_test::e2e::Models;

// Boxes below are pixels at 75 dpi of the sheet; the printable area
// starts up to a sixth of an inch (13 pixels) inside it.
constexpr const char* kScript = R"(# text in every kind of font
page outline-fonts=on
text 72 100 "Resident Arial Bold" printer-font="Arial Bold" size=24
text 72 200 "Downloaded outlines" font="DejaVu Sans" size=24
page outline-fonts=off
text 72 100 "Downloaded bitmaps" font="DejaVu Sans" size=24
text 300 600 "Turned up the page" printer-font="Times New Roman" size=24 angle=90
page orientation=landscape
text 72 100 "Landscape Courier" printer-font=Courier size=24
text 72 200 "Landscape DejaVu" font="DejaVu Sans Mono" size=24
)";

class TextPrintTest : public orq_test::OrqprintFixture {
 protected:
  orq_test::ProgramResult Print(const std::string& model, std::vector<std::string> options) {
    { std::ofstream(Path("text.page"), std::ios::binary) << kScript; }
    std::vector<std::string> args = {"print", "--pdd", (Models() / model).string()};
    for (const std::string& o : options) args.insert(args.end(), {"-o", o});
    args.insert(args.end(), {"--output", Path("job.pxl"), Path("text.page")});
    return Run(args);
  }
  // The fixture's paths as strings, for argument lists.
  std::string Path(const std::string& name) const { return root_.Native(name); }
};

// Dark pixels in a box of a page.
int Ink(const orq_test::RgbPage& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += p.At(x, y)[0] < 128;
  return n;
}

TEST_F(TextPrintTest, EveryKindOfFontPrintsWhereTheScriptPutIt) {
  if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "no DejaVu fonts";
  for (const char* model : {"quire30.pdd", "quire45c.pdd"}) {
    SCOPED_TRACE(model);
    orq_test::ProgramResult r = Print(model, {});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // The stream: resident fonts by their PCL XL names, downloaded ones
    // by the names of their headers.
    std::ifstream in(Path("job.pxl"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const pxldump::Stream s = pxldump::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(s.ok()) << pxldump::FormatFault(*s.fault);
    std::vector<std::string> fonts, headers;
    for (const pxldump::Operator& o : s.operators) {
      if (o.code == op::SetFont) fonts.push_back(o.Find(attr::FontName)->value.Text());
      if (o.code == op::BeginFontHeader) headers.push_back(o.Find(attr::FontName)->value.Text());
    }
    auto has = [](const std::vector<std::string>& v, const std::string& prefix) {
      for (const std::string& f : v)
        if (f.rfind(prefix, 0) == 0) return true;
      return false;
    };
    EXPECT_TRUE(has(fonts, "Arial         Bd"));
    EXPECT_TRUE(has(fonts, "TimesNewRmn     "));
    EXPECT_TRUE(has(fonts, "Courier         "));
    EXPECT_TRUE(has(headers, "OTT"));
    EXPECT_TRUE(has(headers, "BTT"));
    for (const std::string& f : fonts) {
      if (f.rfind("OTT", 0) == 0 || f.rfind("BTT", 0) == 0) {
        EXPECT_TRUE(has(headers, f)) << f;
      }
    }

    if (orq_test::PxlRenderTool().empty()) continue;  // the stream of each model is still checked
    orq_test::RenderResult out = orq_test::PxlRender(Path("job.pxl"), Path("out"), 75, "ppmraw");
    ASSERT_EQ(out.exit_code, 0) << out.messages;
    ASSERT_EQ(out.pages, 3) << out.messages;
    // x 72 points is column 75 of the printable area; baselines at 100 and
    // 200 points are its rows 104 and 208, the glyphs standing up to 25
    // rows above them.
    const orq_test::RgbPage p1 = orq_test::ReadPpm(out.page_files[0]);
    ASSERT_GT(p1.width, 0);
    EXPECT_GT(Ink(p1, 70, 80, 350, 125), 300);   // resident
    EXPECT_GT(Ink(p1, 70, 184, 350, 230), 300);  // outlines
    EXPECT_EQ(Ink(p1, 0, 130, p1.width, 180), 0);
    EXPECT_EQ(Ink(p1, 0, 0, 70, p1.height), 0);  // nothing left of the text
    const orq_test::RgbPage p2 = orq_test::ReadPpm(out.page_files[1]);
    EXPECT_GT(Ink(p2, 70, 80, 350, 125), 300);  // bitmaps
    // Turned text runs up from (300, 600) points, column 312 and row 625 of
    // the printable area, its glyphs to the baseline's left.
    EXPECT_GT(Ink(p2, 285, 400, 345, 645), 300);
    EXPECT_EQ(Ink(p2, 350, 300, p2.width, p2.height), 0);
    EXPECT_EQ(Ink(p2, 0, 650, p2.width, p2.height), 0);
    const orq_test::RgbPage p3 = orq_test::ReadPpm(out.page_files[2]);
    EXPECT_GT(Ink(p3, 0, 0, p3.width, p3.height), 600);
  }
  ORQ_SKIP_WITHOUT_PXL_RENDER();
}

TEST_F(TextPrintTest, NupSheetsCarryTheTextOfEachPage) {
  if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "no DejaVu fonts";
  ORQ_SKIP_WITHOUT_PXL_RENDER();
  orq_test::ProgramResult r = Print("quire45c.pdd", {"nup=4"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  orq_test::RenderResult out = orq_test::PxlRender(Path("job.pxl"), Path("out"), 75, "ppmraw");
  ASSERT_EQ(out.exit_code, 0) << out.messages;
  ASSERT_EQ(out.pages, 1) << out.messages;
  const orq_test::RgbPage p = orq_test::ReadPpm(out.page_files[0]);
  ASSERT_GT(p.width, 0);
  const int w = p.width, h = p.height;
  // The first page in the top left cell at half size, the second top right.
  EXPECT_GT(Ink(p, 0, 0, w / 2, h / 8), 200);
  EXPECT_GT(Ink(p, w / 2, 0, w, h / 8), 100);
  EXPECT_GT(Ink(p, 0, h / 2, w / 2, h), 100);
}

TEST_F(TextPrintTest, TheScriptsClipHoldsForText) {
  std::ofstream(Path("clip.page"), std::ios::binary)
      << "page\nclip 72 50 100 100\ntext 72 100 \"clipped\" printer-font=Courier\nclip none\n"
         "text 72 300 \"free\" printer-font=Courier\n";
  orq_test::ProgramResult r =
      Run({"print", "--pdd", (Models() / "quire30.pdd").string(), "--output", Path("clip.pxl"), Path("clip.page")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::ifstream in(Path("clip.pxl"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const pxldump::Stream s = pxldump::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(s.ok());
  std::vector<uint8_t> ops;
  for (const pxldump::Operator& o : s.operators)
    if (o.code == op::SetClipRectangle || o.code == op::SetClipToPage || o.code == op::Text) ops.push_back(o.code);
  // 600 dpi: the clip box is 600,417 to 1433,1250.
  EXPECT_EQ(ops, (std::vector<uint8_t>{op::SetClipRectangle, op::Text, op::SetClipToPage, op::Text}));
}

TEST_F(TextPrintTest, TextMistakesStopTheJobWithTheirLine) {
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"text 72 72", "text needs a position and a string"},
      {"text 72 72 \"\"", "the string is empty"},
      {"text 72 72 x size=0", "is not a size"},
      {"text 72 72 x weight=bold", "text has no setting 'weight'"},
      {"text 72 72 x printer-font=Nothing", "no resident font 'Nothing'"},
      {"text 72 72 x font=\"No Such Family\"", "no font 'No Such Family'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::ofstream(Path("bad.page"), std::ios::binary) << "page\n" << c.line << "\n";
    orq_test::ProgramResult r =
        Run({"print", "--pdd", (Models() / "quire30.pdd").string(), "--output", Path("bad.pxl"), Path("bad.page")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("bad.page:2:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("bad.pxl")));
  }
}

}  // namespace

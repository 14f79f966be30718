// Watermarks through orqprint: the sample models' definitions installed
// with the printer, listed as the watermark option's choices, and printed
// with -o watermark=N.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "pxldump/decoder.h"
#include "render/pxl_wire.h"
#include "run_program.h"
#include "temp_root.h"
#include "test_fonts.h"

namespace fs = std::filesystem;

namespace {

using orq_test::e2e::Models;
using orq_test::e2e::ReadFile;

// Runs orqprint on the sample models and checks the watermark text in the PCL XL it writes. Each
// test prints a short script of blank pages, reads the resulting file back as bytes and hands them
// to a shared helper, which decodes the stream and returns the watermark strings in the order they
// were drawn. One test goes through an installed printer and its port file, the other prints
// straight from a model file and also inspects the clip boxes.
class WatermarkPrintTest : public orq_test::OrqprintFixture {};

// The texts of the watermark drawings of a job (the Text operators after
// SetFont of the watermark's font).
std::vector<std::string> WatermarkTexts(const std::string& bytes) {
  pxldump::Stream s = pxldump::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // A decoding fault fails the test without stopping it, so the operators that were decoded are
  // still searched.
  EXPECT_TRUE(s.ok());
  std::vector<std::string> out;
  bool mine = false;
  for (const pxldump::Operator& op : s.operators) {
    // Every SetFont decides anew, so text counts only until another font is selected.
    if (op.code == pxl::op::SetFont) mine = op.Find(pxl::attr::FontName)->value.Text() == "WaterMarkFnt0000";
    if (op.code == pxl::op::Text && mine) out.push_back(op.Find(pxl::attr::TextData)->value.Text());
  }
  return out;
}

TEST_F(WatermarkPrintTest, SampleModelsPrintTheirWatermarks) {
  ASSERT_TRUE(orq_test::InstallDejaVu("DejaVuSans.ttf"));
  ASSERT_TRUE(orq_test::InstallDejaVu("DejaVuSans-Bold.ttf"));
  std::ofstream(Path("two.page")) << "page font-mapping=ForceHost\npage\n";
  for (const char* model : {"quire30", "quire45c"}) {
    SCOPED_TRACE(model);
    const std::string pdd = (Models() / (std::string(model) + ".pdd")).string();
    // The port is fixed here, so the print commands below need no --output and their jobs land in
    // port.pxl.
    ASSERT_EQ(Run({"install", pdd, "--output", Path("port.pxl").string(), "--quiet"}).exit_code, 0);
    orq_test::ProgramResult r = Run({"options", model});
    EXPECT_NE(r.out.find("0 none, 1 \"DRAFT\", 2 \"CONFIDENTIAL\", 3 \"COPY\""), std::string::npos) << r.out;
    r = Run({"print", "--printer", model, "-o", "watermark=2", Path("two.page").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Two pages were printed, so the text must appear twice.
    EXPECT_EQ(WatermarkTexts(ReadFile(Path("port.pxl"))), (std::vector<std::string>{"CONFIDENTIAL", "CONFIDENTIAL"}));
    r = Run({"print", "--printer", model, "-o", "watermark=3", "-o", "watermark-first-page=on",
             Path("two.page").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // With watermark-first-page=on the second page has none. The exact match also shows that the
    // earlier job's two strings are gone from the port file.
    EXPECT_EQ(WatermarkTexts(ReadFile(Path("port.pxl"))), std::vector<std::string>{"COPY"});
  }
}

// A booklet's pages are played back in their final order: each one's
// watermark is drawn within the page, never under an empty clip.
TEST_F(WatermarkPrintTest, BookletPagesKeepTheirWatermarksVisible) {
  ASSERT_TRUE(orq_test::InstallDejaVu("DejaVuSans-Bold.ttf"));
  std::ofstream(Path("four.page")) << "page\npage\npage\npage\n";
  const std::string pdd = (Models() / "quire45c.pdd").string();
  orq_test::ProgramResult r = Run({"print", "--pdd", pdd, "-o", "booklet=booklet", "-o", "watermark=1", "--output",
                                   Path("b.pxl").string(), Path("four.page").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string bytes = ReadFile(Path("b.pxl"));
  // Four script pages must give four drawings, so a page lost or repeated by the booklet ordering
  // changes the count.
  EXPECT_EQ(WatermarkTexts(bytes), (std::vector<std::string>(4, "DRAFT")));
  pxldump::Stream s = pxldump::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  for (const pxldump::Operator& op : s.operators) {
    if (op.code != pxl::op::SetClipRectangle) continue;
    const pxldump::Attribute* box = op.Find(pxl::attr::BoundingBox);
    ASSERT_NE(box, nullptr);
    // The box is empty when its opposite corners coincide, as with 0,0 and 0,0.
    EXPECT_FALSE(box->value.Int(0) == box->value.Int(2) && box->value.Int(1) == box->value.Int(3))
        << "an empty clip at " << op.offset;
  }
}

}  // namespace

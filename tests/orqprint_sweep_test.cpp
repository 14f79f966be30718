// Every page-script command and every option value of the sample models,
// printed with orqprint and rendered by the independent interpreter: each
// job renders without a message and with the pages it should have.
// Skipped without ORQ_PXL_RENDER.  Options are grouped: the ones a page can
// change go one value a page into one job; the ones the driver takes only
// when a document starts get a job each.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "job_render_support.h"
#include "png_bytes.h"
#include "pxl_render.h"

namespace {

using job_render::Job;
namespace op = pxl::op;
namespace attr = pxl::attr;

struct Choices {
  const char* option;
  std::vector<std::string> values;
};

struct Model {
  const char* file;
  std::vector<Choices> page;   // options a later page may change
  std::vector<Choices> first;  // options of the whole job
};

// The choices `orqprint options` lists for each sample model; numbers at
// their ends and a value between.
const std::vector<Choices> kCommonPage = {
    {"orientation", {"landscape", "portrait-180", "landscape-180", "portrait"}},
    {"full-bleed", {"on", "off"}},
    {"preview", {"off", "on"}},
    {"image-shift", {"on", "off"}},
    {"watermark", {"1", "0"}},
    {"watermark-first-page", {"on", "off"}},
    {"lightness", {"-100", "100", "0"}},
    {"saturation", {"-100", "100", "0"}},
    {"gamma", {"1000", "4000", "0"}},
    {"text-clipping", {"off", "on"}},
    {"font-mapping", {"AutoMatchROM", "AutoMatchHost", "ForceROM", "Suppress", "ForceHost", "UserSub"}},
    {"outline-fonts", {"on", "off"}},
    {"paper", {"Custom"}},
    {"custom-width", {"100", "200"}},
    {"custom-height", {"150", "300"}},
};

const std::vector<Choices> kCommonFirst = {
    {"copies", {"1", "2"}},
    {"collate", {"on", "off"}},
    {"duplex", {"none", "simplex", "short-edge", "long-edge"}},
    {"nup", {"1", "2", "4", "6", "8", "9", "16"}},
    {"nup-border", {"on", "off"}},
    {"nup-corner", {"0", "1", "2", "3"}},
    {"nup-order", {"0", "1"}},
    {"booklet", {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
    {"creep", {"-100", "100"}},
    {"centering", {"on", "off"}},
    {"gutter", {"0", "600"}},
    {"perfect-pad", {"on", "off"}},
    {"bundle", {"0", "2"}},
    {"zoom", {"on", "off"}},
    {"zoom-percent", {"50", "200"}},
    {"poster", {"on", "off"}},
    {"front-cover", {"on", "off"}},
    {"front-cover-print", {"0", "1", "2", "3", "4", "5"}},
    {"back-cover", {"on", "off"}},
    {"back-cover-print", {"0", "1", "2", "3", "4", "5"}},
    {"insert-sheets", {"on", "off"}},
};

std::vector<Choices> Join(std::vector<Choices> a, const std::vector<Choices>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Model kQuire30{
    "quire30.pdd",
    Join(kCommonPage,
         {{"paper", {"A4", "Letter", "Legal", "Executive", "A5", "B5", "EnvDL", "EnvC5", "Com10", "A4"}},
          {"media", {"Plain", "Recycled", "Thick", "Transparency", "Labels", "Envelope", "Plain"}},
          {"tray", {"AutoSelect", "Manual", "Upper", "Lower", "AutoSelect"}},
          {"bin", {"FaceDown", "FaceUp", "FaceDown"}},
          {"color", {"off"}},
          {"halftone", {"Smooth gradations", "Fine detail"}},
          {"printer-halftoning", {"on", "off"}}}),
    Join(kCommonFirst, {{"resolution", {"600dpi", "1200dpi", "300dpi"}},
                        {"first-tray", {"AutoSelect", "Manual", "Upper", "Lower"}},
                        {"front-cover-tray", {"AutoSelect", "Manual", "Upper", "Lower"}},
                        {"back-cover-tray", {"AutoSelect", "Manual", "Upper", "Lower"}},
                        {"interleave-tray", {"AutoSelect", "Manual", "Upper", "Lower"}}}),
};

const Model kQuire45c{
    "quire45c.pdd",
    Join(kCommonPage,
         {{"paper", {"A4", "A3", "A5", "Letter", "Tabloid", "EnvDL", "Monarch", "UserSize", "A4"}},
          {"media", {"Plain", "Thick", "Glossy", "Transparency", "Labels", "Plain"}},
          {"tray", {"AutoSelect", "Manual", "Upper", "Lower", "Large_Cap", "Envelope", "AutoSelect"}},
          {"bin", {"FaceDown", "FaceUp", "Finisher", "FaceDown"}},
          {"color", {"off", "on"}},
          {"color-map", {"Natural", "Vivid", "Photo", "Gray", "Natural"}},
          {"color-space", {"sRGB", "Device", "sRGB"}},
          {"halftone", {"Smooth gradations", "Fine detail", "Photographic"}},
          {"printer-halftoning", {"on", "off"}}}),
    Join(kCommonFirst,
         {{"resolution", {"600dpi", "1200x600dpi"}},
          {"first-tray", {"AutoSelect", "Manual", "Upper", "Lower", "Large_Cap", "Envelope"}},
          {"front-cover-tray", {"AutoSelect", "Manual", "Upper", "Lower", "Large_Cap", "Envelope"}},
          {"back-cover-tray", {"AutoSelect", "Manual", "Upper", "Lower", "Large_Cap", "Envelope"}},
          {"interleave-tray", {"AutoSelect", "Manual", "Upper", "Lower", "Large_Cap", "Envelope"}}}),
};

// Something on a page, so that a page lost or drawn outside the page
// shows: a solid box, a hatched one (a pattern download) and a line of
// text in a TrueType font (downloaded, or matched to a printer font).
constexpr const char* kMark =
    "brush color=#3366cc\nrect 72 72 144 72 fill\nbrush hatch=diagcross color=red\nrect 72 160 144 72 fill\n"
    "text 72 260 \"Sweep\" font=\"DejaVu Sans\" size=14\n";

// Every drawing command, in each of its forms, over four pages.
std::string CommandsScript() {
  std::string s = "page\n";
  s += "text 300 560 \"Resident\" printer-font=\"Courier\" size=12\n";
  s += "text 300 580 \"Turned bold italic\" font=\"DejaVu Sans\" size=10 bold italic angle=30 color=#cc3333\n";
  s += "line 72 72 300 72\npolyline 72 90 150 120 230 90 300 120\n";
  s += "polygon 72 140 200 140 136 200\npolygon 220 140 300 140 260 200 stroke\n";
  s += "polygon 320 140 400 140 360 200 fill\npolygon 420 140 500 140 460 200 both\n";
  s += "rect 72 220 50 50\nrect 132 220 50 50 stroke\nrect 192 220 50 50 fill\nrect 252 220 50 50 both\n";
  s += "path M 72 300 L 150 300 C 170 320 190 340 200 380 Z M 220 300 L 260 340 stroke\n";
  s += "path M 300 300 L 380 300 L 340 360 Z fill\npath M 400 300 L 480 300 L 440 360 Z both\n";
  s += "pen none\nrect 72 400 40 40\npen color=red width=3 cap=square join=bevel miter=4 dash=6,3 startgap\n";
  s += "line 72 460 400 460\npen width=0 dash=2,1,4,1\nline 72 470 400 470\npen dash=none cap=butt join=miter\n";
  s += "line 72 480 400 480\n";
  s += "page\n";
  const char* hatches[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
  int x = 72;
  for (const char* h : hatches) {
    s += std::string("brush hatch=") + h + " color=blue background=yellow\nrect " + std::to_string(x) +
         " 72 60 60 fill\n";
    x += 70;
  }
  s += "brush hatch=cross\nrect 72 150 60 60 fill\nbrush none\nrect 142 150 60 60 both\n";
  s += "brush color=green\nfillmode winding\n";
  s += "path M 72 230 L 300 230 L 300 400 L 72 400 Z M 100 250 L 280 250 L 280 380 L 100 380 Z fill\n";
  s += "fillmode alternate\n";
  s += "path M 320 230 L 540 230 L 540 400 L 320 400 Z M 340 250 L 520 250 L 520 380 L 340 380 Z fill\n";
  s += "page\n";
  const char* mixes[] = {"black", "notmergepen", "masknotpen", "notcopypen", "maskpennot", "not",
                         "xorpen", "notmaskpen", "maskpen", "notxorpen", "nop", "mergenotpen",
                         "copypen", "mergepennot", "mergepen", "white"};
  int i = 0;
  s += "brush color=#ff8800\nrect 60 60 480 300 fill\nbrush color=#3366cc\n";
  for (const char* m : mixes) {
    s += std::string("mix ") + m + "\nrect " + std::to_string(72 + (i % 8) * 56) + " " +
         std::to_string(80 + (i / 8) * 120) + " 40 100 both\n";
    ++i;
  }
  s += "mix copypen\nclip 72 400 100 100 200 400 100 100\nbrush color=red\n";
  s += "path M 72 400 C 150 350 250 350 300 400 L 300 500 Z both\nclip none\nrect 350 400 50 50 fill\n";
  s += "page\nimage a.ppm\nimage b.pgm 100 100\nimage c.pbm 200 200 64 32\nimage d.png 300 300\n";
  s += "page\nimage d.png fit\n";
  return s;
}

// A one-row PNG of 8-bit gray and alpha pairs, in one stored deflate block.
std::string GrayAlphaPng(const std::vector<uint8_t>& pairs) {
  return orq_test::PngOf(static_cast<uint32_t>(pairs.size() / 2), 1, pairs.size(), 4, 8, pairs);
}

enum class Group { kCommands, kPageOptions, kJobOptions };

struct SweepCase {
  const Model* model;
  Group group;
  int part;  // kJobOptions: which part of the options (they are shared out)
};

constexpr int kJobParts = 6;

// What the test listing shows of a case: its model, group and part.
void PrintTo(const SweepCase& c, std::ostream* os) {
  *os << c.model->file << " group " << static_cast<int>(c.group) << " part " << c.part;
}

class SweepTest : public job_render::JobTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  // Prints and renders one job; `pages` is the page count it should have,
  // -1 for what its stream holds (each EndPage with its copies).
  void Check(const std::string& what, const std::string& script, const std::vector<std::string>& options,
             int pages) {
    SCOPED_TRACE(what);
    const Job j = Print(GetParam().model->file, script, options, "sweep");
    ASSERT_EQ(j.run.exit_code, 0) << j.run.err;
    ASSERT_TRUE(j.stream.ok()) << pxldump::FormatFault(*j.stream.fault);
    int sent = 0;
    for (const pxldump::Operator* e : j.All(op::EndPage)) {
      const pxldump::Attribute* c = e->Find(attr::PageCopies);
      sent += c ? static_cast<int>(c->value.Int()) : 1;
    }
    if (pages >= 0) {
      EXPECT_EQ(sent, pages) << "pages sent";
    }
    const orq_test::RenderResult r = orq_test::PxlRender(j.path, Path("render").string(), 10);
    EXPECT_EQ(r.exit_code, 0) << r.messages;
    EXPECT_EQ(r.pages, sent) << r.messages;
  }
};

TEST_P(SweepTest, RendersWholeInTheIndependentInterpreter) {
  ORQ_SKIP_WITHOUT_PXL_RENDER();
  const SweepCase& c = GetParam();
  switch (c.group) {
    case Group::kCommands: {
      const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
      job_render::WriteFile(Path("a.ppm"), "P6\n2 2\n255\n" + std::string(rgb.begin(), rgb.end()));
      job_render::WriteFile(Path("b.pgm"), "P2\n2 2\n15\n0 5 10 15\n");
      job_render::WriteFile(Path("c.pbm"), "P1\n4 2\n1 0 1 0\n0 1 0 1\n");
      // A 2 x 1 PNG of gray and alpha: gray 64 opaque, gray 128 half covered.
      job_render::WriteFile(Path("d.png"), GrayAlphaPng({0x40, 0xFF, 0x80, 0x80}));
      Check("commands", CommandsScript(), {}, 5);
      break;
    }
    case Group::kPageOptions: {
      std::string script = std::string("page font-mapping=ForceHost\n") + kMark;
      int pages = 1;
      for (const Choices& o : c.model->page)
        for (const std::string& v : o.values) {
          script += "page \"" + std::string(o.option) + "=" + v + "\"\n" + kMark;
          ++pages;
        }
      Check("page options", script, {}, pages);
      break;
    }
    case Group::kJobOptions: {
      const std::string script = std::string("page font-mapping=ForceHost\n") + kMark + "page\n" + kMark +
                                 "page\n" + kMark;
      int n = 0;
      for (const Choices& o : c.model->first)
        for (const std::string& v : o.values)
          if (n++ % kJobParts == c.part) {
            const std::string setting = std::string(o.option) + "=" + v;
            Check(setting, script, {setting}, -1);
          }
      break;
    }
  }
}

std::vector<SweepCase> Cases() {
  std::vector<SweepCase> out;
  for (const Model* m : {&kQuire30, &kQuire45c}) {
    out.push_back({m, Group::kCommands, 0});
    out.push_back({m, Group::kPageOptions, 0});
    for (int part = 0; part < kJobParts; ++part) out.push_back({m, Group::kJobOptions, part});
  }
  return out;
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) {
  std::string model = info.param.model == &kQuire30 ? "quire30" : "quire45c";
  switch (info.param.group) {
    case Group::kCommands:
      return model + "_commands";
    case Group::kPageOptions:
      return model + "_page_options";
    case Group::kJobOptions:
      return model + "_job_options_" + std::to_string(info.param.part);
  }
  return model;
}

INSTANTIATE_TEST_SUITE_P(SampleModels, SweepTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace

// Reordered jobs as a printer reads them: orqprint prints pages that show
// their number (page N draws N squares), the independent interpreter
// renders the job, and the squares counted on each rendered side must be
// the pages that side carries in the order's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orqprint_fixture.h"
#include "pxl_render.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

using orq_test::e2e::Models;

// Page N: N black squares of 40 points, five to a row.
std::string NumberedPages(int pages) {
  std::string s;
  for (int n = 1; n <= pages; ++n) {
    s += "page font-mapping=ForceHost\npen none\nbrush color=black\n";
    for (int i = 0; i < n; ++i) {
      s += "rect " + std::to_string(60 + (i % 5) * 80) + " " + std::to_string(60 + (i / 5) * 80) + " 40 40 fill\n";
    }
  }
  return s;
}

// Dark blobs of a rendered page, in the halves along its longer side when
// `halves` (first the one nearer the origin); a half without any is left
// out.  Sorted within a side: the interpreter's view of which page is where.
std::vector<int> Blobs(const orq_test::RgbPage& page, bool halves) {
  const int w = page.width, h = page.height;
  std::vector<int> label(static_cast<size_t>(w) * h, 0);
  auto dark = [&](int x, int y) {
    const unsigned char* p = page.At(x, y);
    return p[0] < 100 && p[1] < 100 && p[2] < 100;
  };
  int counts[2] = {0, 0};
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!dark(x, y) || label[static_cast<size_t>(y) * w + x]) continue;
      int size = 0;
      stack.push_back({x, y});
      label[static_cast<size_t>(y) * w + x] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        ++size;
        const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
          size_t at = static_cast<size_t>(ny[k]) * w + nx[k];
          if (label[at] || !dark(nx[k], ny[k])) continue;
          label[at] = 1;
          stack.push_back({nx[k], ny[k]});
        }
      }
      if (size < 4) continue;  // a stray pixel is no square
      const bool second = halves && (h >= w ? y >= h / 2 : x >= w / 2);
      counts[second ? 1 : 0]++;
    }
  }
  std::vector<int> out;
  for (int c : counts) {
    if (c) out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// "a,b/c/-": the pages of each side, sorted, as the test expects them.
std::string Sides(const std::vector<std::vector<int>>& sides) {
  std::string s;
  for (const auto& side : sides) {
    if (!s.empty()) s += "/";
    if (side.empty()) s += "-";
    for (size_t i = 0; i < side.size(); ++i) s += (i ? "," : "") + std::to_string(side[i]);
  }
  return s;
}

class SortPrintTest : public orq_test::OrqprintFixture {};

TEST_F(SortPrintTest, EveryOrderRendersWithEachPageWhereItBelongs) {
  ORQ_SKIP_WITHOUT_PXL_RENDER();
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int pages;
    bool halves;         // 2-up sides
    const char* sides;   // each side's pages, sorted
  };
  const Case cases[] = {
      {"booklet", {"booklet=1"}, 9, true, "6,7/5,8/4,9/3/2/1"},
      {"booklet in bundles", {"booklet=4", "bundle=2"}, 9, true, "1,8/2,7/3,6/4,5/9/-"},
      {"booklet with a printed back cover", {"booklet=1", "back-cover=on", "back-cover-print=1"}, 4, true,
       "-/3/2,4/1"},
      {"face-up bin, duplex", {"bin=FaceUp", "duplex=long-edge"}, 5, false, "5/-/3/4/1/2"},
      {"interleaved copies, duplex", {"booklet=8", "interleave-tray=Manual", "duplex=long-edge"}, 3, false,
       "1/2/1/2/3/-/3/-"},
      {"printed back cover", {"back-cover=on", "back-cover-print=1"}, 3, false, "1/2/3"},
  };
  for (const char* model : {"quire30.pdd", "quire45c.pdd"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(model) + ": " + c.what);
      const std::string script = root_.Native(std::string("pages") + std::to_string(c.pages) + ".page");
      std::ofstream(script) << NumberedPages(c.pages);
      const std::string job = root_.Native("job.pxl");
      std::vector<std::string> args = {"print", "--pdd", (Models() / model).string()};
      for (const std::string& o : c.options) args.insert(args.end(), {"-o", o});
      args.insert(args.end(), {"--output", job, script});
      const orq_test::ProgramResult r = Run(args);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      const orq_test::RenderResult rendered = orq_test::PxlRender(job, root_.Native("render"), 40, "ppmraw");
      ASSERT_EQ(rendered.exit_code, 0) << rendered.messages;
      std::vector<std::vector<int>> sides;
      for (const std::string& f : rendered.page_files) sides.push_back(Blobs(orq_test::ReadPpm(f), c.halves));
      EXPECT_EQ(Sides(sides), c.sides);
    }
  }
}

}  // namespace

// Rendering a job with the independent PCL XL interpreter named by
// ORQ_PXL_RENDER, to check that a printer reads the stream as meant.
// Tests call ORQ_SKIP_WITHOUT_PXL_RENDER() first: without the interpreter
// they are skipped, so a clone without it still runs every other test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orq_test {

struct RenderResult {
  int exit_code = -1;          // 0 clean, 1 the interpreter complained, 2 usage
  int pages = 0;               // pages rendered
  std::string messages;        // what the interpreter and the script said
  std::vector<std::string> page_files;  // OUTDIR/p001.png ... in order
};

// The interpreter's script, or "" when ORQ_PXL_RENDER is not set.
std::string PxlRenderTool();

// Renders `job` into `out_dir` (emptied first) at `dpi`, on `device`
// (png16m, pnggray, ppmraw, pgmraw, bbox).
RenderResult PxlRender(const std::string& job, const std::string& out_dir, int dpi = 75,
                       const std::string& device = "png16m");

// A rendered page read back as 8-bit RGB (ppmraw or png16m output through
// the interpreter's ppm device); empty when unreadable.
struct RgbPage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // width * height * 3
  const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};
RgbPage ReadPpm(const std::string& path);

}  // namespace orq_test

#define ORQ_SKIP_WITHOUT_PXL_RENDER()                                            \
  do {                                                                           \
    if (::orq_test::PxlRenderTool().empty()) GTEST_SKIP() << "ORQ_PXL_RENDER not set"; \
  } while (0)

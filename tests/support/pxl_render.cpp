/*
 * Runs the external interpreter script on a job and turns its output into page file names, then
 * reads such a page back as pixels. PxlRender takes the page count from the script's standard
 * output and builds the names from it, without checking that the files exist.
 */
#include "pxl_render.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "run_program.h"

namespace orq_test {

std::string PxlRenderTool() {
  const char* tool = std::getenv("ORQ_PXL_RENDER");
  return tool && *tool ? tool : "";
}

RenderResult PxlRender(const std::string& job, const std::string& out_dir, int dpi,
                       const std::string& device) {
  RenderResult r;
  std::string tool = PxlRenderTool();
  // Without the tool the result keeps exit code -1 and no pages.
  if (tool.empty()) return r;
  ProgramResult p = RunProgram(tool, {job, out_dir, std::to_string(dpi), device});
  r.exit_code = p.exit_code;
  r.messages = p.err;
  std::istringstream first(p.out);
  // Output that does not start with a number leaves pages at 0, so no file names are made.
  first >> r.pages;
  r.messages += p.out;
  std::string ext = "png";
  if (device.rfind("ppm", 0) == 0) ext = "ppm";
  if (device.rfind("pgm", 0) == 0) ext = "pgm";
  for (int i = 1; i <= r.pages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%03d.", i);
    r.page_files.push_back(out_dir + name + ext);
  }
  return r;
}

RgbPage ReadPpm(const std::string& path) {
  RgbPage page;
  std::ifstream in(path, std::ios::binary);
  // Header words, past the comment lines the interpreter writes.
  auto word = [&in](auto* out) {
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
    return static_cast<bool>(in >> *out);
  };
  std::string magic;
  int maxval = 0;
  if (!word(&magic) || !word(&page.width) || !word(&page.height) || !word(&maxval) || magic != "P6" || maxval != 255 ||
      page.width <= 0 || page.height <= 0 || page.width > 1 << 15 || page.height > 1 << 15)
    return {};
  // Exactly one whitespace byte ends the header; skipping more could swallow pixel bytes that look
  // like whitespace.
  in.get();
  page.rgb.resize(size_t(page.width) * page.height * 3);
  if (!in.read(reinterpret_cast<char*>(page.rgb.data()), std::streamsize(page.rgb.size())))
    return {};
  return page;
}

}  // namespace orq_test

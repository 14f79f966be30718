// pxldump --images DIR: every image and raster pattern of the stream as a
// PNM file in DIR, one line per raster on standard output.

#include "images_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "pxldump/images.h"

int RunImagesCommand(const pxldump::Stream& stream, const std::vector<uint8_t>& bytes, const char* dir) {
  const std::vector<pxldump::Raster> rasters = pxldump::ExtractRasters(stream, bytes.data(), bytes.size());
  std::string error;
  if (pxldump::WriteRasters(rasters, dir, &error) < 0) {
    std::fprintf(stderr, "pxldump: %s\n", error.c_str());
    return 2;
  }
  bool faults = false;
  int images = 0, patterns = 0;
  for (const pxldump::Raster& r : rasters) {
    // A raster with a fault was not written: its line names no file.
    std::string ext = "skipped";
    if (r.fault.empty()) (void)pxldump::ToPnm(r, &ext);
    const int n = r.pattern ? ++patterns : ++images;
    std::printf("%s-%03d%s%s  %ux%u -> %ux%u  space %u mapping %u depth %u  blocks %zu%s%s\n",
                r.pattern ? "pattern" : "image", n, r.fault.empty() ? "." : " ", ext.c_str(), r.width, r.height,
                r.destWidth, r.destHeight, r.colorSpace, r.mapping, r.depth, r.compressModes.size(),
                r.fault.empty() ? "" : "  FAULT: ", r.fault.c_str());
    if (!r.fault.empty()) faults = true;
  }
  return faults ? 1 : 0;
}

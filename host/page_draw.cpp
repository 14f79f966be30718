// Page images through the driver's blits, as an application's image
// drawing reaches them from the graphics engine.

#include "page_draw.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "page_canvas.h"
#include "page_image.h"
#include "platform/kernel.h"

namespace orqprint {

namespace {

bool Number(const std::string& word, LONG* v) {
  if (word.empty() || word.size() > 10) return false;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(word.c_str(), &end, 10);
  if (errno || *end || n < -1000000 || n > 1000000) return false;
  *v = static_cast<LONG>(n);
  return true;
}

}  // namespace

bool CheckImageCommand(const ScriptCommand& c, std::string* why) {
  const size_t n = c.args.size();
  if (n != 1 && n != 2 && n != 3 && n != 5) {
    *why = "image takes a file and then `fit`, X Y, or X Y W H";
    return false;
  }
  if (c.args[0].empty()) {
    *why = "the image's file name is empty";
    return false;
  }
  if (n == 2) {
    if (c.args[1] != "fit") {
      *why = "image: expected `fit` after the file, got '" + c.args[1] + "'";
      return false;
    }
    return true;
  }
  LONG v;
  for (size_t i = 1; i < n; ++i) {
    if (!Number(c.args[i], &v)) {
      *why = "image: '" + c.args[i] + "' is not a whole number of pixels";
      return false;
    }
    if (i >= 3 && v <= 0) {
      *why = "image: the width and height must be above 0";
      return false;
    }
  }
  return true;
}

namespace {

std::string Resolve(const std::string& file, const std::string& script) {
  const std::filesystem::path p(file);
  if (p.is_absolute() || script.empty()) return file;
  return (std::filesystem::path(script).parent_path() / p).string();
}

// The engine's bitmap of a page image, with the translation of its colours
// to the device's (none for direct pixels, which are already red first).
class EngineImage {
 public:
  explicit EngineImage(const PageImage& image) {
    // The engine draws from the image's own rows (they outlive the bitmap).
    bitmap_ = EngCreateBitmap(SIZEL{image.width, image.height}, image.rowBytes, image.format, BMF_TOPDOWN,
                              const_cast<BYTE*>(image.rows.data()));
    so_ = bitmap_ ? EngLockSurface(static_cast<HSURF>(bitmap_)) : nullptr;
    if (!image.palette.empty())
      xlate_ = OrqEngCreateXlateTable(image.palette.data(), static_cast<ULONG>(image.palette.size()));
  }
  ~EngineImage() {
    if (xlate_) OrqEngDeleteXlate(xlate_);
    if (so_) EngUnlockSurface(so_);
    if (bitmap_) EngDeleteSurface(static_cast<HSURF>(bitmap_));
  }
  EngineImage(const EngineImage&) = delete;
  EngineImage& operator=(const EngineImage&) = delete;
  SURFOBJ* so() const { return so_; }
  XLATEOBJ* xlate() const { return xlate_; }
  bool ok(bool indexed) const { return so_ && (!indexed || xlate_); }

 private:
  HBITMAP bitmap_ = 0;
  SURFOBJ* so_ = nullptr;
  XLATEOBJ* xlate_ = nullptr;
};

bool DrawImage(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  PageImage image;
  if (!LoadPageImage(Resolve(c.args[0], c.source), &image, why)) return false;
  EngineImage engine(image);
  if (!engine.ok(!image.palette.empty())) {
    *why = "the image cannot be made into an engine bitmap";
    return false;
  }
  RECTL src{0, 0, image.width, image.height};
  LONG x = 0, y = 0, w = image.width, h = image.height;
  bool stretch = false;
  if (!canvas.surface) {
    *why = "there is no page to draw on";
    return false;
  }
  const SIZEL area = canvas.surface->sizlBitmap;
  if (c.args.size() == 2) {  // fit
    stretch = true;
    if (1ll * image.width * area.cy > 1ll * image.height * area.cx) {
      w = area.cx;
      h = static_cast<LONG>(1ll * image.height * area.cx / image.width);
    } else {
      h = area.cy;
      w = static_cast<LONG>(1ll * image.width * area.cy / image.height);
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    x = (area.cx - w) / 2;
    y = (area.cy - h) / 2;
  } else if (c.args.size() >= 3) {
    Number(c.args[1], &x);
    Number(c.args[2], &y);
    if (c.args.size() == 5) {
      Number(c.args[3], &w);
      Number(c.args[4], &h);
      stretch = w != image.width || h != image.height;
    }
  }
  x -= canvas.band.x;
  y -= canvas.band.y;
  RECTL dest{x, y, x + w, y + h};
  BOOL drawn;
  if (stretch) {
    auto fn = reinterpret_cast<PFN_DrvStretchBlt>(OrqEngDriverFunction(canvas.hdev, INDEX_DrvStretchBlt));
    drawn = fn ? fn(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), nullptr, nullptr, &dest, &src,
                    nullptr, COLORONCOLOR)
               : EngStretchBlt(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), nullptr, nullptr, &dest,
                               &src, nullptr, COLORONCOLOR);
  } else {
    POINTL from{0, 0};
    auto fn = reinterpret_cast<PFN_DrvBitBlt>(OrqEngDriverFunction(canvas.hdev, INDEX_DrvBitBlt));
    drawn = fn ? fn(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), &dest, &from, nullptr, nullptr,
                    nullptr, ROP4_SRCCOPY)
               : EngBitBlt(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), &dest, &from, nullptr,
                           nullptr, nullptr, ROP4_SRCCOPY);
  }
  if (!drawn) {
    *why = "the driver did not draw the image";
    return false;
  }
  return true;
}

}  // namespace

std::string ImagePageScript(const std::string& path) {
  std::string quoted;
  for (char ch : path) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  return "page\nimage \"" + quoted + "\" fit\n";
}

std::span<const ScriptCommandSpec> ImageCommands() {
  static constexpr ScriptCommandSpec kCommands[] = {
      {"image", "image FILE [fit | X Y [W H]]", CheckImageCommand, DrawImage},
  };
  return kCommands;
}

}  // namespace orqprint

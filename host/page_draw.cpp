// Page images through the driver's blits, as an application's image
// drawing reaches them from the graphics engine.

#include "page_draw.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "page_canvas.h"
#include "page_image.h"
#include "platform/kernel.h"

namespace orqprint {

namespace {

bool Number(const std::string& word, LONG* v) {
  if (word.empty() || word.size() > 10) return false;
  const char* first = word.data();
  const char* last = first + word.size();
  if (*first == '+') ++first;
  if (first == last || *first == '+') return false;
  long n = 0;
  const auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc() || end != last || n < -1000000 || n > 1000000) return false;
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

// The engine's bitmap of a band of a page image, with the translation of
// its colours to the device's (none for direct pixels, which are already
// red first).
class EngineImage {
 public:
  EngineImage(const PageImageSource& image, LONG rows, const BYTE* bits) {
    // The engine draws from the source's own rows (they outlive the bitmap).
    bitmap_ = EngCreateBitmap(SIZEL{image.width(), rows}, image.rowBytes(), image.format(), BMF_TOPDOWN,
                              const_cast<BYTE*>(bits));
    so_ = bitmap_ ? EngLockSurface(static_cast<HSURF>(bitmap_)) : nullptr;
    if (!image.palette().empty())
      xlate_ = OrqEngCreateXlateTable(image.palette().data(), static_cast<ULONG>(image.palette().size()));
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

// An image goes to the driver in bands of about this many bytes of rows,
// so that a large picture is never held whole.
constexpr size_t kImageBandBytes = size_t{4} << 20;

// One band of rows (source rows `src`, all of the band's bitmap) into
// `dest` on the page.
bool DrawBand(PageCanvas& canvas, const EngineImage& engine, const RECTL& src, const RECTL& dest, bool stretch) {
  RECTL to = dest;
  RECTL from = src;
  if (stretch) {
    auto fn = reinterpret_cast<PFN_DrvStretchBlt>(OrqEngDriverFunction(canvas.hdev, INDEX_DrvStretchBlt));
    return fn ? fn(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), nullptr, nullptr, &to, &from,
                   nullptr, COLORONCOLOR)
              : EngStretchBlt(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), nullptr, nullptr, &to,
                              &from, nullptr, COLORONCOLOR);
  }
  POINTL origin{0, 0};
  auto fn = reinterpret_cast<PFN_DrvBitBlt>(OrqEngDriverFunction(canvas.hdev, INDEX_DrvBitBlt));
  return fn ? fn(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), &to, &origin, nullptr, nullptr, nullptr,
                 ROP4_SRCCOPY)
            : EngBitBlt(canvas.surface, engine.so(), nullptr, nullptr, engine.xlate(), &to, &origin, nullptr, nullptr,
                        nullptr, ROP4_SRCCOPY);
}

bool DrawImage(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  PageImageSource image;
  if (!image.Open(Resolve(c.args[0], c.source), why)) return false;
  if (!canvas.surface) {
    *why = "there is no page to draw on";
    return false;
  }
  const LONG iw = image.width(), ih = image.height();
  LONG x = 0, y = 0, w = iw, h = ih;
  bool stretch = false;
  const SIZEL area = canvas.surface->sizlBitmap;
  if (c.args.size() == 2) {  // fit
    stretch = true;
    if (1ll * iw * area.cy > 1ll * ih * area.cx) {
      w = area.cx;
      h = static_cast<LONG>(1ll * ih * area.cx / iw);
    } else {
      h = area.cy;
      w = static_cast<LONG>(1ll * iw * area.cy / ih);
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
      stretch = w != iw || h != ih;
    }
  }
  // On a banded surface every band's calls are moved by its origin.
  x -= canvas.band.x;
  y -= canvas.band.y;
  const LONG bandRows =
      static_cast<LONG>(std::clamp<size_t>(kImageBandBytes / static_cast<size_t>(image.rowBytes()), 1, ih));
  for (LONG first = 0; first < ih; first += bandRows) {
    const LONG rows = std::min(bandRows, ih - first);
    // The band's share of the destination: edges at the same rounding for
    // every band, so that bands meet without gaps.
    const LONG top = y + static_cast<LONG>(1ll * first * h / ih);
    const LONG bottom = y + static_cast<LONG>(1ll * (first + rows) * h / ih);
    if (bottom <= top) continue;  // shrunk to no row of its own
    const BYTE* bits = image.Band(first, rows, why);
    if (!bits) return false;
    EngineImage engine(image, rows, bits);
    if (!engine.ok(!image.palette().empty())) {
      *why = "the image cannot be made into an engine bitmap";
      return false;
    }
    const RECTL src{0, 0, iw, rows};
    const RECTL dest{x, top, x + w, bottom};
    // A band whose rows are not as many as its destination's is stretched.
    const bool bandStretch = stretch || bottom - top != rows;
    if (!DrawBand(canvas, engine, src, dest, bandStretch)) {
      *why = "the driver did not draw the image";
      return false;
    }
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

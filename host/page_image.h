// Page images: PNM files (PBM, PGM, PPM, plain and raw) through the host's
// own reader, PNG files through libpng; both become pixels in the form the
// graphics engine's bitmaps take.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace orqprint {

// Limits of the readers (an image is outside input): each side fits the
// image operators, and the whole image a page of a large format at a high
// resolution.
inline constexpr LONG kMaxImageSide = 0xFFFF;
inline constexpr unsigned long long kMaxImagePixels = 256ull << 20;
inline constexpr size_t kMaxImageFileBytes = size_t{1} << 30;

struct PageImage {
  LONG width = 0;
  LONG height = 0;
  ULONG format = 0;  // BMF_1BPP (PBM), BMF_8BPP (gray, with a gray palette), BMF_24BPP (red, green, blue)
  LONG rowBytes = 0;
  std::vector<BYTE> rows;      // top row first
  std::vector<ULONG> palette;  // 0x00BBGGRR colours of the indexed formats
};

// Reads a PNM or PNG file (chosen by its first bytes); false with the
// reason.  Samples above 8 bits are scaled to 8; PNG transparency is laid
// on white.
bool LoadPageImage(const std::string& path, PageImage* image, std::string* error);
bool ReadPnm(const std::string& bytes, PageImage* image, std::string* error);
bool ReadPng(const std::string& path, PageImage* image, std::string* error);

// A page image read a band of rows at a time: raw PNM files straight from
// the file as the rows are drawn; plain PNM and PNG files decoded whole
// once the file is known to hold the pixels it declares.  Only regular
// files are read.
class PageImageSource {
 public:
  PageImageSource() = default;
  ~PageImageSource();
  PageImageSource(const PageImageSource&) = delete;
  PageImageSource& operator=(const PageImageSource&) = delete;

  // Reads the header (and the pixels of the whole-decoded kinds); false
  // with "PATH: reason".
  bool Open(const std::string& path, std::string* error);

  // `count` rows from row `first` on, top first, rowBytes() apart; valid
  // until the next call.  Bands are asked for in order.  Null with the
  // reason.
  const BYTE* Band(LONG first, LONG count, std::string* error);

  LONG width() const { return width_; }
  LONG height() const { return height_; }
  ULONG format() const { return format_; }
  LONG rowBytes() const { return rowBytes_; }
  const std::vector<ULONG>& palette() const { return palette_; }

 private:
  std::string path_;
  int fd_ = -1;
  LONG width_ = 0, height_ = 0, rowBytes_ = 0;
  ULONG format_ = 0;
  std::vector<ULONG> palette_;
  PageImage whole_;              // plain PNM and PNG: every row
  bool streamed_ = false;        // raw PNM: rows come from the file
  unsigned long long dataOffset_ = 0;
  unsigned long maxval_ = 255;
  size_t fileRowBytes_ = 0;      // bytes of one row in the file
  std::vector<BYTE> fileBand_;   // a band as the file holds it (16-bit or rescaled samples)
  std::unique_ptr<BYTE[]> band_; // the band handed out, not zero-filled
  size_t bandBytes_ = 0;
  std::vector<BYTE> levels_;     // sample value -> 0..255
};

// Whether a file name names a page image (by its extension: .pbm .pgm
// .ppm .pnm .png, any case).
bool IsPageImageName(const std::string& path);

}  // namespace orqprint

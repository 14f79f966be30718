// Page images: PNM files (PBM, PGM, PPM, plain and raw) through the host's
// own reader, PNG files through libpng; both become pixels in the form the
// graphics engine's bitmaps take.
#pragma once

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

// Whether a file name names a page image (by its extension: .pbm .pgm
// .ppm .pnm .png, any case).
bool IsPageImageName(const std::string& path);

}  // namespace orqprint

// Raster data of a decoded PCL XL stream: every image (BeginImage ..
// EndImage) and every raster pattern (BeginRastPattern .. EndRastPattern)
// rebuilt as rows of pixels from its data blocks, in any of the published
// codings (none, RLE, DeltaRow), and written out as PNM files.
//
// The codings are decoded as published: an RLE row is PackBits producing
// the row's padded length; a DeltaRow row is a 16-bit length (low byte
// first) and commands that replace bytes of the seed row, which is zero at
// BeginImage and keeps the last row of the image; uncoded rows are padded
// to PadBytesMultiple (4 unless given).  A block that does not decode to
// exactly its rows is a fault of that image; the other images still come
// out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pxldump/decoder.h"

namespace pxldump {

// Limits of the rebuilt rasters: an image larger than this is refused (the
// format allows 65535 x 65535 at 24 bits, far more than any page).
inline constexpr size_t kMaxRasterBytes = size_t{256} << 20;

struct Raster {
  bool pattern = false;                    // raster pattern, else image
  size_t offset = 0;                       // of its Begin operator
  uint32_t width = 0, height = 0;          // SourceWidth, SourceHeight
  uint32_t destWidth = 0, destHeight = 0;  // DestinationSize
  int patternId = -1;                      // PatternDefineID of a pattern
  uint8_t colorSpace = 0;                  // 1 gray, 2 RGB (the last SetColorSpace)
  uint8_t mapping = 0;                     // 0 direct, 1 indexed
  uint8_t depth = 0;                       // bits per component: 1, 4 or 8
  std::vector<uint8_t> palette;            // PaletteData in force (indexed rasters)
  std::vector<uint8_t> compressModes;      // CompressMode of each block, in order
  // Rows top first, each rowBytes() long without padding.
  std::vector<uint8_t> pixels;
  uint32_t rowsRead = 0;  // rows the blocks delivered
  std::string fault;      // empty when every block decoded cleanly

  uint32_t Components() const { return mapping == 0 && colorSpace == 2 ? 3 : 1; }
  size_t RowBytes() const { return (size_t{width} * depth * Components() + 7) / 8; }
  const uint8_t* Row(uint32_t y) const { return pixels.data() + y * RowBytes(); }
  // Sample x of row y (an index for indexed rasters, a level otherwise) of
  // component c.
  uint32_t Sample(uint32_t x, uint32_t y, uint32_t c = 0) const;
};

// Every raster of a decoded stream, in stream order.  `bytes` are the
// stream's bytes (the data blocks are read from them).
std::vector<Raster> ExtractRasters(const Stream& stream, const uint8_t* bytes, size_t size);

// One row of each coding into `out` (rowLength bytes, the padded row).
// Answer the bytes consumed, or 0 on a fault (run past the row or the
// data).  DeltaRow applies its commands to `out`, which holds the seed.
size_t DecodeRleRow(const uint8_t* data, size_t size, uint8_t* out, size_t rowLength);
size_t DecodeDeltaRow(const uint8_t* data, size_t size, uint8_t* out, size_t rowLength);

// The PNM form of a raster: PBM for one-bit indexed rasters whose palette
// is gray white-then-black (what host halftoning writes) or that have no
// palette; otherwise the samples through the palette, PGM in the gray
// space and PPM in RGB; direct rasters as PGM or PPM of their levels (one-
// and four-bit levels scaled to 0..255).  Answers the file's extension in
// `ext` ("pbm", "pgm", "ppm").
std::vector<uint8_t> ToPnm(const Raster& raster, std::string* ext);

// Writes every raster of the stream into `dir` as image-NNN.ext and
// pattern-NNN.ext (numbered from 1 in stream order, per kind); a raster
// with a fault is skipped (its number stays taken).  Every file is created
// new, never through a link.  Answers the number written, -1 when a file
// cannot be created or written (`error` says which).
int WriteRasters(const std::vector<Raster>& rasters, const std::string& dir, std::string* error);

}  // namespace pxldump

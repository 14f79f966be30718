// Rebuilding images and raster patterns from their data blocks.

#include "pxldump/images.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "render/pxl_wire.h"

namespace pxldump {

namespace {

// Colour space and palette are graphics state: PushGS saves them and PopGS
// brings them back.
struct ColourState {
  uint8_t space = 0;
  // Flat bytes: an entry is three bytes in eRGB and one otherwise, which is how ToPnm indexes it.
  std::vector<uint8_t> palette;
};

// The fallback covers an absent attribute; the element index picks one part of a pair such as
// DestinationSize.
int64_t IntAttr(const Operator& op, uint16_t id, int64_t fallback, size_t element = 0) {
  const Attribute* a = op.Find(id);
  return a ? a->value.Int(element) : fallback;
}

std::string N(unsigned long long v) {
  return std::to_string(v);
}

// The raster being gathered between its Begin and End operators. There is at most one, and reads
// are ignored while none is active.
struct Open {
  bool active = false;
  Raster raster;
  std::vector<uint8_t> seed;  // DeltaRow seed, the padded row
};

// Decodes one block into the raster's rows.  Answers an empty string or
// the fault.
std::string ReadBlock(Open& open, const Operator& op, const uint8_t* bytes) {
  Raster& r = open.raster;
  // A missing StartLine or BlockHeight becomes -1, which the checks below reject.
  const int64_t start = IntAttr(op, pxl::attr::StartLine, -1);
  const int64_t rows = IntAttr(op, pxl::attr::BlockHeight, -1);
  const int64_t mode = IntAttr(op, pxl::attr::CompressMode, 0);
  const int64_t padMultiple = IntAttr(op, pxl::attr::PadBytesMultiple, 4);
  // Blocks must follow one another without gaps or overlap.
  if (start != r.rowsRead) return "block starts at line " + N(start) + ", expected " + N(r.rowsRead);
  if (rows < 0 || r.rowsRead + rows > r.height)
    return "block of " + N(rows) + " rows runs past the raster's " + N(r.height) + " rows";
  if (padMultiple < 1 || padMultiple > 255) return "PadBytesMultiple out of range";
  r.compressModes.push_back(static_cast<uint8_t>(mode));

  const size_t rowBytes = r.RowBytes();
  // Rounds up to the padding multiple: 5 bytes with a multiple of 4 give (5 + 3) / 4 * 4 = 8. The
  // range check above keeps the divisor from being zero.
  const size_t padded = (rowBytes + padMultiple - 1) / padMultiple * padMultiple;
  // The seed starts as zeros and carries over to later blocks while the padded length stays the
  // same.
  if (open.seed.size() != padded) open.seed.assign(padded, 0);

  // The block's data, possibly in several pieces: gather it.
  std::vector<uint8_t> data;
  // The offsets index the whole stream; ExtractRasters has checked them against its size before
  // calling.
  for (const Data& d : op.data) data.insert(data.end(), bytes + d.offset, bytes + d.offset + d.length);

  size_t pos = 0;
  std::vector<uint8_t> row(padded);
  for (int64_t i = 0; i < rows; ++i) {
    size_t used = 0;
    switch (mode) {
      case pxl::eNoCompression:
        // pos never passes data.size(), so the subtraction cannot wrap.
        if (data.size() - pos < padded) return "uncoded row " + N(r.rowsRead) + " runs past the block";
        std::memcpy(row.data(), data.data() + pos, padded);
        used = padded;
        break;
      case pxl::eRLECompression:
        // Zero can mean failure because a row that decodes uses at least one byte.
        used = DecodeRleRow(data.data() + pos, data.size() - pos, row.data(), padded);
        if (!used) return "RLE row " + N(r.rowsRead) + " does not decode to " + N(padded) + " bytes";
        break;
      case pxl::eDeltaRowCompression:
        // A delta row names just the bytes that change, so decoding starts from a copy of the
        // seed. The seed is replaced after success.
        row = open.seed;
        used = DecodeDeltaRow(data.data() + pos, data.size() - pos, row.data(), padded);
        if (!used) return "DeltaRow row " + N(r.rowsRead) + " does not decode within " + N(padded) + " bytes";
        open.seed = row;
        break;
      default:
        return "CompressMode " + N(mode) + " is not decoded";
    }
    pos += used;
    // The rows grow as they decode: a header alone takes no memory.
    r.pixels.insert(r.pixels.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(rowBytes));
    // Counted row by row, so a fault in mid-block leaves a count that agrees with the pixels
    // stored.
    ++r.rowsRead;
  }
  // The rows must use up the block exactly.
  if (pos != data.size()) return N(data.size() - pos) + " bytes left over after the block's rows";
  return {};
}

// Starts a raster with a zero row count and an empty seed, and copies the colour state as it is
// now; later colour operators do not touch it. A raster that gets a fault here stays open, so that
// it still appears in the result.
void Begin(Open& open, const Operator& op, const ColourState& colour, bool pattern) {
  open = Open{};
  open.active = true;
  Raster& r = open.raster;
  r.pattern = pattern;
  r.offset = op.offset;
  r.width = static_cast<uint32_t>(IntAttr(op, pxl::attr::SourceWidth, 0));
  r.height = static_cast<uint32_t>(IntAttr(op, pxl::attr::SourceHeight, 0));
  r.destWidth = static_cast<uint32_t>(IntAttr(op, pxl::attr::DestinationSize, 0, 0));
  r.destHeight = static_cast<uint32_t>(IntAttr(op, pxl::attr::DestinationSize, 0, 1));
  r.patternId = pattern ? static_cast<int>(IntAttr(op, pxl::attr::PatternDefineID, -1)) : -1;
  r.colorSpace = colour.space;
  r.mapping = static_cast<uint8_t>(IntAttr(op, pxl::attr::ColorMapping, 0));
  const int64_t depth = IntAttr(op, pxl::attr::ColorDepth, 2);
  // ColorDepth is a code, not a number of bits. Anything other than e1Bit and e4Bit becomes 8, so
  // Sample has a valid depth even for a raster the next check faults.
  r.depth = depth == pxl::e1Bit ? 1 : depth == pxl::e4Bit ? 4 : 8;
  if (r.mapping == pxl::eIndexedPixel) r.palette = colour.palette;
  if (depth > pxl::e8Bit) r.fault = "unknown ColorDepth";
  if (r.colorSpace != pxl::eGray && r.colorSpace != pxl::eRGB) r.fault = "no colour space set";
  if (r.fault.empty() && (r.width == 0 || r.height == 0)) r.fault = "the raster is empty";
  // Checked before any row is decoded, so an oversized raster takes no pixel memory.
  if (r.fault.empty() && r.RowBytes() * r.height > kMaxRasterBytes) r.fault = "raster too large";
}

}  // namespace

uint32_t Raster::Sample(uint32_t x, uint32_t y, uint32_t c) const {
  // Samples are packed without gaps, high bits first. With one component at depth 4, x = 3 starts
  // at bit 12: byte 1, low half. At depth 1, x = 10 is bit 2 of byte 1, counted from the top. The
  // row must already be decoded.
  const size_t bit = (size_t{x} * Components() + c) * depth;
  const uint8_t byte = Row(y)[bit / 8];
  switch (depth) {
    case 1:
      return (byte >> (7 - bit % 8)) & 1;
    case 4:
      return bit % 8 ? byte & 0x0F : byte >> 4;
    default:
      return byte;
  }
}

// Decodes one PackBits row and returns the bytes used, or 0 on failure. 02 41 42 43 FE 00 with a
// row length of 6 gives three literal bytes and three zeros, and returns 6. A run may not cross
// the end of the row.
size_t DecodeRleRow(const uint8_t* data, size_t size, uint8_t* out, size_t rowLength) {
  size_t pos = 0, got = 0;
  while (got < rowLength) {
    if (pos >= size) return 0;
    const uint8_t control = data[pos++];
    if (control < 128) {
      const size_t n = size_t{control} + 1;
      // Compares with what is left instead of adding to pos, before anything is copied.
      if (n > size - pos || n > rowLength - got) return 0;
      std::memcpy(out + got, data + pos, n);
      pos += n;
      got += n;
    } else if (control > 128) {
      // 255 repeats the next byte twice, 129 repeats it 128 times.
      const size_t n = 257 - size_t{control};
      if (pos >= size || n > rowLength - got) return 0;
      std::memset(out + got, data[pos++], n);
      got += n;
    }
    // 128 is the no-op of PackBits.
  }
  return pos;
}

// Applies one row's changes to out, which must hold the seed row on entry. 03 00 22 AA BB has
// length 3; command 0x22 skips 2 bytes and replaces 2, so columns 2 and 3 change and the result is
// 5. A length of 0 repeats the seed row and returns 2.
size_t DecodeDeltaRow(const uint8_t* data, size_t size, uint8_t* out, size_t rowLength) {
  if (size < 2) return 0;
  const size_t length = data[0] | size_t{data[1]} << 8;
  if (length > size - 2) return 0;
  const uint8_t* p = data + 2;
  const uint8_t* end = p + length;
  size_t col = 0;
  while (p < end) {
    const uint8_t command = *p++;
    const size_t count = (command >> 5) + 1;
    size_t offset = command & 0x1F;
    // An offset of 31 continues in the next bytes until one is below 255: 31, 255, 4 makes 290.
    // Exactly 31 needs a following 0.
    if (offset == 31) {
      uint8_t more;
      do {
        if (p >= end) return 0;
        more = *p++;
        offset += more;
      } while (more == 255);
    }
    col += offset;
    // col is tested first so that rowLength - col cannot wrap.
    if (col > rowLength || count > rowLength - col || count > static_cast<size_t>(end - p)) return 0;
    std::memcpy(out + col, p, count);
    p += count;
    col += count;
  }
  return length + 2;
}

// Walks the operators once, tracking the colour state and the open raster. A faulty raster stays
// in the list with its reason and does not stop the walk.
std::vector<Raster> ExtractRasters(const Stream& stream, const uint8_t* bytes, size_t size) {
  std::vector<Raster> rasters;
  std::vector<ColourState> saved;
  ColourState colour;
  Open open;
  auto close = [&](const char* why) {
    if (!open.active) return;
    // The first fault wins; the row count is checked only when there is none.
    if (why && open.raster.fault.empty()) open.raster.fault = why;
    if (open.raster.fault.empty() && open.raster.rowsRead != open.raster.height)
      open.raster.fault = N(open.raster.rowsRead) + " of " + N(open.raster.height) + " rows delivered";
    rasters.push_back(std::move(open.raster));
    open = Open{};
  };

  for (const Operator& op : stream.operators) {
    for (const Data& d : op.data)
      if (d.offset > size || d.length > size - d.offset) return rasters;  // not from these bytes
    switch (op.code) {
      case pxl::op::PushGS:
        saved.push_back(colour);
        break;
      case pxl::op::PopGS:
        // A PopGS without a matching PushGS leaves the colours as they are.
        if (!saved.empty()) {
          colour = std::move(saved.back());
          saved.pop_back();
        }
        break;
      case pxl::op::SetColorSpace: {
        colour.space = static_cast<uint8_t>(IntAttr(op, pxl::attr::ColorSpace, colour.space));
        // The old palette goes even when the operator brings no new one.
        colour.palette.clear();
        if (const Attribute* pal = op.Find(pxl::attr::PaletteData))
          for (int64_t v : pal->value.ints) colour.palette.push_back(static_cast<uint8_t>(v));
        break;
      }
      case pxl::op::BeginImage:
      case pxl::op::BeginRastPattern:
        // A raster still open at this point is reported before its place is taken.
        close("not ended");
        Begin(open, op, colour, op.code == pxl::op::BeginRastPattern);
        break;
      case pxl::op::ReadImage:
      case pxl::op::ReadRastPattern:
        // A raster with a fault ignores its further blocks, and image data never enters a pattern
        // or the reverse.
        if (open.active && open.raster.fault.empty() && open.raster.pattern == (op.code == pxl::op::ReadRastPattern))
          open.raster.fault = ReadBlock(open, op, bytes);
        break;
      case pxl::op::EndImage:
      case pxl::op::EndRastPattern:
        close(nullptr);
        break;
      default:
        break;
    }
  }
  // Picks up a raster that is still open when the operators run out.
  close("not ended");
  return rasters;
}

// Converts to the simplest fitting PNM format and sets ext to match. A faulty raster is converted
// only if its rows are complete.
std::vector<uint8_t> ToPnm(const Raster& r, std::string* ext) {
  // Rows a faulty raster never got are not there to convert.
  if (!r.fault.empty() && (r.RowBytes() == 0 || r.pixels.size() < r.RowBytes() * r.height)) {
    ext->clear();
    return {};
  }
  const bool indexed = r.mapping == pxl::eIndexedPixel;
  const size_t entryBytes = r.colorSpace == pxl::eRGB ? 3 : 1;
  const bool whiteBlack =
      r.palette.size() == 2 && r.colorSpace == pxl::eGray && r.palette[0] == 255 && r.palette[1] == 0;
  std::vector<uint8_t> out;
  auto header = [&](const char* magic, bool maxval) {
    std::string h = std::string(magic) + "\n" + std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
    if (maxval) h += "255\n";
    out.assign(h.begin(), h.end());
  };

  // A set bit is black in PBM, as with a palette of white then black, so the packed rows can be
  // copied unchanged.
  if (indexed && r.depth == 1 && (r.palette.empty() || whiteBlack)) {
    *ext = "pbm";
    header("P4", false);
    for (uint32_t y = 0; y < r.height; ++y) out.insert(out.end(), r.Row(y), r.Row(y) + r.RowBytes());
    return out;
  }
  // Indexed RGB without one whole palette entry is written as grey, since its indexes then serve
  // as levels.
  const bool rgb = r.colorSpace == pxl::eRGB && (!indexed || r.palette.size() >= entryBytes);
  *ext = rgb ? "ppm" : "pgm";
  header(rgb ? "P6" : "P5", true);
  // The highest sample value, 1, 15 or 255, used to stretch levels to 0..255: a 4-bit 5 becomes 5
  // * 255 / 15 = 85.
  const uint32_t maxLevel = (1u << r.depth) - 1;
  for (uint32_t y = 0; y < r.height; ++y) {
    for (uint32_t x = 0; x < r.width; ++x) {
      if (indexed) {
        const size_t at = size_t{r.Sample(x, y)} * entryBytes;
        for (size_t c = 0; c < (rgb ? 3u : 1u); ++c) {
          // An index past the palette, or no palette: the index as a level.
          const bool known = at + entryBytes <= r.palette.size();
          out.push_back(known ? r.palette[at + c] : static_cast<uint8_t>(r.Sample(x, y) * 255 / maxLevel));
        }
      } else {
        for (uint32_t c = 0; c < r.Components(); ++c)
          out.push_back(static_cast<uint8_t>(r.Sample(x, y, c) * 255 / maxLevel));
      }
    }
  }
  return out;
}

// Returns the number of files written, or -1 at the first failure; files written before that stay.
int WriteRasters(const std::vector<Raster>& rasters, const std::string& dir, std::string* error) {
  int images = 0, patterns = 0;
  int written = 0;
  for (const Raster& r : rasters) {
    // Images and patterns are numbered separately, as in image-001.ppm and pattern-001.pbm.
    const int number = r.pattern ? ++patterns : ++images;
    // A raster with a fault keeps its number but gets no file.
    if (!r.fault.empty()) continue;
    std::string ext;
    const std::vector<uint8_t> pnm = ToPnm(r, &ext);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03d.%s", r.pattern ? "pattern" : "image", number, ext.c_str());
    const std::string path = dir + "/" + name;
    // A new file of our own: never an existing one, nor through a link
    // planted in the folder.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    // A write may take part of the data, so the loop goes on from where it stopped; an interrupted
    // call is repeated.
    for (size_t at = 0; ok && at < pnm.size();) {
      const ssize_t put = ::write(fd, pnm.data() + at, pnm.size() - at);
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      if (ok) at += static_cast<size_t>(put);
    }
    // Saved now because close can change errno.
    int err = errno;
    // Some write errors surface only at close, so its result counts; an earlier write error is
    // kept in preference.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) {
      if (error) *error = path + ": " + std::strerror(err);
      return -1;
    }
    ++written;
  }
  return written;
}

}  // namespace pxldump

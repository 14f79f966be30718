// PNM and PNG readers of the host.

#include "page_image.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/engine.h"

namespace orqprint {

namespace {

// A cursor over the header and plain samples of a PNM file.
class PnmText {
 public:
  explicit PnmText(const std::string& b) : b_(b) {}

  // The next unsigned decimal number after blanks and # comments.
  bool Number(unsigned long* v) {
    Skip();
    if (pos_ >= b_.size() || !std::isdigit(static_cast<unsigned char>(b_[pos_]))) return false;
    unsigned long n = 0;
    while (pos_ < b_.size() && std::isdigit(static_cast<unsigned char>(b_[pos_]))) {
      n = n * 10 + static_cast<unsigned long>(b_[pos_++] - '0');
      if (n > 0xFFFFFFFFul) return false;
    }
    *v = n;
    return true;
  }
  // One plain PBM digit (they need no blank between them).
  bool Bit(unsigned* v) {
    Skip();
    if (pos_ >= b_.size() || (b_[pos_] != '0' && b_[pos_] != '1')) return false;
    *v = static_cast<unsigned>(b_[pos_++] - '0');
    return true;
  }
  // After the header's last number: exactly one white-space byte.
  bool EndOfHeader() {
    if (pos_ >= b_.size() || !std::isspace(static_cast<unsigned char>(b_[pos_]))) return false;
    ++pos_;
    return true;
  }
  size_t pos() const { return pos_; }

 private:
  void Skip() {
    while (pos_ < b_.size()) {
      if (b_[pos_] == '#') {
        while (pos_ < b_.size() && b_[pos_] != '\n' && b_[pos_] != '\r') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(b_[pos_]))) {
        ++pos_;
      } else {
        break;
      }
    }
  }
  const std::string& b_;
  size_t pos_ = 0;
};

bool SizeOk(unsigned long w, unsigned long h, std::string* error) {
  if (w == 0 || h == 0) {
    *error = "the image is empty";
    return false;
  }
  if (w > static_cast<unsigned long>(kMaxImageSide) || h > static_cast<unsigned long>(kMaxImageSide) ||
      1ull * w * h > kMaxImagePixels) {
    *error = "the image is too large (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    return false;
  }
  return true;
}

// Deflate shrinks data at most about 1032 to 1: a PNG file smaller than
// its rows (a filter byte and at least a byte a pixel) over that cannot
// hold its pixels, whatever its header declares.
constexpr unsigned long long kDeflateMaxRatio = 1032;

bool PngCanHold(unsigned long long fileBytes, unsigned long w, unsigned long h, std::string* error) {
  if (fileBytes * kDeflateMaxRatio < (1ull * w + 1) * h) {
    *error = "the PNG data is cut short (" + std::to_string(w) + " x " + std::to_string(h) + " in " +
             std::to_string(fileBytes) + " bytes)";
    return false;
  }
  return true;
}

void GrayPalette(std::vector<ULONG>* palette) {
  palette->resize(256);
  for (ULONG i = 0; i < 256; ++i) (*palette)[i] = i * 0x010101u;
}

void GrayPalette(PageImage* image) {
  image->palette.resize(256);
  for (ULONG i = 0; i < 256; ++i) image->palette[i] = i * 0x010101u;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool IsPageImageName(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Lower(path.substr(dot + 1));
  return ext == "pbm" || ext == "pgm" || ext == "ppm" || ext == "pnm" || ext == "png";
}

namespace {

// The header of a PNM file; `bytes` may be the file's start only.
struct PnmHeader {
  int kind = 0;  // 1..6
  unsigned long w = 0, h = 0, maxval = 1;
  size_t dataOffset = 0;  // raw kinds: where the pixels start
};

bool ParsePnmHeader(const std::string& bytes, PnmHeader* hd, std::string* error) {
  if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '6') {
    *error = "not a PNM image";
    return false;
  }
  hd->kind = bytes[1] - '0';
  const bool bitmap = hd->kind == 1 || hd->kind == 4;
  // The magic number is two bytes; the cursor starts after it.
  const std::string rest = bytes.substr(2);
  PnmText h(rest);
  if (!h.Number(&hd->w) || !h.Number(&hd->h) || (!bitmap && !h.Number(&hd->maxval))) {
    *error = "the PNM header is cut short or malformed";
    return false;
  }
  if (!SizeOk(hd->w, hd->h, error)) return false;
  if (!bitmap && (hd->maxval == 0 || hd->maxval > 65535)) {
    *error = "the PNM maximum value is out of range";
    return false;
  }
  if (hd->kind > 3 && !h.EndOfHeader()) {
    *error = "the PNM header is cut short or malformed";
    return false;
  }
  hd->dataOffset = 2 + h.pos();
  return true;
}

// The image's size and format from its header, rows zero-filled.
void ShapeImage(const PnmHeader& hd, PageImage* image) {
  const bool bitmap = hd.kind == 1 || hd.kind == 4;
  const int channels = hd.kind % 3 == 0 ? 3 : 1;
  image->width = static_cast<LONG>(hd.w);
  image->height = static_cast<LONG>(hd.h);
  image->palette.clear();
  if (bitmap) {
    image->format = BMF_1BPP;
    image->rowBytes = static_cast<LONG>((hd.w + 7) / 8);
    image->palette = {0xFFFFFF, 0x000000};  // a set bit is black
  } else if (channels == 1) {
    image->format = BMF_8BPP;
    image->rowBytes = static_cast<LONG>(hd.w);
    GrayPalette(image);
  } else {
    image->format = BMF_24BPP;
    image->rowBytes = static_cast<LONG>(3 * hd.w);
  }
  image->rows.assign(static_cast<size_t>(image->rowBytes) * hd.h, 0);
}

}  // namespace

bool ReadPnm(const std::string& bytes, PageImage* image, std::string* error) {
  PnmHeader hd;
  if (!ParsePnmHeader(bytes, &hd, error)) return false;
  const int kind = hd.kind;
  const bool plain = kind <= 3;
  const int channels = kind % 3 == 0 ? 3 : 1;  // P3, P6 colour
  const bool bitmap = kind == 1 || kind == 4;
  const unsigned long w = hd.w, ht = hd.h, maxval = hd.maxval;
  const std::string rest = bytes.substr(2);
  PnmText h(rest);
  if (plain) {  // the cursor must stand after the header's numbers
    unsigned long skip;
    h.Number(&skip);
    h.Number(&skip);
    if (!bitmap) h.Number(&skip);
  }
  ShapeImage(hd, image);

  const size_t samples = static_cast<size_t>(w) * ht * channels;
  auto scale = [maxval](unsigned long v) { return static_cast<BYTE>(v >= maxval ? 255 : v * 255 / maxval); };
  if (plain) {
    for (size_t i = 0; i < samples; ++i) {
      unsigned long v = 0;
      unsigned bit = 0;
      const bool got = bitmap ? h.Bit(&bit) : h.Number(&v);
      if (!got) {
        *error = "the PNM samples are cut short or malformed";
        return false;
      }
      const size_t x = i % (w * channels), y = i / (w * channels);
      if (bitmap) {
        if (bit) image->rows[y * image->rowBytes + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      } else {
        if (v > maxval) {
          *error = "a PNM sample is above the maximum value";
          return false;
        }
        image->rows[y * image->rowBytes + x] = scale(v);
      }
    }
    return true;
  }
  const size_t at = hd.dataOffset;
  const size_t sampleBytes = bitmap ? 0 : (maxval > 255 ? 2 : 1);
  const size_t need = bitmap ? static_cast<size_t>(image->rowBytes) * ht : samples * sampleBytes;
  if (bytes.size() < at || bytes.size() - at < need) {
    *error = "the PNM pixels are cut short";
    return false;
  }
  const auto* p = reinterpret_cast<const BYTE*>(bytes.data()) + at;
  if (bitmap) {
    std::memcpy(image->rows.data(), p, need);
    return true;
  }
  // Rows are unpadded: sample i is byte i.
  if (sampleBytes == 1 && maxval == 255) {
    std::memcpy(image->rows.data(), p, samples);
    return true;
  }
  std::vector<BYTE> levels(maxval + 1);
  for (unsigned long v = 0; v <= maxval; ++v) levels[v] = scale(v);
  for (size_t i = 0; i < samples; ++i) {
    const unsigned long v = sampleBytes == 2 ? (static_cast<unsigned long>(p[2 * i]) << 8 | p[2 * i + 1]) : p[i];
    if (v > maxval) {
      *error = "a PNM sample is above the maximum value";
      return false;
    }
    image->rows[i] = levels[v];
  }
  return true;
}

namespace {

// libpng reports errors by a long jump back into the frame that set it:
// the steps that can jump hold only trivially destructible locals, and
// whatever they fill is owned by the caller.
struct PngReader {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  char message[128] = {};
};

void PngError(png_structp png, png_const_charp text) {
  auto* r = static_cast<PngReader*>(png_get_error_ptr(png));
  std::snprintf(r->message, sizeof r->message, "%s", text ? text : "libpng error");
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

struct PngLayout {
  png_uint_32 width = 0, height = 0;
  int channels = 0;  // after the transforms: 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA
  size_t rowBytes = 0;
};

// Header and transforms: every sample becomes 8 bits of the file's own
// (sRGB) values, scaled from 16 bits, palettes and low depths expanded,
// transparency as an alpha channel; no gamma is applied.
bool PngHeader(PngReader* r, PngLayout* out) {
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_init_io(r->png, r->file);
  png_set_user_limits(r->png, kMaxImageSide, kMaxImageSide);
  png_read_info(r->png, r->info);
  png_set_expand(r->png);
  png_set_scale_16(r->png);
  png_set_interlace_handling(r->png);
  png_read_update_info(r->png, r->info);
  out->width = png_get_image_width(r->png, r->info);
  out->height = png_get_image_height(r->png, r->info);
  out->channels = png_get_channels(r->png, r->info);
  out->rowBytes = png_get_rowbytes(r->png, r->info);
  return png_get_bit_depth(r->png, r->info) == 8;
}

bool PngRows(PngReader* r, png_bytep* rows) {
  if (setjmp(png_jmpbuf(r->png))) return false;
  png_read_image(r->png, rows);
  return true;
}

// c over white by alpha a, in the samples' own values.
BYTE OverWhite(unsigned c, unsigned a) {
  return static_cast<BYTE>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// A PNG from an open file of `fileBytes` bytes (the file stays open).
bool ReadPngFrom(FILE* file, unsigned long long fileBytes, PageImage* image, std::string* error) {
  PngReader r;
  r.file = file;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
  r.info = r.png ? png_create_info_struct(r.png) : nullptr;
  auto done = [&r] {
    if (r.png) png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
  };
  PngLayout layout;
  if (!r.info || !PngHeader(&r, &layout) || layout.channels < 1 || layout.channels > 4 ||
      layout.rowBytes != size_t{layout.width} * static_cast<size_t>(layout.channels)) {
    *error = std::string("not a readable PNG image: ") + (r.message[0] ? r.message : "unsupported layout");
    done();
    return false;
  }
  // Nothing is allocated for the pixels before the file could hold them.
  if (!SizeOk(layout.width, layout.height, error) || !PngCanHold(fileBytes, layout.width, layout.height, error)) {
    done();
    return false;
  }
  std::vector<BYTE> decoded(layout.rowBytes * layout.height);
  std::vector<png_bytep> rows(layout.height);
  for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = decoded.data() + size_t{y} * layout.rowBytes;
  if (!PngRows(&r, rows.data())) {
    *error = std::string("the PNG image cannot be decoded: ") + r.message;
    done();
    return false;
  }
  done();

  // Gray stays gray, colour becomes RGB; transparent parts are laid on
  // white.
  const bool gray = layout.channels <= 2;
  const bool alpha = layout.channels == 2 || layout.channels == 4;
  const size_t out = gray ? 1 : 3;
  image->width = static_cast<LONG>(layout.width);
  image->height = static_cast<LONG>(layout.height);
  image->format = gray ? BMF_8BPP : BMF_24BPP;
  image->rowBytes = static_cast<LONG>(size_t{layout.width} * out);
  image->rows.resize(size_t{layout.width} * layout.height * out);
  image->palette.clear();
  if (gray) GrayPalette(image);
  const size_t pixels = size_t{layout.width} * layout.height;
  const size_t in = static_cast<size_t>(layout.channels);
  for (size_t i = 0; i < pixels; ++i) {
    const BYTE* src = decoded.data() + i * in;
    BYTE* dst = image->rows.data() + i * out;
    for (size_t c = 0; c < out; ++c) dst[c] = alpha ? OverWhite(src[c], src[in - 1]) : src[c];
  }
  return true;
}

}  // namespace

bool ReadPng(const std::string& path, PageImage* image, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  const unsigned long long size = ::fstat(fileno(file), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
  const bool ok = ReadPngFrom(file, size, image, error);
  std::fclose(file);
  return ok;
}

bool LoadPageImage(const std::string& path, PageImage* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be opened";
    return false;
  }
  char magic[8] = {};
  in.read(magic, sizeof magic);
  const bool png = in.gcount() == 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0;
  bool ok;
  std::string why;
  if (png) {
    ok = ReadPng(path, image, &why);
  } else {
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<unsigned long long>(size) > kMaxImageFileBytes) {
      *error = path + ": the file is too large";
      return false;
    }
    in.seekg(0);
    // Raw 8-bit and bitmap files are read straight into the rows; the rest
    // (plain text, 16-bit samples) whole, then converted.
    std::string head(static_cast<size_t>(std::min<std::streamoff>(size, 4096)), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    PnmHeader hd;
    if (ParsePnmHeader(head, &hd, &why) && hd.kind >= 4 && (hd.kind == 4 || hd.maxval == 255)) {
      // The file must hold the pixels before memory is taken for them.
      const unsigned long long declared = (hd.kind == 4 ? (hd.w + 7) / 8 : hd.w * (hd.kind == 6 ? 3ull : 1ull)) * hd.h;
      if (static_cast<unsigned long long>(size) < hd.dataOffset + declared) {
        *error = path + ": the PNM pixels are cut short";
        return false;
      }
      ShapeImage(hd, image);
      const size_t need = image->rows.size();
      in.clear();
      in.seekg(static_cast<std::streamoff>(hd.dataOffset));
      in.read(reinterpret_cast<char*>(image->rows.data()), static_cast<std::streamsize>(need));
      ok = static_cast<size_t>(in.gcount()) == need;
      if (!ok) why = "the PNM pixels are cut short";
    } else {
      why.clear();
      std::string bytes(static_cast<size_t>(size), '\0');
      in.clear();
      in.seekg(0);
      in.read(bytes.data(), size);
      ok = in.gcount() == size && ReadPnm(bytes, image, &why);
      if (!ok && why.empty()) why = "cannot be read";
    }
  }
  if (!ok) *error = path + ": " + why;
  return ok;
}

// ---- Page images a band at a time ----

namespace {

// The bytes of one row of a raw PNM file of the header's kind.
unsigned long long PnmFileRowBytes(const PnmHeader& hd) {
  if (hd.kind == 4) return (hd.w + 7) / 8;
  return 1ull * hd.w * (hd.kind == 6 ? 3 : 1) * (hd.maxval > 255 ? 2 : 1);
}

bool ReadAt(int fd, unsigned long long at, BYTE* out, size_t bytes) {
  while (bytes) {
    const ssize_t got = ::pread(fd, out, bytes, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    at += static_cast<unsigned long long>(got);
    bytes -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

PageImageSource::~PageImageSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool PageImageSource::Open(const std::string& path, std::string* error) {
  path_ = path;
  auto fail = [&](const std::string& why) {
    *error = path + ": " + why;
    return false;
  };
  // Not blocking on a FIFO's open: only a regular file is read.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return fail("is a directory");
  if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
  const unsigned long long size = static_cast<unsigned long long>(st.st_size);

  BYTE head[4096];
  const size_t headBytes = static_cast<size_t>(std::min<unsigned long long>(size, sizeof head));
  if (!ReadAt(fd_, 0, head, headBytes)) return fail("cannot be read");
  const bool png = headBytes >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
  std::string why;
  if (png) {
    const int copy = ::dup(fd_);
    FILE* file = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (!file) {
      if (copy >= 0) ::close(copy);
      return fail(std::strerror(errno));
    }
    const bool ok = ReadPngFrom(file, size, &whole_, &why);
    std::fclose(file);
    if (!ok) return fail(why);
  } else {
    PnmHeader hd;
    if (!ParsePnmHeader(std::string(reinterpret_cast<const char*>(head), headBytes), &hd, &why)) return fail(why);
    if (hd.kind <= 3) {
      // Plain samples take at least a byte each: the file must hold them
      // before they are read whole.
      const unsigned long long samples = 1ull * hd.w * hd.h * (hd.kind == 3 ? 3 : 1);
      if (size > kMaxImageFileBytes) return fail("the file is too large");
      if (size < samples) return fail("the PNM samples are cut short or malformed");
      std::string bytes(static_cast<size_t>(size), '\0');
      if (!ReadAt(fd_, 0, reinterpret_cast<BYTE*>(bytes.data()), bytes.size())) return fail("cannot be read");
      if (!ReadPnm(bytes, &whole_, &why)) return fail(why);
    } else {
      fileRowBytes_ = static_cast<size_t>(PnmFileRowBytes(hd));
      if (size < hd.dataOffset || size - hd.dataOffset < 1ull * fileRowBytes_ * hd.h)
        return fail("the PNM pixels are cut short");
      PageImage shape;
      width_ = static_cast<LONG>(hd.w);
      height_ = static_cast<LONG>(hd.h);
      format_ = hd.kind == 4 ? BMF_1BPP : hd.kind == 5 ? BMF_8BPP : BMF_24BPP;
      rowBytes_ = static_cast<LONG>(hd.kind == 4 ? (hd.w + 7) / 8 : hd.w * (hd.kind == 6 ? 3 : 1));
      if (hd.kind == 4)
        palette_ = {0xFFFFFF, 0x000000};  // a set bit is black
      else if (hd.kind == 5)
        GrayPalette(&palette_);
      dataOffset_ = hd.dataOffset;
      maxval_ = hd.maxval;
      if (hd.kind != 4 && maxval_ != 255) {
        levels_.resize(maxval_ + 1);
        for (unsigned long v = 0; v <= maxval_; ++v) levels_[v] = static_cast<BYTE>(v * 255 / maxval_);
      }
      streamed_ = true;
      return true;
    }
  }
  width_ = whole_.width;
  height_ = whole_.height;
  format_ = whole_.format;
  rowBytes_ = whole_.rowBytes;
  palette_ = whole_.palette;
  return true;
}

const BYTE* PageImageSource::Band(LONG first, LONG count, std::string* error) {
  if (first < 0 || count <= 0 || first > height_ || count > height_ - first) {
    *error = path_ + ": no such rows";
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(rowBytes_);
  if (!streamed_) return whole_.rows.data() + static_cast<size_t>(first) * rowBytes;
  const size_t bytes = static_cast<size_t>(count) * rowBytes;
  if (bandBytes_ < bytes) {
    band_.reset(new (std::nothrow) BYTE[bytes]);  // every byte is written below
    bandBytes_ = band_ ? bytes : 0;
    if (!band_) {
      *error = path_ + ": not enough memory for the image's rows";
      return nullptr;
    }
  }
  const unsigned long long at = dataOffset_ + 1ull * fileRowBytes_ * static_cast<unsigned long long>(first);
  const size_t fileBytes = fileRowBytes_ * static_cast<size_t>(count);
  const bool direct = levels_.empty();  // the file's rows are the rows
  if (direct) {
    if (ReadAt(fd_, at, band_.get(), fileBytes)) return band_.get();
    *error = path_ + ": the PNM pixels are cut short";
    return nullptr;
  }
  fileBand_.resize(fileBytes);
  if (!ReadAt(fd_, at, fileBand_.data(), fileBytes)) {
    *error = path_ + ": the PNM pixels are cut short";
    return nullptr;
  }
  const bool wide = maxval_ > 255;
  const BYTE* p = fileBand_.data();
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned long v = wide ? (static_cast<unsigned long>(p[2 * i]) << 8 | p[2 * i + 1]) : p[i];
    if (v > maxval_) {
      *error = path_ + ": a PNM sample is above the maximum value";
      return nullptr;
    }
    band_[i] = levels_[v];
  }
  return band_.get();
}

}  // namespace orqprint

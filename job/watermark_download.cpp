// The watermark's soft-font records: the TrueType font header and class-1
// glyphs built from the face's file, the bitmap font header and class-0
// characters rendered by the platform's font engine, and the empty
// character that ends the one-character-at-a-time mode.  Values inside font
// headers and character data are big-endian.
#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "watermark_internal.h"

namespace {

// The symbol set the watermark fonts are announced with (never changes).
constexpr WORD kWMSymbolSet = 629;
constexpr BYTE kScalingTrueType = 1;
constexpr BYTE kScalingBitmap = 254;
// Glyph data read for one character: its class-1 header keeps the length
// plus 8 in 16 bits.
constexpr DWORD kMaxGlyphBytes = 0xFFFF - 10;
// A loca table has at most 65536 entries of 4 bytes.
constexpr DWORD kMaxLocaBytes = 4u * 65537u;
// A bitmap character's rows: width and height are 16-bit fields.
constexpr UINT kMaxBitmapSide = 0x7FFF;

// Where the GT segment's data (its offset table) starts in the header:
// after the 8-byte descriptor and the segment's id and size.
constexpr size_t kGtDataAt = 8 + 6;

// Empty bitmap character: format 0, class 0, offsets and size 0.
constexpr BYTE bmch[10] = {};

WORD Be16(const BYTE* p) {
  return static_cast<WORD>((p[0] << 8) | p[1]);
}
DWORD Be32(const BYTE* p) {
  return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}

// Big-endian appenders into a byte buffer that owns its bytes.
void Put8(std::vector<BYTE>* b, DWORD v) {
  b->push_back(static_cast<BYTE>(v));
}
void Put16(std::vector<BYTE>* b, DWORD v) {
  b->push_back(static_cast<BYTE>(v >> 8));
  b->push_back(static_cast<BYTE>(v));
}
void Put32(std::vector<BYTE>* b, DWORD v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
void PutBytes(std::vector<BYTE>* b, const BYTE* p, size_t n) {
  b->insert(b->end(), p, p + n);
}

PXLWRITER* Xl(_UMPDDATA* rec) {
  return &rec->writer;
}

const BYTE* Name(_UMPDDATA* rec) {
  return reinterpret_cast<const BYTE*>(GetWMFontName(rec));
}

// A whole font header: BeginFontHeader, ReadFontHeader and the bytes as
// embedded data, EndFontHeader.
void SendFontHeader(_UMPDDATA* rec, const std::vector<BYTE>& header) {
  PXLWRITER* xl = Xl(rec);
  PCLBeginFontHeader(xl, Name(rec), kPxlFontNameLength, 0);
  PCLReadFontHeader(xl, static_cast<DWORD>(header.size()));
  WriteEmbedHeader(xl, static_cast<DWORD>(header.size()));
  DevWrite(rec, header.data(), static_cast<LONG>(header.size()));
  WriteOperator(xl, pxl::op::EndFontHeader);
}

// ReadChar with its data as embedded data.
DWORD SendChar(_UMPDDATA* rec, DWORD code, const std::vector<BYTE>& data) {
  PXLWRITER* xl = Xl(rec);
  PCLReadChar(xl, code, static_cast<DWORD>(data.size()));
  WriteEmbedHeader(xl, static_cast<DWORD>(data.size()));
  DevWrite(rec, data.data(), static_cast<LONG>(data.size()));
  return static_cast<DWORD>(data.size());
}

// A table of the font file copied whole, within the header's limit.
bool ReadTable(WaterMarkFont* font, WMTable t, std::vector<BYTE>* out) {
  const DWORD len = WM_TableLength(font, t);
  if (len > kWMMaxHeaderBytes) return false;
  out->resize(len);
  return WM_ReadAt(font, WM_TableOffset(font, t), out->data(), len);
}

// Whether some entry of the sent-glyph table holds glyph + 1.
bool AlreadySent(const WORD (&sent)[256], WORD glyph) {
  const WORD want = static_cast<WORD>(glyph + 1);
  return std::find(std::begin(sent), std::end(sent), want) != std::end(sent);
}

}  // namespace

DWORD SelectWaterMarkFont(_UMPDDATA* rec, WaterMarkInfo*, WaterMarkFont* font, GlyphMap* map) {
  // A font without a usable map prints every character as glyph 0.
  WM_BuildGlyphMap(font, map);
  for (WMTable t : {kThead, kThhea, kThmtx, kTmaxp})
    if (!WM_HasTable(font, t)) return 0;
  if (!WM_ReadHeadTable(font) || !WM_ReadHheaTable(font) || !WM_ReadMaxpTable(font)) return 0;
  if (WM_HasTable(font, kTos2) && !WM_ReadOS2Table(font)) return 0;

  struct Entry {
    const char* tag;
    std::vector<BYTE> data;
    const BYTE* record;  // the font's directory record; null for gdir
  };
  std::vector<Entry> tables;
  auto add_file_table = [&](WMTable t, const char* tag) {
    if (!WM_HasTable(font, t)) return true;
    Entry e{tag, {}, &font->dir[static_cast<size_t>(font->aRef[t]) * 16]};
    if (!ReadTable(font, t, &e.data)) return false;
    tables.push_back(std::move(e));
    return true;
  };
  auto add_buffer = [&](WMTable t, const char* tag, const BYTE* buffer, DWORD size) {
    Entry e{tag, {}, &font->dir[static_cast<size_t>(font->aRef[t]) * 16]};
    const DWORD n = std::min(WM_TableLength(font, t), size);
    e.data.assign(buffer, buffer + n);
    tables.push_back(std::move(e));
  };
  if (!add_file_table(kTcvt, "cvt ") || !add_file_table(kTfpgm, "fpgm")) return 0;
  tables.push_back(Entry{"gdir", {}, nullptr});
  add_buffer(kThead, "head", font->abHead, kWMHeadBytes);
  add_buffer(kTmaxp, "maxp", font->abMaxp, kWMMaxpBytes);
  if (!add_file_table(kTprep, "prep")) return 0;

  // The GT segment: offset table, directory, then each table on a multiple
  // of 4, offsets counted from the start of the offset table.
  const DWORD count = static_cast<DWORD>(tables.size());
  DWORD gt_size = 12 + 16 * count;
  for (const Entry& e : tables) {
    if (e.record) gt_size += (static_cast<DWORD>(e.data.size()) + 3) & ~3u;
  }
  const DWORD total = 8 + 6 + gt_size + 6;
  // The header goes out with a 16-bit length: a larger one cannot be sent.
  if (total > kWMMaxHeaderBytes) return 0;

  std::vector<BYTE> h;
  h.reserve(total);
  // Descriptor: format 0, orientation 0, symbol set, TrueType scaling,
  // variety 0, 257 characters.
  Put8(&h, 0);
  Put8(&h, 0);
  Put16(&h, kWMSymbolSet);
  Put8(&h, kScalingTrueType);
  Put8(&h, 0);
  Put16(&h, 257);
  Put8(&h, 'G');
  Put8(&h, 'T');
  Put32(&h, gt_size & 0xFFFF);
  PutBytes(&h, font->abOffsetTable, 4);
  Put16(&h, count);
  PutBytes(&h, font->abOffsetTable + 6, 6);
  DWORD at = 12 + 16 * count;
  for (const Entry& e : tables) {
    PutBytes(&h, reinterpret_cast<const BYTE*>(e.tag), 4);
    if (!e.record) {
      Put32(&h, 0);
      Put32(&h, 0);
      Put32(&h, 0);
      continue;
    }
    PutBytes(&h, e.record + 4, 4);  // checksum
    Put32(&h, at);
    Put32(&h, static_cast<DWORD>(e.data.size()));
    at += (static_cast<DWORD>(e.data.size()) + 3) & ~3u;
  }
  for (const Entry& e : tables) {
    if (!e.record) continue;
    PutBytes(&h, e.data.data(), e.data.size());
    while ((h.size() - kGtDataAt) % 4 != 0) h.push_back(0);
  }
  Put16(&h, 0xFFFF);
  Put32(&h, 0);
  if (h.size() != total) return 0;
  SendFontHeader(rec, h);
  return total;
}

DWORD GetWaterMarkGlyph(_UMPDDATA* rec, WaterMarkFont* font, DWORD code, WORD glyph, std::vector<BYTE>* data) {
  data->clear();
  if (!WM_ReadHeadTable(font) || !WM_HasTable(font, kTloca) || !WM_HasTable(font, kTglyf)) return 0;
  const DWORD loca_len = WM_TableLength(font, kTloca);
  if (loca_len > kMaxLocaBytes) return 0;
  std::vector<BYTE> loca(loca_len);
  if (!WM_ReadAt(font, WM_TableOffset(font, kTloca), loca.data(), loca_len)) return 0;
  const bool long_offsets = Be16(font->abHead + 50) != 0;
  const DWORD entry = long_offsets ? 4 : 2;
  if ((glyph + 2u) * entry > loca_len) return 0;
  DWORD start, end;
  if (long_offsets) {
    start = Be32(&loca[glyph * 4u]);
    end = Be32(&loca[glyph * 4u + 4]);
  } else {
    start = Be16(&loca[glyph * 2u]) * 2u;
    end = Be16(&loca[glyph * 2u + 2]) * 2u;
  }
  // An empty glyph (the space) sends nothing; a damaged entry neither.
  if (end <= start || end - start > kMaxGlyphBytes) return 0;
  const DWORD length = end - start;
  const DWORD glyf_len = WM_TableLength(font, kTglyf);
  if (start > glyf_len || length > glyf_len - start) return 0;
  data->resize(length);
  if (!WM_ReadAt(font, WM_TableOffset(font, kTglyf) + start, data->data(), length)) {
    data->clear();
    return 0;
  }

  // The horizontal metric: a long metric of its own, or the last long
  // metric's advance with the glyph's own side bearing after them.
  if (!WM_ReadHheaTable(font) || !WM_HasTable(font, kThmtx)) return 0;
  const DWORD metrics = Be16(font->abHhea + 34);
  const DWORD hmtx_len = WM_TableLength(font, kThmtx);
  if (metrics == 0 || metrics * 4 > hmtx_len) return 0;
  BYTE advance[2], bearing[2];
  const DWORD hmtx = WM_TableOffset(font, kThmtx);
  if (glyph < metrics) {
    if (!WM_ReadAt(font, hmtx + glyph * 4u, advance, 2) || !WM_ReadAt(font, hmtx + glyph * 4u + 2, bearing, 2))
      return 0;
  } else {
    const DWORD lsb_at = metrics * 4 + (glyph - metrics) * 2u;
    if (lsb_at + 2 > hmtx_len || !WM_ReadAt(font, hmtx + (metrics - 1) * 4, advance, 2) ||
        !WM_ReadAt(font, hmtx + lsb_at, bearing, 2))
      return 0;
  }

  std::vector<BYTE> c;
  c.reserve(length + 10);
  Put8(&c, 1);  // format
  Put8(&c, 1);  // class: TrueType glyph with metrics
  Put16(&c, length + 8);
  PutBytes(&c, bearing, 2);
  PutBytes(&c, advance, 2);
  Put16(&c, glyph);
  PutBytes(&c, data->data(), length);
  return SendChar(rec, code, c);
}

DWORD DownloadWaterMarkChars(_UMPDDATA* rec, WaterMarkInfo* info, WaterMarkFont* font, GlyphMap* map) {
  if (!font->hFile || !WM_ReadHeadTable(font) || !WM_HasTable(font, kTloca) || !WM_HasTable(font, kTglyf)) return 0;
  WORD sent[256];
  std::fill(std::begin(sent), std::end(sent), 0xFFFF);
  DWORD total = 0;
  std::vector<BYTE> data, part;
  for (const WCHAR* p = info->szText; *p; ++p) {
    char bytes[2] = {};
    const int n = WideCharToMultiByte(CP_ACP, 0, p, 1, bytes, 2, nullptr, nullptr);
    if (n <= 0) continue;
    const WORD glyph = WM_CharToGlyphIndex(map, reinterpret_cast<const BYTE*>(bytes), n);
    const BYTE b = static_cast<BYTE>(bytes[0]);
    if (b == 0 || sent[b] == static_cast<WORD>(glyph + 1)) continue;
    sent[b] = static_cast<WORD>(glyph + 1);
    const DWORD bytes_sent = GetWaterMarkGlyph(rec, font, *p, glyph, &data);
    total += bytes_sent;
    // A composite glyph (negative contour count) brings its components,
    // under code 0xFFFF, unless a text character already sent them.  The
    // walk stays inside the glyph's own bytes.
    if (bytes_sent == 0 || data.size() < 10 || static_cast<SHORT>(Be16(data.data())) >= 0) continue;
    size_t at = 10;
    WORD flags;
    do {
      if (at + 4 > data.size()) break;
      flags = Be16(&data[at]);
      const WORD component = Be16(&data[at + 2]);
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!AlreadySent(sent, component)) {
        const DWORD s = GetWaterMarkGlyph(rec, font, 0xFFFF, component, &part);
        if (s == 0) return total;
        total += s;
      }
    } while (flags & 0x0020);
  }
  return total;
}

// ---- Bitmap font ----

BOOL PCL6_DownloadBitmapHeader(_UMPDDATA* rec, const char*, LONG xres, LONG yres) {
  // Orientation 0 whatever the sub-page's rotation: the printer turns a
  // bitmap font's characters with the page (its rotation included), and
  // the platform has turned them by the watermark's angle already.  A
  // quarter turn in the header on top of that prints a rotated sub-page's
  // letters sideways.
  (void)rec;
  std::vector<BYTE> h;
  Put8(&h, 0);
  Put8(&h, 0);  // orientation
  Put16(&h, kWMSymbolSet);
  Put8(&h, kScalingBitmap);
  Put8(&h, 0);
  Put16(&h, 256);
  Put8(&h, 'B');
  Put8(&h, 'R');
  Put32(&h, 4);
  Put16(&h, static_cast<DWORD>(xres));
  Put16(&h, static_cast<DWORD>(yres));
  Put16(&h, 0xFFFF);
  Put32(&h, 0);
  SendFontHeader(rec, h);
  return TRUE;
}

BOOL SelectBitmapWaterMarkFont(_UMPDDATA* rec) {
  tagDRVDEVMODE* dm = rec->pdm;
  return PCL6_DownloadBitmapHeader(rec, GetWMFontName(rec), dm->dmPublic.dmPrintQuality, dm->dmPublic.dmYResolution);
}

DWORD PCL6_DownloadBitmapCharacter(_UMPDDATA* rec, HDC dc, LONG angle, WCHAR code, BOOL as65) {
  // Every caller passes angle 0: the platform font is turned already.
  (void)angle;
  const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  const DWORD size = GetGlyphOutlineW(dc, code, GGO_BITMAP, &gm, 0, nullptr, &identity);
  if (size == 0 || size == GDI_ERROR) return 0;
  std::vector<BYTE> bits(size);
  if (GetGlyphOutlineW(dc, code, GGO_BITMAP, &gm, size, bits.data(), &identity) == GDI_ERROR) return 0;
  const UINT w = gm.gmBlackBoxX, h = gm.gmBlackBoxY;
  if (w == 0 || h == 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) return 0;
  const DWORD row = (w + 7) / 8;
  const DWORD stride = ((w + 31) / 32) * 4;
  if (static_cast<unsigned long long>(stride) * h > size) return 0;

  std::vector<BYTE> c;
  c.reserve(10 + row * h);
  Put8(&c, 0);  // format
  Put8(&c, 0);  // class: bitmap
  Put16(&c, static_cast<WORD>(static_cast<SHORT>(gm.gmptGlyphOrigin.x)));
  Put16(&c, static_cast<WORD>(static_cast<SHORT>(gm.gmptGlyphOrigin.y)));
  Put16(&c, w);
  Put16(&c, h);
  for (UINT y = 0; y < h; ++y) PutBytes(&c, &bits[y * stride], row);
  return SendChar(rec, as65 ? 65 : code, c);
}

DWORD DownloadBitmapWaterMarkChars(_UMPDDATA* rec, HDC dc, LONG angle, LPCWSTR text, int count) {
  std::vector<WCHAR> codes(text, text + std::min(count, 256));
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  DWORD total = 0;
  for (WCHAR c : codes) total += PCL6_DownloadBitmapCharacter(rec, dc, angle, c, FALSE);
  return total;
}

void PCL6_DestroyBitmapChar(_UMPDDATA* rec, WORD code) {
  PXLWRITER* xl = Xl(rec);
  PCLBeginChar(xl, Name(rec), kPxlFontNameLength);
  PCLReadChar(xl, code, sizeof bmch);
  WriteEmbedHeader(xl, sizeof bmch);
  DevWrite(rec, bmch, sizeof bmch);
  WriteOperator(xl, pxl::op::EndChar);
}

// TrueType and bitmap font download: the PCL XL font header of a TrueType
// font (format 0, a "GT" segment with the tables the printer needs), the
// header of a bitmap font ("BR" segment with the resolution), class-1
// TrueType characters (one glyph program each, composites with their
// components), class-0 bitmap characters, and the reading of the
// application's TrueType file.
//
// The font file is outside input (installed fonts, but also fonts that
// documents carry), so every offset, count and length read from it is
// checked against the file's real size before it is used.
#include <algorithm>
#include <cstring>
#include <vector>

#include "font_download_internal.h"
#include "locked_block_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "gfx_internal.h"
#include "raster_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "settings/devmode.h"

namespace {

// Sizes of the tables the header carries and of the copies the reader
// needs (bytes of the published table layouts).
constexpr DWORD kHeadBytes = 54;
constexpr DWORD kHheaBytes = 36;
constexpr DWORD kMaxpBytes = 32;
constexpr DWORD kCharHeaderBytes = 10;
constexpr DWORD kMaxGlyphBytes = 0xFFFF - 8;  // the character's 16-bit data size holds L + 8
constexpr DWORD kMaxFontHeaderBytes = 0xFFFF;  // FontHeaderLength is 16 bits
// Bitmap rows leave in pieces of at most this many bytes, so 40000 bytes go out as 16384, 16384
// and 7232.
constexpr DWORD kBitmapPiece = 16384;
constexpr int kMaxCompositeDepth = 8;
// Character code under which the parts of a composite glyph are sent, in place of a printer code.
constexpr WORD kComponentCode = 0xFFFF;

// Composite glyph flags.
constexpr WORD kArgsAreWords = 0x0001;
constexpr WORD kHaveScale = 0x0008;
constexpr WORD kMoreComponents = 0x0020;
constexpr WORD kHaveXYScale = 0x0040;
constexpr WORD kHaveTwoByTwo = 0x0080;

// Font files are big-endian, so the bytes 01 02 read as 0x0102. None of these readers checks
// bounds; the range must have been proved before the call.
WORD U16(const BYTE* p) {
  return static_cast<WORD>(p[0] << 8 | p[1]);
}
DWORD U32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 | static_cast<DWORD>(p[2]) << 8 | p[3];
}
void Put16(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v >> 8);
  p[1] = static_cast<BYTE>(v);
}
void Put32(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v >> 24);
  p[1] = static_cast<BYTE>(v >> 16);
  p[2] = static_cast<BYTE>(v >> 8);
  p[3] = static_cast<BYTE>(v);
}

// Subtracts rather than adds, so a huge pos or n from the file cannot wrap around and pass. With
// size 100, pos 96 takes n = 4 but not 5; n = 0 fits even at pos == size.
bool Fits(size_t size, size_t pos, size_t n) {
  return pos <= size && n <= size - pos;
}

BOOL Send(PDEV* pdev, const BYTE* data, DWORD n) {
  // An empty glyph has no data after its character header; this counts as success without a write.
  if (n == 0) return TRUE;
  return pdev->xl.pfnDevWrite(pdev->xl.pDevWriteOwner, data, static_cast<LONG>(n));
}

using draw_internal::FreeLocked;

}  // namespace

// ---------------------------------------------------------------------------
// The TrueType file

const TTTable* TTFile::Find(DWORD tag) const {
  // The result points into the tables vector, so it holds only as long as the TTFile lives and no
  // table is added.
  for (const TTTable& t : tables)
    if (t.tag == tag) return &t;
  return nullptr;
}

// Indexes the table directory at dirOffset: 12 bytes, then a 16-byte record per table. The font
// bytes are not copied, so the file buffer must outlive f. TRUE means only that the directory
// could be read; callers must still check Find for each table they need.
BOOL TTF_InitializeNTOutlineFont(TTFile* f, const BYTE* file, DWORD size, DWORD dirOffset) {
  *f = TTFile{};
  if (!file) return FALSE;
  f->file = file;
  f->size = size;
  f->dir = dirOffset;
  if (!Fits(size, dirOffset, 12)) return FALSE;
  const DWORD n = U16(file + dirOffset + 4);
  // The check above proves that dirOffset + 12 cannot wrap.
  if (!Fits(size, dirOffset + 12, static_cast<size_t>(n) * 16)) return FALSE;
  for (DWORD i = 0; i < n; ++i) {
    const BYTE* r = file + dirOffset + 12 + 16 * i;
    TTTable t;
    t.tag = U32(r);
    t.checksum = U32(r + 4);
    t.offset = U32(r + 8);
    t.length = U32(r + 12);
    // A table that does not lie inside the file is taken as missing.
    if (!Fits(size, t.offset, t.length)) continue;
    if ((t.tag & 0xFFFFFF00u) == (kTagCvt & 0xFFFFFF00u)) t.tag = kTagCvt;  // matched on three characters
    // The first usable record of a tag wins. Records dropped by the bounds check do not count, so
    // a later valid duplicate can still serve.
    if (!f->Find(t.tag)) f->tables.push_back(t);
  }
  return TRUE;
}

// Looks through the faces of a collection for one whose full name equals face exactly, case
// included. The caller must have checked that count offsets fit in the file. *dirOffset is written
// only on a match.
BOOL TTC_FindFaceName(const BYTE* file, DWORD size, DWORD count, const WCHAR* face, DWORD faceLength,
                      DWORD* dirOffset) {
  for (DWORD i = 0; i < count; ++i) {
    const DWORD off = U32(file + 12 + 4 * i);
    TTFile f;
    // A face that cannot be read is passed over, so that it does not hide the others.
    if (!TTF_InitializeNTOutlineFont(&f, file, size, off)) continue;
    const TTTable* name = f.Find(kTagName);
    if (!name || name->length < 6) continue;
    const BYTE* t = file + name->offset;
    const DWORD records = U16(t + 2);
    const DWORD strings = U16(t + 4);
    for (DWORD r = 0; r < records; ++r) {
      if (!Fits(name->length, 6 + 12 * static_cast<size_t>(r), 12)) break;
      const BYTE* rec = t + 6 + 12 * r;
      // Only Windows names (platform 3) with name id 4, the full font name, are compared.
      if (U16(rec) != 3 || U16(rec + 6) != 4) continue;
      const DWORD length = U16(rec + 8);
      const size_t at = static_cast<size_t>(strings) + U16(rec + 10);
      // The record counts bytes and faceLength counts UTF-16 units, so "Arial" needs a length of
      // 10. The string's position is relative to the name table's string area, hence the bounds
      // check against the table rather than the file.
      if (length != 2 * faceLength || !Fits(name->length, at, length)) continue;
      bool same = true;
      for (DWORD k = 0; k < faceLength && same; ++k) same = U16(t + at + 2 * k) == face[k];
      if (same) {
        *dirOffset = off;
        return TRUE;
      }
    }
  }
  return FALSE;
}

// Finds where the face's table directory starts. Anything that is not a collection, a null file
// included, gives offset 0 and TRUE; TTF_InitializeNTOutlineFont then rejects what it cannot read.
// A collection fails when the face is not found in it.
BOOL TTF_ExtractDirOffset(const BYTE* file, DWORD size, const WCHAR* face, DWORD faceLength, DWORD* dirOffset) {
  *dirOffset = 0;
  if (!file || size < 12 || std::memcmp(file, "ttcf", 4) != 0) return TRUE;
  const DWORD count = U32(file + 8);
  // Dividing avoids the overflow that 4 * count could have. A 32-byte file has room for (32 - 12)
  // / 4 = 5 offsets.
  if (count > (size - 12) / 4) return FALSE;
  return TTC_FindFaceName(file, size, count, face, faceLength, dirOffset);
}

// Rounds up to a multiple of four, the alignment of the tables in the header: 5 gives 8, and 8
// stays 8.
DWORD ByteModulus(DWORD length) {
  return (length + 3) & ~3u;
}

// Clears the bytes from "from" up to, but not including, "to" and returns the position after them.
BYTE* PadWithZero(BYTE* buffer, DWORD from, DWORD to) {
  if (to > from) std::memset(buffer + from, 0, to - from);
  return buffer + to;
}

namespace {

// One directory record of the header, in sending order. The length can be smaller than the table's
// own, since head and maxp are cut to their fixed layouts.
struct SentTable {
  DWORD tag;
  const TTTable* table;  // null for gdir
  DWORD length;          // bytes sent
};

// The header bytes of the entry's font, or empty when it cannot be sent as
// TrueType (missing or short tables, no usable cmap, too large).
std::vector<BYTE> BuildOutlineHeader(const TTFile& f, WORD* numGlyphs) {
  const TTTable* head = f.Find(kTagHead);
  const TTTable* hhea = f.Find(kTagHhea);
  const TTTable* hmtx = f.Find(kTagHmtx);
  const TTTable* maxp = f.Find(kTagMaxp);
  const TTTable* loca = f.Find(kTagLoca);
  const TTTable* glyf = f.Find(kTagGlyf);
  *numGlyphs = maxp && maxp->length >= 6 ? U16(f.file + maxp->offset + 4) : 0;
  // head, hhea and maxp go by their fixed layouts: shorter tables (a CFF
  // font's 6-byte maxp) cannot be sent, nor can a font without glyph data.
  if (!head || head->length < kHeadBytes || !hhea || hhea->length < kHheaBytes || !hmtx || !maxp ||
      maxp->length < kMaxpBytes || !loca || !glyf)
    return {};

  std::vector<SentTable> sent;
  // A fixed length of 0 means the whole table. The fixed lengths stay inside their tables because
  // of the minimum sizes checked above. A font without cvt, fpgm or prep simply gets fewer
  // records. The calls follow the alphabetical order of the tags, as a TrueType directory expects.
  auto add = [&](DWORD tag, DWORD fixed) {
    const TTTable* t = f.Find(tag);
    if (t) sent.push_back({tag, t, fixed ? fixed : t->length});
  };
  add(kTagCvt, 0);
  add(kTagFpgm, 0);
  // gdir gets a record with only its tag; checksum, offset and length stay zero and no data
  // follows for it.
  sent.push_back({kTagGdir, nullptr, 0});
  add(kTagHead, kHeadBytes);
  add(kTagMaxp, kMaxpBytes);
  add(kTagPrep, 0);
  const DWORD t = static_cast<DWORD>(sent.size());

  // Offset table, directory and padded tables. With all six records the table data starts at 12 +
  // 16 * 6 = 108. The sum is 64-bit so that large lengths cannot wrap it below the limit.
  unsigned long long segment = 12 + 16ull * t;
  for (const SentTable& s : sent) segment += ByteModulus(s.length);
  // The 20 bytes around the segment are 8 of font header, 6 for the segment's tag and size, and 6
  // for the null segment.
  if (20 + segment > kMaxFontHeaderBytes) return {};  // FontHeaderLength cannot carry it

  std::vector<BYTE> h(static_cast<size_t>(20 + segment), 0);
  BYTE* p = h.data();
  p[0] = 0;           // format
  p[1] = 0;           // orientation
  Put16(p + 2, 629);  // symbol set
  p[4] = 1;           // TrueType
  p[5] = 0;
  Put16(p + 6, *numGlyphs);
  p[8] = 'G';
  p[9] = 'T';
  Put32(p + 10, static_cast<DWORD>(segment));
  // The font's own offset table goes first, with its table count replaced by the number of records
  // sent here.
  std::memcpy(p + 14, f.file + f.dir, 12);
  Put16(p + 14 + 4, t);
  // The first directory record follows the 14 bytes before the segment data and the 12-byte offset
  // table.
  DWORD rec = 26;
  DWORD data = 12 + 16 * t;  // offsets count from the offset table
  for (const SentTable& s : sent) {
    Put32(p + rec, s.tag);
    if (s.table) {
      Put32(p + rec + 4, s.table->checksum);
      Put32(p + rec + 8, data);
      Put32(p + rec + 12, s.length);
      std::memcpy(p + 14 + data, f.file + s.table->offset, s.length);
      PadWithZero(p + 14, data + s.length, data + ByteModulus(s.length));
    }
    rec += 16;
    // Advances by the padded length, so a 10-byte table at offset 108 puts the next one at 120.
    data += ByteModulus(s.length);
  }
  // The null segment: 0xFFFF and a zero size, already zero but the tag.
  Put16(p + h.size() - 6, 0xFFFF);
  return h;
}

}  // namespace

// Builds the glyph map and the whole header in memory before the first write, so a font that turns
// out unusable leaves nothing in the printer stream. The closing EndFontHeader operator is left to
// DownloadTTOutlineFont.
BOOL TTF_BuildHeader(PDEV* pdev, JobFontEntry* e, TTFile* f, IFIMETRICS*) {
  if (!f->file) return FALSE;
  if (!TTF_BuildGlyphMap(pdev, e, f)) return FALSE;
  WORD glyphs = 0;
  std::vector<BYTE> h = BuildOutlineHeader(*f, &glyphs);
  // Stored even when the header came back empty; the count is 0 when maxp is missing or too short.
  e->wGlyphs = glyphs;
  if (h.empty()) return FALSE;
  PXLWRITER* xl = &pdev->xl;
  const char* name = pdev->szSoftFontName;
  const DWORD n = static_cast<DWORD>(h.size());
  return PCLBeginFontHeader(xl, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(strnlen(name, 74)), 0) &&
         PCLReadFontHeader(xl, n) && WriteEmbedHeader(xl, n) && Send(pdev, h.data(), n);
}

namespace {

// The face name of a TrueType metrics block, inside the block.
std::u16string FaceName(const IFIMETRICS* ifi) {
  std::u16string out;
  if (!ifi || ifi->dpwszFaceName <= 0 || static_cast<ULONG>(ifi->dpwszFaceName) >= ifi->cjThis) return out;
  const auto* base = reinterpret_cast<const BYTE*>(ifi);
  // Reads a unit only while both its bytes lie in the block, so a name without a terminator ends
  // at cjThis.
  for (ULONG at = static_cast<ULONG>(ifi->dpwszFaceName); at + 1 < ifi->cjThis; at += 2) {
    WCHAR c;
    // Copied bytewise because the offset need not be aligned for a WCHAR.
    std::memcpy(&c, base + at, 2);
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Picks the face in the file, then sends its header. A null argument returns FALSE with the entry
// untouched, but any later failure clears the entry, including its file pointer and size, so the
// caller must not go on using it as an outline font.
BOOL DownloadTTOutlineFont(PDEV* pdev, NTFontInfo* info, JobFontEntry* e, DWORD* dirOffset) {
  if (!pdev || !info || !e) return FALSE;
  BOOL ok = FALSE;
  DWORD dir = 0;
  if (info->pfo && info->pifi && e->pvFile) {
    const std::u16string face = FaceName(info->pifi);
    TTFile f;
    if (TTF_ExtractDirOffset(e->pvFile, e->cjFile, reinterpret_cast<const WCHAR*>(face.c_str()),
                             static_cast<DWORD>(face.size()), &dir) &&
        TTF_InitializeNTOutlineFont(&f, e->pvFile, e->cjFile, dir))
      ok = TTF_BuildHeader(pdev, e, &f, info->pifi);
  }
  if (ok) {
    WriteOperator(&pdev->xl, pxl::op::EndFontHeader);
    FontSelect(pdev)->lSelected = 0;
    info->wType |= kNtfHeaderSent;
    e->Info.wType |= kNtfHeaderSent;
    // DownloadTTOutlineChar opens the file again for each character and needs this offset to reach
    // the same face.
    e->dwDirOffset = dir;
    if (e->pMap) e->pMap->dwOutlineHeader = 1;
    if (dirOffset) *dirOffset = dir;
    return TRUE;
  }
  // Cleared but for its map and id, so that the caller can re-make it as a
  // bitmap font of the same slot.
  FontMap* map = e->pMap;
  const WORD id = e->wId;
  std::memset(e, 0, sizeof *e);
  e->pMap = map;
  e->wId = id;
  pdev->dwDLFontMem -= 1;  // the next document start clears every downloaded font
  return FALSE;
}

// ---------------------------------------------------------------------------
// The glyph map (cmap format 4 of a Windows encoding)

BOOL TTF_BuildGlyphMap(PDEV* pdev, JobFontEntry* e, void* fileState) {
  if (!pdev) return FALSE;
  TTFile local;
  TTFile* f = static_cast<TTFile*>(fileState);
  // fileState is an already opened TTFile, or null to open the entry's file at its stored
  // directory offset.
  if (!f) {
    if (!e || !TTF_InitializeNTOutlineFont(&local, e->pvFile, e->cjFile, e->dwDirOffset)) return FALSE;
    f = &local;
  }
  const TTTable* cmap = f->Find(kTagCmap);
  if (!cmap || cmap->length < 4) return FALSE;
  // The old map goes only once a cmap table is found. Failures before this point keep it; failures
  // after it leave the device without a map.
  FreeTTGlyphMap(pdev);
  const BYTE* c = f->file + cmap->offset;
  const DWORD records = U16(c + 2);
  WORD platform = 0, encoding = 0;
  const BYTE* sub = nullptr;
  size_t subRoom = 0;
  for (DWORD i = 0; i < records; ++i) {
    if (!Fits(cmap->length, 4 + 8 * static_cast<size_t>(i), 8)) break;
    const BYTE* r = c + 4 + 8 * i;
    platform = U16(r);
    if (platform != 3) continue;
    encoding = U16(r + 2);
    // Takes the first Windows record with encoding 0 (symbol), 1 (Unicode) or 2 (Shift-JIS);
    // others are skipped.
    if (encoding > 2) continue;
    const DWORD off = U32(r + 4);
    if (!Fits(cmap->length, off, 14)) return FALSE;
    sub = c + off;
    subRoom = cmap->length - off;
    break;
  }
  if (!sub || U16(sub) != 4) return FALSE;
  // The subtable's own length, as far as the cmap table holds it.
  const size_t length = std::min<size_t>(U16(sub + 2), subRoom);
  const DWORD segs = U16(sub + 6) / 2;
  // Fixed part of 14 bytes, four arrays of one word per segment, and the pad word after the end
  // codes. Three segments take 14 + 24 + 2 = 40 bytes.
  const size_t arrays = 14 + 8 * static_cast<size_t>(segs) + 2;
  if (segs == 0 || arrays > length) return FALSE;
  // One block holds the GlyphMap and, right behind it, its four arrays, so FreeTTGlyphMap releases
  // them together.
  const size_t bytes = sizeof(GlyphMap) + 4 * segs * sizeof(WORD);
  auto* map = static_cast<GlyphMap*>(GlobalLock(GlobalAlloc(GHND, bytes)));
  if (!map) return FALSE;
  map->wPlatform = platform;
  map->wEncoding = encoding;
  map->wFormat = 4;
  map->wSegCount = static_cast<WORD>(segs);
  auto* arr = reinterpret_cast<WORD*>(map + 1);
  map->pStart = arr;
  map->pEnd = arr + segs;
  map->pDelta = arr + 2 * segs;
  map->pRangeOffset = arr + 3 * segs;
  const BYTE* ends = sub + 14;
  // The extra 2 skips the pad word between the end and start codes.
  const BYTE* starts = ends + 2 * segs + 2;
  const BYTE* deltas = starts + 2 * segs;
  const BYTE* ranges = deltas + 2 * segs;
  for (DWORD i = 0; i < segs; ++i) {
    map->pEnd[i] = U16(ends + 2 * i);
    map->pStart[i] = U16(starts + 2 * i);
    map->pDelta[i] = U16(deltas + 2 * i);
    map->pRangeOffset[i] = U16(ranges + 2 * i);
  }
  // Unlike the four arrays, the glyph ids are not copied: this points into the font file, still
  // big-endian. The file must stay in memory as long as the map is used.
  map->pGlyphIds = ranges + 2 * segs;
  // Words left after the arrays, the bound for lookups: a length of 60 with arrays of 40 leaves 10
  // ids.
  map->cGlyphIds = static_cast<DWORD>((length - arrays) / 2);
  pdev->TTDownload.pGlyphMap = map;
  return TRUE;
}

void FreeTTGlyphMap(PDEV* pdev) {
  if (!pdev) return;
  FreeLocked(pdev->TTDownload.pGlyphMap);
  // Cleared so that no later lookup reaches the freed block.
  pdev->TTDownload.pGlyphMap = nullptr;
}

// Looks a character code up in the current glyph map. Glyph 0, the missing glyph, is the answer
// for no map, an unmapped code or an index outside the id array.
WORD CharToGlyphIndex(PDEV* pdev, WORD code) {
  const auto* map = pdev ? static_cast<const GlyphMap*>(pdev->TTDownload.pGlyphMap) : nullptr;
  if (!map || !map->pStart || !map->wSegCount) return 0;
  // Symbol fonts often place their characters at U+F000 and up; code 0x41 is then looked up as
  // 0xF041.
  const bool symbolRange = (map->pStart[0] & 0xF000) == 0xF000;
  DWORD ch;
  if (map->wEncoding == 0) {
    ch = symbolRange ? (code | 0xF000u) : (code & 0xFFu);
  } else {
    // For the other encodings only the low byte counts, read as a character of the system's ANSI
    // code page. In code page 1252, byte 0x80 becomes U+20AC.
    const char byte = static_cast<char>(code & 0xFF);
    WCHAR wide = 0;
    if (MultiByteToWideChar(CP_ACP, 0, &byte, 1, &wide, 1) != 1) return 0;
    ch = wide;
  }
  for (DWORD i = 0; i < map->wSegCount; ++i) {
    if (map->pStart[i] > ch || ch > map->pEnd[i]) continue;
    // The sum is meant to wrap at 16 bits, which is how negative deltas work: 0x41 with delta
    // 0xFFE3 (-29) gives glyph 36.
    if (map->pRangeOffset[i] == 0) return static_cast<WORD>(ch + map->pDelta[i]);
    // The file counts a range offset from that segment's own word in the offset array; subtracting
    // the words still to come turns it into an index into the glyph ids. With 3 segments, segment
    // 1, offset 8 and a character 5 past the start: 4 + 1 - 3 + 5 = 7.
    const long index =
        static_cast<long>(map->pRangeOffset[i] / 2) + static_cast<long>(i) - map->wSegCount + (ch - map->pStart[i]);
    if (index < 0 || static_cast<DWORD>(index) >= map->cGlyphIds) return 0;
    const WORD g = U16(map->pGlyphIds + 2 * index);
    // A stored 0 means no glyph and must not be shifted by the delta.
    return g ? static_cast<WORD>(g + map->pDelta[i]) : 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TrueType characters

namespace {

// Borrowed pointers into a TTFile and its table list; valid only while that TTFile lives
// unchanged.
struct GlyphSource {
  const TTFile* f;
  const TTTable *head, *hhea, *hmtx, *loca, *glyf;
  DWORD numGlyphs;
};

// The glyph's bytes inside glyf; false when the id or its loca entries are
// outside the tables or the glyph is too large for one character.
bool GlyphBytes(const GlyphSource& s, DWORD id, const BYTE** data, DWORD* length) {
  // Byte 50 of head tells the loca format: 0 for 16-bit entries that hold half the offset,
  // otherwise 32-bit entries with the full offset.
  const bool longOffsets = U16(s.f->file + s.head->offset + 50) != 0;
  const DWORD entries = s.loca->length / (longOffsets ? 4 : 2);
  // A glyph's length is the distance to the next entry, so entry id + 1 must exist as well.
  if (id >= s.numGlyphs || id + 1 >= entries) return false;
  const BYTE* l = s.f->file + s.loca->offset;
  const DWORD start = longOffsets ? U32(l + 4 * id) : 2u * U16(l + 2 * id);
  const DWORD end = longOffsets ? U32(l + 4 * id + 4) : 2u * U16(l + 2 * id + 2);
  // Equal offsets are valid: a glyph without an outline, such as a space, has length 0.
  if (end < start || end > s.glyf->length || end - start > kMaxGlyphBytes) return false;
  *data = s.f->file + s.glyf->offset + start;
  *length = end - start;
  return true;
}

// Glyphs below the hhea count have an advance and bearing pair of 4 bytes; the rest share the last
// advance and store only a bearing. With 3 pairs, glyph 5 takes its advance from byte 8 and its
// bearing from byte 12 + 2 * 2 = 16. Values outside hmtx stay 0 and do not stop the download.
void Metrics(const GlyphSource& s, DWORD id, WORD* lsb, WORD* advance) {
  *lsb = *advance = 0;
  const DWORD longs = U16(s.f->file + s.hhea->offset + 34);
  const BYTE* m = s.f->file + s.hmtx->offset;
  const DWORD len = s.hmtx->length;
  if (id < longs) {
    if (Fits(len, 4 * static_cast<size_t>(id), 4)) {
      *advance = U16(m + 4 * id);
      *lsb = U16(m + 4 * id + 2);
    }
    return;
  }
  if (longs && Fits(len, 4 * static_cast<size_t>(longs - 1), 2)) *advance = U16(m + 4 * (longs - 1));
  const size_t at = 4 * static_cast<size_t>(longs) + 2 * static_cast<size_t>(id - longs);
  if (Fits(len, at, 2)) *lsb = U16(m + at);
}

// Sends one glyph as a class-1 character; its size (L + 8), or 0 when it
// cannot be sent.  *data and *length give the glyph's bytes.
DWORD GetTheGlyph(PDEV* pdev, const GlyphSource& s, DWORD id, DWORD code, const BYTE** data, DWORD* length) {
  if (!GlyphBytes(s, id, data, length)) return 0;
  WORD lsb, advance;
  Metrics(s, id, &lsb, &advance);
  BYTE h[kCharHeaderBytes];
  h[0] = 1;
  h[1] = 1;
  // The size counts itself and the three fields after it but not the first two bytes: a 120-byte
  // glyph gives 128 here and 130 bytes of embedded data.
  Put16(h + 2, *length + 8);
  Put16(h + 4, lsb);
  Put16(h + 6, advance);
  Put16(h + 8, id);
  PXLWRITER* xl = &pdev->xl;
  if (!PCLReadChar(xl, code, *length + kCharHeaderBytes) || !WriteEmbedHeader(xl, *length + kCharHeaderBytes) ||
      !Send(pdev, h, sizeof h) || !Send(pdev, *data, *length))
    return 0;
  // At least 8 even for an empty glyph, so 0 is left to mean failure.
  return *length + 8;
}

// A negative contour count marks a composite. Data shorter than the 10-byte glyph header is never
// one.
bool IsComposite(const BYTE* data, DWORD length) {
  return length >= 10 && static_cast<SHORT>(U16(data)) < 0;
}

// Sends the components of a composite glyph under the component code,
// components of components too (each glyph once per character).
DWORD SendComponents(PDEV* pdev, const GlyphSource& s, const BYTE* data, DWORD length, int depth,
                     std::vector<DWORD>* sent) {
  DWORD bytes = 0;
  // The component records start after the 10-byte glyph header.
  DWORD at = 10;
  for (;;) {
    if (!Fits(length, at, 4)) break;
    const WORD flags = U16(data + at);
    const WORD id = U16(data + at + 2);
    at += 4;
    // Steps over the placement arguments and the optional transform, which only matter to the
    // printer. A record with word arguments and a single scale takes 4 + 4 + 2 = 10 bytes.
    at += (flags & kArgsAreWords) ? 4 : 2;
    if (flags & kHaveScale)
      at += 2;
    else if (flags & kHaveXYScale)
      at += 4;
    else if (flags & kHaveTwoByTwo)
      at += 8;
    if (at > length) break;
    // The list also holds the composite itself, so a glyph that refers back to itself ends here
    // instead of recursing.
    if (std::find(sent->begin(), sent->end(), id) == sent->end()) {
      sent->push_back(id);
      const BYTE* part = nullptr;
      DWORD partLength = 0;
      const DWORD n = GetTheGlyph(pdev, s, id, kComponentCode, &part, &partLength);
      // A component that cannot be sent ends this list; the bytes already sent still count.
      if (!n) break;
      bytes += n;
      // The caller starts at depth 1. A composite reached at depth 8 is still sent, but its own
      // components are not followed.
      if (depth < kMaxCompositeDepth && IsComposite(part, partLength))
        bytes += SendComponents(pdev, s, part, partLength, depth + 1, sent);
    }
    if (!(flags & kMoreComponents)) break;
  }
  return bytes;
}

}  // namespace

// Sends the glyph and, for a composite, its components, and returns the sum of their sizes, 0 if
// the glyph itself failed. Needs the entry's file and directory offset.
DWORD DownloadTTOutlineChar(PDEV* pdev, NTFontInfo*, CharInfo* glyph, JobFontEntry* e) {
  if (!pdev || !glyph || !e || !glyph->pgp) return 0;
  TTFile f;
  if (!TTF_InitializeNTOutlineFont(&f, e->pvFile, e->cjFile, e->dwDirOffset)) return 0;
  GlyphSource s{&f, f.Find(kTagHead), f.Find(kTagHhea), f.Find(kTagHmtx), f.Find(kTagLoca), f.Find(kTagGlyf), 0};
  const TTTable* maxp = f.Find(kTagMaxp);
  if (!s.head || s.head->length < kHeadBytes || !s.hhea || s.hhea->length < kHheaBytes || !s.hmtx || !s.loca ||
      !s.glyf || !maxp || maxp->length < 6)
    return 0;
  s.numGlyphs = U16(f.file + maxp->offset + 4);

  // The glyph handle serves as the glyph index, except for symbol-encoded fonts, where the index
  // comes from the glyph map.
  DWORD id = glyph->pgp->hg;
  const auto* map = static_cast<const GlyphMap*>(pdev->TTDownload.pGlyphMap);
  if (map && map->wPlatform == 3 && map->wEncoding == 0) {
    const bool nt4 = pdev->pdm && pdev->pdm->wWinVersion == 7;
    id = CharToGlyphIndex(pdev, nt4 ? static_cast<WORD>(glyph->pgp->hg) : glyph->wCode);
  }
  const BYTE* data = nullptr;
  DWORD length = 0;
  DWORD bytes = GetTheGlyph(pdev, s, id, glyph->wPrinterCode, &data, &length);
  if (bytes && IsComposite(data, length)) {
    // Seeded with the glyph just sent, so that its components cannot send it again.
    std::vector<DWORD> sent{id};
    bytes += SendComponents(pdev, s, data, length, 1, &sent);
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// Bitmap fonts

BOOL DownloadTTBitmapFont(PDEV* pdev, NTFontInfo* info, DWORD) {
  if (!pdev || !info || !info->pifi) return FALSE;
  // 8 bytes of font header, the BR segment (6 of tag and size, 4 of resolution) and the 6-byte
  // null segment make 24.
  BYTE h[24] = {};
  h[0] = 0;
  // Orientation stays 0 on turned N-up sub-pages too: the printer turns
  // bitmap characters with the page's coordinate system, so a header that
  // names the turn as well stands the glyphs upright along a turned
  // baseline.
  h[1] = 0;
  Put16(h + 2, 629);
  h[4] = 254;  // bitmap
  h[5] = 0;
  h[6] = 0x10;  // 0x1000 characters
  h[7] = 0x00;
  h[8] = 'B';
  h[9] = 'R';
  Put32(h + 10, 4);
  const DWORD xres = pdev->pdm ? static_cast<WORD>(pdev->pdm->dmPublic.dmPrintQuality) : 0;
  const DWORD yres = pdev->pdm ? static_cast<WORD>(pdev->pdm->dmPublic.dmYResolution) : 0;
  Put16(h + 14, xres);
  Put16(h + 16, yres);
  Put16(h + 18, 0xFFFF);
  PXLWRITER* xl = &pdev->xl;
  const char* name = pdev->szSoftFontName;
  if (!PCLBeginFontHeader(xl, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(strnlen(name, 74)), 0) ||
      !PCLReadFontHeader(xl, sizeof h) || !WriteEmbedHeader(xl, sizeof h) || !Send(pdev, h, sizeof h) ||
      !WriteOperator(xl, pxl::op::EndFontHeader))
    return FALSE;
  FontSelect(pdev)->lSelected = 0;
  FontSelect(pdev)->lFontHeight = 0;
  return TRUE;
}

// Thickens a bitmap by smearing each set dot to the right and down, and updates width and height
// to the result. Unusable input gives an empty vector and leaves both unchanged.
std::vector<BYTE> EmboldenBitmap(LONG yres, DWORD size, const BYTE* bits, LONG* width, LONG* height) {
  // n pixels of smear: ⌈size / (4 × ⌊60000 / yres⌋)⌉, at least 1 (a glyph
  // of size 0 would lose every row) and at most 32.
  if (yres <= 0 || yres > 60000 || *width <= 0 || *height <= 0) return {};
  // The limit on yres keeps the quotient at 1 or more, so the division below cannot be by zero. At
  // 600 dpi the unit is 400, and a size of 1000 gives n = 3.
  const DWORD unit = 4 * (60000 / static_cast<DWORD>(yres));
  DWORD n = (size + unit - 1) / unit;
  n = std::clamp<DWORD>(n, 1, 32);
  const LONG w = *width, h = *height;
  const LONG srcRow = (w + 7) / 8;
  // Source rows are padded to bytes, result rows to 32 pixels. For 50 by 60 dots and n = 3 the
  // result is 64 wide and 62 high.
  const LONG outW = (w + static_cast<LONG>(n) + 31) / 32 * 32;
  const LONG outH = h + static_cast<LONG>(n) - 1;
  const LONG outRow = outW / 8;
  std::vector<BYTE> out(static_cast<size_t>(outRow) * outH, 0);
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      if (!(bits[y * srcRow + x / 8] & (0x80 >> (x % 8)))) continue;
      // Each dot becomes n rows high and n + 1 columns wide, since k runs up to n itself.
      for (DWORD j = 0; j < n; ++j)
        for (DWORD k = 0; k <= n; ++k) {
          const LONG ox = x + static_cast<LONG>(k), oy = y + static_cast<LONG>(j);
          if (ox < outW) out[oy * outRow + ox / 8] |= static_cast<BYTE>(0x80 >> (ox % 8));
        }
    }
  *width = outW;
  *height = outH;
  return out;
}

// Sends one glyph bitmap, emboldened and scaled for N-up where needed, and returns its raster
// bytes without the character header. A glyph with an empty bitmap sends nothing and returns 0.
DWORD DownloadTTBitmapChar(PDEV* pdev, NTFontInfo* info, CharInfo* glyph, JobFontEntry*, DWORD) {
  if (!pdev || !info || !glyph || !info->pfo || !glyph->pgp) return 0;
  const GLYPHBITS* gb = glyph->pgp->pgdf ? glyph->pgp->pgdf->pgb : nullptr;
  // Without bits at hand the font engine is asked for them; that memory remains the engine's and
  // is not freed here.
  if (!gb) {
    HGLYPH hg = glyph->pgp->hg;
    PVOID pv = nullptr;
    if (FONTOBJ_cGetGlyphs(info->pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1 || !pv) return 0;
    gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
  }
  if (!gb || gb->sizlBitmap.cx <= 0 || gb->sizlBitmap.cy <= 0) return 0;
  LONG w = gb->sizlBitmap.cx, h = gb->sizlBitmap.cy;
  LONG left = gb->ptlOrigin.x, originY = gb->ptlOrigin.y;
  const BYTE* rows = gb->aj;

  std::vector<BYTE> bold;
  const WORD winVersion = pdev->pdm ? pdev->pdm->wWinVersion : 0;
  // A matching version also proves that pdm is not null, which the call below relies on. If
  // emboldening yields nothing, the plain bitmap is sent.
  if ((info->dwSims & FO_SIM_BOLD) && (winVersion == 7 || winVersion == 8)) {
    LONG bw = w, bh = h;
    bold = EmboldenBitmap(pdev->pdm->dmPublic.dmYResolution, info->dwSize, rows, &bw, &bh);
    if (!bold.empty()) {
      rows = bold.data();
      w = bw;
      h = bh;
    }
  }
  BYTE* scaled = nullptr;
  if (NupScaling(pdev)) {
    // The origin must shrink with the bitmap, or the glyph would sit off its baseline.
    left = ScaleNupWd(pdev, left);
    originY = ScaleNupHt(pdev, originY);
    scaled = ScaleBitmap(pdev, rows, &w, &h);
    if (!scaled) return 0;
    rows = scaled;
  }
  DWORD sent = 0;
  if (w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF) {
    // Rows are padded to whole bytes: 20 by 30 dots take 3 * 30 = 90 bytes.
    const DWORD d = static_cast<DWORD>(h) * static_cast<DWORD>((w + 7) / 8);
    BYTE hd[kCharHeaderBytes];
    hd[0] = 0;
    hd[1] = 0;
    Put16(hd + 2, static_cast<DWORD>(left));
    // The bitmap's origin counts downwards and the character header upwards: a top at -20 is sent
    // as 20. Negative results keep their low 16 bits, so -2 travels as 0xFFFE.
    Put16(hd + 4, static_cast<DWORD>(-originY));
    Put16(hd + 6, static_cast<DWORD>(w));
    Put16(hd + 8, static_cast<DWORD>(h));
    PXLWRITER* xl = &pdev->xl;
    bool ok = PCLReadChar(xl, glyph->wPrinterCode, d + kCharHeaderBytes) &&
              WriteEmbedHeader(xl, d + kCharHeaderBytes) && Send(pdev, hd, sizeof hd);
    for (DWORD at = 0; ok && at < d; at += kBitmapPiece) ok = Send(pdev, rows + at, std::min(kBitmapPiece, d - at));
    if (ok) sent = d;
  }
  // Reached whether or not the sends worked, so the scaled copy is released in both cases.
  gfx::FreeBlock(scaled);
  return sent;
}

// ---------------------------------------------------------------------------
// Runs

DWORD PCL6_SelectSymbolSet(PDEV* pdev, void*, JobFontEntry* e, NTFontInfo* info, CharInfo* glyph) {
  // Sets the current soft font name for the glyph and returns the key that PCL6_CheckSymbolSet
  // later tests.
  if (!pdev || !e) return 1;
  if (e->dwType == kJobFontOutline) {
    CombineFontName(pdev, e, e->wId);
    std::memcpy(e->szCurName, pdev->szSoftFontName, sizeof e->szCurName);
    return 1;
  }
  if (e->dwType == kJobFontBitmap && NtfDownloadsGlyphs(info) && glyph && e->pMap) {
    // Bitmap fonts are split into blocks of 256 codes, each a printer font of its own: code 0x0234
    // lies in block 2 and uses the name made from wId + 2.
    const DWORD k = glyph->wPrinterCode / 256u;
    CombineFontName(pdev, e, e->wId + k);
    // The header goes out once per block, before the first character that uses it.
    if (!e->pMap->adwBitmapHeader[k]) {
      e->pMap->adwBitmapHeader[k] = 1;
      DownloadTTBitmapFont(pdev, info, e->wId + k);
    }
    std::memcpy(e->szCurName, pdev->szSoftFontName, sizeof e->szCurName);
    // The high word keeps the key nonzero for block 0 and distinct from the plain key 1.
    return 0xFFFF0000u | k;
  }
  return 1;
}

// Tells whether the selection behind key still serves this glyph. For bitmap fonts its block must
// have been started and must match: 0xFFFF0002 covers codes 0x200 to 0x2FF. Otherwise a nonzero
// key is enough.
BOOL PCL6_CheckSymbolSet(PDEV*, void*, JobFontEntry* e, NTFontInfo* info, CharInfo* glyph, DWORD key) {
  if (e && e->dwType == kJobFontBitmap && NtfDownloadsGlyphs(info) && glyph && e->pMap) {
    const DWORD k = glyph->wPrinterCode / 256u;
    return e->pMap->adwBitmapHeader[k] && k == (key & 0xFFFF);
  }
  return key != 0;
}

// Row codings and ReadImage blocks: exact codes for the cases that fix the
// format, and round trips through the pxldump decoder for everything else.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bytes_match.h"
#include "raster_test_util.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "scan_compress_internal.h"

namespace {

using orq_test::Bytes;
using Rows = std::vector<Bytes>;

// Writes one 8-bit gray image of the rows through the block writer, as
// OutputRaster sets it up; answers the image's bytes.
Bytes WriteImage(const Rows& rows, LONG classLevel, raster_test::CaptureWriter* keep = nullptr, bool raw = false) {
  raster_test::CaptureWriter local(classLevel);
  raster_test::CaptureWriter& w = keep ? *keep : local;
  const DWORD n = static_cast<DWORD>(rows[0].size());
  PCL6_WriteColorSpace(w.xl(), pxl::eGray);
  w.xl()->bColorMapping = pxl::eDirectPixel;
  w.xl()->bSourceDepth = pxl::e8Bit;
  PCLBeginImage(w.xl(), n, static_cast<DWORD>(rows.size()), n, static_cast<DWORD>(rows.size()));

  COMPBUFS bufs{};
  const DWORD limit = PDL_MaxDeltaRowSize(n);
  EXPECT_TRUE(CompBuffersAlloc(&bufs, limit));
  bufs.dwDeltaLimit = limit;
  const DWORD padded = (n + 3) / 4 * 4;
  IMAGEBLOCK blk{};
  blk.dwCapacity = ImageBlockCapacity(padded, static_cast<DWORD>(rows.size()));
  Bytes block(blk.dwCapacity + 1);
  blk.pBlock = block.data();
  Bytes rawRows(blk.dwCapacity);
  if (raw) blk.pRaw = rawRows.data();
  blk.wBlockHeight = static_cast<WORD>(rows.size());
  blk.bCompMode = kCompUndecided;

  Bytes scan(n + 4);
  for (const Bytes& row : rows) {
    std::copy(row.begin(), row.end(), scan.begin());
    std::fill(scan.begin() + n, scan.end(), 0xEE);  // padding carries no meaning
    ScanWriteRow(w.xl(), &blk, &bufs, scan.data(), bufs.pSeed, n);
  }
  WriteOperator(w.xl(), pxl::op::EndImage);
  CompBuffersFree(&bufs);
  return w.bytes();
}

// The image's rows as pxldump rebuilds them, and the modes of its blocks.
struct Decoded {
  Rows rows;
  std::vector<uint8_t> modes;
  std::string fault;
};

Decoded DecodeImage(const Bytes& bytes) {
  const pxldump::Stream s = pxldump::Decode(bytes, {.fragment = true});
  Decoded out;
  if (!s.ok()) {
    out.fault = pxldump::FormatFault(*s.fault);
    return out;
  }
  const std::vector<pxldump::Raster> rasters = pxldump::ExtractRasters(s, bytes.data(), bytes.size());
  if (rasters.size() != 1) {
    out.fault = "not one raster";
    return out;
  }
  const pxldump::Raster& r = rasters[0];
  out.fault = r.fault;
  out.modes = r.compressModes;
  for (uint32_t y = 0; y < r.height; ++y) out.rows.emplace_back(r.Row(y), r.Row(y) + r.RowBytes());
  return out;
}

Bytes Code(DWORD (*fn)(BYTE*, const BYTE*, DWORD, DWORD), const Bytes& row, DWORD pad) {
  Bytes in = row;
  in.resize(row.size() + 4, 0);
  Bytes out(PDL_MaxDeltaRowSize(static_cast<DWORD>(row.size())) + 4);
  const DWORD len = fn(out.data(), in.data(), static_cast<DWORD>(row.size()), pad);
  if (len == kCodingRefused) return {};
  out.resize(len);
  return out;
}

Bytes Delta(const Bytes& seed, const Bytes& row, DWORD* len = nullptr) {
  const DWORD n = static_cast<DWORD>(row.size());
  Bytes out(PDL_MaxDeltaRowSize(n));
  const DWORD got = DeltaRowComp(out.data(), seed.data(), row.data(), n, PDL_MaxDeltaRowSize(n), 30);
  if (len) *len = got;
  if (got == kCodingRefused) return {};
  out.resize(got);
  return out;
}

Bytes Seq(size_t n, BYTE first = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(first + i);
  return b;
}

TEST(DeltaRowComp, CommandsAndOffsets) {
  // 8 changed bytes: one command of count 8, offset 0.
  Bytes expect8 = {0xE0};
  const Bytes eight = Seq(8);
  expect8.insert(expect8.end(), eight.begin(), eight.end());
  EXPECT_BYTES(expect8, Delta(Bytes(8, 0), eight));

  // One changed byte after 40 unchanged: offset field 31, extension 9.
  Bytes row(60, 0);
  row[40] = 7;
  EXPECT_BYTES((Bytes{0x1F, 9, 7}), Delta(Bytes(60, 0), row));

  // Two runs: the second offset counts from the end of the first; a run
  // of 10 is two commands, the second with offset 0.
  Bytes two(30, 0);
  for (int i = 2; i < 12; ++i) two[i] = 1;
  two[20] = 5;
  EXPECT_BYTES((Bytes{0xE2, 1, 1, 1, 1, 1, 1, 1, 1, 0x20, 1, 1, 0x08, 5}), Delta(Bytes(30, 0), two));

  // Long offsets: 31 + 255 + 0, and 31 + 255 + 255 + 3.
  Bytes far(900, 0);
  far[286] = 1;
  far[31 + 255 + 255 + 3 + 287] = 2;  // second run counts from 287
  EXPECT_BYTES((Bytes{0x1F, 255, 0, 1, 0x1F, 255, 255, 3, 2}), Delta(Bytes(900, 0), far));

  EXPECT_TRUE(Delta(Bytes(9, 3), Bytes(9, 3)).empty());  // unchanged: length 0
  Bytes zero(4);
  EXPECT_EQ(DeltaRowComp(zero.data(), zero.data(), zero.data(), 4, 9, 20), kCodingRefused);  // class 2.0
}

TEST(DeltaRowComp, FullyChangedRowGivesItsRealLength) {
  // n = 15 (7 mod 8), every byte changed: 2 commands + 15 bytes = 17, one
  // below the worst-case size 18.  The length answered is the real one.
  DWORD len = 0;
  const Bytes coded = Delta(Bytes(15, 0), Seq(15), &len);
  EXPECT_EQ(len, 17u);
  EXPECT_EQ(PDL_MaxDeltaRowSize(15), 18u);
  const Decoded d = DecodeImage(WriteImage({Seq(15), Seq(15, 100)}, 30));
  EXPECT_EQ(d.fault, "");
  EXPECT_EQ(d.rows, (Rows{Seq(15), Seq(15, 100)}));
}

TEST(TIFFComp, RunsLiteralsAndPadding) {
  struct Case {
    const char* what;
    Bytes row;
    DWORD pad;
    Bytes expect;  // empty: RLE does not pay
  };
  Bytes tail129 = {1, 2, 3};
  tail129.insert(tail129.end(), 129, 6);
  const Case cases[] = {
      {"100 equal bytes", Bytes(100, 5), 0, {0x9D, 5}},
      {"a run ending the row takes the padding", Bytes(10, 5), 2, {0xF5, 5}},
      {"a run of 127 padded to 128", Bytes(127, 2), 1, {0x81, 2}},
      {"a run of 129 padded to 132: 128 and 4", Bytes(129, 6), 3, {0x81, 6, 0xFD, 6}},
      {"a run of 129 at the end: 128 and a one-byte literal", tail129, 0, {2, 1, 2, 3, 0x81, 6, 0, 6}},
      {"two equal bytes stay in a literal", Bytes{1, 1, 2, 3, 3, 3, 3, 3}, 0, {2, 1, 1, 2, 0xFC, 3}},
      {"no repeats: does not pay", Seq(6), 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_BYTES(c.expect, Code(TIFFComp, c.row, c.pad));
  }
}

// Padding is applied before runs are cut into pieces of 128: a padded run
// or literal that passes 128 goes out as 128 and the rest, never as one
// piece of 129 or 130.
TEST(TIFFComp, PaddingNeverMakesLongPieces) {
  Bytes runEnd = {1, 2, 3};  // 3 distinct + 128 equal, pad 1: a run of 129
  runEnd.insert(runEnd.end(), 128, 9);
  Bytes litEnd(39, 4);  // 39 equal + 127 distinct, pad 2: a literal of 129
  const Bytes distinct = Seq(127, 10);
  litEnd.insert(litEnd.end(), distinct.begin(), distinct.end());
  for (const Bytes* row : {&runEnd, &litEnd}) {
    const DWORD n = static_cast<DWORD>(row->size());
    const DWORD pad = (4 - n % 4) % 4;
    const Bytes coded = Code(TIFFComp, *row, pad);
    ASSERT_FALSE(coded.empty()) << n;
    Bytes out(n + pad, 0xCC);
    ASSERT_EQ(pxldump::DecodeRleRow(coded.data(), coded.size(), out.data(), n + pad), coded.size()) << n;
    EXPECT_TRUE(std::equal(row->begin(), row->end(), out.begin())) << n;
    for (size_t i = 0; i < coded.size();) {  // every control byte is a real run
      ASSERT_NE(coded[i], 0x80) << n;
      i += coded[i] < 128 ? coded[i] + 2u : 2u;
    }
  }
  EXPECT_BYTES((Bytes{2, 1, 2, 3, 0x81, 9, 0, 9}), Code(TIFFComp, runEnd, 1));
}

// The data of the first ReadImage of a stream piece.
Bytes FirstBlock(const Bytes& bytes) {
  const pxldump::Stream s = pxldump::Decode(bytes, {.fragment = true});
  for (const pxldump::Operator& op : s.operators)
    if (op.code == pxl::op::ReadImage && !op.data.empty())
      return Bytes(bytes.begin() + static_cast<long>(op.data[0].offset),
                   bytes.begin() + static_cast<long>(op.data[0].offset + op.data[0].length));
  return {};
}

TEST(ScanWriteRow, ModeChoiceAndLiterals) {
  // Class 2.0, 6 bytes without repeats (pad 2): no coding pays; one literal
  // covers the row and the two bytes after it.
  EXPECT_BYTES((Bytes{7, 1, 2, 3, 4, 5, 6, 0xEE, 0xEE}), FirstBlock(WriteImage({Seq(6)}, 20)));
  // 5 bytes (pad 3): the literal, then three zeros as a repeat run.
  EXPECT_BYTES((Bytes{4, 1, 2, 3, 4, 5, 0xFE, 0}), FirstBlock(WriteImage({Seq(5)}, 20)));

  // Class 2.1, first row all zeros: DeltaRow of length 0 (two bytes), and
  // the image stays in DeltaRow even where RLE would pay better.
  const Bytes zeros = WriteImage({Bytes(64, 0), Bytes(64, 7), Bytes(64, 7)}, 21);
  const Bytes first = FirstBlock(zeros);
  ASSERT_GE(first.size(), 2u);
  EXPECT_BYTES((Bytes{0, 0}), Bytes(first.begin(), first.begin() + 2));
  const Decoded d21 = DecodeImage(zeros);
  EXPECT_EQ(d21.fault, "");
  EXPECT_EQ(d21.modes, (std::vector<uint8_t>{pxl::eDeltaRowCompression}));

  // Class 2.0 never uses DeltaRow.
  const Decoded d20 = DecodeImage(WriteImage({Bytes(64, 0), Bytes(64, 7), Seq(64)}, 20));
  EXPECT_EQ(d20.fault, "");
  EXPECT_EQ(d20.modes, (std::vector<uint8_t>{pxl::eRLECompression}));
}

TEST(ScanWriteRow, BlocksSplitWhenFull) {
  // Ten literal rows of 3000 bytes (3024 coded): the image's blocks hold
  // 20480 bytes, so the first fills after row 6.
  Rows rows;
  std::mt19937 rng(7);
  for (int i = 0; i < 10; ++i) {
    Bytes r(3000);
    for (BYTE& b : r) b = static_cast<BYTE>(rng());
    for (size_t k = 1; k < r.size(); ++k)
      if (r[k] == r[k - 1]) r[k] ^= 1;
    rows.push_back(r);
  }
  const Bytes bytes = WriteImage(rows, 20);
  const pxldump::Stream s = pxldump::Decode(bytes, {.fragment = true});
  ASSERT_TRUE(s.ok());
  std::vector<std::pair<int64_t, int64_t>> blocks;
  for (const pxldump::Operator& op : s.operators)
    if (op.code == pxl::op::ReadImage)
      blocks.emplace_back(op.Find(pxl::attr::StartLine)->value.Int(), op.Find(pxl::attr::BlockHeight)->value.Int());
  EXPECT_EQ(blocks, (std::vector<std::pair<int64_t, int64_t>>{{0, 6}, {6, 4}}));
  EXPECT_EQ(DecodeImage(bytes).rows, rows);
}

// A block whose coding comes to more than its rows goes uncoded; the image
// keeps the coding its first row chose, and a DeltaRow row after uncoded
// rows must not lean on a seed the printer does not hold.
TEST(ScanWriteRow, BlocksLargerCodedGoUncoded) {
  std::mt19937 rng(3);
  auto noise = [&](size_t n) {
    Bytes r(n);
    for (BYTE& b : r) b = static_cast<BYTE>(rng());
    return r;
  };
  struct Case {
    const char* what;
    Rows rows;
    LONG level;
    std::vector<uint8_t> modes;
  };
  Rows noisy;  // 3000-byte rows: six to a block
  for (int i = 0; i < 12; ++i) noisy.push_back(noise(3000));
  Rows settled = noisy;  // noise, then rows equal to the last noisy one
  for (int i = 0; i < 12; ++i) settled.push_back(noisy.back());
  Rows flat(12, Bytes(3000, 9));
  Rows near;  // 14880-byte rows that code a little smaller than they are
  near.push_back(noise(14880));
  for (int i = 0; i < 8; ++i) {
    Bytes r = near.back();
    for (size_t k = 0; k < r.size(); ++k)
      if (k % 64 < 56) r[k] = static_cast<BYTE>(r[k] + 1 + rng() % 200);
    near.push_back(r);
  }
  Rows banded(3, Bytes(3000, 0));  // zero rows, the noise, then its last row again
  banded.insert(banded.end(), settled.begin(), settled.end());
  const Case cases[] = {
      {"noise, DeltaRow image", noisy, 30, {0, 0, 0}},
      {"noise, RLE image", noisy, 20, {0, 0}},
      {"noise then unchanged rows", settled, 30, {0, 0, 0, 3}},
      {"coded rows, noise, unchanged rows", banded, 30, {3, 0, 0, 3}},
      {"rows that code small", flat, 30, {1}},
      {"rows that code a little smaller", near, 30, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"short literal rows", Rows(4, Bytes{1, 2, 3, 4, 5, 6}), 20, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = WriteImage(c.rows, c.level, nullptr, true);
    const Decoded d = DecodeImage(bytes);
    EXPECT_EQ(d.fault, "");
    EXPECT_EQ(d.modes, c.modes);
    EXPECT_EQ(d.rows, c.rows);
    // Never more than the raw rows (with their padding) and the operators.
    const size_t rawBytes = c.rows.size() * ((c.rows[0].size() + 3) / 4 * 4);
    EXPECT_LE(bytes.size(), rawBytes + 64 + 32 * c.modes.size());
  }
}

TEST(CompWrite, LongBlocksGoInPieces) {
  raster_test::CaptureWriter w;
  Bytes data(50000, 1);
  WriteEmbedHeader(w.xl(), 50000);
  w.Clear();
  EXPECT_EQ(CompWrite(w.xl(), data.data(), 50000), 50000u);
  EXPECT_EQ(w.writes(), (std::vector<size_t>{20480, 20480, 9040}));
  w.Clear();
  CompWrite(w.xl(), data.data(), 32766);
  EXPECT_EQ(w.writes(), (std::vector<size_t>{32766}));
}

TEST(ImageBlockCapacity, Table) {
  struct Case {
    DWORD rowBytes, rows, capacity;
  } cases[] = {
      {1000, 100, 20480},   // 100000 bytes of 8-bit rows
      {30000, 100, 60000},  // two rows longer than a block
      {100, 10, 1000},      // small image: the whole image
      {100, 1, 200},        // one row: two rows' worth
  };
  for (const Case& c : cases) EXPECT_EQ(ImageBlockCapacity(c.rowBytes, c.rows), c.capacity) << c.rowBytes;
}

// Random and structured rows of every length from 1 to 200 and a few long
// ones, at every class level: what the decoder rebuilds is what went in.
TEST(ScanWriteRow, RoundTrip) {
  std::mt19937 rng(12345);
  auto rowOf = [&](size_t n, int kind, const Bytes& prev) {
    Bytes r(n);
    switch (kind) {
      case 0:  // noise
        for (BYTE& b : r) b = static_cast<BYTE>(rng());
        break;
      case 1:  // runs of 1 to 300
        for (size_t i = 0; i < n;) {
          const size_t len = 1 + rng() % 300;
          const BYTE v = static_cast<BYTE>(rng() % 4);
          for (size_t k = 0; k < len && i < n; ++k) r[i++] = v;
        }
        break;
      case 2:  // zeros
        break;
      case 3:  // the previous row with a few changes
        r = prev;
        r.resize(n);
        for (int k = 0; k < 3; ++k) r[rng() % n] = static_cast<BYTE>(rng());
        break;
      default:  // short runs of two
        for (size_t i = 0; i < n; ++i) r[i] = static_cast<BYTE>(i / 2 * 37);
        break;
    }
    return r;
  };
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 200; ++n) lengths.push_back(n);
  for (size_t n : {255u, 256u, 257u, 1021u, 4099u, 14880u}) lengths.push_back(n);
  for (LONG level : {20, 21, 30}) {
    for (size_t n : lengths) {
      for (int first = 0; first < 10; ++first) {
        const bool raw = first >= 5;  // blocks may also go uncoded
        Rows rows;
        Bytes prev(n, 0);
        const int count = n > 1000 ? 4 : 7;
        for (int i = 0; i < count; ++i) {
          prev = rowOf(n, i == 0 ? first % 5 : static_cast<int>(rng() % 5), prev);
          rows.push_back(prev);
        }
        const Decoded d = DecodeImage(WriteImage(rows, level, nullptr, raw));
        ASSERT_EQ(d.fault, "") << "level " << level << " n " << n << " first " << first;
        ASSERT_EQ(d.rows, rows) << "level " << level << " n " << n << " first " << first;
        if (level == 20) {
          ASSERT_EQ(std::count(d.modes.begin(), d.modes.end(), pxl::eDeltaRowCompression), 0);
        }
      }
    }
  }
}

}  // namespace

// Halftone screens: the built-in matrices' properties, the threshold rule
// through every renderer, runs against whole rows, and lists built from
// configurations good and malformed.

#include "draw/dithers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "platform/kernel.h"
#include "settings/bdd_format.h"
#include "settings/devmode.h"

// The row output of this test program: every row handed on is kept.
namespace {
std::vector<std::vector<BYTE>> g_rows;
}
// Stands in for the real row output: FixedRecord puts this function into pfnRowOut. The row is
// copied because it lies in a buffer of the caller that does not outlive the call.
BOOL PDLWriteCompressedScan(void*, BYTE* row, BYTE*, DWORD n) {
  g_rows.emplace_back(row, row + n);
  return TRUE;
}

namespace {

using Row = std::vector<BYTE>;

// The threshold rule written out pixel by pixel.
Row Expected(const DITHERRECORD& rec, const Row& gray, DWORD phase, DWORD pageRow) {
  // Starts from zero bits, so the unused bits of the last byte are expected to be 0 as well.
  Row out((gray.size() + 7) / 8, 0);
  for (size_t x = 0; x < gray.size(); ++x) {
    // The page row picks the matrix row and the phase shifts the starting column, both wrapping at
    // the matrix size.
    const BYTE t = rec.pMatrix[(pageRow % rec.dwHeight) * rec.dwWidth + (x + phase) % rec.dwWidth];
    // The comparison is strict: a pixel equal to its threshold stays white. The leftmost pixel is
    // the highest bit, so x = 10 sets 0x20 in byte 1.
    if (gray[x] < t) out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  }
  return out;
}

Row Render(DITHERRECORD& rec, const Row& gray, DWORD phase, DWORD pageRow) {
  // The 0xAA fill makes bytes or trailing bits that a renderer forgets to write show up as
  // differences from Expected, which has zeros there.
  Row out((gray.size() + 7) / 8 + 4, 0xAA);
  // Rows pile up across calls, so each helper empties the list first and then insists on exactly
  // one row.
  g_rows.clear();
  HT_WriteGrayRow(&rec, nullptr, gray.data(), nullptr, static_cast<DWORD>(gray.size()), phase, pageRow,
                  static_cast<DWORD>((gray.size() + 7) / 8), out.data());
  EXPECT_EQ(g_rows.size(), 1u);
  return g_rows.empty() ? Row{} : g_rows[0];
}

// Cuts the row into runs of equal gray and passes lengths and levels side by side: 5 5 9 becomes
// lengths 2, 1 and levels 5, 9. It calls through the record, so the run renderer chosen for that
// matrix size is the one tested.
Row RenderRuns(DITHERRECORD& rec, const Row& gray, DWORD phase, DWORD pageRow) {
  std::vector<DWORD> lengths;
  Row levels;
  for (size_t x = 0; x < gray.size();) {
    size_t e = x;
    while (e < gray.size() && gray[e] == gray[x]) ++e;
    lengths.push_back(static_cast<DWORD>(e - x));
    levels.push_back(gray[x]);
    x = e;
  }
  Row out((gray.size() + 7) / 8 + 4, 0xAA);
  g_rows.clear();
  rec.pfnWriteRunRow(&rec, nullptr, gray.data(), nullptr, static_cast<DWORD>(gray.size()), phase, pageRow,
                     static_cast<DWORD>((gray.size() + 7) / 8), out.data(), lengths.data(), levels.data(),
                     static_cast<DWORD>(lengths.size()));
  EXPECT_EQ(g_rows.size(), 1u);
  return g_rows.empty() ? Row{} : g_rows[0];
}

// Owns whatever its record allocates: the destructor releases the working data and, for an
// external matrix, the copy.
struct Screen {
  DITHERRECORD rec{};
  explicit Screen(DWORD id) { DRVHT_AddInternalDither(&rec, id); }
  Screen(const BYTE* matrix, DWORD w, DWORD h) {
    BDDHTMATRIX d{w, h, 0, 0};
    // Width and height are set again by member name, so the result does not depend on the order in
    // which the struct declares them. dwSecond is the width and dwFirst the height.
    d.dwSecond = w;
    d.dwFirst = h;
    EXPECT_TRUE(DRVHT_AddExternalDither(&rec, reinterpret_cast<const BYTE*>(&d), matrix, w * h));
  }
  ~Screen() { HT_FreeDither(&rec); }
};

TEST(BuiltInScreens, HaveTheirProperties) {
  struct Case {
    DWORD id;
    const BYTE* matrix;
    DWORD side;
    // The number of distinct thresholds in the matrix, not the number of its cells.
    size_t levels;
    BYTE lo, hi;
    bool tiled8;  // an 8 x 8 tile repeated
    std::vector<BYTE> start;
  } cases[] = {
      {0, DITHER_HP_Fine256, 16, 201, 1, 254, false,
       {112, 170, 158, 99, 71, 45, 51, 78, 109, 166, 155, 98, 70, 44, 49, 76}},
      {1, DITHER_HP_HighCont256, 16, 63, 1, 252, true, {244, 216, 184, 140, 136, 180, 212, 240}},
      {2, DITHER_MSU_None256, 16, 1, 129, 129, true, {129, 129}},
      {3, DITHER_MSU_Coarse256, 16, 64, 1, 252, true, {104, 88, 96, 120, 148, 164, 156, 132}},
      {4, DITHER_MSU_Fine256, 16, 64, 1, 252, true, {64, 128, 96, 160, 72, 136, 104, 168}},
      {5, DITHER_MSU_LineArt256, 16, 13, 8, 128, true, {88, 112, 64, 64, 96, 112, 64, 64}},
      {6, DITHER_PS_Default256, 16, 56, 3, 255, true, {3, 131, 35, 163, 11, 139, 43, 171}},
      {7, DITHER_ORB_Default64, 8, 63, 1, 249, false, {161, 177, 169, 129, 89, 73, 81, 113}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DITHERRECORD& rec = DITHER_BuiltIns[c.id];
    EXPECT_EQ(rec.pMatrix, c.matrix);
    EXPECT_EQ(rec.dwWidth, c.side);
    EXPECT_EQ(rec.dwHeight, c.side);
    EXPECT_EQ(rec.dwFlags, 0u);
    EXPECT_EQ(rec.pfnRenderRow, c.side == 8 ? HT_RenderRow8x8 : HT_RenderRow16x16);
    // A set is sorted and drops duplicates, so its size is the number of levels, and its first and
    // last elements are the lowest and highest threshold.
    const std::set<BYTE> levels(c.matrix, c.matrix + c.side * c.side);
    EXPECT_EQ(levels.size(), c.levels);
    EXPECT_EQ(*levels.begin(), c.lo);
    EXPECT_EQ(*levels.rbegin(), c.hi);
    EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), c.matrix));
    if (c.side == 16) {
      // Compares every cell with its counterpart in the top left 8 x 8 corner; row 9, column 12
      // must equal row 1, column 4. A false result is checked too, so the Fine256 matrix must
      // really differ somewhere.
      bool tiled = true;
      for (DWORD y = 0; y < 16; ++y)
        for (DWORD x = 0; x < 16; ++x) tiled &= c.matrix[y * 16 + x] == c.matrix[(y % 8) * 16 + x % 8];
      EXPECT_EQ(tiled, c.tiled8);
    }
  }
  // The 8 x 8 screen as given, rows 2 and 7.
  const BYTE row2[] = {201, 241, 225, 153, 49, 5, 25, 97}, row7[] = {61, 29, 37, 117, 181, 213, 205, 133};
  // Rows count from 0 and are 8 bytes long, so row 2 starts at 16 and row 7 at 56.
  EXPECT_EQ(std::memcmp(DITHER_ORB_Default64 + 16, row2, 8), 0);
  EXPECT_EQ(std::memcmp(DITHER_ORB_Default64 + 56, row7, 8), 0);
  EXPECT_EQ(&DRVHT_Single, &DITHER_BuiltIns[0]);
}

// Checks both ways of rendering against the same pixel-by-pixel reference, for the built-in
// screens and two external sizes that take the generic path. The seed is fixed, so a failing trial
// can be repeated.
TEST(Renderers, FollowTheThresholdRule) {
  std::mt19937 rng(99);
  BYTE m24x12[24 * 12], m10x3[30];
  for (BYTE& b : m24x12) b = static_cast<BYTE>(rng());
  for (BYTE& b : m10x3) b = static_cast<BYTE>(rng() % 200);
  m10x3[4] = 0;  // a threshold of 0 never prints black
  // Pointers are stored because a copied Screen would share its buffers with the original, and
  // both destructors would free them.
  std::vector<Screen*> screens;
  for (DWORD id = 0; id < kHtBuiltInCount; ++id) screens.push_back(new Screen(id));
  screens.push_back(new Screen(m24x12, 24, 12));
  screens.push_back(new Screen(m10x3, 10, 3));
  for (Screen* s : screens) {
    SCOPED_TRACE(testing::Message() << s->rec.dwWidth << "x" << s->rec.dwHeight);
    ASSERT_TRUE(HT_SelectDither(&s->rec));
    for (int trial = 0; trial < 40; ++trial) {
      // Widths from 1 to 77 include rows that end inside a byte; 77 pixels fill 10 bytes with 3
      // bits left over.
      const size_t width = 1 + rng() % 77;
      Row gray(width);
      for (size_t x = 0; x < width;) {  // runs, so that the run renderer has work
        const size_t len = 1 + rng() % 12;
        const BYTE g = static_cast<BYTE>(rng());
        for (size_t k = 0; k < len && x < width; ++k) gray[x++] = g;
      }
      // The phase stays below the matrix width, but the page row may run past the height, so the
      // renderer has to wrap it.
      const DWORD phase = rng() % s->rec.dwWidth, pageRow = rng() % 100;
      const Row expect = Expected(s->rec, gray, phase, pageRow);
      ASSERT_EQ(Render(s->rec, gray, phase, pageRow), expect) << trial;
      ASSERT_EQ(RenderRuns(s->rec, gray, phase, pageRow), expect) << trial;
    }
    // White stays white, black is black wherever a threshold is above 0.
    const Row white(50, 255), black(50, 0);
    // No threshold can exceed 255, so even the screen whose highest threshold is 255 leaves white
    // untouched. Fifty pixels take 7 bytes.
    EXPECT_EQ(Render(s->rec, white, 0, 3), Row(7, 0));
    // Solid black is compared with the reference instead of all ones, because a threshold of 0
    // leaves its pixel white.
    EXPECT_EQ(Render(s->rec, black, 1, 5), Expected(s->rec, black, 1, 5));
    delete s;
  }
}

TEST(Renderers, PlainThresholdAndPhase) {
  Screen none(2);
  ASSERT_TRUE(HT_SelectDither(&none.rec));
  // Every threshold of this screen is 129, so gray 128 prints solid black and gray 129 prints
  // nothing.
  EXPECT_EQ(Render(none.rec, Row(8, 128), 0, 0), Row{0xFF});
  EXPECT_EQ(Render(none.rec, Row(8, 129), 0, 0), Row{0x00});

  // The 8 x 8 screen at destination x 3 starts at matrix column 3; x 11
  // gives the same phase and the same bits.
  Screen gray64(7);
  ASSERT_TRUE(HT_SelectDither(&gray64.rec));
  // Against a flat gray of 100 the thresholds from column 3 on give 129: 1, then 89, 73 and 81: 0,
  // then 113, 161, 177 and 169: 1, which is 10001111.
  Row ramp(8);
  for (int x = 0; x < 8; ++x) ramp[x] = 100;  // row 0: 161 177 169 129 89 73 81 113
  // Columns 3..7, 0..2 of row 0 against 100: 129 89 73 81 113 161 177 169.
  EXPECT_EQ(Render(gray64.rec, ramp, 3 % 8, 0), Row{0b10001111});
  EXPECT_EQ(Render(gray64.rec, ramp, 11 % 8, 0), Render(gray64.rec, ramp, 3, 0));
}

TEST(Renderers, UninitialisedScreenRendersFromItsMatrix) {
  // Works on a copy, so replacing pfnInit leaves the built-in table as it is.
  DITHERRECORD rec = DITHER_BuiltIns[7];
  rec.pfnInit = [](PDITHERRECORD) -> BOOL { return FALSE; };  // as if memory ran out
  // The record now has no row pointers and no pattern cache, so both renderers must fall back to
  // pMatrix and still match the reference.
  EXPECT_FALSE(HT_SelectDither(&rec));
  const Row gray(20, 100);
  EXPECT_EQ(Render(rec, gray, 2, 9), Expected(rec, gray, 2, 9));
  EXPECT_EQ(RenderRuns(rec, gray, 2, 9), Expected(rec, gray, 2, 9));
  HT_FreeDither(&rec);
}

// ---- Lists from configurations ----

struct FakeConfig {
  HGLOBAL header = 0;
  tagDRVDEVMODE dm{};

  // ids of section 35; one descriptor per screen; the matrix bytes.
  FakeConfig(const std::vector<WORD>& ids, const std::vector<BDDHTMATRIX>& descs, const std::vector<BYTE>& bytes,
             WORD version = kBddVersion) {
    // The header is zero-filled, so sections that are not set below have a count of 0 and no
    // handle.
    header = GlobalAlloc(GHND, kBddHeaderBytes);
    BDD* h = static_cast<BDD*>(GlobalLock(header));
    h->wVersion = version;
    // The count of this section decides how many screens the list gets. The text itself is filler
    // that DRVHT_InitDitherList does not read.
    Put(h->Sect[kSectDrvHtText], 4, static_cast<DWORD>(ids.size()), std::vector<BYTE>(ids.size() * 4, 'x'));
    std::vector<BYTE> idBytes(ids.size() * 2);
    if (!ids.empty()) std::memcpy(idBytes.data(), ids.data(), idBytes.size());
    Put(h->Sect[kSectDrvHtId], 2, static_cast<DWORD>(ids.size()), idBytes);
    std::vector<BYTE> descBytes(descs.size() * sizeof(BDDHTMATRIX));
    if (!descs.empty()) std::memcpy(descBytes.data(), descs.data(), descBytes.size());
    Put(h->Sect[kSectHtMatrix], kHtMatrixDescBytes, static_cast<DWORD>(descs.size()), descBytes);
    // The matrix bytes are stored as a single item as long as the whole data, or as no item when
    // there are none.
    Put(h->Sect[kSectHtBytes], static_cast<DWORD>(bytes.size()), bytes.empty() ? 0 : 1, bytes);
    GlobalUnlock(header);
    dm.hDeviceInfo = header;
  }
  ~FakeConfig() { BddFree(header); }

  static void Put(SECTINFO& s, DWORD itemSize, DWORD count, const std::vector<BYTE>& data) {
    s.dwCount = count;
    s.dwItemSize = itemSize;
    s.dwTotal = static_cast<DWORD>(data.size());
    // An empty section keeps its zero handle, which the list builder treats as data that is not
    // there.
    if (data.empty()) return;
    s.hData = GlobalAlloc(GHND, data.size());
    std::memcpy(GlobalLock(s.hData), data.data(), data.size());
    GlobalUnlock(s.hData);
  }
};

// Builds the list in a member instead of through DRVHT_CreateDithers. DRVHT_DeleteDithers would
// also try to free the list structure as a global block, so the destructor frees just the records
// and their array.
struct List {
  DITHERLIST list{};
  // Must stay declared after list: members are initialised in declaration order, and the
  // initialiser of ok fills list. The other way round, list would be zeroed after it was filled
  // and its records lost.
  bool ok;
  explicit List(FakeConfig& c) : ok(DRVHT_InitDitherList(&list, &c.dm)) {}
  ~List() {
    for (DWORD i = 0; list.pRecords && i < list.cDithers; ++i) HT_FreeDither(&list.pRecords[i]);
    if (list.pRecords) {
      HGLOBAL h = GlobalHandle(list.pRecords);
      GlobalUnlock(h);
      GlobalFree(h);
    }
  }
  const DITHERRECORD& at(DWORD i) const { return list.pRecords[i]; }
};

TEST(DitherList, RendererChoiceByScreen) {
  // Exactly the three external matrices: 256 bytes at offset 0, 288 at 256 and 64 at 544.
  std::vector<BYTE> bytes(16 * 16 + 24 * 12 + 64, 50);
  const std::vector<BDDHTMATRIX> descs = {
      {0, 0, 0, 0},             // built-in 3
      {16, 16, 0, 0},           // external 16 x 16 at 0
      {24, 12, 0, 256},         // external 24 wide, 12 high
      {8, 8, 0, 256 + 288},     // external 8 x 8
      {0, 0, 0, 0},             // id 256: no such screen
  };
  // Ids and descriptors pair up by position, so the built-in screen needs an empty descriptor too,
  // or the later ones would shift.
  FakeConfig c({3, 257, 258, 259, 256}, descs, bytes);
  List l(c);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.list.cDithers, 5u);
  struct Expect {
    DWORD w, h, flags;
    PFN_HT_RENDERROW render;
    PFN_HT_WRITERUNS runs;
  } expect[] = {
      {16, 16, 0, HT_RenderRow16x16, HT_WriteRunRender16x16},
      {16, 16, kHtOwnsMatrix, HT_RenderRow16x16, HT_WriteRunRender16x16},
      {24, 12, kHtOwnsMatrix | kHtGeneric, HT_RenderRowANY, HT_WriteRunRenderANY},
      {8, 8, kHtOwnsMatrix, HT_RenderRow8x8, HT_WriteRunRender8x8},
      {16, 16, 0, HT_RenderRow16x16, HT_WriteRunRender16x16},  // the default screen
  };
  for (DWORD i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.at(i).dwWidth, expect[i].w);
    EXPECT_EQ(l.at(i).dwHeight, expect[i].h);
    // kHtInitialised is absent from the expected flags because building the list sets up no
    // screen; that happens on selection.
    EXPECT_EQ(l.at(i).dwFlags, expect[i].flags);
    EXPECT_EQ(l.at(i).pfnRenderRow, expect[i].render);
    EXPECT_EQ(l.at(i).pfnWriteRunRow, expect[i].runs);
    EXPECT_EQ(l.at(i).pfnRowOut, PDLWriteCompressedScan);
  }
  EXPECT_EQ(l.at(0).pMatrix, DITHER_MSU_Coarse256);
  EXPECT_EQ(l.at(4).pMatrix, DITHER_HP_Fine256);
  EXPECT_NE(l.at(1).pMatrix, bytes.data());  // a copy the record owns

  // Selection: the first is current after creation; an index past the list
  // answers null and keeps the current screen.
  l.list.pCurrent = &l.list.pRecords[0];
  EXPECT_EQ(DRVHT_SelectDither(&l.list, 2), &l.list.pRecords[2]);
  EXPECT_TRUE(l.at(2).dwFlags & kHtInitialised);
  // Index 5 equals the number of screens and is the first one out of range.
  EXPECT_EQ(DRVHT_SelectDither(&l.list, 5), nullptr);
  EXPECT_EQ(l.list.iCurrent, 2u);
  EXPECT_EQ(DRVHT_SelectDither(nullptr, 0), nullptr);
}

TEST(DitherList, NoScreensGiveTheDefault) {
  FakeConfig c({}, {}, {});
  List l(c);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.list.cDithers, 1u);
  EXPECT_EQ(l.at(0).pMatrix, DITHER_HP_Fine256);
  EXPECT_EQ(l.at(0).pfnRenderRow, HT_RenderRow16x16);
}

// Each descriptor trips a different check. The second asks for 64 bytes at offset 8 of a 64-byte
// section, where only 56 remain; the last has sides whose product would wrap to 0.
TEST(DitherList, MalformedMatricesFallBackWithoutCrashing) {
  std::vector<BYTE> bytes(64, 9);
  const std::vector<BDDHTMATRIX> descs = {
      {0, 0, 0, 0},        // 0 x 0
      {8, 8, 0, 8},        // runs past the section
      {300, 1, 0, 0},      // wider than any screen
      {8, 8, 0, 0xFFFFFFF0},  // offset far out
      {0x10000, 0x10000, 0, 0},  // a size that would wrap in 32 bits
  };
  FakeConfig c({257, 258, 259, 260, 261, 262}, descs, bytes);  // the sixth has no descriptor
  List l(c);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.list.cDithers, 6u);
  for (DWORD i = 0; i < 6; ++i) {
    EXPECT_EQ(l.at(i).pMatrix, DITHER_HP_Fine256) << i;
    // The records share the default matrix but are separate copies, so each one is selected and
    // sets up working data of its own.
    EXPECT_EQ(DRVHT_SelectDither(&l.list, i), &l.list.pRecords[i]);
  }
  const Row gray(33, 120);
  // The screen without a descriptor was selected last in the loop, so it must now render exactly
  // like the default one.
  DITHERRECORD& last = l.list.pRecords[5];
  EXPECT_EQ(Render(last, gray, 0, 0), Expected(last, gray, 0, 0));

  // The version is checked before anything is allocated, so the List destructor finds no records
  // to free.
  FakeConfig old({0}, {}, {}, 35);  // another format version
  List none(old);
  EXPECT_FALSE(none.ok);
}

}  // namespace

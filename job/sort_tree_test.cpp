// The sort tag tree read from tag records: the shapes recorded jobs give,
// tag files that describe no job (read without harm and refused), and the
// index translations of the page sorter.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "sort_internal.h"

namespace {

// A side's records: page header, paper selection (88 bytes), `subpages`
// logical pages (each 12 bytes of properties, then `body` bytes), footer.
struct Recorder {
  std::vector<tagSORTTAG> tags;
  DWORD at = 0;
  void Tag(DWORD type, DWORD bytes = 0) {
    tags.push_back({type, at});
    at += bytes;
  }
  void Side(bool sheet_start, int subpages, bool sheet_end) {
    if (sheet_start) Tag(kTagSheet);
    Tag(kTagPageHeader);
    Tag(kTagEndOfSection);
    Tag(kTagPaperSel, 88);
    Tag(kTagEndOfSection);
    for (int i = 0; i < subpages; ++i) {
      Tag(kTagSubpage);
      Tag(kTagPageProps, 12);
      Tag(kTagEndOfSection, 100);
      Tag(kTagEndOfSection);
    }
    Tag(kTagPageFooter, 10);
    Tag(kTagEndOfSection);
    if (sheet_end) Tag(kTagEndOfSection);
  }
  void Header() {
    Tag(kTagJobHeader, 50);
    Tag(kTagEndOfSection);
  }
  void Footer() {
    Tag(kTagJobFooter, 20);
    Tag(kTagEndOfSection, 5);
  }
};

// A duplex 2-up job of `sheets` sheets.
Recorder Duplex2Up(int sheets) {
  Recorder r;
  r.Header();
  for (int s = 0; s < sheets; ++s) {
    r.Side(true, 2, false);
    r.Side(false, 2, true);
  }
  r.Footer();
  return r;
}

TEST(SortTreeTest, ARecordedJobGivesItsShape) {
  Recorder r = Duplex2Up(3);
  CSortDoc doc(3, 2, 3);
  ASSERT_TRUE(doc.Read(r.tags.data(), r.tags.size(), r.at));
  EXPECT_EQ(doc.CountItems(2), 3u);    // sheets
  EXPECT_EQ(doc.CountItems(3), 6u);    // pages
  EXPECT_EQ(doc.CountItems(5), 12u);   // halves
  EXPECT_EQ(doc.CountItems(6), 12u);   // logical pages

  // Bundles of 2: a second sheet list for the third sheet.
  CSortDoc bundled(3, 2, 2);
  ASSERT_TRUE(bundled.Read(r.tags.data(), r.tags.size(), r.at));
  EXPECT_EQ(bundled.CountItems(1), 2u);
}

TEST(SortTreeTest, PagesWithoutNupAndFourUpSides) {
  // N-up off: one logical page per half, so a page holds two at most.
  Recorder off;
  off.Header();
  off.Side(true, 2, true);
  off.Footer();
  CSortDoc doc(1, -1, 1);
  ASSERT_TRUE(doc.Read(off.tags.data(), off.tags.size(), off.at));
  EXPECT_EQ(doc.CountItems(5), 2u);

  // 4-up: two logical pages to a half; a fifth on one page fails.
  Recorder four;
  four.Header();
  four.Side(true, 4, true);
  four.Footer();
  CSortDoc ok(1, 4, 1);
  ASSERT_TRUE(ok.Read(four.tags.data(), four.tags.size(), four.at));
  EXPECT_EQ(ok.CountItems(5), 2u);
  EXPECT_EQ(ok.CountItems(6), 4u);
  Recorder five;
  five.Header();
  five.Side(true, 5, true);
  five.Footer();
  CSortDoc bad(1, 4, 1);
  EXPECT_FALSE(bad.Read(five.tags.data(), five.tags.size(), five.at));
}

// Tag files that do not describe a job are refused, never read past.
TEST(SortTreeTest, DamagedTagFilesAreRefused) {
  const Recorder good = Duplex2Up(2);
  struct Case {
    const char* what;
    std::vector<tagSORTTAG> tags;
    DWORD data_size;
  };
  std::vector<Case> cases;
  auto edited = [&](const char* what, auto edit, DWORD size = 0) {
    std::vector<tagSORTTAG> t = good.tags;
    edit(t);
    cases.push_back({what, t, size ? size : good.at});
  };
  cases.push_back({"no tags for a data file", {}, 100});
  edited("first section not at the start", [](auto& t) { t[0].dwOffset = 4; });
  edited("offsets running backwards", [](auto& t) { t[10].dwOffset = 1; });
  edited("an offset past the data file", [](auto& t) { t[12].dwOffset = 0xFFFFFFF0; });
  edited("a data file shorter than the tags", [](auto&) {}, 60);
  edited("a section end at the document", [](auto& t) { t.insert(t.begin() + 2, {kTagEndOfSection, t[2].dwOffset}); });
  edited("an unknown tag", [](auto& t) { t[20].dwType = 77; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSortDoc doc(2, 2, 2);
    EXPECT_FALSE(doc.Read(c.tags.data(), c.tags.size(), c.data_size));
  }
  // Every prefix and every single-record change of a good file is read
  // without harm (what the sanitizers watch); only whole ones are taken.
  for (size_t n = 0; n < good.tags.size(); ++n) {
    CSortDoc doc(2, 2, 2);
    doc.Read(good.tags.data(), n, good.at);
    for (DWORD type = 0; type < 14; ++type) {
      std::vector<tagSORTTAG> t = good.tags;
      t[n].dwType = type;
      CSortDoc changed(2, 2, 2);
      changed.Read(t.data(), t.size(), good.at);
    }
  }
}

// Many watermark font refreshes no longer fill the document: every
// download is kept, and the job still reads.
TEST(SortTreeTest, ManyWatermarkRefreshesKeepTheJob) {
  Recorder r;
  r.Header();
  for (int s = 0; s < 20; ++s) {
    r.Tag(kTagSheet);
    r.Tag(kTagPageHeader);
    r.Tag(kTagEndOfSection);
    r.Tag(kTagPaperSel, 88);
    r.Tag(kTagEndOfSection);
    r.Tag(kTagSubpage);
    r.Tag(kTagPageProps, 12);
    r.Tag(kTagEndOfSection, 40);
    r.Tag(kTagWatermarkFooter, 8);
    r.Tag(kTagEndOfSection);
    r.Tag(kTagWatermarkHeader, 30);
    r.Tag(kTagEndOfSection);
    r.Tag(kTagEndOfSection);
    r.Tag(kTagPageFooter, 10);
    r.Tag(kTagEndOfSection);
    r.Tag(kTagEndOfSection);
  }
  r.Tag(kTagWatermarkFooter, 8);
  r.Tag(kTagEndOfSection);
  r.Footer();
  CSortDoc doc(20, -1, 20);
  EXPECT_TRUE(doc.Read(r.tags.data(), r.tags.size(), r.at));
}

bool IsPermutation(SortXlt xlt, LONG n) {
  std::vector<LONG> to;
  for (LONG i = 0; i < n; ++i) to.push_back(xlt(i, n));
  std::vector<LONG> sorted = to;
  std::sort(sorted.begin(), sorted.end());
  std::vector<LONG> expected(static_cast<size_t>(n));
  std::iota(expected.begin(), expected.end(), 0);
  return sorted == expected;
}

TEST(SortTreeTest, TranslationsAndTheirCycles) {
  for (LONG n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(IsPermutation(ReverseXlt, n));
    EXPECT_TRUE(IsPermutation(SwapFrontSubPagesXlt, n));
    // The sheet completion gives even counts of halves; for odd ones these
    // reach a position outside only from the last, which starts no cycle.
    EXPECT_EQ(IsPermutation(SpeedPrintXlt, n), n % 2 == 0);
    EXPECT_EQ(IsPermutation(SwapBackSubPagesXlt, n), n % 2 == 0);
    EXPECT_EQ(IsPermutation(BookletXlt, n), n % 2 == 0);
  }
  // Booklet of 8 halves: targets of positions 0 to 7.
  std::vector<LONG> to;
  for (LONG i = 0; i < 8; ++i) to.push_back(BookletXlt(i, 8));
  EXPECT_EQ(to, (std::vector<LONG>{0, 2, 4, 6, 7, 5, 3, 1}));
  to.clear();
  for (LONG i = 0; i < 8; ++i) to.push_back(SpeedPrintXlt(i, 8));
  EXPECT_EQ(to, (std::vector<LONG>{0, 2, 4, 6, 1, 3, 5, 7}));

  // Reorder moves the node at i to the translation of i; an odd booklet
  // is left as it came.
  for (LONG halves : {8L, 6L, 5L}) {
    SCOPED_TRACE(halves);
    Recorder r;
    r.Header();
    for (LONG s = 0; s < (halves + 3) / 4; ++s) {
      r.Side(true, 2, halves - 4 * s <= 2);
      if (halves - 4 * s > 2) r.Side(false, 2, true);
    }
    r.Footer();
    const DWORD sheets = static_cast<DWORD>((halves + 3) / 4);
    CSortDoc doc(sheets, 2, sheets);
    ASSERT_TRUE(doc.Read(r.tags.data(), r.tags.size(), r.at));
    std::vector<SortSlot> before;
    doc.Collect(5, &before);
    std::vector<CTag*> nodes;
    for (const SortSlot& s : before) nodes.push_back(s.parent->GetItem(s.index));
    CSorter sorter(&doc);
    sorter.ReorderByLevel(2, 5, BookletXlt, SwapXfer);
    std::vector<SortSlot> after;
    doc.Collect(5, &after);
    ASSERT_EQ(after.size(), nodes.size());
    const LONG n = static_cast<LONG>(nodes.size());
    const bool moved = IsPermutation(BookletXlt, n);
    for (LONG i = 0; i < n; ++i) {
      const LONG j = moved ? BookletXlt(i, n) : i;
      EXPECT_EQ(after[static_cast<size_t>(j)].parent->GetItem(after[static_cast<size_t>(j)].index),
                nodes[static_cast<size_t>(i)])
          << i;
    }
  }
}

}  // namespace

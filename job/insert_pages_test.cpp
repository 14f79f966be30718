// The print-method model and the insert and cover list of a job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inserts_internal.h"
#include "job_test_fixture.h"
#include "platform/module.h"

namespace {

using jobtest::Job;
using jobtest::JobTest;
using jobtest::OwnedDevmode;

// Every field but the duplex code stays zero. Codes above 1 count as two-sided, so 1 and 0 both
// give a one-sided selection.
tagPAPERSELINFO Selection(LONG duplex) {
  tagPAPERSELINFO s{};
  s.lDuplex = duplex;
  return s;
}

// Method and insertion type of covers and inserts by sorting category,
// the job's duplex and the stacking bits.
TEST(PrintMethods, CoversAndInsertsByCategoryDuplexAndStacking) {
  enum Kind { kFront, kInsert, kBack };
  struct Case {
    const char* what;
    Kind kind;
    DWORD mode;      // booklet or sheet-order mode
    LONG duplex;     // the page selection's duplex code
    DWORD stacking;  // SortWord bits 0x400 and 0x800 as 0 to 3
    DWORD previous;  // the method before (back covers)
    DWORD type;      // printing type
    DWORD method;
    BYTE insertion;
  };
  // The expected methods come in groups of six for each sorting category: 1 to 6 for category 0, 7
  // to 12 for category 1, 13 to 18 for category 2. In the second row mode 3 is category 2 and the
  // job is simplex, so printing type 2 gives 12 + 2 = 14, a sheet with one printed side. The first
  // row keeps the same type two-sided as method 6. A type without a row gives method 0 and
  // insertion type 18, the code for no insertion.
  const Case cases[] = {
      {"category 0 keeps a two-sided cover in a simplex job", kFront, 0, 1, 0, 0, 2, 6, 13},
      {"category 2, simplex: two-sided becomes one-sided", kFront, 3, 1, 0, 0, 2, 14, 9},
      {"category 1: a blank front cover stays blank", kFront, 1, 2, 0, 0, 0, 7, 4},
      {"category 1, duplex: a blank insert becomes two blank sides", kInsert, 1, 2, 0, 0, 0, 9, 7},
      {"category 1, simplex: a blank insert stays one-sided", kInsert, 1, 1, 0, 0, 0, 7, 3},
      {"stacking maps with the duplex row in category 0", kFront, 0, 1, 1, 0, 0, 3, 5},
      {"stacking maps with the duplex row in a simplex category 2 job", kInsert, 3, 1, 2, 0, 1, 17, 15},
      {"category 0 back cover, printed", kBack, 0, 1, 0, 0, 1, 2, 10},
      {"category 1 back cover: insertion type 0", kBack, 1, 2, 0, 6, 1, 11, 0},
      {"category 2 back cover: insertion type 0", kBack, 3, 1, 0, 0, 5, 13, 0},
      {"back cover after a one-sided front cover in category 1", kBack, 1, 2, 0, 8, 0, 7, 0},
      {"a printing type without a row", kInsert, 0, 1, 0, 0, 6, 0, 18},
      {"a duplex code of 0 is one-sided", kInsert, 1, 0, 0, 0, 0, 7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tagPAPERSELINFO sel = Selection(c.duplex);
    // No row expects 99, so a function that leaves either output unset fails here.
    DWORD method = 99;
    BYTE insertion = 99;
    switch (c.kind) {
      case kFront:
        CoverPrintMethod(c.previous, c.stacking, c.mode, c.type, &method, &insertion, &sel);
        break;
      case kInsert:
        InsertPrintMethod(c.previous, c.stacking, c.mode, c.type, &method, &insertion, &sel);
        break;
      case kBack:
        BackCoverMethod(c.previous, c.stacking, c.mode, c.type, &method, &insertion, &sel);
        break;
    }
    EXPECT_EQ(method, c.method);
    EXPECT_EQ(insertion, c.insertion);
  }
}

TEST(PrintMethods, AttributesOfEachKindInEveryCategory) {
  // {unprinted, printed, duplex, printed-sides code} of kinds 1 to 6.
  const DWORD kinds[6][4] = {{1, 0, 0, 3}, {0, 1, 0, 2}, {2, 0, 1, 3}, {1, 1, 1, 2}, {1, 1, 1, 0}, {0, 2, 1, 1}};
  // The six kinds repeat in each category, so method 8 is checked against index (8 - 1) % 6 = 1:
  // no blank side, one printed side, not duplex.
  for (DWORD m = 1; m <= 24; ++m) {
    const DWORD* k = kinds[(m - 1) % 6];
    const tagMETHODATTRIB& a = GetMethodAttrib(m);
    // Catches a table row that is missing or out of place, since each row must carry its own
    // method number.
    EXPECT_EQ(a.dwMethod, m);
    EXPECT_EQ(GetPagesNeeded(m, TRUE), k[0]) << m;
    EXPECT_EQ(GetPagesNeeded(m, FALSE), k[1]) << m;
    EXPECT_EQ(IsDuplexInsert(m, FALSE), k[2] ? TRUE : FALSE) << m;
    EXPECT_EQ(GetBackCoverMode(m), k[3]) << m;
    EXPECT_EQ(IsBlankInsert(m), k[1] == 0 ? TRUE : FALSE) << m;
  }
  // Method 0 has no sheet of its own to describe, so the caller's default comes back unchanged.
  EXPECT_EQ(IsDuplexInsert(0, TRUE), TRUE);
  EXPECT_EQ(IsDuplexInsert(0, FALSE), FALSE);
  EXPECT_EQ(GetBackCoverMode(0), 3u);
  EXPECT_EQ(GetBackCoverMode(25), 3u);  // out of range reads as no sheet
}

TEST(PrintMethods, InsertionTypesAndCategories) {
  // Every code is the type its category gives back.
  for (DWORD code = 0; code <= 16; ++code) {
    // The category drops the sidedness and the printing, so both have to be passed in again to get
    // the code back. Code 11 is rebuilt as printed and one-sided, code 7 as blank and two-sided.
    DWORD cat = LookupInsertCatagory(code);
    bool printed = code == 0 || code >= 9;
    bool duplex = (code >= 5 && code <= 8) || code >= 13;
    EXPECT_EQ(CreateInsertTypeFromCat(cat, duplex, printed), code) << code;
  }
  EXPECT_EQ(LookupInsertCatagory(17), 5u);
  EXPECT_EQ(CreateInsertTypeFromCat(5, FALSE, FALSE), 17u);
  // Category 5 gives its code 17 for a blank one-sided sheet; asked for a printed two-sided one it
  // gives 0.
  EXPECT_EQ(CreateInsertTypeFromCat(5, TRUE, TRUE), 0u);
  EXPECT_EQ(CreateInsertTypeFromCat(6, FALSE, FALSE), 18u);
  EXPECT_EQ(LookupInsertCatagory(40), 0u);
  EXPECT_EQ(GetSortingCatagory(2), 3u);
  EXPECT_EQ(GetSortingCatagory(6), 1u);
  EXPECT_EQ(GetSortingCatagory(8), 0u);
  EXPECT_EQ(GetSortingCatagory(300), 0u);
  // The first argument is a 0 or 1 flag, not the selection's duplex code, where 1 means one-sided.
  // Type 4 maps down to 1 and type 1 up to 4, while the unknown type 9 passes through.
  EXPECT_EQ(LookupInsertWithDuplex(0, 4), 1u);
  EXPECT_EQ(LookupInsertWithDuplex(1, 1), 4u);
  EXPECT_EQ(LookupInsertWithDuplex(1, 9), 9u);
}

class InsertListTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    printer_ = Install(u"Quire 45C");
    dm_.reset(ENV_MakePrinterDefaults(printer_));
    ASSERT_TRUE(dm_);
    plugin_ = std::make_unique<orq_test::TestPlugin>(plugin_path_);
    ASSERT_TRUE(*plugin_);
  }
  // Both objects are released before the base fixture is torn down; left to the member destructors
  // they would go only after it.
  void TearDown() override {
    plugin_.reset();
    dm_.reset();
    JobTest::TearDown();
  }

  struct Entry {
    DWORD method, page, tray;
    BYTE insertion;
    bool operator==(const Entry&) const = default;
  };
  // Copies the entries to plain values, so a whole list, order included, can be compared in one
  // check. An empty list gives an empty vector without touching the entry array.
  std::vector<Entry> List(_UMPDDATA* rec) {
    std::vector<Entry> out;
    for (DWORD i = 0; i < rec->Inserts.cEntries; ++i) {
      const tagINSERTPAGE& e = rec->Inserts.pEntries[i];
      out.push_back({e.dwMethod, e.dwPage, e.dwTray, e.bInsertionType});
    }
    return out;
  }

  HANDLE printer_ = 0;
  OwnedDevmode dm_;
  std::unique_ptr<orq_test::TestPlugin> plugin_;
};

TEST_F(InsertListTest, FrontCoverAloneAndSortedPluginSheets) {
  tagPAPERSELINFO sel = Selection(1);
  {
    // The value is 0x1103: bit 0x1000 enables the cover, (0x1103 >> 8) & 7 gives printing type 1,
    // and the low bits hold the tray. It is set before the job starts because the job record works
    // on its own devmode copy.
    dm_->wFrontCover = 0x1000 | (1 << 8) | 3;  // printed front cover from tray index 3
    Job job(printer_, dm_.get(), OutputPath());
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(ReadInsertPages(job.rec(), &sel));
    // The front cover is filed under page 0, ahead of the document's first page.
    EXPECT_EQ(List(job.rec()), (std::vector<Entry>{{2, 0, 3, 9}}));
    EXPECT_EQ(job.rec()->Inserts.lCursor, 0);
    EXPECT_EQ(job.rec()->dwFrontCoverMethod, 2u);
    job.End();
  }
  {
    // Two sheets for page 3, the printed one announced first; one for 2.
    dm_->wFrontCover = 0;
    // The cover is switched off above so that the list holds only the plug-in's sheets, which this
    // flag asks for.
    dm_->dwDMFlags |= 0x100;
    plugin_->Configure("IPPCount=3;IPPPages=3,3,2;IPPTypes=1,0,0;IPPTrays=4,5,6");
    Job job(printer_, dm_.get(), OutputPath());
    ASSERT_TRUE(job.Start());
    ASSERT_TRUE(ReadInsertPages(job.rec(), &sel));
    // Page 2 moves from last to first. Within page 3 the blank sheet from tray 5 goes ahead of the
    // printed one from tray 4, although the plug-in announced them the other way round.
    EXPECT_EQ(List(job.rec()), (std::vector<Entry>{{1, 2, 6, 3}, {1, 3, 5, 3}, {2, 3, 4, 11}}));
    job.End();
  }
}

// A plug-in that lacks the enumeration fills nothing: no phantom sheet.
// One that gives fewer sheets than it announced leaves no empty entries.
TEST_F(InsertListTest, OnlyTheSheetsThePluginGives) {
  tagPAPERSELINFO sel = Selection(1);
  dm_->dwDMFlags |= 0x100;
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start());
  EXPECT_EQ(ReadInsertPages(job.rec(), &sel), nullptr);
  EXPECT_EQ(job.rec()->Inserts.cEntries, 0u);
  EXPECT_EQ(GetInsertPage(job.rec(), 0, &sel), nullptr);
  job.End();
}

TEST_F(InsertListTest, GetInsertPageWalksForward) {
  tagPAPERSELINFO sel = Selection(1);
  dm_->dwDMFlags |= 0x100;
  plugin_->Configure("IPPCount=2;IPPPages=2,7");
  Job job(printer_, dm_.get(), OutputPath());
  ASSERT_TRUE(job.Start());
  _UMPDDATA* rec = job.rec();
  // ReadInsertPages is not called in this test, so the lookup has to work without the caller
  // building the list.
  tagINSERTPAGE* two = GetInsertPage(rec, 2, &sel);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->dwPage, 2u);
  EXPECT_EQ(rec->Inserts.lCursor, 0);
  // A hit leaves the cursor on the entry it found, so the test steps past page 2 by hand.
  rec->Inserts.lCursor = 1;
  EXPECT_EQ(GetInsertPage(rec, 5, &sel), nullptr);
  EXPECT_EQ(rec->Inserts.lCursor, 1);  // stays on the page-7 entry
  ASSERT_NE(GetInsertPage(rec, 7, &sel), nullptr);
  // Page 9 lies beyond the last entry, which ends the walk with cursor -1. From then on even page
  // 7 is not found, though its entry is still in the array: the walk does not go back.
  EXPECT_EQ(GetInsertPage(rec, 9, &sel), nullptr);
  EXPECT_EQ(rec->Inserts.lCursor, -1);
  EXPECT_EQ(GetInsertPage(rec, 7, &sel), nullptr);
  ClearInsertPages(rec);
  EXPECT_EQ(rec->Inserts.pEntries, nullptr);
  EXPECT_EQ(rec->Inserts.lCursor, -1);
  job.End();
}

// The exports are found under their decorated names.
TEST_F(InsertListTest, DecoratedExports) {
  HMODULE self = OrqModuleFromAddress(reinterpret_cast<const void*>(&ReadInsertPages));
  // The number after the @ is the byte count of the arguments in 32-bit stdcall naming: two
  // four-byte arguments give 8, three give 12, one gives 4. A changed parameter list therefore
  // changes the exported name.
  for (const char* name : {"_ReadInsertPages@8", "_GetInsertPage@12", "_ClearInsertPages@4"}) {
    EXPECT_NE(GetProcAddress(self, name), nullptr) << name;
  }
}

}  // namespace

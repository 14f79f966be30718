// Reordered jobs end to end through the job exports: every page carries its
// number (a comment "pN" as its content), and the decoded output must show
// the sheets, sides and halves where each order puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_test_fixture.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/store.h"
#include "sort_internal.h"

namespace {

using jobtest::Bytes;
using jobtest::Edit;
using jobtest::Job;

// A PCL XL comment operator with `text` (at most 255 bytes).
Bytes CommentBytes(const std::string& text) {
  std::string b = "\xC8\xC1";
  b += static_cast<char>(text.size());
  b += '\0';
  b += text;
  b += '\xF8';
  b += static_cast<char>(pxl::attr::CommentData);
  b += static_cast<char>(pxl::op::Comment);
  return Bytes(b.begin(), b.end());
}

// Page data that names its page: a comment "p<N>".
Bytes Marker(int page) {
  return CommentBytes("p" + std::to_string(page));
}

// The sides of a decoded job in order, "/" between them: each side its
// page numbers in order ("-" for a side with none), "," between them.
std::string SideOrder(const pxldump::Stream& s) {
  std::string out;
  std::string side;
  bool open = false;
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::BeginPage) {
      open = true;
      side.clear();
    } else if (op.code == pxl::op::Comment && open) {
      const pxldump::Attribute* a = op.Find(pxl::attr::CommentData);
      const std::string text = a ? a->value.Text() : "";
      if (text.size() > 1 && text[0] == 'p' && text[1] >= '0' && text[1] <= '9') {
        if (!side.empty()) side += ",";
        side += text.substr(1);
      }
    } else if (op.code == pxl::op::EndPage && open) {
      if (!out.empty()) out += "/";
      out += side.empty() ? "-" : side;
      open = false;
    }
  }
  return out;
}

class SortJobTest : public jobtest::ColourPrinterTest {
 protected:
  void SetUp() override {
    ColourPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    plugin_ = std::make_unique<orq_test::TestPlugin>(plugin_path_);
  }
  void TearDown() override {
    OrqFailFileWrites(nullptr, 0);
    plugin_.reset();
    ColourPrinterTest::TearDown();
  }

  // A job of `pages` numbered pages on the defaults changed by `edit`;
  // answers whether every page and the end succeeded.
  bool Print(int pages, const Edit& edit = {}) {
    Bytes dm = EditedDefaults(edit);
    auto* d = reinterpret_cast<tagDRVDEVMODE*>(dm.data());
    Job job(printer_, d, OutputPath());
    if (!job.Start()) return false;
    bool ok = true;
    for (int i = 0; i < pages && ok; ++i) ok = job.Page(Marker(i + 1)) != FALSE;
    ok = job.End() != FALSE && ok;
    output_ = job.Output();
    return ok;
  }

  pxldump::Stream Decoded() {
    pxldump::Stream s = pxldump::Decode(output_);
    EXPECT_TRUE(s.ok()) << (s.fault ? pxldump::FormatFault(*s.fault) : "");
    return s;
  }

  std::unique_ptr<orq_test::TestPlugin> plugin_;
};

// Where every page must land, worked out by hand from the orders: sides
// in output order, "/" between sides, "," between the halves of a side,
// "-" for a side with no page.  The sample model's default bin stacks face
// down, so a booklet's sheets also go out last first and turned over;
// bin 1 (face up) stacks in reverse order without a booklet.
TEST_F(SortJobTest, SheetAndSideOrderOfEachOrder) {
  struct Case {
    const char* what;
    Edit edit;
    std::string plugin;
    int pages;
    const char* sides;
  };
  const Edit booklet = [](tagDRVDEVMODE* d) { d->wBookletMode = 1; };
  const Edit booklet_face_up = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 1;
    d->wPaperDest = 1;
  };
  const Edit reverse = [](tagDRVDEVMODE* d) { d->wPaperDest = 1; };
  const Edit reverse_duplex = [](tagDRVDEVMODE* d) {
    d->wPaperDest = 1;
    d->dmPublic.dmDuplex = 2;
  };
  const Edit interleave = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 7;
    d->wInterleaveTray = 4;
  };
  const Edit interleave_copies = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 8;
    d->wInterleaveTray = 4;
  };
  const Edit interleave_copies_duplex = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 8;
    d->wInterleaveTray = 4;
    d->dmPublic.dmDuplex = 2;
  };
  const Edit bundles = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 4;
    d->bBundleSize = 2;
  };
  const Edit cut_stack = [](tagDRVDEVMODE* d) { d->wBookletMode = 3; };
  const Edit cut_stack_long_edge = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 3;
    d->dmPublic.dmDuplex = 2;
  };
  const Edit cut_stack_short_edge = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 3;
    d->dmPublic.dmDuplex = 3;
  };
  const Edit half_sheets = [](tagDRVDEVMODE* d) { d->wBookletMode = 2; };
  const Edit front_cover_reverse = [](tagDRVDEVMODE* d) {
    d->wPaperDest = 1;
    d->wFrontCover = 0x1000 | 2;
  };
  const Edit printed_back_cover = [](tagDRVDEVMODE* d) { d->wBackCover = 0x1000 | 3 | (1 << 8); };
  const Edit printed_back_cover_duplex = [](tagDRVDEVMODE* d) {
    d->dmPublic.dmDuplex = 2;
    d->wBackCover = 0x1000 | 3 | (1 << 8);
  };
  const Edit booklet_back_cover = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 1;
    d->wBackCover = 0x1000 | (1 << 8);
  };
  const Edit booklet_front_cover = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 1;
    d->wFrontCover = 0x1000 | 2;
  };
  const std::string insert_before_3 = "IPPCount=1;IPPPages=3;IPPTrays=2;IPPTypes=0";
  const Edit insert_reverse = [](tagDRVDEVMODE* d) {
    d->wPaperDest = 1;
    d->dwDMFlags |= 0x100;
  };
  const Case cases[] = {
      // Booklets: the halves of all sheets in booklet order, each front
      // side's halves exchanged; then the sheets turned and reversed.
      {"booklet", booklet, "", 1, "-/1"},
      {"booklet", booklet, "", 2, "2/1"},
      {"booklet", booklet, "", 3, "2,3/1"},
      {"booklet", booklet, "", 4, "2,3/4,1"},
      {"booklet", booklet, "", 5, "4,5/3/2/1"},
      {"booklet", booklet, "", 8, "4,5/6,3/2,7/8,1"},
      {"booklet", booklet, "", 9, "6,7/8,5/4,9/3/2/1"},
      {"booklet", booklet, "", 16, "8,9/10,7/6,11/12,5/4,13/14,3/2,15/16,1"},
      {"booklet", booklet, "", 17, "10,11/12,9/8,13/14,7/6,15/16,5/4,17/3/2/1"},
      // A face-up bin reverses the sheets but does not turn them.
      {"booklet, face-up bin", booklet_face_up, "", 1, "1/-"},
      {"booklet, face-up bin", booklet_face_up, "", 5, "3/4,5/1/2"},
      {"booklet, face-up bin", booklet_face_up, "", 9, "8,5/6,7/3/4,9/1/2"},
      // Reversed stacking alone: sheets last to first, sides kept.
      {"reverse", reverse, "", 1, "1"},
      {"reverse", reverse, "", 2, "2/1"},
      {"reverse", reverse, "", 9, "9/8/7/6/5/4/3/2/1"},
      {"reverse", reverse, "", 17, "17/16/15/14/13/12/11/10/9/8/7/6/5/4/3/2/1"},
      {"reverse, duplex", reverse_duplex, "", 1, "1/-"},
      {"reverse, duplex", reverse_duplex, "", 2, "1/2"},
      {"reverse, duplex", reverse_duplex, "", 3, "3/-/1/2"},
      {"reverse, duplex", reverse_duplex, "", 16, "15/16/13/14/11/12/9/10/7/8/5/6/3/4/1/2"},
      {"reverse, duplex", reverse_duplex, "", 17, "17/-/15/16/13/14/11/12/9/10/7/8/5/6/3/4/1/2"},
      // Interleaved sheets stay blank; with copies (booklet mode 8) each
      // takes a copy of the sheet after it, both sides of a duplex sheet.
      {"interleaved", interleave, "", 1, "-/1"},
      {"interleaved", interleave, "", 3, "-/1/-/2/-/3"},
      {"interleaved copies", interleave_copies, "", 1, "1/1"},
      {"interleaved copies", interleave_copies, "", 3, "1/1/2/2/3/3"},
      {"interleaved copies, duplex", interleave_copies_duplex, "", 1, "1/-/1/-"},
      {"interleaved copies, duplex", interleave_copies_duplex, "", 3, "1/2/1/2/3/-/3/-"},
      {"interleaved copies, duplex", interleave_copies_duplex, "", 17,
       "1/2/1/2/3/4/3/4/5/6/5/6/7/8/7/8/9/10/9/10/11/12/11/12/13/14/13/14/15/16/15/16/17/-/17/-"},
      // Booklets in bundles of two sheets, each bundle a booklet of its own.
      {"bundles", bundles, "", 1, "1/-"},
      {"bundles", bundles, "", 5, "1/2/3/4,5"},
      {"bundles", bundles, "", 9, "8,1/2,7/6,3/4,5/9/-"},
      {"bundles", bundles, "", 16, "8,1/2,7/6,3/4,5/16,9/10,15/14,11/12,13"},
      {"bundles", bundles, "", 17, "8,1/2,7/6,3/4,5/16,9/10,15/14,11/12,13/17/-"},
      // Cut and stack: the first half of the job on the first halves.
      {"cut and stack", cut_stack, "", 1, "1"},
      {"cut and stack", cut_stack, "", 2, "1,2"},
      {"cut and stack", cut_stack, "", 3, "1,3/2"},
      {"cut and stack", cut_stack, "", 9, "1,6/2,7/3,8/4,9/5"},
      {"cut and stack", cut_stack, "", 16, "1,9/2,10/3,11/4,12/5,13/6,14/7,15/8,16"},
      {"cut and stack", cut_stack, "", 17, "1,10/2,11/3,12/4,13/5,14/6,15/7,16/8,17/9"},
      // Long-edge duplex of the pages makes the 2-up sheet turn on its
      // short edge: each back side's halves are exchanged as well.  (A
      // short-edge page duplex is a long-edge sheet: nothing more moves.)
      {"cut and stack, duplex", cut_stack_long_edge, "", 8, "1,5/6,2/3,7/8,4"},
      {"cut and stack, duplex", cut_stack_short_edge, "", 8, "1,5/2,6/3,7/4,8"},
      // Duplicated half-sheets: each side prints its page twice.
      {"half-sheets", half_sheets, "", 1, "1,1"},
      {"half-sheets", half_sheets, "", 3, "1,1/2,2/3,3"},
      // Covers and inserted sheets move with the order.
      {"front cover, reversed", front_cover_reverse, "", 2, "2/1/-/-"},
      {"inserted sheet before page 3, reversed", insert_reverse, insert_before_3, 2, "2/1"},
      {"inserted sheet before page 3, reversed", insert_reverse, insert_before_3, 5, "5/4/3/-/-/2/1"},
      // A printed back cover takes the last page; the sheet it leaves
      // empty is dropped, a sheet that keeps a page is not.
      {"printed back cover", printed_back_cover, "", 1, "1"},
      {"printed back cover", printed_back_cover, "", 3, "1/2/3"},
      {"printed back cover, duplex", printed_back_cover_duplex, "", 1, "1"},
      {"printed back cover, duplex", printed_back_cover_duplex, "", 2, "1/-/2"},
      {"printed back cover, duplex", printed_back_cover_duplex, "", 5, "1/2/3/4/5"},
      // In a booklet the last page moves to the second-last half, which
      // the cover's printed side takes.
      {"booklet back cover", booklet_back_cover, "", 1, "1/-"},
      {"booklet back cover", booklet_back_cover, "", 4, "-/3/2,4/1"},
      {"booklet back cover", booklet_back_cover, "", 8, "6,7/5/4/3/2,8/1"},
      {"booklet front cover", booklet_front_cover, "", 3, "2,3/1/-/-"},
      {"booklet front cover", booklet_front_cover, "", 9, "4,5/6,3/2,7/8,1/9/-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.pages) + " pages");
    plugin_->Configure(c.plugin);
    ASSERT_TRUE(Print(c.pages, c.edit));
    EXPECT_EQ(SideOrder(Decoded()), c.sides);
  }
}

// The trays the sheets print from travel with them: the front cover from
// its tray (selection 4) after the reversed pages, the inserted sheet
// before page 3 from its own, and the copies of interleaved sheets from
// the interleave tray (selection 7).
TEST_F(SortJobTest, SheetsKeepTheirTraysAndSidesWhereverTheyGo) {
  ASSERT_TRUE(Print(2, [](tagDRVDEVMODE* d) {
    d->wPaperDest = 1;
    d->wFrontCover = 0x1000 | 2;
  }));
  EXPECT_EQ(jobtest::Framing(Decoded()), "B:1 # E B # E Bd:4 # E Bd # E");
  plugin_->Configure("IPPCount=1;IPPPages=3;IPPTrays=2;IPPTypes=0");
  ASSERT_TRUE(Print(3, [](tagDRVDEVMODE* d) {
    d->wPaperDest = 1;
    d->dwDMFlags |= 0x100;
  }));
  EXPECT_EQ(jobtest::Framing(Decoded()), "B:1 # E Bd:4 # E Bd # E B:1 # E B # E");
  plugin_->Configure("");
  ASSERT_TRUE(Print(2, [](tagDRVDEVMODE* d) {
    d->wBookletMode = 8;
    d->wInterleaveTray = 4;
    d->dmPublic.dmDuplex = 2;
  }));
  EXPECT_EQ(jobtest::Framing(Decoded()), "Bd:7 # E Bd # E Bd:1 # E Bd # E");
}

// Bytes a plug-in writes ahead of each side and at the job's end are
// played back in their places: one page-header comment right before each
// side it was written for, the PJL footer line after the stream.
TEST_F(SortJobTest, PlugInHeaderBytesAndTheJobFooterArePlayedBack) {
  plugin_->Configure("HookWrite=1;PJLCustJobFooter=1");
  ASSERT_TRUE(Print(5, [](tagDRVDEVMODE* d) { d->wBookletMode = 1; }));
  const pxldump::Stream s = Decoded();
  size_t hooks = 0;
  const std::vector<std::string> calls = plugin_->Calls();
  for (const std::string& call : calls) hooks += call.rfind("PDLCustPageHeader", 0) == 0;
  ASSERT_GT(hooks, 0u);
  size_t seen = 0;
  for (size_t i = 0; i < s.operators.size(); ++i) {
    const pxldump::Operator& op = s.operators[i];
    const pxldump::Attribute* a = op.Find(pxl::attr::CommentData);
    if (op.code != pxl::op::Comment || !a || a->value.Text() != "PDLCustPageHeader") continue;
    ++seen;
    ASSERT_LT(i + 1, s.operators.size());
    EXPECT_EQ(s.operators[i + 1].code, pxl::op::BeginPage) << "hook bytes at operator " << i;
  }
  EXPECT_EQ(seen, hooks);
  ASSERT_FALSE(s.pjl.empty());
  EXPECT_EQ(s.pjl.back().text, "@PJL COMMENT hook PJLCustJobFooter");
  // The universal exit language that the footer asked for closes the job.
  ASSERT_GE(s.exits.size(), 2u);
  EXPECT_GT(s.exits.back(), s.pjl.back().offset);
}

// The sort files are the job's own, in the store's private temporary
// folder: readable by this user only, never a file that was there before
// (nor what a link there points to), and gone after the job unless
// KEEPSORT keeps them.
TEST_F(SortJobTest, SortFilesArePrivateAndGoAfterTheJob) {
  const std::string temp = OrqMapPath(u"C:\\WINDOWS\\Temp");
  EXPECT_EQ(std::filesystem::status(temp).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  auto sort_files = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(temp)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.ends_with(".SRT")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  auto name = [](const char* prefix, unsigned n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%04u.SRT", prefix, n);
    return std::string(text);
  };
  const Edit booklet = [](tagDRVDEVMODE* d) { d->wBookletMode = 1; };

  // A job whose files are kept shows the number it took; they are closed
  // and readable by this user only.
  ASSERT_TRUE(WritePrivateProfileStringW(u"DebugFlags", u"KEEPSORT", u"1", u"QuillPCL.INI"));
  ASSERT_TRUE(Print(3, booklet));
  ASSERT_TRUE(WritePrivateProfileStringW(u"DebugFlags", u"KEEPSORT", nullptr, u"QuillPCL.INI"));
  std::vector<std::string> kept = sort_files();
  ASSERT_EQ(kept.size(), 2u);
  for (const std::string& f : kept) {
    EXPECT_EQ(std::filesystem::status(temp + "/" + f).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << f;
    std::filesystem::remove(temp + "/" + f);
  }
  const unsigned n = static_cast<unsigned>(std::stoul(kept[0].substr(4, 4)));

  // The next numbers are taken by someone else: a link in place of the
  // next tag file, a file in place of the data file after it.
  const std::string victim = root_.Native("victim.txt");
  std::ofstream(victim) << "keep me";
  std::filesystem::create_symlink(victim, temp + "/" + name("ORQT", n + 1));
  std::ofstream(temp + "/" + name("ORQD", n + 2)) << "another job";
  ASSERT_TRUE(Print(3, booklet));
  EXPECT_EQ(SideOrder(Decoded()), "2,3/1");
  EXPECT_EQ(sort_files(), (std::vector<std::string>{name("ORQD", n + 2), name("ORQT", n + 1)}));
  EXPECT_EQ(jobtest::ReadNative(victim).size(), 7u);
  EXPECT_EQ(jobtest::ReadNative(temp + "/" + name("ORQD", n + 2)).size(), 11u);
}

// A full disk while the job is recorded fails the job: nothing of it is
// printed short, and it is reported.  The padding of booklet bundles,
// whose sheets no longer count once the tags cannot be written, ends.
TEST_F(SortJobTest, AFullDiskDuringRecordingFailsTheJob) {
  const Edit booklet = [](tagDRVDEVMODE* d) { d->wBookletMode = 1; };
  const Edit padded = [](tagDRVDEVMODE* d) {
    d->wBookletMode = 4;
    d->bBundleSize = 8;
    d->dwDMFlags |= 0x10000000;
  };
  for (const Edit& edit : {booklet, padded}) {
    for (const char* file : {"ORQD", "ORQT"}) {
      for (uint64_t room : {uint64_t{0}, uint64_t{40}, uint64_t{300}}) {
        SCOPED_TRACE(std::string(file) + " after " + std::to_string(room) + " bytes");
        OrqFailFileWrites(file, room);
        EXPECT_FALSE(Print(6, edit));
        OrqFailFileWrites(nullptr, 0);
        EXPECT_TRUE(jobtest::Pages(pxldump::Decode(output_)).empty());
      }
    }
  }
  // The disk has room again: the next job prints.
  EXPECT_TRUE(Print(6, [](tagDRVDEVMODE* d) { d->wBookletMode = 1; }));
  EXPECT_EQ(SideOrder(Decoded()), "4,5/6,3/2/1");
}

// A tag file damaged between recording and play-back (a section said to
// lie past the data file, a tag no section takes, a torn last record) fails
// the job: nothing of it is printed and nothing crashes.
TEST_F(SortJobTest, ADamagedTagFileFailsTheJob) {
  constexpr DWORD kKeep = 0xFFFFFFFF;
  struct Case {
    const char* what;
    DWORD at;  // record to change: its new type and offset (kKeep: as it was)
    DWORD type, offset;
    bool torn;  // cut the file inside its last record instead
  };
  // Record 2 is the first sheet's, taken at the document.
  const Case cases[] = {
      {"a section past the data file", 12, kKeep, 0xFFFFFF00u, false},
      {"a tag no section takes", 2, 77, kKeep, false},
      {"a section end at the document", 2, kTagEndOfSection, kKeep, false},
      {"a torn last record", 0, kKeep, kKeep, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
    reinterpret_cast<tagDRVDEVMODE*>(dm.data())->wBookletMode = 1;
    Job job(printer_, reinterpret_cast<tagDRVDEVMODE*>(dm.data()), OutputPath());
    ASSERT_TRUE(job.Start());
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(job.Page(Marker(i)));
    HANDLE tags = job.rec()->pSortState->hTag;
    if (c.torn) {
      SetFilePointer(tags, -3, nullptr, FILE_END);
      SetEndOfFile(tags);
    } else {
      tagSORTTAG record{};
      DWORD n = sizeof record;
      SetFilePointer(tags, static_cast<LONG>(c.at * sizeof(tagSORTTAG)), nullptr, FILE_BEGIN);
      ASSERT_TRUE(SORTReadFile(tags, &record, &n));
      if (c.type != kKeep) record.dwType = c.type;
      if (c.offset != kKeep) record.dwOffset = c.offset;
      SetFilePointer(tags, static_cast<LONG>(c.at * sizeof(tagSORTTAG)), nullptr, FILE_BEGIN);
      ASSERT_TRUE(SORTWriteFile(tags, &record, &n));
    }
    SetFilePointer(tags, 0, nullptr, FILE_END);
    EXPECT_FALSE(job.End());
    EXPECT_TRUE(jobtest::Pages(pxldump::Decode(job.Output())).empty());
  }
}

// A job the plug-in refuses at its first page is aborted: its sort files
// go and it is no longer taken as recorded, so nothing it still writes
// goes anywhere as raw records.
TEST_F(SortJobTest, AnAbortEndsTheRecording) {
  plugin_->Configure("StartDoc=0");
  Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
  reinterpret_cast<tagDRVDEVMODE*>(dm.data())->wBookletMode = 1;
  Job job(printer_, reinterpret_cast<tagDRVDEVMODE*>(dm.data()), OutputPath());
  ASSERT_TRUE(job.Start());
  EXPECT_FALSE(job.Page(Marker(1)));
  ASSERT_TRUE(job.rec());
  EXPECT_EQ(job.rec()->pSortState->wFlags, 0);
  EXPECT_FALSE(SortStarted(job.rec()));
  EXPECT_EQ(job.rec()->pSortState->hData, 0u);
  EXPECT_EQ(job.rec()->pSortState->szDataPath[0], 0);
  job.End();
  EXPECT_TRUE(jobtest::Pages(pxldump::Decode(job.Output())).empty());
}

// With the sort comments on (comment level 1 and 2) the recorded job is
// still played back whole and in the same order, a well-formed stream;
// the comments name the sections in the output.
TEST_F(SortJobTest, SortCommentsChangeNothingButTheComments) {
  for (BYTE level : {1, 2}) {
    SCOPED_TRACE(static_cast<int>(level));
    Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
    reinterpret_cast<tagDRVDEVMODE*>(dm.data())->wBookletMode = 1;
    Job job(printer_, reinterpret_cast<tagDRVDEVMODE*>(dm.data()), OutputPath());
    job.pdev().bWritePDLComment = level;
    ASSERT_TRUE(job.Start());
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(job.Page(Marker(i)));
    ASSERT_TRUE(job.End());
    output_ = job.Output();
    const pxldump::Stream s = Decoded();
    EXPECT_EQ(SideOrder(s), "4,5/3/2/1");
    size_t sheets = 0, job_footers = 0;
    for (const pxldump::Operator& op : s.operators) {
      const pxldump::Attribute* a = op.Find(pxl::attr::CommentData);
      if (op.code != pxl::op::Comment || !a) continue;
      sheets += a->value.Text().rfind("Sheet info 0x", 0) == 0;
      job_footers += a->value.Text().rfind("Job Footer info 0x", 0) == 0;
    }
    EXPECT_EQ(sheets, 2u);
    EXPECT_EQ(job_footers, level > 1 ? 1u : 0u);
    // Nothing of PCL XL comes ahead of the job's PJL header.
    ASSERT_FALSE(s.entries.empty());
    EXPECT_EQ(s.entries[0].kind, pxldump::Kind::kExitLanguage);
  }
}

// A watermark font downloaded anew in the middle of a job (the N-up
// rotation changed): after reordering, every page still prints with the
// download it was recorded under, each download goes to the printer once
// per change, and the font is removed before the job ends.
TEST_F(SortJobTest, EveryWatermarkDownloadReachesThePagesRecordedUnderIt) {
  Bytes dm(reinterpret_cast<BYTE*>(defaults_.get()), reinterpret_cast<BYTE*>(defaults_.get()) + 548);
  reinterpret_cast<tagDRVDEVMODE*>(dm.data())->wBookletMode = 1;
  Job job(printer_, reinterpret_cast<tagDRVDEVMODE*>(dm.data()), OutputPath());
  ASSERT_TRUE(job.Start());
  auto section = [&](DWORD tag, const char* text) {
    SORTWriteTags(job.rec(), tag);
    const Bytes b = CommentBytes(text);
    DevWrite(job.rec(), b.data(), static_cast<LONG>(b.size()));
    SORTWriteTags(job.rec(), kTagEndOfSection);
  };
  // Font F0 comes with page 1, F1 with page 4, F2 with page 7; the last
  // page's end removes it.
  const int pages = 8;
  for (int page = 1; page <= pages; ++page) {
    PDEV& pdev = job.pdev();
    ASSERT_TRUE(DrvSplStartPage(job.job()));
    LAYOUTOWNER lo = job.Owner();
    if (pdev.cPages == 0) {
      InitSubPages(&lo);
      pdev.cLayoutPages = 0;
      lo = job.Owner();
    }
    NewSubPage(&lo);
    job.SendDevice();
    job.SendDevmode();
    const Bytes m = Marker(page);
    job.Send(4, m.data(), m.size());
    if (page == 4 || page == 7) section(kTagWatermarkFooter, "X");
    if (page == 1 || page == 4 || page == 7) section(kTagWatermarkHeader, page == 1 ? "F0" : page == 4 ? "F1" : "F2");
    if (page == pages) section(kTagWatermarkFooter, "X");
    pdev.cPages++;
    pdev.cLayoutPages++;
    job.SendDevice();
    job.SendDevmode();
    DrvSplEndPage(job.job());
  }
  ASSERT_TRUE(job.End());
  const pxldump::Stream s = pxldump::Decode(job.Output());
  ASSERT_TRUE(s.ok());
  auto recorded_under = [](int page) { return page <= 3 ? "F0" : page <= 6 ? "F1" : "F2"; };
  std::string loaded;
  std::string order;
  int removes = 0, downloads = 0;
  for (const pxldump::Operator& op : s.operators) {
    const pxldump::Attribute* a = op.Find(pxl::attr::CommentData);
    if (op.code != pxl::op::Comment || !a) continue;
    const std::string text = a->value.Text();
    if (text == "X") {
      EXPECT_FALSE(loaded.empty()) << "a removal without a font";
      loaded.clear();
      ++removes;
    } else if (text[0] == 'F') {
      EXPECT_TRUE(loaded.empty()) << "a download over a loaded font";
      loaded = text;
      ++downloads;
    } else if (text[0] == 'p') {
      const int page = std::stoi(text.substr(1));
      order += text + " ";
      EXPECT_EQ(loaded, recorded_under(page)) << "page " << page;
    }
  }
  EXPECT_TRUE(loaded.empty()) << "the font stays in the printer";
  EXPECT_EQ(downloads, removes);
  EXPECT_EQ(order, "p4 p5 p6 p3 p2 p7 p8 p1 ");
}

}  // namespace

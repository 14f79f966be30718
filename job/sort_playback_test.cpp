// The play-back's reading and gathering: whatever the sizes of the pages
// and wherever they fall against the 4096-byte pieces, a recorded job plays
// back to exactly the bytes of a plain walk of its sorted tree, each
// section read by itself and every byte handed to the spooler as it comes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "job_test_fixture.h"
#include "render/layout.h"
#include "sort_internal.h"

namespace {

using jobtest::Bytes;
using jobtest::JobTest;

class SortPlayBackTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    printer_ = Install(u"Quire 45C");
    rec_ = CreateUMPDDev(cmd_.data());
    ASSERT_TRUE(rec_);
    dm_.dmPublic.dmOrientation = 1;
    dm_.dmPublic.dmDuplex = 3;
    dm_.dmPublic.dmPrintQuality = 600;
    dm_.dmPublic.dmYResolution = 600;
    rec_->pdm = &dm_;
    rec_->pSortState = &state_;
    rec_->hPrinter = printer_;
    rec_->layout.nPagesPerSheet = 2;
    rec_->layout.PaperSel.lDuplex = 3;
    rec_->layout.PaperSel.lOrientation = 2;
    rec_->layout.bSheetUnrotated = 1;
    for (int i = 0; i < 4; ++i) rec_->layout.aCellPos[i] = {(i % 2) * 3500, 0};
  }
  void TearDown() override {
    if (rec_) {
      SORTRemoveFiles(rec_);
      rec_->pdm = nullptr;
      rec_->pSortState = nullptr;
      FreeUMPDDev(rec_);
    }
    JobTest::TearDown();
  }

  // A 2-up duplex job as the sequencer records it, page i drawing
  // `sizes[i % sizes.size()]` bytes of its own pattern.
  void Record(int pages, const std::vector<size_t>& sizes) {
    ASSERT_TRUE(SORTStartJob(rec_));
    tagPAPERSELINFO sel{};
    sel.lOrientation = 2;
    sel.lDuplex = 3;
    sel.lTraySelect = 1;
    auto draw = [&](size_t n, int page) {
      Bytes b(n);
      for (size_t k = 0; k < n; ++k) b[k] = static_cast<BYTE>(page * 31 + k * 7 + k / 251);
      if (n) DevWrite(rec_, b.data(), static_cast<LONG>(n));
    };
    SORTWriteTags(rec_, kTagJobHeader);
    draw(300, 999);
    SORTWriteTags(rec_, kTagEndOfSection);
    const int halves = (pages + 3) / 4 * 4;
    for (int h = 0; h < halves; h += 2) {
      const bool front = h % 4 == 0;
      if (front) SORTWriteTags(rec_, kTagSheet);
      SORTWriteTags(rec_, kTagPageHeader);
      SORTWriteTags(rec_, kTagEndOfSection);
      SORTWriteTags(rec_, kTagPaperSel);
      DevWrite(rec_, reinterpret_cast<const BYTE*>(&sel), sizeof sel);
      SORTWriteTags(rec_, kTagEndOfSection);
      for (int k = 0; k < 2; ++k) {
        const int page = h + k;
        const bool printed = page < pages;
        SORTWriteTags(rec_, kTagSubpage);
        SORTWriteTags(rec_, kTagPageProps);
        const DWORD props[3] = {0, printed ? 1u : 0u, 0};
        DevWrite(rec_, reinterpret_cast<const BYTE*>(props), sizeof props);
        SORTWriteTags(rec_, kTagEndOfSection);
        if (printed) {
          draw(40, page + 500);
          SORTWriteTags(rec_, kTagSubpageOrigin);
          SORTStoreOriginData(rec_, k * 3500, 0);
          SORTWriteTags(rec_, kTagEndOfSection);
          draw(sizes[static_cast<size_t>(page) % sizes.size()], page);
        }
        SORTWriteTags(rec_, kTagEndOfSection);
      }
      SORTWriteTags(rec_, kTagPageFooter);
      draw(12, h + 2000);
      SORTWriteTags(rec_, kTagEndOfSection);
      if (!front) SORTWriteTags(rec_, kTagEndOfSection);
    }
    SORTWriteTags(rec_, kTagJobFooter);
    draw(20, 3000);
    SORTWriteTags(rec_, kTagEndOfSection);
    draw(9, 3001);
    state_.wFlags = kSortEnded | kSortPlayBack;
  }

  // The spooler's document around `play`, and what reached the port.
  Bytes Printed(const std::string& name, const std::function<bool()>& play) {
    const std::string path = root_.Native(name);
    std::remove(path.c_str());
    std::u16string out16 = OrqUtf8ToUtf16(path);
    DOC_INFO_1W doc{const_cast<WCHAR*>(u"job"), out16.data(), nullptr};
    EXPECT_TRUE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc)));
    SetPaperInfoToUnknown(&rec_->SheetSel);
    EXPECT_TRUE(play());
    EndDocPrinter(printer_);
    return jobtest::ReadNative(path);
  }

  // The sorted tree written without the play-back's buffers: each section
  // seeked to and read alone, each piece straight to the spooler.
  bool PlainWalk() {
    CSortDoc doc(state_.cSheets, 2, state_.cSheets);
    if (!doc.Read(state_.hTag, static_cast<DWORD>(state_.cbData))) return false;
    LoadProperties(&doc, state_.hData);
    SortTree(rec_, &doc, state_.hData);
    SortPlayBack pb;
    pb.rec = rec_;
    pb.data = state_.hData;
    return doc.Write(&pb) != FALSE;
  }

  HANDLE printer_ = 0;
  std::vector<BYTE> cmd_ = std::vector<BYTE>(kPxlCmdBufSize);
  tagDRVDEVMODE dm_{};
  tagSORTSTATE state_{};
  _UMPDDATA* rec_ = nullptr;
};

TEST_F(SortPlayBackTest, PlayBackGivesTheBytesOfAPlainWalk) {
  struct Case {
    const char* name;
    DWORD sort_word;
    int pages;
    std::vector<size_t> sizes;
  };
  // Page sizes below, at and across the 4096-byte pieces, pages that share
  // a piece, and pages that span many.
  const std::vector<Case> cases = {
      {"booklet, small pages", 0xC01, 17, {1, 100, 2048}},
      {"booklet, pieces' edges", 0xC01, 13, {4095, 4096, 4097, 3900, 8192}},
      {"booklet with its back cover, large pages", 0x8C01, 9, {70000, 16384, 5, 65536}},
      {"cut stack, sheets reversed", 0xC03, 11, {3000, 4096, 20000, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = tagSORTSTATE{};
    rec_->dwStatus = 0;
    rec_->layout.Info.dwSortWord = c.sort_word;
    Record(c.pages, c.sizes);
    ASSERT_FALSE(rec_->dwStatus & kStatusOutputFailed);
    const Bytes plain = Printed("plain.pxl", [&] { return PlainWalk(); });
    const Bytes played = Printed("played.pxl", [&] {
      SORTRewindFile(state_.hData);
      return SortPrintJob(rec_, state_.cSheets, 2) != FALSE;
    });
    ASSERT_GT(plain.size(), static_cast<size_t>(state_.cbData) / 2);
    EXPECT_TRUE(plain == played) << "plain " << plain.size() << " bytes, played " << played.size();
    SORTRemoveFiles(rec_);
  }
}

}  // namespace

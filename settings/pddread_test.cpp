// The PDD reader at file level: header line, line ends, long lines,
// included files, the restart of the line reader, memory failures and the
// post-processing of papers and page pixels.
#include <cstring>
#include <filesystem>

#include "pdd_test_util.h"
#include "platform/kernel.h"

namespace {

using pdd_test::Count;
using pdd_test::Find;
using pdd_test::Parsed;
using pdd_test::PddTest;

std::string Text(const PDDTEXT& t) {
  return std::string(t.szText, t.wLength);
}

TEST(PddKeyTable, HoldsEveryKeywordAndFindsOnlyWholeTokens) {
  EXPECT_EQ(kPddKeyCount, 74);
  for (const PDDKEY& row : PDDKeyTable) EXPECT_EQ(InterestingKey(row.pszKeyword), &row) << row.pszKeyword;
  EXPECT_EQ(InterestingKey("Product"), nullptr);   // the colon belongs to the keyword
  EXPECT_EQ(InterestingKey("product:"), nullptr);  // case counts
  EXPECT_EQ(InterestingKey("PageSizes"), nullptr);
  EXPECT_EQ(InterestingKey(""), nullptr);
}

// ---- Header line ----

struct HeaderCase {
  const char* bytes;
  int result;
};

class HeaderTest : public PddTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderTest, FirstLineDecides) {
  std::string body = std::string(GetParam().bytes) + "\n*Product: \"P\"\n";
  Parsed p(Write("h.pdd", body));
  EXPECT_EQ(p.result, GetParam().result);
  if (p.result == PDD_OK) {
    EXPECT_EQ(Text(p.ctx->Product), "P");
  } else {
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].code, PDD_ERR_INVALID);
    EXPECT_EQ(p.ctx->Product.wLength, 0);
  }
}

void PrintTo(const HeaderCase& h, std::ostream* os) {
  *os << h.bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderTest,
    ::testing::Values(HeaderCase{"*PDD-ORB:", PDD_OK}, HeaderCase{"*PDD-ORB: anything at all", PDD_OK},
                      HeaderCase{"*PDD-Trellis:1.3", PDD_OK}, HeaderCase{"*pdd-orb:", PDD_ERR_INVALID},
                      HeaderCase{"*PDD-ORB", PDD_ERR_INVALID}, HeaderCase{" *PDD-ORB:", PDD_ERR_INVALID},
                      HeaderCase{"*PPD-Adobe: \"4.3\"", PDD_ERR_INVALID}));

TEST_F(PddTest, EmptyAndMissingFiles) {
  {
    Parsed p(Write("empty.pdd", ""));
    EXPECT_EQ(p.result, PDD_ERR_INVALID);
  }
  Parsed p(Path("missing.pdd"));
  EXPECT_EQ(p.result, PDD_ERR_OPEN);
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0].code, PDD_ERR_OPEN);
  EXPECT_EQ(p.errors[0].message, "Unable to open PDD File.\n");
}

// ---- Lines ----

// The same description with each kind of line end; a matrix runs over
// lines, an empty line sits in the middle and the last line has no end.
TEST_F(PddTest, EveryLineEndReadsAlike) {
  for (const char* end : {"\r", "\n", "\r\n", "\n\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(end)));
    std::string e = end;
    std::string body = "*PDD-ORB:" + e + "*Product: \"M\"" + e + e + "*PageSize A4: \"cmd\"" + e +
                       "*CustomDriverDither S: 2 2" + e + "1 2" + e + "3 4" + e + "*DefaultPageSize: A4";
    Parsed p(Write("ends.pdd", body));
    ASSERT_EQ(p.result, PDD_OK);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(Text(p.ctx->Product), "M");
    EXPECT_EQ(Text(Find(p.ctx->pPaperList, "A4")->Value), "cmd");
    EXPECT_EQ(p.ctx->pDefaultPaper, Find(p.ctx->pPaperList, "A4"));
    auto* m = static_cast<tagPDDHTMATRIX*>(Find(p.ctx->pDriverDitherList, "S")->pExtra);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<BYTE>(m->pMatrix, m->pMatrix + 4), (std::vector<BYTE>{1, 2, 3, 4}));
    EXPECT_EQ(p.ctx->nLineNumber, 8);
  }
}

TEST_F(PddTest, LineEndAcrossTheReadBlockEdge) {
  // The read buffer holds 2048 bytes; move a CR LF pair across its edge.
  for (int pad = 2030; pad <= 2050; pad++) {
    std::string body = "*PDD-ORB:\r\n*%" + std::string(static_cast<size_t>(pad), 'x') + "\r\n*Product: \"P\"\r\n";
    Parsed p(Write("edge.pdd", body));
    ASSERT_EQ(p.result, PDD_OK);
    EXPECT_EQ(Text(p.ctx->Product), "P") << pad;
    EXPECT_EQ(p.ctx->nLineNumber, 3) << pad;
  }
}

TEST_F(PddTest, SkippedLines) {
  Parsed p(WritePdd("skip.pdd",
                    "Product: \"no asterisk\"\n*%Product: \"comment\"\n*\n* \n*NotAKeyword: 1\n"
                    "*Product: \"kept\"\n"));
  EXPECT_TRUE(p.errors.empty());
  EXPECT_EQ(Text(p.ctx->Product), "kept");
}

TEST_F(PddTest, LongLineIsReadInPieces) {
  // Longer than the line buffer: the first piece is a keyword line, the
  // rest does not begin with "*" and is passed over.
  std::string longLine = "*Product: \"" + std::string(6000, 'a') + "\"";
  Parsed p(WritePdd("long.pdd", longLine + "\n*FileVersion: \"9\"\n"));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(Text(p.ctx->Product), std::string(kPddTextMax, 'a'));
  EXPECT_EQ(Text(p.ctx->FileVersion), "9");
  EXPECT_EQ(p.ctx->nLineNumber, 4);  // header, two pieces, FileVersion
}

TEST_F(PddTest, NulByteEndsTheFile) {
  std::string body = std::string("*PDD-ORB:\n*Product: \"A\"\n*FileV", 30) + '\0' + "ersion: \"1\"\n*Collate: True\n";
  Parsed p(Write("nul.pdd", body));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(Text(p.ctx->Product), "A");
  EXPECT_EQ(p.ctx->FileVersion.wLength, 0);
  EXPECT_FALSE(p.ctx->dwFlags & PDDF_COLLATE);
}

// A parse after failed ones (bad header, missing file, a matrix cut off by
// the end of the file, a NUL byte) reads as in a fresh process, however
// often file handles are reused.
TEST_F(PddTest, ParseAfterFailedOnesStartsClean) {
  std::string good = WritePdd("good.pdd", "*Product: \"Good\"\n*PageSize A4: \"a\"\n*PageSize A5: \"b\"\n");
  std::string bad = Write("bad.pdd", "*PPD-Adobe: \"4.3\"\n*Product: \"Bad\"\n");
  std::string cut = WritePdd("cut.pdd", "*CustomDriverDither S: 4 4 1 2 3\n");
  std::string nul = Write("nul.pdd", std::string("*PDD-ORB:\n*Product: \"N\"\n\0*Collate: True\n", 40));
  for (int i = 0; i < 300; i++) {
    { Parsed p(i % 4 == 0 ? bad : i % 4 == 1 ? Path("none.pdd") : i % 4 == 2 ? cut : nul); }
    Parsed p(good);
    ASSERT_EQ(p.result, PDD_OK);
    ASSERT_TRUE(p.errors.empty()) << i;
    ASSERT_EQ(Text(p.ctx->Product), "Good") << i;
    ASSERT_EQ(p.ctx->nPaperCount, 2u) << i;
    ASSERT_EQ(p.ctx->nLineNumber, 4) << i;
  }
}

// ---- Included files ----

TEST_F(PddTest, NestedIncludesResolveAgainstTheIncludingFile) {
  std::filesystem::create_directories(Path("sub"));
  WritePdd("sub/b.pdd", "*Product: \"From B\"\n*Include: \"c.pdd\"\n*DuplexDevice:\n");
  WritePdd("sub/c.pdd", "*PageSize C5: \"c5\"\n*LockPaperNUP: False\n");
  std::string a = WritePdd("a.pdd",
                           "*LockPaperZoom: False\n*Include: sub/b.pdd\n*FileVersion: \"A\"\n"
                           "*CustomDriverDither S: 2 2\n9 8\n7 6\n*Collate:\n");
  Parsed p(a);
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(Text(p.ctx->Product), "From B");
  EXPECT_NE(Find(p.ctx->pPaperList, "C5"), nullptr);
  EXPECT_EQ(Text(p.ctx->FileVersion), "A");
  // The defaults were applied once, before the outermost file.
  EXPECT_FALSE(p.ctx->dwFlags & PDDF_LOCK_ZOOM);
  EXPECT_FALSE(p.ctx->dwFlags & PDDF_LOCK_NUP);
  EXPECT_TRUE(p.ctx->dwFlags & PDDF_LOCK_BOOKLET);
  // The including file goes on right after its "Include:" line, with its
  // own file (the matrix reads on from it) and its own line count.
  auto* m = static_cast<tagPDDHTMATRIX*>(Find(p.ctx->pDriverDitherList, "S")->pExtra);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::vector<BYTE>(m->pMatrix, m->pMatrix + 4), (std::vector<BYTE>{9, 8, 7, 6}));
  ASSERT_EQ(p.errors.size(), 2u);
  // An included file's lines count on from the line that includes it.
  EXPECT_EQ(p.errors[0].file, Path("sub/b.pdd"));
  EXPECT_EQ(p.errors[0].line, 3 + 4);  // line 4 of b.pdd
  EXPECT_EQ(p.errors[1].file, a);
  EXPECT_EQ(p.errors[1].line, 8);
}

TEST_F(PddTest, MissingInvalidAndSelfIncludesAreReportedAndSkipped) {
  WritePdd("loop.pdd", "*Include: \"LOOP.PDD\"\n*Include: back.pdd\n*Environment Loop: 1\n");
  WritePdd("back.pdd", "*Include: loop.pdd\n*Environment Back: 1\n");
  Write("bad.pdd", "*PPD-Adobe: \"4.3\"\n*Environment Bad: 1\n");
  Parsed p(WritePdd("main.pdd",
                    "*Include: missing.pdd\n*Include: bad.pdd\n*Include:\n*Include: \"\"\n*Include: loop.pdd\n"
                    "*Environment Main: 1\n"));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(p.Codes(), (std::vector<int>{PDD_ERR_OPEN, PDD_ERR_INVALID, 1, 1, 1, 1}));
  EXPECT_EQ(p.errors[0].file, Path("missing.pdd"));
  EXPECT_EQ(p.errors[1].file, Path("bad.pdd"));
  EXPECT_EQ(p.errors[4].file, Path("loop.pdd"));  // loop.pdd including itself
  EXPECT_EQ(p.errors[5].file, Path("back.pdd"));  // back.pdd including loop.pdd again
  // Each file was read once.
  EXPECT_EQ(p.ctx->nEnvironmentCount, 3u);
  EXPECT_NE(Find(p.ctx->pEnvironmentList, "Loop"), nullptr);
  EXPECT_NE(Find(p.ctx->pEnvironmentList, "Back"), nullptr);
  EXPECT_NE(Find(p.ctx->pEnvironmentList, "Main"), nullptr);
}

TEST_F(PddTest, IncludeDepthAndNameLengthAreBounded) {
  const int files = kPddMaxIncludeDepth + 3;
  for (int i = 0; i < files; i++)
    WritePdd("f" + std::to_string(i) + ".pdd",
             "*Environment F" + std::to_string(i) + ": 1\n*Include: f" + std::to_string(i + 1) + ".pdd\n");
  Parsed p(Path("f0.pdd"));
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(p.Codes(), std::vector<int>{1});
  EXPECT_EQ(p.errors[0].file, Path("f" + std::to_string(kPddMaxIncludeDepth) + ".pdd"));
  EXPECT_EQ(p.ctx->nEnvironmentCount, static_cast<DWORD>(kPddMaxIncludeDepth + 1));

  Parsed q(WritePdd("longname.pdd", "*Include: " + std::string(600, 'n') + ".pdd\n*Collate: True\n"));
  EXPECT_EQ(q.Codes(), std::vector<int>{1});
  EXPECT_TRUE(q.ctx->dwFlags & PDDF_COLLATE);
}

// ---- Memory ----

// Every allocation of a parse failing in turn: the parse answers 0 or 3,
// reports the line it could not keep, and leaks nothing.
TEST_F(PddTest, EachAllocationMayFail) {
  std::string path = WritePdd("mem.pdd",
                              "*Resolution 600dpi: \"r\"\n*PageSize A4/A4: \"a\"\n*PaperDimension A4: \"595 842\"\n"
                              "*ImageableArea A4: \"12 12 583 830\"\n*PagePixels A4: 600dpi 4760 6814\n"
                              "*PageSize Letter: \"l\"\n*PaperDimension Letter: \"612 792\"\n"
                              "*ImageableArea Letter: \"12 12 600 780\"\n*Resolution 300dpi: \"r\"\n"
                              "*OutputBin Top: 1\n*PageStackOrder Top: Reverse\n*ColorMap Gray: 1\n"
                              "*GrayscaleMap: Gray\n*CustomDriverDither S: 2 2 1 2 3 4\n*Environment E: 1\n");
  const std::u16string name = OrqUtf8ToUtf16(path);
  const uint32_t baseline = OrqGlobalLiveCount();
  // Blocks a whole parse keeps, and a margin for the ones it frees again.
  HGLOBAL whole = PDD_Startup(0);
  ASSERT_EQ(PDD_ParseFile(whole, name.c_str()), PDD_OK);
  const uint32_t allocations = OrqGlobalLiveCount() - baseline + 8;
  PDD_Shutdown(whole);

  for (uint32_t skip = 0; skip <= allocations; skip++) {
    HGLOBAL h = PDD_Startup(0);
    ASSERT_NE(h, 0u);
    std::vector<pdd_test::Reported> errors;
    pdd_test::Sink() = &errors;
    auto* c = static_cast<PPDDCONTEXT>(GlobalLock(h));
    c->pfnErrorReport = pdd_test::Collect;
    GlobalUnlock(h);
    OrqFailAllocations(skip, 1);
    int result = PDD_ParseFile(h, name.c_str());
    OrqFailAllocations(0, 0);
    pdd_test::Sink() = nullptr;
    EXPECT_TRUE(result == PDD_OK || result == PDD_ERR_MEMORY) << skip;
    // A line that lost its entry may make a later line naming it fail too.
    bool memory = false;
    for (const pdd_test::Reported& r : errors) {
      memory = memory || r.code == PDD_ERR_MEMORY;
      EXPECT_TRUE(memory) << skip << ": code " << r.code << " before any memory error";
    }
    if (skip == allocations) {
      EXPECT_EQ(result, PDD_OK);
      EXPECT_TRUE(errors.empty());
    }
    PDD_Shutdown(h);
    ASSERT_EQ(OrqGlobalLiveCount(), baseline) << skip;
  }
}

TEST_F(PddTest, StartupWithoutMemory) {
  OrqFailAllocations(0, 1);
  EXPECT_EQ(PDD_Startup(0), 0u);
  OrqFailAllocations(0, 0);
}

// ---- Post-processing ----

TEST_F(PddTest, PapersGetSizesAndMissingOrientations) {
  Parsed p(WritePdd("papers.pdd",
                    "*PaperDimension A4: \"595 842\"\n*ImageableArea A4: \"12 12 583 830\"\n"
                    "*PaperDimension A5: \"420 595\"\n*ImageableArea A5.land: \"10 20 585 400\"\n"
                    "*PaperDimension Full: \"500 700\"\n*ImageableArea Full.port: \"0 0 500 700\"\n"
                    "*PageSize NoSize: \"x\"\n"
                    "*PaperDimension B5: \"516 729\"\n*ImageableArea B5.port: \"10 10 506 719\"\n"));
  ASSERT_EQ(p.result, PDD_OK);
  tagPDDPAPER* a4 = Find(p.ctx->pPaperList, "A4");
  EXPECT_EQ(a4->rcPortrait.left, 120);
  EXPECT_EQ(a4->rcPortrait.right, 5830 - 120);    // a width now
  EXPECT_EQ(a4->rcLandscape.bottom, 8300 - 120);  // given for both orientations
  EXPECT_EQ(a4->rcPortrait2.right, 0);
  // Only a landscape area (pairs swapped): copied to the portrait one.
  tagPDDPAPER* a5 = Find(p.ctx->pPaperList, "A5");
  EXPECT_EQ(a5->rcPortrait.left, 200);
  EXPECT_EQ(a5->rcPortrait.top, 100);
  EXPECT_EQ(a5->rcPortrait.right, 4000 - 200);
  EXPECT_EQ(a5->rcPortrait.bottom, 5850 - 100);
  // A left edge of 0 counts as no area: that paper stays as read ...
  tagPDDPAPER* full = Find(p.ctx->pPaperList, "Full");
  EXPECT_EQ(full->rcPortrait.right, 5000);
  EXPECT_EQ(full->rcLandscape.right, 0);
  // ... as does a paper without dimensions, and the papers after them are
  // still completed.
  EXPECT_EQ(Find(p.ctx->pPaperList, "NoSize")->lWidth, 0);
  tagPDDPAPER* b5 = Find(p.ctx->pPaperList, "B5");
  EXPECT_EQ(b5->rcPortrait.right, 5060 - 100);
  EXPECT_EQ(b5->rcLandscape.right, 5060 - 100);
}

TEST_F(PddTest, PagePixelsAreCompletedForEveryPaperAndResolution) {
  Parsed p(WritePdd("pix.pdd",
                    "*Resolution 600dpi: \"a\"\n*Resolution 300x600dpi: \"b\"\n"
                    "*PaperDimension A4: \"595 842\"\n*ImageableArea A4: \"12 12 583 830\"\n"
                    "*PaperDimension A5: \"420 595\"\n*ImageableArea A5: \"12 12 408 583\"\n"
                    "*PagePixels A4: 600dpi 4700 6800\n*PagePixels A5.port: 600dpi 0 4567\n"));
  ASSERT_EQ(p.result, PDD_OK);
  ASSERT_EQ(p.ctx->nPagePixelCount, 4u);
  auto pixels = [&](const char* paper, const char* res) -> tagPDDPAGEPIXELS* {
    for (tagPDDITEM* e = p.ctx->pPagePixelList; e; e = e->pNext) {
      auto* pix = static_cast<tagPDDPAGEPIXELS*>(e->pExtra);
      if (pix->pPaper == Find(p.ctx->pPaperList, paper) && pix->pResolution == Find(p.ctx->pResolutionList, res))
        return pix;
    }
    return nullptr;
  };
  // As written, both orientations.
  EXPECT_EQ(pixels("A4", "600dpi")->lLandWidth, 6800);
  // Non-positive numbers are computed from the area: width 5710 and height
  // 8180 (1/720 inch) at 600 and 600 dots per inch.
  tagPDDPAGEPIXELS* a5 = pixels("A5", "600dpi");
  EXPECT_EQ(a5->lPortWidth, 3960 * 600 / 720);
  EXPECT_EQ(a5->lPortHeight, 4567);
  EXPECT_EQ(a5->lLandWidth, 3960 * 600 / 720);
  EXPECT_EQ(a5->lLandHeight, 5710 * 600 / 720);
  // A pair without a line: portrait from the area, landscape from its
  // height and width.
  tagPDDPAGEPIXELS* a4 = pixels("A4", "300x600dpi");
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->lPortWidth, 5710 * 300 / 720);
  EXPECT_EQ(a4->lPortHeight, 8180 * 600 / 720);
  EXPECT_EQ(a4->lLandWidth, 8180 * 600 / 720);
  EXPECT_EQ(a4->lLandHeight, 5710 * 300 / 720);
}

}  // namespace

// Our sample printer descriptions in models/: each reads without an error,
// and together they use every keyword.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "pdd_test_util.h"

namespace {

using pdd_test::Find;
using pdd_test::Parsed;

namespace fs = std::filesystem;

// Without the variable the path is relative, so the tests must then run from the directory that
// holds models.
fs::path ModelsDir() {
  const char* source = std::getenv("ORQ_SOURCE_DIR");
  return fs::path(source ? source : ".") / "models";
}

// The search descends into subdirectories, which brings in the variants. Directory order is
// unspecified, so sorting keeps the order of reports stable.
std::vector<fs::path> ModelFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(ModelsDir()))
    if (e.is_regular_file() && e.path().extension() == ".pdd") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Takes the length from wLength and not from a terminating NUL, so a wrong stored length shows up
// in the comparison.
std::string Text(const PDDTEXT& t) {
  return std::string(t.szText, t.wLength);
}

class Models : public pdd_test::PddTest {};

TEST_F(Models, EachReadsClean) {
  std::vector<fs::path> files = ModelFiles();
  // Without a minimum, an empty directory would let the loop pass with nothing tested.
  ASSERT_GE(files.size(), 4u);
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    Parsed p(f.string());
    EXPECT_EQ(p.result, PDD_OK);
    // ADD_FAILURE does not stop the test, so one run lists every reported error in all the files.
    for (const pdd_test::Reported& r : p.errors) ADD_FAILURE() << r.file << ":" << r.line << ": code " << r.code;
  }
}

// Scans the raw text instead of parsing, and gathers keywords over all files before comparing them
// with the table.
TEST_F(Models, TogetherUseEveryKeyword) {
  std::set<std::string> used;
  for (const fs::path& f : ModelFiles()) {
    std::ifstream in(f);
    std::string line;
    while (std::getline(in, line)) {
      // The size test comes first because line[1] is read afterwards.
      if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
      // A colon directly after the keyword stays in the key: "*Collate: True" gives "Collate:".
      // With no separator the count is npos - 1, which substr limits to the end of the line.
      std::string key = line.substr(1, line.find_first_of(" \t\r", 1) - 1);
      if (InterestingKey(key.c_str())) used.insert(key);
    }
  }
  // The set keeps the spelling of the files and this lookup is exact, so a keyword counts only
  // when written as in the table.
  for (const PDDKEY& row : PDDKeyTable) EXPECT_TRUE(used.count(row.pszKeyword)) << row.pszKeyword;
}

TEST_F(Models, MonochromeModel) {
  Parsed p((ModelsDir() / "quire30.pdd").string());
  ASSERT_EQ(p.result, PDD_OK);
  PPDDCONTEXT c = p.ctx;
  EXPECT_EQ(Text(c->Product), "Kestrova Quire 30");
  EXPECT_EQ(c->dwLanguageLevel, 0x2004u);
  EXPECT_EQ(c->dwColorType, PDD_COLOR_MONO);
  EXPECT_EQ(c->nPaperCount, 10u);  // nine papers and the custom one
  EXPECT_EQ(c->pDefaultPaper, Find(c->pPaperList, "A4"));
  EXPECT_EQ(c->nTrayCount, 4u);
  EXPECT_EQ(c->nResolutionCount, 3u);
  EXPECT_EQ(c->nFontMappingCount, 6u);
  EXPECT_EQ(Text(Find(c->pInsertCodeList, "BlankDummy")->Value), "E0");
  // Every paper has its areas as sizes: A4 571.3 x 817.9 points.
  tagPDDPAPER* a4 = Find(c->pPaperList, "A4");
  // Lengths are kept in 1/720 inch, ten to a point, so 571.3 points become 5713.
  EXPECT_EQ(a4->rcPortrait.right, 5713);
  EXPECT_EQ(a4->rcLandscape.bottom, 8179);
  // One entry is expected for each pairing of the ten papers with the three resolutions.
  EXPECT_EQ(c->nPagePixelCount, 10u * 3u);
  auto* screen = static_cast<tagPDDHTMATRIX*>(Find(c->pDriverDitherList, "Kestrova8")->pExtra);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->lFirst * screen->lSecond, 64);
  // Index 63 is the last of the 64 bytes, so a matrix cut short would show 0 here.
  EXPECT_EQ(screen->pMatrix[63], 86);
}

TEST_F(Models, ColourModel) {
  Parsed p((ModelsDir() / "quire45c.pdd").string());
  ASSERT_EQ(p.result, PDD_OK);
  PPDDCONTEXT c = p.ctx;
  EXPECT_EQ(c->dwLanguageLevel, 0x9004u);
  EXPECT_EQ(c->dwColorType, PDD_COLOR_COLOR);
  EXPECT_TRUE(c->dwFlags & PDDF_STAPLER);
  EXPECT_TRUE(c->dwFlags & PDDF_FULL_BLEED);
  EXPECT_EQ(c->pCustomPaperAlias, Find(c->pPaperList, "UserSize"));
  // 612 points, or 8.5 inches, in units of 1/720 inch.
  EXPECT_EQ(c->lCustomDefWidth, 6120);
  tagPDDITEM* gray = Find(c->pColorMapList, "Gray");
  ASSERT_NE(gray->pExtra, nullptr);
  // What pExtra points to depends on the list: a WORD for color maps, a DWORD for output bins, a
  // matrix for driver halftones.
  EXPECT_EQ(*static_cast<WORD*>(gray->pExtra), 1);
  EXPECT_EQ(*static_cast<DWORD*>(Find(c->pOutputBinList, "FaceUp")->pExtra), PDD_BIN_REVERSE);
  tagPDDPAPER* a4 = Find(c->pPaperList, "A4");
  EXPECT_EQ(a4->rcPortrait2.right, 5943 - 10);  // the borderless area
}

// The paper count equals the one expected of quire30.pdd, while the product name is the variant's
// own.
TEST_F(Models, VariantIncludesItsBaseModel) {
  Parsed p((ModelsDir() / "variants" / "quire30-vrx.pdd").string());
  ASSERT_EQ(p.result, PDD_OK);
  EXPECT_EQ(Text(p.ctx->Product), "Kestrova Quire 30 VRX");
  EXPECT_EQ(Text(p.ctx->VRXRenderer), "KVRX");
  EXPECT_EQ(p.ctx->nPaperCount, 10u);
}

}  // namespace

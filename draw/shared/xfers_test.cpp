// Transfer tables against values worked out by hand from the weights and
// the lightness and gamma rules.

#include "draw/xfers.h"

#include <gtest/gtest.h>

#include "settings/devmode.h"

namespace {

// Owns one table block for the length of a test. The destructor frees it even when an ASSERT
// leaves the test early; in the first test it runs a second time on pointers that FreeXfers has
// already cleared.
struct Tables {
  BYTE* r = nullptr;
  BYTE* g = nullptr;
  BYTE* b = nullptr;
  Tables() { EXPECT_TRUE(AllocXfers(&r, &g, &b)); }
  ~Tables() { FreeXfers(&r, &g, &b); }
  // Gray level of a pure white pixel: 77 + 150 + 28 = 255 with the neutral tables. A larger sum
  // would wrap when it is stored in a byte.
  int White() const { return r[255] + g[255] + b[255]; }
};

tagDRVDEVMODE Devmode(WORD gamma, BYTE lightness) {
  tagDRVDEVMODE dm{};
  dm.ColorCorrect.wGamma = gamma;
  dm.ColorCorrect.All.bLightness = lightness;
  return dm;
}

TEST(Xfers, OneBlockOfThreeTables) {
  Tables t;
  EXPECT_EQ(t.g, t.r + 256);
  EXPECT_EQ(t.b, t.r + 512);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.r[i] + t.g[i] + t.b[i], 0);  // zero-filled
  FreeXfers(&t.r, &t.g, &t.b);
  EXPECT_EQ(t.r, nullptr);
  EXPECT_EQ(t.b, nullptr);
}

// Expected values: default R[i] = floor(0.3001 i + 0.5) etc.; darken at
// lightness 0 is floor(i w - 127.5 w + 0.5); gamma values follow the
// logarithmic nearest-entry rule with LOG10TBL[77] = 1887.
TEST(Xfers, TablesFromTheDevmode) {
  // The last row pairs a negative gamma with lightness 0 and still expects 77, 150, 28, so it also
  // checks that lightness is not applied on that path.
  struct Case {
    const char* what;
    WORD gamma;
    BYTE lightness;
    int r255, g255, b255, r128, g128, b128;
  } cases[] = {
      {"lightness 100 is neutral", 0, 100, 77, 150, 28, 38, 76, 14},
      {"lightness 0 darkens", 0, 0, 38, 75, 14, 0, 0, 0},
      {"lightness 250 is clamped to +100", 0, 250, 77, 150, 28, 77, 150, 28},
      {"gamma 1000", 1000, 100, 76, 151, 28, 38, 75, 14},
      {"gamma 2000 brightens mid tones", 2000, 100, 76, 151, 28, 54, 107, 20},
      {"a negative gamma gives the defaults", static_cast<WORD>(-500), 0, 77, 150, 28, 38, 76, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tables t;
    tagDRVDEVMODE dm = Devmode(c.gamma, c.lightness);
    ASSERT_TRUE(InitializeXfers(&dm, t.r, t.g, t.b));
    EXPECT_EQ(t.r[255], c.r255);
    EXPECT_EQ(t.g[255], c.g255);
    EXPECT_EQ(t.b[255], c.b255);
    EXPECT_EQ(t.r[128], c.r128);
    EXPECT_EQ(t.g[128], c.g128);
    EXPECT_EQ(t.b[128], c.b128);
  }
}

TEST(Xfers, DarkenedRedIsZeroUpTo129) {
  Tables t;
  ComputeLightness(-100, t.r, t.g, t.b);
  EXPECT_EQ(t.r[129], 0);
  EXPECT_EQ(t.r[130], 1);
}

TEST(Xfers, WhiteNeverPassesFullScale) {
  // Tripling spans the range in ten steps, 1, 4, 13 and so on up to 29524.
  for (LONG gamma = 1; gamma <= 32767; gamma = gamma * 3 + 1) {
    Tables t;
    ASSERT_TRUE(ComputeGamma(gamma, t.r, t.g, t.b));
    EXPECT_LE(t.White(), 255) << gamma;
    for (int i = 1; i < 256; ++i) ASSERT_LE(t.r[i - 1], t.r[i]) << gamma;  // monotone
  }
  for (LONG v = -100; v <= 100; v += 7) {
    Tables t;
    ComputeLightness(v, t.r, t.g, t.b);
    EXPECT_LE(t.White(), 255) << v;
  }
  EXPECT_EQ(LOG10TBL[77], 1887);
  EXPECT_EQ(LOG10TBL[255], 2407);
  EXPECT_FALSE(InitializeXfers(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace

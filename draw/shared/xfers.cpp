// Transfer tables: defaults, lightness and gamma curves.

#include "draw/xfers.h"

#include <cmath>
#include <initializer_list>

#include "platform/kernel.h"
#include "settings/devmode.h"

namespace {

constexpr LONG kLog255 = 2407;

}  // namespace

// 1000 x log10(i), rounded; entry 77 is 1887 (1886.49 rounds down), the
// value the gamma curves are defined with.
const LONG LOG10TBL[256] = {
    0, 0, 301, 477, 602, 699, 778, 845, 903, 954, 1000, 1041, 1079, 1114, 1146, 1176, 1204, 1230, 1255, 1279, 1301,
    1322, 1342, 1362, 1380, 1398, 1415, 1431, 1447, 1462, 1477, 1491, 1505, 1519, 1531, 1544, 1556, 1568, 1580,
    1591, 1602, 1613, 1623, 1633, 1643, 1653, 1663, 1672, 1681, 1690, 1699, 1708, 1716, 1724, 1732, 1740, 1748,
    1756, 1763, 1771, 1778, 1785, 1792, 1799, 1806, 1813, 1820, 1826, 1833, 1839, 1845, 1851, 1857, 1863, 1869,
    1875, 1881, 1887, 1892, 1898, 1903, 1908, 1914, 1919, 1924, 1929, 1934, 1940, 1944, 1949, 1954, 1959, 1964,
    1968, 1973, 1978, 1982, 1987, 1991, 1996, 2000, 2004, 2009, 2013, 2017, 2021, 2025, 2029, 2033, 2037, 2041,
    2045, 2049, 2053, 2057, 2061, 2064, 2068, 2072, 2076, 2079, 2083, 2086, 2090, 2093, 2097, 2100, 2104, 2107,
    2111, 2114, 2117, 2121, 2124, 2127, 2130, 2134, 2137, 2140, 2143, 2146, 2149, 2152, 2155, 2158, 2161, 2164,
    2167, 2170, 2173, 2176, 2179, 2182, 2185, 2188, 2190, 2193, 2196, 2199, 2201, 2204, 2207, 2210, 2212, 2215,
    2217, 2220, 2223, 2225, 2228, 2230, 2233, 2236, 2238, 2241, 2243, 2246, 2248, 2250, 2253, 2255, 2258, 2260,
    2262, 2265, 2267, 2270, 2272, 2274, 2276, 2279, 2281, 2283, 2286, 2288, 2290, 2292, 2294, 2297, 2299, 2301,
    2303, 2305, 2307, 2310, 2312, 2314, 2316, 2318, 2320, 2322, 2324, 2326, 2328, 2330, 2332, 2334, 2336, 2338,
    2340, 2342, 2344, 2346, 2348, 2350, 2352, 2354, 2356, 2358, 2360, 2362, 2364, 2365, 2367, 2369, 2371, 2373,
    2375, 2377, 2378, 2380, 2382, 2384, 2386, 2387, 2389, 2391, 2393, 2394, 2396, 2398, 2400, 2401, 2403, 2405, 2407,
};

BOOL AllocXfers(BYTE** red, BYTE** green, BYTE** blue) {
  if (!red || !green || !blue) return FALSE;
  FreeXfers(red, green, blue);
  HGLOBAL h = GlobalAlloc(GHND, 3 * kXferEntries);
  BYTE* block = h ? static_cast<BYTE*>(GlobalLock(h)) : nullptr;
  if (!block) {
    if (h) GlobalFree(h);
    return FALSE;
  }
  *red = block;
  *green = block + kXferEntries;
  *blue = block + 2 * kXferEntries;
  return TRUE;
}

void FreeXfers(BYTE** red, BYTE** green, BYTE** blue) {
  // The red table starts the block that holds all three.
  if (red && *red) {
    HGLOBAL h = GlobalHandle(*red);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  for (BYTE** t : {red, green, blue})
    if (t) *t = nullptr;
}

BOOL InitializeXfers(tagDRVDEVMODE* dm, BYTE* red, BYTE* green, BYTE* blue) {
  if (!dm || !red || !green || !blue) return FALSE;
  // The gamma is a signed value of the devmode; a negative one (which no
  // user interface sets) gives the default tables instead of a curve that
  // would run off the logarithm table.
  const LONG gamma = static_cast<SHORT>(dm->ColorCorrect.wGamma);
  BOOL built;
  if (gamma != 0)
    built = ComputeGamma(gamma, red, green, blue);
  else
    built = ComputeLightness(static_cast<LONG>(dm->ColorCorrect.All.bLightness) - 100, red, green, blue);
  if (!built) SetDefaultXfers(red, green, blue);
  return TRUE;
}

void SetXferValue(BYTE* table, FLOAT weight) {
  for (DWORD i = 0; i < kXferEntries; ++i) table[i] = static_cast<BYTE>(std::floor(static_cast<FLOAT>(i) * weight + 0.5f));
}

void SetDefaultXfers(BYTE* red, BYTE* green, BYTE* blue) {
  SetXferValue(red, kWeightRed);
  SetXferValue(green, kWeightGreen);
  SetXferValue(blue, kWeightBlue);
}

FLOAT ComputeLevel(LONG value) {
  return static_cast<FLOAT>(value) / 200.0f * 255.0f;
}

void Darken(BYTE* table, FLOAT weight, FLOAT level) {
  const FLOAT shift = weight * level;
  for (DWORD i = 0; i < kXferEntries; ++i) {
    const FLOAT v = static_cast<FLOAT>(i) * weight + shift + 0.5f;
    table[i] = static_cast<BYTE>(std::floor(v > 0.0f ? v : 0.0f));
  }
}

void Lighten(BYTE* table, FLOAT weight, FLOAT level) {
  const FLOAT shift = weight * level;
  const FLOAT top = weight * 255.0f;
  for (DWORD i = 0; i < kXferEntries; ++i) {
    const FLOAT v = static_cast<FLOAT>(i) * weight + shift;
    table[i] = static_cast<BYTE>(std::floor((v < top ? v : top) + 0.5f));
  }
}

BOOL ComputeLightness(LONG value, BYTE* red, BYTE* green, BYTE* blue) {
  if (value < -100) value = -100;
  if (value > 100) value = 100;
  if (value == 0) {
    SetDefaultXfers(red, green, blue);
    return TRUE;
  }
  const FLOAT level = ComputeLevel(value);
  auto build = value < 0 ? Darken : Lighten;
  build(red, kWeightRed, level);
  build(green, kWeightGreen, level);
  build(blue, kWeightBlue, level);
  return TRUE;
}

BOOL ComputeGamma(LONG gamma, BYTE* red, BYTE* green, BYTE* blue) {
  if (gamma < 1) return FALSE;
  red[0] = green[0] = blue[0] = 0;
  GammaCorrection(gamma, red, kLogWeightRed);
  GammaCorrection(gamma, green, kLogWeightGreen);
  GammaCorrection(gamma, blue, kLogWeightBlue);
  return TRUE;
}

void GammaCorrection(LONG gamma, BYTE* table, LONG logWeight) {
  // The logarithm table with the channel's weight in entry 0, kept local
  // instead of in the shared table.
  auto L = [logWeight](LONG i) { return i == 0 ? logWeight : LOG10TBL[i]; };
  const LONG top = logWeight + kLog255;
  LONG i = 1;
  for (LONG j = 1; j < 256; ++j) {
    const LONG e = (LOG10TBL[j] - kLog255) * 1000 / gamma + top;
    // e never exceeds top, which lies below L(255) for every weight; the
    // bound keeps the walk inside the table regardless.
    while (i < 255 && e > L(i)) ++i;
    table[j] = static_cast<BYTE>(e <= (L(i - 1) + L(i)) / 2 ? i - 1 : i);
  }
}

// The word-at-a-time row codings against plain byte-at-a-time coders of the
// same rules, on random and structured rows of many lengths.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "scan_compress_internal.h"

namespace {

using Bytes = std::vector<BYTE>;

// PackBits of the row and its padding, a byte at a time: runs of three or
// more equal bytes are repeats; a run ending the row takes the padding; a
// lone byte left of a long run opens the next literal.
DWORD RefPackBits(Bytes& out, const BYTE* row, DWORD n, DWORD pad) {
  out.clear();
  if (n == 0) return 0;
  auto literal = [&](const BYTE* src, DWORD len) {
    for (DWORD at = 0; at < len;) {
      const DWORD piece = len - at < 128 ? len - at : 128;
      out.push_back(static_cast<BYTE>(piece - 1));
      out.insert(out.end(), src + at, src + at + piece);
      at += piece;
    }
  };
  auto repeat = [&](BYTE value, DWORD count) {
    while (count >= 2) {
      const DWORD piece = count < 128 ? count : 128;
      out.push_back(static_cast<BYTE>(257 - piece));
      out.push_back(value);
      count -= piece;
    }
    return count;
  };
  DWORD lit = 0, i = 0;
  while (i + 2 < n) {
    if (row[i] != row[i + 1] || row[i + 1] != row[i + 2]) {
      ++i;
      continue;
    }
    DWORD run = 1;
    while (i + run < n && row[i + run] == row[i]) ++run;
    literal(row + lit, i - lit);
    const bool last = i + run == n;
    const DWORD left = repeat(row[i], last ? run + pad : run);
    i += run;
    lit = i - left;
    if (last) {
      if (left) literal(row + n - 1, 1);
      return out.size() >= n ? kCodingRefused : static_cast<DWORD>(out.size());
    }
  }
  if (pad < 3) {
    literal(row + lit, n - lit + pad);
  } else {
    literal(row + lit, n - lit);
    repeat(0, pad);
  }
  return out.size() >= n ? kCodingRefused : static_cast<DWORD>(out.size());
}

// DeltaRow commands a byte at a time: up to 8 changed bytes per command,
// the offset counted from the end of the previous command.
DWORD RefDeltaRow(Bytes& out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit) {
  out.clear();
  DWORD last = 0;
  for (DWORD i = 0; i < n;) {
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    DWORD count = 1;
    while (count < 8 && i + count < n && row[i + count] != seed[i + count]) ++count;
    const DWORD offset = i - last;
    out.push_back(static_cast<BYTE>((count - 1) << 5 | (offset < 31 ? offset : 31)));
    if (offset >= 31) {
      DWORD rest = offset - 31;
      for (; rest >= 255; rest -= 255) out.push_back(255);
      out.push_back(static_cast<BYTE>(rest));
    }
    out.insert(out.end(), row + i, row + i + count);
    i += count;
    last = i;
  }
  return out.size() > limit ? kCodingRefused : static_cast<DWORD>(out.size());
}

// Rows of one kind: random bytes, few values (short runs), long runs with
// noise, sparse changes against the seed, and rows near the limits.
Bytes MakeRow(std::mt19937& rng, int kind, DWORD n) {
  Bytes row(n + 4);
  for (DWORD i = 0; i < n + 4; ++i) {
    switch (kind) {
      case 0: row[i] = static_cast<BYTE>(rng()); break;
      case 1: row[i] = static_cast<BYTE>(rng() % 3); break;
      case 2: row[i] = rng() % 40 ? (i / 37 % 2 ? 0xFF : 0) : static_cast<BYTE>(rng()); break;
      default: row[i] = rng() % 200 ? 0xFF : static_cast<BYTE>(rng() % 4); break;
    }
  }
  return row;
}

// A copy of `seed` with changes: scattered bytes, changed spans of many
// lengths, and long unchanged stretches.
Bytes Vary(std::mt19937& rng, const Bytes& seed, int kind) {
  Bytes row = seed;
  const DWORD n = static_cast<DWORD>(seed.size());
  if (kind == 4) {  // photo rows: nearly every byte changes
    for (DWORD i = 0; i < n; ++i)
      if (rng() % 9) row[i] ^= static_cast<BYTE>(1 + rng() % 255);
    return row;
  }
  const unsigned every = kind == 0 ? 2 : kind == 1 ? 9 : kind == 2 ? 70 : 700;
  for (DWORD i = 0; i < n; ++i) {
    if (rng() % every) continue;
    const DWORD span = 1 + rng() % 20;
    for (DWORD k = 0; k < span && i + k < n; ++k) row[i + k] ^= static_cast<BYTE>(1 + rng() % 255);
    i += span;
  }
  return row;
}

TEST(ScanCompressEquivalence, PackBitsMatchesByteCoder) {
  std::mt19937 rng(2024);
  std::vector<DWORD> lengths;
  for (DWORD n = 1; n <= 300; ++n) lengths.push_back(n);
  for (DWORD n : {511u, 512u, 513u, 1000u, 4097u, 14880u}) lengths.push_back(n);
  Bytes ref;
  for (DWORD n : lengths) {
    for (int kind = 0; kind < 4; ++kind) {
      for (int rep = 0; rep < (n > 300 ? 4 : 2); ++rep) {
        const Bytes row = MakeRow(rng, kind, n);
        const DWORD pad = (4 - n % 4) % 4;
        Bytes out(PDL_MaxDeltaRowSize(n) + 8);
        const DWORD got = TIFFComp(out.data(), row.data(), n, pad);
        const DWORD want = RefPackBits(ref, row.data(), n, pad);
        ASSERT_EQ(got, want) << "n " << n << " kind " << kind;
        if (got != kCodingRefused && got != 0) {
          ASSERT_EQ(0, std::memcmp(out.data(), ref.data(), got)) << "n " << n;
        }
      }
    }
  }
}

TEST(ScanCompressEquivalence, DeltaRowMatchesByteCoder) {
  std::mt19937 rng(99);
  std::vector<DWORD> lengths;
  for (DWORD n = 1; n <= 300; ++n) lengths.push_back(n);
  for (DWORD n : {511u, 512u, 513u, 1000u, 4097u, 14880u}) lengths.push_back(n);
  Bytes ref;
  for (DWORD n : lengths) {
    for (int kind = 0; kind < 5; ++kind) {
      Bytes seed(n);
      for (BYTE& b : seed) b = rng() % 3 ? 0xFF : static_cast<BYTE>(rng());
      const Bytes row = Vary(rng, seed, kind);
      // The full limit, and tight ones that refuse at different commands.
      const DWORD full = PDL_MaxDeltaRowSize(n);
      const DWORD want = RefDeltaRow(ref, seed.data(), row.data(), n, full);
      // The quick bound never exceeds the coded length.
      ASSERT_LE(DeltaRowLeast(seed.data(), row.data(), n), want) << "n " << n << " kind " << kind;
      // No coding is larger than the row sent whole, which rows after a
      // stale seed rely on.
      ASSERT_LE(want, n + (n + 7) / 8) << "n " << n << " kind " << kind;
      if (kind == 0) {
        // Every byte changed: no offsets, so the bound is the coded length,
        // runs across the bound's 64-byte windows included.
        Bytes all(seed);
        for (BYTE& b : all) b ^= 0x5A;
        ASSERT_EQ(DeltaRowLeast(seed.data(), all.data(), n), RefDeltaRow(ref, seed.data(), all.data(), n, full))
            << "n " << n;
      }
      for (DWORD limit : {full, want, want ? want - 1 : 0u, want / 2, 9u}) {
        const DWORD expect = RefDeltaRow(ref, seed.data(), row.data(), n, limit);
        Bytes out(full);
        const DWORD got = DeltaRowComp(out.data(), seed.data(), row.data(), n, limit, 30);
        ASSERT_EQ(got, expect) << "n " << n << " kind " << kind << " limit " << limit;
        if (got != kCodingRefused && got != 0) {
          ASSERT_EQ(0, std::memcmp(out.data(), ref.data(), got)) << "n " << n;
        }
        // The portable coder as well, on machines where the wide one codes.
        Bytes portable(full);
        ASSERT_EQ(DeltaRowCompPortable(portable.data(), seed.data(), row.data(), n, limit), expect)
            << "n " << n << " kind " << kind << " limit " << limit;
        if (expect != kCodingRefused && expect != 0) {
          ASSERT_EQ(0, std::memcmp(portable.data(), ref.data(), expect)) << "n " << n;
        }
      }
    }
  }
}

// Rows built from runs of changed bytes and gaps of unchanged ones, with
// the lengths the 64-byte wide coder treats apart: gaps of 6 to 9 and 30 to
// 33 (where offsets take another way and an extension byte), runs that
// cross window ends at every phase, whole unchanged windows, and long gaps
// before the first change, up to ones whose extension bytes outgrow what
// the coder keeps ahead of a window.
struct Pattern {
  const char* name;
  DWORD n;
  DWORD lead;  // unchanged bytes before the first change
  std::vector<DWORD> runs, gaps;
};

Bytes PatternRow(std::mt19937& rng, const Pattern& p, const Bytes& seed) {
  Bytes row = seed;
  DWORD i = p.lead;
  while (i < p.n) {
    const DWORD run = p.runs[rng() % p.runs.size()];
    for (DWORD k = 0; k < run && i < p.n; ++k, ++i) row[i] ^= static_cast<BYTE>(1 + rng() % 255);
    i += p.gaps[rng() % p.gaps.size()];
  }
  return row;
}

TEST(ScanCompressEquivalence, WideDeltaRowMatchesByteCoder) {
  if (!DeltaRowWideAvailable()) GTEST_SKIP() << "the machine has no 512-bit byte instructions";
  const std::vector<Pattern> patterns = {
      {"photo", 14880, 0, {1, 2, 3, 5, 8, 9, 12, 17, 30}, {1, 1, 2, 3}},
      {"near offsets", 4000, 3, {1, 2, 4, 7, 8, 9}, {5, 6, 7, 8, 9, 10}},
      {"near extension", 4000, 0, {1, 3, 8, 16}, {29, 30, 31, 32, 33}},
      {"far gaps after runs", 4000, 0, {25, 40}, {31, 33}},
      {"long runs", 5000, 1, {55, 56, 57, 63, 64, 65, 71, 72, 73, 127, 128, 129, 200}, {1, 2, 7}},
      {"blank windows", 6000, 0, {1, 9, 40}, {64, 100, 128, 200, 300}},
      {"late start", 2000, 1500, {1, 8, 9, 70}, {1, 2, 6}},
      {"extension start", 70000, 300, {3, 9}, {1, 2}},
      {"long extension start", 70000, 255 * 250, {3, 9}, {1, 2}},
      {"too long to lead", 70000, 66000, {3, 9}, {1, 2}},
      {"short rows", 63, 0, {1, 2, 9}, {1, 7, 31}},
      {"two windows", 128, 0, {1, 9, 64}, {1, 2, 40}},
  };
  std::mt19937 rng(7);
  Bytes ref;
  for (const Pattern& p : patterns) {
    for (int rep = 0; rep < 12; ++rep) {
      // Lengths around the pattern's, so the last window is cut at every
      // place.
      const DWORD n = p.n - rng() % (p.n < 64 ? p.n : 64);
      Pattern cut = p;
      cut.n = n;
      Bytes seed(n);
      for (BYTE& b : seed) b = static_cast<BYTE>(rng());
      const Bytes row = PatternRow(rng, cut, seed);
      const DWORD full = PDL_MaxDeltaRowSize(n);
      const DWORD want = RefDeltaRow(ref, seed.data(), row.data(), n, full);
      // The quick bound and the whole-row commands agree with their
      // portable forms.
      ASSERT_EQ(DeltaRowLeastWide(seed.data(), row.data(), n), DeltaRowLeastPortable(seed.data(), row.data(), n))
          << p.name << " n " << n;
      Bytes whole(full), wholePortable(full);
      const DWORD wholeLength = WholeDeltaRowWide(whole.data(), row.data(), n);
      ASSERT_EQ(wholeLength, WholeDeltaRowPortable(wholePortable.data(), row.data(), n)) << p.name << " n " << n;
      ASSERT_EQ(0, std::memcmp(whole.data(), wholePortable.data(), wholeLength)) << p.name << " n " << n;
      // The full limit, tight ones, and ones that end where the coder
      // stops storing whole windows.
      for (DWORD limit : {full, want, want ? want - 1 : 0u, want / 2, want > 100 ? want - 100 : 0u, 9u}) {
        const DWORD expect = RefDeltaRow(ref, seed.data(), row.data(), n, limit);
        Bytes out(limit);
        const DWORD got = DeltaRowCompWide(out.data(), seed.data(), row.data(), n, limit);
        ASSERT_EQ(got, expect) << p.name << " n " << n << " limit " << limit;
        if (got != kCodingRefused && got != 0) {
          ASSERT_EQ(0, std::memcmp(out.data(), ref.data(), got)) << p.name << " n " << n;
        }
      }
    }
  }
}

}  // namespace

// bench-libs: orqgfx_objs orq_spool_double
// Raster output: the two row codings, the DeltaRow bound and the whole
// image writer against memcpy of the same rows, and host halftoning, on photo, text-like and blank rows of a 600-dpi A4 page
// (4960 pixels: 14880 bytes of RGB, 4960 of gray).
//
//   build/ci/bin/bench_raster --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draw/dithers.h"
#include "scan_compress_internal.h"

namespace {

constexpr DWORD kPixels = 4960;
constexpr int kRows = 64;  // a band of consecutive rows, coded in turn

enum Kind { kPhoto, kText, kBlank };

// Rows of `n` bytes: photo rows drift slowly with noise and change a little
// from row to row; text-like rows are white with short dark strokes;
// blank rows are white.
std::vector<std::vector<BYTE>> MakeRows(Kind kind, DWORD n) {
  std::mt19937 rng(42);
  std::vector<std::vector<BYTE>> rows(kRows, std::vector<BYTE>(n + 4, 0xFF));
  std::vector<int> base(n);
  for (DWORD i = 0; i < n; ++i) base[i] = 128 + static_cast<int>((i * 37) % 97) - 48;
  for (int r = 0; r < kRows; ++r) {
    std::vector<BYTE>& row = rows[r];
    switch (kind) {
      case kPhoto:
        for (DWORD i = 0; i < n; ++i) {
          base[i] += static_cast<int>(rng() % 5) - 2;
          row[i] = static_cast<BYTE>(std::clamp(base[i] + static_cast<int>(rng() % 9) - 4, 0, 255));
        }
        break;
      case kText:
        for (DWORD i = 0; i < n;) {
          i += 20 + rng() % 60;
          const DWORD stroke = 2 + rng() % 6;
          for (DWORD k = 0; k < stroke && i < n; ++k) row[i++] = 0;
        }
        break;
      case kBlank:
        break;
    }
  }
  return rows;
}

const char* Name(Kind k) {
  return k == kPhoto ? "photo" : k == kText ? "text" : "blank";
}

void Memcpy(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const auto rows = MakeRows(kind, 3 * kPixels);
  std::vector<BYTE> out(3 * kPixels + 4);
  for (auto _ : state) {
    for (const auto& row : rows) {
      std::memcpy(out.data(), row.data(), 3 * kPixels);
      benchmark::DoNotOptimize(out.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * 3 * kPixels);
  state.SetLabel(Name(kind));
}

void Rle(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const DWORD n = 3 * kPixels;
  const auto rows = MakeRows(kind, n);
  std::vector<BYTE> out(PDL_MaxDeltaRowSize(n));
  size_t coded = 0;
  for (auto _ : state) {
    for (const auto& row : rows) {
      const DWORD len = TIFFComp(out.data(), row.data(), n, 0);
      coded += len == kCodingRefused ? n : len;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * n);
  state.counters["ratio"] = static_cast<double>(coded) / (static_cast<double>(state.iterations()) * kRows * n);
  state.SetLabel(Name(kind));
}

// The DeltaRow coder as images use it (the 64-byte wide one where the
// machine has its instructions), and the portable one beside it.
template <bool kPortable>
void DeltaRowCoder(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const DWORD n = 3 * kPixels;
  const auto rows = MakeRows(kind, n);
  const DWORD limit = PDL_MaxDeltaRowSize(n);
  std::vector<BYTE> out(limit), zero(n, 0);
  size_t coded = 0;
  for (auto _ : state) {
    const BYTE* seed = zero.data();
    for (const auto& row : rows) {
      coded += kPortable ? DeltaRowCompPortable(out.data(), seed, row.data(), n, limit)
                         : DeltaRowComp(out.data(), seed, row.data(), n, limit, 30);
      seed = row.data();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * n);
  state.counters["ratio"] = static_cast<double>(coded) / (static_cast<double>(state.iterations()) * kRows * n);
  state.SetLabel(kPortable || !DeltaRowWideAvailable() ? std::string(Name(kind)) + " portable"
                                                        : std::string(Name(kind)) + " wide");
}

void DeltaRow(benchmark::State& state) {
  DeltaRowCoder<false>(state);
}

void DeltaRowPortable(benchmark::State& state) {
  DeltaRowCoder<true>(state);
}

// The quick lower bound of a row's DeltaRow length, which decides whether
// a row of a DeltaRow image is coded at all.
void DeltaRowLeastBound(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const DWORD n = 3 * kPixels;
  const auto rows = MakeRows(kind, n);
  std::vector<BYTE> zero(n, 0);
  for (auto _ : state) {
    const BYTE* seed = zero.data();
    for (const auto& row : rows) {
      benchmark::DoNotOptimize(DeltaRowLeast(seed, row.data(), n));
      seed = row.data();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * n);
  state.SetLabel(Name(kind));
}

// The image writer as a job uses it: every row of a band through the block
// writer of a DeltaRow image (its first row all zeros decides the coding),
// the blocks sent to a sink that drops them; `ratio` is the bytes sent
// over the raw rows.
BOOL CountingSink(void* owner, const BYTE*, LONG length) {
  *static_cast<size_t*>(owner) += static_cast<size_t>(length);
  return TRUE;
}

void ImageRows(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const DWORD n = 3 * kPixels;
  auto rows = MakeRows(kind, n);
  rows[0].assign(n + 4, 0);
  size_t sent = 0;
  BYTE cmd[kPxlCmdBufSize];
  PXLWRITER xl;
  PCL6_InitWriter(&xl, cmd, CountingSink, &sent);
  xl.dwClassLevel = 30;
  COMPBUFS bufs{};
  const DWORD limit = PDL_MaxDeltaRowSize(n);
  CompBuffersAlloc(&bufs, limit);
  bufs.dwDeltaLimit = limit;
  const DWORD capacity = ImageBlockCapacity(n, kRows);
  std::vector<BYTE> block(capacity + 1), raw(capacity);
  for (auto _ : state) {
    IMAGEBLOCK blk{};
    blk.pBlock = block.data();
    blk.pRaw = raw.data();
    blk.dwCapacity = capacity;
    blk.wBlockHeight = kRows;
    blk.bCompMode = kCompUndecided;
    std::memset(bufs.pSeed, 0, n);
    for (const auto& row : rows) ScanWriteRow(&xl, &blk, &bufs, row.data(), bufs.pSeed, n);
  }
  CompBuffersFree(&bufs);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * n);
  state.counters["ratio"] = static_cast<double>(sent) / (static_cast<double>(state.iterations()) * kRows * n);
  state.SetLabel(Name(kind));
}

// Host halftoning of gray rows through a built-in 16 x 16 screen and the
// 8 x 8 one; the row output (outside an image) takes the rows and drops
// them.
void Halftone(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  DITHERRECORD rec{};
  DRVHT_AddInternalDither(&rec, static_cast<DWORD>(state.range(1)));
  HT_InitDither(&rec);
  const auto rows = MakeRows(kind, kPixels);
  std::vector<BYTE> out(kPixels / 8 + 8);
  DWORD pageRow = 0;
  for (auto _ : state) {
    for (const auto& row : rows)
      rec.pfnWriteGrayRow(&rec, nullptr, row.data(), nullptr, kPixels, 3, pageRow++, (kPixels + 7) / 8, out.data());
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kPixels / 1e6, benchmark::Counter::kIsRate);
  state.SetLabel(Name(kind));
  HT_FreeDither(&rec);
}

}  // namespace

BENCHMARK(Memcpy)->DenseRange(kPhoto, kBlank);
BENCHMARK(Rle)->DenseRange(kPhoto, kBlank);
BENCHMARK(DeltaRow)->DenseRange(kPhoto, kBlank);
BENCHMARK(DeltaRowPortable)->DenseRange(kPhoto, kBlank);
BENCHMARK(DeltaRowLeastBound)->DenseRange(kPhoto, kBlank);
BENCHMARK(ImageRows)->DenseRange(kPhoto, kBlank);
BENCHMARK(Halftone)->ArgsProduct({{kPhoto, kText, kBlank}, {0, 7}});

BENCHMARK_MAIN();

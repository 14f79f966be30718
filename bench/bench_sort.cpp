// bench-libs: orqspool_objs
// Play-back of a recorded 1000-page booklet job (2-up, duplex, 2 KiB,
// 16 KiB or 64 KiB of drawing per page) beside a plain copy of the same recorded
// bytes to the same printer, in one run ("ratio" is play-back over copy);
// and the heap the play-back holds per page for jobs of 250 to 4000 pages
// (the tag tree, nothing that grows besides it; "heap_left" after it).
//
//   build/default/bin/bench_sort

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "../job/sort_internal.h"

namespace {

std::string g_root;
HANDLE g_printer = 0;

bool SetUpOnce() {
  char pattern[] = "/tmp/orq-bench-sort-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  g_root = pattern;
  OrqSetStoreRoot(g_root.c_str());
  DRIVER_INFO_3W d{};
  d.pName = const_cast<LPWSTR>(u"Bench Driver");
  d.pDataFile = const_cast<LPWSTR>(u"MODEL.PDD");
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) return false;
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"Bench Printer");
  p.pDriverName = const_cast<LPWSTR>(u"Bench Driver");
  p.pPortName = const_cast<LPWSTR>(u"/dev/null");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (!h) return false;
  ClosePrinter(h);
  if (!OpenPrinterW(u"Bench Printer", &g_printer, nullptr)) return false;
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"bench"), const_cast<WCHAR*>(u"/dev/null"), nullptr};
  return StartDocPrinterW(g_printer, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;
}

void CleanUp() {
  if (g_printer) {
    EndDocPrinter(g_printer);
    ClosePrinter(g_printer);
  }
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

// A job recorded as the sequencer records a 2-up duplex booklet: per
// sheet two sides, each a paper selection and two logical pages with their
// properties, origin and drawing.
struct Recorded {
  _UMPDDATA* rec = nullptr;
  std::vector<BYTE> cmd = std::vector<BYTE>(kPxlCmdBufSize);
  tagDRVDEVMODE dm{};
  tagSORTSTATE state{};
  DWORD sheets = 0;

  Recorded(int pages, size_t page_bytes) {
    rec = CreateUMPDDev(cmd.data());
    dm.dmPublic.dmOrientation = 1;
    dm.dmPublic.dmDuplex = 3;
    dm.dmPublic.dmPrintQuality = 600;
    dm.dmPublic.dmYResolution = 600;
    rec->pdm = &dm;
    rec->pSortState = &state;
    rec->hPrinter = g_printer;
    rec->layout.nPagesPerSheet = 2;
    rec->layout.PaperSel.lDuplex = 3;
    rec->layout.PaperSel.lOrientation = 2;
    rec->layout.bSheetUnrotated = 1;
    rec->layout.Info.dwSortWord = 0xC01;
    for (int i = 0; i < 4; ++i) rec->layout.aCellPos[i] = {(i % 2) * 3500, 0};
    SORTStartJob(rec);
    std::vector<BYTE> drawing(page_bytes, 0x4A);  // the page's drawing
    tagPAPERSELINFO sel{};
    sel.lOrientation = 2;
    sel.lDuplex = 3;
    sel.lTraySelect = 1;
    SORTWriteTags(rec, kTagJobHeader);
    DevWrite(rec, drawing.data(), 300);
    SORTWriteTags(rec, kTagEndOfSection);
    const int halves = (pages + 3) / 4 * 4;
    for (int h = 0; h < halves; h += 2) {
      const bool front = h % 4 == 0;
      if (front) SORTWriteTags(rec, kTagSheet);
      SORTWriteTags(rec, kTagPageHeader);
      SORTWriteTags(rec, kTagEndOfSection);
      SORTWriteTags(rec, kTagPaperSel);
      DevWrite(rec, reinterpret_cast<const BYTE*>(&sel), sizeof sel);
      SORTWriteTags(rec, kTagEndOfSection);
      for (int k = 0; k < 2; ++k) {
        const bool printed = h + k < pages;
        SORTWriteTags(rec, kTagSubpage);
        SORTWriteTags(rec, kTagPageProps);
        const DWORD props[3] = {0, printed ? 1u : 0u, 0};
        DevWrite(rec, reinterpret_cast<const BYTE*>(props), sizeof props);
        SORTWriteTags(rec, kTagEndOfSection);
        if (printed) {
          DevWrite(rec, drawing.data(), 40);
          SORTWriteTags(rec, kTagSubpageOrigin);
          SORTStoreOriginData(rec, k * 3500, 0);
          SORTWriteTags(rec, kTagEndOfSection);
          DevWrite(rec, drawing.data(), static_cast<LONG>(drawing.size()));
        }
        SORTWriteTags(rec, kTagEndOfSection);
      }
      SORTWriteTags(rec, kTagPageFooter);
      DevWrite(rec, drawing.data(), 12);
      SORTWriteTags(rec, kTagEndOfSection);
      if (!front) SORTWriteTags(rec, kTagEndOfSection);
    }
    SORTWriteTags(rec, kTagJobFooter);
    DevWrite(rec, drawing.data(), 20);
    SORTWriteTags(rec, kTagEndOfSection);
    DevWrite(rec, drawing.data(), 9);
    sheets = state.cSheets;
    // Recorded: from here the bytes go to the printer.
    state.wFlags = kSortEnded | kSortPlayBack;
  }
  ~Recorded() {
    SORTRemoveFiles(rec);
    rec->pdm = nullptr;
    rec->pSortState = nullptr;
    FreeUMPDDev(rec);
  }
  DWORD DataSize() const { return static_cast<DWORD>(state.cbData); }
};

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

void PlayBackBooklet(benchmark::State& st) {
  Recorded job(static_cast<int>(st.range(0)), static_cast<size_t>(st.range(1)));
  double playback_s = 0, copy_s = 0;
  size_t tree_bytes = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    SORTRewindFile(job.state.hData);
    SORTRewindFile(job.state.hTag);
    if (!SortPrintJob(job.rec, job.sheets, 2)) st.SkipWithError("play-back failed");
    auto t1 = std::chrono::steady_clock::now();
    if (!WriteBlock(job.rec, job.state.hData, 0, job.DataSize())) st.SkipWithError("copy failed");
    auto t2 = std::chrono::steady_clock::now();
    playback_s += std::chrono::duration<double>(t1 - t0).count();
    copy_s += std::chrono::duration<double>(t2 - t1).count();
  }
  {
    // The tree alone, for the heap it takes.
    const size_t before = HeapInUse();
    auto* doc = new CSortDoc(job.sheets, 2, job.sheets);
    doc->Read(job.state.hTag, job.DataSize());
    tree_bytes = HeapInUse() - before;
    delete doc;
  }
  const size_t before = HeapInUse();
  SORTRewindFile(job.state.hData);
  SortPrintJob(job.rec, job.sheets, 2);
  const size_t left = HeapInUse() - before;
  st.counters["playback_ms"] = benchmark::Counter(1000 * playback_s / static_cast<double>(st.iterations()));
  st.counters["copy_ms"] = benchmark::Counter(1000 * copy_s / static_cast<double>(st.iterations()));
  st.counters["ratio"] = benchmark::Counter(copy_s > 0 ? playback_s / copy_s : 0);
  st.counters["MiB"] = benchmark::Counter(job.DataSize() / 1048576.0);
  st.counters["tree_bytes_per_page"] = benchmark::Counter(static_cast<double>(tree_bytes) / st.range(0));
  st.counters["heap_left"] = benchmark::Counter(static_cast<double>(left));
}

}  // namespace

// {pages, bytes of drawing per page}: small pages, where the per-page work
// weighs most, and pages of a more usual size.
BENCHMARK(PlayBackBooklet)
    ->Args({1000, 2048})
    ->Args({1000, 16384})
    ->Args({1000, 65536})
    ->Args({250, 2048})
    ->Args({4000, 2048})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  if (!SetUpOnce()) {
    std::fprintf(stderr, "bench_sort: no printer to play back to\n");
    CleanUp();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanUp();
  return 0;
}

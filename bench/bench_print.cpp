// bench-libs: orqplatform
// Whole jobs through orqprint print on a printer installed from the colour
// sample model (the process timed from start to exit; its CPU time, its
// largest resident size and the job's size as counters):
//
//   PhotoPage    one 600-dpi A4 colour photo page, a 4960 x 7016 PPM fitted
//                to the page
//   PhotoJob     the photo on 20 pages
//   VectorPages  jobs of 100 and 1000 pages of lines and rectangles
//
//   build/default/bin/bench_print        (orqprint is taken from beside it)
//   build/default/bin/bench_print --write-inputs DIR
//                writes the inputs (photo.ppm, photo20.page, pages1000.page,
//                pages1000.ps) for bench/compare.sh and exits

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path g_dir;       // scratch folder
fs::path g_orqprint;  // the program beside this one
fs::path g_root;      // the store with the installed printer

// A photo-like page: smooth colour waves with a little grain.
void WritePhoto(const fs::path& path, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::mt19937 rng(1);
  std::vector<unsigned char> row(3 * static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
      const int n = static_cast<int>(rng() % 7) - 3;
      const int c[3] = {static_cast<int>(128 + 100 * std::sin(6.28 * fx * 3 + fy * 2)) + n,
                        static_cast<int>(128 + 100 * std::cos(6.28 * fy * 2 + fx)) + n,
                        static_cast<int>(128 + 90 * std::sin(6.28 * (fx + fy) * 1.5)) + n};
      for (int k = 0; k < 3; ++k)
        row[3 * static_cast<size_t>(x) + k] = static_cast<unsigned char>(std::clamp(c[k], 0, 255));
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

// The inputs of the jobs, written once into `dir`.
void WriteInputs(const fs::path& dir) {
  if (!fs::exists(dir / "photo.ppm")) WritePhoto(dir / "photo.ppm", 4960, 7016);
  std::ofstream photo20(dir / "photo20.page");
  for (int i = 0; i < 20; ++i) photo20 << "page\nimage photo.ppm fit\n";
  for (int pages : {100, 1000}) {
    std::ofstream script(dir / ("pages" + std::to_string(pages) + ".page"));
    std::ofstream ps(dir / ("pages" + std::to_string(pages) + ".ps"));
    ps << "%!PS\n";
    for (int i = 0; i < pages; ++i) {
      const int d = i % 50;
      script << "page\nrect " << 100 + d << " 100 300 200\nline 0 0 " << 500 - d << " 500\n";
      // The same drawing for the peer, in points (the script is in points).
      ps << "newpath " << 100 + d << " 100 moveto 300 0 rlineto 0 200 rlineto -300 0 rlineto closepath fill\n"
         << "newpath 0 0 moveto " << 500 - d << " 500 lineto stroke showpage\n";
    }
  }
}

struct Run {
  bool ok = false;
  double user = 0, system = 0, maxRssMiB = 0;
};

Run Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Run run;
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage ru{};
  if (wait4(pid, &status, 0, &ru) != pid) return run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.user = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
  run.system = ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  run.maxRssMiB = ru.ru_maxrss / 1024.0;
  return run;
}

// One job per iteration: `script` (in the scratch folder) to the printer.
void PrintJob(benchmark::State& state, const std::string& script, int pages) {
  const fs::path out = g_dir / (script + ".pxl");
  Run worst;
  double user = 0, system = 0;
  for (auto _ : state) {
    const Run run = Spawn({g_orqprint.string(), "--root", g_root.string(), "print", "--printer", "photo", "-o",
                           "font-mapping=ForceHost", "--output", out.string(), (g_dir / script).string()});
    if (!run.ok) {
      state.SkipWithError("orqprint failed");
      break;
    }
    user += run.user;
    system += run.system;
    worst.maxRssMiB = std::max(worst.maxRssMiB, run.maxRssMiB);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["user_s"] = n ? user / n : 0;
  state.counters["sys_s"] = n ? system / n : 0;
  state.counters["maxrss_MiB"] = worst.maxRssMiB;
  state.counters["out_MB"] = fs::exists(out) ? static_cast<double>(fs::file_size(out)) / 1e6 : 0;
  state.counters["pages"] = pages;
  fs::remove(out);
}

void PhotoPage(benchmark::State& state) {
  std::ofstream(g_dir / "photo1.page") << "page\nimage photo.ppm fit\n";
  PrintJob(state, "photo1.page", 1);
}

void PhotoJob(benchmark::State& state) {
  PrintJob(state, "photo20.page", 20);
}

void VectorPages(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  PrintJob(state, "pages" + std::to_string(pages) + ".page", pages);
}

}  // namespace

BENCHMARK(PhotoPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PhotoJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(VectorPages)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-inputs") == 0) {
    fs::create_directories(argv[2]);
    WriteInputs(argv[2]);
    return 0;
  }
  const fs::path bin = fs::absolute(fs::path(argv[0])).parent_path();
  g_orqprint = bin / "orqprint";
  char templ[] = "/tmp/bench_print_XXXXXX";
  if (!mkdtemp(templ)) return 1;
  g_dir = templ;
  g_root = g_dir / "root";
  WriteInputs(g_dir);
  // The colour sample model, installed as printer "photo".
  const Run install = Spawn({g_orqprint.string(), "--root", g_root.string(), "install",
                             std::string(ORQ_MODELS_DIR) + "/quire45c.pdd", "--name", "photo"});
  if (!install.ok) {
    std::fprintf(stderr, "bench_print: the sample model cannot be installed\n");
    fs::remove_all(g_dir);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_dir);
  return 0;
}

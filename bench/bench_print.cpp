// bench-libs: orqplatform
// The whole of orqprint print for one 600-dpi A4 colour photo page: a
// 4960 x 7016 PPM fitted to the sample model's page, the process timed
// from start to exit (its CPU time as counters), and the job's size.
//
//   build/ci/bin/bench_print        (orqprint is taken from beside it)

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
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path g_dir;       // scratch folder
fs::path g_orqprint;  // the program beside this one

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

void PrintPhotoPage(benchmark::State& state) {
  const fs::path photo = g_dir / "photo.ppm", out = g_dir / "photo.pxl", root = g_dir / "root";
  if (!fs::exists(photo)) WritePhoto(photo, 4960, 7016);
  std::vector<std::string> args = {g_orqprint.string(),      "--root",   root.string(), "print",       "-o",
                                   "font-mapping=ForceHost", "--output", out.string(),  photo.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double userSeconds = 0, systemSeconds = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("orqprint cannot be started");
      break;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("orqprint failed");
      break;
    }
    getrusage(RUSAGE_CHILDREN, &after);
    userSeconds +=
        (after.ru_utime.tv_sec - before.ru_utime.tv_sec) + (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    systemSeconds +=
        (after.ru_stime.tv_sec - before.ru_stime.tv_sec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["user_s"] = n ? userSeconds / n : 0;
  state.counters["sys_s"] = n ? systemSeconds / n : 0;
  state.counters["out_MB"] = fs::exists(out) ? static_cast<double>(fs::file_size(out)) / 1e6 : 0;
}

}  // namespace

BENCHMARK(PrintPhotoPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  g_orqprint = fs::absolute(fs::path(argv[0])).parent_path() / "orqprint";
  char templ[] = "/tmp/bench_print_XXXXXX";
  if (!mkdtemp(templ)) return 1;
  g_dir = templ;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(g_dir);
  return 0;
}

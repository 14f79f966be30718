// fuzz-libs: orqsettings orqplatform
// The PDD reader over arbitrary file contents.  The input is written to a
// file in a private folder (twice, so that "Include:" lines have a second
// file to read) and parsed with an error-report callback installed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "settings/pdd.h"

namespace {

std::string g_dir;
std::u16string g_input;

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

size_t g_sink = 0;
void Report(LPCSTR message, int code, LPCWSTR fileName, LONG line, LPCSTR module, int position) {
  g_sink += std::strlen(message) + static_cast<size_t>(code) + static_cast<size_t>(line) + std::strlen(module) +
            static_cast<size_t>(position) + (fileName ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // An "Include:" of the terminal must not wait for input.
  if (!std::freopen("/dev/null", "r", stdin)) return 0;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orq-fuzz-pdd-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  g_dir = pattern;
  std::atexit(RemoveFolder);
  // Windows paths in includes land in a store of our own.
  OrqSetStoreRoot((g_dir + "/root").c_str());
  g_input = OrqUtf8ToUtf16(g_dir + "/input.pdd");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Write(g_dir + "/input.pdd", data, size);
  Write(g_dir + "/other.pdd", data, size);
  HGLOBAL context = PDD_Startup(0);
  if (!context) return 0;
  auto* c = static_cast<PPDDCONTEXT>(GlobalLock(context));
  c->pfnErrorReport = Report;
  GlobalUnlock(context);
  PDD_ParseFile(context, g_input.c_str());
  PDD_Shutdown(context);
  return 0;
}

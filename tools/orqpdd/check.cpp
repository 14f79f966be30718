// orqpdd check: reads each description as the driver does and prints every
// error the reader reports, one line each:
//
//   FILE:LINE: code N: message
//
// FILE is the file the error was found in (an included file names itself),
// LINE the reader's line count.
#include <cstdio>
#include <string>

#include "commands.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/pdd.h"

namespace {

int g_reported = 0;

void Report(LPCSTR message, int code, LPCWSTR fileName, LONG line, LPCSTR, int) {
  std::string text = OrqAnsiToUtf8(message ? message : "");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::printf("%s:%d: code %d: %s\n", OrqUtf16ToUtf8(fileName).c_str(), static_cast<int>(line), code, text.c_str());
  g_reported++;
}

// 0 clean, 1 errors in lines, 2 not read.
int CheckFile(const char* path) {
  HGLOBAL context = PDD_Startup(0);
  if (!context) {
    std::fprintf(stderr, "orqpdd: %s: out of memory\n", path);
    return 2;
  }
  auto* c = static_cast<PPDDCONTEXT>(GlobalLock(context));
  c->pfnErrorReport = Report;
  GlobalUnlock(context);
  g_reported = 0;
  std::u16string name = OrqUtf8ToUtf16(path);
  int result = PDD_ParseFile(context, name.c_str());
  PDD_Shutdown(context);
  if (result != PDD_OK) return 2;
  return g_reported ? 1 : 0;
}

}  // namespace

int RunCheck(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: orqpdd check FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 0; i < argc; i++) {
    int s = CheckFile(argv[i]);
    if (s > status) status = s;
  }
  std::fflush(stdout);
  return status;
}

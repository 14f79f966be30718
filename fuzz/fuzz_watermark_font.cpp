// fuzz-libs: orqspool_objs
// Arbitrary bytes as the watermark's TrueType file (a single font or a
// collection): the face test of the file search, the table directory, the
// character map and the soft-font header and glyphs built from it for a
// short text.  Nothing may be read outside the file's bytes or the
// buffers they land in, and no block may stay behind.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "../job/watermark_internal.h"
#include "platform/files.h"
#include "platform/store.h"
#include "platform/text.h"

namespace {

constexpr char16_t kFont[] = u"C:\\WINDOWS\\Fonts\\fuzz.ttf";

void Store() {
  static const bool ready = [] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string root = base + "/orq-fuzz-wmfont-" + std::to_string(getuid());
    mkdir(root.c_str(), 0700);
    struct stat st;
    if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) abort();
    OrqSetStoreRoot(root.c_str());
    return true;
  }();
  (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Store();
  std::ofstream(OrqMapPath(kFont), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  DWORD offset = 0;
  if (HANDLE f = TTF_OpenFile(kFont)) {
    TTF_CheckFaceName(f, u"DejaVu Sans", &offset);
    CloseHandle(f);
  }
  static BYTE cmd[kPxlCmdBufSize];
  _UMPDDATA* rec = CreateUMPDDev(cmd);
  if (!rec) return 0;
  WaterMarkInfo info{};
  lstrcpyW(info.szText, u"Hello \u00e9!");
  WaterMarkFont font{};
  GlyphMap map;
  if (InitializeWaterMarkFont(&font, kFont, offset)) {
    // No printer takes the bytes: the sink refuses them, the records are
    // built all the same.
    SelectWaterMarkFont(rec, &info, &font, &map);
    DownloadWaterMarkChars(rec, &info, &font, &map);
    for (int b = 1; b < 256; ++b) {
      const BYTE byte = static_cast<BYTE>(b);
      WM_CharToGlyphIndex(&map, &byte, 1);
    }
  }
  CloseWaterMarkFont(&font, &map);
  FreeWaterMarkJob(rec);
  FreeUMPDDev(rec);
  return 0;
}

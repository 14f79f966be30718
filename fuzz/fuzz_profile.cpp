// fuzz-libs: orqplatform
// The private-profile reader and writer on an arbitrary INI file: listing,
// lookups, and a rewrite of what was read.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "platform/store.h"

namespace {

const std::string& Root() {
  static const std::string root = [] {
    // A memory file system where there is one (the writer syncs every
    // file), in one folder per user that later runs reuse.
    // $TMPDIR when set (the fuzz script's folder for the run).
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string root = base + "/orq-fuzz-profile-" + std::to_string(getuid());
    mkdir(root.c_str(), 0700);
    struct stat st;
    if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) abort();
    OrqSetStoreRoot(root.c_str());
    return root;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)Root();
  const std::string path = OrqMapPath(u"C:\\WINDOWS\\fuzz.ini");
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  WCHAR buf[64];
  WCHAR sections[512];
  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, nullptr, sections, 512, u"fuzz.ini");
  // Walk the first few sections and their keys, as the driver does.
  for (DWORD pos = 0, count = 0; pos < n && sections[pos] && count < 4; ++count) {
    const WCHAR* section = sections + pos;
    WCHAR keys[256];
    DWORD k = GetPrivateProfileStringW(section, nullptr, nullptr, keys, 256, u"fuzz.ini");
    if (k > 0 && keys[0]) {
      GetPrivateProfileStringW(section, keys, u"d", buf, 64, u"fuzz.ini");
      GetPrivateProfileIntW(section, keys, 0, u"fuzz.ini");
    }
    GetPrivateProfileSectionW(section, buf, 64, u"fuzz.ini");
    while (pos < n && sections[pos]) ++pos;
    ++pos;
  }
  GetPrivateProfileStringW(u"General", u"Count", u"", buf, 3, u"fuzz.ini");
  WritePrivateProfileStringW(u"General", u"Count", u"1", u"fuzz.ini");
  WritePrivateProfileStringW(u"General", u"Count", nullptr, u"fuzz.ini");
  WritePrivateProfileStringW(u"Fonts", nullptr, nullptr, u"fuzz.ini");
  return 0;
}

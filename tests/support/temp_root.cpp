#include "temp_root.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/store.h"

namespace orq_test {

TempRoot::TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orq-test-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    // Going on would let the test write into the user's real store.
    std::fprintf(stderr, "TempRoot: mkdtemp failed for %s\n", pattern.c_str());
    std::abort();
  }
  path_ = pattern;
  OrqSetStoreRoot(path_.c_str());
}

TempRoot::~TempRoot() {
  OrqSetStoreRoot(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orq_test

// The fonts a new store starts with (store_fonts.h).
#include "store_fonts.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "platform/store.h"

namespace orqprint {

namespace fs = std::filesystem;

namespace {

// Where Debian and most distributions keep the machine's fonts.
constexpr const char* kMachineFonts = "/usr/share/fonts";
// Entries directly in the root have depth 0, so files up to four folders down are considered.
constexpr int kMaxDepth = 4;

bool IsDejaVu(const fs::path& p) {
  const std::string name = p.filename().string();
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The prefix is case-sensitive, the extension is not: "DejaVuSans.TTF" matches, "dejavusans.ttf"
  // does not.
  return name.rfind("DejaVu", 0) == 0 && ext == ".ttf";
}

}  // namespace

int ProvideStoreFonts(std::string* error) {
  std::error_code ec;
  const fs::path folder = OrqMapPath(OrqFontsDirectory().c_str());
  fs::create_directories(folder, ec);
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // Files other than fonts count too, and so do dangling links; subfolders do not.
    if (entry.is_regular_file(ec) || entry.is_symlink(ec)) return 0;  // the store has fonts of its own
  }
  std::vector<fs::path> found;
  fs::recursive_directory_iterator it(kMachineFonts, fs::directory_options::skip_permission_denied, ec);
  // A missing font root sets `ec` at once, so the loop is skipped and nothing is added, without an
  // error.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it.depth() > kMaxDepth) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && IsDejaVu(it->path())) found.push_back(it->path());
  }
  // Directory order is unspecified. Sorting by path settles which of two fonts with the same file
  // name is taken: the first, as the exists check skips the later one.
  std::sort(found.begin(), found.end());
  int added = 0;
  for (const fs::path& from : found) {
    const fs::path to = folder / from.filename();
    if (fs::exists(to, ec)) continue;
    std::error_code link_ec;
    fs::create_hard_link(from, to, link_ec);
    // Hard links cannot cross file systems, so a failed link falls back to a copy.
    if (link_ec) {
      std::error_code copy_ec;
      if (!fs::copy_file(from, to, copy_ec)) {
        if (error) *error = "cannot copy the font '" + from.string() + "' into the store: " + copy_ec.message();
        // The count covers fonts added before the failure; only `error` tells the caller that one
        // occurred.
        return added;
      }
    }
    ++added;
  }
  return added;
}

}  // namespace orqprint

// The store root, its folder layout, Windows-path mapping and atomic writes.
#include "platform/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace {

// Folders every store has, below <root>/c and with the spelling they get
// when created.  An existing folder of another case is used as it is.
struct LayoutDir {
  std::vector<std::u16string> components;
  mode_t mode;
};

const std::vector<LayoutDir>& Layout() {
  static const auto* layout = new std::vector<LayoutDir>{
      // Printer data, descriptions, caches, INI files and jobs are the
      // user's own: every folder of the store is private to the user.
      {{u"windows"}, 0700},
      {{u"windows", u"system32"}, 0700},
      {{u"windows", u"system32", u"spool", u"drivers", u"w32x86"}, 0700},
      {{u"windows", u"system32", u"spool", u"drivers", u"w32x86", u"2"}, 0700},
      {{u"windows", u"system32", u"spool", u"drivers", u"w32x86", u"3"}, 0700},
      {{u"windows", u"fonts"}, 0700},
      {{u"windows", u"temp"}, 0700},
      // Where the printers' ports are by default (C:\output\NAME.pxl).
      {{u"output"}, 0700},
  };
  return *layout;
}

// Resolved folder components are remembered per root, so that deep paths
// in the store do not read every folder on every call.  Bounded; cleared
// when full or when the root changes.
constexpr size_t kMaxCachedFolders = 4096;

struct Store {
  std::mutex lock;
  std::string override_root;  // from OrqSetStoreRoot; empty: environment
  std::string root;           // resolved root, empty until first use
  bool layout_done = false;
  std::unordered_map<std::string, std::string> folders;  // parent + '\0' + folded name -> name
};

Store& store() {
  static Store* s = new Store;  // never destroyed: used from other statics' destructors
  return *s;
}

std::string Absolute(std::string path) {
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string EnvironmentRoot() {
  const char* env = std::getenv("ORQ_ROOT");
  if (env && *env) return env;
  // XDG asks that a relative XDG_DATA_HOME be ignored.
  env = std::getenv("XDG_DATA_HOME");
  if (env && env[0] == '/') return std::string(env) + "/orq";
  env = std::getenv("HOME");
  std::string home = env && *env ? env : "";
  if (home.empty()) {
    struct passwd pw, *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) home = found->pw_dir;
  }
  if (home.empty()) return ".orq";
  return home + "/.local/share/orq";
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// mkdir -p; true when the folder exists at the end.
bool MakeDirs(const std::string& path) {
  if (IsDir(path)) return true;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return IsDir(path);
}

std::string Folded(std::u16string_view name) {
  std::u16string f(name);
  for (auto& c : f) c = OrqToLowerW(c);
  return OrqUtf16ToUtf8(f);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// The name of the entry of `dir` that matches `name` without regard to
// case: the exact spelling when it exists, else the smallest matching name
// (so that the choice is stable), else empty.
std::string MatchEntry(const std::string& dir, std::u16string_view name) {
  std::string exact = OrqUtf16ToUtf8(name);
  if (Exists(Join(dir, exact))) return exact;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::u16string wanted(name);
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    std::u16string wide = OrqUtf8ToUtf16(entry);
    if (lstrcmpiW(wide.c_str(), wanted.c_str()) != 0) continue;
    if (best.empty() || entry < best) best = entry;
  }
  closedir(d);
  return best;
}

// Like MatchEntry for a folder on the way to the last component, through
// the cache of folders already found.
std::string MatchFolder(Store& s, const std::string& dir, std::u16string_view name, bool use_cache) {
  std::string key;
  if (use_cache) {
    key = dir + '\0' + Folded(name);
    std::string cached;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      auto it = s.folders.find(key);
      if (it != s.folders.end()) cached = it->second;
    }
    if (!cached.empty() && IsDir(Join(dir, cached))) return cached;
  }
  std::string found = MatchEntry(dir, name);
  if (use_cache && !found.empty() && IsDir(Join(dir, found))) {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.folders.size() >= kMaxCachedFolders) s.folders.clear();
    s.folders[key] = found;
  }
  return found;
}

bool IsSep(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

std::vector<std::u16string_view> Split(std::u16string_view p) {
  std::vector<std::u16string_view> out;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && IsSep(p[i])) ++i;
    size_t start = i;
    while (i < p.size() && !IsSep(p[i])) ++i;
    if (i > start) out.push_back(p.substr(start, i - start));
  }
  return out;
}

// Walks `components` down from `base`, matching each existing one without
// regard to case.  Once a component is missing the rest keep their spelling.
std::string Resolve(Store& s, std::string base, const std::vector<std::u16string_view>& components, bool in_store) {
  std::string cur = std::move(base);
  bool missing = false;
  for (size_t i = 0; i < components.size(); ++i) {
    std::u16string_view c = components[i];
    std::string name;
    if (!missing && c != u"..") {
      bool last = i + 1 == components.size();
      name = last ? MatchEntry(cur, c) : MatchFolder(s, cur, c, in_store);
    }
    if (name.empty()) {
      if (c != u"..") missing = true;
      name = OrqUtf16ToUtf8(c);
    }
    cur = Join(cur, name);
  }
  return cur;
}

// Rooted components with "." dropped and ".." taken back lexically, never
// above the drive's root (as Windows does): a path cannot leave the store.
std::vector<std::u16string_view> Normalize(const std::vector<std::u16string_view>& in) {
  std::vector<std::u16string_view> out;
  for (auto c : in) {
    if (c == u".") continue;
    if (c == u"..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// Makes an existing folder of ours private again; a folder of another
// user or a link planted in its place is refused.
bool MakePrivate(const std::string& path, bool follow) {
  struct stat st;
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != geteuid()) {
    return false;
  }
  return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

void EnsureLayout(Store& s, const std::string& root) {
  // The root may be a link the user chose; the folders in it may not.
  bool ok = MakeDirs(root) && MakePrivate(root, true);
  for (const char* top : {"/c", "/spool"}) {
    if (mkdir((root + top).c_str(), 0700) != 0 && errno != EEXIST) ok = false;
    if (!MakePrivate(root + top, false)) ok = false;
  }
  for (const auto& dir : Layout()) {
    std::string cur = root + "/c";
    for (const auto& c : dir.components) {
      std::string name = MatchEntry(cur, c);
      if (name.empty()) {
        name = OrqUtf16ToUtf8(c);
        if (mkdir(Join(cur, name).c_str(), &c == &dir.components.back() ? dir.mode : 0777) != 0 && errno != EEXIST)
          ok = false;
      }
      cur = Join(cur, name);
    }
    // An existing folder is made private again, but only if it is a real
    // folder of ours (not a link planted elsewhere).
    if (dir.mode == 0700 && !MakePrivate(cur, false)) ok = false;
  }
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.root == root) s.layout_done = ok;
}

std::string MapWide(std::u16string_view p) {
  if (p.empty()) return {};
  if (p[0] == u'/') return OrqUtf16ToUtf8(p);  // already native

  // Device-namespace prefixes "\\?\" and "\\.\" in front of a drive path.
  if (p.size() >= 6 && IsSep(p[0]) && IsSep(p[1]) && (p[2] == u'?' || p[2] == u'.') && IsSep(p[3]) &&
      IsDriveLetter(p[4]) && p[5] == u':')
    p.remove_prefix(4);

  Store& s = store();
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == u':') {
    // "X:rest" (relative to the drive's current folder) is taken from the
    // drive's root: there is one current folder, the root.
    char letter = static_cast<char>(OrqToLowerW(p[0]));
    std::string base = OrqStoreRoot() + "/" + letter;
    return Resolve(s, base, Normalize(Split(p.substr(2))), true);
  }
  if (p.size() >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    // "\\server\share\..." has no network behind it: such paths live in
    // <root>/unc/server/share/...
    return Resolve(s, OrqStoreRoot() + "/unc", Normalize(Split(p)), true);
  }
  if (IsSep(p[0])) {
    // Rooted without a drive: the current drive, C:.
    return Resolve(s, OrqStoreRoot() + "/c", Normalize(Split(p)), true);
  }
  // Relative to the working folder; "." and ".." are the native ones.
  std::vector<std::u16string_view> parts;
  for (auto c : Split(p))
    if (c != u".") parts.push_back(c);
  std::string out = Resolve(s, "", parts, false);
  return out.empty() ? "." : out;
}

std::atomic<uint32_t> g_temp_counter{0};

bool WriteAll(int fd, const void* data, size_t size) {
  auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" void OrqSetStoreRoot(const char* utf8_root) {
  Store& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.override_root = utf8_root ? utf8_root : "";
  s.root.clear();
  s.layout_done = false;
  s.folders.clear();
}

std::string OrqStoreRoot() {
  Store& s = store();
  std::string root;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.root.empty()) s.root = Absolute(s.override_root.empty() ? EnvironmentRoot() : s.override_root);
    if (s.layout_done) return s.root;
    root = s.root;
  }
  MakeDirs(root);
  EnsureLayout(s, root);
  return root;
}

std::string OrqMapPath(const char16_t* windows_path) {
  if (!windows_path) return {};
  return MapWide(windows_path);
}

std::string OrqMapPathA(const char* ansi_path) {
  if (!ansi_path) return {};
  return MapWide(OrqAnsiToUtf16(ansi_path));
}

std::u16string OrqWindowsDirectory() {
  return u"C:\\WINDOWS";
}
std::u16string OrqDriverDirectory() {
  return u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86";
}
std::u16string OrqFontsDirectory() {
  return u"C:\\WINDOWS\\Fonts";
}
std::u16string OrqTempDirectory() {
  return u"C:\\WINDOWS\\Temp";
}

namespace {
std::atomic<bool> g_durable{true};
}  // namespace

void OrqSetStoreDurable(bool durable) {
  g_durable = durable;
}

bool OrqStoreDurable() {
  return g_durable;
}

bool OrqWriteFileAtomic(const std::string& path, const void* data, size_t size) {
  const bool durable = g_durable;
  if (path.empty() || path.back() == '/' || (size > 0 && !data)) {
    errno = EINVAL;
    return false;
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  // The file gets the mode the store gives its files, whatever mode an
  // old file had: a record left unreadable is replaced by a readable one.

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = Join(dir, "." + base + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(g_temp_counter++));
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kStoreFileMode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;

  bool ok = WriteAll(fd, data, size) && fchmod(fd, kStoreFileMode) == 0 && (!durable || fsync(fd) == 0);
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    errno = saved;
    return false;
  }
  if (!durable) return true;
  // The rename itself is made durable with the folder.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

bool OrqIsInStore(const std::string& native_path) {
  const std::string root = OrqStoreRoot();
  if (root.empty() || native_path.empty()) return false;
  std::string path = Absolute(native_path);
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Module loading over dlopen, with the decorated-name export tables.
//
// Every module the system can name has one record, keyed by the loader's
// link map (the same library reached by two names is one module).  A record
// holds one dlopen reference per LoadLibrary reference; a record without
// references (the main program, a library found by address or by
// GetModuleHandleW) holds none and is dropped when the library is gone.
//
// Locking: one recursive "loader lock" guards the records and export tables.
// It is held across dlopen and dlclose because a library's constructors and
// destructors come back here (OrqRegisterExports, OrqModuleFromAddress, a
// nested LoadLibraryW) on the same thread.
#include "platform/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/handles.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"

namespace {

struct Module {
  struct link_map* map = nullptr;
  std::string path;    // canonical native path; empty for the main program
  void* dl = nullptr;  // the dlopen handle while references are held
  uint32_t refs = 0;   // LoadLibrary references
  bool main_program = false;
  HMODULE handle = 0;
};

using ExportList = std::vector<std::pair<std::string, FARPROC>>;

struct ExportTable {
  std::string path;  // the library's l_name when it registered
  // Per registered table (its address), so that a library mapped again
  // replaces what it registered before instead of adding to it.
  std::vector<std::pair<const void*, ExportList>> tables;
};

struct Registry {
  std::recursive_mutex lock;
  std::vector<Module*> modules;
  std::map<struct link_map*, ExportTable> exports;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: libraries unload after statics
  return *r;
}

std::string MapName(struct link_map* map) {
  return map && map->l_name ? map->l_name : "";
}

struct link_map* MapOfHandle(void* dl) {
  struct link_map* map = nullptr;
  if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return map;
}

struct link_map* MapOfAddress(const void* address) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return nullptr;
  return map;
}

std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

Module* FindByMap(Registry& r, struct link_map* map) {
  for (Module* m : r.modules) {
    if (m->map == map && (m->main_program || m->path == Canonical(MapName(map)))) return m;
  }
  return nullptr;
}

Module* FindByHandle(HMODULE h) {
  return static_cast<Module*>(OrqHandleGet(h, HandleKind::kModule));
}

// A record without references for a library the loader has mapped.
Module* AddUnreferenced(Registry& r, struct link_map* map, bool main_program) {
  auto* m = new Module;
  m->map = map;
  m->main_program = main_program;
  if (!main_program) m->path = Canonical(MapName(map));
  m->handle = OrqHandleCreate(HandleKind::kModule, m);
  if (!m->handle) {
    delete m;
    return nullptr;
  }
  r.modules.push_back(m);
  return m;
}

void DropRecord(Registry& r, Module* m) {
  OrqHandleRelease(m->handle, HandleKind::kModule);
  for (size_t i = 0; i < r.modules.size(); ++i) {
    if (r.modules[i] == m) {
      r.modules.erase(r.modules.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  delete m;
}

Module* MainProgram(Registry& r) {
  for (Module* m : r.modules) {
    if (m->main_program) return m;
  }
  void* self = dlopen(nullptr, RTLD_LAZY);
  struct link_map* map = MapOfHandle(self);
  if (self) dlclose(self);
  return map ? AddUnreferenced(r, map, true) : nullptr;
}

// Whether the library at `path` is still mapped.
bool StillLoaded(const std::string& path) {
  void* dl = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!dl) return false;
  dlclose(dl);
  return true;
}

// ---- Name resolution ----

bool IsSharedObject(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char head[18];
  ssize_t n = read(fd, head, sizeof head);
  close(fd);
  // ELF magic, then e_type (little-endian) at offset 16: 3 is ET_DYN.
  static const unsigned char kMagic[4] = {0x7f, 'E', 'L', 'F'};
  return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, 4) == 0 && head[16] == 3 && head[17] == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The entry of `folder` whose name equals `name` ignoring case (an exact
// spelling first), or nothing.
std::optional<std::string> FindInFolder(const std::string& folder, const std::string& name) {
  std::string dir = folder.empty() ? "." : folder;
  std::string exact = dir + "/" + name;
  if (IsRegularFile(exact)) return exact;
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::u16string wanted = OrqUtf8ToUtf16(name);
  std::optional<std::string> found;
  while (struct dirent* e = readdir(d)) {
    std::u16string entry = OrqUtf8ToUtf16(e->d_name);
    if (lstrcmpiW(entry.c_str(), wanted.c_str()) == 0 && IsRegularFile(dir + "/" + e->d_name)) {
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// The shared object for Windows file name `file` in native `folder`: the
// file itself when it is one, else lib<name in lower case, extension
// dropped>.so beside it.
std::optional<std::string> ResolveInFolder(const std::string& folder, const std::u16string& file) {
  if (file.empty()) return std::nullopt;
  std::string utf8 = OrqUtf16ToUtf8(file);
  if (auto hit = FindInFolder(folder, utf8); hit && IsSharedObject(*hit)) return hit;
  std::u16string stem = file;
  size_t dot = stem.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0) stem.resize(dot);
  for (char16_t& c : stem) c = OrqToLowerW(c);
  if (auto hit = FindInFolder(folder, "lib" + OrqUtf16ToUtf8(stem) + ".so"); hit && IsSharedObject(*hit)) {
    return hit;
  }
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The build's library folder: where liborqplatform.so itself lives.
std::string LibraryFolder() {
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(&LoadLibraryW), &info) == 0 || !info.dli_fname) return ".";
  return FolderOf(Canonical(info.dli_fname));
}

std::optional<std::string> Resolve(const std::u16string& name) {
  size_t sep = name.find_last_of(u"\\/");
  bool has_drive = name.size() >= 2 && name[1] == u':';
  if (sep != std::u16string::npos || has_drive) {
    size_t cut = sep != std::u16string::npos ? sep : 1;
    std::u16string folder = name.substr(0, cut + 1);  // keep the separator: "C:\" stays a root
    std::string native = OrqMapPath(folder.c_str());
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    return ResolveInFolder(native, name.substr(cut + 1));
  }
  if (auto hit = ResolveInFolder(LibraryFolder(), name)) return hit;
  return ResolveInFolder(OrqMapPath(OrqDriverDirectory().c_str()), name);
}

// "C:\..." for a native path inside the store, else the native path.
std::u16string WindowsPathOf(const std::string& native) {
  std::string root = Canonical(OrqStoreRoot());
  if (native.size() > root.size() + 3 && native.compare(0, root.size(), root) == 0 && native[root.size()] == '/') {
    std::string rest = native.substr(root.size() + 1);  // "c/windows/..."
    char drive = rest[0];
    if (((drive >= 'a' && drive <= 'z') || (drive >= 'A' && drive <= 'Z')) && rest[1] == '/') {
      std::u16string out;
      out += static_cast<char16_t>(drive >= 'a' ? drive - 'a' + 'A' : drive);
      out += u":";
      for (char16_t c : OrqUtf8ToUtf16(rest.substr(1))) out += c == u'/' ? u'\\' : c;
      return out;
    }
  }
  return OrqUtf8ToUtf16(native);
}

std::string MainProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

extern "C" {

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> path = Resolve(name);
  if (!path) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string canonical = Canonical(*path);
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  void* dl = dlopen(canonical.c_str(), RTLD_NOW | RTLD_LOCAL);
  struct link_map* map = MapOfHandle(dl);
  if (!map) {
    if (dl) dlclose(dl);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  Module* m = FindByMap(r, map);
  if (!m) m = AddUnreferenced(r, map, false);
  if (!m) {
    dlclose(dl);
    return 0;  // the handle table is full; its error stands
  }
  if (m->refs == UINT32_MAX) {
    dlclose(dl);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // dlopen answers the same handle for the same library; one dlclose per
  // reference balances it.
  m->dl = dl;
  m->refs++;
  return m->handle;
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string wide = OrqAnsiToUtf16(name);
  return LoadLibraryW(wide.c_str());
}

BOOL FreeLibrary(HMODULE module) {
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  Module* m = FindByHandle(module);
  if (!m) return FALSE;
  if (m->refs == 0) return TRUE;  // nothing of ours holds it
  void* dl = m->dl;
  if (--m->refs > 0) {
    dlclose(dl);
    return TRUE;
  }
  m->dl = nullptr;
  struct link_map* map = m->map;
  std::string path = m->path;
  dlclose(dl);
  // A library that another holder keeps mapped keeps its handle and its
  // exports (its constructors will not run again); one that is gone loses
  // both.
  if (!StillLoaded(path)) {
    r.exports.erase(map);
    DropRecord(r, m);
  }
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  Registry& r = registry();
  std::unique_lock<std::recursive_mutex> guard(r.lock);
  Module* m = FindByHandle(module);
  if (!m) return nullptr;
  // Ordinals (a "name" below 64 K) are not supported.
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  struct link_map* map = m->map;
  auto table = r.exports.find(map);
  if (table != r.exports.end() && (m->main_program || Canonical(table->second.path) == m->path)) {
    for (const auto& [anchor, entries] : table->second.tables) {
      for (const auto& [export_name, proc] : entries) {
        if (export_name == name) return proc;
      }
    }
  }
  // An unreferenced record holds no dlopen handle; take a temporary one,
  // which also proves the library is still mapped.
  void* dl = m->dl;
  bool temporary = false;
  if (!dl) {
    dl = m->main_program ? dlopen(nullptr, RTLD_LAZY) : dlopen(m->path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    temporary = true;
    if (!dl) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
  }
  void* sym = dlsym(dl, name);
  if (temporary) dlclose(dl);
  // dlsym also searches the library's dependencies; Windows answers only
  // the module's own exports.
  if (!sym || MapOfAddress(sym) != map) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR out, DWORD size) {
  std::string native;
  {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    Module* m = module ? FindByHandle(module) : MainProgram(r);
    if (!m) {
      if (module == 0) SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    native = m->main_program ? MainProgramPath() : m->path;
  }
  std::u16string path = WindowsPathOf(native);
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    std::memcpy(out, path.data(), (size - 1) * sizeof(char16_t));
    out[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(out, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  return static_cast<DWORD>(path.size());
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  Registry& r = registry();
  if (!name) {
    std::lock_guard<std::recursive_mutex> guard(r.lock);
    Module* m = MainProgram(r);
    return m ? m->handle : 0;
  }
  std::optional<std::string> path = Resolve(name);
  if (!path) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  void* dl = dlopen(Canonical(*path).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  struct link_map* map = MapOfHandle(dl);
  HMODULE h = 0;
  if (map) {
    Module* m = FindByMap(r, map);
    if (!m) m = AddUnreferenced(r, map, false);
    if (m) h = m->handle;
  } else {
    SetLastError(ERROR_MOD_NOT_FOUND);
  }
  if (dl) dlclose(dl);
  return h;
}

void OrqRegisterExports(const void* anchor, const OrqExport* table, size_t count) {
  struct link_map* map = MapOfAddress(anchor);
  if (!map || (!table && count > 0)) return;
  ExportList entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (table[i].name) entries.emplace_back(table[i].name, table[i].proc);
  }
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  ExportTable& slot = r.exports[map];
  if (slot.path != MapName(map)) {
    slot.path = MapName(map);  // another library now sits at this link map
    slot.tables.clear();
  }
  for (auto& [registered, list] : slot.tables) {
    if (registered == anchor) {
      list = std::move(entries);
      return;
    }
  }
  slot.tables.emplace_back(anchor, std::move(entries));
}

HMODULE OrqModuleFromAddress(const void* address) {
  struct link_map* map = MapOfAddress(address);
  if (!map) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> guard(r.lock);
  Module* main = MainProgram(r);
  if (main && main->map == map) return main->handle;
  Module* m = FindByMap(r, map);
  if (!m) m = AddUnreferenced(r, map, false);
  return m ? m->handle : 0;
}

}  // extern "C"

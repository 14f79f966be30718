// Module resources compiled into the libraries (resource.h).  The tables
// are registered by address; the module a table belongs to is found at
// each search, since registering runs while the library is still being
// loaded and a library may be unloaded and loaded again.  A resource handle
// is its position in the registry, tagged so that an arbitrary handle is
// refused; a library's handles die with it.
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/resource.h"
#include "platform/version.h"

namespace {

constexpr DWORD kFoundTag = 0x52000000;   // FindResource handles
constexpr DWORD kLoadedTag = 0x4C000000;  // LoadResource handles
constexpr DWORD kTagMask = 0xFF000000;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

struct Table {
  const void* anchor;  // null once its library is gone
  const OrqResource* items;
  size_t count;
};

struct Entry {
  size_t table;
  size_t item;
};

struct Registry {
  std::mutex lock;
  std::vector<Table> tables;
  std::vector<Entry> handed;  // handle index -> resource
};

Registry& registry() {
  static Registry r;
  return r;
}

bool IntegerName(LPCWSTR name, WORD* out) {
  const auto value = reinterpret_cast<ULONG_PTR>(name);
  if (value == 0 || value > 0xFFFF) return false;
  *out = static_cast<WORD>(value);
  return true;
}

const OrqResource* Resolve(HANDLE h, DWORD tag) {
  if ((h & kTagMask) != tag) return nullptr;
  const DWORD index = h & ~kTagMask;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (index == 0 || index > r.handed.size()) return nullptr;
  const Entry& e = r.handed[index - 1];
  const Table& t = r.tables[e.table];
  if (!t.anchor || e.item >= t.count) return nullptr;
  return &t.items[e.item];
}

}  // namespace

extern "C" {

void OrqRegisterResources(const void* anchor, const OrqResource* table, size_t count) {
  if (!anchor || (!table && count > 0)) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.tables.push_back(Table{anchor, table, count});
}

void OrqUnregisterResources(const void* anchor) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (Table& t : r.tables) {
    if (t.anchor == anchor) t = Table{nullptr, nullptr, 0};
  }
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  WORD type_id = 0;
  WORD name_id = 0;
  if (!IntegerName(type, &type_id) || !IntegerName(name, &name_id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Modules are resolved outside the registry's lock: the module code may
  // load a handle of its own.
  std::vector<const void*> anchors;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const Table& t : r.tables) anchors.push_back(t.anchor);
  }
  const HMODULE wanted = module ? module : GetModuleHandleW(nullptr);
  std::vector<bool> mine(anchors.size());
  for (size_t i = 0; i < anchors.size(); ++i) mine[i] = anchors[i] && OrqModuleFromAddress(anchors[i]) == wanted;

  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  bool type_seen = false;
  const Entry none{SIZE_MAX, 0};
  Entry best = none;
  for (size_t t = 0; t < r.tables.size() && best.table == SIZE_MAX; ++t) {
    const Table& table = r.tables[t];
    if (t >= mine.size() || !mine[t] || !table.anchor) continue;
    Entry any = none;
    for (size_t k = 0; k < table.count; ++k) {
      const OrqResource& res = table.items[k];
      if (res.type != type_id) continue;
      type_seen = true;
      if (res.id != name_id) continue;
      if (res.language == language) {
        best = Entry{t, k};
        break;
      }
      if (any.table == SIZE_MAX) any = Entry{t, k};
    }
    if (best.table == SIZE_MAX) best = any;
  }
  if (best.table == SIZE_MAX) {
    SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  for (size_t i = 0; i < r.handed.size(); ++i) {
    if (r.handed[i].table == best.table && r.handed[i].item == best.item) return kFoundTag | DWORD(i + 1);
  }
  r.handed.push_back(best);
  return kFoundTag | static_cast<DWORD>(r.handed.size());
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  constexpr WORD kNeutral = 0;
  return FindResourceExW(module, type, name, kNeutral);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!Resolve(resource, kFoundTag)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return kLoadedTag | (resource & ~kTagMask);
}

LPVOID LockResource(HGLOBAL loaded) {
  const OrqResource* res = Resolve(loaded, kLoadedTag);
  if (!res) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<BYTE*>(res->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  const OrqResource* res = Resolve(resource, kFoundTag);
  if (!res) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return res->size;
}

BOOL FreeResource(HGLOBAL) {
  return FALSE;  // compiled-in data is never released
}

}  // extern "C"

// The engine's object registry and its devices.
//
// Every engine object has a handle of the platform's table and, when the
// driver sees it as a record (SURFOBJ, BRUSHOBJ...), an entry from that
// record's address.  A record pointer is only ever dereferenced after it
// was found here, so a stale or foreign pointer fails cleanly.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<const void*, Object*> by_key;
  ULONG live = 0;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: objects may outlive statics
  return *r;
}

}  // namespace

HANDLE Register(Object* obj, HandleKind kind, const void* key) {
  HANDLE h = OrqHandleCreate(kind, obj);
  if (!h) {
    delete obj;
    return 0;
  }
  obj->handle = h;
  obj->key = key;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (key) r.by_key[key] = obj;
  r.live++;
  return h;
}

Object* FindKey(const void* key, ObjType type) {
  if (!key) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.by_key.find(key);
  if (it == r.by_key.end() || it->second->type != type) return nullptr;
  return it->second;
}

Object* FromKey(const void* key, ObjType type) {
  Object* obj = FindKey(key, type);
  if (!obj) SetLastError(ERROR_INVALID_PARAMETER);
  return obj;
}

Object* FromHandle(HANDLE h, HandleKind kind, ObjType type) {
  auto* obj = static_cast<Object*>(OrqHandleGet(h, kind));
  if (!obj) return nullptr;  // OrqHandleGet set ERROR_INVALID_HANDLE
  if (obj->type != type) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return obj;
}

void Destroy(Object* obj) {
  if (!obj) return;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (obj->key) r.by_key.erase(obj->key);
    r.live--;
  }
  OrqHandleRelease(obj->handle, OrqHandleKindOf(obj->handle));
  delete obj;
}

RECTL Intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  if (RectEmpty(r)) r = RECTL{0, 0, 0, 0};
  return r;
}

}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

HDEV OrqEngCreateDevice(const DRVENABLEDATA* data) {
  if (!data || (data->c && !data->pdrvfn)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto* dev = new Device;
  for (ULONG i = 0; i < data->c; ++i) {
    const DRVFN& fn = data->pdrvfn[i];
    if (fn.iFunc < INDEX_LAST) dev->functions[fn.iFunc] = fn.pfn;
  }
  return Register(dev, HandleKind::kEngineObject, nullptr);
}

BOOL OrqEngDeleteDevice(HDEV hdev) {
  Device* dev = HandleAs<Device>(hdev, HandleKind::kEngineObject);
  if (!dev) return FALSE;
  Destroy(dev);
  return TRUE;
}

BOOL OrqEngCompletePDEV(HDEV hdev, DHPDEV dhpdev, HPALETTE hpalDefault) {
  Device* dev = HandleAs<Device>(hdev, HandleKind::kEngineObject);
  if (!dev) return FALSE;
  dev->dhpdev = dhpdev;
  dev->palette = hpalDefault;
  return TRUE;
}

PFN OrqEngDriverFunction(HDEV hdev, ULONG index) {
  Device* dev = HandleAs<Device>(hdev, HandleKind::kEngineObject);
  if (!dev || index >= INDEX_LAST) return nullptr;
  return dev->functions[index];
}

ULONG OrqEngLiveObjects() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.live;
}

}  // extern "C"

// Global memory: movable blocks behind handles, with lock counts and the
// pointer-to-handle lookup of GlobalHandle.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/handles.h"
#include "platform/kernel.h"

namespace {

// The handle refers to the Block and not to its data, which lets GlobalReAlloc swap the storage
// while the handle stays the same.
struct Block {
  void* data = nullptr;
  // The size as requested; it can be 0 although RawAlloc then reserves one byte.
  SIZE_T size = 0;
  UINT flags = 0;
  uint32_t locks = 0;
};

// The one lock guards these fields and the contents of the blocks, so a Block pointer obtained
// from a handle is used only while it is held.
struct Allocator {
  std::mutex lock;
  // Holds the start address of each block's data, so a pointer into the middle of a block finds
  // nothing.
  std::unordered_map<const void*, HGLOBAL> by_address;
  uint32_t live = 0;
  uint32_t fail_skip = 0;
  uint32_t fail_count = 0;
};

Allocator& allocator() {
  // Never destroyed, so memory calls made from static destructors still find it.
  static Allocator* a = new Allocator;
  return *a;
}

// True when a test asked this allocation to fail.
bool InjectedFailure(Allocator& a) {
  // Skips are used up before failures: skip 1 and count 2 let one allocation through, fail the
  // next two, then leave both counters at 0. The caller must hold the lock.
  if (a.fail_count == 0) return false;
  if (a.fail_skip > 0) {
    a.fail_skip--;
    return false;
  }
  a.fail_count--;
  return true;
}

// Storage is never 0 bytes, so that every block has an address of its own.
void* RawAlloc(SIZE_T bytes, bool zero) {
  SIZE_T n = bytes ? bytes : 1;
  return zero ? std::calloc(1, n) : std::malloc(n);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  Allocator& a = allocator();
  std::unique_lock<std::mutex> guard(a.lock);
  // The injection check comes first, so an oversized request also uses up a skip or a failure.
  // Exactly 2^40 bytes still passes.
  if (InjectedFailure(a) || bytes > (SIZE_T{1} << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto* b = new Block;
  b->data = RawAlloc(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!b->data) {
    delete b;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  b->size = bytes;
  b->flags = flags;
  HGLOBAL h = OrqHandleCreate(HandleKind::kGlobalMemory, b);
  if (!h) {
    std::free(b->data);
    delete b;
    return 0;
  }
  a.by_address[b->data] = h;
  a.live++;
  return h;
}

// On success the handle and lock count stay the same but the data moves, so pointers from earlier
// GlobalLock calls are stale, even after shrinking.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  auto* b = static_cast<Block*>(OrqHandleGet(mem, HandleKind::kGlobalMemory));
  if (!b) return 0;
  // GMEM_MODIFY changes only the discardable bit; the size argument is ignored and the data stays
  // in place.
  if (flags & GMEM_MODIFY) {
    b->flags = (b->flags & ~GMEM_DISCARDABLE) | (flags & GMEM_DISCARDABLE);
    return mem;
  }
  // A locked block may only move when the caller allows it.
  if (b->locks > 0 && !(flags & GMEM_MOVEABLE) && bytes > b->size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (InjectedFailure(a) || bytes > (SIZE_T{1} << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // The new storage is obtained before the old is released, so a failure leaves the block as it
  // was.
  void* data = RawAlloc(bytes, false);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Growing from 4 to 64 bytes copies 4 and zeroes 60; shrinking from 64 to 4 copies 4 and zeroes
  // none.
  SIZE_T keep = bytes < b->size ? bytes : b->size;
  if (keep) std::memcpy(data, b->data, keep);
  // Growth is always zeroed: old heap bytes never reach a caller.
  if (bytes > keep) std::memset(static_cast<char*>(data) + keep, 0, bytes - keep);
  // The index must follow the data, or GlobalHandle would still answer for the freed address and
  // miss the new one.
  a.by_address.erase(b->data);
  std::free(b->data);
  b->data = data;
  b->size = bytes;
  a.by_address[data] = mem;
  return mem;
}

// Returns 0 on success and the handle itself on failure. The lock count is not consulted.
HGLOBAL GlobalFree(HGLOBAL mem) {
  if (mem == 0) return 0;
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  auto* b = static_cast<Block*>(OrqHandleRelease(mem, HandleKind::kGlobalMemory));
  if (!b) return mem;
  a.by_address.erase(b->data);
  std::free(b->data);
  delete b;
  a.live--;
  return 0;
}

LPVOID GlobalLock(HGLOBAL mem) {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  auto* b = static_cast<Block*>(OrqHandleGet(mem, HandleKind::kGlobalMemory));
  if (!b) return nullptr;
  // The count stops at GMEM_LOCKCOUNT so that it fits the bits in which GlobalFlags reports it.
  if (b->locks < GMEM_LOCKCOUNT) b->locks++;
  return b->data;
}

// FALSE has two meanings, told apart by the last error: NO_ERROR when this call removed the last
// lock, ERROR_NOT_LOCKED when there was none to remove.
BOOL GlobalUnlock(HGLOBAL mem) {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  auto* b = static_cast<Block*>(OrqHandleGet(mem, HandleKind::kGlobalMemory));
  if (!b) return FALSE;
  if (b->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  b->locks--;
  if (b->locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL GlobalHandle(LPCVOID mem) {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  auto it = a.by_address.find(mem);
  if (it == a.by_address.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second;
}

// 0 can mean an empty block as well as a handle that was not found.
SIZE_T GlobalSize(HGLOBAL mem) {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  auto* b = static_cast<Block*>(OrqHandleGet(mem, HandleKind::kGlobalMemory));
  return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL mem) {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  auto* b = static_cast<Block*>(OrqHandleGet(mem, HandleKind::kGlobalMemory));
  if (!b) return GMEM_INVALID_HANDLE;
  return (b->flags & GMEM_DISCARDABLE) | (b->locks & GMEM_LOCKCOUNT);
}

// Replaces any earlier plan, and a count of 0 cancels it. Resizing through GlobalReAlloc uses up
// the plan too, but a GMEM_MODIFY call does not.
void OrqFailAllocations(uint32_t skip, uint32_t count) {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  a.fail_skip = count ? skip : 0;
  a.fail_count = count;
}

uint32_t OrqGlobalLiveCount() {
  Allocator& a = allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  return a.live;
}

}  // extern "C"

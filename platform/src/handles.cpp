#include "platform/handles.h"

#include <deque>
#include <mutex>
#include <vector>

#include "platform/kernel.h"

namespace {

constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kGenBits = 8;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kGenMask = (1u << kGenBits) - 1;
constexpr uint32_t kMaxSlots = kSlotMask;  // slot 0 is never handed out

struct Slot {
  void* object = nullptr;
  HandleKind kind = HandleKind::kNone;
  uint8_t generation = 1;
};

struct Table {
  std::mutex lock;
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 reserved
  // Reused oldest first, so a slot's generation wraps only after the whole
  // free list has cycled through it 255 times.
  std::deque<uint32_t> free_slots;
  uint32_t live[16] = {};
};

Table& table() {
  static Table* t = new Table;  // never destroyed: handles outlive statics
  return *t;
}

HANDLE MakeId(uint32_t slot, uint8_t gen, HandleKind kind) {
  return (static_cast<uint32_t>(kind) << 28) | (static_cast<uint32_t>(gen) << kSlotBits) | slot;
}

// Looks up a live slot for `h`; nullptr when h is not live or of another kind.
Slot* Find(Table& t, HANDLE h, HandleKind kind) {
  uint32_t slot = h & kSlotMask;
  uint8_t gen = static_cast<uint8_t>((h >> kSlotBits) & kGenMask);
  auto tag = static_cast<HandleKind>(h >> 28);
  if (slot == 0 || slot >= t.slots.size()) return nullptr;
  Slot& s = t.slots[slot];
  if (s.kind == HandleKind::kNone || s.generation != gen || s.kind != tag) return nullptr;
  if (kind != HandleKind::kNone && s.kind != kind) return nullptr;
  return &s;
}

}  // namespace

extern "C" {

HANDLE OrqHandleCreate(HandleKind kind, void* object) {
  if (kind == HandleKind::kNone) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t slot;
  // Freed slots wait in line before reuse (unless the table is full), so a
  // stale id meets a changed generation for a long time after its free.
  if (t.free_slots.size() > 1024 || (!t.free_slots.empty() && t.slots.size() > kMaxSlots)) {
    slot = t.free_slots.front();
    t.free_slots.pop_front();
  } else {
    if (t.slots.size() > kMaxSlots) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    slot = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[slot];
  s.object = object;
  s.kind = kind;
  t.live[static_cast<int>(kind)]++;
  return MakeId(slot, s.generation, kind);
}

void* OrqHandleGet(HANDLE h, HandleKind kind) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = Find(t, h, kind);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return s->object;
}

void* OrqHandleRelease(HANDLE h, HandleKind kind) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = Find(t, h, kind);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* object = s->object;
  t.live[static_cast<int>(s->kind)]--;
  s->object = nullptr;
  s->kind = HandleKind::kNone;
  // Generation 0 is skipped so that no id of a live handle is ever 0.
  s->generation = static_cast<uint8_t>(s->generation + 1 == 0 ? 1 : s->generation + 1);
  t.free_slots.push_back(h & kSlotMask);
  return object;
}

HandleKind OrqHandleKindOf(HANDLE h) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = Find(t, h, HandleKind::kNone);
  return s ? s->kind : HandleKind::kNone;
}

uint32_t OrqHandleLiveCount(HandleKind kind) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (kind != HandleKind::kNone) return t.live[static_cast<int>(kind)];
  uint32_t n = 0;
  for (uint32_t v : t.live) n += v;
  return n;
}

}  // extern "C"

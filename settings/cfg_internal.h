// Locks over a configuration header and one of its sections, shared by the
// accessors.  Every read goes through the handle, never through a pointer
// kept between calls, so a freed configuration fails to lock instead of
// being read.
#pragma once

#include <cstring>

#include "platform/kernel.h"
#include "settings/bdd_format.h"

namespace cfg {

// The locked header of `h`, or null when `h` is 0, stale, or not a header.
class HeaderLock {
 public:
  explicit HeaderLock(HGLOBAL h) : h_(h) {
    if (h_ && GlobalSize(h_) == kBddHeaderBytes) p_ = static_cast<BDD*>(GlobalLock(h_));
  }
  ~HeaderLock() {
    if (p_) GlobalUnlock(h_);
  }
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;
  BDD* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  BDD* operator->() const { return p_; }

 private:
  HGLOBAL h_;
  BDD* p_ = nullptr;
};

// One locked section of a locked header.  data() is null when the section
// has no block.  Every item access checks its index against the count.
class SectionLock {
 public:
  SectionLock(const BDD* header, int section) {
    if (!header || section < 0 || section >= kBddSectionCount) return;
    s_ = header->Sect[section];
    if (s_.hData && s_.dwTotal) {
      data_ = static_cast<BYTE*>(GlobalLock(s_.hData));
      // The block must hold what the descriptor claims.
      if (data_ && GlobalSize(s_.hData) < s_.dwTotal) {
        GlobalUnlock(s_.hData);
        data_ = nullptr;
      }
    }
  }
  ~SectionLock() {
    if (data_) GlobalUnlock(s_.hData);
  }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

  BYTE* data() const { return data_; }
  DWORD count() const { return data_ ? s_.dwCount : 0; }
  DWORD item_size() const { return s_.dwItemSize; }
  DWORD total() const { return s_.dwTotal; }
  const SECTINFO& info() const { return s_; }
  // The item, or null for an index outside the section.
  BYTE* item(long index) const {
    if (!data_ || index < 0 || static_cast<unsigned long>(index) >= s_.dwCount) return nullptr;
    uint64_t off = static_cast<uint64_t>(index) * s_.dwItemSize;
    if (off + s_.dwItemSize > s_.dwTotal) return nullptr;
    return data_ + off;
  }
  WORD word(long index, WORD fallback = 0) const {
    BYTE* p = s_.dwItemSize >= 2 ? item(index) : nullptr;
    if (!p) return fallback;
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
  }

 private:
  SECTINFO s_{};
  BYTE* data_ = nullptr;
};

// Length of the UTF-16 text in a slot of `bytes` bytes, bounded by it.
inline size_t SlotLenW(const BYTE* slot, DWORD bytes) {
  size_t n = 0;
  while (2 * n + 1 < bytes && (slot[2 * n] || slot[2 * n + 1])) ++n;
  return n;
}
inline size_t SlotLenA(const BYTE* slot, DWORD bytes) {
  const void* z = std::memchr(slot, 0, bytes);
  return z ? static_cast<size_t>(static_cast<const BYTE*>(z) - slot) : bytes;
}

// The copy rules behind GetString and GetStringA2W, for texts of a known
// length (slots need not be terminated).
int CopyTextW(const BYTE* text, size_t chars, LPWSTR buffer, int capacity);
int CopyTextA2W(const char* text, size_t chars, LPWSTR buffer, int capacity);

}  // namespace cfg

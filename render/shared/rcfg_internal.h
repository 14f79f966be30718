// Locked views of a configuration header and its sections, for the
// accessors of this library.  Every read is bounded by the block the
// handle names, so a damaged or stale configuration answers "nothing"
// instead of being read past its end.
#pragma once

#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "settings/bdd_format.h"

struct tagDRVDEVMODE;

namespace rcfg {

// The devmode's configuration after retrieving it, or 0.
HGLOBAL Retrieved(tagDRVDEVMODE* dm);

class Header {
 public:
  explicit Header(HGLOBAL h) : h_(h) {
    if (h_ && GlobalSize(h_) == kBddHeaderBytes) p_ = static_cast<BDD*>(GlobalLock(h_));
  }
  ~Header() {
    if (p_) GlobalUnlock(h_);
  }
  Header(const Header&) = delete;
  Header& operator=(const Header&) = delete;
  explicit operator bool() const { return p_ != nullptr; }
  const BDD* operator->() const { return p_; }
  const BDD* get() const { return p_; }

 private:
  HGLOBAL h_;
  BDD* p_ = nullptr;
};

class Section {
 public:
  Section(const Header& header, int section) {
    if (!header || section < 0 || section >= kBddSectionCount) return;
    s_ = header->Sect[section];
    if (!s_.hData || !s_.dwTotal) return;
    data_ = static_cast<const BYTE*>(GlobalLock(s_.hData));
    if (data_ && GlobalSize(s_.hData) < s_.dwTotal) {
      GlobalUnlock(s_.hData);
      data_ = nullptr;
    }
  }
  ~Section() {
    if (data_) GlobalUnlock(s_.hData);
  }
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  DWORD count() const { return data_ ? s_.dwCount : 0; }
  DWORD item_size() const { return s_.dwItemSize; }
  // `n` bytes at byte `offset`, or null when they are not all inside.
  const BYTE* at(uint64_t offset, uint64_t n) const {
    if (!data_ || n > s_.dwTotal || offset > s_.dwTotal - n) return nullptr;
    return data_ + offset;
  }
  // Item `index` (0 to count - 1), or null.
  const BYTE* item(long index) const {
    if (index < 0 || static_cast<unsigned long>(index) >= count() || !s_.dwItemSize) return nullptr;
    return at(static_cast<uint64_t>(index) * s_.dwItemSize, s_.dwItemSize);
  }
  // The UTF-16 text of a slot, bounded by the slot.
  std::u16string TextW(long index) const {
    std::u16string out;
    const BYTE* slot = item(index);
    for (DWORD i = 0; slot && i + 1 < s_.dwItemSize; i += 2) {
      char16_t c;
      std::memcpy(&c, slot + i, 2);
      if (!c) break;
      out.push_back(c);
    }
    return out;
  }
  // The ANSI text of a slot, bounded by the slot.
  std::string TextA(long index) const {
    const BYTE* slot = item(index);
    if (!slot) return {};
    const void* z = std::memchr(slot, 0, s_.dwItemSize);
    size_t n = z ? static_cast<size_t>(static_cast<const BYTE*>(z) - slot) : s_.dwItemSize;
    return std::string(reinterpret_cast<const char*>(slot), n);
  }
  bool Word(long index, WORD* out) const {
    const BYTE* p = s_.dwItemSize >= 2 ? item(index) : nullptr;
    if (p) std::memcpy(out, p, 2);
    return p != nullptr;
  }

 private:
  SECTINFO s_{};
  const BYTE* data_ = nullptr;
};

}  // namespace rcfg

// What the font-substitution table and its DDI calls share.
#pragma once

#include <cstddef>

#include "platform/kernel.h"
#include "settings/fontsubst.h"

namespace fs {

// A face into a slot of kFaceChars characters, zero-padded (cut at 32).
void CopyFace(WCHAR* slot, LPCWSTR name);
// Characters of a face slot, at most kFaceChars.
int FaceLength(LPCWSTR name);

// A locked movable block read as an array of T; the element count is what
// the block holds, so callers bound their loops by it as well.
template <class T>
class Locked {
 public:
  explicit Locked(HGLOBAL h) : h_(h) {
    if (h_) p_ = static_cast<T*>(GlobalLock(h_));
    if (p_) n_ = GlobalSize(h_) / sizeof(T);
  }
  ~Locked() { reset(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  void reset() {
    if (p_) GlobalUnlock(h_);
    p_ = nullptr;
    n_ = 0;
  }
  explicit operator bool() const { return p_ != nullptr; }
  T* get() const { return p_; }
  size_t size() const { return n_; }
  T& operator[](size_t i) const { return p_[i]; }

 private:
  HGLOBAL h_;
  T* p_ = nullptr;
  size_t n_ = 0;
};

}  // namespace fs

// The process table's handle as it stands (0 when not built).
HGLOBAL FS_ProcessTable();

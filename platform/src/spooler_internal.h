// What the spooler's files share: the record codec of the store's spool
// folder, the store lock, printer handles and the packing of answers into
// the caller's one buffer.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/spooler.h"

namespace spool_internal {

// Windows error codes the spooler answers that win_types.h does not list
// (values fixed by the Windows ABI).
constexpr DWORD kErrorInvalidLevel = 124;
constexpr DWORD kErrorInvalidEnvironment = 1805;
constexpr DWORD kErrorPrinterDeleted = 1905;
constexpr DWORD kErrorSplNoStartDoc = 3004;

// Limits on what the spool folder may hold.  Its files are outside input:
// every length and count read back is checked against these and against
// the bytes that remain.
constexpr size_t kMaxRecordBytes = 64u << 20;
constexpr size_t kMaxValueBytes = 16u << 20;
constexpr uint32_t kMaxValues = 4096;
constexpr uint32_t kMaxStringUnits = 32767;
constexpr uint32_t kMaxNameUnits = 259;  // printer, driver and form names
constexpr uint32_t kMaxForms = 4096;
// A devmode must reach past dmFields; dmSize + dmDriverExtra is at most
// 2 x 64 KiB by construction.
constexpr size_t kMinDevmodeSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// Little-endian record writer.
class RecordWriter {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  // Length in UTF-16 units, then the units.
  void Str(const std::u16string& s) {
    U32(static_cast<uint32_t>(s.size()));
    for (char16_t c : s) {
      out_.push_back(static_cast<uint8_t>(c));
      out_.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  // Length in bytes, then the bytes.
  void Blob(const std::vector<uint8_t>& b) {
    U32(static_cast<uint32_t>(b.size()));
    out_.insert(out_.end(), b.begin(), b.end());
  }
  const std::vector<uint8_t>& bytes() const { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Bounded reader: once a read fails every later read fails, so a decoder
// checks ok() once at the end.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U32(uint32_t* v) {
    if (!Need(4)) return false;
    *v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
         static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool U64(uint64_t* v) {
    uint32_t lo = 0, hi = 0;
    if (!U32(&lo) || !U32(&hi)) return false;
    *v = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
  }
  bool I32(int32_t* v) {
    uint32_t u = 0;
    if (!U32(&u)) return false;
    *v = static_cast<int32_t>(u);
    return true;
  }
  bool Str(std::u16string* s, uint32_t max_units = kMaxStringUnits) {
    uint32_t n = 0;
    if (!U32(&n)) return false;
    if (n > max_units || !Need(size_t{n} * 2)) return Fail();
    s->resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      (*s)[i] = static_cast<char16_t>(data_[pos_] | data_[pos_ + 1] << 8);
      pos_ += 2;
    }
    return true;
  }
  bool Blob(std::vector<uint8_t>* b, size_t max_bytes) {
    uint32_t n = 0;
    if (!U32(&n)) return false;
    if (n > max_bytes || !Need(n)) return Fail();
    b->assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && pos_ == size_; }

 private:
  bool Need(size_t n) {
    if (!ok_ || n > size_ - pos_) return Fail();
    return true;
  }
  bool Fail() {
    ok_ = false;
    return false;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// <root>/spool/<sub> (sub empty: the folder itself); the folders are
// created.
std::string SpoolPath(const std::string& sub);
// The file name of a record for `name`: case folded, so that names equal
// ignoring case share one file, and escaped to a safe spelling.
std::string FileKey(const std::u16string& name);
// 0 and the file's bytes, or an errno value (ENOENT when absent, EFBIG
// above `max_bytes`); `file` (when given) gets the file's status.
int ReadFileBounded(const std::string& path, size_t max_bytes, std::vector<uint8_t>* out, struct stat* file = nullptr);
// Writes a record through the store's atomic write; 0 or a Windows error.
DWORD WriteRecord(const std::string& path, const std::vector<uint8_t>& bytes);

// Serialises read-modify-write of the spool folder between processes (an
// flock on <root>/spool/lock) and threads.
class StoreLock {
 public:
  StoreLock();
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Held; when not, the caller's error is set to access denied.
  bool HeldOrDenied() const;

 private:
  int fd_ = -1;
};

// Guards the printer-handle objects of this process.
std::mutex& SpoolMutex();

struct PrinterHandle {
  bool server = false;  // opened with no printer name: forms only
  std::u16string name;  // the printer's stored spelling
  uint64_t serial = 0;  // identifies the printer the handle was opened on
  DWORD access = 0;
  // Job state.
  bool in_doc = false;
  bool in_page = false;
  int fd = -1;
  bool owns_fd = false;
  DWORD job_id = 0;
  // Bytes accepted by WritePrinter and not yet on the port: small writes
  // leave in blocks, at the end of the document and whenever it is full.
  std::vector<BYTE> pending;
  int pending_errno = 0;  // why the last write fell short, 0 when none did
  int port_errno = 0;     // the same, kept after the document ends
};

// Writes the bytes every open document holds back to its port, so that a
// reader of a port file sees all that was written to it.  Safe to call
// with or without SpoolMutex held.
void FlushPortWrites();

// The handle's object, or nullptr with ERROR_INVALID_HANDLE; call with
// SpoolMutex held.
PrinterHandle* LookupPrinter(HANDLE printer);

bool EqualNoCase(const std::u16string& a, const std::u16string& b);
// Copies a caller's string of at most `max_units` units; false when it is
// longer (or unterminated within the bound).  NULL gives "".
bool CopyCallerString(LPCWSTR s, uint32_t max_units, std::u16string* out);

// Lays an answer out in the caller's buffer: the records first, then their
// strings and blocks, every pointer aimed inside the one buffer.  The same
// emit function runs once to measure and once to write.
class Arena {
 public:
  Arena(BYTE* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  size_t Reserve(size_t bytes, size_t align) {
    used_ = (used_ + align - 1) / align * align;
    size_t at = used_;
    used_ += bytes;
    return at;
  }
  template <class T>
  void Put(size_t at, const T& value) {
    if (buffer_ && at <= capacity_ && sizeof(T) <= capacity_ - at) std::memcpy(buffer_ + at, &value, sizeof(T));
  }
  // The string with its terminator.
  LPWSTR Str(const std::u16string& s) { return static_cast<LPWSTR>(Copy(s.c_str(), (s.size() + 1) * 2, 2)); }
  // nullptr for no bytes.
  void* Blob(const std::vector<uint8_t>& b, size_t align) {
    return b.empty() ? nullptr : Copy(b.data(), b.size(), align);
  }
  size_t used() const { return used_; }

 private:
  void* Copy(const void* src, size_t bytes, size_t align) {
    size_t at = Reserve(bytes, align);
    if (!buffer_ || at > capacity_ || bytes > capacity_ - at) return nullptr;
    std::memcpy(buffer_ + at, src, bytes);
    return buffer_ + at;
  }
  BYTE* buffer_;
  size_t capacity_;
  size_t used_ = 0;
};

// The size-probe protocol: *needed gets the size; a missing or short
// buffer answers FALSE with ERROR_INSUFFICIENT_BUFFER and is not touched.
template <class Emit>
BOOL PackAnswer(BYTE* buffer, DWORD size, LPDWORD needed, Emit&& emit) {
  Arena measure(nullptr, 0);
  emit(measure);
  size_t total = measure.used();
  if (total > UINT32_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (needed) *needed = static_cast<DWORD>(total);
  if (total > size || (total > 0 && !buffer)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Arena out(buffer, size);
  emit(out);
  return TRUE;
}

}  // namespace spool_internal

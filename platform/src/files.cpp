// Windows file services over POSIX: handles, sharing, dispositions and
// errors as Windows gives them, read-only file mapping, the store's
// folders and the clock.
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>

#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "spooler_internal.h"

namespace {

// OpenNative counts this bit as both read and write access.
constexpr DWORD kGenericAll = 0x10000000;
constexpr DWORD kFileReadData = 0x1;
constexpr DWORD kFileWriteData = 0x2;
// Append access without any other write right opens the file with O_APPEND, so each write lands at
// the end.
constexpr DWORD kFileAppendData = 0x4;
// Used by MayDelete as the asker's own share mode: it objects to nothing, so the handles already
// open decide alone.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Seconds from 1601-01-01 to 1970-01-01, and FILETIME units per second.
constexpr int64_t kEpochDelta_s = 11644473600LL;
constexpr int64_t kFileTimePerSecond = 10000000LL;
// Views start on multiples of the Windows allocation granularity.
constexpr uint64_t kAllocationGranularity = 65536;

using FileKey = std::pair<dev_t, ino_t>;

struct OpenFile;

// Every open file of the process by device and inode, for the sharing
// checks.  Guarded by g_share_lock.
std::mutex g_share_lock;
// A multimap, because one file can be open through several handles. The pointers do not own;
// ~OpenFile removes its entry. The map itself is never freed, so files closed while the process
// exits still find it.
std::multimap<FileKey, const OpenFile*>& OpenFiles() {
  static auto* files = new std::multimap<FileKey, const OpenFile*>;
  return *files;
}

// The injected full disk of OrqFailFileWrites.  Guarded by g_disk_lock.
std::mutex g_disk_lock;
// An empty part switches the injection off.
std::string g_disk_full_part;
// Shared by all matching writes and counted down as they go.
uint64_t g_disk_room = 0;

// Whether a write of `size` bytes to `path` finds the disk full; `room`
// becomes the bytes that still fit.
bool DiskFullFor(const std::string& path, DWORD size, DWORD* room) {
  std::lock_guard<std::mutex> guard(g_disk_lock);
  if (g_disk_full_part.empty() || path.find(g_disk_full_part) == std::string::npos) return false;
  // With 10 bytes of room, a write of 4 passes and leaves 6. A following write of 8 gets room = 6,
  // and later writes that match find nothing left.
  if (g_disk_room >= size) {
    g_disk_room -= size;
    return false;
  }
  *room = static_cast<DWORD>(g_disk_room);
  g_disk_room = 0;
  return true;
}

// Owns the descriptor and the file's entry in OpenFiles. Not copyable, since a copy would close
// the descriptor a second time.
struct OpenFile {
  int fd = -1;
  // Device and inode rather than the name, so that two paths to one file meet in the same sharing
  // check.
  FileKey key{};
  bool can_read = false;
  // The access asked for at the open. The calls below check these flags themselves and answer
  // ERROR_ACCESS_DENIED before the descriptor is touched.
  bool can_write = false;
  bool delete_on_close = false;
  // False for a character device, which is neither truncated nor mapped and is read one answer at
  // a time.
  bool regular = true;
  DWORD share = 0;
  std::string path;

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  // Runs when the last reference goes, which may be after CloseHandle: a mapping or a call in
  // flight can hold one too. A file that never got into the map simply finds no entry.
  ~OpenFile() {
    {
      std::lock_guard<std::mutex> guard(g_share_lock);
      auto range = OpenFiles().equal_range(key);
      for (auto it = range.first; it != range.second; ++it) {
        // Matched by address, because other handles to the same file sit under the same key.
        if (it->second == this) {
          OpenFiles().erase(it);
          break;
        }
      }
    }
    // Uses the path from the open. A relative path would be resolved against the current directory
    // at this moment.
    if (delete_on_close) unlink(path.c_str());
    if (fd >= 0) close(fd);
  }
};

// A mapping keeps its file open (and its sharing in force) until closed.
struct Mapping {
  std::shared_ptr<OpenFile> file;
  // Set when the mapping is created. MapViewOfFile checks views against it, not against the file's
  // present length.
  uint64_t size = 0;
};

// The handle table holds a shared_ptr per handle, so that a call in flight
// keeps its object alive while another thread closes the handle.  The lock
// pairs a lookup with taking the reference.
std::mutex g_handle_lock;

// Returns a reference of the caller's own, or null for a handle that is closed or of another kind.
// It sets no error itself, and callers return at once on null.
template <typename T>
std::shared_ptr<T> Lookup(HANDLE h, HandleKind kind) {
  std::lock_guard<std::mutex> guard(g_handle_lock);
  // The cast is unchecked, so T has to be the type registered under the kind: OpenFile for kFile,
  // Mapping for kFileMapping.
  auto* holder = static_cast<std::shared_ptr<T>*>(OrqHandleGet(h, kind));
  return holder ? *holder : nullptr;
}

// Takes the handle out of the table and drops the table's reference. The object itself lives on
// while someone else still holds one.
template <typename T>
bool Release(HANDLE h, HandleKind kind) {
  std::shared_ptr<T>* holder;
  {
    std::lock_guard<std::mutex> guard(g_handle_lock);
    holder = static_cast<std::shared_ptr<T>*>(OrqHandleRelease(h, kind));
  }
  if (!holder) return false;
  delete holder;  // outside the lock: the object's destructor takes g_share_lock
  return true;
}

// Puts the object into the handle table behind a heap-allocated shared_ptr, which Release deletes.
// Failure is INVALID_HANDLE_VALUE; callers that report failure as 0 must translate it.
template <typename T>
HANDLE Register(std::shared_ptr<T> object, HandleKind kind) {
  auto* holder = new std::shared_ptr<T>(std::move(object));
  HANDLE h = OrqHandleCreate(kind, holder);
  if (h == 0) {
    // Dropping the holder may destroy the object and run other calls, so the error is saved and
    // put back.
    DWORD err = GetLastError();
    delete holder;
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// Indexed by HandleKind. An empty slot makes CloseHandle treat that kind as an invalid handle.
std::atomic<BOOL (*)(HANDLE)> g_close_handlers[16];
// Null means the system clock.
std::atomic<ULONGLONG (*)()> g_time_source{nullptr};

// Gives "/tmp" for "/tmp/x", "/" for "/x" and "." for a bare name.
std::string ParentOf(const std::string& native) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// Follows symbolic links; a path that cannot be examined counts as no folder.
bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The Windows error for a failed open, create or lookup of `native`.
DWORD PathError(int err, const std::string& native) {
  switch (err) {
    case ENOENT:
      // Windows tells a missing file from a missing folder on the way, while ENOENT covers both.
      // Looking at the parent decides: "/tmp/none" is a missing file if /tmp exists, "/none/x" a
      // missing path if /none does not.
      return IsDir(ParentOf(native)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
    case ELOOP:
      return ERROR_INVALID_NAME;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and the like
      return ERROR_ACCESS_DENIED;
  }
}

// A write past the largest file size (EFBIG) is also reported as a full disk. The fallback names
// the kind of operation that failed.
DWORD IoError(int err, DWORD fallback) {
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) return ERROR_DISK_FULL;
  return fallback;
}

// True when an open for (read, write, delete) with `share` may join the
// open handle `a`, both ways round, as Windows checks sharing.
bool ShareCompatible(const OpenFile& a, bool read, bool write, bool del, DWORD share) {
  if (!read && !write && !del) return true;  // attribute-only opens take no part
  // First direction: what the new open wants must be allowed by the share mode of the handle
  // already there. A reader that shares only FILE_SHARE_READ keeps a writer out.
  if ((read && !(a.share & FILE_SHARE_READ)) || (write && !(a.share & FILE_SHARE_WRITE)) ||
      (del && !(a.share & FILE_SHARE_DELETE)))
    return false;
  // Second direction: what the existing handle does must be allowed by the newcomer's share mode.
  // With a writer open, an open that shares only FILE_SHARE_READ fails.
  if ((a.can_read && !(share & FILE_SHARE_READ)) || (a.can_write && !(share & FILE_SHARE_WRITE)) ||
      (a.delete_on_close && !(share & FILE_SHARE_DELETE)))
    return false;
  return true;
}

// Caller holds g_share_lock.
bool ShareAllowed(const FileKey& key, bool read, bool write, bool del, DWORD share) {
  // A single handle that objects is enough to refuse; a file nobody has open is always allowed.
  auto range = OpenFiles().equal_range(key);
  for (auto it = range.first; it != range.second; ++it)
    if (!ShareCompatible(*it->second, read, write, del, share)) return false;
  return true;
}

// Whether the named file may be removed or renamed: no handle of this
// process holds it without FILE_SHARE_DELETE.  Sets the error when not.
bool MayDelete(const struct stat& st) {
  std::lock_guard<std::mutex> guard(g_share_lock);
  // Asks as a delete that shares everything, so that only a handle opened without
  // FILE_SHARE_DELETE can refuse.
  if (ShareAllowed({st.st_dev, st.st_ino}, false, false, true, kShareAll)) return true;
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

// Opens in a fixed order: translate the flags, open, check the file type, check sharing and
// register, truncate, and create the handle last. Nothing in an existing file is changed before
// the sharing check has passed.
HANDLE OpenNative(const std::string& native, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const bool read = access & (GENERIC_READ | kGenericAll | kFileReadData);
  const bool write = access & (GENERIC_WRITE | kGenericAll | kFileWriteData | kFileAppendData);
  // Any general write right switches this off, because O_APPEND would force every write to the end
  // of the file.
  const bool append_only = (access & kFileAppendData) && !(access & (GENERIC_WRITE | kGenericAll | kFileWriteData));
  const bool delete_on_close = flags & FILE_FLAG_DELETE_ON_CLOSE;

  // An open for attributes alone still needs a descriptor and gets a read-only one; can_read stays
  // false, so ReadFile refuses it.
  int oflags = (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  // Non-blocking only while opening, so that a FIFO cannot hang the open.
  oflags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append_only ? O_APPEND : 0);
  // The process umask still narrows these bits. They matter only when the file is created.
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  if (flags & FILE_ATTRIBUTE_TEMPORARY) {
    // A temporary file holds what one user's job is made of: it is theirs
    // alone, and never a link to somewhere else.
    mode &= 0600;
    oflags |= O_NOFOLLOW;
  }

  bool existed = false;
  bool truncate = false;
  int fd = -1;
  switch (disposition) {
    case CREATE_NEW:
      // O_EXCL makes the check and the creation one step: an existing name fails with EEXIST,
      // which becomes ERROR_FILE_EXISTS.
      fd = open(native.c_str(), oflags | O_CREAT | O_EXCL, mode);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Creating exclusively first tells a new file from an existing one.
      for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        fd = open(native.c_str(), oflags | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) break;
        // The name existed a moment ago. If it has gone by now, this open gives ENOENT and the
        // loop starts over; the attempt limit keeps two processes from chasing each other forever.
        fd = open(native.c_str(), oflags);
        if (fd >= 0)
          existed = true;
        else if (errno != ENOENT)
          break;
      }
      // Only noted here. O_TRUNC in the open would empty a file that the sharing check may still
      // refuse.
      truncate = existed && disposition == CREATE_ALWAYS;
      break;
    case OPEN_EXISTING:
      fd = open(native.c_str(), oflags);
      break;
    case TRUNCATE_EXISTING:
      // Truncating needs a writable descriptor, so the call is refused before anything is opened.
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      fd = open(native.c_str(), oflags);
      truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    SetLastError(PathError(errno, native));
    return INVALID_HANDLE_VALUE;
  }

  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
    // Folders, FIFOs and sockets are not files to Windows callers.
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Later reads and writes are to block as usual, so the flag that guarded the open is taken off
  // again.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  auto file = std::make_shared<OpenFile>();
  file->fd = fd;
  file->key = {st.st_dev, st.st_ino};
  file->can_read = read;
  file->can_write = write;
  file->delete_on_close = delete_on_close;
  file->regular = S_ISREG(st.st_mode);
  file->share = share;
  file->path = native;
  {
    std::lock_guard<std::mutex> guard(g_share_lock);
    // The check and the insertion below share one lock, so two opens at once cannot both pass. On
    // the early return the guard is released before the file is destroyed, because it was declared
    // later; ~OpenFile can then take the same lock.
    if (!ShareAllowed(file->key, read, write, delete_on_close, share)) {
      // Not registered yet: the destructor only closes the descriptor, and
      // must not remove a file that others hold.
      file->delete_on_close = false;
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    OpenFiles().emplace(file->key, file.get());
  }
  // Comes after the sharing check, so a refused open leaves the contents as they were. A device
  // has no length to cut.
  if (truncate && file->regular && ftruncate(fd, 0) != 0) {
    SetLastError(PathError(errno, native));
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = Register(std::move(file), HandleKind::kFile);
  // Set on success as well: after CREATE_ALWAYS or OPEN_ALWAYS, ERROR_ALREADY_EXISTS tells the
  // caller that the file was there before.
  if (h != INVALID_HANDLE_VALUE) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

// Second 0 of the Unix clock becomes 116444736000000000. Times before 1601 cannot be expressed and
// become 0.
ULONGLONG FileTimeOf(int64_t unix_s) {
  int64_t s = unix_s + kEpochDelta_s;
  return s < 0 ? 0 : static_cast<ULONGLONG>(s) * kFileTimePerSecond;
}

FILETIME Split64(ULONGLONG v) {
  return {static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

ULONGLONG Join64(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The one source of the current time for the clock calls below, so an installed time source
// governs all of them. Nanoseconds are cut to units of 100.
ULONGLONG NowFileTime() {
  if (auto source = g_time_source.load()) return source();
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec + kEpochDelta_s) * kFileTimePerSecond +
         static_cast<ULONGLONG>(ts.tv_nsec / 100);
}

void FillSystemTime(ULONGLONG ft, bool local, SYSTEMTIME* st) {
  if (!st) return;
  // Whole seconds are split off before the epoch is subtracted, so times before 1970 keep a
  // positive fraction: the seconds go negative, the milliseconds do not.
  time_t unix_s = static_cast<time_t>(static_cast<int64_t>(ft / kFileTimePerSecond) - kEpochDelta_s);
  struct tm tm {};
  if (local)
    localtime_r(&unix_s, &tm);
  else
    gmtime_r(&unix_s, &tm);
  st->wYear = static_cast<WORD>(tm.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st->wDay = static_cast<WORD>(tm.tm_mday);
  st->wHour = static_cast<WORD>(tm.tm_hour);
  st->wMinute = static_cast<WORD>(tm.tm_min);
  st->wSecond = static_cast<WORD>(tm.tm_sec > 59 ? 59 : tm.tm_sec);  // no leap second in SYSTEMTIME
  // The rest is in units of 100 ns, 10000 to the millisecond: 1234567 units give 123 ms.
  st->wMilliseconds = static_cast<WORD>((ft % kFileTimePerSecond) / 10000);
}

// Windows answer of the folder getters: the length written, or the size
// needed with the terminator when `buffer` cannot hold it.
template <typename Char>
DWORD CopyOut(const std::basic_string<Char>& s, Char* buffer, DWORD size) {
  // Equal lengths are too small as well, for lack of room for the terminator. Four characters need
  // a size of 5: size 4 returns 5 and writes nothing, size 5 returns 4.
  if (!buffer || size <= s.size()) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buffer, s.data(), s.size() * sizeof(Char));
  buffer[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

std::u16string TempPath() {
  OrqStoreRoot();  // the folder layout exists from here on
  // The trailing backslash lets callers append a file name directly.
  return OrqTempDirectory() + u"\\";
}

// Copies until end of file from wherever both descriptors stand. On failure errno is left for the
// caller to read.
bool CopyContents(int from, int to) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(from, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // write() may take less than it was given, so the rest of the block is offered again.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

// Together with the process id, keeps the temporary names of copies running at the same time
// apart.
std::atomic<uint32_t> g_copy_counter{0};

// Copies regular file `src` to `dst` through a temporary file beside it,
// so that a failed copy leaves the old `dst`.  Keeps mode and write time.
BOOL CopyNative(const std::string& src, const std::string& dst, bool fail_if_exists) {
  // Non-blocking for the same reason as in OpenNative: a FIFO must not hang the open before its
  // type is known.
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (in < 0) {
    SetLastError(PathError(errno, src));
    return FALSE;
  }
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  size_t slash = dst.rfind('/');
  // Must lie in the target's folder, since link() and rename() work within one file system. For
  // "/out/a.prn", process 42 and counter 0 it is "/out/.a.prn.copy42-0".
  std::string tmp = (slash == std::string::npos ? std::string() : dst.substr(0, slash + 1)) + "." +
                    dst.substr(slash == std::string::npos ? 0 : slash + 1) + ".copy" + std::to_string(getpid()) + "-" +
                    std::to_string(g_copy_counter++);
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    DWORD err = PathError(errno, tmp);
    close(in);
    SetLastError(err);
    return FALSE;
  }
  bool ok = CopyContents(in, out);
  // Saved at once, because futimens and close may overwrite errno.
  int saved = errno;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Has to follow the last write, which would set the modification time anew. The result is
  // ignored: a copy with another time is still a copy.
  futimens(out, times);
  close(in);
  // Some file systems report a failed write only at close, so a failing close makes the copy a
  // failure too.
  if (close(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    SetLastError(IoError(saved, ERROR_WRITE_FAULT));
    return FALSE;
  }
  if (fail_if_exists) {
    // link() refuses an existing name atomically.
    if (link(tmp.c_str(), dst.c_str()) != 0) {
      // Turned into a Windows error before unlink can change errno.
      DWORD err = PathError(errno, dst);
      unlink(tmp.c_str());
      SetLastError(err);
      return FALSE;
    }
    // The target now has its own link to the data; this removes only the temporary name.
    unlink(tmp.c_str());
    return TRUE;
  }
  // Replaces an existing target in one step, so a reader sees the old file or the complete new
  // one.
  if (rename(tmp.c_str(), dst.c_str()) != 0) {
    DWORD err = PathError(errno, dst);
    unlink(tmp.c_str());
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

std::u16string Wide(LPCSTR ansi) {
  return OrqAnsiToUtf16(ansi);
}

// Mapped views by base address, with their lengths, for UnmapViewOfFile.
std::mutex g_view_lock;
// Never freed, so views can still be released while the process exits.
std::map<const void*, size_t>& Views() {
  static auto* views = new std::map<const void*, size_t>;
  return *views;
}

}  // namespace

extern "C" {

// The security attributes and the template handle are accepted and ignored.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // A port file may be read while a document still holds bytes for it.
  if (access & GENERIC_READ) spool_internal::FlushPortWrites();
  return OpenNative(OrqMapPath(name), access, share, disposition, flags);
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Flushes held port data first, as CreateFileW does.
  if (access & GENERIC_READ) spool_internal::FlushPortWrites();
  return OpenNative(OrqMapPathA(name), access, share, disposition, flags);
}

// Reads until the buffer is full, the file ends or an error occurs. End of file is a success with
// a count below toRead, possibly 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read_count, LPOVERLAPPED ov) {
  // Cleared before any check, so that a failed call never leaves an old count behind.
  if (read_count) *read_count = 0;
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return FALSE;
  if (ov || (toRead && !buffer)) {  // overlapped I/O is not offered
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->can_read) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* p = static_cast<char*>(buffer);
  DWORD got = 0;
  while (got < toRead) {
    ssize_t n = read(f->fd, p + got, toRead - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes that arrived before the error are still reported.
      if (read_count) *read_count = got;
      SetLastError(IoError(errno, ERROR_READ_FAULT));
      return FALSE;
    }
    if (n == 0) break;
    got += static_cast<DWORD>(n);
    if (!f->regular) break;  // a device answers what it has, as a console does
  }
  if (read_count) *read_count = got;
  return TRUE;
}

// Reads like ReadFile but at a given offset, through pread, so the handle's file position neither
// matters nor moves.
BOOL OrqReadFileAt(HANDLE file, ULONGLONG offset, LPVOID buffer, DWORD toRead, LPDWORD read_count) {
  if (read_count) *read_count = 0;
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return FALSE;
  // Keeps offset + toRead within a signed 64-bit offset. Subtracting on the right-hand side avoids
  // an overflow in the test itself.
  if ((toRead && !buffer) || offset > static_cast<ULONGLONG>(INT64_MAX) - toRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->can_read) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* p = static_cast<char*>(buffer);
  DWORD got = 0;
  while (got < toRead) {
    ssize_t n = pread(f->fd, p + got, toRead - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (read_count) *read_count = got;
      // ESPIPE means the device has no positions to read at, which is a wrong function rather than
      // a read fault.
      SetLastError(IoError(errno, errno == ESPIPE ? ERROR_INVALID_FUNCTION : ERROR_READ_FAULT));
      return FALSE;
    }
    if (n == 0) break;
    got += static_cast<DWORD>(n);
  }
  if (read_count) *read_count = got;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov) {
  if (written) *written = 0;
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return FALSE;
  if (ov || (toWrite && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!f->can_write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* p = static_cast<const char*>(buffer);
  // Stays at the full size unless the injected full disk lowers it. The loop then writes what
  // still fits, and the call fails with ERROR_DISK_FULL and that shorter count.
  DWORD room = toWrite;
  const bool full = DiskFullFor(f->path, toWrite, &room);
  DWORD done = 0;
  while (done < room) {
    ssize_t n = write(f->fd, p + done, room - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A failed write may have stored a part; the count says how much.
      if (written) *written = done;
      SetLastError(IoError(errno, ERROR_WRITE_FAULT));
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (full) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

// Works out the absolute target in 64 bits, checks it and then seeks. With distance -1, a null
// high part means one byte back, while a high part of 0 means 4294967295 bytes forward.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // Without the high part the distance is a signed 32-bit value.
  int64_t move = distanceHigh
                     ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                            static_cast<uint32_t>(distance))
                     : distance;
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    // Gives -1 on a device without a position, which the test below turns into an error.
    base = lseek(f->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(ERROR_INVALID_FUNCTION);  // a device without a position
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target;
  if (__builtin_add_overflow(base, move, &target)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the result has only 32 bits, and its largest value already stands for
  // failure. Such a target is refused before the position moves.
  if (!distanceHigh && target >= static_cast<int64_t>(INVALID_SET_FILE_POINTER)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the answer could not carry it
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd, target, SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  auto low = static_cast<DWORD>(static_cast<uint64_t>(target) & 0xFFFFFFFFu);
  // The same variable carries the high half in and out, so it is overwritten only after the seek
  // has succeeded.
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);  // tells a real position from a failure
  return low;
}

// A file of 0x100000010 bytes returns 16 with a high part of 1. Without sizeHigh the upper half is
// lost to the caller.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  auto low = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // A low half of 0xFFFFFFFF looks like the failure value; the cleared error shows that it is a
  // real size.
  if (low == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return low;
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return FALSE;
  if (!f->can_write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The end goes to the current position, so callers seek first. ftruncate also lengthens: a
  // position past the end fills the gap with zeros.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    SetLastError(IoError(errno, ERROR_ACCESS_DENIED));
    return FALSE;
  }
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return FALSE;
  if (!f->can_write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A store thrown away after the process keeps nothing durable.
  if (OrqStoreDurable() && fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS) {  // devices have nothing to flush
    SetLastError(IoError(errno, ERROR_WRITE_FAULT));
    return FALSE;
  }
  return TRUE;
}

// Times are given in whole seconds; the fraction that stat holds is dropped.
BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written) {
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Linux keeps no creation time in stat; the write time stands in for it.
  if (created) *created = Split64(FileTimeOf(st.st_mtim.tv_sec));
  if (accessed) *accessed = Split64(FileTimeOf(st.st_atim.tv_sec));
  if (written) *written = Split64(FileTimeOf(st.st_mtim.tv_sec));
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* accessed, const FILETIME* written) {
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return FALSE;
  if (!f->can_write) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A null time, or one of zero, leaves that time as it is.  The creation
  // time cannot be set on Linux and is ignored.
  auto spec = [](const FILETIME* ft) {
    struct timespec ts {
      0, UTIME_OMIT
    };
    if (!ft) return ts;
    ULONGLONG v = Join64(*ft);
    // All bits set also leaves the time as it is, like zero.
    if (v == 0 || v == ~0ULL) return ts;
    // Fractions of a second are cut off, which matches what GetFileTime returns.
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(v / kFileTimePerSecond) - kEpochDelta_s);
    ts.tv_nsec = 0;
    return ts;
  };
  // futimens expects the access time first, then the write time.
  struct timespec times[2] = {spec(accessed), spec(written)};
  if (futimens(f->fd, times) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// Files and mappings are released here. Other kinds go to the handler registered for them, whose
// answer, error included, is passed on unchanged. Global memory is not closed this way and counts
// as an invalid handle.
BOOL CloseHandle(HANDLE h) {
  HandleKind kind = OrqHandleKindOf(h);
  bool closed = false;
  switch (kind) {
    case HandleKind::kFile:
      closed = Release<OpenFile>(h, kind);
      break;
    case HandleKind::kFileMapping:
      closed = Release<Mapping>(h, kind);
      break;
    case HandleKind::kNone:
    case HandleKind::kGlobalMemory:
      break;
    default:
      if (auto close_fn = g_close_handlers[static_cast<int>(kind)].load()) return close_fn(h);
      break;
  }
  // Also reached when another thread closed the handle after its kind was read.
  if (!closed) SetLastError(ERROR_INVALID_HANDLE);
  return closed ? TRUE : FALSE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string native = OrqMapPath(name);
  struct stat st;
  // lstat looks at a symbolic link itself, which is also what unlink removes.
  if (native.empty() || lstat(native.c_str(), &st) != 0) {
    SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : PathError(errno, native));
    return FALSE;
  }
  // Folders are not files; a read-only file stays, as on Windows.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & 0222))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // MayDelete has set the error already.
  if (!MayDelete(st)) return FALSE;
  if (unlink(native.c_str()) != 0) {
    SetLastError(PathError(errno, native));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return DeleteFileW(Wide(name).c_str());
}

// An empty mapped path is not caught here; it surfaces as a failed open in CopyNative.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CopyNative(OrqMapPath(from), OrqMapPath(to), failIfExists != FALSE);
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  if (!from || !to) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string src = OrqMapPath(from);
  std::string dst = OrqMapPath(to);
  struct stat st;
  if (src.empty() || lstat(src.c_str(), &st) != 0) {
    SetLastError(src.empty() ? ERROR_PATH_NOT_FOUND : PathError(errno, src));
    return FALSE;
  }
  // A rename takes the old name away, so open handles must permit it just as they must permit a
  // delete.
  if (!MayDelete(st)) return FALSE;
  // MoveFile never replaces an existing file.
  if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the no-replace rename.
    if (access(dst.c_str(), F_OK) == 0)
      err = EEXIST;
    else if (rename(src.c_str(), dst.c_str()) == 0)
      return TRUE;
    else
      err = errno;
  }
  // A rename cannot cross file systems, so a regular file is copied and the source removed
  // afterwards. The copy insists on a new name, which keeps the rule against replacing.
  if (err == EXDEV && S_ISREG(st.st_mode)) {
    if (!CopyNative(src, dst, true)) return FALSE;
    unlink(src.c_str());
    return TRUE;
  }
  // Moving reports an existing target as ERROR_ALREADY_EXISTS, where PathError would say
  // ERROR_FILE_EXISTS.
  SetLastError(err == EEXIST || err == ENOTEMPTY ? ERROR_ALREADY_EXISTS : PathError(err, dst));
  return FALSE;
}

BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string native = OrqMapPath(name);
  // Folders of the store are private to its user.
  if (native.empty() || mkdir(native.c_str(), OrqIsInStore(native) ? 0700 : 0777) != 0) {
    int err = native.empty() ? ENOENT : errno;
    // ENOENT from mkdir concerns the parent, so it is a missing path, never a missing file.
    SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND : PathError(err, native));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string native = OrqMapPath(name);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0) {
    SetLastError(native.empty() ? ERROR_PATH_NOT_FOUND : PathError(errno, native));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Ordinary files always carry the archive attribute, so the answer for a file is never 0.
  DWORD attrs = FILE_ATTRIBUTE_ARCHIVE;
  // Read-only means no write bit for anyone, the same test DeleteFileW uses to refuse a delete.
  if (!(st.st_mode & 0222)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs;
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(Wide(name).c_str());
}

// Failure is 0 here, not INVALID_HANDLE_VALUE, hence the translation at the end.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow, LPCWSTR) {
  // A name would let another process open the same mapping; nothing here
  // does, so it is accepted and unused.
  auto f = Lookup<OpenFile>(file, HandleKind::kFile);
  if (!f) return 0;
  // The low byte holds the page protection; higher bits are ignored.
  if ((protect & 0xFF) != PAGE_READONLY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!f->can_read || !f->regular) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto file_size = static_cast<uint64_t>(st.st_size);
  uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  // A size of zero asks for the whole file as it is now.
  if (size == 0) size = file_size;
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);  // an empty file cannot be mapped
    return 0;
  }
  if (size > file_size) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a read-only mapping cannot grow the file
    return 0;
  }
  auto m = std::make_shared<Mapping>();
  // The mapping takes over this reference, so the file handle may be closed while the mapping is
  // in use.
  m->file = std::move(f);
  m->size = size;
  HANDLE h = Register(std::move(m), HandleKind::kFileMapping);
  return h == INVALID_HANDLE_VALUE ? 0 : h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  auto m = Lookup<Mapping>(mapping, HandleKind::kFileMapping);
  if (!m) return nullptr;
  if (access & FILE_MAP_WRITE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (!(access & FILE_MAP_READ)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % kAllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The offset is checked first, because m->size - offset would wrap around for an offset past the
  // end.
  if (offset >= m->size || (bytes != 0 && bytes > m->size - offset)) {
    SetLastError(ERROR_ACCESS_DENIED);  // the view would reach past the mapping
    return nullptr;
  }
  // Zero bytes means up to the end: a mapping of 100000 bytes viewed from 65536 gives 34464.
  size_t length = bytes != 0 ? bytes : static_cast<size_t>(m->size - offset);
  // The view holds its own reference to the file: it outlives the handles.
  void* p = mmap(nullptr, length, PROT_READ, MAP_SHARED, m->file->fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(g_view_lock);
  // UnmapViewOfFile receives just the address, so the length munmap needs is kept here.
  Views()[p] = length;
  return p;
}

BOOL UnmapViewOfFile(LPCVOID view) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> guard(g_view_lock);
    auto it = Views().find(view);
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    length = it->second;
    // Removed before munmap: once unmapped, the address may be given to another thread's new view,
    // whose entry must not be the one erased.
    Views().erase(it);
  }
  munmap(const_cast<void*>(view), length);
  return TRUE;
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return CopyOut(TempPath(), buffer, size);
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  // Converted first, so that the lengths count ANSI bytes rather than UTF-16 units.
  return CopyOut(OrqUtf16ToAnsi(TempPath()), buffer, size);
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  // Called for its effect, as in TempPath: the folders are to exist before their names are given
  // out.
  OrqStoreRoot();
  return CopyOut(OrqWindowsDirectory(), buffer, size);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  OrqStoreRoot();
  return CopyOut(OrqUtf16ToAnsi(OrqWindowsDirectory()), buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  OrqStoreRoot();
  return CopyOut(OrqWindowsDirectory() + u"\\system32", buffer, size);
}

UINT GetTempFileNameW(LPCWSTR dir, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!dir || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string base = dir;
  // Up to 246 characters of folder leave room for a separator, 3 of prefix, 4 digits, ".TMP" and
  // the terminator: 246 + 1 + 3 + 4 + 4 + 1 = 259, within MAX_PATH.
  if (base.size() > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
  if (prefix) base += std::u16string(prefix).substr(0, 3);
  // Hexadecimal without leading zeros: 0x1A gives "1A.TMP" after the folder and prefix.
  auto name_of = [&](UINT n) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string digits;
    do {
      digits.insert(digits.begin(), kHex[n & 0xF]);
      n >>= 4;
    } while (n);
    return base + digits + u".TMP";
  };
  auto emit = [&](const std::u16string& name) {
    std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(char16_t));  // fits MAX_PATH by the check above
  };
  // With a number from the caller the name is only composed: no file is created and none is looked
  // for.
  if (unique != 0) {
    UINT n = unique & 0xFFFF;
    emit(name_of(n));
    return n;
  }
  // Numbers from a random start, each name created exclusively: a name
  // that exists already is never handed out again.
  static std::atomic<uint32_t> counter{std::random_device{}()};
  uint32_t start = counter.fetch_add(1);
  for (uint32_t i = 0; i < 0x10000; ++i) {
    UINT n = (start + i) & 0xFFFF;
    // Zero is the failure answer, so it cannot serve as a number.
    if (n == 0) continue;
    std::u16string name = name_of(n);
    std::string native = OrqMapPath(name.c_str());
    // The empty file stays behind to reserve the name, readable and writable by its owner alone.
    int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      close(fd);
      // The next call starts past the number just used instead of trying the taken names again.
      counter.store(start + i + 1);
      emit(name);
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    if (errno != EEXIST) {
      // A file being created cannot itself be missing, so "file not found" here means that the
      // folder is.
      SetLastError(PathError(errno, native) == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : PathError(errno, native));
      return 0;
    }
  }
  // Every number from 1 to 0xFFFF is taken for this folder and prefix.
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

void GetLocalTime(SYSTEMTIME* st) {
  FillSystemTime(NowFileTime(), true, st);
}

void GetSystemTime(SYSTEMTIME* st) {
  FillSystemTime(NowFileTime(), false, st);
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
  if (ft) *ft = Split64(NowFileTime());
}

// Kinds that CloseHandle deals with itself are ignored, as a handler for them would never be
// called. Passing a null function removes a handler.
void OrqRegisterCloseHandler(HandleKind kind, BOOL (*close_fn)(HANDLE)) {
  if (kind == HandleKind::kNone || kind == HandleKind::kFile || kind == HandleKind::kFileMapping ||
      kind == HandleKind::kGlobalMemory)
    return;
  g_close_handlers[static_cast<int>(kind)].store(close_fn);
}

// The source returns FILETIME units, 100 ns since 1601. Null goes back to the system clock.
void OrqSetSystemTimeSource(ULONGLONG (*source)()) {
  g_time_source.store(source);
}

// Makes writes to paths containing name_part fail once `room` bytes in total have been written.
// Null or an empty string ends it.
void OrqFailFileWrites(const char* name_part, uint64_t room) {
  std::lock_guard<std::mutex> guard(g_disk_lock);
  g_disk_full_part = name_part ? name_part : "";
  g_disk_room = room;
}

}  // extern "C"

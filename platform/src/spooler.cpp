// The spooler: drivers, printers, printer data and jobs, kept in the
// store's spool folder so that every process sees what another wrote.
//
//   <root>/spool/drivers/<key>    one record per driver
//   <root>/spool/printers/<key>   one record per printer: its settings,
//                                 default devmode and printer-data values
//   <root>/spool/forms            the added forms (forms.cpp)
//   <root>/spool/lock             flock for read-modify-write
//
// Every call looks at the records it needs, so a value another process
// wrote is seen at once: a printer or driver record read before is kept
// only while its file is the same one (every write renames a new file into
// place).
// Writes replace a whole record through the store's atomic write, under
// the lock.
#include "platform/spooler.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/handles.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "spooler_internal.h"

namespace spool_internal {

namespace {

// Creates one level only, private to the user. EEXIST counts as success, so two processes that
// race to make the same folder both carry on.
bool MakeDir(const std::string& path) {
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The spool folders this process made or found, so that each is created
// once and not on every look-up; forgotten when a write finds one gone.
std::mutex& MadeDirsLock() {
  // Allocated and never freed, so a call that comes while the process is shutting down still finds
  // a live mutex.
  static std::mutex* m = new std::mutex;
  return *m;
}

std::unordered_set<std::string>& MadeDirs() {
  static auto* dirs = new std::unordered_set<std::string>;
  return *dirs;
}

// The mutex stays held across mkdir, so threads that ask for the same folder wait for the first. A
// failure is not remembered and is tried again on the next call. Once 256 paths are stored the set
// stops growing, and further folders merely cost one mkdir per look-up.
void MakeDirOnce(const std::string& path) {
  std::lock_guard<std::mutex> guard(MadeDirsLock());
  if (MadeDirs().count(path)) return;
  if (MakeDir(path) && MadeDirs().size() < 256) MadeDirs().insert(path);
}

}  // namespace

// Builds a path below the spool folder and makes the folders it needs on the way: "printers/x"
// makes spool and spool/printers, "lock" makes just spool, and an empty `sub` gives the spool
// folder itself. A folder that cannot be made is not reported here; the caller meets it as an
// error when it opens or writes the path. "printers/" keeps its trailing slash, so the directory
// scans can append an entry name directly.
std::string SpoolPath(const std::string& sub) {
  std::string dir = OrqStoreRoot() + "/spool";
  MakeDirOnce(dir);
  if (sub.empty()) return dir;
  size_t slash = sub.find('/');
  if (slash != std::string::npos) MakeDirOnce(dir + "/" + sub.substr(0, slash));
  return dir + "/" + sub;
}

// Turns a printer or driver name into a file name. Case is folded first, so spellings that differ
// only in case share one file. Bytes outside the plain set become % and two hex digits: "A/b"
// gives "a%2fb". The percent sign is itself escaped, so a short name cannot imitate the escape of
// another.
std::string FileKey(const std::u16string& name) {
  std::u16string folded = name;
  for (char16_t& c : folded) c = OrqToLowerW(c);
  std::string utf8 = OrqUtf16ToUtf8(folded);
  static const char kHex[] = "0123456789abcdef";
  std::string key;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // A leading dot is escaped, which keeps "." and ".." from being used as names and keeps the
    // record visible to the directory scans, which skip entries that begin with a dot.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == ' ' || (c == '.' && i > 0);
    if (plain) {
      key += static_cast<char>(c);
    } else {
      key += '%';
      key += kHex[c >> 4];
      key += kHex[c & 15];
    }
  }
  // File names stop at 255 bytes: a long name keeps a readable head and a
  // hash of the whole.  The record holds the full name, checked on reading.
  if (key.size() > 200) {
    // The hash runs over the unescaped UTF-8 of the whole folded name, so long names with the same
    // head still get different tails. The result is 150 + 1 + 16 = 167 characters. The cut may
    // fall inside a % escape, which does no harm because keys are compared and never decoded.
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
    std::string tail = "~";
    for (int i = 15; i >= 0; --i) tail += kHex[(h >> (4 * i)) & 15];
    key = key.substr(0, 150) + tail;
  }
  return key;
}

// Returns 0 or an errno value, and `out` is meaningful only with 0. EIO stands for something that
// is not a regular file as well as for a short read, and EFBIG for a file above `max_bytes`. A
// caller that passes `file` gets the stat of the file actually read.
int ReadFileBounded(const std::string& path, size_t max_bytes, std::vector<uint8_t>* out, struct stat* file) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat local;
  // The stat is taken from the open descriptor, not from the path, so it describes the very bytes
  // read even if another file is renamed over the path in the meantime. The record caches depend
  // on this.
  struct stat& st = file ? *file : local;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return EIO;
  }
  // Checked before the resize, so an oversized file is refused without allocating memory for it.
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    close(fd);
    return EFBIG;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  // A file that changed size while read would be a torn read; the store
  // only renames whole files into place, so this is a plain I/O fault.
  if (got != out->size()) return EIO;
  return 0;
}

// Returns a Win32 error code derived from the errno that the atomic write leaves behind. Callers
// that change an existing record must hold the StoreLock from their load to this call, or another
// process's change in between would be lost.
DWORD WriteRecord(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (OrqWriteFileAtomic(path, bytes.data(), bytes.size())) return ERROR_SUCCESS;
  if (errno == ENOENT) {
    // A spool folder removed since it was made: made again, once.
    {
      // The inner scope releases the mutex before SpoolPath is called, since SpoolPath takes the
      // same non-recursive mutex.
      std::lock_guard<std::mutex> guard(MadeDirsLock());
      MadeDirs().clear();
    }
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string spool = SpoolPath("");
    // SpoolPath("") has already made the spool folder again; a record lives one folder deeper, and
    // that one is made here from the path itself.
    if (dir != spool) MakeDir(dir);
    if (OrqWriteFileAtomic(path, bytes.data(), bytes.size())) return ERROR_SUCCESS;
  }
  // errno here belongs to the last write that failed: the first one when the cause was not a
  // missing folder, otherwise the retry.
  switch (errno) {
    case ENOSPC:
      return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// Waits for the lock that serialises changes between processes. Each StoreLock opens the file
// anew, and flock treats separate opens as rivals even within one process, so a thread that
// creates a second StoreLock while it holds one waits for itself for ever. Take it once per call,
// after SpoolMutex.
StoreLock::StoreLock() {
  fd_ = open(SpoolPath("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0 && errno == ENOENT) {
    // The spool folder went away since it was made: made again.
    {
      std::lock_guard<std::mutex> guard(MadeDirsLock());
      MadeDirs().clear();
    }
    fd_ = open(SpoolPath("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  }
  if (fd_ < 0) return;
  // A signal may interrupt the wait, which is then resumed. Another failure leaves fd_ at -1, the
  // same state as a failed open, so callers have one condition to test.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) close(fd_);  // releases the flock
}

// For the calls that report through the last error. The printer-data calls return their error code
// directly and therefore test ok() themselves.
bool StoreLock::HeldOrDenied() const {
  if (!ok()) SetLastError(ERROR_ACCESS_DENIED);
  return ok();
}

// Guards the PrinterHandle objects and is the outermost lock: StoreLock, PortsMutex and the cache
// and folder mutexes are taken after it. It is not recursive, so an exported call that holds it
// must not call another one that takes it.
std::mutex& SpoolMutex() {
  static std::mutex* m = new std::mutex;  // never destroyed: handles outlive statics
  return *m;
}

// The pointer is good only while SpoolMutex is held, because ClosePrinter deletes the object under
// that mutex.
PrinterHandle* LookupPrinter(HANDLE printer) {
  return static_cast<PrinterHandle*>(OrqHandleGet(printer, HandleKind::kPrinter));
}

// The length test comes first since lstrcmpiW stops at the first NUL; without it a string with a
// NUL inside would equal its own shorter head.
bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// Copies a caller's string while reading at most max_units + 1 units, so a missing terminator
// cannot make it run on. With a limit of 3, "abc" is taken and "abcd" refused. NULL gives an empty
// string and true, so callers that must tell NULL from empty look at the pointer themselves. On
// false `out` is empty.
bool CopyCallerString(LPCWSTR s, uint32_t max_units, std::u16string* out) {
  out->clear();
  if (!s) return true;
  for (uint32_t n = 0; n <= max_units; ++n) {
    if (s[n] == 0) {
      out->assign(s, n);
      return true;
    }
  }
  return false;
}

}  // namespace spool_internal

using namespace spool_internal;

namespace {

constexpr char16_t kEnvironment[] = u"Windows NT x86";
constexpr DWORD kPrinterAttributeLocal = 0x00000040;
constexpr DWORD kPrinterEnumIcon8 = 0x00800000;
constexpr DWORD kPrinterStatusPaused = 0x00000001;
constexpr DWORD kPrinterControlPause = 1;
constexpr DWORD kPrinterControlResume = 2;
constexpr DWORD kPrinterControlPurge = 3;
constexpr DWORD kDeleteAccess = 0x00010000;
constexpr DWORD kRegMaxType = 11;  // REG_QWORD
constexpr uint32_t kMaxValueNameUnits = 16383;

// Record tags; stored, never change.
constexpr uint32_t kPrinterMagic = 0x5051524F;  // "ORQP"
constexpr uint32_t kDriverMagic = 0x4451524F;   // "ORQD"
// The decoders accept exactly this number. Raising it makes the records already stored read as
// ERROR_INVALID_DATA unless the decoders learn to read the older layout too.
constexpr uint32_t kRecordVersion = 1;

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct PrinterRecord {
  // Tells this printer from a later one of the same name. An open handle keeps the serial it was
  // opened with, and LoadOpenPrinter compares the two.
  uint64_t serial = 0;
  std::u16string name, share, port, driver, comment, location, sep_file, print_processor, datatype, parameters;
  DWORD attributes = 0, priority = 0, default_priority = 0, start_time = 0, until_time = 0, status = 0;
  std::vector<uint8_t> devmode;  // dmSize + dmDriverExtra bytes, or none
  std::vector<Value> values;
};

struct DriverRecord {
  std::u16string name, environment, driver_path, data_file, config_file, help_file;
  std::u16string dependent_files;  // MULTI_SZ units without the final terminator
  std::u16string monitor, default_datatype;
};

// Whether `bytes` is a whole devmode: its own sizes add up to its length.
bool ValidDevmode(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kMinDevmodeSize) return false;
  // The two sizes are little-endian words at offsets 68 and 70 of a DEVMODEW, read bytewise
  // because the vector is plain bytes. Bytes DC 00 64 00 mean 220 + 100, so the blob must be
  // exactly 320 bytes long.
  WORD dm_size = static_cast<WORD>(bytes[68] | bytes[69] << 8);
  WORD extra = static_cast<WORD>(bytes[70] | bytes[71] << 8);
  return dm_size >= kMinDevmodeSize && size_t{dm_size} + extra == bytes.size();
}

// The devmode a caller passes: dmSize + dmDriverExtra bytes when its sizes
// are sound; false otherwise.  NULL gives no bytes.
bool CopyCallerDevmode(const DEVMODEW* dm, std::vector<uint8_t>* out) {
  out->clear();
  if (!dm) return true;
  WORD dm_size = dm->dmSize;
  WORD extra = dm->dmDriverExtra;
  // dmSize must at least cover the fixed head of the structure before it is used as a length. The
  // sum below is computed as int, so two large WORDs do not wrap.
  if (dm_size < kMinDevmodeSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(dm);
  out->assign(p, p + dm_size + extra);
  return true;
}

// The order of the writes is the stored format. DecodePrinter reads the fields in the same order,
// so a field that is added, removed or moved must change in both, together with kRecordVersion.
std::vector<uint8_t> EncodePrinter(const PrinterRecord& r) {
  RecordWriter w;
  w.U32(kPrinterMagic);
  w.U32(kRecordVersion);
  w.U64(r.serial);
  for (const std::u16string* s : {&r.name, &r.share, &r.port, &r.driver, &r.comment, &r.location, &r.sep_file,
                                  &r.print_processor, &r.datatype, &r.parameters}) {
    w.Str(*s);
  }
  for (DWORD v : {r.attributes, r.priority, r.default_priority, r.start_time, r.until_time, r.status}) w.U32(v);
  w.Blob(r.devmode);
  w.U32(static_cast<uint32_t>(r.values.size()));
  for (const Value& v : r.values) {
    w.Str(v.name);
    w.U32(v.type);
    w.Blob(v.data);
  }
  return w.bytes();
}

// Reads what EncodePrinter wrote and refuses whatever deviates: wrong magic or version, an
// oversized field, an unknown value type, trailing bytes, an empty name or an inconsistent
// devmode. On false `r` may be partly filled and must not be used.
bool DecodePrinter(const std::vector<uint8_t>& bytes, PrinterRecord* r) {
  RecordReader in(bytes.data(), bytes.size());
  uint32_t magic = 0, version = 0, count = 0;
  in.U32(&magic);
  in.U32(&version);
  if (!in.ok() || magic != kPrinterMagic || version != kRecordVersion) return false;
  in.U64(&r->serial);
  in.Str(&r->name, kMaxNameUnits);
  for (std::u16string* s : {&r->share, &r->port, &r->driver, &r->comment, &r->location, &r->sep_file,
                            &r->print_processor, &r->datatype, &r->parameters}) {
    in.Str(s);
  }
  for (DWORD* v : {&r->attributes, &r->priority, &r->default_priority, &r->start_time, &r->until_time, &r->status}) {
    in.U32(v);
  }
  // Both devmode sizes are WORDs, so the longest possible devmode is 65535 + 65535 = 131070 bytes,
  // just inside this limit of 131072.
  in.Blob(&r->devmode, 2 * 0x10000);
  // The count is checked before the resize, so a damaged record cannot ask for a huge allocation.
  if (!in.U32(&count) || count > kMaxValues) return false;
  r->values.resize(count);
  for (Value& v : r->values) {
    in.Str(&v.name, kMaxValueNameUnits);
    in.U32(&v.type);
    in.Blob(&v.data, kMaxValueBytes);
    // Tested inside the loop so that decoding stops at the first bad value instead of running
    // through the rest of the count.
    if (!in.ok() || v.type > kRegMaxType) return false;
  }
  if (!in.AtEnd() || r->name.empty()) return false;
  return r->devmode.empty() || ValidDevmode(r->devmode);
}

// The field order is the stored format and must match DecodeDriver. Both record kinds share
// kRecordVersion, so a new number for one affects the other as well.
std::vector<uint8_t> EncodeDriver(const DriverRecord& d) {
  RecordWriter w;
  w.U32(kDriverMagic);
  w.U32(kRecordVersion);
  for (const std::u16string* s : {&d.name, &d.environment, &d.driver_path, &d.data_file, &d.config_file, &d.help_file,
                                  &d.dependent_files, &d.monitor, &d.default_datatype}) {
    w.Str(*s);
  }
  return w.bytes();
}

bool DecodeDriver(const std::vector<uint8_t>& bytes, DriverRecord* d) {
  RecordReader in(bytes.data(), bytes.size());
  uint32_t magic = 0, version = 0;
  in.U32(&magic);
  in.U32(&version);
  if (!in.ok() || magic != kDriverMagic || version != kRecordVersion) return false;
  in.Str(&d->name, kMaxNameUnits);
  for (std::u16string* s : {&d->environment, &d->driver_path, &d->data_file, &d->config_file, &d->help_file,
                            &d->dependent_files, &d->monitor, &d->default_datatype}) {
    in.Str(s);
  }
  return in.AtEnd() && !d->name.empty();
}

std::string PrinterPath(const std::u16string& name) {
  return SpoolPath("printers/" + FileKey(name));
}
std::string DriverPath(const std::u16string& name) {
  return SpoolPath("drivers/" + FileKey(name));
}

namespace {

// The printer records last read, by path, with the identity of the file
// they came from: a file put in place later (a new inode, size or time)
// is read again.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  // ctime changes on chmod and chown too, so a change of permissions alone also makes the record
  // be read again instead of being answered from memory.
  struct timespec mtime {}, ctime {};
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileIdentity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Whether a file is old enough for its identity to tell it from any later
// one.  File times advance by the kernel's coarse clock (a tick of a few
// milliseconds), and a replaced file's inode number can be given to the
// next file written: two records written within one tick could share
// device, inode, size and times.  A file last changed a tenth of a second
// ago or more cannot be confused with one written after it was read, so
// only such files are kept.
bool Settled(const struct stat& st) {
  struct timespec now {};
  // Without a clock the file counts as too new, which costs one more read later and cannot give a
  // stale answer.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const auto ns = [](const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  // Takes the later of the two times. A file changed at 10.00 s and looked at at 10.05 s is
  // 50,000,000 ns old and is not kept; from 10.10 s on it is. A time in the future gives a
  // negative age, so such a file is not kept either.
  return ns(now) - std::max(ns(st.st_mtim), ns(st.st_ctim)) >= 100000000;
}

struct CachedPrinter {
  FileIdentity file;
  PrinterRecord record;
};

// Applies to the printer cache and the driver cache separately. A full cache is emptied as a
// whole; the records are then simply read again.
constexpr size_t kMaxCachedPrinters = 64;

// Guards DriverCache as well as PrinterCache.
std::mutex& PrinterCacheLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::unordered_map<std::string, CachedPrinter>& PrinterCache() {
  static auto* cache = new std::unordered_map<std::string, CachedPrinter>;
  return *cache;
}

void ForgetPrinter(const std::string& path) {
  std::lock_guard<std::mutex> guard(PrinterCacheLock());
  PrinterCache().erase(path);
}

}  // namespace

// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for no such printer, ERROR_ACCESS_DENIED
// for a record the user may not read, ERROR_INVALID_DATA for a record that
// does not read back.
DWORD LoadPrinter(const std::u16string& name, PrinterRecord* r) {
  // Looks at the file first: if its identity equals that of the cached copy, the copy is the
  // answer; otherwise the file is read, decoded and perhaps cached. The stat on each call is what
  // makes another process's write visible at once.
  const std::string path = PrinterPath(name);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    ForgetPrinter(path);
    // Other stat failures go on to the read below, whose own open supplies the error to report.
    if (errno == ENOENT) return ERROR_FILE_NOT_FOUND;
  } else {
    std::lock_guard<std::mutex> guard(PrinterCacheLock());
    auto it = PrinterCache().find(path);
    if (it != PrinterCache().end() && it->second.file == IdentityOf(st)) {
      *r = it->second.record;
      // The name is compared on a cache hit as well, since the cache is keyed by path and two long
      // names could share one.
      return EqualNoCase(r->name, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
  }
  std::vector<uint8_t> bytes;
  // `st` is overwritten with the identity of the file opened here, which may be newer than the one
  // stat saw above. The cache entry must carry this identity, or a later look-up could match old
  // bytes to a new file.
  int err = ReadFileBounded(path, kMaxRecordBytes, &bytes, &st);
  if (err == ENOENT) return ERROR_FILE_NOT_FOUND;
  if (err == EACCES || err == EPERM) return ERROR_ACCESS_DENIED;
  if (err != 0) return ERROR_INVALID_DATA;
  *r = PrinterRecord();
  if (!DecodePrinter(bytes, r)) return ERROR_INVALID_DATA;
  {
    std::lock_guard<std::mutex> guard(PrinterCacheLock());
    auto& cache = PrinterCache();
    if (cache.size() >= kMaxCachedPrinters) cache.clear();
    // A record written a moment ago is returned but not cached, so the next call reads the file
    // again until it has settled.
    if (Settled(st)) cache[path] = CachedPrinter{IdentityOf(st), *r};
  }
  // Two names may share a file key only through the hash of a long name.
  if (!EqualNoCase(r->name, name)) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

namespace {

// Driver records, kept as printer records are.
struct CachedDriver {
  FileIdentity file;
  DriverRecord record;
};

std::unordered_map<std::string, CachedDriver>& DriverCache() {
  static auto* cache = new std::unordered_map<std::string, CachedDriver>;
  return *cache;
}

}  // namespace

// Works as LoadPrinter does: stat, compare with the cached identity, else read, decode and perhaps
// cache. An entry left behind by a deleted file does no harm, because a hit needs a successful
// stat with the same identity. Here ERROR_FILE_NOT_FOUND also covers a file that holds another
// driver's name.
DWORD LoadDriver(const std::u16string& name, DriverRecord* d) {
  const std::string path = DriverPath(name);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    std::lock_guard<std::mutex> guard(PrinterCacheLock());
    auto it = DriverCache().find(path);
    if (it != DriverCache().end() && it->second.file == IdentityOf(st)) {
      *d = it->second.record;
      return EqualNoCase(d->name, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
  }
  std::vector<uint8_t> bytes;
  int err = ReadFileBounded(path, kMaxRecordBytes, &bytes, &st);
  if (err == ENOENT) return ERROR_FILE_NOT_FOUND;
  if (err != 0) return ERROR_INVALID_DATA;
  *d = DriverRecord();
  if (!DecodeDriver(bytes, d)) return ERROR_INVALID_DATA;
  {
    std::lock_guard<std::mutex> guard(PrinterCacheLock());
    auto& cache = DriverCache();
    if (cache.size() >= kMaxCachedPrinters) cache.clear();
    if (Settled(st)) cache[path] = CachedDriver{IdentityOf(st), *d};
  }
  if (!EqualNoCase(d->name, name)) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

// Call with the StoreLock held since the record was loaded. The size limit is the one LoadPrinter
// reads with, so a record that could not be read back is refused before the old one is replaced.
DWORD SavePrinter(const PrinterRecord& r) {
  std::vector<uint8_t> bytes = EncodePrinter(r);
  if (bytes.size() > kMaxRecordBytes) return ERROR_NOT_ENOUGH_MEMORY;
  const std::string path = PrinterPath(r.name);
  ForgetPrinter(path);
  return WriteRecord(path, bytes);
}

// The record of the printer an open handle names; ERROR_PRINTER_DELETED
// when it is gone or was replaced by another of the same name.
DWORD LoadOpenPrinter(const PrinterHandle& p, PrinterRecord* r) {
  // If a printer is deleted and added again under its old name, the new record has a fresh serial
  // from NewSerial, so handles opened before that report the printer as deleted instead of acting
  // on its successor.
  DWORD err = LoadPrinter(p.name, r);
  if (err == ERROR_FILE_NOT_FOUND || (err == ERROR_SUCCESS && r->serial != p.serial)) return kErrorPrinterDeleted;
  return err;
}

// The printer handle for a call about one printer (not the server handle),
// with SpoolMutex held; nullptr with ERROR_INVALID_HANDLE.
PrinterHandle* PrinterOnly(HANDLE printer) {
  // A failed look-up passes through as nullptr, with the look-up's own error left in place.
  PrinterHandle* p = LookupPrinter(printer);
  if (p && p->server) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return p;
}

// A printer handle with a document started on it, else nullptr with the
// error set.
PrinterHandle* PrinterInDocument(HANDLE printer) {
  PrinterHandle* p = PrinterOnly(printer);
  if (p && !p->in_doc) {
    SetLastError(kErrorSplNoStartDoc);
    return nullptr;
  }
  return p;
}

// Tests the access stored when the handle was made: what OpenPrinterW was asked for,
// PRINTER_ACCESS_USE if nothing was asked, or PRINTER_ALL_ACCESS from AddPrinterW.
bool CanAdminister(const PrinterHandle& p) {
  return (p.access & PRINTER_ACCESS_ADMINISTER) != 0;
}

bool EnvironmentOk(LPCWSTR environment) {
  return !environment || !*environment || lstrcmpiW(environment, kEnvironment) == 0;
}

bool LocalServer(LPCWSTR server) {
  return !server || !*server;
}

// Joins two 32-bit draws into one 64-bit number. Zero is replaced by 1 because 0 is the value of a
// PrinterRecord whose serial was never set.
uint64_t NewSerial() {
  std::random_device rd;
  uint64_t s = static_cast<uint64_t>(rd()) << 32 | rd();
  return s ? s : 1;
}

bool ValidPrinterName(const std::u16string& name) {
  if (name.empty() || name.size() > kMaxNameUnits) return false;
  // A comma in the name would blur where the name ends in the "name,driver,location" text that
  // Description builds.
  return name.find_first_of(u"\\,!") == std::u16string::npos;
}

// Returns a pointer into r.values, which an insertion or erasure there can invalidate;
// SetPrinterDataW takes it afresh after its push_back.
Value* FindValue(PrinterRecord& r, const std::u16string& name) {
  for (Value& v : r.values) {
    if (EqualNoCase(v.name, name)) return &v;
  }
  return nullptr;
}

// ---- Answers in the caller's buffer ----

std::u16string Description(const PrinterRecord& r) {
  return r.name + u"," + r.driver + u"," + r.location;
}

// `at` is a slot the caller has already reserved. The strings are added first and the finished
// structure is then put into the slot, so the fixed records of a list stay side by side whatever
// text follows them. The levels here must match those of PrinterInfoSize.
void EmitPrinter(Arena& a, size_t at, DWORD level, const PrinterRecord& r) {
  switch (level) {
    case 1: {
      PRINTER_INFO_1W info{};
      info.Flags = kPrinterEnumIcon8;
      info.pDescription = a.Str(Description(r));
      info.pName = a.Str(r.name);
      info.pComment = a.Str(r.comment);
      a.Put(at, info);
      break;
    }
    case 2: {
      PRINTER_INFO_2W info{};
      info.pServerName = nullptr;  // the local machine
      info.pPrinterName = a.Str(r.name);
      info.pShareName = a.Str(r.share);
      info.pPortName = a.Str(r.port);
      info.pDriverName = a.Str(r.driver);
      info.pComment = a.Str(r.comment);
      info.pLocation = a.Str(r.location);
      info.pDevMode = static_cast<DEVMODEW*>(a.Blob(r.devmode, 8));
      info.pSepFile = a.Str(r.sep_file);
      info.pPrintProcessor = a.Str(r.print_processor);
      info.pDatatype = a.Str(r.datatype);
      info.pParameters = a.Str(r.parameters);
      info.pSecurityDescriptor = nullptr;
      info.Attributes = r.attributes;
      info.Priority = r.priority;
      info.DefaultPriority = r.default_priority;
      info.StartTime = r.start_time;
      info.UntilTime = r.until_time;
      info.Status = r.status;
      a.Put(at, info);
      break;
    }
    case 4: {
      PRINTER_INFO_4W info{};
      info.pPrinterName = a.Str(r.name);
      info.pServerName = nullptr;
      info.Attributes = r.attributes;
      a.Put(at, info);
      break;
    }
    case 5: {
      PRINTER_INFO_5W info{};
      info.pPrinterName = a.Str(r.name);
      info.pPortName = a.Str(r.port);
      info.Attributes = r.attributes;
      // The two timeouts, in milliseconds, are constants and not part of the record; SetPrinterW
      // at level 5 accordingly takes just the port.
      info.DeviceNotSelectedTimeout = 15000;
      info.TransmissionRetryTimeout = 45000;
      a.Put(at, info);
      break;
    }
    default:
      break;
  }
}

// Zero marks an unsupported level, and the callers test for it before they build an answer. A
// level added here also needs its case in EmitPrinter.
size_t PrinterInfoSize(DWORD level) {
  switch (level) {
    case 1:
      return sizeof(PRINTER_INFO_1W);
    case 2:
      return sizeof(PRINTER_INFO_2W);
    case 4:
      return sizeof(PRINTER_INFO_4W);
    case 5:
      return sizeof(PRINTER_INFO_5W);
    default:
      return 0;
  }
}

// Reserves the structure before any string, so it lies at the start of the answer. Whatever is not
// level 1 or 2 is answered as level 3; GetPrinterDriverW admits only 1 to 3.
void EmitDriver(Arena& a, DWORD level, const DriverRecord& d) {
  if (level == 1) {
    size_t at = a.Reserve(sizeof(DRIVER_INFO_1W), 8);
    DRIVER_INFO_1W info{};
    info.pName = a.Str(d.name);
    a.Put(at, info);
    return;
  }
  if (level == 2) {
    size_t at = a.Reserve(sizeof(DRIVER_INFO_2W), 8);
    DRIVER_INFO_2W info{};
    info.cVersion = 3;
    info.pName = a.Str(d.name);
    info.pEnvironment = a.Str(kEnvironment);
    info.pDriverPath = a.Str(d.driver_path);
    info.pDataFile = a.Str(d.data_file);
    info.pConfigFile = a.Str(d.config_file);
    a.Put(at, info);
    return;
  }
  size_t at = a.Reserve(sizeof(DRIVER_INFO_3W), 8);
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = a.Str(d.name);
  info.pEnvironment = a.Str(kEnvironment);
  info.pDriverPath = a.Str(d.driver_path);
  info.pDataFile = a.Str(d.data_file);
  info.pConfigFile = a.Str(d.config_file);
  info.pHelpFile = a.Str(d.help_file);
  // The list's final terminator follows the one Str adds to its last entry.
  info.pDependentFiles = d.dependent_files.empty() ? nullptr : a.Str(d.dependent_files + u'\0');
  info.pMonitorName = a.Str(d.monitor);
  info.pDefaultDataType = a.Str(d.default_datatype);
  a.Put(at, info);
}

// ---- Jobs ----

struct WriteFaults {
  std::mutex lock;
  // WritePrinter lets `skip` writes pass and then cuts the next `count` writes to `partial` bytes.
  // With skip 2, count 1 and partial 0 the third write fails and the fourth works again.
  uint32_t skip = 0;
  uint32_t count = 0;
  uint32_t partial = 0;
};

WriteFaults& write_faults() {
  static WriteFaults* f = new WriteFaults;
  return *f;
}

std::mutex& port_override_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::optional<std::string>& port_override() {
  static auto* p = new std::optional<std::string>;
  return *p;
}

// Counts within this process only, so jobs of different processes can carry the same number.
std::atomic<DWORD> g_next_job{1};

// Bytes written of `size`; errno tells why when short.
size_t WriteAll(int fd, const BYTE* data, size_t size) {
  // Carries on after short writes and interrupted calls until everything is out or a real error
  // comes.
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied here; callers read errno whenever
      // the count is short.
      if (n == 0) errno = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

// The port's writes leave in blocks of this size.
constexpr size_t kPortBuffer = 64 * 1024;

// Guards the documents' held-back bytes (taken after SpoolMutex, when
// both are), and the documents that hold some.
std::mutex& PortsMutex() {
  static auto* m = new std::mutex;
  return *m;
}

// Holds plain pointers, so a handle must leave the set before it is deleted. ClosePrinter ensures
// this by calling EndJob, whose flush erases the entry.
std::set<PrinterHandle*>& HeldPorts() {
  static auto* s = new std::set<PrinterHandle*>;
  return *s;
}

// Writes the handle's pending bytes to its port; false with errno when
// they do not all get there (they are dropped either way).  Call with
// PortsMutex held.
bool FlushPending(PrinterHandle& p) {
  // Erased before anything can return, so FlushPortWrites, which loops until the set is empty,
  // makes progress even when a port fails.
  HeldPorts().erase(&p);
  if (p.pending.empty()) return true;
  size_t done = p.fd >= 0 ? WriteAll(p.fd, p.pending.data(), p.pending.size()) : 0;
  const bool ok = done == p.pending.size();
  if (!ok && p.fd < 0) errno = EBADF;
  p.pending.clear();
  // Two copies with different lives: pending_errno belongs to the document, makes EndDocPrinter
  // fail and is cleared by EndJob; port_errno survives the document for OrqPortWriteError and is
  // cleared when the next one starts.
  if (!ok) p.pending_errno = p.port_errno = errno;
  return ok;
}

DWORD WriteError(int error) {
  return error == ENOSPC || error == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

// Ends whatever document the handle has. The flush must come before the close, and its result is
// not returned, so EndDocPrinter flushes by itself first to report it. Takes PortsMutex, so the
// caller must not hold it.
void EndJob(PrinterHandle& p) {
  std::lock_guard<std::mutex> ports(PortsMutex());
  FlushPending(p);
  p.pending.clear();
  p.pending.shrink_to_fit();
  p.pending_errno = 0;
  // Standard output is borrowed, not owned, and stays open for the next job.
  if (p.owns_fd && p.fd >= 0) close(p.fd);
  p.fd = -1;
  p.owns_fd = false;
  p.in_doc = false;
  p.in_page = false;
  p.job_id = 0;
}

// Gives a descriptor and whether the job must close it; both outputs are left untouched on
// failure. Files are opened for appending, so a job follows what the port file already holds.
DWORD OpenPort(const std::string& native, int* fd, bool* owns) {
  if (native == "-") {
    *fd = STDOUT_FILENO;
    *owns = false;
    return ERROR_SUCCESS;
  }
  // A job kept in the store is private to its user; a port elsewhere gets
  // what the user's umask gives.
  int f = open(native.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, OrqIsInStore(native) ? kStoreFileMode : 0666);
  // A port that is a local socket is reached by connecting to it.
  struct stat st {};
  // Opening a socket file fails with ENXIO, which is the cue to connect to it. The length test
  // leaves room in sun_path for the terminating NUL that the memcpy below also copies.
  if (f < 0 && errno == ENXIO && stat(native.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
      native.size() < sizeof(sockaddr_un::sun_path)) {
    f = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.c_str(), native.size() + 1);
    if (f >= 0 && connect(f, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      // close may overwrite errno, so the reason for the failed connect is saved for the switch
      // below.
      const int why = errno;
      close(f);
      f = -1;
      errno = why;
    }
  }
  if (f < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
      case EACCES:
      case EPERM:
      case EROFS:
      case EISDIR:
        return ERROR_ACCESS_DENIED;
      default:
        return ERROR_WRITE_FAULT;
    }
  }
  *fd = f;
  *owns = true;
  return ERROR_SUCCESS;
}

// "-" is kept from the path mapping so that OpenPort still recognises it as standard output.
std::string MapPort(const std::u16string& port) {
  if (port == u"-") return "-";
  return OrqMapPath(port.c_str());
}

// The handle owns the new object until ClosePrinter. If no handle can be made the object is freed
// and 0 returned.
HANDLE NewHandle(const PrinterRecord& r, DWORD access) {
  auto* p = new PrinterHandle;
  p->name = r.name;
  p->serial = r.serial;
  p->access = access;
  HANDLE h = OrqHandleCreate(HandleKind::kPrinter, p);
  if (!h) delete p;
  return h;
}

}  // namespace

extern "C" {

BOOL OpenPrinterW(LPCWSTR name, LPHANDLE printer, PRINTER_DEFAULTSW* defaults) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *printer = 0;
  DWORD access = defaults && defaults->DesiredAccess ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
  std::lock_guard<std::mutex> guard(SpoolMutex());
  // No name means the server itself: the handle refers to no record, and PrinterOnly refuses it in
  // the calls that concern one printer.
  if (!name || !*name) {
    auto* p = new PrinterHandle;
    p->server = true;
    p->access = access;
    HANDLE h = OrqHandleCreate(HandleKind::kPrinter, p);
    if (!h) {
      delete p;
      return FALSE;
    }
    *printer = h;
    return TRUE;
  }
  std::u16string wanted;
  PrinterRecord r;
  if (!CopyCallerString(name, kMaxNameUnits, &wanted)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  // A record that exists but cannot be read or decoded says so: the printer
  // is there, damaged, not missing.
  if (DWORD err = LoadPrinter(wanted, &r)) {
    SetLastError(err == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_PRINTER_NAME : err);
    return FALSE;
  }
  HANDLE h = NewHandle(r, access);
  if (!h) return FALSE;
  *printer = h;
  return TRUE;
}

// Releasing the handle first means that no later look-up finds the object. A document still open
// is flushed and closed, but its errors are not reported; EndDocPrinter is the call that tells
// them.
BOOL ClosePrinter(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  auto* p = static_cast<PrinterHandle*>(OrqHandleRelease(printer, HandleKind::kPrinter));
  if (!p) return FALSE;
  EndJob(*p);
  delete p;
  return TRUE;
}

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return FALSE;
  size_t record_size = PrinterInfoSize(level);
  if (record_size == 0) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  PrinterRecord r;
  if (DWORD err = LoadOpenPrinter(*p, &r)) {
    SetLastError(err);
    return FALSE;
  }
  return PackAnswer(buffer, size, needed, [&](Arena& a) {
    size_t at = a.Reserve(record_size, 8);
    EmitPrinter(a, at, level, r);
  });
}

// Validates and copies everything from the caller first, then takes the store lock, reloads the
// record, changes it and saves it. Nothing is written unless each step before succeeded, so a
// refused call leaves the printer as it was.
BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return FALSE;
  if (!CanAdminister(*p)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Level 0 carries a command and ignores `info`; levels 2 and 5 carry settings and need command
  // 0.
  if (level == 0) {
    if (command != kPrinterControlPause && command != kPrinterControlResume && command != kPrinterControlPurge) {
      SetLastError(ERROR_INVALID_PRINTER_COMMAND);
      return FALSE;
    }
  } else if (level != 2 && level != 5) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  } else if (command != 0) {
    SetLastError(ERROR_INVALID_PRINTER_COMMAND);
    return FALSE;
  } else if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  // Take the caller's values before touching the store.
  std::u16string port, comment, location, driver;
  std::vector<uint8_t> devmode;
  bool has_port = false, has_comment = false, has_location = false;
  if (level == 2) {
    const auto* i2 = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    // These flags keep NULL, which leaves a field alone, apart from an empty string, which clears
    // it. The driver needs no flag, since an empty driver name also means no change.
    has_port = i2->pPortName != nullptr;
    has_comment = i2->pComment != nullptr;
    has_location = i2->pLocation != nullptr;
    if (!CopyCallerString(i2->pDriverName, kMaxNameUnits, &driver) ||
        !CopyCallerString(i2->pPortName, kMaxStringUnits, &port) ||
        !CopyCallerString(i2->pComment, kMaxStringUnits, &comment) ||
        !CopyCallerString(i2->pLocation, kMaxStringUnits, &location) || !CopyCallerDevmode(i2->pDevMode, &devmode)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  } else if (level == 5) {
    const auto* i5 = reinterpret_cast<const PRINTER_INFO_5W*>(info);
    has_port = i5->pPortName != nullptr;
    if (!CopyCallerString(i5->pPortName, kMaxStringUnits, &port)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }

  StoreLock lock;
  if (!lock.HeldOrDenied()) return FALSE;
  PrinterRecord r;
  if (DWORD err = LoadOpenPrinter(*p, &r)) {
    SetLastError(err);
    return FALSE;
  }
  if (level == 0) {
    if (command == kPrinterControlPause) r.status |= kPrinterStatusPaused;
    if (command == kPrinterControlResume) r.status &= ~kPrinterStatusPaused;
    // Returns after the load, so a purge on a deleted printer still fails, and before the save,
    // since nothing in the record changes.
    if (command == kPrinterControlPurge) return TRUE;  // no queued jobs to purge
  }
  // Another driver takes the printer over in this one write: the devmode
  // and printer data of the old driver are its private formats, so they go
  // with it (the new driver builds its own defaults when first asked).
  if (!driver.empty() && !EqualNoCase(driver, r.driver)) {
    DriverRecord d;
    if (DWORD err = LoadDriver(driver, &d)) {
      SetLastError(err == ERROR_FILE_NOT_FOUND ? ERROR_UNKNOWN_PRINTER_DRIVER : err);
      return FALSE;
    }
    // Stores the name as the driver record spells it, not as the caller typed it.
    r.driver = d.name;
    r.devmode.clear();
    r.values.clear();
  }
  // A NULL field leaves the stored one as it is.
  if (has_port) r.port = port;
  if (has_comment) r.comment = comment;
  if (has_location) r.location = location;
  // Comes after the driver change has cleared the old devmode, so a caller that passes a new
  // driver and its devmode in one call keeps that devmode.
  if (!devmode.empty()) r.devmode = devmode;
  if (DWORD err = SavePrinter(r)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

// Goes from the handle to the printer record, and from the driver name in it to the driver record.
// A printer whose driver record is missing gives ERROR_UNKNOWN_PRINTER_DRIVER.
BOOL GetPrinterDriverW(HANDLE printer, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return FALSE;
  if (!EnvironmentOk(environment)) {
    SetLastError(kErrorInvalidEnvironment);
    return FALSE;
  }
  if (level < 1 || level > 3) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  PrinterRecord r;
  if (DWORD err = LoadOpenPrinter(*p, &r)) {
    SetLastError(err);
    return FALSE;
  }
  DriverRecord d;
  if (DWORD err = LoadDriver(r.driver, &d)) {
    SetLastError(err == ERROR_FILE_NOT_FOUND ? ERROR_UNKNOWN_PRINTER_DRIVER : err);
    return FALSE;
  }
  return PackAnswer(buffer, size, needed, [&](Arena& a) { EmitDriver(a, level, d); });
}

BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                LPDWORD needed) {
  if (!LocalServer(server)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!EnvironmentOk(environment)) {
    SetLastError(kErrorInvalidEnvironment);
    return FALSE;
  }
  if (level != 1) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  std::u16string dir = OrqDriverDirectory();
  // The answer is the bare string, with no structure before it.
  return PackAnswer(buffer, size, needed, [&](Arena& a) { a.Str(dir); });
}

DWORD GetPrinterDataW(HANDLE printer, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size, LPDWORD needed) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return ERROR_INVALID_HANDLE;
  std::u16string name;
  if (!CopyCallerString(value, kMaxValueNameUnits, &name)) return ERROR_INVALID_PARAMETER;
  PrinterRecord r;
  if (DWORD err = LoadOpenPrinter(*p, &r)) return err;
  Value* v = FindValue(r, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  // Type and length are handed out before the size test, so a caller that gets ERROR_MORE_DATA
  // knows what to bring. For a stored value of 10 bytes, a NULL buffer or a size of 4 gives
  // ERROR_MORE_DATA with 10 in `needed`, and a size of 10 succeeds. An empty value succeeds even
  // without a buffer.
  auto stored = static_cast<DWORD>(v->data.size());
  if (type) *type = v->type;
  if (needed) *needed = stored;
  // No buffer is a size probe whatever `size` says.
  if (!data ? stored > 0 : size < stored) return ERROR_MORE_DATA;
  if (stored > 0) std::memcpy(data, v->data.data(), stored);
  return ERROR_SUCCESS;
}

DWORD SetPrinterDataW(HANDLE printer, LPCWSTR value, DWORD type, const BYTE* data, DWORD size) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!CanAdminister(*p)) return ERROR_ACCESS_DENIED;
  std::u16string name;
  // The limits on name, type, size and count repeat those of DecodePrinter. Accepting more here
  // would store a record that no longer reads back, and the whole printer would be lost with it.
  if (!CopyCallerString(value, kMaxValueNameUnits, &name) || type > kRegMaxType || (!data && size > 0)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (size > kMaxValueBytes) return ERROR_NOT_ENOUGH_MEMORY;
  StoreLock lock;
  if (!lock.ok()) return ERROR_ACCESS_DENIED;
  PrinterRecord r;
  if (DWORD err = LoadOpenPrinter(*p, &r)) return err;
  Value* v = FindValue(r, name);
  if (!v) {
    if (r.values.size() >= kMaxValues) return ERROR_NOT_ENOUGH_MEMORY;
    r.values.push_back(Value{name, type, {}});
    // Taken again after push_back, which may have moved the vector's elements. An existing value
    // is overwritten in place and keeps the spelling of its name.
    v = &r.values.back();
  }
  v->type = type;
  v->data.assign(data, data + size);
  return SavePrinter(r);
}

DWORD DeletePrinterDataW(HANDLE printer, LPCWSTR value) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return ERROR_INVALID_HANDLE;
  if (!CanAdminister(*p)) return ERROR_ACCESS_DENIED;
  std::u16string name;
  if (!CopyCallerString(value, kMaxValueNameUnits, &name)) return ERROR_INVALID_PARAMETER;
  StoreLock lock;
  if (!lock.ok()) return ERROR_ACCESS_DENIED;
  PrinterRecord r;
  if (DWORD err = LoadOpenPrinter(*p, &r)) return err;
  auto it = std::find_if(r.values.begin(), r.values.end(), [&](const Value& v) { return EqualNoCase(v.name, name); });
  if (it == r.values.end()) return ERROR_FILE_NOT_FOUND;
  r.values.erase(it);
  return SavePrinter(r);
}

// Checks and copies the caller's structure without a lock, then writes the record under both
// locks. A damaged record of the same key does not stop the call and is replaced.
BOOL AddPrinterDriverW(LPCWSTR server, DWORD level, LPBYTE info) {
  if (!LocalServer(server)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (level != 2 && level != 3) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Levels 2 and 3 share their first six fields.
  const auto* i3 = reinterpret_cast<const DRIVER_INFO_3W*>(info);
  if (!EnvironmentOk(i3->pEnvironment)) {
    SetLastError(kErrorInvalidEnvironment);
    return FALSE;
  }
  DriverRecord d;
  d.environment = kEnvironment;
  bool ok = CopyCallerString(i3->pName, kMaxNameUnits, &d.name) && !d.name.empty() &&
            CopyCallerString(i3->pDriverPath, kMaxStringUnits, &d.driver_path) &&
            CopyCallerString(i3->pDataFile, kMaxStringUnits, &d.data_file) &&
            CopyCallerString(i3->pConfigFile, kMaxStringUnits, &d.config_file);
  // The level 2 structure ends before these fields, so they may be read only at level 3; otherwise
  // they stay empty.
  if (ok && level == 3) {
    ok = CopyCallerString(i3->pHelpFile, kMaxStringUnits, &d.help_file) &&
         CopyCallerString(i3->pMonitorName, kMaxStringUnits, &d.monitor) &&
         CopyCallerString(i3->pDefaultDataType, kMaxStringUnits, &d.default_datatype);
    // The dependent files: strings each terminated, the list ended by an
    // empty one.
    if (ok && i3->pDependentFiles) {
      const WCHAR* list = i3->pDependentFiles;
      size_t n = 0;
      // For "a", "b" and the closing empty string, n goes 0, 1, 2, 3, 4 and stops at the empty
      // entry, so 4 units are stored: both strings with their terminators but without the final
      // one, which EmitDriver adds again. The limit covers the whole list, and `ok` is tested
      // first so that an overlong list is not read further.
      while (ok && list[n] != 0) {
        while (n < kMaxStringUnits && list[n] != 0) ++n;
        if (n >= kMaxStringUnits) ok = false;
        ++n;  // past this entry's terminator
      }
      if (ok) d.dependent_files.assign(list, n);
    }
  }
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(SpoolMutex());
  StoreLock lock;
  if (!lock.HeldOrDenied()) return FALSE;
  // Adding a driver again replaces it, as an upgrade does; a file of its
  // key that holds another name is left alone.
  DriverRecord existing;
  if (LoadDriver(d.name, &existing) == ERROR_FILE_NOT_FOUND && access(DriverPath(d.name).c_str(), F_OK) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> cacheGuard(PrinterCacheLock());
    // The cached copy is dropped before the write, so the next LoadDriver reads the file.
    DriverCache().erase(DriverPath(d.name));
  }
  if (DWORD err = WriteRecord(DriverPath(d.name), EncodeDriver(d))) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

HANDLE AddPrinterW(LPCWSTR server, DWORD level, LPBYTE info) {
  if (!LocalServer(server)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (level != 2) {
    SetLastError(kErrorInvalidLevel);
    return 0;
  }
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* i2 = reinterpret_cast<const PRINTER_INFO_2W*>(info);
  PrinterRecord r;
  std::u16string driver;
  if (!CopyCallerString(i2->pPrinterName, kMaxNameUnits, &r.name) || !ValidPrinterName(r.name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  bool ok = CopyCallerString(i2->pDriverName, kMaxNameUnits, &driver) &&
            CopyCallerString(i2->pShareName, kMaxStringUnits, &r.share) &&
            CopyCallerString(i2->pPortName, kMaxStringUnits, &r.port) &&
            CopyCallerString(i2->pComment, kMaxStringUnits, &r.comment) &&
            CopyCallerString(i2->pLocation, kMaxStringUnits, &r.location) &&
            CopyCallerString(i2->pSepFile, kMaxStringUnits, &r.sep_file) &&
            CopyCallerString(i2->pPrintProcessor, kMaxStringUnits, &r.print_processor) &&
            CopyCallerString(i2->pDatatype, kMaxStringUnits, &r.datatype) &&
            CopyCallerString(i2->pParameters, kMaxStringUnits, &r.parameters) &&
            CopyCallerDevmode(i2->pDevMode, &r.devmode);
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (r.print_processor.empty()) r.print_processor = u"WinPrint";
  if (r.datatype.empty()) r.datatype = u"RAW";
  r.attributes = i2->Attributes | kPrinterAttributeLocal;
  // A priority of 0 is stored as 1.
  r.priority = i2->Priority ? i2->Priority : 1;
  r.default_priority = i2->DefaultPriority;
  r.start_time = i2->StartTime;
  r.until_time = i2->UntilTime;
  r.serial = NewSerial();

  std::lock_guard<std::mutex> guard(SpoolMutex());
  StoreLock lock;
  if (!lock.HeldOrDenied()) return 0;
  DriverRecord d;
  // The driver must be registered first. Here even a damaged driver record is reported as an
  // unknown driver.
  if (LoadDriver(driver, &d) != ERROR_SUCCESS) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return 0;
  }
  r.driver = d.name;
  // A readable record under the name's key holds it (this printer, or
  // another name of the same key); a damaged one, which no call can open
  // to delete, is replaced.
  PrinterRecord existing;
  DWORD found = LoadPrinter(r.name, &existing);
  if (found == ERROR_SUCCESS || (found == ERROR_FILE_NOT_FOUND && access(PrinterPath(r.name).c_str(), F_OK) == 0)) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return 0;
  }
  if (DWORD err = SavePrinter(r)) {
    SetLastError(err);
    return 0;
  }
  return NewHandle(r, PRINTER_ALL_ACCESS);
}

BOOL DeletePrinter(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return FALSE;
  if (!(p->access & (PRINTER_ACCESS_ADMINISTER | kDeleteAccess))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  StoreLock lock;
  if (!lock.HeldOrDenied()) return FALSE;
  PrinterRecord r;
  DWORD err = LoadOpenPrinter(*p, &r);
  // ERROR_INVALID_DATA is let through so that a handle opened before the record was damaged can
  // still remove it.
  if (err != ERROR_SUCCESS && err != ERROR_INVALID_DATA) {
    SetLastError(err);
    return FALSE;
  }
  // Other handles to this printer stay open; their next load finds no file and reports the printer
  // as deleted.
  if (unlink(PrinterPath(p->name).c_str()) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL DeletePrinterDriverW(LPCWSTR server, LPCWSTR environment, LPCWSTR driver_name) {
  if (!LocalServer(server)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!EnvironmentOk(environment)) {
    SetLastError(kErrorInvalidEnvironment);
    return FALSE;
  }
  std::u16string name;
  if (!driver_name || !CopyCallerString(driver_name, kMaxNameUnits, &name) || name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(SpoolMutex());
  StoreLock lock;
  if (!lock.HeldOrDenied()) return FALSE;
  DriverRecord d;
  if (DWORD err = LoadDriver(name, &d)) {
    SetLastError(err == ERROR_FILE_NOT_FOUND ? ERROR_UNKNOWN_PRINTER_DRIVER : err);
    return FALSE;
  }
  // The lock keeps printers from being added or changed meanwhile, so no
  // printer can take the driver up between this look and the unlink.
  std::string dir = SpoolPath("printers/");
  if (DIR* list = opendir(dir.c_str())) {
    bool used = false;
    while (struct dirent* e = readdir(list)) {
      if (e->d_name[0] == '.') continue;
      std::vector<uint8_t> bytes;
      PrinterRecord r;
      if (ReadFileBounded(dir + e->d_name, kMaxRecordBytes, &bytes) == 0 && DecodePrinter(bytes, &r) &&
          EqualNoCase(r.driver, d.name)) {
        used = true;
        break;
      }
    }
    closedir(list);
    if (used) {
      SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
      return FALSE;
    }
  }
  // A file that is already gone counts as deleted, since that is the state the caller asked for.
  if (unlink(DriverPath(d.name).c_str()) != 0 && errno != ENOENT) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

BOOL EnumPrintersW(DWORD flags, LPCWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                   LPDWORD returned) {
  if (returned) *returned = 0;
  size_t record_size = PrinterInfoSize(level);
  if (record_size == 0) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  if (name && *name) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  std::vector<PrinterRecord> printers;
  // Without the local flag nothing is listed, and the call succeeds with a count of 0.
  if (flags & PRINTER_ENUM_LOCAL) {
    // The store lock is not taken: records are renamed into place whole, so each one reads
    // complete, although another process may add or remove printers during the scan.
    std::lock_guard<std::mutex> guard(SpoolMutex());
    std::string dir = SpoolPath("printers/");
    if (DIR* d = opendir(dir.c_str())) {
      while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::vector<uint8_t> bytes;
        PrinterRecord r;
        // Records that do not read back are left out, as are leftovers
        // whose file name is not their printer's.
        if (ReadFileBounded(dir + e->d_name, kMaxRecordBytes, &bytes) == 0 && DecodePrinter(bytes, &r) &&
            FileKey(r.name) == e->d_name) {
          printers.push_back(std::move(r));
        }
      }
      closedir(d);
    }
  }
  // readdir gives no useful order, so sorting keeps the list the same from call to call.
  std::sort(printers.begin(), printers.end(), [](const PrinterRecord& a, const PrinterRecord& b) {
    return lstrcmpiW(a.name.c_str(), b.name.c_str()) < 0;
  });
  BOOL ok = PackAnswer(buffer, size, needed, [&](Arena& a) {
    // The fixed records are reserved as one block before any string, because callers index the
    // answer as an array: record i lies at base + i * record_size.
    size_t base = a.Reserve(record_size * printers.size(), 8);
    for (size_t i = 0; i < printers.size(); ++i) EmitPrinter(a, base + i * record_size, level, printers[i]);
  });
  if (ok && returned) *returned = static_cast<DWORD>(printers.size());
  return ok;
}

DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  if (!p) return 0;
  if (level != 1) {
    SetLastError(kErrorInvalidLevel);
    return 0;
  }
  // One document at a time per handle; the next can start after EndDocPrinter or AbortPrinter.
  if (!docInfo || p->in_doc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(docInfo);
  PrinterRecord r;
  if (DWORD err = LoadOpenPrinter(*p, &r)) {
    SetLastError(err);
    return 0;
  }
  // The process's override (the host's --output) wins, then the
  // document's output file, then the printer's port.
  std::string target;
  {
    std::lock_guard<std::mutex> override_guard(port_override_lock());
    if (port_override()) target = *port_override();
  }
  if (target.empty()) {
    std::u16string output;
    if (!CopyCallerString(doc->pOutputFile, kMaxStringUnits, &output)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const std::u16string& port = output.empty() ? r.port : output;
    if (port.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    target = MapPort(port);
  }
  if (DWORD err = OpenPort(target, &p->fd, &p->owns_fd)) {
    SetLastError(err);
    return 0;
  }
  // Set only once the port is open, so a failed start leaves the handle free for another try.
  p->in_doc = true;
  p->in_page = false;
  p->port_errno = 0;
  p->job_id = g_next_job.fetch_add(1);
  // When the 32-bit counter wraps it yields 0, which would tell the caller that the start failed,
  // so the next number is taken.
  if (p->job_id == 0) p->job_id = g_next_job.fetch_add(1);
  return p->job_id;
}

BOOL StartPagePrinter(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterInDocument(printer);
  if (!p) return FALSE;
  p->in_page = true;
  return TRUE;
}

// Small writes gather in the handle's buffer and reach the port when it fills, when
// FlushPortWrites runs or when the document ends. Success therefore means accepted, not delivered;
// a later failure shows up in a following write, in EndDocPrinter or in OrqPortWriteError.
BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written) {
  if (written) *written = 0;
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterInDocument(printer);
  if (!p) return FALSE;
  if (!data && size > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t limit = size;
  bool injected_failure = false;
  {
    WriteFaults& f = write_faults();
    std::lock_guard<std::mutex> faults_guard(f.lock);
    if (f.count > 0) {
      if (f.skip > 0) {
        f.skip--;
      } else {
        f.count--;
        // With `partial` above 0 the call succeeds but reports fewer bytes written, as a short
        // write does; with 0 it fails.
        limit = std::min<size_t>(size, f.partial);
        injected_failure = f.partial == 0;
      }
    }
  }
  const BYTE* bytes = static_cast<const BYTE*>(data);
  std::lock_guard<std::mutex> ports(PortsMutex());
  // With 40000 bytes held, a write of 30000 would make 70000, more than 65536, so the held bytes
  // go out first and the new ones are then buffered. An error here concerns bytes of earlier
  // calls; none of the new ones are taken and `written` stays 0.
  if (p->pending.size() + limit > kPortBuffer && !FlushPending(*p)) {
    SetLastError(WriteError(p->pending_errno));
    return FALSE;
  }
  // Big blocks bypass the buffer. Order is kept, because with anything pending the sum above
  // exceeds the limit and the older bytes have just been flushed.
  if (limit >= kPortBuffer) {
    size_t done = WriteAll(p->fd, bytes, limit);
    if (written) *written = static_cast<DWORD>(done);
    if (done < limit) {
      p->pending_errno = p->port_errno = errno;
      SetLastError(WriteError(errno));
      return FALSE;
    }
  } else {
    if (p->pending.capacity() < kPortBuffer) p->pending.reserve(kPortBuffer);
    p->pending.insert(p->pending.end(), bytes, bytes + limit);
    if (!p->pending.empty()) HeldPorts().insert(p);
    if (written) *written = static_cast<DWORD>(limit);
  }
  if (injected_failure) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

BOOL EndPagePrinter(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterInDocument(printer);
  if (!p) return FALSE;
  p->in_page = false;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterInDocument(printer);
  if (!p) return FALSE;
  bool flushed;
  int flush_errno;
  {
    std::lock_guard<std::mutex> ports(PortsMutex());
    // An empty buffer flushes successfully, so a failure during an earlier write is visible only
    // in pending_errno and must be tested as well.
    flushed = FlushPending(*p) && p->pending_errno == 0;
    flush_errno = p->pending_errno;
  }
  // Closed here and not left to EndJob, because close can be the first call to report a failed
  // write. Clearing owns_fd then keeps EndJob from closing the same number again, which another
  // thread may have been given meanwhile.
  bool closed = !p->owns_fd || close(p->fd) == 0;
  const int close_errno = errno;
  if (!closed) p->port_errno = close_errno;
  p->owns_fd = false;
  EndJob(*p);
  if (!flushed || !closed) {
    // A failed flush came first, so its reason is reported in preference to that of the close.
    // Both were saved before EndJob, which resets pending_errno and makes system calls of its own.
    SetLastError(WriteError(!flushed ? flush_errno : close_errno));
    return FALSE;
  }
  return TRUE;
}

// The bytes already appended to the port stay there: a port file may hold
// other jobs after this one's start.
BOOL AbortPrinter(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterInDocument(printer);
  if (!p) return FALSE;
  // EndJob flushes, so bytes still held back also go to the port and are not discarded; a failure
  // there does not make this call fail.
  EndJob(*p);
  return TRUE;
}

// The setting covers the whole process, not one handle, and replaces the previous one. A count of
// 0 turns it off and also clears `skip`.
void OrqFailWritePrinter(uint32_t skip, uint32_t count, uint32_t partial) {
  WriteFaults& f = write_faults();
  std::lock_guard<std::mutex> guard(f.lock);
  f.skip = count ? skip : 0;
  f.count = count;
  f.partial = partial;
}

}  // extern "C"

// Takes PortsMutex alone, so it does not wait for a thread that holds SpoolMutex during a long
// call. Failures are kept in each handle and reported to its owner later.
void spool_internal::FlushPortWrites() {
  std::lock_guard<std::mutex> ports(PortsMutex());
  while (!HeldPorts().empty()) FlushPending(**HeldPorts().begin());
}

extern "C" {

// Still answers after EndDocPrinter, until the next document starts. Zero means no error so far,
// or that the handle is not a printer's, in which case the last error is set.
int OrqPortWriteError(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  return p ? p->port_errno : 0;
}

// NULL or an empty path removes the override. StartDocPrinterW reads it once per document, so a
// document already started keeps its port. The path is used as given, without MapPort.
void OrqSetPortOverride(const char* utf8_path) {
  std::lock_guard<std::mutex> guard(port_override_lock());
  if (utf8_path && *utf8_path) {
    port_override() = std::string(utf8_path);
  } else {
    port_override().reset();
  }
}

}  // extern "C"

extern "C" {

// Copies driver, port, devmode and printer data from one printer to another in a single write.
// Name, serial, share and comment of the target remain, so its open handles stay valid. Administer
// access is needed on the target only, as the source is just read.
BOOL OrqTakePrinterSetup(HANDLE printer, HANDLE from) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  PrinterHandle* p = PrinterOnly(printer);
  PrinterHandle* f = p ? PrinterOnly(from) : nullptr;
  if (!p || !f) return FALSE;
  if (!CanAdminister(*p)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  StoreLock lock;
  if (!lock.HeldOrDenied()) return FALSE;
  PrinterRecord r, source;
  if (DWORD err = LoadOpenPrinter(*p, &r)) {
    SetLastError(err);
    return FALSE;
  }
  if (DWORD err = LoadOpenPrinter(*f, &source)) {
    SetLastError(err);
    return FALSE;
  }
  r.driver = source.driver;
  r.port = source.port;
  r.devmode = source.devmode;
  r.values = source.values;
  // The devmode names its printer, as the spooler names it in each one it
  // hands out.
  if (!r.devmode.empty()) {  // a stored devmode reaches past dmFields
    // The device name field holds 32 units including its terminator. A name of 40 units is cut to
    // its first 31, and the resize fills the rest with NULs so that nothing of the source
    // printer's name remains.
    constexpr size_t kUnits = sizeof(DEVMODEW::dmDeviceName) / sizeof(WCHAR);
    std::u16string device = r.name.substr(0, kUnits - 1);
    device.resize(kUnits, u'\0');
    std::memcpy(r.devmode.data() + offsetof(DEVMODEW, dmDeviceName), device.data(), kUnits * sizeof(char16_t));
  }
  if (DWORD err = SavePrinter(r)) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

// A lock per printer name, apart from the StoreLock, held from this call until its descriptor goes
// to OrqUnlockPrinterSettings. The name goes through FileKey, so spellings that differ in case
// contend for the same lock. SpoolMutex is not taken, so other spooler calls go on while this one
// waits, and the printer need not exist.
int OrqLockPrinterSettings(LPCWSTR printer_name) {
  std::u16string name;
  if (!printer_name || !CopyCallerString(printer_name, kMaxNameUnits, &name) || name.empty()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  // The lock file is not deleted afterwards: if it were, one process could hold the lock on the
  // removed file while another locked a new file of the same name.
  int fd = open(SpoolPath("locks/" + FileKey(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
    return -1;
  }
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return -1;
    }
  }
  return fd;
}

void OrqUnlockPrinterSettings(int lock) {
  if (lock >= 0) close(lock);  // releases the flock
}

}  // extern "C"

// Reads the files directly, not through the cache, and returns those that cannot be read or
// decoded, sorted by path. The reason is an errno value.
std::vector<OrqDamagedRecord> OrqDamagedPrinterRecords() {
  std::vector<OrqDamagedRecord> damaged;
  std::lock_guard<std::mutex> guard(SpoolMutex());
  std::string dir = SpoolPath("printers/");
  DIR* d = opendir(dir.c_str());
  if (!d) return damaged;
  while (struct dirent* e = readdir(d)) {
    // Dot files are the store's temporary files.
    if (e->d_name[0] == '.') continue;
    std::vector<uint8_t> bytes;
    PrinterRecord r;
    int err = ReadFileBounded(dir + e->d_name, kMaxRecordBytes, &bytes);
    // EILSEQ marks a file that was read in full but is not a sound record, and so tells damage
    // apart from a read failure.
    if (err == 0 && !DecodePrinter(bytes, &r)) err = EILSEQ;
    if (err != 0) damaged.push_back({dir + e->d_name, err});
  }
  closedir(d);
  std::sort(damaged.begin(), damaged.end(),
            [](const OrqDamagedRecord& a, const OrqDamagedRecord& b) { return a.path < b.path; });
  return damaged;
}

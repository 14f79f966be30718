// Private profiles: INI files in the ANSI code page, read with Windows'
// rules and rewritten atomically.
//
// A profile is read whole on every call (they are small) and is bounded:
// a file over kMaxProfileBytes or kMaxProfileLines is not read at all
// (calls answer their defaults) and is never rewritten, so a huge or
// hostile file costs at most those bounds.  Every line is bounded by the
// file's size.
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"

namespace {

constexpr size_t kMaxProfileBytes = 1u << 20;
constexpr size_t kMaxProfileLines = 32768;

struct Line {
  enum Kind { kOther, kSection, kKey };
  std::string raw;  // as in the file, without the line end
  Kind kind = kOther;
  std::u16string name;   // section or key name, trimmed
  std::u16string value;  // the key's value, trimmed, quotes kept
  bool has_value = false;
};

enum class LoadResult { kOk, kMissing, kTooLarge, kError };

struct Profile {
  std::vector<Line> lines;
};

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

Line ParseLine(std::string raw) {
  Line line;
  std::u16string text = OrqAnsiToUtf16(raw);
  std::u16string_view t = Trim(text);
  line.raw = std::move(raw);
  if (t.empty() || t.front() == u';') return line;  // blank or comment
  if (t.front() == u'[') {
    t.remove_prefix(1);
    size_t close = t.find(u']');
    line.kind = Line::kSection;
    line.name = Trim(t.substr(0, close));
    return line;
  }
  size_t eq = t.find(u'=');
  std::u16string_view name = Trim(t.substr(0, eq));
  if (name.empty()) return line;  // "=value" names no key
  line.kind = Line::kKey;
  line.name = name;
  if (eq != std::u16string_view::npos) {
    line.has_value = true;
    line.value = Trim(t.substr(eq + 1));
  }
  return line;
}

// Splits at LF, dropping a CR before it; a last line without an end counts.
LoadResult Parse(std::string_view text, Profile& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t len = end - pos;
    if (len > 0 && text[pos + len - 1] == '\r') --len;
    if (out.lines.size() >= kMaxProfileLines) return LoadResult::kTooLarge;
    out.lines.push_back(ParseLine(std::string(text.substr(pos, len))));
    pos = next;
  }
  return LoadResult::kOk;
}

LoadResult Load(const std::string& path, Profile& out) {
  out.lines.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? LoadResult::kMissing : LoadResult::kError;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return LoadResult::kError;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxProfileBytes) {
    close(fd);
    return LoadResult::kTooLarge;
  }
  // Read to EOF but never past the bound: the file may grow after fstat.
  std::string text;
  text.reserve(static_cast<size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return LoadResult::kError;
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > kMaxProfileBytes - text.size()) {
      close(fd);
      return LoadResult::kTooLarge;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return Parse(text, out);
}

std::string Serialize(const Profile& p) {
  std::string out;
  for (const auto& line : p.lines) {
    out += line.raw;
    out += "\r\n";
  }
  return out;
}

// A bare file name lives in the Windows directory; anything with a folder
// or a drive is taken as it is.  No name: the Windows profile.
std::string ProfilePath(LPCWSTR file) {
  std::u16string name = file ? file : u"win.ini";
  bool bare = name.find_first_of(u"\\/:") == std::u16string::npos;
  if (bare) name = OrqWindowsDirectory() + u"\\" + name;
  return OrqMapPath(name.c_str());
}

// Lines of `section` (every block of that name, in file order), headers excluded.
std::vector<size_t> SectionLines(const Profile& p, const std::u16string& section) {
  std::vector<size_t> out;
  bool inside = false;
  for (size_t i = 0; i < p.lines.size(); ++i) {
    const Line& line = p.lines[i];
    if (line.kind == Line::kSection) {
      inside = SameName(line.name, section);
      continue;
    }
    if (inside) out.push_back(i);
  }
  return out;
}

const Line* FindKey(const Profile& p, const std::u16string& section, const std::u16string& key) {
  for (size_t i : SectionLines(p, section))
    if (p.lines[i].kind == Line::kKey && SameName(p.lines[i].name, key)) return &p.lines[i];
  return nullptr;
}

// Quotes around a whole value are taken away, as Windows does.
std::u16string Unquote(const std::u16string& v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

void AddUnique(std::vector<std::u16string>& names, const std::u16string& name) {
  for (const auto& n : names)
    if (SameName(n, name)) return;
  names.push_back(name);
}

// A list of terminated strings ended by a second terminator; when it does
// not fit, cut and doubly terminated, answering size - 2.
DWORD PutList(const std::vector<std::u16string>& items, LPWSTR out, DWORD size) {
  std::u16string all;
  for (const auto& item : items) {
    all += item;
    all += u'\0';
  }
  if (all.size() + 1 <= size) {
    std::copy(all.begin(), all.end(), out);
    out[all.size()] = 0;
    if (all.empty() && size >= 2) out[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  std::copy(all.begin(), all.begin() + (size - 2), out);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

// A value cut to size - 1 characters when it does not fit.
DWORD PutValue(std::u16string_view v, LPWSTR out, DWORD size) {
  size_t n = std::min<size_t>(v.size(), size - 1);
  std::copy(v.begin(), v.begin() + n, out);
  out[n] = 0;
  return static_cast<DWORD>(n);
}

// Looks up a value; false when the file, section or key is absent.
bool ReadValue(LPCWSTR section, LPCWSTR key, LPCWSTR file, std::u16string& value) {
  Profile p;
  LoadResult r = Load(ProfilePath(file), p);
  if (r != LoadResult::kOk) {
    SetLastError(r == LoadResult::kMissing ? ERROR_FILE_NOT_FOUND : ERROR_FILE_INVALID);
    return false;
  }
  const Line* line = FindKey(p, std::u16string(Trim(section)), std::u16string(Trim(key)));
  if (!line) return false;
  value = Unquote(line->value);
  return true;
}

// Names and values that would change the file's structure when written
// (a line end, a '=' in a key, a ']' in a section name) are refused rather
// than written: read back they would name other keys or sections.
bool Writable(std::u16string_view s, std::u16string_view forbidden) {
  return s.find_first_of(forbidden) == std::u16string_view::npos;
}

// Writers of one process queue here; writers of several processes on the
// profile's folder lock (the file itself is replaced by each write).
std::mutex g_write_lock;

struct FolderLock {
  int fd = -1;
  explicit FolderLock(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~FolderLock() {
    if (fd >= 0) close(fd);  // releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
};

DWORD WriteError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Index after the last line of the first block of `section` that is not
// blank or a comment, for a new key to join the others.
size_t InsertionPoint(const Profile& p, size_t header) {
  size_t at = header + 1;
  for (size_t i = header + 1; i < p.lines.size() && p.lines[i].kind != Line::kSection; ++i)
    if (p.lines[i].kind == Line::kKey) at = i + 1;
  return at;
}

BOOL WriteProfile(LPCWSTR section_in, LPCWSTR key_in, LPCWSTR value_in, LPCWSTR file) {
  if (!section_in) {
    if (!key_in && !value_in) return TRUE;  // "flush the cache": there is none
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string section(Trim(section_in));
  std::u16string key = key_in ? std::u16string(Trim(key_in)) : std::u16string();
  std::u16string value = value_in ? std::u16string(value_in) : std::u16string();
  if (section.empty() || !Writable(section, u"]\r\n") ||
      (key_in && (key.empty() || !Writable(key, u"=\r\n") || key.front() == u'[' || key.front() == u';')) ||
      !Writable(value, u"\r\n")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  const std::string path = ProfilePath(file);
  std::lock_guard<std::mutex> guard(g_write_lock);
  FolderLock folder(path);
  Profile p;
  LoadResult r = Load(path, p);
  if (r == LoadResult::kTooLarge || r == LoadResult::kError) {
    SetLastError(r == LoadResult::kTooLarge ? ERROR_FILE_INVALID : ERROR_ACCESS_DENIED);
    return FALSE;
  }

  bool changed = false;
  if (!key_in) {
    // Deletes every block of the section, headers included.
    std::vector<Line> kept;
    bool inside = false;
    for (auto& line : p.lines) {
      if (line.kind == Line::kSection) inside = SameName(line.name, section);
      if (inside)
        changed = true;
      else
        kept.push_back(std::move(line));
    }
    p.lines = std::move(kept);
  } else if (!value_in) {
    std::vector<Line> kept;
    bool inside = false;
    for (auto& line : p.lines) {
      if (line.kind == Line::kSection) inside = SameName(line.name, section);
      if (inside && line.kind == Line::kKey && SameName(line.name, key))
        changed = true;
      else
        kept.push_back(std::move(line));
    }
    p.lines = std::move(kept);
  } else {
    Line* existing = nullptr;
    for (size_t i : SectionLines(p, section))
      if (p.lines[i].kind == Line::kKey && SameName(p.lines[i].name, key)) {
        existing = &p.lines[i];
        break;
      }
    if (existing) {
      // The key keeps the spelling it has in the file.
      std::string raw = OrqUtf16ToAnsi(existing->name) + "=" + OrqUtf16ToAnsi(value);
      if (raw != existing->raw) {
        *existing = ParseLine(raw);
        changed = true;
      }
    } else {
      Line entry = ParseLine(OrqUtf16ToAnsi(key) + "=" + OrqUtf16ToAnsi(value));
      size_t header = p.lines.size();
      for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Line::kSection && SameName(p.lines[i].name, section)) {
          header = i;
          break;
        }
      if (header < p.lines.size()) {
        p.lines.insert(p.lines.begin() + static_cast<ptrdiff_t>(InsertionPoint(p, header)), std::move(entry));
      } else {
        if (!p.lines.empty() && !p.lines.back().raw.empty()) p.lines.push_back(ParseLine(""));
        p.lines.push_back(ParseLine("[" + OrqUtf16ToAnsi(section) + "]"));
        p.lines.push_back(std::move(entry));
      }
      changed = true;
    }
  }
  if (!changed) return TRUE;

  std::string text = Serialize(p);
  if (text.size() > kMaxProfileBytes || p.lines.size() > kMaxProfileLines) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // it could not be read back
    return FALSE;
  }
  if (!OrqWriteFileAtomic(path, text.data(), text.size())) {
    SetLastError(WriteError(errno));
    return FALSE;
  }
  return TRUE;
}

std::u16string Wide(LPCSTR s) {
  return OrqAnsiToUtf16(s);
}

// Null-preserving ANSI to UTF-16 of an optional argument.
struct WideArg {
  std::u16string text;
  bool present;
  explicit WideArg(LPCSTR s) : text(s ? Wide(s) : std::u16string()), present(s != nullptr) {}
  LPCWSTR get() const { return present ? text.c_str() : nullptr; }
};

}  // namespace

extern "C" {

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size, LPCWSTR file) {
  if (!out || size == 0) return 0;
  if (!section || !key) {
    std::vector<std::u16string> names;
    Profile p;
    LoadResult r = Load(ProfilePath(file), p);
    if (r == LoadResult::kOk) {
      if (!section) {
        for (const auto& line : p.lines)
          if (line.kind == Line::kSection) AddUnique(names, line.name);
      } else {
        for (size_t i : SectionLines(p, std::u16string(Trim(section))))
          if (p.lines[i].kind == Line::kKey) AddUnique(names, p.lines[i].name);
      }
    } else {
      SetLastError(r == LoadResult::kMissing ? ERROR_FILE_NOT_FOUND : ERROR_FILE_INVALID);
    }
    return PutList(names, out, size);
  }
  std::u16string value;
  if (ReadValue(section, key, file, value)) return PutValue(value, out, size);
  std::u16string_view d = def ? std::u16string_view(def) : std::u16string_view();
  while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
  return PutValue(d, out, size);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file) {
  if (!out || size == 0) return 0;
  WideArg s(section), k(key), d(def), f(file);
  // The answer is no longer than the file or the default, whatever `size`.
  size_t cap = std::max(kMaxProfileBytes, d.text.size()) + 2;
  auto wide_size = static_cast<DWORD>(std::min<size_t>(size, cap));
  std::vector<WCHAR> wide(wide_size, 0);
  DWORD n = GetPrivateProfileStringW(s.get(), k.get(), d.get(), wide.data(), wide_size, f.get());
  // Code page 1252 maps unit for unit; the terminators come along.
  size_t used = std::min<size_t>(wide_size, static_cast<size_t>(n) + 2);
  std::string ansi = OrqUtf16ToAnsi(std::u16string_view(wide.data(), used));
  std::memcpy(out, ansi.data(), std::min(ansi.size(), used));
  return n;
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
  if (!section || !key) return static_cast<UINT>(def);
  std::u16string value;
  // An empty value counts as absent, as on Windows.
  if (!ReadValue(section, key, file, value) || value.empty()) return static_cast<UINT>(def);
  return static_cast<UINT>(_wtoi(value.c_str()));
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
  WideArg s(section), k(key), f(file);
  return GetPrivateProfileIntW(s.get(), k.get(), def, f.get());
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  return WriteProfile(section, key, value, file);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  WideArg s(section), k(key), v(value), f(file);
  return WriteProfile(s.get(), k.get(), v.get(), f.get());
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR out, DWORD size, LPCWSTR file) {
  if (!out || size == 0) return 0;
  std::vector<std::u16string> lines;
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return PutList(lines, out, size);
  }
  Profile p;
  LoadResult r = Load(ProfilePath(file), p);
  if (r == LoadResult::kOk) {
    for (size_t i : SectionLines(p, std::u16string(Trim(section)))) {
      const Line& line = p.lines[i];
      if (line.kind != Line::kKey) continue;
      lines.push_back(line.has_value ? line.name + u"=" + line.value : line.name);
    }
  } else {
    SetLastError(r == LoadResult::kMissing ? ERROR_FILE_NOT_FOUND : ERROR_FILE_INVALID);
  }
  return PutList(lines, out, size);
}

}  // extern "C"

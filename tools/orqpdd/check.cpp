// orqpdd check: reads each description as the driver does, compiles it as
// an installation does, and prints every error the reader reports and
// every line that is surely a mistake, one line each:
//
//   FILE:LINE: code N: message        an error of the description reader
//   FILE:LINE: error: message         an include that cannot be read, a NUL
//   FILE: error: message              a description the compiler refuses
//   FILE:LINE: warning: message       read, but surely not what was meant
//   FILE: ok                          none of these (not with -q)
//
// FILE is the file the line is in (an included file names itself), LINE
// its own line count.  Warnings leave the exit status 0 unless --strict.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "pdd_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/bdd_format.h"
#include "settings/bdd_cache.h"
#include "settings/pdd.h"
#include "settings/pdd_compile.h"

namespace {

// Descriptions (and what they include) are read up to this size.
constexpr size_t kMaxDescriptionBytes = 16u << 20;
constexpr int kMaxIncludeDepth = 8;

struct Options {
  bool strict = false;
  bool quiet = false;
};

// What one check found.
struct Findings {
  int errors = 0;
  int warnings = 0;
  bool unreadable = false;
  std::string shown_name;  // how the checked file is named in messages
  std::string real_name;   // its path as the reader opens it
};

Findings* g_findings = nullptr;

std::string Shown(const std::string& path) {
  if (g_findings && path == g_findings->real_name) return g_findings->shown_name;
  return path;
}

// The line checks' messages, printed after the reader's own.
std::vector<std::string> g_notes;

void Error(const std::string& file, int line, const std::string& message) {
  g_notes.push_back(Shown(file) + ":" + std::to_string(line) + ": error: " + message);
  g_findings->errors++;
}

void Warning(const std::string& file, int line, const std::string& message) {
  g_notes.push_back(Shown(file) + ":" + std::to_string(line) + ": warning: " + message);
  g_findings->warnings++;
}

// A file name as the reader and the line checks both spell it.
std::string SameName(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(path).lexically_normal().string();
}

// The reader counts an included file's lines on from the line that
// includes it; each file's messages here give its own line.  What to take
// off for each included file.
std::map<std::string, long> g_line_offsets;

void Report(LPCSTR message, int code, LPCWSTR fileName, LONG line, LPCSTR, int) {
  std::string text = OrqAnsiToUtf8(message ? message : "");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::string opened = OrqUtf16ToUtf8(fileName);
  std::string file = Shown(opened);
  auto offset = g_line_offsets.find(SameName(opened));
  if (offset != g_line_offsets.end() && line > offset->second) line -= static_cast<LONG>(offset->second);
  if (g_findings) {
    // The message names the file the reader opened; it is shown as given.
    const std::string& real = g_findings->real_name;
    for (size_t at; !real.empty() && real != g_findings->shown_name && (at = text.find(real)) != std::string::npos;) {
      text.replace(at, real.size(), g_findings->shown_name);
    }
  }
  std::printf("%s:%d: code %d: %s\n", file.c_str(), static_cast<int>(line), code, text.c_str());
  if (g_findings) g_findings->errors++;
}


bool ReadFileBytes(const std::string& path, std::string* out, int* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = errno;
    return false;
  }
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    *error = EISDIR;
    return false;
  }
  out->clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out->append(buf, n);
    if (out->size() > kMaxDescriptionBytes) {
      std::fclose(f);
      *error = EFBIG;
      return false;
    }
  }
  const bool ok = !std::ferror(f);
  *error = ok ? 0 : errno;
  std::fclose(f);
  return ok;
}

// The lines of a description as the reader counts them: a line ends at
// CR, LF or CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// One keyword line: "*Keyword[ Option[/Translation]]: value".
struct KeywordLine {
  std::string keyword;  // without '*'
  std::string option;   // empty when the keyword takes none
  std::string value;    // trimmed
  bool has_colon = false;
};

KeywordLine Split(const std::string& line) {
  KeywordLine k;
  size_t end = line.find_first_of(" \t:", 1);
  k.keyword = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  if (end == std::string::npos) return k;
  size_t colon = line.find(':', end);
  k.has_colon = colon != std::string::npos;
  std::string option = Trim(std::string_view(line).substr(end, k.has_colon ? colon - end : std::string::npos));
  k.option = option.substr(0, option.find('/'));
  if (k.has_colon) k.value = Trim(std::string_view(line).substr(colon + 1));
  return k;
}

// Whether the reader acts on this keyword (it passes over the others).
bool KnownKeyword(const KeywordLine& k) {
  std::string key = k.keyword;
  if (k.option.empty() && k.has_colon) key += ':';
  std::vector<char> buf(key.begin(), key.end());
  buf.push_back(0);
  if (InterestingKey(buf.data())) return true;
  // A keyword written with an option where the reader takes none, or the
  // other way round, is still one it knows.
  std::string other = k.option.empty() ? k.keyword : k.keyword + ":";
  std::vector<char> buf2(other.begin(), other.end());
  buf2.push_back(0);
  return InterestingKey(buf2.data()) != nullptr;
}

// Paper names a PCL XL interpreter knows as a MediaSize string; another
// name prints on its default paper.
const std::set<std::string>& MediaNames() {
  static const std::set<std::string> names = {
      "LETTER", "LEGAL",   "A4",  "EXECUTIVE", "LEDGER", "A3",     "COM10",     "MONARCH",         "C5",
      "DL",     "JISB4",   "JISB5", "B5",      "B5ENVELOPE", "A5",  "A6",        "JISB6",           "JPOSTCARD",
      "JDOUBLEPOSTCARD", "STATEMENT", "C4", "C6", "COM9", "FOLIO", "OFICIO", "B4", "B6", "16K", "8K"};
  return names;
}

std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && v.front() == '"') {
    size_t close = v.find('"', 1);
    return v.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return v;
}

// Whether `text` is `count` numbers (min..max of them) separated by blanks.
bool Numbers(const std::string& text, size_t min, size_t max, bool integers) {
  size_t n = 0;
  const char* p = text.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    char* end = nullptr;
    if (integers) {
      std::strtol(p, &end, 10);
    } else {
      std::strtod(p, &end);
    }
    if (end == p || (*end && *end != ' ' && *end != '\t')) return false;
    p = end;
    ++n;
  }
  return n >= min && n <= max;
}

// Keywords whose value is numbers: how many, and whether whole ones.
struct NumberRule {
  const char* keyword;
  size_t min, max;
  bool integers;
  bool quoted;  // the numbers stand inside quotes
};

constexpr NumberRule kNumberRules[] = {
    {"Throughput", 1, 1, true, false},         {"NumPrinterFonts", 1, 1, true, false},
    {"DefaultFontPitch", 1, 1, true, false},   {"DefaultWMarkFontType", 1, 1, true, false},
    {"InputSlot", 1, 1, true, false},          {"OutputBin", 1, 1, true, false},
    {"Environment", 1, 1, true, false},        {"CustomPageSize", 4, 4, false, false},
    {"DefaultCustomPageSize", 2, 2, false, false}, {"CustomPageMargins", 4, 8, false, false},
    {"PaperDimension", 2, 2, false, true},     {"ImageableArea", 4, 8, false, true},
    {"ColorMap", 1, 1, true, false},
};

// "*DefaultX" keywords and the list whose entry they name.
const std::map<std::string, std::string>& DefaultLists() {
  static const std::map<std::string, std::string> lists = {
      {"DefaultPageSize", "PageSize"},       {"DefaultInputSlot", "InputSlot"},
      {"DefaultOutputBin", "OutputBin"},     {"DefaultMediaType", "MediaType"},
      {"DefaultResolution", "Resolution"},   {"DefaultFontMapping", "FontMapping"},
      {"DefaultDownloadMethod", "DownloadMethod"}, {"DefaultColorMap", "ColorMap"},
      {"DefaultColorSpace", "ColorSpace"},   {"DefaultDriverDither", "DriverDither"},
      {"DefaultPrinterDither", "PrinterDither"},
  };
  return lists;
}

struct DefaultUse {
  std::string file;
  int line;
  std::string keyword, value;
};

// The line checks of one file and the files it includes.
class Linter {
 public:
  void File(const std::string& path, int depth, long offset = 0) {
    std::string text;
    int error = 0;
    if (!ReadFileBytes(path, &text, &error)) return;  // the reader says so
    std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const int number = static_cast<int>(i) + 1;
      if (line.find('\0') != std::string::npos) {
        // The reader ends the line there and the rest of the file is not
        // what it seems: the first one is enough.
        Error(path, number, "a NUL byte inside the line");
        break;
      }
      if (i == 0 || line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
      KeywordLine k = Split(line);
      if (k.keyword.empty()) continue;
      if (!KnownKeyword(k)) {
        Warning(path, number, "unknown keyword '*" + k.keyword + "' (the driver passes over it)");
        continue;
      }
      if (k.keyword == "Include") {
        Include(path, number, k.value, depth, offset + number);
        continue;
      }
      if (!k.option.empty()) entries_[k.keyword].insert(k.option);
      if (DefaultLists().count(k.keyword)) defaults_.push_back({path, number, k.keyword, k.value});
      if (k.keyword == "PageSize" && !k.option.empty()) {
        std::string media = Unquote(k.value);
        if (!MediaNames().count(media)) {
          Warning(path, number,
                  "paper '" + k.option + "' is sent as '" + media + "', a media name printers do not know");
        }
      }
      for (const NumberRule& r : kNumberRules) {
        if (k.keyword != r.keyword || !k.has_colon) continue;
        std::string v = k.value;
        if (r.quoted) v = Unquote(v);
        // A media type's number may carry a quoted name after it.
        if (!Numbers(v, r.min, r.max, r.integers)) {
          Warning(path, number, "'*" + k.keyword + "' takes " + (r.min == r.max ? std::to_string(r.min) : std::to_string(r.min) + " to " + std::to_string(r.max)) +
                                    (r.integers ? " whole number" : " number") + (r.max > 1 ? "s" : "") +
                                    ", not '" + k.value + "'");
        }
      }
    }
  }

  // *Default... lines that name no entry of their list.
  void Defaults() {
    for (const DefaultUse& d : defaults_) {
      const std::string& list = DefaultLists().at(d.keyword);
      auto it = entries_.find(list);
      if (it == entries_.end() || it->second.empty()) continue;
      std::string value = d.value.substr(0, d.value.find_first_of(" \t"));
      if (value.empty() || it->second.count(value)) continue;
      std::string lower = value;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "unknown") continue;
      Warning(d.file, d.line, "'*" + d.keyword + ": " + value + "' names no '*" + list + "' entry");
    }
  }

 private:
  void Include(const std::string& from, int line, const std::string& value, int depth, long offset) {
    std::string name = Unquote(value);
    name = name.substr(0, name.find_first_of(" \t"));
    if (name.empty()) return;
    std::string path = name;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    if (path[0] != '/') {
      size_t slash = from.rfind('/');
      if (slash != std::string::npos) path = from.substr(0, slash + 1) + path;
    }
    std::string text;
    int error = 0;
    if (!ReadFileBytes(path, &text, &error)) {
      Error(from, line, "cannot include '" + name + "': " + std::strerror(error));
      return;
    }
    if (depth < kMaxIncludeDepth && seen_.insert(path).second) {
      g_line_offsets[SameName(path)] = offset;
      File(path, depth + 1, offset);
    }
  }

  std::map<std::string, std::set<std::string>> entries_;
  std::vector<DefaultUse> defaults_;
  std::set<std::string> seen_;
};

// Standard input, kept in a file of its own for the reader.
bool StdinToFile(std::string* path) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orqpdd-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  char buf[65536];
  size_t total = 0;
  ssize_t n;
  bool ok = true;
  while ((n = read(STDIN_FILENO, buf, sizeof buf)) > 0) {
    total += static_cast<size_t>(n);
    if (total > kMaxDescriptionBytes || write(fd, buf, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  if (n < 0) ok = false;
  close(fd);
  if (!ok) {
    unlink(pattern.c_str());
    return false;
  }
  *path = pattern;
  return true;
}

// 0 clean, 1 errors in lines (or warnings with --strict), 2 not read.
int CheckFile(const char* given, const Options& options) {
  Findings findings;
  std::string path = given;
  const bool from_stdin = path == "-";
  if (from_stdin) {
    if (!StdinToFile(&path)) {
      std::fprintf(stderr, "orqpdd: standard input: %s\n", std::strerror(errno ? errno : EIO));
      return 2;
    }
  }
  findings.shown_name = from_stdin ? "-" : given;
  findings.real_name = path;
  g_findings = &findings;

  int status = 0;
  // A file that cannot be read is named with the system's reason, beside
  // what the reader says of it.
  {
    std::string bytes;
    int why = 0;
    if (!ReadFileBytes(path, &bytes, &why)) std::fprintf(stderr, "orqpdd: %s: %s\n", given, std::strerror(why));
  }
  Linter linter;
  g_notes.clear();
  g_line_offsets.clear();
  linter.File(path, 0);
  linter.Defaults();
  HGLOBAL context = PDD_Startup(0);
  if (!context) {
    std::fprintf(stderr, "orqpdd: %s: out of memory\n", given);
    status = 2;
  } else {
    auto* c = static_cast<PPDDCONTEXT>(GlobalLock(context));
    c->pfnErrorReport = Report;
    GlobalUnlock(context);
    std::u16string name = OrqUtf8ToUtf16(path);
    int result = PDD_ParseFile(context, name.c_str());
    PDD_Shutdown(context);
    if (result != PDD_OK) status = 2;
  }
  if (status == 0) {
    for (const std::string& note : g_notes) std::printf("%s\n", note.c_str());
    // What an installation compiles: a description it refuses is no
    // description, whatever the lines said.
    HGLOBAL header = DDIStartup(nullptr);
    auto* h = header ? static_cast<BDD*>(GlobalLock(header)) : nullptr;
    std::u16string name = OrqUtf8ToUtf16(path);
    const bool compiled = h && DDIReadPDDFile(0, header, h, name.c_str());
    if (h) GlobalUnlock(header);
    if (header) BddFree(header);
    if (!compiled) {
      std::printf("%s: error: the driver cannot compile it (no paper, tray or resolution it can use)\n",
                  findings.shown_name.c_str());
      findings.errors++;
    }
    if (findings.errors || (options.strict && findings.warnings)) status = 1;
    if (!findings.errors && !findings.warnings && !options.quiet) std::printf("%s: ok\n", findings.shown_name.c_str());
  }
  g_findings = nullptr;
  if (from_stdin) unlink(path.c_str());
  return status;
}

}  // namespace

int RunCheck(int argc, char** argv) {
  Options options;
  std::vector<const char*> files;
  bool options_done = false;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    if (!options_done && std::strcmp(a, "--") == 0) {
      options_done = true;
    } else if (!options_done && std::strcmp(a, "--strict") == 0) {
      options.strict = true;
    } else if (!options_done && (std::strcmp(a, "-q") == 0 || std::strcmp(a, "--quiet") == 0)) {
      options.quiet = true;
    } else if (!options_done && a[0] == '-' && a[1] != 0) {
      std::fprintf(stderr, "orqpdd check: unknown option '%s'\n", a);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: orqpdd check [--strict] [-q] FILE...   (FILE '-' reads standard input)\n");
    return 2;
  }
  int status = 0;
  for (const char* f : files) {
    int s = CheckFile(f, options);
    if (s > status) status = s;
  }
  std::fflush(stdout);
  return status;
}

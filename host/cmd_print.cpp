// orqprint print: prints page scripts through the driver, as an
// application, the graphics engine and the spooler would, into a PJL +
// PCL XL file.
//
// The printer is an installed one (--printer), one installed for this job
// only from a printer description (--pdd), or, with neither, the built-in
// sample model, which then prints the built-in sample job when no script
// is given.  A temporary printer lives in a store of its own that goes
// with the job.
//
// Output is written to a temporary file beside its destination and put in
// place only when the job went through and its stream is whole; a failed
// job leaves nothing behind.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "embedded.h"
#include "gfx_job.h"
#include "input_file.h"
#include "job_options.h"
#include "page_draw.h"
#include "page_image.h"
#include "page_script.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "platform/version.h"
#include "printer_session.h"
#include "spooler_util.h"

namespace fs = std::filesystem;

#ifndef ORQ_VERSION
#define ORQ_VERSION "0.0.0"
#endif

namespace orqprint {

namespace {

constexpr OptionSpec kSpecs[] = {{"printer", true}, {"pdd", true}, {"output", true}};
// Jobs of this many pages report their progress (on a terminal).
constexpr size_t kProgressPages = 10;

int Run(const std::vector<std::string>& args);

}  // namespace

const Command kPrintCommand = {
    "print", "print page scripts through the driver into a PJL + PCL XL file",
    "usage: orqprint print [--printer NAME | --pdd FILE] [-o NAME=VALUE]... [--output FILE|-] [SCRIPT...]\n"
    "\n"
    "Prints the page scripts SCRIPT (docs/page-script.md) as one job and writes\n"
    "what the driver sends to the printer.\n"
    "\n"
    "  --printer NAME   an installed printer (see orqprint printers)\n"
    "  --pdd FILE       a printer of the description FILE, installed for this job\n"
    "                   only (in a store of its own)\n"
    "                   With neither, the built-in sample model prints, and without\n"
    "                   a SCRIPT the built-in sample job.\n"
    "  -o NAME=VALUE    a job option for this job (see orqprint options PRINTER);\n"
    "                   may be given more than once, in order\n"
    "  --output FILE    where the job goes; - for standard output.  By default the\n"
    "                   port of the installed printer, else standard output when it\n"
    "                   is not a terminal.\n"
    "\n"
    "The job's file appears only when the job went through whole.",
    Run};

namespace {

// "-o NAME=VALUE", "-oNAME=VALUE", "--option NAME=VALUE" and
// "--option=NAME=VALUE" leave the arguments, in order, before the common
// parser sees them.
bool TakeJobOptions(std::vector<std::string>* args, std::vector<std::string>* options, std::string* error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args->size(); ++i) {
    const std::string& a = (*args)[i];
    if (a == "--") {
      rest.insert(rest.end(), args->begin() + static_cast<long>(i), args->end());
      break;
    }
    std::string value;
    if (a == "-o" || a == "--option") {
      if (i + 1 >= args->size()) {
        *error = "option '" + a + "' needs NAME=VALUE";
        return false;
      }
      value = (*args)[++i];
    } else if (a.rfind("-o", 0) == 0 && a.size() > 2 && a[1] == 'o') {
      value = a.substr(2);
    } else if (a.rfind("--option=", 0) == 0) {
      value = a.substr(9);
    } else {
      rest.push_back(a);
      continue;
    }
    if (value.find('=') == std::string::npos || value[0] == '=') {
      *error = "'" + value + "' is not NAME=VALUE";
      return false;
    }
    options->push_back(value);
  }
  *args = std::move(rest);
  return true;
}

// "FILE: reason" for a file that cannot be read.
std::string FileError(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

// Reads all of `fd` up to kMaxScriptBytes; false with the reason.
bool ReadAllOf(int fd, const std::string& name, std::string* out, std::string* error) {
  out->clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = FileError(name, errno);
      return false;
    }
    if (n == 0) return true;
    if (out->size() + static_cast<size_t>(n) > kMaxScriptBytes) {
      *error = name + ": longer than a page script may be (64 MiB)";
      return false;
    }
    out->append(chunk, static_cast<size_t>(n));
  }
}

// A page script from a regular file ("-": standard input), at most
// kMaxScriptBytes.
bool ReadWhole(const std::string& path, std::string* out, std::string* error) {
  if (path == "-") return ReadAllOf(STDIN_FILENO, "standard input", out, error);
  std::string why;
  if (ReadInputFile(path, kMaxScriptBytes, out, &why)) return true;
  *error = path + ": " + why;
  return false;
}

// What an input file is, by its first bytes.
enum class InputKind { kScript, kImage, kPostScript };

InputKind KindOf(const std::string& bytes) {
  auto starts = [&](std::string_view sig) { return bytes.compare(0, sig.size(), sig) == 0; };
  if (starts("\x89PNG\r\n\x1a\n")) return InputKind::kImage;
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' &&
      std::isspace(static_cast<unsigned char>(bytes[2]))) {
    return InputKind::kImage;
  }
  if (starts("%!") || starts("\x04%!") || starts("%PDF-") || starts("\xc5\xd0\xd3\xc6")) return InputKind::kPostScript;
  return InputKind::kScript;
}

// What a signal that ends the job has to take away: the job's file beside
// its destination and the temporary store.
struct Leftovers {
  std::mutex lock;
  std::string partial;
  std::string store;
};

Leftovers& JobLeftovers() {
  static auto* l = new Leftovers;
  return *l;
}

// Removes the tree below the open folder `dir` and closes it, with system
// calls only: it runs while the job's thread is stopped wherever it was,
// perhaps inside the allocator.
void RemoveTreeAt(int dir, int depth) {
  alignas(8) char buf[4096];
  for (;;) {
    long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    bool removed = false;
    for (long off = 0; off < n;) {
      struct Entry {
        uint64_t ino;
        int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
      };
      const auto* e = reinterpret_cast<const Entry*>(buf + off);
      off += e->reclen;
      if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
      if (::unlinkat(dir, e->name, 0) == 0) {
        removed = true;
        continue;
      }
      if (depth < 32) {
        int sub = ::openat(dir, e->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) RemoveTreeAt(sub, depth + 1);
      }
      if (::unlinkat(dir, e->name, AT_REMOVEDIR) == 0) removed = true;
    }
    // Entries removed while reading may shift the rest: read again.
    if (removed) ::lseek(dir, 0, SEEK_SET);
  }
  ::close(dir);
}

volatile sig_atomic_t g_job_stopped = 0;

// The job's thread waits here once the program is ending on a signal.
void StopJobThread(int) {
  g_job_stopped = 1;
  for (;;) ::pause();
}

// SIGINT, SIGTERM and SIGHUP go to a thread of their own, which stops the
// job where it is, removes what it left and ends the program with 128 +
// the signal.  Called on the job's thread before any other thread starts,
// so that every thread blocks them.
void WatchSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A reader that goes away is a failed write, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = StopJobThread;
    sigfillset(&stop.sa_mask);
    sigaction(SIGUSR2, &stop, nullptr);
    const pthread_t job = pthread_self();
    std::thread([set, job] {
      int sig = 0;
      while (sigwait(&set, &sig) != 0) {
      }
      Leftovers& l = JobLeftovers();
      // Taken first, so that the job is not stopped half way through
      // naming what it created.
      l.lock.lock();
      pthread_kill(job, SIGUSR2);
      for (int i = 0; i < 2000 && !g_job_stopped; ++i) ::usleep(500);
      if (!l.partial.empty()) ::unlink(l.partial.c_str());
      if (!l.store.empty()) {
        int dir = ::open(l.store.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir >= 0) RemoveTreeAt(dir, 0);
        ::rmdir(l.store.c_str());
      }
      std::_Exit(128 + sig);
    }).detach();
  });
}

// A store of its own for a printer that lives only for this job.
class TemporaryStore {
 public:
  ~TemporaryStore() {
    if (dir_.empty()) return;
    Leftovers& l = JobLeftovers();
    std::lock_guard<std::mutex> guard(l.lock);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    l.store.clear();
  }

  bool Create(std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orqprint-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    Leftovers& l = JobLeftovers();
    std::lock_guard<std::mutex> guard(l.lock);
    if (!mkdtemp(buf.data())) {
      *error = "cannot create a temporary folder in " + pattern.substr(0, pattern.rfind('/')) + ": " +
               std::strerror(errno);
      return false;
    }
    dir_ = buf.data();
    l.store = dir_;
    OrqSetStoreRoot((dir_ + "/store").c_str());
    // Thrown away with the job: nothing in it needs to reach the disk.
    OrqSetStoreDurable(false);
    return true;
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Where a job goes.  Standard output and whatever is not a regular file
// (a device, a FIFO, a socket) are written in place as the job runs.  A
// regular file or a new name gets the job in a file beside it, renamed
// over it only when the job went through; a symbolic link is followed to
// the file it names, and stays a link.
class JobOutput {
 public:
  ~JobOutput() { Discard(); }

  bool Open(const std::string& destination, std::string* error) {
    if (destination == "-") {
      spool_path_ = "-";
      return true;
    }
    std::error_code ec;
    fs::path target = fs::absolute(destination, ec);
    if (ec) {
      *error = FileError(destination, ec.value());
      return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {
        *error = FileError(destination, EISDIR);
        return false;
      }
      if (!S_ISREG(st.st_mode)) {
        spool_path_ = target.string();
        return true;
      }
    } else if (errno != ENOENT) {
      *error = FileError(destination, errno);
      return false;
    }
    // The file a link names (even one that does not exist yet) is the one
    // replaced.
    fs::path real = target;
    for (int hops = 0; fs::is_symlink(real, ec); ++hops) {
      fs::path next = fs::read_symlink(real, ec);
      if (ec || hops >= 40) {
        *error = FileError(destination, ec ? ec.value() : ELOOP);
        return false;
      }
      real = next.is_absolute() ? next : real.parent_path() / next;
    }
    destination_ = real.lexically_normal().string();
    std::string pattern = destination_ + ".part-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    Leftovers& l = JobLeftovers();
    std::lock_guard<std::mutex> guard(l.lock);
    int fd = mkstemp(buf.data());
    if (fd < 0) {
      *error = "cannot create a file beside '" + destination + "': " + std::strerror(errno);
      return false;
    }
    ::close(fd);
    spool_path_ = partial_ = l.partial = buf.data();
    return true;
  }

  // The native path the spooler writes ("-": standard output).
  const std::string& spool_path() const { return spool_path_; }

  // Puts the job in place; false with the reason.
  bool Commit(std::string* error) {
    if (partial_.empty()) return true;
    // A job in the store is private to its user; a file elsewhere keeps
    // the permissions a new file of the user gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(partial_.c_str(), OrqIsInStore(destination_) ? kStoreFileMode : 0666 & ~mask);
    Leftovers& l = JobLeftovers();
    std::lock_guard<std::mutex> guard(l.lock);
    if (std::rename(partial_.c_str(), destination_.c_str()) != 0) {
      *error = "cannot put the job at '" + destination_ + "': " + std::strerror(errno);
      return false;
    }
    partial_.clear();
    l.partial.clear();
    return true;
  }

  void Discard() {
    if (partial_.empty()) return;
    Leftovers& l = JobLeftovers();
    std::lock_guard<std::mutex> guard(l.lock);
    ::unlink(partial_.c_str());
    partial_.clear();
    l.partial.clear();
  }

 private:
  std::string destination_;  // the real path of a file replaced at the end
  std::string partial_;      // the job's file beside it
  std::string spool_path_;
};

// Part i (0 major, 1 minor) of orqprint's version "MAJOR.MINOR.PATCH".
WORD ApplicationVersion(int part) {
  const char* v = ORQ_VERSION;
  for (int i = 0; i < part && *v; ++v) {
    if (*v == '.') ++i;
  }
  return static_cast<WORD>(std::strtoul(v, nullptr, 10));
}

// Installs the description at `pdd` as printer `name` of the current store.
bool InstallTemporaryPrinter(const std::string& pdd, const std::string& name, std::string* error) {
  std::vector<std::string> args = {pdd, "--name", name, "--quiet"};
  if (kInstallCommand.run(args) != kExitDone) {
    *error = "cannot install a printer for '" + pdd + "'";
    return false;
  }
  return true;
}

// The built-in sample model's files, written to `dir`; answers the path of
// its description.
bool WriteSampleModel(const std::string& dir, std::string* path, std::string* error) {
  for (const orq_embedded::File& f : EmbeddedFiles()) {
    std::ofstream out(dir + "/" + f.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.bytes), static_cast<std::streamsize>(f.size));
    if (!out) {
      *error = "cannot write the sample model";
      return false;
    }
  }
  *path = dir + "/" + kSampleModel;
  return true;
}

// The port of an installed printer as a native path ("-": standard output).
bool PrinterPort(const Printer& printer, std::string* port, std::string* error) {
  SpoolerRecord record;
  const PRINTER_INFO_2W* info = GetPrinterRecord(printer.handle(), 2, &record) ? record.as<PRINTER_INFO_2W>() : nullptr;
  if (!info || !info->pPortName || !info->pPortName[0]) {
    *error = "printer '" + Narrow(printer.name().c_str()) + "' has no port; give --output";
    return false;
  }
  std::u16string name = info->pPortName;
  if (name == u"-") {
    *port = "-";
  } else if (name.find(u':') == 1 || name[0] == u'\\' || name[0] == u'/') {
    *port = OrqMapPath(name.c_str());
  } else {
    *error = "printer '" + Narrow(printer.name().c_str()) + "' prints to '" + Narrow(name.c_str()) +
             "', which is no file; give --output";
    return false;
  }
  return true;
}

int Run(const std::vector<std::string>& raw_args) {
  const Command& self = kPrintCommand;
  std::vector<std::string> args = raw_args;
  std::vector<std::string> job_options;
  std::string error;
  if (!TakeJobOptions(&args, &job_options, &error)) return UsageError(self, "%s", error.c_str());
  ParsedArgs parsed;
  if (!ParseArgs(args, kSpecs, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.Has("printer") && parsed.Has("pdd")) return UsageError(self, "give --printer or --pdd, not both");
  const bool sample = !parsed.Has("printer") && !parsed.Has("pdd");
  if (!sample && parsed.positional.empty()) return UsageError(self, "give at least one page script");
  if (parsed.Has("printer") && parsed.Value("printer").empty()) return UsageError(self, "the printer's name is empty");
  if (parsed.Has("pdd") && parsed.Value("pdd").empty()) return UsageError(self, "option '--pdd' needs a file");
  if (parsed.Has("output") && parsed.Value("output").empty()) return UsageError(self, "option '--output' needs a file");

  WatchSignals();

  // The scripts are read whole before anything is installed or printed.
  std::vector<ScriptPage> pages;
  std::u16string document;
  if (parsed.positional.empty()) {
    const orq_embedded::File* script = FindEmbedded(kSampleScript);
    std::string text(reinterpret_cast<const char*>(script->bytes), script->size);
    if (!ParsePageScript(text, kSampleScript, &pages, &error)) return Fail("%s", error.c_str());
    document = u"orqprint sample job";
  }
  bool read_stdin = false;
  for (const std::string& input : parsed.positional) {
    const bool from_stdin = input == "-";
    if (from_stdin && read_stdin) return UsageError(self, "standard input (-) is given twice");
    read_stdin = read_stdin || from_stdin;
    const std::string source = from_stdin ? "standard input" : input;
    std::string text;
    // A page image prints as a page of its own, fitted to the page.
    if (!from_stdin && IsPageImageName(input)) {
      text = ImagePageScript(fs::absolute(input).string());
    } else {
      if (!ReadWhole(input, &text, &error)) return Fail("%s", error.c_str());
      switch (KindOf(text)) {
        case InputKind::kImage:
          if (from_stdin) return Fail("standard input: a page image is printed from its file, not from standard input");
          text = ImagePageScript(fs::absolute(input).string());
          break;
        case InputKind::kPostScript:
          return Fail("%s: not a page script (PostScript is not printed; see docs/page-script.md)", source.c_str());
        case InputKind::kScript:
          break;
      }
    }
    if (!ParsePageScript(text, source, &pages, &error)) return Fail("%s", error.c_str());
    if (document.empty()) document = from_stdin ? u"standard input" : Wide(fs::path(input).filename().string());
  }
  if (pages.empty()) return Fail("the page scripts hold no page");

  std::string printer_name = parsed.Value("printer");
  TemporaryStore store;
  if (!parsed.Has("printer")) {
    std::string pdd = parsed.Value("pdd");
    if (!store.Create(&error)) return Fail("%s", error.c_str());
    if (sample) {
      fs::create_directories(store.dir() + "/model");
      if (!WriteSampleModel(store.dir() + "/model", &pdd, &error)) return Fail("%s", error.c_str());
    } else {
      std::error_code ec;
      pdd = fs::absolute(pdd, ec).string();
    }
    printer_name = fs::path(pdd).stem().string();
    if (!InstallTemporaryPrinter(pdd, printer_name, &error)) return Fail("%s", error.c_str());
  }

  // orqprint is the application that prints: its version goes into the
  // job's header.
  OrqSetApplicationVersion(nullptr, ApplicationVersion(0), ApplicationVersion(1));

  PrinterSession session;
  if (!session.Open(printer_name, PRINTER_ACCESS_USE, &error)) return Fail("%s", error.c_str());
  PrinterOptions options(&session.settings, session.color_device);
  for (const std::string& o : job_options) {
    std::string why;
    if (!options.Assign(o, &why)) return Fail("%s: %s", printer_name.c_str(), why.c_str());
  }

  // What the driver takes but this job cannot show is said, by name.
  for (const std::string& o : job_options) {
    const JobOption* option = FindJobOption(o.substr(0, o.find('=')));
    const char* note = option ? NoEffectNote(*option, session.color_device) : nullptr;
    if (note) std::fprintf(stderr, "orqprint: warning: %s %s\n", o.c_str(), note);
  }

  std::string destination = parsed.Value("output");
  if (destination.empty()) {
    if (parsed.Has("printer")) {
      if (!PrinterPort(session.printer, &destination, &error)) return Fail("%s", error.c_str());
    } else if (isatty(STDOUT_FILENO)) {
      return UsageError(self, "give --output FILE (the job is not written to a terminal)");
    } else {
      destination = "-";
    }
  }
  // Collated copies are the print processor's: the driver prints each
  // page once and the document is played once for each copy, each copy a
  // document of its own, so that a copy starts on a sheet of its own under
  // N-up, duplex and booklets.
  const tagDRVDEVMODE* dm = session.settings.devmode();
  const int sets = dm && dm->dmPublic.dmCollate == 1 ? std::max<int>(1, dm->dmPublic.dmCopies) : 1;

  JobOutput output;
  if (!output.Open(destination, &error)) return Fail("%s", error.c_str());

  JobRequest request;
  request.session = &session;
  request.document = document;
  request.output = output.spool_path();
  request.pages = &pages;
  request.progress = pages.size() * static_cast<size_t>(sets) >= kProgressPages && isatty(STDERR_FILENO);
  for (int set = 0; set < sets; ++set) {
    if (RunGfxJob(request, &error)) continue;
    // A write that fell short is told by the system's reason for it.
    if (int why = OrqPortWriteError(session.printer.handle())) {
      return Fail("%s", FileError(destination == "-" ? "standard output" : destination, why).c_str());
    }
    return Fail("the job failed: %s", error.c_str());
  }
  // The job's writes were each checked as the job ran, and a short one
  // fails the job: what reached the port is the whole stream.
  if (!output.Commit(&error)) return Fail("%s", error.c_str());
  if (destination != "-") {
    std::fprintf(stderr, "orqprint: printed %zu page%s on '%s' to %s\n", pages.size(), pages.size() == 1 ? "" : "s",
                 printer_name.c_str(), destination.c_str());
  }
  return kExitDone;
}

}  // namespace

}  // namespace orqprint

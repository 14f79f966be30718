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
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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
#include "pxldump/decoder.h"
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

bool ReadWhole(const std::string& path, std::string* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read '" + path + "'";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// A store of its own for a printer that lives only for this job.
class TemporaryStore {
 public:
  ~TemporaryStore() {
    if (dir_.empty()) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  bool Create(std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orqprint-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
      *error = "cannot create a temporary folder: " + std::string(std::strerror(errno));
      return false;
    }
    dir_ = buf.data();
    OrqSetStoreRoot((dir_ + "/store").c_str());
    // Thrown away with the job: nothing in it needs to reach the disk.
    OrqSetStoreDurable(false);
    return true;
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The file of a job before it is handed over: created beside its
// destination (or in the temporary folder for standard output), renamed
// into place or copied out at the end, removed on failure.
class PendingOutput {
 public:
  ~PendingOutput() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  bool Create(const std::string& destination, std::string* error) {
    to_stdout_ = destination == "-";
    std::string base;
    if (to_stdout_) {
      const char* tmp = std::getenv("TMPDIR");
      base = std::string(tmp && *tmp ? tmp : "/tmp") + "/orqprint-out";
    } else {
      std::error_code ec;
      fs::path target = fs::absolute(destination, ec);
      if (ec) {
        *error = "cannot use '" + destination + "' as output";
        return false;
      }
      destination_ = target.string();
      base = destination_;
    }
    std::string pattern = base + ".part-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    int fd = mkstemp(buf.data());
    if (fd < 0) {
      *error = "cannot create '" + pattern.substr(0, pattern.size() - 7) + "...': " + std::strerror(errno);
      return false;
    }
    ::close(fd);
    path_ = buf.data();
    return true;
  }

  const std::string& path() const { return path_; }

  bool Commit(std::string* error) {
    if (to_stdout_) {
      std::ifstream in(path_, std::ios::binary);
      std::fflush(stdout);
      char chunk[65536];
      while (in) {
        in.read(chunk, sizeof chunk);
        std::streamsize n = in.gcount();
        if (n > 0 && std::fwrite(chunk, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
          *error = "cannot write to standard output";
          return false;
        }
      }
      if (std::fflush(stdout) != 0) {
        *error = "cannot write to standard output";
        return false;
      }
      return true;
    }
    // The file keeps the permissions a new file of the user gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0666 & ~mask);
    if (std::rename(path_.c_str(), destination_.c_str()) != 0) {
      *error = "cannot put the job at '" + destination_ + "': " + std::strerror(errno);
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  bool to_stdout_ = false;
  std::string destination_;
  std::string path_;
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

  // The scripts are read whole before anything is installed or printed.
  std::vector<ScriptPage> pages;
  std::u16string document;
  if (parsed.positional.empty()) {
    const orq_embedded::File* script = FindEmbedded(kSampleScript);
    std::string text(reinterpret_cast<const char*>(script->bytes), script->size);
    if (!ParsePageScript(text, kSampleScript, &pages, &error)) return Fail("%s", error.c_str());
    document = u"orqprint sample job";
  }
  for (const std::string& input : parsed.positional) {
    std::string text;
    // A page image prints as a page of its own, fitted to the page.
    if (IsPageImageName(input)) {
      text = ImagePageScript(fs::absolute(input).string());
    } else if (!ReadInputFile(input, kMaxScriptBytes, &text, &error)) {
      return Fail("%s: %s", input.c_str(), error.c_str());
    }
    if (!ParsePageScript(text, input, &pages, &error)) return Fail("%s", error.c_str());
    if (document.empty()) document = Wide(fs::path(input).filename().string());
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
  PendingOutput output;
  if (!output.Create(destination, &error)) return Fail("%s", error.c_str());

  JobRequest request;
  request.session = &session;
  request.document = document;
  request.output = output.path();
  request.pages = &pages;
  request.progress = pages.size() >= kProgressPages && isatty(STDERR_FILENO);
  if (!RunGfxJob(request, &error)) return Fail("the job failed: %s", error.c_str());

  // A stream cut short (a write lost on the way) is no job.
  std::string bytes;
  if (!ReadWhole(output.path(), &bytes, &error)) return Fail("%s", error.c_str());
  pxldump::Stream stream = pxldump::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!stream.ok()) return Fail("the job failed: its output is not whole (%s)", FormatFault(*stream.fault).c_str());
  if (!output.Commit(&error)) return Fail("%s", error.c_str());
  if (destination != "-") {
    std::fprintf(stderr, "orqprint: printed %zu page%s on '%s' to %s\n", pages.size(), pages.size() == 1 ? "" : "s",
                 printer_name.c_str(), destination.c_str());
  }
  return kExitDone;
}

}  // namespace

}  // namespace orqprint

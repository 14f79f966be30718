// orqprint install: adds a printer for a printer description (PDD file), as
// an installer and the spooler would.
//
// The description, the files it includes and its plug-in are copied into
// a folder of their own in the store's driver directory, one for each
// driver (named after the description's *Product); the plug-in is named
// like the description with the extension "DLL", where the driver looks
// for it.  A model without a plug-in of its own gets the project's minimal
// plug-in.  The files are copied into a staging folder, compiled there as
// the driver compiles them, and only then put in place, so that a refused
// description changes nothing.  Then the driver and the printer are added
// to the spooler, and the printer interface library runs its installation
// event (default settings, spooler forms).
//
// A printer keeps the description it was installed with: another
// description of the same model replaces the installed one only with
// --replace, and then for every printer of the model.  Installs of one
// store take turns (a lock file in the store).  A printer installed again
// keeps its place while it changes (its record is written whole), so that
// other programs never find it missing.
//
// The printer's port is where its jobs go: the --output file, or "-" for
// standard output; by default a file in the store, C:\output\<printer>.pxl.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>  // renameat2
#include <stdlib.h>
#include <strings.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli.h"
#include "commands.h"
#include "job_options.h"
#include "input_file.h"
#include "orqui_library.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "printer_name.h"
#include "printer_session.h"
#include "settings/bdd_cache.h"
#include "settings/bdd_format.h"
#include "settings/pdd_compile.h"
#include "spooler_util.h"
#include "watermark_list.h"
#include "store_fonts.h"

namespace fs = std::filesystem;

namespace orqprint {

namespace {

constexpr OptionSpec kSpecs[] = {{"name", true}, {"output", true}, {"replace", false}, {"quiet", false}};
// Limits on what a description may pull in.
constexpr size_t kMaxDescriptionBytes = 16u << 20;
constexpr int kMaxIncludeDepth = 8;
constexpr size_t kMaxIncludedFiles = 64;
// The minimal plug-in, built beside the printer interface library.
constexpr char kMinimalPlugIn[] = "liborqminimal.so";

int Run(const std::vector<std::string>& args);

}  // namespace

const Command kInstallCommand = {"install", "install a printer from a printer description (PDD file)",
                                 "usage: orqprint install PDD [--name NAME] [--output FILE] [--replace] [--quiet]\n"
                                 "\n"
                                 "Installs a printer for the description PDD: copies it, the files it includes\n"
                                 "and its plug-in into the store's driver directory, adds the printer to the\n"
                                 "spooler and stores its default settings and paper forms.\n"
                                 "\n"
                                 "  --name NAME    the printer's name (default: the file name of PDD without\n"
                                 "                 its extension)\n"
                                 "  --output FILE  where the printer's jobs go (its port): a file, or - for\n"
                                 "                 standard output (default: output/NAME.pxl in the store)\n"
                                 "  --replace      replace an installed printer of the same name (keeping\n"
                                 "                 the settings the new description still offers), or the\n"
                                 "                 installed description of the same model for all its\n"
                                 "                 printers\n"
                                 "  --quiet        no message when the printer is installed\n"
                                 "\n"
                                 "The plug-in is the file beside PDD named like it with the extension DLL\n"
                                 "(MODEL.PDD -> MODEL.DLL, or libmodel.so), else the project's minimal plug-in.\n"
                                 "The watermarks of MODEL.ini beside PDD (its section Watermarks) become the\n"
                                 "printer's watermarks (orqprint options lists them).",
                                 Run};

namespace {

struct Plan {
  fs::path description;            // the PDD file given
  std::vector<fs::path> includes;  // relative to the description's folder
  fs::path plugin;                 // the plug-in to copy
  std::u16string printer;
  std::u16string port;
  std::u16string driver;  // the driver's name: the description's product, else its file name
};

// A description is read only from a regular file, never past its limit.
bool ReadWholeFile(const fs::path& path, std::string* out, std::string* why = nullptr) {
  std::string reason;
  const bool ok = ReadInputFile(path.string(), kMaxDescriptionBytes, out, &reason);
  if (why) *why = reason;
  return ok;
}

// The names after "*Include:" in a description: the text inside quotes,
// or up to the first blank, as the description reader takes it.
std::vector<std::string> IncludedNames(std::string text) {
  std::vector<std::string> names;
  for (char& c : text) {
    if (c == '\r') c = '\n';  // lines may end in CR alone
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 9, "*Include:") != 0) continue;
    std::string rest = line.substr(start + 9);
    size_t b = rest.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    rest = rest.substr(b);
    if (!rest.empty() && rest[0] == '"') rest = rest.substr(1);
    size_t e = rest.find_first_of("\"\n\t ");
    std::string name = rest.substr(0, e);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// The description's included files, relative to its folder, checked to lie
// inside it: they are copied beside it and read from there.  A missing
// included file is an error: the printer would lose what it holds.
bool CollectIncludes(const fs::path& base_dir, const fs::path& file, int depth, std::set<fs::path>* seen,
                     std::vector<fs::path>* out, std::string* error) {
  std::string text;
  std::string why;
  if (!ReadWholeFile(file, &text, &why)) {
    *error = file.string() + ": " + why;
    return false;
  }
  for (const std::string& raw : IncludedNames(text)) {
    std::string name = raw;
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    fs::path rel = (file.parent_path().lexically_relative(base_dir) / name).lexically_normal();
    if (fs::path(name).is_absolute() || rel.empty() || *rel.begin() == "..") {
      *error = "'" + file.filename().string() + "' includes '" + raw + "', which lies outside its folder";
      return false;
    }
    if (!seen->insert(rel).second) continue;
    if (depth >= kMaxIncludeDepth || out->size() >= kMaxIncludedFiles) {
      *error = "'" + file.filename().string() + "' includes too many files";
      return false;
    }
    struct stat st {};
    if (::stat((base_dir / rel).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      const std::string reason = S_ISREG(st.st_mode) || st.st_mode == 0 ? std::strerror(errno) : "not a regular file";
      *error = file.filename().string() + ": cannot include '" + raw + "': " + reason;
      return false;
    }
    out->push_back(rel);
    if (!CollectIncludes(base_dir, base_dir / rel, depth + 1, seen, out, error)) return false;
  }
  return true;
}

// The model named by the description's *Product keyword (the text inside
// its quotes), empty when it has none.  The driver is named after it, as a
// driver's name is its model's: the graphics library takes the driver's
// name for the device's and checks it against the model of the settings.
std::string ProductName(const fs::path& description) {
  std::string text;
  if (!ReadWholeFile(description, &text)) return {};
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 9, "*Product:") != 0) continue;
    size_t open = line.find('"', start + 9);
    size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || close == open + 1) return {};
    return line.substr(open + 1, close - open - 1);
  }
  return {};
}

// The plug-in path of a description file name: its last three characters
// replaced by "DLL" (MODEL.PDD -> MODEL.DLL).
std::string PlugInName(const std::string& description) {
  return description.substr(0, description.size() - 3) + "DLL";
}

// A file of that name in `dir`, matched ignoring case.
fs::path FindIgnoringCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::string f = e.path().filename().string();
    if (f.size() == name.size() && strncasecmp(f.c_str(), name.c_str(), f.size()) == 0 && e.is_regular_file(ec)) {
      return e.path();
    }
  }
  return {};
}

fs::path ChoosePlugIn(const fs::path& description, const OrqUi& ui) {
  const fs::path dir = description.parent_path();
  const std::string file = description.filename().string();
  fs::path own = FindIgnoringCase(dir, PlugInName(file));
  if (own.empty()) {
    std::string stem = description.stem().string();
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    own = FindIgnoringCase(dir, "lib" + stem + ".so");
  }
  if (!own.empty()) return own;
  std::string library = ui.Path();
  if (library.empty()) return {};
  fs::path minimal = fs::path(library).parent_path() / kMinimalPlugIn;
  std::error_code ec;
  return fs::is_regular_file(minimal, ec) ? minimal : fs::path();
}

// File names of the port: the printer's name with anything but letters,
// digits, '.', '-' and '_' made '_'.  A name that lost characters so gets
// a hash of the whole name, so that printers of different names never
// share a port ("a/b" and "a:b").  Long names keep a readable head.
std::string PortFileName(const std::u16string& printer) {
  std::string name = Narrow(printer.c_str());
  bool changed = false;
  for (char& c : name) {
    bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    if (!plain) {
      c = '_';
      changed = true;
    }
  }
  if (name.empty() || name[0] == '.') name.insert(0, "_");
  if (name.size() > 120) {
    name.resize(120);
    changed = true;
  }
  if (changed) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the name's UTF-16 units
    for (char16_t u : printer) {
      h = (h ^ (u & 0xFF)) * 1099511628211ull;
      h = (h ^ (u >> 8)) * 1099511628211ull;
    }
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
    name += tail;
  }
  return name;
}

bool CopyInto(const fs::path& from, const fs::path& to, std::string* error) {
  std::string bytes;
  std::ifstream in(from, std::ios::binary);
  std::ostringstream s;
  if (in) s << in.rdbuf();
  bytes = s.str();
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (!in || !OrqWriteFileAtomic(to.string(), bytes.data(), bytes.size())) {
    *error = "cannot copy '" + from.string() + "' to '" + to.string() + "': " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool DriverDirectory(std::u16string* windows, fs::path* native, std::string* error) {
  DWORD needed = 0;
  std::vector<WCHAR> buffer(MAX_PATH + 1);
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer.data()),
                                  static_cast<DWORD>(buffer.size() * sizeof(WCHAR)), &needed)) {
    *error = "the spooler names no driver directory";
    return false;
  }
  *windows = buffer.data();
  *native = OrqMapPath(windows->c_str());
  std::error_code ec;
  fs::create_directories(*native, ec);
  return true;
}

// The folder of a driver's files in the driver directory: its name made
// plain, and a number of the whole name, so that two names never share one.
std::string DriverFolder(const std::u16string& driver) {
  std::string plain = PortFileName(driver);
  if (plain.size() > 48) plain.resize(48);
  uint32_t h = 2166136261u;
  for (char16_t c : driver) h = (h ^ static_cast<uint32_t>(c)) * 16777619u;
  char tail[16];
  std::snprintf(tail, sizeof tail, "-%08x", h);
  return plain + tail;
}

// Copies the description, its includes and its plug-in into `folder`.
bool CopyDriverFiles(const Plan& plan, const fs::path& folder, std::string* error) {
  const std::string file = plan.description.filename().string();
  const fs::path source_dir = plan.description.parent_path();
  if (!CopyInto(plan.description, folder / file, error)) return false;
  for (const fs::path& rel : plan.includes) {
    if (!CopyInto(source_dir / rel, folder / rel, error)) return false;
  }
  return CopyInto(plan.plugin, folder / PlugInName(file), error);
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::string x, y;
  return ReadWholeFile(a, &x) && ReadWholeFile(b, &y) && x == y;
}

// Whether `folder` holds exactly the files the plan would copy.
bool HoldsSameFiles(const Plan& plan, const fs::path& folder) {
  const std::string file = plan.description.filename().string();
  if (!SameBytes(plan.description, folder / file)) return false;
  for (const fs::path& rel : plan.includes) {
    if (!SameBytes(plan.description.parent_path() / rel, folder / rel)) return false;
  }
  return SameBytes(plan.plugin, folder / PlugInName(file));
}

// Compiles the description at `path` as the driver will.
bool Compiles(const fs::path& path) {
  HGLOBAL header = DDIStartup(nullptr);
  auto* h = header ? static_cast<BDD*>(GlobalLock(header)) : nullptr;
  const bool ok = h && DDIReadPDDFile(0, header, h, Wide(path.string()).c_str());
  if (h) GlobalUnlock(header);
  if (header) BddFree(header);
  return ok;
}

// Adds the driver whose files are in `folder_w` (added again, it is
// replaced, as an upgrade replaces it).
bool AddDriver(const Plan& plan, const std::u16string& folder_w, std::string* error) {
  const std::string file = plan.description.filename().string();
  std::u16string dependent;
  for (const fs::path& rel : plan.includes) dependent += Wide(rel.string()) + u'\0';
  const std::string plugin = PlugInName(file);
  dependent += Wide(plugin) + u'\0';
  dependent += u'\0';

  std::u16string data_file = folder_w + u"\\" + Wide(file);
  std::u16string driver_path = kOrqGfxName;
  std::u16string config_file = kOrqUiName;
  std::u16string name = plan.driver;
  std::u16string datatype = u"RAW";
  DRIVER_INFO_3W info{};
  info.cVersion = 3;
  info.pName = name.data();
  info.pDriverPath = driver_path.data();
  info.pDataFile = data_file.data();
  info.pConfigFile = config_file.data();
  info.pDependentFiles = dependent.data();
  info.pDefaultDataType = datatype.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
    *error = "the spooler refused the driver: " + SpoolerError(GetLastError());
    return false;
  }
  return true;
}

bool AddPrinter(const Plan& plan, std::string* error) {
  std::u16string name = plan.printer, driver = plan.driver, port = plan.port;
  std::u16string processor = u"WinPrint", datatype = u"RAW";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pDriverName = driver.data();
  info.pPortName = port.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!printer) {
    *error = "the spooler refused printer '" + Narrow(name.c_str()) + "': " + SpoolerError(GetLastError());
    return false;
  }
  ClosePrinter(printer);
  return true;
}

bool DeletePrinterNamed(const std::u16string& name) {
  Printer p;
  return p.Open(name, PRINTER_ALL_ACCESS) && DeletePrinter(p.handle());
}

// The name of the printer a replacement by another model sets up first: a
// name no user printer can have (installs take turns, so one name does).
// One left by a killed install goes with the next.
constexpr char16_t kScratchPrinter[] = u"\x01orqprint install";

// Gives the installed printer `printer` the driver of `plan`, set up in
// full, in one step: the driver sets up a scratch printer of the new model
// (defaults, printer data, forms), whose set-up the printer takes over in
// one write.  Other programs see the old printer or the new one, never
// none, and a kill at any moment leaves one that prints.
bool TakeNewModel(const OrqUi& ui, const Plan& plan, HANDLE printer, std::string* error) {
  Plan scratch = plan;
  scratch.printer = kScratchPrinter;
  if (!AddPrinter(scratch, error)) return false;
  std::u16string name = kScratchPrinter;
  Printer from;
  bool ok = ui.DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0) && HasStoredDefaults(kScratchPrinter) &&
            from.Open(kScratchPrinter, PRINTER_ALL_ACCESS);
  if (!ok) {
    *error = "the driver cannot set up printer '" + Narrow(plan.printer.c_str()) + "' from '" +
             plan.description.filename().string() + "'";
  } else if (!OrqTakePrinterSetup(printer, from.handle())) {
    *error = "cannot set up '" + Narrow(plan.printer.c_str()) + "' again: " + SpoolerError(GetLastError());
    ok = false;
  }
  if (from.handle()) DeletePrinter(from.handle());
  from.Close();
  if (!ok) DeletePrinterNamed(kScratchPrinter);
  return ok;
}

// Printers of the same driver (other than `except`) get the upgrade call,
// as the spooler makes it when a driver is replaced.
void UpgradeOtherPrinters(const OrqUi& ui, const std::u16string& driver, const std::u16string& except,
                          const std::u16string& old_dir) {
  SpoolerRecord all;
  DWORD count = 0;
  if (!EnumPrinters2(&all, &count)) return;
  const auto* printers = all.as<PRINTER_INFO_2W>();
  for (DWORD i = 0; printers && i < count; ++i) {
    const PRINTER_INFO_2W& p = printers[i];
    if (!p.pDriverName || !p.pPrinterName || driver != p.pDriverName || except == p.pPrinterName) continue;
    std::u16string name = p.pPrinterName, dir = old_dir;
    DRIVER_UPGRADE_INFO_1 upgrade{name.data(), dir.data()};
    ui.DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&upgrade));
  }
}

// The printers that use `driver`, other than `except`.
std::vector<std::u16string> PrintersOf(const std::u16string& driver, const std::u16string& except) {
  std::vector<std::u16string> names;
  SpoolerRecord all;
  DWORD count = 0;
  if (!EnumPrinters2(&all, &count)) return names;
  const auto* printers = all.as<PRINTER_INFO_2W>();
  for (DWORD i = 0; printers && i < count; ++i) {
    if (!printers[i].pDriverName || !printers[i].pPrinterName || driver != printers[i].pDriverName) continue;
    if (except == printers[i].pPrinterName) continue;
    names.push_back(printers[i].pPrinterName);
  }
  return names;
}

// The job options a printer has now, as "NAME=VALUE".
std::vector<std::string> CurrentOptions(const std::u16string& printer) {
  std::vector<std::string> out;
  PrinterSession session;
  std::string error;
  if (!session.Open(Narrow(printer.c_str()), PRINTER_ACCESS_USE, &error)) return out;
  PrinterOptions options(&session.settings, session.color_device);
  for (const JobOption& option : AllJobOptions()) {
    if (!options.IsOffered(option)) continue;
    std::string value = options.Current(option);
    if (!value.empty()) out.push_back(std::string(option.name) + "=" + value);
  }
  return out;
}

// Gives the printer those of `kept` that its description still offers.
void RestoreOptions(const std::u16string& printer, const std::vector<std::string>& kept) {
  if (kept.empty()) return;
  PrinterSession session;
  std::string error;
  if (!session.Open(Narrow(printer.c_str()), PRINTER_ALL_ACCESS, &error)) return;
  PrinterOptions options(&session.settings, session.color_device);
  for (const std::string& assignment : kept) {
    std::string why;
    options.Assign(assignment, &why);  // an option the description no longer has stays at its default
  }
  if (!session.settings.StoreAsDefaults(&error)) {
    std::fprintf(stderr, "orqprint: warning: the settings of '%s' could not be kept: %s\n",
                 Narrow(printer.c_str()).c_str(), error.c_str());
  }
}

// The folder's files take the place of `target`'s in one step.
bool PutInPlace(const fs::path& staged, const fs::path& target, std::string* error) {
  std::error_code ec;
  if (fs::exists(target, ec)) {
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      *error = "cannot put the driver's files at '" + target.string() + "': " + std::strerror(errno);
      return false;
    }
    fs::remove_all(staged, ec);  // now the old files
    return true;
  }
  if (std::rename(staged.c_str(), target.c_str()) != 0) {
    *error = "cannot put the driver's files at '" + target.string() + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

// A staging folder in the driver directory, removed with what is in it
// unless it was put in place.
class Staging {
 public:
  ~Staging() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  bool Create(const fs::path& dir, std::string* error) {
    std::string pattern = (dir / ".staging-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      *error = "cannot create a folder in '" + dir.string() + "': " + std::strerror(errno);
      return false;
    }
    path_ = pattern;
    return true;
  }
  const fs::path& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  fs::path path_;
};

// The port as the file it writes ("-": standard output).
std::string ShownPort(const std::u16string& port) {
  if (port == u"-") return "standard output";
  if (port.find(u':') == 1 || port[0] == u'\\') return OrqMapPath(port.c_str());
  return Narrow(port.c_str());
}

int Run(const std::vector<std::string>& args) {
  const Command& self = kInstallCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, kSpecs, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() != 1) return UsageError(self, "give one printer description (PDD file)");

  Plan plan;
  std::error_code ec;
  const std::string& given = parsed.positional[0];
  plan.description = fs::absolute(given, ec);
  struct stat st {};
  if (ec || ::stat(plan.description.c_str(), &st) != 0) {
    return Fail("%s: %s", given.c_str(), std::strerror(ec ? ec.value() : errno));
  }
  if (!S_ISREG(st.st_mode)) return Fail("%s: %s", given.c_str(), S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  const std::string file = plan.description.filename().string();
  if (file.size() <= 3) return Fail("the description's file name '%s' is too short", file.c_str());
  std::set<fs::path> seen;
  if (!CollectIncludes(plan.description.parent_path(), plan.description, 0, &seen, &plan.includes, &error)) {
    return Fail("%s", error.c_str());
  }

  const std::string printer_name = parsed.Value("name", plan.description.stem().string());
  if (!CheckPrinterName(printer_name, &error)) return UsageError(self, "%s", error.c_str());
  plan.printer = Wide(printer_name);
  const std::string product = ProductName(plan.description);
  plan.driver = Wide(product.empty() ? file : product);
  if (parsed.Has("output")) {
    std::string output = parsed.Value("output");
    if (output.empty()) return UsageError(self, "option '--output' needs a file");
    if (output != "-") output = fs::absolute(output, ec).lexically_normal().string();
    plan.port = Wide(output);
  } else {
    plan.port = u"C:\\output\\" + Wide(PortFileName(plan.printer)) + u".pxl";
  }
  const bool replace = parsed.Has("replace");

  if (!LockInstalls(&error)) return Fail("%s", error.c_str());
  DeletePrinterNamed(kScratchPrinter);  // left by an install that was killed
  Printer existing;
  const bool exists = existing.Open(plan.printer, PRINTER_ACCESS_USE);
  existing.Close();
  if (exists && !replace) {
    return Fail("printer '%s' is installed already (use --replace to install it again)",
                Narrow(plan.printer.c_str()).c_str());
  }

  OrqUi ui;
  if (!ui.Load(kOrqUiName, &error)) return Fail("%s", error.c_str());
  plan.plugin = ChoosePlugIn(plan.description, ui);
  if (plan.plugin.empty()) return Fail("no plug-in for '%s', and the minimal plug-in is missing", file.c_str());

  std::u16string dir_w;
  fs::path dir;
  if (!DriverDirectory(&dir_w, &dir, &error)) return Fail("%s", error.c_str());
  // Installs take turns: a staging folder found now was left by one that
  // was killed.
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().rfind(".staging-", 0) == 0) fs::remove_all(e.path(), ec);
  }
  const std::string folder = DriverFolder(plan.driver);
  const fs::path target = dir / folder;
  const std::u16string target_w = dir_w + u"\\" + Wide(folder);

  // Printers of this model keep their description unless told otherwise.
  const bool same_files = HoldsSameFiles(plan, target);
  const std::vector<std::u16string> others = PrintersOf(plan.driver, plan.printer);
  if (!same_files && !others.empty() && !replace) {
    std::string names;
    for (const std::u16string& n : others) names += (names.empty() ? "'" : ", '") + Narrow(n.c_str()) + "'";
    return Fail("printer%s %s of '%s' use%s another description of that model; give --replace to put '%s' in its "
                "place for them too",
                others.size() == 1 ? "" : "s", names.c_str(), Narrow(plan.driver.c_str()).c_str(),
                others.size() == 1 ? "s" : "", given.c_str());
  }

  // The files are checked where they will be read from before anything
  // installed changes.
  if (!same_files) {
    Staging staging;
    if (!staging.Create(dir, &error) || !CopyDriverFiles(plan, staging.path(), &error)) return Fail("%s", error.c_str());
    if (!Compiles(staging.path() / file)) {
      return Fail("%s: the driver cannot compile it (see orqpdd check %s)", given.c_str(), given.c_str());
    }
    if (!PutInPlace(staging.path(), target, &error)) return Fail("%s", error.c_str());
    staging.Release();
  }

  // From here the printer is replaced as one step: the signals that end a
  // job wait until it is done.
  const std::vector<std::string> kept = exists ? CurrentOptions(plan.printer) : std::vector<std::string>{};
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &block, &old_mask);
  struct Unblock {
    sigset_t mask;
    ~Unblock() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } unblock{old_mask};

  const bool had_driver = !others.empty();
  if (!AddDriver(plan, target_w, &error)) return Fail("%s", error.c_str());
  // An installed printer is set up again where it stands, so that it is
  // never missing: its port, or for another model its whole set-up,
  // changes in one write of its record.  The old driver goes once the printer works
  // with the new one and no other printer uses it.
  bool updated = false;
  std::u16string old_driver, old_data_file;
  if (exists) {
    Printer p;
    SpoolerRecord record, driver_record;
    const PRINTER_INFO_2W* info = p.Open(plan.printer, PRINTER_ALL_ACCESS) && GetPrinterRecord(p.handle(), 2, &record)
                                      ? record.as<PRINTER_INFO_2W>()
                                      : nullptr;
    if (info && info->pDriverName) {
      std::u16string port = plan.port;
      PRINTER_INFO_2W change{};
      change.pPortName = port.data();
      if (plan.driver != info->pDriverName) {
        old_driver = info->pDriverName;
        const auto* d = GetDriverRecord(p.handle(), 2, &driver_record) ? driver_record.as<DRIVER_INFO_2W>() : nullptr;
        if (d && d->pDataFile) old_data_file = d->pDataFile;
        if (!TakeNewModel(ui, plan, p.handle(), &error)) return Fail("%s", error.c_str());
      } else if (!SetPrinterW(p.handle(), 2, reinterpret_cast<LPBYTE>(&change), 0)) {
        return Fail("cannot change the port of '%s': %s", Narrow(plan.printer.c_str()).c_str(),
                    SpoolerError(GetLastError()).c_str());
      }
      updated = true;
    }
  }
  if (exists && !updated && !DeletePrinterNamed(plan.printer)) {
    return Fail("cannot remove the installed printer '%s'", Narrow(plan.printer.c_str()).c_str());
  }
  if (!updated && !AddPrinter(plan, &error)) return Fail("%s", error.c_str());

  // A port in the store needs its folder.
  if (plan.port.rfind(u"C:\\", 0) == 0) {
    fs::create_directories(fs::path(OrqMapPath(plan.port.c_str())).parent_path(), ec);
  }

  // The model's watermark definitions (MODEL.ini beside MODEL.PDD) go into
  // the printer's INI file in the Windows directory, where the driver reads
  // them.
  const fs::path watermarks = FindIgnoringCase(plan.description.parent_path(), plan.description.stem().string() + ".ini");
  if (!watermarks.empty() && !InstallWatermarks(watermarks, Wide(plan.description.stem().string()) + u".INI", &error)) {
    return Fail("%s", error.c_str());
  }

  std::u16string name = plan.printer;
  if (!ui.DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0)) {
    // A new printer without settings cannot print: it goes again, and the
    // files of a driver no printer uses go with it.
    if (!updated) DeletePrinterNamed(plan.printer);
    if (!had_driver && !same_files) fs::remove_all(target, ec);
    return Fail("the driver cannot set up printer '%s' from '%s'", Narrow(plan.printer.c_str()).c_str(), file.c_str());
  }
  if (!HasStoredDefaults(plan.printer)) {
    if (!updated) DeletePrinterNamed(plan.printer);
    return Fail("the default settings of printer '%s' cannot be stored", Narrow(plan.printer.c_str()).c_str());
  }
  // A fresh store gets the machine's fonts, so that text prints.
  std::string fonts_error;
  ProvideStoreFonts(&fonts_error);
  if (!fonts_error.empty() && !parsed.Has("quiet")) std::fprintf(stderr, "orqprint: %s\n", fonts_error.c_str());
  RestoreOptions(plan.printer, kept);
  if (!old_driver.empty()) DeleteUnusedDriver(old_driver, old_data_file);
  if (had_driver && !same_files) UpgradeOtherPrinters(ui, plan.driver, plan.printer, target_w);
  if (parsed.Has("quiet")) return kExitDone;
  std::printf("installed printer '%s' (%s), port %s\n", Narrow(plan.printer.c_str()).c_str(), file.c_str(),
              ShownPort(plan.port).c_str());
  return kExitDone;
}

}  // namespace

}  // namespace orqprint

// orqprint install: adds a printer for a printer description (PDD file), as
// an installer and the spooler would.
//
// The description, the files it includes and its plug-in are copied into
// the store's driver directory; the plug-in is named like the description
// with the extension "DLL", where the driver looks for it.  A model without
// a plug-in of its own gets the project's minimal plug-in.  Then the driver
// and the printer are added to the spooler, and the printer interface
// library runs its installation event (default settings, spooler forms).
//
// The printer's port is where its jobs go: the --output file, or "-" for
// standard output; by default a file in the store, C:\output\<printer>.pxl.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli.h"
#include "commands.h"
#include "input_file.h"
#include "orqui_library.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "spooler_util.h"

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
                                 "                 standard output (default: C:\\output\\NAME.pxl in the store)\n"
                                 "  --replace      replace an installed printer of the same name\n"
                                 "  --quiet        no message when the printer is installed\n"
                                 "\n"
                                 "The plug-in is the file beside PDD named like it with the extension DLL\n"
                                 "(MODEL.PDD -> MODEL.DLL, or libmodel.so), else the project's minimal plug-in.",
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
// included file is left out, as the description reader passes over it.
bool CollectIncludes(const fs::path& base_dir, const fs::path& file, int depth, std::set<fs::path>* seen,
                     std::vector<fs::path>* out, std::string* error) {
  std::string text;
  std::string why;
  if (!ReadWholeFile(file, &text, &why)) {
    *error = "cannot read '" + file.string() + "': " + why;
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
    std::error_code ec;
    if (!fs::is_regular_file(base_dir / rel, ec)) {
      std::fprintf(stderr, "orqprint: warning: '%s' includes '%s', which is missing\n",
                   file.filename().string().c_str(), raw.c_str());
      continue;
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
// digits, '.', '-' and '_' made '_'.
std::string PortFileName(const std::u16string& printer) {
  std::string name = Narrow(printer.c_str());
  for (char& c : name) {
    bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (name.empty() || name[0] == '.') name.insert(0, "_");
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

// Copies the files and adds the driver (added again, it is replaced, as an
// upgrade replaces it).
bool AddDriver(const Plan& plan, std::string* error) {
  std::u16string dir_w;
  fs::path dir;
  if (!DriverDirectory(&dir_w, &dir, error)) return false;
  const std::string file = plan.description.filename().string();
  const fs::path source_dir = plan.description.parent_path();
  if (!CopyInto(plan.description, dir / file, error)) return false;
  std::u16string dependent;
  for (const fs::path& rel : plan.includes) {
    if (!CopyInto(source_dir / rel, dir / rel, error)) return false;
    dependent += Wide(rel.string()) + u'\0';
  }
  const std::string plugin = PlugInName(file);
  if (!CopyInto(plan.plugin, dir / plugin, error)) return false;
  dependent += Wide(plugin) + u'\0';
  dependent += u'\0';

  std::u16string data_file = dir_w + u"\\" + Wide(file);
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

int Run(const std::vector<std::string>& args) {
  const Command& self = kInstallCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, kSpecs, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() != 1) return UsageError(self, "give one printer description (PDD file)");

  Plan plan;
  std::error_code ec;
  plan.description = fs::absolute(parsed.positional[0], ec);
  if (ec || !fs::is_regular_file(plan.description, ec)) {
    return Fail("no printer description at '%s'", parsed.positional[0].c_str());
  }
  const std::string file = plan.description.filename().string();
  if (file.size() <= 3) return Fail("the description's file name '%s' is too short", file.c_str());
  std::set<fs::path> seen;
  if (!CollectIncludes(plan.description.parent_path(), plan.description, 0, &seen, &plan.includes, &error)) {
    return Fail("%s", error.c_str());
  }

  plan.printer = Wide(parsed.Value("name", plan.description.stem().string()));
  if (plan.printer.empty()) return UsageError(self, "the printer's name is empty");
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

  Printer existing;
  const bool exists = existing.Open(plan.printer, PRINTER_ACCESS_USE);
  existing.Close();
  if (exists && !parsed.Has("replace")) {
    return Fail("printer '%s' is installed already (use --replace to install it again)",
                Narrow(plan.printer.c_str()).c_str());
  }

  OrqUi ui;
  if (!ui.Load(kOrqUiName, &error)) return Fail("%s", error.c_str());
  plan.plugin = ChoosePlugIn(plan.description, ui);
  if (plan.plugin.empty()) return Fail("no plug-in for '%s', and the minimal plug-in is missing", file.c_str());

  // The driver replaces one of the same name; its other printers are told.
  bool had_driver = false;
  {
    SpoolerRecord all;
    DWORD count = 0;
    if (EnumPrinters2(&all, &count)) {
      const auto* printers = all.as<PRINTER_INFO_2W>();
      for (DWORD i = 0; printers && i < count; ++i) {
        if (printers[i].pDriverName && plan.driver == printers[i].pDriverName) had_driver = true;
      }
    }
  }
  if (!AddDriver(plan, &error)) return Fail("%s", error.c_str());
  if (exists && !DeletePrinterNamed(plan.printer)) {
    return Fail("cannot remove the installed printer '%s'", Narrow(plan.printer.c_str()).c_str());
  }
  if (!AddPrinter(plan, &error)) return Fail("%s", error.c_str());

  // A port in the store needs its folder.
  if (plan.port.rfind(u"C:\\", 0) == 0) {
    fs::create_directories(fs::path(OrqMapPath(plan.port.c_str())).parent_path(), ec);
  }

  std::u16string name = plan.printer;
  if (!ui.DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0)) {
    // A printer without settings cannot print: it goes again.
    DeletePrinterNamed(plan.printer);
    return Fail("the driver cannot set up printer '%s' from '%s'", Narrow(plan.printer.c_str()).c_str(), file.c_str());
  }
  if (had_driver) {
    std::u16string dir_w;
    fs::path dir;
    if (DriverDirectory(&dir_w, &dir, &error)) UpgradeOtherPrinters(ui, plan.driver, plan.printer, dir_w);
  }
  if (parsed.Has("quiet")) return kExitDone;
  std::printf("installed printer '%s' (%s), port %s\n", Narrow(plan.printer.c_str()).c_str(), file.c_str(),
              Narrow(plan.port.c_str()).c_str());
  return kExitDone;
}

}  // namespace

}  // namespace orqprint

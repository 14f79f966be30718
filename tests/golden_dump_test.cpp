// Golden dumps of the sample models: `orqpdd dump MODEL.PDD` (the compiled
// configuration) and `orqpdd dump --cache MODEL.bdd` (the cache file a load
// on the file path writes beside it, paper ids set against the spooler's
// forms).  Each tests/golden/<model>.dump and <model>.cache.dump was checked
// by hand once; the test compares the tool's output with them.
//
// ORQ_UPDATE_GOLDEN=1 rewrites the goldens of every model in models/ that
// compiles, for review before they are committed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "platform/text.h"
#include "settings/bdd_cache.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the tool; its standard output and exit status.
std::string RunTool(const std::string& args, int* status) {
  std::string cmd = "'" + Env("ORQ_BINARY_DIR") + "/bin/orqpdd' " + args + " 2>/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string Quoted(const fs::path& p) {
  return "'" + p.string() + "'";
}

// A model's golden name: its path below models/ without the extension,
// folders joined with "-" (variants/quire30-vrx.pdd: variants-quire30-vrx).
std::string GoldenName(const fs::path& models, const fs::path& model) {
  std::string name = fs::relative(model, models).replace_extension().generic_string();
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

// The models that have goldens, or in update mode every description.
std::vector<fs::path> Models(const fs::path& models, const fs::path& golden, bool update) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(models)) {
    if (e.path().extension() != ".pdd") continue;
    if (update || fs::exists(golden / (GoldenName(models, e.path()) + ".dump"))) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Loads the model through a printer on the file path (Windows 98) so that
// the cache file is written beside a copy of it; the cache's native path.
std::string WriteCache(const orq_test::TempRoot& root, const fs::path& models, const fs::path& model) {
  // Included files resolve beside the including one: copy the whole tree.
  fs::path dir = root.Native("c/models");
  fs::create_directories(dir);
  fs::copy(models, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path rel = fs::relative(model, models);
  std::string windows = "C:\\models\\" + rel.generic_string();
  std::replace(windows.begin(), windows.end(), '/', '\\');
  std::u16string pdd = OrqUtf8ToUtf16(windows);
  std::u16string driver = u"Golden " + OrqUtf8ToUtf16(GoldenName(models, model));
  DRIVER_INFO_2W di{};
  di.pName = driver.data();
  di.pDataFile = pdd.data();
  EXPECT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di)));
  PRINTER_INFO_2W pi{};
  pi.pPrinterName = driver.data();
  pi.pDriverName = driver.data();
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
  EXPECT_NE(printer, 0u);
  OrqSetWindowsVersion(5);
  BYTE flags = 0;
  BddFree(PDDGetConfig(printer, &flags, &flags));
  OrqSetWindowsVersion(0);
  ClosePrinter(printer);
  return (dir / rel).replace_extension(".bdd").string();
}

TEST(GoldenDump, SampleModels) {
  const fs::path source = Env("ORQ_SOURCE_DIR");
  const fs::path models = source / "models", golden = source / "tests" / "golden";
  const bool update = Env("ORQ_UPDATE_GOLDEN") == "1";
  std::vector<fs::path> list = Models(models, golden, update);
  if (!update) {
    ASSERT_FALSE(list.empty()) << "no goldens in " << golden;
  }
  for (const fs::path& model : list) {
    SCOPED_TRACE(model.string());
    int status = 0;
    std::string compiled = RunTool("dump " + Quoted(model), &status);
    if (update && status != 0) continue;  // an included part, not a model
    ASSERT_EQ(status, 0);

    orq_test::TempRoot root;
    std::string cache = WriteCache(root, models, model);
    std::string cached = RunTool("dump --cache " + Quoted(cache), &status);
    ASSERT_EQ(status, 0);

    const fs::path g1 = golden / (GoldenName(models, model) + ".dump");
    const fs::path g2 = golden / (GoldenName(models, model) + ".cache.dump");
    if (update) {
      fs::create_directories(golden);
      std::ofstream(g1, std::ios::binary) << compiled;
      std::ofstream(g2, std::ios::binary) << cached;
      continue;
    }
    EXPECT_EQ(compiled, ReadText(g1));
    EXPECT_EQ(cached, ReadText(g2));
  }
}

TEST(GoldenDump, RefusesWhatIsNoConfiguration) {
  orq_test::TempRoot root;
  fs::path junk = root.Native("junk.bdd");
  std::ofstream(junk, std::ios::binary) << std::string(1600, '\x07');
  int status = 0;
  RunTool("dump --cache " + Quoted(junk), &status);
  EXPECT_EQ(status, 1);
  fs::path bad = root.Native("bad.pdd");
  std::ofstream(bad, std::ios::binary) << "*PDD-ORB:\n*Product: \"No papers\"\n";
  RunTool("dump " + Quoted(bad), &status);
  EXPECT_EQ(status, 1);
  RunTool("dump", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace

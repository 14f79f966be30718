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
std::string Run(const std::string& args, int* status) {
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

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The models that have goldens, or in update mode every model.
std::vector<fs::path> Models(const fs::path& models, const fs::path& golden, bool update) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(models)) {
    if (e.path().extension() != ".pdd") continue;
    if (update || fs::exists(golden / (e.path().stem().string() + ".dump"))) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Loads the model through a printer on the file path (Windows 98) so that
// the cache file is written beside a copy of it; the cache's native path.
std::string WriteCache(const orq_test::TempRoot& root, const fs::path& model) {
  fs::path dir = root.Native("c/models");
  fs::create_directories(dir);
  // Included files resolve beside the including one: copy the whole folder.
  for (const auto& e : fs::directory_iterator(model.parent_path()))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
  std::u16string pdd = u"C:\\models\\" + OrqUtf8ToUtf16(model.filename().string());
  std::u16string driver = u"Golden " + OrqUtf8ToUtf16(model.stem().string());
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
  return (dir / (model.stem().string() + ".bdd")).string();
}

TEST(GoldenDump, SampleModels) {
  const fs::path source = Env("ORQ_SOURCE_DIR");
  const fs::path models = source / "models", golden = source / "tests" / "golden";
  const bool update = Env("ORQ_UPDATE_GOLDEN") == "1";
  std::vector<fs::path> list = Models(models, golden, update);
  if (!update) ASSERT_FALSE(list.empty()) << "no goldens in " << golden;
  for (const fs::path& model : list) {
    SCOPED_TRACE(model.filename().string());
    int status = 0;
    std::string compiled = Run("dump " + Quoted(model), &status);
    if (update && status != 0) continue;  // an included part, not a model
    ASSERT_EQ(status, 0);

    orq_test::TempRoot root;
    std::string cache = WriteCache(root, model);
    std::string cached = Run("dump --cache " + Quoted(cache), &status);
    ASSERT_EQ(status, 0);

    const fs::path g1 = golden / (model.stem().string() + ".dump");
    const fs::path g2 = golden / (model.stem().string() + ".cache.dump");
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
  Run("dump --cache " + Quoted(junk), &status);
  EXPECT_EQ(status, 1);
  fs::path bad = root.Native("bad.pdd");
  std::ofstream(bad, std::ios::binary) << "*PDD-ORB:\n*Product: \"No papers\"\n";
  Run("dump " + Quoted(bad), &status);
  EXPECT_EQ(status, 1);
  Run("dump", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace

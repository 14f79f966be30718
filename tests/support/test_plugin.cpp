/*
 * Copies built plug-in libraries into a store and drives the test plug-in there through its
 * exported C functions. InstallPlugin derives the target from the PDD path and hands it to
 * InstallLibrary, which copies the file. A TestPlugin then loads that path, so the library must be
 * installed first; the configuration, log and written bytes live in the module, not in the object.
 */
#include "test_plugin.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/module.h"
#include "platform/store.h"

namespace orq_test {

std::string BuiltLibrary(const char* name) {
  const char* build = std::getenv("ORQ_BINARY_DIR");
  return std::string(build ? build : ".") + "/lib/lib" + name + ".so";
}

std::u16string PluginPathFor(const std::u16string& pdd_path) {
  // The dot is kept: for MODEL.PDD the first six characters stay and DLL follows. A path under
  // three characters gives an empty result, which InstallPlugin answers with false.
  if (pdd_path.size() < 3) return std::u16string();
  return pdd_path.substr(0, pdd_path.size() - 3) + u"DLL";
}

bool InstallLibrary(const std::u16string& windows_path, const char* name) {
  // A new file rather than new bytes in the old one: a process may still
  // have the old library mapped.
  std::string native = OrqMapPath(windows_path.c_str());
  std::error_code ec;
  std::filesystem::remove(native, ec);
  // copy_file sets ec afresh, so having had nothing to remove does not count as a failure.
  std::filesystem::copy_file(BuiltLibrary(name), native, ec);
  return !ec;
}

bool InstallPlugin(const std::u16string& pdd_path, const char* name) {
  std::u16string plugin = PluginPathFor(pdd_path);
  return !plugin.empty() && InstallLibrary(plugin, name);
}

TestPlugin::TestPlugin(const std::u16string& plugin_path) {
  module_ = LoadLibraryW(plugin_path.c_str());
  if (!module_) return;
  configure_ = reinterpret_cast<void (*)(const char*)>(GetProcAddress(module_, "OrqTestPluginConfigure"));
  reset_ = reinterpret_cast<void (*)()>(GetProcAddress(module_, "OrqTestPluginReset"));
  log_ = reinterpret_cast<int (*)(char*, int)>(GetProcAddress(module_, "OrqTestPluginLog"));
  written_ = reinterpret_cast<int (*)(BYTE*, int)>(GetProcAddress(module_, "OrqTestPluginWritten"));
  if (!configure_ || !reset_ || !log_ || !written_) {
    FreeLibrary(module_);
    module_ = 0;
    return;
  }
  reset_();
}

TestPlugin::~TestPlugin() {
  if (module_) {
    // The host may hold the same module, and then unloading here would leave the configuration and
    // log behind for the next test.
    reset_();
    FreeLibrary(module_);
  }
}

void TestPlugin::Configure(const std::string& spec) {
  if (configure_) configure_(spec.c_str());
}

void TestPlugin::Reset() {
  if (reset_) reset_();
}

std::string TestPlugin::Log() const {
  if (!log_) return std::string();
  // The first call asks for the length alone; the second gets one more byte for the terminator,
  // which resize then drops.
  int n = log_(nullptr, 0);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  log_(out.data(), n + 1);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::vector<std::string> TestPlugin::Calls() const {
  std::vector<std::string> calls;
  std::istringstream in(Log());
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

std::vector<BYTE> TestPlugin::Written() const {
  if (!written_) return {};
  std::vector<BYTE> out(static_cast<size_t>(written_(nullptr, 0)));
  written_(out.data(), static_cast<int>(out.size()));
  return out;
}

}  // namespace orq_test

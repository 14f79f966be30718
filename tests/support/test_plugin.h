// Plug-in libraries for tests.  OrqUi and OrqSpool load a printer's
// configuration only through the plug-in beside its PDD file (MODEL.PDD ->
// MODEL.DLL), so a test that installs a printer also installs a plug-in:
// the minimal one (no entry points), or the test plug-in, which records its
// calls and answers as configured.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace orq_test {

// Build products that can serve as a printer's plug-in.
inline constexpr char kMinimalPlugin[] = "orqminimal";
inline constexpr char kTestPlugin[] = "testplugin";
inline constexpr char kLegacyTestPlugin[] = "testplugin_legacy";

// The native path of lib<name>.so in the build.
std::string BuiltLibrary(const char* name);

// The plug-in path of a PDD file: its last three characters replaced by
// "DLL".
std::u16string PluginPathFor(const std::u16string& pdd_path);

// Copies the built library `name` to `windows_path` in the store; false
// when it cannot.
bool InstallLibrary(const std::u16string& windows_path, const char* name);
// The same to the plug-in path of `pdd_path`.
bool InstallPlugin(const std::u16string& pdd_path, const char* name = kMinimalPlugin);

// The test plug-in as a test drives it: loaded from where the host loads it
// (the same module, so the same state), reset on construction.
class TestPlugin {
 public:
  explicit TestPlugin(const std::u16string& plugin_path);
  ~TestPlugin();
  TestPlugin(const TestPlugin&) = delete;
  TestPlugin& operator=(const TestPlugin&) = delete;

  explicit operator bool() const { return module_ != 0; }
  // "Key=value;Key=v1,v2" (see models/testplugin/testplugin.cpp).
  void Configure(const std::string& spec);
  void Reset();
  // The calls recorded since the last reset, one per line.
  std::string Log() const;
  std::vector<std::string> Calls() const;
  // The bytes its PDLDeviceWrite received.
  std::vector<BYTE> Written() const;

 private:
  HMODULE module_ = 0;
  void (*configure_)(const char*) = nullptr;
  void (*reset_)() = nullptr;
  int (*log_)(char*, int) = nullptr;
  int (*written_)(BYTE*, int) = nullptr;
};

}  // namespace orq_test

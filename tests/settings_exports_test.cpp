// The settings API reaches a plug-in through the module handle of the
// library that loaded it: OrqUi and OrqSpool both export its calls and the
// font-substitution calls by name; OrqGfx exports none of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/module.h"
#include "platform/text.h"

namespace {

constexpr const char* kEntryPoints[] = {
    "DDIGetDWord",
    "DDISetDWord",
    "DDIGetString",
    "DDISetString",
    "DDIGetKeywordNumOptions",
    "DDIGetKeywordDefaultOption",
    "DDIGetKeywordOptionString",
    "DDIGetKeywordOptionTranslation",
    "DDIGetCustDataPtr",
    "DDISetDialogResult",
    "DDIOpenFontSubstitutions",
    "DDICloseFontSubstitutions",
    "DDIGetSubstitutionFont",
    "DDISetSubstitutionFont",
    "DDIGetSubstitutionFontList",
    "DDISetDefaultFontSubstitution",
};

HMODULE Load(const char* library) {
  const char* dir = std::getenv("ORQ_BINARY_DIR");
  std::string path = std::string(dir ? dir : ".") + "/lib/" + library;
  return LoadLibraryW(OrqUtf8ToUtf16(path).c_str());
}

TEST(SettingsExports, UiAndSpoolExportTheCallsByName) {
  for (const char* library : {"liborqui.so", "liborqspool.so"}) {
    SCOPED_TRACE(library);
    HMODULE module = Load(library);
    ASSERT_NE(module, 0u);
    for (const char* name : kEntryPoints) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    FreeLibrary(module);
  }
  HMODULE gfx = Load("liborqgfx.so");
  ASSERT_NE(gfx, 0u);
  for (const char* name : kEntryPoints) EXPECT_EQ(GetProcAddress(gfx, name), nullptr) << name;
  FreeLibrary(gfx);
}

}  // namespace

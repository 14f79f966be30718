// The settings-API calls: their failure answers, the text-answer rules of
// every text key, the option-list calls on the sample models, the plug-in
// data pointer and the dialog results of the property sheets.
#include "settings/settings_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/network.h"
#include "platform/spooler.h"
#include "sample_model_fixture.h"
#include "settings/devmode.h"

namespace {

using apitest::SampleModelTest;
using apitest::Utf8;

constexpr DWORD kFail = 0xFFFFFFFFu;

using SettingsCallTest = SampleModelTest;

TEST_F(SettingsCallTest, FailureAnswersOfTheNumberCalls) {
  tagDRVDEVMODE* dm = Model("quire30");
  ASSERT_NE(dm, nullptr);
  // Null devmode, and keys that are no number keys.
  EXPECT_EQ(DDIGetDWord(nullptr, 21), kFail);
  EXPECT_EQ(DDISetDWord(nullptr, 21, 2), 0u);
  for (DWORD key : {0u, 8u, 79u, 177u, 178u, 219u, 1000u}) EXPECT_EQ(DDIGetDWord(dm, key), kFail) << key;
  // Reserved keys and keys without a setter.
  for (DWORD key : {37u, 38u, 39u, 75u, 110u, 119u, 140u, 164u, 183u, 200u})
    EXPECT_EQ(DDIGetDWord(dm, key), kFail) << key;
  for (DWORD key : {9u, 11u, 27u, 37u, 51u, 55u, 72u, 79u, 110u, 119u, 171u, 177u, 183u, 188u, 200u, 219u})
    EXPECT_EQ(DDISetDWord(dm, key, 1), 0u) << key;
  EXPECT_EQ(DDIGetDWord(dm, 9), 0u);  // the plug-in session: none

  // A devmode whose size word is not 548 reads -1 everywhere, but the
  // setters still write.
  tagDRVDEVMODE odd = *dm;
  odd.wDevmodeSize = 220;
  for (DWORD key = 0; key < 219; ++key) EXPECT_EQ(DDIGetDWord(&odd, key), kFail) << key;
  EXPECT_EQ(DDISetDWord(&odd, 21, 3), 1u);
  EXPECT_EQ(odd.dmPublic.dmCopies, 3);

  // Constants.
  EXPECT_EQ(DDIGetDWord(dm, 27), 1u);
  EXPECT_EQ(DDIGetDWord(dm, 171), 131079u);
  EXPECT_EQ(DDIGetDWord(dm, 190), 1u);
  EXPECT_EQ(DDISetDWord(dm, 190, 0), 1u);
  for (DWORD key = 191; key <= 198; ++key) {
    EXPECT_EQ(DDIGetDWord(dm, key), 0u) << key;
    EXPECT_EQ(DDISetDWord(dm, key, 5), 1u) << key;
  }
}

// Text keys of the sample printer: what each answers whole.
struct TextCase {
  DWORD key;
  const char* text;
  bool whole_only;  // written only when it fits, else nothing
};
const TextCase kQuire30Texts[] = {
    {1, "quire30", false},
    {2, "OrqSpool.DLL", false},
    {3, "Kestrova Quire 30", false},
    {4, "Kestrova Quire 30", false},
    {6, "FILE:", true},
    {8, "8.0.1107", true},
    {79, "1.0", false},
    {177, "quire30.pdd", true},
    {178, "C:\\drivers\\quire30.pdd", true},
};

TEST_F(SettingsCallTest, TextKeysAnswerTheirTextsAndSizes) {
  tagDRVDEVMODE* dm = Model("quire30");
  ASSERT_NE(dm, nullptr);
  for (const TextCase& c : kQuire30Texts) {
    SCOPED_TRACE(c.key);
    DWORD chars = static_cast<DWORD>(std::strlen(c.text));
    // Size query: the characters with the terminator (260 for the PDD
    // name and path).
    DWORD length = 77;
    EXPECT_TRUE(DDIGetString(dm, c.key, nullptr, &length));
    EXPECT_EQ(length, c.key == 177 || c.key == 178 ? 260u : chars + 1);
    // With room: the whole text (the PDD keys count no terminator).
    WCHAR buf[300];
    length = 300;
    ASSERT_TRUE(DDIGetString(dm, c.key, buf, &length));
    EXPECT_EQ(Utf8(buf), c.text);
    EXPECT_EQ(length, c.key == 177 || c.key == 178 ? chars : chars + 1);
    // A count of 0 with a buffer fails and stays.
    length = 0;
    EXPECT_FALSE(DDIGetString(dm, c.key, buf, &length));
    EXPECT_EQ(length, 0u);
  }
  // Keys without a text, and keys that are no text keys.
  for (DWORD key : {0u, 5u, 7u, 9u, 10u, 176u, 219u}) {
    WCHAR buf[8];
    DWORD length = 8;
    EXPECT_FALSE(DDIGetString(dm, key, buf, &length)) << key;
  }
  DWORD length = 8;
  EXPECT_FALSE(DDIGetString(nullptr, 1, nullptr, &length));
  EXPECT_FALSE(DDIGetString(dm, 1, nullptr, nullptr));
  EXPECT_FALSE(DDISetString(dm, 1, u"x", &length));
}

TEST_F(SettingsCallTest, EveryTextCallStaysInsideItsBuffer) {
  tagDRVDEVMODE* dm = Model("quire30");
  ASSERT_NE(dm, nullptr);
  constexpr WCHAR kGuard = 0xABCD;
  struct Call {
    std::string name;
    std::string text;
    bool whole_only;
    std::function<BOOL(LPWSTR, LPDWORD)> call;
  };
  std::vector<Call> calls;
  for (const TextCase& c : kQuire30Texts)
    calls.push_back({"key " + std::to_string(c.key), c.text, c.whole_only,
                     [dm, key = c.key](LPWSTR b, LPDWORD n) { return DDIGetString(dm, key, b, n); }});
  calls.push_back({"paper option", "Executive", false,
                   [dm](LPWSTR b, LPDWORD n) { return DDIGetKeywordOptionString(dm, 10, 3, b, n); }});
  calls.push_back({"paper translation", "Executive (7.25 x 10.5 in)", false,
                   [dm](LPWSTR b, LPDWORD n) { return DDIGetKeywordOptionTranslation(dm, 10, 3, b, n); }});
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    const DWORD chars = static_cast<DWORD>(c.text.size());
    for (DWORD capacity = 1; capacity <= chars + 2; ++capacity) {
      SCOPED_TRACE(capacity);
      std::vector<WCHAR> buf(capacity + 8, kGuard);
      DWORD length = capacity;
      BOOL ok = c.call(buf.data(), &length);
      for (size_t i = capacity; i < buf.size(); ++i) ASSERT_EQ(buf[i], kGuard) << "written past the capacity";
      bool fits = capacity >= chars + 1;
      if (c.whole_only) {
        // Written whole or not at all; the needed count comes back.
        EXPECT_EQ(ok != 0, fits);
        if (!fits) {
          EXPECT_EQ(length, chars + 1);
          EXPECT_EQ(buf[0], kGuard);
        }
      } else {
        // Cut to the capacity and terminated.
        EXPECT_TRUE(ok);
        EXPECT_EQ(length, std::min(capacity, chars + 1));
        EXPECT_EQ(buf[length - 1], 0);
        EXPECT_EQ(Utf8(buf.data()), c.text.substr(0, length - 1));
      }
    }
  }
}

TEST_F(SettingsCallTest, PortsHaveNetworkNamesWhenConnected) {
  tagDRVDEVMODE* dm = Model("quire30");
  ASSERT_NE(dm, nullptr);
  WCHAR buf[64];
  DWORD length = 64;
  EXPECT_FALSE(DDIGetString(dm, 7, buf, &length));  // FILE: is no network device
  OrqSetNetworkConnection(u"FILE:", u"\\\\spool\\quire");
  length = 64;
  ASSERT_TRUE(DDIGetString(dm, 7, buf, &length));
  EXPECT_EQ(Utf8(buf), "\\\\spool\\quire");
  EXPECT_EQ(length, 14u);
  length = 0;
  EXPECT_TRUE(DDIGetString(dm, 7, nullptr, &length));
  EXPECT_EQ(length, 14u);
  // Too small: the provider refuses, the call fails with a count of 0.
  length = 5;
  EXPECT_FALSE(DDIGetString(dm, 7, buf, &length));
  EXPECT_EQ(length, 0u);
  OrqSetNetworkConnection(nullptr, nullptr);
}

// Option groups of the sample models: count, default, and one option's
// name and display text.
struct OptionCase {
  const char* model;
  DWORD key;
  int count, def;
  DWORD index;
  const char* option;
  const char* translation;
};
const OptionCase kOptions[] = {
    {"quire30", 10, 10, 0, 9, "Custom", "Custom size"},
    {"quire30", 17, 6, 0, 2, "Thick", "Thick paper (106-163 g/m2)"},
    {"quire30", 18, 4, 0, 3, "Lower", "Tray 2 (500 sheets)"},
    {"quire30", 19, 2, 0, 1, "FaceUp", "Rear tray (face up)"},
    {"quire30", 20, 3, 0, 2, "300dpi", "300 dpi (draft)"},
    {"quire30", 47, 2, 0, 1, "Bitmap", "Bitmap fonts"},
    {"quire30", 110, 4, 0, 3, "Kestrova8", "Kestrova 8 x 8 screen"},
    {"quire30", 114, 6, 4, 4, "UserSub", "Use the substitution table"},
    {"quire30", 172, 0, 0, 0, nullptr, nullptr},  // no colour maps
    {"quire30", 189, 0, 0, 0, nullptr, nullptr},  // no colour spaces
    {"quire45c", 10, 9, 0, 7, "UserSize", "User-defined size"},
    {"quire45c", 110, 6, 1, 1, "PS_Cluster", "Clustered dots"},
    {"quire45c", 173, 4, 0, 3, "Gray", "Grayscale"},
    // The printer halftones' option string is their display text.
    {"quire45c", 182, 3, 0, 2, "Photographic", "Photographic"},
    {"quire45c", 189, 2, 0, 1, "Device", "Printer colours"},
};

TEST_F(SampleModelTest, OptionListsOfTheSampleModels) {
  std::string installed;
  tagDRVDEVMODE* dm = nullptr;
  for (const OptionCase& c : kOptions) {
    if (installed != c.model) {
      DiscardDeviceInfo(nullptr);
      dm = Model(c.model);
      installed = c.model;
    }
    ASSERT_NE(dm, nullptr);
    SCOPED_TRACE(std::string(c.model) + " key " + std::to_string(c.key));
    EXPECT_EQ(DDIGetKeywordNumOptions(dm, c.key), c.count);
    EXPECT_EQ(DDIGetKeywordDefaultOption(dm, c.key), c.def);
    WCHAR buf[64];
    DWORD length = 64;
    if (!c.option) {
      EXPECT_FALSE(DDIGetKeywordOptionString(dm, c.key, c.index, buf, &length));
      continue;
    }
    ASSERT_TRUE(DDIGetKeywordOptionString(dm, c.key, c.index, buf, &length));
    EXPECT_EQ(Utf8(buf), c.option);
    length = 64;
    ASSERT_TRUE(DDIGetKeywordOptionTranslation(dm, c.key, c.index, buf, &length));
    EXPECT_EQ(Utf8(buf), c.translation);
    // Past the last option: nothing.
    length = 64;
    EXPECT_FALSE(DDIGetKeywordOptionString(dm, c.key, static_cast<DWORD>(c.count), buf, &length));
    length = 64;
    EXPECT_FALSE(DDIGetKeywordOptionTranslation(dm, c.key, static_cast<DWORD>(c.count), buf, &length));
  }
  // The named functions of the groups answer the same.
  EXPECT_EQ(DDIGetColorSpaceCount(dm), 2);
  WCHAR name[8];
  EXPECT_EQ(DDIGetInternalColorSpaceName(dm, name, 8, 0), 5);
  EXPECT_EQ(Utf8(name), "sRGB");
  EXPECT_EQ(DDIGetPaperSizeName(dm, name, 8, 0), 8);  // cut to the capacity
  EXPECT_EQ(Utf8(name), "A4 (210");

  // Not an option key, or no configuration.
  EXPECT_EQ(DDIGetKeywordNumOptions(dm, 21), -1);
  EXPECT_EQ(DDIGetKeywordDefaultOption(dm, 21), -1);
  tagDRVDEVMODE bare = *dm;
  bare.hDeviceInfo = 0;
  EXPECT_EQ(DDIGetKeywordNumOptions(&bare, 10), -1);
  EXPECT_EQ(DDIGetKeywordDefaultOption(&bare, 10), -1);
  DWORD length = 64;
  EXPECT_FALSE(DDIGetKeywordOptionString(&bare, 10, 0, name, &length));
  EXPECT_EQ(DDIGetKeywordNumOptions(nullptr, 10), -1);
  EXPECT_EQ(DDIGetPaperSizeCount(&bare), 0);
  EXPECT_EQ(DDIDefaultPaperSize(&bare), -1);
}

TEST(SettingsCustData, PointsBehindTheDriversPart) {
  std::vector<BYTE> bytes(kDevmodeSize + 12);
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(bytes.data());
  dm->dmPublic.dmSize = kPublicDevmodeSize;
  dm->dmPublic.dmDriverExtra = kPrivateDevmodeSize;
  void* p = &bytes;
  DDIGetCustDataPtr(dm, &p);
  EXPECT_EQ(p, nullptr);
  dm->dmPublic.dmDriverExtra = kPrivateDevmodeSize + 12;
  DDIGetCustDataPtr(dm, &p);
  EXPECT_EQ(p, bytes.data() + kDevmodeSize);
  p = &bytes;
  DDIGetCustDataPtr(nullptr, &p);
  EXPECT_EQ(p, nullptr);
}

// Dialog results of the property pages.
enum class Saved { kNone, kOutput, kSnapshot };
struct DialogCase {
  const char* what;
  DWORD result;
  Saved saved;
  DWORD before;
  BOOL answer;
  DWORD after;
  bool copied;  // the output devmode received the devmode
  bool stored;  // the printer's defaults were stored
};
const DialogCase kDialogs[] = {
    {"cancel keeps a kept result", 0, Saved::kNone, 0x8002, TRUE, 2, false, false},
    {"cancel", 0, Saved::kOutput, 0x8001, TRUE, 0, false, false},
    {"accepted without output", 1, Saved::kNone, 0, TRUE, 1, false, false},
    {"accepted to the output", 1, Saved::kOutput, 0x8000, TRUE, 1, true, false},
    {"accepted on a printer sheet", 1, Saved::kSnapshot, 0, TRUE, 1, false, false},
    {"stored from preferences", 2, Saved::kOutput, 0x8000, TRUE, 1, true, true},
    {"stored from document properties", 2, Saved::kOutput, 0, TRUE, 1, true, false},
    {"stored without output, preferences", 2, Saved::kNone, 0x8000, TRUE, 3, false, true},
    {"stored without output", 2, Saved::kNone, 0, TRUE, 1, false, true},
    {"stored from a printer sheet", 2, Saved::kSnapshot, 0, TRUE, 1, false, false},
    {"unknown result", 7, Saved::kOutput, 0x8000, FALSE, 0x8000, false, false},
};

TEST_F(SampleModelTest, DialogResultsReachTheOutputOrTheDefaults) {
  tagDRVDEVMODE* dm = Model("quire30");
  ASSERT_NE(dm, nullptr);
  const DWORD total = ENV_TotalSize(dm);
  for (const DialogCase& c : kDialogs) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> out(total + 16, 0xEE);
    if (c.saved == Saved::kOutput) {
      ASSERT_TRUE(DDIBeginDocumentDialog(dm, reinterpret_cast<DEVMODEW*>(out.data()), total, (c.before & 0x8000) != 0));
    } else if (c.saved == Saved::kSnapshot) {
      ASSERT_TRUE(DDIBeginPrinterDialog(dm));
    }
    // The user's edit, a marker to find in what was copied or stored.
    static WORD marker = 100;
    ++marker;
    dm->wCenterGutter = marker;
    dm->wChangeCount = 5;
    dm->dwDialogResult = c.before;

    EXPECT_EQ(DDISetDialogResult(dm, c.result), c.answer);
    EXPECT_EQ(dm->dwDialogResult, c.after);

    auto* copy = reinterpret_cast<tagDRVDEVMODE*>(out.data());
    if (c.copied) {
      EXPECT_EQ(copy->wCenterGutter, marker);
      EXPECT_EQ(copy->wChangeCount, 6);
      EXPECT_EQ(copy->dwDialogResult, c.before);  // taken before the result changed
      EXPECT_EQ(copy->lpSavedDM, 0u);
      EXPECT_EQ(copy->lpOEMFuncs, 0u);
      EXPECT_EQ(out[total], 0xEE);  // nothing past the devmode
    } else {
      EXPECT_EQ(out[0], 0xEE);
    }
    if (c.saved == Saved::kSnapshot) {
      // The printer sheet still compares against what it opened with.
      const tagDRVDEVMODE* snapshot = DDIDialogSnapshot(dm);
      ASSERT_NE(snapshot, nullptr);
      EXPECT_NE(snapshot->wCenterGutter, marker);
    }
    tagDRVDEVMODE* stored = ENV_GetRegDefaults(printer_, nullptr);
    EXPECT_EQ(stored && stored->wCenterGutter == marker, c.stored);
    ENV_FreeDevmode(stored);
    DDIEndDialog(dm);
    EXPECT_EQ(dm->lpSavedDM, 0u);
  }
  EXPECT_FALSE(DDISetDialogResult(nullptr, 1));
}

TEST_F(SampleModelTest, DialogsStartWithoutAnEarlierResult) {
  tagDRVDEVMODE* dm = Model("quire30");
  ASSERT_NE(dm, nullptr);
  // A sheet accepted earlier, stored with the defaults.
  dm->dwDialogResult = 1;
  ASSERT_TRUE(DrvSetEnvironment(dm));
  tagDRVDEVMODE* defaults = ENV_GetRegDefaults(printer_, nullptr);
  ASSERT_NE(defaults, nullptr);
  ASSERT_EQ(defaults->dwDialogResult, 1u);
  ASSERT_TRUE(DDIBeginPrinterDialog(defaults));
  EXPECT_EQ(defaults->dwDialogResult, 0u);
  DDIEndDialog(defaults);
  ASSERT_TRUE(DDIBeginDocumentDialog(defaults, nullptr, 0, TRUE));
  EXPECT_EQ(defaults->dwDialogResult, kDialogPrintingPreferences);
  EXPECT_EQ(defaults->lpSavedDM, 0u);
  DDIEndDialog(defaults);

  // An output that cannot hold the devmode is not kept; a store that fails
  // answers 0 and leaves the result.
  std::vector<BYTE> small(ENV_TotalSize(defaults) - 1);
  ASSERT_TRUE(DDIBeginDocumentDialog(defaults, reinterpret_cast<DEVMODEW*>(small.data()),
                                     static_cast<DWORD>(small.size()), FALSE));
  EXPECT_EQ(defaults->lpSavedDM, 0u);
  defaults->hPrinter = 0;
  defaults->dwDialogResult = 0x8000;
  EXPECT_FALSE(DDISetDialogResult(defaults, 2));
  EXPECT_EQ(defaults->dwDialogResult, 0x8000u);
  ENV_FreeDevmode(defaults);
}

}  // namespace

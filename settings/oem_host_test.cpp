// The plug-in host with the test plug-in present, absent, and lacking
// entries (the minimal plug-in): table building and name lookup, the
// forwarding answers, sessions, kept tables and stale handles, the plug-in's
// own sheets, and the data-stream write hook.
#include "settings/oem_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "cfg_test_fixture.h"
#include "platform/files.h"
#include "platform/module.h"
#include "settings/drvlib.h"
#include "test_plugin.h"

// The test program stands in for OrqUi here: the plug-in finds the
// forwarding calls through the host module handle by decorated name.
ORQ_REGISTER_EXPORTS(OEMForwardExports());

namespace {

using orq_test::kLegacyTestPlugin;
using orq_test::kMinimalPlugin;
using orq_test::kTestPlugin;
using orq_test::TestPlugin;

// Compares whole log lines, so an expected line must agree in its reason and session numbers too.
bool Contains(const std::vector<std::string>& calls, const std::string& line) {
  return std::find(calls.begin(), calls.end(), line) != calls.end();
}

// Searching backwards from position 0 can match only at the start of the line, which makes rfind a
// starts-with test.
size_t CountPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// Base of the plug-in host tests. Printer() sets up a printer with the wanted plug-in, and the
// test then reaches that plug-in's log and settings through plugin_path_.
class OemHostTest : public cfgtest::CfgTest {
 protected:
  void TearDown() override {
    // Every test must give back the tables it caused to be kept, through OEMEndDoc, OEMAbortDoc,
    // OEMEndSession, OEMDisable or a DESTROY sheet call; one left over fails the test here.
    EXPECT_EQ(OEMLiveTableCount(), 0u) << "a function table outlived its holders";
    CfgTest::TearDown();
  }

  // A printer of the rich description with `plugin` beside its PDD file
  // (nullptr: none at all).
  // A second call for the same printer only swaps the plug-in.
  HANDLE Printer(const std::u16string& name = u"Office", const char* plugin = kTestPlugin,
                 const std::string& pdd_file = "model.pdd") {
    std::u16string pdd = WritePdd(pdd_file, cfgtest::kRichPdd);
    HANDLE p = 0;
    // The open serves as a test for existence. When it succeeds, the new handle is closed again
    // and the one stored at installation is returned, so repeated calls for a name share one
    // handle.
    if (!OpenPrinterW(name.c_str(), &p, nullptr)) {
      p = Install(name, pdd);
    } else {
      ClosePrinter(p);
      p = handles_[name];
    }
    handles_[name] = p;
    std::u16string dll = orq_test::PluginPathFor(pdd);
    if (plugin) {
      EXPECT_TRUE(orq_test::InstallPlugin(pdd, plugin));
    } else {
      // An earlier call may have put a plug-in there. The result is ignored because the file may
      // just as well be absent.
      DeleteFileW(dll.c_str());
    }
    // Describes the latest call alone: after setting up two printers, the path is that of the
    // second one's plug-in.
    plugin_path_ = dll;
    return p;
  }

  // Where the plug-in of the printer set up last lies; tests open their TestPlugin on it.
  std::u16string plugin_path_;
  std::map<std::u16string, HANDLE> handles_;
};

// ---- Answers without a plug-in and with one that exports nothing ----

struct Forward {
  const char* call;
  // Answers of all types are returned as LONG, so one comparison serves the whole table.
  std::function<LONG(tagDRVDEVMODE*)> run;
  LONG no_plugin;
  LONG defaults;  // the minimal plug-in: no entry point exported
};

// The rows run in order on one devmode, and some lean on the row before. With the minimal plug-in,
// StartDoc leaves a table in the devmode, the first EndDoc releases it and answers 1, and the
// second finds none and answers 0.
const Forward kForwards[] = {
    {"GetCustDataSize", [](tagDRVDEVMODE*) { return static_cast<LONG>(OEMGetCustDataSize(u"Office")); }, 0, 0},
    {"GetCustDataSizeEx",
     [](tagDRVDEVMODE* d) { return static_cast<LONG>(OEMGetCustDataSizeEx(u"Office", d->hPrinter)); }, 0, 0},
    {"InitCustData", [](tagDRVDEVMODE* d) { return OEMInitCustData(d); }, 0, 1},
    {"ReadCustData", [](tagDRVDEVMODE* d) { return OEMReadCustData(d); }, 0, 1},
    {"WriteCustData", [](tagDRVDEVMODE* d) { return OEMWriteCustData(d); }, 0, 1},
    {"UpdateCustData", [](tagDRVDEVMODE* d) { return OEMUpdateCustData(d, 3); }, 0, 0},
    {"ReadFontSubs", [](tagDRVDEVMODE*) { return OEMReadFontSubs(nullptr, nullptr, nullptr); }, -1, -1},
    {"WriteFontSubs", [](tagDRVDEVMODE*) { return OEMWriteFontSubs(nullptr, nullptr, nullptr, nullptr); }, -1, -1},
    {"DevCaps (answered flag cleared)",
     [](tagDRVDEVMODE* d) {
       // The flag starts at 7, neither TRUE nor FALSE, so FALSE afterwards proves that the call
       // cleared it. 999 matches neither column and makes the row fail.
       BOOL answered = 7;
       LONG r = OEMDevCaps(u"Office", nullptr, 1, nullptr, &d->dmPublic, &answered);
       return answered == FALSE ? r : 999;
     },
     -1, -1},
    {"DevInstall", [](tagDRVDEVMODE* d) { return OEMDevInstall(d, u"Office", d->hPrinter, 0); }, 0, 1},
    {"BidiGetPrinterData", [](tagDRVDEVMODE* d) { return static_cast<LONG>(OEMBidiGetPrinterData(d, 1)); }, 0, 0},
    {"GetConfig",
     [](tagDRVDEVMODE* d) {
       BOOL r = OEMGetConfig(d, 0);
       // OEMGetConfig leaves the loaded configuration in the devmode, and the caller has to free
       // it. The field is zeroed as well, so that later rows don't meet a freed handle.
       BddFree(d->hDeviceInfo);
       d->hDeviceInfo = 0;
       return r;
     },
     0, 1},
    {"GetConfigEx", [](tagDRVDEVMODE*) { return OEMGetConfigEx(nullptr, nullptr); }, 0, 0},
    {"PJLCustJobHeader", [](tagDRVDEVMODE* d) { return OEMPJLCustJobHeader(d); }, 0, 0},
    {"PDLCustJobHeader", [](tagDRVDEVMODE* d) { return OEMPDLCustJobHeader(d); }, 0, 0},
    {"PDLCustPageHeader", [](tagDRVDEVMODE* d) { return OEMPDLCustPageHeader(d); }, 0, 0},
    {"PJLCustJobFooter", [](tagDRVDEVMODE* d) { return OEMPJLCustJobFooter(d); }, 0, 0},
    {"StartDoc", [](tagDRVDEVMODE* d) { return OEMStartDoc(d, u"doc"); }, 0, 1},
    {"EndDoc", [](tagDRVDEVMODE* d) { return OEMEndDoc(d); }, 0, 1},
    {"EndDoc without a kept table", [](tagDRVDEVMODE* d) { return OEMEndDoc(d); }, 0, 0},
    {"PavaneUI", [](tagDRVDEVMODE*) { return OEMPavaneUI(u"Office"); }, 0, 0},
    {"DocPropSheets",
     [](tagDRVDEVMODE*) {
       DOCUMENTPROPERTYHEADER h{};
       h.pszPrinterName = const_cast<LPWSTR>(u"Office");
       return OEMDocPropSheets(nullptr, reinterpret_cast<LPARAM>(&h));
     },
     -1, -1},
    {"GetPropertyPages",
     [](tagDRVDEVMODE* d) {
       HGLOBAL pages = 0;
       DWORD count = 0;
       BOOL r = OEMGetPropertyPages(d, u"Office", 0, 0, &pages, &count);
       // Called even though the pages were refused, so that the row leaves neither session nor
       // table behind for the next one.
       OEMEndSession(d);
       return r;
     },
     0, 0},
    {"GetWmarkParams",
     [](tagDRVDEVMODE* d) {
       // Ten values in the order style, weight, size, angle, red, green, blue, x, y, flags.
       LONG v[10] = {};
       WCHAR text[51], face[65];
       return OEMGetWmarkParams(d, 1, text, face, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
     },
     0, 0},
    {"GetIPPInfo",
     [](tagDRVDEVMODE* d) { return static_cast<LONG>(OEMGetIPPInfo(d, 0, nullptr, nullptr, nullptr, nullptr)); }, 0, 0},
    {"GetDiskFontList", [](tagDRVDEVMODE*) { return OEMGetDiskFontList(nullptr, nullptr, nullptr, nullptr); }, 0, 0},
    {"DocumentEvent",
     [](tagDRVDEVMODE* d) { return OEMDocumentEvent(d->hPrinter, 0, 5, 0, nullptr, 0, nullptr, u"Office"); }, 0, 0},
    {"Enable",
     [](tagDRVDEVMODE*) {
       FTAB* t = nullptr;
       BOOL r = OEMEnable(u"Office", &t);
       // A table handed out must be valid and held exactly once; otherwise 999 fails the row.
       // Without a plug-in t stays null, and OEMDisable merely answers FALSE.
       if (t && !(FTAB_Valid(t) && t->dwRefCount == 1)) return 999;
       OEMDisable(&t);
       return r;
     },
     0, 1},
    {"SetHPVList", [](tagDRVDEVMODE*) { return OEMSetHPVList(nullptr, nullptr); }, 1, 1},
};

// Runs the whole table on one zeroed devmode and compares with the column for the plug-in's
// presence.
void RunForwards(HANDLE printer, bool plugin) {
  std::array<BYTE, 548> bytes{};
  auto* d = reinterpret_cast<tagDRVDEVMODE*>(bytes.data());
  d->hPrinter = printer;
  // Fourteen bytes are the six letters and the terminator, two bytes each.
  std::memcpy(d->dmPublic.dmDeviceName, u"Office", 14);
  // The custom-data calls compare this field with kDevmodeSize before they look for a plug-in.
  // With another size they would answer FALSE, and the expected default of 1 could not be reached.
  d->wDevmodeSize = 548;
  for (const Forward& f : kForwards) EXPECT_EQ(f.run(d), plugin ? f.defaults : f.no_plugin) << f.call;
  // Without a plug-in there is no configuration at all.
  EXPECT_EQ(RetrieveDeviceInfo(d, nullptr), plugin);
}

TEST_F(OemHostTest, WithoutAPluginEveryCallGivesItsNoPluginAnswer) {
  RunForwards(Printer(u"Office", nullptr), false);
}

TEST_F(OemHostTest, APluginWithoutEntryPointsGetsEveryDefault) {
  RunForwards(Printer(u"Office", kMinimalPlugin), true);
}

TEST_F(OemHostTest, PluginPathAndDecoratedExports) {
  Printer();
  WCHAR path[400];
  ASSERT_TRUE(GetOEMDLLName(u"Office", path, 400));
  EXPECT_EQ(std::u16string(path), u"C:\\drivers\\model.DLL");
  // The path has 20 characters and needs 21 with its terminator, so this buffer is short by
  // exactly one.
  EXPECT_FALSE(GetOEMDLLName(u"Office", path, 20));  // no room: nothing built
  EXPECT_FALSE(GetOEMDLLName(u"Nobody", path, 400));

  // Every forwarding call is found by its decorated name, in the test
  // program as in both libraries that host the plug-in.
  HMODULE self = OEMHostModule();
  // The lookup in the test program works because ORQ_REGISTER_EXPORTS above registered the same
  // table for it.
  for (const OrqExport& e : OEMForwardExports()) EXPECT_EQ(GetProcAddress(self, e.name), e.proc) << e.name;
  for (const char* lib : {"orqui", "orqspool"}) {
    HMODULE m = LoadLibraryW(OrqUtf8ToUtf16(orq_test::BuiltLibrary(lib)).c_str());
    ASSERT_NE(m, 0u) << lib;
    EXPECT_NE(GetProcAddress(m, "_OEMGetConfig@8"), nullptr) << lib;
    EXPECT_NE(GetProcAddress(m, "_OEMGetWmarkParams@56"), nullptr) << lib;
    EXPECT_EQ(GetProcAddress(m, "OEMGetConfig"), nullptr) << lib;  // the undecorated name stays inside
    FreeLibrary(m);
  }
}

// ---- Name lookup ----

TEST_F(OemHostTest, CurrentNamesBeforeOlderOnes) {
  // One plug-in build with the log lines that show which of its names the host picked.
  struct Case {
    const char* plugin;
    const char* init_call;  // what custom-data initialisation calls
    const char* caps_call;
  };
  for (Case c : {Case{kTestPlugin, "InitCustDataEx host=1", "DevCaps device=Office capability=2"},
                 Case{kLegacyTestPlugin, "OldInitCustData", "OldDevCaps device=Office capability=2"}}) {
    SCOPED_TRACE(c.plugin);
    HANDLE p = Printer(u"Office", c.plugin);
    TestPlugin plugin(plugin_path_);
    ASSERT_TRUE(plugin);
    plugin.Configure("CustDataSize=12;CustDataSizeEx=4;DevCaps=77");
    Devmode dm = MakeDevmode(p);
    // Without the full size OEMInitCustData would answer FALSE before it reached the plug-in.
    dm.get()->wDevmodeSize = 548;
    EXPECT_EQ(OEMGetCustDataSize(u"Office"), 12u);
    EXPECT_EQ(OEMGetCustDataSizeEx(u"Office", p), 4u);
    EXPECT_TRUE(OEMInitCustData(dm.get()));
    BOOL answered = FALSE;
    // A null devmode is fine here, as OEMDevCaps picks the plug-in by the device name. It also
    // clears the flag first, so TRUE afterwards comes from the plug-in.
    EXPECT_EQ(OEMDevCaps(u"Office", nullptr, 2, nullptr, nullptr, &answered), 77);
    EXPECT_TRUE(answered);
    auto calls = plugin.Calls();
    EXPECT_TRUE(Contains(calls, c.init_call)) << plugin.Log();
    // The match is on the whole line, so "InitCustDataEx host=1" does not count as a call of the
    // plain entry.
    EXPECT_FALSE(Contains(calls, "InitCustData")) << "the Ex entry wins over OEM_InitCustData";
    EXPECT_TRUE(Contains(calls, c.caps_call)) << plugin.Log();
  }
}

// ---- Sessions ----

TEST_F(OemHostTest, SessionsNestAroundAJob) {
  HANDLE p = Printer();
  TestPlugin plugin(plugin_path_);
  Devmode dm = MakeDevmode(p);
  tagDRVDEVMODE* d = dm.get();
  d->wDevmodeSize = 548;

  ASSERT_EQ(OEMStartDoc(d, u"Report"), 1);
  // 0x101 is the 257 that the log below shows in decimal; the nested session gets 258.
  EXPECT_EQ(d->hOEMSession, 0x101u);
  EXPECT_NE(FTAB_FromHandle(d->lpOEMFuncs), nullptr);
  // Writing custom data inside the job saves the job's session, opens its
  // own, and puts the job's back.
  EXPECT_TRUE(OEMWriteCustData(d));
  EXPECT_EQ(d->hOEMSession, 0x101u);
  // The slot for the saved session must be empty again, or a later restore could bring back a
  // session that has ended.
  EXPECT_EQ(d->hOEMSavedSession, 0u);
  EXPECT_TRUE(OEMEndDoc(d));
  EXPECT_EQ(d->lpOEMFuncs, 0u);

  // The full order matters: the nested session opens and ends entirely between StartDoc and
  // EndDoc, and EndDoc still runs in the job's session 257, which ends last.
  const std::vector<std::string> expected = {
      "BeginSession reason=2 name=Office outer=0 exports=1 answer=257",
      "StartDoc document=Report session=257",
      "BeginSession reason=6 name=Office outer=257 exports=1 answer=258",
      "WriteCustData session=258",
      "EndSession session=258",
      "EndDoc session=257",
      "EndSession session=257",
  };
  EXPECT_EQ(plugin.Calls(), expected) << plugin.Log();
}

TEST_F(OemHostTest, RefusedSessionsKeepTheOuterOne) {
  HANDLE p = Printer();
  TestPlugin plugin(plugin_path_);
  // An answer of 0 from BeginSession means that the plug-in refuses the session.
  plugin.Configure("BeginSession=0");
  Devmode dm = MakeDevmode(p);
  tagDRVDEVMODE* d = dm.get();
  d->wDevmodeSize = 548;
  // An outer session is in place beforehand, so the checks below show that a refusal puts it back
  // instead of leaving 0.
  d->hOEMSession = 0x55;
  EXPECT_FALSE(OEMReadCustData(d));
  EXPECT_EQ(d->hOEMSession, 0x55u);
  EXPECT_EQ(OEMStartDoc(d, u"Report"), 0);
  EXPECT_EQ(d->hOEMSession, 0x55u);
  // OEMStartDoc had already stored its table when the session was refused; it must release it and
  // clear the handle, as no OEMEndDoc will follow.
  EXPECT_EQ(d->lpOEMFuncs, 0u);
  EXPECT_FALSE(Contains(plugin.Calls(), "ReadCustData session=0"));

  // An update opens its session without saving the current one and leaves
  // the devmode with the session the plug-in answered.
  plugin.Configure("BeginSession=0x77");
  EXPECT_EQ(OEMUpdateCustData(d, 9), 1);
  // The plug-in's EndSession has run by now, but OEMUpdateCustData does not reset the field, so
  // the answered session stays.
  EXPECT_EQ(d->hOEMSession, 0x77u);
  EXPECT_EQ(d->hOEMSavedSession, 0u);
}

TEST_F(OemHostTest, JobAnswersAreSixteenBits) {
  HANDLE p = Printer();
  TestPlugin plugin(plugin_path_);
  Devmode dm = MakeDevmode(p);
  tagDRVDEVMODE* d = dm.get();
  struct Case {
    const char* spec;
    LONG start, event;
  };
  // Only the low 16 bits count, read as a signed number: 0x10001 gives 1, 0x1FFFF gives 0xFFFF and
  // so -1, 0x12345 gives 0x2345.
  for (Case c : {Case{"StartDoc=1;DocumentEvent=-1", 1, -1}, Case{"StartDoc=0x10001;DocumentEvent=0x1FFFF", 1, -1},
                 Case{"StartDoc=0x2;DocumentEvent=0x12345", 2, 0x2345}}) {
    plugin.Configure(c.spec);
    EXPECT_EQ(OEMStartDoc(d, u"x"), c.start) << c.spec;
    // Releases the table that OEMStartDoc kept, before the event call uses the same devmode. It
    // also gives one AbortDoc line per case, three in all, which the last check counts.
    OEMAbortDoc(d);
    // Event 1 carries the caller's devmode copy in pvOut: a job session
    // around the plug-in's call, nothing kept afterwards.
    EXPECT_EQ(OEMDocumentEvent(p, 0, 1, 0, nullptr, 0, d, nullptr), c.event) << c.spec;
    EXPECT_EQ(d->lpOEMFuncs, 0u);
    EXPECT_EQ(OEMDocumentEvent(p, 0, 9, 0, nullptr, 0, nullptr, u"Office"), c.event) << c.spec;
  }
  // With neither a devmode nor a printer name there is nothing to find a plug-in by, so the answer
  // is 0 whatever the plug-in is set to.
  EXPECT_EQ(OEMDocumentEvent(p, 0, 9, 0, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(CountPrefix(plugin.Calls(), "AbortDoc"), 3u);
}

// ---- Kept tables ----

// A table freed by one holder leaves the handle in copies of the devmode
// stale: using it fails cleanly, and a new job builds a table of its own.
TEST_F(OemHostTest, StaleTableHandlesInCopiesFailCleanly) {
  HANDLE p = Printer();
  TestPlugin plugin(plugin_path_);
  Devmode sheet = MakeDevmode(p);
  HGLOBAL pages = 0;
  DWORD count = 0;
  ASSERT_TRUE(OEMGetPropertyPages(sheet.get(), u"Office", OEMHostModule(), kOEMSessionDocProperties, &pages, &count));
  EXPECT_EQ(count, 1u);
  // The block with the pages belongs to the caller; the table stays with the devmode.
  GlobalFree(pages);
  // The raw handle is noted so that it can be looked up, and put back into a devmode, after its
  // table is gone.
  const HGLOBAL kept = sheet.get()->lpOEMFuncs;
  ASSERT_NE(FTAB_FromHandle(kept), nullptr);

  // The sheet's devmode is copied out (as a conversion does), then the
  // sheet ends and releases its table by force.
  Devmode job = sheet;
  OEMEndSession(sheet.get());
  // A handle must be looked up through FTAB_FromHandle, which answers null for a released table;
  // the copies of the devmode can't know that it went.
  EXPECT_EQ(FTAB_FromHandle(kept), nullptr);
  EXPECT_FALSE(FTAB_Valid(FTAB_FromHandle(job.get()->lpOEMFuncs)));
  EXPECT_FALSE(OEMEndDoc(job.get()));  // the stale table is not used
  // OEMEndDoc refuses the stale handle but still clears it, which is why it has to be put back
  // below for the OEMStartDoc check.
  EXPECT_EQ(job.get()->lpOEMFuncs, 0u);

  job.get()->lpOEMFuncs = kept;
  EXPECT_EQ(OEMStartDoc(job.get(), u"Job"), 1);
  EXPECT_NE(job.get()->lpOEMFuncs, kept);
  EXPECT_TRUE(FTAB_Valid(FTAB_FromHandle(job.get()->lpOEMFuncs)));
  EXPECT_TRUE(OEMEndDoc(job.get()));

  // Handles that were never tables, or tables of another library, are
  // no tables either.
  HGLOBAL block = GlobalAlloc(GHND, sizeof(FTAB));
  // The block is as large as a table but filled with zeros, so size alone must not make it pass
  // for one.
  job.get()->lpOEMFuncs = block;
  EXPECT_FALSE(OEMEndDoc(job.get()));
  // OEMEndDoc cleared the field without freeing the block, so it is still the test's to free.
  GlobalFree(block);
}

TEST_F(OemHostTest, KeptTableOfAnotherPrinterIsReplaced) {
  // The plug-in path follows the PDD file, so the two printers need different files to have
  // different plug-ins.
  HANDLE office = Printer(u"Office", kTestPlugin, "model.pdd");
  Printer(u"Lab", kMinimalPlugin, "lab.pdd");
  Devmode dm = MakeDevmode(office);
  ASSERT_EQ(OEMStartDoc(dm.get(), u"x"), 1);
  FTAB* office_table = FTAB_FromHandle(dm.get()->lpOEMFuncs);
  ASSERT_NE(office_table, nullptr);
  // Offers Office's kept table for a call about Lab. The host must see the mismatch, release that
  // table and build a new one.
  FTAB* lab = FillFunctionTableEx(nullptr, u"Lab", dm.get()->lpOEMFuncs);
  ASSERT_NE(lab, nullptr);
  EXPECT_TRUE(FTAB_ThisDevice(lab, u"Lab"));
  EXPECT_EQ(FTAB_FromHandle(dm.get()->lpOEMFuncs), nullptr);  // released by force
  FreeFunctionTable(lab, FALSE);
  // The table is already gone, so this merely clears the stale handle in the devmode; the
  // plug-in's EndDoc is not called.
  OEMEndDoc(dm.get());
}

TEST_F(OemHostTest, PropertyPagesKeepTheirTableUntilTheSessionEnds) {
  HANDLE p = Printer();
  TestPlugin plugin(plugin_path_);
  // A plug-in setting, the answer expected, and whether the devmode should still hold a table
  // afterwards.
  struct Case {
    const char* spec;
    BOOL answer;
    bool kept;
  };
  for (Case c : {Case{"PageCount=2", TRUE, true}, Case{"PageCount=0", FALSE, false},
                 Case{"GetPropertyPages=0", FALSE, false}, Case{"BeginSession=0", FALSE, false}}) {
    SCOPED_TRACE(c.spec);
    // Each pass starts with an empty log and expects its session to be 257 again.
    plugin.Reset();
    plugin.Configure(c.spec);
    Devmode dm = MakeDevmode(p);
    HGLOBAL pages = 0;
    DWORD count = 0;
    EXPECT_EQ(OEMGetPropertyPages(dm.get(), u"Office", OEMHostModule(), kOEMSessionPrintingPreferences, &pages, &count),
              c.answer);
    if (pages) GlobalFree(pages);
    EXPECT_EQ(dm.get()->lpOEMFuncs != 0, c.kept);
    // Runs in the refused cases too, where no table was kept; it must then do no harm and still
    // leave no session.
    OEMEndSession(dm.get());
    EXPECT_EQ(dm.get()->hOEMSession, 0u);
    auto calls = plugin.Calls();
    ASSERT_FALSE(calls.empty());
    // The space after the 4 keeps a longer number that begins with 4 from matching.
    EXPECT_EQ(calls[0].rfind("BeginSession reason=4 ", 0), 0u) << plugin.Log();
    // When the session is refused the plug-in gets no further calls, so the two checks below apply
    // to the other cases, including those that end without pages.
    if (std::string(c.spec) != "BeginSession=0") {
      EXPECT_TRUE(Contains(calls, "InitUIData session=257")) << plugin.Log();
      EXPECT_EQ(calls.back().rfind("EndSession", 0), 0u) << plugin.Log();
    }
  }
}

// Two sheets of the same printer share the cached table; a sheet of another
// printer replaces it; DESTROY drops it.
TEST_F(OemHostTest, OwnSheetsCacheOneTablePerKind) {
  Printer(u"Office", kTestPlugin, "model.pdd");
  Printer(u"Lab", kTestPlugin, "lab.pdd");
  // Plays the part of the property-sheet caller: the header travels in lParamInit of the info
  // block, and the second argument stays 0.
  auto sheet = [](LPCWSTR printer, WORD reason) {
    DOCUMENTPROPERTYHEADER h{};
    h.pszPrinterName = const_cast<LPWSTR>(printer);
    PROPSHEETUI_INFO info{};
    info.Reason = reason;
    info.lParamInit = reinterpret_cast<LPARAM>(&h);
    return OEMDocPropSheets(&info, 0);
  };
  EXPECT_EQ(sheet(u"Office", PROPSHEETUI_REASON_INIT), 1);
  EXPECT_EQ(OEMLiveTableCount(), 1u);
  EXPECT_EQ(sheet(u"Office", PROPSHEETUI_REASON_INIT), 1);
  // Still one table after a second INIT for the same printer, so the cached one was used again.
  EXPECT_EQ(OEMLiveTableCount(), 1u);
  EXPECT_EQ(sheet(u"Lab", PROPSHEETUI_REASON_INIT), 1);
  // One again and not two: Lab's table took the place of Office's, which was released.
  EXPECT_EQ(OEMLiveTableCount(), 1u);
  EXPECT_EQ(sheet(u"Lab", PROPSHEETUI_REASON_GET_INFO_HEADER), 1);
  EXPECT_EQ(sheet(u"Lab", PROPSHEETUI_REASON_DESTROY), 1);
  EXPECT_EQ(OEMLiveTableCount(), 0u);
  // With no info block the header would have to come in the second argument; with neither there is
  // no printer to ask about.
  EXPECT_EQ(OEMDocPropSheets(nullptr, 0), -1);
  // The printer sheet has a cache of its own.
  DEVICEPROPERTYHEADER dh{};
  dh.pszPrinterName = const_cast<LPWSTR>(u"Office");
  PROPSHEETUI_INFO info{};
  info.lParamInit = reinterpret_cast<LPARAM>(&dh);
  // The zeroed info block carries reason 0, which is PROPSHEETUI_REASON_INIT.
  EXPECT_EQ(OEMDevPropSheets(&info, 0), 1);
  info.Reason = PROPSHEETUI_REASON_DESTROY;
  // The printer sheet's cached table must be dropped too, or the count in TearDown would not be
  // zero.
  EXPECT_EQ(OEMDevPropSheets(&info, 0), 1);
}

TEST_F(OemHostTest, EnableHandsOutAValidTable) {
  Printer();
  FTAB* t = nullptr;
  ASSERT_TRUE(OEMEnable(u"Office", &t));
  EXPECT_EQ(t->cbSize, kFtabSize);
  EXPECT_EQ(t->dwVersion, 4u);
  EXPECT_NE(t->pfnBeginSession, nullptr);
  // The table keeps separate slots for current and older names; this plug-in fills the current
  // ones, so the older slot stays null.
  EXPECT_EQ(t->pfnOldPCLCustJobHeader, nullptr);
  EXPECT_EQ(t->pReserved, nullptr);
  EXPECT_FALSE(OEMEnable(u"Office", nullptr));
  // A table on the stack that the host did not build: OEMDisable must refuse it and leave the
  // pointer as it was, since freeing it would be wrong.
  FTAB bogus{};
  FTAB* not_ours = &bogus;
  EXPECT_FALSE(OEMDisable(&not_ours));
  EXPECT_EQ(not_ours, &bogus);
  EXPECT_TRUE(OEMDisable(&t));
  EXPECT_EQ(t, nullptr);
  // The pointer was cleared by the first release, so a second one finds null and answers FALSE.
  EXPECT_FALSE(OEMDisable(&t));
}

TEST_F(OemHostTest, WatermarkParamsOldAndNew) {
  struct Case {
    const char* plugin;
    LONG weight, size;
  };
  // The legacy plug-in has just the older entry, which has no weight parameter; OEMGetWmarkParams
  // fills in -1 for it.
  for (Case c : {Case{kTestPlugin, 700, 48}, Case{kLegacyTestPlugin, -1, 36}}) {
    SCOPED_TRACE(c.plugin);
    Devmode dm = MakeDevmode(Printer(u"Office", c.plugin));
    WCHAR text[51] = {}, face[65] = {};
    LONG style = 0, weight = 0, size = 0, angle = 0, r = 0, g = 0, b = 0, x = 0, y = 0, flags = 0;
    EXPECT_EQ(OEMGetWmarkParams(dm.get(), 2, text, face, &style, &weight, &size, &angle, &r, &g, &b, &x, &y, &flags),
              1);
    EXPECT_EQ(weight, c.weight);
    EXPECT_EQ(size, c.size);
    // Watermark 0 is answered before a plug-in is looked for, so both builds give 0.
    EXPECT_EQ(OEMGetWmarkParams(dm.get(), 0, text, face, &style, &weight, &size, &angle, &r, &g, &b, &x, &y, &flags),
              0);
  }
}

TEST_F(OemHostTest, PluginVerdictDecidesTheConfiguration) {
  HANDLE p = Printer();
  TestPlugin plugin(plugin_path_);
  Devmode dm = MakeDevmode(p);
  // OEMGetConfig loads the configuration first and asks the plug-in afterwards, so a refusal comes
  // when one is already loaded. It must not remain as the current one.
  plugin.Configure("GetConfig=0");
  EXPECT_FALSE(RetrieveDeviceInfo(dm.get(), nullptr));
  EXPECT_EQ(CfgCurrentHandle(), 0u);
  plugin.Configure("GetConfig=1");
  EXPECT_TRUE(RetrieveDeviceInfo(dm.get(), nullptr));
  EXPECT_TRUE(Contains(plugin.Calls(), "GetConfig value=0 header=1")) << plugin.Log();
}

// ---- The data-stream write hook ----

class WriteHookTest : public OemHostTest {
 protected:
  // The write-hook library named by the PDD's PlugIn keyword, in the 3
  // folder of the driver directory.
  std::u16string HookPath(const std::u16string& name) {
    WCHAR dir[MAX_PATH] = {};
    DWORD needed = 0;
    GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed);
    std::u16string sub = std::u16string(dir) + u"\\3";
    // The folder may exist from an earlier call; the result is ignored, as the installation that
    // follows would fail without it.
    CreateDirectoryW(sub.c_str(), nullptr);
    return sub + u"\\" + name;
  }
  // Installs a second copy of the legacy plug-in under the hook's name. That copy supplies
  // PDLDeviceWrite, while the one beside the PDD supplies the older header hooks.
  bool InstallHook(const std::u16string& name) {
    std::u16string path = HookPath(name);
    return orq_test::InstallLibrary(path, kLegacyTestPlugin);
  }
};

TEST_F(WriteHookTest, OlderHooksPullChunksIntoTheWriteHook) {
  HANDLE p = Printer(u"Office", kLegacyTestPlugin);
  ASSERT_TRUE(InstallHook(u"QUILL4K.DLL"));
  // Two copies at two paths keep separate logs: one shows what was pulled from the hooks, the
  // other what was written.
  TestPlugin plugin(plugin_path_);
  TestPlugin hook(HookPath(u"QUILL4K.DLL"));
  ASSERT_TRUE(hook);
  Devmode dm = MakeDevmode(p);
  ASSERT_TRUE(RetrieveDeviceInfo(dm.get(), nullptr));
  struct Case {
    const char* spec;
    LONG total;
    size_t writes;
  };
  // Each number is what the hook answers on one call. 300 and 1024 add up to 1324 in two writes;
  // 5000 is cut to the buffer's 1024. The endless hook gives one byte a call, so total and writes
  // both equal the call limit.
  const Case cases[] = {
      {"OldHook=300,1024,0", 1324, 2},  // two chunks, then the end
      {"OldHook=300,-5,700", 300, 1},   // a negative count ends the pull
      {"OldHook=5000,0", 1024, 1},      // a count beyond the buffer is cut to it
      {"OldHookForever=1", kOldHookMaxCalls, static_cast<size_t>(kOldHookMaxCalls)},  // a hook that never ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    plugin.Reset();
    hook.Reset();
    plugin.Configure(c.spec);
    EXPECT_EQ(OEMPJLCustJobHeader(dm.get()), c.total);
    EXPECT_EQ(hook.Written().size(), static_cast<size_t>(c.total));
    EXPECT_EQ(CountPrefix(hook.Calls(), "PDLDeviceWrite"), c.writes);
  }
  std::vector<BYTE> w;
  plugin.Reset();
  hook.Reset();
  plugin.Configure("OldHook=3,2,0");
  EXPECT_EQ(OEMPDLCustJobHeader(dm.get()), 5);
  // A chunk of n bytes counts up from n, so 3 gives 3, 4, 5 and 2 gives 2, 3. The contents thus
  // prove the order of the chunks, not just their total.
  EXPECT_EQ(hook.Written(), (std::vector<BYTE>{3, 4, 5, 2, 3}));
}

TEST_F(WriteHookTest, AMissingHookLibraryIsTriedAgain) {
  HANDLE p = Printer(u"Office", kLegacyTestPlugin);
  Devmode dm = MakeDevmode(p);
  ASSERT_TRUE(RetrieveDeviceInfo(dm.get(), nullptr));
  const BYTE bytes[3] = {1, 2, 3};
  // The failed load must not be remembered: LoadDevWrite drops its hook record, which lets the
  // same call succeed once the library is there.
  EXPECT_EQ(DeviceWrite(dm.get(), bytes, 3), 0);  // lost: no library yet
  ASSERT_TRUE(InstallHook(u"QUILL4K.DLL"));
  TestPlugin hook(HookPath(u"QUILL4K.DLL"));
  EXPECT_EQ(DeviceWrite(dm.get(), bytes, 3), 3);
  // An empty or null chunk is turned away before the hook library is called, so the log below
  // holds just the three bytes.
  EXPECT_EQ(DeviceWrite(dm.get(), bytes, 0), 0);
  EXPECT_EQ(DeviceWrite(dm.get(), nullptr, 3), 0);
  FreeDevWrite(dm.get());
  EXPECT_EQ(hook.Written(), (std::vector<BYTE>{1, 2, 3}));
}

// The library a PDD text names is looked up in the driver directory only:
// not where the driver's own libraries are, and never by a path.
TEST_F(WriteHookTest, PdDNamedLibraryComesFromTheDriverDirectory) {
  // A value for the PlugIn keyword and whether a write should reach a library through it.
  struct Case {
    const char* plug_in;
    bool found;
  };
  int n = 0;
  for (Case c : {Case{"testplugin_legacy.DLL", false}, Case{"C:\\WINDOWS\\Temp\\QUILL4K.DLL", false},
                 Case{"..\\QUILL4K.DLL", false}, Case{"QUILL4K.DLL", true}}) {
    SCOPED_TRACE(c.plug_in);
    // The configuration of the previous pass must go, or its library name could still be in force.
    DiscardDeviceInfo(nullptr);
    std::string text = cfgtest::kRichPdd;
    // 11 is the length of "QUILL4K.DLL", the name that the rich description carries.
    text.replace(text.find("QUILL4K.DLL"), 11, c.plug_in);
    std::string file = "hook" + std::to_string(++n) + ".pdd";
    HANDLE p = Install(u"Hook " + OrqUtf8ToUtf16(std::to_string(n)), WritePdd(file, text));
    // The library is there in every pass, so the two names with a path fail because of their form
    // and not for want of a file. The first name is a bare one, but no such file is in the driver
    // directory.
    ASSERT_TRUE(InstallHook(u"QUILL4K.DLL"));
    Devmode dm = MakeDevmode(p);
    ASSERT_TRUE(RetrieveDeviceInfo(dm.get(), nullptr));
    WCHAR name[65] = {};
    GetPlugInName(dm.get(), name);
    // The name is read out unchanged, path and all; it is LoadDevWrite that turns it down.
    EXPECT_EQ(OrqUtf16ToUtf8(name), c.plug_in);
    const BYTE b = 7;
    EXPECT_EQ(DeviceWrite(dm.get(), &b, 1), c.found ? 1 : 0);
    // A loaded hook is process-wide and used again without a look at the name, so it has to be
    // dropped before another PDD file can choose a different library.
    FreeDevWrite(dm.get());
  }
}

}  // namespace

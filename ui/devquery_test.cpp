// The print-ability codes: every test runs and the last failing one wins;
// what the driver itself builds always prints.
#include <cstring>
#include <functional>
#include <vector>

#include "ui_internal.h"
#include "ui_test_fixture.h"

namespace uitest {
namespace {

// Each test takes a printer's real defaults as a byte copy, damages or inspects it, and passes it
// to CheckDevModeFields, so the expected codes start from a devmode the driver built itself.
class DevQueryTest : public UiTest {
 protected:
  // The defaults of `printer` as bytes the test may change.
  std::vector<BYTE> DefaultBytes(HANDLE printer) {
    OwnedDevmode d = Defaults(printer);
    // Without defaults the result is empty, so callers must assert on the size before they cast
    // the bytes to a devmode.
    if (!d) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(d.get());
    // The whole devmode is copied, not just its public part, because the size test may read
    // dwCustDataSize behind that part.
    return std::vector<BYTE>(p, p + ENV_TotalSize(d.get()));
  }
};

struct CodeRow {
  const char* what;
  std::function<void(DEVMODEW*)> change;
  DWORD code;
};

TEST_F(DevQueryTest, CodesOfTheFailingTests) {
  HANDLE mono = Model(u"Quire", "quire30.pdd");
  ASSERT_TRUE(Initialize(u"Quire"));
  const std::vector<BYTE> defaults = DefaultBytes(mono);
  // 220 public bytes plus 328 private ones. The row with a private part of 100 bytes fails since
  // 220 + 100 is not 548 and 100 is below 328.
  ASSERT_EQ(defaults.size(), 548u);

  // Most rows break one field, so that a single test decides. The short header is different: 90
  // bytes end before dmDuplex, and the check returns at once without running the other tests.
  const CodeRow rows[] = {
      {"the defaults", [](DEVMODEW*) {}, 0},
      {"orientation 0", [](DEVMODEW* d) { d->dmOrientation = 0; }, 19007},
      {"paper length 0 with both size bits",
       [](DEVMODEW* d) {
         // Both bits must be set for the size to be tested; the zero length alone then yields the
         // code, as the width is valid.
         d->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
         d->dmPaperLength = 0;
         d->dmPaperWidth = 2100;
       },
       19010},
      {"paper width 0 without the size bits", [](DEVMODEW* d) { d->dmPaperWidth = 0; }, 0},
      {"scale 0", [](DEVMODEW* d) { d->dmScale = 0; }, 19006},
      {"scale 1001", [](DEVMODEW* d) { d->dmScale = 1001; }, 19006},
      {"copies 0", [](DEVMODEW* d) { d->dmCopies = 0; }, 19005},
      {"copies 10000", [](DEVMODEW* d) { d->dmCopies = 10000; }, 19005},
      {"colour 3", [](DEVMODEW* d) { d->dmColor = 3; }, 19003},
      {"colour on a monochrome printer", [](DEVMODEW* d) { d->dmColor = 2; }, 19000},
      {"duplex 4", [](DEVMODEW* d) { d->dmDuplex = 4; }, 19002},
      {"duplex 0 while DM_DUPLEX is set", [](DEVMODEW* d) { d->dmDuplex = 0; }, 19002},
      {"duplex 0 and DM_DUPLEX cleared",
       [](DEVMODEW* d) {
         d->dmDuplex = 0;
         d->dmFields &= ~DM_DUPLEX;
       },
       0},
      {"private part of 100 bytes", [](DEVMODEW* d) { d->dmDriverExtra = 100; }, 19001},
      {"no private part", [](DEVMODEW* d) { d->dmDriverExtra = 0; }, 0},
      {"resolution -1", [](DEVMODEW* d) { d->dmPrintQuality = -1; }, 19004},
      {"orientation 0 and copies 0: the later test's code",
       [](DEVMODEW* d) {
         // The orientation test sets 19007 first, then the copies test overwrites it with 19005.
         d->dmOrientation = 0;
         d->dmCopies = 0;
       },
       19005},
      {"scale 0 and resolution -1",
       [](DEVMODEW* d) {
         d->dmScale = 0;
         d->dmPrintQuality = -1;
       },
       19004},
      {"a header too short for the tested fields", [](DEVMODEW* d) { d->dmSize = 90; }, 19001},
  };
  for (const CodeRow& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh copy for each row keeps one row's change from leaking into the next.
    std::vector<BYTE> bytes = defaults;
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    row.change(dm);
    EXPECT_EQ(CheckDevModeFields(mono, dm), row.code);
    DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, mono, dm, nullptr, 0, 0};
    EXPECT_EQ(DevQueryPrintEx(&info), row.code == 0);
  }

  // A job without a devmode is accepted before any field is tested.
  DEVQUERYPRINT_INFO none{sizeof(DEVQUERYPRINT_INFO), 1, mono, nullptr, nullptr, 0, 0};
  EXPECT_TRUE(DevQueryPrintEx(&none));
}

TEST_F(DevQueryTest, WhatTheDriverBuildsPrints) {
  // A colour printer's colour defaults.
  HANDLE color = Model(u"Colour", "quire45c.pdd");
  ASSERT_TRUE(Initialize(u"Colour"));
  std::vector<BYTE> c = DefaultBytes(color);
  ASSERT_FALSE(c.empty());
  // Colour 2 makes the check ask the printer's defaults whether it prints in colour, so the next
  // line covers that path too.
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(c.data())->dmColor, 2);
  EXPECT_EQ(CheckDevModeFields(color, reinterpret_cast<DEVMODEW*>(c.data())), 0u);

  // A printer without duplex: its defaults carry duplex 0.
  HANDLE simplex = Described(u"Simplex", "simplex.pdd", kSimplexPdd);
  ASSERT_TRUE(Initialize(u"Simplex"));
  std::vector<BYTE> s = DefaultBytes(simplex);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(s.data())->dmDuplex, 0);
  EXPECT_EQ(CheckDevModeFields(simplex, reinterpret_cast<DEVMODEW*>(s.data())), 0u);

  // Defaults with 16 bytes of plug-in data; a private part that claims other
  // plug-in data than it counts does not fit.
  HANDLE plugged = Model(u"Plugged", "quire30.pdd", orq_test::kTestPlugin);
  ASSERT_TRUE(Plugin());
  Plugin().Configure("CustDataSize=16");
  ASSERT_TRUE(Initialize(u"Plugged"));
  std::vector<BYTE> p = DefaultBytes(plugged);
  // 548 + 16 bytes, so dmDriverExtra is 344 and the size test has to compare 344 - 328 = 16 with
  // dwCustDataSize.
  ASSERT_EQ(p.size(), 564u);
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(p.data());
  EXPECT_EQ(CheckDevModeFields(plugged, &dm->dmPublic), 0u);
  // The header still counts 16 bytes, which no longer equals 8.
  dm->dwCustDataSize = 8;
  EXPECT_EQ(CheckDevModeFields(plugged, &dm->dmPublic), 19001u);
}

}  // namespace
}  // namespace uitest

// Device capabilities of the sample models, the extents of the spooler
// forms, the plug-in's first word, and which devmode answers.
#include <cstring>
#include <vector>

#include "ui_internal.h"
#include "ui_test_fixture.h"

namespace uitest {
namespace {

constexpr DWORD kNone = 0xFFFFFFFFu;

class DevCapsTest : public UiTest {
 protected:
  DWORD Ask(HANDLE printer, const std::u16string& name, WORD capability, void* output = nullptr,
            DEVMODEW* devmode = nullptr) {
    std::u16string device = name;
    return DrvDeviceCapabilities(printer, device.data(), capability, output, devmode);
  }
};

struct CapRow {
  const char* model;
  WORD capability;
  DWORD answer;
};

TEST_F(DevCapsTest, AnswersOfTheSampleModels) {
  const CapRow rows[] = {
      {"quire30.pdd", DC_PAPERS, 10},          // nine papers and the custom paper
      {"quire30.pdd", DC_BINS, 4},             // trays
      {"quire30.pdd", DC_ENUMRESOLUTIONS, 3},  // 600, 1200, 300 dpi
      {"quire30.pdd", DC_PAPERNAMES, 10},
      {"quire30.pdd", DC_MEDIAREADY, 10},  // the paper names again
      {"quire30.pdd", DC_DUPLEX, 1},       // the defaults of a duplex printer
      {"quire30.pdd", DC_SIZE, 220},
      {"quire30.pdd", DC_EXTRA, 328},  // no plug-in data
      {"quire30.pdd", DC_VERSION, 0x401},
      {"quire30.pdd", DC_DRIVER, 1308},
      {"quire30.pdd", DC_FILEDEPENDENCIES, 0},
      {"quire30.pdd", DC_TRUETYPE, 6},  // the defaults carry DM_TTOPTION
      {"quire30.pdd", DC_ORIENTATION, 90},
      {"quire30.pdd", DC_COPIES, 9999},
      {"quire30.pdd", DC_COLLATE, 1},
      {"quire30.pdd", DC_PERSONALITY, kNone},
      {"quire30.pdd", DC_PRINTRATE, 30},
      {"quire30.pdd", DC_PRINTRATEUNIT, 1},
      {"quire30.pdd", DC_PRINTRATEPPM, 30},
      {"quire30.pdd", DC_PRINTERMEM, kNone},  // the minimal plug-in has no capability entry
      {"quire30.pdd", DC_STAPLE, 0},
      {"quire30.pdd", DC_COLORDEVICE, 0},
      {"quire30.pdd", DC_NUP, 6},
      {"quire30.pdd", DC_BINADJUST, kNone},  // 19 to 21, 23, 24, 34 and up are not answered
      {"quire30.pdd", DC_MODEL, kNone},
      {"quire30.pdd", DC_MEDIATYPENAMES, kNone},
      {"quire30.pdd", DC_MEDIATYPES, kNone},
      {"quire45c.pdd", DC_PAPERS, 9},  // with the custom paper and its alias
      {"quire45c.pdd", DC_BINS, 6},
      {"quire45c.pdd", DC_ENUMRESOLUTIONS, 2},
      {"quire45c.pdd", DC_STAPLE, 1},
      {"quire45c.pdd", DC_COLORDEVICE, 1},
      {"quire45c.pdd", DC_PRINTRATE, 45},
  };
  for (const char* model : {"quire30.pdd", "quire45c.pdd"}) {
    SCOPED_TRACE(model);
    const std::u16string name = OrqUtf8ToUtf16(model);
    HANDLE printer = Model(name, model);
    ASSERT_TRUE(Initialize(name));
    for (const CapRow& row : rows) {
      if (std::strcmp(row.model, model) != 0) continue;
      EXPECT_EQ(Ask(printer, name, row.capability), row.answer) << "capability " << row.capability;
    }
  }
}

TEST_F(DevCapsTest, ListsFillTheirBuffers) {
  HANDLE printer = Model(u"Quire", "quire30.pdd");
  ASSERT_TRUE(Initialize(u"Quire"));

  // Sizes in 0.1 mm: A4 of 5953 x 8419 (1/720 inch), Letter of 6120 x 7920;
  // the custom paper has the devmode's custom size, A4 by default.
  std::vector<LONG> sizes(2 * 10, -7);
  ASSERT_EQ(Ask(printer, u"Quire", DC_PAPERSIZE, sizes.data()), 10u);
  EXPECT_EQ(sizes[0], 2100);
  EXPECT_EQ(sizes[1], 2970);
  EXPECT_EQ(sizes[2], 2159);
  EXPECT_EQ(sizes[3], 2794);
  EXPECT_EQ(sizes[18], 2100);
  EXPECT_EQ(sizes[19], 2970);

  std::vector<WCHAR> names(10 * kDcPaperNameChars + 1, u'#');
  ASSERT_EQ(Ask(printer, u"Quire", DC_PAPERNAMES, names.data()), 10u);
  EXPECT_EQ(std::u16string(names.data()), u"A4 (210 x 297 mm)");
  EXPECT_EQ(std::u16string(names.data() + kDcPaperNameChars), u"Letter (8.5 x 11 in)");
  EXPECT_EQ(names[10 * kDcPaperNameChars], u'#') << "nothing past the last slot";

  std::vector<WORD> ids(10, 0);
  ASSERT_EQ(Ask(printer, u"Quire", DC_PAPERS, ids.data()), 10u);
  EXPECT_EQ(ids[9], DMPAPER_USER);

  std::vector<WCHAR> bins(4 * kDcBinNameChars, 0);
  ASSERT_EQ(Ask(printer, u"Quire", DC_BINNAMES, bins.data()), 4u);
  EXPECT_EQ(std::u16string(bins.data() + 2 * kDcBinNameChars), u"Tray 1 (250 sheets)");

  std::vector<LONG> res(6, 0);
  ASSERT_EQ(Ask(printer, u"Quire", DC_ENUMRESOLUTIONS, res.data()), 3u);
  EXPECT_EQ(res, (std::vector<LONG>{600, 600, 1200, 1200, 300, 300}));

  LONG nup[7] = {0, 0, 0, 0, 0, 0, -7};
  ASSERT_EQ(Ask(printer, u"Quire", DC_NUP, nup), 6u);
  EXPECT_EQ(std::vector<LONG>(nup, nup + 7), (std::vector<LONG>{1, 2, 4, 6, 9, 16, -7}));

  WCHAR deps[2] = {u'x', u'y'};
  EXPECT_EQ(Ask(printer, u"Quire", DC_FILEDEPENDENCIES, deps), 0u);
  EXPECT_EQ(deps[0], 0);
  EXPECT_EQ(deps[1], u'y');
}

TEST_F(DevCapsTest, ExtentsOfTheSupportedForms) {
  // Letter (215900 x 279400 micrometres) and A4 (210000 x 297000): the
  // smallest width and height, and the largest, each / 100.
  HANDLE printer = Described(u"Simplex", "simplex.pdd", kSimplexPdd);
  ASSERT_TRUE(Initialize(u"Simplex"));
  EXPECT_EQ(Ask(printer, u"Simplex", DC_MINEXTENT), (2794u << 16) | 2100u);
  EXPECT_EQ(Ask(printer, u"Simplex", DC_MAXEXTENT), (2970u << 16) | 2159u);
  // No duplex, no collation, no known print rate.
  EXPECT_EQ(Ask(printer, u"Simplex", DC_DUPLEX), 0u);
  EXPECT_EQ(Ask(printer, u"Simplex", DC_COLLATE), 0u);
  EXPECT_EQ(Ask(printer, u"Simplex", DC_PRINTRATE), kNone);
  EXPECT_EQ(Ask(printer, u"Simplex", DC_PRINTRATEUNIT), kNone);
}

TEST_F(DevCapsTest, ThePlugInAnswersFirst) {
  HANDLE printer = Model(u"Quire", "quire30.pdd", orq_test::kTestPlugin);
  ASSERT_TRUE(Initialize(u"Quire"));
  ASSERT_TRUE(Plugin());
  // Without claiming the query its answer is only DC_PRINTERMEM's.
  EXPECT_EQ(Ask(printer, u"Quire", DC_PRINTERMEM), 0u);
  EXPECT_EQ(Ask(printer, u"Quire", DC_COPIES), 9999u);
  Plugin().Configure("DevCaps=77");
  EXPECT_EQ(Ask(printer, u"Quire", DC_COPIES), 77u);
  EXPECT_EQ(Ask(printer, u"Quire", DC_MEDIATYPES), 77u);
}

TEST_F(DevCapsTest, OnlyTheDriversOwnDevmodeOfThePrinterAnswers) {
  HANDLE printer = Model(u"Quire", "quire30.pdd");
  ASSERT_TRUE(Initialize(u"Quire"));
  OwnedDevmode defaults = Defaults(printer);
  ASSERT_TRUE(defaults);

  // The driver's own devmode of this printer: its settings answer.
  std::vector<BYTE> own(reinterpret_cast<BYTE*>(defaults.get()),
                        reinterpret_cast<BYTE*>(defaults.get()) + ENV_TotalSize(defaults.get()));
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(own.data());
  dm->dmPublic.dmDuplex = 0;
  dm->dmPublic.dmFields &= ~DM_TTOPTION;
  EXPECT_EQ(Ask(printer, u"Quire", DC_DUPLEX, nullptr, &dm->dmPublic), 0u);
  EXPECT_EQ(Ask(printer, u"Quire", DC_TRUETYPE, nullptr, &dm->dmPublic), 0u);
  // Named for another printer (case counts), it is passed over.
  dm->dmPublic.dmDeviceName[0] = u'q';
  EXPECT_EQ(Ask(printer, u"Quire", DC_DUPLEX, nullptr, &dm->dmPublic), 1u);

  // A public devmode of 220 bytes naming the printer: nothing behind its
  // end is read or written (the buffer is exactly that long), the defaults
  // answer.
  auto pub = std::make_unique<DEVMODEW>();
  std::memset(pub.get(), 0, sizeof(DEVMODEW));
  std::memcpy(pub->dmDeviceName, u"Quire", 12);
  pub->dmSpecVersion = 0x401;
  pub->dmSize = sizeof(DEVMODEW);
  pub->dmDriverExtra = 0;
  EXPECT_EQ(Ask(printer, u"Quire", DC_EXTRA, nullptr, pub.get()), 328u);
  EXPECT_EQ(Ask(printer, u"Quire", DC_DUPLEX, nullptr, pub.get()), 1u);
}

TEST_F(DevCapsTest, NoDefaultsNoAnswer) {
  OrqSetWindowsVersion(12);  // printer information is out of reach on later systems
  HANDLE printer = Model(u"Quire", "quire30.pdd");
  EXPECT_EQ(Ask(printer, u"Quire", DC_COPIES), kNone);
}

}  // namespace
}  // namespace uitest

// Merging a caller's devmode over the printer's defaults: the field rules
// of the merge, devmodes of the driver's own layout, and foreign devmodes
// of every public size, read only as far as they reach.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "devmode_test_fixture.h"
#include "platform/kernel.h"

namespace {

using dmtest::DevmodeTest;
using dmtest::OwnedDevmode;

// Stops at 32 characters, so a name that fills its field without a terminator is read whole and no
// further.
std::u16string Field(const WCHAR* field) {
  size_t n = 0;
  while (n < 32 && field[n]) ++n;
  return std::u16string(field, n);
}

// Sets up a printer called Office on the Quire 30 model for each test. The literal indexes,
// resolutions and default values expected below are those of this model.
class MergeTest : public DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    printer_ = Model(u"Office", "quire30.pdd");
  }
  // Builds a new block on each call, so a test can hold a target and a source and change one
  // without the other.
  OwnedDevmode Defaults() { return OwnedDevmode(ENV_MakePrinterDefaults(printer_)); }
  // The tray ids of the model, in list order.
  std::vector<WORD> Trays(tagDRVDEVMODE* dm) {
    // The first call, without arrays, gives the count that sizes the list for the second.
    std::vector<WORD> ids(static_cast<size_t>(GetBinList(dm, nullptr, nullptr, nullptr)));
    GetBinList(dm, ids.data(), nullptr, nullptr);
    return ids;
  }
  HANDLE printer_ = 0;
};

// One row of the field-by-field test: `source` edits a fresh default devmode, which is then merged
// over another one, and `expect` looks at the result.
struct MergeCase {
  const char* what;
  DWORD fields;  // the source's dmFields
  std::function<void(tagDRVDEVMODE&)> source;
  std::function<void(const tagDRVDEVMODE&)> expect;
};

// quire30: papers A4 (9), Letter (1), ..., Custom (256) at index 9;
// resolutions 600, 1200, 300; duplex and collation on.
TEST_F(MergeTest, FieldByField) {
  const MergeCase cases[] = {
      {"no copies count as one", DM_COPIES, [](tagDRVDEVMODE& s) { s.dmPublic.dmCopies = 0; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmCopies, 1); }},
      {"copies", DM_COPIES, [](tagDRVDEVMODE& s) { s.dmPublic.dmCopies = 7; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmCopies, 7); }},
      {"duplex code 4 is no duplex mode", DM_DUPLEX, [](tagDRVDEVMODE& s) { s.dmPublic.dmDuplex = 4; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmDuplex, 1); }},
      {"duplex", DM_DUPLEX, [](tagDRVDEVMODE& s) { s.dmPublic.dmDuplex = 3; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmDuplex, 3); }},
      {"collate 2 is no collation", DM_COLLATE, [](tagDRVDEVMODE& s) { s.dmPublic.dmCollate = 2; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmCollate, 1); }},
      {"collation off", DM_COLLATE, [](tagDRVDEVMODE& s) { s.dmPublic.dmCollate = 0; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmCollate, 0); }},
      {"orientation 3 keeps ours, the rotation is taken", DM_ORIENTATION,
       [](tagDRVDEVMODE& s) {
         // Only 1 and 2 are accepted as orientation, while the rotation is copied without a check,
         // so the two fields part ways here.
         s.dmPublic.dmOrientation = 3;
         s.bPageOrient = 3;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.dmPublic.dmOrientation, 1);
         EXPECT_EQ(t.bPageOrient, 3);
       }},
      {"landscape", DM_ORIENTATION, [](tagDRVDEVMODE& s) { s.dmPublic.dmOrientation = 2; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmOrientation, 2); }},
      {"600 x 300 becomes 300 x 300", DM_PRINTQUALITY | DM_YRESOLUTION,
       [](tagDRVDEVMODE& s) {
         // Each value is listed, but not as a pair. Y is set, so it stands for both, and 300 is
         // the third entry, index 2.
         s.dmPublic.dmPrintQuality = 600;
         s.dmPublic.dmYResolution = 300;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.dmPublic.dmPrintQuality, 300);
         EXPECT_EQ(t.dmPublic.dmYResolution, 300);
         EXPECT_EQ(t.wResolution, 2);
       }},
      {"x only", DM_PRINTQUALITY,
       [](tagDRVDEVMODE& s) {
         s.dmPublic.dmPrintQuality = 1200;
         // With y at zero the print quality stands for both directions.
         s.dmPublic.dmYResolution = 0;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.dmPublic.dmYResolution, 1200);
         EXPECT_EQ(t.wResolution, 1);
       }},
      {"an unlisted resolution keeps the index", DM_YRESOLUTION,
       [](tagDRVDEVMODE& s) { s.dmPublic.dmYResolution = 450; },
       [](const tagDRVDEVMODE& t) {
         // 450 is taken for both directions although the printer does not list it. Neither search
         // finds an index, so the default 0 remains.
         EXPECT_EQ(t.dmPublic.dmPrintQuality, 450);
         EXPECT_EQ(t.wResolution, 0);
       }},
      {"a paper by id", DM_PAPERSIZE, [](tagDRVDEVMODE& s) { s.dmPublic.dmPaperSize = 1; },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.dmPublic.dmPaperSize, 1);
         // The index, not the id; Letter happens to have 1 for both.
         EXPECT_EQ(t.wPaperSize, 1);
       }},
      {"custom width that rounds back keeps the source's size", DM_PAPERSIZE | DM_PAPERWIDTH,
       [](tagDRVDEVMODE& s) {
         s.dmPublic.dmPaperSize = 256;
         s.wCustomWidth = 6118;
         // The public width is first derived from 6118, giving 2158, and then replaced by the
         // explicit 2159.
         s.dmPublic.dmPaperWidth = 2159;  // 2159 x 720 / 254 = 6120, within 10
       },
       [](const tagDRVDEVMODE& t) {
         // Custom has the id 256 but stands at index 9.
         EXPECT_EQ(t.wPaperSize, 9);
         EXPECT_EQ(t.wCustomWidth, 6118);
         EXPECT_EQ(t.dmPublic.dmPaperWidth, 2159);
       }},
      {"custom width from 0.1 mm", DM_PAPERSIZE | DM_PAPERWIDTH,
       [](tagDRVDEVMODE& s) {
         s.dmPublic.dmPaperSize = 256;
         s.wCustomWidth = 6118;
         // 2000 x 720 / 254 = 5669, which is 449 away from 6118, so the converted width replaces
         // the source's.
         s.dmPublic.dmPaperWidth = 2000;
       },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.wCustomWidth, 5669); }},
      {"custom length from the custom size", DM_PAPERSIZE,
       [](tagDRVDEVMODE& s) {
         s.dmPublic.dmPaperSize = 256;
         // 1000 x 254 / 720 = 352. DM_PAPERLENGTH is not set, so the derived length stays.
         s.wCustomHeight = 1000;
       },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmPaperLength, 352); }},
      {"form name", DM_FORMNAME, [](tagDRVDEVMODE& s) { std::memcpy(s.dmPublic.dmFormName, u"Letter", 14); },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(Field(t.dmPublic.dmFormName), u"Letter"); }},
      {"form name and N-up need a 0x401 devmode", DM_FORMNAME | DM_NUP,
       [](tagDRVDEVMODE& s) {
         std::memcpy(s.dmPublic.dmFormName, u"Letter", 14);
         s.dmPublic.dmNup = 4;
         // Both field bits are set, so the older version alone must keep the name and N-up out.
         s.dmPublic.dmSpecVersion = 0x400;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(Field(t.dmPublic.dmFormName), u"A4 (210 x 297 mm)");
         EXPECT_EQ(t.dmPublic.dmNup, 1u);
       }},
      {"private settings", 0,
       [](tagDRVDEVMODE& s) {
         // No public field is asked for; the private part moves because the source still has the
         // driver's signature.
         s.wWatermark = 3;
         s.dwDMFlags = 0x8000;
         s.wBookletMode = 2;
         s.bZoomPlacement[1] = 5;
         s.wCenterGutter = 40;
         s.dwOEMHookData = 0xABCD;
         s.wEmulation = 0x4004;
         s.wMediaType = 3;  // not merged: the target keeps its own
         s.bFontSize = 12;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.wWatermark, 3);
         EXPECT_EQ(t.dwDMFlags, 0x8000u);
         EXPECT_EQ(t.wBookletMode, 2);
         EXPECT_EQ(t.bZoomPlacement[1], 5);
         EXPECT_EQ(t.wCenterGutter, 40);
         EXPECT_EQ(t.dwOEMHookData, 0xABCDu);
         EXPECT_EQ(t.wEmulation, 0x4004);
         // The two fields that are not merged show the target's defaults, not the 3 and 12 of the
         // source.
         EXPECT_EQ(t.wMediaType, 0);
         EXPECT_EQ(t.bFontSize, 10);
       }},
      {"an emulation override forces PCL 5e", 0,
       [](tagDRVDEVMODE& s) {
         s.bEmulationOverride = 1;
         // Emulation 4 must be dropped in favour of the forced one, 2.
         s.wEmulation = 4;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.wEmulation, 2);
         EXPECT_EQ(t.bEmulationOverride, 1);
       }},
      {"without the driver's signature only the public part is merged", DM_COPIES,
       [](tagDRVDEVMODE& s) {
         // The merge stops at the missing signature, after the public fields: the copies arrive
         // and the watermark does not.
         s.wSignature = 0;
         s.wWatermark = 3;
         s.dmPublic.dmCopies = 2;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.wWatermark, 0);
         EXPECT_EQ(t.dmPublic.dmCopies, 2);
       }},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedDevmode target = Defaults();
    OwnedDevmode source = Defaults();
    ASSERT_TRUE(target && source);
    // Set before the row's edit, and in place of the default bits, so that just the fields named
    // in the row take part.
    source->dmPublic.dmFields = c.fields;
    c.source(*source);
    const DWORD target_fields = target->dmPublic.dmFields;
    MergeEnvironment(target.get(), source.get());
    c.expect(*target);
    // The target's dmFields describes the printer and must come through each row unchanged.
    EXPECT_EQ(target->dmPublic.dmFields, target_fields);
  }
}

TEST_F(MergeTest, TrayByIdAndIndex) {
  OwnedDevmode target = Defaults();
  OwnedDevmode source = Defaults();
  std::vector<WORD> trays = Trays(source.get());
  // The test uses the third tray, whose position 2 differs from the default 0.
  ASSERT_GE(trays.size(), 3u);
  source->dmPublic.dmFields = DM_DEFAULTSOURCE;
  source->dmPublic.dmDefaultSource = static_cast<SHORT>(trays[2]);
  MergeEnvironment(target.get(), source.get());
  // The source's wPaperSource was never changed, so a 2 here can only come from looking up the id
  // in the target's list.
  EXPECT_EQ(target->wPaperSource, 2);
  EXPECT_EQ(target->dmPublic.dmDefaultSource, static_cast<SHORT>(trays[2]));
}

// The plug-in data moves with the merge, as far as the target holds it.
TEST_F(DevmodeTest, MergeCarriesPluginData) {
  HANDLE p = Model(u"Office", "quire30.pdd", orq_test::kTestPlugin);
  orq_test::TestPlugin plugin(plugin_path_);
  // The plug-in's size is read when a devmode is built. Changing it between the two builds gives a
  // source with 8 bytes and a target with 4.
  plugin.Configure("CustDataSize=8");
  OwnedDevmode source(ENV_MakePrinterDefaults(p));
  plugin.Configure("CustDataSize=4");
  OwnedDevmode target(ENV_MakePrinterDefaults(p));
  ASSERT_TRUE(source && target);
  BYTE* from = ENV_CustData(source.get());
  // A different value in each byte, so that a wrong offset or order would show.
  for (int i = 0; i < 8; ++i) from[i] = static_cast<BYTE>(0x10 + i);
  MergeEnvironment(target.get(), source.get());
  const BYTE* to = ENV_CustData(target.get());
  EXPECT_EQ(std::vector<BYTE>(to, to + 4), (std::vector<BYTE>{0x10, 0x11, 0x12, 0x13}));
}

// A devmode of the driver's own layout and model is merged whole from a
// private copy: the caller's buffer is neither written nor left holding a
// block of ours.
TEST_F(MergeTest, OwnDevmodeMergedWithoutTouchingTheCallersBuffer) {
  OwnedDevmode mine = Defaults();
  mine->wWatermark = 3;
  // The merge corrects a count of 0 to 1 in its source. If GetDM merged the caller's buffer
  // directly, the comparison below would find that write.
  mine->dmPublic.dmCopies = 0;
  mine->dmPublic.dmFields |= DM_COPIES;
  // 548 bytes is the whole block without plug-in data: 220 public and 328 private.
  std::vector<BYTE> before(reinterpret_cast<BYTE*>(mine.get()), reinterpret_cast<BYTE*>(mine.get()) + 548);
  // A first call, made before the blocks are counted, so that what it leaves stored is not taken
  // for a leak of the second.
  ENV_FreeDevmode(GetDM(printer_, &mine->dmPublic, u"Office"));  // the defaults are stored now
  const uint32_t blocks = OrqGlobalLiveCount();
  OwnedDevmode merged(GetDM(printer_, &mine->dmPublic, u"Office"));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->wWatermark, 3);
  EXPECT_EQ(merged->dmPublic.dmCopies, 1);
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(mine.get()), reinterpret_cast<BYTE*>(mine.get()) + 548), before);
  // The result has to go first; after that the count must be back where it was, which shows that
  // the private copy and its name block were freed as well.
  merged.reset();
  EXPECT_EQ(OrqGlobalLiveCount(), blocks);
  // Without a devmode of the caller: the defaults.
  OwnedDevmode defaults(GetDM(printer_, nullptr, u"Office"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->wWatermark, 0);
}

// A devmode of our layout that is not ours to merge whole (another model,
// plug-in data of another size) gives only its public part.
TEST_F(MergeTest, OwnLayoutOfAnotherKindGivesOnlyItsPublicPart) {
  struct Case {
    const char* what;
    // Applied last, to a copy that is otherwise the driver's own devmode, so the one change
    // decides that it is not merged whole.
    std::function<void(tagDRVDEVMODE&)> change;
  };
  const Case cases[] = {
      {"another model", [](tagDRVDEVMODE& d) { std::memcpy(d.szModelName, "Kestrova Quire 45C", 19); }},
      {"plug-in data of another size", [](tagDRVDEVMODE& d) { d.dmPublic.dmDriverExtra = 336; }},
      {"another driver version", [](tagDRVDEVMODE& d) { d.dmPublic.dmDriverVersion = 1200; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 8 bytes more than the devmode needs, because one row claims 336 private bytes: 220 + 336 =
    // 556. The buffer covers what that row claims.
    std::vector<BYTE> buffer(556);
    OwnedDevmode d = Defaults();
    std::memcpy(buffer.data(), d.get(), 548);
    auto* in = reinterpret_cast<tagDRVDEVMODE*>(buffer.data());
    in->wWatermark = 3;
    in->dmPublic.dmCopies = 2;
    in->dmPublic.dmFields = DM_COPIES;
    c.change(*in);
    OwnedDevmode merged(GetDM(printer_, &in->dmPublic, u"Office"));
    ASSERT_TRUE(merged);
    // The watermark sits in the private part and must be lost, while the copies from the public
    // part arrive.
    EXPECT_EQ(merged->wWatermark, 0);
    EXPECT_EQ(merged->dmPublic.dmCopies, 2);
  }
}

// A foreign devmode in a buffer of exactly its size.
struct Foreign {
  std::unique_ptr<BYTE[]> bytes;
  DEVMODEW* dm;
  // Zeroed, and never smaller than 72 bytes, because the constructor writes the header up to
  // dmSize even when the claimed size is less. dmFields ends at byte 76, so it is written from
  // that size on.
  Foreign(WORD size, WORD spec, DWORD fields) : bytes(new BYTE[size < 72 ? 72 : size]()) {
    dm = reinterpret_cast<DEVMODEW*>(bytes.get());
    std::memcpy(dm->dmDeviceName, u"Office", 14);
    dm->dmSize = size;
    dm->dmSpecVersion = spec;
    // Differs from the driver's own version, so even a row with the full public size of 220 is
    // treated as foreign.
    dm->dmDriverVersion = 0x0100;
    if (size >= 76) dm->dmFields = fields;
  }
  template <class T>
  void Set(size_t offset, T value) {
    // Copies bytes, so the offset needs no alignment; offset and value together must stay inside
    // the buffer.
    std::memcpy(bytes.get() + offset, &value, sizeof value);
  }
};

// Each row: an application devmode of some public size asks for something;
// the merged devmode takes what the printer lists and keeps its defaults
// for the rest.  Buffers are exactly as large as the devmode claims.
TEST_F(MergeTest, ForeignDevmodesTakeWhatThePrinterLists) {
  struct Case {
    const char* what;
    WORD size, spec;
    DWORD fields;
    std::function<void(Foreign&)> fill;
    std::function<void(const tagDRVDEVMODE&)> expect;
  };
  const Case cases[] = {
      {"A3 on a printer without it", 188, 0x320, DM_PAPERSIZE, [](Foreign& f) { f.dm->dmPaperSize = 8; },
       [](const tagDRVDEVMODE& t) {
         // A3 is refused, but its field bit stays set, so the merge takes over the default A4 with
         // id 9 and index 0.
         EXPECT_EQ(t.dmPublic.dmPaperSize, 9);
         EXPECT_EQ(t.wPaperSize, 0);
       }},
      {"A5, fed long edge", 188, 0x320, DM_PAPERSIZE, [](Foreign& f) { f.dm->dmPaperSize = 11; },
       [](const tagDRVDEVMODE& t) {
         // The id 11 is found at index 4 of the printer's list.
         EXPECT_EQ(t.dmPublic.dmPaperSize, 11);
         EXPECT_EQ(t.wPaperSize, 4);
       }},
      {"a listed resolution", 212, 0x400, DM_PRINTQUALITY | DM_YRESOLUTION,
       [](Foreign& f) {
         f.dm->dmPrintQuality = 1200;
         f.dm->dmYResolution = 1200;
       },
       [](const tagDRVDEVMODE& t) {
         EXPECT_EQ(t.dmPublic.dmPrintQuality, 1200);
         EXPECT_EQ(t.wResolution, 1);
       }},
      {"an unlisted resolution", 212, 0x400, DM_PRINTQUALITY | DM_YRESOLUTION,
       [](Foreign& f) {
         f.dm->dmPrintQuality = 1200;
         f.dm->dmYResolution = 600;
       },
       [](const tagDRVDEVMODE& t) {
         // Refused as a pair before the merge sees it, so the defaults stay. A devmode of the
         // driver's own would have become 600 x 600 by the rule that y stands for both.
         EXPECT_EQ(t.dmPublic.dmPrintQuality, 600);
         EXPECT_EQ(t.dmPublic.dmYResolution, 600);
       }},
      {"an unlisted tray", 188, 0x320, DM_DEFAULTSOURCE, [](Foreign& f) { f.dm->dmDefaultSource = 99; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.wPaperSource, 0); }},
      {"duplex 0 on a duplex printer is simplex", 188, 0x320, DM_DUPLEX, [](Foreign& f) { f.dm->dmDuplex = 0; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmDuplex, 1); }},
      {"collation needs a 0x401 devmode", 212, 0x400, DM_COLLATE, [](Foreign& f) { f.dm->dmCollate = 0; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmCollate, 1); }},
      {"collation", 220, 0x401, DM_COLLATE, [](Foreign& f) { f.dm->dmCollate = 0; },
       [](const tagDRVDEVMODE& t) { EXPECT_EQ(t.dmPublic.dmCollate, 0); }},
      // Fields beyond a short devmode's end are not read, whatever dmFields
      // claims (the buffer ends with the devmode).
      {"a 100-byte devmode", 100, 0x401, DM_FORMNAME | DM_NUP | DM_COLLATE | DM_ICMMETHOD | DM_COPIES,
       [](Foreign& f) { f.dm->dmCopies = 3; },
       [](const tagDRVDEVMODE& t) {
         // dmCopies ends at byte 88, inside the 100 bytes. dmCollate would end at 102 and the form
         // name lies behind it, so both keep their defaults.
         EXPECT_EQ(t.dmPublic.dmCopies, 3);
         EXPECT_EQ(Field(t.dmPublic.dmFormName), u"A4 (210 x 297 mm)");
         EXPECT_EQ(t.dmPublic.dmCollate, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Foreign f(c.size, c.spec, c.fields);
    c.fill(f);
    // The rebuilding step is checked by itself first, because the merged result no longer shows
    // the application's dmFields.
    OwnedDevmode in(ENV_CreateInputDM(f.dm, printer_, u"Office", nullptr));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->dmPublic.dmFields, c.fields);  // the application's fields
    OwnedDevmode merged(GetDM(printer_, f.dm, u"Office"));
    ASSERT_TRUE(merged);
    c.expect(*merged);
  }
  // The feed of the chosen paper comes with it.
  Foreign a5(188, 0x320, DM_PAPERSIZE);
  a5.dm->dmPaperSize = 11;
  OwnedDevmode in(ENV_CreateInputDM(a5.dm, printer_, u"Office", nullptr));
  ASSERT_TRUE(in);
  // A5 is fed long edge on this model, which is feed 1. The value is read from the rebuilt
  // devmode, where ENV_CreateInputDM sets it.
  EXPECT_EQ(in->wFeed, 1);
}

TEST_F(MergeTest, DevmodesWithoutAHeaderOrForAnotherPrinterAreRefused) {
  // 60 is below the 76 bytes needed to reach the end of dmFields. GetDM then returns null and not
  // the plain defaults.
  Foreign tiny(60, 0x401, 0);  // its size does not even cover its own header
  EXPECT_EQ(GetDM(printer_, tiny.dm, u"Office"), nullptr);
  Foreign fine(188, 0x320, DM_COPIES);
  // The devmode itself is acceptable; the printer name passed beside it does not match the
  // printer.
  EXPECT_EQ(ENV_CreateInputDM(fine.dm, printer_, u"Elsewhere", nullptr), nullptr);
  EXPECT_EQ(ENV_CreateInputDM(nullptr, printer_, u"Office", nullptr), nullptr);
}

}  // namespace

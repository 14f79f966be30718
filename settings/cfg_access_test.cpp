// The process-wide configuration record and the accessors: sharing and
// replacing the configuration, stale handles, model names, the text copy
// rule, and every lookup by index and by id with its failure answer.
#include "settings/cfg_access.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cfg_test_fixture.h"

namespace {

using cfgtest::CfgTest;
using cfgtest::NowUnix;
using cfgtest::SetFileUnixTime;

class CfgAccessTest : public CfgTest {
 protected:
  // A printer of the rich description and a devmode retrieved for it.
  Devmode Rich(const std::u16string& printer = u"Rich", const std::string& file = "rich.pdd",
               const std::string& text = cfgtest::kRichPdd) {
    std::u16string pdd = WritePdd(file, text);
    SetFileUnixTime(pdd, NowUnix() - 100);
    Devmode dm = MakeDevmode(Install(printer, pdd));
    EXPECT_TRUE(RetrieveDeviceInfo(dm.get(), nullptr));
    GetModelName(dm.get());
    return dm;
  }
};

std::string Other(const std::string& product) {
  std::string s = cfgtest::kRichPdd;
  s.replace(s.find("Quill 4000"), 10, product);
  return s;
}

TEST_F(CfgAccessTest, OneConfigurationPerModelAndStaleHandlesFailCleanly) {
  Devmode a = Rich();
  Devmode b = MakeDevmode(dmf::Printer(a.get()));
  std::memcpy(b.bytes.data() + dmf::kModelName, a.bytes.data() + dmf::kModelName, dmf::kModelNameBytes);
  ASSERT_TRUE(RetrieveDeviceInfo(b.get(), nullptr));
  // Same model: the same configuration, loaded once.
  EXPECT_EQ(a.info(), b.info());
  EXPECT_EQ(CfgCurrentHandle(), a.info());

  // A devmode of another model replaces it for the whole process.
  Devmode c = Rich(u"Other", "other.pdd", Other("Other model"));
  EXPECT_NE(c.info(), a.info());
  EXPECT_EQ(CfgCurrentHandle(), c.info());

  // a still names the freed configuration: every accessor that does not
  // retrieve answers its failure value instead of reading freed memory.
  WCHAR buf[64];
  EXPECT_EQ(SECTINFO_GetEntryCount(a.get(), kSectPaperText), 0u);
  EXPECT_EQ(SECTINFO_GetDefaultEntry(a.get(), kSectPaperText), -1);
  EXPECT_EQ(SECTINFO_GetWord(a.get(), 0, kSectTrayId, nullptr), 0);
  EXPECT_EQ(SECTINFO_GetString(a.get(), buf, 64, 0, kSectPaperText, nullptr), 0);
  EXPECT_EQ(GetPlugInName(a.get(), buf), 0);
  EXPECT_EQ(GetPrintRate(a.get()), 0u);
  EXPECT_EQ(GetEnvironmentEntry(a.get(), "FontCacheSize"), nullptr);
  EXPECT_FALSE(DDI_GetCfgSectDataByIndex(a.get(), kSectResDpi, 0, buf, 8));
  // Retrieving it again loads its own model back.
  ASSERT_TRUE(RetrieveDeviceInfo(a.get(), nullptr));
  EXPECT_EQ(SECTINFO_GetEntryCount(a.get(), kSectPaperText), 3u);
}

TEST_F(CfgAccessTest, ModelNamesLongerThanTheDevmodeFieldStillMatch) {
  struct Case {
    size_t length;
    int copied;
  } cases[] = {{63, 63}, {64, 64}, {100, 64}};
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.length);
    std::string name(k.length, 'M');
    name[0] = static_cast<char>('A' + n);
    Devmode dm = Rich(u"Long" + OrqUtf8ToUtf16(std::to_string(n)), "long" + std::to_string(n) + ".pdd", Other(name));
    ++n;
    EXPECT_EQ(GetModelName(dm.get()), k.copied);
    EXPECT_EQ(std::memcmp(dm.bytes.data() + dmf::kModelName, name.data(), static_cast<size_t>(k.copied)), 0);
    if (k.copied < 64) {
      EXPECT_EQ(dm.bytes[dmf::kModelName + k.copied], 0);
    }
    EXPECT_TRUE(ValidCfgModel(dm.get()));
    // Retrieving again keeps the configuration instead of reloading it.
    HGLOBAL before = CfgCurrentHandle();
    ASSERT_TRUE(RetrieveDeviceInfo(dm.get(), nullptr));
    EXPECT_EQ(CfgCurrentHandle(), before);
  }
}

TEST_F(CfgAccessTest, NoConfigurationWithoutAModelName) {
  std::string text = cfgtest::kRichPdd;
  text.erase(text.find("*Product:"), text.find('\n', text.find("*Product:")) - text.find("*Product:") + 1);
  std::u16string pdd = WritePdd("noname.pdd", text);
  Devmode dm = MakeDevmode(Install(u"NoName", pdd));
  EXPECT_FALSE(RetrieveDeviceInfo(dm.get(), nullptr));
  EXPECT_EQ(dm.info(), 0u);
  EXPECT_EQ(CfgCurrentHandle(), 0u);
  // A printer whose description cannot be read: no configuration either.
  Devmode missing = MakeDevmode(Install(u"Missing", u"C:\\drivers\\missing.pdd"));
  EXPECT_FALSE(RetrieveDeviceInfo(missing.get(), nullptr));
  EXPECT_EQ(GetFeed(missing.get(), 0), 0);
  EXPECT_TRUE(GetApplyButtonVisibility(missing.get(), TRUE));
  EXPECT_FALSE(GetApplyButtonVisibility(missing.get(), FALSE));
  EXPECT_FALSE(RetrieveDeviceInfo(nullptr, nullptr));
}

TEST(GetStringRule, CopiesCountsAndCuts) {
  WCHAR buf[16];
  struct Case {
    const char16_t* text;
    int capacity;
    bool with_buffer;
    int answer;
    const char16_t* written;  // null: buffer not looked at
  } cases[] = {
      {u"ABCDEFGHIJ", 0, true, 11, nullptr},  // size query
      {u"ABCDEFGHIJ", 3, true, 3, u"AB"},     // cut and terminated
      {u"ABCDEFGHIJ", 11, true, 11, u"ABCDEFGHIJ"},
      {u"ABCDEFGHIJ", 16, true, 11, u"ABCDEFGHIJ"},
      {u"ABCDEFGHIJ", 5, false, 0, nullptr},  // null buffer
      {u"ABCDEFGHIJ", -1, true, 0, nullptr},  // negative capacity
      {u"", 5, true, 0, nullptr},             // empty UTF-16 text
      {nullptr, 5, true, 0, nullptr},
  };
  for (const Case& k : cases) {
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(GetString(k.text, k.with_buffer ? buf : nullptr, k.capacity), k.answer);
    if (k.written) {
      EXPECT_EQ(std::u16string(buf), std::u16string(k.written));
    }
  }
  // The ANSI form: an empty text is a text of one character.
  EXPECT_EQ(GetStringA2W("", nullptr, 0), 1);
  EXPECT_EQ(GetStringA2W("", buf, 4), 1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(GetStringA2W("Caf\xE9", buf, 16), 5);
  EXPECT_EQ(std::u16string(buf), u"Caf\u00E9");
  EXPECT_EQ(GetStringA2W("Caf\xE9", buf, 2), 2);
  EXPECT_EQ(std::u16string(buf), u"C");
}

TEST_F(CfgAccessTest, LookupsByIndexAndById) {
  Devmode dm = Rich();
  tagDRVDEVMODE* d = dm.get();
  // Papers A4 (id 9), Letter (1), Odd Size (a printer form); trays Auto (7),
  // LOWER (2), Bypass (256).
  EXPECT_EQ(GetPaperIndex(d, 1), 1);
  EXPECT_EQ(GetPaperIndex(d, 9), 0);
  EXPECT_EQ(GetPaperIndex(d, 4242), 0);  // none: 0, like the first paper
  EXPECT_EQ(CfgFindPaperIndex(d, 4242), -1);
  EXPECT_EQ(CfgFindPaperIndex(d, 9), 0);
  EXPECT_EQ(GetTrayIndex(d, 2), 1);
  EXPECT_EQ(GetTrayIndex(d, 256), 2);
  EXPECT_EQ(CfgFindTrayIndex(d, 14), -1);
  EXPECT_EQ(GetFeed(d, 0), 0);
  EXPECT_EQ(GetFeed(d, 3), 0);  // index equal to the count
  EXPECT_FALSE(IsCustomPaperIndex(d, 0));
  EXPECT_FALSE(IsCustomPaperIndex(d, -1));
  EXPECT_TRUE(IsCustomPaperID(256));
  EXPECT_FALSE(IsCustomPaperID(257));

  // Generic section reads, inside and at the end of a section.
  EXPECT_EQ(SECTINFO_GetEntryCount(d, kSectTrayId), 3u);
  EXPECT_EQ(SECTINFO_GetEntryCount(d, 53), 0u);
  EXPECT_EQ(SECTINFO_GetDefaultEntry(d, kSectTrayText), 1);
  EXPECT_EQ(SECTINFO_GetDefaultEntry(d, -1), -1);
  EXPECT_EQ(SECTINFO_GetWord(d, 1, kSectTrayId, nullptr), 2);
  EXPECT_EQ(SECTINFO_GetWord(d, 3, kSectTrayId, nullptr), 0);
  WCHAR buf[64];
  EXPECT_EQ(SECTINFO_GetString(d, buf, 64, 1, kSectTrayText, nullptr), 11);
  EXPECT_EQ(std::u16string(buf), u"Lower Tray");
  EXPECT_EQ(SECTINFO_GetString(d, buf, 64, 3, kSectTrayText, nullptr), 0);
  EXPECT_EQ(SECTINFO_GetString(d, nullptr, 0, 0, kSectPaperText, nullptr), 16);
  EXPECT_EQ(SECTINFO_GetStringA2W(d, buf, 64, 0, kSectModel, nullptr), 11);
  EXPECT_EQ(std::u16string(buf), u"Quill 4000");
  EXPECT_EQ(SECTINFO_GetStringA2W(d, buf, 64, 1, kSectModel, nullptr), 0);
  BDDPAIR dpi{};
  EXPECT_TRUE(DDI_GetCfgSectDataByIndex(d, kSectResDpi, 1, &dpi, 8));
  EXPECT_EQ(+dpi.x, 1200);
  EXPECT_FALSE(DDI_GetCfgSectDataByIndex(d, kSectResDpi, 1, buf, 9));  // more than an item
  EXPECT_FALSE(DDI_GetCfgSectDataByIndex(d, kSectResDpi, 2, &dpi, 8));
  EXPECT_FALSE(DDI_GetCfgSectDataByIndex(d, 53, 0, &dpi, 8));
}

TEST_F(CfgAccessTest, Lists) {
  Devmode dm = Rich();
  tagDRVDEVMODE* d = dm.get();
  int def = -1;
  ASSERT_EQ(GetPaperList(d, nullptr, nullptr, nullptr, &def), 3);
  EXPECT_EQ(def, 0);  // the paper-id section has no default of its own
  WORD ids[3];
  LONG sizes[6];
  WCHAR names[3 * kPaperNameSlotChars];
  std::fill(std::begin(names), std::end(names), u'#');
  EXPECT_EQ(GetPaperList(d, ids, sizes, names, nullptr), 3);
  EXPECT_EQ(ids[0], 9);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(sizes[2], 6120);
  EXPECT_EQ(sizes[3], 7920);
  EXPECT_EQ(std::u16string(names + kPaperNameSlotChars), u"Letter");
  EXPECT_EQ(names[2 * kPaperNameSlotChars - 1], 0);  // zero-padded slot

  WORD bins[3];
  WCHAR bin_names[3 * kBinNameSlotChars];
  EXPECT_EQ(GetBinList(d, bins, bin_names, &def), 3);
  EXPECT_EQ(def, 1);
  EXPECT_EQ(bins[0], 7);
  EXPECT_EQ(std::u16string(bin_names), u"Automatic");

  LONG pairs[4];
  EXPECT_EQ(GetResList(d, pairs, nullptr, &def), 2);
  EXPECT_EQ(pairs[2], 1200);
  EXPECT_EQ(pairs[3], 600);
  std::vector<BYTE> texts(SECTINFO_GetEntryCount(d, kSectResText) * 20);
  EXPECT_EQ(GetResList(d, nullptr, texts.data(), nullptr), 2);

  // A custom paper's size in the list is the devmode's custom size.
  Devmode custom = Rich(u"Custom", "custom.pdd", Other("Custom model") + "*CustomPageSize Custom: 72 72 1000 1000\n");
  dmf::Put<WORD>(custom.get(), dmf::kCustomWidth, 1234);
  dmf::Put<WORD>(custom.get(), dmf::kCustomHeight, 2345);
  LONG csizes[8];
  ASSERT_EQ(GetPaperList(custom.get(), nullptr, csizes, nullptr, nullptr), 4);
  EXPECT_EQ(csizes[6], 1234);
  EXPECT_EQ(csizes[7], 2345);
  EXPECT_TRUE(IsCustomPaperIndex(custom.get(), 3));
  LONG min_w = -1, def_w = -1;
  EXPECT_TRUE(GetCustPaperLimits(custom.get(), &min_w, nullptr, nullptr, nullptr, &def_w, nullptr));
  EXPECT_EQ(min_w, 720);
}

TEST_F(CfgAccessTest, HeaderFactsNamesAndEnvironment) {
  Devmode dm = Rich();
  tagDRVDEVMODE* d = dm.get();
  // Level "xlc21": colour PCL XL class 2.1.
  EXPECT_EQ(IsColorDevice(d), 0x8000u);
  EXPECT_EQ(GetDefaultEmulation(d), 0x8004u);
  EXPECT_EQ(GetDefaultFontSize(d), 12u);
  EXPECT_EQ(GetPrintRate(d), 6u);
  EXPECT_TRUE(GetDuplexSupport(d));
  EXPECT_TRUE(GetCollateSupport(d));
  EXPECT_TRUE(GetStapler(d));
  EXPECT_TRUE(GetColorSpecified(d));
  EXPECT_FALSE(GetHideROMFontFlag(d));
  EXPECT_TRUE(GetPaperLockingDefault(d, 0));
  EXPECT_FALSE(GetPaperLockingDefault(d, 3));
  EXPECT_FALSE(GetPaperLockingDefault(d, 5));
  EXPECT_FALSE(IsCfgFlagSet(d, 0));
  EXPECT_EQ(CfgGetROMFontCount(d), 45);
  dm.bytes[dmf::kFontMapping] = 4;
  EXPECT_EQ(CfgGetROMFontCount(d), 0);
  EXPECT_EQ(GetDefaultFontMapping(d), 1);     // ForceHost
  EXPECT_EQ(GetDefaultDownloadMethod(d), 1);  // Outline
  LONG w = -1;
  EXPECT_TRUE(GetCustPaperLimits(d, &w, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(w, 0);  // no custom paper

  WCHAR name[65];
  EXPECT_EQ(GetPlugInName(d, name), 11);
  EXPECT_EQ(std::u16string(name), u"QUILL4K.DLL");
  EXPECT_EQ(GetDefaultPlugInName(name, 12), 0);

  LPSTR cache = GetEnvironmentEntry(d, "FontCacheSize");
  ASSERT_NE(cache, nullptr);
  EXPECT_STREQ(cache, "1500");
  FreeEnvironmentEntry(d, cache);
  EXPECT_EQ(GetEnvironmentEntry(d, "fontcachesize"), nullptr);  // byte-exact names
  EXPECT_EQ(CfgGetWMPtSizeThreshhold(d), 250);

  FORM_INFO_1W form{};
  std::u16string letter = u"Letter", none = u"Tabloid";
  form.pName = letter.data();
  EXPECT_EQ(FormSupportedOnPrinter(dm.info(), &form), 1);
  form.pName = none.data();
  EXPECT_EQ(FormSupportedOnPrinter(dm.info(), &form), -1);
}

TEST_F(CfgAccessTest, DefaultsOfASparseDescription) {
  // No plug-in, no font mappings, no environment, and the two
  // load-balancing bits whose accessors are paired crosswise.
  const char* text =
      "*PDD-ORB:\n*Product: \"Sparse\"\n*Resolution 300dpi: \"r\"\n*PageSize A4: \"a\"\n"
      "*PaperDimension A4: \"595.3 841.9\"\n*ImageableArea A4: \"12 12 583.3 829.9\"\n*InputSlot U: \"u\"\n"
      "*RasterRotation: Driver\n*Environment WMarkThreshhold: 0\n";
  Devmode dm = Rich(u"Sparse", "sparse.pdd", text);
  tagDRVDEVMODE* d = dm.get();
  WCHAR name[65];
  EXPECT_EQ(GetPlugInName(d, name), 12);
  EXPECT_EQ(std::u16string(name), u"OrqSpool.DLL");
  EXPECT_EQ(CfgGetWMPtSizeThreshhold(d), 999);  // "0" counts as absent
  EXPECT_EQ(GetDefaultFontMapping(d), 0);
  dmf::Put<WORD>(d, dmf::kEmulation, 0x4008);  // GDI, host-rendered bit ignored
  EXPECT_EQ(GetDefaultFontMapping(d), 4);
  dmf::Put<WORD>(d, dmf::kEmulation, 0x8008);
  EXPECT_EQ(GetDefaultFontMapping(d), 4);
  EXPECT_TRUE(GetDriver_StrokeTraps(d));  // answers the raster-rotation bit
  EXPECT_FALSE(GetDriver_RastRotate(d));
  EXPECT_TRUE(GetDriver_LoadBalance(d));
  EXPECT_EQ(IsColorDevice(d), 0u);
  EXPECT_EQ(GetDefaultDownloadMethod(d), 0);
}

// Whether every object class prints gray: through the grayscale flags of
// the model's colour maps, or the built-in gray treatment 4 on a model
// without colour maps; a correction mode other than 0 and 1 is gray only
// on the latter.
TEST_F(CfgAccessTest, AllObjectsGrayscaleByColourMapsOrTheBuiltInGray) {
  std::string plain = Other("No maps");
  for (const char* line : {"*ColorMap Vivid/Vivid colours: \"vivid\"\n", "*ColorMap Gray/Gray map: \"gray\"\n",
                           "*GrayscaleMap: Gray\n", "*DefaultColorMap: Vivid\n"}) {
    const size_t at = plain.find(line);
    ASSERT_NE(at, std::string::npos) << line;
    plain.erase(at, std::strlen(line));
  }
  Devmode mapped = Rich();  // map 0 colour, map 1 gray
  Devmode none = Rich(u"No maps", "nomaps.pdd", plain);
  struct Case {
    bool mapped;
    WORD mode;
    BYTE all, text, graphics, images;
    BOOL gray;
  };
  const Case cases[] = {
      {true, 0, 1, 0, 0, 0, TRUE},  {true, 0, 0, 1, 1, 1, FALSE}, {true, 0, 5, 0, 0, 0, FALSE},
      {true, 1, 0, 1, 1, 1, TRUE},  {true, 1, 1, 1, 0, 1, FALSE}, {true, 7, 1, 1, 1, 1, FALSE},
      {false, 0, 4, 0, 0, 0, TRUE}, {false, 0, 1, 4, 4, 4, FALSE}, {false, 1, 0, 4, 4, 4, TRUE},
      {false, 1, 0, 4, 1, 4, FALSE}, {false, 7, 0, 0, 0, 0, TRUE},
  };
  for (const Case& c : cases) {
    tagDRVDEVMODE* d = c.mapped ? mapped.get() : none.get();
    ASSERT_TRUE(RetrieveDeviceInfo(d, nullptr));
    tagCOLORCORRECT& cc = d->ColorCorrect;
    cc.wMode = c.mode;
    cc.All.bColorMap = c.all;
    cc.Text.bColorMap = c.text;
    cc.Graphics.bColorMap = c.graphics;
    cc.Images.bColorMap = c.images;
    EXPECT_EQ(CfgAllObjectsGrayscale(d), c.gray)
        << (c.mapped ? "mapped" : "no maps") << " mode " << c.mode << " all " << int{c.all};
  }
}

}  // namespace

// The configuration cache: both stores (the file beside the PDD file and the
// printer-data values), when each is current, round trips, damaged caches
// rebuilt from the PDD file, and paper ids that hold from load to load.
#include "settings/bdd_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bytes_match.h"
#include "cfg_test_fixture.h"

namespace {

using cfgtest::CfgTest;
using cfgtest::Config;
using cfgtest::NowUnix;
using cfgtest::ReadStoreFile;
using cfgtest::SetFileUnixTime;

constexpr int kFileCode = 5;       // Windows 98: the cache file
constexpr int kRegistryCode = 10;  // XP: BDD_Data and BDD_Time

std::string WithProduct(const std::string& pdd, const std::string& product) {
  std::string out = pdd;
  size_t at = out.find("Quill 4000");
  out.replace(at, 10, product);
  return out;
}

std::vector<BYTE> PrinterData(HANDLE printer, const char16_t* name, DWORD* type = nullptr) {
  DWORD t = 0, needed = 0;
  GetPrinterDataW(printer, name, &t, nullptr, 0, &needed);
  std::vector<BYTE> out(needed);
  if (needed && GetPrinterDataW(printer, name, &t, out.data(), needed, &needed) != ERROR_SUCCESS) out.clear();
  if (type) *type = t;
  return out;
}

SECTINFO DescAt(const std::vector<BYTE>& image, int s) {
  SECTINFO d;
  std::memcpy(&d, image.data() + offsetof(BDD, Sect) + s * sizeof(SECTINFO), sizeof d);
  return d;
}

void PutDesc(std::vector<BYTE>& image, int s, const SECTINFO& d) {
  std::memcpy(image.data() + offsetof(BDD, Sect) + s * sizeof(SECTINFO), &d, sizeof d);
}

// Where section s's bytes start in a stored image.
size_t DataOffset(const std::vector<BYTE>& image, int s) {
  size_t pos = kBddHeaderBytes;
  for (int i = 0; i < s; ++i) pos += DescAt(image, i).dwTotal;
  return pos;
}

template <class T>
void PutAt(std::vector<BYTE>& image, size_t offset, T v) {
  std::memcpy(image.data() + offset, &v, sizeof v);
}

class BddCacheTest : public CfgTest {
 protected:
  // Installs a printer with the rich description, its PDD file `age`
  // seconds old.
  HANDLE InstallRich(const std::u16string& printer, const std::string& file, int64_t age = 100) {
    pdd_ = WritePdd(file, cfgtest::kRichPdd);
    SetFileUnixTime(pdd_, NowUnix() - age);
    cache_ = pdd_.substr(0, pdd_.size() - 3) + u"bdd";
    return Install(printer, pdd_);
  }
  // Replaces the description's model name; the file stays `age` seconds old.
  void ChangeProduct(const std::string& product, int64_t age = 100) {
    cfgtest::WriteStoreFile(pdd_, WithProduct(cfgtest::kRichPdd, product));
    SetFileUnixTime(pdd_, NowUnix() - age);
  }
  Config Load(HANDLE printer, Devmode& dm) {
    return Config(PDDGetConfig(printer, dm.get(), dm.bytes.data() + dmf::kCfgFlags));
  }

 public:
  std::u16string pdd_, cache_;
};

TEST_F(BddCacheTest, FileCacheIsWrittenAfterTheFixupsAndReadBack) {
  OrqSetWindowsVersion(kFileCode);
  HANDLE p = InstallRich(u"Q", "q.pdd");
  Devmode dm = MakeDevmode(p);
  Config first = Load(p, dm);
  ASSERT_EQ(first.text(kSectModel, 0), "Quill 4000");
  EXPECT_EQ(dm.flags() & kCfgFlagCacheWritten, kCfgFlagCacheWritten);

  // The file holds the loaded configuration byte for byte: UTF-16 texts,
  // paper ids set, nothing pending, offset 0 and every handle 0.
  std::vector<BYTE> file = ReadStoreFile(cache_);
  EXPECT_BYTES(first.image(), file);
  const char* why = nullptr;
  EXPECT_TRUE(BddValidateImage(file.data(), file.size(), BddImageKind::kCacheFile, true, &why)) << why;
  EXPECT_EQ(first.word(kSectPaperId, 0), 9);  // A4
  EXPECT_EQ(first.word(kSectPaperId, 1), 1);  // Letter
  // The write went through a temporary name: beside the description and its
  // plug-in only the cache is left.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(root_.Native("c/drivers"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3u);

  // A changed description that is still older than the cache: the cache is
  // current and is read, not the description.
  ChangeProduct("Other model");
  Config second = Load(p, dm);
  EXPECT_EQ(second.text(kSectModel, 0), "Quill 4000");
  EXPECT_BYTES(first.image(), second.image());
}

TEST_F(BddCacheTest, FileCacheStaleness) {
  OrqSetWindowsVersion(kFileCode);
  struct Case {
    const char* what;
    std::function<void(BddCacheTest&, Devmode&)> setup;
    bool reads_cache;
  } cases[] = {
      {"cache newer, flag set", [](BddCacheTest&, Devmode&) {}, true},
      {"equal times", [](BddCacheTest& t, Devmode&) { SetFileUnixTime(t.cache_, NowUnix() - 100); }, false},
      {"description newer", [](BddCacheTest& t, Devmode&) { SetFileUnixTime(t.cache_, NowUnix() - 200); }, false},
      {"flag clear", [](BddCacheTest&, Devmode& d) { d.bytes[dmf::kCfgFlags] = 0; }, false},
      {"empty cache file", [](BddCacheTest& t, Devmode&) { cfgtest::WriteStoreFile(t.cache_, ""); }, false},
      {"no cache file", [](BddCacheTest& t, Devmode&) { DeleteFileW(t.cache_.c_str()); }, false},
  };
  int n = 0;
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string file = "s" + std::to_string(n) + ".pdd";
    HANDLE p = InstallRich(u"S" + OrqUtf8ToUtf16(std::to_string(n++)), file);
    Devmode dm = MakeDevmode(p);
    { Config first = Load(p, dm); }
    ChangeProduct("Other model");
    k.setup(*this, dm);
    Config c = Load(p, dm);
    EXPECT_EQ(c.text(kSectModel, 0), k.reads_cache ? "Quill 4000" : "Other model");
    EXPECT_EQ(dm.flags() & kCfgFlagCacheWritten, kCfgFlagCacheWritten);
    // A compile rewrites the cache with what it compiled.
    std::vector<BYTE> file_bytes = ReadStoreFile(cache_);
    EXPECT_BYTES(c.image(), file_bytes);
  }
}

TEST_F(BddCacheTest, PrinterDataHoldsTheImageBeforeTheFixups) {
  OrqSetWindowsVersion(kRegistryCode);
  HANDLE p = InstallRich(u"R", "r.pdd");
  Devmode dm = MakeDevmode(p);
  int64_t before = NowUnix();
  Config first = Load(p, dm);
  ASSERT_EQ(first.text(kSectModel, 0), "Quill 4000");
  EXPECT_EQ(dm.flags() & kCfgFlagCacheWritten, kCfgFlagCacheWritten);
  EXPECT_TRUE(ReadStoreFile(cache_).empty());  // no file on this path

  DWORD type = 0;
  std::vector<BYTE> data = PrinterData(p, u"BDD_Data", &type);
  EXPECT_EQ(type, REG_BINARY);
  const char* why = nullptr;
  ASSERT_TRUE(BddValidateImage(data.data(), data.size(), BddImageKind::kPrinterData, true, &why)) << why;
  EXPECT_EQ(+DescAt(data, kSectPaperId).dwFixup, kFixupPaperIds);
  EXPECT_EQ(+DescAt(data, kSectPaperText).dwFixup, kFixupWidenText);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + DataOffset(data, kSectPaperText))),
            "A4 210 x 297 mm");  // still ANSI
  std::vector<BYTE> stamp = PrinterData(p, u"BDD_Time", &type);
  ASSERT_EQ(stamp.size(), 4u);
  EXPECT_EQ(type, REG_DWORD);
  DWORD t;
  std::memcpy(&t, stamp.data(), 4);
  EXPECT_GE(static_cast<int64_t>(t), before);
  EXPECT_LE(static_cast<int64_t>(t), NowUnix());

  // The loaded configuration has had its fix-ups.
  EXPECT_EQ(+first.sect(kSectPaperText).dwFixup, kFixupNone);
  EXPECT_EQ(first.text(kSectPaperText, 0), "A4 210 x 297 mm");
  EXPECT_EQ(first.word(kSectPaperId, 0), 9);

  // Read back from BDD_Data, fixed up again: the same configuration.
  ChangeProduct("Other model");
  Config second = Load(p, dm);
  EXPECT_EQ(second.text(kSectModel, 0), "Quill 4000");
  EXPECT_BYTES(first.image(), second.image());

  // A description newer than BDD_Time, or a devmode without the flag, compiles.
  SetFileUnixTime(pdd_, NowUnix() + 100);
  Config third = Load(p, dm);
  EXPECT_EQ(third.text(kSectModel, 0), "Other model");
  cfgtest::WriteStoreFile(pdd_, cfgtest::kRichPdd);
  SetFileUnixTime(pdd_, NowUnix() - 300);
  dm.bytes[dmf::kCfgFlags] = 0;
  Config fourth = Load(p, dm);
  EXPECT_EQ(fourth.text(kSectModel, 0), "Quill 4000");
  EXPECT_EQ(dm.flags() & kCfgFlagCacheWritten, kCfgFlagCacheWritten);
}

// Damage done to a stored image; each one must be refused by the reader.
struct Damage {
  const char* what;
  std::function<void(std::vector<BYTE>&)> apply;
  bool file_only;
};

std::vector<Damage> Damages() {
  return {
      {"truncated inside the header", [](std::vector<BYTE>& b) { b.resize(1000); }, false},
      {"last byte missing", [](std::vector<BYTE>& b) { b.pop_back(); }, false},
      {"bytes after the last section", [](std::vector<BYTE>& b) { b.push_back(0); }, true},
      {"count too large",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectPaperText);
         d.dwCount += 1000;
         PutDesc(b, kSectPaperText, d);
       },
       false},
      {"total past the end",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectPaperGeom);
         d.dwTotal = 0xFFFFFFF0u;
         PutDesc(b, kSectPaperGeom, d);
       },
       false},
      {"item size and count disagree",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectTrayText);
         d.dwItemSize += 2;
         PutDesc(b, kSectTrayText, d);
       },
       false},
      {"count x item size wraps 32 bits",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectTrayId);
         d.dwCount = 0x80000001u;  // x 2 = 2 in 32 bits
         d.dwTotal = 2;
         PutDesc(b, kSectTrayId, d);
       },
       false},
      {"default index outside the list",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectResText);
         d.dwDefault = 99;
         PutDesc(b, kSectResText, d);
       },
       false},
      {"unknown fix-up code",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectResDpi);
         d.dwFixup = 7;
         PutDesc(b, kSectResDpi, d);
       },
       false},
      {"paper-id fix-up on a tray section",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectTrayValue);
         d.dwFixup = kFixupPaperIds;
         PutDesc(b, kSectTrayValue, d);
       },
       false},
      {"widening on a binary section",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectPaperGeom);
         d.dwFixup = kFixupWidenText;
         PutDesc(b, kSectPaperGeom, d);
       },
       false},
      {"text without terminator",
       [](std::vector<BYTE>& b) {
         SECTINFO d = DescAt(b, kSectModel);
         std::memset(b.data() + DataOffset(b, kSectModel), 'A', d.dwItemSize);
       },
       false},
      {"format version", [](std::vector<BYTE>& b) { PutAt<WORD>(b, offsetof(BDD, wVersion), 35); }, false},
      {"matrix outside its bytes",
       [](std::vector<BYTE>& b) { PutAt<DWORD>(b, DataOffset(b, kSectHtMatrix) + 16 + 12, 1000); }, false},
      {"custom paper index outside the papers",
       [](std::vector<BYTE>& b) { PutAt<LONG>(b, offsetof(BDD, lCustPaperIndex), 3); }, false},
      {"printer font count", [](std::vector<BYTE>& b) { PutAt<LONG>(b, offsetof(BDD, lPrinterFonts), 100000); }, false},
      {"paper ids do not match the papers",
       [](std::vector<BYTE>& b) {
         // Moves two bytes from section 4 to section 5's neighbour total.
         SECTINFO d = DescAt(b, kSectPaperId);
         d.dwCount -= 1;
         d.dwTotal -= 2;
         PutDesc(b, kSectPaperId, d);
         b.erase(b.begin() + static_cast<long>(DataOffset(b, kSectPaperId)),
                 b.begin() + static_cast<long>(DataOffset(b, kSectPaperId)) + 2);
       },
       false},
  };
}

TEST_F(BddCacheTest, DamagedCacheFileIsRebuilt) {
  OrqSetWindowsVersion(kFileCode);
  int n = 0;
  for (const Damage& d : Damages()) {
    SCOPED_TRACE(d.what);
    std::string file = "d" + std::to_string(n) + ".pdd";
    HANDLE p = InstallRich(u"D" + OrqUtf8ToUtf16(std::to_string(n++)), file);
    Devmode dm = MakeDevmode(p);
    std::vector<BYTE> good;
    {
      Config first = Load(p, dm);
      good = first.image();
    }
    std::vector<BYTE> bad = ReadStoreFile(cache_);
    d.apply(bad);
    EXPECT_FALSE(BddValidateImage(bad.data(), bad.size(), BddImageKind::kCacheFile, true, nullptr));
    cfgtest::WriteStoreBytes(cache_, bad);  // now newer than the description: current

    Config c = Load(p, dm);
    EXPECT_EQ(c.text(kSectModel, 0), "Quill 4000");
    EXPECT_BYTES(good, c.image());
    EXPECT_BYTES(good, ReadStoreFile(cache_));  // rebuilt and rewritten
  }
}

TEST_F(BddCacheTest, DamagedPrinterDataIsRebuilt) {
  OrqSetWindowsVersion(kRegistryCode);
  int n = 0;
  for (const Damage& d : Damages()) {
    if (d.file_only) continue;
    SCOPED_TRACE(d.what);
    HANDLE p = InstallRich(u"E" + OrqUtf8ToUtf16(std::to_string(n)), "e" + std::to_string(n) + ".pdd");
    ++n;
    Devmode dm = MakeDevmode(p);
    std::vector<BYTE> good_image, good_data;
    {
      Config first = Load(p, dm);
      good_image = first.image();
      good_data = PrinterData(p, u"BDD_Data");
    }
    std::vector<BYTE> bad = good_data;
    d.apply(bad);
    EXPECT_FALSE(BddValidateImage(bad.data(), bad.size(), BddImageKind::kPrinterData, false, nullptr));
    ASSERT_EQ(SetPrinterDataW(p, u"BDD_Data", REG_BINARY, bad.data(), static_cast<DWORD>(bad.size())), 0u);

    Config c = Load(p, dm);
    EXPECT_EQ(c.text(kSectModel, 0), "Quill 4000");
    EXPECT_BYTES(good_image, c.image());
    EXPECT_BYTES(good_data, PrinterData(p, u"BDD_Data"));
  }
}

// Paper ids: built-in forms by name and size, a printer form for a paper
// that matches none, own numbers for the rest; the same on every load.
TEST_F(BddCacheTest, PaperIdsHoldFromTheFirstLoadOn) {
  const char* kPdd =
      "*PDD-ORB:\n*Product: \"Ids\"\n*Resolution 600dpi: \"r\"\n*InputSlot U: \"u\"\n"
      "*PageSize A4: \"a\"\n*PaperDimension A4: \"595.3 841.9\"\n*ImageableArea A4: \"12 12 583.3 829.9\"\n"
      "*PageSize Letter: \"l\"\n*PaperDimension Letter: \"612 792\"\n*ImageableArea Letter: \"12 12 600 780\"\n"
      "*PageSize Twin/Letter: \"t\"\n*PaperDimension Twin: \"612 792\"\n*ImageableArea Twin: \"12 12 600 780\"\n"
      "*PageSize Odd/Odd Size: \"o\"\n*PaperDimension Odd: \"300 400\"\n*ImageableArea Odd: \"10 10 290 390\"\n"
      "*PageSize Big: \"b\"\n*PaperDimension Big: \"1000 1000\"\n*ImageableArea Big: \"10 10 990 990\"\n"
      "*CustomPageSize Custom: 72 72 1000 1000\n*DefaultCustomPageSize: 500 500\n"
      "*CustomPageMargins: 10 10 10 10\n*CustomPageAlias: Big\n";
  const DWORD builtin = 118;  // the spooler's built-in forms: Windows paper codes 1 to 118
  for (int code : {kRegistryCode, kFileCode}) {
    SCOPED_TRACE(code);
    OrqSetWindowsVersion(code);
    std::string file = "ids" + std::to_string(code) + ".pdd";
    std::u16string pdd = WritePdd(file, kPdd);
    SetFileUnixTime(pdd, NowUnix() - 100);
    HANDLE p = Install(u"Ids" + OrqUtf8ToUtf16(std::to_string(code)), pdd);

    Devmode dm = MakeDevmode(p);
    Config first(PDDGetConfig(p, dm.get(), dm.bytes.data() + dmf::kCfgFlags));
    ASSERT_EQ(+first.sect(kSectPaperId).dwCount, 6u);
    // Only "Odd Size" needed a form (added once, at the very first load): a
    // printer form right after the built-in ones, sizes in micrometres.
    DWORD forms_after = 0;
    FORM_INFO_1W* forms = GetDatabaseForms(p, &forms_after);
    ASSERT_NE(forms, nullptr);
    const DWORD odd_form = builtin + 1;
    ASSERT_EQ(forms_after, odd_form);
    const FORM_INFO_1W& added = forms[odd_form - 1];
    EXPECT_EQ(cfgtest::Utf8(added.pName), "Odd Size");
    EXPECT_EQ(added.Flags, FORM_PRINTER);
    EXPECT_EQ(added.Size.cx, 3000 * 25400 / 720);
    EXPECT_EQ(added.ImageableArea.left, 100 * 25400 / 720);
    FreeDatabaseForms(forms);

    const WORD expected[6] = {9, 1, 258, static_cast<WORD>(odd_form), 257, 256};
    for (DWORD i = 0; i < 6; ++i) EXPECT_EQ(first.word(kSectPaperId, i), expected[i]) << i;

    // Later loads (BDD_Data fixed up again, or the cache file): same ids.
    Config second(PDDGetConfig(p, dm.get(), dm.bytes.data() + dmf::kCfgFlags));
    for (DWORD i = 0; i < 6; ++i) EXPECT_EQ(second.word(kSectPaperId, i), expected[i]) << i;
  }
}

TEST_F(BddCacheTest, SettledZeroPaperIdsAreNotCached) {
  // Widening alone (no printer, so no forms): the ids stay 0 but are no
  // longer pending.  Such a configuration must not go into a cache.
  Config c = Compile(cfgtest::kRichPdd);
  ASSERT_TRUE(c);
  c.FixUp(0);
  ASSERT_EQ(+c.sect(kSectPaperId).dwFixup, kFixupNone);
  ASSERT_EQ(c.word(kSectPaperId, 0), 0);
  EXPECT_FALSE(WriteCfgBinary(c.handle(), u"C:\\drivers\\zero.bdd"));
  EXPECT_TRUE(ReadStoreFile(u"C:\\drivers\\zero.bdd").empty());
}

TEST(MakeCfgBinaryName, ReplacesTheLastThreeCharacters) {
  WCHAR out[16];
  struct Case {
    const char16_t* path;
    int capacity;
    int type;
    const char16_t* expected;  // null: refused
  } cases[] = {
      {u"C:\\D\\MODEL.PDD", 16, 1, u"C:\\D\\MODEL.bdd"},
      {u"abc", 16, 1, u"bdd"},
      {u"ab", 16, 1, nullptr},                // shorter than the extension
      {u"C:\\D\\MODEL.PDD", 14, 1, nullptr},  // would be cut
      {u"C:\\D\\MODEL.PDD", 16, 2, nullptr},  // other types
  };
  for (const Case& k : cases) {
    BOOL ok = MakeCfgBinaryName(k.path, out, k.capacity, k.type);
    EXPECT_EQ(ok != FALSE, k.expected != nullptr) << cfgtest::Utf8(k.path);
    if (ok && k.expected) {
      EXPECT_EQ(std::u16string(out), std::u16string(k.expected));
    }
  }
}

}  // namespace

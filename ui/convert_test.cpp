// The three devmode conversions at exact and short buffer sizes.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ui_internal.h"
#include "ui_test_fixture.h"

namespace uitest {
namespace {

class ConvertTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    printer_ = Model(u"Quire", "quire30.pdd", orq_test::kTestPlugin);
  }

  // The printer's defaults as bytes owned by the test.
  std::vector<BYTE> DefaultBytes() {
    OwnedDevmode d = Defaults(printer_);
    if (!d) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(d.get());
    return std::vector<BYTE>(p, p + ENV_TotalSize(d.get()));
  }

  // A buffer of exactly `bytes`, so that a write past it is caught.
  static std::unique_ptr<BYTE[]> Exact(size_t bytes) {
    auto b = std::make_unique<BYTE[]>(bytes);
    std::memset(b.get(), 0xEE, bytes);
    return b;
  }

  BOOL DriverDefault(BYTE* out, LONG* needed) {
    std::u16string name = u"Quire";
    return DrvConvertDevMode(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(out), needed, CDM_DRIVER_DEFAULT);
  }

  HANDLE printer_ = 0;
};

TEST_F(ConvertTest, NeedsTheSizeWord) {
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(nullptr, nullptr, nullptr, nullptr, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  LONG needed = 1000;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(nullptr, nullptr, nullptr, &needed, 3));  // no such mode
  EXPECT_EQ(GetLastError(), 0u);
}

TEST_F(ConvertTest, Convert351) {
  ASSERT_TRUE(Initialize(u"Quire"));
  std::vector<BYTE> in = DefaultBytes();
  ASSERT_EQ(in.size(), 548u);
  auto* src = reinterpret_cast<DEVMODEW*>(in.data());

  // 548 bytes need 516: the public part is 32 shorter.
  LONG needed = 500;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(nullptr, src, nullptr, &needed, CDM_CONVERT351));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 516);
  auto short_out = Exact(500);
  needed = 500;
  EXPECT_FALSE(DrvConvertDevMode(nullptr, src, reinterpret_cast<DEVMODEW*>(short_out.get()), &needed, CDM_CONVERT351));
  EXPECT_EQ(needed, 516);
  EXPECT_EQ(short_out[0], 0xEE) << "nothing written into a short buffer";

  auto out = Exact(516);
  needed = 516;
  ASSERT_TRUE(DrvConvertDevMode(nullptr, src, reinterpret_cast<DEVMODEW*>(out.get()), &needed, CDM_CONVERT351));
  EXPECT_EQ(needed, 516);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(out.get());
  EXPECT_EQ(dm->dmSize, 188);
  EXPECT_EQ(dm->dmSpecVersion, 0x320);
  EXPECT_EQ(dm->dmDriverVersion, 0x350);
  EXPECT_EQ(dm->dmDriverExtra, 328);
  EXPECT_EQ(0, std::memcmp(dm->dmDeviceName, src->dmDeviceName, sizeof dm->dmDeviceName));
  EXPECT_EQ(0, std::memcmp(out.get() + 188, in.data() + 220, 328))
      << "the private part follows the shorter public part";

  // Without an input, or with one too short to shorten, nothing is read.
  needed = 516;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(nullptr, nullptr, reinterpret_cast<DEVMODEW*>(out.get()), &needed, CDM_CONVERT351));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  DEVMODEW tiny{};
  tiny.dmSize = 100;
  EXPECT_FALSE(DrvConvertDevMode(nullptr, &tiny, reinterpret_cast<DEVMODEW*>(out.get()), &needed, CDM_CONVERT351));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ConvertTest, ConvertIntoTheLayoutOfTheOutput) {
  ASSERT_TRUE(Initialize(u"Quire"));
  std::vector<BYTE> in = DefaultBytes();
  auto* src = reinterpret_cast<DEVMODEW*>(in.data());

  struct Row {
    WORD size, extra;
    LONG buffer;  // what `needed` says on entry
    BOOL ok;
  };
  const Row rows[] = {
      {220, 328, 548, TRUE},   // the driver's layout, exact
      {220, 328, 547, FALSE},  // the buffer is one byte short of what its header claims
      {188, 0, 188, TRUE},     // an older public devmode without private part
      {220, 100, 320, TRUE},   // a shorter private part
      {60, 0, 548, FALSE},     // a header too short to describe a buffer
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.size << "+" << r.extra << " in " << r.buffer);
    auto out = Exact(static_cast<size_t>(r.buffer));
    auto* dm = reinterpret_cast<DEVMODEW*>(out.get());
    dm->dmSize = r.size;
    dm->dmDriverExtra = r.extra;
    dm->dmSpecVersion = 0x401;
    LONG needed = r.buffer;
    SetLastError(0);
    EXPECT_EQ(DrvConvertDevMode(nullptr, src, dm, &needed, CDM_CONVERT), r.ok);
    if (r.ok) {
      EXPECT_EQ(needed, r.size + r.extra);
      EXPECT_EQ(dm->dmSize, r.size);
      EXPECT_EQ(dm->dmDriverExtra, r.extra);
      EXPECT_EQ(0, std::memcmp(out.get() + r.size, in.data() + 220, r.extra));
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
  }
}

TEST_F(ConvertTest, DriverDefaultAtExactAndShortSizes) {
  ASSERT_TRUE(Initialize(u"Quire"));
  std::vector<BYTE> stored = DefaultBytes();
  ASSERT_EQ(stored.size(), 548u);

  LONG needed = 0;
  SetLastError(0);
  EXPECT_FALSE(DriverDefault(nullptr, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, 548);
  auto short_out = Exact(547);
  needed = 547;
  EXPECT_FALSE(DriverDefault(short_out.get(), &needed));
  EXPECT_EQ(needed, 548);
  EXPECT_EQ(short_out[0], 0xEE);

  auto out = Exact(548);
  needed = 548;
  ASSERT_TRUE(DriverDefault(out.get(), &needed));
  EXPECT_EQ(needed, 548);
  const auto* dm = reinterpret_cast<const tagDRVDEVMODE*>(out.get());
  EXPECT_EQ(dm->dmPublic.dmSize, 220);
  EXPECT_EQ(dm->dmPublic.dmDriverExtra, 328);
  EXPECT_EQ(dm->wSignature, kDevmodeSignature);
  EXPECT_STREQ(dm->szModelName, "Kestrova Quire 30");
  EXPECT_EQ(dm->hPrinter, 0u) << "the handle closed with the call";

  // An unknown printer has no defaults.
  std::u16string other = u"Nobody";
  needed = 548;
  EXPECT_FALSE(
      DrvConvertDevMode(other.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.get()), &needed, CDM_DRIVER_DEFAULT));
}

TEST_F(ConvertTest, DriverDefaultWithPlugInData) {
  ASSERT_TRUE(Plugin());
  Plugin().Configure("CustDataSize=16");
  ASSERT_TRUE(Initialize(u"Quire"));
  LONG needed = 0;
  EXPECT_FALSE(DriverDefault(nullptr, &needed));
  EXPECT_EQ(needed, 564);
  auto out = Exact(564);
  ASSERT_TRUE(DriverDefault(out.get(), &needed));
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(out.get())->dmDriverExtra, 328 + 16);

  // The plug-in's size changed since the defaults were stored: the answer
  // is the whole devmode of today's size, both when it shrank and when it
  // grew, with the stored settings.
  for (const auto& [config, size] : {std::pair{"CustDataSize=0", 548}, std::pair{"CustDataSize=100", 648}}) {
    SCOPED_TRACE(config);
    Plugin().Configure(config);
    needed = 0;
    EXPECT_FALSE(DriverDefault(nullptr, &needed));
    EXPECT_EQ(needed, size);
    auto exact = Exact(static_cast<size_t>(size));
    ASSERT_TRUE(DriverDefault(exact.get(), &needed));
    EXPECT_EQ(needed, size);
    const auto* dm = reinterpret_cast<const tagDRVDEVMODE*>(exact.get());
    EXPECT_EQ(dm->dmPublic.dmDriverExtra, size - 220);
    EXPECT_EQ(dm->dwCustDataSize, static_cast<DWORD>(size - 548));
    EXPECT_STREQ(dm->szModelName, "Kestrova Quire 30");
  }
}

}  // namespace
}  // namespace uitest

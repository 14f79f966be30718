// Validation of caller devmodes and conversion between the public sizes of
// the devmode versions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "settings/devmode.h"

namespace {

// A buffer holding a devmode of the given public and private sizes, filled
// with a recognisable pattern, with a guard zone behind it.
struct Buffer {
  static constexpr size_t kGuard = 64;
  std::vector<BYTE> bytes;
  Buffer(WORD size, WORD extra, BYTE fill) : bytes(size + extra + kGuard, 0xEE) {
    std::memset(bytes.data(), fill, size + extra);
    dm()->dmSize = size;
    dm()->dmDriverExtra = extra;
    dm()->dmSpecVersion = size == 220 ? 0x401 : size == 212 ? 0x400 : 0x320;
    dm()->dmDriverVersion = 1308;
  }
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  tagDRVDEVMODE* drv() { return reinterpret_cast<tagDRVDEVMODE*>(bytes.data()); }
  bool GuardIntact(size_t end) const {
    for (size_t i = end; i < bytes.size(); ++i) {
      if (bytes[i] != 0xEE) return false;
    }
    return true;
  }
};

TEST(DevmodeVersion, BySize) {
  struct Case {
    WORD size, own, version;
  };
  for (Case c : {Case{188, 0x777, 0x320}, Case{212, 0x777, 0x400}, Case{220, 0x777, 0x401}, Case{200, 0x777, 0x777},
                 Case{156, 0, 0}}) {
    DEVMODEW dm{};
    dm.dmSize = c.size;
    dm.dmSpecVersion = c.own;
    EXPECT_EQ(CheckDevmodeVersion(&dm), c.version) << c.size;
  }
  EXPECT_EQ(CheckDevmodeVersion(nullptr), 0);
}

// Each row converts a source of one layout into a target of another: the
// target keeps its header and receives the smaller public and private
// parts, and not a byte more.
TEST(DevmodeConvert, CopiesTheSmallerParts) {
  struct Case {
    WORD src_size, src_extra, dst_size, dst_extra;
    LONG copied;
  };
  const Case cases[] = {
      {220, 328, 188, 0, 188},    // driver devmode towards a 3.x application without private part
      {220, 328, 220, 100, 320},  // a short private part
      {188, 0, 220, 328, 188},    // an old devmode into the driver's layout
      {220, 400, 220, 328, 548},  // plug-in data that the target has no room for
      {212, 8, 220, 328, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src_size << "+" << c.src_extra << " -> " << c.dst_size << "+" << c.dst_extra);
    Buffer src(c.src_size, c.src_extra, 0x5A);
    Buffer dst(c.dst_size, c.dst_extra, 0x00);
    dst.dm()->dmDriverVersion = 0x350;
    ASSERT_EQ(ConvertDevmode(src.dm(), dst.dm()), c.copied);
    EXPECT_EQ(dst.dm()->dmSize, c.dst_size);
    EXPECT_EQ(dst.dm()->dmDriverExtra, c.dst_extra);
    EXPECT_EQ(dst.dm()->dmDriverVersion, 0x350);
    EXPECT_EQ(dst.dm()->dmSpecVersion, c.dst_size == 220 ? 0x401 : c.dst_size == 212 ? 0x400 : 0x320);
    // The private part lands right behind the target's public part.
    if (c.dst_extra && c.src_extra) {
      EXPECT_EQ(dst.bytes[c.dst_size], 0x5A);
    }
    EXPECT_TRUE(dst.GuardIntact(size_t{c.dst_size} + c.dst_extra));
  }
}

TEST(DevmodeConvert, RefusesHeadersWithoutSizes) {
  Buffer src(220, 328, 0x5A);
  Buffer dst(60, 0, 0);  // shorter than its own size fields
  EXPECT_EQ(ConvertDevmode(src.dm(), dst.dm()), -1);
  EXPECT_EQ(ConvertDevmode(dst.dm(), src.dm()), -1);
  EXPECT_EQ(ConvertDevmode(nullptr, src.dm()), -1);
}

// Copying out in the caller's layout: the output buffer's size bounds the
// copy, whatever the two headers say.
TEST(DevmodeConvert, OutKnowsItsSize) {
  struct Case {
    WORD in_size, in_extra;  // the caller's devmode; 0 for none
    DWORD out_bytes;
    BOOL ok;
    WORD out_size, out_extra;
  };
  const Case cases[] = {
      {188, 0, 188, TRUE, 188, 0},      // a 3.x application: public part only
      {220, 100, 320, TRUE, 220, 100},  // a short private part
      {220, 400, 548, TRUE, 220, 328},  // the caller's larger layout does not grow ours
      {220, 328, 547, FALSE, 0, 0},     // one byte short: nothing written
      {0, 0, 548, TRUE, 220, 328},      // no caller devmode: the whole devmode
      {0, 0, 400, FALSE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in_size << "+" << c.in_extra << " into " << c.out_bytes);
    Buffer src(220, 328, 0x5A);
    Buffer in(c.in_size ? c.in_size : 220, c.in_extra, 0x11);
    std::vector<BYTE> out(c.out_bytes + Buffer::kGuard, 0xEE);
    auto* o = reinterpret_cast<DEVMODEW*>(out.data());
    EXPECT_EQ(ConvertDevmodeOut(src.dm(), c.in_size ? in.dm() : nullptr, o, c.out_bytes), c.ok);
    for (size_t i = c.out_bytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
    if (c.ok) {
      EXPECT_EQ(o->dmSize, c.out_size);
      EXPECT_EQ(o->dmDriverExtra, c.out_extra);
    }
  }
}

TEST(DevmodeValid, OwnLayoutOnly) {
  struct Case {
    const char* what;
    WORD size, extra, spec, driver;
    const char* model;
    DWORD expected_total;
    BOOL valid;
  };
  const Case cases[] = {
      {"own", 220, 328, 0x401, 1308, "Orq 6100", 548, TRUE},
      {"model in other case", 220, 328, 0x401, 1308, "ORQ 6100", 548, TRUE},
      {"other model", 220, 328, 0x401, 1308, "Orq 6200", 548, FALSE},
      {"model prefix", 220, 328, 0x401, 1308, "Orq 61", 548, FALSE},
      {"plug-in data of another size", 220, 344, 0x401, 1308, "Orq 6100", 548, FALSE},
      {"older public part", 188, 360, 0x320, 1308, "Orq 6100", 548, FALSE},
      {"other driver version", 220, 328, 0x401, 1307, "Orq 6100", 548, FALSE},
      {"expected total below our size", 220, 100, 0x401, 1308, "Orq 6100", 320, FALSE},
  };
  for (const Case& c : cases) {
    Buffer b(c.size, c.extra, 0);
    b.dm()->dmSpecVersion = c.spec;
    b.dm()->dmDriverVersion = c.driver;
    if (c.size == 220 && c.extra >= 328) std::memcpy(b.drv()->szModelName, "Orq 6100", 8);
    EXPECT_EQ(ENV_ValidDevmode(b.drv(), c.model, c.expected_total), c.valid) << c.what;
  }
  EXPECT_FALSE(ENV_ValidDevmode(nullptr, "Orq 6100", 548));
  Buffer b(220, 328, 0);
  EXPECT_FALSE(ENV_ValidModelName(b.drv(), nullptr));
}

// A model name that fills all 64 bytes has no terminator and still matches.
TEST(DevmodeValid, FullWidthModelName) {
  Buffer b(220, 328, 0);
  std::memset(b.drv()->szModelName, 'M', 64);
  b.drv()->bFontSubsOpen = 'M';  // the byte behind the field is not part of the name
  std::string name(64, 'm');
  EXPECT_TRUE(ENV_ValidModelName(b.drv(), name.c_str()));
  EXPECT_FALSE(ENV_ValidModelName(b.drv(), (name + "m").c_str()));
}

TEST(DevmodeValid, DeviceName) {
  Buffer b(220, 328, 0);
  std::memcpy(b.drv()->dmPublic.dmDeviceName, u"Office", 14);
  std::memcpy(b.drv()->szModelName, "Orq 6100", 8);
  EXPECT_TRUE(ENV_ValidDeviceName(b.drv(), u"OFFICE"));  // the printer's name, any case
  EXPECT_FALSE(ENV_ValidDeviceName(b.drv(), u"Office 2"));
  EXPECT_TRUE(ENV_ValidDeviceName(b.drv(), u"Orq 6100"));  // the model's name, exactly
  EXPECT_FALSE(ENV_ValidDeviceName(b.drv(), u"ORQ 6100"));
  EXPECT_FALSE(ENV_ValidDeviceName(b.drv(), nullptr));
}

TEST(DevmodeValid, HeaderFits) {
  Buffer b(220, 328, 0);
  EXPECT_TRUE(ENV_HeaderFits(b.dm(), 548));
  EXPECT_FALSE(ENV_HeaderFits(b.dm(), 547));
  b.dm()->dmSize = 60;
  EXPECT_FALSE(ENV_HeaderFits(b.dm(), 548));
}

}  // namespace

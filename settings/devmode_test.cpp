// The devmode record itself: its bytes on the wire, the plug-in data rule,
// the long printer name and the halftone pattern-size choice.
#include "settings/devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel.h"

namespace {

template <class T>
T At(const std::vector<BYTE>& b, size_t off) {
  T v;
  std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

// Fields written through the record land little-endian at the offsets that
// other libraries, stored defaults and the job stream read them from.
TEST(DevmodeLayout, FieldsLandAtTheirOffsets) {
  std::vector<BYTE> bytes(kDevmodeSize + 8);
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(bytes.data());
  dm->dmPublic.dmSize = 220;
  dm->dmPublic.dmDriverExtra = 336;
  dm->wDevmodeSize = 548;
  dm->hPrinter = 0x11223344;
  dm->szModelName[63] = 'Z';
  dm->wSignature = 0x1010;
  dm->wEmulation = 0x8004;
  dm->bCfgFlags = 2;
  dm->hDeviceInfo = 0x55667788;
  dm->lpOEMFuncs = 0x0A0B0C0D;
  dm->dwDMFlags = 0x80000001;
  dm->ColorCorrect.Images.wKind = 0x1236;
  dm->wImageShift[3] = 0xBEEF;

  EXPECT_EQ(At<WORD>(bytes, 68), 220);
  EXPECT_EQ(At<WORD>(bytes, 70), 336);
  EXPECT_EQ(At<WORD>(bytes, 220), 548);
  EXPECT_EQ(At<DWORD>(bytes, 224), 0x11223344u);
  EXPECT_EQ(bytes[303], 'Z');
  EXPECT_EQ(At<WORD>(bytes, 342), 0x1010);
  EXPECT_EQ(At<WORD>(bytes, 348), 0x8004);
  EXPECT_EQ(bytes[367], 2);
  EXPECT_EQ(At<DWORD>(bytes, 396), 0x55667788u);
  EXPECT_EQ(At<DWORD>(bytes, 420), 0x0A0B0C0Du);
  EXPECT_EQ(At<DWORD>(bytes, 448), 0x80000001u);
  EXPECT_EQ(At<WORD>(bytes, 464 + 32 + 4), 0x1236);
  EXPECT_EQ(At<WORD>(bytes, 540), 0xBEEF);
  EXPECT_EQ(bytes[0x10], 0);  // nothing spills into the public part
}

// The plug-in data lies at 548 exactly when the header claims more than 548
// bytes; the pointer is derived, never stored.
TEST(DevmodeLayout, CustomDataFollowsTheHeader) {
  std::vector<BYTE> bytes(kDevmodeSize + 16);
  auto* dm = reinterpret_cast<tagDRVDEVMODE*>(bytes.data());
  dm->dmPublic.dmSize = 220;
  dm->dmPublic.dmDriverExtra = 328;
  EXPECT_EQ(ENV_CustData(dm), nullptr);
  EXPECT_EQ(ENV_CustDataBytes(dm), 0u);
  dm->dmPublic.dmDriverExtra = 328 + 16;
  EXPECT_EQ(ENV_CustData(dm), bytes.data() + 548);
  EXPECT_EQ(ENV_CustDataBytes(dm), 16u);
  EXPECT_EQ(dm->dwCustDataSlot, 0u);
  EXPECT_EQ(ENV_DevmodeSize(), 548u);
  EXPECT_EQ(ENV_CustDataOffset(), 548u);
}

TEST(DevmodeLayout, LongPrinterNames) {
  struct Case {
    int length;
    bool attached;
  };
  for (Case c : {Case{31, false}, Case{32, true}, Case{40, true}}) {
    SCOPED_TRACE(c.length);
    uint32_t blocks = OrqGlobalLiveCount();
    tagDRVDEVMODE dm{};
    std::u16string name(static_cast<size_t>(c.length), u'p');
    name[0] = u'A';
    ASSERT_TRUE(ENV_AttachLongPrinterName(&dm, name.c_str()));
    EXPECT_EQ(dm.lpLongName != 0, c.attached);
    WCHAR out[MAX_PATH + 1];
    if (!c.attached) std::memcpy(dm.dmPublic.dmDeviceName, name.c_str(), (name.size() + 1) * 2);
    ASSERT_EQ(ENV_GetPrinterName(&dm, out, MAX_PATH + 1), c.length);
    EXPECT_EQ(std::u16string(out), name);
    EXPECT_TRUE(ENV_FreeLongPrinterName(&dm));
    EXPECT_EQ(dm.lpLongName, 0u);
    EXPECT_EQ(OrqGlobalLiveCount(), blocks);
  }
}

// A device name of exactly 32 characters has no terminator in the field;
// reading it stops at the field's end.
TEST(DevmodeLayout, UnterminatedDeviceName) {
  tagDRVDEVMODE dm{};
  for (WCHAR& c : dm.dmPublic.dmDeviceName) c = u'x';
  dm.dmPublic.dmSpecVersion = u'y';  // the bytes behind the field are not part of the name
  WCHAR out[40];
  EXPECT_EQ(ENV_GetPrinterName(&dm, out, 40), 32);
  EXPECT_EQ(std::u16string(out), std::u16string(32, u'x'));
  EXPECT_EQ(ENV_GetPrinterName(&dm, out, 32), 0);  // no room for the terminator
}

// A stale name handle (from a copied or stored devmode) is dropped, never
// freed or read.
TEST(DevmodeLayout, StaleLongNameHandle) {
  tagDRVDEVMODE dm{};
  std::u16string name(40, u'n');
  ASSERT_TRUE(ENV_AttachLongPrinterName(&dm, name.c_str()));
  tagDRVDEVMODE copy = dm;
  ENV_FreeLongPrinterName(&dm);
  WCHAR out[MAX_PATH + 1];
  std::memcpy(copy.dmPublic.dmDeviceName, u"short", 12);
  EXPECT_EQ(ENV_GetPrinterName(&copy, out, MAX_PATH + 1), 5);
  EXPECT_TRUE(ENV_FreeLongPrinterName(&copy));
}

TEST(DevmodeDefaults, HalftonePatternSize) {
  struct Case {
    DWORD x, y;
    BOOL eight_bit;
    DWORD code;
  };
  const Case cases[] = {
      {600, 600, 0, 7},   // the usual laser resolution
      {1200, 600, 0, 7},  // the smaller resolution counts
      {150, 150, 0, 3},   // below 180
      {179, 300, 0, 3},    {180, 180, 0, 5},    {399, 399, 0, 5},    {400, 400, 0, 7},
      {899, 900, 0, 7},    {900, 900, 0, 9},    {1199, 1200, 0, 9},  {1200, 1200, 0, 11},
      {1800, 1800, 0, 13}, {2399, 2400, 0, 13}, {2400, 4800, 0, 15}, {600, 600, 1, 5},  // the 8-bit flag takes 2 off
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PickDefaultHTPatSize(c.x, c.y, c.eight_bit), c.code) << c.x << "x" << c.y << " flag " << c.eight_bit;
  }
}

}  // namespace

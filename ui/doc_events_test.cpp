// Document events: the private devmode copy handed to GDI at a PRE event
// and taken back at the POST event, with and without a plug-in.
#include <cstring>
#include <vector>

#include "ui_internal.h"
#include "ui_test_fixture.h"

namespace uitest {
namespace {

class DocEventTest : public UiTest {
 protected:
  std::vector<BYTE> DefaultBytes(HANDLE printer) {
    OwnedDevmode d = Defaults(printer);
    if (!d) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(d.get());
    return std::vector<BYTE>(p, p + ENV_TotalSize(d.get()));
  }
  INT Event(HANDLE printer, INT event, void* pv_in, void* pv_out) {
    return DrvDocumentEvent(printer, 0, event, pv_in ? 8 : 0, pv_in, pv_out ? 8 : 0, pv_out);
  }
};

TEST_F(DocEventTest, WithoutAPlugInNoCopyIsHandedOut) {
  HANDLE printer = Model(u"Quire", "quire30.pdd");
  ASSERT_TRUE(Initialize(u"Quire"));
  std::vector<BYTE> app = DefaultBytes(printer);
  const uint32_t before = OrqGlobalLiveCount();
  DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, reinterpret_cast<DEVMODEW*>(app.data()), FALSE};
  DEVMODEW* out = reinterpret_cast<DEVMODEW*>(&pre);  // anything but null
  EXPECT_EQ(Event(printer, DOCUMENTEVENT_CREATEDCPRE, &pre, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OrqGlobalLiveCount(), before);
  // Nothing to take back at the POST event.
  EXPECT_EQ(Event(printer, DOCUMENTEVENT_CREATEDCPOST, &out, nullptr), 0);
  // No devmode, or nowhere to put a copy: success without a copy.
  DOCEVENT_CREATEDCPRE bare{nullptr, nullptr, nullptr, FALSE};
  EXPECT_EQ(Event(printer, DOCUMENTEVENT_CREATEDCPRE, &bare, &out), 1);
  EXPECT_EQ(Event(printer, DOCUMENTEVENT_CREATEDCPRE, &pre, nullptr), 1);
  // A printer handle that names no printer.
  EXPECT_EQ(Event(0, DOCUMENTEVENT_STARTDOC, nullptr, nullptr), -1);
}

TEST_F(DocEventTest, TheCopyLivesFromPreToPost) {
  HANDLE printer = Model(u"Quire", "quire30.pdd", orq_test::kTestPlugin);
  ASSERT_TRUE(Plugin());
  ASSERT_TRUE(Initialize(u"Quire"));
  Plugin().Configure("DocumentEvent=1");
  std::vector<BYTE> app = DefaultBytes(printer);
  reinterpret_cast<DEVMODEW*>(app.data())->dmCopies = 3;
  const uint32_t before = OrqGlobalLiveCount();

  for (INT pre_event : {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_RESETDCPRE}) {
    SCOPED_TRACE(pre_event);
    Plugin().Reset();
    Plugin().Configure("DocumentEvent=1");
    DEVMODEW* app_dm = reinterpret_cast<DEVMODEW*>(app.data());
    DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, app_dm, FALSE};
    void* pv_in = pre_event == DOCUMENTEVENT_CREATEDCPRE ? static_cast<void*>(&pre) : static_cast<void*>(&app_dm);
    DEVMODEW* copy = nullptr;
    ASSERT_EQ(Event(printer, pre_event, pv_in, &copy), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, app_dm);
    const auto* own = reinterpret_cast<const tagDRVDEVMODE*>(copy);
    EXPECT_EQ(copy->dmCopies, 3);
    EXPECT_EQ(own->hPrinter, printer);
    EXPECT_NE(own->hDeviceInfo, 0u);
    EXPECT_NE(Plugin().Log().find("DocumentEvent event=" + std::to_string(pre_event)), std::string::npos);

    // POST gets the devmode pointer back, and frees the copy once.
    Plugin().Configure("DocumentEvent=0");
    EXPECT_EQ(Event(printer, pre_event + 1, &copy, nullptr), 0);
    EXPECT_EQ(OrqGlobalLiveCount(), before);
    EXPECT_EQ(Event(printer, pre_event + 1, &copy, nullptr), 0);  // not twice
  }

  // The plug-in's refusal takes the copy back at once.
  Plugin().Configure("DocumentEvent=-1");
  DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, reinterpret_cast<DEVMODEW*>(app.data()), FALSE};
  DEVMODEW* copy = nullptr;
  EXPECT_EQ(Event(printer, DOCUMENTEVENT_CREATEDCPRE, &pre, &copy), -1);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(OrqGlobalLiveCount(), before);

  // Other events reach the plug-in as they are.
  Plugin().Configure("DocumentEvent=5");
  EXPECT_EQ(Event(printer, DOCUMENTEVENT_STARTDOC, nullptr, nullptr), 5);
}

TEST_F(DocEventTest, AForeignDevmodeGetsNoCopy) {
  HANDLE printer = Model(u"Quire", "quire30.pdd", orq_test::kTestPlugin);
  ASSERT_TRUE(Plugin());
  ASSERT_TRUE(Initialize(u"Quire"));
  Plugin().Configure("DocumentEvent=1");
  auto pub = std::make_unique<DEVMODEW>();  // a public devmode, exactly 220 bytes
  std::memset(pub.get(), 0, sizeof(DEVMODEW));
  pub->dmSize = sizeof(DEVMODEW);
  pub->dmSpecVersion = 0x401;
  DOCEVENT_CREATEDCPRE pre{nullptr, nullptr, pub.get(), FALSE};
  DEVMODEW* copy = pub.get();
  EXPECT_EQ(Event(printer, DOCUMENTEVENT_CREATEDCPRE, &pre, &copy), 1);
  EXPECT_EQ(copy, nullptr);
}

}  // namespace
}  // namespace uitest

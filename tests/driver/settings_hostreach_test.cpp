// What a host reaches of the KM-310's settings through ZonMain on a started driver: the scan area
// in inches and the preview's snap by the ids the tag table numbers them with, the pixel area's
// choices while the driver finds the page itself, DocumentDetected's list, LastError's default,
// the driver icons' device number and the scan panel's notice of a resolution set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/DriverPrivateData.h"
#include "driver/object/DriverModule.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "platform/modules.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "runtime/hostobjects.h"
#include "settings_rules_fixture.h"

namespace {

constexpr uint16_t kReachSnapCoords = 0x10, kReachXPositionInch = 0x11, kReachYPositionInch = 0x12,
                   kReachImageWidthInch = 0x13, kReachImageLengthInch = 0x14;
constexpr uint16_t kReachXPosition = 0x11E, kReachYPosition = 0x11F, kReachImageWidth = 0x100,
                   kReachImageLength = 0x101;
constexpr uint16_t kReachAutoSize = 0x57B, kReachUnits = 0x128, kReachDocumentDetected = 0x72D,
                   kReachLastError = 0x848, kReachIcon16 = 0x85D, kReachIcon32 = 0x85E;
constexpr uint16_t kReachXResolution = 0x11A, kReachYResolution = 0x11B;

class HostReachTest : public lifetest::SettingRulesTest {
 protected:
  // The ids of the driver's tag list, as a host asks for it (tag 0).
  std::vector<uint16_t> TagList() {
    int32_t count = 0;
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_LENGTH, 0, reinterpret_cast<uintptr_t>(&count)), 0);
    std::vector<uint16_t> ids;
    for (int32_t i = 0; i < count; ++i) {
      int32_t id = 0;
      EXPECT_EQ(m_instance->Send(ZON_TAG_GET_LONG, static_cast<uintptr_t>(i) << 16, reinterpret_cast<uintptr_t>(&id)),
                0);
      ids.push_back(static_cast<uint16_t>(id));
    }
    return ids;
  }
  uint16_t Type(uint16_t tag) {
    uint16_t type = 0;
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_TYPE, tag, reinterpret_cast<uintptr_t>(&type)), 0) << std::hex << tag;
    return type;
  }
};

TEST_F(HostReachTest, TheInchAreaAndTheSnapAreReachedByTheirTableIds) {
  StartKm310();
  struct Case {
    uint16_t id;
    const char* name;
    uint16_t type;
  };
  const Case cases[] = {{kReachSnapCoords, "SnapCoords", ZON_TAGTYPE_LONG},
                        {kReachXPositionInch, "XPositionInch", ZON_TAGTYPE_RATIONAL},
                        {kReachYPositionInch, "YPositionInch", ZON_TAGTYPE_RATIONAL},
                        {kReachImageWidthInch, "ImageWidthInch", ZON_TAGTYPE_RATIONAL},
                        {kReachImageLengthInch, "ImageLengthInch", ZON_TAGTYPE_RATIONAL}};
  const std::vector<uint16_t> list = TagList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(std::find(list.begin(), list.end(), c.id), list.end()) << "in the host's tag list";
    ASSERT_EQ(Driver().FindTag(c.id), Driver().FindTagByName(c.name));
    EXPECT_EQ(Type(c.id), c.type);
  }
  // Set by id, the inch values are the area the pixel settings show (200 dpi).
  ASSERT_EQ(SetRational(kReachXResolution, 200), 0);
  ASSERT_EQ(SetRational(kReachXPositionInch, 1), 0);
  ASSERT_EQ(SetRational(kReachImageWidthInch, 3), 0);
  EXPECT_EQ(GetRational(kReachXPositionInch), SDKRatC(1));
  EXPECT_EQ(Tags().XPositionInch.GetRational(0), SDKRatC(1));
  EXPECT_EQ(Get(kReachXPosition), 200);
  EXPECT_EQ(Get(kReachImageWidth), 600);
  // The snap: on by default while Units is not pixels, and set by id.
  EXPECT_EQ(Get(kReachSnapCoords), 1);
  ASSERT_EQ(Set(kReachSnapCoords, 0), 0);
  EXPECT_EQ(Tags().SnapCoords.GetLong(0), 0);
  ASSERT_EQ(Set(kReachUnits, 0), 0);
  EXPECT_EQ(Get(kReachSnapCoords), 0) << "unavailable in pixels";
}

// A text set on an inch setting goes through a copy (the locale's separator made a dot), whose
// delete the driver log names with the setting's own line.
TEST_F(HostReachTest, AnInchTextIsSetThroughACopyTheLogNames) {
  StartKm310();
  ASSERT_EQ(Set(kReachUnits, 1), 0);
  const struct {
    uint16_t id;
    const char* line;
  } cases[] = {{kReachXPositionInch, "TagProc(935) : delete [] buf 0x"},
               {kReachYPositionInch, "TagProc(936) : delete [] buf 0x"},
               {kReachImageWidthInch, "TagProc(937) : delete [] buf 0x"},
               {kReachImageLengthInch, "TagProc(938) : delete [] buf 0x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(m_instance->Send(ZON_TAG_SET_ASCII, c.id, reinterpret_cast<uintptr_t>("1")), 0);
    EXPECT_EQ(GetRational(c.id), SDKRatC(1));
    EXPECT_NE(Log().find(c.line), std::string::npos);
  }
}

TEST_F(HostReachTest, ThePixelAreaOffersOnlyZeroWhileTheDriverFindsThePage) {
  StartKm310();
  const uint16_t pixels[] = {kReachXPosition, kReachYPosition, kReachImageWidth, kReachImageLength};
  for (uint16_t tag : pixels) EXPECT_EQ(ChoiceKind(tag), ZONCHOICEFLAG_RANGE) << std::hex << tag;
  ASSERT_EQ(Set(kReachAutoSize, 1), 0);
  ASSERT_EQ(Get(kReachAutoSize), 1);
  for (uint16_t tag : pixels) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Offered(tag), std::vector<int32_t>{0});
    EXPECT_EQ(Default(tag), 0);
  }
}

TEST_F(HostReachTest, DocumentDetectedOffersNoneOrOneWithNoneTheDefault) {
  StartKm310();
  EXPECT_EQ(ChoiceKind(kReachDocumentDetected), ZONCHOICEFLAG_LIST);
  EXPECT_EQ(Offered(kReachDocumentDetected), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Default(kReachDocumentDetected), 0);
  EXPECT_EQ(Get(kReachDocumentDetected), 1) << "a sheet in the feeder";
}

TEST_F(HostReachTest, LastErrorHoldsTheLastFailureAndItsDefaultClearsIt) {
  StartKm310();
  int32_t value = 0;
  EXPECT_NE(m_instance->Send(ZON_TAG_GET_LONG, 0x7FF0, reinterpret_cast<uintptr_t>(&value)), 0) << "no such setting";
  EXPECT_EQ(Get(kReachLastError), ZON_ERR_NOTAG);
  EXPECT_EQ(ChoiceKind(kReachLastError), ZONCHOICEFLAG_ANY);
  EXPECT_EQ(Default(kReachLastError), 0);
  ASSERT_EQ(m_instance->Send(ZON_TAG_SET_DEFAULT, kReachLastError), 0);
  EXPECT_EQ(Get(kReachLastError), 0);
}

// The driver module as a library loads it, with its own resources and one icon more: 160, for the
// device number 10. The module's own icons stop below 150.
class IconModuleGuard {
 public:
  IconModuleGuard() {
    m_module = km::platform::RegisterModule("KM310.DLL", &m_table);
    km::platform::ui::RegisterModuleResources(m_module, kDriverResources);
    std::string error;
    EXPECT_TRUE(km::platform::ui::RegisterModuleResourcesFromText(m_module,
                                                                  "icon 160 2 2\n"
                                                                  "  palette \"k\" 202020\n"
                                                                  "  row \"kk\"\n"
                                                                  "  row \"kk\"\n"
                                                                  "end\n",
                                                                  &error))
        << error;
  }
  // The module's instance as the driver code knows it, and nothing else: the kit keeps its own.
  void Use() {
    const HMODULE kit = SDKGetModuleInstance();
    km::driver::DllMain(m_module, DLL_THREAD_ATTACH, nullptr);
    SDKSetModuleInstance(kit);
  }
  ~IconModuleGuard() {
    const HMODULE kit = SDKGetModuleInstance();
    km::driver::DllMain(nullptr, DLL_THREAD_DETACH, nullptr);
    SDKSetModuleInstance(kit);
    km::platform::ui::UnregisterModuleResources(m_module);
    km::platform::UnregisterModule(m_module);
  }

 private:
  km::platform::ModuleExports m_table{nullptr, 0, nullptr, nullptr};
  HMODULE m_module = nullptr;
};

TEST_F(HostReachTest, TheIconsFollowTheDeviceNumberThePrivateDataAssigns) {
  // The icons are loaded at their first choice, which the driver's start asks for. The module
  // is put in place once the driver is open (a host opens the library by that name).
  std::optional<IconModuleGuard> module;
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  StartOn(Usb(), [this, &module] {
    module.emplace();
    module->Use();
    Driver().pM->m_bIconFlag = 1;
    Driver().pM->m_lIconDevice = 10;
  });
  // The host gets each icon as a handle the runtime resolves, for as long as the driver lives.
  std::vector<uint32_t> handles;
  for (uint16_t tag : {kReachIcon16, kReachIcon32}) {
    SCOPED_TRACE(tag);
    const std::vector<int32_t> offered = Offered(tag);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_NE(offered[0], 0) << "icon 160 (the simulated scanner's own number gives 150, which there is not)";
    EXPECT_EQ(Default(tag), offered[0]);
    const uint32_t handle = static_cast<uint32_t>(offered[0]);
    auto icon = static_cast<HICON>(km::runtime::ResolveHostObject(handle, km::runtime::HostObjectKind::Other));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    handles.push_back(handle);
  }
  EXPECT_NE(handles.front(), handles.back()) << "an icon of each size";
  m_instance.reset();
  for (uint32_t handle : handles)
    EXPECT_EQ(km::runtime::ResolveHostObject(handle, km::runtime::HostObjectKind::Other), nullptr);
}

TEST_F(HostReachTest, EitherResolutionSetTellsThePanelOfTheXResolution) {
  StartKm310();
  const int x = PanelNotices(kReachXResolution), y = PanelNotices(kReachYResolution);
  ASSERT_EQ(SetRational(kReachYResolution, 300), 0);
  EXPECT_GT(PanelNotices(kReachXResolution), x);
  EXPECT_EQ(PanelNotices(kReachYResolution), y) << "the Y resolution's own id only at a restore";
}

}  // namespace

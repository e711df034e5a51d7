// What the driver binds through the shared-files loader besides the loader itself: the dialog
// library's colour conversions, the panel library's profile functions and the support library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/core/ColorConversion.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/core/SupportLibrary.h"
#include "platform/modules.h"
#include "platform/profile.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

using km::driver::LibraryHolderC;
using km::driver::ProfileFunctionsC;
using km::driver::SupportLibraryC;

class LoaderHelpersTest : public km::test::TempRootTest {
 protected:
  // Installs library <from> under the name of <to>: a library that lacks <to>'s functions.
  void InstallAs(const std::string& from, const std::string& to) {
    km::test::InstallMakerModule(m_root, from);
    std::string folder = m_root.Host(km::test::kSharedFilesFolder);
    std::filesystem::rename(folder + "/" + from, folder + "/" + to);
  }
};

TEST_F(LoaderHelpersTest, ColourConversionsRoundTrip) {
  km::test::InstallMakerModule(m_root, "ruvdlg.so");
  LibraryHolderC dialogs("ruvdlg.dll");
  struct Case {
    uint32_t color;  // 0x00BBGGRR
    uint32_t h, s, v;
  } cases[] = {
      {0x0000FF, 0, 255, 255},   {0x00FF00, 120, 255, 255}, {0xFF0000, 240, 255, 255},
      {0x00FFFF, 60, 255, 255},  {0xFFFFFF, 0, 0, 255},     {0x000000, 0, 0, 0},
      {0x808080, 0, 0, 128},     {0xFF00FF, 300, 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.color);
    uint32_t hsv[3] = {};
    EXPECT_EQ(km::driver::ColorRGBtoHSV(dialogs, &c.color, hsv), 1);
    EXPECT_EQ(hsv[0], c.h);
    EXPECT_EQ(hsv[1], c.s);
    EXPECT_EQ(hsv[2], c.v);
    uint32_t back = 0;
    EXPECT_EQ(km::driver::ColorHSVtoRGB(dialogs, hsv, &back), 1);
    EXPECT_EQ(back, c.color);
  }
  // A hue of 30 with full saturation and value is orange.
  uint32_t orange[3] = {30, 255, 255}, color = 0;
  km::driver::ColorHSVtoRGB(dialogs, orange, &color);
  EXPECT_EQ(color, 0x0080FFu);
}

TEST_F(LoaderHelpersTest, ColourConversionsWithoutLibraryOrFunctionThrow) {
  // Holders of names the driver keeps no library of (the dialog library may stay loaded from an
  // earlier test of this program).
  uint32_t color = 0xFF, hsv[3] = {};
  {
    LibraryHolderC none("ruvnone.dll");
    EXPECT_THROW(
        try { km::driver::ColorRGBtoHSV(none, &color, hsv); } catch (int32_t code) {
          EXPECT_EQ(code, -4538);
          throw;
        },
        int32_t);
  }
  InstallAs("sbinfo.so", "ruvwrong.so");
  LibraryHolderC wrong("ruvwrong.dll");
  ASSERT_NE(wrong.Handle(), nullptr);
  EXPECT_THROW(km::driver::ColorHSVtoRGB(wrong, hsv, &color), int32_t);
}

TEST_F(LoaderHelpersTest, ProfileFunctionsOfThePanelLibrary) {
  {
    ProfileFunctionsC none;
    EXPECT_EQ(none.Library(), nullptr);
    EXPECT_EQ(none.GetZonProfileInt(), nullptr);
    EXPECT_EQ(none.GetZonProfileString(), nullptr);
    EXPECT_EQ(none.WriteZonProfileString(), nullptr);
  }
  km::test::InstallMakerModule(m_root, "ruvpanel.so");
  ProfileFunctionsC profile;
  ASSERT_NE(profile.Library(), nullptr);
  ASSERT_NE(profile.GetZonProfileInt(), nullptr);
  ASSERT_NE(profile.GetZonProfileString(), nullptr);
  ASSERT_NE(profile.WriteZonProfileString(), nullptr);
  EXPECT_EQ(profile.GetZonProfileInt()("Options", "WriteLog", 7), 7);
  EXPECT_NE(profile.WriteZonProfileString()("Options", "WriteLog", "2"), 0);
  EXPECT_EQ(profile.GetZonProfileInt()("Options", "WriteLog", 7), 2);
  char text[16] = "";
  EXPECT_EQ(profile.GetZonProfileString()("Options", "WriteLog", "", text, sizeof(text)), 1);
  EXPECT_STREQ(text, "2");
  // The library keeps the options where the driver's own reader looks for them.
  EXPECT_EQ(GetPrivateProfileInt("Options", "WriteLog", 0, "setscan.ini"), 2u);
  // The library names that file; the driver does not bind this function.
  using GetNameProc = int32_t (*)(char*, int32_t);
  auto getName = reinterpret_cast<GetNameProc>(GetProcAddress(profile.Library(), "GetZonProfileName"));
  ASSERT_NE(getName, nullptr);
  char name[MAX_PATH] = "";
  getName(name, sizeof(name));
  EXPECT_STREQ(name, "C:\\Windows\\setscan.ini");
}

TEST_F(LoaderHelpersTest, SupportLibraryOnlyWhenTheProcessHasIt) {
  km::test::InstallMakerModule(m_root, "sbinfo.so");
  SupportLibraryC support;
  support.SetValue(1);
  // Installed but not loaded: the neutral answers.
  EXPECT_EQ(support.SuSaveBuffer(), 0);
  EXPECT_EQ(support.SuRestoreBuffer(), 0);
  EXPECT_EQ(support.Value(), 1u);
  EXPECT_TRUE(support.SuIsMultiStartChecked());

  LibraryHolderC loaded("sbinfo.dll");
  ASSERT_NE(loaded.Handle(), nullptr);
  EXPECT_EQ(support.SuSaveBuffer(), 1);
  SupportLibraryC restored;
  EXPECT_EQ(restored.SuRestoreBuffer(), 1);
  EXPECT_EQ(restored.Value(), 1u);
  EXPECT_TRUE(restored.SuIsMultiStartChecked());
  ASSERT_TRUE(WritePrivateProfileString("Support", "MultiStart", "0", "sbinfo.ini"));
  EXPECT_FALSE(restored.SuIsMultiStartChecked());
}

TEST_F(LoaderHelpersTest, ExceptionHandlerKeepsTheLibraryOnlyWhenInstalled) {
  SupportLibraryC support;
  EXPECT_EQ(support.SuSetExceptionHandler(1), 0) << "no library";

  // A library of that name without the function is freed again.
  InstallAs("ruvdlg.so", "sbinfo.so");
  EXPECT_EQ(support.SuSetExceptionHandler(1), 0);
  EXPECT_EQ(GetModuleHandle("sbinfo.dll"), nullptr);

  km::test::InstallMakerModule(m_root, "sbinfo.so");
  EXPECT_EQ(support.SuSetExceptionHandler(0), 0) << "option off";
  EXPECT_EQ(GetModuleHandle("sbinfo.dll"), nullptr);
  EXPECT_EQ(support.SuSetExceptionHandler(1), 1);
  HMODULE h = GetModuleHandle("sbinfo.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(km::platform::ModuleReferenceCount(h), 1);
  FreeLibrary(h);
}

TEST_F(LoaderHelpersTest, ExceptionHandlerIsNeverLoadedByBareName) {
  // A support library outside the maker's folders, on the general search path, is not used.
  km::test::InstallMakerModule(m_root, "sbinfo.so", "C:\\Windows\\System32");
  SupportLibraryC support;
  EXPECT_EQ(support.SuSetExceptionHandler(1), 0);
  EXPECT_EQ(GetModuleHandle("sbinfo.dll"), nullptr);
}

}  // namespace

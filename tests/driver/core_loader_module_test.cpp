// The module's own helper-library objects: made at their first use from the libraries then
// installed, and kept for the rest of the process.
#include <gtest/gtest.h>

#include "driver/core/ColorConversion.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/helpers/HelpFunctions.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

TEST(ModuleLibrariesTest, BoundAtFirstUseAndKept) {
  km::test::ScopedRoot root;
  km::test::InstallMakerModule(root, "ruvdlg.so");
  km::test::InstallMakerModule(root, "ruvpanel.so");
  km::test::InstallMakerModule(root, "ruvhelp.so");

  uint32_t color = 0x00FF00, hsv[3] = {};
  EXPECT_EQ(ColorRGBtoHSV(&color, hsv), 1);
  EXPECT_EQ(hsv[0], 120u);
  uint32_t back = 0;
  EXPECT_EQ(ColorHSVtoRGB(hsv, &back), 1);
  EXPECT_EQ(back, color);
  EXPECT_EQ(&km::driver::DialogLibrary(), &km::driver::DialogLibrary());

  const km::driver::ProfileFunctionsC& profile = km::driver::ModuleProfileFunctions();
  EXPECT_NE(profile.GetZonProfileInt(), nullptr);
  EXPECT_EQ(&profile, &km::driver::ModuleProfileFunctions());
  EXPECT_TRUE(km::driver::ModuleHelpDll().IsLoaded());
}

}  // namespace

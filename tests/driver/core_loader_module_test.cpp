// The module's own helper-library objects: made at their first use from the libraries then
// installed, and kept for the rest of the process. Another test of this program may have made
// them first, so the first use is seen in a process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "driver/core/ColorConversion.h"
#include "driver/core/ProfileFunctions.h"
#include "driver/helpers/HelpFunctions.h"
#include "testsupport/MakerModules.h"
#include "testsupport/TempRoot.h"

namespace {

// The checks of a first use; each one that fails is named on the standard error.
bool ModuleLibrariesBoundAtFirstUse() {
  bool ok = true;
  auto check = [&ok](bool holds, const char* what) {
    if (!holds) std::fprintf(stderr, "failed: %s\n", what);
    ok = ok && holds;
  };
  km::test::ScopedRoot root;
  km::test::InstallMakerModule(root, "ruvdlg.so");
  km::test::InstallMakerModule(root, "ruvpanel.so");
  km::test::InstallMakerModule(root, "ruvhelp.so");

  uint32_t color = 0x00FF00, hsv[3] = {};
  check(ColorRGBtoHSV(&color, hsv) == 1, "RGB to HSV");
  check(hsv[0] == 120u, "green's hue");
  uint32_t back = 0;
  check(ColorHSVtoRGB(hsv, &back) == 1, "HSV to RGB");
  check(back == color, "green again");
  check(&km::driver::DialogLibrary() == &km::driver::DialogLibrary(), "one dialog library");

  const km::driver::ProfileFunctionsC& profile = km::driver::ModuleProfileFunctions();
  check(profile.GetZonProfileInt() != nullptr, "the panel library's profile functions");
  check(&profile == &km::driver::ModuleProfileFunctions(), "one profile object");
  check(km::driver::ModuleHelpDll().IsLoaded(), "the help library");
  return ok;
}

TEST(ModuleLibrariesDeathTest, BoundAtFirstUseAndKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ModuleLibrariesBoundAtFirstUse() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace

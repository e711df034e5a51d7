// The common-controls library as the controls use it: loaded and initialised with the dialogs'
// control classes, its version read once for the process, and the fixed answers of functions it
// lacks.
#include <gtest/gtest.h>

#include "ControlTestDriver.h"
#include "kit/controls/SDKCommonControlsC.h"
#include "kit/dialogs/SDKDialogTypes.h"

namespace {

using ctltest::BareControl;
using ctltest::ControlDriverC;

// Attaches a bare control to a driver and asks it for comctl32's version, which it can get only
// once the driver holds control classes. The version read is kept for the process, outside driver
// and control, so the test must call ForgetFileVersions before a changed version can show. The
// second test calls the wrapper directly with null or zero arguments and checks the value that
// stands for failure.
TEST(CommonControls, TheVersionIsReadOnceForTheProcessAndComparedByMajorThenMinor) {
  // An answer kept from an earlier test in the same process would otherwise stand in for the reads
  // below.
  SDKCommonControlsC::ForgetFileVersions();
  ControlDriverC driver;
  BareControl control;
  control.Attach(&driver);
  // Starting at 1 makes the 0 checked below proof that a failed read writes its output.
  int32_t major = 1, minor = 1;
  EXPECT_FALSE(control.GetFileVersion("comctl32.dll", major, minor));  // no dialog open: no library
  EXPECT_EQ(major, 0);
  EXPECT_FALSE(control.IsVersionAtLeast("comctl32.dll", 4, 71));

  // An empty list of entries is enough here: creating the object is what makes the library
  // available to the control.
  driver.m_pControlClasses = std::make_unique<SDKControlClassesC>(std::span<const SDKControlClassEntry>{});
  ASSERT_NE(control.GetCommonControls(), nullptr);
  EXPECT_TRUE(control.GetCommonControls()->IsInitialised());
  EXPECT_TRUE(control.GetFileVersion("comctl32.dll", major, minor));
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 10);
  // The major number decides first: 6.10 passes for 4.71 although 10 is less than 71.
  EXPECT_TRUE(control.IsVersionAtLeast("comctl32.dll", 4, 71));
  EXPECT_TRUE(control.IsVersionAtLeast("comctl32.dll", 6, 10));
  EXPECT_FALSE(control.IsVersionAtLeast("comctl32.dll", 6, 11));

  // The first answer stands for the whole process: the next dialogs, and another driver's, keep it.
  km::platform::ui::SetCommonControlsVersion(4, 70);
  EXPECT_TRUE(control.IsVersionAtLeast("comctl32.dll", 4, 71));
  driver.m_pControlClasses = std::make_unique<SDKControlClassesC>(std::span<const SDKControlClassEntry>{});
  EXPECT_TRUE(control.IsVersionAtLeast("comctl32.dll", 4, 71));
  ControlDriverC other;
  other.m_pControlClasses = std::make_unique<SDKControlClassesC>(std::span<const SDKControlClassEntry>{});
  BareControl otherControl;
  otherControl.Attach(&other);
  EXPECT_TRUE(otherControl.GetCommonControls()->IsInitialised());
  EXPECT_TRUE(otherControl.IsVersionAtLeast("comctl32.dll", 6, 10));
  // Only now is the 4.70 set above read: 70 fails against 71 and passes against 70.
  SDKCommonControlsC::ForgetFileVersions();
  EXPECT_FALSE(control.IsVersionAtLeast("comctl32.dll", 4, 71));
  EXPECT_TRUE(control.IsVersionAtLeast("comctl32.dll", 4, 70));
  // Puts back 6.10 and drops the kept 4.70, so that later tests in this process do not inherit the
  // older library.
  km::platform::ui::SetCommonControlsVersion(6, 10);
  SDKCommonControlsC::ForgetFileVersions();
  // major still holds 6 from the successful read, so the 0 shows that an unknown file clears it.
  EXPECT_FALSE(control.GetFileVersion("nosuch.dll", major, minor));
  EXPECT_EQ(major, 0);
}

TEST(CommonControls, RefusedCallsGiveTheFixedAnswersOfMissingFunctions) {
  SDKCommonControlsC common;
  ASSERT_NE(common.GetModule(), nullptr);
  EXPECT_EQ(common.ImageListCreate(0, 16, 0, 1, 1), nullptr);
  EXPECT_EQ(common.ImageListLoadImage(nullptr, "X", 16, 1, 0), nullptr);
  EXPECT_EQ(common.ImageListLoadBitmap(nullptr, "X", 16, 1), nullptr);
  // Failure is -1 because 0 is a valid index for the first image.
  EXPECT_EQ(common.ImageListAdd(nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(common.ImageListAddMasked(nullptr, nullptr, 0), -1);
  EXPECT_FALSE(common.ImageListDestroy(nullptr));
  EXPECT_EQ(common.ImageListGetImageCount(nullptr), 0);
  EXPECT_FALSE(common.ImageListGetImageInfo(nullptr, 0, nullptr));
  EXPECT_FALSE(common.ImageListDraw(nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(common.ImageListSetBkColor(nullptr, 0), CLR_NONE);
  // Mouse tracking goes through the library's _TrackMouseEvent.
  TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0};
  EXPECT_TRUE(common.TrackMouseEvent(&query));
}

}  // namespace

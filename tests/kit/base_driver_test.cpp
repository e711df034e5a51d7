// The driver base class: the tag table and its lookups, the control list, the resource context
// guard, the module name, the text buffers and the message names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKMessageNames.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKProfileListTagC.h"
#include "platform/modules.h"
#include "platform/threads.h"
#include "runtime/localisation.h"
#include "support/TestDriver.h"
#include "testsupport/TempRoot.h"

namespace {

using kittest::TestControl;
using kittest::TestDriverC;
using kittest::TestLongTag;

class DriverTest : public km::test::TempRootTest {};

TEST_F(DriverTest, LookupsByIdWorkOnlyOnceTheIdsAreRead) {
  TestDriverC driver;
  TestLongTag a(driver, 0x100, "ImageWidth");
  TestLongTag b(driver, 0x101, "ImageLength");
  EXPECT_EQ(driver.m_nTags, 2);
  EXPECT_EQ(driver.FindTag(0x100), nullptr);
  // For the same unknown id FindTag answers null, while GetTag throws its code as a plain int32_t.
  EXPECT_THROW(driver.GetTag(0x100), int32_t);
  EXPECT_EQ(driver.GetTagByName("IMAGELENGTH"), &b);
  EXPECT_EQ(driver.FindTagByName("imagewidth"), &a);
  // "Width" is only the tail of "ImageWidth"; a name has to match whole.
  EXPECT_EQ(driver.FindTagByName("Width"), nullptr);
  try {
    driver.GetTagByName("Nothing");
    // Reached only if the lookup returned instead of throwing; without this line a missing
    // exception would pass unnoticed.
    ADD_FAILURE();
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_NOTAG);
  }

  // From here on the ids can be searched; the table itself was already filled by the constructors.
  driver.FixUpTagIDs();
  EXPECT_EQ(driver.GetTag(0x101), &b);
  EXPECT_EQ(driver.FindTag(0x100), &a);
  EXPECT_EQ(driver.FindTag(0x102), nullptr);
  try {
    driver.GetTag(0x102);
    ADD_FAILURE();
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_NOTAG);
  }
}

// Names match as lstrcmpi matches them: ASCII letters in either case, other characters exactly
// as the code page weighs them; an ASCII name never matches one with an accented letter.
TEST_F(DriverTest, LookupsByNameMatchAsTheCaseInsensitiveComparison) {
  TestDriverC driver;
  TestLongTag plain(driver, 0x100, "Scan-Area_2");
  // The literal is split because a hex escape swallows the hex digits that follow it: written in
  // one piece, the b and e of "berlauf" would become part of the escape.
  TestLongTag accented(driver, 0x101, "\xDC" "berlauf");  // "Überlauf"
  // The near misses are one character short, one blank too long, or have the hyphen and underscore
  // dropped or swapped, so a comparison that passes over punctuation would fail here. 0xDC and
  // 0xFC are the two cases of one accented letter in the Western code page.
  const struct {
    const char* query;
    SDKTagBaseC* expected;
  } cases[] = {
      {"scan-area_2", &plain},      {"SCAN-AREA_2", &plain},   {"Scan-Area_", nullptr},
      {"Scan-Area_2 ", nullptr},    {"ScanArea_2", nullptr},   {"Scan_Area-2", nullptr},
      {"\xFC" "BERLAUF", &accented}, {"Uberlauf", nullptr},    {"\xDC" "berlau", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(driver.FindTagByName(c.query), c.expected) << c.query;
}

// The first entry of a name is the one found, in any case, however many tags the table holds, and
// a tag added after a lookup is found by the next one.
TEST_F(DriverTest, LookupsByNameFindTheFirstEntryOfTheNameAsTheTableGrows) {
  TestDriverC driver;
  std::vector<std::unique_ptr<TestLongTag>> tags;
  // Gives each tag the id 0x100 plus its index, so ids stay distinct while names may repeat. Each
  // tag is a heap object of its own, so the pointer handed back stays valid when the vector
  // reallocates.
  auto add = [&](std::string name) {
    tags.push_back(std::make_unique<TestLongTag>(driver, static_cast<uint16_t>(0x100 + tags.size()), std::move(name)));
    return tags.back().get();
  };
  TestLongTag* first = add("Resolution");
  for (int i = 0; i < 200; ++i) add("Setting" + std::to_string(i));
  // Sits at index 201 under the same name as index 0; a lookup structure that lets later entries
  // replace earlier ones would answer this tag.
  add("RESOLUTION");
  EXPECT_EQ(driver.FindTagByName("resolution"), first);
  EXPECT_EQ(driver.FindTagByName("Setting199"), tags[200].get());
  EXPECT_EQ(driver.FindTagByName("setting0"), tags[1].get());
  EXPECT_EQ(driver.FindTagByName("Setting200"), nullptr);

  // "Setting200" was looked up in vain just above, so a remembered miss or an index built once and
  // not extended would show here.
  TestLongTag* late = add("Setting200");
  TestLongTag* accented = add("\xDC" "berlauf");
  EXPECT_EQ(driver.FindTagByName("SETTING200"), late);
  EXPECT_EQ(driver.FindTagByName("\xFC" "BERLAUF"), accented);
  // "Resolution" took index 0, so SettingN sits at index N + 1.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(driver.FindTagByName(("SETTING" + std::to_string(i)).c_str()), tags[i + 1].get());
}

TEST_F(DriverTest, TwoDriversSharingTheLookupHintBothGetTheirOwnTags) {
  TestDriverC one, two;
  TestLongTag oneA(one, 0x100, "A"), oneB(one, 0x200, "B");
  // 0x300 is added first here, which puts 0x100 and 0x200 at other places than in the first
  // driver. A position remembered from one driver is then wrong for the other, and the alternating
  // calls below hit that case in each round.
  TestLongTag twoC(two, 0x300, "C"), twoA(two, 0x100, "A"), twoB(two, 0x200, "B");
  one.FixUpTagIDs();
  two.FixUpTagIDs();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(one.GetTag(0x200), &oneB);
    EXPECT_EQ(two.GetTag(0x100), &twoA);
    EXPECT_EQ(one.GetTag(0x100), &oneA);
    EXPECT_EQ(two.GetTag(0x200), &twoB);
    // Only the other driver holds 0x300, so a remembered hit must not be answered across drivers.
    EXPECT_THROW(one.GetTag(0x300), int32_t);
  }
}

TEST_F(DriverTest, TagsAskTheirDriver) {
  TestDriverC driver;
  EXPECT_EQ(driver.GetWindowTag(), nullptr);
  // A new driver belongs to no thread until the owner id is stored; the answer then depends on the
  // calling thread.
  EXPECT_FALSE(driver.IsOwnerThread());
  driver.m_dwOwnerThreadId = GetCurrentThreadId();
  EXPECT_TRUE(driver.IsOwnerThread());
  driver.SetIgnoreAvailability(true);
  EXPECT_TRUE(driver.GetIgnoreAvailability());
  driver.m_bScanning = true;
  EXPECT_TRUE(driver.IsScanning());
  EXPECT_EQ(driver.m_nModel, -1);
  EXPECT_TRUE(driver.m_bFirstShow);
}

TEST_F(DriverTest, UpdateControlsRefreshesEveryControlInOrder) {
  TestDriverC driver;
  // With an empty list the refreshing flag must still end up lowered.
  driver.UpdateControls(1);
  EXPECT_FALSE(driver.m_bRefreshing);

  TestControl first, second, third;
  first.Attach(&driver);
  second.Attach(&driver);
  third.Attach(&driver);  // each new control goes to the front: third, second, first
  EXPECT_EQ(driver.ControlCount(), 3);
  driver.UpdateControls(1);
  EXPECT_EQ(first.refreshes + second.refreshes + third.refreshes, 3);
  EXPECT_TRUE(second.sawRefreshing);
  EXPECT_FALSE(driver.m_bRefreshing);

  // The walk goes third, second, first: third gets its second refresh, second throws, and first
  // stays at one.
  second.error = ZON_ERR_CANCEL;
  try {
    driver.UpdateControls(1);
    ADD_FAILURE();
  } catch (int32_t code) {
    EXPECT_EQ(code, ZON_ERR_CANCEL);
  }
  EXPECT_EQ(third.refreshes, 2);
  EXPECT_EQ(first.refreshes, 1);  // the walk stopped
  // The flag has to come down on the way out through the exception too, otherwise the driver would
  // look as if it were refreshing from then on.
  EXPECT_FALSE(driver.m_bRefreshing);

  // This one sits in the middle of the list, so both neighbours have to be joined.
  second.Unlink();
  EXPECT_EQ(driver.ControlCount(), 2);
  {
    // Its destructor takes it off the list, which is why the count falls back from 3 to 2 without
    // an Unlink.
    TestControl temporary;
    temporary.Attach(&driver);
    EXPECT_EQ(driver.ControlCount(), 3);
  }
  EXPECT_EQ(driver.ControlCount(), 2);
}

// A preset-selection tag that keeps a list of its own.
class ProfileListTag : public TestLongTag, public SDKProfileListTagC {
 public:
  using TestLongTag::TestLongTag;
  // Both overrides log into one list, so the number, order and values of the calls are compared in
  // one go.
  void RefreshProfileList(int32_t iValue) override { calls.push_back("refresh " + std::to_string(iValue)); }
  void CancelProfileSelection(int32_t iValue) override { calls.push_back("cancel " + std::to_string(iValue)); }
  std::vector<std::string> calls;
};

// The controls' refresh reloads the preset selection's list first, once the start has cached the
// tag; the list is reloaded whether or not a control is there.
TEST_F(DriverTest, UpdateControlsReloadsThePresetListFirst) {
  TestDriverC driver;
  ProfileListTag select(driver, 0, "ProfileNameSelect");
  driver.UpdateControls(0);
  EXPECT_TRUE(select.calls.empty());  // not cached before the start
  // UpdateControls reaches the tag through this slot and not by searching for its name, which is
  // why the call above passed it by.
  driver.m_pStdTags[StdTagProfileNameSelect] = &select;
  TestControl control;
  control.Attach(&driver);
  driver.UpdateControls(1);
  driver.CancelProfileSelection(0);
  // The list is reloaded with 0 even though UpdateControls was given 1.
  EXPECT_EQ(select.calls, (std::vector<std::string>{"refresh 0", "cancel 0"}));
  EXPECT_EQ(control.refreshes, 1);
  EXPECT_FALSE(driver.m_bRefreshing);
}

TEST_F(DriverTest, ControlsOutlivingTheirDriverForgetIt) {
  TestControl control;
  {
    TestDriverC driver;
    control.Attach(&driver);
  }
  // The driver's destructor has to clear the pointer and the link; a control that kept them would
  // reach into a destroyed driver when it is unlinked itself.
  EXPECT_EQ(control.m_pDriver, nullptr);
  EXPECT_FALSE(control.IsLinked());
}

TEST_F(DriverTest, NestedGuardsEnterTheContextOnce) {
  TestDriverC driver;
  // Depths are compared with this starting value, so the case does not rely on the runtime
  // starting at zero.
  int depth = km::runtime::ResourceContextDepth();
  {
    SDKContextGuardC outer(&driver);
    EXPECT_EQ(km::runtime::ResourceContextDepth(), depth + 1);
    {
      SDKContextGuardC inner(&driver);
      // The driver counts both guards, but only the first one moves the runtime's depth; the
      // driver's count going back to 0 is what leaves the context.
      EXPECT_EQ(driver.m_nContextDepth, 2);
      EXPECT_EQ(km::runtime::ResourceContextDepth(), depth + 1);
    }
    EXPECT_EQ(km::runtime::ResourceContextDepth(), depth + 1);
  }
  EXPECT_EQ(km::runtime::ResourceContextDepth(), depth);
  EXPECT_EQ(driver.m_nContextDepth, 0);
  { SDKContextGuardC none(nullptr); }
  // A guard without a driver neither enters nor leaves the context.
  EXPECT_EQ(km::runtime::ResourceContextDepth(), depth);
}

TEST_F(DriverTest, ModuleNameStopsAtTheFirstDot) {
  struct Case {
    const char* path;
    const char* name;
  };
  // "A.B.DLL" must give "A", so the cut is at the first dot after the folder and not at the last.
  // The lower-case path shows that SDKGetModuleName keeps the case of the file name.
  for (const Case& c : {Case{"C:\\Program Files\\Tarvex\\KM310.DLL", "KM310"}, Case{"C:\\x\\A.B.DLL", "A"},
                        Case{"C:\\Windows\\System32\\km310.dll", "km310"}}) {
    HMODULE module = km::platform::RegisterModule(c.path, nullptr);
    ASSERT_NE(module, nullptr);
    SDKSetModuleInstance(module);
    char name[260] = "";
    SDKGetModuleName(name);
    EXPECT_STREQ(name, c.name) << c.path;
    // Built after the module is set, because the driver takes its name while it is constructed;
    // its own copy is in upper case.
    TestDriverC driver;
    std::string upper = c.name;
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    EXPECT_STREQ(driver.m_szModuleName, upper.c_str());
    // Cleared before the module is unregistered, so no stale handle stays behind for the next
    // round.
    SDKSetModuleInstance(nullptr);
    km::platform::UnregisterModule(module);
  }
}

TEST_F(DriverTest, TextBuffersRotateAndCopiesAreBounded) {
  char* first = SDKNextTextBuffer();
  char* second = SDKNextTextBuffer();
  char* third = SDKNextTextBuffer();
  char* fourth = SDKNextTextBuffer();
  // The fifth call answers the first buffer again, so a text held across four further calls can be
  // overwritten.
  EXPECT_EQ(SDKNextTextBuffer(), first);
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(third, fourth);

  char out[8];
  // Filled with a visible character so that a missing terminator would show.
  memset(out, 'x', sizeof(out));
  EXPECT_STREQ(SDKCopyText(out, "abc", 8), "abc");
  // The size counts the terminator: 8 leaves room for seven characters, and 1 for the terminator
  // alone.
  EXPECT_STREQ(SDKCopyText(out, "abcdefghij", 8), "abcdefg");
  EXPECT_STREQ(SDKCopyText(out, "abc", 1), "");
  out[0] = 'z';
  SDKCopyText(out, "abc", 0);
  // With size 0 not even a terminator is written.
  EXPECT_EQ(out[0], 'z');
}

TEST_F(DriverTest, MessageNames) {
  EXPECT_EQ(SDKMessageNameCount(), 80u);
  SDKMessageNameBuffer buffer;
  EXPECT_STREQ(SDKMessageName(ZON_DRV_SDRIVER, buffer), "ZON_DRV_SDRIVER");
  EXPECT_STREQ(SDKMessageName(ZON_TAG_GET_FLAGS, buffer), "ZON_TAG_GET_FLAGS");
  // A code outside the name table is written into the caller's buffer as four lower-case hex
  // digits with leading zeros, so 0x66a becomes "066a".
  EXPECT_STREQ(SDKMessageName(ZON_DRV_SET_PAINT_CALLBACK, buffer), "0126");
  EXPECT_STREQ(SDKMessageName(0x66a, buffer), "066a");
}

}  // namespace

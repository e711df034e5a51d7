// The host's restore of every setting on a driver started through ZonMain against the simulated
// scanner: every version of every setting (each window and selector value) holds after the
// restore the very values, lengths and texts it held when they were saved, and the host reads
// the same values and defaults; a saved level the settings still hold comes off the stack and
// leaves everything as it stands.
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/stdtags/BrightnessTags.h"
#include "kit/stdtags/ResolutionTags.h"
#include "kit/tags/SDKTagC.h"
#include "object_life_fixture.h"

namespace {

using lifetest::HostInstance;

template <class T>
bool DumpVersions(SDKTagBaseC& tag, std::ostringstream& out) {
  auto* table = dynamic_cast<SDKTagC<T>*>(&tag);
  if (!table) return false;
  out << " saved " << table->GetSavedCount();
  for (int32_t v = 0;; ++v) {
    const SDKValueArrayC<T>* version = nullptr;
    try {
      version = &table->GetVersion(SDKTagC<T>::kMainSet, v);
    } catch (int32_t) {
      break;  // past the last version (or no tables)
    }
    out << " [";
    for (int32_t i = 0; i < version->Count(); ++i) {
      const T& item = version->At(i);
      if constexpr (std::is_same_v<T, SDKRatC>) {
        out << ' ' << item.GetNumerator() << '/' << item.GetDenominator();
      } else if constexpr (std::is_same_v<T, SDKAsciiC>) {
        out << (item.HasText() ? " \"" : " none\"") << item.GetText() << '"';
      } else {
        out << ' ' << static_cast<int32_t>(item);
      }
    }
    out << " ]";
  }
  return true;
}

// Every setting of the driver: its stored versions as they are and what the host reads of it at
// the common window (value and defaults), one line a setting. (A read may store what it worked
// out, as TwainBrightness does: a dump is taken once before the ones compared.)
std::vector<std::string> DumpSettings(SDKDriverC& driver) {
  std::vector<std::string> lines;
  for (int32_t i = 0; i < driver.m_nTags; ++i) {
    std::ostringstream out;
    SDKTagBaseC& tag = *driver.m_pTags[i].pTag;
    const uint16_t wId = driver.m_pTags[i].wTagID;
    out << tag.GetName() << " 0x" << std::hex << wId << std::dec;
    if (!DumpVersions<SDKLongC>(tag, out) && !DumpVersions<SDKRatC>(tag, out)) DumpVersions<SDKAsciiC>(tag, out);
    // What a host reads: the checked value at the common window and the choice's defaults.
    try {
      switch (tag.GetType()) {
        case ZON_TAGTYPE_ASCII: out << " reads \"" << tag.GetAscii() << '"'; break;
        case ZON_TAGTYPE_RATIONAL: {
          const SDKRatC value = tag.GetRational(0);
          out << " reads " << value.GetNumerator() << '/' << value.GetDenominator();
          break;
        }
        default: out << " reads " << tag.GetLong(0); break;
      }
      const int32_t n = tag.GetDefaultCount();
      out << " defaults " << n;
      if (tag.GetType() != ZON_TAGTYPE_ASCII)
        for (int32_t k = 0; k < n && k < 8; ++k) out << ' ' << tag.GetLongDefault(k);
    } catch (int32_t code) {
      out << " fails " << code;
    }
    lines.push_back(out.str());
  }
  return lines;
}

// The dump once the reads have stored what they work out.
std::vector<std::string> SettledSettings(SDKDriverC& driver) {
  DumpSettings(driver);
  return DumpSettings(driver);
}

// The settings whose lines differ, each with both lines.
void ExpectSameSettings(const std::vector<std::string>& now, const std::vector<std::string>& expected,
                        const char* pszWhen) {
  ASSERT_EQ(now.size(), expected.size()) << pszWhen;
  for (size_t i = 0; i < now.size(); ++i)
    EXPECT_EQ(now[i], expected[i]) << pszWhen;
}

class SettingsRestoreStartTest : public lifetest::DriverLife {};

TEST_F(SettingsRestoreStartTest, RestoreOfEverySettingPutsEveryWindowBack) {
  HostInstance instance(m_host);
  ASSERT_EQ(instance.Open(), 0);
  ASSERT_EQ(instance.Start(), 0);
  SDKDriverC& driver = instance.Driver();
  const std::vector<std::string> started = SettledSettings(driver);

  // Nothing changed between save and restore.
  ASSERT_EQ(instance.Send(ZON_TAG_SAVE_VALUE, 0), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_RESTORE_VALUE, 0), 0);
  ExpectSameSettings(SettledSettings(driver), started, "restore after no change");

  // Changes on the common window, on one window and of a setting others follow; a second saved
  // level holds the changed values, so its restore leaves them.
  ASSERT_EQ(instance.Send(ZON_TAG_SAVE_VALUE, 0), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_BRIGHTNESS, 100), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_WINDOW, 2), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_CONTRAST, 30), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_WINDOW, 0), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_SET_LONG, TAG_XRESOLUTION, 300), 0);
  const std::vector<std::string> changed = SettledSettings(driver);
  ASSERT_NE(changed, started);
  ASSERT_EQ(instance.Send(ZON_TAG_SAVE_VALUE, 0), 0);
  ASSERT_EQ(instance.Send(ZON_TAG_RESTORE_VALUE, 0), 0);
  ExpectSameSettings(SettledSettings(driver), changed, "restore of the level saved after the changes");
  ASSERT_EQ(instance.Send(ZON_TAG_RESTORE_VALUE, 0), 0);
  ExpectSameSettings(SettledSettings(driver), started, "restore of the level saved before the changes");
  EXPECT_EQ(instance.Close(), 0);
}

}  // namespace

// OptionUnit, the scanner's installed option units as bits, as a host reads it through ZonMain on
// the simulated scanner: asked of the scanner's capability record at each read once the driver
// has started, 0 before (without a command) and when the record cannot be read; a host's set
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "settings_rules_fixture.h"

namespace {

constexpr uint16_t kTagOptionUnit = 0x718;
constexpr uint8_t kOpInquiry = 0x12;

class OptionUnitTest : public lifetest::SettingRulesTest {
 protected:
  // The KM-310 on the simulated scanner, opened; not started.
  void OpenOnly() {
    Install("sti");
    km::devsim::AttachScanner(Usb());
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
    m_instance.emplace(m_host);
    ASSERT_EQ(m_instance->Open(), 0);
  }
  // A model whose scanner has these option units (bit n: unit n + 1); the KM-310 has none.
  void Units(int32_t lBits) {
    Record().m_lOptionUnits = lBits;
    Changed();
  }
  static size_t Inquiries() {
    const auto log = km::devsim::AttachedScanners().front().target->CommandLog();
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const auto& cdb) {
      return !cdb.empty() && cdb[0] == kOpInquiry;
    }));
  }
};

TEST_F(OptionUnitTest, TheBitsAreTheCapabilityRecordsOptionWordsOnceStarted) {
  OpenOnly();
  Units(8);
  km::devsim::AttachedScanners().front().target->ClearCommandLog();
  // The host reaches no setting before the start; the setting's own read answers 0.
  EXPECT_EQ(Tags().OptionUnit.OptionUnitC::GetLong(0), 0) << "not started";
  EXPECT_EQ(Inquiries(), 0u) << "the scanner is not asked";

  ASSERT_EQ(m_instance->Start(), 0);
  struct Case {
    int32_t units, reads;
  };
  // One bit a unit, in the order of the record's four words; none beyond the fourth.
  const Case cases[] = {{0, 0}, {8, 8}, {1, 1}, {5, 5}, {0xF, 0xF}, {0x10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    Units(c.units);
    EXPECT_EQ(Get(kTagOptionUnit), c.reads);
    EXPECT_EQ(Tags().OptionUnit.IsOptionBit0Set(), (c.reads & 1) != 0);
    EXPECT_EQ(Tags().OptionUnit.IsOptionBit1Set(), (c.reads & 2) != 0);
    EXPECT_EQ(Tags().OptionUnit.IsOptionBit3Set(), (c.reads & 8) != 0);
    // A host's set is taken and changes nothing.
    EXPECT_EQ(Set(kTagOptionUnit, c.reads ^ 0x8), 0);
    EXPECT_EQ(Get(kTagOptionUnit), c.reads);
  }
  EXPECT_EQ(ChoiceKind(kTagOptionUnit), ZONCHOICEFLAG_ANY);
  // The default is 0, not the units installed.
  Units(8);
  EXPECT_EQ(Default(kTagOptionUnit), 0);
  EXPECT_FALSE(Tags().OptionUnit.IsPublic()) << "kept out of settings files and presets";
  EXPECT_EQ(static_cast<uint32_t>(Twain(kTagOptionUnit)), 0x18028u);
}

TEST_F(OptionUnitTest, ARecordThatCannotBeReadReportsNoUnit) {
  OpenOnly();
  ASSERT_EQ(m_instance->Start(), 0);
  Units(8);
  ASSERT_EQ(Get(kTagOptionUnit), 8);
  // The scanner gone: its record is read again, and fails.
  Driver().ForgetDeviceIdentity();
  km::devsim::DetachAllScanners();
  Changed();
  EXPECT_EQ(Get(kTagOptionUnit), 0) << "no error reaches the host";
  EXPECT_FALSE(Tags().TagRotationPage.IsAvailable()) << "nor does the unit that turns pages";
}

}  // namespace

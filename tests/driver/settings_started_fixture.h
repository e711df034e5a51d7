// A driver of the model opened and started through ZonMain on a simulated scanner of the test's
// set-up (on Still Image, the driver's connection), with the host's long requests by id: for the
// settings suites that need the scanner.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devsim/Registry.h"
#include "driver/tagcatalog/PelmoTagSetC.h"
#include "kit/base/ZonCodes.h"
#include "object_life_fixture.h"

namespace lifetest {

class StartedDriverTest : public DriverLife {
 protected:
  void TearDown() override {
    m_instance.reset();
    DriverLife::TearDown();
  }
  // beforeStart runs on the opened driver before its start.
  void StartOn(const km::devsim::SimConfig& config, const std::function<void()>& beforeStart = {}) {
    Install("sti");
    km::devsim::AttachScanner(config);
    const std::string name = km::devsim::AttachedScanners().front().internalName;
    Option("Connection", ("STI - " + name.substr(name.rfind('\\') + 1)).c_str());
    m_instance.emplace(m_host);
    ASSERT_EQ(m_instance->Open(), 0);
    if (beforeStart) beforeStart();
    ASSERT_EQ(m_instance->Start(), 0);
  }
  SDKDriverC& Driver() { return m_instance->Driver(); }
  PelmoTagSetC& Tags() { return Driver().Tags(); }

  int32_t Get(uint16_t tag) {
    int32_t value = -12345;
    EXPECT_EQ(m_instance->Send(ZON_TAG_GET_LONG, tag, reinterpret_cast<uintptr_t>(&value)), 0) << std::hex << tag;
    return value;
  }
  int32_t Set(uint16_t tag, int32_t value) {
    return m_instance->Send(ZON_TAG_SET_LONG, tag, static_cast<uint32_t>(value));
  }
  // The host's TWAIN-information request (which marks the host as a TWAIN front end).
  int32_t Twain(uint16_t tag) {
    int32_t value = -1;
    m_instance->Send(zonmsg::kTwainInfo, tag, reinterpret_cast<uintptr_t>(&value));
    return value;
  }
  // The choice's values as the host asks for them.
  std::vector<int32_t> Offered(uint16_t tag) {
    uint16_t n = 0;
    EXPECT_EQ(m_instance->Send(ZON_CHOICE_GET_COUNT, tag, reinterpret_cast<uintptr_t>(&n)), 0) << std::hex << tag;
    std::vector<int32_t> values;
    for (uint16_t i = 0; i < n; ++i) {
      int32_t value = 0;
      m_instance->Send(ZON_CHOICE_GET_LONG, (static_cast<uintptr_t>(i) << 16) | tag, reinterpret_cast<uintptr_t>(&value));
      values.push_back(value);
    }
    return values;
  }

  std::optional<HostInstance> m_instance;
};

}  // namespace lifetest

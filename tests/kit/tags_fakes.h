// Test doubles for the tag tests: a driver that owns a few tags, and small concrete tags.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "kit/tags/SDKTagC.h"

namespace tagtest {

// The driver as tags see it. The owner thread and the scanning flag cross threads in the
// threaded tests, so they are atomics here.
class FakeDriver : public SDKTagDriverC {
 public:
  void AddTag(SDKTagBaseC* tag) override { tags.push_back(tag); }
  SDKTagBaseC* GetTagByName(const char* name) override {
    for (SDKTagBaseC* tag : tags) {
      if (strcasecmp(tag->GetName(), name) == 0) return tag;
    }
    throw ZON_ERR_NOTAG;
  }
  SDKTagBaseC* GetWindowTag() override { return window; }
  bool IsOwnerThread() override { return owner.load() == std::this_thread::get_id(); }
  bool IsScanning() override { return scanning.load(); }
  bool GetIgnoreAvailability() override { return fullAccess; }
  void SetIgnoreAvailability(bool b) override { fullAccess = b; }
  void TagTrace(const char* line) override { trace.emplace_back(line); }

  void BecomeOwner() { owner = std::this_thread::get_id(); }
  bool Traced(const std::string& text) const {
    for (const auto& line : trace) {
      if (line == text) return true;
    }
    return false;
  }

  std::vector<SDKTagBaseC*> tags;
  SDKTagBaseC* window = nullptr;
  std::atomic<std::thread::id> owner{};
  std::atomic<bool> scanning{false};
  bool fullAccess = false;
  std::vector<std::string> trace;
};

// A long tag with raw access to its storage, a range choice and optional selectors.
class LongTag : public SDKTagC<SDKLongC> {
 public:
  LongTag(FakeDriver& driver, std::string name, uint16_t id, int32_t minimum, int32_t maximum, int32_t def,
          std::vector<std::string> selectors = {})
      : m_name(std::move(name)), m_id(id), m_min(minimum), m_max(maximum), m_def(def),
        m_selectorNames(std::move(selectors)) {
    for (const auto& s : m_selectorNames) m_pairs.push_back({nullptr, s.c_str()});
    RegisterWithDriver(driver);
  }

  const char* GetName() override { return m_name.c_str(); }
  int32_t GetTagID() override { return m_id; }
  int32_t GetType() override { return ZON_TAGTYPE_LONG; }
  int32_t GetLong(int32_t index) override { return Item(index); }
  void SetLong(int32_t index, int32_t value) override { Item(index) = value; }
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceRangeC(m_min, m_max, 1, m_def, m_defaultCount, nullptr));
  }
  void SetDefaultOne() override {
    ++defaultCalls;
    if (onDefault) onDefault();
    if (failDefaultAt >= 0 && defaultCalls > failDefaultAt) {
      Item(0) = 999;  // half done when the failure comes
      throw ZON_ERR_HARDWARE;
    }
    SDKChoiceHolderC holder;
    GetChoice(holder);
    const int32_t n = holder->GetDefaultCount();
    SetLength(n);
    for (int32_t i = 0; i < n; ++i) SetLong(i, holder->GetLongDefault(i));
  }
  SDKIndexTagPair* GetIndexTags(int32_t& count) override {
    count = static_cast<int32_t>(m_pairs.size());
    return m_pairs.empty() ? nullptr : m_pairs.data();
  }

  std::function<void()> onDefault;  // called at every SetDefaultOne
  int defaultCalls = 0;
  int failDefaultAt = -1;  // SetDefaultOne fails from this call on (counting from 0)
  int32_t m_defaultCount = 1;

 private:
  std::string m_name;
  uint16_t m_id;
  int32_t m_min, m_max, m_def;
  std::vector<std::string> m_selectorNames;
  std::vector<SDKIndexTagPair> m_pairs;
};

}  // namespace tagtest

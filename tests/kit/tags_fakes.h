// Test doubles for the tag tests: a driver that owns a few tags, and small concrete tags.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "kit/base/ZonCodes.h"
#include "kit/base/SDKHostTagRequests.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKChoiceListC.h"
#include "kit/tags/SDKChoiceRangeC.h"
#include "kit/tags/SDKTagAsciiC.h"
#include "kit/tags/SDKTagC.h"
#include "kit/tags/SDKTagDrvC.h"
#include "kit/tags/SDKTagLongC.h"
#include "kit/tags/SDKTagRatC.h"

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
  const char* LocaliseText(const char* text) override {
    auto it = translations.find(text);
    return it == translations.end() ? text : it->second.c_str();
  }
  bool GetTagCacheFlag() override { return tagCache; }
  void EnableTagCache() override {
    tagCache = true;
    ++cacheSwitches;
  }
  void DisableTagCache() override {
    tagCache = false;
    ++cacheSwitches;
  }
  bool GetTagFileMode() override { return tagFileMode; }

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
  std::map<std::string, std::string> translations;
  bool tagCache = false;
  int cacheSwitches = 0;
  bool tagFileMode = false;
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

// ---- typed tags with a name, an id, selectors and an availability switch ----------------

// Typed is SDKTagLongC, SDKTagRatC or SDKTagAsciiC; the choice comes from the class below.
template <class Typed>
class NamedTag : public Typed {
 public:
  NamedTag(std::string name, uint16_t id, std::vector<std::string> selectors = {})
      : m_name(std::move(name)), m_id(id), m_selectorNames(std::move(selectors)) {
    for (const auto& s : m_selectorNames) m_pairs.push_back({nullptr, s.c_str()});
  }
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetTagID() override { return m_id; }
  bool IsAvailable() override { return available; }
  bool IsReadOnly() override { return readOnly; }
  bool IsSticky() override { return sticky; }
  int32_t GetTwainInfo() override { return twainInfo; }
  SDKIndexTagPair* GetIndexTags(int32_t& count) override {
    count = static_cast<int32_t>(m_pairs.size());
    return m_pairs.empty() ? nullptr : m_pairs.data();
  }
  void SaveValue() override {
    if (failSave) throw ZON_ERR_HARDWARE;
    Typed::SaveValue();
  }

  bool available = true;
  bool readOnly = false;
  bool sticky = true;
  bool failSave = false;
  int32_t twainInfo = 0;

 private:
  std::string m_name;
  uint16_t m_id;
  std::vector<std::string> m_selectorNames;
  std::vector<SDKIndexTagPair> m_pairs;
};

// A long tag over a range of whole numbers.
class RangeLong : public NamedTag<SDKTagLongC> {
 public:
  RangeLong(std::string name, uint16_t id, int32_t minimum, int32_t maximum, int32_t step, int32_t def,
            std::vector<std::string> selectors = {})
      : NamedTag(std::move(name), id, std::move(selectors)), m_min(minimum), m_max(maximum), m_step(step),
        m_def(def) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceRangeC(m_min, m_max, m_step, m_def, defaultCount, GetChoiceManager()));
  }
  int32_t defaultCount = 1;

 private:
  int32_t m_min, m_max, m_step, m_def;
};

// A long tag over a list.
class ListLong : public NamedTag<SDKTagLongC> {
 public:
  ListLong(std::string name, uint16_t id, std::vector<int32_t> items, int32_t def)
      : NamedTag(std::move(name), id), m_def(def) {
    for (int32_t v : items) m_items.emplace_back(v);
  }
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceListLongC(static_cast<int32_t>(m_items.size()), m_items.data(), m_def,
                                      GetChoiceManager()));
  }

 private:
  std::vector<SDKLongC> m_items;
  int32_t m_def;
};

// A rational tag over a range.
class RangeRat : public NamedTag<SDKTagRatC> {
 public:
  RangeRat(std::string name, uint16_t id, SDKRatC minimum, SDKRatC maximum, SDKRatC step, SDKRatC def,
           std::vector<std::string> selectors = {})
      : NamedTag(std::move(name), id, std::move(selectors)), m_min(minimum), m_max(maximum), m_step(step),
        m_def(def) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceRangeC(m_min, m_max, m_step, m_def, 1, GetChoiceManager()));
  }

 private:
  SDKRatC m_min, m_max, m_step, m_def;
};

// A rational tag over a list.
class ListRat : public NamedTag<SDKTagRatC> {
 public:
  ListRat(std::string name, uint16_t id, std::vector<SDKRatC> items, SDKRatC def)
      : NamedTag(std::move(name), id), m_items(std::move(items)), m_def(def) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceListRatC(static_cast<int32_t>(m_items.size()), m_items.data(), m_def,
                                     GetChoiceManager()));
  }

 private:
  std::vector<SDKRatC> m_items;
  SDKRatC m_def;
};

// A text tag over a list of texts.
class ListText : public NamedTag<SDKTagAsciiC> {
 public:
  ListText(std::string name, uint16_t id, std::vector<std::string> items, std::string def,
           std::vector<std::string> selectors = {})
      : NamedTag(std::move(name), id, std::move(selectors)), m_def(std::move(def)) {
    for (const auto& t : items) m_items.emplace_back(t.c_str());
  }
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceListAsciiC(static_cast<int32_t>(m_items.size()), m_items.data(),
                                       SDKAsciiChoiceItemC(m_def.c_str()), GetChoiceManager()));
  }

 private:
  std::vector<SDKAsciiChoiceItemC> m_items;
  std::string m_def;
};

// A text tag that takes any text, with a default.
class AnyText : public NamedTag<SDKTagAsciiC> {
 public:
  AnyText(std::string name, uint16_t id, std::string def, std::vector<std::string> selectors = {})
      : NamedTag(std::move(name), id, std::move(selectors)), m_def(std::move(def)) {}
  void GetChoice(SDKChoiceHolderC& holder) override {
    holder.Set(new SDKChoiceAnyAsciiC(this, SDKAsciiC(m_def.c_str()), 1));
  }

 private:
  std::string m_def;
};

// Argument lists for the driver member classes (whose constructors forward their arguments).
using Names = std::vector<std::string>;
using Longs = std::vector<int32_t>;
using Rats = std::vector<SDKRatC>;

// The driver's member classes of the fixture tags.
template <class Tag>
using Drv = SDKTagDrvC<Tag>;

// A driver as the host requests see it: the fake driver's tags with their own ids (as after the
// start of the driver), the next chain element as a recorder with a scripted answer.
class FakeHostDriver : public FakeDriver, public SDKHostTagDriverC {
 public:
  struct Sent {
    uint16_t code;
    uintptr_t p1;
    uintptr_t p2;
    std::vector<uint16_t> map;  // the colour map's values, when p2 was one
    std::string text;           // the text at p2 for a text setting
    SDKHostRational rational{};  // the rational at p2 for a rational setting
  };

  int32_t GetTagCount() override { return static_cast<int32_t>(tags.size()); }
  SDKTagBaseC* GetTagEntry(int32_t i, uint16_t& id) override {
    id = tags.at(static_cast<size_t>(i))->GetTagID16();
    return tags[static_cast<size_t>(i)];
  }
  SDKTagBaseC* FindTag(uint16_t id) override {
    for (SDKTagBaseC* tag : tags) {
      if (id != 0 && tag->GetTagID16() == id) return tag;
    }
    return nullptr;
  }
  SDKTagBaseC* GetWindowTag() override { return window; }
  void ClearConnectionAnyText() override { ++anyTextClears; }
  void SetCounterValue(int32_t i, int32_t v) override { counters.at(static_cast<size_t>(i)) = v; }
  bool SendToNextElement(uint16_t code, uintptr_t p1, uintptr_t p2, int32_t& answer) override {
    if (!hasNext) return false;
    Sent s{code, p1, p2, {}, {}, {}};
    if (code == zonmsg::kSetColorMap) {
      const auto* values = reinterpret_cast<const uint16_t*>(p2);
      s.map.assign(values, values + (p1 >> 16));
    } else if (code == ZON_TAG_SET_ASCII) {
      s.text = reinterpret_cast<const char*>(p2);
    } else if (code == ZON_TAG_SET_RATIONAL) {
      std::memcpy(&s.rational, reinterpret_cast<const void*>(p2), sizeof s.rational);
    }
    sent.push_back(std::move(s));
    answer = nextAnswer;
    return true;
  }
  void TraceRequest(const char* line) override { requestTrace.emplace_back(line); }
  void TracePageHandOver(const char* line) override { scanTrace.emplace_back(line); }
  void* AllocRuntimeBlock(uint32_t size) override {
    ++blocks;
    return std::calloc(size, 1);
  }
  void FreeRuntimeBlock(void* block) override {
    --blocks;
    std::free(block);
  }

  bool hasNext = true;
  int32_t nextAnswer = 0;
  std::vector<Sent> sent;
  std::vector<std::string> requestTrace;
  std::vector<std::string> scanTrace;
  int anyTextClears = 0;
  int blocks = 0;
  std::vector<int32_t> counters = std::vector<int32_t>(4, 0);
};

}  // namespace tagtest

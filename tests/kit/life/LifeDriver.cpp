/*
 * Stands in for a model's driver in life-cycle tests. CreateDriver makes the instance, and its
 * constructor publishes it, so that a test can reach it through Last(). The overrides record what
 * they were called with and answer, or throw, as the test has set their fields.
 */
#include "LifeDriver.h"

#include <atomic>
#include <new>

#include "kit/tags/SDKChoiceRangeC.h"

namespace lifetest {
namespace {
std::atomic<LifeDriverC*> g_last{nullptr};
}  // namespace

void RangeLongBase::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceRangeC(minValue, maxValue, 1, defValue, 1, GetChoiceManager()));
}

void RangeRatBase::GetChoice(SDKChoiceHolderC& holder) {
  holder.Set(new SDKChoiceRangeC(1, 2400, 1, defValue, 1, GetChoiceManager()));
}

LifeDriverC::LifeDriverC() {
  table = ModelTable({});
  g_last = this;
}

LifeDriverC::~LifeDriverC() {
  EndBatch();
  LifeDriverC* self = this;
  // Clears the pointer only if it still names this driver, so an older one destroyed late does not
  // wipe out a newer one.
  g_last.compare_exchange_strong(self, nullptr);
}

LifeDriverC* LifeDriverC::Last() { return g_last.load(); }

void LifeDriverC::Open(const char* pszConnection) {
  opened.emplace_back(pszConnection ? pszConnection : "");
  if (openError) throw openError;
}

void LifeDriverC::LockDeviceThrow() {
  ++locks;
  if (lockError) throw lockError;
}

bool LifeDriverC::DeviceMatch(const char* expected, const char*, int32_t) {
  matchedExpected = expected ? expected : "";
  return match;
}

const char* LifeDriverC::GetModelNameText(int32_t nModel) {
  // Model numbers start at 150: 151 reads modelNames[1]. Numbers outside the list and empty names
  // give null.
  const int32_t i = nModel - 150;
  if (i < 0 || i >= static_cast<int32_t>(modelNames.size())) return nullptr;
  return modelNames[static_cast<size_t>(i)].empty() ? nullptr : modelNames[static_cast<size_t>(i)].c_str();
}

void LifeDriverC::OpenAndStart() {
  NewDriver();
  // The configuration has to be in its tag before StartDriver runs.
  if (!configText.empty()) config1.SetAscii(configText.c_str());
  StartDriver();
  FixUpTagIDs();
}

std::vector<SDKDefValueEntry> ModelTable(std::vector<SDKDefValueEntry> entries) {
  std::vector<SDKDefValueEntry> table{SDKDefSection(150)};
  table.insert(table.end(), entries.begin(), entries.end());
  table.push_back(SDKDefEnd());
  return table;
}

}  // namespace lifetest

// The factory the model's driver supplies; here it makes the life-cycle test driver.
SDKDriverBaseC* CreateDriver() {
  // The nothrow form turns lack of memory into ZON_ERR_NOMEM instead of std::bad_alloc.
  auto* driver = new (std::nothrow) lifetest::LifeDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  return driver;
}

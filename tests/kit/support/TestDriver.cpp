#include "TestDriver.h"

#include <new>

#include "kit/base/ZonCodes.h"
#include "kit/base/ZonMessages.h"

namespace kittest {
namespace {

std::atomic<TestDriverC*> g_last{nullptr};
std::atomic<bool> g_failNext{false};

std::function<void(TestDriverC&)>& CreateHook() {
  static std::function<void(TestDriverC&)> hook;
  return hook;
}

constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefNumber(12004, 25000), SDKDefEnd()};

}  // namespace

TestDriverC::TestDriverC() { g_last = this; }

TestDriverC::~TestDriverC() {
  TestDriverC* self = this;
  g_last.compare_exchange_strong(self, nullptr);
}

const SDKDefValueEntry* TestDriverC::GetDefaultValueTable() { return kTable; }

void TestDriverC::StartDriver() {
  ++startDriverCalls;
  if (onStart) onStart(*this);
  m_bStarted = true;
  LockDeviceForMessage();
}

void TestDriverC::LockDeviceThrow() {
  ++lockCalls;
  ++lockCount;
  if (lockError) throw lockError;
}

void TestDriverC::UnlockDeviceThrow() {
  ++unlockCalls;
  if (--lockCount < 0) {
    lockCount = 0;
    throw zonerr::kUnlockBelowZero;
  }
}

int32_t TestDriverC::SetDialog(uintptr_t p1, uintptr_t p2) {
  return dialog ? dialog(p1, p2) : SDKDriverBaseC::SetDialog(p1, p2);
}

int32_t TestDriverC::PageLoaded(uintptr_t p1) {
  return pageLoaded ? pageLoaded(p1) : SDKDriverBaseC::PageLoaded(p1);
}

int32_t TestDriverC::TagRequest(uint16_t wCode, uintptr_t p1, uintptr_t p2) {
  return tagRequest ? tagRequest(wCode, p1, p2) : SDKDriverBaseC::TagRequest(wCode, p1, p2);
}

TestDriverC* TestDriverC::Last() { return g_last.load(); }
void TestDriverC::FailNextCreate() { g_failNext = true; }
void TestDriverC::OnCreate(std::function<void(TestDriverC&)> setup) { CreateHook() = std::move(setup); }

TestLongTag::TestLongTag(SDKDriverBaseC& driver, uint16_t id, std::string name, int32_t v)
    : value(v), m_id(id), m_name(std::move(name)) {
  RegisterWithDriver(driver);
}

void TestLongTag::RestoreValue() {
  if (saved.empty()) return;
  value = saved.back();
  saved.pop_back();
}

void TestControl::Refresh() {
  ++refreshes;
  if (GetLinkedDriver()) sawRefreshing = GetLinkedDriver()->m_bRefreshing;
  if (error) throw error;
}

}  // namespace kittest

// The factory the model's driver supplies; here it makes the test driver.
SDKDriverBaseC* CreateDriver() {
  if (kittest::g_failNext.exchange(false)) throw ZON_ERR_NOMEM;
  auto* driver = new (std::nothrow) kittest::TestDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  if (auto& hook = kittest::CreateHook()) hook(*driver);
  return driver;
}

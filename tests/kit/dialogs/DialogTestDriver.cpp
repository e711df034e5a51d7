/*
 * Registers tags with a driver as they are constructed and undoes value changes from a save stack,
 * so a test can see whether a dialog kept or restored a value. A module object publishes exports
 * and resource text under one handle for its lifetime; a driver built on that handle finds its
 * dialogs there.
 */
#include "DialogTestDriver.h"

#include <gtest/gtest.h>

#include <new>

#include "platform/ui/resources.h"

namespace dlgtest {
namespace {
constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefEnd()};
}  // namespace

LongTag::LongTag(SDKDriverBaseC& driver, uint16_t id, std::string name, int32_t v)
    : value(v), m_id(id), m_name(std::move(name)) {
  RegisterWithDriver(driver);
}

const char* LongTag::GetValueText(int32_t, uint32_t) {
  m_text = "value " + std::to_string(value);
  return m_text.c_str();
}

void LongTag::SetValueText(int32_t, const char* pszText, uint32_t) { textsSet.emplace_back(pszText ? pszText : ""); }

void LongTag::RestoreValue() {
  // An empty stack leaves the value as it is, so an unmatched restore is harmless.
  if (saved.empty()) return;
  value = saved.back();
  saved.pop_back();
}

TextTag::TextTag(SDKDriverBaseC& driver, std::string name, std::string value)
    : text(std::move(value)), m_name(std::move(name)) {
  RegisterWithDriver(driver);
}

void TextTag::RestoreValue() {
  if (saved.empty()) return;
  text = saved.back();
  saved.pop_back();
}

const SDKDefValueEntry* DialogDriverC::GetDefaultValueTable() { return kTable; }

TestModule::TestModule(const std::string& fileName, std::vector<km::platform::ExportEntry> exports,
                       const std::string& resources)
    : m_exports(std::move(exports)) {
  // The table points into m_exports, so that vector must not change while the module is
  // registered.
  m_table = {m_exports.data(), m_exports.size(), nullptr, nullptr};
  m_module = km::platform::RegisterModule(fileName, &m_table);
  std::string error;
  if (!km::platform::ui::RegisterModuleResourcesFromText(m_module, resources, &error)) ADD_FAILURE() << error;
}

TestModule::~TestModule() {
  // Resources go first, while their module handle is still registered.
  km::platform::ui::UnregisterModuleResources(m_module);
  km::platform::UnregisterModule(m_module);
}

}  // namespace dlgtest

// The kit asks the model for its driver object.
SDKDriverBaseC* CreateDriver() { return new (std::nothrow) dlgtest::DialogDriverC(); }

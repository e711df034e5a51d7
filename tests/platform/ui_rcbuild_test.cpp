// Resources compiled at build time by km310rc carry the same bytes as the text compiled at run time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/resources.h"

// Registers the same sample resources twice, as a prebuilt table under one module handle and as
// fixture text under another, then compares the dialog, raw data and string that come back from
// the two.
extern const km::platform::ui::ResourceTable kSampleResources;

using namespace km::platform::ui;

namespace {

const HMODULE kBuilt = reinterpret_cast<HMODULE>(0x7720000);
const HMODULE kText = reinterpret_cast<HMODULE>(0x7730000);

std::string RcFixture(const char* name) {
  auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "fixtures" / "ui" / name;
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Copies by the reported size, so embedded zero bytes take part in the comparison; a resource that
// is not found gives an empty string.
std::string Bytes(HMODULE module, LPCSTR name, LPCSTR type) {
  HRSRC r = FindResource(module, name, type);
  if (!r) return {};
  const auto* p = static_cast<const char*>(LockResource(LoadResource(module, r)));
  return std::string(p, SizeofResource(module, r));
}

TEST(ResourcesAtBuildTime, MatchTheTextCompiledAtRunTime) {
  RegisterModuleResources(kBuilt, kSampleResources);
  std::string error;
  ASSERT_TRUE(RegisterModuleResourcesFromText(kText, RcFixture("sample.kmrc"), &error)) << error;

  const std::string dialog = Bytes(kBuilt, "SAMPLEDIALOG", RT_DIALOG);
  // Two failed lookups would both give empty strings and compare equal, so the dialog must first
  // be shown to exist.
  EXPECT_FALSE(dialog.empty());
  EXPECT_EQ(dialog, Bytes(kText, "SAMPLEDIALOG", RT_DIALOG));
  EXPECT_EQ(Bytes(kBuilt, MAKEINTRESOURCE(7), RT_RCDATA), Bytes(kText, MAKEINTRESOURCE(7), RT_RCDATA));

  char built[64] = {}, text[64] = {};
  LoadString(kBuilt, 128, built, sizeof built);
  LoadString(kText, 128, text, sizeof text);
  EXPECT_STREQ(built, "KM-310 Driver");
  EXPECT_STREQ(built, text);

  UnregisterModuleResources(kBuilt);
  UnregisterModuleResources(kText);
}

}  // namespace

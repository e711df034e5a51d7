// A driver with the network tags, for the sharing suites: text tags (one with a list of choices)
// and long tags, reached through the driver's cached tag pointers as the opening caches them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/tags/SDKAsciiChoiceItemC.h"
#include "kit/tags/SDKTagBaseC.h"

namespace nettest {

class TextTag : public SDKTagBaseC {
 public:
  explicit TextTag(std::string name) : m_name(std::move(name)) {}
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetType() override { return 2; }
  const char* GetAscii() override { return text.c_str(); }
  void SetAscii(const char* pszText) override { text = pszText ? pszText : ""; }
  // The choices: {text, value} items; no list when there are none.
  void GetChoice(SDKChoiceHolderC& holder) override;

  std::string text;
  std::vector<std::pair<std::string, int32_t>> choices;
  int choiceBuilds = 0;

 private:
  std::string m_name;
  std::vector<SDKAsciiChoiceItemC> m_items;
};

class LongTag : public SDKTagBaseC {
 public:
  explicit LongTag(std::string name) : m_name(std::move(name)) {}
  const char* GetName() override { return m_name.c_str(); }
  int32_t GetType() override { return 4; }
  int32_t GetLong(int32_t) override { return value; }
  void SetLong(int32_t, int32_t lValue) override { value = lValue; }

  int32_t value = 0;

 private:
  std::string m_name;
};

class NetworkTestDriverC : public SDKDriverBaseC {
 public:
  // With bNetworkTags false the driver has none of the network tags, as the model's tag set.
  explicit NetworkTestDriverC(bool bNetworkTags = true);
  const SDKDefValueEntry* GetDefaultValueTable() override;
  bool IsDialogOpen() override { return false; }

  TextTag localConfig{"NetworkLocalConfig"};
  TextTag shareName{"NetworkAddShareName"};
  LongTag timeout{"NetworkAddTimeout"};
  LongTag serverType{"NetworkAddServerType"};
  TextTag serverName{"NetworkAddServerName"};
  TextTag serverIP{"NetworkAddServerIP"};
  LongTag serverPort{"NetworkAddServerPort"};
  TextTag userName{"NetworkAddUserName"};
  TextTag networkConfig{"NetworkNetworkConfig"};
};

}  // namespace nettest

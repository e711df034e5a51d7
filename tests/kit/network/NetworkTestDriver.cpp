/*
 * Supplies the driver that the kit's factory call creates in the network suites. Its constructor
 * enters the driver's own tag members in the cached pointer table, and its text tags build their
 * choice lists on request.
 */
#include "NetworkTestDriver.h"

#include <new>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKChoiceHolderC.h"
#include "kit/tags/SDKChoiceListC.h"

namespace nettest {
namespace {

constexpr SDKDefValueEntry kTable[] = {SDKDefSection(150), SDKDefNumber(12004, 25000), SDKDefEnd()};

}  // namespace

void TextTag::GetChoice(SDKChoiceHolderC& holder) {
  ++choiceBuilds;
  // The build is counted even when it gives no list. Returning here also keeps m_items[0] below
  // from being read on an empty vector.
  if (choices.empty()) {
    holder.Set(nullptr);
    return;
  }
  // The list refers to its items: the tag keeps them.
  m_items.clear();
  for (const auto& [itemText, value] : choices) m_items.emplace_back(itemText.c_str(), value);
  // Made only after the loop, since a growing vector moves its items. The first choice is passed
  // as the third argument.
  holder.Set(new SDKChoiceListAsciiC(static_cast<int32_t>(m_items.size()), m_items.data(), m_items[0], nullptr));
}

NetworkTestDriverC::NetworkTestDriverC(bool bNetworkTags) {
  if (!bNetworkTags) return;
  m_pStdTags[StdTagNetworkLocalConfig] = &localConfig;
  m_pStdTags[StdTagNetworkAddShareName] = &shareName;
  m_pStdTags[StdTagNetworkAddTimeout] = &timeout;
  m_pStdTags[StdTagNetworkAddServerType] = &serverType;
  m_pStdTags[StdTagNetworkAddServerName] = &serverName;
  m_pStdTags[StdTagNetworkAddServerIP] = &serverIP;
  m_pStdTags[StdTagNetworkAddServerPort] = &serverPort;
  m_pStdTags[StdTagNetworkAddUserName] = &userName;
  m_pStdTags[StdTagNetworkNetworkConfig] = &networkConfig;
}

const SDKDefValueEntry* NetworkTestDriverC::GetDefaultValueTable() { return kTable; }

}  // namespace nettest

// The factory the model's driver supplies; here it makes the network test driver.
SDKDriverBaseC* CreateDriver() {
  // A failed allocation gives null here, which becomes a thrown kit error code instead of
  // std::bad_alloc.
  auto* driver = new (std::nothrow) nettest::NetworkTestDriverC;
  if (!driver) throw ZON_ERR_NOMEM;
  return driver;
}

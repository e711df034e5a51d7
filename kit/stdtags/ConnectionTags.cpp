// The connection tag and its device list, and the Rescan tag.
#include "kit/stdtags/ConnectionTags.h"

#include <cstring>
#include <strings.h>

#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/device/SDKDevC.h"
#include "ScanTagSupport.h"
#include "kit/tags/SDKChoiceAnyC.h"
#include "kit/tags/SDKDefValueC.h"
#include "platform/ui/resources.h"
#include "platform/version.h"

using namespace sdk_stdtags;

namespace {

constexpr int32_t kModelLimit = 1000;  // string ids looked at beyond the first model
constexpr int32_t kTimeoutKey = 12003;
constexpr int32_t kIdentityLengthKey = 12000;
constexpr int32_t kIdentityDataKey = 12001;
constexpr int32_t kIdentityMaskKey = 12002;
constexpr size_t kFilterMax = 127;
constexpr DWORD kModelValueSize = 128;
constexpr DWORD kConnectionValueSize = 80;
constexpr char kNoDevices[] = "No Devices Found";
constexpr char kSeparator[] = " on ";
constexpr uint32_t kOldAspiVersion = 0x00040007;  // 4.7: major in the high half, minor in the low

// Connections that are listed for every model without asking the device.
bool ListedWithoutMatch(const char* pszConnection) {
  // The words are compared as prefixes without regard to case, so whatever follows "Network - " in
  // the connection name does not matter.
  for (const char* word : {"Network - ", "Citrix", "none"}) {
    if (strncasecmp(pszConnection, word, std::strlen(word)) == 0) return true;
  }
  return false;
}

// The module name is the settings section that SetAscii writes and SetDefault reads, so both must
// take it from here.
std::string ModuleName() {
  char name[MAX_PATH] = "";
  SDKGetModuleName(name);
  return name;
}

// Sets the driver's listing flag and model for the enumeration and puts both back after it.
class ListingScope {
 public:
  explicit ListingScope(SDKDriverBaseC* pDriver) : m_pDriver(pDriver) {
    if (!m_pDriver) return;
    m_nModel = m_pDriver->m_nModel;
    m_pDriver->m_bListingDevices = true;
  }
  // Runs on a throw as well, so a failing enumeration cannot leave the driver set to a model that
  // was only being tried. The flag is set to false and not to its earlier value, so scopes on one
  // driver must not be nested.
  ~ListingScope() {
    if (!m_pDriver) return;
    m_pDriver->m_bListingDevices = false;
    m_pDriver->m_nModel = m_nModel;
  }
  ListingScope(const ListingScope&) = delete;
  ListingScope& operator=(const ListingScope&) = delete;

 private:
  SDKDriverBaseC* m_pDriver;
  int32_t m_nModel = 0;
};

}  // namespace

// ---- Config_1 ----

void Config_1BaseC::Initialize() {
  SDKTagAsciiC::Initialize();
  m_bListBuilt = 0;
  // While this is 1, GetChoice accepts free text and does not touch the device; the device list is
  // built only once it has been cleared.
  m_bAnyText = 1;
  m_bAllModels = 0;
}

bool Config_1BaseC::GetModelName(int32_t lStringId, std::string& name) {
  // A false result matters to the caller: EnumerateInto takes the first id without a name as the
  // end of the model list.
  SDKDriverBaseC* driver = KitDriver(*this);
  char text[256] = "";
  const int n = LoadString(driver ? driver->GetModuleHandle() : SDKGetModuleInstance(),
                           static_cast<UINT>(lStringId), text, sizeof text);
  if (n > 0) {
    name = text;
    return true;
  }
  // A module without the string names its models itself, as the configuration check finds them.
  const char* model = driver ? driver->GetModelNameText(lStringId) : nullptr;
  if (!model || !*model) return false;
  name = model;
  return true;
}

bool Config_1BaseC::IsDeviceInitialised() {
  // With a driver the mark lives in the driver, and the tag's own mark serves only without one.
  // SetDeviceInitialised makes the same distinction, and the two must stay in step.
  const SDKDriverBaseC* driver = KitDriver(*this);
  return driver ? driver->m_bDeviceInitialised : m_bDeviceInitialised != 0;
}

void Config_1BaseC::SetDeviceInitialised() {
  if (SDKDriverBaseC* driver = KitDriver(*this)) {
    driver->m_bDeviceInitialised = true;
  } else {
    m_bDeviceInitialised = 1;
  }
}

void Config_1BaseC::GetChoice(SDKChoiceHolderC& holder) {
  if (m_bAnyText) {
    holder.Set(new SDKChoiceAnyAsciiC(this, "", 1));
    return;
  }
  SDKDevC* device = GetDevice();
  // The simulated state is noted before the list is built and put back whether the build succeeds
  // or throws.
  const bool bSimulated = device && device->IsSimulated();
  try {
    if (!m_bListBuilt) BuildList(device);
  } catch (...) {
    if (device) device->SetStateFlag(bSimulated);
    throw;
  }
  if (device) device->SetStateFlag(bSimulated);
  // The first item is the default. It always exists, because BuildList adds the "No Devices Found"
  // entry to an empty list.
  holder.Set(new SDKChoiceListAsciiC(m_nItems, m_Items, m_Items[0], GetChoiceManager()));
}

void Config_1BaseC::BuildList(SDKDevC* pDevice) {
  // The count is reset here and m_bListBuilt is set only at the end, so after a throw the next
  // GetChoice starts again with an empty list.
  m_nItems = 0;
  SDKDriverBaseC* driver = KitDriver(*this);
  if (pDevice && !IsDeviceInitialised()) {
    pDevice->Init(0);
    const SDKDefValueEntry* table = driver ? driver->GetDefaultValueTable() : nullptr;
    // The time-out comes from the first model's default values, whichever model is in use, and is
    // 1000 without a table or an entry.
    pDevice->SetTimeout(table ? SDKDefValueC(table, SDK_FIRST_MODEL_STRING).GetLong(kTimeoutKey, 1000) : 1000);
    // Set only after both calls have returned, so a device that threw is initialised again at the
    // next attempt.
    SetDeviceInitialised();
  }
  std::string filter;
  // The scanner ID tag, if there is one, narrows the list to one model; an empty text means no
  // filter.
  if (SDKTagBaseC* scannerId = KitStdTag(*this, StdTagScannerID)) {
    filter = scannerId->GetAscii();
    if (filter.size() > kFilterMax) filter.resize(kFilterMax);
  }
  if (pDevice) {
    EnumerateInto(*pDevice, filter);
    // Nothing of the named model: list the devices of every model.
    if (m_nItems == 0 && !filter.empty()) EnumerateInto(*pDevice, std::string());
  }
  if (m_nItems == 0) m_Items[m_nItems++] = SDKAsciiChoiceItemC(Localise(*this, kNoDevices), 0);
  m_bListBuilt = 1;
}

void Config_1BaseC::EnumerateInto(SDKDevC& device, const std::string& filter) {
  SDKDriverBaseC* driver = KitDriver(*this);
  const SDKDefValueEntry* table = driver ? driver->GetDefaultValueTable() : nullptr;
  ListingScope scope(driver);
  device.IterateBegin();
  const char* pszName = nullptr;
  const char* pszDescription = nullptr;
  while (device.IterateNext(pszName, pszDescription)) {
    if (!pszName) continue;
    const std::string connection(pszName);  // the device's text changes with the next call
    // Kept for each connection, because the matching below changes the driver's model and the next
    // IterateNext should find the original one.
    const int32_t nModel = driver ? driver->m_nModel : 0;
    for (int32_t id = SDK_FIRST_MODEL_STRING; id < SDK_FIRST_MODEL_STRING + kModelLimit; ++id) {
      std::string model;
      // Ids are tried upwards until one has no name. Only the first id may take the fallback
      // string instead, so a module without model strings still gets one model to match.
      if (!GetModelName(id, model) &&
          !(id == SDK_FIRST_MODEL_STRING && GetModelName(SDK_FALLBACK_MODEL_STRING, model))) {
        break;
      }
      // The filter must equal the whole model name, apart from case; m_bAllModels switches it off.
      if (!m_bAllModels && !filter.empty() && strcasecmp(filter.c_str(), model.c_str()) != 0) continue;
      // Such a connection gives one item for each model that passes the filter.
      if (ListedWithoutMatch(connection.c_str())) {
        AddItem(model, connection.c_str(), id);
        continue;
      }
      // The identity to compare is looked up for the model being tried. Without a table it is a
      // length of 36 with empty data and mask.
      const SDKDefValueC def(table, id);
      const int32_t iLength = table ? def.GetLong(kIdentityLengthKey, 36) : 36;
      const char* pszData = table ? def.GetAscii(kIdentityDataKey, "") : "";
      const char* pszMask = table ? def.GetAscii(kIdentityMaskKey, "") : "";
      // Set before Match so that the driver stands on the model under test during the comparison.
      if (driver) driver->m_nModel = id;
      if (device.Match(pszData, pszMask, iLength)) AddItem(model, connection.c_str(), id);
    }
    if (driver) driver->m_nModel = nModel;
  }
}

void Config_1BaseC::AddItem(const std::string& model, const char* pszConnection, int32_t lStringId) {
  // Items beyond the fixed capacity are traced and dropped, which keeps the write below inside the
  // array.
  if (m_nItems >= SDK_CONNECTION_MAX_ITEMS) {
    SDKPrint(SDK_TRACE_OPAL_MSG, "Config_1: device list full, %s left out\n", pszConnection);
    return;
  }
  std::string text = model + kSeparator + pszConnection;
  // Cutting takes place at the end of the text, so the connection name is shortened before the
  // model name.
  if (text.size() > SDK_CONNECTION_ITEM_TEXT_MAX) text.resize(SDK_CONNECTION_ITEM_TEXT_MAX);
  m_Items[m_nItems++] = SDKAsciiChoiceItemC(text.c_str(), lStringId);
}

void Config_1BaseC::SetAscii(const char* pszText) {
  const std::string text(pszText ? pszText : "");  // the text may be the tag's own
  // Line breaks are refused before anything is stored, because the text goes into a settings file
  // made of lines and a break would start a new one.
  if (text.find_first_of("\r\n") != std::string::npos) throw ZON_ERR_PARAM;
  SDKTagAsciiC::SetAscii(text.c_str());

  SDKContextGuardC guard(KitDriver(*this));
  const std::string section = ModuleName();
  // Choosing the placeholder clears the saved connection. It holds no " on ", so untranslated it
  // leaves the method below with the saved model unchanged.
  if (text == Localise(*this, kNoDevices)) SDKIniWriteString(section.c_str(), "Connection", "");
  // The last " on " that has a connection name after it.
  size_t at = text.rfind(kSeparator);
  // A separator with nothing after it is skipped. "X on Y on " is first found at 6, where 6 + 4
  // reaches the length of 10, then at 1, giving the model "X" and the connection "Y on ". In "A on
  // B on C" the last separator counts, so the model is "A on B".
  while (at != std::string::npos && at + std::strlen(kSeparator) >= text.size()) {
    // Position 0 needs its own case: at - 1 would wrap to the largest size_t, and the search would
    // find the same separator for ever.
    at = at == 0 ? std::string::npos : text.rfind(kSeparator, at - 1);
  }
  if (at == std::string::npos) return;
  SDKIniWriteString(section.c_str(), "Model", text.substr(0, at).c_str());
  SDKIniWriteString(section.c_str(), "Connection", text.substr(at + std::strlen(kSeparator)).c_str());
}

void Config_1BaseC::SetDefault() {
  const std::string section = ModuleName();
  char model[kModelValueSize] = "";
  char connection[kConnectionValueSize] = "";
  SDKIniGetString(section.c_str(), "Model", "", model, sizeof model);
  SDKIniGetString(section.c_str(), "Connection", "", connection, sizeof connection);
  // With nothing saved the text is just " on ". SetAscii finds no connection name after the
  // separator and writes nothing to the settings.
  const std::string text = std::string(model) + kSeparator + connection;

  SDKTagDriverC* driver = GetDriver();
  // The saved text must be accepted even while the tag is unavailable. The earlier setting is put
  // back on both paths, since the caller may already have switched the check off.
  const bool bWasIgnoring = driver && driver->GetIgnoreAvailability();
  if (driver) driver->SetIgnoreAvailability(true);
  try {
    SetAscii(text.c_str());
  } catch (...) {
    if (driver) driver->SetIgnoreAvailability(bWasIgnoring);
    throw;
  }
  if (driver) driver->SetIgnoreAvailability(bWasIgnoring);
}

const char* Config_1BaseC::GetChoiceText(int32_t n, uint32_t) {
  SDKChoiceHolderC holder;
  GetChoice(holder);
  // The text is copied into a member because the holder ends with this method. The returned
  // pointer is good until the next call on this tag.
  m_ChoiceText = holder->GetAscii(n);
  return m_ChoiceText.c_str();
}

// ---- Rescan ----

bool RescanBaseC::IsAvailable() {
  SDKDriverBaseC* driver = KitDriver(*this);
  // The old system version (5.1) with the ASPI layer of version 4.7 cannot rescan its buses.
  OSVERSIONINFO version{};
  // GetVersionEx requires the structure's size to be filled in before the call.
  version.dwOSVersionInfoSize = sizeof(version);
  if (GetVersionEx(&version) && version.dwMajorVersion == 5 && version.dwMinorVersion == 1) {
    auto* config = dynamic_cast<Config_1BaseC*>(KitStdTag(*this, StdTagConfig_1));
    SDKDevC* device = config ? config->GetDevice() : nullptr;
    // Without a device from the connection tag, the driver itself is tried, as it may also be a
    // device.
    if (!device) device = dynamic_cast<SDKDevC*>(driver);
    if (device && device->GetAspiFileVersion() == kOldAspiVersion) return false;
  }
  SDKTagBaseC* notUsingCitrix = driver ? driver->FindTagByName("NotUsingCitrix") : nullptr;
  // A driver without this tag counts as able to rescan.
  return notUsingCitrix ? notUsingCitrix->GetLong(0) != 0 : true;
}

void RescanBaseC::GetChoice(SDKChoiceHolderC& holder) { SetLongRange(holder, 0, 1, 0, GetChoiceManager()); }

void RescanBaseC::SetLong(int32_t, int32_t lValue) {
  // The tag acts as a button: 1 starts a rescan, other values do nothing, and no value is stored.
  if (lValue != 1) return;
  auto* config = dynamic_cast<Config_1BaseC*>(KitStdTag(*this, StdTagConfig_1));
  if (!config) return;
  if (SDKDevC* device = config->GetDevice()) device->RescanBus();
  // The list is discarded after the bus has been rescanned, so that a later build sees the new
  // state. This happens even if there is no device.
  config->DiscardList();
}

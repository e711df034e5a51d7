// Opening, starting and ending a driver instance, and the configuration check that finds the
// scanner between them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKIniFile.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/stdtags/ConnectionTags.h"
#include "kit/tags/SDKTagBaseC.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/text.h"
#include "platform/ui/window.h"
#include "runtime/hostobjects.h"

namespace {

// Carries a driver instance from opening through start to end. NewDriver sets up only the
// connection tags, because CheckConfiguration needs them to find and open a scanner before
// StartDriver touches the other tags. The check leaves the matched number in m_nModel, which then
// selects the definition section for help, and m_bDeviceInitialised tells EndDriver whether there
// is device set-up to undo. Failures travel as thrown int32_t codes, so a failed check ends the
// start before its later steps.
constexpr int32_t kCommonSection = 150;
// The definition table's help values: the help object's flags (bit 0 enables help) and the
// help file's base name.
constexpr int32_t kHelpFlagsKey = 14010;
constexpr int32_t kHelpFileKey = 14011;
// With the default GetModelNameText a model's number is both its string resource id and its
// definition section. The search counts up from here and stops at the first number without a name,
// so a gap hides the models behind it.
constexpr int32_t kFirstModel = 150;
constexpr uint32_t kFallbackModelName = 131;

// A name listed here moves its tag's Initialize from StartDriver to NewDriver, before a scanner is
// known. The match is exact, including case.
constexpr const char* kConnectionTags[] = {
    "ScannerID", "Configurations", "Rescan", "Config_1", "Config_2", "Config_3", "Config_4", "DefaultPageSize",
    "CopyrightInfo", "SelectedDeviceText", "NetworkConnectionInfo", "NetworkYieldProc", "NetworkYieldProcParam",
    "NetworkSocketHandle", "NetworkSocketTimeout", "NetworkNetworkConfig", "NetworkLocalConfig",
    "NetworkSharedConfig", "NetworkLocalSelected", "NetworkSharedSelected", "NetworkNetworkSelected",
    "NetworkAddServerType", "NetworkAddServerName", "NetworkAddServerIP", "NetworkAddServerPort",
    "NetworkAddShareName", "NetworkAddUserName", "NetworkAddTimeout", "NetworkPortNumberText", "NetworkIPText",
    "NetworkDisableNetworking", "NetworkDisableNetworkingDialog", "ProfileUseAdvancedConfig", "SupportsCitrix",
    "NotUsingCitrix", "WiaHandle"};

// Tags the start leaves at their values: the connection ids 0x600 to 0x604, ScannerID, 0x7FFF
// and "Rescan".
bool KeepsValueAtStart(SDKTagBaseC& tag, uint16_t wId) {
  // The start's default pass runs after CheckConfiguration has stored the found model in
  // ScannerID; a default set there would replace it.
  if ((wId >= 0x600 && wId <= 0x604) || wId == TAG_SCANNERID || wId == 0x7FFF) return true;
  const char* name = tag.GetName();
  return name && std::strcmp(name, "Rescan") == 0;
}

// Looks up the pointers of the tags the driver reaches directly that are looked up at this moment.
void LookUpStdTags(SDKDriverBaseC& driver, bool bOpening) {
  for (int32_t i = 0; i < SDK_STD_TAG_COUNT; ++i) {
    const SDKStdTagInfo& info = kSDKStdTagInfo[i];
    // Each entry belongs to one pass: Open entries to NewDriver's, the others to StartDriver's.
    if ((info.eWhen == SDKStdTagWhen::Open) != bOpening) continue;
    SDKTagBaseC* tag = info.pszName ? driver.FindTagByName(info.pszName) : driver.FindTag(info.wId);
    // Only a missing Start entry is an error. Other entries store null, which is why callers test
    // what StdTag gives them.
    if (!tag && info.eWhen == SDKStdTagWhen::Start) {
      SDKPrint(SDK_TRACE_OPAL_MSG, "StartDriver: tag %s (0x%x) missing\n", info.pszName ? info.pszName : "",
               info.wId);
      throw ZON_ERR_NOTAG;
    }
    driver.m_pStdTags[i] = tag;
  }
  driver.m_pTagWindow = driver.m_pStdTags[StdTagWindow];
}

}  // namespace

bool SDKDriverBaseC::IsConnectionTagName(const char* pszName) {
  if (!pszName) return false;
  for (const char* name : kConnectionTags)
    if (std::strcmp(name, pszName) == 0) return true;
  return false;
}

// ---- Defaults of the seams ----

bool SDKDriverBaseC::AcceptDevice(const char*) { return true; }
// A null answer ends the model search in CheckConfiguration, so an override must give null past
// its last model.
const char* SDKDriverBaseC::GetModelNameText(int32_t nModel) {
  return nModel > 0 ? SDKLoadString(static_cast<uint32_t>(nModel)) : nullptr;
}
void SDKDriverBaseC::DeviceInit(int32_t) {}
void SDKDriverBaseC::DeviceUninit() {}
int32_t SDKDriverBaseC::DeviceSetTimeout(int32_t iMilliseconds) { return iMilliseconds; }
// With this default no opened device is accepted; a driver with a device part has to override it
// for CheckConfiguration to succeed.
bool SDKDriverBaseC::DeviceMatch(const char*, const char*, int32_t) { return false; }
bool SDKDriverBaseC::DeviceIsSimulated() { return false; }
void SDKDriverBaseC::DeviceSetSimulated(bool) {}

// ---- Opening ----

void SDKDriverBaseC::SetUpHelp(int32_t nSection) {
  // A missing flags key reads as 0 and leaves help disabled. Flags of 5 reach SetFlags whole, and
  // 5 & 1 = 1 enables help.
  const SDKDefValueC definitions(GetDefaultValueTable(), nSection);
  const int32_t flags = definitions.GetLong(kHelpFlagsKey, 0);
  m_Help.SetFlags(static_cast<uint32_t>(flags));
  m_Help.SetEnabled((flags & 1) != 0);
  m_Help.HelpSetUp(m_szModuleName, definitions.GetAscii(kHelpFileKey, nullptr));
}

void SDKDriverBaseC::NewDriver() {
  SDKPrint(SDK_TRACE_OPAL_MSG, "NewDriver\n");
  {
    SDKContextGuardC guard(this);
    // Help as the model's common definitions give it; the start sets it up again for the model
    // that was found.
    SetUpHelp(kCommonSection);
    // StartDriver calls this hook again near its end, so an override must bear running more than
    // once on an instance.
    DriverSetupHook();
    char module[260] = "";
    SDKGetModuleName(module);
    SDKRtLoadLocalisation((std::string(module) + ".loc").c_str());
    for (int32_t i = 0; i < m_nTags; ++i) {
      SDKTagBaseC* tag = m_pTags[i].pTag;
      if (!IsConnectionTagName(tag->GetName())) continue;
      tag->Initialize();
      // The id is read after Initialize and before the lookup below, which finds entries without a
      // name by their id.
      m_pTags[i].wTagID = static_cast<uint16_t>(tag->GetTagID());
      tag->SetDefault();
    }
    LookUpStdTags(*this, true);
    SDKPrint(SDK_TRACE_OPAL_MSG, "Done w/NewDriver\n");
  }
  m_bStarted = false;
  m_bConfigureShown = false;
  m_pIPManager.reset();
  m_bShowTagInfo = false;  // the controls show their labels again until a dialog asks otherwise
}

// ---- Finding the scanner ----

int32_t SDKDriverBaseC::CheckConfiguration() {
  m_PageFlow.ForgetLastNopage();
  char section[260] = "";
  SDKGetModuleName(section);
  int32_t lastError = 0;
  bool dialogShown = false;
  // Runs at most twice: once with the stored settings and, if they lead to no scanner, once more
  // after the dialog. The second round returns or throws.
  for (;;) {
    std::string model;
    if (SDKTagBaseC* id = FindTag(TAG_SCANNERID)) model = id->GetAscii();
    std::string connection;
    std::string config;
    if (SDKTagBaseC* config1 = StdTag(StdTagConfig_1)) config = config1->GetAscii();
    // Searching from position 1 keeps the model name from being empty. "X100 on USB1" is found at
    // 4, giving model "X100" and, from 4 + 4 = 8, connection "USB1".
    const size_t on = config.size() > 1 ? config.find(" on ", 1) : std::string::npos;
    if (on != std::string::npos) {
      model = config.substr(0, std::min<size_t>(on, 127));
      connection = config.substr(on + 4, 63);
    } else {
      char buffer[128] = "";
      // On the first round a model already in ScannerID wins over the ini file; after the dialog
      // the ini file's model replaces it.
      if (model.empty() || dialogShown) {
        SDKIniGetString(section, "Model", "", buffer, sizeof(buffer));
        model = buffer;
      }
      char conn[64] = "";
      SDKIniGetString(section, "Connection", "", conn, sizeof(conn));
      connection = conn;
    }

    if (!model.empty() && !connection.empty()) {
      // The member itself is the loop counter, so on success it stays at the matched number for
      // StartDriver to use.
      for (m_nModel = kFirstModel;; ++m_nModel) {
        const char* name = GetModelNameText(m_nModel);
        if (!name && m_nModel == kFirstModel) name = SDKLoadString(kFallbackModelName);
        if (!name) break;
        if (lstrcmpi(name, model.c_str()) != 0) continue;
        // Done once, and only when a model name has matched. The timeout set here serves the
        // search; StartDriver sets the one for normal work.
        if (!m_bDeviceInitialised) {
          DeviceInit(0);
          DeviceSetTimeout(SDKDefValueC(GetDefaultValueTable(), kCommonSection).GetLong(12003, 1000));
          m_bDeviceInitialised = true;
        }
        try {
          Open(connection.c_str());
        } catch (int32_t code) {
          // These two codes go straight to the caller without a dialog. Others are kept, to be
          // thrown if the round after the dialog fails too.
          if (code == -4646 || code == ZON_ERR_HANDSHAKE) throw;
          lastError = code;
          break;
        }
        const SDKDefValueC def(GetDefaultValueTable(), m_nModel);
        const char* expected = def.GetAscii(12001, "");
        // A simulated device still has to match the definitions but is not put to AcceptDevice.
        if (DeviceMatch(expected, def.GetAscii(12002, ""), def.GetLong(12000, 36)) &&
            (DeviceIsSimulated() || AcceptDevice(expected))) {
          // Set as the host sets a text, so the start's trace shows it and the connection tag
          // offers the device list from now on.
          return TagSetAscii(TAG_SCANNERID, model.c_str());
        }
        // The device opened but is not the expected one; it is closed before the next round opens
        // a connection again.
        Close();
        break;
      }
    }

    auto* config1 = dynamic_cast<Config_1BaseC*>(StdTag(StdTagConfig_1));
    if (config1) config1->DiscardList();
    // When no Open failed, for example because the device opened but did not match, lastError is 0
    // and ZON_ERR_NODEVICE is thrown.
    if (dialogShown) throw lastError ? lastError : ZON_ERR_NODEVICE;

    SDKPrint(SDK_TRACE_UNKNOWN, "Driver needs to be configured - preparing to display configure dialog.");
    // The owner is sought as the active window, then by window class, then by title. If all three
    // fail, the dialog gets 0 as its owner.
    HWND owner = GetActiveWindow();
    if (!owner) {
      SDKPrint(SDK_TRACE_UNKNOWN, "No parent window found, probably capture, trying to locate Capture dialog");
      owner = FindWindow("AcquireMain", nullptr);
      SDKPrint(SDK_TRACE_UNKNOWN, "FindWindow returned %04x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(owner)));
      if (!owner) {
        SDKPrint(SDK_TRACE_UNKNOWN, "No parent window found, probably exchange, trying to locate Exchange dialog");
        owner = FindWindow(nullptr, "Acrobat Exchange");
        SDKPrint(SDK_TRACE_UNKNOWN, "FindWindow returned %04x",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(owner)));
      }
    }
    if (config1) config1->SetAllModels(true);
    ConfigureDialog(reinterpret_cast<uintptr_t>(owner));
    if (config1) config1->SetAllModels(false);
    dialogShown = true;
    m_bConfigureShown = true;
  }
}

// ---- Starting ----

void SDKDriverBaseC::StartDriver() {
  SDKPrint(SDK_TRACE_OPAL_MSG, "StartDriver\n");
  CheckConfiguration();

  DeviceSetTimeout(SDKDefValueC(GetDefaultValueTable(), kCommonSection).GetLong(12004, 25000));
  InitStandardTags();
  // The byte limit goes over in units of 1024, so 1048576 becomes 1024; 0x7FFFFFFF goes over as 0.
  m_PageFlow.SetQueueLimits(m_lScanAheadPageLimit,
                            m_lQueueByteLimit == 0x7FFFFFFF ? 0u : static_cast<uint32_t>(m_lQueueByteLimit) / 1024u);

  StartImageProcessing();

  // Which tags are the connection's (NewDriver set those up), looked up once for the passes below;
  // a tag added meanwhile is looked up when it is met.
  std::vector<bool> connection;
  // A negative count cast to size_t would become a huge reservation and throw, hence the lower
  // bound of 0.
  connection.reserve(static_cast<size_t>(std::max<int32_t>(m_nTags, 0)));
  auto isConnection = [&](int32_t i) {
    // Fills the answers in table order up to i, so it relies on entries keeping their positions
    // while the passes run.
    while (connection.size() <= static_cast<size_t>(i))
      connection.push_back(IsConnectionTagName(m_pTags[connection.size()].pTag->GetName()));
    return connection[static_cast<size_t>(i)];
  };
  for (int32_t i = 0; i < m_nTags; ++i) {
    SDKTagBaseC* tag = m_pTags[i].pTag;
    SDKPrint(SDK_TRACE_UNKNOWN, "tagid = 0x%x, name = \"%s\"\n", static_cast<unsigned>(tag->GetTagID()),
             tag->GetName());
    if (!isConnection(i)) m_pTags[i].wTagID = static_cast<uint16_t>(tag->GetTagID());
  }
  LookUpStdTags(*this, false);

  // Availability is ignored only while the tags initialise; the switch is put back before an error
  // code is passed on.
  SetIgnoreAvailability(true);
  try {
    for (int32_t i = 0; i < m_nTags; ++i)
      if (!isConnection(i)) m_pTags[i].pTag->Initialize();
  } catch (int32_t) {
    SetIgnoreAvailability(false);
    throw;
  }
  SetIgnoreAvailability(false);

  // Setting defaults can reach the tag that switches simulation, so the state the scanner was
  // found in is kept and restored after the pass.
  const bool simulated = DeviceIsSimulated();
  {
    SDKReadMemoC::Scope memo(this);  // each default's choice reads the settings it rests on once
    // Connection tags take part here, unlike in the passes above, except those KeepsValueAtStart
    // names.
    for (int32_t i = 0; i < m_nTags; ++i)
      if (!KeepsValueAtStart(*m_pTags[i].pTag, m_pTags[i].wTagID)) m_pTags[i].pTag->SetDefault();
  }
  DeviceSetSimulated(simulated);

  {
    SDKChoiceHolderC holder;
    StdTag(StdTagWindow)->GetChoice(holder);
    m_bSeveralWindows = holder->GetCount() > 1;
  }
  // Help as the definitions of the model the configuration check found give it.
  SetUpHelp(m_nModel);
  DriverSetupHook();

  // Set only after every step that can fail above has passed, so a start that threw leaves it
  // false.
  m_bStarted = true;
  LockDeviceForMessage();
}

// ---- Ending ----

void SDKDriverBaseC::EndDriver() {
  SDKPrint(SDK_TRACE_OPAL_MSG, "EndDriver\n");
  if (m_pfnPaint) {
    if (auto paint = km::runtime::ResolveHostFunction<int32_t(uint32_t, uint32_t, uint32_t)>(
            m_pfnPaint, km::runtime::HostObjectKind::PaintCallback))
      paint(SDK_PAINT_DETACH, 0, m_pPaintData);
    // Cleared even when the handle resolves to no function, so a repeated end does not send the
    // detach again.
    m_pfnPaint = 0;
  }
  if (m_bDeviceInitialised) {
    // Cancels and drains a running batch; with none it only finds nothing left to join.
    m_PageFlow.ScanAheadClearInternal();
    DeviceUninit();
  } else {
    // Without device set-up the page flow is cleared only if a scan is under way or its thread
    // still runs.
    EndBatch();
  }
  // Released only after the batch has ended, because FilterPages works on this manager through a
  // reference.
  m_pIPManager.reset();
  SDKPrint(SDK_TRACE_OPAL_MSG, "EndDriver 2\n");
  Close();
  SDKPrint(SDK_TRACE_OPAL_MSG, "EndDriver 3\n");
}

// Stores the host's model name in ScannerID, where CheckConfiguration finds it unless Config_1
// names a model itself. The permission value is only traced, and the answer is 0 even when nothing
// was stored.
int32_t SDKDriverBaseC::DriverPerms(uintptr_t lParam1, uintptr_t lParam2) {
  const char* model = reinterpret_cast<const char*>(lParam1);
  SDKPrint(SDK_TRACE_OPAL_MSG, "DriverPerms(model=%s  dwDrvPerm=0x%x)", model ? model : "(null)",
           static_cast<unsigned>(lParam2 & 0xFFFFFFFFu));
  if (!model || !*model) return 0;
  SDKTagBaseC* id = FindTag(TAG_SCANNERID);
  if (!id) return 0;
  id->SetAscii(model);
  return 0;
}

void SDKDriverBaseC::ResetInchArea() {
  for (SDKStdTag e : {StdTagXPositionInch, StdTagYPositionInch, StdTagImageWidthInch, StdTagImageLengthInch})
    if (SDKTagBaseC* tag = StdTag(e)) tag->SetDefault();
}

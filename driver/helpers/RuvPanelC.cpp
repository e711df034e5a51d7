// The scan-panel wrapper: binding, configuration and the panel operations.
#include "driver/helpers/RuvPanelC.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "classlib/PrivateTemp.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "kit/base/SDKTrace.h"
#include "kit/tags/SDKReadMemoC.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/ui/window.h"

#ifndef SPI_GETSCREENREADER
#define SPI_GETSCREENREADER 0x0046
#endif

namespace km::driver {

namespace {

constexpr const char kRuvPanelLibrary[] = "ruvpanel.dll";
constexpr int32_t kStartButton = 1000;
constexpr int32_t kStopButton = 1001;

// The live panel objects, so that the library's callbacks find the object of a driver.
struct PanelList {
  std::mutex lock;
  RuvPanelC* head = nullptr;
  int32_t count = 0;
};
// The list is built on first use, so a panel object constructed during static initialisation
// already finds it.
PanelList& Panels() {
  static PanelList list;
  return list;
}

// The panel hosts that take commands, for the module (as the panel list): the library's commands
// name their driver by address, and a command that finds no panel object may come after its
// driver. A host is entered once it is whole and leaves before any part of it goes; each entry
// counts the commands calling it, and its withdrawal waits for them. The serial tells an entry
// from a later one at the same address.
struct LivePanelHosts {
  // Calls and withdrawing are read and changed only under the list's lock; together they decide
  // whether a command may start and when the entry may go.
  struct Entry {
    uint64_t serial = 0;
    int32_t calls = 0;  // commands calling it
    bool withdrawing = false;  // its withdrawal waits: no command starts any more
  };
  std::mutex lock;
  std::condition_variable callEnded;
  std::map<const void*, Entry> hosts;
  uint64_t lastSerial = 0;
};
// The hosts this thread's commands are calling, outermost first: a withdrawal from inside any of
// those calls does not wait for them.
thread_local std::vector<const void*> t_callingHosts;
LivePanelHosts& PanelHosts() {
  static LivePanelHosts hosts;
  return hosts;
}

// True while a panel is being created.
std::atomic<bool> g_bCreatingPanel{false};

// Needs a loaded library. An export that is missing gives null, which is why the methods test
// their pointer before each call.
template <class F>
F BindExport(HMODULE hLibrary, const char* pszName) {
  return reinterpret_cast<F>(GetProcAddress(hLibrary, pszName));
}

// The target must hold MAX_PATH (260) characters. Longer text is cut to 259 and a terminator, and
// null is copied as an empty string.
void Copy260(char* pszTo, const char* pszFrom) { lstrcpyn(pszTo, pszFrom ? pszFrom : "", MAX_PATH); }

// A folder of that name counts as well, since only the presence of attributes is tested.
bool FileExists(const char* pszPath) { return GetFileAttributes(pszPath) != INVALID_FILE_ATTRIBUTES; }

// The foreground window is kept across calls that may move it.
class ForegroundKeeper {
 public:
  ForegroundKeeper() : m_hWnd(GetForegroundWindow()) {}
  ~ForegroundKeeper() {
    // Nothing is done when no window was in the foreground at the start or when it is still there,
    // so focus is not set needlessly.
    if (m_hWnd && GetForegroundWindow() != m_hWnd) SetForegroundWindow(m_hWnd);
  }

 private:
  HWND m_hWnd;
};

}  // namespace

// The object is enlisted without a driver, and the lookups refuse a null driver, so no callback
// can reach it until Bind has given it one.
RuvPanelC::RuvPanelC() { Enlist(); }

RuvPanelC::RuvPanelC(RuvPanelHostC* pDriver) {
  Enlist();
  Bind(pDriver);
}

RuvPanelC::RuvPanelC(RuvPanelHostC* pDriver, const char* pszPanelName) {
  Enlist();
  // The name has to be in place before Bind, which builds the help file name from it.
  Copy260(m_szPanelName, pszPanelName);
  Bind(pDriver);
}

// Must not run inside one of this object's own callbacks: that callback holds the busy count, and
// the wait for it would never end.
RuvPanelC::~RuvPanelC() {
  // Out of the list first, so that no callback finds the object any more, and then after the
  // callbacks that still run.
  Delist();
  while (m_lBusyCount.load() != 0) Sleep(1);
  if (m_hBusyEvent) CloseHandle(m_hBusyEvent);
  // This call, like the panel's destruction after it, goes into the library, so the library is
  // freed last. The information is withdrawn by the same driver address that SendScannerInfo
  // handed over.
  if (m_pfnDeleteScannerInfo) m_pfnDeleteScannerInfo(m_pDriver);
  DestroyPanel();
  if (m_hLibrary) FreeLibrary(m_hLibrary);
}

RuvPanelHostC::RuvPanelHostC() = default;

// A copy starts outside the live hosts, because entries go by address. It takes no commands until
// Register is called on it.
RuvPanelHostC::RuvPanelHostC(const RuvPanelHostC&) {}

// When a base destructor runs, the derived part is already gone. A derived class therefore has to
// withdraw in its own destructor; this second call then finds no entry and returns at once.
RuvPanelHostC::~RuvPanelHostC() { Withdraw(); }

// Registering a host that is already entered changes nothing: the existing entry keeps its serial
// and its count of running calls. Serials only grow, so a later host at the same address gets a
// different one.
void RuvPanelHostC::Register() {
  LivePanelHosts& live = PanelHosts();
  std::lock_guard<std::mutex> guard(live.lock);
  live.hosts.try_emplace(static_cast<const void*>(this), LivePanelHosts::Entry{++live.lastSerial, 0});
}

// Blocks until the calls of other threads have ended. This thread's own calls are left out, or a
// host withdrawn from inside its command would wait for itself: with three calls running, two of
// them nested on this thread, the wait ends when the count falls to 2.
void RuvPanelHostC::Withdraw() {
  LivePanelHosts& live = PanelHosts();
  const auto own = static_cast<int32_t>(std::count(t_callingHosts.begin(), t_callingHosts.end(),
                                                   static_cast<const void*>(this)));
  std::unique_lock<std::mutex> guard(live.lock);
  const auto it = live.hosts.find(static_cast<const void*>(this));
  if (it == live.hosts.end()) return;
  // New commands are kept out from now on, so the wait is for those already running alone.
  it->second.withdrawing = true;
  // The lock is given up while waiting, so the running commands can lower the count. The iterator
  // stays valid meanwhile, because a std::map keeps it when other hosts come and go.
  live.callEnded.wait(guard, [&] { return it->second.calls <= own; });
  live.hosts.erase(it);
}

// Answers false, without running the call, for a null address, an unknown host or one that is
// withdrawing. True says only that the call ran, so a caller that needs its outcome has to carry
// it out through the captured variables.
bool RuvPanelHostC::CallIfLive(void* pDriver, const std::function<void(RuvPanelHostC&)>& call) {
  if (!pDriver) return false;
  LivePanelHosts& live = PanelHosts();
  uint64_t serial = 0;
  {
    std::lock_guard<std::mutex> guard(live.lock);
    const auto it = live.hosts.find(pDriver);
    if (it == live.hosts.end() || it->second.withdrawing) return false;
    // The count goes up under the lock that was used to find the host. A withdrawal thus either
    // sees this call and waits for it, or has already closed the entry to it.
    ++it->second.calls;
    serial = it->second.serial;
  }
  t_callingHosts.push_back(pDriver);
  // Runs after a normal end and after an exception alike; a count left standing would make the
  // host's withdrawal wait for ever. The host may already be gone here, so its address serves only
  // as a key and is not followed.
  auto done = [&] {
    t_callingHosts.pop_back();
    std::lock_guard<std::mutex> guard(live.lock);
    // A host withdrawn from inside the call is no longer counted, nor one that took its place.
    const auto it = live.hosts.find(pDriver);
    if (it != live.hosts.end() && it->second.serial == serial) --it->second.calls;
    live.callEnded.notify_all();
  };
  try {
    // The lock is not held during the call, so the host may withdraw itself and other hosts can be
    // called. The cast is right only if the library was given the address of the RuvPanelHostC
    // part, which is what Register enters and m_pDriver holds.
    call(*static_cast<RuvPanelHostC*>(pDriver));
  } catch (...) {
    done();
    throw;
  }
  done();
  return true;
}

// New objects go in at the head, so if two panels share a driver, the lookups find the younger
// one.
void RuvPanelC::Enlist() {
  std::lock_guard<std::mutex> guard(Panels().lock);
  m_pNextPanel = Panels().head;
  Panels().head = this;
  ++Panels().count;
}

void RuvPanelC::Delist() {
  std::lock_guard<std::mutex> guard(Panels().lock);
  // pp points at the link that leads to the object, so the head and a later element are taken out
  // in the same way. An object that is not in the list is left alone.
  for (RuvPanelC** pp = &Panels().head; *pp; pp = &(*pp)->m_pNextPanel) {
    if (*pp == this) {
      *pp = m_pNextPanel;
      --Panels().count;
      return;
    }
  }
}

// The result is not held: the object may be destroyed as soon as the lock is released. Code that
// can run beside the destructor uses AcquirePanel instead.
RuvPanelC* RuvPanelC::FindPanel(void* pDriver) {
  if (!pDriver) return nullptr;
  std::lock_guard<std::mutex> guard(Panels().lock);
  for (RuvPanelC* p = Panels().head; p; p = p->m_pNextPanel)
    if (p->m_pDriver == pDriver) return p;
  return nullptr;
}

// The count is raised under the same lock that Delist takes, so a destructor that has delisted the
// object sees every holder in its wait. Each result other than null needs one ReleasePanel.
RuvPanelC* RuvPanelC::AcquirePanel(void* pDriver) {
  if (!pDriver) return nullptr;
  std::lock_guard<std::mutex> guard(Panels().lock);
  for (RuvPanelC* p = Panels().head; p; p = p->m_pNextPanel) {
    if (p->m_pDriver == pDriver) {
      // Only the step from 0 to 1 resets the event, and only the step back to 0 sets it; nested or
      // parallel callbacks in between leave it alone.
      if (++p->m_lBusyCount == 1 && p->m_hBusyEvent) ResetEvent(p->m_hBusyEvent);
      return p;
    }
  }
  return nullptr;
}

void RuvPanelC::ReleasePanel() {
  std::lock_guard<std::mutex> guard(Panels().lock);
  if (--m_lBusyCount == 0 && m_hBusyEvent) SetEvent(m_hBusyEvent);
}

// Binds once; a second call with a driver or library already set is ignored. The driver and help
// file are set before the load, so help still has a file name when the library is missing. In that
// case every library pointer stays unbound and Configure is not run.
void RuvPanelC::Bind(RuvPanelHostC* pDriver) {
  if (m_hLibrary || m_pDriver) return;
  m_pDriver = pDriver;
  BuildHelpFile(nullptr);
  m_hLibrary = SharedFilesLoadLibrary(kRuvPanelLibrary, nullptr, 0);
  if (!m_hLibrary) return;
  m_pfnCreatePanel = km::driver::BindExport<CreatePanelProc>(m_hLibrary, "CreatePanelA");
  m_pfnCreatePanelEx = km::driver::BindExport<CreatePanelExProc>(m_hLibrary, "CreatePanelExA");
  m_pfnDestroyPanel = km::driver::BindExport<DestroyPanelProc>(m_hLibrary, "DestroyPanel");
  m_pfnShowPanel = km::driver::BindExport<ShowPanelProc>(m_hLibrary, "ShowPanel");
  m_pfnPrescan = km::driver::BindExport<PrescanProc>(m_hLibrary, "PrescanA");
  m_pfnCancelPrescan = km::driver::BindExport<CancelPrescanProc>(m_hLibrary, "CancelPrescan");
  m_pfnSetPanelState = km::driver::BindExport<SetPanelStateProc>(m_hLibrary, "SetPanelState");
  m_pfnGetPanelState = km::driver::BindExport<GetPanelStateProc>(m_hLibrary, "GetPanelState");
  m_pfnMemoryAlloc = km::driver::BindExport<MemoryAllocProc>(m_hLibrary, "RuvMemoryAlloc");
  m_pfnMemoryFree = km::driver::BindExport<MemoryFreeProc>(m_hLibrary, "RuvMemoryFree");
  m_pfnSetScannerInfo = km::driver::BindExport<SetScannerInfoProc>(m_hLibrary, "SetScannerInfoW");
  m_pfnDeleteScannerInfo = km::driver::BindExport<DeleteScannerInfoProc>(m_hLibrary, "DeleteScannerInfo");
  m_pfnNotifyPanel = km::driver::BindExport<NotifyPanelProc>(m_hLibrary, "NotifyPanel");
  m_pfnGetVersion = km::driver::BindExport<GetVersionProc>(m_hLibrary, "GetVersionA");
  m_pfnGetWindowType = km::driver::BindExport<GetWindowTypeProc>(m_hLibrary, "GetWindowType");
  m_pfnGetWindowHandle = km::driver::BindExport<GetWindowHandleProc>(m_hLibrary, "GetWindowHandle");
  m_pfnSetScrollMode = km::driver::BindExport<SetScrollModeProc>(m_hLibrary, "SetScrollMode");
  Configure();
}

void RuvPanelC::Configure() {
  CallDll(nullptr, 15, m_pDriver ? m_pDriver->Language() : 0, nullptr);
  CallDll("NORMALDIALOG", 13, 0, nullptr);
  CallDll("NORMALICON", 13, 0x100 + 0, nullptr);
  CallDll("PRESCANDIALOG", 13, 1, nullptr);
  CallDll("PRESCANICON", 13, 0x100 + 1, nullptr);
  BOOL bScreenReader = FALSE;
  // A failed query counts as no screen reader. The library is then told 1, and 0 only when a
  // reader is reported.
  if (!SystemParametersInfo(SPI_GETSCREENREADER, 0, &bScreenReader, 0)) bScreenReader = FALSE;
  CallDll(nullptr, 12, 0, reinterpret_cast<void*>(static_cast<intptr_t>(bScreenReader ? 0 : 1)));

  struct ButtonColours {
    int32_t id;
    const char* name;
    uint32_t colours[4];
  };
  static constexpr ButtonColours kButtons[] = {
      {kStartButton, "STARTBUTTON", {0x7F00, 0xFF, 0xFF00, 0xFFFF00}},
      {kStopButton, "STOPBUTTON", {0xFFFFFF, 0xFFFFFF, 0xFF, 0xC0C0C0}},
  };
  for (const ButtonColours& b : kButtons) {
    CallDll(b.name, 12, b.id, nullptr);
    // The control id sits in the low 16 bits and the colour's number, from 1, above them. The stop
    // button is 1001 (0x3E9), so its fourth colour goes out as 0x403E9 with the value 0xC0C0C0.
    for (int32_t kind = 1; kind <= 4; ++kind)
      CallDll(nullptr, 12, b.id | (kind << 16), reinterpret_cast<void*>(static_cast<uintptr_t>(b.colours[kind - 1])));
  }
  CallDll(nullptr, 14, 0, nullptr);
}

// Looks for an installed help file in the user's language first and settles for a bare name if
// none exists. A null name means the panel name; its extension is cut at the last dot, so
// "panel.ds" leads to "panel.HLP".
void RuvPanelC::BuildHelpFile(const char* pszName) {
  std::string name = pszName ? pszName : m_szPanelName;
  name = name.substr(0, name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.'));
  HKEY hKey = nullptr;
  char szFolder[MAX_PATH + 1] = "";
  bool bHaveFolder = false;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &hKey) ==
      ERROR_SUCCESS) {
    // The buffer is zeroed and one character longer than the size given to the query, so the
    // folder is terminated even if the stored value is not.
    DWORD dwType = 0, cb = MAX_PATH;
    bHaveFolder = RegQueryValueEx(hKey, "ProgramFilesDir", nullptr, &dwType, reinterpret_cast<BYTE*>(szFolder),
                                  &cb) == ERROR_SUCCESS &&
                  dwType == REG_SZ;
    RegCloseKey(hKey);
  }
  if (bHaveFolder) {
    int32_t lLanguage = m_pDriver ? m_pDriver->Language() : 0;
    // From the exact language to the general: the full id, its primary language in the low 10
    // bits, then 9 for English. Language 0x0407 tries the folders 0407, 0007 and 0009.
    for (int32_t lId : {lLanguage, lLanguage & 0x3FF, 9}) {
      char szPath[3 * MAX_PATH];
      std::snprintf(szPath, sizeof(szPath), "%s\\%s\\Help\\%04x\\%s.HLP", szFolder, "Tarvex Imaging",
                    static_cast<unsigned>(lId), name.c_str());
      if (FileExists(szPath)) {
        SetHelpFile(szPath);
        return;
      }
    }
  }
  SetHelpFile((name + ".HLP").c_str());
}

void RuvPanelC::SetHelpFile(const char* pszName) { Copy260(m_szHelpFile, pszName); }

// The values are only stored. SendScannerInfo passes them on once, so they have to be set before
// it runs.
void RuvPanelC::SetPanelColors(uint8_t bRed, uint8_t bGreen, uint8_t bBlue, int32_t lValue) {
  m_bColors[0] = bRed;
  m_bColors[1] = bGreen;
  m_bColors[2] = bBlue;
  m_lColorValue = lValue;
}

// Values other than 1 and 2 are ignored and the earlier mode stays.
void RuvPanelC::SetPrescanMode(int32_t lMode) {
  if (lMode == 1 || lMode == 2) m_lPrescanModes[0] = lMode;
}

int32_t RuvPanelC::CallPreviewCallback(int32_t lPhase) {
  return m_pfnPreview ? m_pfnPreview(m_pDriver, lPhase) : 0;
}

HWND RuvPanelC::PanelWindow() { return GetWindowHandle(1); }

HWND RuvPanelC::GetWindowHandle(int32_t lWhich) {
  return m_pfnGetWindowHandle ? m_pfnGetWindowHandle(lWhich) : nullptr;
}

int32_t RuvPanelC::GetWindowType() { return m_pfnGetWindowType ? m_pfnGetWindowType() : 0; }

// Answers 0 when the driver is not ready, the library has no creating export, or an existing panel
// cannot be destroyed. An object has at most one panel, so the old one goes first.
intptr_t RuvPanelC::CreatePanel(const char* pszDialog, int32_t lState) {
  if (!m_pDriver || !m_pDriver->IsDeviceReady()) return 0;
  if (!m_pfnCreatePanelEx && !m_pfnCreatePanel) return 0;
  if (m_hPanel && !DestroyPanel()) return 0;
  const char* pszName = pszDialog ? pszDialog : m_szPanelName;
  // The library may send settings while it builds the panel. The flag makes Dispatch answer
  // command 6 with 0 then, without taking those values into the driver.
  g_bCreatingPanel = true;
  m_hPanel = m_pfnCreatePanelEx ? m_pfnCreatePanelEx(pszName, m_dwCreationFlags) : m_pfnCreatePanel(pszName);
  g_bCreatingPanel = false;
  SDKReadMemoC::StateChanged();  // the window and its creation flags, which settings read
  if (m_hPanel) {
    if (lState != 0) SetPanelState(lState, false);
    SendSettings(0, 31);
  }
  return m_hPanel;
}

// False means either that there was no panel or that it could not be destroyed. The handle is kept
// in the second case, so CreatePanel does not put a new panel over one that still exists.
bool RuvPanelC::DestroyPanel() {
  if (!m_hPanel || !m_pfnDestroyPanel) return false;
  if (!m_pfnDestroyPanel(m_hPanel)) return false;
  m_hPanel = 0;
  SDKReadMemoC::StateChanged();  // the window, which settings read
  return true;
}

int32_t RuvPanelC::ShowPanel(int32_t nShow) {
  return m_pfnShowPanel ? m_pfnShowPanel(PanelWindow(), nShow) : 0;
}

// Runs until the library's prescan returns. Visibility is noted before the panel is hidden, so a
// panel that was already hidden is not brought up afterwards.
int32_t RuvPanelC::Prescan(km::ruvpanel::PanelPrescanCallback pfnCallback, bool bHide) {
  HWND hWnd = PanelWindow();
  if (!m_pfnPrescan || !hWnd) return kErrParam;
  bool bVisible = IsWindowVisible(hWnd) != FALSE;
  if (bHide) ShowPanel(0);
  m_lPrescanRunning = 1;
  int32_t lAnswer = m_pfnPrescan(hWnd, pfnCallback);
  m_lPrescanRunning = 0;
  SetPanelState(2, false);
  if (bVisible && bHide) ShowPanel(1);
  return lAnswer;
}

int32_t RuvPanelC::SetPanelState(int32_t lState, bool bNotify) {
  if (!m_pfnSetPanelState) return 0;
  int32_t lAnswer;
  {
    ForegroundKeeper keep;
    // The keeper's block ends before any settings are sent, so the foreground window is already
    // restored by then.
    lAnswer = m_pfnSetPanelState(lState, PanelWindow());
  }
  if (bNotify && lAnswer != 0) SendSettings(0, 23);
  return lAnswer;
}

uint32_t RuvPanelC::GetPanelKind(int32_t lWhich) {
  return m_pfnGetPanelState ? m_pfnGetPanelState(lWhich, PanelWindow()) : 0;
}

void* RuvPanelC::MemoryAlloc(uint32_t dwSize) { return m_pfnMemoryAlloc ? m_pfnMemoryAlloc(dwSize) : nullptr; }

void RuvPanelC::MemoryFree(void* pBlock) {
  if (m_pfnMemoryFree && pBlock) m_pfnMemoryFree(pBlock);
}

// Codes for the library's NotifyPanel export all pass through here; kErrParam stands for a missing
// export as well as for whatever the library means by it.
int32_t RuvPanelC::CallDll(const char* pszText, int32_t lCode, intptr_t lValue, void* pData) {
  return m_pfnNotifyPanel ? m_pfnNotifyPanel(pszText, lCode, lValue, pData) : kErrParam;
}

// Fetches the panel's settings one record at a time and hands each to ReceiveSettings. Without a
// panel window, or with creation flag 2 or 4, there is nothing to read and the answer is 0.
int32_t RuvPanelC::ReadAllSettings() {
  if (!PanelWindow() || (m_dwCreationFlags & (2 | 4))) return 0;
  m_bReading = true;
  int32_t lResult = 0;
  // The first request carries index 0 and each later one 1, including the one after a skipped
  // record, so the library keeps the position itself.
  for (intptr_t lIndex = 0;; lIndex = 1) {
    PanelControlRecord record{};
    int32_t lAnswer = CallDll(nullptr, 11, lIndex, &record);
    // An unknown setting is passed over and the end of the list is a normal end with result 0.
    // Both are tested before the general check, which stops the reading and returns the error.
    if (lAnswer == kErrUnknown) continue;
    if (lAnswer == kErrNoMoreSettings) break;
    if (lAnswer < 0) {
      lResult = lAnswer;
      break;
    }
    ReceiveSettings(&record);
  }
  m_bReading = false;
  return lResult;
}

// Sends the information once per object; later calls answer 0. The flag is set before the library
// is called, so a failing answer does not lead to another try.
int32_t RuvPanelC::SendScannerInfo() {
  if (m_bScannerInfoSent || !m_pfnSetScannerInfo) return 0;
  PanelScannerInfo info{};
  info.cbSize = sizeof(info);
  info.pDriver = m_pDriver;
  info.pfnText = &RuvPanelC::TextCallback;
  info.pfnCommand = &RuvPanelC::CommandCallback;
  if (m_pDriver) {
    std::u16string name = km::platform::ToUtf16(m_szPanelName);
    // At most 259 units are copied into the zeroed record, which leaves the terminator behind the
    // name.
    std::memcpy(info.szName, name.data(), std::min<size_t>(name.size(), 259) * sizeof(char16_t));
    info.dwStringId = m_pDriver->ModelStringId();
    std::memcpy(info.bColors, m_bColors, 3);
    info.bSimulated = m_pDriver->IsSimulated() ? 1 : 0;
    info.lValue = m_lColorValue;
  } else {
    std::memset(info.bColors, 0xFF, 3);
  }
  m_bScannerInfoSent = true;
  return m_pfnSetScannerInfo(&info);
}

// Polls until a start or stop key appears, with no time limit. With creation flag 4 there has to
// be a poll function, otherwise a panel window; if that or the driver is missing, the answer is
// 0xFFFFFFFF. If start and stop come together, the start steps still run and both remain in the
// key word.
uint32_t RuvPanelC::WaitForPanelKey(PollProc pfnPoll, int32_t lEndState, DWORD dwInterval) {
  if ((m_dwCreationFlags & 4) ? !pfnPoll : !PanelWindow()) return static_cast<uint32_t>(-1);
  if (!m_pDriver) return static_cast<uint32_t>(-1);
  // Flags left from an earlier scan are cleared first, or they would end this wait in its first
  // round.
  m_pDriver->ScanCancelFlag() = false;
  m_pDriver->ScanStopFlag() = false;
  SetPanelState(4, true);
  // Unless option bit 0x40000 is set, polled keys count only after one poll without start or stop,
  // so a key still held from before does not start a scan. With polls of start, start, nothing,
  // start, only the fourth counts.
  bool bCallbackReleased = (m_pDriver->OptionWord() & 0x40000) != 0;
  uint32_t dwKeys = 0;
  for (;;) {
    dwKeys = GetPanelKind(1);
    if (m_pDriver->ScanCancelFlag() || m_pDriver->ScanStopFlag()) dwKeys |= kKeyStop;
    if (pfnPoll) {
      uint32_t dwPolled = pfnPoll(m_pDriver);
      if (bCallbackReleased) dwKeys |= dwPolled;
      else if (!(dwPolled & (kKeyStart | kKeyStop))) bCallbackReleased = true;
    }
    // A simulated device has no keys of its own, so Shift stands for stop and Control for start.
    if (m_pDriver->IsSimulated()) {
      if (GetAsyncKeyState(VK_SHIFT) & 0x8000) dwKeys |= kKeyStop;
      if (GetAsyncKeyState(VK_CONTROL) & 0x8000) dwKeys |= kKeyStart;
    }
    if (dwKeys & (kKeyStart | kKeyStop)) break;
    Sleep(dwInterval);
  }
  if (dwKeys & kKeyStart) {
    // Creation flag 8 skips the reading, so the settings the driver already holds are kept.
    if (!(m_dwCreationFlags & 8)) {
      ReadAllSettings();
      PutSettingToNextPage();
    }
    SetPanelState(lEndState, true);
  }
  // Only bits 16 to 18 are returned; anything else in the key word stays here.
  return dwKeys & 0x70000;
}

std::string RuvPanelC::GetVersionText() {
  if (!m_pfnGetVersion) return std::string();
  char szText[256] = "";
  m_pfnGetVersion(szText, sizeof(szText));
  return szText;
}

// An empty result means that there is no private folder, and callers must not use it as a file
// name. For a module named "abc" the file is "~abc_ruvpanel.ini".
std::string RuvPanelC::SettingsFile() const {
  std::string folder;
  if (!GetPrivateTempFolder(folder)) return std::string();
  std::string module = m_pDriver ? m_pDriver->ModuleNameText() : std::string();
  return folder + "~" + module + "_ruvpanel.ini";
}

// ---- Notification lock ----

void RuvPanelC::UnlockNotificationMessage() {
  // The event is manual-reset and starts signalled, matching a busy count of 0. If it cannot be
  // created, the lock's wait sleeps in short steps instead.
  if (!m_hBusyEvent) m_hBusyEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  m_lLocked = 0;
}

// Must not be called from inside a callback of this object, as that callback's own count would
// keep the wait from ending.
void RuvPanelC::LockNotificationMessage() {
  // Locked first, so that no new callback starts; then the running ones are waited for.
  m_lLocked = 1;
  // The wait is bracketed in the debugger lines, which here are the kit trace's (its file, or
  // the debugger output): written only while the trace is on, never into a host's own output.
  SDKPrint(SDK_TRACE_UNKNOWN, "LockNotificationMessage start\n");
  while (m_lBusyCount.load() != 0) {
    // The wait is cut into 50 ms rounds and the count is read again after each, so the count
    // decides and the event only shortens the delay.
    if (m_hBusyEvent) WaitForSingleObject(m_hBusyEvent, 50);
    else Sleep(1);
  }
  SDKPrint(SDK_TRACE_UNKNOWN, "LockNotificationMessage finish\n");
}

// ---- Hooks: nothing on this level ----

int32_t RuvPanelC::SendSettings(int32_t, int32_t) { return 0; }
int32_t RuvPanelC::ReceiveSettings(PanelControlRecord*) { return 0; }
void RuvPanelC::PutSettingToNextPage() {}
// Asked before every command that Dispatch handles; false makes it answer kErrCancel and skip both
// the command and OnPanelCommand.
bool RuvPanelC::IsAvailable(intptr_t, int32_t, intptr_t, void*) { return true; }
void RuvPanelC::OnPanelCommand(intptr_t, int32_t, intptr_t, void*) {}
int32_t RuvPanelC::OnSaveSettings() { return 0; }
int32_t RuvPanelC::OnRestoreSettings(intptr_t) { return 0; }
int32_t RuvPanelC::ShowHelp(intptr_t, intptr_t) { return 0; }
int32_t RuvPanelC::AttachControls(void*) { return 0; }

// The flag is shared by all panel objects, so it is also true while another driver's panel is
// being created.
bool RuvPanelC::IsCreatingPanel() { return g_bCreatingPanel.load(); }

}  // namespace km::driver

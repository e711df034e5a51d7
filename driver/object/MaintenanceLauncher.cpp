// The scanner-adjustment launcher and the driver's device hooks around it.
#include "driver/object/MaintenanceLauncher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "classlib/DriverLog.h"
#include "driver/object/DriverList.h"
#include "driver/object/MakerFolders.h"
#include "driver/object/PelmoDriverC.h"
#include "driver/object/SDKDriverC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"
#include "platform/handles.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/process.h"
#include "platform/ui/window.h"

namespace km::driver {
namespace {

// Starts the scanner adjustment program and hands the device back and forth around it.
// SDKMaintenanceFunc asks the driver for path and arguments, checks the path, releases the device,
// starts the process and sets a timer. CheckMaintenanceAppProc runs on each tick and, once the
// program has ended, retakes the device and enables scanning and the dialog again. One
// mutex-guarded watch per module links timer and driver, while the process handles, timer id and
// old focus sit in the driver's private data. StopMaintenanceWatch ends the watch early for a
// given driver.
constexpr UINT kWatchPeriod = 500;
// The dialog items kept disabled while the program runs: OK, Cancel and the adjustment button.
constexpr int kBlockedItems[] = {IDOK, IDCANCEL, 1098};
constexpr char kCaption[] = "Scanner Adjustment";
constexpr uint32_t kPathChars = 260;
constexpr uint32_t kArgumentChars = 64;

// The module's one watch: the driver whose program runs and the timer that looks at it.
struct Watch {
  // Guards both fields below, which are set and cleared together. The driver is not owned and may
  // be gone by the time a tick comes.
  std::mutex lock;
  SDKDriverC* pDriver = nullptr;
  UINT_PTR uTimer = 0;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

void ShowBox(HWND hOwner, const char* pszText) {
  MessageBox(hOwner, SDKLocalise(pszText).c_str(), SDKLocalise(kCaption).c_str(), MB_OK | MB_ICONWARNING);
}

void SetDisableTimer(SDKDriverC& driver, int32_t lValue) {
  try {
    // A kit error is logged and goes no further, so the start and clean-up sequences that call
    // this always run on.
    driver.Tags().DisableTimer.SetLong(0, lValue);
  } catch (int32_t code) {
    LogPrintf("DisableTimer := %d failed: %d", static_cast<int>(lValue), static_cast<int>(code));
  }
}

// Disables or enables the blocked items of the kit's current dialog, when one shows.
void EnableDialogItems(SDKDriverC& driver, bool bEnable) {
  if (!driver.m_hwndDialog) return;
  for (int id : kBlockedItems) {
    // An item the current dialog does not have is skipped.
    if (HWND item = GetDlgItem(driver.m_hwndDialog, id)) EnableWindow(item, bEnable ? TRUE : FALSE);
  }
}

void CloseProgramHandles(DriverPrivateData& data) {
  // Closing the handles does not end the program. The record is zeroed afterwards, so a second
  // call closes nothing and the timer procedure sees that no process is held.
  if (data.m_ProcessInfo.hThread) CloseHandle(data.m_ProcessInfo.hThread);
  if (data.m_ProcessInfo.hProcess) CloseHandle(data.m_ProcessInfo.hProcess);
  data.m_ProcessInfo = PROCESS_INFORMATION{};
}

// Forgets the watch when it is the driver's (any driver for null); answers the timer it had.
UINT_PTR ClearWatch(SDKDriverC* pDriver) {
  Watch& watch = TheWatch();
  std::lock_guard<std::mutex> guard(watch.lock);
  // A watch held by another driver stays as it is, and 0 tells the caller that there is no timer
  // to kill.
  if (pDriver && watch.pDriver != pDriver) return 0;
  const UINT_PTR timer = watch.uTimer;
  watch.pDriver = nullptr;
  watch.uTimer = 0;
  return timer;
}

bool IsLiveDriver(SDKDriverC* pDriver) {
  // Only addresses are compared, so a pointer to a driver that no longer exists can be tested
  // without being followed.
  const auto drivers = DriverListSnapshot();
  return std::find(drivers.begin(), drivers.end(), pDriver) != drivers.end();
}

// The argument text split at blanks; the model's arguments carry no quoting.
std::vector<std::string> SplitArguments(const char* pszArguments) {
  std::vector<std::string> items;
  std::string item;
  // The terminator is handled inside the loop so that the last item is stored before leaving. Runs
  // of blanks yield no empty items: "-a  1" gives "-a" and "1".
  for (const char* p = pszArguments;; ++p) {
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  return items;
}

std::string QuoteArgument(const std::string& arg) {
  // An empty argument has to be quoted as well, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    // Backslashes are held back until the next character shows whether they stand before a quote.
    // One backslash and a quote come out as three backslashes and a quote; before a letter the
    // backslash stays single.
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote itself escaped.
    quoted.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(2 * slashes, '\\');  // before the closing quote
  quoted += '"';
  return quoted;
}

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i == 0) {
      // The program path is quoted without any escaping, so it must not contain a quote itself.
      // IsPathInFolder refuses such paths before the launch.
      line = "\"" + args[0] + "\"";
    } else {
      line += ' ';
      line += QuoteArgument(args[i]);
    }
  }
  return line;
}

bool IsPathInFolder(const std::string& path, const std::string& folder) {
  // The folder must end in a backslash, otherwise C:\Maker would also match C:\Maker2\a.exe. The
  // path must be longer than the folder, so the folder itself does not count.
  if (folder.empty() || folder.back() != '\\' || path.size() <= folder.size()) return false;
  if (path.find('"') != std::string::npos) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    // Letter case is ignored byte by byte. The cast keeps bytes above 127 from reaching tolower as
    // negative values.
    if (std::tolower(static_cast<unsigned char>(path[i])) != std::tolower(static_cast<unsigned char>(folder[i]))) {
      return false;
    }
  }
  // Every part below the folder must be a plain name.
  size_t start = folder.size();
  for (;;) {
    const size_t end = path.find_first_of("\\/", start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

SDKDriverC* MaintenanceWatchDriver() {
  Watch& watch = TheWatch();
  std::lock_guard<std::mutex> guard(watch.lock);
  // The lock is released on return, so the pointer must be checked with IsLiveDriver before it is
  // followed. A test for null needs no such check.
  return watch.pDriver;
}

int32_t SDKMaintenanceFunc(SDKDriverBaseC* pBase, HWND hOwner) {
  auto* driver = dynamic_cast<SDKDriverC*>(pBase);
  // The scanning flag is also set while the adjustment program runs, so a second call for the same
  // driver ends here.
  if (!driver || !driver->pM || driver->m_bScanning.load()) return ZON_ERR_SOFTWARE;
  SDKContextGuardC context(driver);
  DriverPrivateData& data = *driver->pM;

  char szPath[kPathChars] = "";
  char szArguments[kArgumentChars] = "";
  if (!driver->RunMaintenanceTool(szPath, sizeof szPath, szArguments, sizeof szArguments)) {
    ShowBox(hOwner, "No scanner adjustment available.");
    return ZON_ERR_SOFTWARE;
  }
  const std::string program = szPath;
  std::string makerFolder;
  // The path comes from an overridable driver operation, so it is checked against the maker's
  // folder before anything is started.
  if (GetMakerFolder(static_cast<int32_t>(MakerFolder::Maker), makerFolder) != ERROR_SUCCESS ||
      !IsPathInFolder(program, makerFolder)) {
    LogPrintf("SDKMaintenanceFunc: refused \"%s\"", program.c_str());
    ShowBox(hOwner, "Could not execute scanner adjustment.");
    return ZON_ERR_SOFTWARE;
  }
  if (MaintenanceWatchDriver()) return ZON_ERR_SOFTWARE;  // one program per process

  // Taken before the launch moves the focus; the timer procedure gives it back at the end.
  data.m_hFocusBeforeMaintenance = GetFocus();
  // The path has passed the folder check and so contains a backslash. The part before the last one
  // becomes the program's working directory.
  const std::string folder = program.substr(0, program.find_last_of('\\'));
  std::vector<std::string> args{program};
  for (std::string& item : SplitArguments(szArguments)) args.push_back(std::move(item));
  std::string commandLine = JoinCommandLine(args);
  // The device must be closed before the program starts, so that the program can open it. Each
  // failure from here on has to retake it.
  driver->ReleaseDeviceForMaintenance();

  STARTUPINFO startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcess(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                     folder.c_str(), &startup, &info)) {
    LogPrintf("SDKMaintenanceFunc: CreateProcess failed, error %u", static_cast<unsigned>(GetLastError()));
    driver->RetakeDeviceAfterMaintenance();
    ShowBox(hOwner, "Could not execute scanner adjustment.");
    return ZON_ERR_SOFTWARE;
  }
  // Stored before the timer is set, as the timer procedure takes a missing process handle as a
  // reason to drop the watch.
  data.m_ProcessInfo = info;

  // Without a window the ticks arrive through this thread's message loop. None can run before the
  // watch below is filled in, as no messages are dispatched in between.
  const UINT_PTR timer = SetTimer(nullptr, 0, kWatchPeriod, &CheckMaintenanceAppProc);
  if (!timer) {
    // Unwatched, the program keeps the device; the driver takes it back and lets the program go.
    CloseProgramHandles(data);
    driver->RetakeDeviceAfterMaintenance();
    return ZON_ERR_SOFTWARE;
  }
  {
    Watch& watch = TheWatch();
    std::lock_guard<std::mutex> guard(watch.lock);
    watch.pDriver = driver;
    watch.uTimer = timer;
  }
  data.m_uMaintenanceTimer = timer;
  if (GetWriteLogMode() != 0) {
    LogPrintf("SDKMaintenanceFunc: timer id = %d", static_cast<int>(timer));
    LogPrintf("hProcess = %#08x, hThread = %#08x, dwProcessId = %#08x, dwThreadId = %#08x",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(info.hProcess)),
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(info.hThread)), static_cast<unsigned>(info.dwProcessId),
              static_cast<unsigned>(info.dwThreadId));
  }

  SetDisableTimer(*driver, 1);
  driver->m_bScanning.store(true);  // no scan starts while the program has the scanner
  EnableDialogItems(*driver, false);
  driver->UpdateControls(1);
  driver->SetPanelState(8, 1);
  return 0;
}

void CheckMaintenanceAppProc(HWND, UINT, UINT_PTR uTimerId, DWORD) {
  WriteLog("CheckMaintenanceAppProc");
  SDKDriverC* driver = MaintenanceWatchDriver();
  // The driver is gone or has no data, so nothing of it may be touched. The watch is dropped
  // whoever holds it, and the timer is killed by the id passed in.
  if (!driver || !IsLiveDriver(driver) || !driver->pM) {
    ClearWatch(nullptr);
    KillTimer(nullptr, uTimerId);
    return;
  }
  DriverPrivateData& data = *driver->pM;
  if (!data.m_ProcessInfo.hProcess) {
    KillTimer(nullptr, ClearWatch(driver));
    data.m_uMaintenanceTimer = 0;
    SetDisableTimer(*driver, 0);
    return;
  }
  DWORD dwExitCode = 0;
  // While the program runs the tick does nothing. A failed query goes on to the clean-up, just as
  // an ended program does.
  if (GetExitCodeProcess(data.m_ProcessInfo.hProcess, &dwExitCode) && dwExitCode == STILL_ACTIVE) return;

  // The watch goes first: a tick already queued, or one dispatched during the steps below, then
  // finds no driver and leaves.
  KillTimer(nullptr, ClearWatch(driver));
  data.m_uMaintenanceTimer = 0;
  driver->RetakeDeviceAfterMaintenance();
  CloseProgramHandles(data);
  driver->m_bScanning.store(false);
  EnableDialogItems(*driver, true);
  driver->UpdateControls(1);
  driver->SetPanelState(1, 1);
  // Comes after the items are enabled, since a disabled window does not take the focus.
  SetFocus(data.m_hFocusBeforeMaintenance);
  SetDisableTimer(*driver, 0);
}

void StopMaintenanceWatch(SDKDriverC* pDriver) {
  if (!pDriver) return;
  const UINT_PTR timer = ClearWatch(pDriver);
  // Zero means the watch was not this driver's, so its scanning flag and dialog items are left
  // alone.
  if (!timer) return;
  KillTimer(nullptr, timer);
  if (!pDriver->pM) return;
  DriverPrivateData& data = *pDriver->pM;
  data.m_uMaintenanceTimer = 0;
  // The program itself is not ended here; it merely stops being watched.
  CloseProgramHandles(data);
  pDriver->m_bScanning.store(false);
  EnableDialogItems(*pDriver, true);
  SetDisableTimer(*pDriver, 0);
}

}  // namespace km::driver

// ---- The driver's operations around the program ----

bool SDKDriverC::RunMaintenanceTool(char* pszPath, uint32_t dwPathSize, char* pszArguments, uint32_t dwArgumentSize) {
  // The base driver has no program to offer. It empties both buffers, so the caller never reads
  // stale text, and answers false.
  if (pszPath && dwPathSize) *pszPath = '\0';
  if (pszArguments && dwArgumentSize) *pszArguments = '\0';
  return false;
}

void SDKDriverC::ResetStillImageDevice() {
  // Without a device, or in a 32-bit process on 64-bit Windows, the escape call is skipped; the
  // sense length is set in each case.
  if (ScsiIoTypeSTI* device = GetStiDevice(); device && !ScsiIoTypeSTI::IsWow64()) {
    device->Escape(nullptr, 0, 3, nullptr, 0);
  }
  SetSenseLength(14);
}

void SDKDriverC::ReleaseDeviceForMaintenance() {
  if (ScsiIoTypeSTI* device = GetStiDevice()) device->Close();
}

void SDKDriverC::RetakeDeviceAfterMaintenance() {
  // Opened first, because the reset that follows sends its escape call to this device.
  if (ScsiIoTypeSTI* device = GetStiDevice()) device->Open();
  ResetStillImageDevice();
}

bool PelmoDriverC::RunMaintenanceTool(char* pszPath, uint32_t dwPathSize, char* pszArguments, uint32_t dwArgumentSize) {
  // Called only to empty the two buffers; its false answer is not used.
  SDKDriverC::RunMaintenanceTool(pszPath, dwPathSize, pszArguments, dwArgumentSize);
  if (!pszPath || !pszArguments) return false;
  std::string folder;
  if (km::driver::GetMakerFolder(static_cast<int32_t>(km::driver::MakerFolder::Maker), folder) != ERROR_SUCCESS) {
    return false;
  }
  char szModule[km::driver::kPathChars] = "";
  try {
    SDKGetModuleName(szModule);
  } catch (int32_t) {
    return false;
  }
  // The folder already ends in a backslash, so the module name follows directly and the result
  // lies inside the folder that SDKMaintenanceFunc checks.
  const std::string path = folder + szModule + "\\shadecal.exe";
  // The fixed text takes 39 characters and three integers at most 11 each, so 72 and the
  // terminator fit into 128.
  char szArguments[km::driver::kArgumentChars * 2] = "";
  snprintf(szArguments, sizeof szArguments, "-card %d -target %d -lang %d -ignore_multiple",
           static_cast<int>(GetHostAdapter()), static_cast<int>(GetDeviceIndex()),
           static_cast<int>(SDKRtCurrentLanguage(0)));
  SDKCopyText(pszPath, path.c_str(), dwPathSize);
  SDKCopyText(pszArguments, szArguments, dwArgumentSize);
  return true;
}

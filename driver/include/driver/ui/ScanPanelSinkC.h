// The driver's scan-panel object: the panel wrapper (RuvPanelC) with the operations the panel
// library's events reach. It pushes the settings the panel shows (controls 1004 to 1015, each
// found by the tag behind it) and applies the user's changes on the panel to every window.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "driver/helpers/RuvPanelC.h"
#include "platform/types.h"

class SDKDriverC;
class SDKTagBaseC;

namespace km::driver {

class ScanPanelSinkC : public RuvPanelC {
 public:
  static constexpr int32_t kErrDriverBusy = -4539;

  // The panel's controls and the index of each one's label in the label table.
  enum Control : int32_t {
    kBrightnessSlider = 1004,
    kBrightnessValue = 1005,
    kScanningSide = 1006,
    kPageSize = 1007,
    kResolution = 1008,
    kBrightnessManual = 1009,
    kBrightnessAutomatic = 1010,
    kContrastSlider = 1011,
    kContrastValue = 1012,
    kContrastManual = 1013,
    kContrastAutomatic = 1014,
    kPrescan = 1015,
  };
  enum Label : int32_t {
    kLabelBrightness = 0,
    kLabelContrast = 1,
    kLabelManual = 2,
    kLabelAutomatic = 3,
    kLabelPaperSource = 4,
    kLabelPageSize = 5,
    kLabelResolution = 6,
    kLabelPrescan = 7,
  };

  ScanPanelSinkC(SDKDriverC& driver, RuvPanelHostC* pHost, const char* pszPanelName);

  // Pushes one setting (by its tag id) or, for 0, all of them to the panel's controls; nothing
  // while no panel window is there. A setting's controls are made again only when the driver's
  // state changed since they were last made, or a setting was stored that the read memo does not
  // show to have left what they read alone; else the records made then are sent again (in the
  // read memo's checking mode they are made again and compared).
  int32_t SendSettings(int32_t lTagId, int32_t lFlags) override;
  // Applies one control record from the panel; -4501 for a short record or an unknown control.
  // On the panel window's thread while another thread's push is under way: -4539, nothing applied.
  int32_t ReceiveSettings(PanelControlRecord* pRecord) override;
  // The driver's carrying of the panel's settings over to the next page.
  void PutSettingToNextPage() override;
  // After every event: the panel's Start (event 32, button 1000) ends the open settings dialog as
  // OK when the driver follows the dialog and the library agrees (event 25 answers non-zero).
  void OnPanelCommand(intptr_t lWindow, int32_t lEvent, intptr_t wParam, void* pData) override;
  // The panel's help (kind 1) or the prescan's (kind 2) from the panel's help file; the contents
  // for any other kind. 0.
  int32_t ShowHelp(intptr_t lWindow, intptr_t lKind) override;
  // The brightness and contrast icons beside the panel's sliders (items 1016 to 1019 of the
  // panel's window, which pData is). 0.
  int32_t AttachControls(void* pData) override;

 private:
  // The settings the panel shows, each with the controls a push of it fills.
  enum Group : int32_t { kGroupBrightness, kGroupContrast, kGroupSide, kGroupPageSize, kGroupResolution, kGroupPrescan, kGroups };
  // What a group's records rest on besides the settings' values: the driver's count of stores
  // ended, and the state its settings read (the panel, the thread and its value set, the window,
  // the dialogs, the prescan, the kind of push).
  struct PushKey {
    uint32_t dwStores = 0;
    uint32_t dwChanges = 0;  // the driver's count of changes no store reports
    HWND hPanel = nullptr;
    uint32_t dwKind = 0;
    uint32_t dwCarried = 0;  // the flags the records carry besides the value: text 0x3, choices 0x10
    DWORD dwThread = 0;
    DWORD dwDialogs = 0;
    int32_t lReadState = 0;
    int32_t lWindow = 0;
    int32_t lSubWindow = 0;
    int32_t lLanguage = 0;
    int32_t lBrightnessMode = -1;  // the brightness in force, as its availability chose it
    // Scanning, full access, prescan, page loaded, in a dialog, brightness shown, the batch's values
    // read (by its thread, or by one acting as it: the same thread reads either set in turn).
    uint8_t bState = 0;
    bool operator==(const PushKey&) const = default;
    // The same state but for the counts of stores and changes and the thread (the read memo
    // answers for the settings' values).
    bool SameRecords(const PushKey& other) const {
      PushKey a = *this;
      a.dwStores = other.dwStores;
      a.dwChanges = other.dwChanges;
      a.dwThread = other.dwThread;
      return a == other;
    }
  };
  using Controls = std::vector<std::pair<int32_t, PanelControlData>>;
  struct KeptPush {
    bool bKept = false;  // key.dwStores still counts every store the records rest on
    PushKey key;
    Controls controls;
    int32_t lFingerprint = 0;  // of the records and the state they were made in
  };
  // The key of a push now; false while a setting is being stored (nothing is kept then).
  bool MakePushKey(HWND hPanel, uint32_t dwKind, uint32_t dwFlags, PushKey& key);
  void PushGroup(Group group, HWND hPanel, uint32_t dwKind, uint32_t dwFlags);
  Controls MakeGroup(Group group, uint32_t dwFlags);
  static int32_t Fingerprint(const PushKey& key, const Controls& controls);

  int32_t ApplyPanelSetting(const PanelControlRecord& record);
  // Sets a long tag through its user setter in every window, -back .. front, and leaves the
  // Window setting as it was.
  void SetInEveryWindow(SDKTagBaseC& tag, int32_t lValue);
  bool IsReady();

  SDKDriverC& m_Driver;
  // A record is being applied (a nested event applies none). Per driver, under its settings
  // lock, not once for the process: each driver's panel sends its events on its own thread, and
  // a mark another driver raised would drop this driver's change.
  bool m_bReceiving = false;
  KeptPush m_Kept[kGroups];   // each group's records as last made, under the push's lock
};

}  // namespace km::driver

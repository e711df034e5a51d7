// PelmoTagDriverC: what a setting of the model's catalogue asks of the driver object that holds
// it, beyond what every kit tag asks (SDKTagDriverC). The driver object implements it; each
// setting keeps it as pDriver.
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKRatC.h"
#include "kit/tags/SDKTagDriverC.h"
#include "platform/types.h"

class PelmoTagSetC;
class SDKDriverC;
class SDKDriverBaseC;
class SDKTagBaseC;
struct DriverPrivateData;

// The code that tells the scan panel that one setting changed.
inline constexpr int32_t PELMO_PANEL_SETTING_CHANGED = 23;

// The host's dialog request being served (the private record's m_iDialogKind): none, the
// settings dialog (ZON_DRV_SET_DIALOG), the More settings (ZON_DRV_SET_MORE), the extended dialog.
inline constexpr int32_t kDialogRequestNone = 0;
inline constexpr int32_t kDialogRequestSettings = 1;
inline constexpr int32_t kDialogRequestMore = 2;
inline constexpr int32_t kDialogRequestExtended = 3;

// The windows an apply-to-windows helper reaches.
enum PelmoWindowSide : int32_t {
  PELMO_SIDE_ALL = 0,    // the common values and every front and back window
  PELMO_SIDE_FRONT = 1,  // the front windows only
  PELMO_SIDE_BACK = 2,   // the back windows only
};

class PelmoTagDriverC {
 public:
  PelmoTagDriverC(const PelmoTagDriverC&) = delete;
  PelmoTagDriverC& operator=(const PelmoTagDriverC&) = delete;

  // The kit side of the same driver object, where the settings register. Fixed at construction,
  // so a setting can register before the driver object is complete.
  SDKTagDriverC& KitDriver() const { return *m_pKitDriver; }

  // The settings the driver object holds.
  virtual PelmoTagSetC& Tags() = 0;

  // Set a value through the tag's checking set: once when the tag is not kept per window or a
  // window other than the common one is selected; otherwise for the common values and each
  // window of the side in turn, selecting the common window again at the end.
  virtual void TagApplyToWindowsLong(SDKTagBaseC& tag, int32_t index, int32_t lValue, int32_t iSide) = 0;
  virtual void TagApplyToWindowsRational(SDKTagBaseC& tag, int32_t index, const SDKRatC& value, int32_t iSide) = 0;
  virtual void TagApplyToWindowsAscii(SDKTagBaseC& tag, const char* pszText, int32_t iSide) = 0;

  // Tells the scan panel that the setting with this id changed (0: all); the panel's answer, 0
  // while no panel listens.
  virtual int32_t SendSettingsToPanel(uint16_t wTagID, int32_t iCode) = 0;
  // The scan panel's kind as the panel reports it, 0 without a scan panel.
  virtual int32_t GetScanPanelKind() = 0;

  // A value the user sees changed: the UserPreference setting forgets the preset it had selected
  // (PelmoTagSetC::ClearSelection).
  virtual void SettingChanged();

  // ---- presets and driver-control settings ----
  // The kit's driver class of the same object (tag table, dialog flags, section name).
  SDKDriverBaseC& KitBase() const;
  // The model's common driver class of the same object (window selection, the private record's
  // operations); ZON_ERR_SOFTWARE when the object is not one.
  SDKDriverC& ModelDriver() const;
  // The driver's private record; null while there is none.
  virtual DriverPrivateData* SettingsRecord() = 0;
  // The host is a TWAIN front end (the private record's mark), and its negation.
  virtual bool IsTwainMode();
  bool IsNotTwainMode() { return !IsTwainMode(); }
  // The private record's low-resolution flag: set for an X resolution below 400 dpi.
  void SetLowResolution(int32_t lDpi);
  // The most user presets that may be stored ("UserPreferenceMaxCount", 100), kept by the
  // instance from its first read.
  virtual int32_t GetMaxPresetCount();
  // Spreads the brightness and contrast values to every window before a preset is written, and
  // copies the manual brightness and contrast into their user settings after one was read.
  // Nothing while those settings keep no values of their own.
  virtual void ApplyBrightnessContrastToWindows() {}
  virtual void SyncManualBrightnessContrast() {}
  // Puts the not-separate-button state of a loaded preset onto the scanner: the operation
  // panel's record and the scan-mode page, under the scan-state lock. Errors are the caller's.
  virtual void SendNotSeparateButton(int32_t /*lValue*/) {}
  // Changes one item of the scanner's operation panel (4 automatic brightness, 0x400 the
  // brightness level, 0x800 the AE level) to the low byte of the value; throws the scanner's
  // code. Nothing without a scanner.
  virtual void SendPanelItem(uint32_t /*dwItem*/, int32_t /*lValue*/) {}
  // The scan panel library's state word of the kind asked for (GetPanelState; 0 the panel's
  // kind, whose bit 0 the settings test); 0 without a scan panel.
  virtual uint32_t GetScanPanelState(int32_t /*lWhich*/) { return 0; }
  // ---- end presets ----
  // ---- hbright ----
  // Automatic brightness is on: the model offers it and BrightnessAuto is not 0.
  virtual bool IsBrightnessAutoOn();
  // Text enhancement is in force: bitonal settings, FilterTextEnhancedEx on and
  // FilterTextEnhancedMode 1 to 4.
  virtual bool IsTextEnhancedOn();
  // The settings dialog is active: the host's settings-dialog request is being served (here), or
  // the model's dialog 10, 4, 30 or 35 is open (the model's driver).
  virtual bool IsSetDialogActive();
  // A scan or the page-loaded step runs and the caller is the scan thread or the thread of the
  // scan panel's prescan.
  virtual bool IsScanThreadCaller() { return false; }
  // The scan panel's prescan runs.
  virtual bool IsPanelPrescanRunning() { return false; }
  // Puts a value into the switch of the panel's notices and answers the value it had; nothing
  // and 0 where no switch is kept.
  virtual int32_t ExchangePanelNotify(int32_t /*lValue*/) { return 0; }
  // ---- end hbright ----
  // ---- h54 ----
  // The scan panel has its window (of kind 1); false without a scan panel.
  virtual bool HasScanPanelWindow() { return false; }
  // ---- end h54 ----
  // ---- hblank ----
  // The More settings are active: the host's More-settings request is being served (here), or
  // the model's dialog 7 or 34 is open (the model's driver).
  virtual bool IsSetMoreDialogActive();
  // ---- end hblank ----
  // ---- h57 ----
  // The drop-out colour dialog over the owner (the active window when null) with the title (the
  // localised "Color Settings" when null), starting from the colour and range given: 0 with the
  // chosen ones written back, or an error code (nothing is thrown). Here without a dialog:
  // ZON_ERR_SOFTWARE; the model's driver shows the maker's dialog.
  virtual int32_t ShowCustomColorDialog(HWND /*hOwner*/, const char* /*pszTitle*/, int32_t& /*lColor*/,
                                        int32_t& /*lRange*/) {
    return ZON_ERR_SOFTWARE;
  }
  // ---- end h57 ----
  // ---- gamma ----
  // Repaints the tone curve of every open dialog that shows one; nothing where no dialog can.
  virtual void RedrawGammaCurves() {}
  // ---- end gamma ----

 protected:
  explicit PelmoTagDriverC(SDKTagDriverC& kitDriver) : m_pKitDriver(&kitDriver) {}
  ~PelmoTagDriverC() = default;

 private:
  SDKTagDriverC* m_pKitDriver;
  // KitBase's and ModelDriver's answers, kept from their first success: settings ask for them
  // on most reads, and the cast crosses libraries. A successful cast answers the same subobject
  // for the object's whole life.
  mutable std::atomic<SDKDriverBaseC*> m_pKitBase{nullptr};
  mutable std::atomic<SDKDriverC*> m_pModelDriver{nullptr};
};

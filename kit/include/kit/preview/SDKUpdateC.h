// SDKUpdateC ("SDKUpdate"): the update control, a zoomable view of the host's image in a settings
// dialog. It keeps the preview control's fields, layout and record of what the view shows, but has
// no rulers, reads no control text, shows no scan areas and picks no colours: its one child is the
// update image window (SDKUpdateImgC, "SDKUpdateImg"). The page it fits its dialog to is the
// largest area the settings allow (the last choices of ImageWidthInch and ImageLengthInch), always
// as a framed dialog. From the keyboard it steps through and deletes scan areas; the arrow keys
// also pan the image.
#pragma once

#include "kit/preview/SDKPreviewC.h"

class SDKUpdateImgC;

class SDKUpdateC : public SDKPreviewC {
 public:
  SDKUpdateC() = default;
  ~SDKUpdateC() override = default;

  // The text is not read: no rulers and several areas, whatever it says.
  void ParseText(const char* pszText) override;
  // Never found as the driver's preview control (no colour picking here).
  bool IsPreviewControl() override { return false; }

  SDKUpdateImgC* Image() const;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static LRESULT KeyProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // "SDKUpdate" and "SDKUpdateImg".
  static void Register();
  static void Unregister();

 protected:
  void ReadPageSize(SDKRatC& width, SDKRatC& length) override;
  bool FitsAsFramed(HWND) const override { return true; }
  SDKPrevImgC* NewImage() override;
  const char* ImageClassName() const override { return "SDKUpdateImg"; }
  WNDPROC KeyHandler() const override { return &KeyProc; }
};

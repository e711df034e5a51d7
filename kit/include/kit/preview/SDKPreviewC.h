// SDKPreviewC ("SDKPreview"): the control that shows the preview image of the page in a settings
// dialog. Its text "Rulers[,SingleWindow[,ForceFit]]" ("1": rulers, several areas, no forced
// fit). In a dialog opened for preview (dialog flag 0x8) it makes the image window and, when
// asked, two rulers, fits its dialog to the page's proportions and refreshes them when a setting
// they show changed; without the flag it cuts itself off the dialog.
#pragma once

#include <memory>
#include <vector>

#include "kit/controls/SDKCustCtrlC.h"
#include "kit/tags/SDKRatC.h"

class SDKPrevImgC;
class SDKRulerC;

class SDKPreviewC : public SDKCustCtrlC {
 public:
  SDKPreviewC() = default;
  ~SDKPreviewC() override;

  void Update() override;
  void ParseText(const char* pszText) override;
  bool IsPreviewControl() override { return true; }
  void SelectColorBegin();
  void SelectColorEnd(bool bKeep);

  // Page metrics, then (when fitting) the dialog and the children placed.
  void Layout(bool bForced);
  // Reads the resolutions and the page (ReadPageSize) into the page metrics, with the current
  // area at the page's origin while it reads; the settings are put back.
  void ReadPageMetrics();
  void PlaceChildren(const RECT& rc);
  // Whether anything the preview shows changed since CacheAreas.
  bool AreasChanged();
  bool AreasChanged(const std::vector<int32_t>& now);
  void CacheAreas();
  // Records a snapshot already taken (Update compares and records one look at the settings).
  void CacheAreas(std::vector<int32_t> now);

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static LRESULT KeyProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  HWND m_hImageWnd = nullptr;
  HWND m_hHRulerWnd = nullptr;
  HWND m_hVRulerWnd = nullptr;
  SDKPrevImgC* m_pImage = nullptr;
  SDKRulerC* m_pHRuler = nullptr;
  SDKRulerC* m_pVRuler = nullptr;
  RECT m_rcControl{};
  RECT m_rcClientAtCreation{};
  RECT m_rcImage{};
  RECT m_rcVRuler{};
  RECT m_rcHRuler{};
  RECT m_rcParentAtLastFit{};
  RECT m_rcParentAtCreation{};
  int32_t m_bFitParent = 0;
  int32_t m_bRulers = 0;
  int32_t m_bSingleWindow = 0;
  int32_t m_bForceFit = 0;
  int32_t m_lRulerThickness = 24;
  SDKRatC m_XResolution{0, 1};
  SDKRatC m_YResolution{0, 1};
  int32_t m_lPageWidth = 0;
  int32_t m_lPageLength = 0;
  WNDPROC m_pfnPreviousWndProc = nullptr;
  // What the preview showed at the last refresh (see Snapshot).
  std::vector<int32_t> m_Snapshot;
  bool m_bHasSnapshot = false;

 protected:
  // The page the dialog is fitted to, in inches: the page size.
  virtual void ReadPageSize(SDKRatC& width, SDKRatC& length);
  // Whether the dialog is fitted with a margin, as a framed one (otherwise as a tab page).
  virtual bool FitsAsFramed(HWND parent) const;
  // The image window: its object and its class.
  virtual SDKPrevImgC* NewImage();
  virtual const char* ImageClassName() const { return "SDKPrevImg"; }
  // The procedure that takes the control's keys once its children are made.
  virtual WNDPROC KeyHandler() const { return &KeyProc; }
  // The control's window procedure; pfnNew makes the control at WM_CREATE.
  static LRESULT ControlProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, SDKPreviewC* (*pfnNew)());

 private:
  static LRESULT Create(HWND hwnd, WPARAM wParam, LPARAM lParam, SDKPreviewC* (*pfnNew)());
  std::vector<int32_t> Snapshot();
};

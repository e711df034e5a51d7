// CIPSelectionDialog: the dialog in which the user puts together the chain of external
// image-processing steps: the components that may be used for the current image settings, the
// steps of the processing list in their order, and buttons to add, remove, reorder and configure
// steps. The processing list changes only when the user confirms with OK.
//
// The dialog is the module's dialog template "ZONIPDIALOG" (US English) with these controls: 204
// and 207 list boxes of several selectable entries (the offered components; the selected steps,
// unsorted, its keys to the dialog), 208 Add, 209 Remove, 210 an up-down control that moves the
// selected steps, 211 Settings, and OK and Cancel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/ipmanager/SDKIPComponents.h"
#include "platform/types.h"

class SDKDriverBaseC;

// The dialog's flags.
inline constexpr uint32_t SDK_IP_DLG_BITONAL = 0x1;     // the image is bitonal
inline constexpr uint32_t SDK_IP_DLG_PROCESSING = 0x2;  // processing allowed for a grey or colour image
inline constexpr uint32_t SDK_IP_DLG_DETECTION = 0x4;   // detection components are wanted
inline constexpr uint32_t SDK_IP_DLG_NOFIXED = 0x8;     // no deskew, black-border or crop row

// The dialog's controls.
inline constexpr int IDC_IP_AVAILABLE = 204;
inline constexpr int IDC_IP_SELECTED = 207;
inline constexpr int IDC_IP_ADD = 208;
inline constexpr int IDC_IP_REMOVE = 209;
inline constexpr int IDC_IP_MOVE = 210;
inline constexpr int IDC_IP_SETTINGS = 211;

class CIPSelectionDialog {
 public:
  // One offered component: its English name, whether it has settings of its own, its class, the
  // component's own name (read when the row is offered) and its category (1 processing, 3 fixed
  // steps, 4 detection).
  struct Row {
    const char* pszDisplayName;
    bool bOwnSettings;
    CLSID clsid;
    std::string strComponentName;
    int32_t iCategory;
  };

  CIPSelectionDialog(SDKDriverBaseC* pDriver, km::ipcomp::IIPProcessList* pList, HWND hwndOwner,
                     int32_t nBarcodeVersion, uint32_t dwFlags, uint8_t bSettingsFlag);
  CIPSelectionDialog(const CIPSelectionDialog&) = delete;
  CIPSelectionDialog& operator=(const CIPSelectionDialog&) = delete;

  // Runs the dialog modally: 0 after OK, ZON_ERR_CANCEL after Cancel or a failure.
  int32_t Show();

  // Finds the showing in its dialog window's user data (not through one pointer for the process,
  // which would outlive the showing it was set for).
  static INT_PTR DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

 private:
  INT_PTR Handle(UINT uMsg, WPARAM wParam, LPARAM lParam);
  void Open();
  void FillAvailable();
  void FillSelected();
  void UpdateButtons();
  void AddSelected();
  void RemoveSelected();
  void ShowStepSettings();
  void MoveSelected(int iDelta);
  void Accept();
  void ReleaseItems(int iList);
  // The label of a display name: the name and how many entries of it the selected list has had.
  std::string UniqueLabel(const std::string& text);
  // The row of a step by the step's name; throws ZON_ERR_SOFTWARE when none has it.
  const Row& RowOfStep(km::ipcomp::IIPStep* pStep);
  km::ipcomp::IIPStep* StepAt(int iList, int iIndex);
  std::vector<int> SelectedIndexes(int iList);
  HWND Item(int id) const;

  std::map<std::string, int32_t> m_LabelCounts;
  SDKDriverBaseC* m_pDriver;
  SDKComPtr<km::ipcomp::IIPProcessList> m_pList;
  HWND m_hwndOwner;
  HWND m_hwnd = nullptr;
  uint32_t m_dwFlags;
  int32_t m_nBarcodeVersion;
  uint8_t m_bSettingsFlag;
  // This showing's rows. Kept per showing, not in one table for the process: the rows carry the
  // bar-code class of this manager's bar-code version, and one table would keep the class of the
  // first version shown for every later showing, another driver's included.
  std::vector<Row> m_Rows;
};

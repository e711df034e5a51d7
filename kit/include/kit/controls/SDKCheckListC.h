// SDKCheckListC ("SDKCheckList"): a list of entries with a check box each, in an owner-drawn
// report list view ("SysListView32") filling the wrapper. Text: the tag name only.
//
// The control's tag is a text tag whose choice list names the entries; the second value of
// each entry (SDKChoiceBaseC::FindAscii) is the handle of a text registered with the runtime
// (km::runtime::HostObjectKind::Text) naming the entry's own tag, a long tag that the entry's
// check box switches between 0 and 1. Selecting an entry writes its text into the control's tag;
// a click on the check box or Space toggles the entry's tag. Entries whose tag is unavailable are
// grey and cannot be selected or toggled; a tag of a single choice has a fixed box. The entries
// follow the choice list at every refresh: an entry whose tag is missing or cannot be set has no
// item. The check-box images are the runtime's bitmap "IDC_IMG_CHECKLIST" (six of 16 pixels:
// unchecked, checked, the two unavailable, the two fixed).
#pragma once

#include <cstdint>
#include <string>

#include "kit/controls/SDKCommonControlsC.h"
#include "kit/controls/SDKCustCtrlC.h"
#include "platform/ui/controls.h"
#include "platform/ui/listview.h"

class SDKCheckListC : public SDKCustCtrlC {
 public:
  // The record of one item (its lParam): the entry's text, kept for the item's life, and the tag
  // its check box edits.
  struct SDKCheckListItem {
    std::string strEntry;
    SDKTagBaseC* pTag = nullptr;
  };

  SDKCheckListC();
  void Update() override;
  ~SDKCheckListC() override;

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  // The list view's procedure while the control lives.
  static LRESULT ListProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  // The record of item i, or null.
  SDKCheckListItem* RecordOf(int32_t i) const;
  // The item whose entry text is the text, or -1.
  int32_t FindItemByText(const char* pszText) const;

  WNDPROC m_pfnOldListProc = nullptr;
  SDKCommonControlsC m_CommonControls;
  uint8_t m_bBusy = 0;
  int32_t m_iSelectedItem = -1;
  uint8_t m_bListHasFocus = 0;
  uint8_t m_bCommitGuard = 0;
  HIMAGELIST m_hStateImages = nullptr;

 private:
  int32_t ItemCount() const;
  bool IsEntryAvailable(int32_t i) const;
  void SetItemState(int32_t i, UINT state, UINT mask);
  // The tag an entry of the choice names, or null.
  SDKTagBaseC* EntryTag(const SDKChoiceBaseC& choice, const char* pszEntry) const;
  void DeleteItem(int32_t i);
  void SyncItems();
  void CommitPendingEdit(const NMHDR* pHeader);
  void OnSelectionChanged(const NMHDR* pHeader);
  bool OnKey(WPARAM key);
  void ToggleItem(int32_t i);
  void DrawItem(DRAWITEMSTRUCT* pItem);
};

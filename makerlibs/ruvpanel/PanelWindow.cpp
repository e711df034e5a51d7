// The floating scan panel: one window per panel with a start and a stop button, the settings the
// driver sends to it, and the keys the user pressed on it.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RuvPanel.h"
#include "PanelModule.h"
#include "platform/devnotify.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/threads.h"
#include "platform/ui/controls.h"
#include "platform/ui/geometry.h"
#include "platform/ui/lists.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/window.h"

namespace km::ruvpanel {

namespace {

constexpr const char kPanelClass[] = "RuvScanPanel";
constexpr const char kVersion[] = "RuvPanel 2.1.0";

// The panel's text items: the start button's caption (1025), the stop button's (1024), a spare
// one (1023) and the state line (1026).
struct PanelTextItem {
  int32_t id;
  int x, y, width;
};
constexpr PanelTextItem kPanelTextItems[] = {
    {1025, 10, 75, 100}, {1024, 120, 75, 100}, {1023, 10, 98, 210}, {1026, 10, 121, 210}};

// A setting the driver sent (code 6), read back by code 11, with copies of its label, its text
// and its sub-record (which begins with its size). shown: its control shows it, and the user has
// not changed the control since.
struct Setting {
  int32_t controlId;
  uint32_t flags;
  int32_t value;
  int32_t enabled;
  bool hasLabel;
  std::string label;
  std::string text;
  std::vector<uint8_t> subRecord;
  bool shown = false;
};

constexpr uint32_t kSubRecordLimit = 0x10000;

Setting FromRecord(const PanelControlRecord& r) {
  Setting s{r.lControlId, r.dwFlags, r.lValue, r.bEnabled, r.pszLabel != nullptr,
            r.pszLabel ? r.pszLabel : "", r.pszText ? r.pszText : "", {}, false};
  if (r.pSubRecord) {
    uint32_t size = 0;
    std::memcpy(&size, r.pSubRecord, sizeof(size));
    if (size >= sizeof(size) && size <= kSubRecordLimit) {
      auto* bytes = static_cast<const uint8_t*>(r.pSubRecord);
      s.subRecord.assign(bytes, bytes + size);
    }
  }
  return s;
}

// A change the user made on a setting control, as the driver is told of it.
struct UserChange {
  int32_t id;
  int32_t value;
  std::string text;
};

struct Panel {
  HWND window = nullptr;
  std::string name;
  uint32_t flags = 0;
  uint32_t kind = 1;
  int32_t state = 0;
  uint32_t keys = 0;
  std::vector<Setting> settings;
  size_t readPosition = 0;
  std::deque<UserChange> retries;  // changes the driver answered busy, oldest first
};

struct PanelState {
  std::recursive_mutex lock;
  std::map<void*, PanelScannerInfo> infos;  // by driver
  void* currentDriver = nullptr;
  std::map<intptr_t, std::unique_ptr<Panel>> panels;
  intptr_t nextHandle = 1;
  intptr_t currentPanel = 0;
  std::map<int32_t, std::string> controlNames;
  std::map<int32_t, uint32_t> colours;  // by control id | kind << 16
  std::map<int32_t, std::string> resources;
  std::map<int32_t, intptr_t> values;  // last value of each plain code
  int32_t language = 0;
  int32_t accessibility = 0;
  int32_t scrollMode = 0;
  PanelDialogNotice dialogNotice{sizeof(PanelDialogNotice), nullptr, 0, 0};  // the last code 24
};

PanelState& PanelWindowData() {
  static PanelState state;
  return state;
}

Panel* PanelOfWindow(HWND hWnd) {
  for (auto& [handle, panel] : PanelWindowData().panels)
    if (panel->window == hWnd) return panel.get();
  return nullptr;
}

Setting* SettingOf(Panel& panel, int32_t controlId) {
  for (Setting& s : panel.settings)
    if (s.controlId == controlId) return &s;
  return nullptr;
}

Panel* CurrentPanel() {
  auto it = PanelWindowData().panels.find(PanelWindowData().currentPanel);
  return it == PanelWindowData().panels.end() ? nullptr : it->second.get();
}

// The driver's command callback for a panel event; 0 without a driver.
int32_t CallDriver(HWND hWnd, int32_t command, intptr_t value, void* data) {
  PanelCommandProc proc = nullptr;
  void* driver = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    auto it = PanelWindowData().infos.find(PanelWindowData().currentDriver);
    if (it == PanelWindowData().infos.end()) return 0;
    proc = it->second.pfnCommand;
    driver = it->second.pDriver;
  }
  return proc ? proc(driver, reinterpret_cast<intptr_t>(hWnd), command, value, data) : 0;
}

// The setting controls the driver fills, one row each under the buttons: a label (asked of the
// driver with event 22) and the control itself.
enum class ControlKind { kSlider, kValue, kList, kCheck };
struct SettingControl {
  int32_t id;
  ControlKind kind;
};
constexpr SettingControl kSettingControls[] = {
    {1004, ControlKind::kSlider}, {1005, ControlKind::kValue}, {1006, ControlKind::kList},
    {1007, ControlKind::kList},   {1008, ControlKind::kList},  {1009, ControlKind::kCheck},
    {1010, ControlKind::kCheck},  {1011, ControlKind::kSlider}, {1012, ControlKind::kValue},
    {1013, ControlKind::kCheck},  {1014, ControlKind::kCheck},  {1015, ControlKind::kCheck}};
constexpr int kFirstRow = 145;
constexpr int kRowHeight = 24;
constexpr int32_t kLabelOffset = 100;  // a control's label item is its id + 100
constexpr int32_t kSaveButton = 1020;    // raises event 7
constexpr int32_t kRestoreButton = 1021; // raises event 8 (restore)
constexpr UINT kRetryUserChange = WM_APP + 0x32;  // a change the driver answered busy, sent again
constexpr int32_t kDriverBusy = -4539;            // the driver's answer while it pushes its settings
constexpr int32_t kEventCommand = 32;   // a command of the panel's own buttons, as its wParam
// The frames beside the two sliders that the driver draws its icons into (event 20): left of
// the brightness slider 1016, right of it 1017; left of the contrast slider 1018, right 1019.
struct IconFrame {
  int32_t id;
  int32_t slider;
  bool right;
};
constexpr IconFrame kIconFrames[] = {{1016, 1004, false}, {1017, 1004, true}, {1018, 1011, false}, {1019, 1011, true}};
constexpr int kControlLeft = 160;
constexpr int kControlWidth = 110;
constexpr int kIconSize = 18;
constexpr int kPanelWidth = 280;
constexpr int kPanelHeight = kFirstRow + 12 * kRowHeight + 70;

const SettingControl* SettingControlOf(int32_t id) {
  for (const SettingControl& c : kSettingControls)
    if (c.id == id) return &c;
  return nullptr;
}

// Whether a control whose row is made shows the two settings alike: the same value and the same
// enabling, and a slider the same range, a list the same text and entries. (The label is made
// with the row; the flags only choose what the driver sent.)
bool ShowsAlike(const Setting& a, const Setting& b) {
  const SettingControl* control = SettingControlOf(a.controlId);
  if (!control || a.controlId != b.controlId || a.value != b.value || a.enabled != b.enabled) return false;
  switch (control->kind) {
    case ControlKind::kSlider: return a.subRecord == b.subRecord;
    case ControlKind::kList: return a.text == b.text && a.subRecord == b.subRecord;
    default: return true;
  }
}

// The entries of a list sub-record: header, one 64-character text per entry, then one 32-bit
// value per entry (a sub-record without the values numbers its entries 0, 1, ...).
struct ListEntry {
  std::string text;
  int32_t value;
};
std::vector<ListEntry> ListEntries(const std::vector<uint8_t>& sub) {
  std::vector<ListEntry> entries;
  if (sub.size() < sizeof(PanelListHeader)) return entries;
  PanelListHeader header{};
  std::memcpy(&header, sub.data(), sizeof(header));
  const size_t valuesAt = sizeof(header) + static_cast<size_t>(header.dwCount) * kPanelListEntryChars;
  const bool hasValues = valuesAt + static_cast<size_t>(header.dwCount) * sizeof(int32_t) <= sub.size();
  for (uint32_t i = 0; i < header.dwCount; ++i) {
    size_t at = sizeof(header) + static_cast<size_t>(i) * kPanelListEntryChars;
    if (at + kPanelListEntryChars > sub.size()) break;
    const char* text = reinterpret_cast<const char*>(sub.data() + at);
    int32_t value = static_cast<int32_t>(i);
    if (hasValues) std::memcpy(&value, sub.data() + valuesAt + i * sizeof(int32_t), sizeof(value));
    entries.push_back({std::string(text, strnlen(text, kPanelListEntryChars)), value});
  }
  return entries;
}

// Shows a setting the driver pushed: makes its row the first time, then sets its value, its
// choices and whether it is enabled. Changing a control's state here sends no notice back. False
// when the setting has no control or its row cannot be made.
bool ShowSetting(HWND panel, const Setting& s) {
  const SettingControl* control = SettingControlOf(s.controlId);
  if (!control || !panel) return false;
  HWND item = GetDlgItem(panel, s.controlId);
  const int row = kFirstRow + static_cast<int>(s.controlId - 1004) * kRowHeight;
  if (!item) {
    // The label the driver spells out for the control (event 22), else the one its record carries.
    char label[256] = "";
    if (CallDriver(panel, 22, s.controlId, label) != 0 || label[0] == '\0')
      lstrcpyn(label, s.label.c_str(), sizeof(label));
    CreateWindowEx(0, "STATIC", label, WS_CHILD | WS_VISIBLE | SS_LEFT, 6, row + 2, 150, 20, panel,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(s.controlId + kLabelOffset)), ModuleInstance(),
                   nullptr);
    const char* cls = control->kind == ControlKind::kSlider ? "SCROLLBAR"
                      : control->kind == ControlKind::kList ? "COMBOBOX"
                      : control->kind == ControlKind::kCheck ? "BUTTON"
                                                             : "STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (control->kind == ControlKind::kSlider) style |= SBS_HORZ;
    if (control->kind == ControlKind::kList) style |= CBS_DROPDOWNLIST | WS_VSCROLL;
    if (control->kind == ControlKind::kCheck) style |= BS_AUTOCHECKBOX;
    if (control->kind == ControlKind::kValue) style |= SS_LEFT;
    // A slider leaves room for its icons at either end.
    const bool slider = control->kind == ControlKind::kSlider;
    const int left = slider ? kControlLeft + kIconSize + 2 : kControlLeft;
    const int width = slider ? kControlWidth - 2 * (kIconSize + 2) : kControlWidth;
    item = CreateWindowEx(0, cls, "", style, left, row, width, control->kind == ControlKind::kList ? 120 : 20, panel,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(s.controlId)), ModuleInstance(), nullptr);
    if (!item) return false;
  }
  switch (control->kind) {
    case ControlKind::kSlider: {
      if (s.subRecord.size() >= sizeof(PanelRangeRecord)) {
        PanelRangeRecord range{};
        std::memcpy(&range, s.subRecord.data(), sizeof(range));
        SetScrollRange(item, SB_CTL, range.lFirst, range.lLast, FALSE);
      }
      SetScrollPos(item, SB_CTL, s.value, TRUE);
      break;
    }
    case ControlKind::kValue:
      SetWindowText(item, std::to_string(s.value).c_str());
      break;
    case ControlKind::kList: {
      // The choices come with some pushes only; the list keeps each entry's value as its data.
      std::vector<ListEntry> entries = ListEntries(s.subRecord);
      // A setting that never sent its choices shows its value's text alone.
      if (entries.empty() && !s.text.empty() && SendMessage(item, CB_GETCOUNT, 0, 0) == 0)
        entries.push_back({s.text, s.value});
      if (!entries.empty()) {
        SendMessage(item, CB_RESETCONTENT, 0, 0);
        for (const ListEntry& e : entries) {
          auto at = SendMessage(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
          if (at >= 0) SendMessage(item, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(e.value));
        }
      }
      // A text value selects its entry by name, else by the entry's value.
      LRESULT index = CB_ERR;
      if (!s.text.empty())
        index = SendMessage(item, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.text.c_str()));
      const auto count = static_cast<int32_t>(SendMessage(item, CB_GETCOUNT, 0, 0));
      for (int32_t i = 0; index == CB_ERR && i < count; ++i)
        if (static_cast<int32_t>(SendMessage(item, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == s.value) index = i;
      SendMessage(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      break;
    }
    case ControlKind::kCheck:
      SendMessage(item, BM_SETCHECK, s.value ? BST_CHECKED : 0, 0);
      break;
  }
  EnableWindow(item, s.enabled ? TRUE : FALSE);
  return true;
}

// A setting shown on the panel window: the next push of the same setting leaves its control as it
// is, unless the control changed meanwhile.
void MarkShown(HWND panel, const Setting& shown) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  Panel* owner = PanelOfWindow(panel);
  Setting* kept = owner ? SettingOf(*owner, shown.controlId) : nullptr;
  if (kept && ShowsAlike(*kept, shown)) kept->shown = true;
}

// Sends the user's change of a setting control to the driver (event 6). A driver busy pushing its
// settings from another thread waits for this thread to show them: the change is kept and posted
// to the panel again, so it reaches the driver after the push's messages.
void SendUserChange(HWND panel, int32_t id, int32_t value, const std::string& text) {
  {
    // The control no longer shows the driver's setting: the next push shows it again.
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    Panel* owner = PanelOfWindow(panel);
    if (Setting* kept = owner ? SettingOf(*owner, id) : nullptr) kept->shown = false;
  }
  PanelControlRecord record{};
  record.cbSize = sizeof(record);
  record.lControlId = id;
  record.lValue = value;
  record.pszText = text.empty() ? nullptr : text.c_str();
  record.bEnabled = 1;
  if (CallDriver(panel, 6, 0, &record) != kDriverBusy) return;
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  Panel* owner = PanelOfWindow(panel);
  if (!owner) return;
  owner->retries.push_back({id, value, text});
  if (!PostMessage(panel, kRetryUserChange, 0, 0)) owner->retries.pop_back();
}

// The oldest change the driver answered busy, sent again.
void RetryUserChange(HWND panel) {
  UserChange change;
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    Panel* owner = PanelOfWindow(panel);
    if (!owner || owner->retries.empty()) return;
    change = std::move(owner->retries.front());
    owner->retries.pop_front();
  }
  SendUserChange(panel, change.id, change.value, change.text);
}

LRESULT PanelProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DEVICECHANGE) {  // passed on as event 33, with its notice record
    CallDriver(hWnd, 33, static_cast<intptr_t>(wParam), reinterpret_cast<void*>(lParam));
    return TRUE;
  }
  if (msg == kRetryUserChange) {
    RetryUserChange(hWnd);
    return 0;
  }
  if (msg == WM_HSCROLL && lParam) {
    HWND bar = reinterpret_cast<HWND>(lParam);
    int32_t id = GetDlgCtrlID(bar);
    if (SettingControlOf(id)) {
      int pos = GetScrollPos(bar, SB_CTL);
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: --pos; break;
        case SB_LINERIGHT: ++pos; break;
        case SB_THUMBPOSITION: pos = static_cast<int16_t>(HIWORD(wParam)); break;
        default: return 0;
      }
      SetScrollPos(bar, SB_CTL, pos, TRUE);
      SendUserChange(hWnd, id, GetScrollPos(bar, SB_CTL), "");
      return 0;
    }
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
    int32_t id = LOWORD(wParam);
    HWND list = GetDlgItem(hWnd, id);
    if (SettingControlOf(id) && list) {
      auto index = static_cast<int32_t>(SendMessage(list, CB_GETCURSEL, 0, 0));
      char text[kPanelListEntryChars + 1] = "";
      int32_t value = index;
      if (index >= 0) {
        SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        value = static_cast<int32_t>(SendMessage(list, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
      }
      SendUserChange(hWnd, id, value, text);
      return 0;
    }
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    int32_t id = LOWORD(wParam);
    if (SettingControlOf(id)) {
      HWND box = GetDlgItem(hWnd, id);
      SendUserChange(hWnd, id, box && SendMessage(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0, "");
      return 0;
    }
    if (id == kSaveButton) {
      CallDriver(hWnd, 7, 0, nullptr);
      return 0;
    }
    if (id == kRestoreButton) {
      CallDriver(hWnd, 8, 1, nullptr);
      return 0;
    }
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    int32_t id = LOWORD(wParam);
    uint32_t key = id == kStartButton ? kPanelKeyStart : id == kStopButton ? kPanelKeyStop : 0;
    if (key) {
      {
        std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
        if (Panel* panel = PanelOfWindow(hWnd)) panel->keys |= key;
      }
      if (key == kPanelKeyStart) CallDriver(hWnd, 21, 0, nullptr);
      CallDriver(hWnd, kEventCommand, static_cast<intptr_t>(wParam), nullptr);
      return 0;
    }
  }
  return DefWindowProc(hWnd, msg, wParam, lParam);
}

void FillRecord(const Setting& s, PanelControlRecord* record) {
  record->cbSize = sizeof(PanelControlRecord);
  record->lControlId = s.controlId;
  record->dwFlags = s.flags;
  record->lValue = s.value;
  record->pszText = s.flags & 3 ? s.text.c_str() : nullptr;
  record->bEnabled = s.enabled;
  record->pszLabel = s.hasLabel ? s.label.c_str() : nullptr;
  record->pSubRecord = s.subRecord.empty() ? nullptr : const_cast<uint8_t*>(s.subRecord.data());
}

// The library's own thread. The panels' windows live on it and it keeps handling their messages,
// so that the driver's calls on a panel from any thread (the scan thread's among them) are
// answered while the thread that asked for the panel waits for pages. Everything that makes,
// changes or destroys a panel window runs there.
constexpr const char kUiClass[] = "RuvPanelThread";
constexpr UINT kRunOnUiThread = WM_APP + 0x31;

struct UiThread {
  std::mutex lock;
  HANDLE thread = nullptr;
  HANDLE ready = nullptr;
  DWORD id = 0;
  HWND host = nullptr;
};
UiThread& Ui() {
  static UiThread ui;
  return ui;
}

LRESULT UiProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunOnUiThread && lParam) {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
    return 0;
  }
  return DefWindowProc(hWnd, msg, wParam, lParam);
}

DWORD UiMain(LPVOID) {
  HWND host = CreateWindowEx(0, kUiClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ModuleInstance(), nullptr);
  {
    std::lock_guard<std::mutex> guard(Ui().lock);
    Ui().host = host;
  }
  SetEvent(Ui().ready);
  if (!host) return 1;
  MSG msg{};
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return 0;
}

// The thread's message window and the thread's id, the thread started at the first need; a null
// window when it cannot start.
HWND UiHost(DWORD* pdwThreadId) {
  HANDLE ready = nullptr;
  {
    std::lock_guard<std::mutex> guard(Ui().lock);
    if (!Ui().thread) {
      Ui().ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
      Ui().thread = CreateThread(nullptr, 0, &UiMain, nullptr, 0, &Ui().id);
    }
    if (!Ui().thread) return nullptr;
    ready = Ui().ready;
  }
  WaitForSingleObject(ready, INFINITE);
  std::lock_guard<std::mutex> guard(Ui().lock);
  *pdwThreadId = Ui().id;
  return Ui().host;
}

// Runs fn on the library's thread and waits for it. Callers hold no lock of the library's: the
// thread's window procedures take them.
void OnUiThread(const std::function<void()>& fn) {
  DWORD dwThread = 0;
  HWND host = UiHost(&dwThread);
  if (!host || GetCurrentThreadId() == dwThread) {
    fn();
    return;
  }
  SendMessage(host, kRunOnUiThread, 0, reinterpret_cast<LPARAM>(&fn));
}

void StopUiThread() {
  HANDLE thread = nullptr;
  HWND host = nullptr;
  {
    std::lock_guard<std::mutex> guard(Ui().lock);
    thread = Ui().thread;
    host = Ui().host;
  }
  if (!thread) return;
  if (GetThreadId(thread) == GetCurrentThreadId()) return;  // not from its own windows' calls
  if (host)
    OnUiThread([host] {
      DestroyWindow(host);
      PostQuitMessage(0);
    });
  WaitForSingleObject(thread, 5000);
  std::lock_guard<std::mutex> guard(Ui().lock);
  CloseHandle(Ui().thread);
  if (Ui().ready) CloseHandle(Ui().ready);
  Ui().thread = nullptr;
  Ui().ready = nullptr;
  Ui().host = nullptr;
  Ui().id = 0;
}

// The panel's window with its buttons, text items and icon frames, made on the library's thread.
HWND MakePanelWindow(const std::string& name, const std::map<int32_t, std::string>& controlNames) {
  HWND window = CreateWindowEx(0, kPanelClass, name.c_str(), WS_POPUP | WS_CAPTION, 0, 0, kPanelWidth, kPanelHeight,
                               nullptr, nullptr, ModuleInstance(), nullptr);
  if (!window) return nullptr;
  for (int32_t id : {kStartButton, kStopButton}) {
    auto named = controlNames.find(id);
    std::string text = named != controlNames.end() ? named->second : (id == kStartButton ? "Start" : "Stop");
    CreateWindowEx(0, "BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, id == kStartButton ? 10 : 120,
                   40, 100, 30, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), ModuleInstance(), nullptr);
  }
  // The items the driver writes its texts into: a caption under each button (and a third,
  // spare one) and the state line at the bottom; empty until the driver sets them.
  for (const PanelTextItem& item : kPanelTextItems)
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, item.x, item.y, item.width, 20, window,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), ModuleInstance(), nullptr);
  for (const IconFrame& frame : kIconFrames) {
    const int row = kFirstRow + static_cast<int>(frame.slider - 1004) * kRowHeight + 1;
    const int x = frame.right ? kControlLeft + kControlWidth - kIconSize : kControlLeft;
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_BLACKFRAME, x, row, kIconSize, kIconSize, window,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(frame.id)), ModuleInstance(), nullptr);
  }
  const int buttonRow = kFirstRow + 12 * kRowHeight + 8;
  CreateWindowEx(0, "BUTTON", "Save", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, buttonRow, 100, 24, window,
                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kSaveButton)), ModuleInstance(), nullptr);
  CreateWindowEx(0, "BUTTON", "Restore", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120, buttonRow, 100, 24, window,
                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kRestoreButton)), ModuleInstance(), nullptr);
  return window;
}

}  // namespace

bool RegisterPanelClass(HINSTANCE hInstance) {
  WNDCLASS wc{};
  wc.lpfnWndProc = &PanelProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = kPanelClass;
  WNDCLASS ui{};
  ui.lpfnWndProc = &UiProc;
  ui.hInstance = hInstance;
  ui.lpszClassName = kUiClass;
  return RegisterClass(&wc) != 0 && RegisterClass(&ui) != 0;
}

void UnregisterPanelClass(HINSTANCE hInstance) {
  std::vector<HWND> windows;
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    for (auto& [handle, panel] : PanelWindowData().panels) windows.push_back(panel->window);
    PanelWindowData().panels.clear();
    PanelWindowData().infos.clear();
  }
  if (!windows.empty())
    OnUiThread([&windows] {
      for (HWND window : windows)
        if (IsWindow(window)) DestroyWindow(window);
    });
  StopUiThread();
  UnregisterClass(kPanelClass, hInstance);
  UnregisterClass(kUiClass, hInstance);
}

intptr_t CreatePanelA(const char* pszName) { return CreatePanelExA(pszName, 0); }

intptr_t CreatePanelExA(const char* pszName, uint32_t dwFlags) {
  auto panel = std::make_unique<Panel>();
  panel->name = pszName ? pszName : "";
  panel->flags = dwFlags;
  uint32_t kind = dwFlags & 0xF;
  panel->kind = (kind == 1 || kind == 2 || kind == 4 || kind == 8) ? kind : 1;
  std::map<int32_t, std::string> controlNames;
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    controlNames = PanelWindowData().controlNames;
  }
  HWND window = nullptr;
  OnUiThread([&] { window = MakePanelWindow(panel->name, controlNames); });
  if (!window) return 0;
  panel->window = window;
  intptr_t handle = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    handle = PanelWindowData().nextHandle++;
    PanelWindowData().panels[handle] = std::move(panel);
    PanelWindowData().currentPanel = handle;
  }
  // The driver dresses the new panel's items.
  OnUiThread([window] { CallDriver(window, 20, 0, window); });
  return handle;
}

BOOL DestroyPanel(intptr_t hPanel) {
  HWND window = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    auto it = PanelWindowData().panels.find(hPanel);
    if (it == PanelWindowData().panels.end()) return FALSE;
    window = it->second->window;
    PanelWindowData().panels.erase(it);
    if (PanelWindowData().currentPanel == hPanel) PanelWindowData().currentPanel = 0;
  }
  OnUiThread([window] {
    if (IsWindow(window)) DestroyWindow(window);
  });
  // The thread lives while there are panels: it is gone before the library unloads, which may
  // be at the process's exit, when nothing can be sent to it any more.
  bool last = false;
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    last = PanelWindowData().panels.empty();
  }
  if (last) StopUiThread();
  return TRUE;
}

int32_t ShowPanel(HWND hWnd, int32_t nShow) {
  if (!hWnd || !IsWindow(hWnd)) return 0;
  BOOL wasVisible = IsWindowVisible(hWnd);
  OnUiThread([hWnd, nShow] { ShowWindow(hWnd, nShow ? SW_SHOW : SW_HIDE); });
  return wasVisible ? 1 : 0;
}

bool PrescanPanel(HWND hWnd, void** ppDriver) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  if (!PanelOfWindow(hWnd)) return false;
  *ppDriver = PanelWindowData().currentDriver;
  return true;
}

int32_t RaisePanelEvent(HWND hWnd, int32_t lEvent, intptr_t lValue, void* pData) {
  return CallDriver(hWnd, lEvent, lValue, pData);
}

int32_t SetPanelState(int32_t lState, HWND hWnd) {
  {
    std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
    Panel* panel = PanelOfWindow(hWnd);
    if (!panel || panel->state == lState) return 0;
    // Start is offered in every state but 8 (a panel starts in state 0): a change between two
    // such states leaves the window as it is.
    const bool bStartChanges = (panel->state == 8) != (lState == 8);
    panel->state = lState;
    if (!bStartChanges) return 1;
  }
  OnUiThread([hWnd, lState] {
    if (HWND start = GetDlgItem(hWnd, kStartButton)) EnableWindow(start, lState != 8);
  });
  return 1;
}

uint32_t GetPanelState(int32_t lWhich, HWND hWnd) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  Panel* panel = PanelOfWindow(hWnd);
  if (!panel) return 0;
  switch (lWhich) {
    case 0:
      return panel->kind;
    case 1: {
      uint32_t keys = panel->keys;
      panel->keys = 0;
      return keys;
    }
    case 2:
      return static_cast<uint32_t>(panel->state);
    default:
      return 0;
  }
}

void* RuvMemoryAlloc(uint32_t dwSize) { return std::calloc(1, dwSize ? dwSize : 1); }
void RuvMemoryFree(void* pBlock) { std::free(pBlock); }

int32_t SetScannerInfoW(const void* pInfo) {
  auto* info = static_cast<const PanelScannerInfo*>(pInfo);
  if (!info || info->cbSize != sizeof(PanelScannerInfo)) return kBadParameter;
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  PanelWindowData().infos[info->pDriver] = *info;
  PanelWindowData().currentDriver = info->pDriver;
  return 1;
}

int32_t DeleteScannerInfo(void* pDriver) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  bool erased = PanelWindowData().infos.erase(pDriver) != 0;
  if (PanelWindowData().currentDriver == pDriver) PanelWindowData().currentDriver = nullptr;
  return erased ? 1 : 0;
}

int32_t NotifyPanel(const char* pszText, int32_t lCode, intptr_t lValue, void* pData) {
  if (lCode == 6) {  // a setting of the driver: kept, then shown on the library's thread
    auto* record = static_cast<const PanelControlRecord*>(pData);
    if (!record || record->cbSize != sizeof(PanelControlRecord)) return kBadParameter;
    Setting setting = FromRecord(*record);
    HWND window = nullptr;
    {
      std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
      Panel* panel = CurrentPanel();
      if (!panel) return 0;
      window = panel->window;
      if (Setting* kept = SettingOf(*panel, setting.controlId)) {
        // Its control shows the setting so already: the record is kept for the read-back alone.
        const bool bShown = kept->shown && ShowsAlike(*kept, setting);
        *kept = setting;
        kept->shown = bShown;
        if (bShown) return 0;
      } else {
        panel->settings.push_back(setting);
      }
    }
    OnUiThread([window, &setting] {
      if (ShowSetting(window, setting)) MarkShown(window, setting);
    });
    return 0;
  }
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  PanelState& s = PanelWindowData();
  switch (lCode) {
    case 11: {  // read the settings back: value 0 the first, 1 the next
      auto* record = static_cast<PanelControlRecord*>(pData);
      Panel* panel = CurrentPanel();
      if (!record || !panel) return kBadParameter;
      if (lValue == 0) panel->readPosition = 0;
      if (panel->readPosition >= panel->settings.size()) return kNoMoreSettings;
      FillRecord(panel->settings[panel->readPosition++], record);
      return 0;
    }
    case 12:  // control names and colours; (0, 1) turns the accessible drawing on
      if (pszText) {
        s.controlNames[static_cast<int32_t>(lValue)] = pszText;
      } else if (lValue == 0) {
        s.accessibility = static_cast<int32_t>(reinterpret_cast<intptr_t>(pData));
      } else {
        s.colours[static_cast<int32_t>(lValue)] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pData));
      }
      return 0;
    case 13:  // resource names of a mode: the dialog by mode, the icon by 0x100 + mode
      if (!pszText) return kBadParameter;
      s.resources[static_cast<int32_t>(lValue)] = pszText;
      return 0;
    case 15:
      s.language = static_cast<int32_t>(lValue);
      return 0;
    case kSetPrescanScript:
    case kSetPrescanImageFile:
      return SetPrescanOption(lCode, pszText, pData);
    case 25: {  // may the panel's Start close the settings dialog: while Start is offered
      Panel* panel = CurrentPanel();
      HWND start = panel ? GetDlgItem(panel->window, kStartButton) : nullptr;
      return start && IsWindowEnabled(start) ? 1 : 0;
    }
    case 24:  // a dialog notice: the window comes in the text argument
      s.dialogNotice.hWindow = const_cast<char*>(pszText);
      s.dialogNotice.lFlag = static_cast<int32_t>(lValue);
      ++s.dialogNotice.lCount;
      s.values[lCode] = lValue;
      return 0;
    case kGetScannerInfo: {
      auto* info = static_cast<PanelScannerInfo*>(pData);
      if (!info || info->cbSize != sizeof(PanelScannerInfo)) return kBadParameter;
      auto it = s.infos.find(info->pDriver);
      if (it == s.infos.end()) return kBadParameter;
      *info = it->second;
      return 0;
    }
    case kGetDialogNotice: {
      auto* notice = static_cast<PanelDialogNotice*>(pData);
      if (!notice || notice->cbSize != sizeof(PanelDialogNotice)) return kBadParameter;
      *notice = s.dialogNotice;
      return 0;
    }
    case 14: case 16: case 18: case 23:
      s.values[lCode] = lValue;
      return 0;
    default:
      return kNotSupported;
  }
}

int32_t GetVersionA(char* pszBuffer, int32_t cchBuffer) {
  if (!pszBuffer || cchBuffer <= 0) return 0;
  lstrcpyn(pszBuffer, kVersion, cchBuffer);
  return static_cast<int32_t>(std::strlen(pszBuffer));
}

int32_t GetWindowType() {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  return CurrentPanel() ? 1 : 0;
}

HWND GetWindowHandle(int32_t lWhich) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  Panel* panel = CurrentPanel();
  return panel && lWhich == 1 ? panel->window : nullptr;
}

int32_t SetScrollMode(int32_t lMode) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  int32_t previous = PanelWindowData().scrollMode;
  PanelWindowData().scrollMode = lMode;
  return previous;
}

}  // namespace km::ruvpanel

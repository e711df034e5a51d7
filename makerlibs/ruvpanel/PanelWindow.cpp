// The floating scan panel: one window per panel with a start and a stop button, the settings the
// driver sends to it, and the keys the user pressed on it.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RuvPanel.h"
#include "PanelModule.h"
#include "platform/text.h"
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

// A setting the driver sent (code 6), read back by code 11, with copies of its text and of its
// sub-record (which begins with its size).
struct Setting {
  int32_t controlId;
  uint32_t flags;
  int32_t value;
  int32_t enabled;
  int32_t data;
  std::string text;
  std::vector<uint8_t> subRecord;
};

constexpr uint32_t kSubRecordLimit = 0x10000;

Setting FromRecord(const PanelControlRecord& r) {
  Setting s{r.lControlId, r.dwFlags, r.lValue, r.bEnabled, r.lData, r.pszText ? r.pszText : "", {}};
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

struct Panel {
  HWND window = nullptr;
  std::string name;
  uint32_t flags = 0;
  uint32_t kind = 1;
  int32_t state = 0;
  uint32_t keys = 0;
  std::vector<Setting> settings;
  size_t readPosition = 0;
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
constexpr UINT kDeviceChange = 0x0219;   // WM_DEVICECHANGE, passed on as event 33
constexpr int kPanelWidth = 280;
constexpr int kPanelHeight = kFirstRow + 12 * kRowHeight + 70;
// The label of a control the driver gives no label for, by the index its record carries.
constexpr const char* kLabelTexts[] = {"Brightness", "Contrast",   "Manual",        "Automatic",
                                       "Paper source", "Page Size", "Dots per inch", "Prescan"};

const SettingControl* SettingControlOf(int32_t id) {
  for (const SettingControl& c : kSettingControls)
    if (c.id == id) return &c;
  return nullptr;
}

// The texts of a list sub-record (header, then one 64-character text per entry).
std::vector<std::string> ListTexts(const std::vector<uint8_t>& sub) {
  std::vector<std::string> texts;
  if (sub.size() < sizeof(PanelListHeader)) return texts;
  PanelListHeader header{};
  std::memcpy(&header, sub.data(), sizeof(header));
  for (uint32_t i = 0; i < header.dwCount; ++i) {
    size_t at = sizeof(header) + static_cast<size_t>(i) * kPanelListEntryChars;
    if (at + kPanelListEntryChars > sub.size()) break;
    const char* entry = reinterpret_cast<const char*>(sub.data() + at);
    texts.emplace_back(entry, strnlen(entry, kPanelListEntryChars));
  }
  return texts;
}

// Shows a setting the driver pushed: makes its row the first time, then sets its value, its
// choices and whether it is enabled. Changing a control's state here sends no notice back.
void ShowSetting(HWND panel, const Setting& s) {
  const SettingControl* control = SettingControlOf(s.controlId);
  if (!control || !panel) return;
  HWND item = GetDlgItem(panel, s.controlId);
  const int row = kFirstRow + static_cast<int>(s.controlId - 1004) * kRowHeight;
  if (!item) {
    char label[256] = "";
    if (CallDriver(panel, 22, s.controlId, label) != 0 || label[0] == '\0')
      lstrcpyn(label, s.data >= 0 && s.data < 8 ? kLabelTexts[s.data] : "", sizeof(label));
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
    item = CreateWindowEx(0, cls, "", style, 160, row, 110, control->kind == ControlKind::kList ? 120 : 20, panel,
                          reinterpret_cast<HMENU>(static_cast<intptr_t>(s.controlId)), ModuleInstance(), nullptr);
    if (!item) return;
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
      std::vector<std::string> texts = ListTexts(s.subRecord);
      // A setting without a list of choices shows its value's text alone.
      if (texts.empty() && !s.text.empty()) texts.push_back(s.text);
      if (!texts.empty()) {
        SendMessage(item, CB_RESETCONTENT, 0, 0);
        for (const std::string& t : texts) SendMessage(item, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
      }
      // A text value selects its entry by name, else the value is the entry's place.
      int32_t index = s.value;
      if (!s.text.empty())
        for (size_t i = 0; i < texts.size(); ++i)
          if (texts[i] == s.text) index = static_cast<int32_t>(i);
      SendMessage(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      break;
    }
    case ControlKind::kCheck:
      SendMessage(item, BM_SETCHECK, s.value ? BST_CHECKED : 0, 0);
      break;
  }
  EnableWindow(item, s.enabled ? TRUE : FALSE);
}

// Sends the user's change of a setting control to the driver (event 6).
void SendUserChange(HWND panel, int32_t id, int32_t value, const std::string& text) {
  PanelControlRecord record{};
  record.cbSize = sizeof(record);
  record.lControlId = id;
  record.lValue = value;
  record.pszText = text.empty() ? nullptr : text.c_str();
  record.bEnabled = 1;
  CallDriver(panel, 6, 0, &record);
}

LRESULT PanelProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kDeviceChange) {
    CallDriver(hWnd, 33, static_cast<intptr_t>(wParam), nullptr);
    return TRUE;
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
      if (index >= 0) SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
      SendUserChange(hWnd, id, index, text);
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
  record->lData = s.data;
  record->pSubRecord = s.subRecord.empty() ? nullptr : const_cast<uint8_t*>(s.subRecord.data());
}

}  // namespace

bool RegisterPanelClass(HINSTANCE hInstance) {
  WNDCLASS wc{};
  wc.lpfnWndProc = &PanelProc;
  wc.hInstance = hInstance;
  wc.lpszClassName = kPanelClass;
  return RegisterClass(&wc) != 0;
}

void UnregisterPanelClass(HINSTANCE hInstance) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  for (auto& [handle, panel] : PanelWindowData().panels)
    if (IsWindow(panel->window)) DestroyWindow(panel->window);
  PanelWindowData().panels.clear();
  PanelWindowData().infos.clear();
  UnregisterClass(kPanelClass, hInstance);
}

intptr_t CreatePanelA(const char* pszName) { return CreatePanelExA(pszName, 0); }

intptr_t CreatePanelExA(const char* pszName, uint32_t dwFlags) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  auto panel = std::make_unique<Panel>();
  panel->name = pszName ? pszName : "";
  panel->flags = dwFlags;
  uint32_t kind = dwFlags & 0xF;
  panel->kind = (kind == 1 || kind == 2 || kind == 4 || kind == 8) ? kind : 1;
  panel->window = CreateWindowEx(0, kPanelClass, panel->name.c_str(), WS_POPUP | WS_CAPTION, 0, 0, kPanelWidth,
                                 kPanelHeight,
                                 nullptr, nullptr, ModuleInstance(), nullptr);
  if (!panel->window) return 0;
  for (int32_t id : {kStartButton, kStopButton}) {
    auto name = PanelWindowData().controlNames.find(id);
    std::string text = name != PanelWindowData().controlNames.end() ? name->second : (id == kStartButton ? "Start" : "Stop");
    CreateWindowEx(0, "BUTTON", text.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, id == kStartButton ? 10 : 120,
                   40, 100, 30, panel->window, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), ModuleInstance(),
                   nullptr);
  }
  // The items the driver writes its texts into: a caption under each button (and a third,
  // spare one) and the state line at the bottom; empty until the driver sets them.
  for (const PanelTextItem& item : kPanelTextItems)
    CreateWindowEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, item.x, item.y, item.width, 20, panel->window,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), ModuleInstance(), nullptr);
  const int buttonRow = kFirstRow + 12 * kRowHeight + 8;
  CreateWindowEx(0, "BUTTON", "Save", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, buttonRow, 100, 24, panel->window,
                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kSaveButton)), ModuleInstance(), nullptr);
  CreateWindowEx(0, "BUTTON", "Restore", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120, buttonRow, 100, 24,
                 panel->window, reinterpret_cast<HMENU>(static_cast<intptr_t>(kRestoreButton)), ModuleInstance(),
                 nullptr);
  intptr_t handle = PanelWindowData().nextHandle++;
  PanelWindowData().panels[handle] = std::move(panel);
  PanelWindowData().currentPanel = handle;
  return handle;
}

BOOL DestroyPanel(intptr_t hPanel) {
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  auto it = PanelWindowData().panels.find(hPanel);
  if (it == PanelWindowData().panels.end()) return FALSE;
  if (IsWindow(it->second->window)) DestroyWindow(it->second->window);
  PanelWindowData().panels.erase(it);
  if (PanelWindowData().currentPanel == hPanel) PanelWindowData().currentPanel = 0;
  return TRUE;
}

int32_t ShowPanel(HWND hWnd, int32_t nShow) {
  if (!hWnd || !IsWindow(hWnd)) return 0;
  BOOL wasVisible = IsWindowVisible(hWnd);
  ShowWindow(hWnd, nShow ? SW_SHOW : SW_HIDE);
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
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  Panel* panel = PanelOfWindow(hWnd);
  if (!panel || panel->state == lState) return 0;
  panel->state = lState;
  if (HWND start = GetDlgItem(hWnd, kStartButton)) EnableWindow(start, lState != 8);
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
  std::lock_guard<std::recursive_mutex> guard(PanelWindowData().lock);
  PanelState& s = PanelWindowData();
  switch (lCode) {
    case 6: {  // a setting of the driver
      auto* record = static_cast<const PanelControlRecord*>(pData);
      if (!record || record->cbSize != sizeof(PanelControlRecord)) return kBadParameter;
      Panel* panel = CurrentPanel();
      if (!panel) return 0;
      Setting setting = FromRecord(*record);
      ShowSetting(panel->window, setting);
      for (Setting& kept : panel->settings)
        if (kept.controlId == setting.controlId) {
          kept = std::move(setting);
          return 0;
        }
      panel->settings.push_back(std::move(setting));
      return 0;
    }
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
    case 14: case 16: case 18: case 23: case 24:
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

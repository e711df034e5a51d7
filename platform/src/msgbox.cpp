// Headless message boxes: journal, trace hook, presenter and answer policy.
#include "platform/msgbox.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace km::platform {
namespace {

// Answers message boxes without drawing them: a call builds a record, takes a button from the
// presenter if one is set, else from the policy, else the box's default button, then journals the
// record and hands it to the trace hook. The callbacks and the journal share one mutex-guarded
// state, and callbacks are copied out under the lock and called after it is released. Beeps are
// counted in an atomic apart from that state.
constexpr size_t kJournalLimit = 1000;

struct BoxState {
  std::mutex lock;
  MessageBoxPolicy policy;
  MessageBoxPresenter presenter;
  MessageBoxTraceHook trace;
  std::deque<MessageBoxRecord> journal;
};

BoxState& BoxesData() {
  // Allocated once and not deleted, so calls made during static destruction still find a live
  // mutex and journal.
  static BoxState* s = new BoxState;
  return *s;
}

int AskPolicy(const MessageBoxRecord& box) {
  MessageBoxPolicy policy;
  {
    auto& s = BoxesData();
    std::lock_guard<std::mutex> g(s.lock);
    policy = s.policy;
  }
  return policy ? policy(box) : MessageBoxDefaultAnswer(box.type);
}

}  // namespace

std::vector<int> MessageBoxButtons(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    // Covers MB_OK and unknown types, so the list is never empty and buttons[0] is a valid
    // fallback.
    default:
      return {IDOK};
  }
}

int MessageBoxDefaultAnswer(UINT type) {
  auto buttons = MessageBoxButtons(type);
  // The default button sits in bits 8 to 11: MB_YESNO with MB_DEFBUTTON2 (0x100) gives index 1,
  // IDNO. An index past the last button falls back to the first.
  size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

void SetMessageBoxPolicy(MessageBoxPolicy policy) {
  auto& s = BoxesData();
  std::lock_guard<std::mutex> g(s.lock);
  s.policy = std::move(policy);
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  auto& s = BoxesData();
  std::lock_guard<std::mutex> g(s.lock);
  s.presenter = std::move(presenter);
}

void SetMessageBoxTraceHook(MessageBoxTraceHook hook) {
  auto& s = BoxesData();
  std::lock_guard<std::mutex> g(s.lock);
  s.trace = std::move(hook);
}

std::vector<MessageBoxRecord> MessageBoxJournal() {
  auto& s = BoxesData();
  std::lock_guard<std::mutex> g(s.lock);
  return {s.journal.begin(), s.journal.end()};
}

void ClearMessageBoxJournal() {
  auto& s = BoxesData();
  std::lock_guard<std::mutex> g(s.lock);
  s.journal.clear();
}

}  // namespace km::platform

using namespace km::platform;

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  MessageBoxRecord box;
  box.owner = hWnd;
  box.text = lpText ? lpText : "";
  box.caption = lpCaption ? lpCaption : "Error";
  box.type = uType;
  MessageBoxPresenter presenter;
  {
    auto& s = BoxesData();
    std::lock_guard<std::mutex> g(s.lock);
    presenter = s.presenter;
  }
  // Policies and presenters run without the lock: they may show boxes of their own.
  int answer = presenter ? presenter(box) : AskPolicy(box);
  auto buttons = MessageBoxButtons(uType);
  // An answer the box has no button for is replaced: IDYES for an MB_OKCANCEL box becomes the
  // default, IDOK unless the type picks another.
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end())
    answer = MessageBoxDefaultAnswer(uType);
  box.answer = answer;
  MessageBoxTraceHook trace;
  {
    auto& s = BoxesData();
    std::lock_guard<std::mutex> g(s.lock);
    s.journal.push_back(box);
    // Each call adds one record, so dropping one oldest record is enough to hold the limit.
    if (s.journal.size() > kJournalLimit) s.journal.pop_front();
    trace = s.trace;
  }
  if (trace) trace(box);
  return answer;
}

namespace {
std::atomic<size_t> g_beeps{0};
}  // namespace

size_t km::platform::MessageBeepCount() { return g_beeps.load(); }

// No sound here: the beep is counted.
BOOL MessageBeep(UINT) {
  ++g_beeps;
  return TRUE;
}

// SDKStaticPushFuncC ("SDKStaticPushFunc"): a label that runs an exported push function of the
// driver module when clicked. Text: Function[,Caption[,Tag]]. It shows the localised caption, or
// the localised function name without one; the optional tag shows, hides and enables it. The
// function is found as the push buttons find theirs (the plain name, then "_" + name + "@8");
// a name longer than kMaxFunctionName is not looked up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/controls/SDKCustCtrlC.h"

class SDKStaticPushFuncC : public SDKCustCtrlC {
 public:
  static constexpr size_t kMaxFunctionName = 129;

  void Update() override;
  ~SDKStaticPushFuncC() override;
  void ParseText(const char* pszText) override;
  void OnPush() override;
  bool IsPushControl() override { return true; }

  static LRESULT WndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
  static void Register();
  static void Unregister();

  int32_t m_lReserved = 0;
  char* m_pszFunctionName = nullptr;
};

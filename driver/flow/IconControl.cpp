// The scan panel's item helpers, made by kind.
#include "driver/flow/IconControl.h"

#include <new>

IconControl* CreateIconControl(HWND hWnd, int32_t nItem, int32_t nType) {
  if (nType < IconControl::kIcon || nType > IconControl::kCounter) return nullptr;
  auto* pControl = new (std::nothrow) IconControl(static_cast<IconControl::Kind>(nType));
  if (pControl) pControl->Attach(hWnd, nItem);
  return pControl;
}

// A "ruvdlg.dll" whose gamma dialog shows no window: it hands the block to the answer the test
// set with SetGammaDialogAnswer and returns what that answers; without an answer it answers
// 1223 (cancelled).
#include <cstdint>

#include "platform/interfaces/ruvdlg.h"
#include "platform/modules.h"

namespace {

using GammaDialogAnswer = int32_t (*)(km::ruvdlg::GammaDialogInfo* pInfo, const char* pszFace, int32_t lPointSize,
                                      void* pContext);

GammaDialogAnswer g_pfnAnswer = nullptr;
void* g_pContext = nullptr;

int32_t ShowGammaDialogA(HWND, km::ruvdlg::GammaDialogInfo* pInfo, const char* pszFace, int32_t lPointSize) {
  return g_pfnAnswer ? g_pfnAnswer(pInfo, pszFace, lPointSize, g_pContext) : km::ruvdlg::kColorDialogCancelled;
}

void SetGammaDialogAnswer(GammaDialogAnswer pfnAnswer, void* pContext) {
  g_pfnAnswer = pfnAnswer;
  g_pContext = pContext;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("ShowGammaDialogA", &ShowGammaDialogA),
                  Export("SetGammaDialogAnswer", &SetGammaDialogAnswer))

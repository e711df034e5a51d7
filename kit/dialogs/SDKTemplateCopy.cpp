// The runners' copies of dialog templates: a kit control whose tag is unknown refuses its window
// and the rest of the page still appears, so the kit shows its templates with DS_NOFAILCREATE.
#include <cstring>

#include "kit/dialogs/SDKDialogRunner.h"
#include "platform/ui/resources.h"

namespace {
// The style of an extended template follows its version, signature, help id and extended style.
constexpr size_t kExtendedStyleOffset = 12;
}  // namespace

std::vector<uint8_t> SDKTemplateCopy(HMODULE hModule, const char* pszName) {
  HRSRC resource = FindResource(hModule, pszName, RT_DIALOG);
  if (!resource) return {};
  const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(hModule, resource)));
  const DWORD size = SizeofResource(hModule, resource);
  if (!bytes || size < kExtendedStyleOffset + sizeof(DWORD)) return {};
  std::vector<uint8_t> copy(bytes, bytes + size);
  const bool extended = copy[0] == 1 && copy[1] == 0 && copy[2] == 0xFF && copy[3] == 0xFF;
  const size_t at = extended ? kExtendedStyleOffset : 0;
  DWORD style;
  std::memcpy(&style, copy.data() + at, sizeof(style));
  style |= DS_NOFAILCREATE;
  std::memcpy(copy.data() + at, &style, sizeof(style));
  return copy;
}

// The hardware-error text library: the text of a scanner's hardware error code, by model. The
// texts are constants, so every call for one code answers the same text.
#include <cstdint>
#include <cstring>

#include "platform/modules.h"
#include "platform/text.h"

namespace {

constexpr int32_t kHardwareError = -4431;

struct Message {
  int32_t code;
  const char* text;
};

// The KM-310's hardware error codes, as its RECEIVE DIAGNOSTIC RESULTS reports them.
constexpr Message kKm310Messages[] = {
    {0x01, "The scanner's lamp has failed. Contact your service representative."},
    {0x02, "The scanner's image sensor has failed. Contact your service representative."},
    {0x03, "The scanner's feed motor has failed. Turn the scanner off and on again."},
    {0x04, "The scanner's memory has failed. Contact your service representative."},
    {0x05, "The scanner's fan has stopped. Turn the scanner off and on again."},
    {0x10, "The scanner's imprinter has failed. Check the imprinter cartridge."},
};

// Text of the module's hardware error code, or null.
const char* RuvGetMessage(const char* pszModule, int32_t lError, int32_t lCode, int32_t /*lReserved*/) {
  if (!pszModule || lError != kHardwareError) return nullptr;
  if (lstrcmpi(pszModule, "KM310") != 0) return nullptr;
  for (const Message& m : kKm310Messages)
    if (m.code == lCode) return m.text;
  return nullptr;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(nullptr, nullptr, Export("RuvGetMessage", &RuvGetMessage))

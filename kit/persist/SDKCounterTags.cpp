// The page counters as one comma-separated text for the host: read as they stand or as the next
// page will carry them, and set from such a text.
#include <cstring>
#include <string>

#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/ZonCodes.h"
#include "kit/tags/SDKTagBaseC.h"
#include "platform/threads.h"

namespace {

// Waits for a running batch to end, polling every 500 ms for at most 5 seconds; true when it
// ended.
bool WaitForScanEnd(const SDKDriverBaseC& driver) {
  for (int i = 0; i < 10 && driver.m_bScanning.load(); ++i) Sleep(500);
  return !driver.m_bScanning.load();
}

int32_t ValueOf(SDKTagBaseC* pTag) { return pTag ? pTag->GetLong(0) : 0; }

// A signed decimal with leading blanks; no digits give 0. Wraps like 32-bit arithmetic.
int32_t LeadingNumber(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

// The text after the next comma, or null when there is none.
const char* PastComma(const char* p) {
  const char* comma = std::strchr(p, ',');
  return comma ? comma + 1 : nullptr;
}

}  // namespace

void SDKDriverBaseC::GetCounterTags(uint16_t wSize, uintptr_t lParam2) {
  SDKTagBaseC* mode = PersistTag(StdTagCounterEnable);
  if (!mode) throw ZON_ERR_PARAM;
  SDKTagBaseC* single = PersistTag(StdTagCounter);
  SDKTagBaseC* group[3] = {PersistTag(StdTagCounter6EA), PersistTag(StdTagCounter6EB),
                           PersistTag(StdTagCounter6EC)};
  int32_t values[4];
  int32_t count = 0;
  if (mode->GetLong(0) == 1) {
    // The next page's counters: the last page's, the first of each counter one further.
    if (single) values[count++] = m_lCounterValues[0] + 1;
    if (group[0]) {
      values[count++] = m_lCounterValues[1] + 1;
      values[count++] = m_lCounterValues[2];
      values[count++] = m_lCounterValues[3];
    }
  } else {
    WaitForScanEnd(*this);  // the current values are reported even when the batch goes on
    if (single) values[count++] = ValueOf(single);
    if (group[0]) {
      for (SDKTagBaseC* tag : group) values[count++] = ValueOf(tag);
    }
  }
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  // At most wSize bytes: a text that does not fit is cut and not terminated.
  if (char* buffer = reinterpret_cast<char*>(lParam2)) {
    if (text.size() < wSize) {
      std::memcpy(buffer, text.c_str(), text.size() + 1);
    } else {
      std::memcpy(buffer, text.data(), wSize);
    }
  }
}

void SDKDriverBaseC::SetCounterTags(uintptr_t lParam2) {
  SDKTagBaseC* mode = PersistTag(StdTagCounterEnable);
  if (!mode) throw ZON_ERR_PARAM;
  if (!WaitForScanEnd(*this)) throw ZON_ERR_PARAM;
  const char* text = reinterpret_cast<const char*>(lParam2);
  if (!text || mode->GetLong(0) == 0) return;
  if (SDKTagBaseC* single = PersistTag(StdTagCounter); single && text && *text) {
    single->SetLong(0, LeadingNumber(text));
    text = PastComma(text);
  }
  if (PersistTag(StdTagCounter6EA)) {
    for (SDKStdTag e : {StdTagCounter6EA, StdTagCounter6EB, StdTagCounter6EC}) {
      if (!text || !*text) break;
      if (SDKTagBaseC* tag = PersistTag(e)) tag->SetLong(0, LeadingNumber(text));
      text = PastComma(text);
    }
  }
}

// Transfer statistics of image reads.
#include "driver/commands/CommandStatistics.h"

#include <cstdio>
#include <new>

#include "driver/core/ProfileFunctions.h"
#include "platform/msgbox.h"
#include "platform/timeapi.h"

namespace {

// Times reads and groups them by transfer size. RunRead in the I/O layer calls Start before a READ
// and Record after it; Report turns the collected ticks into text and Show displays it. The list,
// its count and the start mark share one lock, and the process-wide instance is used where no
// other is supplied.
constexpr size_t kReportSize = 10240;

int64_t Now() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

}  // namespace

CommandStatisticsC::CommandStatisticsC(bool bEnabled) : m_bEnabled(bEnabled) {}

CommandStatisticsC::~CommandStatisticsC() { Clear(); }

void CommandStatisticsC::Start() {
  CCritSecLock hold(m_cs);
  m_llStart = Now();
}

void CommandStatisticsC::Record(int32_t lBytes) {
  // Taken before the lock, so waiting for it does not lengthen the sample.
  int64_t now = Now();
  CCritSecLock hold(m_cs);
  // Zero means no Start is pending, and nothing is counted.
  if (m_llStart == 0) return;
  CommandStatisticsEntry* entry = m_pFirst;
  while (entry && entry->lBytes != lBytes) entry = entry->pNext;
  if (!entry) {
    // Appended at the tail, so the report lists sizes in the order they were first seen.
    entry = new (std::nothrow) CommandStatisticsEntry{lBytes, 0, 0, m_pLast, nullptr};
    if (!entry) return;  // the sample is dropped; the mark stays
    if (m_pLast) {
      m_pLast->pNext = entry;
    } else {
      m_pFirst = entry;
    }
    m_pLast = entry;
    ++m_dwCount;
  }
  entry->dwCount += 1;
  entry->llTotal += now - m_llStart;
  // Uses up the mark: one Start gives at most one sample.
  m_llStart = 0;
}

void CommandStatisticsC::Clear() {
  CCritSecLock hold(m_cs);
  for (CommandStatisticsEntry* entry = m_pFirst; entry;) {
    CommandStatisticsEntry* next = entry->pNext;
    delete entry;
    entry = next;
  }
  m_pFirst = m_pLast = nullptr;
  m_dwCount = 0;
  // A read under way during Clear therefore leaves no sample.
  m_llStart = 0;
}

std::string CommandStatisticsC::Report(int64_t llFrequency) const {
  CCritSecLock hold(m_cs);
  std::string text;
  if (llFrequency <= 0) return text;
  for (const CommandStatisticsEntry* e = m_pFirst; e; e = e->pNext) {
    // Zero ticks would divide by zero below.
    if (e->dwCount == 0 || e->llTotal <= 0) continue;
    int64_t ms = e->llTotal * 1000 / llFrequency;
    // Ten reads of 65536 bytes in 5,000,000 ticks at 10 MHz give 500 ms and 1310720 bytes a
    // second, shown as 1280 KB/s.
    double bytesPerTick = static_cast<double>(e->lBytes) * e->dwCount / static_cast<double>(e->llTotal);
    int64_t bytesPerSecond = static_cast<int64_t>(bytesPerTick * static_cast<double>(llFrequency));
    char line[160];
    int n = snprintf(line, sizeof(line), "%d bytes x %d: total %d ms: %f KB/s\r\n",
                     static_cast<int>(e->lBytes), static_cast<int>(e->dwCount), static_cast<int>(ms),
                     static_cast<double>(bytesPerSecond) / 1024.0);
    // Stops at the first line that would reach the limit, so the text ends with a whole line.
    if (n <= 0 || text.size() + static_cast<size_t>(n) >= kReportSize) break;
    text.append(line, static_cast<size_t>(n));
  }
  return text;
}

void CommandStatisticsC::Show(HWND hOwner) const {
  if (!m_bEnabled) return;
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  std::string text = Report(frequency.QuadPart);
  MessageBox(hOwner, text.c_str(), "Statistics", MB_OK);
}

CommandStatisticsC& ProcessCommandStatistics() {
  // Built on the first call, so the setting is read once per process.
  static CommandStatisticsC statistics(
      km::driver::SettingsIni::GetInt(km::driver::kOptionsSection, "CommandStatistics") != 0);
  return statistics;
}

void ClearCommandStatistics() { ProcessCommandStatistics().Clear(); }

void ShowCommandStatistics(HWND hOwner) { ProcessCommandStatistics().Show(hOwner); }

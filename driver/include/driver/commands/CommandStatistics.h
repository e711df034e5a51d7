// Transfer statistics of image reads: how many READ(10) transfers of each size ran and how long
// they took, shown at the end of a batch when the option "CommandStatistics" (section
// "Options") is on.
//
// One object serves the process (all driver instances); the I/O layer starts a measurement when
// a READ(10) begins and records it when a read completes. A failed READ(10) leaves its start
// mark, which the next completed read then consumes under its own size.
#pragma once

#include <cstdint>
#include <string>

#include "classlib/CritSec.h"
#include "platform/types.h"

struct CommandStatisticsEntry {
  int32_t lBytes;                 // transfer size, the key
  uint32_t dwCount;               // timed transfers of that size
  int64_t llTotal;                // performance-counter ticks
  CommandStatisticsEntry* pPrev;
  CommandStatisticsEntry* pNext;
};

class CommandStatisticsC {
 public:
  explicit CommandStatisticsC(bool bEnabled);
  ~CommandStatisticsC();
  CommandStatisticsC(const CommandStatisticsC&) = delete;
  CommandStatisticsC& operator=(const CommandStatisticsC&) = delete;

  bool IsEnabled() const { return m_bEnabled; }
  // Marks the start of a timed transfer with the performance counter.
  void Start();
  // Adds the time since the start mark to the entry of this size; nothing without a mark.
  void Record(int32_t lBytes);
  // Drops every entry and the start mark.
  void Clear();

  // One line per entry with transfers: "%d bytes x %d: total %d ms: %f KB/s\r\n", at most
  // 10,239 characters (lines that do not fit are left out).
  std::string Report(int64_t llFrequency) const;
  // The report in a box captioned "Statistics"; nothing when the statistics are off.
  void Show(HWND hOwner) const;

  const CommandStatisticsEntry* First() const { return m_pFirst; }
  uint32_t EntryCount() const { return m_dwCount; }
  int64_t StartMark() const { return m_llStart; }

 private:
  CommandStatisticsEntry* m_pFirst = nullptr;
  CommandStatisticsEntry* m_pLast = nullptr;
  uint32_t m_dwCount = 0;
  int64_t m_llStart = 0;
  bool m_bEnabled;
  mutable CCritSec m_cs;  // Clear and Show come from the page flow, outside the I/O lock
};

// The process's statistics; the option is read when it is first used.
CommandStatisticsC& ProcessCommandStatistics();
// At the start and at the finish of a batch.
void ClearCommandStatistics();
void ShowCommandStatistics(HWND hOwner);

// The kit's built-in classes of the feeder, separator and timer tags: the bell, the maximum time,
// the manual-feed time-out, the batch-separator detection and the timer switch.
#pragma once

#include <cstdint>

#include "kit/tags/SDKTagLongC.h"

inline constexpr uint16_t TAG_BELL = 0x508;
inline constexpr uint16_t TAG_MAXTIME = 0x505;
inline constexpr uint16_t TAG_MANUALTIMEOUT = 0x6A6;
inline constexpr uint16_t TAG_DISABLETIMER = 0x1600;

// Values of DetectJobSep: what happens to a batch-separator sheet.
inline constexpr int32_t TAG_DETECTJOBSEP_NOSTOP_NOEJECT = 1;
inline constexpr int32_t TAG_DETECTJOBSEP_NOSTOP_EJECT = 2;
inline constexpr int32_t TAG_DETECTJOBSEP_STOP_NOEJECT = 3;
inline constexpr int32_t TAG_DETECTJOBSEP_STOP_EJECT = 4;
inline constexpr int32_t TAG_DETECTJOBSEP_NOSTOP_EJTSCAN = 5;
inline constexpr int32_t TAG_DETECTJOBSEP_STOP_EJTSCAN = 6;

// Scan-option bits that together offer manual feed with a time-out.
inline constexpr uint32_t SDK_SCANOPTION_MANUALFEED = 0x1000;
inline constexpr uint32_t SDK_SCANOPTION_FEEDTIMEOUT = 0x10000;

// Bell: the one value 0.
class BellBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_BELL; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// MaxTime: the one value 10.
class MaxTimeBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_MAXTIME; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// ManualTimeout: while the scan options offer manual feed with a time-out, id 0x6A6 and the
// range of the model's minimum .. maximum time-out with its default; otherwise id 0 (found by
// name) and the one value 0. Available while a "ManualFeed" tag is on.
class ManualTimeoutBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override;
  bool IsPublic() override { return true; }
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  void GetDisabledValue(SDKLongC& value) override;

 private:
  bool Offered();
};

// DetectJobSep: the one value 0; the values read as their labels.
class DetectJobSepBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_DETECTJOBSEP; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

// DisableTimer: 0 or 1, default 0.
class DisableTimerBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return TAG_DISABLETIMER; }
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
};

// The label of a DetectJobSep value (English, before localisation); "Bad Value" for others.
const char* DetectJobSepText(int32_t lValue);

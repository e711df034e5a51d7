// The orientation tags. ScanOrientation (0x113, S) and DataOrientation (0x114, D) keep values,
// quarter turns 1 to 4; the private tags present views of them:
//   PageOrientation  P = D
//   FeedOrientation  F = ((D - S) AND 3) + 1
//   TotalOrientation T = 4 (P - 1) + F, 1 to 8
// Writing a view rewrites S and D; saving, restoring, flushing and defaulting a view act on the
// tags it presents. Without a separate data orientation (the scanner turns the data as it scans)
// D follows S. The choices depend on whether the selected page fits the scanner's width.
#pragma once

#include <cstdint>

#include "kit/tags/SDKTagLongC.h"

class ScanOrientationBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x113; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  // Stores the value and, when that changed the stored value, resets the scan area kept in
  // inches.
  void SetLong(int32_t index, int32_t lValue) override;
};

// The model supplies the choices.
class DataOrientationBaseC : public SDKTagLongC {
 public:
  int32_t GetTagID() override { return 0x114; }
  int32_t GetLong(int32_t index) override;
  // Moves ScanOrientation along when D follows S (S resets the inch area when it changes); stores
  // the value and, with a separate data orientation, resets the inch area when that changed the
  // stored value.
  void SetLong(int32_t index, int32_t lValue) override;
  // "Portrait", "Landscape", "180-Degrees", "270-Degrees", localised.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
};

class PageOrientationBaseC : public SDKTagLongC {
 public:
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void SetDefault() override;
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
};

// Available only with a separate data orientation; reads 1 otherwise.
class FeedOrientationBaseC : public SDKTagLongC {
 public:
  bool IsPublic() override { return false; }
  bool IsAvailable() override;
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void SetDefault() override;
  // "Top edge first", "Left edge first", "Bottom edge first", "Right edge first", localised.
  const char* GetChoiceText(int32_t n, uint32_t dwMask) override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
  void GetDisabledValue(SDKLongC& value) override { value = 1; }
};

// Reads and writes through the PageOrientation and FeedOrientation tags, found by name
// (ZON_ERR_NOTAG without them).
class TotalOrientationBaseC : public SDKTagLongC {
 public:
  bool IsPublic() override { return false; }
  void GetChoice(SDKChoiceHolderC& holder) override;
  int32_t GetLong(int32_t index) override;
  void SetLong(int32_t index, int32_t lValue) override;
  void SetDefault() override;
  void SaveValue() override;
  void RestoreValue() override;
  void FlushValue() override;
};

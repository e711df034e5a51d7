// SupportLibraryC: the driver's calls into the maker's support library ("sbinfo.dll") and the
// small record it exchanges with it.
//
// The buffer calls and the multi-start check use the library only when the process has it loaded
// already; the exception handler loads it from the maker's shared files. A missing library or
// function gives the neutral answers below, never an error.
#pragma once

#include <cstdint>

namespace km::driver {

class SupportLibraryC {
 public:
  static constexpr uint32_t kRecordSize = 8;

  // The record's value word (the pending batch-separation flag).
  uint32_t Value() const { return m_dwValue; }
  void SetValue(uint32_t dwValue) { m_dwValue = dwValue; }

  // Hands the record {8, value} to the library; its answer, or 0.
  int32_t SuSaveBuffer();
  // Zeroes the record and lets the library fill it; its answer, or 0.
  int32_t SuRestoreBuffer();
  // Whether a further start of the driver is allowed; true without the library or function.
  bool SuIsMultiStartChecked();
  // With the "ExceptionHandler" option non-zero, installs the library's exception handler with
  // (1, 1, 1) and keeps the library loaded; its answer, or 0 (option off, library or function
  // missing, the library then freed again).
  int32_t SuSetExceptionHandler(int32_t lExceptionHandlerOption);

 private:
  uint32_t m_dwSize = kRecordSize;
  uint32_t m_dwValue = 0;
};

}  // namespace km::driver

// AppInfo: what the host-application information library ("ruvchkap.dll") says about the program
// that loaded the driver.
//
// The library identifies the host and fills a 588-byte record; the driver keeps it as it came,
// little-endian, and reads the fields it needs by offset. Without the library the record holds
// only its size and version, and the answer is -1.
#pragma once

#include <cstdint>

namespace km::driver {

class AppInfo {
 public:
  static constexpr uint32_t kRecordSize = 588;
  static constexpr uint32_t kHostPathOffset = 8;
  static constexpr uint32_t kHostPathChars = 0x1D0 - kHostPathOffset;

  // Offsets of the 32-bit fields the driver knows.
  enum Field : uint32_t {
    NoDefaultPageSize = 0x1D0,
    NoAutoSize = 0x1D4,
    NoCloseItem = 0x1F8,
    ContrastManualAlways = 0x1FC,
    PanelCloseMode = 0x200,
    DetectPageTypeKept = 0x204,
    DetectJobSepKept = 0x208,
    CompressionMode = 0x20C,
    FixedImageSize = 0x210,
    PageCheckMode = 0x218,
    RestoreFileMode = 0x21C,
    CapabilityFlags = 0x220,
    NoDetectPageType = 0x224,
    // The flags of the default settings-file save. No save of this driver takes flags: kept in
    // the record, read by nothing.
    SaveFileFlags = 0x228,
    PageSizeFlags = 0x230,
    SaveFileMode = 0x234,
  };
  // CapabilityFlags: colour detection is not offered.
  static constexpr uint32_t kNoColorDetection = 0x8000;

  // Asks the library about the host (the library is loaded for the call only).
  AppInfo();

  // The library's answer; -1 when it or its function is missing.
  int32_t Answer() const { return m_lAnswer; }
  uint32_t Get(Field field) const;
  // The host executable's path (zero-terminated within its field).
  const char* HostPath() const { return reinterpret_cast<const char*>(m_Record + kHostPathOffset); }
  const uint8_t* Record() const { return m_Record; }

  // Tell the library that the host uses several streams, or batch separation. The library's
  // answer, or the thread's last error when the library or the function is missing.
  static int32_t SetMultiStreamApp(int32_t lValue);
  static int32_t SetBatchSepApp(int32_t lValue);

 private:
  uint8_t m_Record[kRecordSize];
  int32_t m_lAnswer;
};

}  // namespace km::driver

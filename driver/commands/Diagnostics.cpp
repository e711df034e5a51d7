// RECEIVE DIAGNOSTIC RESULTS, the text of a hardware error, and the firmware identity.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/commands/DriverCommands.h"
#include "driver/core/SharedFilesLoadLibrary.h"
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/ZonCodes.h"

namespace {

// Fetches the device's diagnostic code, turns a hardware code into readable text, and reads the
// vendor and version through a separate command. Each command pairs a block class with a data
// class whose size matches its transfer length. GetHardwareErrorText prefers the message library
// and falls back to a localised format, which SameConversions must approve before it reaches
// snprintf.
class ReceiveDiagnosticResultsCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0x1C};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdBytesC reserved{this, "reserved", 1};
  // Matches the data block: 1 + 1 + 2 + 4 bytes.
  SDKCmdWordC TransferLength{this, "TransferLength", 8};
  SDKCmdBitFieldC bitfield5{this};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdEndC end{this, "ReceiveDiagnosticResultsCDB"};
};

class ReceiveDiagnosticResultsData : public SDKCmdC {
 public:
  SDKCmdByteC PageCode{this, "PageCode", 0x80};
  SDKCmdBytesC reserved{this, "reserved", 1};
  SDKCmdWordC PageLength{this, "PageLength", 4};
  SDKCmdDwordC ErrorCode{this, "ErrorCode", 0};
  SDKCmdEndC end{this, "ReceiveDiagnosticResultsData"};
};

class SeriveCDB : public SDKCmdC {
 public:
  SDKCmdByteC OperationCode{this, "OperationCode", 0xFF};
  SDKCmdBitFieldC bitfield1{this};
  SDKCmdBitsC LUN{this, "LUN", 0xE0};
  SDKCmdByteC Mode{this, "Mode", 0xCF};
  SDKCmd3ByteC SubMode{this, "SubMode", 0};
  // 24 bytes, the 16 of VendorId and the 8 of Version.
  SDKCmd3ByteC TransferLength{this, "TransferLength", 0x18};
  SDKCmdBitFieldC bitfield9{this};
  SDKCmdBitsC VendorUnique{this, "VendorUnique", 0xC0};
  SDKCmdBitsC Flag{this, "Flag", 0x02};
  SDKCmdBitsC Link{this, "Link", 0x01};
  SDKCmdEndC end{this, "SeriveCDB"};
};

class SeriveData : public SDKCmdC {
 public:
  SDKCmdBytesC VendorId{this, "VendorId", 16};
  SDKCmdBytesC Version{this, "Version", 8};
  SDKCmdEndC end{this, "SeriveData"};

  // A text field: zeroed, then the text with its terminator where it fits.
  static void SetText(const SDKCmdBytesC& field, const char* pszText) {
    std::memset(field.Bytes(), 0, static_cast<size_t>(field.Size()));
    size_t n = std::strlen(pszText) + 1;
    // A text that fills the field loses its terminator: "SIMULATE" takes all 8 bytes of Version.
    // GetText adds one of its own, so the text still reads back whole.
    if (n > static_cast<size_t>(field.Size())) n = static_cast<size_t>(field.Size());
    std::memcpy(field.Bytes(), pszText, n);
  }
  // A text field terminated into `out` (field size + 1 bytes).
  static void GetText(const SDKCmdBytesC& field, char* pszOut) {
    std::memcpy(pszOut, field.Bytes(), static_cast<size_t>(field.Size()));
    pszOut[field.Size()] = '\0';
  }
};

constexpr size_t kErrorTextMax = 256;
constexpr const char kHardwareFormat[] = "Scanner hardware problem: %03X";

// A translated format is used only when its one conversion is the original's.
bool SameConversions(const std::string& format) {
  int conversions = 0;
  // The format is later given one unsigned argument, so a second conversion or another kind would
  // read an argument that is not there or has the wrong type. "100%% %03X" passes; "%s" fails, and
  // so does a text without a conversion.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (format.compare(i, 2, "%%") == 0) {
      ++i;
    } else if (format.compare(i, 4, "%03X") == 0) {
      ++conversions;
      i += 3;
    } else {
      return false;
    }
  }
  return conversions == 1;
}

}  // namespace

int32_t DriverCommandsC::ReceiveDiagnosticResults() {
  try {
    ReceiveDiagnosticResultsCDB cdb;
    ReceiveDiagnosticResultsData data;
    ReadData(&cdb, &data, 0);
    return data.ErrorCode.Get();
  } catch (int32_t code) {
    // On failure the thrown code takes the place of the device's error code.
    return code;
  }
}

int32_t DriverCommandsC::GetHardwareErrorText(int32_t lHardwareCode, char* pszOut) {
  SDKContextGuardC context(&Driver());
  std::string text;
  bool bHaveText = false;
  if (HMODULE hLibrary = SharedFilesLoadLibrary("ruvdrvrerr.dll", nullptr, 0)) {
    auto pfnMessage = reinterpret_cast<RuvGetMessageProc>(GetProcAddress(hLibrary, "RuvGetMessage"));
    if (pfnMessage) {
      char szModule[sizeof(Driver().m_szModuleName)];
      // strncpy adds no terminator when the name fills the space, hence the next line. Working on
      // a copy keeps the driver's own name in its original case.
      std::strncpy(szModule, Driver().m_szModuleName, sizeof(szModule) - 1);
      szModule[sizeof(szModule) - 1] = '\0';
      for (char* p = szModule; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
      if (const char* pszMessage = pfnMessage(szModule, ZON_ERR_HARDWARE, lHardwareCode, 0)) {
        // The text is copied into the string before FreeLibrary, since the message may lie inside
        // the library.
        text = SDKLocalise(pszMessage);
        bHaveText = true;
      }
    }
    FreeLibrary(hLibrary);
  }
  if (!bHaveText) {
    std::string format = SDKLocalise(kHardwareFormat);
    if (!SameConversions(format)) format = kHardwareFormat;
    char szText[kErrorTextMax];
    // Pads to three hex digits: code 0x1A shows as 01A, and longer codes keep all their digits.
    std::snprintf(szText, sizeof(szText), format.c_str(), static_cast<unsigned>(lHardwareCode));
    text = szText;
  }
  // A null buffer asks for the size with terminator: 30 for "Scanner hardware problem: 01A". The
  // copying path returns 29 for the same text, without the terminator.
  if (!pszOut) return static_cast<int32_t>(text.size() + 1);
  // Copies at most 255 characters, so a 256-byte buffer is enough.
  size_t n = text.size() < kErrorTextMax - 1 ? text.size() : kErrorTextMax - 1;
  std::memcpy(pszOut, text.data(), n);
  pszOut[n] = '\0';
  return static_cast<int32_t>(n);
}

void DriverCommandsC::GetServiceIdentity(uint32_t dwSubMode, char* pszVendor, char* pszVersion) {
  SeriveCDB cdb;
  SeriveData data;
  cdb.SubMode.Set(dwSubMode);
  // Comes before the simulated texts, which would otherwise be overwritten. If it throws, the
  // caller's buffers stay untouched.
  ReadData(&cdb, &data, 0);
  if (Transport().IsSimulated()) {
    SeriveData::SetText(data.VendorId, "TARVEX");
    SeriveData::SetText(data.Version, "SIMULATE");
  }
  // The buffers need one byte more than the fields: 17 for the vendor and 9 for the version.
  if (pszVendor) SeriveData::GetText(data.VendorId, pszVendor);
  if (pszVersion) SeriveData::GetText(data.Version, pszVersion);
}

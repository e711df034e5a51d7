// The ASPI transport: loading the layer, host adapters, connection names, enumeration and the
// INQUIRY match.
#include "kit/device/SDKScsiC.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "kit/device/DeviceBlocks.h"
#include "platform/input.h"
#include "platform/modules.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/version.h"
#include "SDKAspiRequest.h"

namespace {

// HA_Unique[2] of an adapter that reports the residual count of a transfer.
constexpr BYTE kResidualCountSupport = 0x02;

constexpr const char kAspiLibrary[] = "wnaspi32.dll";
// This is both the default and the ceiling for AllocTransferBuffer: a request for 0 bytes or for
// more than this ends up here.
constexpr uint32_t kDefaultTransferBuffer = 0x80000;  // 512 KB

}  // namespace

// The top three bits of the operation code select the length: 0x12 >> 5 is 0 and gives 6, 0x28
// gives 10, 0xA8 gives 12. Groups 3 and 4 give 0, which ExecuteCDB takes as unknown and refuses
// unless its caller passed a length.
int32_t SDKCdbLengthOfGroup(BYTE ucOperationCode) {
  static constexpr int32_t kLengths[8] = {6, 10, 10, 0, 0, 12, 6, 10};
  return kLengths[ucOperationCode >> 5];
}

// The high bit of GetAsyncKeyState means the key is down at the moment of the call, so both keys
// must be held while Init or IterateNext runs.
bool SDKScsiC::DeveloperKeysHeld() {
  return (GetAsyncKeyState(VK_CONTROL) & 0x8000) && (GetAsyncKeyState(VK_SHIFT) & 0x8000);
}

SDKScsiC::SDKScsiC() = default;

SDKScsiC::~SDKScsiC() {
  UnloadLayer();
  ReapAbandoned(true);
}

// ---- Loading ----

void SDKScsiC::Init(int32_t iFlags) {
  m_bProbing = 0;
  // Drops the request and any layer still loaded, so a repeated Init starts from the unloaded
  // state.
  Uninit();
  m_dwInitFlags = static_cast<uint32_t>(iFlags);
  // Zero differs from the 5000 set next, which makes the first ExecuteCDB pass the timeout on to
  // the layer.
  m_dwAppliedTimeout = 0;
  SetTimeout(5000);
  SetSenseLength(14);

  // The flag limits the search to the system directory, so a DLL of the same name beside the
  // program or in the current directory is not picked up.
  m_hAspiLibrary = LoadLibraryEx(kAspiLibrary, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!m_hAspiLibrary) {
    m_bAspiUnavailable = 1;
  } else {
    m_bAspiUnavailable = 0;
    m_pfnSendASPI32Command = reinterpret_cast<PFN_SendASPI32Command>(
        GetProcAddress(m_hAspiLibrary, "SendASPI32Command"));
    m_pfnGetASPI32SupportInfo = reinterpret_cast<PFN_GetASPI32SupportInfo>(
        GetProcAddress(m_hAspiLibrary, "GetASPI32SupportInfo"));
    // These two entry points are required. The buffer functions below are optional: without them
    // AllocTransferBuffer returns false. UnloadLayer clears m_hAspiLibrary, which makes the later
    // steps of Init skip themselves.
    if (!m_pfnSendASPI32Command || !m_pfnGetASPI32SupportInfo) {
      m_bAspiUnavailable = m_bAspiRejected = 1;
      UnloadLayer();
    } else {
      m_pfnGetASPI32Buffer = reinterpret_cast<PFN_GetASPI32Buffer>(
          GetProcAddress(m_hAspiLibrary, "GetASPI32Buffer"));
      m_pfnFreeASPI32Buffer = reinterpret_cast<PFN_FreeASPI32Buffer>(
          GetProcAddress(m_hAspiLibrary, "FreeASPI32Buffer"));
    }
  }

  if (m_hAspiLibrary) {
    // The low byte is the adapter count and the next byte the status: 0x0102 means status 1 and
    // two adapters.
    DWORD support = m_pfnGetASPI32SupportInfo();
    BYTE status = static_cast<BYTE>(support >> 8);
    if (status == aspi::SS_COMP) {
      m_ucAdapterCount = static_cast<BYTE>(support);
    } else if (DeveloperKeysHeld()) {
      // The layer stays loaded with no adapters, so IterateNext finds no real address to try.
      m_ucAdapterCount = 0;
    } else {
      m_bAspiRejected = m_bAspiUnavailable = 1;
      UnloadLayer();
    }
  }

  if (m_hAspiLibrary) {
    m_bAspi45 = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSize(kAspiLibrary, &handle);
    if (size) {
      std::vector<BYTE> info(size);
      VS_FIXEDFILEINFO* fixed = nullptr;
      UINT length = 0;
      if (GetFileVersionInfo(kAspiLibrary, handle, size, info.data()) &&
          VerQueryValue(info.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length) && fixed) {
        m_dwAspiFileVersion = fixed->dwFileVersionMS;
        // The high word is the major version and the low word the minor: 0x0004003C is 4.60 and
        // passes the test. The flag decides whether Open reads a transfer limit from the adapter.
        uint32_t major = m_dwAspiFileVersion >> 16, minor = m_dwAspiFileVersion & 0xFFFF;
        m_bAspi45 = major > 4 || (major == 4 && minor >= 5);
      }
    }

    // The table holds eight adapters; further ones are not used.
    BYTE adapters = m_ucAdapterCount < 8 ? m_ucAdapterCount : 8;
    for (BYTE ha = 0; ha < adapters; ++ha) {
      m_abAdapterPresent[ha] = 1;
      SRB_HAInquiry srb{};
      if (!InquireAdapter(ha, &srb)) break;
      if (srb.HA_SCSI_ID == 0xFF) {
        // RescanBus skips an adapter marked absent, and IterateNext steps past it when it moves on
        // from another adapter.
        m_abAdapterPresent[ha] = 0;
      } else {
        RaiseAlignment(srb, true);
      }
    }
  }
  if (m_wAlignment < 2) m_wAlignment = 16;
  uintptr_t area = reinterpret_cast<uintptr_t>(m_abInquiryArea);
  // Rounds up to the next aligned address: with alignment 16 and an area at 0x1009 the offset is
  // 7. The outer modulo keeps the offset 0 when the area is already aligned. The area needs room
  // for SDK_INQUIRY_DATA_SIZE plus alignment - 1 bytes.
  m_pInquiry = m_abInquiryArea + (m_wAlignment - area % m_wAlignment) % m_wAlignment;

  m_pRequest = SDKAspiRequest::Create();
  if (!m_pRequest) throw ZON_ERR_NOMEM;
}

// The order matters: the buffer is freed and abandoned requests are aborted through the layer's
// own functions, so both must happen before FreeLibrary and before the pointers are cleared. A
// nonzero AB_BufLen marks a buffer that is held, so a second call finds nothing to free.
void SDKScsiC::UnloadLayer() {
  if (m_AspiBuffer.AB_BufLen && m_pfnFreeASPI32Buffer) m_pfnFreeASPI32Buffer(&m_AspiBuffer);
  m_AspiBuffer.AB_BufLen = 0;
  m_pTransferBuffer = nullptr;
  m_dwTransferLength = 0;
  ReapAbandoned(true);
  if (m_hAspiLibrary) FreeLibrary(m_hAspiLibrary);
  m_hAspiLibrary = nullptr;
  m_pfnSendASPI32Command = nullptr;
  m_pfnGetASPI32SupportInfo = nullptr;
  m_pfnGetASPI32Buffer = nullptr;
  m_pfnFreeASPI32Buffer = nullptr;
}

void SDKScsiC::Uninit() {
  m_pRequest.reset();
  UnloadLayer();
}

// The outcome is read from SRB_Status, not from the call's return value. The block is cleared
// first, so fields the layer does not fill read as zero.
bool SDKScsiC::InquireAdapter(BYTE ucAdapter, SRB_HAInquiry* pSrb) {
  *pSrb = SRB_HAInquiry{};
  pSrb->SRB_Cmd = aspi::SC_HA_INQUIRY;
  pSrb->SRB_Status = 4;
  pSrb->SRB_HaId = ucAdapter;
  pSrb->SRB_Flags = 8;
  m_pfnSendASPI32Command(pSrb);
  return pSrb->SRB_Status == aspi::SS_COMP;
}

void SDKScsiC::RaiseAlignment(const SRB_HAInquiry& srb, bool bTrace) {
  if (bTrace) {
    SDKPrint(SDK_TRACE_SCSI_CMD, "Alignment: HA_Unique[0] = 0x%x, HA_Unique[1] = 0x%x\n",
             srb.HA_Unique[0], srb.HA_Unique[1]);
  }
  uint16_t mask = static_cast<uint16_t>(srb.HA_Unique[0] | srb.HA_Unique[1] << 8);
  // The adapter reports a mask, and the alignment is the mask plus one: 0x001F gives 32. The value
  // only rises, so it suits the strictest adapter seen: 0x000F leaves an alignment of 16 alone.
  // Masks above 256 are ignored.
  if (mask != 0 && mask >= m_wAlignment && mask <= 256) m_wAlignment = static_cast<uint16_t>(mask + 1);
}

// ---- Connections ----

void SDKScsiC::Open(const char* pszName) {
  const char* name = pszName ? pszName : "";
  SDKPrint(SDK_TRACE_SCSI_CMD, "Open got [%s]", name);
  if (strcasecmp(name, "None") == 0) {
    m_bSimulated = 1;
    return;
  }
  m_bSimulated = 0;
  m_ucHostAdapter = m_ucTarget = m_ucLun = 0;

  if (strncmp(name, "SCSI ", 5) != 0) throw ZON_ERR_PARAM;
  const char* p = name + 5;
  // Each number is a byte: one past 255 names no adapter, target or unit and is refused, never
  // cut to its low byte ("SCSI 257" would select target 1).
  auto number = [&p]() {
    if (!isdigit(static_cast<unsigned char>(*p))) throw ZON_ERR_PARAM;
    unsigned value = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      value = value * 10 + static_cast<unsigned>(*p++ - '0');
      if (value > 0xFF) throw ZON_ERR_PARAM;
    }
    return static_cast<BYTE>(value);
  };
  // The first number counts as the target until a '-' shows it was the adapter: "SCSI 4" is target
  // 4 on adapter 0, while "SCSI 1-4:2" is adapter 1, target 4, unit 2.
  m_ucTarget = number();
  if (*p == '-') {
    ++p;
    m_ucHostAdapter = m_ucTarget;
    m_ucTarget = number();
  }
  if (*p == ':') {
    ++p;
    m_ucLun = number();
    SDKPrint(SDK_TRACE_SCSI_CMD, "got m_ucLun of %d", m_ucLun);
  }
  if (*p != '\0') throw ZON_ERR_PARAM;

  m_dwInquiryLength = 0;
  // Opening succeeds without a layer; the first command then fails with ZON_ERR_ASPINODEVICE.
  if (!m_hAspiLibrary) return;
  // Lifts the limit first, so one taken from a previously opened adapter does not carry over.
  m_dwMaxTransfer = 0xFFFFFFFFu;
  SRB_HAInquiry srb{};
  InquireAdapter(m_ucHostAdapter, &srb);
  RaiseAlignment(srb, false);
  // An adapter that counts what a transfer left undone tells a short read from a whole one.
  m_bResidualCount = (srb.HA_Unique[2] & kResidualCountSupport) != 0;
  // RaiseAlignment may have raised the alignment since Init, so the aligned start is worked out
  // again.
  uintptr_t area = reinterpret_cast<uintptr_t>(m_abInquiryArea);
  m_pInquiry = m_abInquiryArea + (m_wAlignment - area % m_wAlignment) % m_wAlignment;

  // The identifier fills 16 bytes and need not be terminated; the seventeenth byte stays zero and
  // ends the string.
  char identifier[17] = {};
  memcpy(identifier, srb.HA_Identifier, 16);
  SDKPrint(SDK_TRACE_SCSI_CMD, "Host Adapter ID is '%s'", identifier);
  for (char& c : identifier) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (m_bAspi45 && strncmp(identifier, "adpu160m", 8) != 0 && strncmp(identifier, "kf650", 5) != 0) {
    uint32_t pages = static_cast<uint32_t>(srb.HA_Unique[8]) |
                     static_cast<uint32_t>(srb.HA_Unique[9]) << 8 |
                     static_cast<uint32_t>(srb.HA_Unique[10]) << 16 |
                     static_cast<uint32_t>(srb.HA_Unique[11]) << 24;
    // One page is held back because a buffer that starts in mid-page touches one more page than
    // its size suggests: 17 pages allow 65536 bytes. A count of 1 gives 0 and sets no limit; a
    // count of 0 wraps to 0xFFFFF000, which is practically none.
    uint32_t limit = (pages - 1u) * 4096u;
    if (limit > 0 && limit <= m_dwMaxTransfer) m_dwMaxTransfer = limit;
  }
}

// Nothing belongs to a single connection; the layer stays loaded until Uninit, the next Init or
// the destructor.
void SDKScsiC::Close() {}

// Only stores the value; ExecuteCDB passes it to the layer before the next command. The previous
// value is returned so that a caller can put it back.
int32_t SDKScsiC::SetTimeout(int32_t iMilliseconds) {
  int32_t previous = static_cast<int32_t>(m_dwTimeout);
  m_dwTimeout = static_cast<uint32_t>(iMilliseconds);
  return previous;
}

uint32_t SDKScsiC::GetAspiFileVersion() { return m_dwAspiFileVersion; }

void SDKScsiC::SaveDeviceId() {
  // One byte per part: adapter 1, target 4, unit 2 is kept as 0x010402. There is a single slot,
  // which IterateBegin also overwrites.
  m_dwSavedId = static_cast<uint32_t>(m_ucHostAdapter) << 16 |
                static_cast<uint32_t>(m_ucTarget) << 8 | m_ucLun;
  SDKPrint(SDK_TRACE_SCSI_CMD, "Storing SCSI ID %d-%d.%d (0x%06x)", m_ucHostAdapter, m_ucTarget,
           m_ucLun, m_dwSavedId);
}

void SDKScsiC::RestoreDeviceId() {
  m_ucHostAdapter = static_cast<BYTE>(m_dwSavedId >> 16);
  m_ucTarget = static_cast<BYTE>(m_dwSavedId >> 8);
  m_ucLun = static_cast<BYTE>(m_dwSavedId);
  SDKPrint(SDK_TRACE_SCSI_CMD, "Restoring SCSI ID to %d-%d.%d", m_ucHostAdapter, m_ucTarget,
           m_ucLun);
}

// Places the address one step before the first, because IterateNext steps before it probes: 255
// plus 1 wraps to 0 in a byte. Bit 0 of the init flags chooses whether units are walked as well as
// targets.
void SDKScsiC::IterateBegin() {
  SaveDeviceId();
  m_ucHostAdapter = m_ucTarget = m_ucLun = 0;
  if (m_dwInitFlags & 1) {
    m_ucLun = 255;
  } else {
    m_ucTarget = 255;
  }
  m_dwInquiryLength = 0;
  m_bFirstIterate = 1;
  m_bSimulated = 1;
}

// The returned pointers refer to members that the next call overwrites. Once the adapters run out,
// the address saved by IterateBegin is restored; a caller that stops earlier is left on the last
// address probed.
bool SDKScsiC::IterateNext(const char*& pszName, const char*& pszDescription) {
  if (m_bFirstIterate) {
    m_bFirstIterate = 0;
    if (DeveloperKeysHeld()) {
      pszName = "None";
      pszDescription = "Simulated Connection";
      return true;
    }
  }
  m_bSimulated = 0;
  if (m_ucAdapterCount == 0 || !m_hAspiLibrary) return false;
  const bool units = (m_dwInitFlags & 1) != 0;
  for (;;) {
    // Step to the next address.
    bool nextTarget = true;
    if (units) {
      m_ucLun = static_cast<BYTE>(m_ucLun + 1);
      if (m_ucLun <= 7) {
        nextTarget = false;
      } else {
        m_ucLun = 0;
      }
    }
    if (nextTarget) {
      m_ucTarget = static_cast<BYTE>(m_ucTarget + 1);
      // Targets run from 0 to 15; past that the walk moves to the next adapter marked present.
      if (m_ucTarget > 15) {
        m_ucTarget = 0;
        BYTE ha = static_cast<BYTE>(m_ucHostAdapter + 1);
        while (ha < m_ucAdapterCount && ha < 8 && !m_abAdapterPresent[ha]) ++ha;
        if (ha >= m_ucAdapterCount || ha >= 8) {
          SDKPrint(SDK_TRACE_SCSI_CMD, "no more adapters.");
          RestoreDeviceId();
          return false;
        }
        m_ucHostAdapter = ha;
      }
    }

    if (m_ucHostAdapter != 0) {
      if (units) {
        snprintf(m_szIterName, sizeof(m_szIterName), "SCSI %d-%d:%d", m_ucHostAdapter, m_ucTarget, m_ucLun);
      } else {
        snprintf(m_szIterName, sizeof(m_szIterName), "SCSI %d-%d", m_ucHostAdapter, m_ucTarget);
      }
    } else if (units) {
      snprintf(m_szIterName, sizeof(m_szIterName), "SCSI %d:%d", m_ucTarget, m_ucLun);
    } else {
      snprintf(m_szIterName, sizeof(m_szIterName), "SCSI %d", m_ucTarget);
    }

    // While this is set, ExecuteCDB uses the base CheckResult by its qualified name. Every way out
    // of the probe has to clear it again.
    m_bProbing = 1;
    try {
      Inquire(36);
    } catch (int32_t) {
      bool untouched = true;
      // Inquire fills the area with 0xFF beforehand, so any other value shows that a device
      // answered despite the error. If all 36 bytes are untouched, the address is passed over.
      for (int i = 0; i < 36; ++i) untouched = untouched && m_pInquiry[i] == 0xFF;
      if (untouched) {
        m_bProbing = 0;
        continue;
      }
      SDKPrint(SDK_TRACE_SCSI_CMD,
               "we caught an error at inquiry (probably an overrun) but the data had been "
               "modified so we'll go ahead and test against it");
    }
    m_bProbing = 0;
    // Byte 0 as three decimal digits, then the 28 bytes of vendor, product and revision text from
    // offset 8. The precision is needed because that text has no terminator.
    snprintf(m_szIterDescription, sizeof(m_szIterDescription), "%03d%.28s", m_pInquiry[0] & 0xFF,
             reinterpret_cast<const char*>(m_pInquiry + 8));
    pszName = m_szIterName;
    pszDescription = m_szIterDescription;
    return true;
  }
}

void SDKScsiC::Inquire(int32_t iLength) {
  if (iLength < 0) iLength = 0;
  if (iLength > SDK_INQUIRY_DATA_SIZE) iLength = SDK_INQUIRY_DATA_SIZE;
  // Stays 0 until the read succeeds, so after a failure Match does not compare stale bytes.
  m_dwInquiryLength = 0;
  SDKPrint(SDK_TRACE_SCSI_CMD, "About to run Inquiry on %d-%d.%d", m_ucHostAdapter, m_ucTarget,
           m_ucLun);
  memset(m_pInquiry, 0xFF, SDK_INQUIRY_DATA_SIZE);
  InquiryCDB cdb;
  cdb.ucAllocationLength.Set(static_cast<uint8_t>(iLength));
  SDKScsiC::ReadDataBuffer(&cdb, m_pInquiry, static_cast<uint32_t>(iLength));
  m_dwInquiryLength = static_cast<uint32_t>(iLength);
  InquiryData data;
  memcpy(data.GetBuffer(), m_pInquiry, SDK_INQUIRY_DATA_SIZE);
  data.Dump(SDK_TRACE_SCSI_DATA);
}

// The expected text has two uppercase hex digits for each byte and the mask one character, where
// '1' means compare. With mask "101" and expected "05801F", byte 0 must be 05 and byte 2 must be
// 1F, while byte 1 may be anything.
bool SDKScsiC::Match(const char* pszExpected, const char* pszMask, int32_t iLength) {
  if (m_bSimulated) return true;
  if (m_bAspiUnavailable) return false;
  const char* expected = pszExpected ? pszExpected : "";
  const char* mask = pszMask ? pszMask : "";
  size_t expectedLength = strlen(expected);
  auto compare = [&]() {
    for (uint32_t i = 0; i < m_dwInquiryLength && static_cast<int32_t>(i) < iLength && mask[i]; ++i) {
      if (mask[i] != '1') continue;
      char hex[3];
      snprintf(hex, sizeof(hex), "%02X", m_pInquiry[i]);
      // Expected text too short for a byte that must be compared counts as a mismatch.
      if (2 * i + 1 >= expectedLength || expected[2 * i] != hex[0] || expected[2 * i + 1] != hex[1]) {
        return false;
      }
    }
    return true;
  };
  if (!compare()) return false;
  // The bytes already held are compared first, so a mismatch there costs no command. Only if they
  // agree and more are wanted is a longer inquiry sent and everything compared again.
  if (iLength > static_cast<int32_t>(m_dwInquiryLength)) {
    m_bProbing = 1;
    try {
      Inquire(iLength);
    } catch (int32_t) {
      m_bProbing = 0;
      return false;
    }
    m_bProbing = 0;
    return compare();
  }
  return true;
}

void SDKScsiC::RescanBus() {
  if (!m_hAspiLibrary) return;
  // The rescan takes a while: the wait cursor shows meanwhile.
  const HCURSOR hPrevious = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  for (BYTE ha = 0; ha < m_ucAdapterCount && ha < 8; ++ha) {
    if (!m_abAdapterPresent[ha]) continue;
    SRB_RescanPort srb{};
    srb.SRB_Cmd = aspi::SC_RESCAN_SCSI_BUS;
    srb.SRB_HaId = ha;
    m_pfnSendASPI32Command(&srb);
  }
  SetCursor(hPrevious);
}

// Returns the length asked for after capping, so a caller wanting more than m_dwMaxTransfer has to
// call again for the rest.
int32_t SDKScsiC::Read(BYTE* pBuffer, uint32_t dwLength) {
  if (dwLength > m_dwMaxTransfer) dwLength = m_dwMaxTransfer;
  ReadCDB cdb;
  cdb.TransferLength.Set(dwLength);
  SDKScsiC::ReadDataBuffer(&cdb, pBuffer, dwLength);
  return static_cast<int32_t>(dwLength);
}

void SDKScsiC::Send(const BYTE* pBuffer, uint32_t dwLength) {
  SendCDB cdb;
  cdb.TransferLength.Set(dwLength);
  SDKScsiC::WriteDataBuffer(&cdb, pBuffer, dwLength);
}

bool SDKScsiC::AllocTransferBuffer(uint32_t dwSize) {
  if (dwSize == 0 || dwSize >= kDefaultTransferBuffer) dwSize = kDefaultTransferBuffer;
  if (dwSize > m_dwMaxTransfer) dwSize = m_dwMaxTransfer;
  if (!m_pfnGetASPI32Buffer || !m_pfnFreeASPI32Buffer) return false;
  if (m_AspiBuffer.AB_BufLen) {
    m_pfnFreeASPI32Buffer(&m_AspiBuffer);
    m_AspiBuffer.AB_BufLen = 0;
  }
  for (;;) {
    m_AspiBuffer = ASPI32BUFF{};
    m_AspiBuffer.AB_BufLen = dwSize;
    if (m_pfnGetASPI32Buffer(&m_AspiBuffer)) {
      m_pTransferBuffer = m_AspiBuffer.AB_BufPointer;
      m_dwTransferLength = dwSize;
      return true;
    }
    if (dwSize <= 8192) break;
    // Tries ever smaller sizes until the layer agrees: 524288, 516096 and so on down to 8192. A
    // start of 20000 goes through 11808 and 3616, then gives up.
    dwSize -= 8192;
  }
  m_AspiBuffer.AB_BufLen = 0;
  m_pTransferBuffer = nullptr;
  m_dwTransferLength = 0;
  return false;
}

// The filter thread's data messages and its list of a JPEG page's data.
#include "driver/filter/FilterMessages.h"

#include <cstring>
#include <memory>
#include <new>

#include "classlib/DriverLog.h"
#include "classlib/RetryRule.h"
#include "kit/base/ZonCodes.h"

// Builds data messages as single allocations, the bytes lying right behind the object, and queues
// them in a list that keeps a running byte total. PutBufferData adds a message's size to the
// total, GetBufferData takes it off, and GetAllData drains the list through GetBufferData into one
// joined message. These methods share m_Total under m_csList, and GetAllData calls the others
// while holding it, so the lock must be one its own thread can take again.
SDKMsgDataVarC::SDKMsgDataVarC(uint32_t dwCapacity)
    : SDKMsgDataBaseC(0, reinterpret_cast<uint8_t*>(this + 1), dwCapacity) {}

SDKMsgDataVarC* SDKMsgDataVarC::Create(uint32_t dwCapacity) noexcept {
  // One spare byte, as the fixed-size messages keep behind their buffer.
  void* p = ::operator new(sizeof(SDKMsgDataVarC) + static_cast<size_t>(dwCapacity) + 1, std::nothrow);
  if (!p) return nullptr;
  return ::new (p) SDKMsgDataVarC(dwCapacity);
}

// The copy gets the full capacity and not just the used bytes, so it can be filled as far as the
// original.
SDKMsgC* SDKMsgDataVarC::Clone() const {
  CheckNotReleased("Clone");
  SDKMsgDataVarC* copy = Create(GetCapacity());
  if (!copy) throw ZON_ERR_NOMEM;
  std::memcpy(copy->GetPtr(), GetPtr(), GetSize());
  copy->SetSize(GetSize());
  return copy;
}

// Does not return null: if RetryAllocation ends without a message, the caller gets ZON_ERR_NOMEM
// as an exception.
SDKMsgDataBaseC* CreateSDKMsgDataC(uint32_t n) {
  const RetryPolicy policy = GetRetryPolicy();
  SDKMsgDataBaseC* pMsg = RetryAllocation(
      policy,
      [n]() -> SDKMsgDataBaseC* {
        LogPrintf("CreateSDKMsgDataC( %d )", static_cast<int32_t>(n));
        return SDKMsgDataVarC::Create(n);
      },
      "retry CreateSDKMsgDataC\r\n");
  if (!pMsg) {
    LogPrintf("CreateSDKMsgDataC : throw %d", ZON_ERR_NOMEM);
    throw ZON_ERR_NOMEM;
  }
  return pMsg;
}

// ---- The data list ----

namespace {

// Null and messages of other types count as 0 bytes, so they pass through the list without
// changing m_Total.
int32_t DataBytesOf(const SDKMsgC* pMsg) {
  if (!pMsg || pMsg->GetType() != SDK_MSG_DATA) return 0;
  return static_cast<int32_t>(static_cast<const SDKMsgDataBaseC*>(pMsg)->GetSize());
}

}  // namespace

SDKMsgDataListC::SDKMsgDataListC(bool bOwning) : m_bOwning(bOwning) {}

SDKMsgDataListC::~SDKMsgDataListC() {
  // A list that does not own its messages leaves them to their owner.
  if (!m_bOwning) {
    while (Unlink()) {
    }
  }
}

SDKMsgC* SDKMsgDataListC::GetBufferData(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  CCritSecLock lock(m_csList);
  SDKMsgC* pMsg = GetBuffer(lTimeout, lpfnYield, lCategory);
  if (pMsg) {
    const int32_t lBytes = DataBytesOf(pMsg);
    // The size is read anew on removal, so a message must keep its size while it is queued, or
    // m_Total drifts.
    m_Total -= lBytes;
    LogPrintf("SDKMsgDataListC::GetBufferData %d(Total = %d)", lBytes, m_Total);
  }
  return pMsg;
}

void SDKMsgDataListC::PutBufferData(SDKMsgC* pMsg) {
  CCritSecLock lock(m_csList);
  if (!pMsg) return;
  const int32_t lBytes = DataBytesOf(pMsg);
  m_Total += lBytes;
  PutBuffer(pMsg);
  LogPrintf("SDKMsgDataListC::PutBufferData %d(Total = %d)", lBytes, m_Total);
}

int32_t SDKMsgDataListC::GetTotal() {
  CCritSecLock lock(m_csList);
  return m_Total;
}

SDKMsgDataListC& SDKMsgDataListC::SetTailSize(uint32_t dwTail) {
  m_dwTailSize = dwTail;
  return *this;
}

SDKMsgDataBaseC* SDKMsgDataListC::GetAllData(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  CCritSecLock lock(m_csList);
  const uint32_t dwTotal = static_cast<uint32_t>(GetTotal());
  // A single attempt, made before a message is taken out, so a failure leaves the list as it was.
  // Messages of 100 and 50 bytes with a tail of 2 need 152 bytes.
  SDKMsgDataBaseC* pJoined = SDKMsgDataVarC::Create(dwTotal + m_dwTailSize);
  if (!pJoined) {
    WriteLog("SDKMsgDataListC::GetAllData : ZON_ERR_NOMEM");
    throw ZON_ERR_NOMEM;
  }
  uint8_t* out = pJoined->GetPtr();
  uint32_t dwUsed = 0;
  while (!IsEmpty()) {
    SDKMsgC* pMsg = GetBufferData(lTimeout, lpfnYield, lCategory);
    if (!pMsg) continue;
    if (pMsg->GetType() == SDK_MSG_DATA) {
      const auto* pData = static_cast<const SDKMsgDataBaseC*>(pMsg);
      const uint32_t dwBytes = pData->GetSize();
      // The limit is dwTotal and not the capacity, which keeps the tail free for the zeros written
      // below.
      if (dwBytes && dwUsed + dwBytes <= dwTotal) {
        std::memcpy(out + dwUsed, pData->GetPtr(), dwBytes);
        dwUsed += dwBytes;
      }
    }
    if (m_bOwning) delete pMsg;
  }
  std::memset(out + dwUsed, 0, pJoined->GetCapacity() - dwUsed);
  pJoined->SetSize(dwUsed + m_dwTailSize);
  return pJoined;
}

// The kit filter thread's pipe end ("FiltMini").
#include "kit/base/SDKFilterPipeEndC.h"

#include <algorithm>
#include <cstring>

#include "kit/base/SDKMsgDataC.h"
#include "kit/base/SDKMsgTagC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTexts.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonCodes.h"
#include "runtime/hostobjects.h"

namespace {

// Turns the messages a runtime module delivers into message objects on the filter thread's queue.
// Open registers a context holding that queue and starts a module on MessageProc with the
// context's handle; MessageProc looks the handle up on every call, queues what the filter needs
// and passes most messages on down the runtime chain. Send goes the other way, calling the
// function behind the module record. Close undoes Open, and the destructor calls it.
constexpr uint16_t kFiltAskModuleHandle = 0x221;
constexpr uint32_t kFiltPipeDataBlock = 4096;

}  // namespace

// The queue is borrowed: it must outlive this object, and Close leaves it alone.
SDKFilterPipeEndC::SDKFilterPipeEndC(SDKQueueC* pOutput) { m_Context.pQueue = pOutput; }

SDKFilterPipeEndC::~SDKFilterPipeEndC() { Close(); }

int32_t SDKFilterPipeEndC::Open() {
  if (m_bOpen) return 0;
  // Registered before the module opens, because the start needs the handle; 0 means the
  // registration failed.
  m_dwContextHandle = km::runtime::RegisterHostObject(&m_Context, km::runtime::HostObjectKind::ContextBlock);
  if (!m_dwContextHandle) return ZON_ERR_NOMEM;
  int32_t result = SDKRtOpenModuleOnFunction(&MessageProc, &m_Record);
  if (result >= 0) result = SDKRtStartModule(&m_Record, m_dwContextHandle);
  // Undoes just the steps that succeeded: a zero dwFunction means no pipe end was opened. The
  // cleared fields let Open be tried again.
  if (result < 0) {
    if (m_Record.dwFunction) SDKRtClosePipeEnd(&m_Record);
    m_Record = {};
    km::runtime::UnregisterHostObject(m_dwContextHandle);
    m_dwContextHandle = 0;
    return result;
  }
  m_bOpen = true;
  return 0;
}

void SDKFilterPipeEndC::Close() {
  if (!m_bOpen) return;
  // The pipe end closes before the context is unregistered, so a message arriving during the close
  // can still resolve its handle.
  SDKRtClosePipeEnd(&m_Record);
  m_Record = {};
  km::runtime::UnregisterHostObject(m_dwContextHandle);
  m_dwContextHandle = 0;
  m_bOpen = false;
}

int32_t SDKFilterPipeEndC::Send(uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) const {
  return SDKSendToModule(m_Record, wCode, lParam1, lParam2);
}

int32_t SDKSendToModule(const SDKNextElement& record, uint16_t wCode, uintptr_t lParam1, uintptr_t lParam2) {
  auto proc = km::runtime::ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      record.dwFunction, km::runtime::HostObjectKind::MessageFunction);
  // The record holds a handle, not a pointer, so one that no longer resolves to a message function
  // ends here instead of in a call.
  if (!proc) return ZON_ERR_PARAM;
  return proc(record.dwHandle, wCode, lParam1, lParam2);
}

int32_t SDKFilterPipeEndC::MessageProc(uintptr_t context, uint32_t message, uintptr_t lParam1, uintptr_t lParam2) {
  const uint16_t code = static_cast<uint16_t>(message & 0xFFFF);
  // A context wider than 32 bits becomes 0, since cutting it could produce the handle of some
  // other live object.
  const uint32_t handle = context <= UINT32_MAX ? static_cast<uint32_t>(context) : 0;
  auto* ctx = static_cast<Context*>(km::runtime::ResolveHostObject(handle, km::runtime::HostObjectKind::ContextBlock));
  SDKQueueC* queue = ctx ? ctx->pQueue : nullptr;
  // Takes ownership of pMsg: it goes to the queue, or is deleted when there is none.
  auto put = [queue](SDKMsgC* pMsg) {
    if (queue) {
      queue->PutBuffer(pMsg);
    } else {
      delete pMsg;
    }
  };
  switch (code) {
    case ZON_TAG_SET_ASCII:
      SDKPrint(SDK_TRACE_FILT_THRD, "FiltMini::ZON_DRV_SET_ASCII\n");
      if (queue) put(new SDKMsgTagAsciiC(static_cast<uint16_t>(lParam1), reinterpret_cast<const char*>(lParam2)));
      break;
    case ZON_TAG_SET_LONG:
      if (queue) put(new SDKMsgTagLongC(static_cast<uint16_t>(lParam1), static_cast<int32_t>(lParam2)));
      break;
    case ZON_TAG_SET_RATIONAL:
      if (queue && lParam2) {
        int32_t rational[2];
        // lParam2 points to numerator then denominator; copying them out needs no alignment from
        // the sender.
        std::memcpy(rational, reinterpret_cast<const void*>(lParam2), sizeof(rational));
        put(new SDKMsgTagRatC(static_cast<uint16_t>(lParam1), rational[0], rational[1]));
      }
      break;
    case ZON_DRV_NZONE:
      if (queue) put(new SDKMsgWindowStartC(1));
      break;
    case ZON_DRV_NEXTPAGE:
      if (queue) put(new SDKMsgNextPageC);
      break;
    case ZON_DRV_BARDATAREADY:
      if (queue) put(new SDKMsgBardataReadyC);
      break;
    case ZON_DRV_ENDORSER_DATA_START:
      if (queue) put(new SDKMsgEndorserDataStartC);
      break;
    case ZON_DRV_ENDORSER_DATA_READY:
      if (queue) put(new SDKMsgEndorserDataReadyC);
      break;
    case ZON_DRV_DATA: {
      const uint32_t count = static_cast<uint32_t>(lParam1 & 0xFFFF);
      const auto* bytes = reinterpret_cast<const uint8_t*>(lParam2);
      if (!queue || !bytes) break;
      // Splits the data into blocks of at most 4096 bytes: a count of 10000 gives 4096, 4096 and
      // 1808, and a count of 0 queues nothing. Each block is a copy, so the sender's buffer is not
      // needed once the call returns.
      for (uint32_t at = 0; at < count; at += kFiltPipeDataBlock) {
        const uint32_t n = std::min(kFiltPipeDataBlock, count - at);
        auto* msg = new SDKMsgDataC<kFiltPipeDataBlock>;
        std::memcpy(msg->GetPtr(), bytes + at, n);
        msg->SetSize(n);
        SDKPrint(SDK_TRACE_FILT_THRD, "FINDME3: FiltMini Put %d Bytes On Queue (%08x)", static_cast<int32_t>(n),
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(msg)));
        // The message belongs to the queue from here on, so its size and the trace line come
        // first.
        put(msg);
      }
      break;
    }
    case ZON_DRV_SDRIVER: {
      // The context the module keeps from now on: the handle it is started with, a live one.
      const uint32_t started = lParam1 <= UINT32_MAX ? static_cast<uint32_t>(lParam1) : 0;
      if (!km::runtime::ResolveHostObject(started, km::runtime::HostObjectKind::ContextBlock)) return ZON_ERR_PARAM;
      return static_cast<int32_t>(started);
    }
    case ZON_DRV_EDRIVER:
      SDKPrint(SDK_TRACE_FILT_THRD, "FiltMini::ZON_DRV_EDRIVER\n");
      break;
    case ZON_DRV_EPAGE:
      SDKPrint(SDK_TRACE_FILT_THRD, "FiltMini::ZON_DRV_EPAGE\n");
      break;
    case kFiltAskModuleHandle:
      if (lParam2) {
        HMODULE module = SDKGetModuleInstance();
        std::memcpy(reinterpret_cast<void*>(lParam2), &module, sizeof(module));
      }
      return 0;
    // Answered here and kept off the chain.
    case ZON_DRV_EXTRADRIVER:
    case ZON_DRV_EXTRASTACK:
    case ZON_DRV_EXTRAPAGE:
    case ZON_DRV_EXTRAZONE:
      return 0;
    default:
      break;
  }
  // Queued messages also travel down the chain. Without a live context there is no handle to send
  // with, so the answer is 0.
  return ctx ? SDKRtChainSend(handle, code, lParam1, lParam2) : 0;
}

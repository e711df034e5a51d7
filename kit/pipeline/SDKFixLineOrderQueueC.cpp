// The line-order stage.
#include "kit/pipeline/SDKFixLineOrderQueueC.h"

#include "kit/base/SDKTrace.h"

// Puts the colour planes of a page into a fixed order and moves marked data to the page's end. A
// data message's value steers it: 1 to 3 wait in m_Planes until each plane has one, negative
// values wait in m_Deferred, 5 to 8 in m_Side, and the rest pass. When the window ends with data
// held back, GetBuffer keeps the end message in m_pPendingDone, and NextMessage replays the held
// data through the same switch before releasing it.
SDKFixLineOrderQueueC::~SDKFixLineOrderQueueC() { delete m_pPendingDone; }

SDKMsgC* SDKFixLineOrderQueueC::NextMessage(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  if (m_pPendingDone) {
    // Deferred data goes first, as its replay may add to m_Side. Nothing is pulled from the stage
    // before until both queues are empty.
    if (SDKMsgC* msg = m_Deferred.Take()) return msg;
    if (SDKMsgC* msg = m_Side.Take()) return msg;
    SDKMsgC* done = m_pPendingDone;
    m_pPendingDone = nullptr;
    DropPlanes();
    return done;
  }
  return SDKThresholdQueueC::GetBuffer(lTimeout, lpfnYield, lCategory);
}

// Row by row as the planes' messages wait (row i holds the i-th waiting message of each plane);
// the trace gives each message's address in the low 32 bits its line has room for.
void SDKFixLineOrderQueueC::DropPlanes() {
  for (int32_t row = 0; !m_Planes[0].IsEmpty() || !m_Planes[1].IsEmpty() || !m_Planes[2].IsEmpty(); ++row) {
    for (int32_t j = 0; j < 3; ++j) {
      SDKMsgC* msg = m_Planes[j].Take();
      if (!msg) continue;
      SDKPrint(SDK_TRACE_UNKNOWN, "cleaning up m_anRGBMsgs[%d][j=%d]=0x%x\n", row, j,
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(msg)));
      delete msg;
    }
  }
}

SDKMsgC* SDKFixLineOrderQueueC::GetBuffer(int32_t lTimeout, SDKYieldProc lpfnYield, int32_t lCategory) {
  for (;;) {
    if (SDKMsgC* ready = m_Output.Take()) return ready;
    // Must be read before NextMessage, which clears m_pPendingDone when it returns the end
    // message.
    const bool fromPending = m_pPendingDone != nullptr;
    SDKMsgC* msg = NextMessage(lTimeout, lpfnYield, lCategory);
    if (!msg) return nullptr;
    switch (msg->GetType()) {
      case SDK_MSG_WINDOW_START:
        m_bWindowOpen = true;
        return msg;
      case SDK_MSG_WINDOW_DONE:
        m_bWindowOpen = false;
        if (!fromPending && (!m_Deferred.IsEmpty() || !m_Side.IsEmpty())) {
          m_pPendingDone = msg;  // returned once the window's held-back data has gone
          continue;
        }
        // Plane data whose partners never came is dropped with the window.
        DropPlanes();
        return msg;
      case SDK_MSG_DATA: {
        m_bWindowOpen = false;
        auto* data = static_cast<SDKMsgDataBaseC*>(msg);
        int32_t plane = data->GetValue();
        if (plane < 0) {
          // Made positive, the value takes its normal route on replay: -2 comes back as plane 2,
          // and -6 goes on to m_Side as 2.
          data->SetValue(-plane);
          m_Deferred.PutBuffer(msg);
          continue;
        }
        if (plane == 0 || plane == 4 || plane > 8) return msg;
        if (plane >= 5) {
          // Maps 5, 6, 7 and 8 to 1, 2, 3 and 4.
          data->SetValue((plane - 1) % 4 + 1);
          m_Side.PutBuffer(msg);
          continue;
        }
        m_Planes[plane - 1].PutBuffer(msg);
        if (!m_Planes[0].IsEmpty() && !m_Planes[1].IsEmpty() && !m_Planes[2].IsEmpty())
          for (SDKHeldQueueC& q : m_Planes) m_Output.PutBuffer(q.Take());
        continue;
      }
      case SDK_MSG_ERROR:
      case SDK_MSG_SCAN_DONE:
        if (sdkstage::EndsBatch(msg)) {
          m_Output.Clear();
          m_Deferred.Clear();
          m_Side.Clear();
          delete m_pPendingDone;
          m_pPendingDone = nullptr;
          DropPlanes();
        }
        return msg;
      default:
        return msg;
    }
  }
}

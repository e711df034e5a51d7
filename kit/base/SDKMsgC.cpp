// Pipeline messages: type names, the window start, the event messages and the error message.
#include "kit/base/SDKMsgC.h"

#include <iterator>
#include <new>
#include <utility>

#include "kit/base/ZonCodes.h"
#include "platform/timeapi.h"

namespace {

// Names message types for the trace and makes the copies of the simple pipeline messages. The
// table is indexed by the type number, so its order must match the numbers written inside the
// strings. Clones go through one helper that builds the copy from constructor arguments and throws
// when memory runs out.
constexpr const char* kTypeNames[] = {
    "SDK_MSG_WINDOW_START,         // 0",  "SDK_MSG_WINDOW_DONE,          // 1",
    "SDK_MSG_TAG_LONG,             // 2",  "SDK_MSG_DATA,                 // 3",
    "SDK_MSG_ERROR,                // 4",  "SDK_MSG_SCAN_DONE,            // 5",
    "SDK_MSG_TAG_ASCII,            // 6",  "SDK_MSG_TAG_RAT,              // 7",
    "SDK_MSG_BARDATAREADY,         // 8",  "SDK_MSG_NEXTPAGE,             // 9",
    "SDK_MSG_ENDORSER_DATA_START,  // 10", "SDK_MSG_ENDORSER_DATA_READY,  // 11",
};

}  // namespace

const char* SDKMsgTypeName(int32_t lType) {
  // Twelve names make 0 to 11 valid; -1 and 12 get the fallback text.
  if (lType < 0 || lType >= static_cast<int32_t>(std::size(kTypeNames))) return "unknown message type";
  return kTypeNames[lType];
}

// Every Clone reports a failed allocation as ZON_ERR_NOMEM.
template <class T, class... Args>
static SDKMsgC* NewMessage(Args&&... args) {
  SDKMsgC* msg = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!msg) throw ZON_ERR_NOMEM;
  return msg;
}

SDKMsgC* SDKMsgWindowStartC::Clone() const { return NewMessage<SDKMsgWindowStartC>(m_lWindow); }

template <int32_t kType>
SDKMsgC* SDKMsgEventC<kType>::Clone() const {
  // An event carries nothing but its type, so there are no arguments to hand on.
  return NewMessage<SDKMsgEventC<kType>>();
}

// Clone's body is defined in this source file, so an event type used elsewhere needs its own
// instantiation here to link.
template class SDKMsgEventC<SDK_MSG_WINDOW_DONE>;
template class SDKMsgEventC<SDK_MSG_SCAN_DONE>;
template class SDKMsgEventC<SDK_MSG_BARDATAREADY>;
template class SDKMsgEventC<SDK_MSG_NEXTPAGE>;
template class SDKMsgEventC<SDK_MSG_ENDORSER_DATA_START>;
template class SDKMsgEventC<SDK_MSG_ENDORSER_DATA_READY>;

SDKMsgErrorC::SDKMsgErrorC(int32_t lCode, bool bSimulateNopage)
    : m_lCode(lCode), m_bSimulateNopage(bSimulateNopage) {
  // StartPage uses this time to judge how old a no-page is.
  if (lCode == ZON_ERR_NOPAGE) m_dwTickCount = ::GetTickCount();
}

// The clone of a no-page error records the moment it is made.
SDKMsgC* SDKMsgErrorC::Clone() const { return NewMessage<SDKMsgErrorC>(m_lCode, m_bSimulateNopage); }

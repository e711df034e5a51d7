// The packet socket over the Citrix transport.
#include "kit/base/SDKTrace.h"
#include "kit/remote/CCitrixClient.h"
#include "kit/remote/CSDKSocket.h"
#include "kit/remote/SDKRemoteCodes.h"

namespace {

// Converts seconds to milliseconds: 5 becomes 5000. Zero and negative values mean waiting without
// limit.
DWORD SocketTimeoutMs(int32_t lTimeout) {
  return lTimeout > 0 ? static_cast<DWORD>(lTimeout) * 1000u : INFINITE;
}

}  // namespace

CSDKCitrixSocket::CSDKCitrixSocket() { SDKPrint(SDK_TRACE_NETWORK, "Citrix CSDKCitrixSocket."); }

CSDKCitrixSocket::~CSDKCitrixSocket() { SDKPrint(SDK_TRACE_NETWORK, "Citrix ~CSDKCitrixSocket."); }

// Sends through the socket's own server object after Connect was called, otherwise through the
// shared client. Failures reach the caller as a thrown int32_t, never as a negative return value.
int32_t CSDKCitrixSocket::Send(const void* pData, uint32_t dwSize) {
  SDKPrint(SDK_TRACE_NETWORK, "Enter CSDKCitrixSocket::Send");
  int32_t sent = 0;
  if (m_bServerMode) {
    sent = m_Server.Send(pData, dwSize);
  } else {
    // The local shared_ptr keeps the client alive until the call has finished, even if its other
    // owners let go of it meanwhile.
    std::shared_ptr<CCitrixClient> client = SDKCitrixClient();
    if (!client) {
      SDKPrint(SDK_TRACE_NETWORK, "Enter CSDKCitrixSocket::Send Error: pCitrixClient is 0.");
      throw ZON_ERR_SOFTWARE;
    }
    sent = client->Send(pData, dwSize);
  }
  if (sent < 0) throw sent;
  SDKPrint(SDK_TRACE_NETWORK, "Exit Send %ld bytes sent", static_cast<long>(sent));
  return sent;
}

int32_t CSDKCitrixSocket::Recv(void* pBuffer, uint32_t dwSize, int32_t lTimeout) {
  SDKPrint(SDK_TRACE_NETWORK, "Enter Recv, timeout = %ld seconds", static_cast<long>(lTimeout > 0 ? lTimeout : -1));
  int32_t got = 0;
  if (m_bServerMode) {
    got = m_Server.Recv(pBuffer, dwSize, SocketTimeoutMs(lTimeout));
    // In server mode a result of 0 bytes is reported by an exception, so the caller does not see
    // it as a count.
    if (got == 0) throw SDK_LINK_ERR_NODATA;
  } else {
    std::shared_ptr<CCitrixClient> client = SDKCitrixClient();
    if (!client) {
      SDKPrint(SDK_TRACE_NETWORK, "Enter CSDKCitrixSocket::Send Error 2: pCitrixClient is 0.");
      throw ZON_ERR_SOFTWARE;
    }
    got = client->Recv(pBuffer, dwSize, SocketTimeoutMs(lTimeout));
  }
  SDKPrint(SDK_TRACE_NETWORK, "Exit Recv got %ld bytes", static_cast<long>(got));
  return got;
}

uint32_t CSDKCitrixSocket::MessageLeft() {
  if (m_bServerMode) return m_Server.MessageLeft();
  std::shared_ptr<CCitrixClient> client = SDKCitrixClient();
  if (!client) throw ZON_ERR_SOFTWARE;
  return client->MessageLeft();
}

// Turns the socket into the server side for good; no other method here changes the mode back. The
// flag is set before the attempt, so after a failure Send and Recv still go to m_Server. A failure
// is thrown, while a repeated call on a live connection succeeds.
int32_t CSDKCitrixSocket::Connect() {
  SDKPrint(SDK_TRACE_NETWORK, "Enter Connect.");
  m_bServerMode = true;
  const int32_t result = m_Server.Connect();
  if (result == 0) {
    SDKPrint(SDK_TRACE_NETWORK, "Connected!");
    return 0;
  }
  SDKPrint(SDK_TRACE_NETWORK, "Error, couldn't connect.");
  throw result;
}

// Only the server object belongs to this socket. The client is shared through SDKCitrixClient, so
// in client mode nothing is disconnected here.
int32_t CSDKCitrixSocket::Close() {
  SDKPrint(SDK_TRACE_NETWORK, "Citrix Close.");
  if (m_bServerMode) {
    SDKPrint(SDK_TRACE_NETWORK, "Citrix Server Close.");
    m_Server.Disconnect();
  }
  SDKPrint(SDK_TRACE_NETWORK, "Citrix Close 3.");
  return 0;
}

// The client service thread: it waits for the session, shakes hands, opens a driver instance of
// this module through the kit runtime and hands it to the kit's network sharing.
#include "kit/base/SDKDriverBaseC.h"
#include "kit/base/SDKFilterPipeEndC.h"
#include "kit/base/SDKRuntime.h"
#include "kit/base/SDKTrace.h"
#include "kit/base/ZonMain.h"
#include "kit/remote/CCitrixClient.h"
#include "kit/remote/CSDKSocket.h"
#include "kit/remote/SDKRemoteCodes.h"

namespace {

// The error code of a driver's answer: the host result form carries it in the high 16 bits,
// a plain code in the low 16 bits.
int32_t ClientOpenError(int32_t lResult) {
  const uint32_t value = static_cast<uint32_t>(lResult);
  const uint32_t high = value >> 16;
  const uint32_t code = (high != 0 && high != 0xFFFF) ? high : (value & 0xFFFF);
  return static_cast<int32_t>(0xFFFF0000u | code);
}

void ClientSendResponse(CSDKCitrixSocket& socket, int32_t lStatus) {
  CSocketPacketResponse response(lStatus);
  socket.SendPacketWithHeader(&response, 0, 0);
}

}  // namespace

bool CCitrixClient::ServiceEnded() {
  // Stopped, closed by the engine, or no longer the client the socket speaks through.
  return m_bStop || !m_bConnected || SDKCitrixClient().get() != this;
}

DWORD CCitrixClient::CitrixClientThread() {
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread enter");
  SDKRtFilterThreadsStarting();
  CSDKCitrixSocket socket;
  SDKNextElement local{};
  bool open = false;
  int32_t exitCode = 0;
  while (!m_bStop) {
    SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 1");
    BeginSession();  // whatever came before belongs to a session that has been dealt with
    bool awaitingConnection = false;
    try {
      socket.DoServerHandshake();
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 2");
      awaitingConnection = true;
      CSocketPacketConnection connection;  // its texts are not used
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 3");
      socket.RecvPacketWithHeader(&connection, SDK_LINK_HANDSHAKE_TIMEOUT);
      awaitingConnection = false;
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 4");
      int32_t error = 0;
      if (!open) {
        SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 5");
        local = {};
        const int32_t opened = SDKRtOpenModuleOnFunction(&ZonMain, &local);
        if (local.dwFunction == 0 || local.dwHandle == 0) {
          if (local.dwFunction != 0) SDKRtCloseModuleElement(&local);
          local = {};
          ClientSendResponse(socket, SDK_LINK_ERR_NODRIVER);
          SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread error 20 - %ld", static_cast<long>(opened));
          continue;
        }
        SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 6");
        SDKSendToModule(local, ZON_TAG_SET_ASCII, SDK_LINK_CONNECTION_TAG,
                        reinterpret_cast<uintptr_t>(SDK_LINK_CONNECTION_TEXT));
        const int32_t result = SDKSendToModule(local, ZON_DRV_NETWORK_OPEN, 0, 0);
        if (result != 0) error = ClientOpenError(result);
      }
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 10");
      ClientSendResponse(socket, error);
      if (error != 0) {
        SDKRtCloseModuleElement(&local);
        local = {};
        SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread error 21 - %ld", static_cast<long>(error));
        continue;
      }
      open = true;
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 7");
      const int32_t status = SDKSendToModule(local, ZON_DRV_NETWORK_RESPOND, 0, 0);
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread 8, status = %ld", static_cast<long>(status));
      if (status != 0) throw status;  // that session is over; the local driver stays open
    } catch (int32_t code) {
      if (ServiceEnded()) {
        SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread error 9");
        exitCode = code;
        break;
      }
      // One bad or broken-off session: it is answered where it waits for the Connection's
      // answer (the handshake answers its own steps), and the next session is served. The
      // service does not end with the session's code (a wrong greeting's ZON_ERR_HANDSHAKE, a
      // wrong version's, a status the peer sent): any peer that reaches the channel could then
      // stop it, and the scanner would stay out of reach of every later session until the
      // client is started again. It ends only when the client stops it or closes the channel.
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread error 11 - %ld", static_cast<long>(code));
      if (awaitingConnection) {
        try {
          ClientSendResponse(socket, code);
        } catch (int32_t) {
          // the session has gone
        }
      }
    } catch (...) {
      SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread error 10");
    }
  }
  // The local driver goes with the service that opened it.
  if (local.dwFunction != 0) SDKRtCloseModuleElement(&local);
  SDKPrint(SDK_TRACE_NETWORK, "CCitrixClient::CitrixClientThread exit.");
  return static_cast<DWORD>(exitCode);
}

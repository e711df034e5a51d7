// The session side of the remote link's transport: the virtual channel named after the module,
// opened through "WFAPI.DLL", with a read thread that assembles messages and a write thread that
// writes each queued node as one channel packet.
#pragma once

#include <cstdint>

#include "kit/remote/CCitrixBase.h"

class CCitrixServer : public CCitrixBase {
 public:
  CCitrixServer();
  ~CCitrixServer() override;

  void Disconnect() override;
  int32_t Send(const void* pData, uint32_t dwSize) override;
  int32_t Recv(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs = INFINITE) override;

  // Opens the channel and starts both threads: 0, or -1 (no session, no channel, client data
  // missing, shorter than the client's module record, or naming a chunk size of 0).
  virtual int32_t Connect();
  // One channel packet out: dwSize, or -1.
  virtual int32_t SendFixedSize(const void* pData, uint32_t dwSize);
  // Exactly one channel packet of dwSize bytes in, within dwTimeoutMs: 0, or -1.
  virtual int32_t RecvFixedSize(void* pBuffer, uint32_t dwSize, uint32_t dwTimeoutMs);
  virtual DWORD ReadThread();
  virtual DWORD WriteThread();

  const char* GetChannelName() const { return m_szChannelName; }
  // Whether the bound services answer a non-empty client name for the current session.
  bool QueriesASession();

 protected:
  // Whether the last failed read found the channel gone (closed by the client, or by Disconnect).
  bool ChannelGone() const;
  // Frees the client data, closes the channel and frees the session information; when asked,
  // each step after the disconnection's numbered trace (5 to 7).
  void ReleaseChannel(bool bTraceSteps = false);

  char m_szChannelName[261] = "";
  void* m_pClientData = nullptr;
  DWORD m_dwClientDataSize = 0;
  LPSTR m_pSessionInformation = nullptr;
  HANDLE m_hChannel = nullptr;
  HANDLE m_hReadThread = nullptr;
  HANDLE m_hWriteThread = nullptr;
  DWORD m_dwLastReadError = 0;  // the read thread's

};

// Whether the process runs inside a Citrix session: "WFAPI.DLL" answers the session's client
// name, and it is not empty. False without the library.
bool IsCitrixSession();

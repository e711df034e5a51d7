// SDKInstanceTableC: the driver instances open in the process and the host requests running on
// each, so that an instance lives until its last request has returned.
//
// A host may send ZON_DRV_EDRIVER from one thread while another thread is still inside a request
// on the same instance (a page start waiting for the scanner, a tag request). Every request
// holds a use of its instance for as long as it runs (SDKInstanceUseC); the end of an instance
// refuses new requests, asks the running ones to finish (CancelProc: a running page is
// cancelled) and ends the instance (EndProc) once no other request holds it. An end sent from
// inside a request of the same thread (a host callback during a page) cannot wait for that
// request: it is kept, and the last use to go runs it.
//
// Requests from the thread that is ending an instance are let in while the end runs, as before:
// the end's own work may come back to the entry point on its thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/base/DriverInstanceBlock.h"

class SDKInstanceTableC;

// One request's hold on an instance; empty when the instance is unknown or ending.
class SDKInstanceUseC {
 public:
  SDKInstanceUseC() = default;
  SDKInstanceUseC(SDKInstanceUseC&& other) noexcept;
  SDKInstanceUseC& operator=(SDKInstanceUseC&&) = delete;
  SDKInstanceUseC(const SDKInstanceUseC&) = delete;
  SDKInstanceUseC& operator=(const SDKInstanceUseC&) = delete;
  ~SDKInstanceUseC();

  explicit operator bool() const { return m_pBlock != nullptr; }
  DriverInstanceBlock* Block() const { return m_pBlock; }

 private:
  friend class SDKInstanceTableC;
  struct Entry;
  SDKInstanceUseC(SDKInstanceTableC* pTable, std::shared_ptr<Entry> entry, DriverInstanceBlock* pBlock);

  SDKInstanceTableC* m_pTable = nullptr;
  std::shared_ptr<Entry> m_Entry;
  DriverInstanceBlock* m_pBlock = nullptr;
};

class SDKInstanceTableC {
 public:
  // Asks the requests running on an instance to finish soon (called again while the end waits).
  using CancelProc = void (*)(DriverInstanceBlock* pBlock);
  // Ends an instance: ends and deletes its driver, frees the block. Its answer is the end's.
  using EndProc = int32_t (*)(DriverInstanceBlock* pBlock);

  // The process's table.
  static SDKInstanceTableC& Get();

  // Enters an opened instance under its block's self handle.
  void Add(DriverInstanceBlock* pBlock);
  // A use of the instance of a handle: empty when no such instance is open or it is ending
  // (except on the thread that ends it).
  SDKInstanceUseC Enter(uint32_t dwHandle);

  // Ends the instance of a handle: refuses new requests, cancels the running ones and waits for
  // them, then runs pEnd and forgets the instance. When the calling thread is itself inside a
  // request on the instance, the end is left to the last use and 0 is answered at once.
  // Answers ZON_ERR_PARAM for a handle of no open instance (or one already ending).
  int32_t End(uint32_t dwHandle, CancelProc pCancel, EndProc pEnd);

  SDKInstanceTableC(const SDKInstanceTableC&) = delete;
  SDKInstanceTableC& operator=(const SDKInstanceTableC&) = delete;

 private:
  friend class SDKInstanceUseC;
  SDKInstanceTableC() = default;
  void Leave(const std::shared_ptr<SDKInstanceUseC::Entry>& entry);
  void Forget(const std::shared_ptr<SDKInstanceUseC::Entry>& entry);

  std::mutex m_Lock;
  std::condition_variable m_Idle;  // a use went
  std::map<uint32_t, std::shared_ptr<SDKInstanceUseC::Entry>> m_Instances;
};

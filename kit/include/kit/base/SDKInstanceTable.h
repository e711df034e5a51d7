// SDKInstanceTableC: the driver instances open in the process and the code running on each, so
// that an instance lives until the last code using it has returned.
//
// A host may send ZON_DRV_EDRIVER from one thread while another thread is still inside a request
// on the same instance (a page start waiting for the scanner, a tag request). Every request holds
// a use of its instance for as long as it runs (SDKInstanceUseC); the end of an instance refuses
// new requests, asks the running ones to finish (CancelProc: a running page is cancelled) and
// ends the instance (EndProc) once no other request holds it. An end sent from inside a use of
// the same thread (a host callback during a page) cannot wait for that use: it is kept, and the
// last use to go runs it.
//
// The host's thread also enters the driver outside its requests: the procedures of the driver's
// dialogs and controls run whenever the host dispatches their messages, and they call the host
// back (a modeless dialog's OK and Cancel callbacks, the preview callback) or run dialogs of their
// own. Each holds the instance of its driver while it runs (Hold), so an end sent from inside is
// carried out after the procedure's last use of the driver.
//
// The modeless dialogs of an instance belong to the thread that made them, and so does its end:
// closing them, which the end does first, is that thread's work. An end sent from another thread
// while such a dialog is open is handed to the dialog's thread: it answers at once, refuses new
// requests from other threads, and the dialog's thread carries the end out the next time it
// enters the driver (a message posted to the dialog brings it), or right away when it leaves the
// driver it is in. Nor does an end wait without bound for requests of other threads: one that
// still runs after kEndWait takes the end over when it returns. So an end never waits for a
// thread that may itself be waiting for the end.
//
// Requests from the thread that is ending an instance are let in while the end runs, as before:
// the end's own work may come back to the entry point on its thread. A thread already inside an
// instance may enter it again while it is ending.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/base/DriverInstanceBlock.h"
#include "platform/types.h"

class SDKDriverBaseC;
class SDKInstanceTableC;

// One request's or procedure's hold on an instance; empty when the instance is unknown or ending
// (and the thread may not enter it).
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

  struct Entry;  // the table's record of an instance

 private:
  friend class SDKInstanceTableC;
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

  // How long an end waits for the requests of other threads before leaving itself to them.
  static constexpr std::chrono::milliseconds kEndWait{5000};

  // The process's table.
  static SDKInstanceTableC& Get();

  // Enters an opened instance under its block's self handle.
  void Add(DriverInstanceBlock* pBlock);
  // A use of the instance of a handle: empty when no such instance is open or it is ending
  // (except on the thread that ends it and on a thread already inside it).
  SDKInstanceUseC Enter(uint32_t dwHandle);
  // A use of the instance a driver belongs to, for its dialogs' procedures: empty for a driver
  // that no open instance holds (one made without the entry point) and as for Enter.
  SDKInstanceUseC Hold(const SDKDriverBaseC* pDriver);

  // A modeless dialog of a driver's instance was made, or has gone; its thread carries out the
  // instance's end. Nothing for a driver of no open instance.
  void AddDialog(const SDKDriverBaseC* pDriver, HWND hwndDialog);
  void RemoveDialog(const SDKDriverBaseC* pDriver, HWND hwndDialog);

  // Ends the instance of a handle: refuses new requests, cancels the running ones and waits for
  // them, then runs pEnd and forgets the instance. Answers 0 at once, leaving the end to be
  // carried out later as described above, when the calling thread is inside a use of the
  // instance, when a modeless dialog of the instance belongs to another thread, or when requests
  // still run after kEndWait. Answers ZON_ERR_PARAM for a handle of no open instance (or one
  // already ending).
  int32_t End(uint32_t dwHandle, CancelProc pCancel, EndProc pEnd);

  SDKInstanceTableC(const SDKInstanceTableC&) = delete;
  SDKInstanceTableC& operator=(const SDKInstanceTableC&) = delete;

 private:
  friend class SDKInstanceUseC;
  SDKInstanceTableC() = default;
  std::shared_ptr<SDKInstanceUseC::Entry> EntryOf(const SDKDriverBaseC* pDriver);
  void Leave(const std::shared_ptr<SDKInstanceUseC::Entry>& entry);
  // Carries out an end left for later once no use is left: on the thread the end belongs to,
  // which another thread asks to come back through one of its dialogs.
  void Settle(const std::shared_ptr<SDKInstanceUseC::Entry>& entry);
  void Forget(const std::shared_ptr<SDKInstanceUseC::Entry>& entry);

  std::mutex m_Lock;
  std::condition_variable m_Idle;  // a use went
  std::map<uint32_t, std::shared_ptr<SDKInstanceUseC::Entry>> m_Instances;
};

// The hold of the instance a driver belongs to (SDKInstanceTableC::Hold).
inline SDKInstanceUseC SDKHoldInstance(const SDKDriverBaseC* pDriver) { return SDKInstanceTableC::Get().Hold(pDriver); }

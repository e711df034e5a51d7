// The chain of a driver's own filters: each filter's output is a queue of its node, which is the
// next filter's input. The first filter reads the chain's input queue.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/filters/CFilter.h"
#include "kit/pipeline/SDKMaxByteQueueC.h"

class CFilterNode {
 public:
  // Takes the filter; its output is the node's queue, which never pauses its producer.
  explicit CFilterNode(CBaseFilter* pFilter);
  // Deletes the messages left in the queue, then the filter.
  ~CFilterNode();
  CFilterNode(const CFilterNode&) = delete;
  CFilterNode& operator=(const CFilterNode&) = delete;

  CBaseFilter* Filter() const { return m_pFilter.get(); }
  SDKMaxByteQueueC& Queue() { return m_Queue; }
  CFilterNode* Next() const { return m_pNext; }
  void SetNext(CFilterNode* pNext) { m_pNext = pNext; }

 private:
  std::unique_ptr<CBaseFilter> m_pFilter;
  SDKMaxByteQueueC m_Queue;
  CFilterNode* m_pNext = nullptr;
};

class CFilterManager {
 public:
  CFilterManager() = default;
  // RemoveAll.
  virtual ~CFilterManager();
  CFilterManager(const CFilterManager&) = delete;
  CFilterManager& operator=(const CFilterManager&) = delete;

  // Puts the filter (owned from now on) at the end of the chain.
  virtual void AddFilter(CBaseFilter* pFilter);
  // Tells the runtime that filter threads start (ordinal 282), then starts every filter's thread.
  virtual void StartAll();
  virtual void WaitAll();
  // Waits for the threads, then deletes every node with its filter and queued messages.
  virtual void RemoveAll();
  // The last node's queue, or the chain's input queue when the chain is empty.
  virtual SDKQueueC* GetOutputQueue();
  virtual void SetInputQueue(SDKQueueC* pQueue) { m_pInput = pQueue; }
  virtual int32_t GetCount();
  virtual void SetValue(int32_t lValue) { m_lValue = lValue; }
  virtual int32_t GetValue() { return m_lValue; }

 private:
  CFilterNode* m_pFirst = nullptr;
  SDKQueueC* m_pInput = nullptr;
  int32_t m_lValue = 0;
};

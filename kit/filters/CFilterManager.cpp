// CFilterNode and CFilterManager: the chain of a driver's own filters.
#include "kit/filters/CFilterManager.h"

#include "kit/base/SDKMsgC.h"
#include "kit/base/SDKRuntime.h"

// Links filters into a chain through queues held in its nodes: a filter writes to its own node's
// queue and the next filter reads from there. The manager's input queue must be set before the
// first AddFilter, which hands it to the first filter.
CFilterNode::CFilterNode(CBaseFilter* pFilter) : m_pFilter(pFilter) { m_Queue.SetMaxBytes(0xFFFFFFFFu); }

CFilterNode::~CFilterNode() {
  while (!m_Queue.IsEmpty()) delete m_Queue.GetBuffer(0, nullptr, 0);
}

CFilterManager::~CFilterManager() { RemoveAll(); }

void CFilterManager::AddFilter(CBaseFilter* pFilter) {
  auto* node = new CFilterNode(pFilter);
  if (!m_pFirst) {
    m_pFirst = node;
    pFilter->SetInputQueue(m_pInput);
  } else {
    CFilterNode* last = m_pFirst;
    while (last->Next()) last = last->Next();
    last->SetNext(node);
    // With filters A and B, A reads the manager's input and B reads the queue in A's node.
    pFilter->SetInputQueue(&last->Queue());
  }
  pFilter->SetOutputQueue(&node->Queue());
}

void CFilterManager::StartAll() {
  SDKRtFilterThreadsStarting();
  for (CFilterNode* n = m_pFirst; n; n = n->Next()) n->Filter()->StartThread();
}

void CFilterManager::WaitAll() {
  for (CFilterNode* n = m_pFirst; n; n = n->Next()) n->Filter()->WaitThread();
}

void CFilterManager::RemoveAll() {
  // The threads must have ended first, since they work on queues that go with the nodes.
  WaitAll();
  while (CFilterNode* n = m_pFirst) {
    m_pFirst = n->Next();
    delete n;
  }
}

SDKQueueC* CFilterManager::GetOutputQueue() {
  // An empty chain passes its input straight through to the next stage.
  if (!m_pFirst) return m_pInput;
  CFilterNode* last = m_pFirst;
  while (last->Next()) last = last->Next();
  return &last->Queue();
}

int32_t CFilterManager::GetCount() {
  int32_t count = 0;
  for (CFilterNode* n = m_pFirst; n; n = n->Next()) ++count;
  return count;
}

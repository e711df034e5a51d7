// The texts the driver last put on the scan panel's window items, so that a text the item
// already shows is not sent again: each text set is a message handled on the panel's own thread.
//
// A kept text holds while it is the last one sent to that item of that panel window by the
// panel object it was kept for. Another window or panel object forgets every kept text; a send
// that failed, or two sends to one item at the same time (their order on the panel's thread is
// not known), leave the item's text unknown until the next send that runs alone. Only the driver
// sets these items' texts after the panel library made them.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/types.h"

class PanelTextsC {
 public:
  // Sets the item's text through `send` (true when the text was set) unless the item is known to
  // show it already.
  template <class Send>
  void Set(const void* pPanel, HWND hWnd, int32_t lItem, const std::string& text, Send send) {
    uint64_t qwGeneration = 0;
    if (!Begin(pPanel, hWnd, lItem, text, qwGeneration)) return;
    End(qwGeneration, lItem, text, send());
  }

 private:
  struct Item {
    std::string text;
    bool bKnown = false;
    bool bOverlapped = false;  // another send began while one was in flight
    int32_t iInFlight = 0;
  };

  // Whether the text must be sent; counts the send in flight, in the generation of kept texts it
  // belongs to (a new one with every other window or panel object).
  bool Begin(const void* pPanel, HWND hWnd, int32_t lItem, const std::string& text, uint64_t& qwGeneration) {
    std::lock_guard hold(m_Lock);
    if (pPanel != m_pPanel || hWnd != m_hWnd) {
      m_Items.clear();
      m_pPanel = pPanel;
      m_hWnd = hWnd;
      ++m_qwGeneration;
    }
    qwGeneration = m_qwGeneration;
    Item& item = m_Items[lItem];
    if (item.bKnown && item.iInFlight == 0 && item.text == text) return false;
    if (item.iInFlight > 0) item.bOverlapped = true;
    ++item.iInFlight;
    item.bKnown = false;
    return true;
  }

  void End(uint64_t qwGeneration, int32_t lItem, const std::string& text, bool bSent) {
    std::lock_guard hold(m_Lock);
    if (qwGeneration != m_qwGeneration) return;  // its window's texts were forgotten meanwhile
    Item& item = m_Items[lItem];
    if (--item.iInFlight > 0) return;
    item.bKnown = bSent && !item.bOverlapped;
    item.bOverlapped = false;
    if (item.bKnown) item.text = text;
  }

  std::mutex m_Lock;
  const void* m_pPanel = nullptr;
  HWND m_hWnd = nullptr;
  uint64_t m_qwGeneration = 0;
  std::map<int32_t, Item> m_Items;
};

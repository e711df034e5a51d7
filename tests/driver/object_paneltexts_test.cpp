// The scan panel's item texts the driver keeps: a text the item shows already is not sent again,
// and whatever may have changed the item's text since sends the next one.
#include "driver/object/PanelTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

HWND Window(uintptr_t value) { return reinterpret_cast<HWND>(value); }

// The sends that reached the panel, as "item=text".
struct Panel {
  PanelTextsC texts;
  std::vector<std::string> sent;
  bool bFails = false;
  int iPanelObject = 0;

  void Set(HWND hWnd, int32_t lItem, const std::string& text, const void* pPanel = nullptr) {
    texts.Set(pPanel ? pPanel : &iPanelObject, hWnd, lItem, text, [&] {
      sent.push_back(std::to_string(lItem) + "=" + text);
      return !bFails;
    });
  }
};

TEST(PanelTexts, TextTheItemShowsIsNotSentAgain) {
  Panel panel;
  panel.Set(Window(0x10), 1026, "Scanning...");
  panel.Set(Window(0x10), 1026, "Scanning...");
  panel.Set(Window(0x10), 1025, "Scanning...");  // another item
  panel.Set(Window(0x10), 1026, "Waiting");
  panel.Set(Window(0x10), 1026, "Scanning...");
  panel.Set(Window(0x10), 1025, "Scanning...");
  EXPECT_EQ(panel.sent, (std::vector<std::string>{"1026=Scanning...", "1025=Scanning...", "1026=Waiting",
                                                  "1026=Scanning..."}));
}

TEST(PanelTexts, WhatMayHaveChangedTheItemSendsTheTextAgain) {
  int otherPanel = 0;
  struct Case {
    const char* what;
    void (*between)(Panel&, const void* otherPanel);
  };
  const Case cases[] = {
      {"another window", [](Panel& p, const void*) { p.Set(Window(0x12), 1026, "Scanning..."); }},
      {"another panel object",
       [](Panel& p, const void* other) { p.Set(Window(0x10), 1026, "Scanning...", other); }},
      {"a send that failed",
       [](Panel& p, const void*) {
         p.bFails = true;
         p.Set(Window(0x10), 1026, "Waiting");
         p.bFails = false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Panel panel;
    panel.Set(Window(0x10), 1026, "Scanning...");
    c.between(panel, &otherPanel);
    const size_t before = panel.sent.size();
    panel.Set(Window(0x10), 1026, "Scanning...");
    EXPECT_EQ(panel.sent.size(), before + 1);
  }
}

// A send that begins while another one to the same item is in flight (another thread's, here a
// send made from within the first): which text the item ends with is not known.
TEST(PanelTexts, OverlappingSendsLeaveTheTextUnknown) {
  Panel panel;
  panel.texts.Set(&panel.iPanelObject, Window(0x10), 1026, "Scanning...", [&] {
    panel.Set(Window(0x10), 1026, "Waiting");
    return true;
  });
  ASSERT_EQ(panel.sent, std::vector<std::string>{"1026=Waiting"});
  panel.Set(Window(0x10), 1026, "Waiting");
  panel.Set(Window(0x10), 1026, "Waiting");
  EXPECT_EQ(panel.sent, (std::vector<std::string>{"1026=Waiting", "1026=Waiting"}));
}

}  // namespace

// The overlay registry shared by dialogs on several threads: adds, finds and removes from four
// threads at once keep every entry and delete every object exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "classlib/OverlayWindow.h"

namespace {

// Puts a made-up handle straight into m_hWnd, so the registry can be exercised without creating
// windows. The counter it increments on destruction must outlive the object, because RemoveOverlay
// is what deletes it.
class CountedOverlay : public CSubclassWnd {
 public:
  CountedOverlay(HWND window, std::atomic<int>* deleted) : m_deleted(deleted) { m_hWnd = window; }
  ~CountedOverlay() override { m_deleted->fetch_add(1); }
  void OnPaint(HWND, WPARAM, LPARAM) override {}

 private:
  std::atomic<int>* m_deleted;
};

// Each thread has a range of 0x1000 values and uses 200 of them, so handles never collide: thread
// 1, index 5 gives 0x101005.
HWND FakeWindow(int thread, int i) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x100000 + thread * 0x1000 + i)); }

}  // namespace

TEST(OverlayRegistryThreads, ParallelAddsFindsAndRemoves) {
  constexpr int kThreads = 4, kEach = 200;
  std::atomic<int> deleted{0}, misses{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<CSubclassWnd*> mine;
      for (int i = 0; i < kEach; ++i) {
        auto* overlay = new CountedOverlay(FakeWindow(t, i), &deleted);
        if (!AddOverlay(overlay)) misses.fetch_add(1);
        mine.push_back(overlay);
      }
      // Other threads may still be adding or removing during these lookups. Handles are unique, so
      // skip 0 must return this thread's own object.
      for (int i = 0; i < kEach; ++i)
        if (FindOverlay(FakeWindow(t, i), 0) != mine[static_cast<size_t>(i)]) misses.fetch_add(1);
      for (CSubclassWnd* overlay : mine) RemoveOverlay(overlay);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(misses.load(), 0);
  // 4 threads times 200 objects is 800; a double delete or a lost entry would change the count.
  EXPECT_EQ(deleted.load(), kThreads * kEach);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(FindOverlay(FakeWindow(t, 0), 0), nullptr);
}

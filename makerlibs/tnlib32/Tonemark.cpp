// The adaptive binariser: jobs that carry the columns' running means from block to block, and
// the hidden icon window the library keeps while it is loaded.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/interfaces/tnlib32.h"
#include "platform/modules.h"
#include "platform/ui/window.h"

namespace {

using km::tnlib32::TonemarkImage;
using km::tnlib32::TonemarkParams;

constexpr TonemarkParams kDefaults{{8, 1, 1, 1, 1, 0}, {0.1f, 1.5f, 21.0f}, {245, 25, 64, 64}};

// Fixed point of the running means: 8 fractional bits.
constexpr int32_t kShift = 8;

struct Job {
  TonemarkParams params = kDefaults;
  std::vector<int32_t> columnMeans;  // fixed point, one per column; empty before the first line
  std::vector<int64_t> prefix;       // scratch: prefix sums of the means
  std::vector<BYTE> light;           // scratch: 0xFF for a light sample
};

struct Library {
  std::mutex lock;
  std::map<int32_t, std::unique_ptr<Job>> jobs;
  int32_t next = 1;
  HWND hIcon = nullptr;
};

Library& Lib() {
  static Library library;
  return library;
}

int32_t WindowOf(const TonemarkParams& p) {
  const int32_t w = static_cast<int32_t>(p.afFactors[2]);
  return std::clamp(w | 1, 3, 255);
}

// Eight light flags (0 or 0xFF) into one byte, the first the most significant.
inline BYTE PackEight(const BYTE* flags) {
  uint64_t v;
  std::memcpy(&v, flags, 8);
  return static_cast<BYTE>((((v >> 7) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

int32_t Binarize(Job& job, const TonemarkImage& image) {
  const int32_t width = image.lWidth;
  const int32_t height = image.lHeight;
  if (!image.pSource || !image.pDestination || width <= 0 || height < 0) return -1;
  const size_t srcSync = (static_cast<size_t>(width) + 3) / 4 * 4;
  const size_t dstSync = (static_cast<size_t>(width) + 31) / 32 * 4;
  const TonemarkParams& p = job.params;
  const int32_t window = WindowOf(p);
  const int32_t half = window / 2;
  // Lines the column means look back over, as an exponential memory.
  const int32_t depthShift = window >= 16 ? 3 : 2;
  const int32_t factor = std::clamp(static_cast<int32_t>(p.afFactors[0] * 1024.0f), 0, 1024);
  const int32_t lightLevel = p.alLevels[0];
  const int32_t darkLevel = p.alLevels[1];
  const size_t padded = (static_cast<size_t>(width) + 7) / 8 * 8;
  if (job.columnMeans.size() != static_cast<size_t>(width)) job.columnMeans.clear();
  job.prefix.resize(static_cast<size_t>(width) + 1);
  job.light.assign(padded, 0);
  for (int32_t y = 0; y < height; ++y) {
    const BYTE* in = image.pSource + static_cast<size_t>(y) * srcSync;
    BYTE* out = image.pDestination + static_cast<size_t>(y) * dstSync;
    if (job.columnMeans.empty()) {
      job.columnMeans.resize(static_cast<size_t>(width));
      for (int32_t x = 0; x < width; ++x) job.columnMeans[static_cast<size_t>(x)] = in[x] << kShift;
    } else {
      int32_t* m = job.columnMeans.data();
      for (int32_t x = 0; x < width; ++x) m[x] += ((in[x] << kShift) - m[x]) >> depthShift;
    }
    int64_t* s = job.prefix.data();
    s[0] = 0;
    for (int32_t x = 0; x < width; ++x) s[x + 1] = s[x] + job.columnMeans[static_cast<size_t>(x)];
    BYTE* flags = job.light.data();
    // dark: v < mean (1 - factor), the mean over the window around x, cut short at the edges.
    const auto judge = [&](int32_t x, int32_t mean) {
      const int32_t cut = (mean * (1024 - factor)) >> 10;
      const int32_t v = in[x];
      const bool dark = v < darkLevel || (v < lightLevel && (v << kShift) < cut);
      flags[x] = dark ? 0 : 0xFF;
    };
    const auto edge = [&](int32_t x) {
      const int32_t a = std::max(0, x - half);
      const int32_t b = std::min(width, x + half + 1);
      judge(x, static_cast<int32_t>((s[b] - s[a]) / (b - a)));
    };
    const int32_t from = std::min(half, width);
    const int32_t to = std::max(from, width - half);
    for (int32_t x = 0; x < from; ++x) edge(x);
    // Inside, every window is whole: its sum (at most 255 means below 2^16) fits 32 bits, and a
    // double quotient truncates to the exact integer one (the distance to the next integer, at
    // least 1/255, is far above the quotient's rounding), so the loop has no integer division.
    const double windowWidth = window;
    for (int32_t x = from; x < to; ++x) {
      const int32_t sum = static_cast<int32_t>(s[x + half + 1] - s[x - half]);
      judge(x, static_cast<int32_t>(sum / windowWidth));
    }
    for (int32_t x = to; x < width; ++x) edge(x);
    const int32_t bytes = (width + 7) / 8;
    for (int32_t i = 0; i < bytes; ++i) out[i] = PackEight(flags + 8 * i);
    if (width % 8) out[bytes - 1] = static_cast<BYTE>(out[bytes - 1] & (0xFF << (8 - width % 8)));
  }
  return height;
}

// ---- Exports ----

int32_t StartTNMKJOB32() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  auto job = std::unique_ptr<Job>(new (std::nothrow) Job);
  if (!job) return 0;
  const int32_t handle = lib.next++;
  if (lib.next <= 0) lib.next = 1;
  lib.jobs[handle] = std::move(job);
  return handle;
}

Job* FindJob(int32_t lHandle) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  auto it = lib.jobs.find(lHandle);
  return it == lib.jobs.end() ? nullptr : it->second.get();
}

int32_t SetTNMKParameter32(int32_t lHandle, const TonemarkParams* pParams) {
  Job* job = FindJob(lHandle);
  if (!job || !pParams) return -1;
  job->params = *pParams;
  return 0;
}

// A job is used by one thread at a time (its caller's); the table alone is shared.
int32_t TNMKBinarize32(int32_t lHandle, TonemarkImage* pImage) {
  if (!pImage) return -1;
  try {
    if (lHandle == 0) {
      Job once;
      return Binarize(once, *pImage);
    }
    Job* job = FindJob(lHandle);
    return job ? Binarize(*job, *pImage) : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t EndTNMKJOB32(int32_t lHandle) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> guard(lib.lock);
  return lib.jobs.erase(lHandle) ? 0 : -1;
}

int32_t TNMKVersion32() { return 0x0320; }

LRESULT IconProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

BOOL Attach(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
  Library& lib = Lib();
  if (dwReason == DLL_PROCESS_ATTACH) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &IconProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = km::tnlib32::kIconClass;
    RegisterClass(&wc);
    lib.hIcon = CreateWindowEx(0, km::tnlib32::kIconClass, km::tnlib32::kIconTitle, WS_POPUP, 0, 0, 32, 32, nullptr,
                               nullptr, hInstance, nullptr);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    if (lib.hIcon && IsWindow(lib.hIcon)) DestroyWindow(lib.hIcon);
    lib.hIcon = nullptr;
    UnregisterClass(km::tnlib32::kIconClass, hInstance);
    std::lock_guard<std::mutex> guard(lib.lock);
    lib.jobs.clear();
  }
  return TRUE;
}

}  // namespace

using km::platform::Export;
KM_MODULE_EXPORTS(&Attach, nullptr,
                  Export("StartTNMKJOB32", &StartTNMKJOB32), Export("SetTNMKParameter32", &SetTNMKParameter32),
                  Export("TNMKBinarize32", &TNMKBinarize32), Export("EndTNMKJOB32", &EndTNMKJOB32),
                  Export("TNMKVersion32", &TNMKVersion32))

// The adaptive binariser: jobs that carry the columns' running means from block to block, and
// the hidden icon window the library keeps while it is loaded. The line steps are plain loops
// built twice, for the baseline processor and for AVX2, the one the processor runs chosen once.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/interfaces/tnlib32.h"
#include "platform/modules.h"
#include "platform/target_avx2.h"
#include "platform/ui/window.h"

namespace {

using km::tnlib32::TonemarkImage;
using km::tnlib32::TonemarkParams;

constexpr TonemarkParams kDefaults{{8, 1, 1, 1, 1, 0}, {0.1f, 1.5f, 21.0f}, {245, 25, 64, 64}};

// Fixed point of the running means: 8 fractional bits.
constexpr int32_t kShift = 8;
// Samples a line is looked at in, for whether the window means are needed.
constexpr int32_t kRun = 64;


struct Job {
  TonemarkParams params = kDefaults;
  std::vector<uint16_t> columnMeans;  // fixed point, one per column; empty before the first line
  std::vector<int32_t> levelA;       // scratch: sums of 2, 4, 8 ... means
  std::vector<int32_t> levelB;
  std::vector<uint32_t> sums;  // scratch: the sum of each whole window
  std::vector<BYTE> light;     // scratch: 0xFF for a light sample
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

// What the line steps of one block share.
struct LineJob {
  int32_t width;
  int32_t window;
  int32_t half;
  int32_t depthShift;
  int32_t keep;  // 1024 less the factor: the share of the mean a dark sample stays below
  int32_t lightLevel;
  int32_t darkLevel;
  int32_t from;  // the samples whose window lies whole inside the line: [from, to)
  int32_t to;
  uint32_t reciprocal;  // 2^32 / window, rounded up (as a 32-bit word)
  // The levels the window's mean decides, [midBase, midBase + midSpan) (a span of 0: none). 255
  // is left out of a span that would reach it: no mean's share lies above 255 << 8.
  BYTE midBase;
  BYTE midSpan;
  uint16_t* means;
  int32_t* a;
  int32_t* b;
  uint32_t* sums;
  BYTE* flags;
};

// The flags of the samples in [x0, x1) near the line's ends, whose window is cut short there:
// the mean over the part inside the line, its sum moved along from sample to sample.
void EdgeFlags(const LineJob& j, const BYTE* in, int32_t x0, int32_t x1) {
  if (x0 >= x1) return;
  int32_t a = std::max(0, x0 - j.half), b = std::min(j.width, x0 + j.half + 1);
  const auto mean = [&j](int32_t i) { return uint32_t{j.means[i]}; };
  uint32_t sum = 0;
  for (int32_t i = a; i < b; ++i) sum += mean(i);
  for (int32_t x = x0;;) {
    const int32_t cut = (static_cast<int32_t>(sum / static_cast<uint32_t>(b - a)) * j.keep) >> 10;
    const int32_t v = in[x];
    const bool dark = v < j.darkLevel || (v < j.lightLevel && (v << kShift) < cut);
    j.flags[x] = dark ? 0 : 0xFF;
    if (++x >= x1) break;
    for (const int32_t na = std::max(0, x - j.half); a < na; ++a) sum -= mean(a);
    for (const int32_t nb = std::min(j.width, x + j.half + 1); b < nb; ++b) sum += mean(b);
  }
}

namespace baseline {
#include "TonemarkLines.inc"
}  // namespace baseline

#if KM_TARGET_AVX2
KM_TARGET_AVX2_BEGIN
namespace avx2 {
#include "TonemarkLines.inc"
}  // namespace avx2
KM_TARGET_AVX2_END
#endif

int32_t Binarize(Job& job, const TonemarkImage& image) {
  const int32_t width = image.lWidth;
  const int32_t height = image.lHeight;
  if (!image.pSource || !image.pDestination || width <= 0 || height < 0) return -1;
  const size_t srcSync = (static_cast<size_t>(width) + 3) / 4 * 4;
  const size_t dstSync = (static_cast<size_t>(width) + 31) / 32 * 4;
  const TonemarkParams& p = job.params;
  LineJob j{};
  j.width = width;
  j.window = WindowOf(p);
  j.half = j.window / 2;
  // Lines the column means look back over, as an exponential memory.
  j.depthShift = j.window >= 16 ? 3 : 2;
  j.keep = 1024 - std::clamp(static_cast<int32_t>(p.afFactors[0] * 1024.0f), 0, 1024);
  j.lightLevel = p.alLevels[0];
  j.darkLevel = p.alLevels[1];
  j.from = std::min(j.half, width);
  j.to = std::max(j.from, width - j.half);
  j.reciprocal = static_cast<uint32_t>((uint64_t{1} << 32) / static_cast<uint64_t>(j.window) + 1);
  const int32_t low = std::clamp(j.darkLevel, 0, 256), high = std::clamp(j.lightLevel, 0, 256);
  j.midBase = static_cast<BYTE>(std::min(low, 255));
  j.midSpan = static_cast<BYTE>(high > low ? std::min(high - low, 255) : 0);
  bool first = job.columnMeans.size() != static_cast<size_t>(width);
  if (first) job.columnMeans.assign(static_cast<size_t>(width), 0);
  job.levelA.resize(static_cast<size_t>(width));
  job.levelB.resize(static_cast<size_t>(width));
  job.sums.resize(static_cast<size_t>(width));
  job.light.assign((static_cast<size_t>(width) + 7) / 8 * 8, 0);
  j.means = job.columnMeans.data();
  j.a = job.levelA.data();
  j.b = job.levelB.data();
  j.sums = job.sums.data();
  j.flags = job.light.data();
#if KM_TARGET_AVX2
  static const bool bAvx2 = __builtin_cpu_supports("avx2");
  const auto line = bAvx2 ? &avx2::BinarizeLine : &baseline::BinarizeLine;
#else
  const auto line = &baseline::BinarizeLine;
#endif
  for (int32_t y = 0; y < height; ++y) {
    line(j, image.pSource + static_cast<size_t>(y) * srcSync, image.pDestination + static_cast<size_t>(y) * dstSync,
         first);
    first = false;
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

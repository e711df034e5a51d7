// The runtime's image modules and the services that open, start, run and close them.
#include "runtime/imagemodules.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "runtime/hostobjects.h"
#include "runtime/imagecontainers.h"
#include "runtime/rotation.h"
#include "runtime/runs.h"
#include "runtime/tiffpages.h"
#include "runtime/vn1.h"

namespace km::runtime {
namespace {

// Message codes of the driver interface the modules speak.
constexpr uint32_t kSetNext = 0x110;
constexpr uint32_t kNewDriver = 0x510;
constexpr uint32_t kTagSetLong = 0x321;
constexpr uint32_t kTagSetRational = 0x322;
constexpr uint32_t kNewZone = 0x513;
constexpr uint32_t kStartDriver = 0x520;
constexpr uint32_t kEndDriver = 0x530;
constexpr uint32_t kData = 0x602;
constexpr uint32_t kEndZone = 0x533;
// The levels and requests of one transfer from a driver (RunChain on a driver's record).
constexpr uint32_t kStartStack = 0x521;
constexpr uint32_t kStartPage = 0x522;
constexpr uint32_t kEndStack = 0x531;
constexpr uint32_t kEndPage = 0x532;
constexpr uint32_t kForward = 0x603;
// A driver's answer at the end of a page's data (ZON_ERR_ENDZONE), alone or in the high half.
constexpr int32_t kEndOfZoneAnswer = -4522;

// The work buffer a page is read back through (88).
constexpr int32_t kReadWorkBuffer = 8192;

// The module record, field by field (four 32-bit values, in this order).
struct Record {
  uint32_t function = 0;
  uint32_t value1 = 0;
  uint32_t handle = 0;
  uint32_t value2 = 0;
};
static_assert(sizeof(Record) == 16);

Record Load(const void* p) {
  Record r;
  std::memcpy(&r, p, sizeof(r));
  return r;
}
void Store(void* p, const Record& r) { std::memcpy(p, &r, sizeof(r)); }

std::atomic<size_t> g_liveModules{0};

class Module {
 public:
  Module() { ++g_liveModules; }
  virtual ~Module() { --g_liveModules; }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  virtual int32_t Message(uint32_t code, uintptr_t p1, uintptr_t p2) {
    switch (code) {
      case kSetNext:
        if (p1) {
          m_next = Load(reinterpret_cast<const void*>(p1));
        } else {
          m_next = Record{};
        }
        return 0;
      case kStartDriver:
        return Start(p1);
      case kEndDriver:
        return 0;
      default:
        return Other(code, p1, p2);
    }
  }
  // A reader sends its page down the chain; other modules are not run.
  virtual int32_t Run(uint8_t*, int32_t) { return kErrParam; }

 protected:
  virtual int32_t Start(uintptr_t) { return 0; }
  // Messages a module does not handle go on to its next element.
  virtual int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) { return SendNext(code, p1, p2); }

  bool HasNext() const { return m_next.function != 0; }
  int32_t SendNext(uint32_t code, uintptr_t p1, uintptr_t p2) {
    if (m_next.function == 0) return 0;
    auto proc = ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
        m_next.function, HostObjectKind::MessageFunction);
    if (!proc) return kErrParam;
    return proc(m_next.handle, code, p1, p2);
  }

 private:
  Record m_next;
};

class ReaderModule final : public Module {
 public:
  int32_t Run(uint8_t* buffer, int32_t size) override {
    ImageContainer* image = FindContainer(m_image);
    if (!image || !buffer || size <= 0 || !HasNext()) return kErrParam;
    int32_t answer = SendNext(kNewZone, 1, 0);
    if (answer < 0) return answer;
    for (auto [tag, value] : image->Tags()) {
      if (tag == 282 || tag == 283) continue;
      for (const auto& [id, v] : m_overrides)
        if (id == tag) value = v;
      if ((answer = SendNext(kTagSetLong, tag, value)) < 0) return answer;
    }
    for (const auto& [id, v] : m_overrides) {
      if (image->GetTag(id, nullptr)) continue;
      if ((answer = SendNext(kTagSetLong, id, v)) < 0) return answer;
    }
    for (uint32_t tag : {282u, 283u}) {
      uint32_t packed = 0;
      if (!image->GetTag(tag, &packed)) continue;
      int32_t rational[2] = {static_cast<int32_t>(packed >> 16), static_cast<int32_t>(packed & 0xFFFF)};
      if ((answer = SendNext(kTagSetRational, tag, reinterpret_cast<uintptr_t>(rational))) < 0) return answer;
    }
    const auto& data = image->Data();
    const size_t block = static_cast<size_t>(size > 0xFFFF ? 0xFFFF : size);
    for (size_t at = 0; at < data.size(); at += block) {
      size_t n = std::min(block, data.size() - at);
      std::memcpy(buffer, data.data() + at, n);
      if ((answer = SendNext(kData, n, reinterpret_cast<uintptr_t>(buffer))) < 0) return answer;
    }
    return SendNext(kEndZone, 0, 0);
  }

 protected:
  int32_t Start(uintptr_t image) override {
    if (!FindContainer(image)) return kErrParam;
    m_image = image;
    m_overrides.clear();
    return 0;
  }
  int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) override {
    if (code == kTagSetLong) {
      const uint32_t tag = static_cast<uint32_t>(p1 & 0xFFFF);
      const uint32_t value = static_cast<uint32_t>(p2);
      for (auto& [id, v] : m_overrides) {
        if (id != tag) continue;
        v = value;
        return 0;
      }
      m_overrides.emplace_back(tag, value);
    }
    return 0;  // settings of the reader (such as 0x7654) need nothing here
  }

 private:
  uintptr_t m_image = 0;
  std::vector<std::pair<uint32_t, uint32_t>> m_overrides;
};

class PassModule final : public Module {};

// A module that takes a zone whole (ZON_DRV_NZONE to ZON_DRV_EZONE) and, at its end, sends it on
// as it makes it (EndOfZone). Messages outside a zone go on as they come.
class ZoneModule : public Module {
 protected:
  int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) override {
    switch (code) {
      case kNewZone:
        m_longs.clear();
        m_rationals.clear();
        m_data.clear();
        m_inZone = true;
        return 0;
      case kTagSetLong:
        if (!m_inZone) break;
        SetLong(static_cast<uint32_t>(p1 & 0xFFFF), static_cast<uint32_t>(p2));
        return 0;
      case kTagSetRational: {
        if (!m_inZone || !p2) break;
        int32_t r[2];
        std::memcpy(r, reinterpret_cast<const void*>(p2), sizeof r);
        m_rationals.push_back({static_cast<uint32_t>(p1 & 0xFFFF), r[0], r[1]});
        return 0;
      }
      case kData: {
        if (!m_inZone) break;
        const auto* bytes = reinterpret_cast<const uint8_t*>(p2);
        if (bytes) m_data.insert(m_data.end(), bytes, bytes + (p1 & 0xFFFF));
        return 0;
      }
      case kEndZone:
        if (!m_inZone) break;
        m_inZone = false;
        return EndOfZone();
      default:
        break;
    }
    return SendNext(code, p1, p2);
  }

  // The zone is complete: send it on (SendZone), changed or not.
  virtual int32_t EndOfZone() = 0;

  struct Rational {
    uint32_t tag;
    int32_t numerator, denominator;
  };
  uint32_t Long(uint32_t tag, uint32_t fallback) const {
    for (const auto& [id, v] : m_longs)
      if (id == tag) return v;
    return fallback;
  }
  void SetLong(uint32_t tag, uint32_t value) {
    for (auto& [id, v] : m_longs) {
      if (id != tag) continue;
      v = value;
      return;
    }
    m_longs.emplace_back(tag, value);
  }
  // What the zone's tags say of its bytes.
  PageLayout Layout() const {
    PageLayout l;
    l.width = Long(256, 0);
    l.length = Long(257, 0);
    l.bitsPerSample = Long(258, 1);
    l.compression = Long(259, 1);
    l.samplesPerPixel = Long(277, 1);
    l.photometric = Long(262, l.samplesPerPixel == 3 ? 2 : (l.bitsPerSample == 1 ? 0 : 1));
    l.fillOrder = Long(266, 1);
    for (const Rational& r : m_rationals) {
      if (r.numerator <= 0 || r.denominator <= 0) continue;
      uint32_t* to = r.tag == 282 ? l.xResolution : r.tag == 283 ? l.yResolution : nullptr;
      if (!to) continue;
      to[0] = static_cast<uint32_t>(r.numerator);
      to[1] = static_cast<uint32_t>(r.denominator);
    }
    return l;
  }
  // The zone with its tags (width and length, resolutions swapped when asked) and these bytes.
  int32_t SendZone(const std::vector<uint8_t>& data, bool swapAxes = false) {
    const uint32_t width = Long(256, 0), length = Long(257, 0);
    int32_t answer = SendNext(kNewZone, 1, 0);
    for (auto [tag, value] : m_longs) {
      if (answer < 0) return answer;
      if (swapAxes && tag == 256) value = length;
      if (swapAxes && tag == 257) value = width;
      answer = SendNext(kTagSetLong, tag, value);
    }
    for (Rational r : m_rationals) {
      if (answer < 0) return answer;
      if (swapAxes && (r.tag == 282 || r.tag == 283)) r.tag = r.tag == 282 ? 283 : 282;
      int32_t pair[2] = {r.numerator, r.denominator};
      answer = SendNext(kTagSetRational, r.tag, reinterpret_cast<uintptr_t>(pair));
    }
    constexpr size_t kBlock = 8192;
    for (size_t at = 0; at < data.size() && answer >= 0; at += kBlock) {
      const size_t n = std::min(kBlock, data.size() - at);
      answer = SendNext(kData, n, reinterpret_cast<uintptr_t>(data.data() + at));
    }
    return answer < 0 ? answer : SendNext(kEndZone, 0, 0);
  }

  std::vector<uint8_t> m_data;

 private:
  bool m_inZone = false;
  std::vector<std::pair<uint32_t, uint32_t>> m_longs;
  std::vector<Rational> m_rationals;
};

// Sends a zone on turned by the quarter turns it was started with.
class TurnModule final : public ZoneModule {
 protected:
  int32_t Start(uintptr_t turns) override {
    m_turns = static_cast<int>(turns & 3);
    return 0;
  }
  int32_t EndOfZone() override {
    const uint32_t bits = Long(258, 1) * Long(277, 1);
    std::vector<uint8_t> turned;
    if (!TurnImage(m_data, Long(256, 0), Long(257, 0), bits, m_turns, &turned)) return kErrParam;
    return SendZone(turned, m_turns % 2 != 0);
  }

 private:
  int m_turns = 1;
};

// "G42RUN": a zone of Group 4 data (Compression 4) goes on as runs (runs.h); other zones go on as
// they are. Data that does not decode ends the zone with kErrRead, and nothing of it goes on.
class Group4ToRunsModule final : public ZoneModule {
 protected:
  int32_t EndOfZone() override {
    if (Long(259, 1) != 4) return SendZone(m_data);
    const PageLayout layout = Layout();
    std::vector<uint8_t> raster;
    if (int32_t decoded = DecodeGroup4(m_data, layout, &raster); decoded < 0) return decoded;
    std::vector<uint8_t> runs;
    RasterToRuns(raster, layout.width, layout.length, &runs);
    SetLong(259, kCompressionRuns);
    if (Long(266, 1) != 1) SetLong(266, 1);  // the rows come out with the first pixel in the high bit
    return SendZone(runs);
  }
};

// "RUN2RAS": a zone of runs goes on as uncompressed rows (Compression 1); other zones go on as
// they are. Runs that do not make the page answer kErrRead.
class RunsToRasterModule final : public ZoneModule {
 protected:
  int32_t EndOfZone() override {
    if (Long(259, 1) != kCompressionRuns) return SendZone(m_data);
    std::vector<uint8_t> raster;
    if (!RunsToRaster(m_data, Long(256, 0), Long(257, 0), &raster)) return kErrRead;
    SetLong(259, 1);
    return SendZone(raster);
  }
};

// "ZONFPACK": writes each zone as a TIFF file to the path it was started with (70, the address of
// the Windows path), replacing the file whole, then sends the zone on. The answer is the write's
// failure (tiffpages.h) or the next element's.
class FilePackModule final : public ZoneModule {
 protected:
  int32_t Start(uintptr_t path) override {
    if (!path) return kErrParam;
    m_path = reinterpret_cast<const char*>(path);
    return 0;
  }
  int32_t EndOfZone() override {
    std::vector<uint8_t> file;
    int32_t answer = EncodeTiffPage(Layout(), m_data, &file);
    if (answer >= 0) answer = WriteFileReplacing(m_path.c_str(), file);
    if (answer < 0) return answer;
    return SendZone(m_data);
  }

 private:
  std::string m_path;
};

// The end of a pipe that ReadImageBegin reads: the zone into a new container.
class CollectModule final : public Module {
 public:
  ImageContainer* Take() { return std::exchange(m_image, nullptr); }
  ~CollectModule() override {
    if (m_image) ReleaseImage(m_image);
  }

 protected:
  int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) override {
    switch (code) {
      case kNewZone: {
        if (m_image) ReleaseImage(m_image);
        m_image = nullptr;
        void* made = nullptr;
        if (int32_t answer = PrepareImage(nullptr, &made); answer < 0) return answer;
        m_image = static_cast<ImageContainer*>(made);
        return 0;
      }
      case kTagSetLong:
        if (m_image) m_image->SetTag(static_cast<uint32_t>(p1 & 0xFFFF), static_cast<uint32_t>(p2));
        return 0;
      case kTagSetRational: {
        if (!m_image || !p2) return 0;
        int32_t r[2];
        std::memcpy(r, reinterpret_cast<const void*>(p2), sizeof r);
        m_image->SetTag(static_cast<uint32_t>(p1 & 0xFFFF),
                        static_cast<uint32_t>(r[0] & 0xFFFF) << 16 | static_cast<uint32_t>(r[1] & 0xFFFF));
        return 0;
      }
      case kData:
        if (!m_image || !p2) return 0;
        return AddImageData(reinterpret_cast<uintptr_t>(m_image), reinterpret_cast<const void*>(p2),
                            static_cast<int32_t>(p1 & 0xFFFF));
      case kEndZone:
        if (m_image) m_image->End();
        return 0;
      default:
        return 0;
    }
  }

 private:
  ImageContainer* m_image = nullptr;
};

// "ZONMOPAL": the end of a driver's chain that takes one page into an image container, the one it
// was started with (70): the long and rational tags the driver passes on (a rational packed as the
// kit's preview reads it) and its data blocks, until the page, zone or batch ends, which closes
// the container. Every message goes on to a next element when there is one.
class PageIntoContainerModule final : public Module {
 protected:
  int32_t Start(uintptr_t image) override {
    if (!FindContainer(image)) return kErrParam;
    m_image = image;
    return 0;
  }
  int32_t Other(uint32_t code, uintptr_t p1, uintptr_t p2) override {
    if (int32_t answer = Take(code, p1, p2); answer < 0) return answer;
    return SendNext(code, p1, p2);
  }

 private:
  int32_t Take(uint32_t code, uintptr_t p1, uintptr_t p2) {
    ImageContainer* image = FindContainer(m_image);
    if (!image || image->Ended()) return 0;  // not started, or its page is complete
    switch (code) {
      case kTagSetLong: return SetImageTag(m_image, static_cast<uint32_t>(p1 & 0xFFFF), p2);
      case kTagSetRational: {
        // As the kit's preview reads a page's resolution from its container: the numerator in the
        // low, the denominator in the high 16 bits.
        if (!p2) return kErrParam;
        int32_t r[2];
        std::memcpy(r, reinterpret_cast<const void*>(p2), sizeof r);
        return SetImageTag(m_image, static_cast<uint32_t>(p1 & 0xFFFF),
                           static_cast<uint32_t>(r[1] & 0xFFFF) << 16 | static_cast<uint32_t>(r[0] & 0xFFFF));
      }
      case kData:
        if (!p2) return kErrParam;
        return AddImageData(m_image, reinterpret_cast<const void*>(p2), static_cast<int32_t>(p1 & 0xFFFF));
      case kEndZone:
      case kEndPage:
      case kEndStack: return EndImage(m_image);
      default: return 0;
    }
  }

  uintptr_t m_image = 0;
};

std::unique_ptr<Module> MakeModule(const std::string& name);
uint32_t ModuleProcHandle();

// A pipe opened by its text, "NAME[,start value]|NAME...": its modules joined in order. Messages
// to the pipe go to its first module, its next element is its last module's, and starting it
// starts the first module; a module with a start value in the text was started with it at once.
class PipeModule final : public Module {
 public:
  ~PipeModule() override {
    for (auto& [module, handle] : m_modules) {
      module->Message(kEndDriver, 0, 0);
      UnregisterHostObject(handle);
    }
  }
  // kErrNotAvailable for a name the runtime does not have, kErrParam for an empty one.
  int32_t Open(const std::string& text) {
    size_t from = 0;
    for (;;) {
      const size_t bar = text.find('|', from);
      std::string item = text.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      const size_t comma = item.find(',');
      const bool started = comma != std::string::npos;
      const uintptr_t value = started ? std::strtoul(item.c_str() + comma + 1, nullptr, 10) : 0;
      if (started) item.resize(comma);
      if (item.empty()) return kErrParam;
      std::unique_ptr<Module> module = MakeModule(item);
      if (!module) return kErrNotAvailable;
      const uint32_t handle = RegisterHostObject(module.get(), HostObjectKind::ChainElement);
      if (!handle) return kErrNoMemory;
      if (!m_modules.empty()) {
        const Record next{ModuleProcHandle(), 0, handle, 0};
        m_modules.back().first->Message(kSetNext, reinterpret_cast<uintptr_t>(&next), 0);
      }
      m_modules.emplace_back(std::move(module), handle);
      if (started) {
        if (int32_t answer = m_modules.back().first->Message(kStartDriver, value, 0); answer < 0) return answer;
      }
      if (bar == std::string::npos) return 0;
      from = bar + 1;
    }
  }
  int32_t Message(uint32_t code, uintptr_t p1, uintptr_t p2) override {
    if (code == kSetNext) return m_modules.back().first->Message(code, p1, p2);
    if (code == kEndDriver) return 0;
    return m_modules.front().first->Message(code, p1, p2);
  }
  int32_t Run(uint8_t* buffer, int32_t size) override { return m_modules.front().first->Run(buffer, size); }

 private:
  std::vector<std::pair<std::unique_ptr<Module>, uint32_t>> m_modules;
};

std::unique_ptr<Module> MakeModule(const std::string& name) {
  if (name.find_first_of("|,") != std::string::npos) {
    auto pipe = std::make_unique<PipeModule>();
    if (pipe->Open(name) < 0) return nullptr;
    return pipe;
  }
  if (name == "FROMZONM") return std::make_unique<ReaderModule>();
  if (name == "ZONIP") return std::make_unique<PassModule>();
  if (name == "ZONROT") return std::make_unique<TurnModule>();
  if (name == "G42RUN") return std::make_unique<Group4ToRunsModule>();
  if (name == "RUN2RAS") return std::make_unique<RunsToRasterModule>();
  if (name == "ZONFPACK") return std::make_unique<FilePackModule>();
  if (name == "ZONMOPAL") return std::make_unique<PageIntoContainerModule>();
  return nullptr;
}

int32_t ModuleProc(uintptr_t handle, uint32_t code, uintptr_t p1, uintptr_t p2) {
  if (handle > UINT32_MAX) return kErrParam;
  auto* module = static_cast<Module*>(ResolveHostObject(static_cast<uint32_t>(handle), HostObjectKind::ChainElement));
  if (!module) return kErrParam;
  try {
    return module->Message(code & 0xFFFF, p1, p2);
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;  // a page too large to hold
  }
}

uint32_t ModuleProcHandle() {
  static const uint32_t handle = RegisterHostFunction(&ModuleProc, HostObjectKind::MessageFunction);
  return handle;
}

// The runtime's own module behind a record, or null.
Module* OwnModule(const Record& r) {
  if (r.function == 0 || r.function != ModuleProcHandle()) return nullptr;
  return static_cast<Module*>(ResolveHostObject(r.handle, HostObjectKind::ChainElement));
}

int32_t Send(const Record& r, uint32_t code, uintptr_t p1, uintptr_t p2) {
  auto proc = ResolveHostFunction<int32_t(uintptr_t, uint32_t, uintptr_t, uintptr_t)>(
      r.function, HostObjectKind::MessageFunction);
  if (!proc) return kErrParam;
  return proc(r.handle, code, p1, p2);
}

bool EndOfZone(int32_t answer) {
  const auto high = static_cast<int16_t>(static_cast<uint32_t>(answer) >> 16);
  return answer == kEndOfZoneAnswer || (high != -1 && high == kEndOfZoneAnswer);
}

// One transfer from a driver whose record (its context block's first words: its host's message
// function and its own handle) is given: a batch of one page, its tags passed on and its data
// taken block by block through `buffer` until the driver has no more, then the page and the batch
// ended. The answer is the first failure, else 0.
int32_t RunDriverTransfer(const Record& r, uint8_t* buffer, int32_t size) {
  if (!buffer || size <= 0) return kErrParam;
  const uintptr_t block = static_cast<uintptr_t>(size > 0xFFFF ? 0xFFFF : size);
  int32_t answer = Send(r, kStartStack, 0, 0);
  if (answer < 0) return answer;
  answer = Send(r, kStartPage, 0, 0);
  if (answer >= 0) {
    answer = Send(r, kForward, 0, 0);
    while (answer >= 0) {
      answer = Send(r, kData, block, reinterpret_cast<uintptr_t>(buffer));
      if (answer == 0) break;  // the page is complete
    }
    if (answer < 0 && EndOfZone(answer)) answer = 0;
    const int32_t ended = Send(r, kEndPage, 0, 0);
    if (answer >= 0 && ended < 0) answer = ended;
  }
  const int32_t ended = Send(r, kEndStack, 0, 0);
  return answer < 0 ? answer : (ended < 0 ? ended : 0);
}

}  // namespace

size_t LiveModuleCount() { return g_liveModules.load(); }

int32_t CreateModuleElement(uintptr_t, uintptr_t nameOrFunction, void* record, uintptr_t mode) {
  if (!record || !nameOrFunction) return kErrParam;
  Record r;
  if (mode == kModuleByFunction) {
    r.function = RegisterHostObject(reinterpret_cast<void*>(nameOrFunction), HostObjectKind::MessageFunction);
    if (!r.function) return kErrNoMemory;
    // A driver's entry opens an instance for the element: ZON_DRV_NDRIVER with an open record of
    // its own, naming no host function (the element has no chain behind it).
    auto proc = reinterpret_cast<ZonMessageProc>(nameOrFunction);
    Record open{};
    const int32_t answer = proc(0, kNewDriver, 0, reinterpret_cast<uintptr_t>(&open));
    if (answer < 0) {
      if (open.handle != 0) proc(open.handle, kEndDriver, 0, 0);
      Store(record, Record{});
      return answer;
    }
    r.handle = open.handle;
    Store(record, r);
    return 0;
  }
  if (mode != kModuleByName) return kErrParam;
  std::unique_ptr<Module> module = MakeModule(reinterpret_cast<const char*>(nameOrFunction));
  if (!module) return kErrNotAvailable;  // a module this runtime does not have
  r.function = ModuleProcHandle();
  r.handle = RegisterHostObject(module.get(), HostObjectKind::ChainElement);
  if (!r.function || !r.handle) return kErrNoMemory;
  module.release();
  Store(record, r);
  return 0;
}

int32_t OpenNamedModule(const char* name, void* record) {
  return CreateModuleElement(0, reinterpret_cast<uintptr_t>(name), record, kModuleByName);
}

int32_t GiveImage(void* record, uintptr_t, uintptr_t image) {
  if (!record) return kErrParam;
  Record r = Load(record);
  if (r.function == 0) return kErrParam;
  int32_t answer = Send(r, kStartDriver, image, 0);
  if (answer < 0) return answer;
  if (!OwnModule(r) && r.handle == 0) {
    r.handle = static_cast<uint32_t>(answer);
    Store(record, r);
  }
  return 0;
}

int32_t RunChain(uintptr_t target, void* buffer, int32_t size) {
  if (!target) return kErrParam;
  const Record r = Load(reinterpret_cast<const void*>(target));
  if (Module* module = OwnModule(r)) return module->Run(static_cast<uint8_t*>(buffer), size);
  // A driver's context block: its host's message function brings the transfer to the instance.
  if (r.function == 0 || r.handle == 0) return kErrParam;
  return RunDriverTransfer(r, static_cast<uint8_t*>(buffer), size);
}

int32_t CloseModuleElement(void* record) {
  if (!record) return kErrParam;
  Record r = Load(record);
  if (r.function == 0) return kErrParam;
  if (Module* module = OwnModule(r)) {
    module->Message(kEndDriver, 0, 0);
    UnregisterHostObject(r.handle);
    delete module;
  } else if (r.handle != 0) {
    Send(r, kEndDriver, 0, 0);
  }
  Store(record, Record{});
  return 0;
}

int32_t ClosePipeEnd(void* record) { return CloseModuleElement(record); }

// ---- Reading a page back (88-90) ----

int32_t ReadImageBegin(void* record, void* image) {
  if (!record || !image) return kErrParam;
  Module* module = OwnModule(Load(record));
  if (!module) return kErrParam;
  auto collect = std::make_unique<CollectModule>();
  const uint32_t handle = RegisterHostObject(collect.get(), HostObjectKind::ChainElement);
  if (!handle) return kErrNoMemory;
  const Record sink{ModuleProcHandle(), 0, handle, 0};
  module->Message(kSetNext, reinterpret_cast<uintptr_t>(&sink), 0);
  std::vector<uint8_t> work(kReadWorkBuffer);
  int32_t answer = module->Run(work.data(), kReadWorkBuffer);
  module->Message(kSetNext, 0, 0);
  UnregisterHostObject(handle);
  ImageContainer* made = collect->Take();
  if (answer >= 0 && (!made || !made->Ended())) answer = kErrRead;  // no whole zone came
  if (answer < 0) {
    if (made) ReleaseImage(made);
    return answer;
  }
  *static_cast<void**>(image) = made;
  return 0;
}

int32_t ReadImageBlock(uintptr_t image, void* buffer, int32_t size) {
  ImageContainer* container = FindContainer(image);
  if (!container || size < 0 || (size > 0 && !buffer)) return kErrParam;
  return static_cast<int32_t>(container->Read(static_cast<uint8_t*>(buffer), static_cast<size_t>(size)));
}

int32_t ReadImageEnd(void* image) { return ReleaseImage(image); }

}  // namespace km::runtime
